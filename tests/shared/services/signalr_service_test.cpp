// The device telemetry hub client against the fake hub over TLS on loopback:
// event decoding, socket commands, the start with one refresh and retry,
// reuse of a live connection, disposal and the account-switch teardown.

#include "app/shared/services/signalr_service.h"

#include <memory>

#include "tests/shared/services/hub_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

using Hub = FakeSignalRHub;

QString yes(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

QString opt(const std::optional<double>& v)
{
    return v ? QString::number(*v) : QStringLiteral("-");
}

// Every callback writes one line, so a table can compare what arrived.
struct Recorder {
    QStringList lines;

    AliveCallback alive()
    {
        return [this](const QString& id, bool on) { lines << "alive " + id + " " + yes(on); };
    }
    SocketCallback socket()
    {
        return
            [this](const QString& id, const QString& s, bool on) { lines << "socket " + id + " " + s + " " + yes(on); };
    }
    DeviceEventCallbacks all()
    {
        DeviceEventCallbacks c;
        c.onConnectionState = [this](bool up) { lines << "state " + yes(up); };
        c.onTemperature = [this](const QString& id, std::optional<double> t, std::optional<double> h) {
            lines << "temperature " + id + " " + opt(t) + " " + opt(h);
        };
        c.onTemperatureAlive = [this](const QString& id, bool on) {
            lines << "temperatureAlive " + id + " " + yes(on);
        };
        c.onDetectorReading = [this](const QString& kind, const QString& id, const Json& r) {
            lines << "detectorReading " + kind + " " + id + " " + QString::fromStdString(r.dump());
        };
        c.onDetectorAlive = [this](const QString& kind, const QString& id, bool on) {
            lines << "detectorAlive " + kind + " " + id + " " + yes(on);
        };
        c.onCoverReading = [this](const QString& kind, const QString& id, const Json& r) {
            lines << "coverReading " + kind + " " + id + " " + QString::fromStdString(r.dump());
        };
        c.onCoverAlive = [this](const QString& kind, const QString& id, bool on) {
            lines << "coverAlive " + kind + " " + id + " " + yes(on);
        };
        c.onVoiceHub = [this](const QString& id, const Json& r) {
            lines << "voiceHub " + id + " " + QString::fromStdString(r.dump());
        };
        c.onVoiceHubAlive = [this](const QString& id, bool on) { lines << "voiceHubAlive " + id + " " + yes(on); };
        c.onCameraFrame = [this](const QString& id, const QString& frame, const QString& format, const QString& ts) {
            lines << "cameraFrame " + id + " " + frame + " " + format + " " + ts;
        };
        c.onCameraAlive = [this](const QString& id, bool on) { lines << "cameraAlive " + id + " " + yes(on); };
        c.onIrLearned = [this](const QString& id, const QString& protocol, const QString& data, int nbits,
                               std::optional<qint64> ts) {
            lines << QStringLiteral("irLearned %1 %2 %3 %4 %5")
                         .arg(id, protocol, data)
                         .arg(nbits)
                         .arg(ts ? QString::number(*ts) : QStringLiteral("-"));
        };
        c.onIrAck = [this](const QString& id, bool ok) { lines << "irAck " + id + " " + yes(ok); };
        return c;
    }
};

class SignalRServiceTest : public HubFixture {
protected:
    void TearDown() override
    {
        clients.clear();
        HubFixture::TearDown();
    }

    Hub& device() { return hub(QStringLiteral("/SignalRConnectionHub")); }

    SignalRService* newClient()
    {
        clients.push_back(std::unique_ptr<SignalRService>(SignalRService::create()));
        return clients.back().get();
    }

    // A client connected with every callback of rec.
    SignalRService* connected(Recorder& rec)
    {
        SignalRService* client = newClient();
        runSync(client->connect(rec.alive(), rec.socket(), rec.all()));
        EXPECT_TRUE(client->isConnected());
        EXPECT_TRUE(waitUntil([&] { return device().connectedCount() >= 1; }));
        return client;
    }

    // What one event brings: pushed, then a marker that arrives behind it on
    // the same socket, so an event that delivers nothing is seen to do so.
    QStringList deliveredBy(Recorder& rec, const QString& event, const Json& arguments)
    {
        rec.lines.clear();
        device().invokeClient(event, arguments);
        device().invokeClient("updateExtensionAliveStatusInfo", Json::array({{{"deviceId", "marker"}}}));
        EXPECT_TRUE(waitUntil([&] { return !rec.lines.isEmpty() && rec.lines.last() == "alive marker 0"; }));
        QStringList out = rec.lines;
        out.removeLast();
        return out;
    }

    std::vector<std::unique_ptr<SignalRService>> clients;
};

struct EventCase {
    const char* event;
    Json arguments;
    QStringList expected;
};

Json one(const Json& argument)
{
    return Json::array({argument});
}

Json asText(const Json& object)
{
    return Json::array({object.dump()});
}

TEST_F(SignalRServiceTest, EachEventReachesItsCallbackWithItsArguments)
{
    Recorder rec;
    connected(rec);
    const Json flame = {{"flameDetectorId", "F1"}, {"level", 3}};
    const Json garage = {{"garageDoorId", "G"}, {"position", 40}};
    const std::vector<EventCase> cases = {
        {"updateExtensionAliveStatusInfo", one({{"deviceId", "P1"}, {"status", true}}), {"alive P1 1"}},
        {"updateExtensionAliveStatusInfo", asText({{"deviceId", "P1"}, {"status", true}}), {"alive P1 1"}},
        {"updateExtensionAliveStatusInfo", one({{"DeviceId", "P1"}, {"Status", "true"}}), {"alive P1 0"}},
        {"updateExtensionAliveStatusInfo", one(Json::object()), {"alive  0"}},
        {"updateSocketStatusInfo", one({{"deviceId", "P1"}, {"socketId", 2}, {"status", true}}), {"socket P1 2 1"}},
        {"updateSocketStatusRequest", one({{"DeviceId", "P1"}, {"Id", "3"}, {"status", false}}), {"socket P1 3 0"}},
        {"updateTemperatureReading",
         one({{"deviceId", "T1"}, {"temperatureC", 21.5}, {"humidityPercent", 40}}),
         {"temperature T1 21.5 40"}},
        {"updateTemperatureReading", one({{"temperatureC", "21.5"}}), {"temperature  - -"}},
        {"updateTemperatureAliveStatusInfo", one({{"status", true}}), {}},
        {"updateTemperatureAliveStatusInfo", one({{"deviceId", "T1"}, {"status", true}}), {"temperatureAlive T1 1"}},
        {"updateFlameDetectorReading",
         asText(flame),
         {"detectorReading flame F1 " + QString::fromStdString(flame.dump())}},
        {"updateHubReading", one({{"hubId", "H"}}), {R"(detectorReading hub H {"hubId":"H"})"}},
        {"updateWaterFlowReading",
         one({{"waterFlowId", "X"}, {"deviceId", "W"}}),
         {R"(detectorReading waterFlow W {"waterFlowId":"X","deviceId":"W"})"}},
        {"updateGasDetectorReading", one({{"flameDetectorId", "F1"}}), {}},
        {"updateLivestockCollarAliveStatusInfo",
         one({{"deviceId", "L"}, {"status", true}}),
         {"detectorAlive livestockCollar L 1"}},
        {"updateSmokeDetectorAliveStatusInfo", one({{"status", true}}), {}},
        {"updateGarageDoorReading",
         one(garage),
         {"coverReading garageDoor G " + QString::fromStdString(garage.dump())}},
        {"updateBlindAliveStatusInfo", one({{"DeviceId", "B"}, {"status", true}}), {"coverAlive blind B 1"}},
        {"updateVoiceHubReading", one({{"voiceHubId", "V"}}), {R"(voiceHub V {"voiceHubId":"V"})"}},
        {"updateVoiceHubAliveStatusInfo", one({{"deviceId", "V"}, {"status", false}}), {"voiceHubAlive V 0"}},
        {"updateCameraFrame",
         one({{"cameraId", "C"}, {"frameData", "AAA"}, {"timestamp", "t1"}}),
         {"cameraFrame C AAA jpeg t1"}},
        {"updateCameraFrame", one({{"cameraId", "C"}, {"format", "png"}}), {}},
        {"updateCameraFrame",
         one({{"deviceId", "C2"}, {"frameData", "B"}, {"format", "png"}}),
         {"cameraFrame C2 B png "}},
        {"updateCameraHeartbeat", one({{"cameraId", "C"}, {"status", false}}), {"cameraAlive C 0"}},
        {"updateCameraAliveStatusInfo", one({{"cameraId", "C"}, {"status", true}}), {"cameraAlive C 1"}},
        {"updateCameraAliveStatusInfo", one({{"status", true}}), {}},
        {"irLearned",
         one({{"deviceId", "IR"}, {"protocol", "NEC"}, {"data", "0xFF"}, {"nbits", "12"}, {"ts", "x"}}),
         {"irLearned IR NEC 0xFF 12 -"}},
        {"irLearned",
         one({{"deviceId", "IR"}, {"dataHex", "AB"}, {"nbits", "x"}, {"ts", 1700000000.9}}),
         {"irLearned IR  AB 0 1700000000"}},
        {"irLearned", one({{"deviceId", "IR"}, {"nbits", 32.7}, {"ts", "42"}}), {"irLearned IR   32 42"}},
        {"updateIrAck", one({{"deviceId", "IR"}, {"ok", true}}), {"irAck IR 1"}},
        {"updateIrAck", one({{"deviceId", "IR"}, {"ok", "true"}}), {"irAck IR 0"}},
        {"updateUsageReading", one({{"deviceId", "P1"}, {"watts", 4}}), {}},
        // Only the first argument counts, and only when it is an object.
        {"updateExtensionAliveStatusInfo", Json::array({5, {{"deviceId", "P1"}}}), {}},
        {"updateExtensionAliveStatusInfo", Json::array({"not json"}), {}},
        {"updateExtensionAliveStatusInfo", Json::array(), {}},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(std::string(c.event) + " " + c.arguments.dump());
        EXPECT_EQ(deliveredBy(rec, c.event, c.arguments), c.expected);
    }
}

TEST_F(SignalRServiceTest, EverySensorAndCoverFamilyHasItsKindKey)
{
    Recorder rec;
    connected(rec);
    const std::vector<std::pair<QString, QString>> families = {
        {"Irrigation", "irrigation"},
        {"WallSwitch", "wallSwitch"},
        {"ProbeThermometer", "probeThermometer"},
        {"SceneButton", "sceneButton"},
        {"Dimmer", "dimmer"},
        {"AirQuality", "airQuality"},
        {"GardenTap", "gardenTap"},
        {"DinRelay", "dinRelay"},
        {"PresenceSensor", "presenceSensor"},
        {"SmartBulb", "smartBulb"},
        {"EinkDisplay", "einkDisplay"},
        {"GpsTracker", "gpsTracker"},
        {"CarController", "carController"},
        {"PlantWatering", "plantWatering"},
        {"AgriWeather", "agriWeather"},
        {"SoilProbe", "soilProbe"},
        {"MultiZoneIrrigation", "multiZoneIrrigation"},
        {"GreenhouseClimate", "greenhouseClimate"},
        {"WaterTankLevel", "waterTankLevel"},
        {"FrostAlarm", "frostAlarm"},
        {"Fertigation", "fertigation"},
        {"LoraGateway", "loraGateway"},
        {"SiloMonitor", "siloMonitor"},
        {"GasDetector", "gas"},
        {"SmokeDetector", "smoke"},
    };
    for (const auto& [hubName, kind] : families) {
        SCOPED_TRACE(hubName.toStdString());
        const Json reading = {{(QString(hubName).replace(0, 1, hubName.left(1).toLower()) + "Id").toStdString(), "X"}};
        EXPECT_EQ(deliveredBy(rec, "update" + hubName + "Reading", one(reading)),
                  QStringList{"detectorReading " + kind + " X " + QString::fromStdString(reading.dump())});
        EXPECT_EQ(deliveredBy(rec, "update" + hubName + "AliveStatusInfo", one({{"deviceId", "X"}, {"status", true}})),
                  QStringList{"detectorAlive " + kind + " X 1"});
    }
    for (const auto& [hubName, kind] : std::vector<std::pair<QString, QString>>{
             {"Curtain", "curtain"}, {"Window", "window"}, {"DoorRail", "doorRail"}}) {
        SCOPED_TRACE(hubName.toStdString());
        const Json reading = {{(kind + "Id").toStdString(), "K"}};
        EXPECT_EQ(deliveredBy(rec, "update" + hubName + "Reading", one(reading)),
                  QStringList{"coverReading " + kind + " K " + QString::fromStdString(reading.dump())});
        EXPECT_EQ(deliveredBy(rec, "update" + hubName + "AliveStatusInfo", one({{"deviceId", "K"}})),
                  QStringList{"coverAlive " + kind + " K 0"});
    }
}

TEST_F(SignalRServiceTest, InvocationsSendOneJsonTextArgumentAndWaitForTheHub)
{
    Recorder rec;
    SignalRService* client = connected(rec);
    for (const char* method :
         {"ChangeSocketStatus", "RestartDeviceRequest", "IRListenStart", "IRListenStop", "UpdateSocketRequest"})
        device().onInvoke(method, [](const Hub::Invocation&) { return Hub::Reply::none(); });

    runSync(client->changeSocketStatus("D", "2", true));
    runSync(client->restartDeviceRequest("D"));
    runSync(client->irListenStart("IR1"));
    runSync(client->irListenStop("IR1"));
    const Json edit = {
        {"deviceId", "D"}, {"socketId", "2"}, {"socketName", "Lamp"}, {"icon", "lamp-table"}, {"status", false}};
    runSync(client->updateSocketRequest(edit));

    const QList<Hub::Invocation>& sent = device().invocations();
    ASSERT_EQ(sent.size(), 5);
    const std::vector<std::pair<QString, std::string>> expected = {
        {"ChangeSocketStatus", R"({"deviceId":"D","socketId":"2","status":true})"},
        {"RestartDeviceRequest", R"({"deviceId":"D"})"},
        {"IRListenStart", R"({"deviceId":"IR1"})"},
        {"IRListenStop", R"({"deviceId":"IR1"})"},
        {"UpdateSocketRequest", edit.dump()},
    };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(sent[i].target, expected[i].first);
        EXPECT_EQ(sent[i].arguments, Json::array({expected[i].second}));
        EXPECT_FALSE(sent[i].invocationId.isEmpty()) << "sent without waiting for a completion";
    }
}

