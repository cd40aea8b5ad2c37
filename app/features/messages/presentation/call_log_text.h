#pragma once
// The texts of a call entry in a conversation: "Video Call" or "Voice Call",
// its status, when it was (by whole days since it started) and how long it
// lasted.
//
//   callLogStatus("missed", true)                 // "Missed"
//   callLogWhen(startedAt, now)                   // "3:07 PM", "Yesterday", "Monday", "Mar 4"
//   callLogDuration(75)                           // "1m 15s"

#include <QDateTime>
#include <QString>

#include <optional>

namespace casoru::messages {

QString callLogTitle(bool isVideo);
// "Missed", "Declined", "Cancelled"; "Incoming" or "Outgoing" for a call that
// connected or ended; else "Call".
QString callLogStatus(const QString& outcome, bool incoming);
// 0 days: "h:mm AM"; 1: "Yesterday"; 2 to 6: the weekday; later "MMM d",
// with ", yyyy" when the year is not this one. A start in the future counts
// as today. Both times in local time.
QString callLogWhen(const QDateTime& startedAt, const QDateTime& now);
// "" under one second; "2h 5m", "1m 15s" or "42s".
QString callLogDuration(std::optional<qint64> seconds);

}  // namespace casoru::messages
