// The local backend's device settings routes answer the application's own
// clients: a socket renamed, re-iconed and deleted, a plug renamed, its
// update window kept, the demo plug's own socket list read on loopback with
// the account's key, and a device deleted; another account's devices are
// refused.
#include <gtest/gtest.h>

#include "app/core/service_registry.h"
#include "app/features/devices/data/device_services.h"
#include "app/features/devices/data/device_settings_api.h"
#include "app/features/devices/presentation/device_actions_screen_state.h"
#include "app/features/misc/data/extension_lan_client.h"
#include "app/services/lan/lan_credentials.h"
#include "app/shared/models/device_models.h"
#include "tests/support/api_fixture.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Edits the demo plug through the application's device clients and checks the result in the
// server's store or by a second way of reading it: the account's list, the plug's own local list
// or a newly loaded screen state. Set-up signs in with a session made in the store and builds the
// plug's id from the demo user's id. The local calls need the address from the plug's record, so
// the account's list is read before them.
class DevServerDeviceSettings : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        const devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
        // Demo device ids are a fixed prefix followed by the user id, so this must come after
        // createDemoAccount has filled demo.
        plugId = QStringLiteral("demo-plug-") + demo.userId;
    }
    devserver::DevServer server;
    devserver::DemoAccount demo;
    QString plugId;
};

TEST_F(DevServerDeviceSettings, SocketsAndThePlugAreEditedThroughTheAppsClients)
{
    // The icon comes before the name in this call. Both are text, so swapping them would still
    // compile; the two checks below tell them apart.
    runSync(SocketsService::update(demo.userId, plugId, "2", "coffee-maker", "Coffee", true));
    // Points at the socket inside the store, not at a copy, and is null when the plug has no such
    // socket, hence the check before it is used.
    const devserver::DevSocket* coffee = server.store().editDevice(plugId)->socket("2");
    ASSERT_NE(coffee, nullptr);
    EXPECT_EQ(coffee->name, "Coffee");
    EXPECT_EQ(coffee->icon, "coffee-maker");
    EXPECT_TRUE(coffee->status);
    // The plug has sockets "1" and "2"; an update for "9" is refused and does not create a socket.
    EXPECT_THROW(runSync(SocketsService::update(demo.userId, plugId, "9", "fan", "Nine", false)), ApiException);

    runSync(DeviceSettingsApi::renameExtension(demo.userId, plugId, {"Hall plug", "", 2, ""}));
    runSync(DeviceSettingsApi::updateAutoUpdate("Extension", plugId, false, 23, demo.userId));
    const ExtensionModel plug = ExtensionModel::fromMap(runSync(ApiClient::getExtensionsByUser(demo.userId)).value(0));
    EXPECT_EQ(plug.deviceName, "Hall plug");
    EXPECT_FALSE(plug.autoUpdateEnabled);
    EXPECT_EQ(plug.autoUpdateHour, 23);
    // The address is optional and is dereferenced for the local calls below, so the test must stop
    // here without it.
    ASSERT_TRUE(plug.localIP);

    // The plug's own list, signed with the account's key.
    LanCredentials& credentials = ServiceRegistry::current().get<LanCredentials>();
    // Loads the account's credentials through the signed-in session before the local client makes
    // its first call with them.
    runSync(credentials.refreshFromCloud());
    ExtensionLanClient lan(credentials);
    const QList<ExtensionSocket> onPlug = runSync(lan.sockets(*plug.localIP));
    ASSERT_EQ(onPlug.size(), 2);
    // The rename was sent through the account's route and shows up in the plug's local list, so
    // both read the same socket.
    EXPECT_EQ(onPlug[1].label, "Coffee");
    EXPECT_EQ(onPlug[1].pin, 13);
    // Now the other direction: onPlug[0] is socket "1", and switching it over the local route must
    // change the stored socket.
    runSync(lan.setSocket(*plug.localIP, onPlug[0], false));
    EXPECT_FALSE(server.store().editDevice(plugId)->socket("1")->status);

    runSync(SocketsService::remove(demo.userId, plugId, "1"));
    EXPECT_EQ(server.store().editDevice(plugId)->sockets.size(), 1);
    runSync(DeviceSettingsApi::deleteDevice("/extension/delete", "deviceId", plugId, demo.userId));
    EXPECT_EQ(server.store().editDevice(plugId), nullptr);
    const QString curtain = QStringLiteral("demo-curtain-") + demo.userId;
    // The id's field name differs by route. The curtain route refuses "deviceId" and accepts
    // "curtainId" just below, and that success also shows the refused call had deleted nothing.
    EXPECT_THROW(runSync(DeviceSettingsApi::deleteDevice("/Curtain/delete", "deviceId", curtain, demo.userId)),
                 ApiException);
    runSync(DeviceSettingsApi::deleteDevice("/Curtain/delete", "curtainId", curtain, demo.userId));
    EXPECT_EQ(server.store().editDevice(curtain), nullptr);
}

TEST_F(DevServerDeviceSettings, AnotherAccountsDevicesAreRefused)
{
    const devserver::DemoAccount other = server.createDemoAccount(QStringLiteral("other@casoru.dev"));
    const QString theirs = QStringLiteral("demo-plug-") + other.userId;
    // Makes sure the other plug exists, so the refusals below cannot come from an id that is
    // simply unknown.
    ASSERT_NE(server.store().editDevice(theirs), nullptr);
    EXPECT_THROW(runSync(SocketsService::update(demo.userId, theirs, "1", "fan", "Mine", true)), ApiException);
    EXPECT_THROW(runSync(DeviceSettingsApi::deleteDevice("/extension/delete", "deviceId", theirs, demo.userId)),
                 ApiException);
    EXPECT_NE(server.store().editDevice(theirs), nullptr);
}

TEST_F(DevServerDeviceSettings, ASocketsWeekIsKeptAndReadBack)
{
    const QVariantMap args{{"deviceId", plugId}, {"socketId", "1"}, {"socketName", "Lamp"}};
    DeviceActionsScreenState first;
    // The arguments name the device and socket, so they must be read before anything is loaded.
    first.readArguments(args);
    runSync(first.loadFromBackendNow());
    EXPECT_TRUE(first.schedule().flattened().isEmpty());
    first.setAddTime(6, 30);
    first.addQuick();
    runSync(first.saveNow());
    EXPECT_FALSE(first.dirty());

    // A new state shares nothing with the first, so the schedule it shows must have come from the
    // server.
    DeviceActionsScreenState second;
    second.readArguments(args);
    runSync(second.loadFromBackendNow());
    const QList<WeeklySchedule::Row> rows = second.schedule().flattened();
    // One quick add comes back as a single "Everyday" row, not one row per weekday, and the 6 and
    // 30 set above read "06:30" with the leading zero.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].day, "Everyday");
    EXPECT_EQ(rows[0].slot.value("time", ""), "06:30");

    // An offline plug refuses, and the change stays to be saved.
    server.store().editDevice(plugId)->alive = false;
    second.setEnabled(false);
    // The refusal does not come out of saveNow as an exception, which would fail the test here;
    // the state staying dirty is how it shows.
    runSync(second.saveNow());
    EXPECT_TRUE(second.dirty());
}

}  // namespace
