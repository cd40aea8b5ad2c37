/*
 * Moves the app between saved accounts, on to the login page for a new one, or drops a saved one.
 * A switch checks the target, notes which services are up, runs the teardown table and only then
 * activates the target; success leads to the dashboard, failure to a restart guided by that note.
 * Adding an account runs the same teardown, while removing one runs none. The step table and the
 * test observer are state of the current ServiceRegistry, so calls made under one registry share
 * them.
 */
#include "app/shared/widgets/account_switch.h"

#include <functional>
#include <utility>
#include <vector>

#include <QPointer>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/navigation/navigator.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/observability/crash_reporter.h"
#include "app/observability/message_service.h"
#include "app/services/background_face_detection_service.h"
#include "app/services/call_history_store.h"
#include "app/services/call_manager.h"
#include "app/services/caller_name_cache.h"
#include "app/services/calls/caller_identity.h"
#include "app/services/camera_frame_service.h"
#include "app/services/cameras/local_camera_host_service.h"
#include "app/services/local_ai_runner_service.h"
#include "app/services/mqtt_service.h"
#include "app/shared/navigation/app_navigator.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/app_data_cache.h"
#include "app/shared/services/auth_refresh_gate.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/dms_signalr_service.h"
#include "app/shared/services/push_registration.h"
#include "app/shared/services/secure_credentials.h"
#include "app/shared/services/signalr_service.h"
#include "app/shared/services/unread_service.h"
#include "app/shared/services/user_service.h"

namespace casoru {

namespace {

// The registry looks state up by type, so the callback gets a struct of its own as the key.
struct StepObserver {
    std::function<void(const QString&)> value;
};

// Answers a reference so that the test setter can assign through it and run() sees the new
// callback at its next step.
std::function<void(const QString&)>& observer()
{
    return ServiceRegistry::current().state<StepObserver>().value;
}

using Step = AccountTeardown::Step;

// Finishes without awaiting anything; it gives steps that only make plain calls the Task that
// Step::run has to answer.
QCoro::Task<> done()
{
    co_return;
}

// The list order is the running order, because run() awaits one step before it starts the next.
std::vector<Step> serviceStepsBefore()
{
    return {
        {QStringLiteral("SignalRService.disconnectAll"), [] { return SignalRService::disconnectAll(); }},
        {QStringLiteral("CameraFrameService.disconnect"), [] { return CameraFrameService::instance().disconnect(); }},
        // This computer's webcams stop being served to the account that leaves.
        {QStringLiteral("LocalCameraHostService.dispose"), [] { return LocalCameraHostService::instance().dispose(); }},
        // Its alerts would go out with the leaving account's session; the
        // next account's dashboard starts it again.
        {QStringLiteral("BackgroundFaceDetectionService.stop"),
         [] { return BackgroundFaceDetectionService::instance().stop(); }},
        {QStringLiteral("MqttService.disconnect"),
         [] {
             // Completes at once; nobody waits for it.
             spawnGuarded(MqttService::instance().disconnect(), QStringLiteral("switch.mqtt"));
             return done();
         }},
        {QStringLiteral("CallManager.reconnectForAccountSwitch"),
         [] { return CallManager::instance().reconnectForAccountSwitch(); }},
        {QStringLiteral("DMSSignalRService.disconnect"), [] { return DMSSignalRService::instance().disconnect(); }},
    };
}

// Resets of caller, call history and unread data, placed after the feature steps. The calls are
// synchronous, hence done().
std::vector<Step> serviceStepsAfter()
{
    return {
        {QStringLiteral("CallerNameCache.clear"),
         [] {
             CallerNameCache::clear();
             return done();
         }},
        {QStringLiteral("CallerIdentityResolver.reset"),
         [] {
             CallerIdentityResolver::instance().reset();
             return done();
         }},
        {QStringLiteral("CallHistoryStore.reset"),
         [] {
             CallHistoryStore::instance().reset();
             return done();
         }},
        {QStringLiteral("UnreadService.reset"),
         [] {
             UnreadService::instance().reset();
             return done();
         }},
    };
}

// The table and its names, kept parallel: names[i] is steps[i].name. Change steps through build()
// only, or the two drift apart.
struct Teardown {
    std::vector<Step> steps;
    QStringList names;
    std::function<void()> restartFeatures;

    // Built without feature steps, so run() works before start-up has registered any: 7 service
    // steps, then 4 resets, 11 in all.
    Teardown() { build({}); }

