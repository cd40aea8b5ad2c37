// Voice notes in the real root window: the chat's page with the microphone
// button held, slid away and let go through mouse events, the recorder fed
// a known file, the fake direct-message hub taking "SendVoice", and the
// voice bubbles of the thread; the AI room's loading placeholder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QQuickItem>
#include <QtTest/QTest>

#include <algorithm>
#include <optional>

#include "app/core/navigation/navigator.h"
#include "app/core/service_registry.h"
#include "app/features/messages/presentation/unified_messages_screen_state.h"
#include "app/observability/message_service.h"
#include "app/services/chat_local_db.h"
#include "app/shared/services/dms_signalr_service.h"
#include "tests/support/design_fixture.h"
#include "tests/support/fake_audio.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_input.h"
#include "tests/support/test_paths.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::FakeSignalRHub;
using casoru::testing::Json;
using casoru::testing::QmlHarness;

// Depth-first search for an exact text. A hidden item ends the search of its whole subtree, so
// text inside a closed panel does not count, and a null root gives false. An item with no text
// property reads as empty, so searching for an empty string would match nearly at once.
bool voiceWindowShows(QQuickItem* root, const QString& text)
{
    if (!root || !root->isVisible())
        return false;
    if (root->property("text").toString() == text)
        return true;
    for (QQuickItem* child : root->childItems())
        if (voiceWindowShows(child, text))
            return true;
    return false;
}

class VoiceNotesInTheWindow : public casoru::testing::WindowTest {
protected:
    // Mouse events are sent in whole window pixels, hence the mapping to the scene and the
    // rounding.
    static QPoint centreOf(QQuickItem* item)
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    // Counts over the hub's whole log, so tests compare running totals: after one note was sent, a
    // cancelled one leaves the result at 1.
    int sends(const FakeSignalRHub& hub) const
    {
        return int(std::count_if(hub.invocations().begin(), hub.invocations().end(),
                                 [](const auto& i) { return i.target == "SendVoice"; }));
    }
    static QString notice() { return MessageService::instance()->text(); }

