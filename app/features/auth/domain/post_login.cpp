/*
 * Does the follow-up work of a sign-in and then replaces the pages with the dashboard. The session
 * must already be stored, because the user id is read back from it. The awaited steps of run each
 * sit in their own try, so a failing one does not keep the later ones from running.
 */
#include "app/features/auth/domain/post_login.h"

#include "app/core/debug_print.h"
#include "app/core/navigation/navigator.h"
#include "app/core/spawn.h"
#include "app/features/auth/data/auth_session.h"
#include "app/observability/crash_reporter.h"
#include "app/services/call_manager.h"
#include "app/services/calls/caller_identity.h"
#include "app/services/local_ai_runner_service.h"
#include "app/shared/services/account_store.h"
#include "app/shared/services/dms_signalr_service.h"
#include "app/shared/services/secure_credentials.h"
#include "app/shared/services/user_service.h"

namespace casoru {

QCoro::Task<> PostLogin::run(Options options)
{
    if (options.saveCreds || options.forgetSavedCreds) {
        try {
            const QString userId = (co_await authsession::userId()).trimmed();
            // Saving wins when both options are set. Forgetting needs a user id, since the stored
            // entry is looked up by it.
            if (options.saveCreds)
                co_await SecureCredentials::saveForUser(userId, options.saveCreds->first, options.saveCreds->second);
            else if (!userId.isEmpty())
                co_await SecureCredentials::clearForUser(userId);
        } catch (const std::exception& e) {
            debugPrint(QStringLiteral("[Login] saved credentials not updated: ") + QString::fromUtf8(e.what()));
        } catch (...) {
        }
    }
    try {
        // What belonged to the previous account is dropped before the call engine starts further
        // down.
        UserService::clearCachedProfile();
        // The callers known before this sign-in were another account's.
        CallerIdentityResolver::instance().reset();
        Breadcrumb crumb;
        crumb.message = QStringLiteral("login: cleared profile cache for new session");
        crumb.category = QStringLiteral("auth");
        crumb.type = QStringLiteral("navigation");
        crumb.level = ReportLevel::info;
        CrashReporter::instance().addBreadcrumb(crumb);
    } catch (...) {
    }
    try {
        co_await AccountStore::captureActiveSession();
    } catch (...) {
    }
    try {
        co_await CallManager::instance().initialize();
    } catch (...) {
    }
    try {
        authsession::startBackgroundFaceDetection();
    } catch (...) {
    }
    // Spawned instead of awaited, so run finishes without waiting for the runner to start.
    spawnGuarded(LocalAiRunnerService::instance().startIfNeeded(), QStringLiteral("login.ai_runner"));
}

QCoro::Task<> PostLogin::enterDashboard(QPointer<QObject> screen)
{
    bool invite = false;
    try {
        // Taken before navigating but acted on only once the dashboard is in place. A failed read
        // leaves the flag false and the dashboard opens as usual.
        invite = co_await authsession::consumeStoredCallInvite();
    } catch (...) {
    }
    // Checked after the await, because the screen can be destroyed while the invite is being read.
    if (!screen)
        co_return;
    RealtimeWarmup::warm();
    // The dashboard becomes the only page: a sign-in reached from the account
    // switcher must not leave the previous account's pages underneath.
    if (NavigatorState* nav = NavigatorState::root())
        nav->pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
    // Removing all pages can destroy the screen that called this, so from here on only the local
    // flag is used.
    if (invite) {
        try {
            co_await authsession::ensureCallConsoleVisible();
        } catch (...) {
        }
    }
}

}  // namespace casoru
