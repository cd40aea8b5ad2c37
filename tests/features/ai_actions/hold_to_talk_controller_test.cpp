// Hold-to-talk: the command-or-question cycle against the fake backend and
// the root's fake voice, what the user sees when a step fails, that the
// microphone closes once the user lets go (even mid-start) and that a final
// text that never comes does not hold the cycle, the assistant's activity
// through a cycle, and the real on-device recogniser hearing a recorded
// question.
#include <gtest/gtest.h>

#include <QPointer>
#include <QQmlEngine>
#include <QRegularExpression>

#include <memory>
#include <optional>

#include "app/core/clock.h"
#include "app/design_system/app_theme.h"
#include "app/features/ai_actions/domain/hold_to_talk_controller.h"
#include "app/features/voice_ai/domain/vek_ai_activity.h"
#include "app/observability/message_service.h"
#include "app/platform/speech_recognizer.h"
#include "app/shared/widgets/main_bottom_nav.h"
#include "app/voice_assist/stt_engine.h"
#include "app/voice_assist/voice_stt_service.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_voice.h"
#include "tests/support/pcm_capture.h"
#include "tests/support/test_paths.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The engines read this through a reference, so a change made in the middle of a test also holds
// for an engine that already exists.
struct EngineScript {
    QString notReady;         // the sentence of an engine that cannot get ready
    qint64 startDelayMs = 0;  // how long starting to listen takes (virtual clock)
    bool startFails = false;
};

// A speech engine whose start, readiness and results the test drives.
class HeldEngine final : public SttEngine {
public:
    // Keeps references to the script and the log, so both have to outlive the engine. The fixture
    // declares them before the controller for that reason.
    HeldEngine(SttEngineKind kind, const EngineScript& script, QStringList& log)
        : kind_(kind), script_(script), log_(log)
    {}
    SttEngineKind kind() const override { return kind_; }
    bool isReady() const override { return ready_; }
    bool isListening() const override { return listening_; }
    QCoro::Task<bool> ensureReady(TextHandler onError) override
    {
        // Readiness is derived from the script at every call: an empty sentence means ready.
        // Otherwise the sentence goes to onError and the result is false.
        ready_ = script_.notReady.isEmpty();
        if (!ready_ && onError)
            onError(script_.notReady);
        co_return ready_;
    }
    QCoro::Task<QList<SttLocale>> locales() override { co_return QList<SttLocale>{}; }
    QCoro::Task<> listen(ResultHandler onResult) override
    {
        // "listen" is logged before the delay and "mic open" after it. The gap between the two
        // entries is what the slow-start test looks at.
        log_ << QStringLiteral("listen");
        onResult_ = std::move(onResult);
        if (script_.startDelayMs > 0)
            co_await Clock::sleep(script_.startDelayMs);
        // Comes after the delay and before the microphone counts as open, so a failed start leaves
        // "listen" in the log and no "mic open".
        if (script_.startFails)
            throw std::runtime_error("device busy");
        listening_ = true;
        log_ << QStringLiteral("mic open");
    }
    // Closes the microphone but keeps the result handler, so that finish() can still deliver a
    // final text after the user has let go.
    QCoro::Task<> stop() override
    {
        log_ << QStringLiteral("mic closed");
        listening_ = false;
        co_return;
    }
    QCoro::Task<> cancel() override { return stop(); }
    QCoro::Task<> dispose() override
    {
        // Dropping the handler makes a later finish() deliver nothing.
        onResult_ = {};
        listening_ = false;
        co_return;
    }
    // Plays the recogniser's final result; the true marks it as final. Without a handler it just
    // stops listening.
    void finish(const QString& text)
    {
        listening_ = false;
        if (onResult_)
            onResult_(SttResult{text, true});
    }

private:
    SttEngineKind kind_;
    const EngineScript& script_;
    QStringList& log_;
    bool ready_ = false;
    bool listening_ = false;
    ResultHandler onResult_;
};

using Json = nlohmann::ordered_json;

// The shape of a sendMessage answer. The controller looks for the assistant's text in messages.
Json room(Json messages)
{
    return Json{{"chatRoom", {{"id", "room-9"}, {"messages", std::move(messages)}}}};
}

