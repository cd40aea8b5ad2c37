#pragma once
// The first voice message of a new AI chat: POST "/VoiceChat/processJson"
// with the recording, which the backend answers by opening a room that holds
// the voice turn. Later voice messages of a room go over the chat-room hub.
//
//   const QString roomId = co_await VoiceChatApi::processJson(userId, wavBase64);
//   ChatRoom room = co_await ChatService::getRoom(roomId);
//
// Fails with what ApiClient raises, and with VoiceChatError("Missing chat
// room ID") for an answer that names no room.

#include <QString>

#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace casoru {

class VoiceChatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class VoiceChatApi {
public:
    static constexpr const char* kPath = "/VoiceChat/processJson";

    // The id of the room the backend opened; never empty.
    static QCoro::Task<QString> processJson(QString userId, QString audioBase64);
};

}  // namespace casoru