    // Saves the current state of the window in four looks. It can be called in the middle of a
    // press, since it sends no mouse events, and it ends in the light tidal look so that the steps
    // after it start from a known one.
    void shots(AppWindow& w, const QString& name)
    {
        const QString dir = casoru::testing::buildPath("/screenshots");
        QDir().mkpath(dir);
        for (auto [d, p, mode, suffix] :
             {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
              std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
            casoru::testing::DesignFixture::use(d, p, mode);
            // A condition that is never true makes waitFor a plain pause, here 150 ms for the new
            // colours to be drawn before the grab.
            w.waitFor([] { return false; }, 150);
            EXPECT_TRUE(w.window()->grabWindow().save(dir + "/" + name + "_" + suffix + ".png"));
        }
        casoru::testing::DesignFixture::use(CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light);
    }
};

TEST_F(VoiceNotesInTheWindow, TheMicrophoneButtonRecordsSendsCancelsAndTheBubblesPlay)
{
    auto recorder = casoru::testing::FakeVoiceRecorder::install();
    auto players = casoru::testing::FakeAudioPlayers::install();
    // Requests without a route of their own get an empty envelope, so the start-up does not fail
    // on calls this test has no interest in.
    backend->setFallback([](const casoru::testing::RecordedRequest&) {
        return casoru::testing::FakeResponse::envelope(Json::object());
    });
    FakeSignalRHub hub(*backend, QStringLiteral("/ConnectionsChatHub"));
    // These calls expect a list back, so they get an empty one; the calls in the next loop
    // complete without a value.
    for (const char* target : {"GetPresence", "GetMessages", "GetMessagesSince"})
        hub.onInvoke(target,
                     [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::value(Json::array()); });
    for (const char* target : {"AcknowledgeReceived", "SendVoice", "Typing", "MarkRead"})
        hub.onInvoke(target, [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
    ChatLocalDb& db = ServiceRegistry::current().get<ChatLocalDb>();
    // The cache is filled before the window opens, so the conversation is there to be listed
    // without help from the server.
    casoru::testing::runSync(db.saveConversations("u1",
                                                  {Json{{"userId", "p1"},
                                                        {"displayName", "Mia Chen"},
                                                        {"lastMessage", "Voice message"},
                                                        {"lastAt", "2024-05-01T10:05:00.000"}}}));
    const std::string sound = QByteArray("peer's sound").toBase64().toStdString();
    casoru::testing::runSync(db.saveMessage("u1",
                                            Json{{"id", "v1"},
                                                 {"from", "p1"},
                                                 {"to", "u1"},
                                                 {"type", "voice"},
                                                 {"audio", sound},
                                                 {"timestamp", "2024-05-01T10:04:00.000"}}));
    // No "audio" key at all: this is the row that has to show the "no data" text, while v1 shows
    // the normal label.
    casoru::testing::runSync(db.saveMessage(
        "u1",
        Json{{"id", "v0"}, {"from", "p1"}, {"to", "u1"}, {"type", "voice"}, {"timestamp", "2024-05-01T10:03:00.000"}}));
    // The server's answer is an empty list. Held back until the window has closed, it cannot
    // disturb the cached row that is tapped below.
    auto hold = std::make_shared<casoru::testing::FakeHold>();
    backend->route("GET", "/DirectMessage/conversations",
                   casoru::testing::FakeResponse::envelope(Json{{"conversations", Json::array()}}).heldBy(hold));
    {
        ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard/messages")));
        AppWindow& w = window();
        QQuickItem* screen = nullptr;
        // The condition also stores the item it finds, so the pointer is set once the wait has
        // succeeded.
        ASSERT_TRUE(
            w.waitFor([&] { return (screen = find(w.topScreen(), "UnifiedMessagesScreen")) != nullptr; }, 4000));
        QQuickItem* first = nullptr;
        ASSERT_TRUE(w.waitFor(
            [&] { return (first = find(screen, "conversationRow:0")) != nullptr && first->isVisible(); }, 4000));
        // The link has to be up before the chat is used, or the first note would depend on how
        // fast the connection is made.
        ASSERT_TRUE(w.waitFor([&] { return hub.connectedCount() == 1; }, 4000));
        casoru::testing::tapItem(w.window(), first);
        QQuickItem* page = nullptr;
        ASSERT_TRUE(w.waitFor(
            [&] { return (page = w.topScreen()) && page->objectName() == "ChatThreadScreen" && page->isVisible(); },
            4000));
        // The centre of the button is taken once and used for every press, so the page must have
        // reached its final place first.
        w.waitForPagesShown();
        QQuickItem* list = find(page, "messageList");
        ASSERT_TRUE(w.waitFor([&] { return voiceWindowShows(list, "[Voice message - no data]"); }, 4000));
        EXPECT_TRUE(voiceWindowShows(list, "Voice message"));
        QQuickItem* mic = find(page, "composer-mic");
        ASSERT_TRUE(mic && mic->isVisible());
        QQuickWindow* win = w.window();
        const QPoint centre = centreOf(mic);

        // Created after the page is open, so loading and connecting are over by then. From here
        // the length of a hold comes from advance(), and the clock goes away at the end of this
        // block.
        casoru::testing::VirtualClock clock(QDateTime::currentDateTimeUtc());
        // Shorter than a second: discarded with its file.
        QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, centre);
        // Checked straight after the press, without a wait: with the fake recorder the start
        // happens while the mouse event is handled.
        ASSERT_EQ(recorder->startedPaths.size(), 1);
        clock.advance(900);
        QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, centre);
        ASSERT_TRUE(w.waitFor([&] { return notice() == "Hold to record a voice message"; }, 2000));
        EXPECT_FALSE(QFileInfo::exists(recorder->startedPaths[0]));

        // A second: the counter shows, and letting go sends it.
        QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, centre);
        // Exactly one second, which is both the shortest note that is sent and the first value the
        // counter shows as "1s".
        clock.advance(1000);
        QQuickItem* counter = find(page, "recordingCounter");
        ASSERT_TRUE(
            w.waitFor([&] { return counter && counter->isVisible() && voiceWindowShows(counter, "1s"); }, 2000));
        // The screenshots take real time with the button still held, but the virtual clock stands
        // still, so the recording stays at one second.
        shots(w, "voice_recording");
        QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, centre);
        ASSERT_TRUE(w.waitFor([&] { return sends(hub) == 1; }, 4000));
        // The wait above has just seen one such call, so the search cannot come back with end()
        // and the iterator may be used.
        const auto sent = std::find_if(hub.invocations().begin(), hub.invocations().end(),
                                       [](const auto& i) { return i.target == "SendVoice"; });
        EXPECT_EQ(sent->arguments, Json::array({"p1", recorder->recording.toBase64().toStdString(), ""}));
        EXPECT_FALSE(counter->isVisible());
        QQuickItem* newest = nullptr;
        // Row 0 is the newest message. Waiting for its voiceBody makes sure it is the new bubble
        // and is fully built.
        ASSERT_TRUE(
            w.waitFor([&] { return (newest = find(page, "messageRow:0")) && find(newest, "voiceBody"); }, 4000));
        EXPECT_TRUE(voiceWindowShows(newest, "Voice message"));
        // The index into startedPaths counts presses: 0 was too short, 1 was sent, 2 is going to
        // be cancelled and 3 let go during the start.
        EXPECT_FALSE(QFileInfo::exists(recorder->startedPaths[1]));

