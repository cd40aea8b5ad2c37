// The devices tab against the fake backend and the fake device hub on
// loopback, with the real cache, the real offline queue and the application
// clock in virtual time: the cache paints first, failures speak only when
// nothing is shown, a cloud switch waits for the device's report, the
// offline routes flip at once; then the real view on the offscreen platform.
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/core/navigation/navigator.h"
#include "app/core/row_list_model.h"
#include "app/core/service_registry.h"
#include "app/features/devices/presentation/devices_screen_state.h"
#include "app/platform/app_config.h"
#include "app/services/connectivity_controller.h"
#include "app/services/device_control.h"
#include "app/services/mqtt_service.h"
#include "app/shared/services/signalr_service.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/design_fixture.h"
#include "tests/support/fake_network_monitor.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/mqtt_broker_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

Json socketRow(const char* id, const char* name, bool on, const char* icon = nullptr)
{
    Json s{{"id", id}, {"name", name}, {"status", on}};
    if (icon)
        s["icon"] = icon;
    return s;
}

Json plugRow(const char* id, const char* name, bool alive, Json sockets)
{
    Json row{{"deviceId", id}, {"isActive", true}, {"isAlive", alive}, {"sockets", sockets}};
    // The listing drops a row whose name is there but empty.
    if (*name)
        row["deviceName"] = name;
    return row;
}

class DevicesFixture : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        hub = std::make_unique<FakeSignalRHub>(*backend, QStringLiteral("/SignalRConnectionHub"));
        hub->onInvoke("ChangeSocketStatus",
                      [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
        plugs = Json::array({plugRow("A1", "Desk plug", true,
                                     Json::array({socketRow("1", "Lamp", true, "lamp-table"),
                                                  socketRow("2", "Fan", false), socketRow("3", "", false)})),
                             plugRow("B2", "", false, Json::array())});
        backend->route("GET", "/extension/getByUserId", [this](const RecordedRequest&) {
            return listFails ? FakeResponse::json(500, Json{{"success", false}, {"message", "down"}})
                             : FakeResponse::envelope(Json{{"extensions", plugs}});
        });
        previousHook = setErrorGuardHook([this](const UncaughtError& e) { uncaught << e.message; });
    }
    void TearDown() override
    {
        setErrorGuardHook(previousHook);
        hub.reset();
        AccountFixture::TearDown();
    }
    void setMode(ConnMode mode)
    {
        auto net = std::make_unique<FakeNetworkMonitor>();
        net->set({mode == ConnMode::offline ? NetworkType::None : NetworkType::Wifi});
        const bool reachable = mode == ConnMode::online;
        ConnectivityController& c = ConnectivityController::instance();
        c.setSources(std::move(net), [reachable]() -> QCoro::Task<bool> { co_return reachable; });
        runSync(c.probeNow());
        ASSERT_EQ(c.mode(), mode);
    }

    static const SocketModel* socketOf(const DevicesScreenState& st, const QString& plug, const QString& socket)
    {
        for (const ExtensionModel& p : st.plugList()) {
            for (const SocketModel& s : p.sockets) {
                if (p.deviceId == plug && s.id == socket)
                    return &s;
            }
        }
        return nullptr;
    }
    static QString summaryOf(const DevicesScreenState& st, const QString& plug)
    {
        auto* model = static_cast<RowListModel*>(st.plugsModel());
        for (const QVariantMap& row : model->rows()) {
            if (row.value("deviceId").toString() == plug)
                return row.value("summary").toString();
        }
        return {};
    }
    QList<FakeSignalRHub::Invocation> invoked(const QString& target) const
    {
        QList<FakeSignalRHub::Invocation> out;
        for (const auto& i : hub->invocations()) {
            if (i.target == target)
                out << i;
        }
        return out;
    }

    std::unique_ptr<FakeSignalRHub> hub;
    Json plugs;
    bool listFails = false;
    QStringList uncaught;
    ErrorGuardHook previousHook;
};