TEST_F(SignalRServiceTest, AHubErrorReachesTheCallerAndANeverConnectedClientSendsNothing)
{
    device().onInvoke("ChangeSocketStatus", [](const Hub::Invocation&) { return Hub::Reply::fail("Device offline"); });
    SignalRService* idle = newClient();
    runSync(idle->changeSocketStatus("D", "2", true));
    runSync(idle->restartDeviceRequest("D"));
    EXPECT_TRUE(device().invocations().isEmpty());
    EXPECT_EQ(device().negotiateCount(), 0);

    Recorder rec;
    SignalRService* client = connected(rec);
    try {
        runSync(client->changeSocketStatus("D", "2", false));
        ADD_FAILURE() << "the hub's error did not reach the caller";
    } catch (const SignalRHubError& e) {
        EXPECT_STREQ(e.what(), "Device offline");
    }
}

TEST_F(SignalRServiceTest, AFailedStartRefreshesOnceAndTriesAgain)
{
    refreshAnswers("tok-2");
    device().failNegotiations(1, 500);
    Recorder rec;
    SignalRService* client = newClient();
    runSync(client->connect(rec.alive(), rec.socket(), rec.all()));

    EXPECT_TRUE(client->isConnected());
    EXPECT_EQ(refreshes(), 1);
    EXPECT_EQ(rec.lines, QStringList{"state 1"});
    EXPECT_EQ(device().negotiateCount(), 2);
    // The retry carried the renewed token.
    ASSERT_GE(device().tokens().size(), 2);
    EXPECT_EQ(device().tokens().at(0), "tok-1");
    EXPECT_EQ(device().tokens().at(1), "tok-2");
    const std::vector<Json> up = crumbs("signalr.connected");
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0]["hub"], "device");
    EXPECT_EQ(SignalRService::liveCount(), 1);
}

