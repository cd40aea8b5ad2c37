// The MQTT device channel against a real broker (aedes over TLS WebSocket on
// loopback): the signed-in session, delivery to every handler set, socket
// commands, the broker's access rules, the back-off on the virtual clock and
// the network watch, the session check, and a disconnect before another
// account connects.

#include "app/services/mqtt_service.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

#include "app/core/open_work.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/app_config.h"
#include "app/services/mqtt_client.h"
#include "tests/services/mqtt_recorder.h"
#include "tests/shared/services/hub_fixture.h"
#include "tests/support/fake_network_monitor.h"
#include "tests/support/mqtt_broker_fixture.h"
#include "tests/support/test_ca.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The session comes from HubFixture; the tests start out signed in as U1. Time for the retries is
// the fixture's virtual clock, while the traffic with the broker is real, so tests advance the one
// and wait for the other.
class MqttServiceTest : public HubFixture {
protected:
    void SetUp() override
    {
        HubFixture::SetUp();
        broker.setToken(QStringLiteral("U1"), QStringLiteral("tok-1"));
        // The broker must be up before pointAtBroker() reads its address. A failed assertion here
        // makes gtest skip the test body but still run TearDown().
        ASSERT_TRUE(broker.start());
        pointAtBroker();
    }

    void TearDown() override
    {
        // The service goes first: it holds a pointer to network, and with the broker stopped
        // before it, it would see a lost connection and plan a retry in the middle of the
        // teardown.
        service.reset();
        probe.reset();
        broker.stop();
        HubFixture::TearDown();
    }

    // The address is copied into the config, so a test that changes the broker's address has to
    // call this again.
    void pointAtBroker()
    {
        AppConfig config = AppConfig::builtInDefaults();
        config.production.apiBaseUrl = backend->baseUrl();
        config.production.mqttUrl = broker.url();
        installAppConfig(config);
    }

    // Built on first use, so a test can install another config or change the session before the
    // service exists.
    MqttService& mqtt()
    {
        if (!service) {
            MqttService::Deps deps = MqttService::defaultDeps();
            // With the fake monitor, only a test's own network.set() can trigger an early retry,
            // never a change on the machine running the tests.
            deps.network = &network;
            service = std::make_unique<MqttService>(deps);
        }
        return *service;
    }

    // Registers rec under key and waits for the attempt to end, and for the
    // broker to hold the subscription when it connected.
    void connectAs(const QString& key, MqttRecorder& rec)
    {
        MqttDeviceHandlers h = rec.handlers(true);
        runSync(mqtt().connect(h.onAlive, h.onSocket, key, h.callbacks), 20000);
        // A refused attempt is no failure here, since some tests expect one; they check
        // isConnected() themselves. When it did connect, a message published before the
        // subscription stands would be lost, hence the wait.
        if (mqtt().isConnected()) {
            EXPECT_TRUE(subscribed());
        }
    }

    // Events already recorded count as well, which is why connecting a second set over the same
    // connection passes. After a reconnect an old subscription would match too, so clear the
    // events first.
    bool subscribed()
    {
        const std::string topic = "casoru/u/" + mqtt().userId().toStdString() + "/#";
        return broker.waitFor(
            [&](const Json& e) { return e.value("event", "") == "subscribe" && e.value("topic", "") == topic; });
    }

    QString dump() const
    {
        QString out;
        for (const Json& e : broker.events())
            out += QString::fromStdString(e.dump()) + "\n";
        return out;
    }

    // What a message from the broker brings, with a marker behind it on the
    // same subscription so that a message that delivers nothing is seen to.
    QStringList deliveredBy(MqttRecorder& rec, const QString& topic, const QByteArray& payload)
    {
        rec.lines.clear();
        EXPECT_TRUE(broker.publish(topic, payload));
        // The marker has no status, so it reads as off and arrives as "socket marker m 0". It goes
        // to the current user's tree and to every set, so other recorders collect it as well.
        EXPECT_TRUE(broker.publish("casoru/u/" + mqtt().userId() + "/device/marker/socketstate", R"({"id":"m"})"));
        EXPECT_TRUE(waitUntil([&] { return !rec.lines.isEmpty() && rec.lines.last() == "socket marker m 0"; }));
        QStringList out = rec.lines;
        if (!out.isEmpty())
            out.removeLast();
        return out;
    }

