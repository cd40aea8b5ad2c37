// The local AI runner as a real Python child of a stand-in script (and once
// of the shipped script against the fake backend): what the child receives
// on its command line and in its environment, what the log and status say
// as it runs, exits, is stopped and is replaced, and how output becomes
// log lines.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/platform/app_paths.h"
#include "app/services/faces/python_executor.h"
#include "app/services/local_ai_runner_service.h"
#include "app/services/subscription_token_service.h"
#include "app/shared/widgets/account_switch.h"
#include "tests/support/api_fixture.h"
#include "tests/support/test_ca.h"
#include "tests/support/test_paths.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

QString lineStartingWith(const QStringList& lines, const QString& start)
{
    for (const QString& line : lines) {
        if (line.startsWith(start))
            return line;
    }
    return {};
}

class LocalAiRunner : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        ASSERT_TRUE(home_.isValid());
        savedHome_ = qgetenv("HOME");
        qputenv("HOME", home_.path().toUtf8());
        PythonExecutor::setSearchPlacesForTests(home_.filePath("no-install"), {});
        if (!QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
            GTEST_SKIP() << "no /usr/bin/python3";
        runner().setScriptSourceForTests(casoru::testing::sourcePath("/tests/services/fake_local_ai_runner.py"));
    }
    void TearDown() override
    {
        runner().stop();
        PythonExecutor::resetForTests();
        qputenv("HOME", savedHome_);
        ApiFixture::TearDown();
    }

    static LocalAiRunnerService& runner() { return LocalAiRunnerService::instance(); }

    void storeServiceToken(const QString& token, qint64 expiresInMs = 3600 * 1000)
    {
        secure->data()[SubscriptionTokenService::kTokenKey] = token;
        secure->data()[SubscriptionTokenService::kExpiresAtKey] = isoIn(expiresInMs);
    }
    // What the stand-in does, written beside the copy the service makes.
    void behave(const Json& behaviour)
    {
        const QString dir = QFileInfo(LocalAiRunnerService::scriptPath()).absolutePath();
        ASSERT_TRUE(QDir().mkpath(dir));
        QFile f(QDir(dir).filePath("behaviour.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::fromStdString(behaviour.dump()));
    }
    static std::string b64(const QByteArray& bytes) { return bytes.toBase64().toStdString(); }
    void startInBackground(bool force = false)
    {
        spawnGuarded(runner().startIfNeeded(force), QStringLiteral("test.runner"));
    }
    bool logHas(const QString& start, int timeoutMs = 20000)
    {
        return waitUntil([&] { return !lineStartingWith(runner().logs(), start).isEmpty(); }, timeoutMs);
    }
    static bool processGone(qint64 pid)
    {
        return waitUntil([pid] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); }, 20000);
    }

    QTemporaryDir home_;
    QByteArray savedHome_;
};

TEST_F(LocalAiRunner, TheChildGetsTheUserApiBaseAndCamerasOnItsCommandLineAndTheTokensOnlyInItsEnvironment)
{
    signIn("u1", "access-1", "refresh-1");
    storeServiceToken("svc-1");
    runSync(AppDataCache::instance().writeJson(
        "cameras:u1",
        Json{{"items", Json::array({Json{{"cameraId", " a "}}, Json{{"id", "b"}}, Json{{"Id", "a"}}, 5})}}));
    behave({{"wait", true}});

    startInBackground();
    ASSERT_TRUE(logHas("waiting")) << runner().logs().join('\n').toStdString();
    EXPECT_EQ(runner().status(), "Running");
    EXPECT_TRUE(runner().isRunning());

    const QString base = backend->baseUrl();
    const QStringList argv{"--user-id", "u1", "--api-url", base, "--camera-ids", "a,b"};
    // As the child itself saw them (Python's list notation).
    EXPECT_EQ(lineStartingWith(runner().logs(), "argv="),
              "argv=[\"--user-id\", \"u1\", \"--api-url\", \"" + base + "\", \"--camera-ids\", \"a,b\"]");
    EXPECT_EQ(lineStartingWith(runner().logs(), "Arguments: "), "Arguments: " + argv.join(' '));
    EXPECT_EQ(lineStartingWith(runner().logs(), "token="), "token=svc-1");
    EXPECT_EQ(lineStartingWith(runner().logs(), "auth="), "auth=access-1");
    EXPECT_EQ(lineStartingWith(runner().logs(), "Using Python: "), "Using Python: /usr/bin/python3");
    EXPECT_EQ(lineStartingWith(runner().logs(), "Using script: "),
              "Using script: " + LocalAiRunnerService::scriptPath());
    // Only the allow-list reaches the child.
    const QStringList keys = lineStartingWith(runner().logs(), "envkeys=").mid(8).split(',');
    for (const QString& key : keys)
        EXPECT_TRUE(QStringList({"PATH", "HOME", "LANG", "PYTHONPATH", "PYTHONUNBUFFERED", "CASORU_RUNNER_TOKEN",
                                 "CASORU_RUNNER_AUTH_TOKEN", "CASORU_CA_FILE", "LC_CTYPE"})
                        .contains(key))
            << key.toStdString();

    // What every local user can read of the process.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(runner().processId()));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    const QByteArray line = cmdline.readAll();
    EXPECT_TRUE(line.contains("--camera-ids"));
    EXPECT_FALSE(line.contains("svc-1"));
    EXPECT_FALSE(line.contains("access-1"));
    EXPECT_FALSE(line.contains("--token"));
}

