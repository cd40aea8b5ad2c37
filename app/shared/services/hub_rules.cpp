#include "app/shared/services/hub_rules.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QUrlQuery>

#include <algorithm>
#include <optional>
#include <utility>

#include "app/core/clock.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/api_response.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/hub_token_renewal.h"
#include "app/shared/utils/coro_fallback.h"

namespace casoru::hubs {

void requireHttps(const QString& base)
{
    if (!base.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        throw InsecureHubUrlError("Insecure SignalR URL: " + base.toStdString() + ". HTTPS is required for messaging.");
}

QUrl hubAddress(const QString& base, const QString& path, const QString& userId)
{
    QUrl url(base + path);
    QUrlQuery query;
    // Encoded by hand: QUrlQuery leaves '+', which the server reads as a space.
    query.addQueryItem(QStringLiteral("userId"), QString::fromLatin1(QUrl::toPercentEncoding(userId)));
    url.setQuery(query);
    return url;
}

namespace {

// A link outlives the token it opened with, and the backend stops routing
// to a link whose token ran out. Requests renew the token as they go, but a
// client that only listens makes none, so while a link holds the session's
// token a renewal is due just before that token would count as expiring;
// every link then reopens with the new one (sessionTokenRenewed) and asks
// for the next renewal as it does.
constexpr qint64 kLinkRenewalRetryMs = 30000;
// However soon the token expires, renewals never follow each other faster.
constexpr qint64 kLinkRenewalMinGapMs = 5000;

struct LinkTokenKeeper {
    ClockTimer timer;
    LinkTokenKeeper()
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &ClockTimer::timeout, &timer,
                         [] { spawnGuarded(renewForLinks(), QStringLiteral("hubs.linkTokenRenewal")); });
    }
    static QCoro::Task<> renewForLinks();
};

LinkTokenKeeper& linkTokenKeeper()
{
    return ServiceRegistry::current().state<LinkTokenKeeper>();
}

void armLinkTokenRenewal(const std::optional<QString>& expiry, std::optional<qint64> afterMs = std::nullopt)
{
    const std::optional<qint64> due = afterMs ? afterMs : ApiClient::msUntilExpiringSoon(expiry);
    if (!due)
        return;
    linkTokenKeeper().timer.start(std::max(*due, kLinkRenewalMinGapMs));
}

QCoro::Task<> LinkTokenKeeper::renewForLinks()
{
    if (!SignalRHubClient::tokenLinkUp())
        co_return;
    bool failed = false;
    bool ended = false;
    try {
        co_await ApiClient::refreshIfNeeded();
    } catch (const SessionExpiredException&) {
        ended = true;
    } catch (...) {
        failed = true;
    }
    // An ended session takes its links with it.
    if (ended)
        co_return;
    const SessionRecord session = co_await AuthStorage::read();
    if (!session.token || session.token->isEmpty())
        co_return;
    armLinkTokenRenewal(session.expireDate, failed ? std::optional<qint64>(kLinkRenewalRetryMs) : std::nullopt);
}

QCoro::Task<QString> linkAccessToken()
{
    QString token = co_await ApiClient::freshAccessToken();
    if (!token.isEmpty()) {
        const SessionRecord session = co_await AuthStorage::read();
        armLinkTokenRenewal(session.expireDate);
    }
    co_return token;
}

}  // namespace

SignalRHubClient::Options connectionOptions(QUrl url, bool withToken)
{
    SignalRHubClient::Options o;
    o.url = std::move(url);
    o.requestTimeoutMs = 2000;
    o.reconnectDelaysMs = {0, 2000, 10000, 30000};
    if (withToken)
        o.accessToken = []() -> QCoro::Task<QString> { return linkAccessToken(); };
    return o;
}

namespace {

QCoro::Task<bool> startOnce(QPointer<SignalRHubClient> connection)
{
    bool ok = true;
    try {
        auto start = connection->start();
        co_await start;
    } catch (...) {
        ok = false;
    }
    co_return ok&& connection;
}

}  // namespace

QCoro::Task<bool> startWithOneRetry(QPointer<SignalRHubClient> connection, RetryRefresh refresh)
{
    if (!connection)
        co_return false;
    const bool first = co_await startOnce(connection);
    if (first)
        co_return true;
    if (!connection)
        co_return false;
    bool retry = true;
    if (refresh == RetryRefresh::Standard) {
        auto renew = ignoreFailure(ApiClient::refreshToken());
        co_await renew;
    } else {
        retry = co_await ApiClient::tryRefreshToken();
    }
    if (!connection)
        co_return false;
    bool second = false;
    if (retry)
        second = co_await startOnce(connection);
    if (second)
        co_return true;
    if (connection) {
        auto stop = ignoreFailure(connection->stop());
        co_await stop;
    }
    co_return false;
}

QCoro::Task<QString> renewedSessionToken()
{
    co_await ApiClient::tryRefreshToken();
    const SessionRecord session = co_await AuthStorage::read();
    co_return session.token.value_or(QString());
}

void SharedAttempt::settle()
{
    if (settled_)
        return;
    settled_ = true;
    for (std::coroutine_handle<> h : std::exchange(waiting_, {}))
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
}

}  // namespace casoru::hubs
