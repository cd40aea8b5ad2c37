/*
 * Checks that authentication events become breadcrumbs in the crash reporter and that failed
 * refreshes and logins also become records at the log ingest. The first two tests call the masking
 * and id helpers directly. The fixture tests drive the static AuthTelemetry calls through the
 * process-wide CrashReporter and DiagnosticLogService and read the results back from the
 * breadcrumb list and the requests recorded by one fake backend. The crash side is made to refuse
 * records, because a record it accepts is not sent to the ingest.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/observability/crash_reporter.h"
#include "app/platform/app_config.h"
#include "app/services/diagnostics/auth_telemetry.h"
#include "app/services/diagnostics/diagnostic_log_service.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_backend.h"
#include "tests/support/fake_crash_ingest.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

const QString kIngest = QStringLiteral("/ClientLogs/ingest");

TEST(AuthTelemetrySanitize, MasksSensitiveNamesAndTexts)
{
    // A sensitive name is caught in different spellings: with capitals, a hyphen or a space as
    // well as in the plain form refresh_token. The type of the value plays no part: the number
    // 12345 and the flag true are replaced by the same text as a string.
    const Json out = AuthTelemetry::sanitize({{"refresh_token", "abc"},
                                              {"Refresh-Token", 12345},
                                              {"API Key", true},
                                              {"Cookie", "c=1"},
                                              {"provider_token", "p"},
                                              {"userId", "u-1"},
                                              {"status", 401},
                                              {"rotated", false},
                                              {"missing", nullptr},
                                              {"reason", "refused Bearer abc.def"},
                                              {"nested", {{"code", "1"}}}});
    EXPECT_EQ(out["refresh_token"], "«redacted»");
    EXPECT_EQ(out["Refresh-Token"], "«redacted»");
    EXPECT_EQ(out["API Key"], "«redacted»");
    EXPECT_EQ(out["Cookie"], "«redacted»");
    EXPECT_EQ(out["provider_token"], "«redacted»");
    EXPECT_EQ(out["userId"], "u-1");
    EXPECT_EQ(out["status"], 401);
    EXPECT_EQ(out["rotated"], false);
    EXPECT_FALSE(out.contains("missing"));
    EXPECT_EQ(out["reason"], "refused Bearer «redacted»");
    // A nested object is flattened to text, and the masking reaches inside it: code is treated as
    // a sensitive name one level down.
    EXPECT_EQ(out["nested"], "{code: «redacted»}");
}

TEST(AuthTelemetryIds, HaveThePrefixTimeAndTenHexDigits)
{
    // Fixes the current time, so the middle part of the id can be compared with an exact
    // millisecond value.
    VirtualClock clock(QDateTime::fromMSecsSinceEpoch(1'750'000'000'123LL, Qt::UTC));
    const QString id = AuthTelemetry::newId(QStringLiteral("rf"));
    const QStringList parts = id.split(QLatin1Char('-'));
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0], QStringLiteral("rf"));
    EXPECT_EQ(parts[1], QStringLiteral("1750000000123"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{10}$")).match(parts[2]).hasMatch()) << id.toStdString();
    EXPECT_EQ(AuthTelemetry::runId(), AuthTelemetry::runId());
    EXPECT_TRUE(AuthTelemetry::runId().startsWith(QLatin1String("run-")));
}

// The services under test are singletons that outlive a test, so SetUp has to bring them to a
// known state and TearDown has to undo what the next test would otherwise inherit.
class AuthTelemetryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppConfig config = AppConfig::builtInDefaults();
        config.production.apiBaseUrl = backend.baseUrl();
        installAppConfig(config);
        backend.route(QStringLiteral("POST"), kIngest, FakeResponse::json(200, {{"success", true}}));
        CrashReporter::instance().init(crashReporterOptionsFor(crash.dsn(), false));
        DiagnosticLogService::instance().onConnectionModeChanged(ConnMode::online);
        // Going online may start a flush; letting it end first keeps it from mixing with the
        // records a test causes.
        ASSERT_TRUE(waitUntil([] { return !DiagnosticLogService::instance().isFlushing(); }));
        // The crash reporter refuses records, so anomalies reach the log ingest.
        crash.setStatus(500);
    }
    void TearDown() override
    {
        // The cycle id is static state: left open, it would turn up as refreshCycleId in the
        // events of the next test.
        AuthTelemetry::endRefreshCycle();
        CrashReporter::instance().close();
    }

    // The newest "auth" breadcrumb (the ingest's own exchanges leave "http" ones).
    Breadcrumb lastCrumb() const
    {
        const std::vector<Breadcrumb> all = CrashReporter::instance().breadcrumbs();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->category == QLatin1String("auth"))
                return *it;
        ADD_FAILURE() << "no auth breadcrumb";
        return {};
    }

    // Flattens the logs arrays of the ingest requests into one list, so a test need not know how
    // the records were spread over requests.
    QList<Json> anomalies() const
    {
        QList<Json> out;
        for (const RecordedRequest& r : backend.requestsTo(QStringLiteral("POST"), kIngest))
            for (const Json& record : r.json["logs"])
                out << record;
        return out;
    }

    // Must stand before crash, which is built from it and is destroyed first.
    FakeBackend backend;
    FakeCrashIngest crash{backend};
};

TEST_F(AuthTelemetryTest, EventsBecomeAuthBreadcrumbsWithTheRunId)
{
    AuthTelemetry::refreshStarted();
    Breadcrumb b = lastCrumb();
    EXPECT_EQ(b.message, QStringLiteral("refresh.started"));
    EXPECT_EQ(b.category, QStringLiteral("auth"));
    EXPECT_EQ(b.type, QStringLiteral("auth"));
    EXPECT_EQ(b.level, ReportLevel::info);
    QStringList keys;
    for (auto it = b.data.begin(); it != b.data.end(); ++it)
        keys << QString::fromStdString(it.key());
    // The order is part of the check: Json keeps the keys as they were inserted, where sorting
    // would put correlationId first.
    EXPECT_EQ(keys, (QStringList{"event", "correlationId", "platform", "timestamp"}));
    EXPECT_EQ(QString::fromStdString(b.data["correlationId"]), AuthTelemetry::runId());
    EXPECT_EQ(b.data["platform"], "linux");

    const QString cycle = AuthTelemetry::beginRefreshCycle();
    AuthTelemetry::refreshSucceeded(true, QStringLiteral("u-1"));
    b = lastCrumb();
    EXPECT_EQ(QString::fromStdString(b.data["refreshCycleId"]), cycle);
    EXPECT_EQ(b.data["rotated"], true);
    EXPECT_TRUE(cycle.startsWith(QLatin1String("rf-")));
    AuthTelemetry::endRefreshCycle();
    AuthTelemetry::signalrDisconnected(QStringLiteral("closed"));
    b = lastCrumb();
    EXPECT_FALSE(b.data.contains("refreshCycleId"));
    EXPECT_EQ(b.level, ReportLevel::warning);
    EXPECT_EQ(b.data["hub"], "device");
    EXPECT_TRUE(anomalies().isEmpty());  // none of these is an anomaly
}

TEST_F(AuthTelemetryTest, AnomaliesReachTheDiagnosticLogAtTheirLevel)
{
    // The definitive flag picks the level: false gives warn, true gives error. No status is passed
    // here, which the check for a missing status below relies on.
    AuthTelemetry::refreshFailed(false, QStringLiteral("timeout"));
    AuthTelemetry::refreshFailed(true, QStringLiteral("refused"), 401);
    AuthTelemetry::loginFailure(QStringLiteral("password"), QStringLiteral("password=hunter2 rejected"), 400);
    ASSERT_TRUE(waitUntil([&] { return anomalies().size() == 3; }));
    // Keyed by level followed by tag, such as warnauth.refresh.failed, because the two refresh
    // records share a tag and the order of arrival is not assumed.
    QMap<QString, Json> byLevel;
    for (const Json& r : anomalies())
        byLevel.insert(QString::fromStdString(r["level"]) + QString::fromStdString(r["tag"]), r);
    const Json soft = byLevel.value(QStringLiteral("warnauth.refresh.failed"));
    const Json hard = byLevel.value(QStringLiteral("errorauth.refresh.failed"));
    // A missing key yields an empty Json, so this catches an absent record before its fields are
    // read.
    ASSERT_TRUE(soft.is_object() && hard.is_object());
    EXPECT_EQ(soft["message"], "auth:refresh.failed");
    // Extras hold text, and a missing status is left out.
    EXPECT_EQ(soft["extra"]["definitive"], "false");
    EXPECT_FALSE(soft["extra"].contains("status"));
    EXPECT_EQ(hard["extra"]["status"], "401");
    EXPECT_EQ(QString::fromStdString(hard["extra"]["correlationId"]), AuthTelemetry::runId());
    const Json login = byLevel.value(QStringLiteral("warnauth.login.failure"));
    EXPECT_EQ(login["extra"]["reason"], "password=«redacted» rejected");
    EXPECT_EQ(lastCrumb().level, ReportLevel::warning);
}

}  // namespace
