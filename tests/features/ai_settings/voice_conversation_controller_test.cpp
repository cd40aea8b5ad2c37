// The hands-free voice conversation: the provider check before the first
// turn, this computer's road (scripted speech-to-text engines, the root's
// fake voice), the backend road (the real WAV recorder on a microphone that
// plays a recorded command, the voice turn against the fake backend over TLS
// on loopback), the Whisper fallback, and the header texts of a turn.

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QtEndian>

#include <map>
#include <memory>

#include "app/features/voice_ai/data/voice_turn_answer.h"
#include "app/features/voice_ai/domain/voice_conversation_controller.h"
#include "app/platform/preferences_store.h"
#include "app/platform/private_audio_files.h"
#include "app/services/calls/call_sounds.h"
#include "app/shared/utils/completion.h"
#include "app/voice_assist/stt_engine.h"
#include "app/voice_assist/voice_stt_service.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_audio.h"
#include "tests/support/fake_voice.h"
#include "tests/support/pcm_capture.h"
#include "tests/support/test_paths.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

using K = SttEngineKind;
using Phase = VoicePhase;

struct TalkScript {
    // Ready from this preparation on (1: the first); 0: never.
    int readyFrom = 1;
    bool starts = true;  // listening starts when asked
};

class TalkEngine final : public SttEngine {
public:
    TalkEngine(K kind, TalkScript script, QStringList& log, int& attempts)
        : kind_(kind), script_(script), log_(log), attempts_(attempts)
    {}
    K kind() const override { return kind_; }
    bool isReady() const override { return ready_; }
    bool isListening() const override { return listening_; }
    QCoro::Task<bool> ensureReady(TextHandler onError) override
    {
        log_ << "prepare " + sttEngineKindName(kind_);
        ++attempts_;
        ready_ = script_.readyFrom > 0 && attempts_ >= script_.readyFrom;
        if (!ready_ && onError)
            onError(QStringLiteral("no ") + sttEngineKindName(kind_));
        co_return ready_;
    }
    QCoro::Task<QList<SttLocale>> locales() override { co_return QList<SttLocale>{}; }
    QCoro::Task<> listen(ResultHandler onResult) override
    {
        log_ << "listen " + sttEngineKindName(kind_);
        onResult_ = std::move(onResult);
        listening_ = script_.starts;
        co_return;
    }
    QCoro::Task<> stop() override
    {
        log_ << "stop " + sttEngineKindName(kind_);
        listening_ = false;
        co_return;
    }
    QCoro::Task<> cancel() override
    {
        listening_ = false;
        co_return;
    }
    QCoro::Task<> dispose() override
    {
        onResult_ = {};
        co_return;
    }
    void say(const QString& text, bool isFinal)
    {
        if (isFinal)
            listening_ = false;
        if (onResult_)
            onResult_(SttResult{text, isFinal});
    }

private:
    K kind_;
    TalkScript script_;
    QStringList& log_;
    int& attempts_;
    bool ready_ = false;
    bool listening_ = false;
    ResultHandler onResult_;
};