        // Slid 120 px to the left, out of the button: cancelled at once.
        QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, centre);
        clock.advance(1500);
        // The slide is made in two moves, as a hand would do it. At 30 px it is still short of the
        // distance that cancels; at 120 px it is past it and off the button.
        QTest::mouseMove(win, centre - QPoint(30, 0));
        QTest::mouseMove(win, centre - QPoint(120, 0));
        // The notice has to show while the mouse button is still down, so the slide and not the
        // release cancels.
        ASSERT_TRUE(w.waitFor([&] { return notice() == "Voice cancelled"; }, 2000));
        QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, centre - QPoint(120, 0));
        // A call that must not happen cannot be waited for, so a fixed pause gives it the chance
        // to appear before the count.
        w.waitFor([] { return false; }, 200);
        EXPECT_EQ(sends(hub), 1);
        EXPECT_FALSE(QFileInfo::exists(recorder->startedPaths[2]));

        // Let go while the recorder is still starting: nothing, microphone off.
        recorder->startHold = std::make_shared<Completion>();
        // Press and release come with the start still pending; finish() then lets the recorder go
        // on after the user has already let go.
        QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, centre);
        recorder->startHold->finish();
        // Both are asked for: the fourth start was really made, and the recorder is off again
        // after it.
        ASSERT_TRUE(w.waitFor([&] { return recorder->startedPaths.size() == 4 && !recorder->running; }, 2000));
        w.waitFor([] { return false; }, 200);
        EXPECT_EQ(sends(hub), 1);
        EXPECT_FALSE(QFileInfo::exists(recorder->startedPaths[3]));

        // The peer's note plays; its button turns into a stop.
        QQuickItem* peerNote = nullptr;
        // Finds the bubble by its message id, so the test does not depend on how the rows are
        // ordered. The thread holds three messages here, v0, v1 and the one just sent, so four
        // rows are enough; a row that does not exist is skipped.
        for (int row = 0; row < 4 && !peerNote; ++row) {
            QQuickItem* r = find(page, QStringLiteral("messageRow:%1").arg(row));
            QQuickItem* body = r ? find(r, "voiceBody") : nullptr;
            if (body && body->property("messageId").toString() == "v1")
                peerNote = body;
        }
        ASSERT_NE(peerNote, nullptr);
        // The same button starts and stops the note, and the "playing" property of the bubble
        // tells which of the two a tap will do.
        casoru::testing::tapItem(win, find(peerNote, "voicePlay"));
        ASSERT_TRUE(w.waitFor([&] { return peerNote->property("playing").toBool(); }, 2000));
        ASSERT_EQ(players->all.size(), 1u);
        // The player gets a file with the decoded sound, not the Base64 text that is in the cache.
        EXPECT_EQ(players->all[0]->fileBytes, "peer's sound");
        shots(w, "voice_bubbles");
        casoru::testing::tapItem(win, find(peerNote, "voicePlay"));
        ASSERT_TRUE(w.waitFor([&] { return !peerNote->property("playing").toBool(); }, 2000));
        // Warnings are read while the window still exists, and cover everything done in it up to
        // here.
        EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
        closeWindow();
    }
    // The window is closed by now, so the late answer no longer meets a page that could change.
    hold->release();
    // The service comes from the registry, while the hub is a local of this test. The link is
    // ended before the hub goes out of scope.
    casoru::testing::runSync(ServiceRegistry::current().get<DMSSignalRService>().disconnect());
}

