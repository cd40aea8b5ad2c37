#pragma once
// An AI chat room as the backend keeps it: the user's turns and the
// assistant's answers, the AI server and model it uses and the tokens spent.
// The readers take a room in both layouts the backend has used:
//
//   - the role form, one entry per message:
//       {"role": "user", "message": "hi", "createdDate": "2024-05-01T10:00:00Z"}
//   - the older pair form, one entry per exchange:
//       {"sendMessage": "hi", "receivedMessage": "hello", "createdDate": ...}
//     which gives a user message and an assistant message with the same time.
//
//   ChatRoom room = ChatRoom::fromMap(json);   // ChatRoomTypeError for a bad counter
//   for (const ChatMessage& m : room.messages) ...
//
// Keys are read camelCase first, then PascalCase; a key holding null counts
// as absent. Times are ISO-8601 text (no zone: UTC); a missing or unreadable
// time is the clock's present.

#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

namespace casoru {

// A room field of the wrong JSON type (a token counter given as a fraction or
// as text): the answer is not a room this client can read.
class ChatRoomTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ChatMessage {
    using Json = nlohmann::ordered_json;

    QString role;  // lower case: "user" or "assistant"
    QString text;
    std::optional<QString> voice;  // the audio as Base64
    // A voice turn recorded here during the session (its text is the
    // transcript); never set for messages read from the server.
    bool isVoice = false;
    QDateTime createdDate;
    // For an assistant message: the AI provider that actually answered.
    std::optional<QString> resolvedProviderName;

    // One message in the role form.
    static ChatMessage fromMap(const Json& map);
    // "resolvedProviderName", "providerName", "resolvedProvider" (each also
    // PascalCase): the first present one; none when it is empty.
    static std::optional<QString> providerNameFromMap(const Json& map);

    // role "_" text "_" time in ms: two messages with the same key are one.
    QString dedupKey() const;
    bool operator==(const ChatMessage&) const = default;
};

struct ChatRoom {
    using Json = nlohmann::ordered_json;

    QString id;
    QString server;  // the AI server or provider the room uses
    QString model;
    QDateTime createdDate;
    QList<ChatMessage> messages;  // the server's order, duplicates dropped
    qint64 sentTokenCount = 0;
    qint64 wholeSentTokenCount = 0;
    qint64 receivedTokenCount = 0;
    qint64 wholeReceivedTokenCount = 0;

    // Fails with ChatRoomTypeError when a token counter is present but not
    // an integer.
    static ChatRoom fromMap(const Json& map);
};

// The answer of a send: the room after it, and who answered.
struct ChatSendResult {
    ChatRoom chatRoom;
    std::optional<QString> resolvedProviderName;
    // The backend answered with a fallback provider instead of the configured one.
    bool usedFallback = false;
};

}  // namespace casoru
