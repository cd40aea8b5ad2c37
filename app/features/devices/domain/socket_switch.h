#pragma once
// Turning one socket of a plug over from a screen: the socket shows as
// pending while the command is out, the command goes through DeviceControl
// (the plug on the local network, the cloud, or the offline queue), and once
// the plug or the queue took it the socket shows its new state. A command the
// cloud carried waits for the device's own report, which finishes the
// pending entry; without one the entry expires with "No confirmation
// received from device".
//
//   SocketSwitch how;
//   how.screen = this;
//   how.pending = &pending_;
//   how.show = [this] { repaint(); };
//   ...
//   co_await switchSocket(std::move(how), plug, socket);

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

#include "app/features/devices/domain/pending_confirmations.h"
#include "app/services/device_control.h"
#include "app/shared/models/device_models.h"

namespace casoru {

struct SocketSwitch {
    // The screen switching; nothing of it is touched once it is gone.
    QPointer<QObject> screen;
    // The screen's pending confirmations.
    PendingConfirmations* pending = nullptr;
    // Shows the screen's sockets again.
    std::function<void()> show;
    // The plug the screen shows now, or nullptr.
    std::function<ExtensionModel*(const QString& deviceId)> shownPlug;
    // Asked first when the application works on the local network only.
    std::function<void()> ensureLocalMode;
    bool cloudConnected = false;
    // The cloud command for the socket's new state; it may run after the
    // screen is gone, so it holds no reference to it.
    std::function<DeviceControl::CloudSend(QString deviceId, QString socketId, bool on)> cloudCommand;
    // Told of a command that failed before the screen is looked at again.
    std::function<void(std::exception_ptr failure)> failed;
    // Whether the failure notice is reported (the notice's own default when unset).
    std::optional<bool> reportFailureNotice;
};

QCoro::Task<> switchSocket(SocketSwitch how, ExtensionModel plug, SocketModel socket);

}  // namespace casoru
