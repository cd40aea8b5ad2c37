// The AI chat rooms of an account ("/ChatRoom/..."): list, latest, one room,
// delete, and a send that the local backend answers itself with a canned
// assistant turn naming the provider that "answered". A new demo account
// starts with one room.
#include <QTimer>
#include <QUuid>

#include <algorithm>

#include "tools/devserver/demo_chat_rooms.h"
#include "tools/devserver/direct_message_hub.h"

namespace casoru::devserver {
namespace ai_rooms {
namespace {

// Registers the HTTP routes and the hub methods of the AI rooms and builds the JSON they return. A
// request first goes through caller(), then roomsOf() yields the account's array inside the store,
// and the handlers change rooms in place through references into it. Both ways of sending text end
// in addExchange(), which appends a user turn and then an assistant turn and updates the counters.
// The POST route returns the answer at once, while the hub method acknowledges first and pushes
// the answer from a timer. References to a room hold only until its array grows or shrinks.
constexpr const char* kProvider = "Casoru Demo AI";
// Base64 of about half a minute of 16 kHz speech: longer recordings are
// answered but not kept in the store.
constexpr qsizetype kMaxKeptAudio = 1024 * 1024;

// Converts to UTC before formatting, so stored times end in "Z" and compare in time order as plain
// text.
std::string iso(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

// Stands in for a token count: pieces between spaces, with runs of spaces counted once and empty
// text giving 0. "What can you do for my home?" counts as 7.
qint64 wordsOf(const QString& text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
}

// Only turns with named set carry "providerName"; a user turn lacks the key altogether instead of
// holding null.
Json turn(const char* role, const QString& text, const QDateTime& at, bool named)
{
    Json m{{"role", role}, {"message", text.toStdString()}, {"createdDate", iso(at)}};
    if (named)
        m["providerName"] = kProvider;
    return m;
}

QString cannedAnswer(const QString& question)
{
    // The two-argument arg() fills both places in one pass, so a "%1" typed in the question stays
    // as it is. The quote is cut to 80 characters, which keeps the answer short for a long
    // message.
    return QStringLiteral("This is %1 on the local demo backend, so no real model read your message "
                          "(\u201c%2\u201d). Against the real service the assistant answers here.")
        .arg(QString::fromLatin1(kProvider), question.left(80));
}

// The plain counters describe the last exchange, the "whole" ones the sum over the room. The sums
// are read with get() before they are written, so they must already be numbers; newRoom() starts
// them at 0. The seeded room ends with 7 sent and 32 received in both pairs.
void countTokens(Json& room, qint64 sent, qint64 received)
{
    room["sentTokenCount"] = sent;
    room["receivedTokenCount"] = received;
    room["wholeSentTokenCount"] = room["wholeSentTokenCount"].get<qint64>() + sent;
    room["wholeReceivedTokenCount"] = room["wholeReceivedTokenCount"].get<qint64>() + received;
}

}  // namespace

void addExchange(Json& room, const QString& question, const QDateTime& at)
{
    const QString answer = cannedAnswer(question);
    // The assistant turn must go in last: the send route and the hub timer take messages.back() as
    // the answer. Its time is 400 ms later, so ordering by date keeps the pair in order too.
    room["messages"].push_back(turn("user", question, at, false));
    room["messages"].push_back(turn("assistant", answer, at.addMSecs(400), true));
    countTokens(room, wordsOf(question), wordsOf(answer));
}

void addVoiceExchange(Json& room, const QString& userAudio, const QString& answerAudio, const QDateTime& at)
{
    Json mine = turn("user", QString(), at, false);
    // The limit counts Base64 characters, not decoded bytes. Above it the turn is still added,
    // only without "sendVoiceBase64", so a reader has to cope with the missing key.
    if (userAudio.size() <= kMaxKeptAudio)
        mine["sendVoiceBase64"] = userAudio.toStdString();
    Json answer = turn("assistant",
                       QStringLiteral("A spoken answer from %1: the local demo backend cannot hear, so it "
                                      "plays a chime.")
                           .arg(QString::fromLatin1(kProvider)),
                       at.addMSecs(400), true);
    answer["receivedVoiceBase64"] = answerAudio.toStdString();
    room["messages"].push_back(std::move(mine));
    room["messages"].push_back(std::move(answer));
    // Speech counts as no tokens: the last-exchange counters go back to 0 and the room's sums stay
    // as they were.
    countTokens(room, 0, 0);
}

Json newRoom(const QString& userId, const QDateTime& at)
{
    // The id is written without braces because it is also used as the last part of the room's
    // path. The four counters have to be present from the start for countTokens().
    return Json{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                {"userId", userId.toStdString()},
                {"server", "casoru-cloud"},
                {"model", "casoru-demo"},
                {"createdDate", iso(at)},
                {"messages", Json::array()},
                {"sentTokenCount", 0},
                {"wholeSentTokenCount", 0},
                {"receivedTokenCount", 0},
                {"wholeReceivedTokenCount", 0}};
}

// Returns a reference into the store, so a change made through it is a change to the stored rooms.
// The entry is created on the first call for a user and is there from then on.
Json& roomsOf(DevServer& dev, const QString& userId)
{
    Json& all = dev.store().areas["chatRooms"];
    if (!all.is_object())
        all = Json::object();
    const std::string key = userId.toStdString();
    // The test is for the key, not for an empty list. A demo account that deletes its last room
    // keeps an empty array and does not get the first room again.
    if (!all.contains(key)) {
        Json list = Json::array();
        if (userId == dev.store().demoUserId) {
            const QDateTime at = dev.store().now().addSecs(-3600);
            Json room = newRoom(userId, at);
            addExchange(room, QStringLiteral("What can you do for my home?"), at);
            list.push_back(std::move(room));
        }
        all[key] = list;
    }
    return all[key];
}

// The pointer leads into the array itself and is null when no room has the id. Adding or erasing a
// room can leave it dangling, so look the room up again after such a change.
Json* findRoom(Json& rooms, const QString& id)
{
    for (Json& room : rooms) {
        if (room.value("id", std::string()) == id.toStdString())
            return &room;
    }
    return nullptr;
}

}  // namespace ai_rooms

namespace chat_room_routes {

using ai_rooms::addExchange;
using ai_rooms::findRoom;
using ai_rooms::newRoom;
using ai_rooms::roomsOf;
using casoru::testing::RecordedRequest;
using Hub = casoru::testing::FakeSignalRHub;

// The constant of the same name above is local to ai_rooms, so this namespace needs its own. Keep
// the two equal: one is stored in the turns as "providerName", the other is returned as
// "resolvedProviderName".
constexpr const char* kProvider = "Casoru Demo AI";
// Used by the POST route and by the hub, after trimming. The hub's error text spells out 4000, so
// change both together.
constexpr qsizetype kMaxMessage = 4000;
// The hub's answer follows the turn a moment later, as a model's would.
constexpr int kHubAnswerMs = 900;

// The caller, when it asks about its own account (or names none).
std::optional<QString> caller(DevServer& dev, const RecordedRequest& r)
{
    const std::optional<QString> user = dev.authorizedUser(r);
    if (!user)
        return std::nullopt;
    // A "userId" naming another account gives the same empty result as a missing sign-in, and the
    // routes answer both as unauthorized.
    const QString asked = queryText(r, QStringLiteral("userId"));
    if (!asked.isEmpty() && asked != *user)
        return std::nullopt;
    return user;
}

QString roomIdOf(const RecordedRequest& r)
{
    static const QString prefix = QStringLiteral("/ChatRoom/");
    return r.path.mid(prefix.size());
}

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    casoru::testing::FakeBackend& backend = dev.backend();

