/*
 * Converts between the server's UTC texts and local time, orders reminders around a given moment
 * and builds the body of a request. parseUtc() feeds momentMs(), whose result split() uses both to
 * choose the list and to sort it; display() and body() start from a QDateTime instead. Nothing is
 * kept between calls except the compiled patterns.
 */
#include "app/features/misc/domain/reminder_rules.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace casoru::reminders {
namespace {

// A zone designator at the end: "Z", "+hh:mm", "+hhmm" or "+hh".
const QRegularExpression& zonePattern()
{
    static const QRegularExpression p(QStringLiteral("(Z|z|[+-]\\d{2}(:?\\d{2})?)$"));
    return p;
}

}  // namespace

std::optional<QDateTime> parseUtc(const QString& raw)
{
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Only the time part may carry a zone; a bare date's "-dd" is not one.
    qsizetype tAt = text.indexOf(QLatin1Char('T'), 0, Qt::CaseInsensitive);
    if (tAt < 0)
        tAt = text.indexOf(QLatin1Char(' '));
    const bool zoned = tAt > 0 && zonePattern().match(text.mid(tAt)).hasMatch();
    QString normal = text;
    // The date and time are joined by a T for the ISO parsers: "2025-03-07 09:05" becomes
    // "2025-03-07T09:05".
    if (tAt > 0)
        normal[tAt] = QLatin1Char('T');
    QDateTime t = QDateTime::fromString(normal, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(normal, Qt::ISODate);
    if (!t.isValid()) {
        // More than three fraction digits: keep the milliseconds.
        static const QRegularExpression frac(QStringLiteral("(\\.\\d{3})\\d+"));
        // "09:05:00.1234567Z" becomes "09:05:00.123Z"; the zone survives because only the digits
        // after the third are cut.
        normal.replace(frac, QStringLiteral("\\1"));
        t = QDateTime::fromString(normal, Qt::ISODateWithMs);
    }
    if (!t.isValid())
        return std::nullopt;
    if (!zoned) {
        // Digits as written, in local time.
        return QDateTime(t.date(), t.time(), Qt::LocalTime);
    }
    return t.toLocalTime();
}

qint64 momentMs(const Reminder& r)
{
    const std::optional<QDateTime> t = parseUtc(r.atUtc);
    // With a nowMs of 0 or more, this 0 is never later than now, which is how an unreadable time
    // lands in the past list of split().
    return t ? t->toMSecsSinceEpoch() : 0;
}

QString display(const QDateTime& local)
{
    // A UTC argument is converted too, so callers need not do it first.
    const QDateTime t = local.toLocalTime();
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(t.date().year(), 4, 10, QLatin1Char('0'))
        .arg(t.date().month(), 2, 10, QLatin1Char('0'))
        .arg(t.date().day(), 2, 10, QLatin1Char('0'))
        .arg(t.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(t.time().minute(), 2, 10, QLatin1Char('0'));
}

Split split(const QList<Reminder>& reminders, qint64 nowMs)
{
    // The moment is parsed once per reminder and kept beside it, so the comparisons of the sort
    // need no parsing.
    struct Keyed {
        qint64 at;
        Reminder r;
    };
    QList<Keyed> up, past;
    for (const Reminder& r : reminders) {
        // A moment equal to nowMs counts as past.
        const qint64 at = momentMs(r);
        (at > nowMs ? up : past).append(Keyed{at, r});
    }
    std::stable_sort(up.begin(), up.end(), [](const Keyed& a, const Keyed& b) { return a.at < b.at; });
    std::stable_sort(past.begin(), past.end(), [](const Keyed& a, const Keyed& b) { return a.at > b.at; });
    Split s;
    for (Keyed& k : up)
        s.upcoming.append(std::move(k.r));
    for (Keyed& k : past)
        s.past.append(std::move(k.r));
    return s;
}

Json body(const QString& userId, const QString& title, const QString& note, const QDateTime& chosen, bool processed)
{
    const QString t = title.trimmed();
    const QString n = note.trimmed();
    // A choice of 09:05 in a zone two hours ahead of UTC is sent as 07:05:00.000Z of the same day.
    const QDateTime utc = chosen.toUTC();
    Json b = Json::object();
    b["UserId"] = userId.toStdString();
    b["Title"] = (t.isEmpty() ? QStringLiteral("Reminder") : t).toStdString();
    b["Note"] = n.isEmpty() ? Json(nullptr) : Json(n.toStdString());
    b["AtUtc"] = utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).append(QLatin1Char('Z')).toStdString();
    b["Type"] = "reminder";
    b["Processed"] = processed;
    return b;
}

}  // namespace casoru::reminders
