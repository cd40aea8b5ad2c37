#pragma once
// The reminders' rules of time and order: the server keeps moments in UTC,
// the user sees and picks them in the computer's local time.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "app/features/misc/data/reminder_api.h"

namespace casoru::reminders {

// The local moment of an "atUtc" text: one with "Z" or an offset is
// converted from that zone, one without either is taken as local time as it
// stands; none when it does not parse.
std::optional<QDateTime> parseUtc(const QString& text);
// The moment in ms since the epoch; 0 when it has none.
qint64 momentMs(const Reminder& r);
// "2025-03-07 09:05" in local time.
QString display(const QDateTime& local);

struct Split {
    QList<Reminder> upcoming;  // later than now, soonest first
    QList<Reminder> past;      // the others (an unparseable time among them), latest first
};
// Equal moments keep the server's order.
Split split(const QList<Reminder>& reminders, qint64 nowMs);

// The request body, keys in the backend's order: UserId, Title (trimmed,
// "Reminder" when empty), Note (trimmed, null when empty), AtUtc (UTC with
// "Z"), Type "reminder", Processed.
Json body(const QString& userId, const QString& title, const QString& note, const QDateTime& chosen, bool processed);

}  // namespace casoru::reminders
