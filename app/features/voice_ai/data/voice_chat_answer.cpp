/*
 * Reads a chat answer whose keys and value types vary, trying the direct reply first and the
 * room's last message second. A part that is missing or of another shape leaves its field empty.
 */
#include "app/features/voice_ai/data/voice_chat_answer.h"

#include "app/shared/utils/json_read.h"

namespace casoru {

namespace {

// Ids and replies may arrive as numbers or other values; they are used in
// the form the backend wrote them.
QString voiceChatTextForm(const Json& value)
{
    // A string comes out without its quotes; a number such as 42 is dumped as "42".
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

std::optional<QString> voiceChatUsable(const Json* value)
{
    if (!value)
        return std::nullopt;
    QString text = voiceChatTextForm(*value);
    // Blankness is judged on a trimmed copy, and the text itself goes back with its blanks.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> voiceChatRoomReply(const Json& data)
{
    using jsonread::firstPresent;
    const Json* room = firstPresent(data, {"chatRoom", "ChatRoom"});
    if (!room || !room->is_object())
        return std::nullopt;
    const Json* messages = firstPresent(*room, {"messages", "Messages"});
    // The emptiness test must come before back(), which is undefined on an empty array.
    if (!messages || !messages->is_array() || messages->empty() || !messages->back().is_object())
        return std::nullopt;
    return voiceChatUsable(firstPresent(messages->back(), {"receivedMessage", "ReceivedMessage"}));
}

}  // namespace

VoiceChatAnswer readVoiceChatAnswer(const Json& data)
{
    VoiceChatAnswer answer;
    if (!data.is_object())
        return answer;
    if (const Json* id = jsonread::firstPresent(data, {"chatRoomId", "ChatRoomId"}))
        answer.roomId = voiceChatTextForm(*id);
    answer.reply = voiceChatUsable(jsonread::firstPresent(data, {"message", "Message"}));
    if (!answer.reply)
        answer.reply = voiceChatRoomReply(data);
    return answer;
}

}  // namespace casoru
