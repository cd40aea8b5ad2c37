// The real program started with a configuration it cannot use: it says so on
// standard error and starts on the built-in settings, without aborting or
// hanging.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "tests/support/app_process.h"
#include "tests/support/async_test.h"

using casoru::testing::AppProcess;

namespace {

class UnusableConfigStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Built-in settings name real hosts: the program gets no network.
        if (!casoru::testing::networkIsolationAvailable())
            GTEST_SKIP() << "no network namespace for the program";
        fifo_ = dir_.filePath("fifo");
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo_).constData(), 0600), 0);
    }
    // Starts with configFile and waits until it serves links, which it does
    // only once the configuration was read.
    void expectNormalStart(const QString& configFile, const QString& expectedMessage)
    {
        AppProcess app(dir_.path());
        app.start({}, configFile, true);
        const bool served = casoru::testing::waitUntil(
            [&] { return casoru::testing::linkServed(app.socketPath(), "casoru://open?path=%2Fdashboard", 500); },
            15000);
        ASSERT_TRUE(served) << app.output().toStdString();
        ASSERT_TRUE(casoru::testing::waitUntil([&] { return app.output().contains(expectedMessage); }, 5000))
            << app.output().toStdString();
        EXPECT_TRUE(app.isRunning()) << app.output().toStdString();
    }

    QTemporaryDir dir_;
    QString fifo_;
};

TEST_F(UnusableConfigStart, DeviceOrPipeAsTheConfigurationFile)
{
    for (const QString& path : {QStringLiteral("/dev/zero"), fifo_}) {
        SCOPED_TRACE(path.toStdString());
        expectNormalStart(path, "casoru: configuration: cannot read " + path + ": not a regular file");
    }
}

TEST_F(UnusableConfigStart, PipeAsTheTrustedCaFile)
{
    const QString config = dir_.filePath("config.json");
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"trustedCaFile": ")" + fifo_.toUtf8() + R"("})");
    f.close();
    expectNormalStart(config, "casoru: configuration: trusted CA file " + fifo_ + " is not usable");
}

}  // namespace
