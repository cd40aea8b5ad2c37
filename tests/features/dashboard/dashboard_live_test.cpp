// The dashboard kept live: device events from the fake device hub and from a
// real MQTT broker (aedes on loopback) reaching one state, the socket switch
// by route (cloud with its 3 s confirmation, a signed LAN request to a plug
// on loopback, the offline queue and its replay), the live-problem flag and
// the LAN ping of offline plugs, on virtual time.
#include <gtest/gtest.h>

#include "app/core/service_registry.h"
#include "app/features/dashboard/presentation/dashboard_screen_state.h"
#include "app/platform/app_config.h"
#include "app/services/connectivity_controller.h"
#include "app/services/device_control.h"
#include "app/services/lan/lan_credentials.h"
#include "app/services/mqtt_service.h"
#include "app/shared/services/signalr_service.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/fake_lan_device.h"
#include "tests/support/fake_network_monitor.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/mqtt_broker_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The LAN key shared by both ends: SetUp stores it for the account and gives it to the fake plug,
// so a signed request can be verified.
const QString kKey = QStringLiteral("MDEyMzQ1Njc4OWFiY2RlZg==");

// One plug as the backend lists it, with a single socket "1" that is off, so the first toggle in a
// test asks for status true. Without an address the "localIP" field is left out altogether, not
// sent as null.
Json plugRow(const char* id, bool alive, std::optional<QString> localIP = std::nullopt)
{
    Json row{{"deviceId", id},
             {"deviceName", std::string("Plug ") + id},
             {"isActive", true},
             {"isAlive", alive},
             {"sockets", Json::array({{{"id", "1"}, {"name", "Lamp"}, {"status", false}}})}};
    if (localIP)
        row["localIP"] = localIP->toStdString();
    return row;
}

// Finds a socket by plug id and socket id. An unknown pair records a test failure and returns
// false, so a check that expects "off" cannot pass by mistake on a missing socket.
bool socketOn(const DashboardScreenState& st, const QString& plug, const QString& socket = "1")
{
    for (const ExtensionModel& p : st.extensions()) {
        for (const SocketModel& s : p.sockets) {
            if (p.deviceId == plug && s.id == socket)
                return s.status;
        }
    }
    ADD_FAILURE() << "no socket " << plug.toStdString() << "-" << socket.toStdString();
    return false;
}

