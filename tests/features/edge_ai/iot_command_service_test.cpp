// The voice command engine against the fake backend, its device hub and a
// real MQTT broker: the one-minute device cache on the virtual clock, the
// route each command takes and the sentence that tells it, and the list
// kept per account.
#include <gtest/gtest.h>

#include "app/features/edge_ai/domain/iot_command_service.h"
#include "app/platform/app_config.h"
#include "app/services/connectivity_controller.h"
#include "app/services/lan/lan_credentials.h"
#include "app/services/lan/lan_device_client.h"
#include "app/services/mqtt_service.h"
#include "app/shared/services/signalr_service.h"
#include "tests/features/edge_ai/voice_test_print.h"
#include "tests/shared/services/hub_fixture.h"
#include "tests/support/fake_network_monitor.h"
#include "tests/support/mqtt_broker_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// What a queued command answers. It comes with ok = true, because the command was accepted, but
// the words never claim that the lamp is on.
const QString kSaved = QStringLiteral("Saved \u2014 Desk lamp will turn on when you're back online.");

// One plug as the list route returns it. The alive flag matters to the tests below: a failed cloud
// send is queued for a plug that is offline and reported as failed for one that is alive.
Json plugRow(const char* id, const char* name, bool alive, Json sockets)
{
    return Json{{"deviceId", id}, {"deviceName", name}, {"isAlive", alive}, {"sockets", std::move(sockets)}};
}

// An empty name makes the socket go by its plug's name: the unnamed socket of "Desk lamp" is
// switched and listed as "Desk lamp".
Json socketRow(const char* id, const char* name, bool on)
{
    return Json{{"id", id}, {"name", name}, {"status", on}};
}

// Wires the real command engine to real routing, queue and MQTT classes; the backend, the device
// hub and the network monitor are fakes. MQTT stays unconnected unless a test calls connectMqtt().
class IotCommandServiceTest : public HubFixture {
protected:
    void SetUp() override
    {
        HubFixture::SetUp();
        plugs = Json::array({plugRow("D1", "Desk lamp", true, Json::array({socketRow("1", "", true)})),
                             plugRow("D2", "Heater", true, Json::array({socketRow("1", "Left", false)}))});
        // The handler reads plugs and plugsFail on each request, so a test can change them at any
        // time. The service sees the change only at its next fetch, which is why some tests force
        // a load after an edit.
        backend->route("GET", "/extension/getByUserId", [this](const RecordedRequest&) {
            if (plugsFail)
                return FakeResponse::json(500, Json{{"success", false}, {"message", "down"}});
            return FakeResponse::envelope(Json{{"extensions", plugs}});
        });
        // Reads hubRefuses per call as well, so the hub can be made to refuse without registering
        // a new handler.
        hub(SignalRService::kPath).onInvoke("ChangeSocketStatus", [this](const FakeSignalRHub::Invocation&) {
            return hubRefuses ? FakeSignalRHub::Reply::fail("refused") : FakeSignalRHub::Reply::value(true);
        });
        // The order follows the constructors: control needs connectivity, lan and queue, and voice
        // needs control and mqtt. TearDown resets them in the opposite order.
        credentials = std::make_unique<LanCredentials>();
        lan = std::make_unique<LanDeviceClient>(*credentials);
        connectivity = std::make_unique<ConnectivityController>();
        queue = std::make_unique<OfflineQueue>(AppDataCache::instance());
        control = std::make_unique<DeviceControl>(*connectivity, *lan, *queue);
        MqttService::Deps deps = MqttService::defaultDeps();
        // Only the network monitor is replaced; the other MQTT dependencies are the defaults.
        deps.network = &network;
        mqtt = std::make_unique<MqttService>(deps);
        voice = std::make_unique<IotCommandService>(*control, *mqtt);
    }

