// The speech-to-text and text-to-speech pages' logic over a real container
// and preferences file: which engine an entry prepares, the notices of a
// preparation that fails, the transcript and the microphone's states, the
// voice list, speaking and stopping, and what closing a page ends. Engines
// are scripted where a test needs an engine's timing; the removed whisper
// engine and the system engine over the root's recogniser are the real ones.
#include <gtest/gtest.h>

#include <QPointer>

#include <map>

#include "app/core/spawn.h"
#include "app/features/edge_ai/domain/local_ai_container.h"
#include "app/features/edge_ai/presentation/stt_page_state.h"
#include "app/features/edge_ai/presentation/tts_page_state.h"
#include "app/local_ai/hf_collection_discovery.h"
#include "app/observability/message_service.h"
#include "app/platform/preferences_store.h"
#include "app/voice_assist/stt_engines.h"
#include "app/voice_assist/voice_stt_service.h"
#include "tests/support/api_fixture.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_voice.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

using K = SttEngineKind;

ModelEntry speechEntry(const QString& id, ModelTask task = ModelTask::stt)
{
    ModelEntry e;
    e.id = id;
    e.name = id;
    e.tasks = {task};
    e.modelType = CatalogModelType::platform;
    e.url = QStringLiteral("platform://") + id;
    return e;
}

// An engine that records (and so transcribes while it stops) or listens
// live, with a stop the test may hold open.
struct PageEngineScript {
    // The answer ensureReady gives. The engine's isReady stays false until ensureReady has been
    // called, whatever stands here.
    bool ready = true;
    // Handed to the error handler when ready is false. Left empty, the engine fails without a word
    // and the page has to find its own text.
    QString failure;
    // Ignores a listen while its last stop is still transcribing.
    bool transcribes = false;
    // Delivered as a final result at the end of stop, and only when transcribes is set; a live
    // engine gets its texts through say().
    QString transcript;
};

// The transcribes flag picks between two behaviours. A live engine stops at once and speaks when
// the test calls say(); a recording one stays in stop() until the gate opens and then delivers its
// transcript. Calls that matter for order are written to the log.
class PageSttEngine final : public SttEngine {
public:
    // The log is held by reference and belongs to the fixture, so the fixture has to outlive the
    // engine; a page being closed still writes its cancel and dispose entries there.
    PageSttEngine(K kind, PageEngineScript script, QStringList& log, std::shared_ptr<Gate> stopGate)
        : kind_(kind), script_(std::move(script)), log_(log), stopGate_(std::move(stopGate))
    {}
    K kind() const override { return kind_; }
    bool isReady() const override { return ready_; }
    bool isListening() const override { return listening_; }
    QCoro::Task<bool> ensureReady(TextHandler onError) override
    {
        // Set before the handler runs, so a handler that asks isReady() already sees the new
        // answer.
        ready_ = script_.ready;
        if (!ready_ && onError && !script_.failure.isEmpty())
            onError(script_.failure);
        co_return script_.ready;
    }
    QCoro::Task<QList<SttLocale>> locales() override { co_return QList<SttLocale>{}; }
    QCoro::Task<> listen(ResultHandler onResult) override
    {
        // An ignored listen leaves no log entry and leaves listening_ false. It reports no error,
        // so a caller learns that nothing started by asking isListening().
        if (stopping_)
            co_return;
        log_ << "listen " + sttEngineKindName(kind_);
        onResult_ = std::move(onResult);
        listening_ = true;
    }
    QCoro::Task<> stop() override
    {
        // Turned off before the wait on the gate, so during transcription the engine counts as not
        // listening although its text is still to come.
        listening_ = false;
        if (!script_.transcribes)
            co_return;
        // The page, and the engine with it, may be deleted while this coroutine is suspended at
        // the gate. The guard is checked before any member is touched again.
        QPointer<PageSttEngine> self(this);
        stopping_ = true;
        if (stopGate_)
            co_await *stopGate_;
        if (!self)
            co_return;
        stopping_ = false;
        // A copy is called, not the member: the handler may lead to a new listen or a dispose,
        // which replaces or empties onResult_ while the call is still running.
        const ResultHandler deliver = onResult_;
        if (deliver)
            deliver(SttResult{script_.transcript, true});
    }
    QCoro::Task<> cancel() override
    {
        // Unlike stop, this neither waits at the gate nor delivers the transcript, so the
        // recording is dropped.
        log_ << "cancel " + sttEngineKindName(kind_);
        listening_ = false;
        co_return;
    }
    QCoro::Task<> dispose() override
    {
        log_ << "dispose " + sttEngineKindName(kind_);
        // With the handler gone, a stop that resumes later or a late say() finds nothing to call.
        onResult_ = {};
        co_return;
    }
    // Runs the handler synchronously, so a test can check the page on the very next line. Before
    // the first listen and after dispose it does nothing.
    void say(const QString& text, bool isFinal)
    {
        const ResultHandler deliver = onResult_;
        if (deliver)
            deliver(SttResult{text, isFinal});
    }

private:
    K kind_;
    PageEngineScript script_;
    QStringList& log_;
    std::shared_ptr<Gate> stopGate_;
    bool ready_ = false;
    bool listening_ = false;
    bool stopping_ = false;
    ResultHandler onResult_;
};

