/*
 * Tests the service that ships diagnostic records, buffers what it cannot ship and flushes the
 * buffer when the connection returns. A record is offered to the crash reporter first, then posted
 * to the log ingest, and lands in the buffer file when the app is offline or the ingest refuses
 * it; uncaught errors skip the first step. The fixture tests steer this by changing the connection
 * mode and the fake backend's replies, then compare the buffer file with the recorded requests.
 * The last tests build their own services: one is used before init, and a pair kills a child
 * process during a flush and delivers the rest from its directory.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <unistd.h>

#include "app/core/debug_print.h"
#include "app/observability/crash_reporter.h"
#include "app/services/diagnostics/diagnostic_buffer.h"
#include "app/services/diagnostics/diagnostic_log_service.h"
#include "tests/support/async_test.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_backend.h"
#include "tests/support/fake_crash_ingest.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

const QString kLogIngest = QStringLiteral("/ClientLogs/ingest");

// The records of every request the fake ingest received, in order.
QList<Json> shippedRecords(const FakeBackend& backend)
{
    QList<Json> out;
    for (const RecordedRequest& r : backend.requestsTo(QStringLiteral("POST"), kLogIngest)) {
        for (const Json& record : r.json["logs"])
            out << record;
    }
    return out;
}

QStringList messagesOf(const QList<Json>& records)
{
    QStringList out;
    for (const Json& r : records)
        out << QString::fromStdString(r.value("message", ""));
    return out;
}

// The upper bound is left out: numbered(100, 200) gives the 100 names r100 to r199.
QStringList numbered(int from, int to)
{
    QStringList out;
    for (int i = from; i < to; ++i)
        out << QStringLiteral("r%1").arg(i);
    return out;
}

class DiagnosticLogTest : public ::testing::Test {
protected:
    // Leaves init to the tests, because some must first write a buffer file or swap in a service
    // with another base address.
    void SetUp() override
    {
        backend.route(QStringLiteral("POST"), kLogIngest, FakeResponse::json(200, {{"success", true}}));
        makeService(backend.baseUrl());
    }
    // A flush left running would still use the backend and the temporary directory while the
    // fixture is torn down.
    void TearDown() override
    {
        if (service)
            waitUntil([&] { return !service->isFlushing(); });
    }

    // Calling this again replaces the service made in SetUp. The directory and user id are read
    // from the fixture when the service asks for them, while the base address is copied and stays
    // fixed for that service.
    void makeService(const QString& base)
    {
        DiagnosticLogService::Deps deps;
        deps.supportDir = [this] { return dir.path(); };
        deps.apiBaseUrl = [base] { return base; };
        deps.environmentName = [] { return QStringLiteral("production"); };
        // An explicit copy: GCC 12 moves from a member named in co_return.
        deps.readUserId = [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(userId); };
        deps.crashReporter = &reporter;
        service = std::make_unique<DiagnosticLogService>(deps);
    }

    QString bufferPath() const { return dir.filePath(QStringLiteral("diagnostics/offline_logs.jsonl")); }

    // Reads the main buffer file and not the in-flight one. Parsing runs without exceptions, so a
    // broken line turns into a discarded Json value rather than ending the test.
    QList<Json> buffered() const
    {
        QList<Json> out;
        QFile f(bufferPath());
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : DiagnosticBuffer::splitLines(f.readAll()))
            out << Json::parse(line.toStdString(), nullptr, false);
        return out;
    }

    void logOffline(int count)
    {
        for (int i = 0; i < count; ++i)
            runSync(service->log(QStringLiteral("error"), QStringLiteral("r%1").arg(i).toStdString(), QString(),
                                 QStringLiteral("support_ai"), std::nullopt, nullptr, false));
    }

    // A mode that is already set counts as no change and starts no flush, so a test that wants a
    // second flush must go offline in between. The wait relies on the flush being marked as
    // running before the mode call returns.
    void goOnlineAndFlush()
    {
        service->onConnectionModeChanged(ConnMode::online);
        ASSERT_TRUE(waitUntil([&] { return !service->isFlushing(); }));
    }

    VirtualClock clock{QDateTime::fromString(QStringLiteral("2026-03-01T10:00:00.250Z"), Qt::ISODateWithMs)};
    QTemporaryDir dir;
    FakeBackend backend;
    CrashReporter reporter;
    std::optional<QString> userId = QStringLiteral("u-1");
    // Declared last so that it is destroyed first, while the reporter, backend and directory it
    // works with still exist.
    std::unique_ptr<DiagnosticLogService> service;
};

TEST_F(DiagnosticLogTest, OfflineRecordIsBufferedAndDeliveredWhenBackOnline)
{
    runSync(service->init());
    // The first mode report has no earlier mode to differ from, so it logs no connectivity record
    // and the buffer ends up with one line, not two.
    service->onConnectionModeChanged(ConnMode::offline);
    runSync(service->log(QStringLiteral("error"), QStringLiteral("lost the hub").toStdString(),
                         QStringLiteral("#0 f()"), QStringLiteral("support_ai"),
                         CapturedError(std::runtime_error("boom")), {{"attempt", 2}}, false));
    ASSERT_EQ(service->bufferFilePath(), bufferPath());
    const QList<Json> lines = buffered();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0]["capturedOffline"], true);
    EXPECT_EQ(lines[0]["_sentryHandled"], false);  // no crash-report address
    EXPECT_TRUE(backend.requests().isEmpty());

    goOnlineAndFlush();
    const auto requests = backend.requestsTo(QStringLiteral("POST"), kLogIngest);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests[0].header(QStringLiteral("Authorization")).isEmpty());
    EXPECT_TRUE(requests[0].header(QStringLiteral("Content-Type")).startsWith(QLatin1String("application/json")));
    ASSERT_EQ(requests[0].json["logs"].size(), 1u);
    const Json record = requests[0].json["logs"][0];
    QStringList keys;
    // Compares the names in order. The list also shows that the local _sentryHandled flag is
    // removed before a record is sent.
    for (auto it = record.begin(); it != record.end(); ++it)
        keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys,
              (QStringList{"source", "level", "tag", "message", "error", "stackTrace", "clientTimestamp", "sessionId",
                           "userId", "platform", "appVersion", "env", "capturedOffline", "extra"}));
    EXPECT_EQ(record["source"], "app");
    EXPECT_EQ(record["error"], "std::runtime_error: boom");
    EXPECT_EQ(record["clientTimestamp"], "2026-03-01T10:00:00.250Z");
    EXPECT_EQ(record["userId"], "u-1");
    EXPECT_EQ(record["platform"], "linux");
    EXPECT_EQ(record["appVersion"], "1.0.0+1");
    EXPECT_EQ(record["env"], "production");
    EXPECT_EQ(record["capturedOffline"], true);
    EXPECT_EQ(record["extra"]["attempt"], 2);
    EXPECT_EQ(QString::fromStdString(record["sessionId"]), service->sessionId());
    EXPECT_TRUE(buffered().isEmpty());
    // Taking the lines leaves a fresh empty main file behind; the in-flight file is removed once
    // the delivery has finished.
    EXPECT_TRUE(QFile::exists(bufferPath()));
    EXPECT_FALSE(QFile::exists(bufferPath() + QStringLiteral(".inflight")));
}

TEST_F(DiagnosticLogTest, FlushShipsBatchesOf100AndKeepsARefusedBatch)
{
    runSync(service->init());
    service->onConnectionModeChanged(ConnMode::offline);
    logOffline(250);
    int calls = 0;
    backend.route(QStringLiteral("POST"), kLogIngest, [&](const RecordedRequest&) {
        return FakeResponse::json(++calls == 2 ? 500 : 200, {{"success", calls != 2}});
    });
    goOnlineAndFlush();
    const auto requests = backend.requestsTo(QStringLiteral("POST"), kLogIngest);
    // The refusal of the second batch does not stop the flush: 250 records still go out as 100,
    // 100 and 50.
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].json["logs"].size(), 100u);
    EXPECT_EQ(requests[1].json["logs"].size(), 100u);
    EXPECT_EQ(requests[2].json["logs"].size(), 50u);
    for (const Json& r : shippedRecords(backend))
        EXPECT_FALSE(r.contains("_sentryHandled"));
    // Only the refused batch is left, in order and without the local flag.
    const QList<Json> left = buffered();
    EXPECT_EQ(messagesOf(left), numbered(100, 200));
    for (const Json& r : left)
        EXPECT_FALSE(r.contains("_sentryHandled"));

    // The next return online delivers it, and the loss of the network that
    // was logged meanwhile after it.
    service->onConnectionModeChanged(ConnMode::offline);
    goOnlineAndFlush();
    const auto after = backend.requestsTo(QStringLiteral("POST"), kLogIngest);
    QList<Json> second;
    // Starts at 3 to pass over the requests of the first flush. The records are joined across
    // requests, since 100 kept ones plus the connectivity record make 101, one more than a batch
    // holds.
    for (qsizetype i = 3; i < after.size(); ++i)
        second.append(QList<Json>(after[i].json["logs"].begin(), after[i].json["logs"].end()));
    EXPECT_EQ(messagesOf(second),
              numbered(100, 200) << QStringLiteral("Network lost — app went OFFLINE (no cloud, no LAN)"));
    EXPECT_TRUE(buffered().isEmpty());
}

TEST_F(DiagnosticLogTest, AReconnectDuringAFlushIsNotLost)
{
    runSync(service->init());
    service->onConnectionModeChanged(ConnMode::offline);
    logOffline(1);
    FakeResponse hang;
    hang.hang = true;
    backend.route(QStringLiteral("POST"), kLogIngest, hang);
    service->onConnectionModeChanged(ConnMode::online);
    // The first request must have reached the backend before the reply is changed below; otherwise
    // it could get the 200 and would not hang.
    ASSERT_TRUE(waitUntil([&] { return backend.requestsTo(QStringLiteral("POST"), kLogIngest).size() == 1; }));

    // While that flush waits, the connection drops and comes back.
    service->onConnectionModeChanged(ConnMode::offline);
    // Logged while the earlier flush has r0 in flight, so it waits in the main file and is not
    // part of that delivery.
    runSync(service->log(QStringLiteral("info"), "r1", QString(), QStringLiteral("t"), std::nullopt, nullptr, false));
    backend.route(QStringLiteral("POST"), kLogIngest, FakeResponse::json(200, {{"success", true}}));
    service->onConnectionModeChanged(ConnMode::online);
    // This is still the first flush, waiting for its reply; the second return online has to be
    // remembered until it ends.
    EXPECT_TRUE(service->isFlushing());

    clock.advance(DiagnosticLogService::kAttemptTimeoutMs);  // the first attempt gives up
    ASSERT_TRUE(waitUntil([&] { return !service->isFlushing(); }));
    const auto requests = backend.requestsTo(QStringLiteral("POST"), kLogIngest);
    // The first request timed out and r0 went back in front of the newer lines. The remembered
    // reconnect then starts one more flush, which carries all three records.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(messagesOf(QList<Json>(requests[1].json["logs"].begin(), requests[1].json["logs"].end())),
              (QStringList{QStringLiteral("r0"), QStringLiteral("Network lost — app went OFFLINE (no cloud, no LAN)"),
                           QStringLiteral("r1")}));
    EXPECT_TRUE(buffered().isEmpty());
}

TEST_F(DiagnosticLogTest, OnlineRecordShipsAloneAndIsBufferedWhenRefused)
{
    runSync(service->init());
    service->onConnectionModeChanged(ConnMode::online);
    ASSERT_TRUE(waitUntil([&] { return !service->isFlushing(); }));
    runSync(service->logAnomaly(QStringLiteral("warn"), QStringLiteral("fell back"),
                                QStringLiteral("auth.account_fallback")));
    ASSERT_EQ(shippedRecords(backend).size(), 1);
    EXPECT_EQ(shippedRecords(backend)[0]["capturedOffline"], false);
    EXPECT_EQ(shippedRecords(backend)[0]["tag"], "auth.account_fallback");
    EXPECT_TRUE(buffered().isEmpty());

    backend.route(QStringLiteral("POST"), kLogIngest, FakeResponse::json(503, {{"success", false}}));
    runSync(service->logAnomaly(QStringLiteral("warn"), QStringLiteral("second"), QStringLiteral("t")));
    EXPECT_EQ(messagesOf(buffered()), QStringList{QStringLiteral("second")});
}

TEST_F(DiagnosticLogTest, RecordsGoToTheCrashReporterFirstUnlessTheyAreUncaughtErrors)
{
    FakeCrashIngest crash(backend);
    // The crash events other than the connectivity anomalies the test causes.
    auto events = [&] {
        QList<Json> out;
        for (const Json& e : crash.events())
            if (e["tags"]["diag_tag"] != "connectivity")
                out << e;
        return out;
    };
    // Gives the reporter an address at the fake ingest. Without this call, as in the tests above,
    // it accepts nothing and records go on to the log ingest.
    reporter.init(crashReporterOptionsFor(crash.dsn(), false));
    runSync(service->init());
    service->onConnectionModeChanged(ConnMode::online);
    ASSERT_TRUE(waitUntil([&] { return !service->isFlushing(); }));

    // Accepted by the crash reporter: never shipped.
    runSync(service->logAnomaly(QStringLiteral("warn"), QStringLiteral("forced logout"),
                                QStringLiteral("auth.forced_logout"), {{"reason", "refused"}}));
    ASSERT_EQ(events().size(), 1);
    const Json event = events()[0];
    EXPECT_EQ(event["level"], "warning");
    EXPECT_EQ(event["message"]["formatted"], "forced logout");
    EXPECT_EQ(event["tags"]["diag_tag"], "auth.forced_logout");
    EXPECT_EQ(event["tags"]["diag_offline"], "false");
    EXPECT_EQ(event["tags"]["diag_source"], "app");
    EXPECT_EQ(event["contexts"]["diagnostic"]["extra"]["reason"], "refused");
    EXPECT_TRUE(shippedRecords(backend).isEmpty());

    // An uncaught error is not offered to it, now or at the first flush.
    service->onConnectionModeChanged(ConnMode::offline);
    runSync(service->captureError(CapturedError(std::logic_error("bad state")), QStringLiteral("#0 main")));
    // Going offline also logged a connectivity record, but the reporter accepted it, so the buffer
    // holds just the uncaught error.
    ASSERT_EQ(buffered().size(), 1);
    // Set although the reporter was not offered this record: the flag tells the flush not to offer
    // it either.
    EXPECT_EQ(buffered()[0]["_sentryHandled"], true);
    EXPECT_EQ(buffered()[0]["level"], "fatal");
    EXPECT_EQ(buffered()[0]["tag"], "uncaught");
    // Refusing here forces the record back into the buffer, which is the step that drops the flag.
    backend.route(QStringLiteral("POST"), kLogIngest, FakeResponse::json(500, {{"success", false}}));
    goOnlineAndFlush();
    EXPECT_EQ(events().size(), 1);
    EXPECT_EQ(backend.requestsTo(QStringLiteral("POST"), kLogIngest).size(), 1);

    // Shipping failed, so the flag is gone: the next flush tries the crash
    // reporter first, which takes it.
    ASSERT_EQ(buffered().size(), 1);
    EXPECT_FALSE(buffered()[0].contains("_sentryHandled"));
    service->onConnectionModeChanged(ConnMode::offline);
    goOnlineAndFlush();
    ASSERT_EQ(events().size(), 2);
    EXPECT_EQ(events()[1]["message"]["formatted"], "std::logic_error: bad state");
    // This is still the one request from the failed flush; the reporter took the record, so
    // nothing was posted this time.
    EXPECT_EQ(backend.requestsTo(QStringLiteral("POST"), kLogIngest).size(), 1);
    EXPECT_TRUE(buffered().isEmpty());
    reporter.close();
}

TEST_F(DiagnosticLogTest, FlushDropsLinesThatAreNotRecords)
{
    // The directory is made by hand because the file has to be in place before init runs.
    QDir().mkpath(dir.filePath(QStringLiteral("diagnostics")));
    QFile f(bufferPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Five of the six lines are dropped: plain text, an array, an empty line, a blank one and a
    // string. The array and the string are valid JSON, so parsing is not enough: a record must be
    // an object.
    f.write("not json\n[1,2]\n\n   \n{\"message\":\"kept\",\"_sentryHandled\":true}\n\"text\"\n");
    f.close();
    runSync(service->init());
    goOnlineAndFlush();
    EXPECT_EQ(messagesOf(shippedRecords(backend)), QStringList{QStringLiteral("kept")});
    EXPECT_TRUE(buffered().isEmpty());
}

TEST_F(DiagnosticLogTest, ABaseThatIsNotHttpsKeepsTheRecords)
{
    // Replaces the service from SetUp, so init has to run on this one. The base address is http,
    // which the service declines to post to.
    makeService(QStringLiteral("http://localhost:%1").arg(backend.port()));
    runSync(service->init());
    service->onConnectionModeChanged(ConnMode::offline);
    logOffline(2);
    goOnlineAndFlush();
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_EQ(messagesOf(buffered()), numbered(0, 2));
}

TEST_F(DiagnosticLogTest, ConnectionChangesAreLogged)
{
    FakeCrashIngest crash(backend);
    reporter.init(crashReporterOptionsFor(crash.dsn(), false));
    crash.setStatus(500);  // the crash reporter refuses: records fall through to the buffer
    runSync(service->init());
    ScopedDebugCapture debug;
    service->onConnectionModeChanged(ConnMode::online);
    ASSERT_TRUE(waitUntil([&] { return !service->isFlushing(); }));
    service->onConnectionModeChanged(ConnMode::offline);
    ASSERT_TRUE(waitUntil([&] { return buffered().size() == 1; }));
    EXPECT_EQ(buffered()[0]["message"], "Network lost — app went OFFLINE (no cloud, no LAN)");
    EXPECT_EQ(buffered()[0]["tag"], "connectivity");
    EXPECT_EQ(buffered()[0]["level"], "warn");
    EXPECT_EQ(buffered()[0]["extra"], Json({{"from", "online"}, {"to", "offline"}}));

    service->onConnectionModeChanged(ConnMode::localOnly);
    EXPECT_TRUE(
        debug.contains(QStringLiteral("[Diag] Cloud/server unreachable — fell back to LAN-only (from offline)")));
    // Must come before the return online, because the flush offers the buffered record to the
    // reporter first.
    crash.setStatus(200);
    service->onConnectionModeChanged(ConnMode::online);
    EXPECT_TRUE(debug.contains(QStringLiteral("[Diag] Cloud/server reconnected — back ONLINE (from localOnly)")));
    ASSERT_TRUE(waitUntil([&] { return !service->isFlushing() && buffered().isEmpty(); }));
    // The buffered anomaly reached the crash reporter with the trail of changes.
    ASSERT_EQ(crash.events().size(), 1);
    const Json event = crash.events()[0];
    const Json& crumbs = event["breadcrumbs"]["values"];
    // Of the four modes reported so far, two left breadcrumbs: the fall back to LAN and the return
    // online. The first report had nothing to compare with, and the network loss is the event
    // itself. The trail is as of sending, so it includes changes made after the record was logged.
    ASSERT_EQ(crumbs.size(), 2u);
    EXPECT_EQ(crumbs[0]["message"], "Cloud/server unreachable — fell back to LAN-only");
    EXPECT_EQ(crumbs[0]["category"], "connectivity");
    EXPECT_EQ(crumbs[1]["data"], Json({{"from", "localOnly"}, {"to", "online"}}));
    // The same mode twice is no change.
    debug.clear();
    service->onConnectionModeChanged(ConnMode::online);
    EXPECT_FALSE(debug.contains(QStringLiteral("[Diag]")));
    reporter.close();
}

TEST_F(DiagnosticLogTest, MessagesAreMaskedAndCut)
{
    runSync(service->init());
    service->onConnectionModeChanged(ConnMode::offline);
    // An object passed as the message is rendered as text and masked by name; 5 is replaced though
    // it is a number. The extra object keeps its structure and has the sensitive value masked in
    // place.
    runSync(service->log(QStringLiteral("info"), Json{{"Refresh-Token", 5}, {"user", "bob"}}, QString(),
                         QStringLiteral("t"), std::nullopt, {{"password", "p w"}}, false));
    // One text over each limit: 5000 characters are cut to 4000 in the message, and 9000 to 8000
    // in the stack trace.
    runSync(service->log(QStringLiteral("info"), QString(5000, QLatin1Char('m')).toStdString(),
                         QString(9000, QLatin1Char('s')), QStringLiteral("t"), std::nullopt, nullptr, false));
    const QList<Json> lines = buffered();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0]["message"], "{Refresh-Token: «redacted», user: bob}");
    EXPECT_EQ(lines[0]["extra"]["password"], "«redacted»");
    EXPECT_EQ(QString::fromStdString(lines[1]["message"]).size(), 4000);
    EXPECT_EQ(QString::fromStdString(lines[1]["stackTrace"]).size(), 8000);
    EXPECT_FALSE(lines[0].contains("deviceId"));
}

// Before init and before any change notification: the connectivity
// controller's present mode decides, records are shipped but not buffered.
TEST(DiagnosticLogBeforeInit, RecordHasNoUserIdAndIsNotBuffered)
{
    QTemporaryDir dir;
    FakeBackend backend;
    // A refusal is what would send the record to the buffer after init; here there is no buffer
    // yet, so no file may appear.
    backend.route(QStringLiteral("POST"), kLogIngest, FakeResponse::json(500, {}));
    DiagnosticLogService::Deps deps;
    deps.supportDir = [&] { return dir.path(); };
    deps.apiBaseUrl = [&] { return backend.baseUrl(); };
    deps.readUserId = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("u-9"); };
    // With no mode reported, this decides that the record counts as online; hence capturedOffline
    // is false and a request is made.
    deps.initialMode = []() -> std::optional<ConnMode> { return ConnMode::online; };
    DiagnosticLogService service(deps);
    runSync(service.logAnomaly(QStringLiteral("info"), QStringLiteral("early"), QStringLiteral("t")));
    ASSERT_EQ(shippedRecords(backend).size(), 1);
    EXPECT_FALSE(shippedRecords(backend)[0].contains("userId"));
    EXPECT_EQ(shippedRecords(backend)[0]["capturedOffline"], false);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("diagnostics/offline_logs.jsonl"))));
}

// Runs in a child process: buffers 250 records, then dies by SIGKILL while the
// flush's second batch is on its way.
TEST(DiagnosticLogKill_Child, DiesDuringFlush)
{
    // Comes first because the SIGKILL below would end the whole test run if this body ran outside
    // a child.
    CASORU_CHILD_ONLY();
    const QString root = qEnvironmentVariable("DIAG_KILL_DIR");
    FakeBackend backend;
    int calls = 0;
    backend.route(QStringLiteral("POST"), kLogIngest, [&](const RecordedRequest&) {
        // The first batch, r0 to r99, has been answered by now. SIGKILL cannot be caught, so no
        // destructor or cleanup runs and the files stay as the flush left them.
        if (++calls == 2)
            ::kill(::getpid(), SIGKILL);
        return FakeResponse::json(200, {{"success", true}});
    });
    DiagnosticLogService::Deps deps;
    deps.supportDir = [&] { return root; };
    deps.apiBaseUrl = [&] { return backend.baseUrl(); };
    DiagnosticLogService service(deps);
    runSync(service.init());
    service.onConnectionModeChanged(ConnMode::offline);
    for (int i = 0; i < 250; ++i)
        runSync(service.log(QStringLiteral("info"), QStringLiteral("r%1").arg(i).toStdString(), QString(),
                            QStringLiteral("t"), std::nullopt, nullptr, false));
    service.onConnectionModeChanged(ConnMode::online);
    // The condition never holds; the call just keeps the event loop turning for up to 5 seconds so
    // that the flush can reach the second batch.
    waitUntil([] { return false; }, 5000);
    FAIL() << "still alive";
}

TEST(DiagnosticLogKill, AKillDuringAFlushLosesNothing)
{
    QTemporaryDir dir;
    const ChildResult child = runSelf(QStringLiteral("DiagnosticLogKill_Child.DiesDuringFlush"),
                                      QProcessEnvironment::systemEnvironment(), {{"DIAG_KILL_DIR", dir.path()}});
    // Checks that the child did not end normally. A survivor fails its own test and would also
    // give a nonzero code, so the next check looks for its message.
    ASSERT_NE(child.exitCode, 0) << child.output.toStdString();
    ASSERT_FALSE(child.output.contains(QLatin1String("still alive"))) << child.output.toStdString();

    // A new backend with an empty request list, so what it records comes from the second run
    // alone.
    FakeBackend backend;
    backend.route(QStringLiteral("POST"), kLogIngest, FakeResponse::json(200, {{"success", true}}));
    DiagnosticLogService::Deps deps;
    deps.supportDir = [&] { return dir.path(); };
    deps.apiBaseUrl = [&] { return backend.baseUrl(); };
    DiagnosticLogService service(deps);
    runSync(service.init());
    service.onConnectionModeChanged(ConnMode::online);
    // Of 250 records, 100 were delivered, so 150 must arrive. Asking for at least 150 lets a
    // surplus of duplicates end the wait too and then fail the comparison below.
    ASSERT_TRUE(waitUntil([&] { return !service.isFlushing() && shippedRecords(backend).size() >= 150; }));
    ASSERT_TRUE(waitUntil([&] { return !service.isFlushing(); }));
    // The first batch was accepted before the kill; the rest arrives now, once.
    EXPECT_EQ(messagesOf(shippedRecords(backend)), numbered(100, 250));
}

}  // namespace