    void TearDown() override
    {
        // Goes first because it was built over control and mqtt, which have to outlive it.
        voice.reset();
        // Disconnects while the broker still runs. The null check matters because TearDown also
        // runs when SetUp stopped early on a fatal failure.
        if (mqtt)
            runSync(mqtt->disconnect());
        mqtt.reset();
        control.reset();
        queue.reset();
        connectivity.reset();
        lan.reset();
        credentials.reset();
        broker.stop();
        HubFixture::TearDown();
    }

    // A failed ASSERT in here leaves only this helper, not the test that called it. The broker is
    // started before its url is read, and the configuration is installed before connect() needs
    // it.
    void connectMqtt()
    {
        broker.setToken(QStringLiteral("U1"), QStringLiteral("tok-1"));
        ASSERT_TRUE(broker.start());
        AppConfig config = AppConfig::builtInDefaults();
        config.production.apiBaseUrl = backend->baseUrl();
        config.production.mqttUrl = broker.url();
        installAppConfig(config);
        // The callbacks do nothing, since the tests look at the broker's events and at the
        // service's own list.
        runSync(mqtt->connect([](const QString&, bool) {}, [](const QString&, const QString&, bool) {},
                              QStringLiteral("test")),
                20000);
        ASSERT_TRUE(mqtt->isConnected());
    }

    // The device hub cannot be reached for the rest of the test.
    void hubDown() { hub(SignalRService::kPath).failNegotiations(1000); }

    // Runs a sentence through the whole engine, loading the plug list if needed, and waits for the
    // spoken result.
    IotCommandResult say(const QString& text) { return runSync(voice->handleUtterance(text), 20000); }
    int plugFetches() const { return int(backend->requestsTo("GET", "/extension/getByUserId").size()); }
    // Counts only the socket command, so other calls made over the same connection do not matter.
    int hubCommands()
    {
        int n = 0;
        for (const auto& i : hub(SignalRService::kPath).invocations())
            n += i.target == QLatin1String("ChangeSocketStatus") ? 1 : 0;
        return n;
    }
    // Reads the service's own list, not the backend's rows. An unknown plug or socket gives
    // nullopt, which equals neither true nor false, so a missing entry cannot pass for a
    // switched-off one.
    std::optional<bool> cachedStatus(const QString& deviceId, const QString& socketId) const
    {
        for (const ExtensionModel& d : voice->devices())
            for (const SocketModel& s : d.sockets)
                if (d.deviceId == deviceId && s.id == socketId)
                    return s.status;
        return std::nullopt;
    }

    Json plugs;
    bool plugsFail = false;
    bool hubRefuses = false;
    MqttBrokerFixture broker;
    FakeNetworkMonitor network;
    std::unique_ptr<LanCredentials> credentials;
    std::unique_ptr<LanDeviceClient> lan;
    std::unique_ptr<ConnectivityController> connectivity;
    std::unique_ptr<OfflineQueue> queue;
    std::unique_ptr<DeviceControl> control;
    std::unique_ptr<MqttService> mqtt;
    std::unique_ptr<IotCommandService> voice;
};

TEST_F(IotCommandServiceTest, ACommandGoesOutOnTheCommandTopicOverMqtt)
{
    connectMqtt();
    // Drops the events of the connect, leaving those of the command.
    broker.clearEvents();
    EXPECT_EQ(say("turn off desk lamp"), (IotCommandResult{true, "Turned off Desk lamp."}));
    // The answer can be back before the broker has seen the message, so the test waits for it to
    // arrive. The topic carries both the account, U1, and the plug, D1.
    ASSERT_TRUE(broker.waitFor([](const Json& e) {
        return e.value("event", "") == "publish" && e.value("topic", "") == "casoru/u/U1/cmd/D1/socket";
    }));
    for (const Json& e : broker.eventsNamed("publish")) {
        if (e.value("topic", "") == "casoru/u/U1/cmd/D1/socket") {
            EXPECT_EQ(Json::parse(e.value("payload", "")),
                      (Json{{"deviceId", "D1"}, {"socketId", "1"}, {"status", false}}));
        }
    }
    // The plug started switched on, so false here comes from the command. With MQTT up, the hub
    // gets nothing.
    EXPECT_EQ(cachedStatus("D1", "1"), false);
    EXPECT_EQ(hubCommands(), 0);
    // The status question reads the state the command left.
    EXPECT_EQ(say("is the desk lamp on"), (IotCommandResult{true, "Desk lamp: 0 of 1 socket on."}));
}

