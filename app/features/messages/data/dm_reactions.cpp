#include "app/features/messages/data/dm_reactions.h"

#include <QHash>
#include <QSet>

#include <algorithm>

#include "app/core/clock.h"
#include "app/features/messages/data/dm_message_merge.h"
#include "app/shared/utils/json_read.h"

namespace casoru::messages {

namespace {

// The entries of a list as it stands, of the JSON text of one as read by
// dmParseReactions (the stored form), and none of anything else.
Json entriesOf(const Json& reactions)
{
    if (reactions.is_array())
        return reactions;
    return reactions.is_string() ? dmParseReactions(reactions) : Json::array();
}

QString entryText(const Json& entry, const char* key)
{
    return dmValueText(dmField(entry, key));
}

qint64 reactionTimeMs(const Json& entry)
{
    const auto time = dmParseIsoDateTime(entryText(entry, "reactedAt"));
    return time ? time->toMSecsSinceEpoch() : 0;
}

}  // namespace

Json dmParseReactions(const Json& value)
{
    Json out = Json::array();
    const Json* list = &value;
    Json decoded;
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get_ref<const std::string&>()).trimmed();
        if (text.isEmpty())
            return out;
        decoded = Json::parse(text.toStdString(), nullptr, false);
        list = &decoded;
    }
    if (!list->is_array())
        return out;
    for (const Json& element : *list) {
        if (!element.is_object())
            continue;
        const QString userId = dmValueText(dmFirstField(element, {"userId", "UserId"})).trimmed();
        const QString emoji = dmValueText(dmFirstField(element, {"emoji", "Emoji"})).trimmed();
        if (userId.isEmpty() || emoji.isEmpty())
            continue;
        const QString reactedAt = dmValueText(dmFirstField(element, {"reactedAt", "ReactedAt"}));
        out.push_back(Json{
            {"userId", userId.toStdString()}, {"emoji", emoji.toStdString()}, {"reactedAt", reactedAt.toStdString()}});
    }
    return out;
}

std::vector<DmReactionGroup> dmGroupReactions(const Json& reactions, const QString& myUserId)
{
    struct Gathered {
        int count = 0;
        bool mine = false;
        qint64 earliestMs = 0;
    };
    std::vector<QString> emojis;  // first-seen order
    QHash<QString, Gathered> byEmoji;
    for (const Json& entry : entriesOf(reactions)) {
        const QString emoji = entryText(entry, "emoji");
        if (emoji.isEmpty())
            continue;
        const qint64 at = reactionTimeMs(entry);
        auto found = byEmoji.find(emoji);
        if (found == byEmoji.end()) {
            emojis.push_back(emoji);
            found = byEmoji.insert(emoji, Gathered{0, false, at});
        }
        ++found->count;
        found->earliestMs = std::min(found->earliestMs, at);
        if (!myUserId.isEmpty() && entryText(entry, "userId") == myUserId)
            found->mine = true;
    }
    std::vector<DmReactionGroup> groups;
    groups.reserve(emojis.size());
    for (const QString& emoji : emojis) {
        const Gathered& g = byEmoji[emoji];
        groups.push_back({emoji, g.count, g.mine, QDateTime::fromMSecsSinceEpoch(g.earliestMs, Qt::UTC)});
    }
    std::sort(groups.begin(), groups.end(), [](const DmReactionGroup& a, const DmReactionGroup& b) {
        const qint64 at = a.reactedAt.toMSecsSinceEpoch();
        const qint64 bt = b.reactedAt.toMSecsSinceEpoch();
        return at != bt ? at < bt : a.emoji < b.emoji;
    });
    return groups;
}

bool dmHasOwnReaction(const Json& reactions, const QString& myUserId, const QString& emoji)
{
    if (myUserId.isEmpty())
        return false;
    const Json entries = entriesOf(reactions);
    return std::any_of(entries.begin(), entries.end(), [&](const Json& entry) {
        return entryText(entry, "userId") == myUserId && entryText(entry, "emoji") == emoji;
    });
}

Json dmToggleOwnReaction(const Json& reactions, const QString& myUserId, const QString& emoji)
{
    const Json entries = entriesOf(reactions);
    if (myUserId.isEmpty() || emoji.isEmpty())
        return entries;
    if (dmHasOwnReaction(entries, myUserId, emoji)) {
        Json kept = Json::array();
        for (const Json& entry : entries) {
            if (!(entryText(entry, "userId") == myUserId && entryText(entry, "emoji") == emoji))
                kept.push_back(entry);
        }
        return kept;
    }
    QSet<QString> distinct;
    for (const Json& entry : entries)
        distinct.insert(entryText(entry, "emoji"));
    if (!distinct.contains(emoji) && distinct.size() >= kMaxDistinctReactionEmojis)
        return entries;
    Json added = entries;
    added.push_back(Json{{"userId", myUserId.toStdString()},
                         {"emoji", emoji.toStdString()},
                         {"reactedAt", toIsoUtc(Clock::instance().now()).toStdString()}});
    return added;
}

}  // namespace casoru::messages
