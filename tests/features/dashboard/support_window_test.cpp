// "Help & Support" and the support call in the real root window, against
// the scripted support service: typed turns keep their conversation,
// voice messages become voice bubbles, failures become warning entries, and
// the call connects, counts its time, shows the turns and closes only on
// hang-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include <QFont>
#include <QQuickItem>
#include <QtTest/QTest>

#include "app/features/support/data/support_ai_service.h"
#include "app/features/support/data/support_voice_service.h"
#include "app/features/support/presentation/call_support_screen_state.h"
#include "app/features/support/presentation/support_screen_state.h"
#include "app/services/voice_recorder_service.h"
#include "app/shared/utils/completion.h"
#include "tests/support/counting_clock.h"
#include "tests/support/fake_audio.h"
#include "tests/support/fake_support_service.h"
#include "tests/support/pcm_capture.h"
#include "tests/support/recording_alert_sound.h"
#include "tests/support/test_paths.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::CountingClock;
using casoru::testing::FakeResponse;
using casoru::testing::FakeSupportService;
using casoru::testing::Json;
using casoru::testing::RecordedRequest;

// The microphone's recorder, whose start finishes only when the test says.
class SlowStartRecorder final : public SpeechRecorder {
public:
    // The registry's maker builds the recorder and the app owns it, so a test can't reach it
    // directly. It keeps a reference to this struct instead. Every recorder made by one maker
    // writes to the same struct, so the counts run on across screens that are closed and reopened.
    struct Shared {
        // The gate startAsync() waits at. Tests finish it once, and that one finish also serves
        // later starts.
        std::shared_ptr<Completion> opened = std::make_shared<Completion>();
        int starts = 0;
        // Counts only stops that ended a running recording; stop() on an idle recorder leaves it
        // alone.
        int stops = 0;
        bool running = false;
    };
    // The capture maker is read from the registry at construction, so a capture must be registered
    // before a recorder is made.
    explicit SlowStartRecorder(std::shared_ptr<Shared> shared)
        : shared_(std::move(shared)), inner_(ServiceRegistry::current().get<AudioCaptureMaker>())
    {}
    bool hasPermission() override { return true; }
    // Both ways of starting end here, so a delayed start is counted like a direct one, and only
    // once the gate has opened.
    void start(const QString& path) override
    {
        inner_.start(path);
        ++shared_->starts;
        shared_->running = true;
    }
    // The path is taken by value because the coroutine uses it after suspending, when a caller's
    // string could be gone.
    QCoro::Task<> startAsync(QString path) override
    {
        // This copy lives in the coroutine frame and keeps the awaited gate alive for as long as
        // the wait lasts.
        std::shared_ptr<Shared> shared = shared_;
        const bool opened = co_await waitFor(shared->opened);
        // A wait that ends with false starts no recording, and the counters stay as they were.
        if (opened)
            start(path);
    }
    // The real recorder is stopped whether or not one was running, and its result is passed on
    // unchanged; only the counting depends on the running flag.
    std::optional<QString> stop() override
    {
        if (shared_->running)
            ++shared_->stops;
        shared_->running = false;
        return inner_.stop();
    }

private:
    std::shared_ptr<Shared> shared_;
    WavSpeechRecorder inner_;
};

