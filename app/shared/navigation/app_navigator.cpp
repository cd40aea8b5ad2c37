#include "app/shared/navigation/app_navigator.h"

#include <QDateTime>

#include <memory>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/navigation/navigator.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/shared/services/account_store.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/api_client_deps.h"
#include "app/shared/utils/completion.h"
#include "app/shared/utils/coro_fallback.h"

namespace casoru {

namespace {

constexpr qint64 fallbackQuietMs = 10000;

struct NavigationFlags {
    bool inProgress = false;
    std::shared_ptr<Completion> routing;
    std::optional<QDateTime> lastFallback;
};

NavigationFlags& nav()
{
    return ServiceRegistry::current().state<NavigationFlags>();
}

bool quietAfterFallback()
{
    const auto& last = nav().lastFallback;
    return last && last->msecsTo(Clock::instance().now()) < fallbackQuietMs;
}

std::optional<QDateTime> parseTime(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    QDateTime t = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

void openClearing(const QString& route)
{
    if (auto* navigator = NavigatorState::root()) {
        debugPrint(QStringLiteral("[Nav] session end: opening %1").arg(route));
        navigator->pushNamedAndRemoveAll(route);
    }
}

}  // namespace

NavigatorState* AppNavigator::key()
{
    return NavigatorState::root();
}

bool AppNavigator::routingInProgress()
{
    return nav().inProgress;
}

void AppNavigator::resetState()
{
    auto& s = nav();
    s.inProgress = false;
    s.lastFallback.reset();
    if (s.routing)
        s.routing->finish();
    s.routing.reset();
}

QCoro::Task<> AppNavigator::settle()
{
    co_await waitFor(nav().routing);
}

void AppNavigator::toLoginClearingHistory()
{
    if (nav().inProgress || quietAfterFallback())
        return;
    routeSessionEndGuarded();
}

bool AppNavigator::routeSessionEndGuarded()
{
    if (nav().inProgress || quietAfterFallback())
        return false;
    nav().inProgress = true;
    auto done = std::make_shared<Completion>();
    nav().routing = done;
    spawnGuarded(
        [done]() -> QCoro::Task<> {
            co_await handleSessionExpired();
            if (nav().routing == done) {
                nav().inProgress = false;
                nav().routing.reset();
            }
            done->finish();
        },
        QStringLiteral("nav.session_end"));
    return true;
}

// Tries the other saved accounts in order; answers whether one was taken.
static QCoro::Task<bool> fallBackToAnotherAccount()
{
    const auto active = co_await AccountStore::getActiveUserId();
    const auto accounts = co_await AccountStore::listAccounts();
    const QDateTime now = Clock::instance().now();
    for (const SavedAccount& account : accounts) {
        if (active && account.userId == *active)
            continue;
        const auto refreshExpiry = parseTime(account.refreshTokenExpireDate);
        if (refreshExpiry && *refreshExpiry < now)
            continue;
        const bool switched = co_await AccountStore::setActive(account.userId);
        if (!switched)
            continue;
        nav().lastFallback = Clock::instance().now();
        api_deps::logAnomaly(QStringLiteral("warn"),
                             QStringLiteral("Session expired on active account; fell back to another signed-in "
                                            "account instead of logging out"),
                             QStringLiteral("auth.account_fallback"), {{QStringLiteral("switchedTo"), account.userId}});
        openClearing(QStringLiteral("/dashboard"));
        co_return true;
    }
    co_return false;
}

QCoro::Task<> AppNavigator::handleSessionExpired()
{
    const bool fellBack = co_await orFallback(fallBackToAnotherAccount(), false);
    if (fellBack)
        co_return;
    api_deps::logAnomaly(QStringLiteral("error"), QStringLiteral("No usable account remained — navigating to /login"),
                         QStringLiteral("auth.forced_logout"), {});
    openClearing(QStringLiteral("/login"));
}

bool AppNavigator::accessTokenExpired(const std::optional<QString>& expiry)
{
    return ApiClient::isExpiredUtc(expiry);
}

// 1 unrecoverable, 2 usable as it is, 0 neither (or the checks failed).
static QCoro::Task<int> sessionStateOrThrow()
{
    const bool unrecoverable = co_await api_deps::isSessionUnrecoverable();
    if (unrecoverable)
        co_return 1;
    const auto session = co_await api_deps::readSession();
    if (session.token && !session.token->isEmpty() && !AppNavigator::accessTokenExpired(session.expireDate))
        co_return 2;
    co_return 0;
}

static QCoro::Task<bool> bothTokensKeptOrThrow()
{
    const auto session = co_await api_deps::readSession();
    const bool both =
        session.token && !session.token->isEmpty() && session.refreshToken && !session.refreshToken->isEmpty();
    if (!both)
        co_return false;
    const bool unrecoverable = co_await api_deps::isSessionUnrecoverable();
    co_return !unrecoverable;
}

QCoro::Task<RecoveryOutcome> AppNavigator::recoverSessionOrRoute()
{
    const int state = co_await orFallback(sessionStateOrThrow(), 0);
    if (state == 1) {
        routeSessionEndGuarded();
        co_return RecoveryOutcome::routed;
    }
    if (state == 2)
        co_return RecoveryOutcome::recovered;
    const bool refreshed = co_await ApiClient::tryRefreshToken();
    if (refreshed)
        co_return RecoveryOutcome::recovered;
    const bool kept = co_await orFallback(bothTokensKeptOrThrow(), false);
    if (kept)
        co_return RecoveryOutcome::transient;
    routeSessionEndGuarded();
    co_return RecoveryOutcome::routed;
}

}  // namespace casoru
