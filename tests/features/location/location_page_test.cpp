// The rules of the page around the location map: the user menu's name, the
// widths where its rows stack, and what the summary says about a fix.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/features/location/domain/location_page.h"

using namespace casoru;

namespace {

// Checks the page's rules as plain functions, with neither a window nor a backend: each test
// builds its values in memory, calls a rule and compares the text or the size that comes back.
// Profiles and fixes are made with some of their fields unset, because much of what is tested is
// which field steps in or which entry drops out. Locales are passed in, and expected local times
// are worked out from the same moment, so the results do not hang on the settings or the time zone
// of the computer.
UserProfile profileOf(std::optional<QString> first, std::optional<QString> last, std::optional<QString> userName,
                      std::optional<QString> email)
{
    UserProfile p;
    p.firstName = std::move(first);
    p.lastName = std::move(last);
    p.userName = std::move(userName);
    p.email = std::move(email);
    return p;
}

// Each field is trimmed first and a blank one counts as missing. In the fourth case " " and ""
// leave no name, so " ada " is taken and shown as "ada". The id given by the caller ends the
// chain.
TEST(LocationPageName, ComesFromTheFirstFilledOfNameUserNameEmailAndId)
{
    struct Case {
        UserProfile profile;
        const char* expected;
    };
    const Case cases[] = {
        {profileOf("Ada", "Lovelace", "ada", "ada@x.org"), "Ada Lovelace"},
        {profileOf("  Ada ", std::nullopt, "ada", std::nullopt), "Ada"},
        {profileOf(std::nullopt, " Lovelace", std::nullopt, std::nullopt), "Lovelace"},
        {profileOf(" ", "", " ada ", "ada@x.org"), "ada"},
        {profileOf(std::nullopt, std::nullopt, "  ", "ada@x.org"), "ada@x.org"},
        {profileOf(std::nullopt, std::nullopt, std::nullopt, std::nullopt), "U1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveDisplayName(c.profile, QStringLiteral("U1")), QString::fromUtf8(c.expected)) << c.expected;
}

TEST(LocationPageLayout, RowsStackAndMarginsNarrowAtTheirBreakpoints)
{
    using L = LocationPageLayout;
    // Each breakpoint belongs to the wider layout: 599 stacks, 600 does not.
    EXPECT_TRUE(L::headerStacked(599));
    EXPECT_FALSE(L::headerStacked(600));
    EXPECT_TRUE(L::filtersStacked(719));
    EXPECT_FALSE(L::filtersStacked(720));
    EXPECT_EQ(L::sideMargin(699), 16);
    EXPECT_EQ(L::sideMargin(700), 24);

    // The width is capped at 1200. An unbounded first argument cannot be used as a width, so the
    // second one, 800, takes its place.
    EXPECT_EQ(L::contentWidth(1600, 1600), 1200);
    EXPECT_EQ(L::contentWidth(std::numeric_limits<double>::infinity(), 800), 800);
    EXPECT_EQ(L::filterFieldWidth(719), 719) << "stacked fields take the whole width";
    // 256 is 32% of 800. At 1152 that share would be about 369, and the field stops at 320.
    EXPECT_DOUBLE_EQ(L::filterFieldWidth(800), 256);
    EXPECT_EQ(L::filterFieldWidth(1152), 320);
    // 240 is 40% of 600, while 1000 gives the cap of 260 and not 400.
    EXPECT_DOUBLE_EQ(L::userMenuWidth(600), 240);
    EXPECT_EQ(L::userMenuWidth(1000), 260);

    // 396 is 55% of 720. The same share of 400 is 220 and of 2000 is 1100, so these two come back
    // as the bounds, 260 and 480.
    EXPECT_EQ(L::mapSectionHeight(400), 260);
    EXPECT_DOUBLE_EQ(L::mapSectionHeight(720), 396);
    EXPECT_EQ(L::mapSectionHeight(2000), 480);
    // NaN compares false with everything and would slip through a plain clamp, so a height that is
    // not finite gets a fixed 320.
    EXPECT_EQ(L::mapSectionHeight(std::nan("")), 320);
    EXPECT_EQ(L::mapSectionHeight(std::numeric_limits<double>::infinity()), 320);
}

TEST(LocationPageRange, FieldsShowLocalMinutesAndNothingForAnOpenBound)
{
    // Built without a time zone, so it is local time. The 59 seconds are cut and not rounded up to
    // 09:06.
    const QDateTime t(QDate(2026, 3, 1), QTime(9, 5, 59));
    EXPECT_EQ(locationRangeText(t), "2026-03-01 09:05");
    EXPECT_EQ(locationRangeText(t.toUTC()), "2026-03-01 09:05") << "a UTC bound is shown in local time";
    EXPECT_EQ(locationRangeText(std::nullopt), "");
}

// Gives the first entry with that label. The marker keeps an entry that was left out apart from
// one whose value is empty.
QString valueOf(const QList<LocationDetailEntry>& entries, const char* label)
{
    for (const LocationDetailEntry& e : entries)
        if (e.label == QLatin1String(label))
            return e.value;
    return QStringLiteral("<absent>");
}

// The fix has neither an id nor a user id, so the exact list of labels proves that no empty
// entries stand in for them.
TEST(LocationPageSummary, AFixMadeHereNamesItsPlatformAndNoIds)
{
    UserLocation local;
    local.latitude = 52.123456789;
    local.longitude = -0.5;
    local.platform = QStringLiteral("linux");
    local.reportedAtUtc = QDateTime(QDate(2026, 3, 1), QTime(14, 5), Qt::UTC);
    const QLocale english(QLocale::English, QLocale::UnitedStates);

    QList<LocationDetailEntry> entries = latestDetailEntries(local, english);
    QStringList labels;
    for (const LocationDetailEntry& e : entries)
        labels << e.label;
    EXPECT_EQ(labels, (QStringList{"Latitude", "Longitude", "Updated", "Platform"}));
    EXPECT_EQ(valueOf(entries, "Platform"), "Linux");
    // Six decimals, rounded and padded: 52.123456789 ends in 57, and -0.5 gets its zeros.
    EXPECT_EQ(valueOf(entries, "Latitude"), "52.123457");
    EXPECT_EQ(valueOf(entries, "Longitude"), "-0.500000");
    // The month and the minute are taken from the converted time, so the checks hold in any zone.
    // At five and a half hours ahead, 14:05 UTC is 19:35 and ":35" is looked for.
    const QDateTime shown = local.reportedAtUtc.toLocalTime();
    const QString updated = valueOf(entries, "Updated");
    EXPECT_TRUE(updated.contains(QStringLiteral("2026"))) << updated.toStdString();
    EXPECT_TRUE(updated.contains(english.monthName(shown.date().month(), QLocale::ShortFormat)))
        << updated.toStdString();
    EXPECT_TRUE(updated.contains(QStringLiteral(":%1").arg(shown.time().minute(), 2, 10, QLatin1Char('0'))))
        << updated.toStdString();
    EXPECT_FALSE(updated.contains(english.dayName(shown.date().dayOfWeek()))) << "the weekday stays out";

    // Recorded at the moment it was measured: no "Recorded at".
    local.createdAtUtc = local.reportedAtUtc;
    EXPECT_EQ(valueOf(latestDetailEntries(local, english), "Recorded at"), "<absent>");
    local.createdAtUtc = local.reportedAtUtc.addSecs(3600);
    EXPECT_NE(valueOf(latestDetailEntries(local, english), "Recorded at"), "<absent>");
}

// The same coordinate has five decimals on a tile and six in the entries, while speed and battery
// read alike in both.
TEST(LocationPageSummary, TilesAndEntriesRoundEachFigureTheirOwnWay)
{
    UserLocation fix;
    fix.id = QStringLiteral("loc-9");
    fix.userId = QStringLiteral("U1");
    fix.latitude = 52.123456789;
    fix.longitude = 13.4;
    fix.speedMetersPerSecond = 1.26;
    fix.batteryLevelPercent = 80;
    // 4.25 is exact in binary and lies halfway between two results, so it pins the tie going up to
    // 4.3.
    fix.accuracyMeters = 4.25;
    fix.altitudeMeters = 31;
    fix.reportedAtUtc = QDateTime(QDate(2026, 3, 1), QTime(14, 5), Qt::UTC);

    const QList<LocationMetricTile> tiles = latestMetricTiles(fix);
    const QList<LocationMetricTile> expected{{"my_location", "Latitude", "52.12346"},
                                             {"place", "Longitude", "13.40000"},
                                             {"speed", "Speed", "1.3 m/s"},
                                             {"battery_full", "Battery", "80%"}};
    EXPECT_EQ(tiles, expected);

    const QList<LocationDetailEntry> entries = latestDetailEntries(fix, QLocale::c());
    EXPECT_EQ(valueOf(entries, "Accuracy"), "4.3 m");
    EXPECT_EQ(valueOf(entries, "Altitude"), "31.0 m");
    EXPECT_EQ(valueOf(entries, "Speed"), "1.3 m/s");
    EXPECT_EQ(valueOf(entries, "Battery"), "80%");
    EXPECT_EQ(valueOf(entries, "User ID"), "U1");
    EXPECT_EQ(valueOf(entries, "Location ID"), "loc-9");
    EXPECT_EQ(valueOf(entries, "Platform"), "<absent>");

    // Figures the fix lacks (or that came unreadable) leave their tile and entry out.
    fix.speedMetersPerSecond.reset();
    // The optional holds a value here, but not a number: a test for presence alone would let it
    // through.
    fix.batteryLevelPercent = std::nan("");
    fix.accuracyMeters.reset();
    // Only the two coordinates are left.
    EXPECT_EQ(latestMetricTiles(fix).size(), 2);
    const QList<LocationDetailEntry> fewer = latestDetailEntries(fix, QLocale::c());
    for (const char* label : {"Speed", "Battery", "Accuracy"})
        EXPECT_EQ(valueOf(fewer, label), "<absent>") << label;
}

// A count of zero is an answer and gets its line; no count yet gives an empty text.
TEST(LocationPageSummary, TheCountLineWaitsForTheBackendsCount)
{
    EXPECT_EQ(locationSummaryLine(40, 250), "Showing 40 of 250 stored points in this range.");
    EXPECT_EQ(locationSummaryLine(0, 0), "Showing 0 of 0 stored points in this range.");
    EXPECT_EQ(locationSummaryLine(3, std::nullopt), "");
}

TEST(LocationPageSummary, TheDisplayFormatFollowsTheLocale)
{
    const QDateTime at(QDate(2026, 3, 1), QTime(14, 5));
    struct Case {
        QLocale locale;
        const char* time;
    };
    // "2:05" is not part of "14:05", so the first case fails if the American format falls back to
    // 24 hours.
    for (const Case& c : {Case{QLocale(QLocale::English, QLocale::UnitedStates), "2:05"},
                          Case{QLocale(QLocale::German, QLocale::Germany), "14:05"}, Case{QLocale::c(), "14:05"}}) {
        const QString shown = c.locale.toString(at, locationDisplayFormat(c.locale));
        SCOPED_TRACE(shown.toStdString());
        EXPECT_TRUE(shown.contains(QLatin1String("2026")));
        EXPECT_TRUE(shown.contains(c.locale.monthName(3, QLocale::ShortFormat)));
        EXPECT_TRUE(shown.contains(QLatin1String(c.time)));
        EXPECT_FALSE(shown.contains(c.locale.dayName(at.date().dayOfWeek(), QLocale::LongFormat)));
        // The time has zero seconds, so a format with seconds would read "14:05:00".
        EXPECT_FALSE(shown.contains(QLatin1String("05:00"))) << "seconds are shown";
    }
    // "Mar" is also the start of "March", so the check in the loop would accept the long name.
    // This one rules it out.
    EXPECT_FALSE(QLocale(QLocale::English, QLocale::UnitedStates)
                     .toString(at, locationDisplayFormat(QLocale(QLocale::English, QLocale::UnitedStates)))
                     .contains(QLatin1String("March")))
        << "the month is written short";
}

}  // namespace
