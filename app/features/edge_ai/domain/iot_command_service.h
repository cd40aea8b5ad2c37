#pragma once
// The voice command engine: one sentence in, one spoken answer out. It keeps
// the signed-in user's smart plugs (fresh for a minute), decides with the
// rules of iot_command_grammar.h what the sentence asks, and switches sockets
// through DeviceControl, which picks the cloud, the LAN or the offline queue.
// For the cloud leg it publishes over the shared MQTT channel and, when MQTT
// cannot take the command, over a device-hub client of its own.
//
//   IotCommandService& voice = ServiceRegistry::current().get<IotCommandService>();
//   IotCommandResult r = co_await voice.handleUtterance("turn off the desk lamp");
//   // r.ok, r.spoken == "Turned off Desk lamp."
//
// The list belongs to the user it was loaded for: another account (a switch,
// a sign-out) finds it empty, and the hub client of the previous account is
// let go. Nothing here throws to the caller; failures are sentences.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "app/features/edge_ai/domain/iot_command_grammar.h"
#include "app/services/device_control.h"
#include "app/shared/models/device_models.h"
#include "app/shared/services/signalr_service.h"

namespace casoru {

class MqttService;

class IotCommandService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kFreshMs = 60 * 1000;

    IotCommandService(DeviceControl& control, MqttService& mqtt, QObject* parent = nullptr);
    ~IotCommandService() override;

    // The cached plugs, in server order; statuses as last loaded or commanded.
    const QList<ExtensionModel>& devices() const { return devices_; }
    std::optional<QDateTime> loadedAt() const { return loadedAt_; }
    // Whose plugs the list holds ("" before the first load).
    QString ownerUserId() const { return owner_; }

    // Completes once the list is as fresh as promised: fetched again when
    // forced, older than a minute, empty, or loaded for another user. Never
    // fails; a failed fetch keeps what was there.
    QCoro::Task<> loadDevices(bool force = false);
    // "You can control: Desk lamp, Heater." from the cached list.
    QString describeDevices() const;

    QCoro::Task<IotCommandResult> handleUtterance(QString text);
    QCoro::Task<IotCommandResult> statusByName(QString name);
    QCoro::Task<IotCommandResult> controlByName(QString name, bool on);
    static bool looksLikeDeviceIntent(const QString& text) { return voicegrammar::looksLikeDeviceIntent(text); }

    QCoro::Task<IotCommandResult> executeOnSocket(ExtensionModel device, SocketModel socket, bool on);
    QCoro::Task<IotCommandResult> executeOnExtension(ExtensionModel device, bool on);
    QCoro::Task<IotCommandResult> executeOnAll(bool on);

    // The service's own hub client, or null before the first command.
    SignalRService* hub() const { return hub_; }

private:
    QCoro::Task<> ensureConnected();
    QCoro::Task<ToggleOutcome> routeToggle(ExtensionModel device, SocketModel socket, bool on);
    // The route taken, or none when the command failed.
    QCoro::Task<std::optional<ToggleRoute>> tryToggle(ExtensionModel device, SocketModel socket, bool on);
    QCoro::Task<> sendThroughCloud(QString deviceId, QString socketId, bool on);
    QCoro::Task<IotCommandResult> switchMatch(QStringList words, bool on);
    void rememberStatus(const QString& deviceId, const QString& socketId, bool on);
    // Another account: the list, its time and the hub client go.
    void dropAccount();

    DeviceControl& control_;
    MqttService& mqtt_;
    QPointer<SignalRService> hub_;
    QList<ExtensionModel> devices_;
    std::optional<QDateTime> loadedAt_;
    QString owner_;
    // Raised by dropAccount: a load that began before it stores nothing.
    quint64 generation_ = 0;
};

}  // namespace casoru
