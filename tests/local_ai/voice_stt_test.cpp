// Speech-to-text: the service's engine order, preparation and one fallback
// (with scripted engines), the shared system recogniser (the fake one of
// the root, then real pocketsphinx over a recorded command), and cloud
// transcription against the fake backend over TLS on loopback.
#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>

#include <map>

#include "app/platform/preferences_store.h"
#include "app/platform/private_audio_files.h"
#include "app/services/voice_recorder_service.h"
#include "app/voice_assist/backend_cloud_stt_engine.h"
#include "app/voice_assist/stt_engines.h"
#include "app/voice_assist/system_stt_engine.h"
#include "app/voice_assist/voice_stt_service.h"
#include "tests/support/api_fixture.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_voice.h"
#include "tests/support/pcm_capture.h"
#include "tests/support/test_paths.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

using K = SttEngineKind;

// The defaults describe an engine that works, so a kind without a script of its own gets ready and
// starts. The order of the fields matters, because the tests fill them by position: {false, "no
// whisper", true}.
struct Script {
    bool ready = true;
    QString failure;
    bool starts = true;
};

// An engine without audio that writes its prepare, listen and dispose steps to a log shared by all
// engines of a test. That one log lets a test check the order of steps across engines.
class ScriptedEngine final : public SttEngine {
public:
    // The script is copied here, so changing the fixture's map later has no effect on an engine
    // already built.
    ScriptedEngine(K kind, Script script, QStringList& log) : kind_(kind), script_(std::move(script)), log_(log) {}
    K kind() const override { return kind_; }
    bool isReady() const override { return ready_; }
    bool isListening() const override { return listening_; }
    // The only place that changes ready_, so an engine counts as not ready until it has been
    // prepared. The failure sentence is handed over before the answer is returned, and an empty
    // handler is allowed.
    QCoro::Task<bool> ensureReady(TextHandler onError) override
    {
        log_ << "prepare " + sttEngineKindName(kind_);
        ready_ = script_.ready;
        if (!ready_ && onError)
            onError(script_.failure);
        co_return script_.ready;
    }
    QCoro::Task<QList<SttLocale>> locales() override { co_return QList<SttLocale>{}; }
    // A scripted failure to start is silent: no error and no exception, only isListening() staying
    // false. The service has to look at that after the call to know that another engine is needed.
    QCoro::Task<> listen(ResultHandler onResult) override
    {
        log_ << "listen " + sttEngineKindName(kind_);
        onResult_ = std::move(onResult);
        listening_ = script_.starts;
        co_return;
    }
    // Stopping delivers no final result and writes nothing to the log. The callback stays in
    // place, so say() would still reach it.
    QCoro::Task<> stop() override
    {
        listening_ = false;
        co_return;
    }
    QCoro::Task<> cancel() override
    {
        listening_ = false;
        co_return;
    }
    // Drops the callback, which turns any later say() into nothing. It leaves listening_ as it
    // was.
    QCoro::Task<> dispose() override
    {
        log_ << "dispose " + sttEngineKindName(kind_);
        onResult_ = {};
        co_return;
    }
    // Plays the part of the recogniser: the callback runs directly inside this call, so a test can
    // check the result on the next line.
    void say(const QString& text, bool isFinal)
    {
        if (onResult_)
            onResult_(SttResult{text, isFinal});
    }

private:
    K kind_;
    Script script_;
    // Refers to the fixture's list, which therefore has to outlive the engine.
    QStringList& log_;
    bool ready_ = false;
    bool listening_ = false;
    ResultHandler onResult_;
};