// Shared ground for the chat and call tests. The fakes are installed in SetUp(), a test then opens
// its screen, and the helpers work it through mouse and keyboard while the state object and the
// recorded requests show the outcome.
class SupportInTheWindow : public casoru::testing::WindowTest {
protected:
    void SetUp() override
    {
        // The base goes first because the next line already uses its backend. The other fakes
        // follow before a test calls openSignedIn(), so the app finds them in place when its
        // screens are built.
        WindowTest::SetUp();
        backend->setFallback([](const RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
        support.useAsSupportBase();
        // A fixture recording takes the microphone's place, so voice turns have real samples to
        // send. A test that needs another microphone installs its own over this one before
        // recording.
        casoru::testing::PcmCapture::install(casoru::testing::PcmCapture::wavSamples(casoru::testing::sourcePath(
                                                 "/tests/platform/fixtures/turn_off_the_fan.wav")),
                                             casoru::testing::PcmCapture::AtOnce);
        players = casoru::testing::FakeAudioPlayers::install();
        alerts = casoru::testing::RecordingAlertSound::install();
    }

    // Null means that sign-in or the push failed. Tests assert on the result first, because
    // chatState() dereferences the screen.
    QQuickItem* openChat()
    {
        if (!openSignedIn())
            return nullptr;
        return push(QStringLiteral("/dashboard/support"), {}, "SupportScreen");
    }
    SupportScreenState* chatState(QQuickItem* screen)
    {
        // The cast gives null when the property holds nothing or an object of another type.
        return qobject_cast<SupportScreenState*>(screen->property("screenState").value<QObject*>());
    }
    bool shown(QQuickItem* root, const char* name) const
    {
        // A missing item and a hidden one both count as not shown. isVisible() also takes the
        // parents into account, so an item inside a hidden panel is not shown either.
        QQuickItem* i = find(root, QString::fromLatin1(name));
        return i && i->isVisible();
    }
    void typeMessage(QQuickItem* screen, const QString& text)
    {
        QQuickItem* input = find(find(screen, QStringLiteral("supportInput")), QStringLiteral("fieldInput"));
        // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
        ASSERT_NE(input, nullptr);
        casoru::testing::typeText(window().window(), input, text);
    }
    // Sends what is typed and lets the clock run through the polls until
    // the turn ends.
    void sendTyped(QQuickItem* screen, CountingClock& clock, const QString& text)
    {
        typeMessage(screen, text);
        // The Send button takes the microphone's place only after the typed text has reached the
        // state, so it has to be waited for before the click.
        ASSERT_TRUE(window().waitFor([&] { return shown(screen, "supportSendButton"); }));
        SupportScreenState* st = chatState(screen);
        click(find(screen, QStringLiteral("supportSendButton")));
        // Without this wait the loop below could find sending() still false and return before the
        // turn had begun.
        ASSERT_TRUE(window().waitFor([&] { return st->sending(); }));
        // The loop compares this count of poll waits with a later one: a higher count means that
        // the turn has set up a new wait and now depends on the clock.
        int seen = clock.scheduled(SupportAiService::kPollWaitMs);
        while (st->sending()) {
            // A turn can also end without another poll wait, so the end of sending has to satisfy
            // the wait too; otherwise it would run into its timeout.
            ASSERT_TRUE(window().waitFor(
                [&] { return !st->sending() || clock.scheduled(SupportAiService::kPollWaitMs) > seen; }));
            // The wait above ends for either of two reasons. Once the turn is over, the clock must
            // not be moved again.
            if (!st->sending())
                break;
            seen = clock.scheduled(SupportAiService::kPollWaitMs);
            // Moves by one poll interval, and only when a wait is known to be pending; time
            // advanced earlier would pass before the poll was scheduled.
            clock.advance(SupportAiService::kPollWaitMs);
        }
    }
    // The words of every bubble the chat shows, oldest first.
    QStringList bubbleTexts(QQuickItem* screen)
    {
        QStringList out;
        collect(find(screen, QStringLiteral("supportMessages")), out);
        return out;
    }
    // Every visible item named name under root, in the scene's order from the top.
    static QList<QQuickItem*> visibleNamed(QQuickItem* root, const QString& name)
    {
        QList<QQuickItem*> out;
        // A std::function, because the lambda has to call itself by name. A hidden item ends the
        // walk for its whole subtree.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
            if (!i || !i->isVisible())
                return;
            if (i->objectName() == name)
                out << i;
            for (QQuickItem* c : i->childItems())
                walk(c);
        };
        walk(root);
        // childItems() follows the stacking order, which for list delegates need not match their
        // place on screen, so the matches are sorted by their scene position.
        std::sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
        });
        return out;
    }
    static void collect(QQuickItem* item, QStringList& out)
    {
        if (!item || !item->isVisible())
            return;
        // Typed and voice bubbles name their text items differently; taking both gives one list
        // for a mixed conversation.
        if (item->objectName() == QLatin1String("bubbleText") || item->objectName() == QLatin1String("voiceText"))
            out << item->property("text").toString();
        QList<QQuickItem*> children = item->childItems();
        // Siblings are sorted at each level before going down, so the texts come out from top to
        // bottom however the list created its delegates.
        std::sort(children.begin(), children.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
        });
        for (QQuickItem* c : children)
            collect(c, out);
    }

    // What the screen's player was last given to play; empty when nothing.
    QByteArray played() const
    {
        // Takes the first player in the list that holds a file, passing over null entries and
        // players that were given nothing.
        for (const auto& p : players->all) {
            if (p && !p->file.isEmpty())
                return p->fileBytes;
        }
        return {};
    }
    // Whether a bubble with exactly this text is on screen.
    bool bubbleShown(QQuickItem* screen, const QString& text) { return bubbleTexts(screen).contains(text); }

    FakeSupportService support;
    std::shared_ptr<casoru::testing::FakeAudioPlayers> players;
    // A bare pointer from install() that this fixture never deletes; null until SetUp() has run.
    casoru::testing::RecordingAlertSound* alerts = nullptr;
};

