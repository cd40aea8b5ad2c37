#include "app/main.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextStream>

#include <SQLiteCpp/Database.h>

#include <coroutine>
#include <exception>
#include <utility>

#include "app/app_services.h"
#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/design_system/app_theme.h"
#include "app/design_system/casoru_theme_state.h"
#include "app/features/ai_host/data/ai_host_service.h"
#include "app/features/car/domain/car_channel.h"
#include "app/features/privacy/data/analytics_consent_gate.h"
#include "app/features/shortcuts/domain/shortcut_os_sync.h"
#include "app/local_ai/on_device_ai_gate.h"
#include "app/my_app.h"
#include "app/observability/crash_reporter.h"
#include "app/observability/error_guard.h"
#include "app/observability/error_kind.h"
#include "app/observability/message_service.h"
#include "app/platform/app_config.h"
#include "app/platform/app_paths.h"
#include "app/platform/cloud_platform.h"
#include "app/platform/deep_link_source.h"
#include "app/platform/pattern_webcam_source.h"
#include "app/platform/push_service.h"
#include "app/platform/storage_recovery.h"
#include "app/platform/termination_signals.h"
#include "app/services/call_push_bridge.h"
#include "app/services/connectivity_controller.h"
#include "app/services/diagnostics/diagnostic_log_service.h"
#include "app/services/incoming_call_notification_service.h"
#include "app/services/lan_call_trigger.h"
#include "app/services/location_consent_gate.h"
#include "app/services/user_location_service.h"
#include "app/services/watch_sync_service.h"
#include "app/shared/services/account_store.h"
#include "app/shared/services/app_link_service.h"
#include "engine/messenger.h"

namespace casoru {
namespace {

namespace {
struct RunningAppRefSlot {
    QPointer<MyApp> value;
};
}  // namespace

QPointer<MyApp>& runningAppRef()
{
    return ServiceRegistry::current().state<RunningAppRefSlot>().value;
}

// Destroys the root when its holder, a child of `owner` made after the
// engine, goes: after the engine and its screens, while the application runs.
void keepUntilDestroyed(QObject* owner, std::unique_ptr<AppServices> services)
{
    auto* holder = new QObject(owner);
    QObject::connect(holder, &QObject::destroyed, [root = services.release()] { delete root; });
}

QString errorText(const std::exception_ptr& e)
{
    return describeException(e);
}

// Waits for a number of arrivals or a time-out, whichever comes first.
class InitWait {
public:
    explicit InitWait(int count) : remaining_(count) { done_ = count <= 0; }

    void arrive()
    {
        if (--remaining_ <= 0)
            finish(false);
    }
    void expire() { finish(true); }
    bool timedOut() const { return timedOut_; }

    auto operator co_await()
    {
        struct Awaiter {
            InitWait* wait;
            bool await_ready() const noexcept { return wait->done_; }
            void await_suspend(std::coroutine_handle<> h) noexcept { wait->waiter_ = h; }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }

private:
    void finish(bool timedOut)
    {
        if (done_)
            return;
        done_ = true;
        timedOut_ = timedOut;
        if (auto h = std::exchange(waiter_, {}))
            h.resume();
    }

    int remaining_;
    bool done_ = false;
    bool timedOut_ = false;
    std::coroutine_handle<> waiter_;
};

// The saved-account steps' state, for the session's first readers.
struct AccountChecks {
    bool done = true;
    std::vector<std::coroutine_handle<>> waiters;

