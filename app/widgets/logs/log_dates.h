#pragma once
// How the log and report screens read and print times.
//
// A log time from the backend is ISO-8601 text: a date with or without
// dashes, optionally "T" or a space and a time (minutes, seconds and any
// number of fraction digits optional), optionally "Z" or an offset written
// +01:00, +0100 or +01. A text with a zone names that instant; a text
// without one is local time (unlike parseIsoTime, which takes it as UTC).
//
//   LogDates::created({{"createdDate", "2024-03-05T08:04:09Z"}})   // that instant
//   LogDates::formatLocal(t)        // "2024-03-05 09:04:09" at UTC+01:00
//   LogDates::fmtDate(t)            // "2024-03-05", from t's own fields
//   LogDates::fmtLocalShort(t)      // "03-05 09:04", from t's own fields
//   LogDates::queryTime(t)          // "2024-03-05T08:04:09.000Z"
//   LogDates::sortNewestFirst(entries);

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include <nlohmann/json.hpp>

namespace casoru {

// An instant read from a log, with the microseconds a QDateTime cannot hold.
struct LogTime {
    QDateTime time;  // whole milliseconds
    int micros = 0;  // 0..999, below the milliseconds
};

class LogDates {
public:
    using Json = nlohmann::ordered_json;

    // "<year>-<MM>-<DD>" of the date-time's own calendar fields; the year
    // unpadded. Empty for an invalid date-time.
    static QString fmtDate(const QDateTime& date);
    // "<year>-<MM>-<DD> <HH>:<mm>:<ss>" in local time, the fraction dropped;
    // the empty text for none.
    static QString formatLocal(const std::optional<QDateTime>& date);
    // "<MM>-<DD> <HH>:<mm>" of the date-time's own fields (callers pass
    // local time); the chart axes use it.
    static QString fmtLocalShort(const QDateTime& date);
    // "<YYYY>-<MM>-<DD> <hh>:<mm>:<ss>.<mmm>" in local time, the year padded
    // to four digits, three more digits when the microseconds are not zero.
    static QString formatLocalMillis(const LogTime& time);

    // The text forms above; none when the text is not one of them. Fraction
    // digits past the sixth are dropped.
    static std::optional<LogTime> parseIso(const QString& text);
    // The creation time of an entry: "createdDate", else "CreatedDate"
    // (missing and null are alike), as text, parsed as above.
    static std::optional<QDateTime> created(const Json& entry);
    // Largest creation time first; an entry without one counts as the epoch.
    // Entries with equal times keep their order. Each time is parsed once.
    static void sortNewestFirst(QList<Json>& entries);

    // A range end for a query: UTC, "<YYYY>-<MM>-<DD>T<hh>:<mm>:<ss>.<mmm>Z".
    static QString queryTime(const QDateTime& time);
};

}  // namespace casoru