TEST_F(SupportInTheWindow, TypedTurnsKeepTheirConversationAndFailuresBecomeWarnings)
{
    QQuickItem* screen = openChat();
    ASSERT_NE(screen, nullptr);
    SupportScreenState* st = chatState(screen);
    ASSERT_NE(st, nullptr);
    EXPECT_TRUE(shown(screen, "supportWelcome"));
    EXPECT_TRUE(shown(screen, "supportMicButton"));
    casoru::testing::saveWindowShots(window(), QStringLiteral("support_chat_empty_"));

    // Blanks: still the microphone, no Send button, nothing sent.
    typeMessage(screen, QStringLiteral("   "));
    // The state keeps the blanks exactly as typed; only the choice between Send and microphone
    // ignores them.
    EXPECT_EQ(st->input(), "   ");
    EXPECT_FALSE(shown(screen, "supportSendButton"));
    EXPECT_TRUE(shown(screen, "supportMicButton"));
    // With no Send button to click, the state is called directly: it must refuse blank input by
    // itself, not rely on the hidden button.
    st->send();
    EXPECT_EQ(st->entries()->count(), 0);
    st->setInput(QString());

    // Made after the screen has opened, so from here on the polls move only when sendTyped()
    // advances the clock.
    CountingClock clock;
    // The start answer is scripted once for all four turns, while the poll answers are set anew
    // before each turn.
    support.starts = {FakeSupportService::job("j1")};
    support.polls = {FakeSupportService::running(), FakeSupportService::done("c1", "Hold the button for 5 s.")};
    sendTyped(screen, clock, QStringLiteral("my plug won't connect"));
    EXPECT_FALSE(shown(screen, "supportWelcome"));
    EXPECT_TRUE(shown(screen, "supportMicButton"));
    // The turn's end is seen in the state first; the list may need a few more event rounds to
    // build its bubbles.
    ASSERT_TRUE(window().waitFor([&] { return bubbleTexts(screen).size() == 2; }));
    EXPECT_EQ(bubbleTexts(screen), (QStringList{"my plug won't connect", "Hold the button for 5 s."}));

    // A finished answer with an empty conversation id, to show that it doesn't wipe the c1 learned
    // from the first turn.
    support.polls = {FakeSupportService::done("", "Anything else?")};
    sendTyped(screen, clock, QStringLiteral("it blinks"));
    // The HTTP status is 200 and the failure is told only in the body, so the status field decides
    // that this turn failed.
    support.polls = {FakeResponse::json(200, Json{{"status", "error"}, {"error_kind", "providers_busy"}})};
    sendTyped(screen, clock, QStringLiteral("still nothing"));
    support.polls = {FakeSupportService::done("c1", "ok")};
    sendTyped(screen, clock, QStringLiteral("one more"));

    const QList<RecordedRequest> starts = support.requestsTo("POST", "/conversation/turn-async");
    ASSERT_EQ(starts.size(), 4);
    // No reply has come before the first turn, so the key must be absent, not sent empty.
    EXPECT_FALSE(starts[0].json.contains("conversation_id"));
    EXPECT_EQ(starts[1].json["conversation_id"], "c1");
    // A reply without an id leaves the one before in place, and so does a failure.
    EXPECT_EQ(starts[2].json["conversation_id"], "c1");
    EXPECT_EQ(starts[3].json["conversation_id"], "c1");
    // Four turns with two entries each: the user's text, then the reply or the warning. The third
    // turn therefore sits at 4 and 5, and the failed turn keeps the user's words.
    ASSERT_EQ(st->entries()->count(), 8);
    EXPECT_EQ(st->entries()->at(4)->text, "still nothing");
    const QString warning = QStringLiteral("⚠️ Support AI is busy right now — please try again in a moment.");
    EXPECT_EQ(st->entries()->at(5)->text, warning);
    EXPECT_FALSE(st->entries()->at(5)->isUser);
    EXPECT_TRUE(window().waitFor([&] { return bubbleShown(screen, warning); }));
    casoru::testing::saveWindowShots(window(), QStringLiteral("support_chat_turns_"));
}