// Tests that call useScriptedEngines() get engines whose behaviour they choose; the others run
// with the real ones. Both kinds share the preference store, so the order of engines can be set
// through storePriority().
class VoiceSttTest : public ApiFixture {
protected:
    // Call this before the service builds an engine. The script for a kind is looked up at the
    // moment of building, and a kind missing from the map gets the working defaults.
    void useScriptedEngines()
    {
        VoiceSttService::engineBuilder() = [this](K kind) {
            auto engine = std::make_unique<ScriptedEngine>(kind, scripts[kind], log);
            // Noted before the move below hands the engine to the service, after which the local
            // pointer is empty.
            built.push_back(engine.get());
            return std::unique_ptr<SttEngine>(std::move(engine));
        };
    }
    // Writes the names unchecked, so that a test can also store unknown or repeated ones.
    static void storePriority(const QStringList& names)
    {
        PreferencesStore::instance().setStringList(QString::fromLatin1(VoiceSttService::kPriorityKey), names);
    }
    static QStringList privateRecordings()
    {
        return QDir(PrivateAudioFiles::folder()).entryList(QDir::Files);
    }

    std::map<K, Script> scripts;
    QStringList log;
    // Guarded pointers, because the service owns the engines: an entry turns null when its engine
    // is destroyed.
    QList<QPointer<ScriptedEngine>> built;
};

// More than a getter: the first call settles the service's list, and later calls on the same
// service give that list again.
QList<K> priorityOf(VoiceSttService& stt)
{
    return runSync(stt.priority());
}

// --- the engine order ---------------------------------------------------------------------

TEST_F(VoiceSttTest, PriorityFollowsTheStoredListAndTheSignedInFlag)
{
    struct Case {
        const char* name;
        bool signedIn;
        // No value means that nothing is stored, which is not the same as an empty stored list,
        // although both end in the default order.
        std::optional<QStringList> stored;
        QList<K> expected;
    };
    // Stored names come first, without unknown ones and repeats, and then the offered kinds that
    // are still missing. "whisperCli", "bogus", "whisperCli" leaves whisperCli; system is added,
    // and signed in also backendCloud. A stored kind keeps its place even when it is not on offer.
    const Case cases[] = {
        {"signed out", false, std::nullopt, {K::system, K::whisperCli}},
        {"signed in", true, std::nullopt, {K::system, K::whisperCli, K::backendCloud}},
        {"empty stored list", false, QStringList{}, {K::system, K::whisperCli}},
        {"unknown and repeated names", false, QStringList{"whisperCli", "bogus", "whisperCli"},
         {K::whisperCli, K::system}},
        {"unknown and repeated names, signed in", true, QStringList{"whisperCli", "bogus", "whisperCli"},
         {K::whisperCli, K::system, K::backendCloud}},
        {"stored kinds stay when not offered", false, QStringList{"whisper", "backendCloud"},
         {K::whisper, K::backendCloud, K::system, K::whisperCli}},
    };
    for (const Case& c : cases) {
        // All cases share one fixture, so the session and the stored list are cleared first, or a
        // case would inherit them from the one before.
        runSync(AuthStorage::clear());
        if (c.signedIn)
            signIn("U1", "tok-1", "refresh-1");
        PreferencesStore::instance().remove(QString::fromLatin1(VoiceSttService::kPriorityKey));
        if (c.stored)
            storePriority(*c.stored);
        // A new service for each case, since one that has read its list would not notice the
        // change.
        VoiceSttService stt;
        EXPECT_EQ(priorityOf(stt), c.expected) << c.name;
        EXPECT_EQ(BackendCloudSttEngine::cachedSignedIn(), c.signedIn) << c.name;
    }
}

TEST_F(VoiceSttTest, AServiceKeepsItsListWhileANewOneSeesTheSignIn)
{
    VoiceSttService before;
    // This first read is what fixes the list; the sign-in on the next line comes too late for this
    // service.
    EXPECT_EQ(priorityOf(before), (QList<K>{K::system, K::whisperCli}));
    signIn("U1", "tok-1", "refresh-1");
    EXPECT_EQ(priorityOf(before), (QList<K>{K::system, K::whisperCli}));
    VoiceSttService after;
    EXPECT_EQ(priorityOf(after), (QList<K>{K::system, K::whisperCli, K::backendCloud}));
    // The default list is never written back.
    EXPECT_FALSE(PreferencesStore::instance().contains(QString::fromLatin1(VoiceSttService::kPriorityKey)));
}

