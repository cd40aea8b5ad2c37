/*
 * Keeps a yes/no flag for QML in step with the stored number of incoming requests, and refreshes
 * that number from the server. A refresh looks up the user id, lists the incoming requests and
 * hands their number to syncIncomingCount, which stores it in UnreadService and has the flag
 * worked out again from there. A running mark and a time stamp on the shared instance hold back
 * overlapping and too frequent refreshes.
 */
#include "app/shared/services/connection_notification_service.h"

#include <QPointer>
#include <QQmlEngine>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/unread_service.h"

namespace casoru {

ConnectionNotificationService& ConnectionNotificationService::instance()
{
    return ServiceRegistry::current().get<ConnectionNotificationService>();
}

void ConnectionNotificationService::syncIncomingCount(int count)
{
    UnreadService::instance().setIncomingConnCount(count);
    markRequestsViewed();
}

void ConnectionNotificationService::markRequestsViewed()
{
    const bool waiting = UnreadService::instance().incomingConnCount() >= 1;
    // Going from 2 to 5 requests changes nothing here and emits nothing; going from 5 to 0 does.
    if (waiting == hasNewEvent_)
        return;
    hasNewEvent_ = waiting;
    emit hasNewConnectionEventChanged();
}

void ConnectionNotificationService::refreshIncomingCount()
{
    spawnGuarded(refreshIncomingCountNow(), QStringLiteral("connections.refreshIncoming"));
}

QCoro::Task<> ConnectionNotificationService::refreshIncomingCountNow()
{
    // The service goes with its root (sign-out of a test, the end of the
    // program) while a request may still be on its way: check it after every wait.
    QPointer<ConnectionNotificationService> s(&instance());
    if (s->inFlight_)
        co_return;
    // A negative stamp means no refresh has finished yet. After one that finished at 10000, a call
    // at 39999 returns and one at 40000 runs.
    if (s->lastRefreshMs_ >= 0 && Clock::instance().monotonicMs() - s->lastRefreshMs_ < kMinIntervalMs)
        co_return;
    // Set before the first wait, so that a call arriving during the wait finds it.
    s->inFlight_ = true;
    try {
        const std::optional<QString> userId = co_await AuthStorage::getUserId();
        if (!s)
            co_return;
        if (!userId || userId->isEmpty()) {
            s->inFlight_ = false;
            co_return;
        }
        const QList<ConnectionListItem> incoming = co_await ConnectionsApi::list(QStringLiteral("incoming"));
        if (!s)
            co_return;
        // Stamped only after an answer: a failed or signed-out attempt does not use up the
        // interval.
        s->lastRefreshMs_ = Clock::instance().monotonicMs();
        s->syncIncomingCount(static_cast<int>(incoming.size()));
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[ConnectionNotificationService] refresh failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        debugPrint(QStringLiteral("[ConnectionNotificationService] refresh failed: unknown error"));
    }
    if (s)
        s->inFlight_ = false;
}

void ConnectionNotificationService::resetForTest()
{
    inFlight_ = false;
    lastRefreshMs_ = -1;
    if (hasNewEvent_) {
        hasNewEvent_ = false;
        emit hasNewConnectionEventChanged();
    }
}

ConnectionNotificationService* ConnectionNotificationServiceSingleton::create(QQmlEngine*, QJSEngine*)
{
    ConnectionNotificationService* s = &ConnectionNotificationService::instance();
    // Without this the engine would own the returned object and delete it.
    QQmlEngine::setObjectOwnership(s, QQmlEngine::CppOwnership);
    return s;
}

}  // namespace casoru
