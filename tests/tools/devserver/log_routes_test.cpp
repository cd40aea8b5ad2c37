// The local backend's device logs, read by the application's own log
// screens: a day of the demo curtain's, flame detector's and hub's entries,
// narrowed by device and range, and none of another account's.
#include <gtest/gtest.h>

#include "app/features/devices/presentation/cover_logs_screen_state.h"
#include "app/features/devices/presentation/detector_logs_screen_state.h"
#include "app/features/devices/presentation/hub_logs_screen_state.h"
#include "app/widgets/logs/log_dates.h"
#include "app/widgets/logs/log_rows_model.h"
#include "app/widgets/logs/log_time_range.h"
#include "tests/support/api_fixture.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The fixture signs the demo account in against an in-process server and collects errors that
// reach the error guard while the log screens load. The test drives three screen states in turn,
// curtain, flame detector and hub, and checks the rows their models hold. Row counts are checked
// as ranges because the entries lie at fixed steps while the window moves with the real clock. The
// collected errors are checked last, so they cover the loads of all three screens.
class DevServerLogs : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        const devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
        // The hook captures this fixture, so the one it replaces is kept and put back in TearDown;
        // otherwise a later error would call into a destroyed object.
        previousHook = setErrorGuardHook([this](const UncaughtError& e) { uncaught << e.message; });
    }
    void TearDown() override
    {
        setErrorGuardHook(previousHook);
        ApiFixture::TearDown();
    }
    devserver::DevServer server;
    devserver::DemoAccount demo;
    QStringList uncaught;
    ErrorGuardHook previousHook;
};

TEST_F(DevServerLogs, ADayOfTheDemoDevicesLogs)
{
    CoverLogsScreenState curtain;
    runSync(curtain.openNow(QVariantMap{{"cover", "curtain"}}));
    ASSERT_EQ(curtain.devices().size(), 2);  // "All" and the demo curtain
    // One entry per 20 minutes: 86400 s / 1200 s = 72 a day. The checks also accept 71, as an
    // entry may fall just outside the window.
    const int perDay = static_cast<int>(24 * 3600 / (20 * 60));
    EXPECT_GE(curtain.rows()->count(), perDay - 1);
    EXPECT_LE(curtain.rows()->count(), perDay);
    const QList<Json>& entries = curtain.rows()->entries();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_TRUE(LogDates::created(entries.first()).has_value());
    // Entries run from newest to oldest.
    EXPECT_GE(LogDates::created(entries.first()), LogDates::created(entries.last()));
    curtain.setOnlyFilter(true);
    EXPECT_GT(curtain.rows()->count(), 0);
    // The filter lowers the row count but not the size of entries, which is what makes this
    // comparison possible.
    EXPECT_LT(curtain.rows()->count(), entries.size());

    // One device, and a range that holds the last hour only.
    curtain.selectDevice(curtain.devices()[1].toMap().value("id").toString());
    // The load started by the selection has to end before the range changes, so that its rows are
    // not taken for those of the next load.
    ASSERT_TRUE(waitUntil([&] { return !curtain.loadingLogs(); }));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // With entries 1200 s apart, 3500 s hold three when the newest is at most 1100 s old (1100,
    // 2300, 3500), otherwise two.
    curtain.range()->setRange(now.addSecs(-3500), now.addSecs(60));
    curtain.setOnlyFilter(false);
    curtain.reload();
    // The row count is part of the wait because the loading flag alone could be seen before the
    // new rows are in; the day-long list is far above 3.
    ASSERT_TRUE(waitUntil([&] { return !curtain.loadingLogs() && curtain.rows()->count() <= 3; }));
    EXPECT_GE(curtain.rows()->count(), 2);

    DetectorLogsScreenState flame;
    runSync(flame.openNow(QVariant()));
    EXPECT_EQ(flame.kind(), DetectorKind::flame);
    ASSERT_GE(flame.rows()->count(), perDay - 1);
    EXPECT_TRUE(flame.rows()->get(0).value("title").toString().startsWith("IR level: "));

    HubLogsScreenState hub;
    runSync(hub.loadNow());
    EXPECT_EQ(hub.errorText(), "");
    ASSERT_GE(hub.rows()->count(), perDay - 1);
    EXPECT_EQ(hub.rows()->get(0).value("hubLine"), "ID: demo-hub-" + demo.userId);
    EXPECT_TRUE(hub.rows()->get(0).value("reading").toString().contains(" °C  "));
    hub.setFilter("someone-elses-hub");
    runSync(hub.loadNow());
    // An unknown hub id gives an empty list.
    EXPECT_EQ(hub.rows()->count(), 0);
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join("\n").toStdString();
}

}  // namespace