    // Starts over from the service steps, so a second call replaces the earlier feature steps
    // instead of adding to them. With two feature steps the table has 13 entries, the features
    // being the 8th and 9th.
    void build(std::vector<Step> featureSteps)
    {
        steps = serviceStepsBefore();
        for (Step& step : featureSteps)
            steps.push_back(std::move(step));
        for (Step& step : serviceStepsAfter())
            steps.push_back(std::move(step));
        // build() can run again on the same object; without this the old names would stay in front
        // of the new ones.
        names.clear();
        for (const Step& step : steps)
            names << step.name;
    }
};

Teardown& teardown()
{
    return ServiceRegistry::current().state<Teardown>();
}

}  // namespace

// The reference points into the live table: a later setFeatureSteps() changes what it shows.
const QStringList& AccountTeardown::stepNames()
{
    return teardown().names;
}

// Replaces both the earlier feature steps and the earlier restart callback; an empty callback
// means restart() skips that part.
void AccountTeardown::setFeatureSteps(std::vector<Step> steps, std::function<void()> restartFeatures)
{
    teardown().build(std::move(steps));
    teardown().restartFeatures = std::move(restartFeatures);
}

// An empty function switches the observer off, since run() tests it before each call.
void AccountTeardown::setStepObserverForTests(std::function<void(const QString&)> o)
{
    observer() = std::move(o);
}

QCoro::Task<> AccountTeardown::run()
{
    // A copy: a step may not change the table under the loop.
    const std::vector<Step> steps = teardown().steps;
    for (const Step& step : steps) {
        // The guard sits inside the loop, so a throw is logged and ends only its own step: if the
        // 3rd fails, the 4th still runs.
        try {
            if (observer())
                observer()(step.name);
            co_await step.run();
        } catch (...) {
            debugPrint(QStringLiteral("[AccountSwitch] teardown step %1 failed: %2")
                           .arg(step.name, describeException(std::current_exception())));
        }
    }
}

// Has to be taken before run(), whose steps stop these three services; afterwards it would
// describe the stopped state.
AccountTeardown::Snapshot AccountTeardown::snapshot()
{
    Snapshot s;
    s.mqttWanted = MqttService::instance().isWanted();
    s.cameraFeedConnected = CameraFrameService::instance().isConnected();
    s.faceWatcherRunning = BackgroundFaceDetectionService::instance().isRunning();
    return s;
}

// Only the three services in the snapshot depend on it; the rest is started regardless. The
// spawned tasks are not awaited, so this returns before they have finished.
void AccountTeardown::restart(const Snapshot& before)
{
    debugPrint(QStringLiteral("[AccountSwitch] switch failed; restarting the realtime services"));
    spawnGuarded(CallManager::instance().initialize(), QStringLiteral("switch.restore.calls"));
    RealtimeWarmup::warm();
    if (before.mqttWanted)
        spawnGuarded(MqttService::instance().connect(), QStringLiteral("switch.restore.mqtt"));
    if (before.cameraFeedConnected)
        spawnGuarded(CameraFrameService::instance().ensureConnected(), QStringLiteral("switch.restore.frames"));
    if (before.faceWatcherRunning)
        BackgroundFaceDetectionService::instance().requestStart();
    // Empty until setFeatureSteps() supplies one, and calling an empty std::function throws.
    if (teardown().restartFeatures)
        teardown().restartFeatures();
    spawnGuarded(CallerNameCache::warmUp(), QStringLiteral("switch.restore.callers"));
}

namespace {

// The first entry with this id decides. A refresh token of blanks only counts as missing, and an
// unknown id is not restorable.
bool isRestorable(const QList<SavedAccount>& accounts, const QString& userId)
{
    for (const SavedAccount& a : accounts) {
        if (a.userId == userId)
            return !a.refreshToken.trimmed().isEmpty();
    }
    return false;
}

}  // namespace

// The id is taken by value because the coroutine uses it after suspending, when a caller's
// reference could be gone.
QCoro::Task<std::optional<QList<SavedAccount>>> AccountSwitchService::switchTo(QString userId)
{
    // The navigator can be destroyed during the awaits below; QPointer then turns null instead of
    // dangling.
    QPointer<NavigatorState> navigator(AppNavigator::key());
    // An account that cannot be restored is refused before anything of the
    // current account is stopped.
    const QList<SavedAccount> saved = co_await AccountStore::listAccounts();
    const bool restorable = isRestorable(saved, userId);
    bool tornDown = false;
    bool activated = false;
    const AccountTeardown::Snapshot before = AccountTeardown::snapshot();
    if (restorable) {
        co_await AccountTeardown::run();
        tornDown = true;
        // Activation comes after the teardown, so the leaving account's services are told to stop
        // while it is still the active one. A false here leads to the restore path below.
        activated = co_await AccountStore::setActive(userId);
    }

    if (activated) {
        ApiClient::beginColdStartGrace();
        // The target is already active, so neither a throw nor the outcome of the refresh stops
        // the switch; the dashboard opens either way.
        try {
            const bool hasToken = co_await ApiClient::hasRefreshToken();
            if (hasToken)
                co_await ApiClient::tryRefreshToken();
        } catch (...) {
        }
        // Cleared before the dashboard is pushed, so its screens do not start from the previous
        // account's cached profile.
        UserService::clearCachedProfile();
        CompanyAccess::reset();
        authNavigationBreadcrumb(QStringLiteral("switch-account: cleared profile/page caches → dashboard"));
        spawnGuarded(CallManager::instance().initialize(), QStringLiteral("accounts.switch.calls"));
        spawnGuarded(LocalAiRunnerService::instance().startIfNeeded(), QStringLiteral("accounts.switch.ai_runner"));
        if (!navigator)
            navigator = AppNavigator::key();
        if (!navigator)
            debugPrint(QStringLiteral("[_switchTo] no navigator available after switch — user left on old dashboard"));
        else
            navigator->pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
        co_return std::nullopt;
    }

    // Pruning is optional work: if it throws, the user still gets the message and the caller the
    // list.
    try {
        co_await AccountStore::pruneUnrestorable();
    } catch (...) {
    }
    // Read again after pruning, so the answer can be shorter than the list read at the start.
    QList<SavedAccount> accounts = co_await AccountStore::listAccounts();
    // A refused account skips this part. With a blank refresh token, restorable and tornDown are
    // both false, so the running services are left alone and only the message and the list follow.
    if (tornDown) {
        // The current account stays: its services come back, and the
        // dashboard opens afresh so its screens reconnect their hubs.
        AccountTeardown::restart(before);
        if (navigator)
            navigator->pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
    }
    MessageService::show(QStringLiteral("Could not switch account."));
    co_return accounts;
}

QCoro::Task<> AccountSwitchService::addAccount()
{
    QPointer<NavigatorState> navigator(AppNavigator::key());
    // Comes first, while the session is still in place. It is not guarded: if it throws, the
    // coroutine ends before anything is torn down.
    co_await AccountStore::snapshotActiveSession();
    co_await AccountTeardown::run();
    AuthRefreshGate::reset();
    AuthStorage::endRefresh();
    AuthStorage::bumpEpoch();
    CompanyAccess::reset();
    UserService::clearCachedProfile();
    // A failed cache clear must not keep the login page from opening.
    try {
        co_await AppDataCache::instance().clearCurrentUser();
    } catch (...) {
    }
    authNavigationBreadcrumb(QStringLiteral("add-account: cleared profile/page caches → login"));
    if (!navigator)
        navigator = AppNavigator::key();
    if (navigator)
        navigator->pushNamedAndRemoveAll(QStringLiteral("/login"));
}

// The account is a copy held by the coroutine, so its tokens can still be read after the store
// entry is gone.
QCoro::Task<QList<SavedAccount>> AccountSwitchService::removeAccount(SavedAccount account)
{
    co_await AccountStore::removeAccount(account.userId);
    // Nothing of a removed account stays behind: its saved sign-in goes, and
    // its session ends at the backend too (in the background).
    try {
        co_await SecureCredentials::clearForUser(account.userId);
    } catch (...) {
    }
    // Filled from the copy, not from the store, which has already dropped the account.
    LogoutTokens tokens;
    tokens.refreshToken = account.refreshToken;
    tokens.provider = account.provider;
    tokens.providerToken = account.providerToken;
    spawnGuarded(revokeRemovedAccountSession(account.userId, tokens), QStringLiteral("accounts.header.revoke"));

    QList<SavedAccount> accounts = co_await AccountStore::listAccounts();
    // Only the removal of the last account navigates. With two saved accounts and one removed, the
    // caller just gets a list of one, and no other account is activated here.
    if (accounts.isEmpty()) {
        co_await AuthStorage::clear();
        if (NavigatorState* navigator = AppNavigator::key())
            navigator->pushNamedAndRemoveAll(QStringLiteral("/login"));
    }
    co_return accounts;
}

// The time is read here, so call this when the event happens, not later.
void authNavigationBreadcrumb(const QString& message, const nlohmann::ordered_json& data)
{
    Breadcrumb crumb;
    crumb.timestamp = Clock::instance().now();
    crumb.message = message;
    crumb.category = QStringLiteral("auth");
    crumb.type = QStringLiteral("navigation");
    crumb.level = ReportLevel::info;
    crumb.data = data;
    CrashReporter::instance().addBreadcrumb(std::move(crumb));
}

}  // namespace casoru
