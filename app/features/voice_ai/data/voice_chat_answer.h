#pragma once
// What the account's cloud chat answers to one question of the hands-free
// voice sheet: the room the exchange landed in and the text to speak.
//
//   const VoiceChatAnswer a = readVoiceChatAnswer(data);   // the answer's data map
//   if (a.roomId) held = *a.roomId;
//   speak(a.reply.value_or(kNoReply));

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace casoru {

struct VoiceChatAnswer {
    std::optional<QString> roomId;  // as the answer names it; none when it names none
    std::optional<QString> reply;   // untrimmed, never blank; none without a usable one
};

// Reads "chatRoomId"/"ChatRoomId", then the reply from "message"/"Message",
// else from the last message of "chatRoom"/"ChatRoom" ("receivedMessage" or
// "ReceivedMessage"). Values that are not text are taken in their JSON form.
// Anything other than an object reads as nothing.
VoiceChatAnswer readVoiceChatAnswer(const nlohmann::ordered_json& data);

}  // namespace casoru
