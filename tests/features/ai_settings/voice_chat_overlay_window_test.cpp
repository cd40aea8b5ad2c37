// The hands-free voice sheet in the real root window, opened from the AI
// tab: it listens without a tap, shows what it heard and speaks the cloud's
// answer (the root's fake voice, the fake backend over TLS on loopback);
// every way of closing it lets the recogniser and the voice go; the live
// vision page sits above it while the conversation goes on; the local orb
// shows while this computer's own server (really started) runs.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QtTest/QTest>

#include "app/features/voice_ai/presentation/voice_chat_overlay_state.h"
#include "tests/support/fake_voice.h"
#include "tests/support/local_mcp_install.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Drives the sheet through real clicks and keys, with the fake voice standing in for recogniser
// and speech. Tests end an utterance with finish() and read what the voice did from its log.
class VoiceChatInTheWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        voice = std::make_unique<FakeVoice>();
        backend->route("GET", "/AiProvider/config", FakeResponse::envelope(Json{{"provider", "casoru"}}));
        backend->route("GET", "/AiProvider/voice",
                       FakeResponse::envelope(Json{{"sttProvider", "managed"}, {"ttsProvider", "managed"}}));
        backend->route("POST", "/ChatRoom/sendMessage",
                       FakeResponse::envelope(Json{{"chatRoomId", "r9"}, {"message", "Hello from the cloud"}}));
    }
    // The window closes first, because closing the sheet still stops the recogniser and the
    // speech, and the fake voice has to exist until that is done.
    void TearDown() override
    {
        closeWindow();
        voice.reset();
        WindowTest::TearDown();
    }

    // Opens the sheet from the AI tab and waits until it listens.
    VoiceChatOverlayState* openSheet()
    {
        // Signing in and going through the drawer happen on the first call only. Later calls need
        // the window to be on the AI tab still, and just tap the button again.
        if (!windowOpen_) {
            if (!openSignedIn(QStringLiteral("/dashboard"), QSize(1280, 1200)))
                return nullptr;
            windowOpen_ = true;
            // The AI tab, through the drawer's "AI Hub".
            QQuickItem* menu = nullptr;
            // The lambda assigns menu as it polls, so once the wait succeeds the pointer holds the
            // visible button.
            if (!window().waitFor(
                    [&] { return (menu = find(window().topScreen(), "menuButton")) && menu->isVisible(); }, 30000)) {
                ADD_FAILURE() << "no menu button";
                return nullptr;
            }
            click(menu);
            tapInSceneOnceLaidOut(QStringLiteral("item:/dashboard/ai"));
            // The closing drawer would take the next click.
            window().waitFor(
                [&] {
                    QQuickItem* list = findInScene("drawerList");
                    return !list || !list->isVisible();
                },
                4000);
        }
        QQuickItem* talk = nullptr;
        if (!window().waitFor([&] { return (talk = findInScene("aiHubTalk")) && talk->isVisible(); }, 4000)) {
            ADD_FAILURE() << "the AI tab shows no \"Talk to AI\"";
            return nullptr;
        }
        tapInSceneOnceLaidOut(QStringLiteral("aiHubTalk"));
        if (!window().waitFor([&] { return phaseTitle() == "Listening…"; }, 4000)) {
            // The window's warnings are added because a sheet that fails to load would otherwise
            // show only as an empty title.
            ADD_FAILURE() << "the sheet did not start listening: " << phaseTitle().toStdString() << "\n"
                          << window().warnings().join("\n").toStdString();
            return nullptr;
        }
        QQuickItem* content = findInScene("voiceChatContent");
        // The state object belonging to the sheet now on screen, so each opening has to fetch it
        // again.
        return content ? content->property("overlayState").value<VoiceChatOverlayState*>() : nullptr;
    }
    QString phaseTitle() const { return sceneText("voicePhaseTitle"); }
    // A missing or hidden item gives an empty string. Polling for a title can therefore start
    // before the sheet exists, and text that is present but not visible does not count as shown.
    QString sceneText(const char* name) const
    {
        QQuickItem* t = findInScene(QString::fromLatin1(name));
        return t && t->isVisible() ? t->property("text").toString() : QString();
    }
    // The content has to be out of the scene; a sheet that is merely hidden does not count as
    // gone.
    bool sheetGone() const { return findInScene("voiceChatContent") == nullptr; }
    // Also true while no recogniser has been made yet, so a test that checks for release first
    // makes sure that one was listening.
    bool nothingListens() const { return !voice->recognizer || !voice->recognizer->isListening(); }
    QList<RecordedRequest> sent() const { return backend->requestsTo("POST", "/ChatRoom/sendMessage"); }

    std::unique_ptr<FakeVoice> voice;

