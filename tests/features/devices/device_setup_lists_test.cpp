// The device settings list as it loads every family of the account, pings
// the listed devices on the local network and resets the device on the
// access point; the discovery page without Bluetooth LE and its auto-fix
// choice; the health report with its auto-heal switch.
#include <gtest/gtest.h>

#include "app/core/service_registry.h"
#include "app/features/devices/data/configuration_devices.h"
#include "app/features/devices/data/diagnostics_api.h"
#include "app/features/devices/domain/auto_fix_settings.h"
#include "app/features/devices/presentation/configuration_screen_state.h"
#include "app/features/devices/presentation/device_diagnostics_screen_state.h"
#include "app/features/devices/presentation/discover_devices_screen_state.h"
#include "app/platform/app_config.h"
#include "app/platform/preferences_store.h"
#include "tests/features/devices/device_screen_fixture.h"
#include "tests/support/fake_lan_device.h"
#include "tests/support/fake_wifi_info.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class SetupLists : public DeviceScreenFixture {
protected:
    void SetUp() override
    {
        DeviceScreenFixture::SetUp();
        ServiceRegistry::current().borrow<WifiInfo>(&wifi);
        AppConfig config = appConfig();
        config.deviceAccessPoint = accessPoint.host();
        installAppConfig(config);
    }
    FakeWifiInfo wifi;
    FakeLanDevice accessPoint;
};

TEST(ConfigurationRecords, FallbackNamesAndPlugRows)
{
    EXPECT_EQ(ConfigurationDevices::fallbackName("Extension", "plug-0042-kitchen"), "Extension itchen");
    EXPECT_EQ(ConfigurationDevices::fallbackName("Extension", "abc"), "Extension abc");
    EXPECT_EQ(ConfigurationDevices::fallbackName("Hub", "abcdef"), "Hub abcdef");
    EXPECT_EQ(ConfigurationDevices::fallbackName("Blind", ""), "Blind");
    const ConfigurationDevice d = ConfigurationDevices::plugFromMap(
        Json{{"Id", "p9"}, {"IsActive", true}, {"SocketCount", "3"}, {"LocalIP", "192.168.1.20"}, {"UserId", "u2"}});
    EXPECT_EQ(d, (ConfigurationDevice{"p9", "Extension", "Extension p9", 3, true, "u2", "192.168.1.20"}));
    EXPECT_FALSE(ConfigurationDevices::plugFromMap(Json{{"deviceId", "p"}, {"isActive", "true"}}).active);
}

TEST_F(SetupLists, TheListGathersEveryFamilyAndPingsWhatIsOnTheLocalNetwork)
{
    FakeLanDevice plug;
    plug.setAnswer(LanAnswer::withStatus(200, "true"));
    backend->route(
        "GET", "/extension/getByUserId",
        FakeResponse::envelope(
            Json{{"extensions",
                  Json::array(
                      {{{"deviceId", "plug-0042-kitchen"}, {"isActive", true}, {"localIP", plug.host().toStdString()}},
                       {{"deviceId", "p-off"}, {"deviceName", "Old"}, {"isActive", false}}})}}));
    backend->route("GET", "/Temperature/getByUserId",
                   FakeResponse::envelope(Json{
                       {"Temperatures", Json::array({{{"id", "t1"}, {"isActive", true}, {"localIP", "8.8.8.8"}}})}}));
    backend->route(
        "GET", "/Hub/getByUserId",
        FakeResponse::envelope(Json{{"hubs", Json::array({{{"deviceId", "h1"}, {"deviceName", "Hall hub"}}})}}));
    backend->route(
        "GET", "/FlameDetector/getByUserId",
        FakeResponse::envelope(Json{{"flameDetectors", Json::array({{{"id", "f1"}, {"isActive", false}}})}}));
    backend->route("GET", "/Curtain/getByUserId",
                   FakeResponse::envelope(Json{{"Curtains", Json::array({{{"id", "c1"}, {"curtainName", "Bay"}}})}}));
    backend->route("GET", "/GasDetector/getByUserId", FakeResponse::json(500, Json{{"success", false}}));
    backend->route(
        "GET", "/device/getByUserId",
        FakeResponse::envelope(Json::array({{{"deviceId", "h1"}, {"deviceType", "Hub"}},
                                            {{"deviceId", "h2"}, {"deviceType", "MainHub"}, {"isOnline", true}}})));
    backend->route("GET", "/Sharing/owners",
                   FakeResponse::envelope(Json::array({{{"userId", "u1"}, {"email", "me@x.test"}}, {{"userId", ""}}})));

    auto st = std::make_unique<ConfigurationScreenState>();
    runSync(st->loadNow());
    ASSERT_EQ(st->error(), "");
    QStringList rows;
    for (const ConfigurationDevice& d : st->deviceList())
        rows << d.deviceId + "=" + d.deviceName + (d.active ? "" : " (off)");
    EXPECT_EQ(rows,
              (QStringList{"plug-0042-kitchen=Extension itchen", "t1=Temperature t1", "h1=Hall hub",
                           "f1=Flame Detector f1 (off)", "c1=Bay (off)", "h2=Hub h2"}));
    EXPECT_EQ(st->owners(), (QVariantMap{{"u1", "me@x.test"}}));

    // The first pass at once: the plug answers, the public address is never asked.
    ASSERT_TRUE(eventually([&] { return st->reachability().size() == 6; }));
    EXPECT_TRUE(st->reachability().value("plug-0042-kitchen"));
    EXPECT_FALSE(st->reachability().value("t1"));
    EXPECT_EQ(plug.requests().size(), 1);
    EXPECT_EQ(plug.requests()[0].path, "/ping");
    EXPECT_TRUE(st->pingLoopRunning());
    clock.advance(10000);
    ASSERT_TRUE(eventually([&] { return plug.requests().size() == 2; }));

    // Leaving stops the pings.
    st.reset();
    clock.advance(30000);
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(plug.requests().size(), 2);
}

