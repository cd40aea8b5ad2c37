#include "app/features/ai_chat/data/voice_chat_api.h"

#include "app/features/voice_ai/data/voice_chat_answer.h"
#include "app/shared/services/api_client.h"

namespace casoru {

QCoro::Task<QString> VoiceChatApi::processJson(QString userId, QString audioBase64)
{
    ApiRequestOptions options;
    options.method = QStringLiteral("POST");
    options.query = {{QStringLiteral("userId"), userId}};
    options.body = Json{{"audioBase64", audioBase64.toStdString()}, {"remember", false}, {"chatRoomId", ""}};
    const ApiResponse answer = co_await ApiClient::request(QString::fromLatin1(kPath), std::move(options));
    // The room id as the voice sheet reads it: "chatRoomId", else "ChatRoomId", in text form.
    const QString roomId = readVoiceChatAnswer(answer.dataOrEmpty()).roomId.value_or(QString()).trimmed();
    if (roomId.isEmpty())
        throw VoiceChatError("Missing chat room ID");
    co_return roomId;
}

}  // namespace casoru