TEST_F(SignalRServiceTest, ASecondFailureLeavesTheClientIdleAndSaysNo)
{
    refreshAnswers("tok-2");
    device().failNegotiations(2, 503);
    Recorder rec;
    SignalRService* client = newClient();
    runSync(client->connect(rec.alive(), rec.socket(), rec.all()));

    EXPECT_FALSE(client->isConnected());
    EXPECT_EQ(rec.lines, QStringList{"state 0"});
    EXPECT_EQ(device().negotiateCount(), 2);
    EXPECT_TRUE(crumbs("signalr.connected").empty());
    runSync(client->changeSocketStatus("D", "1", true));
    EXPECT_TRUE(device().invocations().isEmpty());
}

TEST_F(SignalRServiceTest, AnExpiredTokenIsRefreshedBeforeTheFirstStart)
{
    signIn("U1", "stale", "refresh-1", -60 * 1000);
    refreshAnswers("tok-2");
    Recorder rec;
    connected(rec);
    EXPECT_EQ(refreshes(), 1);
    EXPECT_EQ(device().negotiateCount(), 1);
    EXPECT_EQ(device().tokens().at(0), "tok-2");
}

TEST_F(SignalRServiceTest, WithoutASignedInUserNothingConnectsAndNobodyIsTold)
{
    runSync(AuthStorage::clear());
    Recorder rec;
    SignalRService* client = newClient();
    runSync(client->connect(rec.alive(), rec.socket(), rec.all()));
    settle();
    EXPECT_FALSE(client->isConnected());
    EXPECT_TRUE(rec.lines.isEmpty());
    EXPECT_EQ(device().negotiateCount(), 0);
}

