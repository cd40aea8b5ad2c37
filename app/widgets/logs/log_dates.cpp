#include "app/widgets/logs/log_dates.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <utility>

#include "app/shared/models/model_json.h"
#include "app/shared/utils/json_read.h"

namespace casoru {
namespace {

QString two(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Date, then an optional time, then an optional zone; every separator
// inside the date and the time is optional, as ISO-8601's basic form allows.
const QRegularExpression& isoPattern()
{
    static const QRegularExpression re(QStringLiteral("^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
                                                      "(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
                                                      "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    return re;
}

}  // namespace

QString LogDates::fmtDate(const QDateTime& date)
{
    if (!date.isValid())
        return {};
    const QDate d = date.date();
    return QString::number(d.year()) + QLatin1Char('-') + two(d.month()) + QLatin1Char('-') + two(d.day());
}

QString LogDates::formatLocal(const std::optional<QDateTime>& date)
{
    if (!date || !date->isValid())
        return {};
    const QDateTime local = date->toLocalTime();
    const QTime t = local.time();
    return fmtDate(local) + QLatin1Char(' ') + two(t.hour()) + QLatin1Char(':') + two(t.minute()) + QLatin1Char(':') +
        two(t.second());
}

QString LogDates::formatLocalMillis(const LogTime& time)
{
    if (!time.time.isValid())
        return {};
    const QDateTime local = time.time.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    QString out = QStringLiteral("%1-%2-%3 %4:%5:%6.%7")
                      .arg(d.year(), 4, 10, QLatin1Char('0'))
                      .arg(two(d.month()), two(d.day()), two(t.hour()), two(t.minute()), two(t.second()))
                      .arg(t.msec(), 3, 10, QLatin1Char('0'));
    if (time.micros != 0)
        out += QStringLiteral("%1").arg(time.micros, 3, 10, QLatin1Char('0'));
    return out;
}

QString LogDates::fmtLocalShort(const QDateTime& date)
{
    if (!date.isValid())
        return {};
    return date.toString(QStringLiteral("MM-dd HH:mm"));
}

std::optional<LogTime> LogDates::parseIso(const QString& text)
{
    const QRegularExpressionMatch m = isoPattern().match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const auto num = [&](int group) { return m.captured(group).toInt(); };
    const QDate date(num(1), num(2), num(3));
    if (!date.isValid())
        return std::nullopt;
    int hour = 0, minute = 0, second = 0, micro = 0;
    if (m.capturedLength(4) > 0) {
        hour = num(4);
        minute = m.capturedLength(5) > 0 ? num(5) : 0;
        second = m.capturedLength(6) > 0 ? num(6) : 0;
        // Six digits are microseconds; .NET sends seven, and more add nothing we keep.
        const QString fraction = (m.captured(7) + QStringLiteral("000000")).left(6);
        micro = fraction.toInt();
    }
    const QTime time(hour, minute, second, micro / 1000);
    if (!time.isValid())
        return std::nullopt;
    QDateTime when;
    if (m.capturedLength(8) == 0) {
        when = QDateTime(date, time, Qt::LocalTime);
    } else if (m.capturedLength(9) == 0) {
        when = QDateTime(date, time, QTimeZone::utc());
    } else {
        const int hours = num(10);
        const int minutes = m.capturedLength(11) > 0 ? num(11) : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        const int sign = m.captured(9) == QLatin1String("-") ? -1 : 1;
        when = QDateTime(date, time, QTimeZone::utc()).addSecs(-sign * (hours * 3600 + minutes * 60));
    }
    if (!when.isValid())
        return std::nullopt;
    return LogTime{when.toUTC(), micro % 1000};
}

std::optional<QDateTime> LogDates::created(const Json& entry)
{
    const std::optional<QString> text = model_json::firstText(entry, {"createdDate", "CreatedDate"});
    const std::optional<LogTime> t = parseIso(text.value_or(QString()));
    if (!t)
        return std::nullopt;
    return t->time;
}

void LogDates::sortNewestFirst(QList<Json>& entries)
{
    std::vector<std::pair<qint64, qsizetype>> keys;
    keys.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const std::optional<QDateTime> t = created(entries[i]);
        keys.emplace_back(t ? t->toMSecsSinceEpoch() : 0, i);
    }
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<Json> sorted;
    sorted.reserve(entries.size());
    for (const auto& k : keys)
        sorted.append(std::move(entries[k.second]));
    entries = std::move(sorted);
}

QString LogDates::queryTime(const QDateTime& time)
{
    return toIsoUtc(time);
}

}  // namespace casoru