TEST_F(IotCommandServiceTest, TheOwnHubCarriesTheCommandWhenMqttIsDown)
{
    // No connectMqtt() here, so the command goes over the hub. The words reach the socket named
    // "Left", and the answer uses the socket's name rather than the plug's.
    EXPECT_EQ(say("switch on the left heater"), (IotCommandResult{true, "Turned on Left."}));
    ASSERT_EQ(hubCommands(), 1);
    const auto& call = hub(SignalRService::kPath).invocations().back();
    // The hub method takes one argument, a string that itself holds JSON, so it is parsed again
    // before the comparison.
    EXPECT_EQ(Json::parse(call.arguments.at(0).get<std::string>()),
              (Json{{"deviceId", "D2"}, {"socketId", "1"}, {"status", true}}));
    EXPECT_TRUE(voice->hub()->isConnected());
    EXPECT_EQ(runSync(queue->length()), 0);
}

TEST_F(IotCommandServiceTest, WithTheCloudAndTheLanDownTheCommandIsSavedAndShownAtOnce)
{
    hubDown();
    // Changed before the first sentence, which is the one that fetches the list. The socket starts
    // off, so the true read below can come only from the saved command.
    plugs[0]["isAlive"] = false;
    plugs[0]["sockets"][0]["status"] = false;
    EXPECT_EQ(say("turn on desk lamp"), (IotCommandResult{true, kSaved}));
    EXPECT_EQ(cachedStatus("D1", "1"), true);
    const QList<QueuedToggle> items = runSync(queue->items());
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].deviceId, "D1");
    EXPECT_TRUE(items[0].status);
}

TEST_F(IotCommandServiceTest, ACloudSendThatFailsIsNeverToldAsDone)
{
    hubRefuses = true;
    // The plug is offline: the router falls back to the cloud, which refuses,
    // so the command waits in the queue.
    plugs[0]["isAlive"] = false;
    EXPECT_EQ(say("turn on desk lamp"), (IotCommandResult{true, kSaved}));
    EXPECT_EQ(runSync(queue->length()), 1);
    // A live plug whose cloud send fails: the command failed, the state stays.
    plugs[0]["isAlive"] = true;
    // The list just loaded is less than a minute old and still says the plug is offline, so the
    // change has to be fetched by force.
    runSync(voice->loadDevices(true));
    // For a live plug the failure is told and the cached state is not touched: it remains true
    // although the sentence asked for off.
    EXPECT_EQ(say("turn off desk lamp"), (IotCommandResult{false, "That command failed. Please try again."}));
    EXPECT_EQ(cachedStatus("D1", "1"), true);
}