QByteArray fanWav()
{
    QFile f(sourcePath("/tests/platform/fixtures/turn_off_the_fan.wav"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray chimeWav()
{
    std::vector<qint16> samples(1600);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qint16((i % 32) * 600 - 9000);
    return wrapPcm16Wav(samples, 16000);
}

FakeResponse turnAnswer(int status, const QByteArray& transcript = {}, const QByteArray& reply = {},
                        const QByteArray& body = {})
{
    FakeResponse r = FakeResponse::text(status, body, "audio/wav");
    if (!transcript.isEmpty())
        r.headers.insert("x-transcript", transcript);
    if (!reply.isEmpty())
        r.headers.insert("x-reply", reply);
    return r;
}

class VoiceConversationTest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        voice = std::make_unique<FakeVoice>();
        players = FakeAudioPlayers::install();
        PcmCapture::install(PcmCapture::wavSamples(sourcePath("/tests/platform/fixtures/turn_off_the_fan.wav")),
                            PcmCapture::AtOnce);
        VoiceSttService::engineBuilder() = [this](K kind) {
            auto engine = std::make_unique<TalkEngine>(kind, scripts[kind], log, attempts[kind]);
            engines.push_back(engine.get());
            return std::unique_ptr<SttEngine>(std::move(engine));
        };
        signIn("u1", "tok", "r1");
        provider(Json{{"provider", "casoru"}});
        profile("managed");
        backend->route(
            "POST", "/token/refresh",
            FakeResponse::envelope(
                Json{{"token", "tok-2"}, {"refreshToken", "r2"}, {"expireDate", isoIn(3600 * 1000).toStdString()}}));
    }

    void TearDown() override
    {
        talk.reset();
        ApiFixture::TearDown();
    }

    void provider(const Json& config) { backend->route("GET", "/AiProvider/config", FakeResponse::envelope(config)); }
    void profile(const char* stt)
    {
        backend->route("GET", "/AiProvider/voice",
                       FakeResponse::envelope(Json{{"sttProvider", stt}, {"ttsProvider", "managed"}}));
    }
    // Answers the voice turns in order; the last one repeats.
    void turns(std::vector<FakeResponse> answers)
    {
        auto queue = std::make_shared<std::vector<FakeResponse>>(std::move(answers));
        backend->route("POST", "/Speech/voiceTurn", [queue](const RecordedRequest&) {
            FakeResponse next = queue->front();
            if (queue->size() > 1)
                queue->erase(queue->begin());
            return next;
        });
    }

    VoiceConversationController& make()
    {
        talk = std::make_unique<VoiceConversationController>([this](QString heard) -> QCoro::Task<QString> {
            asked << heard;
            if (askHold)
                co_await waitFor(askHold);
            answered = true;
            if (!askFailure.isEmpty())
                throw std::runtime_error(askFailure.toStdString());
            const QString reply = answer;
            co_return reply;
        });
        return *talk;
    }

    // The scripted engine that listens now.
    TalkEngine* listener() const
    {
        for (auto it = engines.rbegin(); it != engines.rend(); ++it)
            if (*it && (*it)->isListening())
                return it->data();
        return nullptr;
    }
    int count(const QString& line) const { return int(log.count(line)); }
    QStringList spoken() const { return voice->log.filter(QRegularExpression(QStringLiteral("^speak "))); }
    QList<RecordedRequest> voiceTurns() const { return backend->requestsTo("POST", "/Speech/voiceTurn"); }
    static QStringList privateFiles() { return QDir(PrivateAudioFiles::folder()).entryList(QDir::Files); }

    // Records one whole clip on the virtual clock.
    void recordClip()
    {
        for (qint64 t = 0; t < VoiceConversationController::kClipMs; t += VoiceConversationController::kClipStepMs)
            clock.advance(VoiceConversationController::kClipStepMs);
    }
    void startInBackground() { spawnGuarded(talk->start(), QStringLiteral("test.talk")); }
    bool settlesIn(Phase phase) const
    {
        return waitUntil([&] { return talk->phase() == phase; });
    }

    VirtualClock clock;
    std::unique_ptr<FakeVoice> voice;
    std::shared_ptr<FakeAudioPlayers> players;
    std::map<K, TalkScript> scripts;
    std::map<K, int> attempts;
    QStringList log;
    QList<QPointer<TalkEngine>> engines;
    QStringList asked;
    QString answer = QStringLiteral("It is sunny.");
    QString askFailure;
    std::shared_ptr<Completion> askHold;
    bool answered = false;
    std::unique_ptr<VoiceConversationController> talk;
};

}  // namespace

// --- the provider check -----------------------------------------------------------------