// The machine's own recorder with no microphone attached: the button says
// why nothing records, and the window then closes cleanly under the
// sanitizers.
TEST_F(VoiceNotesInTheWindow, WithoutAMicrophoneTheButtonSaysWhyAndTheWindowQuitsCleanly)
{
    // Just the playback is faked here. The recorder is left as it is, so a press goes to the one
    // of the platform.
    auto players = casoru::testing::FakeAudioPlayers::install();
    backend->setFallback([](const casoru::testing::RecordedRequest&) {
        return casoru::testing::FakeResponse::envelope(Json::object());
    });
    FakeSignalRHub hub(*backend, QStringLiteral("/ConnectionsChatHub"));
    for (const char* target : {"GetPresence", "GetMessages", "GetMessagesSince"})
        hub.onInvoke(target,
                     [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::value(Json::array()); });
    for (const char* target : {"AcknowledgeReceived", "SendVoice", "Typing", "MarkRead"})
        hub.onInvoke(target, [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
    ChatLocalDb& db = ServiceRegistry::current().get<ChatLocalDb>();
    casoru::testing::runSync(db.saveConversations("u1",
                                                  {Json{{"userId", "p1"},
                                                        {"displayName", "Mia Chen"},
                                                        {"lastMessage", "Hello"},
                                                        {"lastAt", "2024-05-01T10:05:00.000"}}}));
    // The server's list stays away: the cached conversation is the one shown.
    auto hold = std::make_shared<casoru::testing::FakeHold>();
    backend->route("GET", "/DirectMessage/conversations",
                   casoru::testing::FakeResponse::envelope(Json{{"conversations", Json::array()}}).heldBy(hold));
    // From here to the open chat the steps are the same as in the test before: the cached row is
    // tapped once the link is up, and the button is measured when the page has come to rest.
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard/messages")));
    AppWindow& w = window();
    QQuickItem* screen = nullptr;
    ASSERT_TRUE(w.waitFor([&] { return (screen = find(w.topScreen(), "UnifiedMessagesScreen")) != nullptr; }, 4000));
    QQuickItem* first = nullptr;
    ASSERT_TRUE(
        w.waitFor([&] { return (first = find(screen, "conversationRow:0")) != nullptr && first->isVisible(); }, 4000));
    ASSERT_TRUE(w.waitFor([&] { return hub.connectedCount() == 1; }, 4000));
    casoru::testing::tapItem(w.window(), first);
    QQuickItem* page = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] { return (page = w.topScreen()) && page->objectName() == "ChatThreadScreen" && page->isVisible(); }, 4000));
    w.waitForPagesShown();
    QQuickItem* mic = find(page, "composer-mic");
    ASSERT_TRUE(mic && mic->isVisible());
    const QPoint centre = centreOf(mic);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Clears the notice, so the text waited for comes from this press and not from something
        // shown earlier.
        MessageService::instance()->dismiss();
        QTest::mousePress(w.window(), Qt::LeftButton, Qt::NoModifier, centre);
        // The notice says it once; a second press in a row finds the
        // button saying it still.
        if (attempt == 0) {
            // The limit is longer than for the fake recorder, as the platform's own audio system
            // has to be asked. Just the start of the text is compared.
            ASSERT_TRUE(w.waitFor([&] { return notice().startsWith("No microphone"); }, 8000))
                << notice().toStdString();
        } else {
            // No second notice is asked for. The pause lets whatever the press began run its
            // course before the button is let go.
            w.waitFor([] { return false; }, 500);
        }
        QTest::mouseRelease(w.window(), Qt::LeftButton, Qt::NoModifier, centre);
        w.waitFor([] { return false; }, 100);
    }
    // Passes both when the counter was not created and when it exists but is hidden.
    EXPECT_FALSE(find(page, "recordingCounter") && find(page, "recordingCounter")->isVisible());
    EXPECT_EQ(sends(hub), 0);
    // The reason stays on the button itself as its tooltip, so it can still be read when the
    // notice is gone.
    EXPECT_EQ(mic->property("tooltip").toString(), QStringLiteral("No microphone is connected"));
    shots(w, "voice_no_microphone");
    hold->release();
    closeWindow();
    // Ends the link while the local hub it leads to still exists.
    casoru::testing::runSync(ServiceRegistry::current().get<DMSSignalRService>().disconnect());
}

