#pragma once
// The application's one MQTT client: the device channel of the signed-in
// user. It subscribes to everything under "casoru/u/<userId>/", turns device
// messages into the same callbacks the device telemetry hub delivers, and
// publishes socket commands. Screens do not own connections: each registers
// a handler set under its own subscriber key ("dashboard", "devices") and the
// one connection serves them all.
//
//   co_await mqtt.connect(onAlive, onSocket, "dashboard", {.onConnectionState = ...}, screen);
//   if (!mqtt.changeSocketStatus("D1", "2", true)) ... try the device hub instead
//   co_await mqtt.disconnect();                      // account switch, sign-out
//
// It reconnects by itself with an exponential back-off (2, 4, 8 ... 64 s, then
// 120 s, each plus under a second) on the application clock, and at once when
// the network comes back. An attempt starts only with a stored user id and a
// usable access token, and gives up quietly when the session changed while
// it was being read (an account switch or sign-out in between).

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

#include "app/core/clock.h"
#include "app/platform/network_monitor.h"
#include "app/services/mqtt_device_router.h"

namespace casoru {

class MqttClient;

// The outcome of the session check before an attempt.
enum class MqttConnectBind { noSession, staleEpoch, bind };

class MqttService : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    // Where the service gets the session and the broker from.
    struct Deps {
        std::function<quint64()> sessionEpoch;
        std::function<QCoro::Task<QString>()> storedUserId;
        std::function<QCoro::Task<QString>()> freshAccessToken;
        std::function<QString()> brokerUrl;
        // Not owned; null: the platform's monitor, made on the first connect.
        NetworkMonitor* network = nullptr;
    };
    // AuthStorage, ApiClient and the environment's mqttUrl().
    static Deps defaultDeps();

    explicit MqttService(QObject* parent = nullptr);
    explicit MqttService(Deps deps, QObject* parent = nullptr);
    ~MqttService() override;

    static MqttService& instance();

    // Registers the handler set under subscriberKey and connects. A named
    // callback left out is kept from the set already under that key. With a
    // context, the set is heard only while the context exists.
    QCoro::Task<> connect(AliveCallback onAlive, SocketCallback onSocket, QString subscriberKey,
                          DeviceEventCallbacks callbacks = {}, QObject* context = nullptr);
    // Connects again with the handler sets already held (a failed account
    // switch restoring the previous account).
    QCoro::Task<> connect();
    // No longer wanted: the pending retry is cancelled, the client closed and
    // dropped, and every handler set hears the connection go down.
    QCoro::Task<> disconnect();

    bool isConnected() const;
    bool isWanted() const { return wanted_; }
    // Reconnects scheduled since the last successful connection.
    int retryCount() const { return attempt_; }
    // The delay of the pending retry in ms, or -1 when none is pending.
    qint64 pendingRetryDelayMs() const { return timer_ ? retryDelayMs_ : -1; }
    MqttConnectBind lastBind() const { return lastBind_; }
    bool hasClient() const { return bool(client_); }
    QString userId() const { return userId_; }

    // Publishes {deviceId, socketId, status}; false when MQTT did not take it.
    bool changeSocketStatus(const QString& deviceId, const QString& socketId, bool status);
    // Hands the command to the client for "casoru/u/<user>/cmd/<device>/socket"
    // (QoS 1, not retained). False when not connected or on any failure.
    bool publishCommand(const QString& deviceId, const Json& payload);

    // A short client identifier (MQTT 3.1 allows 23 characters) that starts
    // with "app-" and differs for every call.
    static QString makeClientId(const QString& userId, qint64 nowMs);

private:
    QCoro::Task<> attempt();
    void startNetworkWatch();
    void onNetworkChanged(const QList<NetworkType>& types);
    void handleConnected();
    void handleDisconnected();
    void scheduleReconnect();
    void cancelReconnect();
    void dropClient();
    void onMessage(const QString& topic, const QByteArray& payload);

    Deps deps_;
    std::unique_ptr<MqttClient> client_;
    bool connecting_ = false;
    QString userId_;
    Clock::TimerId timer_ = 0;
    Clock* timerClock_ = nullptr;
    qint64 retryDelayMs_ = 0;
    int attempt_ = 0;
    bool wanted_ = false;
    bool watching_ = false;
    std::unique_ptr<NetworkMonitor> ownNetwork_;
    QList<NetworkType> lastNetwork_;
    MqttHandlerSets handlerSets_;
    MqttKindMemory kindMemory_;
    MqttConnectBind lastBind_ = MqttConnectBind::noSession;
    // Raised by disconnect: an attempt from before it does nothing more.
    quint64 generation_ = 0;
};

}  // namespace casoru
