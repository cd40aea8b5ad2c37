// The link entry of the real program: a second `casoru <link>` hands its
// link to the running instance and ends.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/support/async_test.h"

namespace {

class LinkEntryProcessTest : public ::testing::Test {
protected:
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", dir_.path());
        env.insert("CASORU_TEST_APP_ROOT", dir_.path());
        env.insert("CASORU_CONFIG_FILE", dir_.filePath("no-config.json"));
        env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        return env;
    }
    void start(QProcess& process, const QStringList& args)
    {
        process.setProcessEnvironment(environment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(CASORU_BIN_DIR "/casoru"), args);
    }
    void TearDown() override
    {
        for (QProcess* p : {&first_, &second_}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
    }

    QTemporaryDir dir_;
    QProcess first_;
    QProcess second_;
};

TEST_F(LinkEntryProcessTest, SecondLaunchWithALinkHandsItOverAndExits)
{
    start(first_, {});
    ASSERT_TRUE(first_.waitForStarted(3000));
    const QString socket = dir_.filePath("casoru-links");
    ASSERT_TRUE(casoru::test::waitUntil([&] { return QFileInfo::exists(socket); }, 10000))
        << "the running instance never listened: " << first_.readAll().toStdString();

    start(second_, {"casoru://open?path=%2Fdashboard%2Freports"});
    ASSERT_TRUE(second_.waitForStarted(3000));
    ASSERT_TRUE(casoru::test::waitUntil([&] { return second_.state() == QProcess::NotRunning; }, 10000))
        << second_.readAll().toStdString();
    EXPECT_EQ(second_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second_.exitCode(), 0) << second_.readAll().toStdString();
    EXPECT_EQ(first_.state(), QProcess::Running);
}

}  // namespace