    backend.route("GET", "/ChatRoom/getByUserId", [&dev](const RecordedRequest& r) {
        const auto user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        return DevServer::ok(roomsOf(dev, *user));
    });

    backend.route("GET", "/ChatRoom/latest", [&dev](const RecordedRequest& r) {
        const auto user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        // A copy on purpose: reversing the reference would turn round the stored order. New rooms
        // are appended, so the reversed copy starts with the newest.
        Json rooms = roomsOf(dev, *user);
        std::reverse(rooms.begin(), rooms.end());
        // The page runs from "from" up to but not including "to", counted from the newest room: 0
        // and 2 give the two newest. Missing or non-numeric values become 0 and a "to" below
        // "from" is raised to it, so both cases can yield an empty page but no error.
        const int from = std::max(0, queryText(r, QStringLiteral("from")).toInt());
        const int to = std::max(from, queryText(r, QStringLiteral("to")).toInt());
        Json page = Json::array();
        for (int i = from; i < to && i < int(rooms.size()); ++i)
            page.push_back(rooms[i]);
        return DevServer::ok(page);
    });

    backend.route("POST", "/ChatRoom/sendMessage", [&dev](const RecordedRequest& r) {
        const auto user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        const QString message = bodyText(r, "message").trimmed();
        if (message.isEmpty())
            return DevServer::fail(400, QStringLiteral("A message is required"));
        if (message.size() > kMaxMessage)
            return DevServer::fail(400, QStringLiteral("The message is too long"));
        Json& rooms = roomsOf(dev, *user);
        const QString roomId = queryText(r, QStringLiteral("chatRoomId"));
        Json* room = nullptr;
        if (roomId.isEmpty()) {
            // The pointer is taken after push_back(), since growing the array may move its rooms.
            rooms.push_back(newRoom(*user, dev.store().now()));
            room = &rooms.back();
        } else {
            room = findRoom(rooms, roomId);
            if (!room)
                return DevServer::fail(404, QStringLiteral("Chat room not found"));
        }
        addExchange(*room, message, dev.store().now());
        dev.log(QStringLiteral("[devserver] AI room %1: canned answer")
                    .arg(QString::fromStdString(room->value("id", std::string()))));
        // The room id and the answer also at the top, where a one-shot
        // asker (the hands-free voice sheet) reads them.
        const Json& answer = room->at("messages").back();
        return DevServer::ok(Json{{"chatRoom", *room},
                                  {"chatRoomId", room->value("id", std::string())},
                                  {"message", answer.value("message", std::string())},
                                  {"resolvedProviderName", kProvider},
                                  {"usedFallback", false}});
    });