TEST_F(VoiceConversationTest, OnlyProvidersOnTheUsersComputersAreTestedBeforeTheFirstTurn)
{
    struct Case {
        const char* name;
        std::optional<Json> config;  // none: the configuration fails with 500
        Phase phase;
        QString errorText;
        int tests;
    };
    const Case cases[] = {
        {"hub, down", Json{{"provider", "hub"}}, Phase::error,
         QStringLiteral("Your AI provider \"hub\" isn't reachable: down. Open AI Provider settings to pick a "
                        "working one."),
         1},
        {"local with a name", Json{{"provider", "local"}, {"providerName", "Desk PC"}, {"model", "llama3"}},
         Phase::error,
         QStringLiteral("Your AI provider \"Desk PC\" isn't reachable: down. Open AI Provider settings to pick a "
                        "working one."),
         1},
        {"openai", Json{{"provider", "openai"}}, Phase::listening, {}, 0},
        {"casoru", Json{{"provider", "casoru"}}, Phase::listening, {}, 0},
        {"config 500", std::nullopt, Phase::error,
         QStringLiteral("No working AI provider. Set one up in Settings → AI Provider."), 0},
    };
    backend->route("POST", "/AiProvider/test", FakeResponse::json(200, Json{{"ok", false}, {"error", "down"}}));
    for (const Case& c : cases) {
        backend->clearRequests();
        if (c.config)
            provider(*c.config);
        else
            backend->route("GET", "/AiProvider/config", FakeResponse::json(500, Json{{"success", false}}));
        make();
        runSync(talk->start());
        EXPECT_EQ(talk->phase(), c.phase) << c.name;
        EXPECT_EQ(talk->errorText(), c.errorText) << c.name;
        EXPECT_EQ(talk->isRunning(), c.phase != Phase::error) << c.name;
        const QList<RecordedRequest> tests = backend->requestsTo("POST", "/AiProvider/test");
        ASSERT_EQ(tests.size(), c.tests) << c.name;
        if (c.tests == 1) {
            const Json body = Json::parse(tests[0].body.toStdString());
            EXPECT_EQ(body.value("provider", ""), c.config->value("provider", "")) << c.name;
            // Only the values the configuration holds travel.
            EXPECT_EQ(body.contains("model"), c.config->contains("model")) << c.name;
            EXPECT_FALSE(body.contains("baseUrl")) << c.name;
        }
        talk->stop();
    }
    // A provider that passes its test opens the loop.
    backend->route("POST", "/AiProvider/test", FakeResponse::json(200, Json{{"ok", true}, {"sample", "hi"}}));
    provider(Json{{"provider", "computer"}});
    make();
    runSync(talk->start());
    EXPECT_EQ(talk->phase(), Phase::listening);
}

// --- this computer's road ---------------------------------------------------------------

TEST_F(VoiceConversationTest, AFinalTextIsAskedShownSpokenAndListeningStartsAgain)
{
    make();
    runSync(talk->start());
    ASSERT_EQ(talk->phase(), Phase::listening);
    ASSERT_EQ(count("listen system"), 1);

    listener()->say(QStringLiteral("what is"), false);
    EXPECT_EQ(talk->heard(), QStringLiteral("what is"));

    // Only spaces: nothing is asked, the next turn listens.
    listener()->say(QStringLiteral("   "), true);
    ASSERT_TRUE(waitUntil([&] { return count("listen system") == 2; }));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(talk->heard(), QString());

    listener()->say(QStringLiteral("  hello  "), true);
    ASSERT_TRUE(waitUntil([&] { return count("listen system") == 3; }));
    EXPECT_EQ(asked, QStringList{QStringLiteral("hello")});
    EXPECT_EQ(talk->reply(), answer);
    EXPECT_EQ(spoken(), QStringList{QString(QStringLiteral("speak ") + answer)});
    EXPECT_EQ(talk->phase(), Phase::listening);
    EXPECT_TRUE(voiceTurns().isEmpty());
}

