/*
 * Tracks whether a tray host is present by asking the watcher service over D-Bus and caching the
 * answer. Owner changes and the host signal each trigger a fresh asynchronous check(), whose reply
 * passes through setAvailable(), which emits only on a real change. Without a connected bus
 * nothing is watched and the answer stays false.
 */
#include "app/platform/tray_availability.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>

namespace casoru {

StatusNotifierTrayAvailability::StatusNotifierTrayAvailability(QDBusConnection bus, QObject* parent)
    : TrayAvailability(parent), bus_(std::move(bus))
{
    if (!bus_.isConnected())
        return;
    watcher_.setConnection(bus_);
    watcher_.addWatchedService(kWatcherService);
    watcher_.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                if (newOwner.isEmpty())
                    setAvailable(false);
                // Runs after a loss as well: the new serial voids a reply still pending from the
                // old owner, which could otherwise set the state back to true.
                check();
            });
    // A watcher that starts without a host says so when one arrives.
    bus_.connect(kWatcherService, kWatcherPath, kWatcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                 SLOT(check()));
    // The signals report only changes, so the present state has to be asked for once.
    check();
}

bool StatusNotifierTrayAvailability::platformHasDBusTray(const QString& platformName)
{
    // The prefix also accepts variants such as "wayland-egl"; "offscreen" matches neither test.
    return platformName == QLatin1String("xcb") || platformName.startsWith(QLatin1String("wayland"));
}

std::unique_ptr<TrayAvailability> StatusNotifierTrayAvailability::makeDefault()
{
    if (!platformHasDBusTray(QGuiApplication::platformName()))
        return std::make_unique<NoTrayAvailability>();
    return std::make_unique<StatusNotifierTrayAvailability>(QDBusConnection::sessionBus());
}

void StatusNotifierTrayAvailability::check()
{
    // Asked without waiting: a watcher that hangs must not hold the window.
    // Only the newest answer counts.
    const quint64 serial = ++checkSerial_;
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    // Get takes an interface name and a property; the watcher's interface has the same name as its
    // service.
    get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(get, 5000), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, serial](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        // If check 2 starts before reply 1 arrives, reply 1 carries serial 1 against 2 and is
        // dropped.
        if (serial != checkSerial_)
            return;
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // An error, including the 5000 ms timeout, counts as no tray.
        setAvailable(!reply.isError() && reply.value().variant().toBool());
    });
}

void StatusNotifierTrayAvailability::setAvailable(bool available)
{
    if (available == available_)
        return;
    available_ = available;
    emit availableChanged();
}

}  // namespace casoru