    backend.route("GET", "/ChatRoom/*", [&dev](const RecordedRequest& r) {
        const auto user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        const Json* room = findRoom(roomsOf(dev, *user), roomIdOf(r));
        if (!room)
            return DevServer::fail(404, QStringLiteral("Chat room not found"));
        return DevServer::ok(*room);
    });

    backend.route("DELETE", "/ChatRoom/*", [&dev](const RecordedRequest& r) {
        const auto user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        Json& rooms = roomsOf(dev, *user);
        const std::string id = roomIdOf(r).toStdString();
        for (auto it = rooms.begin(); it != rooms.end(); ++it) {
            if (it->value("id", std::string()) == id) {
                // erase() invalidates the iterator, so the handler returns straight away instead
                // of going on with the loop.
                rooms.erase(it);
                return DevServer::ok(true);
            }
        }
        return DevServer::fail(404, QStringLiteral("Chat room not found"));
    });

    // The AI chat-room hub: a turn of an open room ("SendMessage" with
    // {"message", "chatRoomId"}) is answered as "ReceiveMessage" carrying
    // the whole room; the active room is only acknowledged.
    Hub& ai = dev.hub(QString::fromLatin1(ai_rooms::kHubPath));
    ai.onInvoke("SendMessage", [&dev](const Hub::Invocation& inv) {
        const QString sender = dm::callerOn(dev, ai_rooms::kHubPath, inv);
        if (sender.isEmpty())
            return Hub::Reply::fail(QStringLiteral("Unauthorized"));
        // A missing or empty argument list becomes a null value, which the object test below turns
        // into a failure reply.
        const Json arg = inv.arguments.is_array() && !inv.arguments.empty() ? inv.arguments.front() : Json();
        if (!arg.is_object())
            return Hub::Reply::fail(QStringLiteral("A message is required"));
        const QString message = QString::fromStdString(arg.value("message", std::string())).trimmed();
        const QString roomId = QString::fromStdString(arg.value("chatRoomId", std::string())).trimmed();
        if (message.isEmpty() || message.size() > kMaxMessage)
            return Hub::Reply::fail(QStringLiteral("A message of at most 4000 characters is required"));
        // Unlike the POST route, the hub opens no new room: an empty or unknown id fails.
        Json* room = findRoom(roomsOf(dev, sender), roomId);
        if (!room)
            return Hub::Reply::fail(QStringLiteral("Chat room not found"));
        addExchange(*room, message, dev.store().now());
        dev.log(QStringLiteral("[devserver] AI room %1: canned answer over the hub").arg(roomId));
        // The timer captures the ids by value and finds the room again, because the room may be
        // deleted or moved within the 900 ms. With dev as context object, the timer does not fire
        // once dev is destroyed.
        QTimer::singleShot(kHubAnswerMs, &dev, [&dev, sender, roomId] {
            Json* r = findRoom(roomsOf(dev, sender), roomId);
            if (!r)
                return;
            const Json& answer = r->at("messages").back();
            dm::toUser(dev, ai_rooms::kHubPath, sender, QStringLiteral("ReceiveMessage"),
                       Json{{"chatRoomId", roomId.toStdString()},
                            {"message", answer.value("message", std::string())},
                            {"chatRoom", *r},
                            {"resolvedProviderName", kProvider}});
        });
        // Sent before the answer exists; the text follows separately as "ReceiveMessage".
        return Hub::Reply::none();
    });
    for (const char* method : {"SetActiveChatRoom", "ClearActiveChatRoom"})
        ai.onInvoke(QString::fromLatin1(method), [](const Hub::Invocation&) { return Hub::Reply::none(); });
});

}  // namespace chat_room_routes
}  // namespace casoru::devserver