TEST_F(VoiceConversationTest, StoppingWhileTheAnswerIsComingDropsItAndAnErrorOutlivesStop)
{
    askHold = std::make_shared<Completion>();
    make();
    runSync(talk->start());
    listener()->say(QStringLiteral("hello"), true);
    ASSERT_TRUE(settlesIn(Phase::thinking));
    talk->stop();
    EXPECT_EQ(talk->phase(), Phase::idle);
    EXPECT_TRUE(waitUntil([&] { return count("stop system") == 1; }));
    askHold->finish();
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(spoken().isEmpty());
    EXPECT_EQ(talk->reply(), QString());
    EXPECT_EQ(talk->phase(), Phase::idle);
    EXPECT_EQ(count("listen system"), 1);

    // A failing answer ends the loop; stop leaves the error on screen.
    askHold.reset();
    askFailure = QStringLiteral("quota exceeded");
    runSync(talk->start());
    listener()->say(QStringLiteral("again"), true);
    ASSERT_TRUE(settlesIn(Phase::error));
    EXPECT_EQ(talk->errorText(), QStringLiteral("AI error: quota exceeded"));
    talk->stop();
    EXPECT_EQ(talk->phase(), Phase::error);
    EXPECT_EQ(talk->errorText(), QStringLiteral("AI error: quota exceeded"));
    // A new start clears it.
    askFailure.clear();
    runSync(talk->start());
    EXPECT_EQ(talk->phase(), Phase::listening);
    EXPECT_EQ(talk->errorText(), QString());
}

TEST_F(VoiceConversationTest, TheWhisperFallbackRunsOnceAndKeepsOnlyAKindThatGotReady)
{
    // The command-line engine is not ready on its first try (its program
    // was still missing) but is when the fallback asks for it.
    scripts[K::system] = {0};
    scripts[K::backendCloud] = {0};
    scripts[K::whisper] = {0};
    scripts[K::whisperCli] = {2};
    make();
    runSync(talk->start());
    EXPECT_EQ(talk->phase(), Phase::listening);
    EXPECT_EQ(count("listen whisperCli"), 1);
    EXPECT_EQ(PreferencesStore::instance().getString(QString::fromLatin1(VoiceSttService::kEngineKey)),
              QStringLiteral("whisperCli"));
    EXPECT_EQ(PreferencesStore::instance()
                  .getStringList(QString::fromLatin1(VoiceSttService::kPriorityKey))
                  .value_or(QStringList{})
                  .value(0),
              QStringLiteral("whisperCli"));
    EXPECT_GE(count("prepare whisper"), 1) << log.join(", ").toStdString();
}

TEST_F(VoiceConversationTest, WithoutAnyEngineTheConversationEndsAndTheStoredChoiceStays)
{
    PreferencesStore::instance().setString(QString::fromLatin1(VoiceSttService::kEngineKey), QStringLiteral("system"));
    scripts[K::system] = {0};
    scripts[K::backendCloud] = {0};
    scripts[K::whisper] = {0};
    scripts[K::whisperCli] = {0};
    make();
    runSync(talk->start());
    EXPECT_EQ(talk->phase(), Phase::error);
    EXPECT_EQ(talk->errorText(),
              QStringLiteral("Speech recognition isn't available here. Install/allow a speech "
                             "engine, or pick Whisper in Voice settings."));
    EXPECT_EQ(PreferencesStore::instance().getString(QString::fromLatin1(VoiceSttService::kEngineKey)),
              QStringLiteral("system"));
    EXPECT_FALSE(PreferencesStore::instance().contains(QString::fromLatin1(VoiceSttService::kPriorityKey)));

    // Once per controller: a new start does not try Whisper again.
    const int whisperTries = count("prepare whisper");
    runSync(talk->start());
    EXPECT_EQ(talk->phase(), Phase::error);
    EXPECT_EQ(count("prepare whisper"), whisperTries);
}

TEST_F(VoiceConversationTest, AMicrophoneThatDoesNotStartListeningEndsTheConversation)
{
    for (const K kind : {K::system, K::whisperCli, K::backendCloud})
        scripts[kind] = {1, false};
    make();
    runSync(talk->start());
    EXPECT_EQ(talk->phase(), Phase::error);
    EXPECT_TRUE(talk->errorText().startsWith(QStringLiteral("Microphone error: "))) << talk->errorText().toStdString();
    EXPECT_FALSE(talk->isRunning());
}