TEST_F(VoiceSttTest, ChoosingAKindPutsItFirstAndStoresBoth)
{
    VoiceSttService stt;
    // Nobody is signed in here, and the chosen cloud kind still goes to the front, followed by the
    // default order.
    runSync(stt.setEngineKind(K::backendCloud));
    EXPECT_EQ(PreferencesStore::instance().getStringList(QString::fromLatin1(VoiceSttService::kPriorityKey)),
              (QStringList{"backendCloud", "system", "whisperCli"}));
    // The single choice is stored under its own key beside the full order.
    EXPECT_EQ(PreferencesStore::instance().getString(QString::fromLatin1(VoiceSttService::kEngineKey)),
              QStringLiteral("backendCloud"));
    EXPECT_EQ(stt.preferredKind(), K::backendCloud);
    // Built after the change, so its order can only come from the store.
    VoiceSttService next;
    EXPECT_EQ(priorityOf(next), (QList<K>{K::backendCloud, K::system, K::whisperCli}));
}

TEST_F(VoiceSttTest, DescriptorsComeInTheirOrderWithTheCloudReasonWhileSignedOut)
{
    VoiceSttService stt;
    // The result is not needed. The call comes before the descriptors are asked for, whose cloud
    // entry depends on the sign-in state.
    priorityOf(stt);
    const QList<SttEngineDescriptor> all = describeAllEngines();
    // Fatal on a mismatch, because the lines below index the list by fixed positions.
    ASSERT_EQ(all.size(), 5);
    const QList<K> order{K::system, K::whisper, K::whisperCli, K::backendCloud, K::windowsUwp};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(all[i].kind, order[i]);
    EXPECT_EQ(all[0].title, QStringLiteral("System (built-in)"));
    EXPECT_FALSE(all[1].available);
    EXPECT_EQ(all[1].unavailableReason, WhisperSttEngine::removedText());
    EXPECT_FALSE(all[3].available);
    EXPECT_EQ(all[3].unavailableReason, BackendCloudSttEngine::signInText());
    EXPECT_TRUE(all[4].unavailableReason->startsWith(QStringLiteral("Not yet wired.")));
    EXPECT_EQ(all[4].languages, std::nullopt);
    EXPECT_EQ(sttEngineKindText(K::whisperCli), QStringLiteral("SttEngineKind.whisperCli"));
}

// --- preparing and listening --------------------------------------------------------------

TEST_F(VoiceSttTest, ARemovedEngineFirstIsSkippedSilently)
{
    FakeVoice voice;  // the system recogniser gets ready
    // Only the removed engine is stored; the default kinds are added behind it, and that is how
    // the system recogniser gets its turn.
    storePriority({"whisper"});
    VoiceSttService stt;
    QStringList errors;
    EXPECT_TRUE(runSync(stt.ensureReady([&](const QString& e) { errors << e; })));
    // One engine did get ready, so the reason the first was passed over must not reach the caller.
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(stt.preferredKind(), K::system);
}

TEST_F(VoiceSttTest, WhenEveryEngineFailsTheLastSentenceIsSaidOnce)
{
    useScriptedEngines();
    // Signed out, these two are the whole default order, so no engine is left that could succeed.
    scripts[K::system] = {false, "no recogniser"};
    scripts[K::whisperCli] = {false, "no whisper"};
    VoiceSttService stt;
    QStringList errors;
    EXPECT_FALSE(runSync(stt.ensureReady([&](const QString& e) { errors << e; })));
    // The first engine's sentence is held back; the caller hears only the last one.
    EXPECT_EQ(errors, QStringList{"no whisper"});
    // A failed engine is disposed before the next one is prepared, so two are never held at once.
    EXPECT_EQ(log, (QStringList{"prepare system", "dispose system", "prepare whisperCli", "dispose whisperCli"}));
}