// Pages are created inside the tests and not here, so they go before the clock, the voice and the
// log they work with. The helpers set up engines and preferences first; a test then activates a
// page and reads its state, the notice and the logs.
class SpeechPages : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        MessageService::instance()->attachHost(&host);
        // The message service is one instance for the whole process, so a notice left by an
        // earlier test would otherwise be read as this test's own.
        MessageService::instance()->dismiss();
    }
    void TearDown() override
    {
        // The host is a member of this fixture while the service lives on, so the notice is
        // dismissed and the host detached before the fixture is destroyed.
        MessageService::instance()->dismiss();
        MessageService::instance()->attachHost(nullptr);
        ApiFixture::TearDown();
    }
    // Scripted engines for the kinds given; the others as the application builds them.
    void script(std::map<K, PageEngineScript> kinds)
    {
        // The builder looks a kind up at the moment an engine is built, so script() has to come
        // before the activation that needs it. A second call replaces the whole map, as the loop
        // over failing engines relies on.
        scripts = std::move(kinds);
        VoiceSttService::engineBuilder() = [this](K kind) -> std::unique_ptr<SttEngine> {
            const auto it = scripts.find(kind);
            if (it == scripts.end())
                return buildEngine(kind);
            auto engine = std::make_unique<PageSttEngine>(kind, it->second, log, stopGate);
            // Ownership goes to the caller with the returned pointer. The fixture keeps a
            // QPointer, which turns null when the engine is deleted.
            engines[kind] = engine.get();
            return engine;
        };
    }
    // Writes under the key the service itself uses. The tests call it before activateEntry, since
    // picking an entry changes the stored order.
    static void storePriority(const QStringList& names)
    {
        PreferencesStore::instance().setStringList(QString::fromLatin1(VoiceSttService::kPriorityKey), names);
    }
    // An empty string stands for no visible notice, which lets one comparison check both the text
    // and its disappearance.
    static QString notice()
    {
        MessageService* m = MessageService::instance();
        return m->isVisible() ? m->text() : QString();
    }
    // The page activated on that entry, or a failure.
    ::testing::AssertionResult activeOn(SttPageState& page, const QString& id)
    {
        // Runs the activation to its end, and on failure carries the page's error text into the
        // test output, so an ASSERT_TRUE tells why the page did not open.
        runSync(page.activateEntry(speechEntry(id)));
        if (!page.active())
            return ::testing::AssertionFailure() << "not active: " << page.errorText().toStdString();
        return ::testing::AssertionSuccess();
    }

    // Lets a test end a notice's display time with advance() instead of waiting the real seconds.
    VirtualClock clock;
    QObject host;
    LocalAiContainer container;
    FakeVoice voice;
    std::map<K, PageEngineScript> scripts;
    std::map<K, QPointer<PageSttEngine>> engines;
    // One gate shared by the scripted engines of a test. The stop of a recording engine remains
    // suspended until the test opens it.
    std::shared_ptr<Gate> stopGate = std::make_shared<Gate>();
    QStringList log;
};

