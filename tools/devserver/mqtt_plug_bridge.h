#pragma once
// The demo plug on the MQTT broker that ./scripts/run starts beside the
// devserver: it signs in with a login of its own, reports that it is alive
// and the state of its sockets under "casoru/u/<owner>/device/<plug>/…", and
// switches a socket when "casoru/u/<owner>/cmd/<plug>/socket" asks. The
// broker asks the devserver (POST /dev/mqtt/auth) whose tree a login may
// use: a user's id with that user's live access token, or the plug's own
// login for its owner.

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QTimer;

namespace casoru {
class MqttClient;
}

namespace casoru::devserver {

class DevServer;

class MqttPlugBridge : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 5000;

    explicit MqttPlugBridge(DevServer& dev);
    ~MqttPlugBridge() override;
    static MqttPlugBridge* of(DevServer& dev);

    // The user id whose topics the login may use, if any.
    std::optional<QString> treeFor(const QString& userName, const QString& password) const;
    // Connects when needed, then reports every device as alive.
    void tick();
    bool isConnected() const;
    // Publishes the state of every socket of the device (when connected).
    void publishSockets(const QString& deviceId);

private:
    void onConnected();
    void onCommand(const QString& topic, const QByteArray& payload);

    DevServer& dev_;
    QTimer* timer_;
    QString secret_;
    QString owner_;
    std::unique_ptr<MqttClient> client_;
    bool connecting_ = false;
};

}  // namespace casoru::devserver
