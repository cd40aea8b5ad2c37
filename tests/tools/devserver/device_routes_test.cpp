// The local backend's device routes answer the application's own device
// and group clients: the demo account's devices by family and all
// together, a plug's sockets, the hubs (their settings page too) and the
// infrared remote, the five default groups, and group changes kept per
// account.
#include <gtest/gtest.h>

#include "app/features/auth/data/session_api.h"
#include "app/features/devices/data/configuration_devices.h"
#include "app/features/devices/data/device_group_service.h"
#include "app/features/devices/data/device_services.h"
#include "app/features/devices/presentation/device_config_screen_state.h"
#include "app/shared/models/device_models.h"
#include "app/shared/services/api_client_devices.h"
#include "tests/support/api_fixture.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Drives the application's own device and group clients against a DevServer held in the fixture,
// then checks the models they return and, after writes, the server's store. Set-up makes the demo
// account, points the API base at the server and signs in with a session created directly in the
// store, so the sign-in route plays no part. The tests work as that one user through demo, and a
// call that names another user id must throw ApiException.
class DevServerDevices : public ApiFixture {
protected:
    // The order matters: the account must exist before a session can be made for its id, and the
    // API base must point at the server before a client call goes out.
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        signInAs(demo.userId);
    }
    // Creates a session in the store and hands both of its tokens to the fixture's signIn, so the
    // clients' requests carry a token this server issued.
    void signInAs(const QString& userId)
    {
        const devserver::IssuedTokens t = server.store().createSession(userId, "dev-test", "Test");
        signIn(userId, t.token, t.refreshToken);
    }
    devserver::DevServer server;
    devserver::DemoAccount demo;
};

TEST_F(DevServerDevices, TheDemoAccountsDevicesByFamily)
{
    const QList<Json> plugs = runSync(ApiClient::getExtensionsByUser(demo.userId));
    // Stops the test here on a wrong count, because plugs[0] is read next and indexing an empty
    // QList is undefined.
    ASSERT_EQ(plugs.size(), 1);
    const ExtensionModel plug = ExtensionModel::fromMap(plugs[0]);
    EXPECT_EQ(plug.deviceName, "Living room plug");
    ASSERT_EQ(plug.sockets.size(), 2);
    EXPECT_EQ(plug.sockets[0].icon, "lamp-table");

    EXPECT_EQ(runSync(ApiClient::getTemperaturesByUser(demo.userId)).size(), 1);
    const QList<Json> curtains = runSync(fetchByUser(CoverKind::curtain, demo.userId));
    ASSERT_EQ(curtains.size(), 1);
    EXPECT_EQ(readState(curtains[0]), "open");
    const QList<Json> flames = runSync(fetchByUser(DetectorKind::flame, demo.userId));
    ASSERT_EQ(flames.size(), 1);
    EXPECT_FALSE(readAlarm(flames[0]));
    // The demo account has no air quality sensor; a family without devices answers with an empty
    // list, not an exception.
    EXPECT_TRUE(runSync(fetchByUser(SensorKind::airQuality, demo.userId)).isEmpty());

    const QList<SocketItem> sockets = runSync(SocketsService::getByExtensionId(demo.userId, plug.deviceId));
    ASSERT_EQ(sockets.size(), 2);
    EXPECT_EQ(sockets[1].socketName, "Fan");
    const QList<HubDevice> hubs = runSync(HubDevicesService::list());
    ASSERT_EQ(hubs.size(), 1);
    EXPECT_EQ(hubs[0].deviceName, "Home hub");
    const QList<IrDevice> remotes = runSync(IRService::getDevices());
    ASSERT_EQ(remotes.size(), 1);
    EXPECT_EQ(remotes[0].brand, "Acme");

    // Another account's user id is refused.
    EXPECT_THROW(runSync(ApiClient::getExtensionsByUser("someone-else")), ApiException);

    // Adds a second plug to the demo account's one, so the list read back below must hold 1 + 1 =
    // 2.
    const auto reg = runSync(ApiClient::registerDevice("Porch light", "Extension", demo.userId, "Home"));
    EXPECT_FALSE(reg.deviceId.isEmpty());
    EXPECT_FALSE(reg.deviceToken.isEmpty());
    EXPECT_EQ(runSync(ApiClient::getExtensionsByUser(demo.userId)).size(), 2);
    runSync(ApiClient::updateDeviceDeepSleep(reg.deviceId, "Extension", true, 5, 15, demo.userId));
    // Reads the store instead of asking a client: the 15 sent in the call above must end up under
    // sleepIntervalMinutes in the device's extra values.
    EXPECT_EQ(server.store().editDevice(reg.deviceId)->extra["sleepIntervalMinutes"], 15);
}