TEST_F(SignalRServiceTest, TheUserIdIsOneQueryValueAndTheTokenStaysOutOfTheAddress)
{
    signIn("a+b&c=d", "tok-x", "refresh-1");
    Recorder rec;
    connected(rec);
    const QList<Hub::Client> at = device().clients();
    ASSERT_EQ(at.size(), 1);
    EXPECT_EQ(at[0].query.queryItemValue("userId", QUrl::FullyDecoded), "a+b&c=d");
    EXPECT_FALSE(at[0].query.hasQueryItem("c"));
    EXPECT_EQ(at[0].token, "tok-x");
    for (const RecordedRequest& r : backend->requests())
        EXPECT_FALSE(r.rawPath.contains("tok-x")) << r.rawPath.toStdString();
}

TEST_F(SignalRServiceTest, ASecondConnectKeepsTheLiveConnectionAndTakesTheNewCallbacks)
{
    Recorder first, second;
    SignalRService* client = connected(first);
    runSync(client->connect(second.alive(), second.socket(), second.all()));
    EXPECT_EQ(second.lines, QStringList{"state 1"});
    EXPECT_EQ(device().negotiateCount(), 1);
    EXPECT_EQ(device().connectedCount(), 1);

    first.lines.clear();
    second.lines.clear();
    device().invokeClient("updateExtensionAliveStatusInfo", one({{"deviceId", "P1"}, {"status", true}}));
    ASSERT_TRUE(waitUntil([&] { return !second.lines.isEmpty(); }));
    settle();
    EXPECT_EQ(second.lines, QStringList{"alive P1 1"});
    EXPECT_TRUE(first.lines.isEmpty());
}