    // Runs until the service's attempt has failed and a retry waits.
    bool waitForRetry()
    {
        // The delay is -1 while no retry is planned.
        return waitUntil([&] { return mqtt().pendingRetryDelayMs() >= 0; }, 20000);
    }

    // A second client of the broker, signed in as userId.
    std::unique_ptr<MqttClient> openProbe(const QString& userId, const QString& token)
    {
        MqttClient::Options o;
        o.url = broker.url();
        // The id must differ from the service's: an MQTT broker drops the older connection when a
        // second client arrives with the same id.
        o.clientId = QStringLiteral("probe-") + userId;
        o.userName = userId;
        o.password = token;
        auto c = std::make_unique<MqttClient>(o);
        auto opening = c->open();
        QString error;
        bool done = false;
        // The references are parameters and not captures, because the lambda object is gone at the
        // end of this statement while its coroutine is still suspended. The locals they refer to
        // stay alive during the wait below.
        [](MqttClient::OpenAwaiter a, QString& e, bool& d) -> QCoro::Task<> {
            e = co_await a;
            d = true;
        }(opening, error, done);
        EXPECT_TRUE(waitUntil([&] { return done; }, 20000));
        EXPECT_EQ(error, QString());
        return c;
    }

    MqttBrokerFixture broker;
    FakeNetworkMonitor network;
    std::unique_ptr<MqttService> service;
    std::unique_ptr<MqttClient> probe;
};

TEST_F(MqttServiceTest, ConnectsAsTheUserOverMqtt31AndSubscribesToItsTree)
{
    MqttRecorder rec;
    connectAs(QStringLiteral("dashboard"), rec);
    ASSERT_TRUE(mqtt().isConnected());
    EXPECT_EQ(rec.lines, QStringList{"state 1"});
    EXPECT_EQ(crumbs(QStringLiteral("mqtt.connected")).size(), 1u);

    ASSERT_TRUE(broker.waitForEvent(QStringLiteral("subscribe")));
    const auto clients = broker.eventsNamed(QStringLiteral("client"));
    ASSERT_EQ(clients.size(), 1u);
    const QString clientId = QString::fromStdString(clients[0].value("clientId", ""));
    EXPECT_TRUE(clientId.startsWith(QLatin1String("app-"))) << clientId.toStdString();
    // MQTT 3.1 allows client ids of at most 23 characters.
    EXPECT_LE(clientId.size(), 23);
    EXPECT_EQ(clients[0].value("version", 0), 3);  // MQIsdp
    EXPECT_EQ(clients[0].value("userId", ""), "U1");
    const auto subs = broker.eventsNamed(QStringLiteral("subscribe"));
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0].value("topic", ""), "casoru/u/U1/#");
    // The defaults in these lookups are values that fail the check, so a missing key cannot pass
    // for a right one.
    EXPECT_EQ(subs[0].value("qos", -1), 1);
    // The same arguments give two different ids, so two clients of one user do not push each other
    // off the broker.
    EXPECT_NE(MqttService::makeClientId("U1", 1), MqttService::makeClientId("U1", 1));
}

TEST_F(MqttServiceTest, DeviceMessagesReachEveryHandlerSet)
{
    MqttRecorder dashboard;
    MqttRecorder devices;
    connectAs(QStringLiteral("dashboard"), dashboard);
    connectAs(QStringLiteral("devices"), devices);
    ASSERT_TRUE(mqtt().isConnected());

    EXPECT_EQ(deliveredBy(dashboard, "casoru/u/U1/device/D1/socketstate", R"({"id":"2","status":"True"})"),
              QStringList{"socket D1 2 1"});
    // The other recorder was never cleared and also holds the marker, so this looks for the line
    // instead of comparing the list.
    EXPECT_TRUE(devices.lines.contains("socket D1 2 1"));

    EXPECT_EQ(deliveredBy(dashboard, "casoru/u/U1/device/D1", R"({"id":"2","status":true})"), QStringList());
    EXPECT_EQ(deliveredBy(dashboard, "casoru/u/U1/device/D2/Status", "online"),
              (QStringList{"alive D2 1", "temperatureAlive D2 1", "voiceHubAlive D2 1", "detectorAlive  D2 1",
                           "coverAlive  D2 1"}));
    // The payload is a list holding JSON as text; the callback gets the inner object.
    EXPECT_EQ(deliveredBy(dashboard, "casoru/u/U1/device/D7/garagedoor", R"(["{\"open\":true}"])"),
              QStringList{R"(coverReading garageDoor D7 {"open":true})"});
    // The service keeps the kind memory between messages: the reading just before is what names
    // garageDoor here.
    EXPECT_TRUE(deliveredBy(dashboard, "casoru/u/U1/device/D7/alive", R"({"status":true})")
                    .contains("coverAlive garageDoor D7 1"));
    // Bytes that are not UTF-8 are no text at all: "status" then reads offline.
    EXPECT_EQ(deliveredBy(dashboard, "casoru/u/U1/device/D3/status", QByteArray("onl\xff\xfe", 5)).value(0),
              "alive D3 0");
}

