/*
 * Turns a room's JSON into a ChatRoom whose messages form one flat list, whichever layout each
 * entry uses. ChatRoom::fromMap picks the reader entry by entry, so one room may mix both layouts,
 * and then drops repeats by their dedupKey. Texts and times are read leniently, with empty text or
 * the present filling the gaps, while the token counters are strict and throw. No state is kept
 * between calls.
 */
#include "app/features/messages/data/chat_room.h"

#include <QSet>

#include "app/core/clock.h"
#include "app/shared/utils/json_read.h"

namespace casoru {
namespace {

using jsonread::firstPresent;

using Json = nlohmann::ordered_json;

// The first of keys that is present with a non-null value.
// A value in its text form: text as it is, numbers and flags written out.
QString asText(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    if (const std::optional<QString> scalar = jsonread::asString(value))
        return *scalar;
    // Whatever asString cannot convert is kept as its JSON source instead of being lost.
    return QString::fromStdString(value.dump());
}

// None means that no key holds a value; a key holding "" gives an empty text, and callers rely on
// that difference.
std::optional<QString> textOrNone(const Json& map, jsonread::Names keys)
{
    const Json* v = firstPresent(map, keys);
    if (!v)
        return std::nullopt;
    return asText(*v);
}

QString textOrEmpty(const Json& map, jsonread::Names keys)
{
    return textOrNone(map, keys).value_or(QString());
}

QDateTime timeOf(const Json& map)
{
    const Json* v = firstPresent(map, {"createdDate", "CreatedDate"});
    if (v && v->is_string()) {
        if (const std::optional<QDateTime> t = parseIsoTime(QString::fromStdString(v->get<std::string>())))
            return *t;
    }
    // An entry without a readable time is stamped at the moment of reading, so loading the same
    // room again gives it another time and another dedupKey.
    return Clock::instance().now();
}

// A non-empty text under the first present of keys.
std::optional<QString> nonEmptyText(const Json& map, jsonread::Names keys)
{
    const Json* v = firstPresent(map, keys);
    if (!v || !v->is_string())
        return std::nullopt;
    QString text = QString::fromStdString(v->get<std::string>());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

qint64 counterOf(const Json& map, const char* camel, const char* pascal)
{
    const Json* v = firstPresent(map, {camel, pascal});
    if (!v)
        return 0;
    if (!v->is_number_integer())
        throw ChatRoomTypeError(std::string("chat room field ") + camel + " is not an integer: " + v->dump());
    return v->get<qint64>();
}

// Only the key's presence matters, so {"role": null} is still read in the role form and gets an
// empty role.
bool hasRoleKey(const Json& map)
{
    return map.contains("role") || map.contains("Role");
}

// One exchange of the pair form: the user's turn, then the answer.
void appendExchange(const Json& exchange, QList<ChatMessage>& out)
{
    const QDateTime time = timeOf(exchange);
    const std::optional<QString> sent = textOrNone(exchange, {"sendMessage", "SendMessage"});
    const std::optional<QString> sentVoice = textOrNone(exchange, {"sendVoiceBase64", "SendVoiceBase64"});
    const std::optional<QString> received = textOrNone(exchange, {"receivedMessage", "ReceivedMessage"});
    const std::optional<QString> receivedVoice = textOrNone(exchange, {"receivedVoiceBase64", "ReceivedVoiceBase64"});
    // An empty text counts like a missing one, so {"sendMessage": "hi", "receivedMessage": ""}
    // gives the user message alone, with no blank answer after it.
    const auto filled = [](const std::optional<QString>& v) { return v && !v->isEmpty(); };

    // Either part is enough: a turn with audio but no text becomes a message with empty text and
    // its voice set.
    if (filled(sent) || filled(sentVoice)) {
        ChatMessage m;
        m.role = QStringLiteral("user");
        m.text = sent.value_or(QString());
        if (filled(sentVoice))
            m.voice = sentVoice;
        m.createdDate = time;
        out.append(std::move(m));
    }
    if (filled(received) || filled(receivedVoice)) {
        ChatMessage m;
        m.role = QStringLiteral("assistant");
        m.text = received.value_or(QString());
        if (filled(receivedVoice))
            m.voice = receivedVoice;
        m.createdDate = time;
        m.resolvedProviderName = ChatMessage::providerNameFromMap(exchange);
        out.append(std::move(m));
    }
}

}  // namespace

std::optional<QString> ChatMessage::providerNameFromMap(const Json& map)
{
    std::optional<QString> name = textOrNone(map,
                                             {"resolvedProviderName", "ResolvedProviderName", "providerName",
                                              "ProviderName", "resolvedProvider", "ResolvedProvider"});
    // The search has already stopped at the first non-null key, so an empty "resolvedProviderName"
    // gives none even when "providerName" holds a name.
    if (name && name->isEmpty())
        return std::nullopt;
    return name;
}

ChatMessage ChatMessage::fromMap(const Json& map)
{
    ChatMessage m;
    // Lower case is what the later comparisons with "assistant" expect, so "Assistant" from the
    // backend matches too.
    m.role = textOrEmpty(map, {"role", "Role"}).toLower();
    m.text =
        textOrEmpty(map, {"sendMessage", "SendMessage", "receivedMessage", "ReceivedMessage", "message", "Message"});
    m.createdDate = timeOf(map);
    // An empty recording counts as none here, which lets the sent audio be tried next.
    m.voice = nonEmptyText(map, {"receivedVoiceBase64", "ReceivedVoiceBase64"});
    if (!m.voice)
        m.voice = nonEmptyText(map, {"sendVoiceBase64", "SendVoiceBase64"});
    if (m.role == QLatin1String("assistant"))
        m.resolvedProviderName = providerNameFromMap(map);
    return m;
}

QString ChatMessage::dedupKey() const
{
    // For example "user_hi_1714557600000" for "hi" sent at 2024-05-01T10:00:00Z. The role keeps
    // both halves of an exchange apart when they share text and time.
    return role + QLatin1Char('_') + text + QLatin1Char('_') + QString::number(createdDate.toMSecsSinceEpoch());
}

ChatRoom ChatRoom::fromMap(const Json& map)
{
    ChatRoom room;
    QList<ChatMessage> read;
    const Json* list = firstPresent(map, {"messages", "Messages"});
    if (list && list->is_array()) {
        for (const Json& entry : *list) {
            if (!entry.is_object())
                continue;
            if (hasRoleKey(entry))
                read.append(ChatMessage::fromMap(entry));
            else
                appendExchange(entry, read);
        }
    }
    QSet<QString> seen;
    for (ChatMessage& m : read) {
        // The key has to be built before the message is moved into the room, since the move may
        // leave its role and text empty. The first of several equal messages stays, in its
        // original place.
        const QString key = m.dedupKey();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        room.messages.append(std::move(m));
    }

    room.id = textOrEmpty(map, {"id", "Id"});
    room.server = textOrEmpty(map, {"server", "Server"});
    room.model = textOrEmpty(map, {"model", "Model"});
    room.createdDate = timeOf(map);
    // A bad counter throws here and the whole room is lost to the caller, including the messages
    // already read.
    room.sentTokenCount = counterOf(map, "sentTokenCount", "SentTokenCount");
    room.wholeSentTokenCount = counterOf(map, "wholeSentTokenCount", "WholeSentTokenCount");
    room.receivedTokenCount = counterOf(map, "receivedTokenCount", "ReceivedTokenCount");
    room.wholeReceivedTokenCount = counterOf(map, "wholeReceivedTokenCount", "WholeReceivedTokenCount");
    return room;
}

}  // namespace casoru