TEST_F(LocalAiRunner, ExitCodesBecomeTheStatusAndTheRunnerDoesNotStartAgainByItself)
{
    struct Case {
        int exit;
        const char* status;
    };
    for (const Case& c : {Case{0, "Completed"}, Case{3, "Failed (exit 3)"}}) {
        SCOPED_TRACE(c.status);
        signIn("u1", "", "refresh-1");
        storeServiceToken("svc-1");
        behave({{"exit", c.exit}});
        runSync(runner().startIfNeeded(true), 20000);
        EXPECT_EQ(runner().status(), c.status) << runner().logs().join('\n').toStdString();
        EXPECT_FALSE(runner().isRunning());
        EXPECT_FALSE(runner().hasProcess());
        EXPECT_EQ(runner().logs().last(), QStringLiteral("Runner exited with code %1").arg(c.exit));
        // No access token: none in the environment; no cameras: no "--camera-ids".
        EXPECT_EQ(lineStartingWith(runner().logs(), "auth="), "auth=<none>");
        EXPECT_FALSE(lineStartingWith(runner().logs(), "Arguments: ").contains("--camera-ids"));
    }
    // The first start happened: an unforced one does nothing.
    const qsizetype lines = runner().logs().size();
    runSync(runner().startIfNeeded());
    EXPECT_EQ(runner().logs().size(), lines);
    EXPECT_EQ(runner().status(), "Failed (exit 3)");
}

TEST_F(LocalAiRunner, AStartWithoutUserOrTokenEndsWithItsOwnStatus)
{
    runSync(runner().startIfNeeded());
    EXPECT_EQ(runner().status(), "Missing user session");
    EXPECT_EQ(runner().logs(),
              (QStringList{"Starting local AI runner", "No user session found; skipping local runner."}));
    EXPECT_FALSE(runner().isRunning());

    signIn("u1", "access-1", "refresh-1");
    backend->route("POST", "/SubscriptionToken/Create",
                   FakeResponse::json(500, {{"success", false}, {"message", "token service down"}}));
    runSync(runner().restart());
    EXPECT_EQ(runner().status(), "Failed");
    EXPECT_EQ(runner().logs().last(), "Runner error: ApiException(500): token service down");
    EXPECT_FALSE(runner().isRunning());
}

TEST_F(LocalAiRunner, OutputThatIsNotUtf8IsLoggedWithReplacementCharactersAndStderrCountsToo)
{
    signIn("u1", "access-1", "refresh-1");
    storeServiceToken("svc-1");
    behave({{"output", Json::array({b64("caf\xe9 ok\n"), b64("half \xc3"), b64("\xa9 joined\n")})},
            {"stderr", Json::array({"warning on stderr"})},
            {"exit", 0}});
    runSync(runner().startIfNeeded(), 20000);
    const QStringList logs = runner().logs();
    EXPECT_TRUE(logs.contains(QStringLiteral("caf\uFFFD ok"))) << logs.join('\n').toStdString();
    // A character split between two writes is still one character.
    EXPECT_TRUE(logs.contains(QStringLiteral("half \u00E9 joined")));
    EXPECT_TRUE(logs.contains(QStringLiteral("warning on stderr")));
    EXPECT_EQ(runner().status(), "Completed");
}

