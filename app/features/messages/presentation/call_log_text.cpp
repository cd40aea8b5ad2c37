/*
 * Turns the raw fields of a call record into the strings and flags that a call entry in a
 * conversation shows. The functions are independent, hold no state and can be called in any order;
 * a missing or unusable value gives an empty string or false.
 */
#include "app/features/messages/presentation/call_log_text.h"

#include <QLocale>

namespace casoru::messages {

QString callLogTitle(bool isVideo)
{
    return isVideo ? QStringLiteral("Video Call") : QStringLiteral("Voice Call");
}

QString callLogStatus(const QString& outcome, bool incoming)
{
    // Letter case is ignored here only: "MISSED" gives the status "Missed", while
    // callLogTitleMissed and callLogAnswered compare the outcome as written.
    const QString o = outcome.toLower();
    if (o == QLatin1String("missed"))
        return QStringLiteral("Missed");
    if (o == QLatin1String("declined"))
        return QStringLiteral("Declined");
    if (o == QLatin1String("cancelled"))
        return QStringLiteral("Cancelled");
    if (o == QLatin1String("ended") || o == QLatin1String("connected"))
        return incoming ? QStringLiteral("Incoming") : QStringLiteral("Outgoing");
    return QStringLiteral("Call");
}

QString callLogWhen(const QDateTime& startedAt, const QDateTime& now)
{
    if (!startedAt.isValid())
        return {};
    const QLocale locale;
    const QDateTime local = startedAt.toLocalTime();
    // Whole periods, truncated toward zero: a start less than a day ahead
    // is still today.
    const qint64 days = startedAt.secsTo(now) / 86400;
    // Counts elapsed time, not calendar dates: a call at 23:00 seen at 07:00 is 8 hours old, so
    // 28800 / 86400 = 0 and the time of day is shown.
    if (days == 0)
        return locale.toString(local.time(), QStringLiteral("h:mm AP"));
    if (days == 1)
        return QStringLiteral("Yesterday");
    if (days > 6) {
        // Both years are taken in local time, so the year appears only when the reader's own
        // calendar has changed.
        if (local.date().year() != now.toLocalTime().date().year())
            return locale.toString(local.date(), QStringLiteral("MMM d, yyyy"));
        return locale.toString(local.date(), QStringLiteral("MMM d"));
    }
    return locale.toString(local.date(), QStringLiteral("dddd"));
}

bool callLogAnswered(const QString& outcome, std::optional<qint64> seconds)
{
    return seconds && *seconds >= 1 && (outcome == QLatin1String("ended") || outcome == QLatin1String("connected"));
}

bool callLogTitleMissed(const QString& outcome)
{
    return outcome == QLatin1String("missed");
}

QString callLogDuration(std::optional<qint64> seconds)
{
    if (!seconds || *seconds < 1)
        return {};
    // 7500 seconds give h = 2, m = 300 / 60 = 5 and s = 0, shown as "2h 5m"; seconds are dropped
    // once there are hours.
    const qint64 h = *seconds / 3600;
    const qint64 m = (*seconds % 3600) / 60;
    const qint64 s = *seconds % 60;
    if (h > 0)
        return QStringLiteral("%1h %2m").arg(h).arg(m);
    if (m > 0)
        return QStringLiteral("%1m %2s").arg(m).arg(s);
    return QStringLiteral("%1s").arg(s);
}

}  // namespace casoru::messages
