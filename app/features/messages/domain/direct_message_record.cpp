/*
 * Converts message maps whose fields come under many spellings into one record shape, and
 * maintains the lists made of such records. normalizeMessagePayload is the centre: it gathers ids,
 * time, attachment, reply and reactions through the extract functions and the helpers above them.
 * The list functions recognise the same message by its dmMessageKey, and new messages go to the
 * front of a thread. MessageItemKeys remembers at which row a key was last placed and which
 * identifier leads to which key; it knows only records passed to ensure.
 */
#include "app/features/messages/domain/direct_message_record.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/features/messages/data/dm_message_merge.h"
#include "app/features/messages/data/dm_reactions.h"
#include "app/shared/models/chat_attachment.h"

namespace casoru::messages {
namespace {

using Json = DirectMessageRecord::Json;
using List = DirectMessageRecord::List;

// The pattern has no zone, so code that writes an instant must convert to UTC first and append the
// "Z" itself.
constexpr const char* kIsoMs = "yyyy-MM-ddTHH:mm:ss.zzz";

// The order of the keys is their priority, and an empty value does not stop the search: {"id": "",
// "messageId": "m7"} answers "m7".
QString firstNonEmptyText(const Json& payload, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const QString text = dmValueText(dmField(payload, key));
        if (!text.isEmpty())
            return text;
    }
    return {};
}

Json textOrNull(const Json* value)
{
    return value ? Json(dmValueText(value).toStdString()) : Json(nullptr);
}

// A value that is present is copied as it came, without conversion to a boolean; only a missing
// one becomes false.
Json flag(const Json& payload, const char* key)
{
    const Json* v = dmField(payload, key);
    return v ? *v : Json(false);
}

// The time a payload names, as the record writes it: a text with a zone
// designator stays an instant in UTC ("…Z"); numbers, texts without a zone
// and the present are local times without designator.
QString timestampText(const Json& payload)
{
    const Json* value =
        dmFirstField(payload, {"timestamp", "Timestamp", "createdDate", "CreatedDate", "sentAt", "SentAt"});
    // A payload without a time is stamped with the app clock's present.
    if (!value)
        return Clock::instance().now().toLocalTime().toString(QString::fromLatin1(kIsoMs));
    if (value->is_string()) {
        // A text with an offset is shifted to UTC: 10:00:00+02:00 is written as 08:00:00.000Z.
        // Text that does not parse, or names no zone, goes on to the local-time form below.
        const std::optional<QDateTime> parsed = dmParseIsoDateTime(dmValueText(value));
        if (parsed && parsed->timeSpec() != Qt::LocalTime)
            return parsed->toUTC().toString(QString::fromLatin1(kIsoMs)) + QLatin1Char('Z');
    }
    return dmMessageTimestamp(*value).toLocalTime().toString(QString::fromLatin1(kIsoMs));
}

// The attachment of a hub payload, without any local path the sender put in.
std::optional<ChatAttachment> attachmentOf(const Json& payload)
{
    const Json* value = dmFirstField(payload, {"attachment", "Attachment"});
    if (!value)
        return std::nullopt;
    // Thrown out through normalizeMessagePayload, so a malformed attachment yields no record at
    // all instead of one lacking its attachment.
    if (!value->is_object())
        throw DirectMessageTypeError("attachment is not a map");
    // Erasing works on a copy, which leaves the caller's payload as it was; erasing a key that is
    // absent does nothing.
    Json remote = *value;
    remote.erase("localPath");
    remote.erase("LocalPath");
    return ChatAttachment::fromMap(remote);
}

}  // namespace

QString DirectMessageRecord::extractMessageId(const Json& payload)
{
    return firstNonEmptyText(payload, {"id", "Id", "messageId", "MessageId", "messageID", "MessageID"});
}

QString DirectMessageRecord::extractUserId(const Json& payload)
{
    // "userId" stands in the recipient's list as well, so a payload naming just that one user
    // gives the same id for both roles.
    return firstNonEmptyText(
        payload, {"from", "From", "sender", "Sender", "reader", "Reader", "readerId", "ReaderId", "userId", "UserId"});
}

