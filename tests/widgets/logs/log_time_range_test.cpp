// The time window of the log and report screens on the virtual clock: the
// default day, the presets and their 90-day limit, the day pickers, what
// loads and what only moves an end, and the query.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/widgets/logs/log_dates.h"
#include "app/widgets/logs/log_time_range.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;

namespace {

const QDateTime kNow = QDateTime::fromString(QStringLiteral("2024-03-05T08:04:09.000Z"), Qt::ISODateWithMs);

class Range : public ::testing::Test {
protected:
    casoru::testing::VirtualClock clock{kNow};
};

}  // namespace

TEST_F(Range, StartsWithTheLastDayAndSendsItInUtc)
{
    LogTimeRange r(LogRangeSettings::coverLogs());
    EXPECT_EQ(r.to().toMSecsSinceEpoch(), kNow.toMSecsSinceEpoch());
    EXPECT_EQ(r.from().secsTo(r.to()), 86'400);
    EXPECT_EQ(r.fromText(), "From: 2024-03-04");
    EXPECT_EQ(r.toText(), "To: 2024-03-05");
    const ApiQuery q = r.query();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0], (std::pair<QString, std::optional<QString>>{"from", "2024-03-04T08:04:09.000Z"}));
    EXPECT_EQ(q[1], (std::pair<QString, std::optional<QString>>{"to", "2024-03-05T08:04:09.000Z"}));
    EXPECT_EQ(r.presetShown(), "Last day");
    EXPECT_EQ(r.applyLabel(), "Apply");
}

TEST_F(Range, PresetsReachBackTheirDaysAtMostNinetyAndLoad)
{
    LogTimeRange r(LogRangeSettings::detectorLogs());
    QSignalSpy applied(&r, &LogTimeRange::applied);
    clock.advance(3'600'000);
    const QDateTime now = kNow.addSecs(3600);
    for (const QVariant& p : r.presets()) {
        const int days = p.toMap().value("days").toInt();
        r.preset(days);
        EXPECT_EQ(r.to().toMSecsSinceEpoch(), now.toMSecsSinceEpoch());
        EXPECT_EQ(r.from().toMSecsSinceEpoch(), now.addSecs(-qint64(days) * 86'400).toMSecsSinceEpoch()) << days;
    }
    EXPECT_EQ(applied.count(), 4);
    EXPECT_EQ(r.presets().last().toMap().value("label"), "Last 3 months");
    r.preset(400);
    EXPECT_EQ(r.from().toMSecsSinceEpoch(), now.addSecs(-90LL * 86'400).toMSecsSinceEpoch());
    r.apply();
    EXPECT_EQ(applied.count(), 6);
}

TEST_F(Range, PickingADayKeepsTheHourAndMinuteAndLoadsNothing)
{
    LogTimeRange r(LogRangeSettings::coverLogs());
    QSignalSpy applied(&r, &LogTimeRange::applied);
    // from is 2024-03-04 09:04:09 local: picking its own day drops the seconds.
    r.pickFrom(QStringLiteral("2024-03-04"));
    EXPECT_EQ(r.from(), QDateTime(QDate(2024, 3, 4), QTime(9, 4), Qt::LocalTime));
    // A from later than to stays so and is sent as it is.
    r.pickFrom(QStringLiteral("2024-03-07"));
    EXPECT_GT(r.from(), r.to());
    EXPECT_EQ(r.query()[0].second, "2024-03-07T08:04:00.000Z");
    r.pickTo(QStringLiteral("2024-02-01"));
    EXPECT_EQ(r.to(), QDateTime(QDate(2024, 2, 1), QTime(9, 4), Qt::LocalTime));
    r.pickTo(QStringLiteral("not a day"));
    EXPECT_EQ(r.to(), QDateTime(QDate(2024, 2, 1), QTime(9, 4), Qt::LocalTime));
    EXPECT_EQ(applied.count(), 0);

    // The temperature logs end a picked day at its last second.
    LogTimeRange t(LogRangeSettings::temperatureLogs());
    t.pickTo(QStringLiteral("2024-03-01"));
    EXPECT_EQ(t.to(), QDateTime(QDate(2024, 3, 1), QTime(23, 59, 59), Qt::LocalTime));

    // The pickers offer the last 365 days up to today (local days).
    EXPECT_EQ(r.firstPickDay(), "2023-03-06");
    EXPECT_EQ(r.lastPickDay(), "2024-03-05");
}

TEST_F(Range, TheReportsChipFollowsTheWholeDaysBetweenTheEnds)
{
    LogTimeRange r(LogRangeSettings::reports());
    EXPECT_TRUE(r.presetChips());
    EXPECT_EQ(r.fromText(), "From 2024-03-04");
    EXPECT_EQ(r.applyLabel(), "Apply filters");
    EXPECT_EQ(r.presets()[3].toMap().value("label"), "3 Months");
    EXPECT_EQ(r.selectedChip(), "1d");
    r.preset(30);
    EXPECT_EQ(r.selectedChip(), "30d");
    r.setRange(kNow.addSecs(-3600), kNow);  // under a day is "Day"
    EXPECT_EQ(r.selectedChip(), "1d");
    r.setRange(kNow.addSecs(-8 * 86'400 + 60), kNow);  // 7 whole days and a bit
    EXPECT_EQ(r.selectedChip(), "7d");
    r.setRange(kNow.addSecs(-12 * 86'400), kNow);
    EXPECT_EQ(r.selectedChip(), "");
}
