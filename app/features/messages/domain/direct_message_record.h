#pragma once
// One direct message as the messages screen holds it, whatever its source (a
// hub event, a history page, a chat cache row, a message just sent): a map of
// one fixed shape, the direct-message record. These rules turn a hub payload
// into that shape, read ids and quotes out of payloads, and keep the open
// chat's list (newest first) merged, deduplicated and in order.
//
//   Json record = DirectMessageRecord::normalizeMessagePayload(payload, thread);
//   DirectMessageRecord::insertOrUpdateMessage(thread, entranceKeys, record);
//   int row = DirectMessageRecord::findMessageIndexForKey(thread, key);
//
// A record's keys, in this order: id, from, to, body, audio, type,
// timestamp, isDelivered, isRead, isEdited, isDeleted, reply, messageId,
// attachment (only with a valid attachment), reactions, isPinned, pinnedAt,
// pinnedByUserId. Records made here add localId, sendStatus, uploadProgress
// and transport. Two records are the same message when their dmMessageKey
// is: the server id wins over the local id as soon as a record has one.
//
// A peer never hands this computer a file path: a hub payload's attachment
// loses localPath/LocalPath here, so only the records this client wrote
// itself (its uploads, its downloads) point at a local file.

#include <QHash>
#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <vector>

namespace casoru::messages {

// A payload whose attachment is neither a map nor absent. Callers treat the
// payload as unreadable (a history page counts as empty).
class DirectMessageTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DirectMessageRecord {
public:
    using Json = nlohmann::ordered_json;
    using List = std::vector<Json>;

    // The record of a hub payload. `thread` (the open chat, newest first)
    // gives the text of a quoted message the payload names without its text.
    // A payload without a time takes the app clock's present.
    static Json normalizeMessagePayload(const Json& payload, const List& thread = {});

    // The text form of the first of these keys that is present, not null and
    // not empty as text; "" when none.
    static QString extractMessageId(const Json& payload);
    static QString extractUserId(const Json& payload);
    static QString extractRecipientId(const Json& payload);
    // The peer of the conversation the payload belongs to, seen by currentUserId.
    static QString extractOtherUserId(const Json& payload, const QString& currentUserId);

    // The quoted message {id, from, body, type}, or null.
    static Json extractReplyPayload(const Json& payload, const List& thread = {});
    static QString extractReplyText(const Json& reply, const QString& replyId, const List& thread = {});
    static QString findMessageTextById(const List& thread, const QString& id);
    // The id a tap on a quote scrolls to.
    static QString extractReplyTargetId(const Json& reply);

    // An integer as it is, another number cut toward zero, decimal text
    // parsed; everything else 0.
    static qint64 parseInt(const Json& value);

    // The trimmed messageId, else id; "" when neither.
    static QString resolveMessageIdentifier(const Json& record);

    // The row of the first displayed record with that key (or server id),
    // counting only what the thread shows: deleted records and later copies
    // of one key are skipped. -1 when none.
    static int findMessageIndexForKey(const List& thread, const QString& key);

    static List mergeMessageLists(const List& base, const List& updates);
    // Same length, and at every position the same key and an equal map.
    static bool areMessageListsEqual(const List& a, const List& b);
    // Drops texts whose hub send never got an id ("local-…") and later
    // copies of a key; queued ("obx-"), voice and attachment records stay.
    static List dedupCachedMessages(const List& cached);
    // Newest first, whichever way round the cache delivered them.
    static List normalizeCachedOrder(List cached);

    // Overlays a record of a known key in its place; a new one goes to the
    // front (the newest end) and joins entranceKeys, so its bubble enters
    // with an animation once.
    static void insertOrUpdateMessage(List& thread, QSet<QString>& entranceKeys, const Json& record);

    // The ISO-8601 text of the record's time in UTC with "Z": what the hub
    // reads as a cursor, whatever form the record holds its time in.
    static QString cursorOf(const Json& record);
};

// The item keys of the open chat's bubbles: each key the row its bubble was
// last built at, and each message identifier (server or local id) the key
// its bubble goes by. Emptied whenever a chat opens or closes.
class MessageItemKeys {
public:
    // The record's key ("" for none); remembers its row and its identifier.
    QString ensure(const nlohmann::ordered_json& record, int row);
    // The row the key's bubble was built at, when it was.
    std::optional<int> rowOf(const QString& key) const;
    // The key a server or local id goes by, else the id itself.
    QString keyFor(const QString& id) const;
    void clear();
    bool isEmpty() const { return rows_.isEmpty() && aliases_.isEmpty(); }
    int size() const { return int(rows_.size()); }

private:
    QHash<QString, int> rows_;
    QHash<QString, QString> aliases_;
};

}  // namespace casoru::messages
