#include "app/features/ai_chat/data/voice_chat_api.h"

#include "app/shared/services/api_client.h"
#include "app/shared/utils/json_read.h"

namespace casoru {

QString VoiceChatApi::roomIdOf(const nlohmann::ordered_json& data)
{
    if (!data.is_object())
        return {};
    for (const char* key : {"chatRoomId", "ChatRoomId"}) {
        const auto it = data.find(key);
        if (it == data.end() || it->is_null())
            continue;
        // An object or a list is no id.
        if (it->is_structured())
            return {};
        return jsonread::asString(*it).value_or(QString()).trimmed();
    }
    return {};
}

QCoro::Task<QString> VoiceChatApi::processJson(QString userId, QString audioBase64)
{
    ApiRequestOptions options;
    options.method = QStringLiteral("POST");
    options.query = {{QStringLiteral("userId"), userId}};
    options.body = Json{{"audioBase64", audioBase64.toStdString()}, {"remember", false}, {"chatRoomId", ""}};
    const ApiResponse answer = co_await ApiClient::request(QString::fromLatin1(kPath), std::move(options));
    const QString roomId = roomIdOf(answer.dataOrEmpty());
    if (roomId.isEmpty())
        throw VoiceChatError("Missing chat room ID");
    co_return roomId;
}

}  // namespace casoru
