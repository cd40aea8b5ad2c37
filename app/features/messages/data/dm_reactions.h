#pragma once
// Emoji reactions on a direct message: reading them from what the hub and
// the chat database hold, grouping them into the chips under a bubble, and
// toggling the signed-in user's own.
//
//   Json reactions = dmParseReactions(message["reactions"]);
//   for (const DmReactionGroup& chip : dmGroupReactions(reactions, me)) ...
//   const bool had = dmHasOwnReaction(reactions, me, emoji);
//   reactions = dmToggleOwnReaction(reactions, me, emoji);   // then RemoveReaction / AddReaction
//
// A reaction entry is {"userId", "emoji", "reactedAt"} (ISO-8601 text,
// possibly empty); one user may hold several entries with different emojis.
// The functions below take a list of entries; given the JSON text of one
// they read it as dmParseReactions does, anything else counts as no entries.

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <vector>

namespace casoru::messages {

using Json = nlohmann::ordered_json;

// A message shows at most this many different emojis; a new one beyond is
// refused, one already shown can still be added.
inline constexpr int kMaxDistinctReactionEmojis = 20;

// One chip under a message bubble.
struct DmReactionGroup {
    QString emoji;
    int count = 0;        // entries with this emoji
    bool mine = false;    // the signed-in user is among them
    QDateTime reactedAt;  // the group's earliest reaction (1970 when one has no readable time)

    bool operator==(const DmReactionGroup&) const = default;
};

// The entries of a list, or of the JSON text of one (camelCase or
// PascalCase keys). Anything else, text that is no JSON, elements that are
// no maps and entries without a user or an emoji give nothing.
Json dmParseReactions(const Json& value);

// Groups by emoji, earliest reaction first; equal times by emoji text.
std::vector<DmReactionGroup> dmGroupReactions(const Json& reactions, const QString& myUserId);

// Whether myUserId (not empty) reacted with exactly this emoji.
bool dmHasOwnReaction(const Json& reactions, const QString& myUserId, const QString& emoji);

// A new list: the user's entries with this emoji removed when there are any,
// else one appended at the app clock's present, unless that would make a
// 21st different emoji. An empty user or emoji changes nothing.
Json dmToggleOwnReaction(const Json& reactions, const QString& myUserId, const QString& emoji);

}  // namespace casoru::messages
