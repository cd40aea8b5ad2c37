// The app-wide call overlay, offscreen, with the fake backend, the fake call
// hub and the direct-message hub over TLS, on virtual time: what it starts
// and when (no session, a session later, an insecure base retried every
// 6 s, a new session after a sign-out), the incoming-call card and its
// answers, and which direct messages become notices.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "app/core/debug_print.h"
#include "app/core/navigation/navigator.h"
#include "app/core/navigation/route_logging.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/messages/data/chat_view_service.h"
#include "app/platform/desktop_notifier.h"
#include "app/services/call_push_bridge.h"
#include "app/shared/services/app_link_service.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/dms_signalr_service.h"
#include "app/shared/services/unread_service.h"
#include "app/widgets/calls/global_call_overlay_state.h"
#include "tests/services/calls/call_fixture.h"
#include "tests/support/fake_notification_server.h"
#include "tests/support/qml_harness.h"

namespace casoru {
namespace {

using casoru::testing::FakeResponse;
using casoru::testing::Json;
using casoru::testing::QmlHarness;
using casoru::testing::runSync;
using casoru::testing::waitUntil;

// The child item stands in for the app's pages, which the overlay wraps and draws over.
constexpr const char* kOverlayQml = R"(
import QtQuick
import Casoru.Widgets
GlobalCallOverlay {
    Item { objectName: "page"; anchors.fill: parent }
})";

// Opens the overlay alone, without the app's root window. The base fixture leaves "U1" signed in,
// so open() is enough to make the overlay connect, and a test that wants no session has to clear
// it first. advance() and advanceUntil() move the clock that the overlay's timers run on.
class GlobalCallOverlayTest : public casoru::testing::CallFixture {
protected:
    void SetUp() override
    {
        CallFixture::SetUp();
        // Borrowed, not owned: TearDown takes the pointer back before the member goes.
        ServiceRegistry::current().borrow<peer::PeerFactory>(&peers);
        backend->route("GET", "/User/get",
                       FakeResponse::envelope(Json{{"id", "U1"}, {"firstName", "Ada"}, {"lastName", "Lane"}}));
        // A new engine per test, so that initializeCount(), the phase and pending offers start
        // from nothing.
        ServiceRegistry::current().replace<CallManager>(std::make_unique<CallManager>(&network));
        CallPushBridge::resetForTest();
        // The splash has handed over; the overlay starts only after it.
        AppLinkService::instance().markAppReady();
        // The local navigator becomes the root one, so Accept pushes its page here. The observer
        // is added before the first push so that it sees "/dashboard" as well. That push makes the
        // depth 1, and a page opened by Accept makes it 2.
        NavigatorState::setRoot(&nav);
        nav.addObserver(&observer);
        nav.pushNamed("/dashboard");
    }
    void TearDown() override
    {
        // The QML goes first, since the overlay in it uses the navigator, the bridge and the peer
        // factory that are taken down next.
        harness.reset();
        // The root pointer refers to a member of this fixture and must not outlive it; the
        // observer's route name is static and would otherwise reach the next test.
        NavigatorState::setRoot(nullptr);
        LoggingNavigatorObserver::resetCurrentRouteName();
        CallPushBridge::resetForTest();
        ServiceRegistry::current().forget<peer::PeerFactory>(&peers);
        CallFixture::TearDown();
    }
    // The overlay over a page, in a window of its own.
    GlobalCallOverlayState* open()
    {
        harness = std::make_unique<QmlHarness>();
        root = harness->show(kOverlayQml, {900, 640});
        // Gives null when the QML does not load, which is why the tests assert on the result
        // before using it.
        if (!root)
            return nullptr;
        return root->property("overlayState").value<GlobalCallOverlayState*>();
    }
    CallManager& engine() { return CallManager::instance(); }
    casoru::testing::FakeSignalRHub& dmHub() { return hub(QStringLiteral("/ConnectionsChatHub")); }
    // Looks at the call hub for "U1" only; a test that signs in another user has to ask the router
    // for that user.
    bool bothConnected() { return router->liveConnections("U1") > 0 && dmHub().connectedCount() > 0; }