// --- speech to text --------------------------------------------------------------------------

TEST(SttEntryKind, TheTwoWhisperIdsHaveTheirOwnEngineAndEveryOtherIdTheSystemOne)
{
    // The match is on the exact entry id. "whisper" is the name the removed engine is stored
    // under, but as an entry id it means nothing special and falls to the system engine like any
    // unknown id.
    const std::pair<const char*, K> cases[] = {{"whisper-cli", K::whisperCli},
                                               {"whisper-ffi", K::whisper},
                                               {"system-stt", K::system},
                                               {"whisper", K::system},
                                               {"", K::system}};
    for (const auto& [id, kind] : cases)
        EXPECT_EQ(SttPageState::engineKindForEntry(speechEntry(QString::fromLatin1(id))), kind) << id;
}

TEST_F(SpeechPages, PickingTheRemovedWhisperStoresItFirstAndOpensOnTheNextKindThatWorks)
{
    // The real removed engine, then the system engine over the root's recogniser.
    storePriority({"backendCloud", "system"});
    SttPageState page;
    page.setContainer(&container);
    ASSERT_TRUE(activeOn(page, "whisper-ffi"));
    const QStringList stored = PreferencesStore::instance()
                                   .getStringList(QString::fromLatin1(VoiceSttService::kPriorityKey))
                                   .value_or(QStringList{});
    // Guards the next line, as first() on an empty list is undefined.
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(stored.first(), "whisper");
    EXPECT_EQ(PreferencesStore::instance().getString(QString::fromLatin1(VoiceSttService::kEngineKey)), "whisper");
    // The page goes on naming the entry that was picked, while the service runs another kind: the
    // wish is stored as "whisper", the engine at work is the system one.
    EXPECT_EQ(page.activeId(), "whisper-ffi");
    EXPECT_EQ(page.service().preferredKind(), K::system);
    EXPECT_FALSE(page.busy());
    EXPECT_EQ(page.errorText(), "");
    EXPECT_EQ(notice(), "");
    // This entry comes from the fake voice, so the real system engine did reach the recogniser
    // during the activation.
    EXPECT_TRUE(voice.log.contains("prepare"));
}

TEST_F(SpeechPages, WithoutAWorkingKindTheLastFailureOrTheAccessTextShowsForTenSeconds)
{
    struct Case {
        const char* failure;
        QString shown;
    };
    // In the first row the system engine gives a reason, and that reason is shown. In the second
    // no engine gives one, so the handler is never called with a text and the page falls back to
    // unavailableText().
    const Case cases[] = {
        {"The microphone is in use by another program.", "The microphone is in use by another program."},
        {"", SttPageState::unavailableText()}};
    for (const Case& c : cases) {
        // The picked whisperCli fails silently in both rows, so a reason that appears can only
        // come from the system engine tried after it.
        script({{K::system, {.ready = false, .failure = QString::fromLatin1(c.failure)}},
                {K::whisperCli, {.ready = false}}});
        storePriority({"system"});
        SttPageState page;
        page.setContainer(&container);
        runSync(page.activateEntry(speechEntry("whisper-cli")));
        EXPECT_FALSE(page.active()) << c.failure;
        EXPECT_FALSE(page.busy());
        EXPECT_EQ(page.errorText(), c.shown);
        EXPECT_EQ(notice(), c.shown);
        // The two steps pin the limit exactly: the notice is still up one millisecond before its
        // time and gone once the last millisecond has passed.
        clock.advance(SttPageState::kUnavailableNoticeMs - 1);
        EXPECT_EQ(notice(), c.shown);
        clock.advance(1);
        EXPECT_EQ(notice(), "");
        // A tap on the model list's page listens to nothing.
        runSync(page.toggleListenNow());
        EXPECT_FALSE(page.listening());
    }
}

