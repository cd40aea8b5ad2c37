// Every test program starts a QGuiApplication on the offscreen platform, so
// tests can create windows, QML engines and sockets on the one UI thread.
// Each test runs against a fresh composition root, built before its fixture
// and destroyed after it, so no service state passes from one test to the next.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "app/app_services.h"
#include "app/platform/app_config.h"

namespace {

// Turns of the event loop that never wait: only what is ready runs.
void drain()
{
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class FreshRootPerTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { root_ = std::make_unique<casoru::AppServices>(); }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        // Work the test set going and that is already answered (a closed
        // connection, a queued wake-up) finishes against the test's own
        // services, not the next test's; so does what still waits on them
        // (a request in flight), ended with an error; then they go. What is
        // left after that ends with the program's root current. Work on the
        // thread pool (a secure-store read) answers first, so that what
        // awaits it goes on against this test's services, not the next's.
        QThreadPool::globalInstance()->waitForDone();
        drain();
        root_->endOpenWork();
        drain();
        root_.reset();
        drain();
    }

private:
    std::unique_ptr<casoru::AppServices> root_;
};

// The suite's runner (tests/support/case_runner.py) runs many cases in one
// process. This file tells it which cases the process set out to run and how
// each ended, so that after a crash or a hang it knows the case to blame and
// the ones still to run. One write per line: what was written survives the
// process dying at any point.
class ProgressFile : public ::testing::EmptyTestEventListener {
public:
    explicit ProgressFile(int fd) : fd_(fd) {}

    void OnTestIterationStart(const ::testing::UnitTest& unit, int iteration) override
    {
        if (iteration > 0)
            return;
        for (int s = 0; s < unit.total_test_suite_count(); ++s) {
            const ::testing::TestSuite* suite = unit.GetTestSuite(s);
            for (int t = 0; t < suite->total_test_count(); ++t) {
                const ::testing::TestInfo* info = suite->GetTestInfo(t);
                if (info->should_run())
                    line("plan", *info);
            }
        }
        line("planned");
        // The shard was chosen by now; a test program a test starts as its
        // child must not shard its own cases by the same numbers.
        qunsetenv("GTEST_TOTAL_SHARDS");
        qunsetenv("GTEST_SHARD_INDEX");
    }
    void OnTestStart(const ::testing::TestInfo& info) override { line("start", info); }
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        const ::testing::TestResult& result = *info.result();
        const char* status = result.Skipped() ? "skipped" : result.Failed() ? "failed" : "ok";
        line("end", info, " " + std::string(status) + " " + std::to_string(result.elapsed_time()));
    }

private:
    void line(const char* what, const ::testing::TestInfo& info, const std::string& tail = {})
    {
        line(what, std::string(" ") + info.test_suite_name() + "." + info.name() + tail);
    }
    void line(const char* what, const std::string& rest = {})
    {
        const std::string text = what + rest + "\n";
        [[maybe_unused]] ssize_t written = ::write(fd_, text.data(), text.size());
    }

    int fd_;
};

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application's folders (AppPaths) never point into the real home
    // during tests; child processes started by a test share the parent's root.
    QTemporaryDir appRoot;
    if (qEnvironmentVariableIsEmpty("CASORU_TEST_APP_ROOT"))
        qputenv("CASORU_TEST_APP_ROOT", appRoot.path().toUtf8());
    // Nor is this computer's MCP server installed into, or started from,
    // the user's own home.
    if (qEnvironmentVariableIsEmpty("CASORU_MCP_DIR"))
        qputenv("CASORU_MCP_DIR", (appRoot.path() + QStringLiteral("/local_mcp")).toUtf8());
    QGuiApplication app(argc, argv);
    int result = 0;
    {
        // The program's own root, for suite set-up and whatever runs between
        // tests. What a finished test left running meets closed loopback
        // addresses here, never the built-in backend.
        casoru::AppServices programRoot;
        casoru::AppConfig nowhere = casoru::AppConfig::builtInDefaults();
        for (casoru::EnvironmentBases* bases : {&nowhere.production, &nowhere.staging}) {
            bases->apiBaseUrl = bases->webBaseUrl = QStringLiteral("https://127.0.0.1:9");
            bases->mqttUrl = QStringLiteral("wss://127.0.0.1:9/mqtt");
        }
        casoru::installAppConfig(nowhere);
        // Appended first, so that a case ends in the file only after its
        // root is gone: a crash while the root goes is the case's own.
        const QByteArray progressPath = qgetenv("CASORU_TEST_PROGRESS");
        if (!progressPath.isEmpty()) {
            qunsetenv("CASORU_TEST_PROGRESS");
            const int fd = ::open(progressPath.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (fd >= 0)
                ::testing::UnitTest::GetInstance()->listeners().Append(new ProgressFile(fd));
        }
        ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRootPerTest);
        result = RUN_ALL_TESTS();
        // Work on the thread pool (a keyring probe) answers before the
        // program's services go, and before the application does.
        QThreadPool::globalInstance()->waitForDone();
        drain();
        programRoot.endOpenWork();
        drain();
    }
    // The program ends once its own services are gone. Qt's own exit (the
    // application's teardown, then the static objects) races with network
    // threads that a destroyed client left to finish a host lookup, so the
    // process ends here; a sanitizer build checks for leaks first.
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    std::_Exit(result);
}
