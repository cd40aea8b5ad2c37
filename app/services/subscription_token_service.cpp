#include "app/services/subscription_token_service.h"

#include <nlohmann/json.hpp>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/platform/secure_store.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/api_response.h"
#include "app/shared/utils/json_read.h"

namespace casoru {
namespace {

SubscriptionTokenService::Created subscriptionTokenRead(const Json& data)
{
    using namespace jsonread;
    SubscriptionTokenService::Created c;
    c.id = strOr(data, {"id"}).trimmed();
    c.userId = strOr(data, {"userId"}).trimmed();
    c.token = strOr(data, {"token"}).trimmed();
    c.scopes = strOr(data, {"scopes"});
    c.createdDate = strOr(data, {"createdDate"}).trimmed();
    c.expiresAt = strOr(data, {"expiresAt"}).trimmed();
    c.usageCount = integer(data, {"usageCount"}).value_or(0);
    c.isActive = boolOr(data, {"isActive"}, false);
    const std::optional<qint64> limit = integer(data, {"rateLimitPerHour"});
    c.rateLimitPerHour = limit && *limit > 0 && *limit <= INT32_MAX
        ? static_cast<int>(*limit)
        : SubscriptionTokenService::kDefaultRateLimitPerHour;
    return c;
}

// A time the backend wrote, as ISO-8601 UTC; empty when it does not read.
QString subscriptionTokenIso(const QString& text)
{
    const std::optional<QDateTime> t = parseIsoTime(text);
    return t ? toIsoUtc(*t) : QString();
}

}  // namespace

QCoro::Task<QString> SubscriptionTokenService::ensureToken()
{
    SecureStore& store = SecureStore::instance();
    const std::optional<QString> stored = co_await store.read(QString::fromLatin1(kTokenKey));
    const std::optional<QString> expires = co_await store.read(QString::fromLatin1(kExpiresAtKey));
    if (stored && !stored->isEmpty() && expires) {
        const std::optional<QDateTime> until = parseIsoTime(*expires);
        if (until && *until > Clock::instance().now())
            co_return QString(*stored);
    }

    ApiRequestOptions options;
    options.method = QStringLiteral("POST");
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/SubscriptionToken/Create"), options);
    const Created created = r.data ? subscriptionTokenRead(*r.data) : Created{};
    // An answer without a token is no token: the runner would start with
    // nothing to show the backend.
    if (!r.data || created.token.isEmpty())
        throw ApiException(200,
                           QStringLiteral("Failed to create subscription token: ") +
                               (r.message.isEmpty() ? QStringLiteral("no token in the answer") : r.message));

    QString createdAt = subscriptionTokenIso(created.createdDate);
    if (createdAt.isEmpty())
        createdAt = toIsoUtc(Clock::instance().now());
    co_await store.write(QString::fromLatin1(kTokenKey), created.token);
    co_await store.write(QString::fromLatin1(kCreatedAtKey), createdAt);
    co_await store.write(QString::fromLatin1(kExpiresAtKey), subscriptionTokenIso(created.expiresAt));
    co_return QString(created.token);
}

QCoro::Task<> SubscriptionTokenService::forget()
{
    SecureStore& store = SecureStore::instance();
    for (const char* key : {kTokenKey, kCreatedAtKey, kExpiresAtKey}) {
        try {
            co_await store.remove(QString::fromLatin1(key));
        } catch (...) {
            debugPrint(QStringLiteral("[SubscriptionToken] could not remove ") + QString::fromLatin1(key));
        }
    }
}

}  // namespace casoru