// Drives the controller by hand: press() and release() stand for the finger, the engine's finish()
// for the recogniser, and the virtual clock for time. The results are read from the backend's
// requests, the voice log, the notices and the activities.
class HoldToTalkTest : public ApiFixture {
public:
    void SetUp() override
    {
        ApiFixture::SetUp();
        voice = std::make_unique<FakeVoice>();
        // Replaces the real engines. The controller owns what is built here, so the test keeps
        // guarded pointers that turn null once an engine is destroyed.
        VoiceSttService::engineBuilder() = [this](SttEngineKind kind) {
            auto engine = std::make_unique<HeldEngine>(kind, script, log);
            engines.push_back(engine.get());
            return std::unique_ptr<SttEngine>(std::move(engine));
        };
        signIn("u1", "access-1", "refresh-1");
        // The last message is blank on purpose: the spoken answer has to be the one before it.
        answer(FakeResponse::envelope(room(Json::array({{{"role", "user"}, {"message", "what is new"}},
                                                        {{"role", "assistant"}, {"message", "Casoru got faster."}},
                                                        {{"role", "assistant"}, {"message", "  "}}}))));
        // Starts light so that a carried-out "dark mode" shows as a change.
        AppTheme::setMode(ThemeMode::light);
        MessageService::instance()->attachHost(&noticeHost);
        QObject::connect(MessageService::instance(), &MessageService::noticeChanged, &noticeHost, [this] {
            // noticeChanged may fire more than once while the same notice is up. Comparing serials
            // records it once, and a new notice with the same text still counts.
            if (MessageService::instance()->isVisible() && MessageService::instance()->serial() != lastSerial) {
                lastSerial = MessageService::instance()->serial();
                shownNotices << MessageService::instance()->text();
            }
        });
        talk = std::make_unique<HoldToTalkController>();
        QObject::connect(&VekAiActivityController::instance(), &VekAiActivityController::activityChanged,
                         [this] { activities << VekAiActivityController::instance().activityPosition(); });
    }
    void TearDown() override
    {
        // The controller is disposed of first, while the voice, the clock and the backend it may
        // use are still there.
        if (talk)
            runSync(talk->dispose());
        talk.reset();
        voice.reset();
        ApiFixture::TearDown();
    }

    void answer(FakeResponse response) { backend->route("POST", "/ChatRoom/sendMessage", std::move(response)); }
    // The newest engine still alive, found from the back because the controller may have built
    // more than one. Null when there is none.
    HeldEngine* engine() const
    {
        for (auto it = engines.rbegin(); it != engines.rend(); ++it)
            if (*it)
                return it->data();
        return nullptr;
    }
    void press()
    {
        spawnGuarded(talk->startListening(), QStringLiteral("test.press"));
        // Runs what is due now without moving time, so a start delay of 2000 ms is still pending
        // when press() returns.
        clock.runDue();
    }
    void release()
    {
        spawnGuarded(talk->stopListening(), QStringLiteral("test.release"));
        clock.runDue();
    }
    // Holds, says text and lets go; the final text arrives after the release.
    void say(const QString& text)
    {
        press();
        // A failed ASSERT ends this helper but not the test that called it; the test's own checks
        // then run on a cycle that did not finish.
        ASSERT_TRUE(talk->listening());
        release();
        ASSERT_NE(engine(), nullptr);
        engine()->finish(text);
        ASSERT_TRUE(waitUntil([&] { return !talk->busy(); }));
    }
    QList<RecordedRequest> questions() const { return backend->requestsTo("POST", "/ChatRoom/sendMessage"); }
    QStringList spoken() const { return voice->log.filter(QRegularExpression(QStringLiteral("^speak "))); }

    VirtualClock clock;
    // Members are destroyed from the bottom up, so the controller and its engines go before the
    // script and log they refer to.
    EngineScript script;
    QStringList log;
    std::vector<QPointer<HeldEngine>> engines;
    std::unique_ptr<FakeVoice> voice;
    std::unique_ptr<HoldToTalkController> talk;
    QList<int> activities;
    QObject noticeHost;
    int lastSerial = -1;
    QStringList shownNotices;
    QStringList notices() const { return shownNotices; }
};

TEST_F(HoldToTalkTest, ACommandIsCarriedOutAndAQuestionIsAnsweredAloud)
{
    // A command is handled in the app: the theme changes and nothing is asked or spoken.
    say("dark mode");
    EXPECT_EQ(AppTheme::instance().mode(), ThemeMode::dark);
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_TRUE(spoken().isEmpty());

    // Needs the user's confirmation, which a spoken command cannot give.
    say("call mom");
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_TRUE(spoken().isEmpty());
    EXPECT_TRUE(notices().isEmpty());

    say("what is new");
    const auto asked = questions();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].rawPath, "/ChatRoom/sendMessage?userId=u1");
    // The body holds the message alone, with no room id. The later question is the same although
    // the first answer named room-9.
    EXPECT_EQ(asked[0].json, (Json{{"message", "what is new"}}));
    // The last non-blank answer, with the product name in Persian script.
    EXPECT_EQ(spoken(), QStringList{QStringLiteral("speak \u06A9\u0627\u0633\u0648\u0631\u0648 got faster.")});
    // The voice is prepared once, before the first answer.
    EXPECT_EQ(voice->log.count("wait"), 1);
    EXPECT_TRUE(voice->log.contains("language fa-IR"));
    EXPECT_TRUE(notices().isEmpty());

    // Every question opens a room of its own.
    say("what is new");
    ASSERT_EQ(questions().size(), 2);
    EXPECT_EQ(questions()[1].json, (Json{{"message", "what is new"}}));
    EXPECT_EQ(voice->log.count("wait"), 1);
    EXPECT_FALSE(talk->busy());
    EXPECT_FALSE(talk->listening());
}