TEST_F(SetupLists, AFailedPlugListNamesTheFailureAndStartsNoPings)
{
    backend->route("GET", "/extension/getByUserId", FakeResponse::json(500, Json{{"success", false}}));
    ConfigurationScreenState st;
    runSync(st.loadNow());
    EXPECT_EQ(st.error(), "Could not load devices. Check your connection and try again.");
    EXPECT_FALSE(st.pingLoopRunning());
    EXPECT_TRUE(backend->requestsTo("GET", "/Sharing/owners").isEmpty());
}

TEST_F(SetupLists, TheFactoryResetShowsWhatTheDeviceSaid)
{
    struct Case {
        LanAnswer answer;
        const char* notice;
    };
    for (const Case& c : {Case{LanAnswer::withStatus(200, R"({"message":"ok"})"), "ok"},
                          Case{LanAnswer::withStatus(200, ""), "Device reset to manufacturer mode."},
                          Case{LanAnswer::withStatus(403, ""), "Request failed: 403"},
                          Case{LanAnswer::withStatus(500, "busy"), "Request failed: busy"}}) {
        accessPoint.setAnswer(c.answer);
        accessPoint.clearRequests();
        ConfigurationScreenState st;
        runSync(st.deleteConnectedDeviceNow());
        EXPECT_EQ(shown.last(), c.notice);
        ASSERT_EQ(accessPoint.requests().size(), 1);
        EXPECT_EQ(accessPoint.requests()[0].path, "/resetfactory");
        EXPECT_EQ(accessPoint.requests()[0].body, "{}");
        EXPECT_FALSE(st.deleting());
    }
}

TEST_F(SetupLists, DiscoveryWithoutBluetoothAndTheAutoFixChoice)
{
    PreferencesStore::instance().remove(QString::fromLatin1(AutoFixSettings::kKey));
    QQuickItem* page = openWith("DiscoverDevicesScreen", QVariant());
    auto* st = stateOf<DiscoverDevicesScreenState>(page);
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return !st->scanning() && !st->error().isEmpty(); }));
    harness().settle();
    EXPECT_EQ(textOf(page, "discoverError"), "Turn on Bluetooth to find nearby devices.");
    EXPECT_EQ(textOf(page, "discoverEmpty"), "No devices found.\nMake sure a new device is powered on nearby.");
    EXPECT_FALSE(st->autoFix());
    harness().tap(find(page, "autoFixSwitch"));
    EXPECT_TRUE(st->autoFix());
    EXPECT_EQ(PreferencesStore::instance().getBool(QString::fromLatin1(AutoFixSettings::kKey)), true);
    screenshots("discover_");

    DiscoverDevicesScreenState again;
    runSync(again.initNow());
    EXPECT_TRUE(again.autoFix());
    EXPECT_TRUE(again.devices().isEmpty());

    // A scan that fails says so.
    struct Failing : BleProvisioningService {
        QCoro::Task<bool> isAvailable() override { co_return true; }
        QCoro::Task<QList<DiscoveredDevice>> scan() override
        {
            throw std::runtime_error("adapter gone");
            co_return {};
        }
    };
    again.setOrchestrator(std::make_unique<ProvisioningOrchestrator>(std::make_unique<Failing>()));
    runSync(again.scanNow());
    EXPECT_EQ(again.error(), "Scan failed: Exception: adapter gone");
    EXPECT_FALSE(again.scanning());
}