TEST_F(SignalRServiceTest, OverlappingConnectsShareOneAttempt)
{
    Recorder rec;
    SignalRService* client = newClient();
    bool firstDone = false, secondDone = false;
    spawnGuarded([&]() -> QCoro::Task<> {
        co_await client->connect(rec.alive(), rec.socket(), rec.all());
        firstDone = true;
    });
    spawnGuarded([&]() -> QCoro::Task<> {
        co_await client->connect(rec.alive(), rec.socket(), rec.all());
        secondDone = true;
    });
    ASSERT_TRUE(waitUntil([&] { return firstDone && secondDone; }));
    EXPECT_TRUE(client->isConnected());
    EXPECT_EQ(device().negotiateCount(), 1);
    EXPECT_EQ(device().connectedCount(), 1);
}

TEST_F(SignalRServiceTest, ALostLinkIsReportedAndItsReturnToo)
{
    Recorder rec;
    connected(rec);
    rec.lines.clear();
    device().drop();
    ASSERT_TRUE(waitUntil([&] { return rec.lines == QStringList{"state 0"}; }));
    ASSERT_EQ(crumbs("signalr.disconnected").size(), 1u);
    EXPECT_EQ(crumbs("signalr.disconnected")[0]["reason"], "reconnecting");
    clock.runDue();
    ASSERT_TRUE(waitUntil([&] { return rec.lines.size() == 2; }));
    EXPECT_EQ(rec.lines.last(), "state 1");
    EXPECT_EQ(crumbs("signalr.connected").size(), 2u);
}