private:
    // Set once the signed-in window is up, and kept for the rest of the test.
    bool windowOpen_ = false;
};

}  // namespace

// Follows one full exchange, from listening through the question to the spoken answer, and then
// cancels while the answer is still being spoken.
TEST_F(VoiceChatInTheWindow, ListensAtOnceSpeaksTheAnswerAndCancelSilencesIt)
{
    // Keeps the speech from ending by itself, so the Speaking phase lasts long enough to be
    // checked and Cancel has something to silence.
    voice->holdSpeech = true;
    VoiceChatOverlayState* st = openSheet();
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(sceneText("voicePhaseSubtitle"), "Speak now");
    ASSERT_NE(voice->recognizer, nullptr);
    EXPECT_TRUE(voice->recognizer->isListening());
    EXPECT_EQ(st->orbEngine(), "claude");
    saveWindowShots(window(), "voice_chat_listening_");

    // Ends the utterance as the recogniser would. No tap follows, so the question has to be sent
    // by the conversation itself.
    voice->recognizer->finish(QStringLiteral("hello"));
    ASSERT_TRUE(window().waitFor([&] { return phaseTitle() == "Speaking…"; }, 4000)) << phaseTitle().toStdString();
    EXPECT_EQ(sceneText("voicePhaseSubtitle"), "Listening when done");
    EXPECT_EQ(findInScene("voiceHeardBox")->property("shownText").toString(), "”hello”");
    EXPECT_EQ(sceneText("voiceReply"), "Hello from the cloud");
    EXPECT_TRUE(voice->log.contains("speak Hello from the cloud")) << voice->log.join(", ").toStdString();
    ASSERT_EQ(sent().size(), 1);
    // The first question carries no chatRoomId, because the sheet was opened without a room.
    EXPECT_EQ(sent()[0].rawPath, "/ChatRoom/sendMessage?userId=u1");
    saveWindowShots(window(), "voice_chat_speaking_");

    // Marks where the log stands before Cancel. Only entries from this index on are searched, so
    // an earlier "stop" cannot pass for the one that Cancel causes.
    const qsizetype before = voice->log.size();
    click(findInScene("voiceCancel"));
    ASSERT_TRUE(window().waitFor([&] { return sheetGone(); }, 4000));
    EXPECT_TRUE(voice->log.mid(before).contains("stop")) << voice->log.join(", ").toStdString();
    EXPECT_TRUE(nothingListens());
    // Still the one question: closing the sheet did not send another.
    EXPECT_EQ(sent().size(), 1);
}