TEST_F(SpeechPages, AFailureWhilePreparingShowsTheEngineTextForEightSecondsAndTheListStays)
{
    // Here building the engine throws, a different path from an engine that reports itself not
    // ready: the exception has to be caught by the page and turned into text.
    VoiceSttService::engineBuilder() = [](K) -> std::unique_ptr<SttEngine> {
        throw std::runtime_error("no engine here");
    };
    SttPageState page;
    page.setContainer(&container);
    runSync(page.activateEntry(speechEntry("system-stt")));
    EXPECT_FALSE(page.active());
    EXPECT_FALSE(page.busy());
    // The same failure takes two forms, joined with a colon on the page and with a line break in
    // the notice.
    EXPECT_EQ(page.errorText(), "Could not start speech engine: no engine here");
    EXPECT_EQ(notice(), "Could not start speech engine\nno engine here");
    clock.advance(SttPageState::kFailureNoticeMs - 1);
    EXPECT_NE(notice(), "");
    clock.advance(1);
    EXPECT_EQ(notice(), "");
}

TEST_F(SpeechPages, FinalTextsMakeLinesThePartialTextGoesWithEachAndClearEmptiesBoth)
{
    // An empty script is an engine that is ready and listens live, so the test supplies the texts
    // itself.
    script({{K::system, {}}});
    storePriority({"system"});
    SttPageState page;
    page.setContainer(&container);
    ASSERT_TRUE(activeOn(page, "system-stt"));
    EXPECT_FALSE(page.canClear());
    EXPECT_EQ(page.statusText(), "Tap to speak");

    runSync(page.toggleListenNow());
    EXPECT_TRUE(page.listening());
    EXPECT_EQ(page.statusText(), "Listening\u2026 tap to stop");
    PageSttEngine* engine = engines[K::system];
    ASSERT_NE(engine, nullptr);
    engine->say("turn on", false);
    EXPECT_EQ(page.partialText(), "turn on");
    EXPECT_TRUE(page.canClear());
    engine->say("turn on the lamp", true);
    engine->say("and the fan", true);
    // Each final text becomes a line of its own: "turn on the lamp" and "and the fan" are joined
    // by one line break, and the partial "turn on" is gone rather than kept as a line.
    EXPECT_EQ(page.finalText(), "turn on the lamp\nand the fan");
    EXPECT_EQ(page.partialText(), "");
    // The live engine keeps listening after each final text.
    EXPECT_TRUE(page.listening());

    page.clear();
    EXPECT_EQ(page.finalText(), "");
    EXPECT_FALSE(page.canClear());
    // Clearing did not stop the engine, so this tap is a stop. A live engine's stop returns at
    // once, and the status goes back without a transcribing phase.
    runSync(page.toggleListenNow());
    EXPECT_FALSE(page.listening());
    EXPECT_EQ(page.statusText(), "Tap to speak");
}

TEST_F(SpeechPages, ATapWhileTheRecordingEngineTranscribesListensWithTheNextEngine)
{
    script({{K::whisperCli, {.transcribes = true, .transcript = "first words"}}, {K::system, {}}});
    storePriority({"whisperCli", "system"});
    SttPageState page;
    page.setContainer(&container);
    ASSERT_TRUE(activeOn(page, "whisper-cli"));
    runSync(page.toggleListenNow());
    EXPECT_EQ(log, QStringList{"listen whisperCli"});

    std::exception_ptr error;
    bool stopped = false;
    // Started without waiting for its end, because the stop is held by a gate that is opened
    // further down; runSync here would wait for something that can't happen yet. The flag and the
    // exception pointer are filled in when the coroutine finishes.
    detail::driveVoid(page.toggleListenNow(), error, stopped);
    EXPECT_FALSE(stopped);
    EXPECT_TRUE(page.transcribing());
    EXPECT_EQ(page.statusText(), "Transcribing\u2026");

    // The page offers this tap to whisperCli first, which ignores it while it is stopping and logs
    // nothing. The log therefore goes straight from "listen whisperCli" to "listen system".
    runSync(page.toggleListenNow());
    EXPECT_EQ(log, (QStringList{"listen whisperCli", "listen system"}));
    EXPECT_TRUE(page.listening());
    // Still waiting for the first recording's text.
    EXPECT_EQ(page.statusText(), "Transcribing\u2026");

    stopGate->open();
    ASSERT_TRUE(waitUntil([&] { return stopped; }));
    EXPECT_FALSE(error);
    // The first recording's text still arrives although another engine has taken over, and the end
    // of that stop must not switch off the newer listening.
    EXPECT_EQ(page.finalText(), "first words");
    EXPECT_FALSE(page.transcribing());
    EXPECT_TRUE(page.listening());
    EXPECT_EQ(page.statusText(), "Listening\u2026 tap to stop");
}

