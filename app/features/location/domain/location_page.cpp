/*
 * Pure rules for what the location page shows: profiles, widths, range bounds and fixes go in, and
 * names, sizes and ready-made texts come out. No call depends on an earlier one; the only things
 * kept between calls are the compiled patterns of the date format. The helpers at the top settle
 * missing and non-finite values, so the tile and entry builders simply leave out what is unknown.
 * The builders decide the order of the rows by the order in which they append.
 */
#include "app/features/location/domain/location_page.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace casoru {

namespace {

// An unset text and a blank one both come out empty, so callers need only isEmpty().
QString pageTrimmed(const std::optional<QString>& text)
{
    return text ? text->trimmed() : QString();
}

// A figure a reader could not make sense of counts as unknown.
std::optional<double> pageKnownFigure(const std::optional<double>& value)
{
    // Having a value is not enough: NaN and the infinities are dropped too, or they would be
    // printed as text in a tile.
    if (value && std::isfinite(*value))
        return value;
    return std::nullopt;
}

// QString::number ignores the locale, so the decimal sign is a point everywhere: 51.5 with 5
// decimals gives "51.50000".
QString pageFixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString pageLocalDisplay(const QDateTime& at, const QLocale& locale)
{
    return locale.toString(at.toLocalTime(), locationDisplayFormat(locale));
}

}  // namespace

QString resolveDisplayName(const UserProfile& profile, const QString& userId)
{
    const QString first = pageTrimmed(profile.firstName);
    const QString last = pageTrimmed(profile.lastName);
    // One name is enough. Joining only the non-empty parts keeps a stray space out: " Ada " with a
    // blank last name gives "Ada".
    if (!first.isEmpty() || !last.isEmpty()) {
        QStringList parts;
        for (const QString& p : {first, last})
            if (!p.isEmpty())
                parts.append(p);
        return parts.join(QLatin1Char(' '));
    }
    const QString userName = pageTrimmed(profile.userName);
    if (!userName.isEmpty())
        return userName;
    const QString email = pageTrimmed(profile.email);
    if (!email.isEmpty())
        return email;
    return userId;
}

double LocationPageLayout::contentWidth(double available, double screenWidth)
{
    // An unbounded width arrives as infinity, and NaN takes the same way out to the screen's
    // width.
    const double width = std::isfinite(available) ? available : screenWidth;
    // The outer max turns a negative width into 0; 1500 comes down to 1200.
    return std::max(0.0, std::min(width, kMaxContentWidth));
}

double LocationPageLayout::sideMargin(double contentWidth)
{
    return contentWidth >= kWideMarginFrom ? 24 : 16;
}

double LocationPageLayout::userMenuWidth(double width)
{
    // The cap takes over from a width of 650: 600 gives 240, while 700 would give 280 and gets
    // 260.
    return std::min(0.4 * width, 260.0);
}

double LocationPageLayout::filterFieldWidth(double width)
{
    // The limit of 720 itself counts as one line and gives 230.4; from 1000 on the field stays at
    // 320.
    return filtersStacked(width) ? width : std::min(0.32 * width, 320.0);
}

double LocationPageLayout::mapSectionHeight(double screenHeight)
{
    // Tested first because clamp would hand a NaN straight through.
    if (!std::isfinite(screenHeight))
        return 320;
    // 800 gives 440; 400 would give 220 and is raised to 260; 900 would give 495 and is lowered to
    // 480.
    return std::clamp(0.55 * screenHeight, 260.0, 480.0);
}

