/*
 * Plays a call server on a FakeSignalRHub: the constructor registers a reply for each hub method,
 * and these replies turn one client's invocation into events on other connections. Which user a
 * connection belongs to is not stored but worked out each time from the hub's client list and the
 * UserOf callback. Rosters change only through join and leave invocations, so a dropped connection
 * leaves its user in the room.
 */
#include "tests/support/fake_call_hub.h"

namespace casoru::testing {

namespace {

// A missing or non-string argument gives empty text instead of throwing.
QString callHubArgText(const Json& arguments, std::size_t index)
{
    if (!arguments.is_array() || arguments.size() <= index || !arguments[index].is_string())
        return {};
    return QString::fromStdString(arguments[index].get<std::string>());
}

}  // namespace

FakeCallHub::FakeCallHub(FakeSignalRHub& hub, UserOf userOfClient, QObject* parent)
    : QObject(parent), hub_(hub), userOf_(std::move(userOfClient))
{
    // The handlers registered here and below capture this and are not taken back, so this object
    // has to live as long as invocations can arrive.
    route(QStringLiteral("SendOffer"), QStringLiteral("ReceiveOffer"));
    route(QStringLiteral("SendAnswer"), QStringLiteral("ReceiveAnswer"));
    route(QStringLiteral("SendIceCandidate"), QStringLiteral("ReceiveIceCandidate"));
    route(QStringLiteral("SendHangUp"), QStringLiteral("ReceiveHangUp"));
    route(QStringLiteral("SendDecline"), QStringLiteral("ReceiveDecline"));
    route(QStringLiteral("SendReaction"), QStringLiteral("ReceiveReaction"));

    hub_.onInvoke(QStringLiteral("JoinCallRoom"), [this](const FakeSignalRHub::Invocation& inv) {
        const QString room = callHubArgText(inv.arguments, 0);
        const QString user = userOf(inv);
        QStringList& members = rooms_[room];
        // Filled before the joiner is added, so it names those already there. With A in the room,
        // B's join sends A ["room", "B"] and answers B with ["A"]. A user who joins again finds
        // itself in the roster and is told of its own join.
        Json roster = Json::array();
        for (const QString& m : members) {
            roster.push_back(m.toStdString());
            toUser(m, QStringLiteral("ParticipantJoined"), Json::array({room.toStdString(), user.toStdString()}));
        }
        if (!members.contains(user))
            members << user;
        return FakeSignalRHub::Reply::value(roster);
    });
    hub_.onInvoke(QStringLiteral("LeaveCallRoom"), [this](const FakeSignalRHub::Invocation& inv) {
        const QString room = callHubArgText(inv.arguments, 0);
        const QString user = userOf(inv);
        QStringList& members = rooms_[room];
        // Removed before the loop, so the leaver is not told. The others are, even if the user was
        // not in the room.
        members.removeAll(user);
        for (const QString& m : members)
            toUser(m, QStringLiteral("ParticipantLeft"), Json::array({room.toStdString(), user.toStdString()}));
        return FakeSignalRHub::Reply::none();
    });
    hub_.onInvoke(QStringLiteral("InviteToCallRoom"), [this](const FakeSignalRHub::Invocation& inv) {
        const QString room = callHubArgText(inv.arguments, 0);
        const QString invitee = callHubArgText(inv.arguments, 1);
        const Json info = inv.arguments.is_array() && inv.arguments.size() > 2 ? inv.arguments[2] : Json::object();
        // An invite does not touch rooms_; the invitee becomes a member by invoking JoinCallRoom.
        toUser(invitee, QStringLiteral("IncomingGroupCall"),
               Json::array({userOf(inv).toStdString(), {{"roomId", room.toStdString()}, {"roomInfo", info}}}));
        return FakeSignalRHub::Reply::none();
    });
    hub_.onInvoke(QStringLiteral("DeclineGroupInvite"),
                  [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
}

void FakeCallHub::route(const QString& method, const QString& event)
{
    hub_.onInvoke(method, [this, method, event](const FakeSignalRHub::Invocation& inv) {
        const QString target = callHubArgText(inv.arguments, 0);
        const QString sender = userOf(inv);
        // Without a second argument the payload is null, and the event still carries two
        // arguments.
        const Json payload = inv.arguments.is_array() && inv.arguments.size() > 1 ? inv.arguments[1] : Json();
        toUser(target, event, Json::array({sender.toStdString(), payload}));
        // The caller's other devices hear that this one took the call.
        if (method == QLatin1String("SendAnswer") || method == QLatin1String("SendDecline")) {
            Json notice = {{"action", method == QLatin1String("SendAnswer") ? "answered" : "declined"}};
            if (payload.is_object() && payload.contains("callId"))
                notice["callId"] = payload["callId"];
            // If U1 has connections c1 and c2 and answers from c1, only c2 gets this notice, as c1
            // is skipped.
            toUser(sender, QStringLiteral("CallHandledElsewhere"), Json::array({target.toStdString(), notice}),
                   inv.connectionId);
        }
        // Emitted even when the target has no connection and nobody received the event.
        emit relayed(method, sender, target, payload);
        return FakeSignalRHub::Reply::none();
    });
}

QString FakeCallHub::userOf(const FakeSignalRHub::Invocation& invocation) const
{
    // The invocation carries just a connection id, so the client is looked up; one no longer
    // listed gives an empty user.
    for (const FakeSignalRHub::Client& client : hub_.clients()) {
        if (client.connectionId == invocation.connectionId)
            return userOf_(client);
    }
    return {};
}

// Nothing is queued: a user without a connection at this moment misses the event.
void FakeCallHub::toUser(const QString& userId, const QString& event, const Json& arguments, const QString& skip)
{
    for (const FakeSignalRHub::Client& client : hub_.clients()) {
        if (client.connectionId != skip && userOf_(client) == userId)
            hub_.invokeClient(event, arguments, client.connectionId);
    }
}

int FakeCallHub::liveConnections(const QString& userId) const
{
    int n = 0;
    // One user connected twice counts as 2.
    for (const FakeSignalRHub::Client& client : hub_.clients())
        n += userOf_(client) == userId ? 1 : 0;
    return n;
}

QStringList FakeCallHub::roster(const QString& roomId) const
{
    // value() does not create an entry for an unknown room, unlike the [] used on join and leave.
    return rooms_.value(roomId);
}

}  // namespace casoru::testing
