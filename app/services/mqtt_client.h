#pragma once
// One MQTT 3.1 connection over secure WebSocket (Paho's asynchronous client).
// Paho calls back on its own threads; every callback is handed to the UI
// thread before it reaches this object's signals, and none arrives once the
// object is gone. Paho's own reconnection is off: the owner decides when to
// try again.
//
//   MqttClient c({.url = "wss://broker/mqtt", .clientId = "app-…", .userName = id, .password = token});
//   auto opening = c.open();
//   const QString error = co_await opening;     // "" once connected
//   c.subscribe("casoru/u/<id>/#", 1);
//   c.publish(topic, bytes, 1, false);
//
// TLS is always verified (chain and host name) against the system's CAs plus
// the application's extra ones (TlsTrust). Paho reads its trust from files:
// it gets the system's own bundle and folder as they are, and the extra CAs
// (a test's, a company's) in a small file of their own, written once per run
// off the UI thread, so no attempt parses the system's certificates here.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <coroutine>
#include <memory>

#include "app/core/open_work.h"

namespace mqtt {
class async_client;
}

namespace casoru {

class MqttClient : public QObject, public OpenWork {
    Q_OBJECT
public:
    struct Options {
        QString url;  // "wss://host[:port]/path"; without a port, 443
        QString clientId;
        QString userName;
        QString password;
        int keepAliveSeconds = 30;
        int connectTimeoutSeconds = 15;
    };

    // What open() waits on; settled once, with "" for connected.
    struct Pending;
    struct OpenAwaiter {
        std::shared_ptr<Pending> pending;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> h) noexcept;
        QString await_resume() const;
    };

    // What Paho verifies the broker against: a PEM file and a folder of
    // hashed certificates, either of them empty when not given.
    struct Trust {
        QString caFile;
        QString caDirectory;
    };

    explicit MqttClient(Options options, QObject* parent = nullptr);
    // Quietly: a connection still up is closed without a signal.
    ~MqttClient() override;

    // Connects once. The answer is "" when connected, else why not; it also
    // arrives (as "closed") when this object is destroyed first. Resumes
    // through the event loop.
    OpenAwaiter open();
    // An open still waiting for the broker answers "closed", through the
    // event loop, while the services the waiter goes on to use still live:
    // the root's end comes after the loop's last turn, where a client that
    // settled only in its destructor left its waiter suspended for good.
    int endOpenWork() override;
    bool isConnected() const;
    // Both answer false when the request could not be handed to Paho.
    bool subscribe(const QString& topicFilter, int qos);
    bool publish(const QString& topic, const QByteArray& payload, int qos, bool retain);
    // Sends DISCONNECT (waiting briefly); errors are ignored. No signal.
    void close();

    // "wss://host:port/path" as Paho takes it, or "" for an address that is
    // not a secure WebSocket one.
    static QString serverUri(const QString& url);

    // What open() handed to Paho (empty until it did).
    Trust trust() const { return trust_; }

signals:
    void connectionLost(const QString& cause);
    void messageArrived(const QString& topic, const QByteArray& payload);

private:
    struct Relay;
    struct Listener;
    void settle(const QString& error);
    void connectTo(const QString& uri, const Trust& trust, const QString& trustError);

    Options options_;
    std::shared_ptr<Relay> relay_;
    std::unique_ptr<Listener> listener_;
    std::unique_ptr<mqtt::async_client> client_;
    std::shared_ptr<Pending> pending_;
    Trust trust_;
    bool closed_ = false;
};

}  // namespace casoru
