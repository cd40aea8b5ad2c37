#include "app/features/auth/presentation/logout_screen_state.h"

#include <QPointer>
#include <QQmlEngine>

#include "app/core/debug_print.h"
#include "app/core/navigation/navigator.h"
#include "app/core/screen_action.h"
#include "app/core/spawn.h"
#include "app/services/call_manager.h"
#include "app/services/call_push_bridge.h"
#include "app/services/chat_local_db.h"
#include "app/services/diagnostics/auth_telemetry.h"
#include "app/services/lan/lan_credentials.h"
#include "app/services/local_ai_runner_service.h"
#include "app/services/user_location_service.h"
#include "app/shared/navigation/app_navigator.h"
#include "app/shared/services/account_store.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/dms_signalr_service.h"
#include "app/shared/services/push_registration.h"
#include "app/shared/services/secure_credentials.h"
#include "app/shared/services/user_data_cleanup.h"
#include "app/shared/services/user_service.h"
#include "app/shared/widgets/account_switch.h"

namespace casoru {

namespace {

void openClearing(const std::function<bool()>& shown, const QString& route)
{
    if (!shown || !shown())
        return;
    if (NavigatorState* navigator = AppNavigator::key())
        navigator->pushNamedAndRemoveAll(route);
}

}  // namespace

void LogoutScreenState::start()
{
    if (started_)
        return;
    started_ = true;
    running_ = true;
    emit runningChanged();
    startScreenAction<LogoutScreenState>(this, QStringLiteral("auth.logout"),
                                         [](QPointer<LogoutScreenState> self) -> QCoro::Task<> {
                                             // Built in its own statement (a lambda inside co_await is destroyed twice).
                                             std::function<bool()> shown = [self] { return !self.isNull(); };
                                             auto sequence = LogoutScreenState::logout(std::move(shown));
                                             co_await sequence;
                                             if (self) {
                                                 self->running_ = false;
                                                 emit self->runningChanged();
                                             }
                                         });
}

QCoro::Task<QString> LogoutScreenState::logout(std::function<bool()> shown)
{
    // 1. Location tracking stops.
    try {
        co_await UserLocationService::instance().syncFromServer(false);
    } catch (...) {
    }

    // 2. The backend ends the session (a bounded wait: offline logout goes on).
    QString userId;
    SessionRecord session;
    try {
        session = co_await AuthStorage::read();
        userId = session.userId.value_or(QString()).trimmed();
    } catch (...) {
        userId.clear();
    }
    if (!userId.isEmpty()) {
        try {
            AuthTelemetry::logout(userId);
            LogoutTokens tokens{session.refreshToken, session.provider, session.providerToken};
            co_await unregisterPushToken(userId, std::move(tokens));
        } catch (...) {
            debugPrint(QStringLiteral("Failed to unregister push token on logout: ") +
                       describeException(std::current_exception()));
        }
    }

    // 3. No push-delivered call invite survives the account.
    try {
        co_await CallPushBridge::clearActivePayload();
    } catch (...) {
    }

    // 4. Saved user name and password. A secure-store failure must not
    // strand the user on a spinner: it is logged and the sign-out goes on.
    try {
        co_await SecureCredentials::clearForUser(userId);
    } catch (...) {
        debugPrint(QStringLiteral("[Logout] clearing saved credentials failed: ") +
                   describeException(std::current_exception()));
    }

    // The account's LAN key signs nothing once it has signed out.
    co_await LanCredentials::removeStoredForUser(userId);

    // 5, 6. Per-user preference data, the offline page, the cached profile.
    co_await UserDataCleanup::purge();
    UserService::clearCachedProfile();

    // 7. Everything live of the signed-out account: device hubs, snapshot
    // feed, MQTT, the call engine and its hub, the direct-message hub,
    // camera caches and hub, the AI host, caller names, call history, unread
    // counters.
    co_await AccountTeardown::run();

    // 8. The account's rows in the chat database, then the account.
    if (!userId.isEmpty()) {
        try {
            ChatLocalDb chat;
            co_await chat.clearUserData(userId);
        } catch (...) {
            debugPrint(QStringLiteral("[Logout] chat database clean-up failed: ") +
                       describeException(std::current_exception()));
        }
        try {
            co_await AccountStore::removeAccount(userId);
        } catch (...) {
            debugPrint(QStringLiteral("[Logout] removing the saved account failed: ") +
                       describeException(std::current_exception()));
        }
    }

    // 9, 10. The first remaining account that can be activated takes over.
    QList<SavedAccount> remaining;
    try {
        remaining = co_await AccountStore::listAccounts();
    } catch (...) {
    }
    const int n = static_cast<int>(remaining.size());
    authNavigationBreadcrumb(QStringLiteral("logout: removed active account, %1 saved account(s) remain").arg(n),
                             {{"remaining", n}});
    for (const SavedAccount& account : remaining) {
        bool active = false;
        try {
            active = co_await AccountStore::setActive(account.userId);
        } catch (...) {
            debugPrint(QStringLiteral("[Logout] activating a saved account failed: ") +
                       describeException(std::current_exception()));
        }
        if (!active)
            continue;
        authNavigationBreadcrumb(QStringLiteral("logout: switched to next saved account → dashboard"));
        // The next account gets its own call hub and direct-message hub.
        spawnGuarded(CallManager::instance().initialize(), QStringLiteral("auth.logout.calls"));
        spawnGuarded(LocalAiRunnerService::instance().startIfNeeded(), QStringLiteral("auth.logout.ai_runner"));
        RealtimeWarmup::warm();
        openClearing(shown, QStringLiteral("/dashboard"));
        co_return QStringLiteral("/dashboard");
    }

    // 11. Nobody left: the login screen.
    authNavigationBreadcrumb(QStringLiteral("logout: no saved accounts remain → login"));
    try {
        co_await AuthStorage::clear();
    } catch (...) {
        debugPrint(QStringLiteral("[Logout] clearing the session failed: ") +
                   describeException(std::current_exception()));
    }
    openClearing(shown, QStringLiteral("/login"));
    co_return QStringLiteral("/login");
}

}  // namespace casoru
