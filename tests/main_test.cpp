/*
 * Runs the start-up sequence against replaceable hooks and checks the order of its steps, its
 * three-second waits and what it does when a step hangs or throws. The fixture supplies hooks that
 * append their names to a shared list, a clock the test moves by hand, a captured debug log and a
 * fresh start-up state, so a test swaps in just the hooks it cares about. The tests outside the
 * fixture exercise the error hooks and the background service runner directly, one of them with
 * real hooks and a fake HTTP backend. Configuration, preferences and error hooks are shared by the
 * whole process, so tests that replace them put them back.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <atomic>
#include <coroutine>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/main.h"
#include "app/observability/crash_reporter.h"
#include "app/observability/error_guard.h"
#include "app/platform/app_config.h"
#include "app/platform/app_paths.h"
#include "app/platform/preferences_store.h"
#include "app/services/diagnostics/diagnostic_log_service.h"
#include "app/services/location_consent_gate.h"
#include "engine/messenger.h"
#include "tests/support/app_window.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_backend.h"
#include "tests/support/fake_crash_ingest.h"
#include "tests/support/virtual_clock.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::Gate;
using casoru::testing::VirtualClock;

// Turns a gate into a hook body that stays suspended until the test opens the gate. The coroutine
// holds just the pointer, so the gate must outlive it.
QCoro::Task<> hangOn(Gate* gate)
{
    co_await *gate;
}

// Tests here share one recording of what ran. A test that replaces a hook loses that step's entry
// in the list unless its own hook appends it.
class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The two environments have different addresses, and the name returned by
        // cloudPlatformInit decides between them: "casoru-prod" leaves production in place,
        // "Casoru-STAGING-1" selects staging.
        AppConfig c;
        c.production = {"https://api.prod.test", "https://web.prod.test", "wss://mqtt.prod.test/mqtt"};
        c.staging = {"https://api.stg.test", "https://web.stg.test", "wss://mqtt.stg.test/mqtt"};
        installAppConfig(c);
        state = std::make_shared<StartupState>();
    }
    // The installed configuration outlives the fixture, so the built-in one is restored for
    // whichever test runs next.
    void TearDown() override { installAppConfig(AppConfig::builtInDefaults()); }

    // Hooks that only record what ran, in order.
    StartupHooks recordingHooks()
    {
        StartupHooks h;
        // Builds a hook that records one name. The name is captured by value because the hook runs
        // long after this call has returned; the body finishes without suspending, so the entry is
        // in the list as soon as the hook is called.
        auto step = [this](QString name) {
            return [this, name]() -> QCoro::Task<> {
                order << name;
                co_return;
            };
        };
        h.freshInstallGuard = step("freshInstall");
        h.pruneUnrestorableAccounts = step("prune");
        h.registerChannels = [this] { order << "channels"; };
        h.setUpSqlite = [this] { order << "sqlite"; };
        h.cloudPlatformInit = [this]() -> QCoro::Task<QString> {
            order << "cloud";
            co_return QStringLiteral("casoru-prod");
        };
        h.themeLoad = step("theme");
        h.aiGateLoad = step("aiGate");
        h.consentGateLoad = step("consent");
        h.locationConsentLoad = step("locationConsent");
        h.consentApply = step("consentApply");
        h.installToolkitErrorHook = [this] { order << "toolkitHook"; };
        h.installPlatformErrorHook = [this] { order << "platformHook"; };
        // Calls startRoot from inside its own body, which is why "crashInit" comes before "root"
        // in the recorded order.
        h.crashReporterInit = [this](std::function<void()> startRoot) -> QCoro::Task<> {
            order << "crashInit";
            startRoot();
            co_return;
        };
        h.startRootScreen = [this] { order << "root"; };
        h.backgroundServices = [this] { order << "background"; };
        return h;
    }

    // Waits in start-up run on this clock, so a three-second deadline passes when a test advances
    // it and costs no real time.
    VirtualClock clock;
    ScopedDebugCapture log;
    std::shared_ptr<StartupState> state;
    // Names of the steps in the order they ran; a missing name means the step was skipped or its
    // hook was replaced.
    QStringList order;
};

TEST_F(Startup, RunsItsStepsInOrder)
{
    spawnGuarded(runStartup(recordingHooks(), state));
    clock.runDue();
    // Compares the whole list, so an extra, missing or repeated step fails as well as a swapped
    // one. The account checks come first and the background services last.
    EXPECT_EQ(order,
              (QStringList{"freshInstall", "prune", "channels", "sqlite", "cloud", "theme", "aiGate", "consent",
                           "locationConsent", "consentApply", "toolkitHook", "platformHook", "crashInit", "root",
                           "background"}));
    EXPECT_TRUE(log.contains("[App] parallel startup init..."));
    EXPECT_TRUE(log.contains("[App] Firebase ready: casoru-prod"));
    EXPECT_FALSE(log.contains("timed out"));
    EXPECT_EQ(state->rootScreenStarts, 1);
    EXPECT_TRUE(state->platformReady);
}

TEST_F(Startup, HangingInitialisationsShowTheSplashAfterThreeSeconds)
{
    // Four of the five parallel loads hang; location consent keeps its recording hook and
    // finishes. The gates are all opened before the test ends, so no coroutine is left waiting on
    // a destroyed local.
    Gate cloud, theme, aiGate, consent;
    AppWindow window(false);
    StartupHooks h = recordingHooks();
    h.cloudPlatformInit = [&]() -> QCoro::Task<QString> {
        co_await hangOn(&cloud);
        co_return QStringLiteral("Casoru-STAGING-1");
    };
    h.themeLoad = [&] { return hangOn(&theme); };
    h.aiGateLoad = [&] { return hangOn(&aiGate); };
    h.consentGateLoad = [&] { return hangOn(&consent); };
    h.startRootScreen = [&] { window.start(); };
    spawnGuarded(runStartup(h, state));

    // Checks both sides of the deadline: at 2999 ms nothing has started, and one more millisecond
    // makes 3000 and starts the root screen.
    clock.advance(2999);
    EXPECT_FALSE(state->rootScreenStarted);
    EXPECT_EQ(window.app(), nullptr);
    clock.advance(1);
    EXPECT_EQ(state->rootScreenStarts, 1);
    // One message for four hanging loads shows that they share a single deadline and do not each
    // wait three seconds in turn.
    EXPECT_EQ(log.matching("[App] startup init timed out after 3 s — continuing to runApp").size(), 1);
    ASSERT_TRUE(window.waitFor([&] { return window.topScreen() != nullptr; }));
    auto* caption = window.topScreen()->findChild<QQuickItem*>("splashCaption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->property("text").toString(), QString::fromUtf8("Starting CaSORU…"));
    ASSERT_TRUE(window.waitForPagesShown());
    EXPECT_TRUE(caption->isVisible());
    // The platform never came up in time: production, and no consent applied.
    EXPECT_FALSE(isStaging());
    EXPECT_FALSE(order.contains("consentApply"));

    // A late platform still chooses the environment while no address was built.
    cloud.open();
    // Lets work queued by the opened gate run before the environment is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(isStaging());
    EXPECT_TRUE(log.contains("[App] Firebase ready: Casoru-STAGING-1"));
    theme.open();
    aiGate.open();
    consent.open();
    QCoreApplication::processEvents();
    // Loads that finish after the deadline must neither start a second root screen nor report the
    // timeout again.
    EXPECT_EQ(state->rootScreenStarts, 1);
    EXPECT_EQ(log.matching("timed out").size(), 1);
}

TEST_F(Startup, StalledSecureStoreDelaysTheSessionNotTheWindow)
{
    Gate keyring;
    StartupHooks h = recordingHooks();
    h.freshInstallGuard = [&]() -> QCoro::Task<> {
        order << "freshInstall";
        co_await keyring;  // a keyring waiting to be unlocked
    };
    spawnGuarded(runStartup(h, state));
    bool sessionMayBeRead = false;
    // Stands in for code that wants to read the session: it stays suspended until the account
    // checks are really done, not merely until start-up has stopped waiting for them.
    spawnGuarded([&]() -> QCoro::Task<> {
        co_await startupAccountChecksDone();
        sessionMayBeRead = true;
    });
    clock.advance(2999);
    // The cloud step comes after the account checks, so it has not begun while they are still
    // being waited for.
    EXPECT_FALSE(order.contains("cloud"));
    clock.advance(1);
    EXPECT_TRUE(log.contains("[App] saved-account checks still running after 3 s — continuing"));
    EXPECT_EQ(state->rootScreenStarts, 1);
    // The window is up at 3000 ms, but the wait running out does not count as finished checks.
    // Releasing the session here would let it be read before pruning.
    EXPECT_FALSE(sessionMayBeRead);
    EXPECT_FALSE(order.contains("prune"));
    keyring.open();
    EXPECT_TRUE(order.contains("prune"));  // still after the guard
    EXPECT_TRUE(sessionMayBeRead);
}

TEST_F(Startup, FailingInitialisationsArePrintedAndIgnored)
{
    StartupHooks h = recordingHooks();
    // The co_return after the throw cannot be reached, but it makes the lambda a coroutine. The
    // error is then stored in the task and appears when the task is awaited, instead of leaving
    // the call itself. The other throwing hooks below do the same.
    h.cloudPlatformInit = []() -> QCoro::Task<QString> {
        throw std::runtime_error("no project");
        co_return {};
    };
    h.themeLoad = []() -> QCoro::Task<> {
        throw std::runtime_error("bad theme");
        co_return;
    };
    h.aiGateLoad = []() -> QCoro::Task<> {
        throw std::runtime_error("bad gate");
        co_return;
    };
    h.consentGateLoad = []() -> QCoro::Task<> {
        throw std::runtime_error("bad consent");
        co_return;
    };
    h.locationConsentLoad = []() -> QCoro::Task<> {
        throw std::runtime_error("bad location consent");
        co_return;
    };
    spawnGuarded(runStartup(h, state));
    clock.runDue();
    EXPECT_TRUE(log.contains("[App] Firebase init failed: no project"));
    EXPECT_TRUE(log.contains("[App] theme load failed: bad theme"));
    EXPECT_TRUE(log.contains("[App] AI gate load failed: bad gate"));
    EXPECT_TRUE(log.contains("[App] consent gate load failed: bad consent"));
    // A location consent failure is printed under the same label as a consent gate failure, so
    // only the error text tells the two apart.
    EXPECT_TRUE(log.contains("[App] consent gate load failed: bad location consent"));
    // A failed platform counts as not ready, so consent is not applied and the environment stays
    // production, yet the root screen and background services still start.
    EXPECT_FALSE(state->platformReady);
    EXPECT_FALSE(order.contains("consentApply"));
    EXPECT_FALSE(isStaging());
    EXPECT_EQ(state->rootScreenStarts, 1);
    EXPECT_TRUE(order.contains("background"));
}

TEST_F(Startup, AStoredLocationConsentCountsBeforeAnyScreenOpens)
{
    QTemporaryDir root;
    AppPaths::setTestRoot(root.path());
    // Drops the current store after the root has changed, so that the next use creates one for the
    // temporary directory.
    PreferencesStore::resetInstance();
    PreferencesStore::instance().setBool("location_tracking_consent", true);
    LocationConsentGate& gate = ServiceRegistry::current().get<LocationConsentGate>();
    // The stored value is already true while the gate is still off, so a later true must come from
    // the load step and not from an earlier state.
    ASSERT_FALSE(gate.isOn());

    StartupHooks h = recordingHooks();
    // The real load hook is placed among recording ones, so this step alone reads the stored
    // preference.
    h.locationConsentLoad = defaultStartupHooks(nullptr, nullptr, nullptr).locationConsentLoad;
    // Empty means the root screen never started, which a plain bool could not tell apart from a
    // gate that was off.
    std::optional<bool> onAtRoot;
    h.startRootScreen = [&] { onAtRoot = gate.isOn(); };
    spawnGuarded(runStartup(h, state));
    clock.runDue();
    EXPECT_EQ(onAtRoot, std::optional<bool>(true));
    PreferencesStore::resetInstance();
    AppPaths::setTestRoot({});
}

TEST_F(Startup, ConsentApplyFailureIsPrintedAndIgnored)
{
    StartupHooks h = recordingHooks();
    h.consentApply = []() -> QCoro::Task<> {
        throw std::runtime_error("no analytics");
        co_return;
    };
    spawnGuarded(runStartup(h, state));
    clock.runDue();
    EXPECT_TRUE(log.contains("[App] analytics consent apply failed: no analytics"));
    EXPECT_EQ(state->rootScreenStarts, 1);
}

TEST_F(Startup, RootStartsOnceWhenTheCrashReporterFailsBeforeOrAfterItsCallback)
{
    // First pass: the reporter throws without calling back, so start-up has to start the root
    // screen itself. Second pass: it calls back twice and then throws, and the count must still be
    // 1.
    for (bool afterCallback : {false, true}) {
        order.clear();
        log.clear();
        // A new state for each pass, since the count of root screen starts would otherwise carry
        // over and the second pass would not begin at zero.
        state = std::make_shared<StartupState>();
        StartupHooks h = recordingHooks();
        h.crashReporterInit = [afterCallback](std::function<void()> startRoot) -> QCoro::Task<> {
            if (afterCallback) {
                startRoot();
                startRoot();  // a reporter that calls back twice still starts one root screen
            }
            throw std::runtime_error("dsn rejected");
            co_return;
        };
        spawnGuarded(runStartup(h, state));
        clock.runDue();
        EXPECT_EQ(order.count("root"), 1) << afterCallback;
        EXPECT_EQ(state->rootScreenStarts, 1) << afterCallback;
        EXPECT_TRUE(log.contains("[App] Sentry init failed: dsn rejected")) << afterCallback;
        EXPECT_EQ(order.last(), "background") << afterCallback;
    }
}

// Suspends once before throwing, so the error arises after the spawning call has returned. The
// text is taken by value because it is read after that suspension.
QCoro::Task<> throwsLater(QString text)
{
    co_await Clock::sleep(0);
    throw std::runtime_error(text.toStdString());
}

// The crash reporter that start-up initialises from the configuration, and
// the guard around everything start-up starts.
TEST(StartupErrorGuard, SocketErrorsReachOnlyTheLogOrdinaryErrorsReachBoth)
{
    casoru::testing::FakeBackend backend;
    casoru::testing::FakeCrashIngest crash(backend);
    backend.route("POST", "/ClientLogs/ingest", casoru::testing::FakeResponse::json(200, {{"success", true}}));
    AppConfig config = AppConfig::builtInDefaults();
    // Log uploads and crash events both go to the one fake backend, so the test can compare what
    // each channel received.
    config.production.apiBaseUrl = backend.baseUrl();
    config.crashReportDsn = crash.dsn();
    installAppConfig(config);
    DiagnosticLogService::instance().onConnectionModeChanged(ConnMode::online);
    // Clears the guard hook and keeps the old one for the end of the test; installErrorGuard then
    // puts the real guard in place.
    ErrorGuardHook previous = setErrorGuardHook({});
    installErrorGuard();

    StartupHooks h = defaultStartupHooks(nullptr, nullptr, nullptr);
    // Carries just the two hooks set below and leaves the others empty. Start-up still counts one
    // root screen start although startRootScreen is unset.
    StartupHooks only;
    only.crashReporterInit = h.crashReporterInit;
    only.backgroundServices = [] {
        spawnGuarded(throwsLater("SocketException: Connection reset"), "background.socket");
        spawnGuarded(throwsLater("index out of range"), "background.devices");
    };
    auto state = std::make_shared<StartupState>();
    spawnGuarded(runStartup(only, state));

    // Flattens all uploads into single records, because one request can carry several and the
    // number of requests says nothing about the number of errors.
    auto shipped = [&] {
        QList<casoru::testing::Json> out;
        for (const casoru::testing::RecordedRequest& r : backend.requestsTo("POST", "/ClientLogs/ingest"))
            for (const casoru::testing::Json& record : r.json["logs"])
                out << record;
        return out;
    };
    // Two errors are thrown: both become log records, but the socket error is kept from the crash
    // reporter, hence two records and one event.
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return shipped().size() == 2 && crash.events().size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(state->rootScreenStarts, 1);
    QStringList errors;
    for (const casoru::testing::Json& record : shipped()) {
        EXPECT_EQ(record["level"], "fatal");
        EXPECT_EQ(record["tag"], "uncaught");
        errors << QString::fromStdString(record["error"].get<std::string>());
    }
    // Looks the errors up by text, since the order in which the two records arrive is not part of
    // the check.
    EXPECT_EQ(errors.filter("SocketException").size(), 1);
    EXPECT_EQ(errors.filter("index out of range").size(), 1);
    ASSERT_EQ(crash.events().size(), 1);
    EXPECT_EQ(crash.events()[0]["exception"]["values"][0]["value"], "index out of range");
    EXPECT_EQ(crash.events()[0]["environment"], "production");

    setErrorGuardHook(previous);
    CrashReporter::instance().close();
    installAppConfig(AppConfig::builtInDefaults());
}

TEST(ToolkitErrorHook, QmlErrorsArePrintedAndLogged)
{
    ScopedDebugCapture log;
    QQmlEngine engine;
    // Must be installed before the component is created, because the faulty handler runs during
    // creation.
    defaultStartupHooks(nullptr, &engine, nullptr).installToolkitErrorHook();
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nItem { Component.onCompleted: undefinedThing.call() }", QUrl("qrc:/probe.qml"));
    std::unique_ptr<QObject> item(component.create());
    // An error in onCompleted does not stop the object from being created, so a null item would
    // mean the QML itself failed to load.
    ASSERT_NE(item, nullptr);
    QCoreApplication::processEvents();
    const QStringList lines = log.matching("[UI] error: ");
    ASSERT_EQ(lines.size(), 1) << log.lines().join("\n").toStdString();
    EXPECT_TRUE(lines[0].contains("undefinedThing"));
}

TEST(BackgroundServices, ASynchronousFailureStopsTheRest)
{
    ScopedDebugCapture log;
    QStringList ran;
    // The services run in list order; the second throws, so "a" has run and "c" is not reached.
    // The error is printed and does not leave the call.
    initBackgroundServices(
        {[&] { ran << "a"; }, [&] { throw std::runtime_error("controller broke"); }, [&] { ran << "c"; }});
    EXPECT_EQ(ran, QStringList{"a"});
    EXPECT_TRUE(log.contains("[App] background init failed: controller broke"));
}

// The background services come up once the window the root screen is drawn
// in shows its first frame, never before it: their synchronous part would
// hold that frame back.
TEST_F(Startup, BackgroundServicesWaitForTheRootWindowsFirstFrame)
{
    AppWindow window(false);
    // Atomic because the direct connection runs the counter on the thread that emits the signal,
    // which can be the render thread.
    std::atomic<int> frames{0};
    QObject::connect(
        window.window(), &QQuickWindow::frameSwapped, window.window(), [&] { ++frames; }, Qt::DirectConnection);
    int starts = 0;
    // Both counts begin at -1, so if neither is set the comparison below fails instead of passing
    // by accident.
    int framesAtCall = -1;
    int framesAtStart = -1;
    // Begins as true so that the test fails if the background hook is never called.
    bool startedWithinTheCall = true;
    StartupHooks h = recordingHooks();
    h.startRootScreen = [&] { window.start(); };
    h.backgroundServices = [&] {
        framesAtCall = frames;
        runAfterFirstFrame(window.window(), [&] {
            ++starts;
            framesAtStart = frames;
        });
        startedWithinTheCall = starts > 0;
    };
    spawnGuarded(runStartup(h, state));
    clock.runDue();
    ASSERT_EQ(state->rootScreenStarts, 1);
    EXPECT_FALSE(startedWithinTheCall);
    ASSERT_TRUE(window.waitFor([&] { return starts > 0; }, 5000));
    // For example, with no frame shown at the call and the callback run after the first one, this
    // compares 1 with 0.
    EXPECT_GT(framesAtStart, framesAtCall);
    // Later frames start nothing again, nor does the wait running out.
    const int seen = frames;
    window.window()->update();
    ASSERT_TRUE(window.waitFor([&] { return frames > seen; }));
    // The first frame and the deadline both lead to the same callback, so passing the deadline
    // after a frame must not run it again.
    clock.advance(kStartupInitWaitMs);
    EXPECT_EQ(starts, 1);
}

TEST_F(Startup, BackgroundServicesOfAWindowThatNeverDrawsStartAfterTheWait)
{
    // Never shown, so it swaps no frames and the deadline alone can start its callback.
    QQuickWindow hidden;
    int starts = 0;
    // The callbacks add 1 and 10 so that the total tells which has run: 10 after the null window,
    // 11 once the hidden window's wait is over.
    runAfterFirstFrame(&hidden, [&] { ++starts; });
    // Without a window there is no frame to wait for.
    runAfterFirstFrame(nullptr, [&] { starts += 10; });
    EXPECT_EQ(starts, 10);
    // Stops one millisecond short of the wait to show that the callback does not run early.
    clock.advance(kStartupInitWaitMs - 1);
    EXPECT_EQ(starts, 10);
    clock.advance(1);
    EXPECT_EQ(starts, 11);
    clock.advance(kStartupInitWaitMs);
    EXPECT_EQ(starts, 11);
}

TEST(PlatformErrorHook, ReportsTheErrorAsHandled)
{
    ScopedDebugCapture log;
    engine::BinaryMessenger messenger;
    // With the hook set, an error thrown by a message handler goes to the hook instead of to the
    // caller of send.
    messenger.setDispatchErrorHook(&handlePlatformError);
    messenger.setMessageHandler(
        "boom", [](const QByteArray&, engine::BinaryReply) { throw std::runtime_error("handler exploded"); });
    bool replied = false;
    // The handler throws before replying, yet the sender still gets an answer, an empty one. The
    // flag becomes true only if the callback runs with empty bytes.
    EXPECT_NO_THROW(messenger.send("boom", "x", [&](const QByteArray& r) { replied = r.isEmpty(); }));
    EXPECT_TRUE(replied);
    EXPECT_TRUE(log.contains("[PlatformError] handler exploded"));
    // Without the hook the error reaches the sender.
    messenger.setDispatchErrorHook({});
    EXPECT_THROW(messenger.send("boom", "x"), std::runtime_error);
}

}  // namespace
}  // namespace casoru
