/*
 * Runs the crash reporter against a fake ingest server and reads back the envelopes it receives.
 * Reports enter through AppErrors or directly through CrashReporter; noise is dropped and secrets
 * are masked before anything is sent, and a capture answers with the event id, or the empty id
 * when nothing was accepted. The reporter is one shared instance, so each test that starts it has
 * to close it again. AppErrors returns without waiting, so tests using it poll the server until
 * the events are in.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "app/observability/app_errors.h"
#include "app/observability/crash_report_noise.h"
#include "app/observability/crash_reporter.h"
#include "app/shared/services/transport_error.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_backend.h"
#include "tests/support/fake_crash_ingest.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Throws when the value is not a JSON string, so a field that is absent or of another type fails
// the test instead of comparing as empty.
QString text(const Json& j)
{
    return QString::fromStdString(j.get<std::string>());
}

// Starts the shared reporter for each test and closes it afterwards. TearDown runs before the
// members are destroyed, so the server still exists while the reporter shuts down.
class CrashReporterTest : public ::testing::Test {
protected:
    void SetUp() override { CrashReporter::instance().init(crashReporterOptionsFor(ingest.dsn(), true)); }
    void TearDown() override { CrashReporter::instance().close(); }

    // Must stay above ingest, which is built on it: members are constructed in this order and
    // destroyed in reverse.
    FakeBackend backend;
    FakeCrashIngest ingest{backend};
};

TEST_F(CrashReporterTest, SendsOneEventPerEnvelopeWithEnvironmentAndTraceRate)
{
    CrashScope scope;
    scope.tags["where"] = "test.place";
    // Waits for the server's answer, so the envelope is there when the call returns. The last
    // argument is the time limit in milliseconds.
    const QString id =
        runSync(CrashReporter::instance().captureMessage(QStringLiteral("hello"), ReportLevel::info, scope, 8000));
    ASSERT_EQ(ingest.envelopes().size(), 1);
    const CrashEnvelope& e = ingest.envelopes().at(0);
    // The id handed to the caller is the one in the event and in the envelope header, 32
    // characters long.
    EXPECT_EQ(id, text(e.event["event_id"]));
    EXPECT_EQ(id.size(), 32);
    EXPECT_EQ(e.header["event_id"], e.event["event_id"]);
    EXPECT_EQ(e.header["trace"]["sample_rate"], "0.2");
    EXPECT_EQ(e.header["trace"]["public_key"], FakeCrashIngest::kPublicKey);
    EXPECT_EQ(e.header["trace"]["environment"], "staging");
    // Header and event must carry the same trace id, or the two would describe different traces.
    EXPECT_EQ(e.header["trace"]["trace_id"], e.event["contexts"]["trace"]["trace_id"]);
    EXPECT_TRUE(text(e.header["dsn"]).contains(QLatin1String(FakeCrashIngest::kPublicKey)));
    EXPECT_EQ(e.event["environment"], "staging");
    EXPECT_EQ(e.event["level"], "info");
    EXPECT_EQ(e.event["message"]["formatted"], "hello");
    EXPECT_EQ(e.event["tags"]["where"], "test.place");
    EXPECT_EQ(e.contentType, QStringLiteral("application/x-sentry-envelope"));
    EXPECT_TRUE(e.authHeader.contains(QStringLiteral("sentry_version=7")));
    EXPECT_TRUE(e.authHeader.contains(QStringLiteral("sentry_key=") + QLatin1String(FakeCrashIngest::kPublicKey)));
    EXPECT_EQ(ingest.malformed(), 0);
}

TEST_F(CrashReporterTest, KeepsTheNewest200Breadcrumbs)
{
    // Of c0 to c249 the oldest 50 are pushed out, which leaves c50 at the front and c249 at the
    // back, oldest first.
    for (int i = 0; i < 250; ++i) {
        Breadcrumb b;
        b.message = QStringLiteral("c%1").arg(i);
        b.category = QStringLiteral("ui.message");
        CrashReporter::instance().addBreadcrumb(b);
    }
    runSync(CrashReporter::instance().captureMessage(QStringLiteral("with trail"), ReportLevel::error, {}, 8000));
    ASSERT_EQ(ingest.events().size(), 1);
    const Json event = ingest.events().at(0);
    const Json& crumbs = event["breadcrumbs"]["values"];
    ASSERT_EQ(crumbs.size(), 200u);
    EXPECT_EQ(crumbs.front()["message"], "c50");
    EXPECT_EQ(crumbs.back()["message"], "c249");
    EXPECT_EQ(crumbs.back()["category"], "ui.message");
}

TEST_F(CrashReporterTest, NoiseIsDroppedAndOrdinaryReportsCarryTheAppTags)
{
    // Known noise, by kind or by text, reported through AppErrors.
    AppErrors::report(TransportError(TransportError::Kind::transport, QStringLiteral("no route")),
                      QStringLiteral("api.transport"));
    AppErrors::report(TransportError(TransportError::Kind::tls, QStringLiteral("bad cert")),
                      QStringLiteral("api.transport"));
    AppErrors::report(std::runtime_error("SocketException: Connection refused"), QStringLiteral("a.b"));
    AppErrors::report(std::runtime_error("ApiException(401): Unauthorized"), QStringLiteral("api.http"));
    AppErrors::message(QStringLiteral("Missing refresh token"), QStringLiteral("auth.refresh"));
    // Blank text is ignored: neither this message nor the breadcrumb of spaces and a tab leaves
    // anything behind.
    AppErrors::message(QStringLiteral("   "), QStringLiteral("blank"));
    AppErrors::breadcrumb(QStringLiteral(" \t "));
    EXPECT_TRUE(CrashReporter::instance().breadcrumbs().empty());
    // Ordinary errors.
    AppErrors::report(std::runtime_error("ApiException(401): Invalid code"), QStringLiteral("api.http"),
                      {{"path", "/token/create"}, {"status", 401}});
    AppErrors::report(std::logic_error("null value"), QStringLiteral("dashboard.getExtensions"), {{"userId", 7}},
                      ReportLevel::warning);
    AppErrors::message(QStringLiteral("no local AI engine reachable, used cloud"),
                       QStringLiteral("local_mcp.no_engine"), ReportLevel::info);

    // Drops happen before anything is sent, so once the three ordinary
    // events are in, nothing else can follow.
    ASSERT_TRUE(waitUntil([&] { return ingest.events().size() >= 3; }));
    // Events may arrive in any order, so they are looked up by their "where" tag, which is
    // different for each of the three.
    QMap<QString, Json> byWhere;
    for (const Json& e : ingest.events()) {
        EXPECT_EQ(e["tags"]["app_reported"], "true");
        byWhere.insert(text(e["tags"]["where"]), e);
    }
    ASSERT_EQ(byWhere.size(), 3) << ingest.events().size();
    // value() returns a copy; binding it to a const reference keeps that copy alive to the end of
    // the test.
    const Json& http = byWhere.value(QStringLiteral("api.http"));
    EXPECT_EQ(http["exception"]["values"][0]["value"], "ApiException(401): Invalid code");
    EXPECT_EQ(http["extra"]["path"], "/token/create");
    EXPECT_EQ(http["extra"]["status"], "401");  // extras hold text forms
    const Json& dash = byWhere.value(QStringLiteral("dashboard.getExtensions"));
    EXPECT_EQ(dash["level"], "warning");
    EXPECT_EQ(dash["exception"]["values"][0]["type"], "std::logic_error");
    EXPECT_EQ(dash["extra"]["userId"], "7");
    EXPECT_EQ(byWhere.value(QStringLiteral("local_mcp.no_engine"))["level"], "info");
}

TEST(CrashEventFilter, ExceptionEntryDecidesEvenWithAnOrdinaryMessage)
{
    CrashEvent event;
    event.message = QStringLiteral("ordinary");
    EXPECT_TRUE(shouldSendCrashEvent(event));
    // The message is ordinary and the kind is other, so the type name "SocketException" alone is
    // enough to drop the event.
    event.exceptions.push_back(
        {QStringLiteral("SocketException"), QStringLiteral("ordinary"), ErrorKind::other, {}, true});
    EXPECT_FALSE(shouldSendCrashEvent(event));
    // Now the kind alone decides: neither the type name nor the text holds a noise phrase. With
    // kind other, the case after it is sent.
    event.exceptions = {{QStringLiteral("TransportError"), QStringLiteral("ordinary"), ErrorKind::transport, {}, true}};
    EXPECT_FALSE(shouldSendCrashEvent(event));
    event.exceptions = {{QStringLiteral("std::runtime_error"), QStringLiteral("ordinary"), ErrorKind::other, {}, true}};
    EXPECT_TRUE(shouldSendCrashEvent(event));
    // Noise reported by the application is dropped too.
    event.tags["app_reported"] = "true";
    // The exception entry is still the ordinary one, so it is the thrown text that drops the
    // event.
    event.throwableText = QStringLiteral("TimeoutException after 0:00:08");
    EXPECT_FALSE(shouldSendCrashEvent(event));
}

TEST_F(CrashReporterTest, EventsAreScrubbedOfSecrets)
{
    // Each secret hides in a different place: a query in the message, a value under a telling key
    // and a query inside a URL value. The report below adds the error text, an extra and the stack
    // trace.
    Breadcrumb crumb;
    crumb.message = QStringLiteral("GET /cb?code=abc&x=1");
    crumb.data = {{"password", "pw"}, {"url", "https://h/?token=tok111"}};
    CrashReporter::instance().addBreadcrumb(crumb);
    AppErrors::report(std::runtime_error("refresh refused for eyJhbGciOi.eyJzdWIi.sig"), QStringLiteral("auth.refresh"),
                      {{"Authorization", "Bearer abc.def"}, {"note", R"(sent "password": "two words")"}},
                      ReportLevel::error, QStringLiteral("#0 send(Bearer qqq)\n#1 main()"));
    ASSERT_TRUE(waitUntil([&] { return ingest.events().size() == 1; }));
    const Json e = ingest.events().at(0);
    // Searches the whole event as text, so a secret that survives in any field, even an unexpected
    // one, is found.
    const std::string all = e.dump();
    for (const char* secret : {"abc.def", "two words", "qqq", "eyJhbGciOi", "code=abc", "tok111", "\"pw\""})
        EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in " << all;
    EXPECT_EQ(e["extra"]["Authorization"], "«redacted»");
    // The stack text is split into one frame per line and reversed: "#0", the innermost call,
    // comes last.
    const Json& frames = e["exception"]["values"][0]["stacktrace"]["frames"];
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0]["function"], "#1 main()");  // outermost first
    EXPECT_EQ(frames[1]["function"], "#0 send(Bearer «redacted»)");
}

TEST_F(CrashReporterTest, RefusedOrSilentIngestAnswersTheEmptyId)
{
    ingest.setStatus(500);
    EXPECT_EQ(runSync(CrashReporter::instance().captureMessage(QStringLiteral("x"), ReportLevel::error, {}, 8000)),
              CrashReporter::emptyEventId());

    // From here on the server takes requests but does not answer, so only the time limit can end
    // the capture.
    ingest.setHang(true);
    VirtualClock clock;
    bool done = false;
    QString id;
    // A named closure: the coroutine keeps referring to it while it waits.
    auto capture = [&]() -> QCoro::Task<> {
        id = co_await CrashReporter::instance().captureMessage(QStringLiteral("y"), ReportLevel::error, {}, 8000);
        done = true;
    };
    // The coroutine runs at once up to its first wait, and the returned task is dropped; done
    // tells when it has finished.
    capture();
    ASSERT_TRUE(
        waitUntil([&] { return backend.requestsTo(QStringLiteral("POST"), ingest.envelopePath()).size() == 2; }));
    // The limit is 8000 ms: at 7999 the capture must still be waiting, and one more millisecond
    // ends it with the empty id. The clock is virtual, so the test does not really wait.
    clock.advance(7999);
    EXPECT_FALSE(done);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(id, CrashReporter::emptyEventId());
}

TEST(CrashReporterAddress, EmptyOrInvalidAddressSendsNothing)
{
    FakeBackend backend;
    FakeCrashIngest ingest(backend);
    // An empty and a blank address, then three that each break one point: plain http, a key of
    // only 4 digits, and a project "abc" that is not a number. Those three use the fake server's
    // own port, so a request sent anyway would be seen.
    for (const QString& dsn :
         {QString(), QStringLiteral("   "),
          QStringLiteral("http://0123456789abcdef0123456789abcdef@localhost:%1/42").arg(backend.port()),
          QStringLiteral("https://0123@localhost:%1/42").arg(backend.port()),
          QStringLiteral("https://0123456789abcdef0123456789abcdef@localhost:%1/abc").arg(backend.port())}) {
        CrashReporter::instance().init(crashReporterOptionsFor(dsn, false));
        EXPECT_FALSE(CrashReporter::instance().isEnabled()) << dsn.toStdString();
        AppErrors::report(std::runtime_error("ordinary"), QStringLiteral("x.y"));
        AppErrors::message(QStringLiteral("ordinary"), QStringLiteral("x.y"));
        AppErrors::breadcrumb(QStringLiteral("crumb"));
        EXPECT_EQ(runSync(CrashReporter::instance().captureMessage(QStringLiteral("m"), ReportLevel::error)),
                  CrashReporter::emptyEventId());
        EXPECT_TRUE(CrashReporter::instance().breadcrumbs().empty());
    }
    CrashReporter::instance().close();
    // Gives anything still queued the chance to go out before the server's request list is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST(Dsn, ParsesTheProjectAddress)
{
    const auto dsn =
        Dsn::parse(QStringLiteral("https://0123456789ABCDEF0123456789abcdef@ingest.example:8443/sub/1234"));
    ASSERT_TRUE(dsn);
    // The key is stored in lower case. The last path segment is the project, and what stands
    // before it ("/sub") is kept as a prefix, so "/sub/1234" becomes "/sub/api/1234/envelope/".
    EXPECT_EQ(dsn->publicKey, QStringLiteral("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(dsn->projectId, QStringLiteral("1234"));
    EXPECT_EQ(dsn->envelopeUrl().toString(), QStringLiteral("https://ingest.example:8443/sub/api/1234/envelope/"));
    EXPECT_EQ(Dsn::parse(QStringLiteral("https://0123456789abcdef0123456789abcdef@h/7"))->envelopeUrl().toString(),
              QStringLiteral("https://h/api/7/envelope/"));
    // An address without a project or without a key gives no Dsn at all, so callers must test the
    // result before using it.
    EXPECT_FALSE(Dsn::parse(QStringLiteral("https://0123456789abcdef0123456789abcdef@h/")));
    EXPECT_FALSE(Dsn::parse(QStringLiteral("https://h/7")));
}

}  // namespace
