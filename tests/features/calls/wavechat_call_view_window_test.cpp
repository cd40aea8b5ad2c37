// The one-to-one call view in the real root window, hosted by the messages
// tab: a call with Mia that reaches inCall fills the tab's call page with
// the view (her name, the call's timer, her video large and the own camera
// in the tile); its minimise takes the page away while the call goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QQuickItem>

#include "app/core/service_registry.h"
#include "app/features/calls/presentation/screen_source_picker_state.h"
#include "app/features/messages/presentation/unified_messages_screen_state.h"
#include "app/observability/message_service.h"
#include "app/services/call_push_bridge.h"
#include "app/services/chat_local_db.h"
#include "tests/services/calls/call_fixture.h"
#include "tests/support/async_test.h"
#include "tests/support/call_window_test.h"
#include "tests/support/fake_call_source.h"
#include "tests/support/fake_peer_factory.h"
#include "tests/support/qml_input.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/window_shots.h"

namespace casoru {
namespace {

using P = CallManagerProbe;

// Builds a stream with one audio and one video track, "own-a" and "own-v" for the id "own". The
// tracks are not handed out, because these tests look at which items are shown and push no frames.
std::shared_ptr<testing::FakeStream> windowCallStream(const QString& id)
{
    auto stream = std::make_shared<testing::FakeStream>(id);
    stream->addTrack(std::make_shared<testing::FakeTrack>(id + "-a", peer::MediaKind::audio));
    stream->addTrack(std::make_shared<testing::FakeTrack>(id + "-v", peer::MediaKind::video));
    return stream;
}

// Opens the application's window with one cached conversation, with user p1, and lets a test bring
// up a call with that user. A call is set in two places that have to agree: the engine, through
// the probe, and the call source `calls`, whose fields are filled in before set().
class CallViewInTheWindow : public testing::CallWindowTest {
protected:
    void SetUp() override
    {
        // The base goes first: the backend used next comes from it.
        CallWindowTest::SetUp();
        // The server's list stays on its way: the cached conversation names the peer.
        backend->route(
            "GET", "/DirectMessage/conversations",
            testing::FakeResponse::envelope(testing::Json{{"conversations", testing::Json::array()}}).heldBy(hold));
        // Waits until the conversation is stored, so the row is in the cache before a test opens
        // the window. The id p1 is the one the tests put in the call, which is how the view comes
        // to say "Mia Chen".
        testing::runSync(ServiceRegistry::current().get<ChatLocalDb>().saveConversations(
            "u1",
            {testing::Json{{"userId", "p1"},
                           {"displayName", "Mia Chen"},
                           {"lastMessage", "Call me"},
                           {"lastAt", "2024-05-01T10:05:00.000"}}}));
    }
    void TearDown() override
    {
        // The window closes while the reply is still held, so the empty list cannot reach an open
        // screen. The hold is released before the base is torn down, so no request is left
        // waiting.
        closeWindow();
        hold->release();
        CallWindowTest::TearDown();
    }
    bool shows(QQuickItem* root, const char* name) const
    {
        QQuickItem* i = find(root, QString::fromLatin1(name));
        return i && i->isVisible();
    }
    // The signed-in window on the messages tab, once its list shows Mia.
    QQuickItem* openMessagesScreen(QSize size)
    {
        // Gives null when the window does not open or the row does not appear in time, so callers
        // have to check the result before they use it.
        if (!openSignedIn(QStringLiteral("/dashboard/messages"), size))
            return nullptr;
        QQuickItem* screen = nullptr;
        // The screen is looked up again in each round, since it may not exist yet when the waiting
        // starts.
        const bool listed = window().waitFor(
            [&] {
                screen = find(window().topScreen(), QStringLiteral("UnifiedMessagesScreen"));
                return shows(screen, "conversationRow:0");
            },
            4000);
        return listed ? screen : nullptr;
    }

