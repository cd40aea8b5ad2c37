#include "app/features/location/data/user_location_stream_service.h"

#include <QPointer>
#include <QUrl>

#include "app/core/debug_print.h"
#include "app/features/location/data/user_location_readers.h"
#include "app/platform/app_config.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/hub_rules.h"
#include "app/shared/services/signalr_hub_client.h"

namespace casoru {

UserLocationStreamService::UserLocationStreamService(QObject* parent) : QObject(parent) {}

UserLocationStreamService::~UserLocationStreamService() = default;

void UserLocationStreamService::onEvent(const SignalRHubClient* from, const nlohmann::ordered_json& arguments)
{
    if (disposed_ || connection_.get() != from)
        return;
    std::optional<UserLocation> fix = readUserLocationEvent(arguments);
    if (!fix)
        return;
    if (!fix->userId.isEmpty() && fix->userId != userId_) {
        debugPrint(QStringLiteral("[UserLocationStream] dropped a fix of another user"));
        return;
    }
    emit fixReceived(*fix);
}

void UserLocationStreamService::dropConnection(const SignalRHubClient* which)
{
    if (!connection_ || connection_.get() != which)
        return;
    // Called from the client's own signal: it goes once that returns.
    connection_.release()->deleteLater();
}

QCoro::Task<> UserLocationStreamService::start()
{
    if (connection_ || disposed_)
        co_return;
    QPointer<UserLocationStreamService> self(this);
    const SessionRecord session = co_await AuthStorage::read();
    if (!self || connection_ || disposed_)
        co_return;
    if (!session.token || session.token->isEmpty())
        co_return;
    const QString base = apiBaseUrl();
    try {
        // The link carries the bearer token.
        hubs::requireHttps(base);
    } catch (const InsecureHubUrlError& e) {
        debugPrint(QStringLiteral("[UserLocationStream] %1").arg(QString::fromUtf8(e.what())));
        co_return;
    }
    userId_ = session.userId.value_or(QString());
    auto hub = std::make_unique<SignalRHubClient>(hubs::connectionOptions(QUrl(base + QLatin1String(kHubPath)), true));
    SignalRHubClient* raw = hub.get();
    raw->on(QString::fromLatin1(kEvent),
            [this, raw](const nlohmann::ordered_json& arguments) { onEvent(raw, arguments); });
    connect(raw, &SignalRHubClient::closed, this, [this, raw] { dropConnection(raw); });
    // Held while it starts, so a second start waits for nothing and a stop
    // meanwhile ends this one.
    connection_ = std::move(hub);
    QPointer<SignalRHubClient> link(raw);
    bool up = true;
    try {
        auto opening = raw->start();
        co_await opening;
    } catch (...) {
        up = false;
    }
    if (!self || up)
        co_return;
    if (link && connection_.get() == link.data()) {
        std::unique_ptr<SignalRHubClient> failed = std::move(connection_);
        failed->disconnect(this);
        failed.release()->deleteLater();
    }
}

QCoro::Task<> UserLocationStreamService::stop()
{
    if (!connection_)
        co_return;
    QPointer<UserLocationStreamService> self(this);
    std::unique_ptr<SignalRHubClient> link = std::move(connection_);
    link->disconnect(this);
    try {
        auto closing = link->stop();
        co_await closing;
    } catch (...) {
    }
    link.release()->deleteLater();
}

QCoro::Task<> UserLocationStreamService::dispose()
{
    disposed_ = true;
    auto closing = stop();
    co_await closing;
}

}  // namespace casoru
