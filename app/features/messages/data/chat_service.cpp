/*
 * Builds the chat room requests, awaits ApiClient and turns the answers into ChatRoom values. The
 * list calls share roomsFrom, the calls on a single room get their path through roomPathOrThrow,
 * and sendMessage is sendMessageMeta reduced to its room. The class holds no state, so calls do
 * not depend on each other; a follow-up turn is tied to its room only by the id the caller passes.
 */
#include "app/features/messages/data/chat_service.h"

#include "app/shared/services/api_client.h"
#include "app/shared/utils/json_read.h"
#include "app/shared/utils/url_builder.h"

namespace casoru {
namespace {

using jsonread::firstPresent;

using Json = ChatRoom::Json;

// The REST client wraps a data value that is not an object as {"value": v};
// such an answer holds no room.
bool isObjectAnswer(const std::optional<Json>& data)
{
    // The size test matters: {"value": 5} is refused, while an object that has "value" beside
    // other keys passes. An empty object passes too and is read as a room without id or messages.
    return data && data->is_object() && !(data->size() == 1 && data->contains("value"));
}

// Used inside coroutines, so the exception reaches whoever awaits the task.
QString roomPathOrThrow(const QString& roomId)
{
    const QString path = ChatService::roomPath(roomId);
    if (path.isEmpty())
        throw ApiException(400, QStringLiteral("Invalid chat room id"));
    return path;
}

}  // namespace

QString ChatService::roomPath(const QString& roomId)
{
    // Percent-encoding leaves dots as they are, so "." and ".." would still act as path steps and
    // have to be refused by name.
    if (roomId.isEmpty() || roomId == QLatin1String(".") || roomId == QLatin1String(".."))
        return {};
    return QStringLiteral("/ChatRoom/") + QString::fromLatin1(encodePathSegment(roomId));
}

QList<ChatRoom> ChatService::roomsFrom(const Json& data)
{
    QList<ChatRoom> rooms;
    const Json* list = &data;
    // A bare array is accepted as well as {"value": [...]}. An object without "value" is no list
    // and ends as an empty result, not an error.
    if (data.is_object()) {
        const auto it = data.find("value");
        if (it != data.end())
            list = &*it;
    }
    if (!list->is_array())
        return rooms;
    for (const Json& entry : *list) {
        // One room with a bad token counter throws ChatRoomTypeError out of the loop, so the whole
        // list fails rather than that entry alone.
        if (entry.is_object())
            rooms.append(ChatRoom::fromMap(entry));
    }
    return rooms;
}

// The id is taken by value, as in the other calls, because the coroutine can outlive the caller's
// own string.
QCoro::Task<QList<ChatRoom>> ChatService::listRooms(QString userId)
{
    ApiRequestOptions o;
    o.query = {{QStringLiteral("userId"), userId}};
    auto request = ApiClient::request(QStringLiteral("/ChatRoom/getByUserId"), o);
    const ApiResponse r = co_await request;
    co_return roomsFrom(r.dataOrEmpty());
}

QCoro::Task<QList<ChatRoom>> ChatService::listLatest(QString userId)
{
    ApiRequestOptions o;
    o.query = {{QStringLiteral("userId"), userId},
               {QStringLiteral("from"), QStringLiteral("0")},
               {QStringLiteral("to"), QStringLiteral("100")}};
    auto request = ApiClient::request(QStringLiteral("/ChatRoom/latest"), o);
    const ApiResponse r = co_await request;
    co_return roomsFrom(r.dataOrEmpty());
}

QCoro::Task<ChatRoom> ChatService::getRoom(QString roomId)
{
    const QString path = roomPathOrThrow(roomId);
    auto request = ApiClient::request(path);
    const ApiResponse r = co_await request;
    co_return ChatRoom::fromMap(r.dataOrEmpty());
}

QCoro::Task<bool> ChatService::deleteRoom(QString roomId, QString userId)
{
    const QString path = roomPathOrThrow(roomId);
    ApiRequestOptions o;
    o.method = QStringLiteral("DELETE");
    o.query = {{QStringLiteral("userId"), userId}};
    auto request = ApiClient::request(path, o);
    co_await request;
    // Reached only when the request did not throw; a failed deletion arrives as an exception,
    // never as false.
    co_return true;
}

QCoro::Task<ChatSendResult> ChatService::sendMessageMeta(QString message, QString userId, QString chatRoomId,
                                                         QString contact)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    // The user id goes even when empty, so the backend answers for nobody
    // rather than for a default account.
    o.query = {{QStringLiteral("userId"), userId}};
    if (!chatRoomId.isEmpty())
        o.query.push_back({QStringLiteral("chatRoomId"), chatRoomId});
    o.body = Json{{"message", message.toStdString()}};
    if (!contact.isEmpty())
        (*o.body)["contact"] = contact.toStdString();
    auto request = ApiClient::request(QStringLiteral("/ChatRoom/sendMessage"), o);
    const ApiResponse r = co_await request;
    if (!isObjectAnswer(r.data))
        throw UnexpectedChatResponse();
    // Refers into r, which lives in the coroutine until it returns; the answer is not copied.
    const Json& data = *r.data;

    ChatSendResult result;
    // A name that is not text is kept in its JSON form, so 7 becomes "7".
    if (const Json* name = firstPresent(data, {"resolvedProviderName", "ResolvedProviderName"}))
        result.resolvedProviderName =
            name->is_string() ? QString::fromStdString(name->get<std::string>()) : QString::fromStdString(name->dump());
    const Json* fallback = firstPresent(data, {"usedFallback", "UsedFallback"});
    // Only a JSON true counts; 1 or "true" leaves the flag false.
    result.usedFallback = fallback && fallback->is_boolean() && fallback->get<bool>();
    const Json* room = firstPresent(data, {"chatRoom", "ChatRoom"});
    // The room may be nested under "chatRoom" or be the answer object itself.
    result.chatRoom = ChatRoom::fromMap(room && room->is_object() ? *room : data);

    // Only the newest answer is the one this send produced.
    if (result.resolvedProviderName && !result.resolvedProviderName->isEmpty()) {
        // Walks back from the end to the last assistant message and stops there, named or not.
        // With user, assistant, user, assistant only index 3 can be changed. The signed index lets
        // an empty list start at -1 and skip the loop.
        for (qsizetype i = result.chatRoom.messages.size() - 1; i >= 0; --i) {
            ChatMessage& m = result.chatRoom.messages[i];
            if (m.role != QLatin1String("assistant"))
                continue;
            if (!m.resolvedProviderName)
                m.resolvedProviderName = result.resolvedProviderName;
            break;
        }
    }
    co_return result;
}

QCoro::Task<ChatRoom> ChatService::sendMessage(QString message, QString userId, QString chatRoomId)
{
    // No contact is passed, and the fallback flag is dropped; the provider name survives only on
    // the room's messages.
    auto send = sendMessageMeta(std::move(message), std::move(userId), std::move(chatRoomId));
    ChatSendResult result = co_await send;
    ChatRoom room = std::move(result.chatRoom);
    co_return room;
}

}  // namespace casoru