TEST_F(MqttServiceTest, SocketCommandsArePublishedAtLeastOnceAndNotRetained)
{
    MqttRecorder rec;
    connectAs(QStringLiteral("dashboard"), rec);
    ASSERT_TRUE(mqtt().isConnected());
    probe = openProbe(QStringLiteral("U1"), QStringLiteral("tok-1"));
    QStringList heard;
    QObject::connect(probe.get(), &MqttClient::messageArrived,
                     [&](const QString& topic, const QByteArray& body) { heard << topic + " " + body; });
    ASSERT_TRUE(probe->subscribe(QStringLiteral("casoru/u/U1/cmd/#"), 1));
    // The command must not go out before the broker holds this subscription, or the probe would
    // never hear it.
    ASSERT_TRUE(broker.waitFor([](const Json& e) {
        return e.value("event", "") == "subscribe" && e.value("topic", "") == "casoru/u/U1/cmd/#";
    }));

    EXPECT_TRUE(mqtt().changeSocketStatus(QStringLiteral("D1"), QStringLiteral("2"), false));
    ASSERT_TRUE(waitUntil([&] { return !heard.isEmpty(); })) << dump().toStdString();
    EXPECT_EQ(heard, QStringList{R"(casoru/u/U1/cmd/D1/socket {"deviceId":"D1","socketId":"2","status":false})"});
    ASSERT_TRUE(broker.waitForEvent(QStringLiteral("publish")));
    const auto sent = broker.eventsNamed(QStringLiteral("publish"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("qos", -1), 1);
    EXPECT_FALSE(sent[0].value("retain", true));

    // Text outside ASCII goes as UTF-8.
    EXPECT_TRUE(mqtt().publishCommand(QStringLiteral("D1"), Json{{"name", "Küche ☕"}}));
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard[1], QString::fromUtf8(R"(casoru/u/U1/cmd/D1/socket {"name":"Küche ☕"})"));

    // With the broker down nothing is taken.
    probe.reset();
    broker.stop();
    ASSERT_TRUE(waitUntil([&] { return !mqtt().isConnected(); }, 20000));
    broker.clearEvents();
    EXPECT_FALSE(mqtt().changeSocketStatus(QStringLiteral("D1"), QStringLiteral("2"), true));
    // The same port as before, because the config still holds that address.
    ASSERT_TRUE(broker.start(broker.port()));
    network.set({NetworkType::Wifi});  // try again now
    ASSERT_TRUE(waitUntil([&] { return mqtt().isConnected(); }, 20000));
    // The events were cleared while the broker was down, so this can only be the new connection's
    // subscription.
    ASSERT_TRUE(subscribed());
    // A command refused while offline is not kept and sent later: after the reconnect the broker
    // has seen no publish.
    EXPECT_TRUE(broker.eventsNamed(QStringLiteral("publish")).empty());
}

