/*
 * Supplies the account's LAN key from memory, then from the secure store, and from the backend
 * when a signer finds neither. get() fills cached_ from the store, fetchAndStore() fills both from
 * the backend, and getOrRefresh() chains the two with a limit on how often it asks. Each coroutine
 * may be overtaken by a session change or by the destruction of this object while it waits. For
 * that reason the session epoch and the alive flag are captured before the first wait and checked
 * again before cached_ is written.
 */
#include "app/services/lan/lan_credentials.h"

#include <nlohmann/json.hpp>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/platform/app_config.h"
#include "app/platform/secure_store.h"
#include "app/services/lan/lan_auth.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/pinned_http_client.h"
#include "app/shared/utils/coro_fallback.h"
#include "app/shared/utils/json_read.h"
#include "app/shared/utils/url_builder.h"

namespace casoru {
namespace {

// A store that fails to read looks the same as one with no entry, so get() needs only one test for
// both.
QCoro::Task<std::optional<QString>> readSecret(QString key)
{
    return orFallback(SecureStore::instance().read(std::move(key)), std::optional<QString>());
}

QString signedInUser(const SessionRecord& session)
{
    return session.userId.value_or(QString()).trimmed();
}

}  // namespace

LanCredentials::LanCredentials() : http_(std::make_unique<PinnedHttpClient>()), alive_(std::make_shared<bool>(true)) {}

// Coroutines still waiting hold their own reference to the flag; setting it false tells them, once
// resumed, to leave the members alone.
LanCredentials::~LanCredentials()
{
    *alive_ = false;
    http_->close();
}

QString LanCredentials::idKeyFor(const QString& userId)
{
    return QStringLiteral("lan_psk_id:") + userId;
}

QString LanCredentials::pskKeyFor(const QString& userId)
{
    return QStringLiteral("lan_psk:") + userId;
}

QCoro::Task<std::optional<LanKeyPair>> LanCredentials::get()
{
    // Taken before the session is read. If it were taken afterwards, a switch of account during
    // the read would go unnoticed, and the old user's key could be cached under the new epoch.
    const quint64 epoch = AuthStorage::epoch();
    if (cached_ && cached_->epoch == epoch) {
        const LanKeyPair pair = cached_->pair;
        co_return pair;
    }
    const std::shared_ptr<bool> alive = alive_;
    const SessionRecord session = co_await AuthStorage::read();
    const QString userId = signedInUser(session);
    if (userId.isEmpty())
        co_return std::nullopt;
    const std::optional<QString> id = co_await readSecret(idKeyFor(userId));
    const std::optional<QString> psk = co_await readSecret(pskKeyFor(userId));
    // Read under another session than the one now in force: not this user's.
    if (!*alive || AuthStorage::epoch() != epoch)
        co_return std::nullopt;
    if (!id || !psk || id->isEmpty() || psk->isEmpty())
        co_return std::nullopt;
    LanKeyPair pair{*id, *psk};
    // Only a full pair is cached. While the key is missing, each call reads the store again, so a
    // pair stored later is found.
    cached_ = Cached{epoch, userId, pair};
    co_return pair;
}

QCoro::Task<> LanCredentials::refreshFromCloud()
{
    return ignoreFailure(fetchAndStore());
}

QCoro::Task<> LanCredentials::fetchAndStore()
{
    // The copy lives in the coroutine frame and stays readable after the object is gone; reading
    // alive_ itself then would not be.
    const std::shared_ptr<bool> alive = alive_;
    const quint64 epoch = AuthStorage::epoch();
    const SessionRecord session = co_await AuthStorage::read();
    const QString token = session.token.value_or(QString());
    const QString userId = signedInUser(session);
    if (!*alive || token.isEmpty() || userId.isEmpty())
        co_return;
    const QString base = apiBaseUrl();
    // The request carries the bearer token and brings back a secret: never
    // over plain HTTP.
    if (!base.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        debugPrint(QStringLiteral("[LanKey] not fetched: the API base is not HTTPS"));
        co_return;
    }
    HttpRequest request;
    request.method = "GET";
    request.url = UrlBuilder(base).path(QStringLiteral("/account/lan-key")).build();
    request.headers.append({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()});
    HttpSendOptions options;
    options.timeout = std::chrono::milliseconds(kTimeoutMs);
    PinnedHttpClient* http = http_.get();
    const HttpResponse response = co_await http->send(std::move(request), options);
    if (!*alive || response.status != 200)
        co_return;
    const auto body = parseJsonBounded(response.body);
    if (!body.is_object())
        co_return;
    const QString id = jsonread::strOr(body, {"pskId"}).trimmed();
    const QString psk = jsonread::strOr(body, {"psk"}).trimmed();
    // An answer that fails here changes nothing: the pair in memory and in the store stays as it
    // was.
    if (id.isEmpty() || psk.isEmpty() || id.contains(QLatin1Char(':')) || !LanAuth::decodeKey(psk))
        co_return;
    // The session changed while the key was on its way: it is not the
    // current user's key.
    if (AuthStorage::epoch() != epoch)
        co_return;
    const LanKeyPair pair{id, psk};
    // Memory comes first, so signers can use the new pair during the two writes. No member is
    // touched after this, which is why alive is not checked between them.
    cached_ = Cached{epoch, userId, pair};
    co_await SecureStore::instance().write(idKeyFor(userId), id);
    co_await SecureStore::instance().write(pskKeyFor(userId), psk);
}

QCoro::Task<std::optional<LanKeyPair>> LanCredentials::getOrRefresh()
{
    const std::shared_ptr<bool> alive = alive_;
    const std::optional<LanKeyPair> stored = co_await get();
    if (stored || !*alive)
        co_return stored;
    const qint64 now = Clock::instance().monotonicMs();
    // With an attempt at 100000 ms, a call at 130000 gets nullopt at once, and one at 160000 asks
    // the backend again. The first call has no earlier attempt and goes through.
    if (lastRefreshAttemptMs_ && now - *lastRefreshAttemptMs_ < kRefreshSpacingMs)
        co_return std::nullopt;
    // Set before the wait, so a second signer arriving during the request does not start another.
    // It counts failed attempts too.
    lastRefreshAttemptMs_ = now;
    co_await refreshFromCloud();
    if (!*alive)
        co_return std::nullopt;
    // Goes through get() again, so the epoch is checked once more and a pair fetched for a session
    // that has since ended is not returned.
    const std::optional<LanKeyPair> fetched = co_await get();
    co_return fetched;
}

QCoro::Task<> LanCredentials::removeStoredForUser(QString userId)
{
    userId = userId.trimmed();
    if (userId.isEmpty())
        co_return;
    // Each removal has its own ignoreFailure, so a failure on the id does not keep the psk from
    // being removed.
    co_await ignoreFailure(SecureStore::instance().remove(idKeyFor(userId)));
    co_await ignoreFailure(SecureStore::instance().remove(pskKeyFor(userId)));
}

}  // namespace casoru