TEST_F(SpeechPages, WhenNoEngineStartsListeningThePageSaysTapToSpeakAgain)
{
    // Ready, but its listen starts nothing (the stop below holds it busy).
    script({{K::whisperCli, {.transcribes = true}}});
    storePriority({"whisperCli"});
    SttPageState page;
    page.setContainer(&container);
    ASSERT_TRUE(activeOn(page, "whisper-cli"));
    runSync(page.toggleListenNow());
    std::exception_ptr error;
    bool stopped = false;
    detail::driveVoid(page.toggleListenNow(), error, stopped);
    // The system engine has no recogniser that gets ready here.
    voice.sttProblem = "No microphone";
    runSync(page.toggleListenNow());
    // Finding no engine for a tap is not treated as an error, unlike a failed activation. The
    // status is checked only after the gate opens, because the pending stop keeps it at
    // transcribing until then.
    EXPECT_FALSE(page.listening());
    EXPECT_EQ(page.errorText(), "");
    stopGate->open();
    ASSERT_TRUE(waitUntil([&] { return stopped; }));
    EXPECT_EQ(page.statusText(), "Tap to speak");
}

TEST_F(SpeechPages, ClosingThePageWhileListeningTurnsTheRecogniserOff)
{
    // On the heap so the test can delete it while it listens. No script is set, so the system
    // engine is the real one over the fake voice's recogniser.
    SttPageState* page = new SttPageState;
    page->setContainer(&container);
    storePriority({"system"});
    ASSERT_TRUE(activeOn(*page, "system-stt"));
    runSync(page->toggleListenNow());
    ASSERT_TRUE(voice.recognizer && voice.recognizer->isListening());
    delete page;
    // The recogniser may be switched off only after the destructor has returned, and it may itself
    // be gone by then, so the wait accepts either outcome.
    ASSERT_TRUE(waitUntil([&] { return !voice.recognizer || !voice.recognizer->isListening(); }));
    EXPECT_EQ(voice.log.last(), "stt stop");
    // What the recogniser says now reaches nobody.
    if (voice.recognizer)
        voice.recognizer->finish("too late");
}

TEST_F(SpeechPages, ClosingThePageCancelsTheRecordingBeforeLettingTheEngineGo)
{
    script({{K::whisperCli, {.transcribes = true, .transcript = "never"}}});
    storePriority({"whisperCli"});
    QPointer<SttPageState> page = new SttPageState;
    page->setContainer(&container);
    ASSERT_TRUE(activeOn(*page, "whisper-cli"));
    runSync(page->toggleListenNow());
    delete page.data();
    // Dispose is the last of the steps, so waiting for it makes the comparison of the full log
    // meaningful. The gate stays closed: had closing the page gone through stop, it would have
    // hung there instead of cancelling.
    ASSERT_TRUE(waitUntil([&] { return log.contains("dispose whisperCli"); }));
    EXPECT_EQ(log, (QStringList{"listen whisperCli", "cancel whisperCli", "dispose whisperCli"}));
}

// --- text to speech --------------------------------------------------------------------------