TEST_F(MqttServiceTest, TheBrokerRefusesAWrongTokenAndAnotherUsersTree)
{
    // The session still holds tok-1, so the broker now refuses it.
    broker.setToken(QStringLiteral("U1"), QStringLiteral("another-token"));
    MqttRecorder rec;
    connectAs(QStringLiteral("dashboard"), rec);
    EXPECT_FALSE(mqtt().isConnected());
    EXPECT_EQ(rec.lines, QStringList{"state 0"});
    const auto auth = broker.eventsNamed(QStringLiteral("auth"));
    // Just one attempt: the retry waits on the virtual clock, which this test never advances. That
    // also keeps the service out of the way once the right token is back.
    ASSERT_EQ(auth.size(), 1u);
    EXPECT_FALSE(auth[0].value("ok", true));
    EXPECT_GE(mqtt().pendingRetryDelayMs(), 2000);

    broker.setToken(QStringLiteral("U1"), QStringLiteral("tok-1"));
    probe = openProbe(QStringLiteral("U1"), QStringLiteral("tok-1"));
    QStringList heard;
    QObject::connect(probe.get(), &MqttClient::messageArrived,
                     [&](const QString& topic, const QByteArray&) { heard << topic; });
    probe->subscribe(QStringLiteral("casoru/u/U2/#"), 1);
    probe->subscribe(QStringLiteral("casoru/u/U1/#"), 1);
    ASSERT_TRUE(broker.waitFor([](const Json& e) {
        return e.value("event", "") == "subscribeRefused" && e.value("topic", "") == "casoru/u/U2/#";
    }));
    ASSERT_TRUE(broker.waitFor(
        [](const Json& e) { return e.value("event", "") == "subscribe" && e.value("topic", "") == "casoru/u/U1/#"; }));
    // The foreign message goes first. When the probe then hears its own tree, a delivery of the
    // earlier one would already be in the list.
    broker.publish("casoru/u/U2/device/D1/alive", R"({"status":true})");
    broker.publish("casoru/u/U1/device/D1/alive", R"({"status":true})");
    ASSERT_TRUE(waitUntil([&] { return !heard.isEmpty(); }));
    EXPECT_EQ(heard, QStringList{"casoru/u/U1/device/D1/alive"});

    // Publishing into another user's tree costs the connection.
    probe->publish(QStringLiteral("casoru/u/U2/cmd/D1/socket"), "{}", 1, false);
    EXPECT_TRUE(broker.waitForEvent(QStringLiteral("publishRefused")));
    EXPECT_TRUE(waitUntil([&] { return !probe->isConnected(); }));
}

TEST_F(MqttServiceTest, ALostBrokerIsRetriedWithBackOffAndAtOnceWhenTheNetworkReturns)
{
    MqttRecorder rec;
    connectAs(QStringLiteral("dashboard"), rec);
    ASSERT_TRUE(mqtt().isConnected());
    rec.lines.clear();

    broker.stop();
    ASSERT_TRUE(waitUntil([&] { return rec.lines.contains("state 0"); }, 20000));
    const auto lost = crumbs(QStringLiteral("mqtt.disconnected"));
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].value("reason", ""), "broker_disconnect");

    // The wait doubles from 2 s and is capped at 120 s, where the next step would have been 128 s.
    // Up to a second is added below the cap, so the 4000 step lies between 4000 and 4999, while at
    // the cap the delay is exactly 120000.
    for (qint64 base : {2000, 4000, 8000, 16000, 32000, 64000, 120000, 120000}) {
        ASSERT_TRUE(waitForRetry()) << base;
        const qint64 delay = mqtt().pendingRetryDelayMs();
        EXPECT_GE(delay, base);
        EXPECT_LT(delay, base == 120000 ? 120001 : base + 1000);
        // Counted before the clock moves, so the failure of the coming attempt is sure to show as
        // an increase.
        const int failures = int(crumbs(QStringLiteral("mqtt.disconnected")).size());
        clock.advance(delay - 1);
        // The value is the full delay and not the time left, so it is unchanged one millisecond
        // before the retry is due.
        EXPECT_EQ(mqtt().pendingRetryDelayMs(), delay);  // not yet
        clock.advance(1);
        ASSERT_TRUE(
            waitUntil([&] { return int(crumbs(QStringLiteral("mqtt.disconnected")).size()) > failures; }, 20000));
    }
    EXPECT_FALSE(mqtt().isConnected());

    // The network comes back during a long wait: an attempt at once, and
    // the next failure waits about two seconds again.
    ASSERT_TRUE(waitForRetry());
    EXPECT_EQ(mqtt().pendingRetryDelayMs(), 120000);
    const int failures = int(crumbs(QStringLiteral("mqtt.disconnected")).size());
    network.set({NetworkType::Ethernet});  // the same list again: nothing
    EXPECT_EQ(mqtt().pendingRetryDelayMs(), 120000);
    network.set({NetworkType::None});  // offline: nothing
    EXPECT_EQ(mqtt().pendingRetryDelayMs(), 120000);
    network.set({NetworkType::Wifi, NetworkType::Vpn});
    // The clock has not moved, so this attempt comes from the network change alone. Only a changed
    // list with a usable network in it does that; the two calls before it left the long wait as it
    // was.
    ASSERT_TRUE(waitUntil([&] { return int(crumbs(QStringLiteral("mqtt.disconnected")).size()) > failures; }, 20000));
    ASSERT_TRUE(waitForRetry());
    EXPECT_GE(mqtt().pendingRetryDelayMs(), 2000);
    // The network's return also resets the count, or this wait would be 120000 again.
    EXPECT_LT(mqtt().pendingRetryDelayMs(), 3000);

    // Back up: the timer's attempt connects, and the count starts over.
    ASSERT_TRUE(broker.start(broker.port()));
    rec.lines.clear();
    // Advancing by exactly the pending delay makes the timer due; the connection itself then takes
    // real time, hence the wait.
    clock.advance(mqtt().pendingRetryDelayMs());
    ASSERT_TRUE(waitUntil([&] { return !rec.lines.isEmpty(); }, 20000)) << dump().toStdString();
    EXPECT_TRUE(mqtt().isConnected());
    EXPECT_EQ(rec.lines, QStringList{"state 1"});
    EXPECT_EQ(mqtt().retryCount(), 0);
    EXPECT_EQ(mqtt().pendingRetryDelayMs(), -1);
}

