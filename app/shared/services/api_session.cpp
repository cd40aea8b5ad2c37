// The session half of ApiClient: sign-in, the one-at-a-time token renewal,
// the cold-start grace and the end of a session the server refused.

#include "app/shared/services/api_client.h"

#include <QDateTime>

#include <algorithm>

#include <qcoro/qcorotimer.h>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/shared/services/account_store.h"
#include "app/shared/services/api_client_deps.h"
#include "app/shared/services/auth_refresh_gate.h"
#include "app/shared/services/secure_credentials.h"
#include "app/shared/services/signalr_hub_client.h"

namespace casoru {

namespace {

constexpr qint64 expiringSoonMs = 60 * 1000;
constexpr qint64 sessionNoticeIntervalMs = 5000;
constexpr qint64 refreshLockWaitMs = 15000;

struct SessionState {
    std::optional<QDateTime> graceEnd;
    std::optional<QDateTime> lastSessionNotice;
    // The expiry of the last token this process was issued, and how long
    // that token was given to live.
    std::optional<QString> issuedExpiry;
    qint64 issuedLifetimeMs = 0;
};

SessionState& sessionState()
{
    return ServiceRegistry::current().state<SessionState>();
}

namespace {
struct SessionExpiredRouteSlot {
    std::function<void()> value;
};
}  // namespace

std::function<void()>& sessionExpiredRoute()
{
    return ServiceRegistry::current().state<SessionExpiredRouteSlot>().value;
}

std::optional<QDateTime> parseExpiry(const std::optional<QString>& expiry)
{
    if (!expiry || expiry->trimmed().isEmpty())
        return std::nullopt;
    QDateTime t = QDateTime::fromString(expiry->trimmed(), Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(expiry->trimmed(), Qt::ISODate);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

// A token issued now with this expiry: its lifetime bounds how early it
// counts as expiring.
void noteTokenIssued(const std::optional<QString>& expiry)
{
    SessionState& state = sessionState();
    state.issuedExpiry.reset();
    state.issuedLifetimeMs = 0;
    const std::optional<QDateTime> t = parseExpiry(expiry);
    if (!t)
        return;
    state.issuedExpiry = expiry->trimmed();
    state.issuedLifetimeMs = Clock::instance().now().msecsTo(*t);
}

// A text entry of the answer under its camelCase key, else its PascalCase
// key. A value of another type is an unreadable answer.
std::optional<QString> textEntry(const Json& data, const char* camel)
{
    std::string pascal(camel);
    pascal[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(pascal[0])));
    for (const std::string& key : {std::string(camel), pascal}) {
        const auto it = data.find(key);
        if (it == data.end() || it->is_null())
            continue;
        if (!it->is_string())
            throw std::runtime_error("Unexpected value for " + key + " in the token answer");
        return QString::fromStdString(it->get<std::string>());
    }
    return std::nullopt;
}

// What a failed renewal at start-up means for the session: 1 usable (kept
// for later: no network, the server failing), 0 not usable, -1 not usable
// and to be cleared (an unexpected failure).
int usableAfterFailure(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SessionExpiredException&) {
        return 0;
    } catch (const ApiException& e) {
        // Only a refusal ends the session.
        const int status = e.status().value_or(-1);
        return status == 0 || status == 429 || status >= 500 ? 1 : 0;
    } catch (...) {
        return -1;
    }
}

QString statusText(std::optional<int> status)
{
    return status ? QString::number(*status) : QStringLiteral("null");
}

QCoro::Task<> doRefresh(bool navigateOnFailure);

// The caller has just taken the refresh lock; it is released however the
// refresh ends.
QCoro::Task<> refreshHoldingLock(bool navigateOnFailure)
{
    try {
        co_await doRefresh(navigateOnFailure);
    } catch (...) {
        api_deps::endRefreshLock();
        throw;
    }
    api_deps::endRefreshLock();
}

QCoro::Task<> performRefresh(bool navigateOnFailure)
{
    auto wait = api_deps::beginRefreshLock();
    if (!wait) {
        co_await refreshHoldingLock(navigateOnFailure);
        co_return;
    }
    co_await (*wait)(refreshLockWaitMs);
    const auto session = co_await api_deps::readSession();
    if (!ApiClient::isExpiredUtc(session.expireDate))
        co_return;
    auto second = api_deps::beginRefreshLock();
    if (!second) {
        co_await refreshHoldingLock(navigateOnFailure);
        co_return;
    }
    co_await (*second)(refreshLockWaitMs);
}

// The session changed while the request ran: the answer belongs to the
// account that asked, so a rotated refresh token is kept in its saved entry.
// A failure here is swallowed.
QCoro::Task<> writeRotatedToOwner(api_deps::Session session, QString owner, api_deps::Session renewed)
{
    const auto accounts = co_await AccountStore::listAccounts();
    const bool saved =
        std::any_of(accounts.begin(), accounts.end(), [&](const SavedAccount& a) { return a.userId == owner; });
    if (!saved)
        co_return;
    SavedAccount update;
    update.userId = owner;
    update.token = renewed.token.value_or(QString());
    update.refreshToken = renewed.refreshToken.value_or(QString());
    update.role = session.role.value_or(QString());
    update.expireDate = renewed.expireDate.value_or(QString());
    update.refreshTokenExpireDate = renewed.refreshTokenExpireDate.value_or(QString());
    update.provider = session.provider.value_or(QString());
    update.providerToken = session.providerToken.value_or(QString());
    co_await AccountStore::addOrUpdateAccount(update);
    api_deps::telemetry(QStringLiteral("refreshSucceeded"),
                        {{QStringLiteral("rotated"), QStringLiteral("true")}, {QStringLiteral("userId"), owner}});
}

QCoro::Task<> keepRotatedTokenForOwner(api_deps::Session session, QString storedUserId, api_deps::Session renewed,
                                       bool rotated)
{
    const QString owner = storedUserId.trimmed();
    if (!rotated || owner.isEmpty() || renewed.token.value_or(QString()).isEmpty())
        co_return;
    try {
        co_await writeRotatedToOwner(session, owner, renewed);
    } catch (...) {
    }
}

// Steps of a renewal that may fail: the request, reading the answer and
// storing it (only if the session is still the one that asked).
QCoro::Task<> renewOrThrow(api_deps::Session session, quint64 epoch)
{
    const QString storedUserId = session.userId.value_or(QString());
    const QString oldRefresh = session.refreshToken.value_or(QString());
    // The server rotates the refresh token: a new one that cannot be kept
    // would leave the old, spent one on disk and the next start signed out.
    // While the store takes no write (a full disk) the session stays as it
    // is, and the renewal is tried again later.
    const bool storable = co_await api_deps::canStoreSession();
    if (!storable)
        throw ApiException(0, QStringLiteral("The sign-in cannot be saved right now, so it was not renewed"));
    ApiRequestOptions options;
    options.method = QStringLiteral("POST");
    options.query = {{QStringLiteral("useCookies"), QStringLiteral("false")}};
    options.body = Json{{"refreshToken", oldRefresh.toStdString()}};
    options.authenticated = false;
    options.autoHandleUnauthorized = false;
    const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/token/refresh"), options);
    const Json data = answer.dataOrEmpty();

    const QString newRefresh = textEntry(data, "refreshToken").value_or(oldRefresh);
    const bool rotated = !newRefresh.isEmpty() && newRefresh != oldRefresh;
    api_deps::Session renewed;
    renewed.token = textEntry(data, "token").value_or(QString());
    // An answer without an access token is unreadable: storing it would
    // wipe the session's token and sign the user out at the next start.
    if (renewed.token->isEmpty())
        throw std::runtime_error("token answer without an access token");
    renewed.refreshToken = newRefresh;
    renewed.userId = textEntry(data, "userId").value_or(storedUserId);
    renewed.role = textEntry(data, "role");
    if (!renewed.role)
        renewed.role = session.role;
    renewed.expireDate = textEntry(data, "expireDate");
    renewed.refreshTokenExpireDate = textEntry(data, "refreshTokenExpireDate");
    renewed.provider = session.provider;
    renewed.providerToken = session.providerToken;

    const bool saved = co_await api_deps::saveSessionIfEpoch(epoch, renewed);
    if (saved) {
        noteTokenIssued(renewed.expireDate);
        // The live links opened with the old token follow the new one.
        SignalRHubClient::sessionTokenRenewed();
        api_deps::telemetry(QStringLiteral("refreshSucceeded"),
                            {{QStringLiteral("rotated"), rotated ? QStringLiteral("true") : QStringLiteral("false")},
                             {QStringLiteral("userId"), storedUserId}});
        if (rotated)
            api_deps::telemetry(QStringLiteral("refreshRotation"),
                                {{QStringLiteral("length"), QString::number(newRefresh.size())},
                                 {QStringLiteral("userId"), storedUserId}});
        co_return;
    }
    co_await keepRotatedTokenForOwner(session, storedUserId, renewed, rotated);
}

QCoro::Task<> doRefresh(bool navigateOnFailure)
{
    const api_deps::Session session = co_await api_deps::readSession();
    const quint64 epoch = api_deps::sessionEpoch();
    const QString storedUserId = session.userId.value_or(QString());
    const QString oldRefresh = session.refreshToken.value_or(QString());

    if (oldRefresh.isEmpty()) {
        api_deps::telemetry(QStringLiteral("refreshFailed"),
                            {{QStringLiteral("definitive"), QStringLiteral("true")},
                             {QStringLiteral("reason"), QStringLiteral("missing_refresh_token")}});
        api_deps::telemetry(QStringLiteral("refreshTokenExpired"), {{QStringLiteral("userId"), storedUserId}});
        ApiClient::reportForcedLogout(ApiClient::inColdStartGrace(), QStringLiteral("missing_refresh_token"), false);
        co_await api_deps::clearSession();
        if (!storedUserId.isEmpty())
            api_deps::deregisterPushForForcedLogout(storedUserId);
        if (navigateOnFailure)
            ApiClient::notifySessionExpired();
        throw SessionExpiredException(QStringLiteral("Missing refresh token"));
    }

    std::exception_ptr failure;
    std::optional<int> failureStatus;
    try {
        co_await renewOrThrow(session, epoch);
    } catch (const ApiException& e) {
        failure = std::current_exception();
        failureStatus = e.status();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;

    const bool definitive = failureStatus &&
        (*failureStatus == 400 || *failureStatus == 401 || *failureStatus == 403 || *failureStatus == 422);
    api_deps::telemetry(QStringLiteral("refreshFailed"),
                        {{QStringLiteral("definitive"), definitive ? QStringLiteral("true") : QStringLiteral("false")},
                         {QStringLiteral("reason"),
                          definitive ? QStringLiteral("refresh_rejected_by_server") : QStringLiteral("transient")},
                         {QStringLiteral("status"), statusText(failureStatus)}});
    if (definitive) {
        if (api_deps::sessionEpoch() != epoch)
            throw SessionExpiredException(QStringLiteral("Refresh token rejected for a superseded account"));
        api_deps::telemetry(QStringLiteral("refreshTokenExpired"), {{QStringLiteral("userId"), storedUserId}});
        ApiClient::reportForcedLogout(ApiClient::inColdStartGrace(), QStringLiteral("refresh_rejected_by_server"), true,
                                      failureStatus);
        co_await api_deps::clearSession();
        if (!storedUserId.isEmpty())
            api_deps::deregisterPushForForcedLogout(storedUserId);
        if (navigateOnFailure)
            ApiClient::notifySessionExpired();
        throw SessionExpiredException(QStringLiteral("Refresh token rejected"));
    }
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException&) {
        throw;
    } catch (...) {
        throw ApiException(0, QStringLiteral("Network error"));
    }
}

}  // namespace

void resetSessionNoticeForTests()
{
    sessionState() = SessionState{};
}

namespace {

// A token issued for a minute or less would count as expiring from the
// moment it arrives, and every request and every hub link's reconnect would
// renew it again (each renewal reconnecting every link): such a token is
// renewed in the second half of its life instead.
qint64 expiringSoonMarginMs(const std::optional<QString>& expiry)
{
    qint64 marginMs = expiringSoonMs;
    const SessionState& state = sessionState();
    if (state.issuedExpiry && expiry && *state.issuedExpiry == expiry->trimmed() && state.issuedLifetimeMs > 0)
        marginMs = std::min(marginMs, state.issuedLifetimeMs / 2);
    return marginMs;
}

}  // namespace

bool ApiClient::isExpiringSoon(const std::optional<QString>& expiry)
{
    const auto t = parseExpiry(expiry);
    if (!t)
        return true;
    return Clock::instance().now().addMSecs(expiringSoonMarginMs(expiry)) > *t;
}

std::optional<qint64> ApiClient::msUntilExpiringSoon(const std::optional<QString>& expiry)
{
    const auto t = parseExpiry(expiry);
    if (!t)
        return std::nullopt;
    // isExpiringSoon holds from one millisecond past the margin's start.
    return std::max<qint64>(0, Clock::instance().now().msecsTo(*t) - expiringSoonMarginMs(expiry) + 1);
}

bool ApiClient::isExpiredUtc(const std::optional<QString>& expiry)
{
    const auto t = parseExpiry(expiry);
    return !t || Clock::instance().now() > *t;
}

QCoro::Task<> ApiClient::login(QString userName, QString password, std::optional<QString> requiredUserId)
{
    try {
        const QString deviceId = co_await DeviceIdentity::id();
        const QString deviceName = DeviceIdentity::name();
        ApiRequestOptions options;
        options.method = QStringLiteral("POST");
        options.query = {{QStringLiteral("useCookies"), QStringLiteral("false")}};
        options.body = Json{{"userName", userName.toStdString()},
                            {"password", password.toStdString()},
                            {"deviceId", deviceId.toStdString()},
                            {"deviceName", deviceName.toStdString()}};
        options.authenticated = false;
        const ApiResponse answer = co_await request(QStringLiteral("/token/create"), options);
        const Json data = answer.dataOrEmpty();
        api_deps::Session session;
        session.token = textEntry(data, "token").value_or(QString());
        session.refreshToken = textEntry(data, "refreshToken").value_or(QString());
        session.userId = textEntry(data, "userId").value_or(QString());
        session.role = textEntry(data, "role");
        session.expireDate = textEntry(data, "expireDate");
        session.refreshTokenExpireDate = textEntry(data, "refreshTokenExpireDate");
        // A re-authentication (the app lock) must prove the locked user: a
        // session of any other account is never stored.
        if (requiredUserId && session.userId.value_or(QString()).trimmed() != requiredUserId->trimmed())
            throw ApiException(403, QStringLiteral("Signed in as another account"));
        co_await api_deps::saveSession(session);
        noteTokenIssued(session.expireDate);
        sessionState().lastSessionNotice.reset();
        const QString uid = session.userId.value_or(QString());
        api_deps::telemetry(QStringLiteral("loginSuccess"),
                            {{QStringLiteral("method"), QStringLiteral("password")},
                             {QStringLiteral("userId"), uid},
                             {QStringLiteral("deviceId"), deviceId}});
        api_deps::telemetry(QStringLiteral("sessionCreated"),
                            {{QStringLiteral("deviceId"), deviceId}, {QStringLiteral("userId"), uid}});
    } catch (const ApiException& e) {
        api_deps::telemetry(QStringLiteral("loginFailure"),
                            {{QStringLiteral("method"), QStringLiteral("password")},
                             {QStringLiteral("reason"), QStringLiteral("api_error")},
                             {QStringLiteral("status"), statusText(e.status())}});
        throw;
    } catch (...) {
        api_deps::telemetry(QStringLiteral("loginFailure"),
                            {{QStringLiteral("method"), QStringLiteral("password")},
                             {QStringLiteral("reason"), QStringLiteral("exception")}});
        throw;
    }
}

QCoro::Task<> ApiClient::refreshToken(bool navigateOnFailure)
{
    api_deps::telemetry(QStringLiteral("beginRefreshCycle"), {});
    api_deps::telemetry(QStringLiteral("refreshStarted"), {});
    try {
        auto job = AuthRefreshGate::run([navigateOnFailure]() { return performRefresh(navigateOnFailure); },
                                        []() -> QCoro::Task<bool> {
                                            const auto s = co_await api_deps::readSession();
                                            co_return isExpiringSoon(s.expireDate);
                                        });
        co_await job;
    } catch (...) {
        api_deps::telemetry(QStringLiteral("endRefreshCycle"), {});
        throw;
    }
    api_deps::telemetry(QStringLiteral("endRefreshCycle"), {});
}

QCoro::Task<> ApiClient::refreshIfNeeded()
{
    const auto session = co_await api_deps::readSession();
    if (isExpiringSoon(session.expireDate))
        co_await refreshToken(true);
}

QCoro::Task<QString> ApiClient::freshAccessToken()
{
    try {
        co_await refreshIfNeeded();
    } catch (...) {
    }
    const auto session = co_await api_deps::readSession();
    co_return session.token.value_or(QString());
}

QCoro::Task<bool> ApiClient::hasRefreshToken()
{
    const auto session = co_await api_deps::readSession();
    co_return session.refreshToken && !session.refreshToken->isEmpty();
}

QCoro::Task<bool> ApiClient::tryRefreshToken()
{
    const bool hasToken = co_await hasRefreshToken();
    if (!hasToken)
        co_return false;
    bool ok = true;
    try {
        co_await refreshToken(false);
    } catch (...) {
        ok = false;
    }
    co_return ok;
}

QCoro::Task<bool> ApiClient::hasUsableSession()
{
    const bool unrecoverable = co_await api_deps::isSessionUnrecoverable();
    if (unrecoverable) {
        const auto session = co_await api_deps::readSession();
        const QString userId = session.userId.value_or(QString());
        co_await api_deps::clearSession();
        if (!userId.isEmpty())
            api_deps::deregisterPushForForcedLogout(userId);
        co_return false;
    }
    const auto session = co_await api_deps::readSession();
    if (!isExpiredUtc(session.expireDate))
        co_return true;
    // No co_return inside a handler: GCC 12 miscompiles some of them.
    std::exception_ptr failure;
    try {
        co_await refreshToken(false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return true;
    const int verdict = usableAfterFailure(failure);
    if (verdict < 0)
        co_await api_deps::clearSession();
    co_return verdict > 0;
}

void ApiClient::beginColdStartGrace(qint64 lengthMs)
{
    sessionState().graceEnd = Clock::instance().now().addMSecs(lengthMs);
}

void ApiClient::endColdStartGrace()
{
    sessionState().graceEnd.reset();
}

bool ApiClient::inColdStartGrace()
{
    auto& s = sessionState();
    if (!s.graceEnd)
        return false;
    if (Clock::instance().now() > *s.graceEnd) {
        s.graceEnd.reset();
        return false;
    }
    return true;
}

void ApiClient::reportForcedLogout(bool inGrace, const QString& reason, bool refreshAttempted,
                                   std::optional<int> status)
{
    try {
        api_deps::logAnomaly(
            QStringLiteral("error"), QStringLiteral("Forced logout / session cleared: ") + reason,
            QStringLiteral("auth.forced_logout"),
            {{QStringLiteral("reason"), reason},
             {QStringLiteral("status"), statusText(status)},
             {QStringLiteral("endpoint"), QStringLiteral("/token/refresh")},
             {QStringLiteral("refreshAttempted"), refreshAttempted ? QStringLiteral("true") : QStringLiteral("false")},
             {QStringLiteral("inColdStartGrace"), inGrace ? QStringLiteral("true") : QStringLiteral("false")}});
    } catch (...) {
    }
}

void ApiClient::notifySessionExpired()
{
    // The grace keeps start-up quiet, but a session that is gone is gone: a
    // signed-in page must not stay on screen without it.
    if (inColdStartGrace()) {
        if (sessionExpiredRoute())
            sessionExpiredRoute()();
        return;
    }
    auto& s = sessionState();
    const QDateTime now = Clock::instance().now();
    if (s.lastSessionNotice && s.lastSessionNotice->msecsTo(now) < sessionNoticeIntervalMs)
        return;
    s.lastSessionNotice = now;
    try {
        api_deps::showNotice(QStringLiteral("Session expired"));
    } catch (...) {
    }
    if (sessionExpiredRoute())
        sessionExpiredRoute()();
}

void ApiClient::setSessionExpiredRoute(std::function<void()> route)
{
    sessionExpiredRoute() = std::move(route);
}

}  // namespace casoru
