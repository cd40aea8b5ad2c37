/*
 * Starts coroutines that fail with no caller left to catch the exception, and checks where the
 * failure surfaces: in the crash reporter, in the diagnostic log, or in both. One fake backend
 * receives both kinds of upload. The fixture points the app configuration and the process-wide
 * services at it before the guard is installed, and undoes the hook and the reporter afterwards.
 * Uploads arrive asynchronously, so the tests poll for them before looking at their contents.
 */
#include <gtest/gtest.h>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/observability/crash_reporter.h"
#include "app/observability/error_guard.h"
#include "app/platform/app_config.h"
#include "app/services/diagnostics/diagnostic_log_service.h"
#include "app/shared/services/transport_error.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_backend.h"
#include "tests/support/fake_crash_ingest.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

const QString kIngest = QStringLiteral("/ClientLogs/ingest");

class ErrorGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppConfig config = AppConfig::builtInDefaults();
        config.production.apiBaseUrl = backend.baseUrl();
        installAppConfig(config);
        backend.route(QStringLiteral("POST"), kIngest, FakeResponse::json(200, {{"success", true}}));
        CrashReporter::instance().init(crashReporterOptionsFor(crash.dsn(), false));
        DiagnosticLogService::instance().onConnectionModeChanged(ConnMode::online);
        // Clears the hook and keeps the one it replaced. The hook is process-wide, so TearDown has
        // to put the old one back for later tests.
        previous = setErrorGuardHook({});
        installErrorGuard();
    }
    void TearDown() override
    {
        setErrorGuardHook(previous);
        CrashReporter::instance().close();
    }

    // Flattens the uploads into single records: one POST can carry several entries in its "logs"
    // array, so counting requests would not count records.
    QList<Json> shipped() const
    {
        QList<Json> out;
        for (const RecordedRequest& r : backend.requestsTo(QStringLiteral("POST"), kIngest))
            for (const Json& record : r.json["logs"])
                out << record;
        return out;
    }

    FakeBackend backend;
    // Built from backend, so it must stay declared after it; members are constructed in this order
    // and destroyed in reverse.
    FakeCrashIngest crash{backend};
    ErrorGuardHook previous;
};

QCoro::Task<> failsWith(std::exception_ptr e)
{
    // The co_await is what makes this function a coroutine. Without it the exception would leave
    // the call itself, before spawnGuarded received a task.
    co_await Clock::sleep(0);
    std::rethrow_exception(e);
}

TEST_F(ErrorGuardTest, UncaughtErrorReachesCrashReporterAndDiagnosticLog)
{
    ScopedDebugCapture debug;
    spawnGuarded(failsWith(std::make_exception_ptr(std::runtime_error("index out of range"))),
                 QStringLiteral("devices.load"));
    ASSERT_TRUE(waitUntil([&] { return crash.events().size() == 1 && shipped().size() == 1; }));
    EXPECT_TRUE(debug.contains(QStringLiteral("[Uncaught] index out of range")));
    const Json event = crash.events()[0];
    EXPECT_EQ(event["exception"]["values"][0]["value"], "index out of range");
    EXPECT_EQ(event["exception"]["values"][0]["mechanism"]["handled"], false);
    // An event may have no tags at all, so that is tested before the lookup; a missing tag list
    // passes as well.
    EXPECT_FALSE(event.contains("tags") && event["tags"].contains("app_reported"));
    const Json record = shipped()[0];
    EXPECT_EQ(record["level"], "fatal");
    EXPECT_EQ(record["tag"], "uncaught");
    // The log puts the exception type before the message, while the crash event's value holds the
    // message alone. The label given to spawnGuarded becomes the stack trace line.
    EXPECT_EQ(record["error"], "std::runtime_error: index out of range");
    EXPECT_EQ(record["stackTrace"], "at devices.load");
}

TEST_F(ErrorGuardTest, UncaughtConnectionFailureReachesOnlyTheDiagnosticLog)
{
    spawnGuarded(failsWith(
        std::make_exception_ptr(TransportError(TransportError::Kind::offline, QStringLiteral("Connection refused")))));
    // Has the same exception type as the error in the first test and is still kept from the crash
    // reporter, so the type alone does not decide.
    spawnGuarded(failsWith(std::make_exception_ptr(std::runtime_error("SocketException: read failed"))));
    ASSERT_TRUE(waitUntil([&] { return shipped().size() == 2; }));
    // Both log records are in by now; one more pass of the event loop gives a crash report already
    // queued the chance to show up.
    QCoreApplication::processEvents();
    EXPECT_TRUE(crash.envelopes().isEmpty());
    EXPECT_TRUE(backend.requestsTo(QStringLiteral("POST"), crash.envelopePath()).isEmpty());
}

}  // namespace
