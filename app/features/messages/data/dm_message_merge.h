#pragma once
// Direct messages reach a thread from several overlapping sources: the chat
// database, the hub's history queries, live hub events and the screen's own
// optimistic bubbles. These rules decide when two message maps are the same
// message, how lists of them merge, and in which order a thread shows them.
//
//   QString key = dmMessageKey(message);          // "" when it cannot be identified
//   std::vector<Json> thread = dmMergeNewestFirst(cached, page);
//
// Pure functions over the message maps the hub and the chat database use.
// Nothing here throws for what a peer sends: an unreadable time counts as
// 1 January 1970, so such a message sorts last.

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <vector>

namespace casoru::messages {

using Json = nlohmann::ordered_json;

// Milliseconds either side of 1970 that a date can hold; a time beyond is
// unreadable.
inline constexpr qint64 kMaxDateMs = 8'640'000'000'000'000LL;

// The entry under key, or nullptr when value is no map or the entry is
// missing or null (peers write null for "not set").
const Json* dmField(const Json& value, const char* key);
// The first of the keys that dmField finds.
const Json* dmFirstField(const Json& value, std::initializer_list<const char*> keys);

// A value as text, the way ids and times are compared: null is "", a text
// stays as it is, numbers keep their JSON form (42, 1.5), booleans are
// "true"/"false", lists and maps their JSON text.
QString dmValueText(const Json* value);
inline QString dmValueText(const Json& value)
{
    return dmValueText(&value);
}

// The entry under key as text (dmValueText); "" when it is missing or null.
inline QString textOf(const Json& map, const char* key)
{
    return dmValueText(dmField(map, key));
}

// Whether the entry under key is the boolean true.
inline bool isTrue(const Json& map, const char* key)
{
    const Json* v = dmField(map, key);
    return v && v->is_boolean() && v->get<bool>();
}

// An ISO-8601 date-time ("2024-05-01T10:00:00Z", "+02:00" or "+0200",
// a fraction of any length, "T" or a blank, or a date alone). A text without
// a zone is local time. None when it does not parse; the text is not trimmed.
std::optional<QDateTime> dmParseIsoDateTime(const QString& text);

// A count of milliseconds since 1970 as a local date-time; none beyond the
// range of dates.
std::optional<QDateTime> dmDateTimeFromMs(qint64 ms);

// The key that identifies a message across sources: its trimmed "messageId",
// else "id", else "localId"; else from|to|timestamp, followed by a signature
// of its text and audio. A message without ids and without a time is keyed
// with the present millisecond, so it never matches a copy of itself made at
// another moment. "" for a value that is no map.
QString dmMessageKey(const Json& message);

// The time of a message's "timestamp" value. A number is milliseconds since
// 1970 (a fraction is cut); a text is ISO-8601, else digits of milliseconds.
// Missing, empty and unreadable values (out of range, not finite, no date)
// give 1 January 1970.
QDateTime dmMessageTimestamp(const Json& value);
inline QDateTime dmMessageTimestamp(const QDateTime& value)
{
    return value;
}
// The same instant in milliseconds, without building a date-time.
qint64 dmMessageTimestampMs(const Json& value);

// existing then incoming, each message map once: a later copy of a message
// overlays the earlier one in the earlier one's place (its values win, keys
// only the earlier copy has stay). Then newest first. The inputs are not
// changed. Linear in the number of maps, plus the sort.
std::vector<Json> dmMergeNewestFirst(const std::vector<Json>& existing, const std::vector<Json>& incoming);

// Sorts by the time of "timestamp", later first, and answers the list.
// Messages at the same instant keep their order.
std::vector<Json>& dmSortNewestFirst(std::vector<Json>& messages);

}  // namespace casoru::messages