TEST(AiChatLoadingSkeleton, FiveBubblesTakeTurnsLeftAndRight)
{
    casoru::testing::DesignFixture design;
    QmlHarness h;
    // The width of 400 enters into the positions below: with a margin of 16, blocks on the right
    // must end at 384.
    QQuickItem* skeleton = h.show("import Casoru.Features\nAiChatLoadingSkeleton {}", {400, 400});
    ASSERT_NE(skeleton, nullptr);
    h.settle();
    // The width of the block in each row, from the top down.
    const int widths[] = {220, 160, 240, 120, 200};
    for (int row = 0; row < 5; ++row) {
        QQuickItem* bubble = QmlHarness::find(skeleton, QStringLiteral("aiSkeletonBubble:%1").arg(row));
        ASSERT_NE(bubble, nullptr) << row;
        QQuickItem* block = QmlHarness::find(bubble, QStringLiteral("aiSkeletonBlock"));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->width(), widths[row]);
        EXPECT_EQ(block->height(), 44);
        EXPECT_EQ(block->property("radius").toReal(), 16);
        // Mapped into the skeleton's own coordinates, so the offsets of all items in between are
        // included.
        const QPointF at = block->mapToItem(skeleton, QPointF(0, 0));
        // Even rows sit on the left and start at 16. Odd rows are placed by their right edge: row
        // 1 is 160 wide, so it runs from 224 to 384.
        if (row % 2 == 0)
            EXPECT_EQ(at.x(), 16) << row;
        else
            EXPECT_EQ(at.x() + block->width(), 400 - 16) << row;
    }
    // The screenshots come after the measurements, so changing the design cannot influence the
    // numbers checked above.
    for (auto [d, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "ai_skeleton_tidal_light"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "ai_skeleton_horizon_dark"}}) {
        casoru::testing::DesignFixture::use(d, p, mode);
        h.settle();
        h.saveScreenshot(QString::fromLatin1(name));
    }
}