// --- the backend road -------------------------------------------------------------------

TEST_F(VoiceConversationTest, ABackendTurnUploadsTheRecordedClipAndPlaysTheSpokenAnswer)
{
    profile("local");
    turns({turnAnswer(200, "%28demo%29%20I%20heard%20you", "سلام", chimeWav()), turnAnswer(204)});
    make();
    startInBackground();
    ASSERT_TRUE(settlesIn(Phase::listening));
    recordClip();
    ASSERT_TRUE(settlesIn(Phase::speaking));

    const QList<RecordedRequest> sent = voiceTurns();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].header("content-type"), "audio/wav");
    EXPECT_EQ(sent[0].header("authorization"), "Bearer tok");
    const QByteArray clip = sent[0].body;
    EXPECT_TRUE(clip == fanWav()) << clip.size();
    // The recorder's own header: PCM, one channel, 16 kHz, 16 bits.
    ASSERT_GE(clip.size(), 44);
    EXPECT_EQ(clip.left(4), "RIFF");
    EXPECT_EQ(clip.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(qFromLittleEndian<quint16>(clip.constData() + 20), 1);
    EXPECT_EQ(qFromLittleEndian<quint16>(clip.constData() + 22), 1);
    EXPECT_EQ(qFromLittleEndian<quint32>(clip.constData() + 24), 16000u);
    EXPECT_EQ(qFromLittleEndian<quint16>(clip.constData() + 34), 16);

    EXPECT_EQ(talk->heard(), QStringLiteral("(demo) I heard you"));
    EXPECT_EQ(talk->reply(), QStringLiteral("سلام"));
    ASSERT_EQ(players->all.size(), 1u);
    const QString replyFile = players->all[0]->file;
    EXPECT_TRUE(players->all[0]->fileBytes == chimeWav());
    EXPECT_TRUE(PrivateAudioFiles::owns(players->all[0]->file));
    // The clip went once examined; the spoken answer goes once heard.
    EXPECT_EQ(privateFiles().size(), 1) << privateFiles().join(' ').toStdString();
    EXPECT_TRUE(spoken().isEmpty());

    players->all[0]->finish();
    ASSERT_TRUE(settlesIn(Phase::listening));
    EXPECT_FALSE(QFile::exists(replyFile));
    // A 204 records the next clip at once, with nothing shown.
    recordClip();
    ASSERT_TRUE(waitUntil([&] { return voiceTurns().size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return voiceTurns().size() == 2 && talk->phase() == Phase::listening; }));
    EXPECT_EQ(talk->errorText(), QString());
    recordClip();
    ASSERT_TRUE(waitUntil([&] { return voiceTurns().size() == 3; }));
    EXPECT_EQ(count("listen system"), 0);

    talk->stop();
    EXPECT_EQ(talk->phase(), Phase::idle);
    clock.advance(VoiceConversationController::kClipMs);
    EXPECT_TRUE(waitUntil([&] { return privateFiles().isEmpty(); })) << privateFiles().join(' ').toStdString();
}