    void begin() { done = false; }
    void finish()
    {
        done = true;
        for (auto h : std::exchange(waiters, {}))
            h.resume();
    }
};

AccountChecks& accountChecks()
{
    return ServiceRegistry::current().state<AccountChecks>();
}

struct AccountChecksAwaiter {
    bool await_ready() const noexcept { return accountChecks().done; }
    void await_suspend(std::coroutine_handle<> h) { accountChecks().waiters.push_back(h); }
    void await_resume() const noexcept {}
};

QCoro::Task<> runAccountSteps(StartupHooks::Step freshInstall, StartupHooks::Step prune, std::shared_ptr<InitWait> wait)
{
    try {
        if (freshInstall)
            co_await freshInstall();
        if (prune)
            co_await prune();
    } catch (...) {
        debugPrint(QStringLiteral("[App] saved-account checks failed: ") + errorText(std::current_exception()));
    }
    accountChecks().finish();
    wait->arrive();
}

// One of the parallel initialisations: it catches its own failure, so the
// group never fails, and reports its end to the wait.
QCoro::Task<> runInit(StartupHooks::Step step, QString failurePrefix, std::shared_ptr<InitWait> wait)
{
    try {
        if (step)
            co_await step();
    } catch (...) {
        debugPrint(failurePrefix + errorText(std::current_exception()));
    }
    wait->arrive();
}

QCoro::Task<> runCloudInit(std::function<QCoro::Task<QString>()> init, std::shared_ptr<StartupState> state,
                           std::shared_ptr<InitWait> wait)
{
    try {
        if (!init)
            throw std::runtime_error("no cloud platform");
        const QString projectId = co_await init();
        // A platform that comes up after the wait still chooses the
        // environment (unless requests already went out: see config).
        applyEnvFromProject(projectId);
        state->platformReady = true;
        debugPrint(QStringLiteral("[App] Firebase ready: ") + projectId);
    } catch (...) {
        debugPrint(QStringLiteral("[App] Firebase init failed: ") + errorText(std::current_exception()));
    }
    wait->arrive();
}

}  // namespace

MyApp* runningApp()
{
    return runningAppRef().data();
}

QCoro::Task<> startupAccountChecksDone()
{
    co_await AccountChecksAwaiter{};
}

QCoro::Task<> runStartup(StartupHooks hooks, std::shared_ptr<StartupState> state)
{
    // Steps 2 and 3, one after the other. They go to the secure store, which
    // can wait on the user (a keyring to unlock or create); past 3 s the
    // window gets its splash anyway, and the session is read only once they
    // are done (startupAccountChecksDone).
    accountChecks().begin();
    auto accounts = std::make_shared<InitWait>(1);
    Clock::singleShot(kStartupInitWaitMs, nullptr, [accounts] { accounts->expire(); });
    spawnGuarded(runAccountSteps(hooks.freshInstallGuard, hooks.pruneUnrestorableAccounts, accounts),
                 QStringLiteral("startup.accounts"));
    co_await *accounts;
    if (accounts->timedOut()) {
        state->accountChecksTimedOut = true;
        debugPrint(QStringLiteral("[App] saved-account checks still running after 3 s — continuing"));
    }
    if (hooks.registerChannels)
        hooks.registerChannels();
    if (hooks.setUpSqlite)
        hooks.setUpSqlite();

    debugPrint(QStringLiteral("[App] parallel startup init..."));
    state->platformReady = false;
    auto wait = std::make_shared<InitWait>(5);
    // The timer holds the wait, not the other way round: hanging
    // initialisations keep it alive and finish on their own later.
    Clock::singleShot(kStartupInitWaitMs, nullptr, [wait] { wait->expire(); });
    spawnGuarded(runCloudInit(hooks.cloudPlatformInit, state, wait), QStringLiteral("startup.cloud"));
    spawnGuarded(runInit(hooks.themeLoad, QStringLiteral("[App] theme load failed: "), wait),
                 QStringLiteral("startup.theme"));
    spawnGuarded(runInit(hooks.aiGateLoad, QStringLiteral("[App] AI gate load failed: "), wait),
                 QStringLiteral("startup.ai_gate"));
    spawnGuarded(runInit(hooks.consentGateLoad, QStringLiteral("[App] consent gate load failed: "), wait),
                 QStringLiteral("startup.consent"));
    spawnGuarded(runInit(hooks.locationConsentLoad, QStringLiteral("[App] consent gate load failed: "), wait),
                 QStringLiteral("startup.location_consent"));
    co_await *wait;
    if (wait->timedOut()) {
        state->initTimedOut = true;
        debugPrint(QStringLiteral("[App] startup init timed out after 3 s — continuing to runApp"));
    }

    if (state->platformReady && hooks.consentApply) {
        try {
            co_await hooks.consentApply();
        } catch (...) {
            debugPrint(QStringLiteral("[App] analytics consent apply failed: ") + errorText(std::current_exception()));
        }
    }

    if (hooks.installToolkitErrorHook)
        hooks.installToolkitErrorHook();
    if (hooks.installPlatformErrorHook)
        hooks.installPlatformErrorHook();

    state->rootScreenStarted = false;
    auto startRoot = [state, start = hooks.startRootScreen] {
        if (state->rootScreenStarted)
            return;  // never twice
        state->rootScreenStarted = true;
        ++state->rootScreenStarts;
        if (start)
            start();
    };
    try {
        if (hooks.crashReporterInit)
            co_await hooks.crashReporterInit(startRoot);
    } catch (...) {
        debugPrint(QStringLiteral("[App] Sentry init failed: ") + errorText(std::current_exception()));
    }
    if (!state->rootScreenStarted)
        startRoot();

    if (hooks.backgroundServices)
        hooks.backgroundServices();
}

QCoro::Task<> firebaseMessagingBackgroundHandler(PushMessage message)
{
    const QString projectId = co_await CloudPlatform::instance().initialize();
    applyEnvFromProject(projectId);

    const QVariantMap& data = message.data;
    QString kind = data.value(QStringLiteral("notification_type")).toString();
    if (kind.isEmpty())
        kind = data.value(QStringLiteral("type")).toString();
    const bool callLike = data.contains(QStringLiteral("callerId")) || data.contains(QStringLiteral("caller_id")) ||
        data.contains(QStringLiteral("callId")) || data.contains(QStringLiteral("call_id"));
    QString callId = data.value(QStringLiteral("callId")).toString();
    if (callId.isEmpty())
        callId = data.value(QStringLiteral("call_id")).toString();

    if (kind == QLatin1String("call_handled") || kind == QLatin1String("call_ended") ||
        kind == QLatin1String("missed_call")) {
        if (!callId.isEmpty()) {
            try {
                co_await IncomingCallNotificationService::instance().endCall(callId);
            } catch (...) {
            }
        }
        co_return;
    }
    if (kind == QLatin1String("incoming_call") || kind == QLatin1String("call") || (kind.isEmpty() && callLike))
        co_await IncomingCallNotificationService::instance().showIncomingCall(IncomingCallData::fromMap(data));
    co_await DmsNotificationService::handleRemoteMessage(message);
    co_await CallPushBridge::handleBackgroundMessage(data);
    debugPrint(QStringLiteral("[FCM][bg] messageId=") + message.messageId + QStringLiteral(" data=") +
               describeRouteArgument(data));
}

void handleOpenedPushMessage(const QVariantMap& data)
{
    try {
        QString action = data.value(QStringLiteral("action")).toString();
        if (action.isEmpty())
            action = data.value(QStringLiteral("type")).toString();
        if (action != QLatin1String("openCamera"))
            return;
        const QString cameraId = requestedCameraId(data);
        if (!cameraId.isEmpty())
            openCameraViewer(cameraId);
    } catch (...) {
        debugPrint(QStringLiteral("[FCM] opened message error: ") + errorText(std::current_exception()));
    }
}

void installOpenedPushHandler()
{
    PushService::instance().setOnMessageOpened(&handleOpenedPushMessage);
}

bool handlePlatformError(std::exception_ptr error)
{
    const CapturedError captured(error);
    debugPrint(QStringLiteral("[PlatformError] ") + captured.text);
    spawnGuarded(DiagnosticLogService::instance().captureError(captured, QString()), QStringLiteral("platform.error"));
    return true;
}

std::vector<std::function<void()>> backgroundServiceStarters()
{
    return {
        [] { spawnGuarded(ConnectivityController::instance().start(), QStringLiteral("connectivity.start")); },
        [] { LanCallTrigger::instance().attach(); },
        [] {
            QObject::connect(&ConnectivityController::instance(), &ConnectivityController::modeChanged,
                             &ConnectivityController::instance(),
                             [](ConnMode mode) { WatchSyncService::instance().syncConnectivity(connModeName(mode)); });
        },
        [] {
            auto& controller = ConnectivityController::instance();
            auto& log = DiagnosticLogService::instance();
            QObject::connect(&controller, &ConnectivityController::modeChanged, &log,
                             [&log](ConnMode mode) { log.onConnectionModeChanged(mode); });
            log.onConnectionModeChanged(controller.mode());
            spawnGuarded(log.init(), QStringLiteral("diagnostics.init"));
        },
        [] { UserLocationService::instance().initialize(); },
        [] { AppLinkService::instance().initialize(); },
        [] { spawnGuarded(ShortcutOsSync::instance().initialize(), QStringLiteral("shortcuts.sync")); },
        [] {
            spawnGuarded(AiHostService::instance().resumeIfEnabled(), QStringLiteral("ai_host.resume"));
            spawnGuarded(AiHostService::instance().registerInventoryIfPossible(), QStringLiteral("ai_host.inventory"));
        },
    };
}

void initBackgroundServices(const std::vector<std::function<void()>>& starters)
{
    try {
        for (const auto& start : starters)
            start();
    } catch (...) {
        debugPrint(QStringLiteral("[App] background init failed: ") + errorText(std::current_exception()));
    }
}

void runAfterFirstFrame(QQuickWindow* window, std::function<void()> start)
{
    if (!window) {
        start();
        return;
    }
    // Owns both ways of starting; the first one to come deletes it, which
    // disconnects the other. It lives on the UI thread, so the frame signal
    // of the render thread reaches it queued.
    auto* waiter = new QObject(window);
    auto pending = std::make_shared<std::function<void()>>(std::move(start));
    auto runOnce = [waiter, pending] {
        if (!*pending)
            return;
        const std::function<void()> run = std::exchange(*pending, {});
        waiter->deleteLater();
        run();
    };
    QObject::connect(window, &QQuickWindow::frameSwapped, waiter, runOnce, Qt::QueuedConnection);
    Clock::singleShot(kStartupInitWaitMs, waiter, runOnce);
}

StartupHooks defaultStartupHooks(QQuickWindow* window, QQmlEngine* qml, engine::BinaryMessenger* messenger)
{
    StartupHooks h;
    h.freshInstallGuard = [] { return FreshInstallGuard::ensureCleanInstall(); };
    h.pruneUnrestorableAccounts = []() -> QCoro::Task<> { co_await AccountStore::pruneUnrestorable(); };
    h.registerChannels = [messenger] {
        registerCarChannel(messenger);
        installWatchRequestHandler();
        installOpenedPushHandler();
        // The phone lines reach the host program's telephony channels through it.
        if (messenger)
            ServiceRegistry::current().borrow<engine::BinaryMessenger>(messenger);
    };
    h.setUpSqlite = [] {
        // Opening and closing an in-memory database loads the library before
        // the chat database needs it.
        try {
            SQLite::Database probe(":memory:");
        } catch (const std::exception& e) {
            debugPrint(QStringLiteral("[App] SQLite set-up failed: ") + QString::fromUtf8(e.what()));
        }
    };
    h.cloudPlatformInit = [] { return CloudPlatform::instance().initialize(); };
    h.installToolkitErrorHook = [qml] {
        QObject::connect(qml, &QQmlEngine::warnings, qml, [](const QList<QQmlError>& errors) {
            for (const QQmlError& e : errors) {
                const QString text = e.toString();
                qWarning().noquote() << text;  // the toolkit's usual console report
                debugPrint(QStringLiteral("[UI] error: ") + text);
                spawnGuarded(DiagnosticLogService::instance().captureUiError(text, QString(), QStringLiteral("qml")),
                             QStringLiteral("ui.error"));
            }
        });
    };
    h.installPlatformErrorHook = [messenger] {
        if (messenger)
            messenger->setDispatchErrorHook(&handlePlatformError);
    };
    h.crashReporterInit = [](std::function<void()> startRoot) -> QCoro::Task<> {
        CrashReporter::instance().init(crashReporterOptionsFor(appConfig().crashReportDsn, isStaging()), startRoot);
        co_return;
    };
    h.startRootScreen = [window, qml] {
        QString error;
        MyApp* app = MyApp::start(qml, window->contentItem(), &error);
        if (!app)
            qWarning().noquote() << "[App] root screen failed:" << error;
        runningAppRef() = app;
    };
    h.themeLoad = nullptr;
    h.themeLoad = []() -> QCoro::Task<> {
        AppTheme::load();
        co_return;
    };
    h.aiGateLoad = []() -> QCoro::Task<> { co_await OnDeviceAiGate::instance().ensureLoaded(); };
    h.consentGateLoad = []() -> QCoro::Task<> { co_await AnalyticsConsentGate::instance().ensureLoaded(); };
    // Loaded here, not only where a screen first asks: otherwise a consent
    // given before a restart would not count when the server's tracking
    // setting is applied, and the privacy switch would draw "off" over a
    // stored "on".
    h.locationConsentLoad = []() -> QCoro::Task<> {
        co_await ServiceRegistry::current().get<LocationConsentGate>().ensureLoaded();
    };
    h.consentApply = [] { return AnalyticsConsentGate::instance().applyToFirebase(); };
    // Started, not awaited, and only once the first frame is on screen:
    // their synchronous part would otherwise stand before it.
    h.backgroundServices = [window] {
        runAfterFirstFrame(window, [] { initBackgroundServices(backgroundServiceStarters()); });
    };
    return h;
}

void showStorageNoticesInWindow()
{
    // Never reported: the file is kept, and its name is the user's to act on.
    StorageRecovery::setSink([](const QString& notice) { MessageService::showWhenHosted(notice, false); });
}

StartResult carMain(engine::BinaryMessenger* messenger)
{
    if (!messenger || !QCoreApplication::instance())
        return StartResult::failed;
    // The car's host keeps the application object; the root goes with it.
    auto services = std::make_unique<AppServices>();
    registerCarChannel(messenger);
    keepUntilDestroyed(QCoreApplication::instance(), std::move(services));
    return StartResult::started;
}

StartResult startApplication(const QStringList& args, QQuickWindow* window, engine::BinaryMessenger* messenger)
{
    // The root goes with the window, after the engine and the screens made below.
    auto services = std::make_unique<AppServices>();
    // A synthetic webcam in place of the system's (a computer without one, the demo).
    QString webcamProblem;
    if (std::unique_ptr<PatternWebcamSource> webcam = PatternWebcamSource::fromArguments(args, &webcamProblem))
        ServiceRegistry::current().provide<WebcamSource>(std::move(webcam));
    if (!webcamProblem.isEmpty())
        QTextStream(stderr) << "casoru: " << webcamProblem << Qt::endl;
    silenceDebugPrint();
    routeQtDebugMessagesToDebugPrint();
    installErrorGuard();
    QTextStream err(stderr);

    // Before anything reads or writes the profile: two instances would
    // overwrite each other's preferences and secrets.
    switch (LocalDeepLinkSource::instance().claim(args)) {
    case LocalDeepLinkSource::Role::Primary: break;
    case LocalDeepLinkSource::Role::Forwarded: return StartResult::handedOver;
    case LocalDeepLinkSource::Role::Unanswered:
        err << "casoru: another instance is running with this profile but does not answer\n";
        return StartResult::failed;
    }

    quitOnTerminationSignals();
    AppPaths::tightenPrivateFolders();
    showStorageNoticesInWindow();

    QStringList problems;
    installAppConfig(AppConfig::fromFile(appConfigPath(), &problems), &problems);
    for (const QString& p : problems)
        err << "casoru: configuration: " << p << '\n';
    err.flush();

    auto* qml = new QQmlEngine(window);
    keepUntilDestroyed(window, std::move(services));
    // The design system (the app style, fonts, its QML modules) before the first QML file.
    CasoruThemeState::installInto(qml);
    spawnGuarded(runStartup(defaultStartupHooks(window, qml, messenger), std::make_shared<StartupState>()),
                 QStringLiteral("main"));
    return StartResult::started;
}

}  // namespace casoru