TEST_F(MqttServiceTest, ACertificateFromAnUnknownAuthorityFailsTheAttempt)
{
    // A new authority that the run has not been told about. The names in its certificate fit the
    // loopback address, so only the issuer can make the attempt fail.
    TestCa stranger;
    const TestCa::Leaf leaf = stranger.issue(QStringLiteral("localhost"), {"DNS:localhost", "IP:127.0.0.1"});
    broker.useCertificate(leaf.certificatePath, leaf.keyPath);
    // SetUp() had already started the broker with its usual certificate. It is started again with
    // the new one, and its address is read afresh before the service is built.
    ASSERT_TRUE(broker.start());
    pointAtBroker();

    MqttRecorder rec;
    connectAs(QStringLiteral("dashboard"), rec);
    EXPECT_FALSE(mqtt().isConnected());
    EXPECT_EQ(rec.lines, QStringList{"state 0"});
    EXPECT_TRUE(broker.eventsNamed(QStringLiteral("auth")).empty());  // the token never went out
    EXPECT_GE(mqtt().pendingRetryDelayMs(), 2000);
}

TEST_F(MqttServiceTest, ASessionThatChangesDuringTheTokenFetchStartsNothing)
{
    // The stored token has expired, so the fetch refreshes it; meanwhile
    // another account becomes the active one.
    signIn(QStringLiteral("U1"), QStringLiteral("tok-old"), QStringLiteral("refresh-1"), -1000);
    // The refresh succeeds and returns a token the broker accepts, so the epoch raised during the
    // request is the only thing that can stop the connect.
    backend->route("POST", "/token/refresh", [this](const RecordedRequest&) {
        AuthStorage::bumpEpoch();
        return FakeResponse::envelope(
            Json{{"token", "tok-1"}, {"refreshToken", "refresh-2"}, {"expireDate", isoIn(3600 * 1000).toStdString()}});
    });
    MqttRecorder rec;
    connectAs(QStringLiteral("dashboard"), rec);
    EXPECT_EQ(refreshes(), 1);
    EXPECT_EQ(mqtt().lastBind(), MqttConnectBind::staleEpoch);
    EXPECT_FALSE(mqtt().hasClient());
    // Unlike a refused attempt, which reports "state 0" and plans a retry, a stale one says
    // nothing and plans nothing.
    EXPECT_EQ(rec.lines, QStringList());
    EXPECT_EQ(mqtt().pendingRetryDelayMs(), -1);
    EXPECT_TRUE(broker.eventsNamed(QStringLiteral("auth")).empty());
    // The wish to be connected survives, although there is no client and no timer.
    EXPECT_TRUE(mqtt().isWanted());

    // Without a session nothing starts either; the next connect binds.
    runSync(AuthStorage::clear());
    connectAs(QStringLiteral("dashboard"), rec);
    EXPECT_EQ(mqtt().lastBind(), MqttConnectBind::noSession);
    EXPECT_FALSE(mqtt().hasClient());
    signIn(QStringLiteral("U1"), QStringLiteral("tok-1"), QStringLiteral("refresh-1"));
    connectAs(QStringLiteral("dashboard"), rec);
    EXPECT_EQ(mqtt().lastBind(), MqttConnectBind::bind);
    EXPECT_TRUE(mqtt().isConnected());
}

