#pragma once
// The local chat cache: one SQLite file, "chat_cache.db", shared by every
// account signed in here (each row carries the id of the account that owns
// it). It keeps the cached direct-message conversations and messages, the
// cached connections (contacts), the AI rooms with their turns, the
// direct-message outbox and the starred messages. Only the outbox and the
// stars are this computer's own; the rest mirrors the service.
//
//   ChatLocalDb db;                                  // the application's file
//   co_await db.saveMessage(me, message);            // a message map from the hub
//   std::vector<Json> page = co_await db.getMessages(me, peer);
//   co_await db.clearUserData(userId);               // sign-out of one account
//
// One worker thread owns the connection and runs the statements in the order
// they were asked for; every operation is awaited on the UI thread and its
// failure (SQLite::Exception, std::invalid_argument for a map that cannot
// become a row) is rethrown there. Each batch is one transaction. Destroying
// the object finishes what was asked for, then joins the thread.
//
// The schema is at version 11 (PRAGMA user_version); a file at 1…10 is
// upgraded step by step inside one exclusive transaction, a newer file is
// used as it is and keeps its version. Messages are keyed by (owner, row id),
// so two accounts on this computer never overwrite each other's rows, and
// the updates below touch only the given owner's rows.
//
// Maps are ordered JSON objects, as the hub delivers them; times read back as
// local-time ISO-8601 text without a zone ("2024-01-02T04:04:05.000").

#include <QDateTime>
#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/services/sqlite_worker.h"

namespace casoru {

class ChatLocalDb {
public:
    using Json = nlohmann::ordered_json;

    static constexpr int kSchemaVersion = 13;
    static constexpr const char* kFileName = "chat_cache.db";

    // The application's file: "databases" in the application support
    // folder. The cache cleaner measures this same file.
    static QString defaultPath();

    explicit ChatLocalDb(QString path = defaultPath());
    ~ChatLocalDb();
    ChatLocalDb(const ChatLocalDb&) = delete;
    ChatLocalDb& operator=(const ChatLocalDb&) = delete;

    QString path() const { return path_; }

    // Opens (creates, upgrades) the file unless it is open already. Every
    // operation does this first; a failed opening is tried again next time.
    QCoro::Task<> database();

    // Runs job on the connection's thread, in turn with the operations.
    template <class R>
    QCoro::Task<R> withConnection(std::function<R(SQLite::Database&)> job)
    {
        return worker_->run<R>(std::move(job));
    }

    // Time values of any form as milliseconds since the epoch: an integer is
    // taken as it is, ISO-8601 text (no zone: local time) is parsed; anything
    // else, and text that is no time, gives the clock's present.
    static qint64 parseTimestamp(const Json& value);
    static qint64 parseTimestamp(const QDateTime& value);

    // ---- Direct messages (owner = the signed-in account) ----
    QCoro::Task<> saveMessage(QString owner, Json message);
    // One transaction; every row's peer is `peer`. A map that cannot become a
    // row fails the whole call before anything is written.
    QCoro::Task<> saveMessages(QString owner, QString peer, std::vector<Json> messages);
    // Up to 200, newest first, deleted ones included.
    QCoro::Task<std::vector<Json>> getMessages(QString owner, QString peer);
    // Up to `limit` rows timed at or before `upToMs` (epoch ms), newest
    // first, deleted ones included: the page before what a thread holds.
    QCoro::Task<std::vector<Json>> getMessagesUpTo(QString owner, QString peer, qint64 upToMs, int limit);
    // Rows of the pair that are not deleted.
    QCoro::Task<int> getMessagesCount(QString owner, QString peer);
    QCoro::Task<std::optional<Json>> getLastVisibleMessage(QString owner, QString peer);
    // Marks the owner's row with this row id delivered (row id only).
    QCoro::Task<> updateMessageStatus(QString owner, QString rowId);
    // The updates below match the owner's rows whose id, messageId or localId
    // equals `id`, so a message can be addressed by any of its ids.
    QCoro::Task<> updateMessageContent(QString owner, QString id, QString body, QDateTime editedAt);
    QCoro::Task<> updateMessagePinned(QString owner, QString id, bool pinned, std::optional<QDateTime> pinnedAt,
                                      std::optional<QString> pinnedByUserId);
    QCoro::Task<> updateMessageReactions(QString owner, QString id, Json reactions);
    QCoro::Task<> updateMessageAttachment(QString owner, QString id, Json attachment);
    // Deletes the owner's rows whose id, localId or messageId equals `id`.
    QCoro::Task<> removeMessageRow(QString owner, QString id);

    // ---- Conversations ----
    QCoro::Task<> saveConversation(QString owner, Json conversation);
    QCoro::Task<> saveConversations(QString owner, std::vector<Json> conversations);
    // Up to 40, last saved first.
    QCoro::Task<std::vector<Json>> getConversations(QString owner);
    // The pair's messages and conversation row, in one transaction.
    QCoro::Task<> deleteConversation(QString owner, QString peer);

    // ---- AI rooms ----
    // The room row; its stored turns are replaced only when the map carries
    // a non-empty message list.
    QCoro::Task<> saveChatRoom(Json room);
    QCoro::Task<> saveChatRooms(QString owner, std::vector<Json> rooms);
    QCoro::Task<> saveChatMessage(QString roomId, QString owner, Json message);
    QCoro::Task<> saveChatMessages(QString roomId, QString owner, std::vector<Json> messages);
    // The owner's 50 newest rooms, each with up to 1000 turns, oldest first.
    QCoro::Task<std::vector<Json>> getChatRooms(QString owner);
    QCoro::Task<std::vector<Json>> getChatMessages(QString roomId);
    QCoro::Task<> clearChatRoomMessages(QString roomId);
    QCoro::Task<> deleteChatRoom(QString roomId);
    // The owner's AI rooms: each room's turns, then the rooms.
    QCoro::Task<> clearChatRooms(QString owner);

    // ---- Outbox ----
    // Nothing unless all three ids are non-empty; answers whether it queued.
    QCoro::Task<bool> outboxEnqueue(QString clientMsgId, Json payload, QString toUserId, QString owner);
    QCoro::Task<std::vector<Json>> outboxAll(QString owner, std::optional<QString> state = std::nullopt);
    // Counts one more attempt; answers the new count (0 for a missing row).
    QCoro::Task<int> outboxMarkAttempt(QString clientMsgId);
    QCoro::Task<> outboxSetState(QString clientMsgId, QString state);
    QCoro::Task<> outboxRemove(QString clientMsgId);

    // ---- Stars ----
    // A null peer id fails on the table's constraint and stores nothing.
    QCoro::Task<> starMessage(QString messageKey, QString otherUserId, Json snapshot, QString owner);
    QCoro::Task<> unstarMessage(QString owner, QString messageKey);
    QCoro::Task<QSet<QString>> getStarredMessageIds(QString owner);
    QCoro::Task<std::vector<Json>> getStarredMessages(QString owner);

    // ---- Contacts ----
    QCoro::Task<> saveContacts(QString owner, std::vector<Json> contacts);
    QCoro::Task<std::vector<Json>> getContacts(QString owner);

    // ---- Clearing ----
    // Nothing for an empty id; otherwise the owner's conversations, messages,
    // contacts, stars and outbox, then its AI rooms.
    QCoro::Task<> clearUserData(QString owner);
    // Every account's cached rows; outbox and stars stay. Ends with VACUUM,
    // whose failure is ignored.
    QCoro::Task<> clearCache();

private:
    QString path_;
    std::unique_ptr<SqliteWorker> worker_;
};

}  // namespace casoru