QString locationRangeText(const std::optional<QDateTime>& bound)
{
    if (!bound || !bound->isValid())
        return {};
    return bound->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString locationDisplayFormat(const QLocale& locale)
{
    // In American English "dddd, MMMM d, yyyy" loses its weekday and comma, then becomes "MMM d,
    // yyyy".
    QString date = locale.dateFormat(QLocale::LongFormat);
    // The weekday, with what joins it to the rest on either side.
    static const QRegularExpression kWeekdayLead(QStringLiteral("dddd[,.\\s]*"));
    static const QRegularExpression kWeekdayTrail(QStringLiteral("[,.\\s]*dddd"));
    date.remove(kWeekdayLead);
    date.remove(kWeekdayTrail);
    date.replace(QLatin1String("MMMM"), QLatin1String("MMM"));
    date = date.trimmed();
    // Hour and minute only: some locales' short time carries seconds.
    static const QRegularExpression kSeconds(QStringLiteral("[:.]ss?"));
    QString time = locale.timeFormat(QLocale::ShortFormat);
    // The separator goes with the seconds, so "h:mm:ss AP" becomes "h:mm AP".
    time.remove(kSeconds);
    return date + QLatin1Char(' ') + time.trimmed();
}

QList<LocationMetricTile> latestMetricTiles(const UserLocation& fix)
{
    // Five decimals here, against six in the detail entries.
    QList<LocationMetricTile> tiles{
        {QStringLiteral("my_location"), QStringLiteral("Latitude"), pageFixed(fix.latitude, 5)},
        {QStringLiteral("place"), QStringLiteral("Longitude"), pageFixed(fix.longitude, 5)},
    };
    if (const auto speed = pageKnownFigure(fix.speedMetersPerSecond))
        tiles.append({QStringLiteral("speed"), QStringLiteral("Speed"), pageFixed(*speed, 1) + QStringLiteral(" m/s")});
    if (const auto battery = pageKnownFigure(fix.batteryLevelPercent))
        tiles.append(
            {QStringLiteral("battery_full"), QStringLiteral("Battery"), pageFixed(*battery, 0) + QLatin1Char('%')});
    return tiles;
}

QList<LocationDetailEntry> latestDetailEntries(const UserLocation& fix, const QLocale& locale)
{
    QList<LocationDetailEntry> entries{
        {QStringLiteral("Latitude"), pageFixed(fix.latitude, 6)},
        {QStringLiteral("Longitude"), pageFixed(fix.longitude, 6)},
        {QStringLiteral("Updated"), pageLocalDisplay(fix.reportedAtUtc, locale)},
    };
    if (const auto accuracy = pageKnownFigure(fix.accuracyMeters))
        entries.append({QStringLiteral("Accuracy"), pageFixed(*accuracy, 1) + QStringLiteral(" m")});
    if (const auto altitude = pageKnownFigure(fix.altitudeMeters))
        entries.append({QStringLiteral("Altitude"), pageFixed(*altitude, 1) + QStringLiteral(" m")});
    if (const auto speed = pageKnownFigure(fix.speedMetersPerSecond))
        entries.append({QStringLiteral("Speed"), pageFixed(*speed, 1) + QStringLiteral(" m/s")});
    if (const auto battery = pageKnownFigure(fix.batteryLevelPercent))
        entries.append({QStringLiteral("Battery"), pageFixed(*battery, 0) + QLatin1Char('%')});
    // Only the first letter changes, so "android" is shown as "Android".
    if (!fix.platform.isEmpty())
        entries.append({QStringLiteral("Platform"), fix.platform.left(1).toUpper() + fix.platform.mid(1)});
    if (!fix.userId.isEmpty())
        entries.append({QStringLiteral("User ID"), fix.userId});
    if (!fix.id.isEmpty())
        entries.append({QStringLiteral("Location ID"), fix.id});
    // QDateTime compares moments, not their notation, so the same instant given in two time zones
    // adds no second row.
    if (fix.createdAtUtc && fix.createdAtUtc->isValid() && *fix.createdAtUtc != fix.reportedAtUtc)
        entries.append({QStringLiteral("Recorded at"), pageLocalDisplay(*fix.createdAtUtc, locale)});
    return entries;
}

QString locationSummaryLine(int shown, std::optional<int> total)
{
    // Unset differs from zero here: a known total of 0 still gives a sentence.
    if (!total)
        return {};
    return QStringLiteral("Showing %1 of %2 stored points in this range.").arg(shown).arg(*total);
}

}  // namespace casoru