TEST_F(MqttServiceTest, AfterADisconnectTheNextUserHearsOnlyItsOwnTree)
{
    MqttRecorder rec;
    connectAs(QStringLiteral("dashboard"), rec);
    ASSERT_TRUE(mqtt().isConnected());
    rec.lines.clear();

    runSync(mqtt().disconnect());
    EXPECT_EQ(rec.lines, QStringList{"state 0"});
    EXPECT_FALSE(mqtt().hasClient());
    EXPECT_EQ(mqtt().pendingRetryDelayMs(), -1);
    EXPECT_FALSE(mqtt().changeSocketStatus(QStringLiteral("D1"), QStringLiteral("1"), true));

    signIn(QStringLiteral("U2"), QStringLiteral("tok-2"), QStringLiteral("refresh-2"));
    broker.setToken(QStringLiteral("U2"), QStringLiteral("tok-2"));
    // From here on the events can only come from the second user's connection, which the checks on
    // the subscription and the sign-ins rely on.
    broker.clearEvents();
    rec.lines.clear();
    runSync(mqtt().connect(), 20000);  // the sets already held
    ASSERT_TRUE(mqtt().isConnected());
    EXPECT_EQ(rec.lines, QStringList{"state 1"});
    ASSERT_TRUE(broker.waitForEvent(QStringLiteral("subscribe")));
    const auto subs = broker.eventsNamed(QStringLiteral("subscribe"));
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0].value("topic", ""), "casoru/u/U2/#");

    // The message goes to the first user's tree and the marker to the second's, so an empty result
    // means that the old tree is no longer heard.
    EXPECT_EQ(deliveredBy(rec, "casoru/u/U1/device/D1/socketstate", R"({"id":"1","status":true})"), QStringList());
    EXPECT_EQ(deliveredBy(rec, "casoru/u/U2/device/D9/socketstate", R"({"id":"1","status":true})"),
              QStringList{"socket D9 1 1"});

    // The old client never comes back, however long one waits.
    clock.advance(300'000);
    settle(200);
    for (const Json& e : broker.eventsNamed(QStringLiteral("auth")))
        EXPECT_EQ(e.value("userId", ""), "U2");
}

TEST_F(MqttServiceTest, AGoneScreenStopsHearingAndASecondConnectKeepsTheConnection)
{
    auto screen = std::make_unique<QObject>();
    MqttRecorder gone;
    MqttDeviceHandlers h = gone.handlers(true);
    // The last argument makes the screen the owner of this set; the sets registered without one
    // are not tied to any object.
    runSync(mqtt().connect(h.onAlive, h.onSocket, QStringLiteral("devices"), h.callbacks, screen.get()), 20000);
    ASSERT_TRUE(mqtt().isConnected());
    ASSERT_TRUE(subscribed());
    MqttRecorder stays;
    // Only the two positional callbacks: the named ones stay from before.
    MqttDeviceHandlers s = stays.handlers();
    runSync(mqtt().connect(s.onAlive, s.onSocket, QStringLiteral("dashboard")), 20000);
    // The broker saw one client in all: a connect() while connected adds the set and keeps the
    // connection.
    EXPECT_EQ(broker.eventsNamed(QStringLiteral("client")).size(), 1u);

    screen.reset();
    gone.lines.clear();
    EXPECT_EQ(deliveredBy(stays, "casoru/u/U1/device/D1/socketstate", R"({"id":"1","status":true})"),
              QStringList{"socket D1 1 1"});
    // Not even the marker arrived, although nobody unregistered the set; the end of its owner was
    // enough.
    EXPECT_EQ(gone.lines, QStringList());

    // A set re-registered without named callbacks keeps the ones it had.
    MqttRecorder again;
    MqttDeviceHandlers full = again.handlers(true);
    runSync(mqtt().connect(full.onAlive, full.onSocket, QStringLiteral("garage"), full.callbacks), 20000);
    runSync(mqtt().connect(full.onAlive, full.onSocket, QStringLiteral("garage")), 20000);
    // Cover readings come only through the named callbacks, so this line shows that the second
    // registration did not wipe them.
    EXPECT_TRUE(deliveredBy(again, "casoru/u/U1/device/D4/curtain", R"({"pos":1})")
                    .contains(R"(coverReading curtain D4 {"pos":1})"));
}

