#pragma once
// The rules of the page around the location map, as plain functions: the
// name its user menu shows, the widths at which its rows stack, the texts of
// the range fields and of the latest fix's summary.
//
//   QString name = resolveDisplayName(profile, userId);
//   bool stacked = LocationPageLayout::headerStacked(width);
//   QList<LocationDetailEntry> entries = latestDetailEntries(fix, QLocale());

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

#include "app/services/user_location.h"
#include "app/shared/models/user_profile.h"

namespace casoru {

// Trimmed first and last name (the non-empty ones, one space between), else
// the user name, else the e-mail, else the user id.
QString resolveDisplayName(const UserProfile& profile, const QString& userId);

// Widths and heights in logical pixels.
struct LocationPageLayout {
    static constexpr double kMaxContentWidth = 1200;
    static constexpr double kWideMarginFrom = 700;
    static constexpr double kHeaderRowFrom = 600;
    static constexpr double kFiltersRowFrom = 720;

    // The available width (the screen's when it has no bound), at most 1200.
    static double contentWidth(double available, double screenWidth);
    // 24 from a content width of 700, else 16.
    static double sideMargin(double contentWidth);
    static bool headerStacked(double width) { return width < kHeaderRowFrom; }
    // In the one-row header: 0.4 × width, at most 260.
    static double userMenuWidth(double width);
    static bool filtersStacked(double width) { return width < kFiltersRowFrom; }
    // Stacked: the whole width; in one line 0.32 × width, at most 320.
    static double filterFieldWidth(double width);
    // 0.55 × the screen's height within 260..480; 320 when it is not a number.
    static double mapSectionHeight(double screenHeight);
};

// "yyyy-MM-dd HH:mm" in local time; empty for an unset bound.
QString locationRangeText(const std::optional<QDateTime>& bound);

// The locale's abbreviated-month date with its short time ("Mar 1, 2026
// 2:05 PM" in American English). Qt knows no date skeletons, so the date is
// the locale's long form without its weekday and with the short month name.
QString locationDisplayFormat(const QLocale& locale);

struct LocationDetailEntry {
    QString label;
    QString value;
    bool operator==(const LocationDetailEntry&) const = default;
};

struct LocationMetricTile {
    QString icon;  // a Material icon name
    QString label;
    QString value;
    bool operator==(const LocationMetricTile&) const = default;
};

// Latitude and longitude always; speed and battery when the fix has them.
QList<LocationMetricTile> latestMetricTiles(const UserLocation& fix);
// Every entry the fix has, in the summary's order; its times in locale's
// display format.
QList<LocationDetailEntry> latestDetailEntries(const UserLocation& fix, const QLocale& locale);
// "Showing 40 of 250 stored points in this range."; empty while the count is
// unknown.
QString locationSummaryLine(int shown, std::optional<int> total);

}  // namespace casoru