TEST_F(SignalRServiceTest, ADisposedClientStopsItsSocketAndHearsNothingMore)
{
    Recorder rec;
    SignalRService* client = connected(rec);
    rec.lines.clear();
    runSync(client->dispose());
    EXPECT_FALSE(client->isConnected());
    EXPECT_EQ(SignalRService::liveCount(), 0);
    EXPECT_TRUE(waitUntil([&] { return device().closesReceived() == 1 && device().connectedCount() == 0; }));
    EXPECT_TRUE(rec.lines.isEmpty());
    const std::vector<Json> down = crumbs("signalr.disconnected");
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0]["reason"], "closed");
}

TEST_F(SignalRServiceTest, DisposingDuringTheStartCancelsIt)
{
    device().setHandshake(Hub::Handshake::Silent);
    Recorder rec;
    SignalRService* client = newClient();
    bool done = false;
    spawnGuarded([&]() -> QCoro::Task<> {
        co_await client->connect(rec.alive(), rec.socket(), rec.all());
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return device().upgradeCount() == 1; }));
    runSync(client->dispose());
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(client->isConnected());
    EXPECT_TRUE(rec.lines.isEmpty());
    EXPECT_EQ(refreshes(), 0);
}

TEST_F(SignalRServiceTest, DisconnectAllClosesEveryClientsSocketAtTheHub)
{
    Recorder a, b;
    connected(a);
    connected(b);
    ASSERT_TRUE(waitUntil([&] { return device().connectedCount() == 2; }));
    runSync(SignalRService::disconnectAll());
    EXPECT_EQ(SignalRService::liveCount(), 0);
    EXPECT_TRUE(waitUntil([&] { return device().connectedCount() == 0; }));
    EXPECT_EQ(device().closesReceived(), 2);
    for (const auto& c : clients)
        EXPECT_FALSE(c->isConnected());
}

TEST_F(SignalRServiceTest, AClientDestroyedWhileConnectingIsForgottenSafely)
{
    device().setHandshake(Hub::Handshake::Silent);
    Recorder rec;
    bool done = false;
    auto* client = SignalRService::create();
    spawnGuarded([&done, client, &rec]() -> QCoro::Task<> {
        co_await client->connect(rec.alive(), rec.socket(), rec.all());
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return device().upgradeCount() == 1; }));
    delete client;
    EXPECT_EQ(SignalRService::liveCount(), 0);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(rec.lines.isEmpty());
}

}  // namespace