TEST_F(SupportInTheWindow, VoiceMessagesBecomeVoiceBubbles)
{
    QQuickItem* screen = openChat();
    ASSERT_NE(screen, nullptr);
    SupportScreenState* st = chatState(screen);
    // The empty transcript and the missing audio each have an effect below: the user's bubble
    // falls back to a general label, and support's bubble can't be played.
    support.voiceTurns = {FakeSupportService::voiceAnswer(
        {{"conversation_id", "v1"}, {"transcript", ""}, {"reply_text", "Which plug is it?"}})};

    click(find(screen, QStringLiteral("supportMicButton")));
    // The same button starts and ends the recording, so the second click must wait until the first
    // has taken effect.
    ASSERT_TRUE(window().waitFor([&] { return st->recording(); }));
    EXPECT_TRUE(shown(screen, "supportRecordingLine"));
    EXPECT_FALSE(find(screen, QStringLiteral("supportInput"))->isEnabled());
    click(find(screen, QStringLiteral("supportMicButton")));
    // The count is checked along with sending(), which alone could be false before the turn has
    // started.
    ASSERT_TRUE(window().waitFor([&] { return !st->sending() && st->entries()->count() == 2; }));
    EXPECT_EQ(FakeSupportService::formParts(support.requestsTo("POST", "/voice/turn").at(0)).at(0).fileName,
              "turn.wav");

    QList<QQuickItem*> bubbles;
    // The list is collected afresh on each try, since the bubbles may not be built yet. Sorted
    // from the top, index 0 is the user's message and 1 is support's answer.
    ASSERT_TRUE(window().waitFor([&] {
        bubbles = visibleNamed(find(screen, QStringLiteral("supportMessages")), QStringLiteral("supportVoiceEntry"));
        return bubbles.size() == 2;
    }));
    QQuickItem* mineText = find(bubbles[0], QStringLiteral("voiceText"));
    EXPECT_EQ(mineText->property("text").toString(), "Voice message");
    EXPECT_TRUE(mineText->property("font").value<QFont>().italic());
    EXPECT_TRUE(find(bubbles[0], QStringLiteral("voicePlayButton"))->property("active").toBool());
    // Support's answer came without audio: its play button does nothing.
    EXPECT_EQ(textOf(bubbles[1], "voiceText"), "Which plug is it?");
    EXPECT_FALSE(find(bubbles[1], QStringLiteral("voicePlayButton"))->property("active").toBool());
    EXPECT_EQ(st->conversationId(), "v1");
    casoru::testing::saveWindowShots(window(), QStringLiteral("support_chat_voice_"));

    // The user's own recording plays back from its bubble.
    click(find(bubbles[0], QStringLiteral("voicePlayButton")));
    // A WAV file begins with the bytes RIFF, so this shows that the bubble plays the recording as
    // a complete file.
    EXPECT_TRUE(played().startsWith("RIFF"));
}

TEST_F(SupportInTheWindow, ARefusedMicrophoneLeavesTheButtonIdle)
{
    // Replaces the capture from SetUp() with one that has no samples and reports an error. It has
    // to be in place before the microphone button is clicked.
    casoru::testing::PcmCapture::install(QByteArray(), casoru::testing::PcmCapture::AtOnce,
                                         QStringLiteral("no input device"));
    QQuickItem* screen = openChat();
    ASSERT_NE(screen, nullptr);
    SupportScreenState* st = chatState(screen);
    QQuickItem* mic = find(screen, QStringLiteral("supportMicButton"));
    click(mic);
    // The condition is never true, so this just runs the event loop for 100 ms, giving a wrongly
    // started recording or request time to show up.
    window().waitFor([] { return false; }, 100);
    EXPECT_FALSE(st->recording());
    EXPECT_EQ(mic->property("tooltip").toString(), "Record voice message");
    EXPECT_TRUE(support.requests().isEmpty());
}