class DashboardLive : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        backend->setFallback([](const RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
        // The handler reads `plugs` at each request, so a test changes the account's devices by
        // assigning to it before it loads.
        backend->route("GET", "/extension/getByUserId", [this](const RecordedRequest&) {
            return FakeResponse::envelope(Json{{"extensions", plugs}});
        });
        // The key's id and the key are stored under user "u1", and the fake plug gets the same
        // pair; `authorized` on a recorded request depends on the two matching.
        secure->data()[LanCredentials::idKeyFor("u1")] = "K1";
        secure->data()[LanCredentials::pskKeyFor("u1")] = kKey;
        lan.setKey("K1", kKey);
        plugs = Json::array({plugRow("A1", true)});
        auto owned = std::make_unique<FakeNetworkMonitor>();
        // The raw pointer is taken before ownership moves to the controller, so tests can still
        // change the network. The controller owns the monitor from then on.
        net = owned.get();
        owned->set({NetworkType::Ethernet});
        // The probe returns the current value of `reachable`, so flipping that flag changes the
        // answer of the next probe.
        ConnectivityController::instance().setSources(std::move(owned),
                                                      [this]() -> QCoro::Task<bool> { co_return reachable; });
        // Runs one probe to its end, so each test starts with a settled result and not with one
        // still on its way.
        runSync(ConnectivityController::instance().probeNow());
    }
    void TearDown() override
    {
        // The state goes first, while the services it listens to still exist. MQTT then
        // disconnects while the broker is still running, and the fakes are dropped only after
        // that, before the base tears down the backend.
        st.reset();
        runSync(MqttService::instance().disconnect());
        hub.reset();
        broker.reset();
        AccountFixture::TearDown();
    }

    // Accepts the switch command but sends no status report, so a test must send
    // "updateSocketStatusInfo" itself to confirm a switch. Tests call this before a load, since
    // the load is what connects.
    void withHub()
    {
        hub = std::make_unique<FakeSignalRHub>(*backend, QStringLiteral("/SignalRConnectionHub"));
        hub->onInvoke("ChangeSocketStatus",
                      [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
    }
    // MQTT through a real broker; the service watches a network that is up.
    void withBroker()
    {
        broker = std::make_unique<MqttBrokerFixture>();
        broker->setToken("u1", "access-1");
        // A failed assertion here leaves only this helper, not the test that called it; the test
        // is marked failed but runs on.
        ASSERT_TRUE(broker->start());
        AppConfig config = AppConfig::builtInDefaults();
        config.production.apiBaseUrl = backend->baseUrl();
        config.production.mqttUrl = broker->url();
        // The config naming this broker is installed before the new service is built. Tests that
        // already hold a loaded state run loadNow again after this helper.
        installAppConfig(config);
        MqttService::Deps deps = MqttService::defaultDeps();
        deps.network = &mqttNet;
        ServiceRegistry::current().replace<MqttService>(std::make_unique<MqttService>(deps));
    }
    // Both the network and the reachability answer change before the probe, which makes the
    // controller take notice of them. The fake plugs keep answering, so the LAN route stays open.
    void cloudDown()
    {
        reachable = false;
        net->set({NetworkType::None});
        runSync(ConnectivityController::instance().probeNow());
    }
    // Each call builds a new state and destroys the previous one, so a reference from an earlier
    // call must not be used afterwards.
    DashboardScreenState& loaded()
    {
        st = std::make_unique<DashboardScreenState>();
        runSync(st->loadNow(), 30000);
        return *st;
    }
    // Commands only: the broker's log also holds reports the tests publish themselves, such as
    // "casoru/u/u1/device/A1/socketstate", which lack "/cmd/". Needs withBroker to have run, as
    // `broker` is null before.
    std::vector<Json> commandsPublished() const
    {
        std::vector<Json> out;
        for (const Json& e : broker->eventsNamed("publish")) {
            if (QString::fromStdString(e.value("topic", "")).contains("/cmd/"))
                out.push_back(e);
        }
        return out;
    }

    Json plugs;
    FakeLanDevice lan;
    // Not owned: it points into the monitor that the connectivity controller holds.
    FakeNetworkMonitor* net = nullptr;
    // A monitor apart from `net`, handed to the MQTT service by address, so cloudDown does not
    // touch what that service sees.
    FakeNetworkMonitor mqttNet;
    bool reachable = true;
    std::unique_ptr<FakeSignalRHub> hub;
    std::unique_ptr<MqttBrokerFixture> broker;
    std::unique_ptr<DashboardScreenState> st;
};

TEST_F(DashboardLive, DeviceEventsChangeOneEntryReplacingOrMerging)
{
    // Never loaded, so it starts with no devices and whatever appears comes from the events.
    DashboardScreenState s;
    // Unknown devices change nothing; a temperature creates its sensor.
    s.onAlive("nobody", true);
    s.onCoverReading("curtain", "nobody", Json{{"position", 1}});
    // The channel hands every device's alive report to every family.
    s.onTemperatureAlive("nobody", true);
    EXPECT_EQ(s.deviceCount(), 0);
    EXPECT_TRUE(s.temps().isEmpty());
    s.onTemperature("t1", 20.5, 40.0);
    // A report without humidity keeps the last known one: after 20.5 with 40 and then 21.0 with
    // none, the entry holds 21.0 and 40.
    s.onTemperature("t1", 21.0, std::nullopt);
    EXPECT_EQ(s.temps().at("t1").temperatureC, 21.0);
    EXPECT_EQ(s.temps().at("t1").humidityPercent, 40.0);
    EXPECT_EQ(s.temps().at("t1").lastUpdateUtc, clock.now());
    s.onTemperatureAlive("t1", false);
    EXPECT_EQ(s.temps().at("t1").isAlive, false);
}

TEST_F(DashboardLive, ReadingsOfDetectorsReplaceAndOfCoversAndSensorsMerge)
{
    // The row carries a battery value that the reading below lacks, so replacing and merging give
    // different results.
    backend->route("GET", "/FlameDetector/getByUserId",
                   FakeResponse::envelope(
                       Json{{"flameDetectors", Json::array({{{"id", "f1"}, {"lastAlarm", false}, {"battery", 90}}})}}));
    backend->route("GET", "/Curtain/getByUserId",
                   FakeResponse::envelope(
                       Json{{"curtains", Json::array({{{"id", "c1"}, {"lastPosition", 10}, {"state", "open"}}})}}));
    backend->route("GET", "/AirQuality/getByUserId",
                   FakeResponse::envelope(Json{{"airQualitys", Json::array({{{"id", "a1"}, {"pm25", 3}}})}}));
    DashboardScreenState& s = loaded();
    s.onDetectorReading("flame", "f1", Json{{"alarm", true}});
    // Compares the whole reading: a merge would have kept fields from the loaded row and failed
    // here.
    EXPECT_EQ(s.detectors().at("f1").reading, (Json{{"alarm", true}}));
    EXPECT_TRUE(s.detectors().at("f1").isAlive);
    s.onCoverReading("curtain", "c1", Json{{"position", 55}});
    // Merged: the loaded position 10 gives way to 55, while the state "open", absent from the new
    // reading, stays.
    EXPECT_EQ(s.covers().at("c1").reading.value("position", 0), 55);
    EXPECT_EQ(s.covers().at("c1").reading.value("state", ""), "open");
    // Air quality arrives through the detector handlers but is kept among the sensors, where
    // readings merge: pm25 3 from the load remains beside the new co2 400.
    s.onDetectorReading("airQuality", "a1", Json{{"co2", 400}});
    EXPECT_EQ(s.sensors().at("a1").reading.value("pm25", 0), 3);
    EXPECT_EQ(s.sensors().at("a1").reading.value("co2", 0), 400);
    s.onDetectorAlive("airQuality", "a1", false);
    EXPECT_FALSE(s.sensors().at("a1").isAlive);
    EXPECT_EQ(s.sensors().at("a1").lastUpdateUtc, clock.now());
}

TEST_F(DashboardLive, TheHubConfirmsACloudSwitchAndMqttCarriesTheSameEvents)
{
    withHub();
    withBroker();
    DashboardScreenState& s = loaded();
    ASSERT_TRUE(eventually([&] { return s.hubConnected(); }));
    ASSERT_TRUE(waitUntil([&] { return s.mqttConnected(); }, 20000));
    EXPECT_FALSE(s.liveProblem());
    // A reload keeps the hub connection instead of opening a second one.
    runSync(s.loadNow(), 30000);
    EXPECT_EQ(hub->connectedCount(), 1);

    // A cloud switch only marks the socket as waiting; the shown state stays off until a report
    // arrives.
    runSync(s.toggleNow("A1", "1"));
    EXPECT_TRUE(s.isPending("A1", "1"));
    EXPECT_FALSE(socketOn(s, "A1"));
    // MQTT carries the command.
    ASSERT_TRUE(broker->waitFor([](const Json& e) {
        return e.value("event", "") == "publish" && e.value("topic", "") == "casoru/u/u1/cmd/A1/socket";
    }));
    // The socket was off, so the command asks for true: it carries the wanted status, not a bare
    // request to flip.
    EXPECT_EQ(Json::parse(commandsPublished().at(0).value("payload", "")),
              (Json{{"deviceId", "A1"}, {"socketId", "1"}, {"status", true}}));

    // The command left over MQTT but the report comes through the hub, so either channel can end
    // the wait.
    hub->invokeClient("updateSocketStatusInfo",
                      Json::array({{{"deviceId", "A1"}, {"socketId", "1"}, {"status", true}}}));
    ASSERT_TRUE(eventually([&] { return !s.isPending("A1", "1"); }));
    EXPECT_TRUE(socketOn(s, "A1"));
    // Passes the end of the three seconds to show that the confirmation also cancelled the notice.
    clock.advance(3000);
    EXPECT_FALSE(shown.contains("No confirmation received from device"));

    // The broker's report of the same socket reaches the same state.
    ASSERT_TRUE(broker->publish("casoru/u/u1/device/A1/socketstate", R"({"socketId":"1","status":false})"));
    ASSERT_TRUE(eventually([&] { return !socketOn(s, "A1"); }));
    // One fact on both channels leaves one state.
    hub->invokeClient("updateSocketStatusInfo",
                      Json::array({{{"deviceId", "A1"}, {"socketId", "1"}, {"status", true}}}));
    ASSERT_TRUE(broker->publish("casoru/u/u1/device/A1/socketstate", R"({"socketId":"1","status":true})"));
    ASSERT_TRUE(eventually([&] { return socketOn(s, "A1"); }));
    hub->invokeClient("updateExtensionAliveStatusInfo", Json::array({{{"deviceId", "A1"}, {"status", false}}}));
    ASSERT_TRUE(eventually([&] { return !s.extensions()[0].isAlive; }));
}

TEST_F(DashboardLive, ACloudSwitchWithoutAReportKeepsTheOldStateAfterThreeSeconds)
{
    withHub();
    DashboardScreenState& s = loaded();
    ASSERT_TRUE(eventually([&] { return s.hubConnected(); }));
    runSync(s.toggleNow("A1", "1"));
    // With no broker started, the command has to go through the hub.
    ASSERT_TRUE(eventually([&] { return hub->invocations().size() == 1; }));
    EXPECT_EQ(hub->invocations()[0].target, "ChangeSocketStatus");
    // Stops one millisecond short, so the next step pins the limit at exactly 3000 ms.
    clock.advance(2999);
    EXPECT_TRUE(s.isPending("A1", "1"));
    clock.advance(1);
    EXPECT_FALSE(s.isPending("A1", "1"));
    EXPECT_EQ(shown.last(), "No confirmation received from device");
    EXPECT_FALSE(socketOn(s, "A1"));

    // A report for a socket the plug does not have still ends its wait; one
    // for a plug not listed leaves it running.
    runSync(s.toggleNow("A1", "1"));
    // Plug A1 is right but the socket is not, so the wait on socket "1" goes on; a wait belongs to
    // one pair of plug and socket.
    s.onSocket("A1", "9", true);
    EXPECT_TRUE(s.isPending("A1", "1"));
    s.onSocket("Z9", "1", true);
    EXPECT_TRUE(s.isPending("A1", "1"));
    // A report that repeats the old state still ends the wait, because what counts is that the
    // device answered.
    s.onSocket("A1", "1", false);
    EXPECT_FALSE(s.isPending("A1", "1"));
}

TEST_F(DashboardLive, AFailingFirstCloudSendLeavesTheSocketAsItWas)
{
    withHub();
    // Takes the place of the accepting handler from withHub, before the state connects.
    hub->onInvoke("ChangeSocketStatus",
                  [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::fail("device busy"); });
    DashboardScreenState& s = loaded();
    ASSERT_TRUE(eventually([&] { return s.hubConnected(); }));
    shown.clear();
    runSync(s.toggleNow("A1", "1"));
    // A refusal from a hub that is up counts as a failure, not as being offline: nothing waits,
    // nothing is queued, and the user is told once.
    EXPECT_FALSE(s.isPending("A1", "1"));
    EXPECT_FALSE(socketOn(s, "A1"));
    EXPECT_EQ(shown, QStringList{"Failed to update socket"});
    EXPECT_EQ(runSync(ServiceRegistry::current().get<OfflineQueue>().length()), 0);
}

TEST_F(DashboardLive, AClosedScreenGetsNoNoticeWhenItsTimerWouldHaveFired)
{
    withHub();
    DashboardScreenState& s = loaded();
    ASSERT_TRUE(eventually([&] { return s.hubConnected(); }));
    runSync(s.toggleNow("A1", "1"));
    ASSERT_TRUE(s.isPending("A1", "1"));
    shown.clear();
    // Destroys the state with its wait still running; `s` refers to it and must not be used from
    // here on.
    st.reset();
    // Well past the 3000 ms at which the notice would have appeared.
    clock.advance(5000);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(DashboardLive, WithTheCloudDownAPlugOnTheLanSwitchesAtOnce)
{
    FakeLanDevice second;
    second.setKey("K1", kKey);
    // Each plug has a fake device at its own address, so the requests show which one was reached.
    // B2 is listed as offline, yet its device answers.
    plugs = Json::array({plugRow("A1", true, lan.host()), plugRow("B2", false, second.host())});
    DashboardScreenState& s = loaded();
    cloudDown();
    struct Case {
        const char* plug;
        FakeLanDevice* device;
        QStringList notices;
    };
    const Case cases[] = {
        {"A1", &lan, {}},
        // Said before the route is known, so also when the LAN then takes it.
        {"B2", &second, {"Device is offline \u2014 command queued, applies when reconnected"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plug);
        shown.clear();
        runSync(s.toggleNow(c.plug, "1"));
        // The plug itself took the command, so the new state shows at once with no wait for a
        // report.
        EXPECT_TRUE(socketOn(s, c.plug));
        EXPECT_FALSE(s.isPending(c.plug, "1"));
        EXPECT_EQ(shown, c.notices);
        QList<LanRequest> posts;
        // Counts only the switch requests, as a plug may be sent "/ping" as well.
        for (const LanRequest& r : c.device->requests()) {
            if (r.path == "/status")
                posts << r;
        }
        ASSERT_EQ(posts.size(), 1);
        EXPECT_TRUE(posts[0].authorized);
        EXPECT_EQ(posts[0].json, (Json{{"deviceId", c.plug}, {"socketId", "1"}, {"status", true}}));
    }
    // Nothing stays queued, even for B2, whose notice spoke of a queued command.
    EXPECT_EQ(runSync(ServiceRegistry::current().get<OfflineQueue>().length()), 0);
}

TEST_F(DashboardLive, AQueuedCommandGoesOutOverMqttWhenItComesUp)
{
    DashboardScreenState& s = loaded();
    cloudDown();
    shown.clear();
    // The plug has no LAN address and the cloud is down, so the command is queued. The socket
    // shows the wanted state straight away, without waiting for a report.
    runSync(s.toggleNow("A1", "1"));
    EXPECT_TRUE(socketOn(s, "A1"));
    EXPECT_FALSE(s.isPending("A1", "1"));
    EXPECT_EQ(shown, QStringList{"Saved \u2014 will sync when back online"});
    // Without a channel a replay keeps the queue and says nothing.
    runSync(s.flushOfflineQueue());
    EXPECT_EQ(runSync(ServiceRegistry::current().get<OfflineQueue>().length()), 1);
    EXPECT_EQ(shown.size(), 1);

    // The network comes back before the broker starts, so the reload finds a reachable cloud and
    // can connect, which sets off the replay.
    reachable = true;
    net->set({NetworkType::Ethernet});
    runSync(ConnectivityController::instance().probeNow());
    withBroker();
    runSync(s.loadNow(), 30000);
    ASSERT_TRUE(waitUntil([&] { return shown.contains("Synced 1 offline change"); }, 20000));
    ASSERT_TRUE(broker->waitFor([](const Json& e) {
        return e.value("event", "") == "publish" && e.value("topic", "") == "casoru/u/u1/cmd/A1/socket";
    }));
    // Gives a second copy of the command time to reach the broker; without the pause, the count
    // below could be taken too early to see it.
    waitUntil([] { return false; }, 200);
    const auto sent = commandsPublished();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("topic", ""), "casoru/u/u1/cmd/A1/socket");
    EXPECT_EQ(Json::parse(sent[0].value("payload", "")),
              (Json{{"deviceId", "A1"}, {"socketId", "1"}, {"status", true}}));
    EXPECT_EQ(runSync(ServiceRegistry::current().get<OfflineQueue>().length()), 0);
}

TEST_F(DashboardLive, QueuedCommandsAreSentOnceWhenBothChannelsComeUp)
{
    plugs = Json::array({plugRow("A1", true), plugRow("B2", true)});
    DashboardScreenState& s = loaded();
    cloudDown();
    runSync(s.toggleNow("A1", "1"));
    runSync(s.toggleNow("B2", "1"));
    ASSERT_EQ(runSync(ServiceRegistry::current().get<OfflineQueue>().length()), 2);

    reachable = true;
    net->set({NetworkType::Ethernet});
    runSync(ConnectivityController::instance().probeNow());
    withHub();
    withBroker();
    // Drops the notices from queueing, so the counts at the end cover only the replay.
    shown.clear();
    runSync(s.loadNow(), 30000);
    ASSERT_TRUE(waitUntil([&] { return s.hubConnected() && s.mqttConnected(); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return shown.contains("Synced 2 offline changes"); }, 20000));
    // Let a second replay run to its end and the broker tell what it saw.
    waitUntil([] { return false; }, 500);
    // Adds up both channels for each plug, as either may carry the command. One copy over MQTT and
    // another over the hub would give 2 and fail.
    for (const char* plug : {"A1", "B2"}) {
        SCOPED_TRACE(plug);
        int n = 0;
        for (const Json& e : commandsPublished())
            n += e.value("topic", "") == "casoru/u/u1/cmd/" + std::string(plug) + "/socket" ? 1 : 0;
        // Looks for the plug's id anywhere in the arguments, so the check does not depend on their
        // layout.
        for (const auto& i : hub->invocations())
            n += i.arguments.dump().find(plug) != std::string::npos ? 1 : 0;
        EXPECT_EQ(n, 1);
    }
    EXPECT_EQ(runSync(ServiceRegistry::current().get<OfflineQueue>().length()), 0);
    // One notice for both commands; a replay split in two would have said "Synced 1 offline
    // change".
    EXPECT_EQ(shown.count("Synced 2 offline changes"), 1);
    EXPECT_FALSE(shown.contains("Synced 1 offline change"));
}

TEST_F(DashboardLive, BothChannelsDownRaiseTheLiveProblemAfterThreeSeconds)
{
    // Neither helper has run, so there is no hub and no broker to connect to.
    DashboardScreenState& s = loaded();
    EXPECT_FALSE(s.liveProblem());
    // A missing connection is no problem yet at 2999 ms; the flag goes up with the next
    // millisecond.
    clock.advance(2999);
    EXPECT_FALSE(s.liveProblem());
    clock.advance(1);
    EXPECT_TRUE(s.liveProblem());
    // A notice that the hub is up while its link is not changes nothing.
    s.onHubConnectionState(true);
    EXPECT_TRUE(s.liveProblem());
    EXPECT_FALSE(s.hubConnected());

    withHub();
    runSync(s.loadNow(), 30000);
    ASSERT_TRUE(eventually([&] { return s.hubConnected(); }));
    // The hub alone is enough to clear the flag; MQTT is still down here.
    EXPECT_FALSE(s.liveProblem());
    EXPECT_TRUE(ConnectivityController::instance().signalrConnected());
    // Set before the drop, so that attempts to reconnect fail and the hub stays down for the whole
    // three seconds.
    hub->failNegotiations(100);
    hub->drop();
    ASSERT_TRUE(eventually([&] { return !s.hubConnected(); }));
    clock.advance(3000);
    EXPECT_TRUE(s.liveProblem());
}

// A dashboard built while the broker link is already up (another screen
// opened it) hears no notice of it; it is live all the same, with the hub down.
TEST_F(DashboardLive, ABrokerLinkAlreadyUpCountsAsLiveWithTheHubDown)
{
    withBroker();
    // Opens the link before any dashboard state exists, so the state has to read the current
    // connection instead of waiting for a change.
    runSync(MqttService::instance().connect({}, {}, QStringLiteral("elsewhere"), {}, nullptr));
    ASSERT_TRUE(waitUntil([] { return MqttService::instance().isConnected(); }, 20000));
    DashboardScreenState& s = loaded();
    // Long enough for the flag to have gone up if the link were not counted.
    clock.advance(3000);
    EXPECT_TRUE(s.mqttConnected());
    EXPECT_FALSE(s.hubConnected());
    EXPECT_FALSE(s.liveProblem());
}

TEST_F(DashboardLive, OfflinePlugsThatAnswerTheirPingComeOnline)
{
    FakeLanDevice plain;  // firmware that answers a plain 200
    plain.setAnswer(LanAnswer::withStatus(200));
    FakeLanDevice onlinePlug;
    onlinePlug.setKey("K1", kKey);
    // Four cases: A1 offline with a signed answer, B2 offline with a plain one, C3 already online,
    // and D4 offline with an address that is not on the local network.
    plugs = Json::array({plugRow("A1", false, lan.host()), plugRow("B2", false, plain.host()),
                         plugRow("C3", true, onlinePlug.host()), plugRow("D4", false, "8.8.8.8")});
    DashboardScreenState& s = loaded();
    // The first ping comes 5000 ms after the load, on virtual time; at 4999 the plug has heard
    // nothing.
    clock.advance(4999);
    EXPECT_TRUE(lan.requests().isEmpty());
    clock.advance(1);
    ASSERT_TRUE(eventually([&] { return s.extensions()[0].isAlive; }));
    ASSERT_EQ(lan.requests().size(), 1);
    EXPECT_EQ(lan.requests()[0].method, "GET");
    EXPECT_EQ(lan.requests()[0].path, "/ping");
    EXPECT_TRUE(lan.requests()[0].authorized);

    // A plain 200 marks a plug reachable too; the next pass skips both.
    ASSERT_TRUE(eventually([&] { return s.extensions()[1].isAlive; }));
    // Runs the next pass directly. A1 and B2 are online by now, so their counts stay at one
    // request each.
    runSync(s.pingAllDevicesIfNeeded());
    EXPECT_EQ(lan.requests().size(), 1);
    EXPECT_EQ(plain.requests().size(), 1);
    // C3 was listed as online, so it was never pinged at all.
    EXPECT_TRUE(onlinePlug.requests().isEmpty());
    EXPECT_FALSE(s.extensions()[3].isAlive);
}

}  // namespace