TEST_F(VoiceChatInTheWindow, EveryWayOfClosingLetsTheRecogniserGo)
{
    // The last leaves the AI tab, so it comes last.
    for (const char* how : {"scrim", "escape", "the page goes"}) {
        SCOPED_TRACE(how);
        ASSERT_NE(openSheet(), nullptr);
        // Without this, the check after closing would also pass for a sheet that had never
        // listened.
        ASSERT_FALSE(nothingListens());
        const QLatin1String way(how);
        // The click at (40, 40) lands near the window's corner, outside the sheet. The last way
        // replaces the whole page stack, so the sheet goes together with the page that opened it.
        if (way == QLatin1String("scrim"))
            QTest::mouseClick(window().window(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
        else if (way == QLatin1String("escape"))
            QTest::keyClick(window().window(), Qt::Key_Escape);
        else
            window().navigator()->pushNamedAndRemoveAll(QStringLiteral("/dashboard/contacts"));
        ASSERT_TRUE(window().waitFor([&] { return sheetGone(); }, 4000));
        EXPECT_TRUE(nothingListens());
        EXPECT_TRUE(voice->log.contains("stt stop")) << voice->log.join(", ").toStdString();
        // Otherwise the "stt stop" of this round would satisfy the check in the next one.
        voice->log.clear();
    }
}

TEST_F(VoiceChatInTheWindow, ThinkingShowsTheLocalOrbWhenThisComputersServerIsActive)
{
    // Started before the sheet opens, because the engine for the orb is read as soon as the sheet
    // is up. The same property is "claude" in the first test, where no local server is started.
    RunningLocalMcp mcp;
    ASSERT_TRUE(mcp.start());
    auto hold = std::make_shared<FakeHold>();
    // The answer is held back until release(), so the Thinking phase stays on screen while it is
    // inspected.
    backend->route("POST", "/ChatRoom/sendMessage", FakeResponse::envelope(Json{{"message", "Later"}}).heldBy(hold));
    VoiceChatOverlayState* st = openSheet();
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->orbEngine(), "local");
    voice->recognizer->finish(QStringLiteral("what's on"));
    // Waits for the request to reach the server as well as for the title, so that the hold really
    // has an answer to release later.
    ASSERT_TRUE(window().waitFor([&] { return phaseTitle() == "Thinking…" && hold->waiting() == 1; }, 4000));
    QQuickItem* orb = findInScene("voiceOrb");
    ASSERT_NE(orb, nullptr);
    EXPECT_TRUE(orb->isVisible());
    // The orb item is checked on its own, since the state could name the right engine while the
    // drawn orb does not follow it.
    EXPECT_EQ(orb->property("engine").toString(), "local");
    EXPECT_EQ(sceneText("voicePhaseSubtitle"), "On-device speech · your chosen AI");
    saveWindowShots(window(), "voice_chat_thinking_");
    // Lets the held answer through; the conversation must then go on to show it as after an
    // ordinary wait.
    hold->release();
    ASSERT_TRUE(window().waitFor([&] { return sceneText("voiceReply") == "Later"; }, 4000));
}

TEST_F(VoiceChatInTheWindow, ARefusedQuestionShowsTheErrorAndCancelStillCloses)
{
    // Takes the place of the friendly answer that SetUp() put on the same path.
    backend->route("POST", "/ChatRoom/sendMessage", FakeResponse::json(500, Json{{"message", "backend down"}}));
    ASSERT_NE(openSheet(), nullptr);
    voice->recognizer->finish(QStringLiteral("hello"));
    ASSERT_TRUE(window().waitFor([&] { return phaseTitle() == "Voice error"; }, 4000)) << phaseTitle().toStdString();
    EXPECT_EQ(sceneText("voicePhaseSubtitle"), "Tap Cancel to close");
    // Only the prefix is checked, because the rest comes from the failure itself.
    EXPECT_TRUE(sceneText("voiceError").startsWith("AI error: ")) << sceneText("voiceError").toStdString();
    saveWindowShots(window(), "voice_chat_error_");
    click(findInScene("voiceCancel"));
    ASSERT_TRUE(window().waitFor([&] { return sheetGone(); }, 4000));
    // The error does not close the sheet, so Cancel still has to leave the recogniser released.
    EXPECT_TRUE(nothingListens());
}

// Opening live vision must neither close the sheet nor pause it: the same state object is checked
// before, during and after the visit.
TEST_F(VoiceChatInTheWindow, LiveVisionSitsAboveTheStillRunningConversation)
{
    VoiceChatOverlayState* st = openSheet();
    ASSERT_NE(st, nullptr);
    click(findInScene("liveVisionButton"));
    ASSERT_TRUE(window().waitFor([&] { return topIs("LiveVisionScreen"); }, 4000));
    // The page is already on top at this point, but its texts and the screenshot need it to be
    // fully shown.
    window().waitForPagesShown();
    QQuickItem* page = window().topScreen();
    EXPECT_EQ(textOf(page, "appBarTitle"), "Live vision");
    EXPECT_EQ(textOf(page, "liveVisionNotice"), "Live camera vision is available on the phone app.");
    // The state knows that it is covered, yet its phase stays at listening and the recogniser
    // keeps running.
    EXPECT_TRUE(st->covered());
    EXPECT_EQ(st->controller()->phase(), VoicePhase::listening);
    EXPECT_FALSE(nothingListens());
    saveWindowShots(window(), "live_vision_");

    // Back is reachable past the sheet, which the vision page covers.
    click(find(page, "backButton"));
    // Both conditions are needed: the state has to notice that it is uncovered, and the title has
    // to be visible in the scene again.
    ASSERT_TRUE(window().waitFor([&] { return !st->covered() && phaseTitle() == "Listening…"; }, 4000));
    EXPECT_FALSE(sheetGone());
    EXPECT_FALSE(nothingListens());
    // The conversation went on underneath: it still answers.
    voice->recognizer->finish(QStringLiteral("hello"));
    ASSERT_TRUE(window().waitFor([&] { return sceneText("voiceReply") == "Hello from the cloud"; }, 4000));
}
