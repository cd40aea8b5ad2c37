#pragma once
// The local backend's application hubs: the device telemetry hub with the
// simulated plugs of the store (alive every few seconds; socket commands switch the stored socket and are echoed), and
// the direct-message and AI chat-room hubs, which admit signed-in users so
// that the application's realtime warm-up connects.

#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

class QTimer;

namespace casoru::devserver {

class DevServer;

class DeviceSimulator : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 5000;
    static constexpr const char* kDeviceHub = "/SignalRConnectionHub";

    explicit DeviceSimulator(DevServer& dev);
    // The simulator the server installed.
    static DeviceSimulator* of(DevServer& dev);

    // One round of telemetry: every plug of a connected user reports that it
    // is alive.
    void tick();
    // Tells the user's device-hub connections a socket's state.
    void announceSocket(const QString& userId, const nlohmann::ordered_json& event);

private:
    // The user of a hub connection, empty when the token is no longer live.
    QString userOf(const QString& path, const QString& connectionId) const;
    void toUser(const QString& userId, const QString& target, const nlohmann::ordered_json& payload);
    void pushState(const QString& userId, const QString& connectionId);
    void mountDeviceHub();
    void mountChatHub(const QString& path);

    DevServer& dev_;
    QTimer* timer_;
};

}  // namespace casoru::devserver
