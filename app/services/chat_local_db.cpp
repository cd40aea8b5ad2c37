#include "app/services/chat_local_db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/debug_print.h"
#include "app/platform/app_paths.h"

namespace casoru {

namespace {

std::unique_ptr<SQLite::Database>& connection()
{
    static std::unique_ptr<SQLite::Database> db;
    return db;
}

void createContactsTable(SQLite::Database& db)
{
    db.exec("CREATE TABLE IF NOT EXISTS contacts ("
            "ownerUserId TEXT NOT NULL, userId TEXT NOT NULL, displayName TEXT, firstName TEXT, lastName TEXT, "
            "email TEXT, pictureUrl TEXT, status TEXT, updatedAt INTEGER NOT NULL, "
            "PRIMARY KEY (ownerUserId, userId))");
    db.exec("CREATE INDEX IF NOT EXISTS idx_contacts_owner ON contacts (ownerUserId, displayName ASC)");
}

void createOutboxTable(SQLite::Database& db)
{
    db.exec("CREATE TABLE IF NOT EXISTS outbox ("
            "clientMsgId TEXT PRIMARY KEY, userId TEXT NOT NULL, toUserId TEXT NOT NULL, kind TEXT NOT NULL, "
            "payload TEXT NOT NULL, createdAt INTEGER NOT NULL, retryCount INTEGER NOT NULL DEFAULT 0, "
            "state TEXT NOT NULL DEFAULT 'pending')");
    db.exec("CREATE INDEX IF NOT EXISTS idx_outbox_user_state ON outbox (userId, state, createdAt ASC)");
}

void createStarredTable(SQLite::Database& db)
{
    db.exec("CREATE TABLE IF NOT EXISTS starred_messages ("
            "userId TEXT NOT NULL, messageId TEXT NOT NULL, otherUserId TEXT NOT NULL, snapshot TEXT, "
            "starredAt INTEGER NOT NULL, PRIMARY KEY (userId, messageId))");
    db.exec("CREATE INDEX IF NOT EXISTS idx_starred_user ON starred_messages (userId, starredAt DESC)");
}

void createChatRooms(SQLite::Database& db)
{
    db.exec("CREATE TABLE chat_rooms ("
            "id TEXT PRIMARY KEY, userId TEXT NOT NULL, server TEXT, model TEXT, "
            "pureSentTokenCount INTEGER DEFAULT 0, pureReceivedTokenCount INTEGER DEFAULT 0, "
            "pureTotalTokenCount INTEGER DEFAULT 0, apiPromptTokenCount INTEGER DEFAULT 0, "
            "apiCompletionTokenCount INTEGER DEFAULT 0, apiTotalTokenCount INTEGER DEFAULT 0, "
            "createdDate INTEGER NOT NULL, updatedAt INTEGER NOT NULL)");
    db.exec("CREATE INDEX idx_chat_rooms_user_created ON chat_rooms (userId, createdDate DESC)");
    db.exec("CREATE TABLE chat_messages ("
            "id TEXT PRIMARY KEY, chatRoomId TEXT NOT NULL, userId TEXT NOT NULL, role TEXT NOT NULL, "
            "sendMessage TEXT, receivedMessage TEXT, sendVoiceBase64 TEXT, receivedVoiceBase64 TEXT, "
            "createdDate INTEGER NOT NULL, "
            "FOREIGN KEY (chatRoomId) REFERENCES chat_rooms (id) ON DELETE CASCADE)");
    db.exec("CREATE INDEX idx_chat_messages_room ON chat_messages (chatRoomId, createdDate ASC)");
}

void onCreate(SQLite::Database& db)
{
    db.exec("CREATE TABLE conversations ("
            "userId TEXT NOT NULL, otherUserId TEXT NOT NULL, displayName TEXT NOT NULL, email TEXT, "
            "pictureUrl TEXT, lastMessage TEXT, lastMessageAt INTEGER, lastMessageOutgoing INTEGER, "
            "lastMessageVoice INTEGER, unreadCount INTEGER DEFAULT 0, updatedAt INTEGER NOT NULL, "
            "PRIMARY KEY (userId, otherUserId))");
    db.exec("CREATE INDEX idx_conversations_user_updated ON conversations (userId, updatedAt DESC)");
    db.exec("CREATE TABLE messages ("
            "id TEXT PRIMARY KEY, userId TEXT NOT NULL, otherUserId TEXT NOT NULL, fromUserId TEXT NOT NULL, "
            "toUserId TEXT NOT NULL, body TEXT, audio TEXT, type TEXT NOT NULL, timestamp INTEGER NOT NULL, "
            "isDelivered INTEGER DEFAULT 0, isRead INTEGER DEFAULT 0, isEdited INTEGER DEFAULT 0, editedAt INTEGER, "
            "isDeleted INTEGER DEFAULT 0, deletedAt INTEGER, replyToMessageId TEXT, replyToFromUserId TEXT, "
            "replyToBody TEXT, replyToType TEXT, localId TEXT, messageId TEXT, attachment TEXT, reactions TEXT, "
            "isPinned INTEGER DEFAULT 0, pinnedAt INTEGER, pinnedByUserId TEXT)");
    db.exec("CREATE INDEX idx_messages_conversation ON messages (userId, otherUserId, timestamp DESC)");
    db.exec("CREATE INDEX idx_messages_timestamp ON messages (timestamp DESC)");
    db.exec("CREATE TABLE metadata (key TEXT PRIMARY KEY, value TEXT, updatedAt INTEGER NOT NULL)");
    createChatRooms(db);
    createContactsTable(db);
    createOutboxTable(db);
    createStarredTable(db);
}

void onUpgrade(SQLite::Database& db, int from)
{
    if (from < 2)
        createChatRooms(db);
    if (from < 3) {
        db.exec("ALTER TABLE messages ADD COLUMN replyToMessageId TEXT");
        db.exec("ALTER TABLE messages ADD COLUMN replyToFromUserId TEXT");
        db.exec("ALTER TABLE messages ADD COLUMN replyToBody TEXT");
        db.exec("ALTER TABLE messages ADD COLUMN replyToType TEXT");
    }
    if (from < 4)
        db.exec("ALTER TABLE messages ADD COLUMN localId TEXT");
    if (from < 5)
        db.exec("ALTER TABLE messages ADD COLUMN messageId TEXT");
    if (from < 6)
        createContactsTable(db);
    if (from < 7)
        db.exec("ALTER TABLE messages ADD COLUMN attachment TEXT");
    if (from < 8)
        createOutboxTable(db);
    if (from < 9) {
        db.exec("ALTER TABLE messages ADD COLUMN reactions TEXT");
        db.exec("ALTER TABLE messages ADD COLUMN isPinned INTEGER DEFAULT 0");
        db.exec("ALTER TABLE messages ADD COLUMN pinnedAt INTEGER");
        db.exec("ALTER TABLE messages ADD COLUMN pinnedByUserId TEXT");
        createStarredTable(db);
    }
    if (from < 10) {
        db.exec("DROP TABLE IF EXISTS contacts");
        createContactsTable(db);
    }
}

std::unique_ptr<SQLite::Database> openDatabase()
{
    const QString file = ChatLocalDb::path();
    // Messages are private: the folder and the file (whose mode the journals
    // take) are the user's alone.
    if (!AppPaths::ensurePrivateDir(QFileInfo(file).absolutePath()))
        throw std::runtime_error("cannot create the chat database folder");
    auto db = std::make_unique<SQLite::Database>(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    db->exec("PRAGMA journal_mode=WAL");
    const int stored = db->execAndGet("PRAGMA user_version").getInt();
    if (stored != ChatLocalDb::kSchemaVersion) {
        // One exclusive transaction: a failed step leaves the file at its old version.
        db->exec("BEGIN EXCLUSIVE");
        try {
            if (stored == 0)
                onCreate(*db);
            else if (stored < ChatLocalDb::kSchemaVersion)
                onUpgrade(*db, stored);
            db->exec("PRAGMA user_version = " + std::to_string(ChatLocalDb::kSchemaVersion));
            db->exec("COMMIT");
        } catch (...) {
            try {
                db->exec("ROLLBACK");
            } catch (...) {
            }
            throw;
        }
    }
    return db;
}

void deleteWhere(SQLite::Database& db, const char* sql, const std::string& userId)
{
    SQLite::Statement statement(db, sql);
    statement.bind(1, userId);
    statement.exec();
}

}  // namespace

QString ChatLocalDb::path()
{
    return QDir(AppPaths::supportDir()).filePath(QStringLiteral("databases/") + QString::fromLatin1(kFileName));
}

QCoro::Task<SQLite::Database*> ChatLocalDb::database()
{
    auto& db = connection();
    if (!db)
        db = openDatabase();  // a failed opening keeps nothing, so the next call tries again
    SQLite::Database* raw = db.get();
    co_return raw;
}

void ChatLocalDb::closeForTests()
{
    connection().reset();
}

QCoro::Task<> ChatLocalDb::clearChatRooms(QString userId)
{
    SQLite::Database& db = *co_await database();
    const std::string owner = userId.toStdString();
    std::vector<std::string> rooms;
    {
        SQLite::Statement query(db, "SELECT id FROM chat_rooms WHERE userId = ?");
        query.bind(1, owner);
        while (query.executeStep())
            rooms.push_back(query.getColumn(0).getString());
    }
    // Foreign keys stay off, so a room's messages go by their own statement.
    for (const std::string& room : rooms)
        deleteWhere(db, "DELETE FROM chat_messages WHERE chatRoomId = ?", room);
    deleteWhere(db, "DELETE FROM chat_rooms WHERE userId = ?", owner);
}

QCoro::Task<> ChatLocalDb::clearUserData(QString userId)
{
    if (userId.isEmpty())
        co_return;
    SQLite::Database& db = *co_await database();
    const std::string owner = userId.toStdString();
    deleteWhere(db, "DELETE FROM conversations WHERE userId = ?", owner);
    deleteWhere(db, "DELETE FROM messages WHERE userId = ?", owner);
    deleteWhere(db, "DELETE FROM contacts WHERE ownerUserId = ?", owner);
    deleteWhere(db, "DELETE FROM starred_messages WHERE userId = ?", owner);
    deleteWhere(db, "DELETE FROM outbox WHERE userId = ?", owner);
    co_await clearChatRooms(userId);
    debugPrint(QStringLiteral("[ChatLocalDb] cleared the cached data of one account"));
}

}  // namespace casoru
