#include "app/shared/services/api_client_deps.h"

#include <QFuture>
#include <QUuid>

#include <qcoro/qcorofuture.h>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/push_registration.h"
#include "app/shared/services/app_data_cache.h"
#include "app/shared/utils/completion.h"

namespace casoru::api_deps {

namespace {

struct DepsState {
    std::function<void(const Tapped&)> tap;
    QString runId = QUuid::createUuid().toString(QUuid::WithoutBraces);
};

DepsState& deps()
{
    static DepsState s;
    return s;
}

void tapIt(const QString& channel, const QString& text, const QString& tag, const std::map<QString, QString>& extras)
{
    if (deps().tap)
        deps().tap(Tapped{channel, text, tag, extras});
}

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

QCoro::Task<> saveSession(const Session& session)
{
    return AuthStorage::save(session.token.value_or(QString()), session.refreshToken.value_or(QString()),
                             session.userId.value_or(QString()), optionsOf(session, true));
}

QCoro::Task<bool> saveSessionIfEpoch(quint64 epoch, const Session& session)
{
    return AuthStorage::saveIfEpoch(epoch, session.token.value_or(QString()), session.refreshToken.value_or(QString()),
                                    session.userId.value_or(QString()), optionsOf(session, false));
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

std::optional<std::function<QCoro::Task<>(qint64)>> beginRefreshLock()
{
    auto busy = AuthStorage::beginRefresh();
    if (!busy)
        return std::nullopt;
    // The holder's release, or the time-out on the application clock,
    // whichever comes first.
    QFuture<void> future = *busy;
    return [future](qint64 timeoutMs) -> QCoro::Task<> {
        auto released = std::make_shared<Completion>();
        spawnGuarded(
            [future, released]() -> QCoro::Task<> {
                co_await QFuture<void>(future);
                released->finish();
            },
            QStringLiteral("auth.refresh_lock"));
        co_await waitFor(released, timeoutMs);
    };
}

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
    debugPrint(QStringLiteral("[Notice] ") + text);
}

void reportError(const QString& errorText, std::exception_ptr, const QString& tag,
                 const std::map<QString, QString>& extras)
{
    tapIt(QStringLiteral("report"), errorText, tag, extras);
}

void logAnomaly(const QString& level, const QString& message, const QString& tag,
                const std::map<QString, QString>& extras)
{
    Q_UNUSED(level);
    tapIt(QStringLiteral("anomaly"), message, tag, extras);
}

QString runId()
{
    return deps().runId;
}

void telemetry(const QString& event, const std::map<QString, QString>& fields)
{
    tapIt(QStringLiteral("telemetry"), event, {}, fields);
}

void deregisterPushForForcedLogout(const QString& userId)
{
    spawnGuarded(deregisterPushTokensForForcedLogout(userId), QStringLiteral("auth.push_deregister"));
}

void setTapForTests(std::function<void(const Tapped&)> tap)
{
    deps().tap = std::move(tap);
}

}  // namespace casoru::api_deps