    // Shared with the held response, which waits until this is released.
    std::shared_ptr<testing::FakeHold> hold = std::make_shared<testing::FakeHold>();
};

TEST_F(CallViewInTheWindow, ACallReachingInCallFillsTheCallPageAndMinimiseLeavesTheCallRunning)
{
    QQuickItem* screen = openMessagesScreen(QSize(1280, 720));
    ASSERT_NE(screen, nullptr);
    testing::AppWindow& w = window();
    // Makes sure that the view found later was brought up by the call.
    EXPECT_FALSE(shows(screen, "wavechatCallView"));

    // The engine in a video call with Mia, 65 s in.
    CallManager& engine = ServiceRegistry::current().get<CallManager>();
    // No connection is given, only streams: this test needs a call's state, not its transport.
    P::enterCall(engine, CallPhase::inCall, QStringLiteral("p1"), nullptr, windowCallStream(QStringLiteral("own")));
    P::setRemoteStream(engine, windowCallStream(QStringLiteral("mia")));
    // The screen's call console binds what its call source holds.
    calls->localMedia_ = engine.localStream();
    // Both sides get the same stream objects, taken back from the engine and not built a second
    // time.
    calls->remoteMedia_ = engine.remoteStream();
    P::setDuration(engine, 65);
    P::setQuality(engine, QStringLiteral("Good"));
    calls->phase_ = CallPhase::inCall;
    calls->peer_ = QStringLiteral("p1");
    // Comes after the fields, so that the screen learns of a call that already has its media,
    // phase and peer.
    calls->set();

    QQuickItem* view = nullptr;
    // The view is created only once the screen has taken up the call, so each round searches
    // again. The last find stays in `view` for the checks below.
    ASSERT_TRUE(w.waitFor(
        [&] {
            view = find(screen, QStringLiteral("wavechatCallView"));
            return view && view->isVisible();
        },
        4000));
    // The call page takes the whole tab, so the navigation bar has to make room.
    EXPECT_FALSE(shows(screen, "mainBottomNav"));
    EXPECT_EQ(find(view, QStringLiteral("callPeerName"))->property("text").toString(), "Mia Chen");
    // The status line shows the running time instead of a status: 65 s is one minute and 5 s.
    EXPECT_EQ(find(view, QStringLiteral("callStatusLine"))->property("text").toString(), "01:05");
    EXPECT_TRUE(shows(view, "callQualityPill"));
    EXPECT_TRUE(shows(view, "mainCallVideo"));
    EXPECT_TRUE(shows(view, "selfTile"));
    // Waited for and not read once, because the flag may follow the view's appearance with a
    // delay.
    EXPECT_TRUE(w.waitFor([] { return CallPushBridge::isCallPageVisible(); }, 2000));
    testing::saveWindowShots(w, QStringLiteral("wavechat_call_view_"));

    // Voice only from here: the peer's avatar placeholder shows instead.
    P::setRemoteVideoPaused(engine, true);
    // The video track is still in the stream; only the flag says that the peer's camera is paused.
    ASSERT_TRUE(w.waitFor([&] { return shows(view, "peerPlaceholder"); }, 2000));
    EXPECT_TRUE(shows(view, "cameraPausedLine"));
    testing::saveWindowShots(w, QStringLiteral("wavechat_call_view_paused_"));

    testing::tapItem(w.window(), find(view, QStringLiteral("minimizeCallButton")));
    // Two separate conditions: the page has to go, and the list has to be usable again.
    ASSERT_TRUE(w.waitFor([&] { return !shows(screen, "callConsolePage"); }, 4000));
    EXPECT_TRUE(w.waitFor([&] { return shows(screen, "conversationRow:0"); }, 4000));
    EXPECT_EQ(engine.phase(), CallPhase::inCall) << "minimise does not end the call";
    // The screen tells "minimised" apart from "no call": the first flag is set while the call is
    // merely off the screen, which is what a way back to it depends on.
    auto* st = screen->property("screenState").value<messages::UnifiedMessagesScreenState*>();
    ASSERT_NE(st, nullptr);
    EXPECT_TRUE(st->callMinimized());
    EXPECT_FALSE(st->callOnScreen());
}

TEST_F(CallViewInTheWindow, TheControlBarOpensItsSheetsShowsThePeersStickerAndHangsUp)
{
    QQuickItem* screen = openMessagesScreen(QSize(1280, 720));
    ASSERT_NE(screen, nullptr);
    testing::AppWindow& w = window();
    CallManager& engine = ServiceRegistry::current().get<CallManager>();
    P::enterCall(engine, CallPhase::inCall, QStringLiteral("p1"), nullptr, windowCallStream(QStringLiteral("own")));
    P::setRemoteStream(engine, windowCallStream(QStringLiteral("mia")));
    // The screen's call console binds what its call source holds.
    calls->localMedia_ = engine.localStream();
    calls->remoteMedia_ = engine.remoteStream();
    P::setDuration(engine, 12);
    calls->phase_ = CallPhase::inCall;
    calls->peer_ = QStringLiteral("p1");
    calls->set();
    QQuickItem* view = nullptr;
    // Waits for the bar as well as the view, since the next step taps a button on it.
    ASSERT_TRUE(w.waitFor(
        [&] {
            view = find(screen, QStringLiteral("wavechatCallView"));
            return view && view->isVisible() && shows(view, "callControlBar");
        },
        4000));
    testing::saveWindowShots(w, QStringLiteral("call_control_bar_"));

    testing::tapItem(w.window(), find(view, QStringLiteral("callMoreButton")));
    // The sheet's rows are searched in the whole scene, not below the view, because the sheet
    // opens over it.
    ASSERT_TRUE(w.waitFor([&] { return findInScene(QStringLiteral("moreRow:micMode")) != nullptr; }, 3000));
    EXPECT_NE(findInScene(QStringLiteral("moreRow:share")), nullptr);
    testing::saveWindowShots(w, QStringLiteral("call_more_sheet_"));
    testing::tapItem(w.window(), findInScene(QStringLiteral("moreRow:micMode")));
    // The tap has no item of its own to check; its effect is read from the message shown to the
    // user. The first tap reports the suppression as off.
    ASSERT_TRUE(
        w.waitFor([] { return MessageService::instance()->text() == "Mic Mode: noise suppression off"; }, 3000));

    testing::tapItem(w.window(), find(view, QStringLiteral("callAudioButton")));
    ASSERT_TRUE(w.waitFor(
        [&] {
            QQuickItem* sheet = findInScene(QStringLiteral("callAudioSheet"));
            // An item can be visible before it has its size. The height condition keeps the
            // picture from being taken of a sheet that is still opening.
            return sheet && sheet->isVisible() && sheet->height() > 100;
        },
        3000));
    testing::saveWindowShots(w, QStringLiteral("call_audio_sheet_"));
    // The key goes straight to the window, so the result does not depend on keyboard focus on the
    // test machine. sendEvent delivers it before returning and does not take ownership, so an
    // event on the stack is enough.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(w.window(), &escape);
    ASSERT_TRUE(w.waitFor(
        [&] {
            QQuickItem* sheet = findInScene(QStringLiteral("callAudioSheet"));
            // A closed sheet may be either destroyed or just hidden; both count.
            return !sheet || !sheet->isVisible();
        },
        3000));

    // Mia's sticker floats over the call.
    P::receiveReaction(engine, QStringLiteral("p1"), nlohmann::ordered_json{{"sticker", "👋"}});
    ASSERT_TRUE(w.waitFor(
        [&] {
            QQuickItem* overlay = find(view, QStringLiteral("callReactionOverlay"));
            // The overlay's state is read by property name, so this test needs no knowledge of its
            // type. One sticker received has to make exactly one entry.
            return overlay && overlay->property("overlayState").value<QObject*>()->property("count").toInt() == 1;
        },
        3000));
    testing::saveWindowShots(w, QStringLiteral("call_reaction_"));

    // A button's hint shows while the pointer rests on it, and goes with the
    // bar when the bar hides under the resting pointer.
    QQuickItem* hangUp = find(view, QStringLiteral("callHangUpButton"));
    ASSERT_NE(hangUp, nullptr);
    // Only moves the pointer to the middle of the button, without pressing: a press would end the
    // call.
    QTest::mouseMove(w.window(), hangUp->mapToScene(QPointF(hangUp->width() / 2, hangUp->height() / 2)).toPoint());
    // Walks the item tree for a visible item whose text is exactly "End call". It is a
    // std::function because the lambda calls itself. An item with opacity 0 does not count, so a
    // hint that has faded out is taken as gone even while its item still exists.
    std::function<bool(QQuickItem*)> hintShown = [&](QQuickItem* item) {
        if (item->isVisible() && item->opacity() > 0 && item->property("text").toString() == "End call")
            return true;
        const QList<QQuickItem*> children = item->childItems();
        return std::any_of(children.begin(), children.end(), hintShown);
    };
    // The search has to begin at the topmost item: starting from the content item would miss
    // whatever lies beside it.
    QQuickItem* scene = w.window()->contentItem();
    while (scene->parentItem())
        scene = scene->parentItem();  // the hint is a popup over the window
    const auto hintShows = [&] { return hintShown(scene); };
    ASSERT_TRUE(w.waitFor(hintShows, 3000));
    QObject* viewState = view->property("viewState").value<QObject*>();
    // Called by name on the plain QObject, again without the state's type. Both live on the test's
    // thread, so the call has run when it returns and the property can be read on the next line.
    QMetaObject::invokeMethod(viewState, "toggleControls");
    ASSERT_FALSE(viewState->property("controlsVisible").toBool());
    // The pointer has not moved since the hint appeared, so only the hiding of the bar can have
    // taken it away.
    EXPECT_TRUE(w.waitFor([&] { return !hintShows(); }, 2000));
    QMetaObject::invokeMethod(viewState, "toggleControls");
    // Being visible is not enough for the tap that follows: the button also has to accept input
    // again.
    ASSERT_TRUE(w.waitFor([&] { return shows(view, "callControlBar") && hangUp->isEnabled(); }, 2000));

    testing::tapItem(w.window(), hangUp);
    // The hang-up has to arrive at the call source, and just once.
    ASSERT_TRUE(w.waitFor([&] { return calls->endedCalls_ == 1; }, 3000));
    EXPECT_TRUE(w.waitFor([&] { return !shows(screen, "callConsolePage"); }, 4000))
        << "the call page goes with the call";
}

// The controls of a video call hide after five seconds; a moving pointer
// brings them back, and a click where a hidden control is acts at once: one
// click on the microphone 10 s into the call mutes it. A voice call, with
// nothing to show behind them, keeps its controls.
TEST_F(CallViewInTheWindow, TheFirstClickOnAHiddenControlActsAndAVoiceCallKeepsItsControls)
{
    QQuickItem* screen = openMessagesScreen(QSize(1280, 720));
    ASSERT_NE(screen, nullptr);
    testing::AppWindow& w = window();
    // The view's hide runs on this clock from its start.
    testing::VirtualClock clock;
    CallManager& engine = ServiceRegistry::current().get<CallManager>();
    // The call starts after the clock is in place. A view created earlier would have its first
    // hide running on real time.
    P::enterCall(engine, CallPhase::inCall, QStringLiteral("p1"), nullptr, windowCallStream(QStringLiteral("own")));
    P::setRemoteStream(engine, windowCallStream(QStringLiteral("mia")));
    calls->localMedia_ = engine.localStream();
    calls->remoteMedia_ = engine.remoteStream();
    calls->phase_ = CallPhase::inCall;
    calls->peer_ = QStringLiteral("p1");
    calls->set();
    QQuickItem* view = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] {
            view = find(screen, QStringLiteral("wavechatCallView"));
            return view && view->isVisible();
        },
        4000));
    QObject* viewState = view->property("viewState").value<QObject*>();
    const auto controlsShown = [&] { return viewState->property("controlsVisible").toBool(); };
    EXPECT_TRUE(controlsShown());

    // Twice the five seconds. The result is read directly afterwards, so whatever is due has to
    // run within advance().
    clock.advance(10000);
    ASSERT_FALSE(controlsShown()) << "the bar hides over the picture";
    // The pointer moving over the call brings the bar back for another 5 s.
    QTest::mouseMove(w.window(), QPoint(400, 300));
    // The second move goes to a different point, so there is a real movement even if the pointer
    // already rested at the first.
    QTest::mouseMove(w.window(), QPoint(420, 310));
    EXPECT_TRUE(w.waitFor(controlsShown, 2000));
    // Exactly five seconds after the pointer brought the bar back is enough to hide it again.
    clock.advance(5000);
    ASSERT_FALSE(controlsShown());

    QQuickItem* mic = find(view, QStringLiteral("callMicButton"));
    ASSERT_NE(mic, nullptr);
    // Starting unmuted is what makes the muted state below a proof that the click acted.
    ASSERT_FALSE(engine.isMuted());
    // One tap has to do both: mute, and bring the controls back. If the first click only revealed
    // the bar, the user would have to click twice.
    testing::tapItem(w.window(), mic);
    EXPECT_TRUE(w.waitFor([&] { return engine.isMuted(); }, 2000)) << "one click on the hidden microphone mutes";
    EXPECT_TRUE(controlsShown());

    // A voice call: no picture behind the bar, so it stays.
    P::setRemoteVideoPaused(engine, true);
    // Both pictures have to be gone, the peer's and the own. With either one left there would
    // still be something for the controls to cover.
    P::setCameraOff(engine, true);
    // The hide is asked for outright, so that the controls stay because the view refuses, and not
    // because nothing was scheduled.
    QMetaObject::invokeMethod(viewState, "scheduleControlsHide");
    clock.advance(10000);
    EXPECT_TRUE(controlsShown()) << "a voice call keeps its controls";
    testing::saveWindowShots(w, QStringLiteral("call_voice_controls_"));
}

