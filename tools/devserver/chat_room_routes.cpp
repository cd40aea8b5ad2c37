// The AI chat rooms of an account ("/ChatRoom/..."): list, latest, one room,
// delete, and a send that the local backend answers itself with a canned
// assistant turn naming the provider that "answered". A new demo account
// starts with one room.
#include <QUuid>

#include <algorithm>

#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace chat_room_routes {

using casoru::testing::RecordedRequest;

constexpr const char* kProvider = "Casoru Demo AI";
constexpr qsizetype kMaxMessage = 4000;

std::string iso(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

qint64 wordsOf(const QString& text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
}

Json turn(const char* role, const QString& text, const QDateTime& at, bool named)
{
    Json m{{"role", role}, {"message", text.toStdString()}, {"createdDate", iso(at)}};
    if (named)
        m["providerName"] = kProvider;
    return m;
}

QString cannedAnswer(const QString& question)
{
    return QStringLiteral("This is %1 on the local demo backend, so no real model read your message "
                          "(\u201c%2\u201d). Against the real service the assistant answers here.")
        .arg(QString::fromLatin1(kProvider), question.left(80));
}

// Appends one exchange and counts its tokens (a word is a token here).
void addExchange(Json& room, const QString& question, const QDateTime& at)
{
    const QString answer = cannedAnswer(question);
    room["messages"].push_back(turn("user", question, at, false));
    room["messages"].push_back(turn("assistant", answer, at.addMSecs(400), true));
    room["sentTokenCount"] = wordsOf(question);
    room["receivedTokenCount"] = wordsOf(answer);
    room["wholeSentTokenCount"] = room["wholeSentTokenCount"].get<qint64>() + wordsOf(question);
    room["wholeReceivedTokenCount"] = room["wholeReceivedTokenCount"].get<qint64>() + wordsOf(answer);
}

Json newRoom(const QString& userId, const QDateTime& at)
{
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

// The caller's rooms, oldest first; the demo account gets one to start with.
Json& roomsOf(DevServer& dev, const QString& userId)
{
    Json& all = dev.store().areas["chatRooms"];
    if (!all.is_object())
        all = Json::object();
    const std::string key = userId.toStdString();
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

// The caller, when it asks about its own account (or names none).
std::optional<QString> caller(DevServer& dev, const RecordedRequest& r)
{
    const std::optional<QString> user = dev.authorizedUser(r);
    if (!user)
        return std::nullopt;
    const QString asked = queryText(r, QStringLiteral("userId"));
    if (!asked.isEmpty() && asked != *user)
        return std::nullopt;
    return user;
}

Json* findRoom(Json& rooms, const QString& id)
{
    for (Json& room : rooms) {
        if (room.value("id", std::string()) == id.toStdString())
            return &room;
    }
    return nullptr;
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
        Json rooms = roomsOf(dev, *user);
        std::reverse(rooms.begin(), rooms.end());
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
                rooms.erase(it);
                return DevServer::ok(true);
            }
        }
        return DevServer::fail(404, QStringLiteral("Chat room not found"));
    });
});

}  // namespace chat_room_routes
}  // namespace casoru::devserver
