#pragma once
// A real MQTT broker for tests: aedes (tests/support/node/mqtt_broker.js) in a
// child process, behind a TLS WebSocket listener on loopback with the test
// CA's certificate. A client signs in with user name = user id and password =
// a token the test made live; it may subscribe and publish only under
// "casoru/u/<that id>/". What the broker sees comes back as events.
//
//   MqttBrokerFixture broker;
//   ASSERT_TRUE(broker.start());
//   broker.setToken("U1", "tok-1");
//   ... the client connects to broker.url() ("wss://127.0.0.1:<port>/mqtt")
//   broker.publish("casoru/u/U1/device/D1/alive", R"({"status":true})");
//   ASSERT_TRUE(broker.waitFor([](const Json& e) { return e["event"] == "publish"; }));
//   broker.stop(); ... broker.start(broker.port());   // the same port again
//
// Events (JSON objects with "event"): listening, auth {clientId, userId, ok},
// client, clientDisconnect, subscribe {topic, qos}, subscribeRefused,
// publish {clientId, topic, payload, payloadBase64, qos, retain},
// publishRefused, published, done.

#include <QObject>
#include <QProcess>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace casoru::testing {

class MqttBrokerFixture : public QObject {
public:
    using Json = nlohmann::ordered_json;

    explicit MqttBrokerFixture(QObject* parent = nullptr);
    ~MqttBrokerFixture() override;

    // Starts the broker (port 0: a free one) and waits until it listens; the
    // live tokens given earlier are handed to it again.
    bool start(quint16 port = 0);
    // The certificate and key the next start presents (default: the test
    // CA's loopback certificate).
    void useCertificate(const QString& certificatePath, const QString& keyPath);
    // The next start asks this address whose tree a login may use (the
    // devserver's POST /dev/mqtt/auth) instead of the tokens given here.
    void useAuthUrl(const QString& url, const QString& caFile);
    // Ends the broker process; its clients lose their connection.
    void stop();
    bool isRunning() const;

    quint16 port() const { return port_; }
    QString url() const;

    void setToken(const QString& userId, const QString& token);
    void revoke(const QString& userId);
    // Published by the broker itself; answers once it went out.
    bool publish(const QString& topic, const QByteArray& payload, int qos = 1, bool retain = false);
    // Cuts every client's connection, the broker staying up.
    void dropClients();

    const std::vector<Json>& events() const { return events_; }
    std::vector<Json> eventsNamed(const QString& name) const;
    void clearEvents() { events_.clear(); }
    // Spins the event loop until an event matches (those already seen count).
    bool waitFor(const std::function<bool(const Json&)>& match, int timeoutMs = 5000);
    bool waitForEvent(const QString& name, int timeoutMs = 5000);

private:
    void send(const Json& command);
    bool sendAndWait(const Json& command);
    void readLines();

    std::unique_ptr<QProcess> process_;
    QByteArray buffer_;
    QByteArray errors_;
    std::vector<Json> events_;
    std::map<QString, QString> tokens_;
    quint16 port_ = 0;
    QString certificatePath_;
    QString keyPath_;
    QString authUrl_;
    QString authCa_;
};

}  // namespace casoru::testing
