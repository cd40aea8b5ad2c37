// What users do to direct messages: reactions ("AddReaction",
// "RemoveReaction") and pins ("PinMessage") over the hub, told to both sides;
// deleting a message for the caller or for both (REST DELETE
// "/DirectMessage/message" and the hub's "DeleteMessage"), and deleting a
// conversation (DELETE "/DirectMessage/conversation"). A delete for the caller
// only hides the message from that user; a delete for everyone removes it and
// tells the peer. Only the two people of a message may touch it, and only its
// sender may delete it for both.
#include <QSet>

#include <algorithm>

#include "tools/devserver/dev_server.h"
#include "tools/devserver/direct_message_hub.h"

namespace casoru::devserver {
namespace message_action_routes {

using Hub = casoru::testing::FakeSignalRHub;
using casoru::testing::RecordedRequest;
using dm::argumentText;
using dm::callerOf;
using dm::field;
using dm::messages;
using dm::text;
using dm::toUser;

// Changes direct messages in place in the shared message list and tells the people concerned over
// the hub. Hub calls and REST requests identify the caller differently, but both ways of deleting
// one message end in deleteMessage, so the rules are the same for each. Reactions and pins find
// their message through messageOf, change it and then send the new state with toBoth. Hiding a
// message leaves it in the list with the user's id under "hiddenFor", while deleting for everyone
// takes it out.
constexpr const char* kPath = dm::kHubPath;
// Counts different emojis on one message, not reactions: many users may share one emoji and use up
// a single place.
constexpr int kMaxDistinctEmojis = 20;

// A missing argument or one that is not a boolean reads as false, so a delete without the flag is
// for the caller only and a pin without it unpins.
bool argumentFlag(const Hub::Invocation& inv, std::size_t index)
{
    return inv.arguments.is_array() && inv.arguments.size() > index && inv.arguments[index].is_boolean() &&
        inv.arguments[index].get<bool>();
}

// In a message to oneself both ends are the same user, who is then told once rather than twice.
void toBoth(DevServer& dev, const Json& m, const QString& target, const Json& payload)
{
    toUser(dev, field(m, "from"), target, payload);
    if (field(m, "to") != field(m, "from"))
        toUser(dev, field(m, "to"), target, payload);
}

// The message of that id the user takes part in, or null.
Json* messageOf(DevServer& dev, const QString& id, const QString& userId)
{
    // The pointer leads into the stored list, so changes through it are kept; it must not be used
    // after messages are added or removed. A message between other people gives null, just like an
    // unknown id.
    for (Json& m : messages(dev))
        if (field(m, "id") == id && (field(m, "from") == userId || field(m, "to") == userId))
            return &m;
    return nullptr;
}

void hideFrom(Json& m, const QString& userId)
{
    Json& hidden = m["hiddenFor"];
    if (!hidden.is_array())
        hidden = Json::array();
    // Hiding twice leaves one entry, so a repeated delete changes nothing further.
    if (std::find(hidden.begin(), hidden.end(), Json(text(userId))) == hidden.end())
        hidden.push_back(text(userId));
}

// Lets the hub and the REST route each word the outcome in their own form: a hub failure, or 403
// and 404.
enum class Deleted { done, notFound, forbidden };

// Deletes for the caller or for both; the peer hears of a delete for both.
Deleted deleteMessage(DevServer& dev, const QString& userId, const QString& id, bool forEveryone)
{
    Json& all = messages(dev);
    for (auto it = all.begin(); it != all.end(); ++it) {
        Json& m = *it;
        // Someone outside the conversation gets notFound, not forbidden, so the answer does not
        // reveal that the message exists.
        if (field(m, "id") != id || (field(m, "from") != userId && field(m, "to") != userId))
            continue;
        if (!forEveryone) {
            hideFrom(m, userId);
            return Deleted::done;
        }
        // Reached only by a participant who asked to delete for both, so forbidden means the
        // recipient tried it.
        if (field(m, "from") != userId)
            return Deleted::forbidden;
        // The copy is needed because m refers to the element about to be erased, and the event
        // below still reads its two ends.
        const Json removed = m;
        // Erasing invalidates the iterator and m, so the loop must end here by returning.
        all.erase(it);
        toUser(dev, field(removed, "to"), QStringLiteral("DirectMessageDeleted"),
               Json{{"messageId", text(id)}, {"from", removed["from"]}, {"to", removed["to"]}});
        return Deleted::done;
    }
    return Deleted::notFound;
}

// Adding and removing share one pass that builds a new list: every reaction is copied except, on
// removal, the caller's own with this emoji. Both sides then receive the complete list rather than
// the difference.
Hub::Reply react(DevServer& dev, const Hub::Invocation& inv, bool add)
{
    const QString me = callerOf(dev, inv);
    if (me.isEmpty())
        return Hub::Reply::fail(QStringLiteral("Unauthorized"));
    const QString emoji = argumentText(inv, 1);
    Json* m = messageOf(dev, argumentText(inv, 0), me);
    if (!m || emoji.isEmpty())
        return Hub::Reply::fail(QStringLiteral("Message not found"));
    Json& reactions = (*m)["reactions"];
    if (!reactions.is_array())
        reactions = Json::array();
    Json next = Json::array();
    QSet<QString> emojis;
    bool had = false;
    for (const Json& r : reactions) {
        // A reaction is identified by user and emoji together, so one user may leave several
        // different emojis on a message.
        const bool own = field(r, "userId") == me && field(r, "emoji") == emoji;
        had = had || own;
        // On a repeated add the old entry is kept, with its first reactedAt, and had prevents a
        // second one.
        if (!own || add)
            next.push_back(r);
        emojis.insert(field(r, "emoji"));
    }
    // With 20 different emojis present, a new user may still add one of those 20, but a 21st is
    // not appended. The call still replies without an error and sends the unchanged list.
    if (add && !had && (emojis.contains(emoji) || emojis.size() < kMaxDistinctEmojis))
        next.push_back(Json{{"userId", text(me)},
                            {"emoji", text(emoji)},
                            {"reactedAt", text(dev.store().now().toUTC().toString(Qt::ISODateWithMs))}});
    reactions = next;
    toBoth(dev, *m, QStringLiteral("DirectReactionChanged"),
           Json{{"id", (*m)["id"]}, {"from", (*m)["from"]}, {"to", (*m)["to"]}, {"reactions", next}});
    return Hub::Reply::none();
}

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    Hub& hub = dev.hub(QString::fromLatin1(kPath));
    hub.onInvoke("AddReaction", [&dev](const Hub::Invocation& inv) { return react(dev, inv, true); });
    hub.onInvoke("RemoveReaction", [&dev](const Hub::Invocation& inv) { return react(dev, inv, false); });
    hub.onInvoke("PinMessage", [&dev](const Hub::Invocation& inv) {
        const QString me = callerOf(dev, inv);
        if (me.isEmpty())
            return Hub::Reply::fail(QStringLiteral("Unauthorized"));
        Json* m = messageOf(dev, argumentText(inv, 0), me);
        if (!m)
            return Hub::Reply::fail(QStringLiteral("Message not found"));
        // Either participant may pin or unpin, and the new state overwrites the old one, whoever
        // set it. Unpinning sets the time and the user to null rather than removing the keys.
        const bool pinned = argumentFlag(inv, 1);
        const QString at = dev.store().now().toUTC().toString(Qt::ISODateWithMs);
        (*m)["isPinned"] = pinned;
        (*m)["pinnedAt"] = pinned ? Json(text(at)) : Json(nullptr);
        (*m)["pinnedByUserId"] = pinned ? Json(text(me)) : Json(nullptr);
        toBoth(dev, *m, QStringLiteral("DirectMessagePinned"),
               Json{{"id", (*m)["id"]},
                    {"from", (*m)["from"]},
                    {"to", (*m)["to"]},
                    {"pinned", pinned},
                    {"pinnedAt", (*m)["pinnedAt"]},
                    {"byUserId", (*m)["pinnedByUserId"]}});
        return Hub::Reply::none();
    });
    hub.onInvoke("DeleteMessage", [&dev](const Hub::Invocation& inv) {
        const QString me = callerOf(dev, inv);
        if (me.isEmpty())
            return Hub::Reply::fail(QStringLiteral("Unauthorized"));
        // Argument 0 is the message id and argument 1 asks for deletion on both sides.
        switch (deleteMessage(dev, me, argumentText(inv, 0), argumentFlag(inv, 1))) {
        case Deleted::done: return Hub::Reply::none();
        case Deleted::forbidden:
            return Hub::Reply::fail(QStringLiteral("Only your own messages can be deleted for everyone"));
        case Deleted::notFound: break;
        }
        return Hub::Reply::fail(QStringLiteral("Message not found"));
    });