TEST_F(VoiceSttTest, APrimaryThatCannotListenGetsExactlyOneOtherTry)
{
    struct Case {
        const char* name;
        Script whisperCli;
        bool started;
        QStringList listens;
    };
    const Case cases[] = {
        // whisperCli is not ready: the cloud engine is the one other try.
        {"next ready engine", {false, "no whisper", true}, true, {"listen system", "listen backendCloud"}},
        // whisperCli is ready but cannot start either: no third engine.
        {"second also fails", {true, {}, false}, false, {"listen system", "listen whisperCli"}},
    };
    // Signed in, the cloud engine comes third in the order. In one case it is the other try, and
    // in the other it is the engine that must not be reached.
    signIn("U1", "tok-1", "refresh-1");
    for (const Case& c : cases) {
        useScriptedEngines();
        log.clear();
        // Ready but unable to start, so the failure shows only after listen() and not during
        // preparation.
        scripts[K::system] = {true, {}, false};
        scripts[K::whisperCli] = c.whisperCli;
        scripts[K::backendCloud] = {true, {}, true};
        VoiceSttService stt;
        EXPECT_EQ(runSync(stt.listen({}, {})), c.started) << c.name;
        // Keeps only the listen steps; the log also holds the prepare and dispose steps of the
        // same run.
        EXPECT_EQ(log.filter(QStringLiteral("listen ")), c.listens) << c.name;
        EXPECT_EQ(stt.isListening(), c.started) << c.name;
        // Disposing writes to the log as well; the clear at the top of the loop removes those
        // lines before the next case.
        runSync(stt.dispose());
    }
}

TEST_F(VoiceSttTest, FinalsAndPartialsReachOnlyTheirOwnCallback)
{
    useScriptedEngines();
    VoiceSttService stt;
    QStringList finals, partials;
    ASSERT_TRUE(runSync(stt.listen([&](const QString& t) { finals << t; }, [&](const QString& t) { partials << t; })));
    // Stops here if no engine was built, because front() on an empty list is undefined.
    ASSERT_FALSE(built.isEmpty());
    built.front()->say("turn", false);
    built.front()->say("turn on", true);
    EXPECT_EQ(partials, QStringList{"turn"});
    EXPECT_EQ(finals, QStringList{"turn on"});
    runSync(stt.dispose());
    // The scripted engine does not reset its own listening flag on dispose, so the service has to
    // stop it first or let go of it to answer false.
    EXPECT_FALSE(stt.isListening());
    EXPECT_TRUE(log.contains("dispose system"));
}

TEST_F(VoiceSttTest, WithoutAnEngineStopDoesNothingAndNothingListens)
{
    useScriptedEngines();
    VoiceSttService stt;
    runSync(stt.stop());
    runSync(stt.cancel());
    EXPECT_FALSE(stt.isListening());
    // The empty log shows that neither call prepared, started or disposed an engine.
    EXPECT_TRUE(log.isEmpty());
}

// --- the system recogniser ----------------------------------------------------------------

