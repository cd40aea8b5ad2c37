// The energy figures of a window of samples: the number formats, the hold
// rules of the per-socket integration, the bars, the donut and the live
// list built from it, and that the integration runs once per object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "app/features/energy/domain/energy_analytics.h"
#include "app/features/energy/domain/energy_format.h"

using namespace casoru;

namespace {

// Fixed start in UTC, so no sample depends on the local time zone or the clock.
const QDateTime kTen = QDateTime::fromString(QStringLiteral("2024-01-01T10:00:00Z"), Qt::ISODate);

// Makes a sample some minutes after the start: at(3, 0) is 0 W at 10:03. The parameters name the
// socket before the device, the reverse of the order in EnergyReading.
EnergyReading at(int minutes, double watts, QString socket = QStringLiteral("s1"),
                 QString device = QStringLiteral("d1"))
{
    return EnergyReading{std::move(device), std::move(socket), watts, kTen.addSecs(minutes * 60)};
}

// The two functions turn ids into labels such as "d1/s1" and "Plug d1", so a label shows which ids
// it was made from.
EnergyAnalytics analyticsOf(QList<EnergyReading> readings)
{
    return EnergyAnalytics(
        std::move(readings), [](const QString& d, const QString& s) { return d + QLatin1Char('/') + s; },
        [](const QString& d) { return QStringLiteral("Plug ") + d; });
}

TEST(EnergyFormat, EnergyAndPowerRoundAndChangeUnitAtOneThousand)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The unit follows the value before rounding: 999.6 is below 1000 and becomes "1000 Wh", while
    // 1000 becomes "1.0 kWh". 9999 still has its decimal as "10.0 kWh", but 12345 has none.
    // Negative, infinite and NaN values read as zero.
    const std::vector<std::pair<double, const char*>> energy = {
        {0, "0 Wh"},       {999.4, "999 Wh"},  {999.6, "1000 Wh"}, {1000, "1.0 kWh"},
        {1500, "1.5 kWh"}, {9999, "10.0 kWh"}, {12345, "12 kWh"},  {-5, "0 Wh"},
        {nan, "0 Wh"},     {inf, "0 Wh"},      {0.5, "1 Wh"},
    };
    for (const auto& [value, text] : energy)
        EXPECT_EQ(formatEnergy(value), QString::fromUtf8(text)) << value;
    EXPECT_EQ(formatWatts(2.4), "2 W");
    EXPECT_EQ(formatWatts(2500), "2.5 kW");
    EXPECT_EQ(formatWatts(-1), "0 W");
    EXPECT_EQ(formatWatts(nan), "0 W");
}

// --- integration ---------------------------------------------------------------

struct IntegrationCase {
    const char* name;
    QList<EnergyReading> readings;
    double energy;
    // A part of energy, not an addition to it: a socket that stays at 1.5 W has the same figure in
    // both.
    double standby;
};

TEST(EnergyIntegration, HoldRulesPerSocket)
{
    // A sample's power holds until the socket's next sample, for five minutes at most, and the
    // last sample counts one minute. With 60 W at 0 and 10 minutes, that makes 5 Wh plus 1 Wh.
    // With 1.5 W at 0 and 2 minutes, it is 1.5 x 3 / 60 = 0.075 Wh, all of it standby.
    const std::vector<IntegrationCase> cases = {
        {"one sample counts one minute", {at(0, 100)}, 100.0 / 60, 0},
        {"a gap counts five minutes", {at(0, 60), at(10, 60)}, 60.0 * 5 / 60 + 60.0 / 60, 0},
        {"standby below 2 W", {at(0, 1.5), at(2, 1.5)}, 0.075, 0.075},
        {"2 W is standby", {at(0, 2)}, 2.0 / 60, 2.0 / 60},
        {"2.01 W is not", {at(0, 2.01)}, 2.01 / 60, 0},
        {"negative counts as 0", {at(0, -40), at(1, 60)}, 0 + 60.0 / 60, 0},
        {"equal times: the first gets no span", {at(0, 30), at(0, 30)}, 30.0 / 60, 0},
        {"held power until the next sample", {at(0, 120), at(3, 0)}, 120.0 * 3 / 60, 0},
    };
    for (const IntegrationCase& c : cases) {
        const EnergyAnalytics a = analyticsOf(c.readings);
        // Ends the test on a wrong size, because the lines below read the first element.
        ASSERT_EQ(a.socketEnergy().size(), 1) << c.name;
        EXPECT_NEAR(a.socketEnergy()[0].energy, c.energy, 1e-9) << c.name;
        EXPECT_NEAR(a.socketEnergy()[0].standby, c.standby, 1e-9) << c.name;
    }
    EXPECT_NEAR(analyticsOf({at(0, 100)}).socketEnergy()[0].energy, 1.667, 5e-4);
}