// The cases share one fixture and run in order, so what one arranges stays for the next. Signing
// out comes last, as nothing signs in again.
TEST_F(HoldToTalkTest, EachWayACycleEndsEarlyLeavesItIdle)
{
    struct Case {
        const char* name;
        std::function<void(HoldToTalkTest&)> arrange;
        const char* heard;
        QStringList notices;
        int requests;
    };
    const std::vector<Case> cases{
        {"blank text", [](HoldToTalkTest&) {}, "   ", {}, 0},
        {"answer without assistant text",
         [](HoldToTalkTest& t) {
             t.answer(FakeResponse::envelope(room(Json::array({{{"role", "user"}, {"message", "what is new"}}}))));
         },
         "what is new",
         {},
         1},
        {"answer of the wrong shape",
         [](HoldToTalkTest& t) { t.answer(FakeResponse::envelope(Json::array({"hi"}))); },
         "what is new",
         {"AI error: Unexpected response payload"},
         1},
        {"request fails",
         [](HoldToTalkTest& t) {
             t.answer(FakeResponse::json(500, Json{{"success", false}, {"message", "down"}}));
         },
         "what is new",
         {"AI error: "},
         1},
        {"signed out",
         [](HoldToTalkTest&) { runSync(AuthStorage::clear()); },
         "what is new",
         {"Sign in to talk to the AI."},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend->clearRequests();
        shownNotices.clear();
        voice->log.clear();
        c.arrange(*this);
        say(QString::fromUtf8(c.heard));
        EXPECT_EQ(questions().size(), c.requests);
        EXPECT_TRUE(spoken().isEmpty());
        const QStringList shown = notices();
        ASSERT_EQ(shown.size(), c.notices.size());
        // Notices are compared by their start, because a failed request adds its own text after
        // "AI error: ". An answer without assistant text ends silently, with one request and no
        // notice.
        for (int i = 0; i < shown.size(); ++i)
            EXPECT_TRUE(shown[i].startsWith(c.notices[i])) << shown[i].toStdString();
        EXPECT_FALSE(talk->busy());
        EXPECT_FALSE(talk->listening());
    }
}

TEST_F(HoldToTalkTest, TheMicrophoneAndTheEngineFailingAreShown)
{
    // An engine that cannot get ready supplies the sentence shown to the user, and the cycle is
    // over before the press returns.
    script.notReady = QStringLiteral("No speech engine is installed.");
    press();
    EXPECT_EQ(notices(), QStringList{"No speech engine is installed."});
    EXPECT_FALSE(talk->busy());
    EXPECT_FALSE(talk->listening());

    shownNotices.clear();
    script.notReady.clear();
    // Here the engine is ready but listen() throws. The user sees a microphone error, and the
    // controller must be idle again so that the next press can work.
    script.startFails = true;
    press();
    ASSERT_EQ(notices().size(), 1);
    EXPECT_TRUE(notices()[0].startsWith("Microphone error: ")) << notices()[0].toStdString();
    EXPECT_FALSE(talk->busy());
    EXPECT_FALSE(talk->listening());

    // A press while a cycle runs does nothing.
    script.startFails = false;
    log.clear();
    // The second press finds the first cycle still open, so "listen" is logged once. The cycle is
    // left running and ends with the disposal in TearDown.
    press();
    press();
    EXPECT_EQ(log.count("listen"), 1);
}

TEST_F(HoldToTalkTest, AReleaseDuringASlowStartClosesTheMicrophoneAndSendsNothing)
{
    script.startDelayMs = 2000;
    press();
    EXPECT_TRUE(talk->busy());
    EXPECT_TRUE(talk->listening());
    // The user lets go while the engine still waits for its 2000 ms. The controller stops
    // listening at once, although the microphone has not opened yet.
    release();
    EXPECT_FALSE(talk->listening());
    EXPECT_FALSE(log.contains("mic open"));

    clock.advance(2000);
    // It opened once started, and closed at once.
    EXPECT_EQ(log, (QStringList{"listen", "mic open", "mic closed"}));
    ASSERT_TRUE(waitUntil([&] { return !talk->busy(); }));
    // What the engine hands over afterwards is dropped.
    engine()->finish("what is new");
    // Lets a question that was wrongly queued go out before the check that none was.
    QCoreApplication::processEvents();
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_FALSE(talk->listening());

    // The next hold works as usual.
    script.startDelayMs = 0;
    say("what is new");
    EXPECT_EQ(questions().size(), 1);
}

TEST_F(HoldToTalkTest, AFinalTextThatNeverComesEndsTheCycleAfterFiveSeconds)
{
    press();
    // Released with no final text: the microphone is closed, yet the cycle stays busy because the
    // text may still come.
    release();
    EXPECT_TRUE(log.contains("mic closed"));
    EXPECT_TRUE(talk->busy());
    // Checks the edge of the wait: still busy one millisecond before the limit, idle when that
    // last millisecond passes.
    clock.advance(HoldToTalkController::kFinalWaitMs - 1);
    EXPECT_TRUE(talk->busy());
    clock.advance(1);
    EXPECT_FALSE(talk->busy());
    EXPECT_FALSE(talk->listening());
    // The text is too late now and must not start a question, and the activity has to be back at
    // idle.
    engine()->finish("what is new");
    QCoreApplication::processEvents();
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_EQ(VekAiActivityController::instance().activity(), VekAiActivity::idle);
}

TEST_F(HoldToTalkTest, TheAssistantsActivityFollowsTheCycle)
{
    say("what is new");
    // Listening, thinking, speaking, then idle.
    EXPECT_EQ(activities, (QList<int>{1, 2, 3, 0}));
    activities.clear();
    // A command goes from listening straight to idle, with no thinking or speaking between.
    say("dark mode");
    EXPECT_EQ(activities, (QList<int>{1, 0}));
}

TEST_F(HoldToTalkTest, TheBarMakesOneControllerAndItGoesWithTheBar)
{
    auto bar = std::make_unique<MainBottomNavState>();
    // A new bar has no controller yet; the first hold makes it.
    EXPECT_EQ(bar->holdToTalk(), nullptr);
    bar->holdStart();
    clock.runDue();
    // A guarded pointer, so that the end of the test can see the controller being destroyed.
    QPointer<HoldToTalk> made = bar->holdToTalk();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(bar->holdListening());
    bar->holdEnd();
    clock.runDue();
    EXPECT_FALSE(bar->holdListening());
    // Blank text ends the cycle without a request, which leaves the controller free for a second
    // hold.
    engine()->finish("   ");
    ASSERT_TRUE(waitUntil([&] { return !made->busy(); }));
    bar->holdStart();
    clock.runDue();
    // The second hold uses the same controller and does not build another.
    EXPECT_EQ(bar->holdToTalk(), made.data());
    EXPECT_TRUE(bar->holdListening());

    // Gone with the bar, its microphone closed.
    QPointer<HeldEngine> heard = engine();
    bar.reset();
    // Polled through the event loop, since the controller may go a little after the bar.
    ASSERT_TRUE(waitUntil([&] { return made.isNull(); }));
    EXPECT_TRUE(!heard || !heard->isListening());
}

// Without the scripted engine and the virtual clock of the fixture above, so the waits here are in
// real time.
class HoldToTalkRealRecognizerTest : public ApiFixture {};

TEST_F(HoldToTalkRealRecognizerTest, ARecordedQuestionReachesTheBackend)
{
    // Just the speaking side is faked; hearing is real.
    FakeVoice voice;
    // The computer's own recogniser, on a microphone that plays the recording.
    ServiceRegistry::current().provide(std::make_unique<SpeechRecognizerMaker>());
    PcmCapture::install(PcmCapture::wavSamples(sourcePath("/tests/platform/fixtures/turn_off_the_fan.wav")),
                        PcmCapture::Chunked);
    signIn("u1", "access-1", "refresh-1");
    backend->route("POST", "/ChatRoom/sendMessage",
                   FakeResponse::envelope(room(Json::array({{{"role", "assistant"}, {"message", "Done."}}}))));
    HoldToTalkController talk;
    // Real recognition takes time, hence the limit of 20 seconds here and for the wait below.
    runSync(talk.startListening(), 20000);
    // The end of the recording ends the utterance; the answer is spoken.
    ASSERT_TRUE(waitUntil([&] { return !talk.busy(); }, 20000));
    const auto asked = backend->requestsTo("POST", "/ChatRoom/sendMessage");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].json, (Json{{"message", "turn off the fan"}}));
    EXPECT_TRUE(voice.log.contains("speak Done."));
    EXPECT_TRUE(notices().isEmpty()) << notices().join("; ").toStdString();
    // Disposed of explicitly while the voice and the backend still exist.
    runSync(talk.dispose());
}

}  // namespace
