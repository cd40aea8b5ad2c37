#pragma once
// The backend's AI chat rooms ("/ChatRoom/..."): list a user's rooms, load
// one, delete one, and send a user turn, which the backend answers with the
// whole updated room. Every call is one authenticated request of ApiClient
// and fails with what it raises (ApiException, SessionExpiredException).
//
//   ChatSendResult r = co_await ChatService::sendMessageMeta("Hello", userId);       // a new room
//   ChatRoom room = co_await ChatService::sendMessage("And then?", userId, r.chatRoom.id);
//
// A room id travels as one percent-encoded path segment, so "a/b" still
// addresses its own room; an id that would address another path (empty,
// "." or "..") fails with ApiException(400) before any request.

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <stdexcept>

#include "app/features/messages/data/chat_room.h"

namespace casoru {

// A send answered without a room object; what() is "Unexpected response payload".
class UnexpectedChatResponse : public std::runtime_error {
public:
    UnexpectedChatResponse() : std::runtime_error("Unexpected response payload") {}
};

class ChatService {
public:
    // GET "/ChatRoom/getByUserId".
    static QCoro::Task<QList<ChatRoom>> listRooms(QString userId);
    // GET "/ChatRoom/latest": the newest 100.
    static QCoro::Task<QList<ChatRoom>> listLatest(QString userId);
    static QCoro::Task<ChatRoom> getRoom(QString roomId);
    // True once the backend deleted it.
    static QCoro::Task<bool> deleteRoom(QString roomId, QString userId);
    // POST "/ChatRoom/sendMessage"; without a room id the backend opens a new
    // room, whose id the answer carries. When the answer names the provider
    // that answered, the room's last assistant message gets that name unless
    // it already has one.
    // A `contact` travels as its own field of the body beside the message, so
    // a name the caller chose never becomes part of what the assistant reads
    // as the user's words.
    static QCoro::Task<ChatSendResult> sendMessageMeta(QString message, QString userId, QString chatRoomId = {},
                                                       QString contact = {});
    static QCoro::Task<ChatRoom> sendMessage(QString message, QString userId, QString chatRoomId = {});

    // The rooms of a list answer's data: its "value" list; every object is a
    // room, anything else is skipped.
    static QList<ChatRoom> roomsFrom(const ChatRoom::Json& data);
    // The path of one room; empty for an id that would address another path.
    static QString roomPath(const QString& roomId);
};

}  // namespace casoru