TEST_F(LocalAiRunner, AStoppedChildStaysStoppedAndAReplacedChildsExitLeavesTheNewRunAlone)
{
    signIn("u1", "access-1", "refresh-1");
    storeServiceToken("svc-1");
    behave({{"wait", true}});
    startInBackground();
    ASSERT_TRUE(logHas("waiting"));
    const qint64 first = runner().processId();
    ASSERT_GT(first, 0);

    spawnGuarded(runner().restart(), QStringLiteral("test.restart"));
    ASSERT_TRUE(waitUntil([&] { return runner().processId() != 0 && runner().processId() != first; }, 20000));
    ASSERT_TRUE(processGone(first));
    // Let whatever the old child's end queued run.
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitUntil([&] { return runner().logs().count("waiting") == 2; }, 20000));
    EXPECT_EQ(runner().status(), "Running");
    EXPECT_TRUE(runner().isRunning());
    EXPECT_TRUE(runner().hasProcess());
    EXPECT_FALSE(runner().logs().join('\n').contains("Runner exited with code"));
    // The earlier run's lines stay.
    EXPECT_EQ(runner().logs().count("Starting local AI runner"), 2);

    const qint64 second = runner().processId();
    runner().stop();
    EXPECT_EQ(runner().status(), "Stopped");
    EXPECT_FALSE(runner().isRunning());
    ASSERT_TRUE(processGone(second));
    QCoreApplication::processEvents();
    EXPECT_EQ(runner().status(), "Stopped");
    EXPECT_EQ(runner().logs().last(), "Runner stopped");
}

// Awaits a start to its end, as the sign-in's start does, and says so.
QCoro::Task<> awaitRunnerRun(LocalAiRunnerService& service, std::shared_ptr<bool> ended)
{
    co_await service.startIfNeeded();
    *ended = true;
}

TEST_F(LocalAiRunner, AServiceThatGoesEndsTheRunThatWaitsOnItsChildWithoutALaterTurnOfTheEventLoop)
{
    // At exit the service goes after the event loop's last turn: a run still
    // waiting on its child must end inside the service's end, or its frames
    // and those of whoever awaited it are never freed.
    signIn("u1", "access-1", "refresh-1");
    storeServiceToken("svc-1");
    behave({{"wait", true}});
    auto service = std::make_unique<LocalAiRunnerService>();
    service->setScriptSourceForTests(casoru::testing::sourcePath("/tests/services/fake_local_ai_runner.py"));
    const auto ended = std::make_shared<bool>(false);
    spawnGuarded(awaitRunnerRun(*service, ended), QStringLiteral("test.runner.own"));
    ASSERT_TRUE(waitUntil([&] { return service->logs().contains("waiting"); }, 20000))
        << service->logs().join('\n').toStdString();
    const qint64 child = service->processId();
    ASSERT_GT(child, 0);
    EXPECT_FALSE(*ended);
    service.reset();
    EXPECT_TRUE(*ended);
    EXPECT_TRUE(processGone(child));
}

TEST_F(LocalAiRunner, SignOutAndAccountSwitchStopTheRunnerAndForgetTheServiceToken)
{
    signIn("u1", "access-1", "refresh-1");
    storeServiceToken("svc-1");
    behave({{"wait", true}});
    startInBackground();
    ASSERT_TRUE(logHas("waiting"));
    const qint64 pid = runner().processId();

    runSync(AccountTeardown::run(), 20000);
    EXPECT_EQ(runner().status(), "Stopped");
    EXPECT_FALSE(secure->data().contains(SubscriptionTokenService::kTokenKey));
    EXPECT_FALSE(secure->data().contains(SubscriptionTokenService::kExpiresAtKey));
    ASSERT_TRUE(processGone(pid));

    // The next session's first start runs it again, with a token of its own.
    runner().clearLogs();
    signIn("u2", "access-2", "refresh-2");
    backend->route("POST", "/SubscriptionToken/Create",
                   FakeResponse::envelope({{"token", "svc-2"}, {"expiresAt", isoIn(3600 * 1000).toStdString()}}));
    startInBackground();
    ASSERT_TRUE(logHas("waiting"));
    EXPECT_EQ(lineStartingWith(runner().logs(), "token="), "token=svc-2");
}

TEST_F(LocalAiRunner, TheShippedScriptIsCopiedWholeAndReachesTheBackend)
{
    runner().setScriptSourceForTests({});
    signIn("u1", "access-1", "refresh-1");
    storeServiceToken("svc-1");
    AppConfig config = appConfig();
    config.trustedCaFile = TestCa::shared().caCertificatePath();
    installAppConfig(config);
    backend->route("GET", "/ai-models/catalog",
                   FakeResponse::envelope({{"items", Json::array({Json{{"id", "m1"}, {"model", "M"}}})}}));

    // An older copy is replaced by the application's own script.
    QDir().mkpath(QFileInfo(LocalAiRunnerService::scriptPath()).absolutePath());
    QFile old(LocalAiRunnerService::scriptPath());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("print('old')\n");
    old.close();

    startInBackground();
    ASSERT_TRUE(logHas("Waiting for jobs")) << runner().logs().join('\n').toStdString();
    EXPECT_TRUE(runner().logs().contains("Connected: 1 model(s) in the catalog"));
    EXPECT_TRUE(runner().logs().contains("Local AI runner for user u1"));
    QFile copy(LocalAiRunnerService::scriptPath());
    QFile asset(casoru::testing::sourcePath("/assets/scripts/local_ai_runner.py"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && asset.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), asset.readAll());
    const QList<RecordedRequest> asked = backend->requestsTo("GET", "/ai-models/catalog");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].header("authorization"), "Bearer access-1");
    EXPECT_EQ(asked[0].header("x-subscription-token"), "svc-1");

    const qint64 pid = runner().processId();
    runner().stop();
    ASSERT_TRUE(processGone(pid));
}