TEST(SttEventRule, BlankWordsDropAndOnlyTrueIsFinal)
{
    // Blank words are dropped even when marked final, so an empty command never gets through.
    EXPECT_FALSE(SystemSttEngine::recognitionEvent(QStringLiteral("   "), true));
    const auto event = [](const char* json) {
        return SystemSttEngine::textRecognitionEvent(QStringLiteral("textRecognition"), QString::fromUtf8(json));
    };
    EXPECT_FALSE(event(R"({"recognizedWords":"   ","finalResult":true})"));
    EXPECT_FALSE(event(R"({"recognizedWords":null,"finalResult":true})"));
    EXPECT_FALSE(event("not json"));
    // The flag here is the text "true" and not the boolean, so the result counts as a partial one.
    // Its words still come through, trimmed.
    const auto textFlag = event(R"({"recognizedWords":" lamp on ","finalResult":"true"})");
    ASSERT_TRUE(textFlag);
    EXPECT_EQ(textFlag->text, QStringLiteral("lamp on"));
    EXPECT_FALSE(textFlag->isFinal);
    const auto final = event(R"({"recognizedWords":"lamp on","finalResult":true})");
    ASSERT_TRUE(final);
    EXPECT_TRUE(final->isFinal);
    // Events of another method name are ignored even when they carry words.
    EXPECT_FALSE(SystemSttEngine::textRecognitionEvent(QStringLiteral("soundLevel"),
                                                       QStringLiteral(R"({"recognizedWords":"x"})")));
    // An argument that is not text is ignored rather than converted.
    EXPECT_FALSE(SystemSttEngine::textRecognitionEvent(QStringLiteral("textRecognition"), QVariant(5)));
}

TEST_F(VoiceSttTest, EventsGoToTheLastStarterAndDropOnceItIsDisposed)
{
    FakeVoice voice;
    // Both engines work over the one recogniser of the fake voice, so whoever listened last has to
    // be the one that receives.
    SystemSttEngine first, second;
    QStringList toFirst, toSecond;
    // No ensureReady() comes before this: listening prepares the recogniser by itself.
    runSync(first.listen([&](const SttResult& r) { toFirst << r.text; }));
    ASSERT_TRUE(voice.recognizer);
    voice.recognizer->partial("one");
    runSync(first.dispose());
    EXPECT_TRUE(first.isReady());  // the shared recogniser stays initialised
    // Nobody is listening at this point. The words must neither reach the disposed engine nor be
    // kept for the next one.
    voice.recognizer->partial("dropped");
    runSync(second.listen([&](const SttResult& r) { toSecond << r.text; }));
    voice.recognizer->partial("two");
    EXPECT_EQ(toFirst, QStringList{"one"});
    EXPECT_EQ(toSecond, QStringList{"two"});
    // A final result does not end listening; stop does.
    voice.recognizer->finish("two words");
    EXPECT_TRUE(second.isListening());
    runSync(second.stop());
    EXPECT_FALSE(second.isListening());
}

TEST_F(VoiceSttTest, WithoutARecogniserTheLinuxSetUpTextIsSaid)
{
    FakeVoice voice;
    // Set before the engine is first used, so that its preparation already finds no recogniser.
    voice.withRecognizer = false;
    SystemSttEngine engine;
    QStringList errors;
    EXPECT_FALSE(runSync(engine.ensureReady([&](const QString& e) { errors << e; })));
    EXPECT_EQ(errors, QStringList{SystemSttEngine::setUpText()});
    EXPECT_TRUE(runSync(engine.locales()).isEmpty());
}

TEST_F(VoiceSttTest, PocketsphinxHearsTheRecordedCommandAndListensUntilStopped)
{
    const QByteArray pcm = PcmCapture::wavSamples(sourcePath("/tests/platform/fixtures/turn_off_the_fan.wav"));
    // Catches a missing or empty recording early. For 16-bit mono samples at 16 kHz, 32000 bytes
    // are one second.
    ASSERT_GT(pcm.size(), 32000);
    PcmCapture::install(pcm, PcmCapture::Chunked);
    VoiceSttService stt;
    QStringList finals;
    // The long limit leaves time for the real recogniser to get ready.
    ASSERT_TRUE(runSync(stt.ensureReady(), 30000));
    ASSERT_TRUE(runSync(stt.listen([&](const QString& t) { finals << t; }, {})));
    // The sentence arrives on its own while listening goes on, so the test waits for it and does
    // not call stop() to force it out.
    ASSERT_TRUE(waitUntil([&] { return !finals.isEmpty(); }, 20000));
    EXPECT_EQ(finals, QStringList{"turn off the fan"});
    EXPECT_TRUE(stt.isListening());
    runSync(stt.stop());
    EXPECT_FALSE(stt.isListening());
}