TEST_F(DevServerDevices, TheDemoHubsSettingsOpenFromTheAccountsDeviceList)
{
    // The account's devices all together: the voice hub is no hub.
    const QList<UserDevice> hubs = runSync(SessionApi::hubsByUser(demo.userId));
    ASSERT_EQ(hubs.size(), 1);
    EXPECT_EQ(hubs[0].deviceName, "Home hub");
    // Compares with the store's own count instead of a fixed number, so adding a device to the
    // demo account does not break this line.
    EXPECT_EQ(runSync(SessionApi::devicesByUser(demo.userId)).size(), server.store().devicesOf(demo.userId).size());
    EXPECT_THROW(runSync(SessionApi::devicesByUser("someone-else")), ApiException);

    // The dashboard's hub tile opens its settings with the hub's row.
    DeviceConfigScreenState st;
    runSync(st.openNow(QVariantMap{{"deviceId", hubs[0].deviceId}, {"deviceType", "Hub"}, {"deviceName", "Home hub"}}));
    ASSERT_TRUE(st.hasDevice());
    EXPECT_EQ(st.device()->deviceName, "Home hub");
    EXPECT_TRUE(st.device()->isAlive);
    EXPECT_EQ(st.firmwareVersion(), "2.1.0");

    // The configuration list shows the hub once, with its id (the hubs' own
    // list and the account's list name the same hub).
    QStringList listed;
    // Joins name and id into one text for each hub row, so a hub listed twice would give two
    // entries and fail the exact comparison.
    for (const ConfigurationDevice& d : runSync(ConfigurationDevices::load(demo.userId))) {
        if (d.deviceType == QLatin1String("Hub"))
            listed << d.deviceName + QLatin1Char('/') + d.deviceId;
    }
    EXPECT_EQ(listed, (QStringList{"Home hub/" + hubs[0].deviceId}));
}

TEST_F(DevServerDevices, GroupsStartEmptyGetTheDefaultsAndSwitchTheirPlugs)
{
    const QList<DeviceGroup> groups = runSync(DeviceGroupService::ensureDefaults());
    ASSERT_EQ(groups.size(), 5);
    EXPECT_EQ(groups[0].name, "Living Room");
    EXPECT_TRUE(groups[0].canControl);

    // The options are compared in their exact order, and the code below depends on it by taking
    // the first one as the plug.
    const QList<GroupDeviceOption> options = runSync(DeviceGroupService::availableDevices());
    QStringList kinds;
    for (const GroupDeviceOption& o : options)
        kinds << o.kind;
    EXPECT_EQ(kinds,
              (QStringList{"Extension", "Temperature", "Hub", "FlameDetector", "GasDetector", "Curtain", "GarageDoor",
                           "GarageDoor"}))
        << "the demo account's own garage door, then the one Mia Chen shares with it";

    const QString plugId = options[0].id;
    runSync(DeviceGroupService::assignDevice(groups[0].id, plugId));
    runSync(DeviceGroupService::update(groups[0].id, QStringLiteral("Lounge"), std::nullopt));
    // The demo plug's Fan socket starts switched off, so finding it on afterwards shows that the
    // group's command reached the sockets.
    runSync(DeviceGroupService::control(groups[0].id, "on"));
    for (const devserver::DevSocket& s : server.store().editDevice(plugId)->sockets)
        EXPECT_TRUE(s.status) << s.name.toStdString();
    // Removes a different group from the renamed one, so 5 - 1 = 4 remain and "Lounge" still comes
    // first.
    runSync(DeviceGroupService::remove(groups[1].id));

    const QList<DeviceGroup> after = runSync(DeviceGroupService::getAll());
    ASSERT_EQ(after.size(), 4);
    EXPECT_EQ(after[0].name, "Lounge");
    // The plug was assigned before the rename, so its id being here shows that renaming a group
    // leaves its devices alone.
    EXPECT_EQ(after[0].deviceIds, QStringList{plugId});
    EXPECT_THROW(runSync(DeviceGroupService::update("unknown", QStringLiteral("x"), std::nullopt)), ApiException);
}

}  // namespace
