/*
 * Orders conversation summaries by "lastAt" and merges new activity into a summary. Sorting,
 * comparing and merging all read times through sortKeyMs, so they agree on which summary is newer
 * and on what counts as no time.
 */
#include "app/features/messages/data/conversation_sort.h"

#include <algorithm>
#include <utility>

#include "app/features/messages/data/dm_message_merge.h"

namespace casoru::messages {

namespace {

std::optional<qint64> sortKeyMs(const Json& conversation)
{
    const auto time = conversationSortKey(conversation);
    return time ? std::optional<qint64>(time->toMSecsSinceEpoch()) : std::nullopt;
}

// Later comes first: 2000 against 1000 gives -1. Two missing times are equal, which keeps the
// order consistent for sorting.
int compareKeys(const std::optional<qint64>& a, const std::optional<qint64>& b)
{
    if (a && b)
        return *a > *b ? -1 : (*a < *b ? 1 : 0);
    if (a)
        return -1;
    if (b)
        return 1;
    return 0;
}

}  // namespace

std::optional<QDateTime> normalizeConversationTimestamp(const Json& value)
{
    // Tested before the signed case because is_number_integer is also true for unsigned values,
    // and one above the signed range would wrap to a negative time.
    if (value.is_number_unsigned()) {
        const auto ms = value.get<std::uint64_t>();
        return ms > std::uint64_t(kMaxDateMs) ? std::nullopt : dmDateTimeFromMs(qint64(ms));
    }
    if (value.is_number_integer())
        return dmDateTimeFromMs(value.get<std::int64_t>());
    if (value.is_string())
        return dmParseIsoDateTime(QString::fromStdString(value.get_ref<const std::string&>()));
    return std::nullopt;
}

std::optional<QDateTime> conversationSortKey(const Json& conversation)
{
    const Json* lastAt = dmField(conversation, "lastAt");
    return lastAt ? normalizeConversationTimestamp(*lastAt) : std::nullopt;
}

int compareConversationsByLastAt(const Json& a, const Json& b)
{
    return compareKeys(sortKeyMs(a), sortKeyMs(b));
}

void sortConversationsByLastAt(std::vector<Json>& conversations)
{
    // Each time is parsed once, not at every comparison, and the index leads back to its
    // conversation.
    std::vector<std::pair<std::optional<qint64>, std::size_t>> order;
    order.reserve(conversations.size());
    for (std::size_t i = 0; i < conversations.size(); ++i)
        order.emplace_back(sortKeyMs(conversations[i]), i);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& x, const auto& y) { return compareKeys(x.first, y.first) < 0; });
    std::vector<Json> sorted;
    sorted.reserve(conversations.size());
    // Each index occurs once, so no conversation is moved from twice.
    for (auto& [key, i] : order)
        sorted.push_back(std::move(conversations[i]));
    conversations = std::move(sorted);
}

Json mergeConversationInteraction(const Json& existing, const Json& incoming)
{
    if (!existing.is_object() || existing.empty())
        return incoming.is_object() ? incoming : Json::object();

    const auto existingAt = sortKeyMs(existing);
    const auto incomingAt = incoming.is_object() ? sortKeyMs(incoming) : std::nullopt;
    // On equal times the incoming summary wins; an incoming one without a time loses to an
    // existing one that has it.
    const bool existingIsNewer = existingAt && (!incomingAt || *existingAt > *incomingAt);

    Json merged = existing;
    if (incoming.is_object()) {
        for (const auto& [name, value] : incoming.items())
            merged[name] = value;
    }
    // Repairs the overlay above, which may have replaced a name with an empty one. The three keys
    // end up as text, possibly empty.
    for (const char* key : {"displayName", "pictureUrl", "email"}) {
        const QString fresh = dmValueText(dmField(incoming, key));
        merged[key] = (fresh.isEmpty() ? dmValueText(dmField(existing, key)) : fresh).toStdString();
    }
    // The overlay has already written the older values, so they are put back. With existing at
    // 2000 and incoming at 1000, the result stays at 2000 with the existing last message but takes
    // the incoming name.
    if (existingIsNewer) {
        merged["lastAt"] = existing.at("lastAt");
        for (const char* key : {"lastMessage", "lastOutgoing", "lastVoice"}) {
            if (const Json* kept = dmField(existing, key))
                merged[key] = *kept;
            else if (const Json* fresh = dmField(incoming, key))
                merged[key] = *fresh;
        }
    }
    return merged;
}

}  // namespace casoru::messages