TEST(TtsScale, ThePagesRateAndPitchOnTheEnginesScale)
{
    // The rows fit (rate - 0.5) * 2 with an upper limit of 1: 0.75 gives 0.5, 0.1 gives -0.8, and
    // 3.0 would give 5 but is held at 1. A tolerance is used because values such as 0.1 have no
    // exact binary form.
    const std::pair<double, double> rates[] = {{0.1, -0.8}, {0.5, 0.0}, {1.0, 1.0}, {0.75, 0.5}, {3.0, 1.0}};
    for (const auto& [page, engine] : rates)
        EXPECT_NEAR(TtsPageState::engineRate(page), engine, 1e-9) << page;
    // The rows fit pitch - 1, kept between -1 and 1: 1.5 gives 0.5, and -1.0 would give -2 but is
    // held at -1.
    const std::pair<double, double> pitches[] = {{0.5, -0.5}, {1.0, 0.0}, {2.0, 1.0}, {1.5, 0.5}, {-1.0, -1.0}};
    for (const auto& [page, engine] : pitches)
        EXPECT_NEAR(TtsPageState::enginePitch(page), engine, 1e-9) << page;
}

TEST(TtsVoiceLabel, NameDashLocaleWithPlaceholdersForWhatIsMissing)
{
    // A missing name and an empty one read the same. A missing locale gets no placeholder, so
    // "Bare" keeps the dash and the space after it.
    const std::pair<QVariantMap, const char*> cases[] = {
        {{{"name", "Amy"}, {"locale", "en-US"}}, "Amy \u2014 en-US"},
        {{{"locale", "de-DE"}}, "(no name) \u2014 de-DE"},
        {{{"name", ""}, {"locale", "fr"}}, "(no name) \u2014 fr"},
        {{{"name", "Bare"}}, "Bare \u2014 "},
    };
    for (const auto& [voice, label] : cases)
        EXPECT_EQ(TtsPageState::voiceLabel(voice), QString::fromUtf8(label)) << label;
}

TEST_F(SpeechPages, ActivatingListsTheVoicesByNameAndSelectsTheFirst)
{
    voice.voices = {{{"name", "Zed"}, {"locale", "en-GB"}},
                    {{"name", "amy"}, {"locale", "en-US"}},
                    {{"locale", "de-DE"}, {"quality", 3}},
                    {{"name", "Bea"}, {"locale", "fr-FR"}}};
    TtsPageState page;
    page.setContainer(&container);
    EXPECT_EQ(page.text(), "Hello \u2014 this is a test of the device text-to-speech engine.");
    EXPECT_EQ(page.rateText(), "0.50");
    EXPECT_EQ(page.pitchText(), "1.00");
    EXPECT_FALSE(page.activated());
    page.activateEntry(speechEntry("system-tts", ModelTask::tts));
    ASSERT_TRUE(page.activated());
    EXPECT_EQ(page.modelId(), "system-tts");
    // Character by character: the nameless one first, capitals before small letters.
    EXPECT_EQ(page.voiceLabels(),
              (QStringList{"(no name) \u2014 de-DE", "Bea \u2014 fr-FR", "Zed \u2014 en-GB", "amy \u2014 en-US"}));
    EXPECT_EQ(page.selectedVoice(), 0);
    // The engine gave the number 3, yet the page holds text: the voice's values are turned into
    // strings on the way.
    EXPECT_EQ(page.voices().at(0).toMap().value("quality"), QVariant(QStringLiteral("3")));
    EXPECT_FALSE(voice.log.contains("wait"));

    // The chosen voice goes with the text; one without a name leaves the engine's own.
    runSync(page.speakNow());
    // The index counts in the sorted list, so 1 is Bea, although Bea came last from the engine.
    page.selectVoice(1);
    page.setRate(0.1);
    page.setPitch(2.0);
    runSync(page.speakNow());
    const QString said = QStringLiteral("speak ") + page.text();
    // The first utterance has no voice entry because row 0 has no name, and its defaults 0.5 and
    // 1.0 become 0 and 0. In the second, 0.1 becomes -0.8 and 2.0 becomes 1. "voices" appears
    // once, so speaking does not fetch the list again.
    EXPECT_EQ(voice.log,
              (QStringList{"voices", "rate 0", "pitch 0", said, "voice Bea/fr-FR", "rate -0.8", "pitch 1", said}));
}