TEST_F(DevicesFixture, TheCachedListPaintsFirstAndTheServiceListReplacesIt)
{
    runSync(AppDataCache::instance().writeJson(
        "devices:u1",
        Json{{"extensions",
              Json::array({plugRow("C1", "Cached plug", true, Json::array()), Json{{"deviceName", "no id"}}})}}));
    auto hold = std::make_shared<FakeHold>();
    backend->route(
        "GET", "/extension/getByUserId",
        FakeResponse::envelope(Json{{"extensions", Json::array({plugs[0], Json{{"deviceName", "x"}}})}}).heldBy(hold));
    DevicesScreenState st;
    spawnGuarded(st.loadNow());
    ASSERT_TRUE(eventually([&] { return hold->waiting() == 1; }));
    ASSERT_EQ(st.plugList().size(), 1);
    EXPECT_EQ(st.plugList()[0].deviceId, "C1");
    EXPECT_TRUE(st.loading());
    EXPECT_FALSE(st.showSkeletons());

    hold->release();
    ASSERT_TRUE(eventually([&] { return !st.loading(); }));
    ASSERT_EQ(st.plugList().size(), 1);
    EXPECT_EQ(st.plugList()[0].deviceId, "A1");
    EXPECT_EQ(summaryOf(st, "A1"), "3 sockets \u00B7 1 on");
    ASSERT_TRUE(eventually([&] {
        const auto stored = runSync(AppDataCache::instance().readJson("devices:u1"));
        return stored && stored->at("extensions").size() == 1 &&
            stored->at("extensions")[0].value("deviceId", "") == "A1";
    }));
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(DevicesFixture, TheLiveFlagFollowsTheBrokerWhenTheHubIsDown)
{
    setMode(ConnMode::online);
    hub->failNegotiations(1000);
    MqttBrokerFixture broker;
    broker.setToken("u1", "access-1");
    ASSERT_TRUE(broker.start());
    AppConfig config = AppConfig::builtInDefaults();
    config.production.apiBaseUrl = backend->baseUrl();
    config.production.mqttUrl = broker.url();
    installAppConfig(config);
    FakeNetworkMonitor mqttNet;
    MqttService::Deps deps = MqttService::defaultDeps();
    deps.network = &mqttNet;
    ServiceRegistry::current().replace<MqttService>(std::make_unique<MqttService>(deps));

    {
        DevicesScreenState st;
        runSync(st.loadNow());
        // Only the broker's link is up: live, no reconnecting banner.
        ASSERT_TRUE(waitUntil([&] { return st.live(); }, 20000));
        EXPECT_TRUE(MqttService::instance().isConnected());
        // The broker goes: the banner comes back; it returns: live again.
        broker.stop();
        ASSERT_TRUE(waitUntil([&] { return !st.live(); }, 20000));
        ASSERT_TRUE(broker.start(broker.port()));
        ASSERT_TRUE(waitUntil(
            [&] {
                clock.advance(1000);
                return st.live();
            },
            30000));
    }
    runSync(MqttService::instance().disconnect());
}

TEST_F(DevicesFixture, ALoadFailureSpeaksOnlyWhenNothingIsShown)
{
    listFails = true;
    {
        DevicesScreenState st;
        runSync(st.loadNow());
        EXPECT_TRUE(st.plugList().isEmpty());
        EXPECT_FALSE(st.loading());
        EXPECT_EQ(shown, QStringList{"Failed to load devices"});
    }
    shown.clear();
    runSync(AppDataCache::instance().writeJson("devices:u1", Json{{"extensions", Json::array({plugs[0]})}}));
    DevicesScreenState st;
    runSync(st.loadNow());
    ASSERT_EQ(st.plugList().size(), 1);
    EXPECT_EQ(st.plugList()[0].deviceId, "A1");
    EXPECT_TRUE(shown.isEmpty());
    // A cache the next user cannot read is not theirs.
    EXPECT_FALSE(runSync(AppDataCache::instance().readJson("devices:u2")).has_value());
}

TEST_F(DevicesFixture, ACloudSwitchWaitsForTheDevicesReport)
{
    setMode(ConnMode::online);
    DevicesScreenState st;
    runSync(st.loadNow());
    ASSERT_TRUE(eventually([&] { return hub->connectedCount() == 1 && st.hub()->isConnected(); }));
    EXPECT_TRUE(st.live());

    runSync(st.toggleNow("A1", "2"));
    ASSERT_TRUE(eventually([&] { return invoked("ChangeSocketStatus").size() == 1; }));
    EXPECT_EQ(invoked("ChangeSocketStatus")[0].arguments[0].get<std::string>(),
              R"({"deviceId":"A1","socketId":"2","status":true})");
    EXPECT_TRUE(st.isPending("A1", "2"));
    EXPECT_FALSE(socketOf(st, "A1", "2")->status);
    EXPECT_EQ(summaryOf(st, "A1"), "3 sockets \u00B7 2 on");

    // The device's report ends the wait.
    hub->invokeClient("updateSocketStatusInfo",
                      Json::array({Json{{"deviceId", "A1"}, {"socketId", "2"}, {"status", true}}}));
    ASSERT_TRUE(eventually([&] { return !st.isPending("A1", "2"); }));
    EXPECT_TRUE(socketOf(st, "A1", "2")->status);
    clock.advance(3000);
    EXPECT_TRUE(shown.isEmpty());

    // No report: after 3 s the old state and the notice.
    runSync(st.toggleNow("A1", "1"));
    ASSERT_TRUE(eventually([&] { return invoked("ChangeSocketStatus").size() == 2; }));
    // A report of another plug leaves the wait running.
    st.onSocket("ZZ", "1", false);
    EXPECT_TRUE(st.isPending("A1", "1"));
    clock.advance(2999);
    EXPECT_TRUE(st.isPending("A1", "1"));
    EXPECT_EQ(summaryOf(st, "A1"), "3 sockets \u00B7 1 on");
    clock.advance(1);
    EXPECT_FALSE(st.isPending("A1", "1"));
    EXPECT_TRUE(socketOf(st, "A1", "1")->status);
    EXPECT_EQ(summaryOf(st, "A1"), "3 sockets \u00B7 2 on");
    EXPECT_EQ(shown, QStringList{"No confirmation received from device"});

    // A socket that went from the list while its command waited: its
    // plug's report still ends the wait.
    runSync(st.toggleNow("A1", "3"));
    ASSERT_TRUE(st.isPending("A1", "3"));
    plugs[0]["sockets"].erase(2);
    runSync(st.loadNow());
    ASSERT_EQ(st.plugList()[0].sockets.size(), 2);
    ASSERT_TRUE(st.isPending("A1", "3"));
    st.onSocket("A1", "3", true);
    EXPECT_FALSE(st.isPending("A1", "3"));
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join("; ").toStdString();
}

TEST_F(DevicesFixture, WithoutTheCloudASwitchIsQueuedAndFlipsAtOnce)
{
    setMode(ConnMode::offline);
    DevicesScreenState st;
    runSync(st.loadNow());
    // An alive plug without a LAN address: straight into the queue.
    runSync(st.toggleNow("A1", "2"));
    EXPECT_FALSE(st.isPending("A1", "2"));
    EXPECT_TRUE(socketOf(st, "A1", "2")->status);
    EXPECT_EQ(shown, QStringList{"Saved \u2014 will sync when back online"});
    const QList<QueuedToggle> queued = runSync(ServiceRegistry::current().get<OfflineQueue>().items());
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued[0].deviceId, "A1");
    EXPECT_EQ(queued[0].socketId, "2");
    EXPECT_TRUE(queued[0].status);
    EXPECT_TRUE(runSync(AppDataCache::instance().readJson("lan_outbox")).has_value());

    // An offline plug says so before its command is routed.
    shown.clear();
    plugs[0]["isAlive"] = false;
    runSync(st.loadNow());
    runSync(st.toggleNow("A1", "1"));
    EXPECT_EQ(shown,
              (QStringList{"Device is offline \u2014 command queued, applies when reconnected",
                           "Saved \u2014 will sync when back online"}));
    EXPECT_FALSE(socketOf(st, "A1", "1")->status);
    clock.advance(3000);
    EXPECT_EQ(shown.size(), 2);
    EXPECT_TRUE(hub->invocations().isEmpty());
}

}  // namespace