TEST_F(CallViewInTheWindow, ShareScreenOpensThePickerOverTheDesktopAndATileSharesIt)
{
    // Lives on the test's stack while the registry only borrows it, so the end of this test has to
    // take it out again. It is registered before the window opens and before the engine makes its
    // connection.
    testing::FakePeerFactory peers;
    // Each source has an id, a name and a mark for a window as opposed to a screen. The last
    // window has no name, to check the caption that replaces it.
    peers.fakeDesktop().sources_ = {{QStringLiteral("screen:0"), QStringLiteral("Built-in display"), false},
                                    {QStringLiteral("window:11"), QStringLiteral("Quarterly report"), true},
                                    {QStringLiteral("window:12"), QString(), true}};
    ServiceRegistry::current().borrow<peer::PeerFactory>(&peers);
    QQuickItem* screen = openMessagesScreen(QSize(1280, 720));
    ASSERT_NE(screen, nullptr);
    testing::AppWindow& w = window();
    // A video call with Mia whose camera is on its sender.
    CallManager& engine = ServiceRegistry::current().get<CallManager>();
    // Unlike the other calls here, this one has a connection, since sharing has to put a track on
    // its sender. The engine makes it through the fake factory, so the factory's last connection
    // is this call's.
    P::enterCall(engine, CallPhase::inCall, QStringLiteral("p1"), P::connect(engine));
    testing::FakePeerConnection* pc = peers.last();
    // The own stream has to be there before it can be published, hence the wait. Publishing then
    // gives the connection the video sender whose track is compared below.
    testing::runSync(P::ensureLocalStream(engine, true));
    P::publish(engine);
    P::setRemoteStream(engine, windowCallStream(QStringLiteral("mia")));
    calls->phase_ = CallPhase::inCall;
    calls->peer_ = QStringLiteral("p1");
    calls->set();
    QQuickItem* view = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] {
            view = find(screen, QStringLiteral("wavechatCallView"));
            return view && view->isVisible() && shows(view, "callControlBar");
        },
        4000));

    testing::tapItem(w.window(), find(view, QStringLiteral("callMoreButton")));
    ASSERT_TRUE(w.waitFor([&] { return findInScene(QStringLiteral("moreRow:share")) != nullptr; }, 3000));
    testing::tapItem(w.window(), findInScene(QStringLiteral("moreRow:share")));
    // Waiting for one of the window tiles shows that the picker has listed the desktop's sources,
    // not just opened.
    ASSERT_TRUE(w.waitFor(
        [&] {
            QQuickItem* tile = findInScene(QStringLiteral("sourceTile:window:11"));
            return tile && tile->isVisible();
        },
        3000));
    QQuickItem* unnamed = findInScene(QStringLiteral("sourceTile:window:12"));
    ASSERT_NE(unnamed, nullptr);
    // A window without a title is captioned "Window" instead of being left blank.
    EXPECT_EQ(find(unnamed, QStringLiteral("sourceCaption"))->property("text").toString(), "Window");
    EXPECT_EQ(findInScene(QStringLiteral("sourcePickerTitle"))->property("text").toString(), "Choose what to share");
    testing::saveWindowShots(w, QStringLiteral("screen_source_picker_"));

    testing::tapItem(w.window(), findInScene(QStringLiteral("sourceTile:window:11")));
    ASSERT_TRUE(w.waitFor([&] { return engine.isScreenSharing(); }, 3000));
    EXPECT_EQ(engine.screenSourceId(), QStringLiteral("window:11"));
    // Sharing uses the sender that carried the camera, and the local stream follows: its first
    // video track is the one being sent. If the two differed, the user would see something other
    // than what the peer gets.
    EXPECT_EQ(pc->videoSender()->track(), engine.localStream()->tracksOf(peer::MediaKind::video).front());
    // Choosing a tile is enough; the picker closes without a further confirmation.
    EXPECT_TRUE(w.waitFor(
        [&] {
            QQuickItem* sheet = findInScene(QStringLiteral("screenSourcePicker"));
            return !sheet || !sheet->isVisible();
        },
        3000));

    // Changing the source marks the shared one under "Switch screen".
    testing::tapItem(w.window(), find(view, QStringLiteral("callMoreButton")));
    // The sheet was only just asked to open, so the row is tapped once it has its place. While
    // sharing, the sheet offers to change the source.
    tapInSceneOnceLaidOut(QStringLiteral("moreRow:changeScreen"));
    ASSERT_TRUE(w.waitFor([&] { return ServiceRegistry::current().get<ScreenSourcePickerState>().shown(); }, 3000));
    ASSERT_TRUE(w.waitFor(
        [&] {
            // The variable first holds the tile and then the badge inside it, so a badge on
            // another tile would not pass.
            QQuickItem* badge = findInScene(QStringLiteral("sourceTile:window:11"));
            badge = badge ? find(badge, QStringLiteral("sourceCurrentBadge")) : nullptr;
            return badge && badge->isVisible();
        },
        3000));
    EXPECT_EQ(findInScene(QStringLiteral("sourcePickerTitle"))->property("text").toString(), "Switch screen");
    testing::saveWindowShots(w, QStringLiteral("screen_source_picker_switch_"));
    // Leaves the picker without choosing, so the shared window has to stay the same.
    testing::tapItem(w.window(), findInScene(QStringLiteral("sourcePickerClose")));
    EXPECT_TRUE(w.waitFor([&] { return !ServiceRegistry::current().get<ScreenSourcePickerState>().shown(); }, 3000));
    EXPECT_EQ(engine.screenSourceId(), QStringLiteral("window:11")) << "closing switches nothing";

    // All of this has to happen here and not in TearDown, because `peers` is destroyed when the
    // test body ends. The connection and the window go while the factory still exists, and then
    // the registry forgets it. TearDown closes the window a second time.
    P::disposePeer(engine);
    closeWindow();
    ServiceRegistry::current().forget<peer::PeerFactory>(&peers);
}

}  // namespace
}  // namespace casoru