    casoru::testing::FakePeerFactory peers;
    NavigatorState nav;
    LoggingNavigatorObserver observer;
    std::unique_ptr<QmlHarness> harness;
    QQuickItem* root = nullptr;
    // Captures from the fixture's construction on, so lines printed during SetUp and open() are in
    // it too.
    ScopedDebugCapture log;
};

TEST_F(GlobalCallOverlayTest, WithoutASessionNothingStartsAndASignInIsSeenWithinFiveSeconds)
{
    // Has to come before open(), or the overlay would find the base fixture's session and start at
    // once.
    runSync(AuthStorage::clear());
    GlobalCallOverlayState* overlay = open();
    ASSERT_NE(overlay, nullptr);
    // Twelve seconds hold two of the 5 s session ticks, so this shows that the ticks themselves
    // start nothing, not just the opening.
    advance(12'000);
    EXPECT_EQ(router->liveConnections("U1"), 0);
    EXPECT_EQ(dmHub().connectedCount(), 0);
    EXPECT_EQ(engine().initializeCount(), 0);
    EXPECT_FALSE(overlay->started());

    signIn(QStringLiteral("U1"), QStringLiteral("tok-1"), QStringLiteral("refresh-1"));
    // The limit is one tick: a sign-in just after a tick waits almost the full 5 s for the next.
    EXPECT_TRUE(advanceUntil([&] { return bothConnected(); }, 5000)) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(overlay->started());
    EXPECT_TRUE(log.contains("[GlobalCallOverlay] DMS SignalR connected: true"));
    // Started: the later ticks start nothing again.
    const int runs = engine().initializeCount();
    // Three more ticks pass. Comparing with the count taken after the start, not with a fixed
    // number, leaves open how many runs the start itself took.
    advance(15'000);
    EXPECT_EQ(engine().initializeCount(), runs);
}

TEST_F(GlobalCallOverlayTest, AnInsecureBaseFailsTheStartAndEachRetryEverySixSecondsRunsBoth)
{
    // A plain http base is refused as insecure, so each attempt fails in the same way with no
    // server involved.
    useApiBase(QStringLiteral("http://127.0.0.1:9"));
    GlobalCallOverlayState* overlay = open();
    ASSERT_NE(overlay, nullptr);
    DMSSignalRService& dms = DMSSignalRService::instance();
    // Waits for the first attempt to finish, not just to begin, so that the 6 s below are counted
    // from about the moment the retry was set up.
    ASSERT_TRUE(advanceUntil([&] { return dms.connectAttempts() == 1 && !overlay->initialising(); }, 2000));
    EXPECT_TRUE(log.contains("[GlobalCallOverlay] initialize error: Insecure SignalR URL"));
    EXPECT_TRUE(overlay->errorRetryActive());
    const int engineRuns = engine().initializeCount();
    // The 5 s session tick starts nothing while the error retry runs.
    advance(5'900);
    EXPECT_EQ(dms.connectAttempts(), 1);
    // 5.9 s and 0.2 s make 6.1 s, just past the retry. The 5 s tick fell inside the first stretch,
    // where a second attempt would have shown up as a count of 2.
    advance(200);
    EXPECT_TRUE(advanceUntil([&] { return dms.connectAttempts() == 2; }, 300));
    // The retry repeats the whole start, the call engine as well as the direct-message hub, though
    // it was the latter whose error was logged.
    EXPECT_EQ(engine().initializeCount(), engineRuns + 1);
    advance(6'000);
    EXPECT_TRUE(advanceUntil([&] { return dms.connectAttempts() == 3; }, 300));
    EXPECT_EQ(engine().initializeCount(), engineRuns + 2);
    EXPECT_FALSE(overlay->started());
}

TEST_F(GlobalCallOverlayTest, ANewSessionAfterASignOutReleasesTheOldHubAndStartsAgain)
{
    GlobalCallOverlayState* overlay = open();
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(advanceUntil([&] { return overlay->started() && bothConnected(); }, 5000));
    // The session goes without anyone letting the call hub go.
    runSync(AuthStorage::clear());
    // Longer than one 5 s tick, so the overlay gets to see the empty storage before "U2" signs in.
    // Without that gap it could meet just the new session.
    advance(5'100);
    signIn(QStringLiteral("U2"), QStringLiteral("tok-2"), QStringLiteral("refresh-2"));
    EXPECT_TRUE(advanceUntil([&] { return router->liveConnections("U2") > 0; }, 6000));
    // Checked apart from the new connection, because the router counts per user and "U2" being
    // connected says nothing about what "U1" left behind.
    EXPECT_TRUE(advanceUntil([&] { return router->liveConnections("U1") == 0; }, 2000))
        << "the signed-out account's call hub stayed";
}

TEST_F(GlobalCallOverlayTest, AnOfferShowsTheCardAndAcceptAnswersWithVideoAndOpensTheConsole)
{
    GlobalCallOverlayState* overlay = open();
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(advanceUntil([&] { return overlay->started() && engine().hubConnected(); }, 5000));
    QQuickItem* card = QmlHarness::find(root, "desktopIncomingCallCard");
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->isVisible());

    // The offer names its sender just as "U2", so the label has to be known to the engine before
    // the card can show it.
    engine().registerPeerLabel("U2", QStringLiteral("Mia Chen"));
    // Sent through the fake hub, so the offer takes the engine's own receiving path instead of
    // being set by the probe.
    router->toUser(
        "U1", "ReceiveOffer",
        Json::array({"U2", {{"sdp", "v=0\r\nm=audio 9\r\nm=video 9\r\n"}, {"type", "offer"}, {"callId", "c-1"}}}));
    ASSERT_TRUE(waitUntil([&] { return overlay->cardShown(); }));
    harness->settle();
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->property("callerName").toString(), "Mia Chen");
    EXPECT_TRUE(card->property("video").toBool());
    // 20 px from the right and the bottom, once it has slid into place.
    ASSERT_TRUE(waitUntil([&] { return card->property("entrance").toDouble() >= 1.0; }, 2000));
    // The card's lower right corner in the overlay's coordinates: in a 900 x 640 window it should
    // be at (880, 620).
    const QPointF corner = card->mapToItem(root, QPointF(card->width(), card->height()));
    EXPECT_NEAR(corner.x(), root->width() - 20, 1);
    EXPECT_NEAR(corner.y(), root->height() - 20, 1);

    harness->tap(QmlHarness::find(card, "acceptButton"));
    ASSERT_TRUE(advanceUntil([&] { return engine().phase() == CallPhase::connecting; }, 3000));
    EXPECT_TRUE(engine().isVideoCall()) << "the offer carries m=video";
    EXPECT_FALSE(engine().incomingAlertActive());
    // Depth 2 is the dashboard with the call page on top: Accept pushes and does not replace.
    ASSERT_TRUE(advanceUntil([&] { return nav.depth() == 2; }, 2000));
    EXPECT_EQ(nav.top()->name(), "/dashboard/messages");
    EXPECT_EQ(nav.top()->arguments().toMap().value("callRestore"), true);
    EXPECT_TRUE(CallPushBridge::incomingCallPageRequested());
    EXPECT_TRUE(log.contains("[GlobalCallOverlay] Skipping permission check on desktop platform"));
    harness->settle();
    EXPECT_FALSE(card->isVisible());
}

TEST_F(GlobalCallOverlayTest, AnOfferComesBeforeAGroupInviteAndDeclineActsOnTheOffer)
{
    GlobalCallOverlayState* overlay = open();
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(advanceUntil([&] { return overlay->started() && engine().hubConnected(); }, 5000));
    // The group invite brings its own label and kind of call: inviterName becomes the caller and
    // callType "VIDEO" makes it a video call.
    router->toUser(
        "U1", "IncomingGroupCall",
        Json::array(
            {"U3", {{"roomId", "room-1"}, {"roomInfo", {{"inviterName", "Leo Park"}, {"callType", "VIDEO"}}}}}));
    ASSERT_TRUE(waitUntil([&] { return overlay->cardShown(); }));
    EXPECT_TRUE(overlay->groupInvite());
    EXPECT_EQ(overlay->callerLabel(), "Leo Park");
    EXPECT_TRUE(overlay->video());

    // The invite is still unanswered when this offer arrives. Its SDP has no m=video, so video()
    // turning false shows that the card now describes the offer and not the invite.
    router->toUser("U1", "ReceiveOffer",
                   Json::array({"U2", {{"sdp", "v=0\r\nm=audio 9\r\n"}, {"type", "offer"}, {"callId", "c-2"}}}));
    ASSERT_TRUE(waitUntil([&] { return !overlay->groupInvite(); }));
    EXPECT_TRUE(overlay->cardShown());
    EXPECT_FALSE(overlay->video());
    // No label is registered for "U2" in this test, so it only checks that the inviter's name is
    // gone.
    EXPECT_NE(overlay->callerLabel(), "Leo Park");
    overlay->decline();
    ASSERT_TRUE(advanceUntil([&] { return !engine().pendingOffer(); }, 2000));
    // The engine sends other calls over this hub as well, so the list is searched for the decline
    // instead of looking at its last entry.
    EXPECT_TRUE(waitUntil([&] {
        for (const auto& inv : callHub().invocations())
            if (inv.target == QLatin1String("SendDecline"))
                return true;
        return false;
    }));
}

TEST(GlobalCallOverlayGroupInvite, TheRoomInformationSaysWhetherItIsAVideoCall)
{
    using J = nlohmann::ordered_json;
    struct Case {
        J info;
        bool video;
    };
    // The cases fix the order of the keys. A boolean "video" wins over callType, so false with
    // "video" is no video call. A null "isVideo" counts as absent and callType decides. The text
    // "true" is accepted like the boolean, callType matches in upper and lower case, and an empty
    // object or a null value means audio.
    for (const Case& c : {Case{{{"callType", "VIDEO"}}, true}, Case{{{"callType", "audio"}}, false},
                          Case{J::object(), false}, Case{{{"video", true}}, true},
                          Case{{{"video", false}, {"callType", "video"}}, false}, Case{{{"isVideo", "true"}}, true},
                          Case{{{"isVideo", nullptr}, {"callType", "video"}}, true}, Case{J(), false}}) {
        SCOPED_TRACE(c.info.dump());
        EXPECT_EQ(GlobalCallOverlayState::groupInviteIsVideo(c.info), c.video);
    }
}

// Adds a notification service on a private session bus, so that notices arrive at a fake server
// and can be counted.
class GlobalCallOverlayNotices : public GlobalCallOverlayTest {
protected:
    void SetUp() override
    {
        GlobalCallOverlayTest::SetUp();
        // The order matters: the server and the notifier both need the running bus, and the
        // notifier is in the registry before a test opens the overlay.
        ASSERT_TRUE(bus.start()) << bus.error().toStdString();
        ASSERT_TRUE(server.serveOn(bus.address()));
        ServiceRegistry::current().provide<DesktopNotifier>(
            std::make_unique<DBusDesktopNotifier>(bus.connect(QStringLiteral("app"))));
    }
    // Declared before the server, so the bus is destroyed after it.
    casoru::testing::PrivateSessionBus bus;
    casoru::testing::FakeNotificationServer server;
};

TEST_F(GlobalCallOverlayNotices, OnlyAMessageFromAConversationNotOnScreenInTheActiveWindowIsANotice)
{
    GlobalCallOverlayState* overlay = open();
    ASSERT_NE(overlay, nullptr);
    // A notice needs the active window, so without this the missing notices further down would
    // prove nothing about the sender or the conversation.
    harness->window().requestActivate();
    ASSERT_TRUE(waitUntil([&] { return harness->window().isActive(); }));
    UnreadService& unread = UnreadService::instance();
    auto& view = ServiceRegistry::current().get<messages::ChatViewService>();

    // No sender: counted, nothing more.
    overlay->handleIncomingMessage(Json{{"body", "who am I"}});
    EXPECT_EQ(unread.dmCount(), 1);
    // From the conversation on screen: counted, no notice.
    view.setActiveConversation(true, "U2");
    overlay->handleIncomingMessage(Json{{"from", "U2"}, {"fromName", "Mia Chen"}, {"body", "I see you"}});
    EXPECT_EQ(unread.dmCount(), 2);
    // The window hidden: counted, no notice.
    view.setActiveConversation(false);
    harness->window().hide();
    // The sender comes under a different key each time: "from" above, "senderId" here,
    // "fromUserId" below. No conversation is open now, so the hidden window is the one reason for
    // silence.
    overlay->handleIncomingMessage(Json{{"senderId", "U2"}, {"body", "are you there"}});
    EXPECT_EQ(unread.dmCount(), 3);
    harness->window().show();
    harness->window().requestActivate();
    ASSERT_TRUE(waitUntil([&] { return harness->window().isActive(); }));
    // Shown and another conversation open: the notice.
    view.setActiveConversation(true, "U9");
    // Also covers the fallbacks: the name is trimmed to "Mia Chen", and as "body" is null the
    // notice takes its words from "text".
    overlay->handleIncomingMessage(
        Json{{"fromUserId", "U2"}, {"senderName", "  Mia Chen "}, {"text", "Lunch?"}, {"body", nullptr}});
    EXPECT_EQ(unread.dmCount(), 4);
    ASSERT_TRUE(waitUntil([&] { return !server.notices.empty(); }));
    // The server has collected since SetUp, so exactly one notice also shows that the three
    // messages before it raised none.
    ASSERT_EQ(server.notices.size(), 1u);
    EXPECT_EQ(server.notices[0].summary, "Mia Chen");
    EXPECT_EQ(server.notices[0].body, "Lunch?");
}

TEST_F(GlobalCallOverlayTest, WithoutANotificationServiceAMessageReachesNoGuard)
{
    GlobalCallOverlayState* overlay = open();
    ASSERT_NE(overlay, nullptr);
    harness->window().requestActivate();
    ASSERT_TRUE(waitUntil([&] { return harness->window().isActive(); }));
    std::vector<UncaughtError> caught;
    // The hook writes to a local vector by reference, so it must be put back before the test
    // returns. No ASSERT stands between here and the restoring call, since a failing one would
    // leave early.
    const ErrorGuardHook previous = setErrorGuardHook([&](const UncaughtError& e) { caught.push_back(e); });
    overlay->handleIncomingMessage(Json{{"from", "U2"}, {"body", "hello"}});
    overlay->handleIncomingMessage(Json{{"from", "U2"}, {"body", "again"}});
    // The condition is never true, so this waits the full 50 ms and gives errors from work still
    // under way time to reach the hook before it is removed.
    waitUntil([] { return false; }, 50);
    setErrorGuardHook(previous);
    EXPECT_TRUE(caught.empty());
    // Both messages are counted even though neither could be shown.
    EXPECT_EQ(UnreadService::instance().dmCount(), 2);
}

}  // namespace
}  // namespace casoru