TEST_F(SpeechPages, WithoutVoicesThereIsNoListAndTheDefaultVoiceSpeaks)
{
    TtsPageState page;
    page.setContainer(&container);
    page.activateEntry(speechEntry("system-tts", ModelTask::tts));
    ASSERT_TRUE(page.activated());
    EXPECT_TRUE(page.voices().isEmpty());
    // With nothing to select the index is -1, and speaking must cope with it by sending no voice.
    EXPECT_EQ(page.selectedVoice(), -1);
    runSync(page.speakNow());
    EXPECT_TRUE(voice.log.last().startsWith("speak Hello"));
}

TEST_F(SpeechPages, BlankTextOrAPageWithoutItsControlsSpeaksNothing)
{
    TtsPageState page;
    page.setContainer(&container);
    // The default text is already there, so it is the missing activation and not a blank text that
    // keeps this call silent.
    runSync(page.speakNow());
    page.activateEntry(speechEntry("system-tts", ModelTask::tts));
    for (const char* text : {"", "   ", " \n\t "}) {
        page.setText(QString::fromLatin1(text));
        runSync(page.speakNow());
        EXPECT_FALSE(page.speaking());
    }
    // The single entry is from the activation; none of the blank texts got as far as setting a
    // rate or a pitch.
    EXPECT_EQ(voice.log, QStringList{"voices"});
    page.setText("  hi there \n");
    runSync(page.speakNow());
    EXPECT_EQ(voice.log.last(), "speak hi there");
}

TEST_F(SpeechPages, ARefusedUtteranceSaysWhatTheEngineAnsweredAndTheButtonSaysSpeakAgain)
{
    voice.ttsAnswer = 0;
    TtsPageState page;
    page.setContainer(&container);
    page.activateEntry(speechEntry("system-tts", ModelTask::tts));
    runSync(page.speakNow());
    EXPECT_FALSE(page.speaking());
    EXPECT_EQ(page.error(),
              "Engine refused to speak (returned 0). Check that the device volume is up and a voice is installed.");
    // The next attempt starts without the old error.
    voice.ttsAnswer = 1;
    // A held utterance stays open, so the state during speaking can be looked at; the call is
    // driven without waiting and ends through stopNow.
    voice.holdSpeech = true;
    std::exception_ptr error;
    bool done = false;
    detail::driveVoid(page.speakNow(), error, done);
    EXPECT_EQ(page.error(), "");
    EXPECT_TRUE(page.speaking());
    runSync(page.stopNow());
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(page.speaking());
}

TEST_F(SpeechPages, SpeakingLastsUntilTheEngineSaysItEnded)
{
    voice.holdSpeech = true;
    TtsPageState page;
    page.setContainer(&container);
    page.activateEntry(speechEntry("system-tts", ModelTask::tts));
    std::exception_ptr error;
    bool done = false;
    detail::driveVoid(page.speakNow(), error, done);
    EXPECT_TRUE(page.speaking());
    // The signals are sent by hand while the utterance is still held: the speaking state follows
    // the engine's signals and not the end of speakNow, and started() turns it on again.
    emit page.engine().finished();
    EXPECT_FALSE(page.speaking());
    emit page.engine().started();
    EXPECT_TRUE(page.speaking());
    emit page.engine().errorOccurred("The speech service reported an error");
    EXPECT_FALSE(page.speaking());
    EXPECT_EQ(page.error(), "The speech service reported an error");
    // Lets the held speakNow finish, so the coroutine is done before its local flag and the page
    // go out of scope.
    runSync(page.stopNow());
    ASSERT_TRUE(waitUntil([&] { return done; }));
}

