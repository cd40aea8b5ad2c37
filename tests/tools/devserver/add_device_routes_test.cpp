// The local backend's set-up routes answer the application's own clients:
// a device registered and provisioned through the simulated access point,
// a socket added to a plug, the owners, the health report and its auto-heal
// switch.
#include <gtest/gtest.h>

#include "app/features/devices/data/access_point_client.h"
#include "app/features/devices/data/configuration_devices.h"
#include "app/features/devices/data/device_services.h"
#include "app/features/devices/data/diagnostics_api.h"
#include "app/shared/services/api_client.h"
#include "tests/support/api_fixture.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Gives each test its own backend with a demo account and signs the application in as that account
// through a session made in the store.
class DevServerAddDevice : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        const devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
    }
    devserver::DevServer server;
    devserver::DemoAccount demo;
};

TEST_F(DevServerAddDevice, ARegisteredPlugTakesItsConfigurationAndASocket)
{
    // The application's configuration must name the same access point address as the server
    // object, since the calls below are sent to it.
    ASSERT_FALSE(server.accessPointHost.isEmpty());
    EXPECT_EQ(QString::fromStdString(server.appConfig().value("deviceAccessPoint", "")), server.accessPointHost);
    const ApiClient::DeviceRegistration reg =
        runSync(ApiClient::registerDevice("Study strip", "Extension", demo.userId, "HomeNet"));
    ASSERT_FALSE(reg.deviceId.isEmpty());
    // Registration alone leaves the device offline; it becomes alive only after the access point
    // has accepted its configuration further down.
    EXPECT_FALSE(server.store().editDevice(reg.deviceId)->alive);

    AccessPointClient ap;
    EXPECT_EQ(runSync(ap.socketCount(server.accessPointHost)), 3);
    ProvisioningValues v{reg.deviceId, reg.deviceToken, "Study strip", "Extension", "HomeNet", "pw"};
    // The device id and token in the body come from the registration above, which ties the
    // simulated plug to that stored device.
    EXPECT_TRUE(runSync(ap.sendConfig(server.accessPointHost, AccessPointClient::configBody(v), 2000)));
    EXPECT_TRUE(server.store().editDevice(reg.deviceId)->alive);
    // The same values without the token have to be refused, and the refusal comes back as false,
    // not as an exception.
    v.deviceToken.clear();
    EXPECT_FALSE(runSync(ap.sendConfig(server.accessPointHost, AccessPointClient::configBody(v), 2000)));

    runSync(SocketsService::add(demo.userId, reg.deviceId, "lamp-table", "1", "Lamp"));
    // Two refusals: socket number "1" is already taken by the lamp, and "x" is not a number. The
    // list read afterwards must therefore hold the lamp alone.
    EXPECT_THROW(runSync(SocketsService::add(demo.userId, reg.deviceId, "fan", "1", "Fan")), ApiException);
    EXPECT_THROW(runSync(SocketsService::add(demo.userId, reg.deviceId, "fan", "x", "Fan")), ApiException);
    const QList<SocketItem> sockets = runSync(SocketsService::getByExtensionId(demo.userId, reg.deviceId));
    ASSERT_EQ(sockets.size(), 1);
    EXPECT_EQ(sockets[0].socketName, "Lamp");

    // The answer is optional, so it is asserted before its status is read; an empty one would make
    // the next line undefined.
    const std::optional<PlainHttp::Answer> reset = runSync(ap.factoryReset(server.accessPointHost));
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->status, 200);
}

TEST_F(DevServerAddDevice, OwnersAndTheHealthReport)
{
    const auto owners = runSync(ConfigurationDevices::owners());
    ASSERT_TRUE(owners);
    // The owners map leads from a user id to that user's email address.
    EXPECT_EQ(owners->value(demo.userId), demo.email);

    const QList<Json> report = runSync(DiagnosticsApi::all());
    ASSERT_FALSE(report.isEmpty());
    const Json device = report[0]["devices"][0];
    // The hardware id is taken from the report itself, so the test does not depend on a particular
    // demo device.
    const QString hwId = QString::fromStdString(device.value("hwId", ""));
    EXPECT_TRUE(runSync(DiagnosticsApi::setAutoHeal(hwId, true)));
    // The report is fetched again, so the switch is read from the backend. The default of false
    // makes a missing field fail the check.
    EXPECT_EQ(runSync(DiagnosticsApi::all())[0]["devices"][0].value("autoHealEnabled", false), true);
    EXPECT_THROW(runSync(DiagnosticsApi::setAutoHeal("nobody", true)), ApiException);

    const QList<ConfigurationDevice> listed = runSync(ConfigurationDevices::load(demo.userId));
    // A lower bound, so further demo devices do not break the test.
    EXPECT_GE(listed.size(), 4);
}

}  // namespace