// Adds the call's virtual clock and a talk button that can be held: press() and release() are
// separate, so a test can check or change things while the button is down.
class CallSupportInTheWindow : public SupportInTheWindow {
protected:
    // The call screen on a virtual clock, which starts once the shell is up.
    QQuickItem* openCall()
    {
        if (!openSignedIn())
            return nullptr;
        // Set up before the push, so the call's connecting pause runs on it from the start. Tests
        // that reopen the call push the route themselves and keep this clock.
        clock.emplace();
        return push(QStringLiteral("/dashboard/support-call"), {}, "CallSupportScreen");
    }
    static CallSupportScreenState* callState(QQuickItem* screen)
    {
        return qobject_cast<CallSupportScreenState*>(screen->property("screenState").value<QObject*>());
    }
    void press(QQuickItem* screen)
    {
        QQuickItem* talk = find(screen, QStringLiteral("callSupportTalk"));
        ASSERT_NE(talk, nullptr);
        // Remembered so that release() still has a position when the button no longer exists.
        lastTalk_ = casoru::testing::centreOf(talk);
        QTest::mousePress(window().window(), Qt::LeftButton, Qt::NoModifier, lastTalk_);
    }
    // Lets go of the mouse button over the talk button, or where it was once the screen has gone.
    void release(QQuickItem* screen)
    {
        QQuickItem* talk = screen ? find(screen, QStringLiteral("callSupportTalk")) : nullptr;
        // The layout may have changed since the press, so the position is taken again while the
        // button is there.
        if (talk)
            lastTalk_ = casoru::testing::centreOf(talk);
        QTest::mouseRelease(window().window(), Qt::LeftButton, Qt::NoModifier, lastTalk_);
    }
    QPoint lastTalk_;
    // Holds the talk button while the recording runs, lets go, and waits for the answer.
    void talkOnce(QQuickItem* screen, CallSupportScreenState* st)
    {
        press(screen);
        // Letting go before the recording runs would send nothing, so the release has to wait for
        // talking().
        ASSERT_TRUE(window().waitFor([&] { return st->talking(); }));
        release(screen);
        ASSERT_TRUE(window().waitFor([&] { return !st->busy(); }, 8000));
    }
    std::optional<CountingClock> clock;

    QStringList lineTexts(QQuickItem* screen)
    {
        QStringList out;
        // Reads the model and not the items on screen, so no wait for delegates is needed. The
        // prefix tells the speaker, as in "me: turn off the fan".
        for (const SupportEntry& e : callState(screen)->lines()->entries())
            out << (e.isUser ? "me: " : "support: ") + e.text;
        return out;
    }
};

TEST_F(CallSupportInTheWindow, TheCallConnectsAfterItsPauseAndCountsItsTime)
{
    QQuickItem* screen = openCall();
    ASSERT_NE(screen, nullptr);
    CallSupportScreenState* st = callState(screen);
    EXPECT_EQ(textOf(screen, "callSupportStatus"), "Calling CaSORU Support…");
    casoru::testing::saveWindowShots(window(), QStringLiteral("support_call_calling_"));

    // A press while calling does nothing.
    press(screen);
    release(screen);
    // One millisecond short of the pause: at 1399 ms the call is still connecting, and the next
    // advance of 1 ms connects it at 1400 and plays the alert once.
    clock->advance(1399);
    EXPECT_FALSE(st->talking());
    EXPECT_TRUE(st->connecting());
    EXPECT_EQ(alerts->plays, 0);
    clock->advance(1);
    EXPECT_FALSE(st->connecting());
    EXPECT_EQ(alerts->plays, 1);
    ASSERT_TRUE(
        window().waitFor([&] { return textOf(screen, "callSupportStatus") == "Connected — hold the mic and speak"; }));
    EXPECT_EQ(lineTexts(screen), QStringList{"support: CaSORU Support — how can I help you today?"});
    // The greeting is made by the app itself; the service hears nothing until the user speaks.
    EXPECT_TRUE(support.requests().isEmpty());

    // Time counts from the connection, not from the opening of the screen: 59 s show 0:59 and 60 s
    // show 1:00. Another 3540 s make 3600, shown as 60:00 because minutes don't roll over into
    // hours.
    clock->advance(59000);
    EXPECT_EQ(textOf(screen, "callSupportTime"), "0:59");
    clock->advance(1000);
    EXPECT_EQ(textOf(screen, "callSupportTime"), "1:00");
    clock->advance(3540 * 1000);
    EXPECT_EQ(textOf(screen, "callSupportTime"), "60:00");
}

