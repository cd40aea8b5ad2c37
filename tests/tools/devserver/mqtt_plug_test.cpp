// The local backend's demo plug on a real broker that asks the devserver
// whose tree a login may use: the plug reports its sockets and obeys socket
// commands; a user gets in only with a live token of its own.

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "app/services/mqtt_client.h"
#include "tests/support/async_test.h"
#include "tests/support/mqtt_broker_fixture.h"
#include "tools/devserver/dev_server.h"
#include "tools/devserver/mqtt_plug_bridge.h"

using namespace casoru;
using namespace casoru::devserver;
using namespace casoru::testing;

namespace {

class DevServerMqtt : public ::testing::Test {
protected:
    void SetUp() override
    {
        demo = server.createDemoAccount();
        broker.useAuthUrl(server.baseUrl() + "/dev/mqtt/auth", DevServer::caCertificatePath());
        ASSERT_TRUE(broker.start());
        server.mqttUrl = broker.url();
    }

    // A client of the broker signed in as userId with password; "" once in.
    QString open(std::unique_ptr<MqttClient>& client, const QString& userId, const QString& password)
    {
        MqttClient::Options o;
        o.url = broker.url();
        o.clientId = "probe-" + QString::number(++probes);
        o.userName = userId;
        o.password = password;
        client = std::make_unique<MqttClient>(o);
        QString error;
        bool done = false;
        auto opening = client->open();
        [](MqttClient::OpenAwaiter a, QString& e, bool& d) -> QCoro::Task<> {
            e = co_await a;
            d = true;
        }(opening, error, done);
        EXPECT_TRUE(waitUntil([&] { return done; }, 20000));
        return error;
    }

    DevServer server;
    DemoAccount demo;
    MqttBrokerFixture broker;
    int probes = 0;
};

TEST_F(DevServerMqtt, OnlyALiveTokenOfTheUserItselfGetsIn)
{
    const QString token = server.store().createSession(demo.userId, "dev-2", "Test").token;
    std::unique_ptr<MqttClient> client;
    EXPECT_NE(open(client, demo.userId, "not-a-token"), QString());
    EXPECT_NE(open(client, "someone-else", token), QString());
    EXPECT_NE(open(client, "plug:" + demo.userId, "guess"), QString());
    EXPECT_EQ(open(client, demo.userId, token), QString());
}

TEST_F(DevServerMqtt, TheDemoPlugReportsItsSocketsAndObeysCommands)
{
    const QString token = server.store().createSession(demo.userId, "dev-2", "Test").token;
    std::unique_ptr<MqttClient> user;
    ASSERT_EQ(open(user, demo.userId, token), QString());
    QStringList heard;
    QObject::connect(user.get(), &MqttClient::messageArrived,
                     [&](const QString& topic, const QByteArray& body) { heard << topic + " " + body; });
    ASSERT_TRUE(user->subscribe("casoru/u/" + demo.userId + "/device/#", 1));
    ASSERT_TRUE(broker.waitForEvent(QStringLiteral("subscribe")));

    const std::vector<DevDevice> devices = server.store().devicesOf(demo.userId);
    ASSERT_FALSE(devices.empty());
    const DevDevice plug = devices.front();
    ASSERT_FALSE(plug.sockets.empty());
    MqttPlugBridge* bridge = MqttPlugBridge::of(server);
    ASSERT_TRUE(bridge);
    bridge->tick();
    ASSERT_TRUE(waitUntil([&] { return bridge->isConnected(); }, 20000));
    const QString prefix = "casoru/u/" + demo.userId + "/device/" + plug.id + "/";
    // On connecting the plug reports every demo device: one "alive" each and
    // the state of each socket. Wait for the whole burst so none of it is
    // mistaken for an answer below.
    int burst = 0;
    for (const DevDevice& d : devices)
        burst += 1 + int(d.sockets.size());
    ASSERT_TRUE(waitUntil([&] { return heard.size() >= burst; }));
    EXPECT_EQ(heard.front(), prefix + R"(alive {"status":true})");
    EXPECT_TRUE(
        heard.contains(prefix + "socketstate " +
                       QString::fromStdString(
                           Json{{"id", plug.sockets[0].id.toStdString()}, {"status", plug.sockets[0].status}}.dump())));

    heard.clear();
    const bool wanted = !plug.sockets[0].status;
    const Json command{
        {"deviceId", plug.id.toStdString()}, {"socketId", plug.sockets[0].id.toStdString()}, {"status", wanted}};
    ASSERT_TRUE(user->publish("casoru/u/" + demo.userId + "/cmd/" + plug.id + "/socket",
                              QByteArray::fromStdString(command.dump()), 1, false));
    ASSERT_TRUE(waitUntil([&] { return !heard.isEmpty(); }));
    EXPECT_EQ(heard.front(),
              prefix + "socketstate " +
                  QString::fromStdString(Json{{"id", plug.sockets[0].id.toStdString()}, {"status", wanted}}.dump()));
    EXPECT_EQ(server.store().editDevice(plug.id)->socket(plug.sockets[0].id)->status, wanted);

    // A command for a socket that does not exist changes nothing.
    heard.clear();
    broker.clearEvents();
    user->publish("casoru/u/" + demo.userId + "/cmd/" + plug.id + "/socket",
                  R"({"deviceId":"x","socketId":"99","status":true})", 1, false);
    ASSERT_TRUE(broker.waitForEvent(QStringLiteral("publish")));
    waitUntil([] { return false; }, 300);
    // The next heartbeat (one "alive" per demo device) is all that follows:
    // no socket state was published for the unknown socket.
    bridge->tick();
    ASSERT_TRUE(waitUntil([&] { return heard.size() >= int(devices.size()); }));
    EXPECT_TRUE(heard.contains(prefix + R"(alive {"status":true})"));
    for (const QString& line : heard)
        EXPECT_TRUE(line.contains(QStringLiteral("/alive "))) << line.toStdString();
}

}  // namespace
