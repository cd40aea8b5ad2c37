/*
 * Checks the trail that HTTP traffic leaves in the crash reporter: a breadcrumb per exchange, and
 * an error event when the server fails. Requests go through the real pinned client to a fake
 * backend, and an observer shared by all clients passes each exchange to the reporter. The same
 * backend takes in the crash events, which the tests read through the ingest helper.
 */
#include <gtest/gtest.h>

#include "app/observability/crash_reporter.h"
#include "app/observability/http_breadcrumbs.h"
#include "app/shared/services/pinned_http_client.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_backend.h"
#include "tests/support/fake_crash_ingest.h"

using namespace casoru;
using namespace casoru::test;

namespace {

class HttpBreadcrumbsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CrashReporter::instance().init(crashReporterOptionsFor(ingest.dsn(), false));
        installHttpBreadcrumbs();
    }
    void TearDown() override
    {
        // The observer is static and would outlive the fixture. It goes before the reporter
        // closes, so no exchange is recorded into a closed reporter.
        PinnedHttpClient::setObserver({});
        CrashReporter::instance().close();
    }

    // Blocks until the answer is in and returns its status. A new client per call is enough,
    // because the observer is not tied to one client object.
    int get(const QString& path)
    {
        PinnedHttpClient client;
        HttpRequest request;
        request.url = QUrl(backend.baseUrl() + path);
        return runSync(client.send(request)).status;
    }

    FakeBackend backend;
    FakeCrashIngest ingest{backend};
};

TEST_F(HttpBreadcrumbsTest, EveryExchangeLeavesACrumbAndServerErrorsAreReported)
{
    backend.route(QStringLiteral("GET"), QStringLiteral("/ok"), FakeResponse::json(200, {{"success", true}}));
    backend.route(QStringLiteral("GET"), QStringLiteral("/down"), FakeResponse::json(503, {{"success", false}}));
    backend.route(QStringLiteral("GET"), QStringLiteral("/missing"), FakeResponse::json(404, {{"success", false}}));
    // The query still reaches the "/ok" route, but must not appear in the crumb, which ends at
    // "/ok".
    EXPECT_EQ(get(QStringLiteral("/ok?code=secret1")), 200);
    EXPECT_EQ(get(QStringLiteral("/missing")), 404);
    EXPECT_EQ(get(QStringLiteral("/down")), 503);

    const std::vector<Breadcrumb> crumbs = CrashReporter::instance().breadcrumbs();
    ASSERT_EQ(crumbs.size(), 3u);
    EXPECT_EQ(crumbs[0].category, QStringLiteral("http"));
    EXPECT_EQ(crumbs[0].type, QStringLiteral("http"));
    EXPECT_EQ(crumbs[0].data["url"], (backend.baseUrl() + QStringLiteral("/ok")).toStdString());  // no query
    EXPECT_EQ(crumbs[0].data["method"], "GET");
    EXPECT_EQ(crumbs[0].data["status_code"], 200);
    EXPECT_EQ(crumbs[0].level, ReportLevel::info);
    // Crumbs follow the order of the calls, so index 1 is the 404 and index 2 the 503: a client
    // error stays at info, a server error is raised to error.
    EXPECT_EQ(crumbs[1].level, ReportLevel::info);
    EXPECT_EQ(crumbs[2].level, ReportLevel::error);

    // Only the 503 counts as a failed request.
    ASSERT_TRUE(waitUntil([&] { return ingest.events().size() == 1; }));
    // Lets a second event that is already queued arrive, so that the exact count below would catch
    // it.
    QCoreApplication::processEvents();
    ASSERT_EQ(ingest.events().size(), 1);
    const Json event = ingest.events()[0];
    EXPECT_EQ(event["exception"]["values"][0]["type"], "HttpClientError");
    EXPECT_EQ(event["exception"]["values"][0]["value"], "HTTP client error, status 503");
    EXPECT_EQ(event["contexts"]["response"]["status_code"], 503);
}

TEST_F(HttpBreadcrumbsTest, AnExchangeWithoutAnswerIsAnErrorCrumb)
{
    recordHttpExchange("POST", QUrl(QStringLiteral("https://user:pw@api.example/x?token=abc#f")), 0);
    const std::vector<Breadcrumb> crumbs = CrashReporter::instance().breadcrumbs();
    ASSERT_EQ(crumbs.size(), 1u);
    EXPECT_EQ(crumbs[0].level, ReportLevel::error);
    EXPECT_EQ(crumbs[0].data["url"], "https://api.example/x");
    // The key is left out rather than stored as 0, so a reader cannot take it for a real status.
    EXPECT_FALSE(crumbs[0].data.contains("status_code"));
}

}  // namespace