// A copy that already holds the shipped bytes is run as it is, not
// written again (each rewrite waited for the disk at start-up).
TEST_F(LocalAiRunner, AnUpToDateScriptIsNotWrittenAgain)
{
    runner().setScriptSourceForTests({});
    signIn("u1", "access-1", "refresh-1");
    storeServiceToken("svc-1");
    AppConfig config = appConfig();
    config.trustedCaFile = TestCa::shared().caCertificatePath();
    installAppConfig(config);
    backend->route("GET", "/ai-models/catalog",
                   FakeResponse::envelope({{"items", Json::array({Json{{"id", "m1"}, {"model", "M"}}})}}));
    QFile asset(casoru::testing::sourcePath("/assets/scripts/local_ai_runner.py"));
    ASSERT_TRUE(asset.open(QIODevice::ReadOnly));
    QDir().mkpath(QFileInfo(LocalAiRunnerService::scriptPath()).absolutePath());
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
    {
        QFile copy(LocalAiRunnerService::scriptPath());
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(asset.readAll());
        ASSERT_TRUE(copy.flush() && copy.setFileTime(old, QFileDevice::FileModificationTime));
    }

    startInBackground();
    ASSERT_TRUE(logHas("Waiting for jobs")) << runner().logs().join('\n').toStdString();
    EXPECT_EQ(
        QFileInfo(LocalAiRunnerService::scriptPath()).fileTime(QFileDevice::FileModificationTime).toSecsSinceEpoch(),
        old.toSecsSinceEpoch());

    const qint64 pid = runner().processId();
    runner().stop();
    ASSERT_TRUE(processGone(pid));
}

TEST_F(LocalAiRunner, AScriptThatCannotBeWrittenIsScriptMissing)
{
    signIn("u1", "access-1", "refresh-1");
    storeServiceToken("svc-1");
    // A file where the runner's folder belongs.
    QFile blocker(QFileInfo(LocalAiRunnerService::scriptPath()).absolutePath());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    runSync(runner().startIfNeeded());
    EXPECT_EQ(runner().status(), "Script missing");
    EXPECT_FALSE(runner().isRunning());
    EXPECT_TRUE(lineStartingWith(runner().logs(), "Failed to prepare runner script: ").size() > 0)
        << runner().logs().join('\n').toStdString();
}

// --- output into lines -------------------------------------------------------

TEST(LocalAiRunnerLog, OutputSplitsIntoLinesBlankOnesDroppedAndTheRestWaitsForItsLineBreak)
{
    LocalAiRunnerService runner;
    runner.handleOutputChunk(QStringLiteral("one\r\ntwo\n\n   \nthr"));
    EXPECT_EQ(runner.logs(), (QStringList{"one", "two"}));
    runner.handleOutputChunk({});
    runner.handleOutputChunk(QStringLiteral("ee\n"));
    EXPECT_EQ(runner.logs(), (QStringList{"one", "two", "three"}));
    // Lines are kept as received, untrimmed.
    runner.handleOutputChunk(QStringLiteral("  indented\r\n"));
    EXPECT_EQ(runner.logs().last(), "  indented");
}

TEST(LocalAiRunnerLog, TheLogKeepsTheNewest500LinesAndEveryChangeIsANewList)
{
    LocalAiRunnerService runner;
    int changes = 0;
    QObject::connect(&runner, &LocalAiRunnerService::logsChanged, [&] { ++changes; });
    EXPECT_EQ(runner.logText(), "No logs yet.");
    for (int i = 1; i <= 500; ++i)
        runner.appendLog(QString::number(i));
    EXPECT_EQ(runner.logs().size(), 500);
    EXPECT_EQ(runner.logs().first(), "1");
    runner.appendLog("501");
    EXPECT_EQ(runner.logs().size(), 500);
    EXPECT_EQ(runner.logs().first(), "2");
    EXPECT_EQ(runner.logs().last(), "501");
    EXPECT_EQ(changes, 501);
    EXPECT_TRUE(runner.logText().startsWith("2\n3\n"));
    runner.clearLogs();
    EXPECT_TRUE(runner.logs().isEmpty());
    EXPECT_EQ(runner.logText(), "No logs yet.");
}

}  // namespace