TEST_F(IotCommandServiceTest, ThePlugListIsFetchedAtMostOnceAMinute)
{
    EXPECT_TRUE(say("turn on the left heater").ok);
    // At 59 seconds the list still counts as fresh; one more second makes it 60 and the next
    // command fetches again. The limit itself is already too old.
    clock.advance(59'000);
    EXPECT_TRUE(say("turn off the left heater").ok);
    EXPECT_EQ(plugFetches(), 1);
    clock.advance(1'000);
    EXPECT_TRUE(say("turn on the left heater").ok);
    EXPECT_EQ(plugFetches(), 2);
    // A forced load always fetches.
    runSync(voice->loadDevices(true));
    EXPECT_EQ(plugFetches(), 3);
    // A refresh that fails keeps the list and its time, and answers go on
    // using it, with the state the last command left.
    EXPECT_TRUE(say("turn on the left heater").ok);
    // The last command left the heater on, while the backend's row still says off. The answer "1
    // of 1" therefore shows that the old list was used.
    plugsFail = true;
    clock.advance(61'000);
    EXPECT_EQ(say("is the heater on"), (IotCommandResult{true, "Heater: 1 of 1 socket on."}));
    EXPECT_EQ(plugFetches(), 4);
    EXPECT_EQ(say("what can I control"), (IotCommandResult{true, "You can control: Desk lamp, Left."}));
    // The failed fetch did not renew the list's time, so the next sentence tries again without the
    // clock moving.
    EXPECT_EQ(plugFetches(), 5);
}

TEST_F(IotCommandServiceTest, AnEmptyListIsFetchedOnEveryCommand)
{
    // An empty list is not kept for the minute: the clock stands still, yet three calls make three
    // fetches. A plug added meanwhile is thus found by the next command.
    plugs = Json::array();
    const IotCommandResult none{false, "I could not find any devices on your account."};
    EXPECT_EQ(say("turn on the lamp"), none);
    EXPECT_EQ(say("turn on the lamp"), none);
    EXPECT_EQ(runSync(voice->statusByName("lamp")), none);
    EXPECT_EQ(plugFetches(), 3);
    // A blank sentence loads nothing.
    EXPECT_EQ(say("   "), (IotCommandResult{false, "I did not catch that."}));
    EXPECT_EQ(plugFetches(), 3);
}

TEST_F(IotCommandServiceTest, AnotherAccountNeverHearsThePreviousAccountsPlugs)
{
    // Sends a command first so that the first account has both a loaded list and an open hub
    // connection to lose.
    EXPECT_TRUE(say("turn on the left heater").ok);
    ASSERT_NE(voice->hub(), nullptr);
    ASSERT_EQ(hub(SignalRService::kPath).connectedCount(), 1);
    plugs = Json::array({plugRow("E1", "Kettle", true, Json::array({socketRow("1", "", false)}))});
    signIn(QStringLiteral("U2"), QStringLiteral("tok-2"), QStringLiteral("refresh-2"));
    // The two checks right after this do not wait, so the change of account drops the list and the
    // hub at once, before any new command.
    AccountStore::activeChanged().setValue(QStringLiteral("U2"));
    EXPECT_TRUE(voice->devices().isEmpty());
    EXPECT_EQ(voice->hub(), nullptr);
    EXPECT_EQ(say("what can I control"), (IotCommandResult{true, "You can control: Kettle."}));
    const auto fetches = backend->requestsTo("GET", "/extension/getByUserId");
    ASSERT_EQ(fetches.size(), 2);
    // The second fetch asks for the new account's plugs, not for those of the account that loaded
    // the list first.
    EXPECT_EQ(fetches.back().query.queryItemValue("userId"), "U2");
    // The previous account's hub connection is closed.
    EXPECT_TRUE(waitUntil([&] { return hub(SignalRService::kPath).connectedCount() == 0; }));

    // Signed out: the list is not answered from.
    runSync(api_deps::clearSession());
    // The route would still serve the kettle, so this answer comes from the missing session and
    // not from an empty backend.
    EXPECT_EQ(say("turn on the kettle"), (IotCommandResult{false, "I could not find any devices on your account."}));
    EXPECT_EQ(voice->ownerUserId(), "");
}

TEST_F(IotCommandServiceTest, WholePlugsAndEverySocket)
{
    // A plug with two unnamed sockets, one that is offline and one with no sockets at all.
    plugs = Json::array({plugRow("D1", "Desk", true, Json::array({socketRow("1", "", true), socketRow("2", "", true)})),
                         plugRow("D3", "Kettle", false, Json::array({socketRow("1", "", true)})),
                         plugRow("D4", "Garage", true, Json::array())});
    // The first socket's cloud send fails, the second goes: the plug is told
    // as switched. The cloud never takes the offline kettle's commands.
    int calls = 0;
    // Takes the place of the handler from SetUp. The counter goes up on each call, so only the
    // very first command, for the desk's first socket, is refused as "busy"; the kettle's are
    // refused every time.
    hub(SignalRService::kPath).onInvoke("ChangeSocketStatus", [&](const FakeSignalRHub::Invocation& i) {
        const Json command = Json::parse(i.arguments.at(0).get<std::string>());
        if (++calls == 1 || command.value("deviceId", "") == "D3")
            return FakeSignalRHub::Reply::fail("busy");
        return FakeSignalRHub::Reply::value(true);
    });
    // One of two sockets went through, and that is enough to report the plug as switched. The
    // cached states stay exact per socket: the refused one is still on.
    EXPECT_EQ(say("turn off the desk"), (IotCommandResult{true, "Turned off Desk."}));
    EXPECT_EQ(cachedStatus("D1", "1"), true);
    EXPECT_EQ(cachedStatus("D1", "2"), false);
    EXPECT_EQ(say("turn on the garage"), (IotCommandResult{false, "Garage has no sockets to control."}));
    // Everything: one plug over the cloud, the offline one queued.
    EXPECT_EQ(say("Turn everything off"), (IotCommandResult{true, "Turned off all devices."}));
    EXPECT_EQ(cachedStatus("D3", "1"), false);
    // One entry, the kettle's only socket. At least one plug went over the cloud, so the sentence
    // says "Turned off" and not "Saved".
    EXPECT_EQ(runSync(queue->length()), 1);
    // The words for everything are found despite capitals and blanks around them.
    EXPECT_EQ(runSync(voice->controlByName(" All ", true)).spoken, "Turned on all devices.");
    EXPECT_EQ(runSync(voice->controlByName("everything", false)).spoken, "Turned off all devices.");
    EXPECT_EQ(runSync(voice->controlByName("toaster", true)),
              (IotCommandResult{false, "I could not find a device matching that name."}));
    EXPECT_EQ(say("the kettle please"),
              (IotCommandResult{false, "Say turn on or turn off, followed by the device name."}));
    EXPECT_EQ(say("turn on the toaster"),
              (IotCommandResult{false, "I could not find that device. Say \"what can I control\" to hear the list."}));
    // One entry per socket, so the desk with two unnamed sockets is named twice and the garage,
    // which has none, is left out.
    EXPECT_EQ(voice->describeDevices(), "You can control: Desk, Desk, Kettle.");
}

TEST_F(IotCommandServiceTest, WithEverythingOfflineAllCommandsAreSavedAndAPlugWithoutSocketsIsNoTarget)
{
    hubDown();
    plugs = Json::array({plugRow("D1", "Desk lamp", false, Json::array({socketRow("1", "", false)})),
                         plugRow("D2", "Heater", false, Json::array({socketRow("1", "", false)}))});
    // Only when every command had to be queued does the answer for all devices speak of saving.
    EXPECT_EQ(say("switch off all devices"),
              (IotCommandResult{true, "Saved \u2014 all devices will turn off when you're back online."}));
    EXPECT_EQ(say("turn on the heater"),
              (IotCommandResult{true, "Saved \u2014 Heater will turn on when you're back online."}));

    plugs = Json::array({plugRow("D4", "Garage", true, Json::array())});
    // The earlier list is still fresh, so the new rows have to be fetched by force.
    runSync(voice->loadDevices(true));
    // A plug without sockets gives a different answer from an empty account: devices exist, but
    // there is nothing to switch.
    EXPECT_EQ(say("turn on everything"), (IotCommandResult{false, "You have no controllable sockets."}));
    EXPECT_EQ(voice->describeDevices(), "You have devices but no controllable sockets yet.");
}

}  // namespace
