// The call overlays in the real root window: a call that rings while the
// dashboard is open shows the card in the corner, and Accept opens the
// messages tab's call page; a call minimised from there floats over the
// page in the window's upper right corner until a tap brings it back.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "app/core/service_registry.h"
#include "app/services/call_manager.h"
#include "app/services/call_push_bridge.h"
#include "tests/services/calls/call_fixture.h"
#include "tests/support/fake_audio.h"
#include "tests/support/fake_call_hub.h"
#include "tests/support/fake_peer_factory.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::FakeResponse;
using casoru::testing::Json;
using casoru::testing::QmlHarness;

// Runs the signed-in root window against a fake backend with two fake hubs, one for calls and one
// for direct messages. SetUp puts the fakes in place before a test opens the window with
// openSignedIn(), because the overlay connects to both hubs by itself once the window is up.
class CallOverlaysInTheWindow : public casoru::testing::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        players = casoru::testing::FakeAudioPlayers::install();
        // The registry only borrows this pointer: the fixture owns the factory, so TearDown has to
        // withdraw it before the member is destroyed.
        ServiceRegistry::current().borrow<peer::PeerFactory>(&peers);
        // The bridge is used through static calls, so a minimised or requested call from an
        // earlier test would still be set here. TearDown resets it again for the next test.
        CallPushBridge::resetForTest();
        // The call hub and the direct-message hub of the signed-in "u1".
        callHub = std::make_unique<casoru::testing::FakeSignalRHub>(*backend, QStringLiteral("/CallHub"));
        // Every client that connects to the call hub counts as "u1", whatever it presents. The
        // router works on *callHub by reference, so it must be destroyed before the hub.
        router = std::make_unique<casoru::testing::FakeCallHub>(
            *callHub, [](const casoru::testing::FakeSignalRHub::Client&) { return QStringLiteral("u1"); });
        dmHub = std::make_unique<casoru::testing::FakeSignalRHub>(*backend, QStringLiteral("/ConnectionsChatHub"));
        backend->route("GET", "/Call/ice-config", FakeResponse::envelope(Json{{"iceServers", Json::array()}}));
        // This accepted connection is where the caller's name comes from: the ring below carries
        // just "u-mia", and the card has to turn it into "Mia Chen" from the first and last name
        // given here.
        backend->route(
            "GET", "/connections/list",
            FakeResponse::envelope(
                Json{{"data",
                      Json::array({{{"connectionId", 1},
                                    {"status", "Accepted"},
                                    {"user", {{"userId", "u-mia"}, {"firstName", "Mia"}, {"lastName", "Chen"}}}}})}}));
    }
    void TearDown() override
    {
        // The window goes first, while the hubs, the peer factory and the bridge its overlay uses
        // are still there.
        closeWindow();
        router.reset();
        callHub.reset();
        dmHub.reset();
        CallPushBridge::resetForTest();
        ServiceRegistry::current().forget<peer::PeerFactory>(&peers);
        WindowTest::TearDown();
    }
    std::shared_ptr<casoru::testing::FakeAudioPlayers> players;
    casoru::testing::FakePeerFactory peers;
    std::unique_ptr<casoru::testing::FakeSignalRHub> callHub;
    std::unique_ptr<casoru::testing::FakeCallHub> router;
    std::unique_ptr<casoru::testing::FakeSignalRHub> dmHub;
};

