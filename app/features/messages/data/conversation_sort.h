#pragma once
// The order of the conversation list and how a new message or send updates
// a conversation's summary. A summary's keys: "lastAt", "lastMessage",
// "lastOutgoing", "lastVoice", "displayName", "pictureUrl", "email"; every
// other key is carried along.
//
//   std::stable_sort(list.begin(), list.end(), conversationComesFirst);  // or sortConversationsByLastAt(list)
//   summary = mergeConversationInteraction(summary, fromTheNewMessage);
//
// Conversation times are read more strictly than message times: a text of
// digits is not milliseconds and a missing time is none, so conversations
// without a readable "lastAt" gather at the end.

#include <QDateTime>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace casoru::messages {

using Json = nlohmann::ordered_json;

// An integer is milliseconds since 1970 (local date-time); a text is
// ISO-8601. Anything else (missing, a number with a fraction, digits as
// text, a list, a time beyond the range of dates) is none.
std::optional<QDateTime> normalizeConversationTimestamp(const Json& value);
inline std::optional<QDateTime> normalizeConversationTimestamp(const QDateTime& value)
{
    return value.isValid() ? std::optional<QDateTime>(value) : std::nullopt;
}

// The time of the summary's "lastAt", or none.
std::optional<QDateTime> conversationSortKey(const Json& conversation);

// Negative: a first; positive: b first; zero: equal. Later "lastAt" first;
// one without a time after one with.
int compareConversationsByLastAt(const Json& a, const Json& b);

// Sorts the list by compareConversationsByLastAt; equal ones keep their order.
void sortConversationsByLastAt(std::vector<Json>& conversations);

// existing (may be null or empty) overlaid with incoming. Non-empty incoming
// names, picture and e-mail win, empty ones keep the existing. When the
// existing summary is the newer one, its "lastAt", "lastMessage",
// "lastOutgoing" and "lastVoice" stay: a late echo of an older message
// updates the names but never moves the conversation back in time.
Json mergeConversationInteraction(const Json& existing, const Json& incoming);

}  // namespace casoru::messages