// --- the cloud engine ---------------------------------------------------------------------

TEST(CloudTranscript, ReadsTheEnvelopeOrTheTopLevelText)
{
    struct Case {
        const char* body;
        // Expected text after trimming.
        std::optional<QString> text;  // none: the shape error
    };
    // The text inside data is taken first, then the one at the top level, each spelled "text" or
    // "Text". A value that is not a string does not count: with 5 inside data, "top" is used.
    // Missing text, a bare array and a page that is not JSON all end in the same error.
    const Case cases[] = {
        {R"({"data":{"text":"  hi  "}})", QStringLiteral("hi")},
        {R"({"data":{"Text":"there"}})", QStringLiteral("there")},
        {R"({"Text":"yo"})", QStringLiteral("yo")},
        {R"({"data":{"text":5},"text":"top"})", QStringLiteral("top")},
        {R"({"data":{}})", std::nullopt},
        {R"(["hi"])", std::nullopt},
        {"<html>", std::nullopt},
    };
    for (const Case& c : cases) {
        if (c.text) {
            EXPECT_EQ(BackendCloudSttEngine::parseTranscript(c.body), *c.text) << c.body;
            continue;
        }
        // Written out by hand because the message is checked too. A normal return is a failure,
        // and an exception of another type would leave the loop and fail the test.
        try {
            BackendCloudSttEngine::parseTranscript(c.body);
            ADD_FAILURE() << c.body;
        } catch (const CloudSttError& e) {
            EXPECT_EQ(e.message(), BackendCloudSttEngine::shapeText()) << c.body;
        }
    }
    // Well-formed JSON, but 200 arrays deep: it has to end in the engine's own error type like any
    // other unusable answer.
    const QByteArray deep = QByteArray(200, '[') + QByteArray(200, ']');
    EXPECT_THROW(BackendCloudSttEngine::parseTranscript(deep), CloudSttError);
}

// Adds a known recording and a signed-in session to the speech fixture, so a test only has to
// choose what the backend answers.
class CloudSttTest : public VoiceSttTest {
protected:
    void SetUp() override
    {
        VoiceSttTest::SetUp();
        // Half a second of a rising ramp: recognisable bytes.
        for (int i = 0; i < 8000; ++i) {
            // The largest value is 7999 * 3 = 23997, which fits into 16 bits, so the ramp never
            // wraps.
            const auto v = qint16(i * 3);
            // Low byte first, the order of samples in a WAV file, so the bytes can be compared
            // with the posted body as they are.
            pcm.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
        }
        // Comes after the loop, so the capture is given the complete ramp.
        PcmCapture::install(pcm, PcmCapture::AtOnce);
        signIn("U1", "tok-1", "refresh-1");
    }

    // One recording through the engine; the errors it reported.
    QStringList record(BackendCloudSttEngine& engine)
    {
        // Lives only as long as this call, and the handler refers to it, so the engine must not
        // report errors after record() has returned.
        QStringList errors;
        EXPECT_TRUE(runSync(engine.ensureReady([&](const QString& e) { errors << e; })));
        runSync(engine.listen([&](const SttResult& r) { finals << r.text; }));
        EXPECT_TRUE(engine.isListening());
        runSync(engine.stop());
        EXPECT_FALSE(engine.isListening());
        EXPECT_FALSE(engine.isTranscribing());
        // Holds for success and failure alike: the recording is deleted either way.
        EXPECT_TRUE(privateRecordings().isEmpty()) << privateRecordings().join(',').toStdString();
        return errors;
    }

    QList<RecordedRequest> posts() const { return backend->requestsTo("POST", "/Speech/azure/stt"); }

    QByteArray pcm;
    // Kept in the fixture, outside record(), so the text can still be read after the call.
    QStringList finals;
};

