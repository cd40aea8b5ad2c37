#include "app/shared/services/connection_notification_service.h"

#include <QQmlEngine>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/qml_registry.h"
#include "app/core/spawn.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/unread_service.h"
#include "app/shared/utils/json_read.h"

namespace casoru {

CASORU_REGISTER_QML([] {
    qmlRegisterSingletonType<ConnectionNotificationService>(
        "Casoru", 1, 0, "ConnectionNotificationService", [](QQmlEngine* engine, QJSEngine*) -> QObject* {
            QObject* s = &ConnectionNotificationService::instance();
            engine->setObjectOwnership(s, QQmlEngine::CppOwnership);
            return s;
        });
});

QCoro::Task<QList<nlohmann::ordered_json>> ConnectionsApi::list(QString type)
{
    ApiRequestOptions o;
    o.query = {{QStringLiteral("type"), type}};
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/connections/list"), std::move(o));
    QList<Json> items;
    for (const Json& item : jsonread::list(r.dataOrEmpty(), {"connections", "requests"}))
        items << item;
    co_return items;
}

ConnectionNotificationService& ConnectionNotificationService::instance()
{
    static auto* service = new ConnectionNotificationService;
    return *service;
}

void ConnectionNotificationService::syncIncomingCount(int count)
{
    const int stored = UnreadService::instance().setIncomingConnCount(count);
    const bool waiting = stored >= 1;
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
    ConnectionNotificationService& s = instance();
    if (s.inFlight_)
        co_return;
    if (s.lastRefreshMs_ >= 0 && Clock::instance().monotonicMs() - s.lastRefreshMs_ < kMinIntervalMs)
        co_return;
    s.inFlight_ = true;
    try {
        const std::optional<QString> userId = co_await AuthStorage::getUserId();
        if (!userId || userId->isEmpty()) {
            s.inFlight_ = false;
            co_return;
        }
        const QList<Json> incoming = co_await ConnectionsApi::list(QStringLiteral("incoming"));
        s.lastRefreshMs_ = Clock::instance().monotonicMs();
        s.syncIncomingCount(static_cast<int>(incoming.size()));
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[ConnectionNotificationService] refresh failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        debugPrint(QStringLiteral("[ConnectionNotificationService] refresh failed: unknown error"));
    }
    s.inFlight_ = false;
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

}  // namespace casoru