TEST_F(VoiceConversationTest, TheAnswersStatusDecidesBetweenTheNextClipAndThisComputersRoad)
{
    struct Case {
        const char* name;
        std::vector<FakeResponse> answers;
        bool local;          // the rest of the conversation listens here
        int requests;        // voice turns sent for the first clip
        QStringList spoken;  // by this computer's voice for the first answer
    };
    const QString reply = QStringLiteral("speak Hello there.");
    const Case cases[] = {
        {"401 then 200", {turnAnswer(401), turnAnswer(200, "fan off", "Hello there.")}, false, 2, {reply}},
        {"401 twice", {turnAnswer(401)}, true, 2, {}},
        {"500", {turnAnswer(500)}, true, 1, {}},
        {"200, not a WAV body", {turnAnswer(200, "hi", "Hello there.", "<html>oops</html>")}, false, 1, {reply}},
        {"200, empty", {turnAnswer(200)}, false, 1, {}},
    };
    profile("local");
    for (const Case& c : cases) {
        signIn("u1", "tok", "r1");
        backend->clearRequests();
        log.clear();
        voice->log.clear();
        turns(c.answers);
        make();
        startInBackground();
        ASSERT_TRUE(settlesIn(Phase::listening)) << c.name;
        recordClip();
        ASSERT_TRUE(waitUntil([&] { return voiceTurns().size() == c.requests; })) << c.name;
        if (c.local) {
            ASSERT_TRUE(waitUntil([&] { return count("listen system") == 1; })) << c.name;
            EXPECT_EQ(talk->phase(), Phase::listening) << c.name;
            EXPECT_EQ(talk->errorText(), QString()) << c.name;
            EXPECT_EQ(spoken(), c.spoken) << c.name;
            // The backend is not asked again.
            recordClip();
            EXPECT_EQ(voiceTurns().size(), c.requests) << c.name;
        } else {
            ASSERT_TRUE(waitUntil([&] { return talk->phase() == Phase::listening && talk->heard().isEmpty(); }))
                << c.name;
            EXPECT_EQ(count("listen system"), 0) << c.name;
            EXPECT_EQ(spoken(), c.spoken) << c.name;
            recordClip();
            ASSERT_TRUE(waitUntil([&] { return voiceTurns().size() > c.requests; })) << c.name;
        }
        // A retry after a 401 carries the renewed token.
        if (c.requests == 2) {
            EXPECT_EQ(voiceTurns().value(1).header("authorization"), "Bearer tok-2") << c.name;
        }
        EXPECT_TRUE(players->all.empty()) << c.name;
        talk->stop();
        clock.advance(VoiceConversationController::kClipMs);
        EXPECT_TRUE(waitUntil([&] { return privateFiles().isEmpty(); }))
            << c.name << privateFiles().join(' ').toStdString();
    }
}

TEST_F(VoiceConversationTest, WithoutASessionNoClipTravelsAndThisComputerListens)
{
    profile("local");
    turns({turnAnswer(200, "x", "y", chimeWav())});
    make();
    startInBackground();
    ASSERT_TRUE(settlesIn(Phase::listening));
    runSync(AuthStorage::clear());
    recordClip();
    ASSERT_TRUE(waitUntil([&] { return count("listen system") == 1; }));
    EXPECT_TRUE(voiceTurns().isEmpty());
    EXPECT_TRUE(privateFiles().isEmpty()) << privateFiles().join(' ').toStdString();
}

// --- header texts -------------------------------------------------------------------------

TEST(VoiceTurnAnswer, HeaderTextsAreUtf8RawOrPercentEncodedAndAnythingElseIsKeptOrDropped)
{
    const struct {
        QByteArray value;
        QString text;
    } cases[] = {
        {"سلام", QStringLiteral("سلام")},
        {"%D8%B3%D9%84%D8%A7%D9%85", QStringLiteral("سلام")},
        {"%ZZ", QStringLiteral("%ZZ")},
        {"50% off", QStringLiteral("50% off")},
        {"%FF%FE", QStringLiteral("%FF%FE")},  // escapes of bytes that are no UTF-8
        {"\xff\xfe", QString()},
        {"", QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(voiceTurnHeaderText(c.value), c.text) << c.value.toStdString();

    EXPECT_FALSE(readVoiceTurnAnswer(500, "a", "b", chimeWav()));
    EXPECT_TRUE(readVoiceTurnAnswer(204, {}, {}, {})->empty);
    const auto wav = readVoiceTurnAnswer(200, "a", "b", chimeWav());
    ASSERT_TRUE(wav);
    EXPECT_FALSE(wav->empty);
    EXPECT_TRUE(wav->audio == chimeWav());
    EXPECT_TRUE(readVoiceTurnAnswer(200, "a", "b", "RIFF....WAVE")->audio.isEmpty());
}
