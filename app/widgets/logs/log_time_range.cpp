/*
 * Keeps the two ends of a log window in local time and turns them into display texts, picker days
 * and a query. Changing an end emits changed, which updates the bound properties; applied is the
 * separate signal to load, which a preset emits at once and a picked day leaves to apply(). The
 * settings given at construction choose the wording, the form of the presets and the time of day a
 * picked end gets.
 */
#include "app/widgets/logs/log_time_range.h"

#include <QQmlEngine>

#include "app/core/clock.h"
#include "app/widgets/logs/log_dates.h"

namespace casoru {
namespace {

struct Preset {
    const char* value;
    const char* label;
    const char* chip;
    int days;
};

constexpr Preset kPresets[] = {
    {"1d", "Last day", "Day", 1},
    {"7d", "Last week", "Week", 7},
    {"30d", "Last month", "Month", 30},
    {"90d", "Last 3 months", "3 Months", 90},
};

QDateTime localNow()
{
    return Clock::instance().now().toLocalTime();
}

std::optional<QDate> dayOf(const QString& key)
{
    const QDate d = QDate::fromString(key, Qt::ISODate);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

}  // namespace

LogRangeSettings LogRangeSettings::coverLogs()
{
    // The values go by position, so they must follow the order in which the fields are declared.
    return {PresetControl::dropdown, QStringLiteral("From: "), QStringLiteral("To: "), ToPick::keepTime,
            QStringLiteral("Apply")};
}

LogRangeSettings LogRangeSettings::detectorLogs()
{
    return coverLogs();
}

LogRangeSettings LogRangeSettings::voiceHubLogs()
{
    return coverLogs();
}

LogRangeSettings LogRangeSettings::temperatureLogs()
{
    LogRangeSettings s = coverLogs();
    s.toPick = ToPick::endOfDay;
    return s;
}

LogRangeSettings LogRangeSettings::reports()
{
    return {PresetControl::chips, QStringLiteral("From "), QStringLiteral("To "), ToPick::keepTime,
            QStringLiteral("Apply filters")};
}

LogTimeRange::LogTimeRange(LogRangeSettings settings, QObject* parent) : QObject(parent), settings_(std::move(settings))
{
    to_ = localNow();
    // Exactly 24 hours back, so across a daylight saving change the two ends differ in their time
    // of day.
    from_ = to_.addSecs(-kDaySecs);
}

QString LogTimeRange::fromText() const
{
    return settings_.fromPrefix + LogDates::fmtDate(from_);
}

QString LogTimeRange::toText() const
{
    return settings_.toPrefix + LogDates::fmtDate(to_);
}

QString LogTimeRange::fromDay() const
{
    return from_.date().toString(Qt::ISODate);
}

QString LogTimeRange::toDay() const
{
    return to_.date().toString(Qt::ISODate);
}

QVariantList LogTimeRange::presets() const
{
    QVariantList out;
    for (const Preset& p : kPresets) {
        // The value is the same for both forms, which lets selectedChip() name a preset by it;
        // only the label depends on the control.
        out.append(QVariantMap{{QStringLiteral("value"), QString::fromLatin1(p.value)},
                               {QStringLiteral("label"), QString::fromLatin1(presetChips() ? p.chip : p.label)},
                               {QStringLiteral("days"), p.days}});
    }
    return out;
}

QString LogTimeRange::selectedChip() const
{
    if (!presetChips())
        return {};
    // Whole days between the ends, cut towards zero; under one day is "Day".
    const qint64 days = from_.secsTo(to_) / kDaySecs;
    // Seven and a half days divide to 7 and select "7d"; eight days match no preset, so no chip is
    // selected.
    for (const Preset& p : kPresets) {
        if (days == p.days || (p.days == 1 && days < 1))
            return QString::fromLatin1(p.value);
    }
    return {};
}

QString LogTimeRange::firstPickDay() const
{
    return localNow().addSecs(-kPickerDays * kDaySecs).date().toString(Qt::ISODate);
}

QString LogTimeRange::lastPickDay() const
{
    return localNow().date().toString(Qt::ISODate);
}

void LogTimeRange::preset(int days)
{
    const QDateTime now = localNow();
    QDateTime from = now.addSecs(-qint64(days) * kDaySecs);
    const QDateTime limit = now.addSecs(-qint64(kPresetLimitDays) * kDaySecs);
    // With preset(365) the start moves up to the 90-day limit, and the chips then show "90d".
    if (from < limit)
        from = limit;
    from_ = from;
    to_ = now;
    emit changed();
    emit applied();
}

void LogTimeRange::pickFrom(const QString& day)
{
    const std::optional<QDate> d = dayOf(day);
    if (!d)
        return;
    // Seconds are dropped: a start at 14:35:52 moved to another day becomes 14:35:00.
    from_ = QDateTime(*d, QTime(from_.time().hour(), from_.time().minute()), Qt::LocalTime);
    emit changed();
}

void LogTimeRange::pickTo(const QString& day)
{
    const std::optional<QDate> d = dayOf(day);
    if (!d)
        return;
    // With endOfDay the picked day counts up to its last second, whatever time the end had before.
    const QTime t = settings_.toPick == LogRangeSettings::ToPick::endOfDay
        ? QTime(23, 59, 59)
        : QTime(to_.time().hour(), to_.time().minute());
    to_ = QDateTime(*d, t, Qt::LocalTime);
    emit changed();
}

void LogTimeRange::apply()
{
    emit applied();
}

void LogTimeRange::setRange(const QDateTime& from, const QDateTime& to)
{
    // The day and hour of each end are read as local ones, so a UTC time is converted first. Only
    // changed is emitted here, so setting a range requests no load.
    from_ = from.toLocalTime();
    to_ = to.toLocalTime();
    emit changed();
}

ApiQuery LogTimeRange::query() const
{
    return {{QStringLiteral("from"), LogDates::queryTime(from_)}, {QStringLiteral("to"), LogDates::queryTime(to_)}};
}

}  // namespace casoru