TEST_F(CloudSttTest, PostsTheRecordedWavWithTheBearerAndReturnsTheTranscript)
{
    backend->route("POST", "/Speech/azure/stt", FakeResponse::envelope(Json{{"text", " turn on desk lamp "}}));
    BackendCloudSttEngine engine;
    EXPECT_TRUE(record(engine).isEmpty());
    EXPECT_EQ(finals, QStringList{"turn on desk lamp"});
    const QList<RecordedRequest> sent = posts();
    ASSERT_EQ(sent.size(), 1);
    const RecordedRequest& post = sent.front();
    EXPECT_EQ(post.header("Authorization"), QStringLiteral("Bearer tok-1"));
    EXPECT_EQ(post.header("Content-Type"), QStringLiteral("audio/wav"));
    // The body is compared byte for byte: a header for 16 kHz mono with the true data length, then
    // the samples unchanged.
    EXPECT_EQ(post.body, WavFileWriter::header(16000, 1, quint32(pcm.size())) + pcm);
}

// The answer is a function of the request, so it can depend on the token sent. The two counts are
// the transcription requests and the token refreshes the backend must have seen, which shows
// retries that the texts alone would hide.
struct CloudCase {
    std::function<FakeResponse(const RecordedRequest&)> answer;
    int refreshStatus;
    QStringList errors;
    QStringList finals;
    int posts;
    int refreshes;
};

const QString kFailed = QStringLiteral("Cloud transcription failed: ");

FakeResponse unauthorized(const RecordedRequest&)
{
    return FakeResponse::json(401, Json::object());
}

// Each case in a root of its own: the session client remembers its refreshes.
class CloudAnswerTest : public CloudSttTest, public ::testing::WithParamInterface<const char*> {
protected:
    void check(const CloudCase& c)
    {
        backend->route("POST", "/Speech/azure/stt", c.answer);
        // With 200 the refresh hands out tok-2; any other status refuses it. The route is there in
        // every case, so a count of zero refreshes means that none was tried.
        if (c.refreshStatus == 200)
            backend->route("POST", "/token/refresh",
                           FakeResponse::envelope(Json{{"token", "tok-2"},
                                                       {"refreshToken", "refresh-2"},
                                                       {"expireDate", isoIn(3600 * 1000).toStdString()}}));
        else
            backend->route("POST", "/token/refresh", FakeResponse::json(c.refreshStatus, Json{{"success", false}}));
        BackendCloudSttEngine engine;
        EXPECT_EQ(record(engine), c.errors);
        EXPECT_EQ(finals, c.finals);
        EXPECT_EQ(posts().size(), c.posts);
        EXPECT_EQ(backend->requestsTo("POST", "/token/refresh").size(), c.refreshes);
        // A failed transcription does not make the engine unready, not even after a refused
        // refresh.
        EXPECT_TRUE(engine.isReady());
    }
};

TEST_P(CloudAnswerTest, EndsInTheTranscriptOrOneSentenceAndNoRecordingIsLeft)
{
    // In the first case tok-1 gets a 401, one refresh brings tok-2 and the second post succeeds:
    // two posts, one refresh. A second 401 is final, with no further refresh. A 500 or an unusable
    // body is neither refreshed nor sent again.
    const std::map<std::string, CloudCase> cases{
        {"401ThenRefreshed",
         {[](const RecordedRequest& r) {
              return r.header("Authorization") == QLatin1String("Bearer tok-2")
                         ? FakeResponse::envelope(Json{{"text", "hello"}})
                         : FakeResponse::json(401, Json::object());
          },
          200, {}, {"hello"}, 2, 1}},
        {"401Twice", {unauthorized, 200, {kFailed + BackendCloudSttEngine::unavailableText()}, {}, 2, 1}},
        // The refused refresh ends the session: no token, nothing sent again.
        {"401RefreshRefused", {unauthorized, 400, {kFailed + BackendCloudSttEngine::unavailableText()}, {}, 1, 1}},
        {"500",
         {[](const RecordedRequest&) { return FakeResponse::json(500, Json::object()); }, 200,
          {kFailed + "Cloud STT returned HTTP 500."}, {}, 1, 0}},
        {"NotJson",
         {[](const RecordedRequest&) { return FakeResponse::text(200, "<html>"); }, 200,
          {kFailed + BackendCloudSttEngine::shapeText()}, {}, 1, 0}},
        {"OtherShape",
         {[](const RecordedRequest&) { return FakeResponse::envelope(Json{{"transcript", "x"}}); }, 200,
          {kFailed + BackendCloudSttEngine::shapeText()}, {}, 1, 0}},
    };
    // A name missing from the map throws here, so a misspelled parameter fails instead of testing
    // nothing.
    check(cases.at(GetParam()));
}

