// The link entry of the real program: one instance per profile. A second
// `casoru …` hands what it has to the running instance and ends, whatever
// it was launched with; a killed instance is replaced by exactly one.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

#include "tests/support/app_process.h"
#include "tests/support/async_test.h"
#include "tests/support/timing_budget.h"

using casoru::testing::AppProcess;
using casoru::testing::linkServed;

namespace {

const QString kValidLink = QStringLiteral("casoru://open?path=%2Fdashboard%2Freports");

class LinkEntryProcessTest : public ::testing::Test {
protected:
    AppProcess& launch(const QStringList& args = {})
    {
        apps_.push_back(std::make_unique<AppProcess>(dir_.path()));
        apps_.back()->start(args);
        return *apps_.back();
    }
    QString socket() const { return dir_.filePath("casoru-links"); }
    // The instance serves links: it confirms one sent to its socket.
    bool serving(int timeoutMs = 15000)
    {
        return casoru::testing::waitUntil([&] { return linkServed(socket(), kValidLink, 500); }, timeoutMs);
    }

    QTemporaryDir dir_;
    std::vector<std::unique_ptr<AppProcess>> apps_;
};

TEST_F(LinkEntryProcessTest, SecondLaunchWithALinkHandsItOverAndExits)
{
    AppProcess& first = launch();
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return QFileInfo::exists(socket()); }, 10000))
        << "the running instance never listened: " << first.output().toStdString();

    AppProcess& second = launch({kValidLink});
    ASSERT_TRUE(second.waitForExit(10000)) << second.output().toStdString();
    EXPECT_EQ(second.exitCode(), 0) << second.output().toStdString();
    EXPECT_TRUE(first.isRunning());
}

TEST_F(LinkEntryProcessTest, OddLaunchesExitAndLeaveTheFirstInstanceServing)
{
    AppProcess& first = launch();
    ASSERT_TRUE(serving()) << first.output().toStdString();

    const QString longLink = "casoru://open?path=%2Fdashboard&pad=" + QString(9 * 1024, 'x');
    const std::vector<std::pair<const char*, QStringList>> launches = {
        {"no link", {}},
        {"a path that climbs", {"casoru://../"}},
        {"a broken escape", {"casoru://open/%zz"}},
        {"a 9 KiB link", {longLink}},
        {"an unrelated argument", {"--verbose"}},
    };
    // The slowest odd launch: what starting a second instance costs on this
    // machine just now, against which the hand-off below is judged.
    qint64 slowestOdd = 0;
    for (const auto& [name, args] : launches) {
        SCOPED_TRACE(name);
        QElapsedTimer started;
        started.start();
        AppProcess& odd = launch(args);
        ASSERT_TRUE(odd.waitForExit(10000)) << odd.output().toStdString();
        slowestOdd = std::max(slowestOdd, started.elapsed());
        EXPECT_EQ(odd.exitCode(), 0) << odd.output().toStdString();
        ASSERT_TRUE(first.isRunning());
        EXPECT_TRUE(linkServed(socket(), kValidLink, 1000));
    }

    // A valid link afterwards still reaches the first instance, promptly: no
    // slower than an odd launch by more than the hand-off's own second.
    QElapsedTimer clock;
    clock.start();
    AppProcess& valid = launch({kValidLink});
    ASSERT_TRUE(valid.waitForExit(10000)) << valid.output().toStdString();
    EXPECT_EQ(valid.exitCode(), 0);
    EXPECT_LT(clock.elapsed(), slowestOdd + casoru::testing::budgetMs(1000));
    EXPECT_TRUE(first.isRunning());
}

TEST_F(LinkEntryProcessTest, KilledInstanceIsReplacedByOneThatServes)
{
    AppProcess& first = launch();
    ASSERT_TRUE(serving()) << first.output().toStdString();
    first.killHard();
    ASSERT_TRUE(QFileInfo::exists(socket()));  // what a killed instance leaves behind

    AppProcess& next = launch();
    ASSERT_TRUE(serving()) << next.output().toStdString();
    EXPECT_TRUE(next.isRunning());

    AppProcess& withLink = launch({kValidLink});
    ASSERT_TRUE(withLink.waitForExit(10000)) << withLink.output().toStdString();
    EXPECT_EQ(withLink.exitCode(), 0);
    EXPECT_TRUE(next.isRunning());
}

TEST_F(LinkEntryProcessTest, TwoLaunchesAtOnceLeaveOneInstance)
{
    AppProcess& a = launch();
    AppProcess& b = launch();
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return !a.isRunning() || !b.isRunning(); }, 15000))
        << a.output().toStdString() << b.output().toStdString();
    AppProcess& ended = a.isRunning() ? b : a;
    AppProcess& kept = a.isRunning() ? a : b;
    EXPECT_EQ(ended.exitCode(), 0) << ended.output().toStdString();
    ASSERT_TRUE(serving()) << kept.output().toStdString();
    EXPECT_TRUE(kept.isRunning());
}

TEST_F(LinkEntryProcessTest, EndingTheInstanceRemovesItsSocket)
{
    AppProcess& first = launch();
    ASSERT_TRUE(serving()) << first.output().toStdString();
    ::kill(static_cast<pid_t>(first.pid()), SIGTERM);
    ASSERT_TRUE(first.waitForExit(10000));
    EXPECT_FALSE(QFileInfo::exists(socket()));
}

}  // namespace