    dev.backend().route("DELETE", "/DirectMessage/message", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        // The userId in the query must match the authorized user; a valid login naming another
        // user is refused as unauthorized.
        if (!me || r.query.queryItemValue(QStringLiteral("userId")) != *me)
            return DevServer::unauthorized();
        // Only the exact text "true" deletes for both; a missing or different value falls back to
        // hiding.
        const bool forEveryone = r.query.queryItemValue(QStringLiteral("deleteForEveryone")) == QLatin1String("true");
        switch (deleteMessage(dev, *me, r.query.queryItemValue(QStringLiteral("messageId")), forEveryone)) {
        case Deleted::done: return DevServer::ok();
        case Deleted::forbidden:
            return DevServer::fail(403, QStringLiteral("Only your own messages can be deleted for everyone"));
        case Deleted::notFound: break;
        }
        return DevServer::fail(404, QStringLiteral("Message not found"));
    });
    dev.backend().route("DELETE", "/DirectMessage/conversation", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me || r.query.queryItemValue(QStringLiteral("userId")) != *me)
            return DevServer::unauthorized();
        const QString peer = r.query.queryItemValue(QStringLiteral("otherUserId"));
        if (peer.isEmpty())
            return DevServer::fail(400, QStringLiteral("otherUserId is required"));
        const bool forEveryone = r.query.queryItemValue(QStringLiteral("deleteForEveryone")) == QLatin1String("true");
        Json& all = messages(dev);
        // The survivors are collected in a new list, since erasing while looping over the old one
        // would invalidate the loop.
        Json kept = Json::array();
        for (Json& m : all) {
            // A conversation has no record of its own: it is the messages between these two users,
            // in either direction.
            const bool ours = (field(m, "from") == *me && field(m, "to") == peer) ||
                (field(m, "from") == peer && field(m, "to") == *me);
            if (!ours) {
                kept.push_back(m);
                continue;
            }
            if (forEveryone)
                continue;
            // Hidden first and copied after, so the copy that is kept carries the mark.
            hideFrom(m, *me);
            kept.push_back(m);
        }
        all = kept;
        // The peer is told only when their view changes; hiding concerns the caller alone.
        if (forEveryone)
            toUser(dev, peer, QStringLiteral("DirectConversationDeleted"),
                   Json{{"from", text(*me)}, {"to", text(peer)}});
        return DevServer::ok();
    });
});

}  // namespace message_action_routes
}  // namespace casoru::devserver
