/*
 * Sends one toggle command and keeps the screen's pending entry in step with its outcome. The
 * entry is started before the command goes out; a failure, a local success or a queued command
 * finishes it here, while a cloud command leaves it to the device's report or the timer. After the
 * wait the screen is checked before its members are used.
 */
#include "app/features/devices/domain/socket_switch.h"

#include "app/core/service_registry.h"
#include "app/observability/message_service.h"
#include "app/services/connectivity_controller.h"

namespace casoru {

// The parameters are values, so they live in the coroutine's frame and hold across co_await.
QCoro::Task<> switchSocket(SocketSwitch how, ExtensionModel plug, SocketModel socket)
{
    const QPointer<QObject> screen = how.screen;
    if (!screen)
        co_return;
    ServiceRegistry& services = ServiceRegistry::current();
    if (ConnectivityController::instance().mode() == ConnMode::localOnly && how.ensureLocalMode)
        how.ensureLocalMode();
    if (!plug.isAlive)
        MessageService::show(QStringLiteral("Device is offline \u2014 command queued, applies when reconnected"));

    const QString key = PendingConfirmations::keyOf(plug.deviceId, socket.id);
    const bool desired = !socket.status;
    // The timer can fire after this coroutine has ended, so it takes its own copies of screen and
    // show instead of a reference to how.
    how.pending->start(key, PendingConfirmations::kConfirmMs, [screen, show = how.show] {
        if (!screen)
            return;
        MessageService::show(QStringLiteral("No confirmation received from device"));
        show();
    });
    how.show();

    DeviceControl::ToggleRequest request;
    request.cloudConnected = how.cloudConnected;
    request.cloudSend = how.cloudCommand(plug.deviceId, socket.id, desired);
    request.desired = desired;
    request.deviceAlive = plug.isAlive;
    request.deviceId = plug.deviceId;
    request.hubLocalIp = plug.hubLocalIp;
    request.localIp = plug.localIP;
    request.socketId = socket.id;

    std::optional<ToggleOutcome> outcome;
    std::exception_ptr failure;
    try {
        outcome = co_await services.get<DeviceControl>().toggleSocket(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Called before the screen check, so the failure is told even when the screen is gone.
        if (how.failed)
            how.failed(failure);
        if (!screen)
            co_return;
        how.pending->finish(key);
        MessageService::show(QStringLiteral("Failed to update socket"), how.reportFailureNotice);
        how.show();
        co_return;
    }
    if (!screen || outcome->route == ToggleRoute::cloud)
        co_return;
    how.pending->finish(key);
    // The plug here is a copy, so the new state is written to the one the screen shows now.
    if (ExtensionModel* shown = how.shownPlug(plug.deviceId)) {
        for (SocketModel& s : shown->sockets) {
            if (s.id == socket.id)
                s.status = desired;
        }
    }
    if (outcome->route == ToggleRoute::queued)
        MessageService::show(QStringLiteral("Saved \u2014 will sync when back online"));
    how.show();
}

}  // namespace casoru
