// What the location map draws, worked out from the fixes: segments cut at
// gaps in time, the endpoints, the heat cells and their colours, and the
// merge of one new fix into the sorted list.
#include <gtest/gtest.h>

#include "app/features/location/domain/location_map_layers.h"

using namespace casoru;

namespace {

const QDateTime kT0 = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00Z"), Qt::ISODate);

// Fixes at the given seconds after kT0, each a little further east.
QList<UserLocation> fixesAt(std::initializer_list<int> seconds)
{
    QList<UserLocation> out;
    int i = 0;
    for (int s : seconds) {
        UserLocation f;
        f.id = QStringLiteral("f%1").arg(i);
        f.latitude = 51.5;
        f.longitude = -0.1 + 0.001 * i++;
        f.reportedAtUtc = kT0.addSecs(s);
        out.append(f);
    }
    return out;
}

TEST(LocationMapTrack, GapsOverThreeMinutesCutTheTrack)
{
    struct Case {
        const char* what;
        QList<UserLocation> fixes;
        QList<int> segmentSizes;
        int connectors;
    };
    const Case cases[] = {
        {"180 s apart: one segment", fixesAt({0, 180, 360}), {3}, 0},
        {"181 s apart: two and a connector", fixesAt({0, 60, 241, 300}), {2, 2}, 1},
        {"a single fix: no line", fixesAt({0}), {}, 0},
        {"nothing", {}, {}, 0},
        {"a lone fix between two gaps: only connectors", fixesAt({0, 30, 400, 800, 830}), {2, 2}, 2},
        {"every fix alone", fixesAt({0, 500, 1000}), {}, 2},
    };
    for (const Case& c : cases) {
        const TrackLayout t = buildTrack(c.fixes);
        QList<int> sizes;
        for (const auto& s : t.segments)
            sizes << int(s.size());
        EXPECT_EQ(sizes, c.segmentSizes) << c.what;
        EXPECT_EQ(t.connectors.size(), c.connectors) << c.what;
    }
    // The connector joins the last fix before the gap and the first after it.
    const QList<UserLocation> gap = fixesAt({0, 60, 241, 300});
    const TrackLayout t = buildTrack(gap);
    ASSERT_EQ(t.connectors.size(), 1);
    EXPECT_EQ(t.connectors.at(0).first, (MapPlace{gap.at(1).latitude, gap.at(1).longitude}));
    EXPECT_EQ(t.connectors.at(0).second, (MapPlace{gap.at(2).latitude, gap.at(2).longitude}));
}

TEST(LocationMapTrack, FixesOffTheGlobeAreLeftOutOfEveryLayer)
{
    QList<UserLocation> fixes = fixesAt({0, 30, 60, 90});
    fixes[0].latitude = 91;
    fixes[3].longitude = -180.5;
    const TrackLayout t = buildTrack(fixes);
    ASSERT_EQ(t.segments.size(), 1);
    EXPECT_EQ(t.segments.at(0).size(), 2);
    EXPECT_EQ(trackStart(fixes), (MapPlace{fixes.at(1).latitude, fixes.at(1).longitude}));
    EXPECT_EQ(trackEnd(fixes), (MapPlace{fixes.at(2).latitude, fixes.at(2).longitude}));
    UserLocation live = fixes.at(0);
    EXPECT_EQ(heatVisits(fixes, live).size(), 2);

    // A single fix: both endpoints on one spot.
    const QList<UserLocation> one = fixesAt({0});
    EXPECT_EQ(trackStart(one), trackEnd(one));
}

TEST(LocationMapHeat, CellsCountVisitsInFourDecimalsAndTheLiveFixOnceMore)
{
    QList<UserLocation> fixes = fixesAt({0, 30, 60, 90});
    fixes[0].latitude = 51.50001;
    fixes[0].longitude = -0.12001;
    fixes[1].latitude = 51.50003;
    fixes[1].longitude = -0.12004;
    fixes[2].latitude = 51.49996;
    fixes[2].longitude = -0.11996;
    fixes[3].latitude = 48.8566;
    fixes[3].longitude = 2.3522;
    const QList<HeatVisit> cells = heatVisits(fixes, std::nullopt);
    ASSERT_EQ(cells.size(), 2);
    EXPECT_EQ(cells.at(0), (HeatVisit{{51.5, -0.12}, 3}));
    EXPECT_EQ(cells.at(1), (HeatVisit{{48.8566, 2.3522}, 1}));
    // The most visited cell is red and 210 px; the other at t = 1/3.
    EXPECT_EQ(heatColor(1.0), QColor(0xDC, 0x26, 0x26));
    EXPECT_DOUBLE_EQ(heatDiameter(1.0), 210);
    EXPECT_DOUBLE_EQ(heatDiameter(1.0 / 3), 130);
    EXPECT_EQ(heatColor(1.0 / 3), QColor(0x60, 0x90, 0x4B));
    EXPECT_EQ(heatColor(-2), QColor(0x22, 0xC5, 0x5E));

    // The live fix counts again, even when it is in the history already.
    const QList<HeatVisit> live = heatVisits(fixes, fixes.at(3));
    EXPECT_EQ(live.at(1).count, 2);
}

TEST(LocationMapMerge, InsertsInTimeReplacesByIdAndKeepsToTheRange)
{
    QList<UserLocation> list = fixesAt({0, 60, 120});
    const auto start = kT0.addSecs(-10);
    const auto end = kT0.addSecs(600);

    UserLocation same = list.at(1);
    same.latitude = 52;
    MergeOutcome m = mergeFix(list, same, start, end);
    EXPECT_TRUE(m.changed);
    EXPECT_FALSE(m.added);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.at(1).latitude, 52);

    UserLocation local = fixesAt({90}).at(0);
    local.id.clear();
    m = mergeFix(list, local, start, end);
    EXPECT_TRUE(m.added);
    ASSERT_EQ(list.size(), 4);
    EXPECT_TRUE(list.at(2).id.isEmpty()) << "inserted where its time puts it";

    UserLocation late = fixesAt({601}).at(0);
    late.id = QStringLiteral("late");
    m = mergeFix(list, late, start, end);
    EXPECT_FALSE(m.changed);
    EXPECT_EQ(list.size(), 4);
    UserLocation early = late;
    early.reportedAtUtc = kT0.addSecs(-11);
    EXPECT_FALSE(mergeFix(list, early, start, end).changed);
    // Without bounds anything goes in.
    EXPECT_TRUE(mergeFix(list, late, std::nullopt, std::nullopt).added);
    for (qsizetype i = 1; i < list.size(); ++i)
        EXPECT_LE(list.at(i - 1).reportedAtUtc, list.at(i).reportedAtUtc);
}

}  // namespace