// The names serve twice, as keys into the map and as test names, so they must match the keys
// exactly and use only characters that gtest accepts in a name.
INSTANTIATE_TEST_SUITE_P(Answers, CloudAnswerTest,
                         ::testing::Values("401ThenRefreshed", "401Twice", "401RefreshRefused", "500", "NotJson",
                                           "OtherShape"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(CloudSttTest, SignedOutItIsNotReadyAndAPlainHttpBaseSendsNothing)
{
    // Undoes the sign-in made by SetUp.
    runSync(AuthStorage::clear());
    BackendCloudSttEngine engine;
    QStringList errors;
    EXPECT_FALSE(runSync(engine.ensureReady([&](const QString& e) { errors << e; })));
    EXPECT_EQ(errors, QStringList{BackendCloudSttEngine::signInText()});
    // Position 3 is the cloud engine in the fixed order of the descriptors.
    EXPECT_EQ(describeAllEngines()[3].unavailableReason, BackendCloudSttEngine::signInText());

    signIn("U1", "tok-1", "refresh-1");
    // The route would answer with a text, so an empty list of posts really means that nothing was
    // sent.
    backend->route("POST", "/Speech/azure/stt", FakeResponse::envelope(Json{{"text", "x"}}));
    // Changed before the second engine is built. That engine still gets ready and records as
    // usual; the refusal comes only when it is time to send.
    useApiBase(QString(backend->baseUrl()).replace(QStringLiteral("https://"), QStringLiteral("http://")));
    BackendCloudSttEngine plain;
    const QStringList failures = record(plain);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.front().startsWith(QStringLiteral("Cloud transcription failed: ")));
    EXPECT_TRUE(posts().isEmpty());
    EXPECT_TRUE(finals.isEmpty());
}

TEST_F(CloudSttTest, CancelAndDisposeDeleteTheRecordingWithoutSending)
{
    backend->route("POST", "/Speech/azure/stt", FakeResponse::envelope(Json{{"text", "x"}}));
    BackendCloudSttEngine engine;
    ASSERT_TRUE(runSync(engine.ensureReady()));
    runSync(engine.listen([&](const SttResult& r) { finals << r.text; }));
    // The file exists while listening, which gives the empty folder after cancel its meaning.
    EXPECT_EQ(privateRecordings().size(), 1);
    runSync(engine.cancel());
    EXPECT_TRUE(privateRecordings().isEmpty());
    // The same engine listens again without new preparation: cancelling drops the recording, not
    // the readiness.
    runSync(engine.listen([&](const SttResult& r) { finals << r.text; }));
    // Disposed in the middle of a recording, with no stop or cancel before it, so dispose has to
    // delete the file itself.
    runSync(engine.dispose());
    EXPECT_TRUE(privateRecordings().isEmpty());
    EXPECT_FALSE(engine.isReady());
    EXPECT_TRUE(posts().isEmpty());
    EXPECT_TRUE(finals.isEmpty());
}

}  // namespace
