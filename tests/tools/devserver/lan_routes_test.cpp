// The local backend gives each account its LAN key, and the demo plug
// answers on loopback at the address its row carries: the application's own
// LAN client switches it with that key, and nothing unsigned or signed with
// another key moves it.
#include <gtest/gtest.h>

#include "app/services/connectivity_controller.h"
#include "app/services/device_control.h"
#include "app/services/lan/lan_auth.h"
#include "app/services/lan/lan_credentials.h"
#include "app/services/lan/lan_device_client.h"
#include "app/services/lan/lan_ping.h"
#include "app/shared/models/device_models.h"
#include "app/shared/services/api_client_devices.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_network_monitor.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The fixture runs a development server inside the test process and signs the demo account in, so
// the cloud calls and the plug's LAN address end at the same server object. A test reads the
// plug's row through the cloud API, takes localIP from it, and hands that address to a LAN client
// built on LanCredentials. Whether a switch worked is then read from the server's store. The key
// follows whoever is signed in, so signInAs has to come before refreshFromCloud when a test
// changes accounts.
class DevServerLan : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        signInAs(demo.userId);
    }
    void signInAs(const QString& userId)
    {
        const devserver::IssuedTokens t = server.store().createSession(userId, "dev-test", "Test");
        signIn(userId, t.token, t.refreshToken);
    }
    ExtensionModel demoPlug()
    {
        // An ASSERT cannot be used in a function that returns a value, so the count is checked
        // with EXPECT and the method goes on. On an empty list value(0) gives a default Json,
        // where an index would be out of range.
        const QList<Json> plugs = runSync(ApiClient::getExtensionsByUser(demo.userId));
        EXPECT_EQ(plugs.size(), 1);
        return ExtensionModel::fromMap(plugs.value(0));
    }
    bool socketOn(const QString& plugId, const QString& socketId)
    {
        // Both lookups are dereferenced unchecked, so the plug and the socket must exist.
        return server.store().editDevice(plugId)->socket(socketId)->status;
    }
    devserver::DevServer server;
    devserver::DemoAccount demo;
};

TEST_F(DevServerLan, TheDemoPlugIsSwitchedWithTheAccountsKeyOnly)
{
    const ExtensionModel plug = demoPlug();
    ASSERT_TRUE(plug.localIP);
    EXPECT_TRUE(plug.localIP->startsWith("127.0.0.1:"));
    EXPECT_TRUE(LanDeviceClient::isPrivateHost(*plug.localIP));
    // Socket 2 has to start off, or finding it on later would prove nothing.
    ASSERT_FALSE(socketOn(plug.deviceId, "2"));

    LanCredentials credentials;
    runSync(credentials.refreshFromCloud());
    const std::optional<LanKeyPair> key = runSync(credentials.get());
    ASSERT_TRUE(key);
    EXPECT_TRUE(LanAuth::decodeKey(key->psk));
    // The same pair on every ask.
    LanCredentials again;
    // Emptying the secure storage first means the second object cannot pass by reading a pair the
    // first one stored there; an equal pair has to come from the server.
    secure->data().clear();
    runSync(again.refreshFromCloud());
    EXPECT_EQ(runSync(again.get()), key);

    // The cloud is out of reach: the command goes to the plug itself.
    ConnectivityController connectivity;
    auto net = std::make_unique<FakeNetworkMonitor>();
    net->set({NetworkType::Wifi});
    // Wifi is up but the cloud probe answers false, which is the state that sends a toggle over
    // the LAN. The probe must run before the toggle so the controller has its result.
    connectivity.setSources(std::move(net), []() -> QCoro::Task<bool> { co_return false; });
    runSync(connectivity.probeNow());
    LanDeviceClient lan(credentials);
    OfflineQueue queue(AppDataCache::instance());
    DeviceControl control(connectivity, lan, queue);
    DeviceControl::ToggleRequest r;
    // The cloud send does nothing, so a toggle routed to the cloud would leave the socket off as
    // well as report another route.
    r.cloudSend = []() -> QCoro::Task<> { co_return; };
    r.desired = true;
    r.deviceAlive = plug.isAlive;
    r.deviceId = plug.deviceId;
    r.localIp = plug.localIP;
    r.socketId = QStringLiteral("2");
    EXPECT_EQ(runSync(control.toggleSocket(r)), (ToggleOutcome{ToggleRoute::lan, true}));
    EXPECT_TRUE(socketOn(plug.deviceId, "2"));

    // Another account's key does not move the demo plug.
    const QString other =
        server.store()
            .addUser(devserver::DevUser{.email = "other@casoru.test", .userName = "other@casoru.test"}, "Passw0rd!x")
            ->id;
    signInAs(other);
    LanCredentials otherKey;
    runSync(otherKey.refreshFromCloud());
    ASSERT_TRUE(runSync(otherKey.get()));
    EXPECT_NE(runSync(otherKey.get())->psk, key->psk);
    LanDeviceClient otherLan(otherKey);
    // The foreign key asks for off while the socket is on, so an accepted command would show in
    // the store.
    EXPECT_FALSE(runSync(otherLan.toggleSocket(plug.deviceId, *plug.localIP, "2", false)));
    EXPECT_TRUE(socketOn(plug.deviceId, "2"));
}

TEST_F(DevServerLan, TheDemoPlugAnswersASignedPingOnlyToItsOwnAccount)
{
    const ExtensionModel plug = demoPlug();
    ASSERT_TRUE(plug.localIP);
    LanCredentials credentials;
    runSync(credentials.refreshFromCloud());
    LanPing ping(credentials);
    // The owner's ping comes first to prove the address answers; the false below then comes from
    // the key and not from a plug that is out of reach.
    EXPECT_TRUE(runSync(ping.ping(*plug.localIP)));

    const QString other =
        server.store()
            .addUser(devserver::DevUser{.email = "other@casoru.test", .userName = "other@casoru.test"}, "Passw0rd!x")
            ->id;
    signInAs(other);
    LanCredentials otherKey;
    runSync(otherKey.refreshFromCloud());
    LanPing otherPing(otherKey);
    EXPECT_FALSE(runSync(otherPing.ping(*plug.localIP)));
}

}  // namespace
