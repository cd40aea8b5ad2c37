#pragma once
// The application's start. startApplication (called by the library's entry
// point) silences the debug-print hook, installs the error guard and runs the
// start-up body in a fixed order:
//
//   1-3  fresh-install guard, pruning of saved accounts that cannot be restored
//   4-5  car channel, watch request and opened push message handlers, SQLite
//        library
//   6-7  four initialisations in parallel, awaited together for at most 3 s:
//        cloud platform (then the environment), theme, on-device AI switch,
//        analytics consent
//   8    analytics consent applied to the cloud platform, when it came up
//   9-10 the UI toolkit's and the platform's error hooks
//   11-13 the crash reporter, which starts the root screen; started anyway,
//        once, when its initialisation fails
//   14   background services, not awaited; with a window, once its first
//        frame is on screen
//
// Each step is a hook so tests can replace the services behind it.

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

class QQmlEngine;
class QQuickWindow;

namespace engine {
class BinaryMessenger;
}

namespace casoru {

class MyApp;

struct StartupHooks {
    using Step = std::function<QCoro::Task<>()>;

    Step freshInstallGuard;
    Step pruneUnrestorableAccounts;
    std::function<void()> registerChannels;
    std::function<void()> setUpSqlite;
    // Answers the cloud project id, or throws when the platform does not come up.
    std::function<QCoro::Task<QString>()> cloudPlatformInit;
    Step themeLoad;
    Step aiGateLoad;
    Step consentGateLoad;
    Step locationConsentLoad;
    Step consentApply;
    std::function<void()> installToolkitErrorHook;
    std::function<void()> installPlatformErrorHook;
    // Initialises the crash reporter; it calls startRoot when it is ready.
    std::function<QCoro::Task<>(std::function<void()> startRoot)> crashReporterInit;
    std::function<void()> startRootScreen;
    std::function<void()> backgroundServices;
};

// How the start-up body went, for tests and the host.
struct StartupState {
    bool platformReady = false;
    bool rootScreenStarted = false;
    int rootScreenStarts = 0;
    bool initTimedOut = false;
    bool accountChecksTimedOut = false;
};

inline constexpr int kStartupInitWaitMs = 3000;

// Completes once start-up's saved-account steps (fresh-install guard, then
// pruning) have finished; at once when they have, or when start-up never ran
// them. Whatever reads the session first waits for it.
QCoro::Task<> startupAccountChecksDone();

// Runs the start-up body with `hooks`; empty hooks are skipped. The state is
// shared so that late initialisations can still update it.
QCoro::Task<> runStartup(StartupHooks hooks, std::shared_ptr<StartupState> state);

// The application's own hooks: the real services, the root screen built into
// `window` with `engine`.
StartupHooks defaultStartupHooks(QQuickWindow* window, QQmlEngine* engine, engine::BinaryMessenger* messenger);

// The background services of step 14 in their order: connectivity, LAN call
// trigger, the watch's connectivity listener, the diagnostic log, location,
// deep links, shortcut sync, the AI host.
std::vector<std::function<void()>> backgroundServiceStarters();
// Starts each, not awaited. A synchronous failure is printed and stops the
// rest of the list.
void initBackgroundServices(const std::vector<std::function<void()>>& starters);

// Runs `start` once on the UI thread after `window` has shown its first
// frame, so that nothing it does stands before that frame; after
// kStartupInitWaitMs when the window has drawn nothing by then (a window that
// is never exposed); at once without a window.
void runAfterFirstFrame(QQuickWindow* window, std::function<void()> start);

// The platform's error hook: prints "[PlatformError] <error>", writes the
// error to the diagnostic log and answers that it was handled.
bool handlePlatformError(std::exception_ptr error);

struct PushMessage;
// The push platform's background entry, called by name with one message.
// Nothing in the desktop build registers it with a push service.
QCoro::Task<> firebaseMessagingBackgroundHandler(PushMessage message);

// What a push message the user opened does, by the action its data names
// ("action", else "type"): "openCamera" opens the camera viewer for the
// camera the data names (as a watch request does); an empty camera id and
// every other action do nothing. Failures are printed and swallowed.
void handleOpenedPushMessage(const QVariantMap& data);
// Start-up's hook: hands every opened push message to the handler above.
void installOpenedPushHandler();

// What start-up finds damaged (a settings or secrets file kept aside) is
// told in the window's notice line, once the root screen shows it.
void showStorageNoticesInWindow();

enum class StartResult {
    started,
    handedOver,  // another instance runs on this profile and took the launch
    failed,
};

// Builds the application inside the host's window. First of all it makes
// sure that this is the only instance on the profile: when another one runs,
// the launch goes to it and nothing of the profile is touched here.
StartResult startApplication(const QStringList& args, QQuickWindow* window, engine::BinaryMessenger* messenger);

// The second entry point, for a car's host: the composition root and the
// car channel on `messenger`, and no window, screen or other service.
StartResult carMain(engine::BinaryMessenger* messenger);

// The root screen once started, or null.
MyApp* runningApp();

}  // namespace casoru
