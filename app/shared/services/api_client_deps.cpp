/*
 * Forwards the client's needs to the storage, cache, notice, report and telemetry services, so
 * that callers depend on one set of free functions. Session calls go straight to AuthStorage,
 * through which the epoch and the refresh lock are also reached. The only state held here is the
 * test tap, kept in the current ServiceRegistry. Notices, reports, anomalies and telemetry events
 * go to the tap first and then on to the real service. Work that the caller does not wait for is
 * started through spawnGuarded under a label.
 */
#include "app/shared/services/api_client_deps.h"

#include <QFuture>

#include <qcoro/qcorofuture.h>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/observability/app_errors.h"
#include "app/observability/message_service.h"
#include "app/services/diagnostics/auth_telemetry.h"
#include "app/services/diagnostics/diagnostic_log_service.h"
#include "app/shared/services/app_data_cache.h"
#include "app/shared/services/push_registration.h"
#include "app/shared/utils/completion.h"

namespace casoru::api_deps {

namespace {

struct DepsState {
    // Empty until setTapForTests stores a function. tapIt checks it first because calling an empty
    // std::function throws.
    std::function<void(const Tapped&)> tap;
};

// Starts from an explicit object so that an empty map gives {} and not null; logAnomaly picks null
// itself for that case. Values stay text, so a status of "401" is written as a string, not a
// number.
Json toJson(const std::map<QString, QString>& extras)
{
    Json j = Json::object();
    for (const auto& [k, v] : extras)
        j[k.toStdString()] = v.toStdString();
    return j;
}

// Looks the state up on each call instead of caching the reference, so it follows whichever
// registry is current.
DepsState& deps()
{
    return ServiceRegistry::current().state<DepsState>();
}

// Runs the tap synchronously, before the caller goes on to the real service. That order lets a
// test see events in the order of the calls, even where the service's own work is spawned.
void tapIt(const QString& channel, const QString& text, const QString& tag, const std::map<QString, QString>& extras)
{
    if (deps().tap)
        deps().tap(Tapped{channel, text, tag, extras});
}

// Gathers what AuthStorage takes beside the two tokens and the user id. bumpEpoch is the one value
// not read from the session: saveSession passes true, saveSessionIfEpoch false.
SessionSaveOptions optionsOf(const Session& s, bool bumpEpoch)
{
    SessionSaveOptions o;
    o.role = s.role;
    o.expireDateUtc = s.expireDate;
    o.refreshExpireDateUtc = s.refreshTokenExpireDate;
    o.provider = s.provider;
    o.providerToken = s.providerToken;
    o.bumpEpoch = bumpEpoch;
    return o;
}

}  // namespace

QCoro::Task<Session> readSession()
{
    return AuthStorage::read();
}

QCoro::Task<std::optional<QString>> getUserId()
{
    return AuthStorage::getUserId();
}

// An absent token, refresh token or user id is passed on as an empty string, so absent and empty
// look the same to the storage.
QCoro::Task<> saveSession(const Session& session)
{
    return AuthStorage::save(session.token.value_or(QString()), session.refreshToken.value_or(QString()),
                             session.userId.value_or(QString()), optionsOf(session, true));
}

// Takes the epoch the caller expects, a value of the kind sessionEpoch() returns, and does not ask
// for a bump of its own, unlike saveSession.
QCoro::Task<bool> saveSessionIfEpoch(quint64 epoch, const Session& session)
{
    return AuthStorage::saveIfEpoch(epoch, session.token.value_or(QString()), session.refreshToken.value_or(QString()),
                                    session.userId.value_or(QString()), optionsOf(session, false));
}

QCoro::Task<bool> canStoreSession()
{
    return AuthStorage::canStoreSession();
}

QCoro::Task<> clearSession()
{
    return AuthStorage::clear();
}

quint64 sessionEpoch()
{
    return AuthStorage::epoch();
}

void bumpSessionEpoch()
{
    AuthStorage::bumpEpoch();
}

QCoro::Task<bool> isSessionUnrecoverable()
{
    return AuthStorage::isSessionUnrecoverable();
}

// No future from AuthStorage means the caller has the lock. Otherwise the future is wrapped in a
// function, so that each waiter chooses its own time-out, and nothing is awaited until that
// function is called.
std::optional<std::function<QCoro::Task<>(qint64)>> beginRefreshLock()
{
    auto busy = AuthStorage::beginRefresh();
    if (!busy)
        return std::nullopt;
    // The holder's release, or the time-out on the application clock,
    // whichever comes first.
    QFuture<void> future = *busy;
    return [future](qint64 timeoutMs) -> QCoro::Task<> {
        // Shared because either task may end first. With timeoutMs 5000 and a release after 8000
        // ms, this wait ends at 5000 while the spawned task still holds the object and calls
        // finish() on it at 8000.
        auto released = std::make_shared<Completion>();
        spawnGuarded(
            [future, released]() -> QCoro::Task<> {
                // The captured future is const in this lambda. The copy is a new handle to the
                // same shared state, so it still completes when the holder releases.
                co_await QFuture<void>(future);
                released->finish();
            },
            QStringLiteral("auth.refresh_lock"));
        // Ends the same way on release and on time-out, so a waiter has to look at the session
        // again and not assume that the refresh is done.
        co_await waitFor(released, timeoutMs);
    };
}

// For the caller that got std::nullopt from beginRefreshLock; one that got a wait function does
// not hold the lock.
void endRefreshLock()
{
    AuthStorage::endRefresh();
}

QCoro::Task<std::optional<Json>> cacheRead(QString key)
{
    return AppDataCache::instance().readJson(std::move(key));
}

QCoro::Task<> cacheWrite(QString key, Json value)
{
    return AppDataCache::instance().writeJson(std::move(key), std::move(value));
}

void showNotice(const QString& text)
{
    tapIt(QStringLiteral("notice"), text, {}, {});
    MessageService::show(text);
}

void reportError(const QString& errorText, std::exception_ptr error, const QString& tag,
                 const std::map<QString, QString>& extras)
{
    tapIt(QStringLiteral("report"), errorText, tag, extras);
    // An exception, when given, becomes the reported error and errorText then reaches the tap
    // only. With a null error the text itself is reported.
    AppErrors::report(error ? CapturedError(error) : CapturedError(errorText), tag, toJson(extras));
}

void logAnomaly(const QString& level, const QString& message, const QString& tag,
                const std::map<QString, QString>& extras)
{
    tapIt(QStringLiteral("anomaly"), message, tag, extras);
    // The caller does not wait for the log entry. level goes to the log service but not to the
    // tap, and empty extras are sent as null instead of {}.
    spawnGuarded(DiagnosticLogService::instance().logAnomaly(level, message, tag,
                                                             extras.empty() ? Json(nullptr) : toJson(extras)),
                 QStringLiteral("diag.anomaly"));
}

QString runId()
{
    return AuthTelemetry::runId();
}

// Turns an event name and its text fields into a typed AuthTelemetry call. Names must match
// exactly, and a name without a branch below reaches the tap and nothing else, so a new event
// needs its own branch.
void telemetry(const QString& event, const std::map<QString, QString>& fields)
{
    tapIt(QStringLiteral("telemetry"), event, {}, fields);
    // A missing key, an empty value and the word "null" all count as no value, so an absent value
    // that was formatted as text is not passed on as a word.
    const auto text = [&](const char* key) -> std::optional<QString> {
        const auto it = fields.find(QString::fromLatin1(key));
        if (it == fields.end() || it->second.isEmpty() || it->second == QLatin1String("null"))
            return std::nullopt;
        return it->second;
    };
    // Only the exact text "true" counts; "True", "1" and a missing field all give false.
    const auto flag = [&](const char* key) { return text(key) == std::optional<QString>(QStringLiteral("true")); };
    // "401" gives 401. Missing or non-numeric text fails toInt and gives no status, which keeps it
    // apart from a real 0.
    const auto status = [&]() -> std::optional<int> {
        bool ok = false;
        const int n = text("status").value_or(QString()).toInt(&ok);
        return ok ? std::optional<int>(n) : std::nullopt;
    };
    // Fields the telemetry call needs fall back to an empty string, or to 0 for the rotation
    // length, while optional ones are passed as std::nullopt.
    if (event == QLatin1String("beginRefreshCycle"))
        AuthTelemetry::beginRefreshCycle();
    else if (event == QLatin1String("endRefreshCycle"))
        AuthTelemetry::endRefreshCycle();
    else if (event == QLatin1String("refreshStarted"))
        AuthTelemetry::refreshStarted();
    else if (event == QLatin1String("accessTokenExpired"))
        AuthTelemetry::accessTokenExpired(text("trigger").value_or(QString()));
    else if (event == QLatin1String("refreshTokenExpired"))
        AuthTelemetry::refreshTokenExpired(text("userId"));
    else if (event == QLatin1String("refreshFailed"))
        AuthTelemetry::refreshFailed(flag("definitive"), text("reason").value_or(QString()), status());
    else if (event == QLatin1String("refreshSucceeded"))
        AuthTelemetry::refreshSucceeded(flag("rotated"), text("userId"));
    else if (event == QLatin1String("refreshRotation"))
        AuthTelemetry::refreshRotation(text("length").value_or(QString()).toInt(), text("userId"));
    else if (event == QLatin1String("loginSuccess"))
        AuthTelemetry::loginSuccess(text("method").value_or(QString()), text("userId"), text("deviceId"));
    else if (event == QLatin1String("loginFailure"))
        AuthTelemetry::loginFailure(text("method").value_or(QString()), text("reason").value_or(QString()), status());
    else if (event == QLatin1String("sessionCreated"))
        AuthTelemetry::sessionCreated(text("deviceId"), text("userId"));
    else if (event == QLatin1String("account.added"))
        AuthTelemetry::accountAdded(text("userId"));
    else if (event == QLatin1String("account.switched"))
        AuthTelemetry::accountSwitched(text("fromUserId"), text("toUserId"));
    else if (event == QLatin1String("account.removed"))
        AuthTelemetry::accountRemoved(text("userId"), flag("wasActive"));
    else if (event == QLatin1String("session.revoked"))
        AuthTelemetry::sessionRevoked(text("reason").value_or(QString()), std::nullopt, text("userId"));
}

// Returns without waiting for the push calls, so a forced logout is not held up by them.
void deregisterPushForForcedLogout(const QString& userId)
{
    spawnGuarded(deregisterPushTokensForForcedLogout(userId), QStringLiteral("auth.push_deregister"));
}

// Replaces the earlier tap; an empty function turns tapping off.
void setTapForTests(std::function<void(const Tapped&)> tap)
{
    deps().tap = std::move(tap);
}

}  // namespace casoru::api_deps