// Connects as the dashboard does and says when that ended.
QCoro::Task<> mqttConnectUntilEnded(MqttService& service, MqttDeviceHandlers handlers, std::shared_ptr<bool> ended)
{
    // The handlers and the flag are held by value in the coroutine and last while it is suspended.
    // The service is a reference and has to outlive it.
    co_await service.connect(handlers.onAlive, handlers.onSocket, QStringLiteral("dashboard"), handlers.callbacks);
    *ended = true;
}

TEST_F(MqttServiceTest, AnOpenTheBrokerNeverAnswersEndsWithTheRootsOpenWork)
{
    // A broker address that takes the connection and never says a word.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QUrl address(broker.url());
    // Scheme and path stay those of the real broker; only the port leads to the silent server.
    address.setPort(silent.serverPort());
    AppConfig config = AppConfig::builtInDefaults();
    config.production.apiBaseUrl = backend->baseUrl();
    config.production.mqttUrl = address.toString();
    installAppConfig(config);

    MqttRecorder rec;
    const auto ended = std::make_shared<bool>(false);
    // Started on its own and not with runSync(), which would wait for an end that does not come by
    // itself.
    spawnGuarded(mqttConnectUntilEnded(mqtt(), rec.handlers(true), ended), QStringLiteral("test.mqtt.silent"));
    // A pending connection shows that the open is under way and now waits for an answer, so the
    // check after it does not run too early.
    ASSERT_TRUE(waitUntil([&] { return silent.hasPendingConnections(); }, 20000));
    EXPECT_FALSE(*ended);

    // The root ends its open work at exit, after the event loop's last turn,
    // and delivers only what that queued: the open ends there, not at Paho's
    // timeout, which no event loop would deliver any more.
    OpenWork::endAllOf(ServiceRegistry::currentOrNull());
    // Delivers the queued calls of the application object alone, without a turn of the event loop,
    // so the open must be finished by what endAllOf() posted there.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    EXPECT_TRUE(*ended);
    EXPECT_FALSE(mqtt().isConnected());
}

TEST(MqttClientAddress, TheBrokerPortComesFromTheUrlElse443)
{
    // The result always names the port: 443 when the address has none, else its own. The scheme is
    // put in lower case and the brackets of an IPv6 host are kept. An empty result means refused:
    // anything but wss, and an address that carries a user name and password.
    EXPECT_EQ(MqttClient::serverUri("wss://broker.test/mqtt"), "wss://broker.test:443/mqtt");
    EXPECT_EQ(MqttClient::serverUri("wss://127.0.0.1:8443/mqtt"), "wss://127.0.0.1:8443/mqtt");
    EXPECT_EQ(MqttClient::serverUri("WSS://[::1]:9001/mqtt"), "wss://[::1]:9001/mqtt");
    EXPECT_EQ(MqttClient::serverUri("wss://broker.test"), "wss://broker.test:443/mqtt");
    EXPECT_EQ(MqttClient::serverUri("ws://broker.test/mqtt"), "");
    EXPECT_EQ(MqttClient::serverUri("https://broker.test/mqtt"), "");
    EXPECT_EQ(MqttClient::serverUri("wss://user:pw@broker.test/mqtt"), "");
}

}  // namespace
