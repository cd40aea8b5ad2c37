/*
 * Sends notices as asynchronous Notify calls and remembers the ids the service gives them, so that
 * a later show can replace a notice and a cancel can close it. Every show gets its own serial
 * number, by which the reply handler tells whether its call is still the latest for that id and
 * whether it was cancelled meanwhile. A cancel that comes before the answer parks the serial in
 * cancelledShows_, and the answer then closes the notice.
 */
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QVariantMap>

#include "app/core/debug_print.h"
#include "app/platform/desktop_notifier.h"

namespace casoru {

DBusDesktopNotifier::DBusDesktopNotifier(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus))
{}

bool DBusDesktopNotifier::available()
{
    if (available_)
        return *available_;
    bool found = false;
    if (bus_.isConnected()) {
        if (QDBusConnectionInterface* daemon = bus_.interface()) {
            const QString name = QString::fromLatin1(kService);
            const QDBusReply<bool> owned = daemon->isServiceRegistered(name);
            found = owned.isValid() && owned.value();
            if (!found) {
                // A service that is not running still counts when the bus can start it on demand.
                const QDBusReply<QStringList> startable = daemon->activatableServiceNames();
                found = startable.isValid() && startable.value().contains(name);
            }
        }
    }
    // Kept for the object's lifetime, failure included.
    available_ = found;
    return found;
}

void DBusDesktopNotifier::show(const DesktopNotice& notice)
{
    if (!available())
        throw NotificationsUnavailableError("no notification service on this desktop");
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kService), QStringLiteral("Notify"));
    QVariantMap hints;
    // The hint must travel as a byte, hence uchar.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(notice.urgent ? 2 : 1));
    if (!notice.category.isEmpty())
        hints.insert(QStringLiteral("category"), notice.category);
    if (!notice.payload.isEmpty())
        hints.insert(QStringLiteral("x-casoru-payload"), notice.payload);
    // The id after the name is the notice to replace; 0 asks for a new one. The final -1 leaves
    // the expiry to the service.
    call << QStringLiteral("CaSORU") << serverIds_.value(notice.id, 0u) << QString() << notice.title << notice.body
         << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << hints << int(-1);
    const quint64 show = ++shows_;
    inFlight_.insert(notice.id, show);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
    const int id = notice.id;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id, show](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        // A newer show of the same id may have taken the entry over, and that one must stay.
        if (inFlight_.value(id) == show)
            inFlight_.remove(id);
        if (reply.isError()) {
            debugPrint(QStringLiteral("[Notifications] the notice was not shown: ") + reply.error().message());
            cancelledShows_.remove(show);
            return;
        }
        if (cancelledShows_.remove(show)) {
            close(reply.value());
            return;
        }
        serverIds_.insert(id, reply.value());
    });
}

void DBusDesktopNotifier::cancel(int id)
{
    if (auto pending = inFlight_.find(id); pending != inFlight_.end()) {
        cancelledShows_.insert(pending.value());
        inFlight_.erase(pending);
    }
    // An id can be shown and in flight at once, while a replacement awaits its answer, so the
    // shown notice is closed here as well.
    const auto shown = serverIds_.find(id);
    if (shown == serverIds_.end())
        return;
    const uint serverId = shown.value();
    serverIds_.erase(shown);
    close(serverId);
}

void DBusDesktopNotifier::close(uint serverId)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kService), QStringLiteral("CloseNotification"));
    call << serverId;
    bus_.call(call, QDBus::NoBlock);
}

}  // namespace casoru