TEST_F(CallSupportInTheWindow, TurnsAddTheirLinesAndTheLanguageFollowsTheLastAnswer)
{
    QQuickItem* screen = openCall();
    ASSERT_NE(screen, nullptr);
    CallSupportScreenState* st = callState(screen);
    clock->advance(CallSupportScreenState::kConnectMs);
    // Four answers, one for each talkOnce() below: a full one, one without transcript and
    // language, one with only the id, and a 503.
    support.voiceTurns = {
        FakeSupportService::voiceAnswer({{"conversation_id", "c1"},
                                         {"transcript", "turn off the fan"},
                                         {"reply_text", "Done."},
                                         {"detected_language", "en"},
                                         {"audio_base64", QByteArray("RIFF....WAVE").toBase64().toStdString()}}),
        FakeSupportService::voiceAnswer(
            {{"conversation_id", "c1"}, {"transcript", ""}, {"reply_text", "Anything else?"}}),
        FakeSupportService::voiceAnswer({{"conversation_id", "c1"}}), FakeResponse::text(503, "")};

    talkOnce(screen, st);
    EXPECT_EQ(st->language(), "en");
    ASSERT_TRUE(window().waitFor([&] { return shown(screen, "callSupportLanguage"); }));
    EXPECT_EQ(played(), "RIFF....WAVE");  // the service plays the answer
    casoru::testing::saveWindowShots(window(), QStringLiteral("support_call_turn_"));
    talkOnce(screen, st);
    // The second answer names no language, so the label goes away instead of keeping "en".
    EXPECT_FALSE(shown(screen, "callSupportLanguage"));
    talkOnce(screen, st);
    // The greeting, two lines from the first turn, one from the second and none from the third:
    // empty or absent texts add no line.
    EXPECT_EQ(lineTexts(screen),
              (QStringList{"support: CaSORU Support — how can I help you today?", "me: turn off the fan",
                           "support: Done.", "support: Anything else?"}));
    EXPECT_EQ(st->status(), "Connected — hold the mic and speak");

    // A failure's sentence stays until the next press.
    talkOnce(screen, st);
    EXPECT_EQ(st->status(), SupportAiService::busySentence());
    // The call's time goes on during these five seconds, and its ticks must not replace the
    // sentence.
    clock->advance(5000);
    EXPECT_EQ(textOf(screen, "callSupportStatus"), SupportAiService::busySentence());
    press(screen);
    ASSERT_TRUE(window().waitFor([&] { return st->talking(); }));
    EXPECT_EQ(st->status(), "Listening…");
    release(screen);
    // Lets this last turn finish before the test ends; its outcome isn't checked.
    ASSERT_TRUE(window().waitFor([&] { return !st->busy(); }, 8000));
}

TEST_F(CallSupportInTheWindow, LettingGoBeforeTheMicrophoneOpenedSendsNothing)
{
    auto shared = std::make_shared<SlowStartRecorder::Shared>();
    // Provided before the call opens, so the screen gets this recorder. The lambda holds its own
    // reference to the shared struct and builds a new recorder on each call.
    ServiceRegistry::current().provide(std::make_unique<SpeechRecorderMaker>(
        [shared] { return std::unique_ptr<SpeechRecorder>(new SlowStartRecorder(shared)); }));
    QQuickItem* screen = openCall();
    ASSERT_NE(screen, nullptr);
    CallSupportScreenState* st = callState(screen);
    clock->advance(CallSupportScreenState::kConnectMs);
    support.voiceTurns = {FakeSupportService::voiceAnswer({{"conversation_id", "c1"}, {"reply_text", "Yes?"}})};

    press(screen);
    release(screen);
    // The press has asked for a start, but startAsync() is still waiting at the gate.
    EXPECT_EQ(shared->starts, 0);
    // The microphone opens only now, with the button already up. The late recording does start, so
    // it has to be stopped at once and thrown away.
    shared->opened->finish();
    ASSERT_TRUE(window().waitFor([&] { return shared->starts == 1; }));
    EXPECT_EQ(shared->stops, 1);
    EXPECT_FALSE(shared->running);
    EXPECT_FALSE(st->talking());
    EXPECT_EQ(st->status(), "Connected — hold the mic and speak");
    window().waitFor([] { return false; }, 100);
    EXPECT_TRUE(support.requests().isEmpty());

    // The next press and release send one turn.
    talkOnce(screen, st);
    EXPECT_EQ(support.requestsTo("POST", "/voice/turn").size(), 1);
    // One stop for the discarded recording and one for the turn just sent.
    EXPECT_EQ(shared->stops, 2);
}