// A voice note from someone who is no connection while no chat is open: the
// window shows the notice with "Someone" and "🎤 Voice message"; "View"
// opens that peer's chat on its own page.
TEST_F(VoiceNotesInTheWindow, AVoiceNoteWithNoChatOpenShowsItsNoticeInTheWindowAndViewOpensTheChat)
{
    backend->setFallback([](const casoru::testing::RecordedRequest&) {
        return casoru::testing::FakeResponse::envelope(Json::object());
    });
    FakeSignalRHub hub(*backend, QStringLiteral("/ConnectionsChatHub"));
    // The lists are empty, so whatever the opened chat shows cannot come from the hub's history.
    for (const char* target : {"GetPresence", "GetMessages", "GetMessagesSince", "GetMessagesBefore"})
        hub.onInvoke(target,
                     [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::value(Json::array()); });
    for (const char* target : {"AcknowledgeReceived", "Typing", "MarkRead"})
        hub.onInvoke(target, [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
    // The note comes while the screen still loads the user's profile, over
    // the link that the start-up's warm-up opened.
    auto loading = std::make_shared<casoru::testing::FakeHold>();
    backend->route("GET", "/user/get", casoru::testing::FakeResponse::envelope(Json::object()).heldBy(loading));
    {
        ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard/messages")));
        AppWindow& w = window();
        ASSERT_TRUE(w.waitFor([&] { return find(w.topScreen(), "UnifiedMessagesScreen") != nullptr; }, 4000));
        // Both conditions matter: without the link the note could not be delivered, and without
        // the profile request waiting the screen might already be loaded, so that nothing would be
        // held.
        ASSERT_TRUE(w.waitFor([&] { return hub.connectedCount() == 1 && loading->waiting() >= 1; }, 4000));
        // The hub pushes the note to the client as a single object argument. The sender p7 appears
        // in no data this test supplies, so there is no name to show.
        hub.invokeClient("DirectVoiceReceived",
                         Json::array({Json{{"id", "v9"},
                                           {"from", "p7"},
                                           {"to", "u1"},
                                           {"audio", "UklGRg=="},
                                           {"timestamp", "2024-05-01T10:00:00Z"}}}));
        // The page exposes its C++ state as a property. The cast gives null for an object of
        // another type, which the next check catches.
        auto* screen = qobject_cast<messages::UnifiedMessagesScreenState*>(
            find(w.topScreen(), "UnifiedMessagesScreen")->property("screenState").value<QObject*>());
        ASSERT_NE(screen, nullptr);
        // The note has arrived but is kept back while the screen loads. Without this check the
        // notice below could also come from a note that was handled directly.
        ASSERT_TRUE(w.waitFor([&] { return screen->events().heldEvents() == 1; }, 4000))
            << "the note waits for the screen";
        // Lets the profile request finish; the screen then handles the event it has held, and the
        // notice appears.
        loading->release();
        QQuickItem* notice = nullptr;
        ASSERT_TRUE(w.waitFor(
            [&] {
                // Looked for from the content item of the window and not from the page, as the
                // notice is shown by the window.
                notice = find(w.window()->contentItem(), "voiceMessageNotice");
                return notice && notice->isVisible();
            },
            4000));
        EXPECT_EQ(find(notice, "voiceMessageNoticeName")->property("text").toString(), "Someone");
        EXPECT_EQ(find(notice, "voiceMessageNoticeLine")->property("text").toString(), "🎤 Voice message");
        // A short pause before the tap, so that the position of the "View" button is no longer
        // changing when it is worked out.
        w.waitFor([] { return false; }, 250);
        casoru::testing::tapItem(w.window(), find(notice, "voiceMessageNoticeView"));
        ASSERT_TRUE(
            w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() == "ChatThreadScreen"; }, 4000));
        // Opening the chat also takes the notice away; it must not stay on top of the conversation
        // it announced.
        EXPECT_FALSE(notice->isVisible());
        EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
        closeWindow();
    }
    // As in the other window tests, the service is disconnected while the local hub is still there
    // to end the link.
    casoru::testing::runSync(ServiceRegistry::current().get<DMSSignalRService>().disconnect());
}

}  // namespace
}  // namespace casoru
