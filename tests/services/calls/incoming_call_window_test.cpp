// The call engine in the real root window: once the hub is up, an offer that
// reaches the signed-in user makes the dashboard's call action appear, and
// the caller giving up takes it away again.

#include "app/services/call_manager.h"
#include "tests/support/fake_call_hub.h"
#include "tests/support/window_test.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// A caller's offer and hang-up are played through a fake hub while the test watches the dashboard
// item and the engine's status text. FakeCallHub sits on FakeSignalRHub and turns the token
// "access-1" into user u1, so messages can be addressed to a user. The order matters: sign in,
// start the shared CallManager, wait for its connection to be counted, then send.
class IncomingCallInTheWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        backend->route("GET", "/Call/ice-config", FakeResponse::envelope(Json{{"iceServers", Json::array()}}));
        hub = std::make_unique<FakeSignalRHub>(*backend, QStringLiteral("/CallHub"));
        router = std::make_unique<FakeCallHub>(*hub, [](const FakeSignalRHub::Client& c) {
            return c.token == QLatin1String("access-1") ? QStringLiteral("u1") : QString();
        });
    }
    void TearDown() override
    {
        // The window goes first, while the hub still stands, and the router goes before the hub it
        // refers to.
        closeWindow();
        router.reset();
        hub.reset();
        WindowTest::TearDown();
    }
    std::unique_ptr<FakeSignalRHub> hub;
    std::unique_ptr<FakeCallHub> router;
};

TEST_F(IncomingCallInTheWindow, ARingingOfferShowsTheCallAction)
{
    ASSERT_TRUE(openSignedIn());
    QQuickItem* action = findInScene(QStringLiteral("callStatusAction"));
    ASSERT_NE(action, nullptr);
    EXPECT_FALSE(action->isVisible());

    runSync(CallManager::instance().initialize(), 10000);
    ASSERT_TRUE(waitUntil([&] { return router->liveConnections("u1") == 1; }));
    // The first argument is the sender, and the name inside the payload is what the status text
    // shows.
    router->toUser("u1", "ReceiveOffer",
                   Json::array({"u2", {{"sdp", "v=0\nm=video 9"}, {"type", "offer"}, {"callerName", "Bob"}}}));
    ASSERT_TRUE(waitUntil([&] { return action->isVisible(); }));
    EXPECT_EQ(CallManager::instance().statusText(), "Incoming video call from Bob");

    router->toUser("u1", "ReceiveHangUp", Json::array({"u2", {{"reason", "hangup"}}}));
    ASSERT_TRUE(waitUntil([&] { return !action->isVisible(); }));
    EXPECT_EQ(CallManager::instance().statusText(), "Call cancelled");
}

}  // namespace