TEST_F(CallSupportInTheWindow, OnlyHangUpClosesTheConversation)
{
    auto shared = std::make_shared<SlowStartRecorder::Shared>();
    // Finished in advance, so starts aren't held up here; this recorder serves only to show
    // through its running flag whether the microphone was let go.
    shared->opened->finish();
    ServiceRegistry::current().provide(std::make_unique<SpeechRecorderMaker>(
        [shared] { return std::unique_ptr<SpeechRecorder>(new SlowStartRecorder(shared)); }));
    QQuickItem* screen = openCall();
    ASSERT_NE(screen, nullptr);
    CallSupportScreenState* st = callState(screen);
    clock->advance(CallSupportScreenState::kConnectMs);
    support.voiceTurns = {FakeSupportService::voiceAnswer({{"conversation_id", "c1"}, {"reply_text", "Hi"}})};
    // Gives the call a conversation, c1; without one, a missing close request would prove nothing.
    talkOnce(screen, st);

    // Escape while the talk button is held leaves: no close, and the microphone goes.
    press(screen);
    ASSERT_TRUE(window().waitFor([&] { return st->talking(); }));
    EXPECT_TRUE(shared->running);
    QTest::keyClick(window().window(), Qt::Key_Escape);
    ASSERT_TRUE(window().waitFor([&] { return !topIs("CallSupportScreen"); }));
    EXPECT_TRUE(window().waitFor([&] { return !shared->running; }));
    // The mouse button is still down although the screen has gone. It is let go at the remembered
    // place, so the clicks that follow start from a released button.
    release(nullptr);
    // So does the back arrow.
    screen = push(QStringLiteral("/dashboard/support-call"), {}, "CallSupportScreen");
    ASSERT_NE(screen, nullptr);
    clock->advance(CallSupportScreenState::kConnectMs);
    click(find(screen, QStringLiteral("callSupportBack")));
    ASSERT_TRUE(window().waitFor([&] { return !topIs("CallSupportScreen"); }));
    window().waitFor([] { return false; }, 100);
    EXPECT_TRUE(support.requestsTo("POST", "/conversation/c1/close").isEmpty());
    // Still just the first turn: the recording cut off by Escape was dropped, not sent.
    EXPECT_EQ(support.requestsTo("POST", "/voice/turn").size(), 1);

    // Hang-up after an answer closes that conversation, once.
    screen = push(QStringLiteral("/dashboard/support-call"), {}, "CallSupportScreen");
    ASSERT_NE(screen, nullptr);
    // The reopened screen has its own state object; the old pointer belongs to the screen that was
    // left and must not be used any more.
    st = callState(screen);
    clock->advance(CallSupportScreenState::kConnectMs);
    // An answer has to come first, so that this call too has a conversation to close.
    talkOnce(screen, st);
    click(find(screen, QStringLiteral("callSupportHangUp")));
    ASSERT_TRUE(window().waitFor([&] { return !topIs("CallSupportScreen"); }));
    ASSERT_TRUE(window().waitFor([&] { return support.requestsTo("POST", "/conversation/c1/close").size() == 1; }));
    // The wait above ends at the first close request; this extra time would let a second one
    // arrive before the count is checked again.
    window().waitFor([] { return false; }, 100);
    EXPECT_EQ(support.requestsTo("POST", "/conversation/c1/close").size(), 1);
}

}  // namespace
}  // namespace casoru