TEST_F(CallOverlaysInTheWindow, ACallRingsOnTheDashboardAndAcceptOpensTheCallPage)
{
    ASSERT_TRUE(openSignedIn());
    QQuickItem* root = window().window()->contentItem();
    QQuickItem* card = QmlHarness::find(root, "desktopIncomingCallCard");
    ASSERT_NE(card, nullptr);
    CallManager& engine = CallManager::instance();
    // The overlay has started the engine and the direct-message hub.
    ASSERT_TRUE(window().waitFor([&] { return engine.hubConnected() && dmHub->connectedCount() == 1; }, 6000));
    // The offer's SDP has an m=video line, which is what makes isVideoCall() true at the end of
    // the test.
    CallManagerProbe::ring(engine, "u-mia",
                           Json{{"sdp", "v=0\r\nm=audio 9\r\nm=video 9\r\n"}, {"type", "offer"}, {"callId", "c-1"}});
    ASSERT_TRUE(window().waitFor(
        [&] { return card->isVisible() && card->property("callerName").toString() == "Mia Chen"; }, 4000))
        << card->property("callerName").toString().toStdString();
    // The card slides in. Waiting for the end of the entrance keeps the screenshot and the click
    // from meeting it halfway.
    ASSERT_TRUE(window().waitFor([&] { return card->property("entrance").toDouble() >= 1.0; }, 2000));
    // Ringing must not navigate by itself; the dashboard stays on top until Accept.
    EXPECT_TRUE(topIs("DashboardScreen") || window().navigator()->top()->name() == "/dashboard");
    casoru::testing::saveWindowShots(window(), QStringLiteral("call_overlay_card_"));

    click(QmlHarness::find(card, "acceptButton"));
    ASSERT_TRUE(window().waitFor([&] { return window().navigator()->top()->name() == "/dashboard/messages"; }, 4000));
    // The route name alone would also fit a plain visit to the messages tab; the argument shows
    // that it was opened for the call.
    EXPECT_EQ(window().navigator()->top()->arguments().toMap().value("callRestore"), true);
    EXPECT_TRUE(window().waitFor([&] { return !card->isVisible(); }, 2000));
    EXPECT_TRUE(engine.isVideoCall());
}

TEST_F(CallOverlaysInTheWindow, AMinimisedCallFloatsOverThePageUntilTapped)
{
    ASSERT_TRUE(openSignedIn());
    QQuickItem* root = window().window()->contentItem();
    QQuickItem* pip = QmlHarness::find(root, "pipWindow");
    ASSERT_NE(pip, nullptr);
    EXPECT_FALSE(pip->isVisible());
    CallManager& engine = CallManager::instance();
    auto remote = std::make_shared<casoru::testing::FakeStream>("remote");
    remote->addTrack(std::make_shared<casoru::testing::FakeTrack>("remote-video", peer::MediaKind::video));
    // Puts the engine straight into a running call, with no offer or answer passing through the
    // hub.
    CallManagerProbe::enterCall(engine, CallPhase::inCall, "u-mia");
    CallManagerProbe::setRemoteStream(engine, remote);
    CallPushBridge::minimizeCall();
    ASSERT_TRUE(window().waitFor([&] { return pip->isVisible(); }, 2000));
    // 16 px in from the top and right of the area 8 px inside the window.
    ASSERT_TRUE(window().waitFor(
        [&] { return std::abs(pip->x() + pip->width() - (window().window()->width() - 8 - 16)) < 0.5; }, 2000));
    // With an 8 px inset and a 16 px margin the top is at 24. It is read just once, after the wait
    // above has seen the right edge arrive at the window's width minus 24.
    EXPECT_NEAR(pip->y(), 8 + 16, 0.5);
    casoru::testing::saveWindowShots(window(), QStringLiteral("floating_call_window_"));

    click(QmlHarness::find(pip, "pipTouch"));
    // Read without a wait: the tap itself has to end the minimised state, while the page change
    // may follow later.
    EXPECT_FALSE(CallPushBridge::isMinimised());
    ASSERT_TRUE(window().waitFor([&] { return window().navigator()->top()->name() == "/dashboard/messages"; }, 4000));
    EXPECT_EQ(window().navigator()->top()->arguments().toMap().value("callRestore"), true);
    // Ends the call by hand, dropping the stream before the phase, so that the window does not
    // close over a running call.
    CallManagerProbe::setRemoteStream(engine, nullptr);
    CallManagerProbe::setPhase(engine, CallPhase::idle);
}

}  // namespace
}  // namespace casoru