QString DirectMessageRecord::extractRecipientId(const Json& payload)
{
    return firstNonEmptyText(payload,
                             {"to", "To", "recipient", "Recipient", "recipientId", "RecipientId", "userId", "UserId",
                              "peerId", "PeerId", "otherUserId", "OtherUserId"});
}

// Picks the side of the conversation that is not the current user. If the payload holds only
// "userId": "u2" and the current user is "u1", sender and recipient both read "u2" and the answer
// is "u2".
QString DirectMessageRecord::extractOtherUserId(const Json& payload, const QString& currentUserId)
{
    const QString sender = extractUserId(payload);
    const QString recipient = extractRecipientId(payload);
    if (sender.isEmpty() && recipient.isEmpty())
        return {};
    if (!currentUserId.isEmpty()) {
        // An own message without a recipient answers an empty id here, not the user's own.
        if (sender == currentUserId)
            return recipient;
        if (recipient == currentUserId)
            return sender;
    }
    // When the current user is unknown or on neither side, the sender is preferred.
    return sender.isEmpty() ? recipient : sender;
}

QString DirectMessageRecord::findMessageTextById(const List& thread, const QString& id)
{
    if (id.isEmpty())
        return {};
    for (const Json& record : thread) {
        const QString recordId = firstNonEmptyText(record, {"id", "messageId"});
        if (recordId.isEmpty() || recordId != id)
            continue;
        // A matching record with blank text does not end the search, since a later record with the
        // same id may hold the text.
        const QString text = firstNonEmptyText(record, {"body", "text", "message"}).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// The text quoted in the reply itself comes first; the thread is searched only when the reply
// brings none, and if that fails too the answer is empty.
QString DirectMessageRecord::extractReplyText(const Json& reply, const QString& replyId, const List& thread)
{
    const QString text = dmValueText(dmFirstField(reply, {"text", "body", "message", "sendMessage"})).trimmed();
    if (!text.isEmpty())
        return text;
    return findMessageTextById(thread, replyId);
}

Json DirectMessageRecord::extractReplyPayload(const Json& payload, const List& thread)
{
    const Json* reply = dmFirstField(payload, {"reply", "replyTo"});
    if (!reply || !reply->is_object())
        return nullptr;
    // A reply must name its target: without an id the record gets a null reply, as if the message
    // answered nothing.
    const QString replyId = firstNonEmptyText(*reply, {"id", "replyToMessageId"});
    if (replyId.isEmpty())
        return nullptr;
    const Json* type = dmFirstField(*reply, {"type", "kind"});
    return Json{{"id", replyId.toStdString()},
                {"from", dmValueText(dmFirstField(*reply, {"from", "sender", "senderId"})).toStdString()},
                {"body", extractReplyText(*reply, replyId, thread).toStdString()},
                {"type", type ? dmValueText(type).toLower().toStdString() : std::string("text")}};
}

// Unlike extractReplyPayload this also accepts "replyId" and trims, so an id of blanks alone
// counts as missing.
QString DirectMessageRecord::extractReplyTargetId(const Json& reply)
{
    for (const char* key : {"id", "replyToMessageId", "replyId"}) {
        const QString text = dmValueText(dmField(reply, key)).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

qint64 DirectMessageRecord::parseInt(const Json& value)
{
    // Unsigned values are capped before the cast, because those above the signed maximum would
    // otherwise turn negative: 18446744073709551615 gives 9223372036854775807.
    if (value.is_number_integer())
        return value.is_number_unsigned()
            ? qint64(std::min<std::uint64_t>(value.get<std::uint64_t>(),
                                             std::uint64_t(std::numeric_limits<qint64>::max())))
            : qint64(value.get<std::int64_t>());
    if (value.is_number_float()) {
        // Fractions are cut towards zero, so -2.9 gives -2. The bound lies just under 2^63, since
        // converting a double outside the target's range, or a NaN, is undefined in C++.
        const double d = std::trunc(value.get<double>());
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            return 0;
        return qint64(d);
    }
    if (value.is_string()) {
        bool ok = false;
        // The whole trimmed text must be a decimal integer: " 42 " gives 42, while "4.2" and "12a"
        // give 0.
        const qint64 n = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok, 10);
        return ok ? n : 0;
    }
    return 0;
}

Json DirectMessageRecord::normalizeMessagePayload(const Json& payload, const List& thread)
{
    const QString body = dmValueText(dmFirstField(payload, {"body", "text"}));
    const Json* audio = dmFirstField(payload, {"audio", "voice", "voiceBase64", "audioBase64"});
    // An empty text is no audio, but a value of any other JSON type counts as audio.
    const bool hasAudio = audio && (!audio->is_string() || !audio->get<std::string>().empty());
    const Json* kind = dmFirstField(payload, {"kind", "type"});
    const std::optional<ChatAttachment> attachment = attachmentOf(payload);

    QString type;
    // What the payload carries outranks what it claims: audio makes it "voice" even beside an
    // attachment, an attachment overrules a kind of "text", and only then does the stated kind
    // apply, in lower case.
    if (hasAudio)
        type = QStringLiteral("voice");
    else if (attachment)
        type = QStringLiteral("attachment");
    else if (!kind)
        type = QStringLiteral("text");
    else
        type = dmValueText(kind).toLower();

    // Stored under both "id" and "messageId", so readers of either key find the same value; it is
    // empty when the payload names no id.
    const std::string id = extractMessageId(payload).toStdString();
    Json record = Json::object();
    record["id"] = id;
    record["from"] = extractUserId(payload).toStdString();
    record["to"] = extractRecipientId(payload).toStdString();
    record["body"] = body.toStdString();
    record["audio"] = audio ? *audio : Json(nullptr);
    record["type"] = type.toStdString();
    record["timestamp"] = timestampText(payload).toStdString();
    for (const char* key : {"isDelivered", "isRead", "isEdited", "isDeleted"})
        record[key] = flag(payload, key);
    record["reply"] = extractReplyPayload(payload, thread);
    record["messageId"] = id;
    // Without an attachment the key is left out altogether, whereas a missing "audio" or "reply"
    // is stored as null.
    if (attachment)
        record["attachment"] = attachment->toMap();
    const Json* reactions = dmFirstField(payload, {"reactions", "Reactions"});
    record["reactions"] = dmParseReactions(reactions ? *reactions : Json(nullptr));
    // Either spelling being true is enough; a false "isPinned" does not overrule a true
    // "IsPinned".
    record["isPinned"] = isTrue(payload, "isPinned") || isTrue(payload, "IsPinned");
    record["pinnedAt"] = textOrNull(dmFirstField(payload, {"pinnedAt", "PinnedAt"}));
    record["pinnedByUserId"] = textOrNull(dmFirstField(payload, {"pinnedByUserId", "PinnedByUserId"}));
    return record;
}

// Prefers "messageId" over "id", the reverse of extractMessageId, and trims the result.
QString DirectMessageRecord::resolveMessageIdentifier(const Json& record)
{
    for (const char* key : {"messageId", "id"}) {
        const QString text = dmValueText(dmField(record, key)).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// The answer is a row among the shown messages, not an index into thread: deleted records, records
// without a key and repeated keys take no row. For the keys a (deleted), b, b, c, looking for c
// gives row 1, although its index is 3.
int DirectMessageRecord::findMessageIndexForKey(const List& thread, const QString& key)
{
    if (key.isEmpty())
        return -1;
    QSet<QString> seen;
    int row = 0;
    for (const Json& record : thread) {
        if (isTrue(record, "isDeleted"))
            continue;
        const QString recordKey = dmMessageKey(record);
        if (recordKey.isEmpty() || seen.contains(recordKey))
            continue;
        seen.insert(recordKey);
        // The caller may pass either the record's key or its plain identifier.
        if (recordKey == key || resolveMessageIdentifier(record) == key)
            return row;
        ++row;
    }
    return -1;
}

List DirectMessageRecord::mergeMessageLists(const List& base, const List& updates)
{
    List merged = dmMergeNewestFirst(base, updates);
    debugPrint(QStringLiteral("[UnifiedMessages] merged %1 + %2 messages into %3")
                   .arg(base.size())
                   .arg(updates.size())
                   .arg(merged.size()));
    return merged;
}

// Order matters: the same records in another sequence are unequal. Comparing the whole records
// also catches a change, such as a read flag, that leaves the key alone.
bool DirectMessageRecord::areMessageListsEqual(const List& a, const List& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (dmMessageKey(a[i]) != dmMessageKey(b[i]) || a[i] != b[i])
            return false;
    }
    return true;
}

List DirectMessageRecord::dedupCachedMessages(const List& cached)
{
    List kept;
    kept.reserve(cached.size());
    QSet<QString> seen;
    int dropped = 0;
    for (const Json& record : cached) {
        const QString key = dmMessageKey(record);
        // A record still under a "local-" key is discarded on loading, whatever it contains.
        if (key.startsWith(QLatin1String("local-"))) {
            debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ dropping orphaned local message ") + key);
            ++dropped;
            continue;
        }
        // The first record with a key is kept and later ones are dropped without merging their
        // fields.
        if (seen.contains(key)) {
            ++dropped;
            continue;
        }
        seen.insert(key);
        kept.push_back(record);
    }
    if (dropped > 0)
        debugPrint(QStringLiteral("[UnifiedMessages] dropped %1 cached messages").arg(dropped));
    return kept;
}

List DirectMessageRecord::normalizeCachedOrder(List cached)
{
    if (cached.size() < 2)
        return cached;
    // Only the two ends are compared, so the list must already be sorted one way or the other:
    // times 100, 200, 300 are turned into 300, 200, 100. Equal ends leave it untouched.
    const qint64 first = dmMessageTimestampMs(cached.front().value("timestamp", Json(nullptr)));
    const qint64 last = dmMessageTimestampMs(cached.back().value("timestamp", Json(nullptr)));
    if (first < last)
        std::reverse(cached.begin(), cached.end());
    return cached;
}

// Updates the message with the same key in place, or puts a new one at the front. Only a new
// message's key enters entranceKeys, so an update is not treated as an arrival.
void DirectMessageRecord::insertOrUpdateMessage(List& thread, QSet<QString>& entranceKeys, const Json& record)
{
    const QString key = dmMessageKey(record);
    if (!key.isEmpty()) {
        for (Json& existing : thread) {
            if (dmMessageKey(existing) != key)
                continue;
            // Fields are overlaid one by one, and those the new record lacks survive: {"body":
            // "a", "isPinned": true} updated with {"body": "b"} stays pinned. A null in the new
            // record does overwrite.
            for (auto it = record.begin(); it != record.end(); ++it)
                existing[it.key()] = it.value();
            return;
        }
        entranceKeys.insert(key);
    }
    // A record without a key cannot be matched with an earlier one, so it is inserted every time
    // and leaves entranceKeys alone.
    thread.insert(thread.begin(), record);
}

QString DirectMessageRecord::cursorOf(const Json& record)
{
    // A record's time may be local without a zone, so it is converted to UTC before the "Z" is
    // added.
    const QDateTime at = dmMessageTimestamp(record.value("timestamp", Json(nullptr)));
    return at.toUTC().toString(QString::fromLatin1(kIsoMs)) + QLatin1Char('Z');
}

// Must be called again when a record moves, because the row is stored as given and replaces the
// earlier one. A record without a key leaves both tables unchanged and answers an empty key.
QString MessageItemKeys::ensure(const Json& record, int row)
{
    const QString key = dmMessageKey(record);
    if (key.isEmpty())
        return {};
    rows_.insert(key, row);
    const QString identifier = DirectMessageRecord::resolveMessageIdentifier(record);
    // The alias lets a caller who holds only the message's identifier reach the row: keyFor gives
    // the key, and rowOf its row.
    if (!identifier.isEmpty())
        aliases_.insert(identifier, key);
    return key;
}

std::optional<int> MessageItemKeys::rowOf(const QString& key) const
{
    const auto it = rows_.constFind(key);
    // None sets an unknown key apart from row 0.
    if (it == rows_.constEnd())
        return std::nullopt;
    return *it;
}

QString MessageItemKeys::keyFor(const QString& id) const
{
    // An id without an alias is returned unchanged, so a value that is already a key can be passed
    // as well.
    return aliases_.value(id, id);
}

void MessageItemKeys::clear()
{
    // Both tables are emptied together; a surviving alias would lead to a key that has no row.
    rows_.clear();
    aliases_.clear();
}

}  // namespace casoru::messages