TEST_F(SpeechPages, AVoiceListThatFailsShowsTheErrorAndTheNoticeAndKeepsWhatWasShown)
{
    voice.voicesProblem = "The speech service is not available";
    TtsPageState page;
    page.setContainer(&container);
    page.activateEntry(speechEntry("system-tts", ModelTask::tts));
    EXPECT_FALSE(page.activated());
    EXPECT_FALSE(page.busy());
    EXPECT_EQ(page.error(), "Could not start TTS engine: The speech service is not available");
    EXPECT_EQ(notice(), "Could not start TTS engine\nThe speech service is not available");
    clock.advance(TtsPageState::kFailureNoticeMs - 1);
    EXPECT_NE(notice(), "");
    clock.advance(1);
    EXPECT_EQ(notice(), "");

    // After a working activation, a failing one keeps the controls and the voices.
    voice.voicesProblem.clear();
    voice.voices = {{{"name", "Amy"}, {"locale", "en-US"}}};
    page.activateEntry(speechEntry("system-tts", ModelTask::tts));
    ASSERT_TRUE(page.activated());
    voice.voicesProblem = "gone";
    // A different id is used so that modelId() would show it if a failing activation had already
    // switched the page over.
    page.activateEntry(speechEntry("other-voice", ModelTask::tts));
    EXPECT_TRUE(page.activated());
    EXPECT_EQ(page.modelId(), "system-tts");
    EXPECT_EQ(page.voiceLabels(), QStringList{"Amy \u2014 en-US"});
    EXPECT_EQ(page.error(), "Could not start TTS engine: gone");
}

TEST_F(SpeechPages, TheSlidersStayWithinTheirRanges)
{
    TtsPageState page;
    // The rate is held to 0.1 through 1 and the pitch to 0.5 through 2, and both are shown with
    // two decimals: 1.239 reads "1.24". No activation is needed for this.
    const std::tuple<double, double, const char*, const char*> cases[] = {
        {0.0, 0.0, "0.10", "0.50"}, {5.0, 9.0, "1.00", "2.00"}, {0.333, 1.239, "0.33", "1.24"}};
    for (const auto& [rate, pitch, rateText, pitchText] : cases) {
        page.setRate(rate);
        page.setPitch(pitch);
        EXPECT_EQ(page.rateText(), rateText);
        EXPECT_EQ(page.pitchText(), pitchText);
    }
}

TEST_F(SpeechPages, ClosingThePageWhileItSpeaksStopsTheEngine)
{
    voice.holdSpeech = true;
    auto* page = new TtsPageState;
    page->setContainer(&container);
    page->activateEntry(speechEntry("system-tts", ModelTask::tts));
    std::exception_ptr error;
    bool done = false;
    detail::driveVoid(page->speakNow(), error, done);
    ASSERT_TRUE(page->speaking());
    // speakNow is still suspended when its page goes. It has to finish all the same, without an
    // exception, and the engine has to be told to stop.
    delete page;
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(error);
    EXPECT_EQ(voice.log.last(), "stop");
}

TEST_F(SpeechPages, APickedIdTheCatalogDoesNotHoldGoesToTheGuardAndChangesNothing)
{
    // The bundled catalog alone: no hub discovery leaves this computer.
    PreferencesStore::instance().setString(HfCollectionDiscovery::kCacheKey, "[]");
    // Stamped with the current time so that the empty list counts as fresh; an old stamp would
    // invite a new discovery.
    PreferencesStore::instance().setInt(HfCollectionDiscovery::kCacheTimeKey, Clock::instance().nowMs());
    std::vector<QString> reported;
    const ErrorGuardHook previous = setErrorGuardHook([&](const UncaughtError& e) { reported.push_back(e.message); });
    TtsPageState tts;
    tts.setContainer(&container);
    SttPageState stt;
    stt.setContainer(&container);
    tts.activate("no-such-voice");
    stt.activate("no-such-engine");
    // Kept in a variable instead of asserted at once: the hook refers to a local vector, so the
    // previous hook has to be back before a failing assertion can leave the test.
    const bool both = waitUntil([&] { return reported.size() == 2; }, 8000);
    setErrorGuardHook(previous);
    ASSERT_TRUE(both);
    EXPECT_EQ(
        reported,
        (std::vector<QString>{"Picked id no-such-voice not in catalog", "Picked id no-such-engine not in catalog"}));
    EXPECT_FALSE(tts.activated());
    EXPECT_FALSE(stt.active());
    EXPECT_FALSE(stt.busy());
    // The catalog's own entry opens the page.
    tts.activate("system-tts");
    ASSERT_TRUE(waitUntil([&] { return tts.activated(); }));
}

}  // namespace
