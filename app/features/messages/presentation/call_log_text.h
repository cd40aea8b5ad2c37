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
// By whole 24-hour periods from the start to now: 0 the time of day
// ("3:07 PM"), 1 "Yesterday", more than 6 "MMM d" (with ", yyyy" in
// another year), any other count (2 to 6, or a start a day or more ahead)
// the weekday. Names and AM/PM come from the default locale; the dates are
// those of local time.
QString callLogWhen(const QDateTime& startedAt, const QDateTime& now);
// The status colour is the answered one (green) only for a call that ran at
// least a second and whose status is exactly "ended" or "connected".
bool callLogAnswered(const QString& outcome, std::optional<qint64> seconds);
// The title turns red only for the status written exactly "missed".
bool callLogTitleMissed(const QString& outcome);
// "" under one second; "2h 5m", "1m 15s" or "42s".
QString callLogDuration(std::optional<qint64> seconds);

}  // namespace casoru::messages