namespace {

class DevicesView : public DevicesFixture {
protected:
    QString textOf(QQuickItem* root, const char* name)
    {
        QQuickItem* item = root ? find(root, QString::fromLatin1(name)) : nullptr;
        return item ? item->property("text").toString() : QStringLiteral("<missing>");
    }
    void screenshots(const QString& prefix)
    {
        for (auto [d, p, mode, name] :
             {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
              std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
            casoru::testing::DesignFixture::use(d, p, mode);
            harness().settle();
            harness().saveScreenshot(prefix + name);
        }
    }
};

TEST_F(DevicesView, PlugsTheirSocketsAndTheBannerThroughTheView)
{
    casoru::testing::DesignFixture design;
    setMode(ConnMode::online);
    // Neither live channel comes up: the hub refuses and MQTT finds no broker.
    hub->failNegotiations(1000);
    plugs.push_back(plugRow("C3", "Garage plug", false, Json::array({socketRow("1", "Heater", true)})));
    QQuickItem* page = open(QStringLiteral("DevicesScreen"), {900, 900});
    ASSERT_NE(page, nullptr);
    auto* st = page->property("screenState").value<DevicesScreenState*>();
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return !st->loading() && st->plugList().size() == 3; }));
    ASSERT_TRUE(eventually([&] { return hub->negotiateCount() >= 2; }));
    harness().settle();

    EXPECT_EQ(textOf(page, "appBarTitle"), "Devices");
    QQuickItem* desk = find(page, "plug:A1");
    ASSERT_NE(desk, nullptr);
    EXPECT_EQ(textOf(desk, "plugTitle"), "Desk plug");
    EXPECT_EQ(textOf(desk, "plugSummary"), "3 sockets \u00B7 1 on");
    EXPECT_EQ(textOf(desk, "plugStatusText"), "Online");
    EXPECT_EQ(textOf(find(desk, "socketRow:3"), "socketName"), "Socket");
    QQuickItem* bare = find(page, "plug:B2");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(textOf(bare, "plugTitle"), "B2");
    EXPECT_EQ(textOf(bare, "plugSummary"), "No sockets");
    EXPECT_EQ(textOf(bare, "plugStatusText"), "Offline");
    EXPECT_TRUE(find(bare, "noSockets")->isVisible());
    EXPECT_EQ(textOf(bare, "noSockets"), "This device has no sockets.");
    QQuickItem* banner = find(page, "connectionBanner");
    ASSERT_TRUE(eventually([&] { return banner->isVisible(); }));
    EXPECT_EQ(textOf(banner, "bannerText"),
              "Reconnecting \u2014 live device status may be delayed. Showing last known state.");
    screenshots("devices_");

    // The tab's own route, under what its rows open.
    navigator.pushNamed(QStringLiteral("/dashboard/devices"));
    const QStringList tab{QStringLiteral("/dashboard/devices")};

    // An offline plug: dimmed row, no schedule, the switch still takes a command.
    QQuickItem* heater = find(find(page, "plug:C3"), "socketRow:1");
    ASSERT_NE(heater, nullptr);
    EXPECT_DOUBLE_EQ(heater->opacity(), 0.5);
    EXPECT_EQ(heater->property("scheduleTooltip").toString(), "Offline \u2014 unavailable");
    harness().tap(find(heater, "scheduleButton"));
    EXPECT_EQ(navigator.routeNames(), tab);
    EXPECT_TRUE(find(heater, "socketSwitch")->property("changeAction").isValid());
    EXPECT_FALSE(find(heater, "socketSwitch")->property("changeAction").isNull());

    // An alive plug's schedule button opens the socket's weekly schedule.
    QQuickItem* fan = find(desk, "socketRow:2");
    EXPECT_DOUBLE_EQ(fan->opacity(), 1.0);
    EXPECT_EQ(fan->property("scheduleTooltip").toString(), "Timer / Schedule");
    harness().tap(find(fan, "scheduleButton"));
    ASSERT_NE(navigator.top(), nullptr);
    EXPECT_EQ(navigator.top()->name(), "/dashboard/device-actions");
    const QVariantMap args = navigator.top()->arguments().toMap();
    EXPECT_EQ(args,
              (QVariantMap{{"deviceId", "A1"},
                           {"socketId", "2"},
                           {"deviceName", "Desk plug"},
                           {"socketName", "Fan"},
                           {"socketIcon", "icon_default"}}));
    navigator.pop();

    // A click on a plug's row opens its settings.
    harness().tap(find(desk, "plugTitle"));
    ASSERT_NE(navigator.top(), nullptr);
    EXPECT_EQ(navigator.top()->name(), "/dashboard/device-config");
    EXPECT_EQ(navigator.top()->arguments().toMap(),
              (QVariantMap{{"deviceId", "A1"}, {"deviceType", "Extension"}, {"deviceName", "Desk plug"}}));
    navigator.pop();

    // Its chevron folds the plug's rows away.
    harness().tap(find(bare, "plugChevron"));
    EXPECT_FALSE(find(find(page, "plug:B2"), "noSockets")->isVisible());
    EXPECT_TRUE(st->isFolded("B2"));
    EXPECT_EQ(navigator.routeNames(), tab);

    // The hub back: the banner goes and a switch shows its ring until the report.
    hub->failNegotiations(0);
    st->load();
    ASSERT_TRUE(eventually([&] { return st->live(); }));
    harness().settle();
    EXPECT_FALSE(banner->isVisible());
    harness().tap(find(find(find(page, "plug:A1"), "socketRow:2"), "socketSwitch"));
    ASSERT_TRUE(eventually([&] { return st->isPending("A1", "2"); }));
    harness().settle();
    QQuickItem* busy = find(find(find(page, "plug:A1"), "socketRow:2"), "socketBusy");
    ASSERT_NE(busy, nullptr);
    EXPECT_TRUE(busy->isVisible());
    EXPECT_EQ(textOf(find(page, "plug:A1"), "plugSummary"), "3 sockets \u00B7 2 on");
    harness().saveScreenshot("devices_switching");
    clock.advance(3000);
    harness().settle();
    EXPECT_EQ(textOf(find(page, "plug:A1"), "plugSummary"), "3 sockets \u00B7 1 on");
    EXPECT_TRUE(find(find(find(page, "plug:A1"), "socketRow:2"), "socketSwitch")->isVisible());
}

}  // namespace