TEST(EnergyIntegration, OrderOfDeliveryAndOtherSocketsDoNotMatter)
{
    QList<EnergyReading> ordered;
    // The second socket's samples fall one minute after the first's and alternate between 50 W and
    // 1 W, so it has both normal and standby energy to compare.
    for (int m = 0; m < 40; m += 3)
        ordered << at(m, 10 + m) << at(m + 1, m % 2 ? 1.0 : 50.0, QStringLiteral("s2"));
    const EnergyAnalytics a = analyticsOf(ordered);
    QList<EnergyReading> shuffled = ordered;
    // The fixed seed repeats the same shuffle on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    const EnergyAnalytics b = analyticsOf(shuffled);
    ASSERT_EQ(a.socketEnergy().size(), 2);
    ASSERT_EQ(b.socketEnergy().size(), 2);
    // Pairs the rows by socket id, which leaves the order of the two lists open.
    for (const auto& x : a.socketEnergy()) {
        const auto it = std::find_if(b.socketEnergy().begin(), b.socketEnergy().end(),
                                     [&](const auto& y) { return y.socketId == x.socketId; });
        ASSERT_NE(it, b.socketEnergy().end());
        EXPECT_NEAR(it->energy, x.energy, 1e-9);
        EXPECT_NEAR(it->standby, x.standby, 1e-9);
    }
    // Each socket on its own: s1's samples three minutes apart hold three
    // minutes, though s2's lie between them.
    const auto s1 = std::find_if(a.socketEnergy().begin(), a.socketEnergy().end(),
                                 [](const auto& s) { return s.socketId == "s1"; });
    double expected = 0;
    // Thirteen samples hold three minutes each and the one at minute 39 holds one: 364 x 3 / 60 +
    // 49 / 60, about 19.02 Wh.
    for (int m = 0; m < 40; m += 3)
        expected += (10 + m) * (m + 3 < 40 ? 3.0 : 1.0) / 60;
    EXPECT_NEAR(s1->energy, expected, 1e-9);
}

TEST(EnergyIntegration, TheTableIsWorkedOutOnceForAllCallsAndCopies)
{
    const EnergyAnalytics a = analyticsOf({at(0, 100), at(1, 50, QStringLiteral("s2"))});
    // Construction does no integration; the first list asked for triggers it.
    EXPECT_EQ(a.integrations(), 0);
    a.socketBars();
    a.donutByDevice();
    // Copied after the table exists, so the copy has it already and its count stays at 1.
    const EnergyAnalytics copy = a;
    copy.socketBars();
    copy.donutByDevice();
    EXPECT_EQ(a.integrations(), 1);
    EXPECT_EQ(copy.integrations(), 1);
    // A new object is new figures.
    const EnergyAnalytics other = analyticsOf(a.readings());
    other.donutByDevice();
    EXPECT_EQ(other.integrations(), 1);
}

// --- chart inputs ----------------------------------------------------------------

TEST(EnergyAnalyticsLists, SocketsOfOneDeviceMakeOneSegmentAndIdleSocketsOnlyShowLive)
{
    // d1/s1 40 Wh, d1/s2 10 Wh, d2/s1 20 Wh, d3/s9 all zero.
    QList<EnergyReading> r;
    // Twelve samples make eleven spans of five minutes plus a last minute, 56 in all. The power is
    // therefore 40 x 60 / 56, about 42.86 W, which gives 40 Wh. Five minutes is just the longest
    // hold, so nothing is cut off.
    for (int m = 0; m < 60; m += 5)
        r << at(m, 40.0 * 60 / (5 * 11 + 1));
    r << at(0, 600, QStringLiteral("s2"));
    // Repeats socket id "s1" on another device, which must stay apart from d1's.
    r << at(0, 1200, QStringLiteral("s1"), QStringLiteral("d2"));
    r << at(0, 0, QStringLiteral("s9"), QStringLiteral("d3")) << at(4, 0, QStringLiteral("s9"), QStringLiteral("d3"));
    const EnergyAnalytics a = analyticsOf(r);

    const QList<EnergySegment> donut = a.donutByDevice();
    ASSERT_EQ(donut.size(), 2);
    EXPECT_EQ(donut[0].label, "Plug d1");
    // Both sockets of d1 together: 40 + 10. The idle d3 gets no segment.
    EXPECT_NEAR(donut[0].value, 50, 1e-9);
    EXPECT_EQ(donut[1].label, "Plug d2");
    EXPECT_NEAR(donut[1].value, 20, 1e-9);

    const QList<SocketBar> bars = a.socketBars();
    // Largest total first: 40, 20, 10. The samples were delivered in another order, so this one
    // comes from sorting.
    ASSERT_EQ(bars.size(), 3);
    EXPECT_EQ(bars[0].label, "d1/s1");
    EXPECT_NEAR(bars[0].total, 40, 1e-9);
    EXPECT_EQ(bars[1].label, "d2/s1");
    EXPECT_EQ(bars[2].label, "d1/s2");

    const QList<LivePower> live = a.livePower();
    // Ordered by present power, not by energy: 1200 W leads although d1/s1 used more. The idle
    // socket is listed too, at the end.
    ASSERT_EQ(live.size(), 4);
    EXPECT_EQ(live[0].label, "d2/s1");
    EXPECT_EQ(live.last().label, "d3/s9");
    EXPECT_EQ(live.last().watts, 0);
}

TEST(EnergyAnalyticsLists, LivePowerTakesEachSocketsLatestSample)
{
    // The samples are out of time order on purpose, so the last one delivered for a socket need
    // not be its latest.
    const EnergyAnalytics a =
        analyticsOf({at(5, 30), at(9, 70), at(2, 500), at(9, 90), at(3, -8, QStringLiteral("s2"))});
    const QList<LivePower> live = a.livePower();
    ASSERT_EQ(live.size(), 2);
    // Of two samples at the latest time, the first delivered stays.
    EXPECT_EQ(live[0].watts, 70);
    EXPECT_EQ(live[1].label, "d1/s2");
    // A negative reading of -8 W shows as 0, as it does in the integration.
    EXPECT_EQ(live[1].watts, 0);
    EXPECT_TRUE(analyticsOf({}).isEmpty());
    EXPECT_TRUE(analyticsOf({}).livePower().isEmpty());
    EXPECT_TRUE(a.isNotEmpty());
}

}  // namespace