TEST(DiagnosticsReport, OnlyAListOfObjectsIsAReport)
{
    EXPECT_TRUE(DiagnosticsApi::readReport(std::nullopt).isEmpty());
    EXPECT_TRUE(DiagnosticsApi::readReport(Json::object()).isEmpty());
    EXPECT_EQ(DiagnosticsApi::readReport(Json{{"value", Json::array({1, {{"location", "Den"}}, "x"})}}).size(), 1);
    EXPECT_THROW(DiagnosticsApi::readReport(Json{{"value", "nothing"}}), std::exception);
    EXPECT_THROW(DiagnosticsApi::readReport(Json{{"value", {{"location", "Den"}}}}), std::exception);
}

TEST_F(SetupLists, TheHealthReportItsFailuresAndTheAutoHealSwitch)
{
    const Json report = Json::array({{{"location", "Kitchen"},
                                      {"online", 1},
                                      {"offline", 1},
                                      {"devices",
                                       Json::array({{{"hwId", "hw1"},
                                                     {"deviceName", "Plug"},
                                                     {"deviceType", "Extension"},
                                                     {"online", true},
                                                     {"severity", "critical"},
                                                     {"issues", {"Hot", 3}},
                                                     {"recommendation", "Unplug it"},
                                                     {"autoHealEnabled", true}},
                                                    "skip",
                                                    {{"online", "true"}, {"severity", "warning"}}})}},
                                     {{"total", 2}}});
    backend->route("GET", "/diagnostics/all", FakeResponse::envelope(report));
    backend->route("POST", "/diagnostics/setAutoHeal", FakeResponse::json(200, Json{{"success", false}}));
    QQuickItem* page = openWith("DeviceDiagnosticsScreen", QVariant());
    auto* st = stateOf<DeviceDiagnosticsScreenState>(page);
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return !st->loading(); }));
    const QVariantList groups = st->groups();
    ASSERT_EQ(groups.size(), 2);
    const QVariantMap kitchen = groups[0].toMap();
    EXPECT_EQ(kitchen.value("title"), "Kitchen");
    EXPECT_EQ(kitchen.value("countText"), "1/? online");
    EXPECT_TRUE(kitchen.value("warn").toBool());
    EXPECT_EQ(groups[1].toMap().value("title"), "Unknown location");
    EXPECT_EQ(groups[1].toMap().value("countText"), "0/2 online");
    const QVariantList devices = kitchen.value("devices").toList();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0].toMap().value("severity"), "ok");
    EXPECT_EQ(devices[0].toMap().value("subtitle"), QStringLiteral("Online \u00B7 Extension"));
    EXPECT_EQ(devices[0].toMap().value("issues").toStringList(), (QStringList{"Hot", "3"}));
    EXPECT_EQ(devices[1].toMap().value("title"), "Device");
    EXPECT_EQ(devices[1].toMap().value("subtitle"), QStringLiteral("Offline \u00B7 Unknown"));
    EXPECT_EQ(devices[1].toMap().value("severity"), "warning");
    harness().settle();
    harness().tap(find(page, "diagnosticsDevice:0:0"));
    screenshots("diagnostics_");

    // Refused: the switch moves at once and turns back.
    st->toggleAutoHeal(0, 0, false);
    EXPECT_FALSE(st->groups()[0].toMap().value("devices").toList()[0].toMap().value("autoHeal").toBool());
    ASSERT_TRUE(eventually([&] { return shown.contains("Could not update auto-heal"); }));
    EXPECT_TRUE(st->groups()[0].toMap().value("devices").toList()[0].toMap().value("autoHeal").toBool());
    const auto sent = backend->requestsTo("POST", "/diagnostics/setAutoHeal");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].json, (Json{{"hwId", "hw1"}, {"enabled", false}}));
    // A device without a hardware id sends an empty one.
    backend->route("POST", "/diagnostics/setAutoHeal", FakeResponse::envelope(nullptr));
    runSync(st->toggleAutoHealNow(0, 1, true));
    EXPECT_EQ(backend->requestsTo("POST", "/diagnostics/setAutoHeal")[1].json.value("hwId", "?"), "");

    struct Case {
        FakeResponse answer;
        bool failed;
        bool empty;
    };
    for (const Case& c : {Case{FakeResponse::json(500, Json{{"success", false}}), true, false},
                          Case{FakeResponse::envelope(Json{{"value", "nothing"}}), true, false},
                          Case{FakeResponse::envelope(nullptr), false, true}}) {
        backend->route("GET", "/diagnostics/all", c.answer);
        runSync(st->loadNow());
        EXPECT_EQ(st->failed(), c.failed);
        if (!c.failed) {
            EXPECT_EQ(st->empty(), c.empty);
        }
    }
    harness().settle();
    EXPECT_TRUE(isShown(page, "diagnosticsClear"));
}

}  // namespace
