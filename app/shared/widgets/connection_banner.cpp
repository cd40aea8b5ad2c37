#include "app/shared/widgets/connection_banner.h"

#include <QQmlEngine>

#include "app/services/connectivity_controller.h"

namespace casoru {

ConnectionBannerState::Look ConnectionBannerState::lookFor(ConnMode mode, bool reconnecting,
                                                           const QString& reconnectingMessage)
{
    switch (mode) {
    case ConnMode::localOnly:
        return {true, QStringLiteral("warning"), QStringLiteral("wifi_tethering"),
                QStringLiteral("Local mode — no internet. Controlling devices directly on your network.")};
    case ConnMode::offline:
        return {true, QStringLiteral("textMuted"), QStringLiteral("cloud_off"),
                QStringLiteral("Offline — showing last known state. Changes will sync when reconnected.")};
    case ConnMode::online:
        if (reconnecting)
            return {true, QStringLiteral("warning"), QStringLiteral("sync_problem"), reconnectingMessage};
        return {};
    }
    return {};
}

ConnectionBannerState::ConnectionBannerState(QObject* parent) : QObject(parent)
{
    setController(&ConnectivityController::instance());
}

void ConnectionBannerState::setController(ConnectivityController* controller)
{
    disconnect(connection_);
    controller_ = controller;
    if (controller)
        connection_ = connect(controller, &ConnectivityController::modeChanged, this, &ConnectionBannerState::changed);
    emit changed();
}

void ConnectionBannerState::setReconnecting(bool value)
{
    if (value == reconnecting_)
        return;
    reconnecting_ = value;
    emit changed();
}

void ConnectionBannerState::setReconnectingMessage(const QString& message)
{
    if (message == reconnectingMessage_)
        return;
    reconnectingMessage_ = message;
    emit changed();
}

ConnectionBannerState::Look ConnectionBannerState::look() const
{
    const ConnMode mode = controller_ ? controller_->mode() : ConnMode::online;
    return lookFor(mode, reconnecting_, reconnectingMessage_);
}

}  // namespace casoru