namespace casoru {
namespace {

// The conversation opened on a narrow window is a page of its own, and a call
// with its peer shows over it; minimise brings the conversation back while
// the call goes on.
TEST_F(CallViewInTheWindow, MinimiseOnACallOverTheConversationPageShowsTheConversationAgain)
{
    // At 700 wide, against 1280 in the other tests, the conversation does not open beside the
    // list.
    QQuickItem* screen = openMessagesScreen(QSize(700, 720));
    ASSERT_NE(screen, nullptr);
    testing::AppWindow& w = window();
    testing::tapItem(w.window(), find(screen, QStringLiteral("conversationRow:0")));
    QQuickItem* thread = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] {
            // Searched from the top screen, because the conversation is not part of the messages
            // screen here.
            thread = find(w.topScreen(), QStringLiteral("ChatThreadScreen"));
            return thread && thread->isVisible();
        },
        4000));

    CallManager& engine = ServiceRegistry::current().get<CallManager>();
    P::enterCall(engine, CallPhase::inCall, QStringLiteral("p1"), nullptr, windowCallStream(QStringLiteral("own")));
    P::setRemoteStream(engine, windowCallStream(QStringLiteral("mia")));
    calls->phase_ = CallPhase::inCall;
    calls->peer_ = QStringLiteral("p1");
    calls->set();
    QQuickItem* view = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] {
            // The call, too, is searched from whatever screen is on top, since the messages screen
            // now lies beneath the conversation.
            view = find(w.topScreen(), QStringLiteral("wavechatCallView"));
            return view && view->isVisible();
        },
        4000));

    testing::tapItem(w.window(), find(view, QStringLiteral("minimizeCallButton")));
    EXPECT_TRUE(w.waitFor(
        [&] {
            // Looked up again and not read through `view`, which would be a dangling pointer if
            // minimising destroyed the page.
            QQuickItem* callView = find(w.topScreen(), QStringLiteral("wavechatCallView"));
            return !callView || !callView->isVisible();
        },
        4000))
        << "the call still covers the conversation";
    // The window-wide record of the call says minimised as well, so the rest of the application
    // can tell it from a call that ended.
    EXPECT_TRUE(CallPushBridge::isMinimised());
    EXPECT_EQ(engine.phase(), CallPhase::inCall) << "minimise does not end the call";
    testing::saveWindowShots(w, QStringLiteral("wavechat_call_minimised_over_thread_"));
}

}  // namespace
}  // namespace casoru
