/*
 * Caches chats, contacts, AI rooms, stars and the queue of unsent messages in one SQLite file. A
 * write turns its JSON map into row values before the database is involved, so a map that lacks
 * required fields fails with nothing stored; the values then travel inside a job that worker_ runs
 * with the open connection. Reads go the other way, from columns to maps, and depend on the column
 * order of their queries. The opener given to the worker brings the schema up to date, checks the
 * file and replaces a damaged one, carrying the unsent messages over when they can be read.
 */
#include "app/services/chat_local_db.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <SQLiteCpp/SQLiteCpp.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/platform/app_paths.h"
#include "app/platform/storage_recovery.h"
#include "app/services/chat_local_db_sql.h"
#include "app/services/sqlite_statement_cache.h"
#include "app/shared/utils/text_hash.h"

namespace casoru {

namespace {

using Json = ChatLocalDb::Json;
using SqlValue = std::variant<std::monostate, qint64, double, std::string>;
using SqlRow = std::vector<SqlValue>;

// ---------------------------------------------------------------- schema

constexpr const char* kMessagesTableBody =
    "(id TEXT NOT NULL, userId TEXT NOT NULL, otherUserId TEXT NOT NULL, fromUserId TEXT NOT NULL, "
    "toUserId TEXT NOT NULL, body TEXT, audio TEXT, type TEXT NOT NULL, timestamp INTEGER NOT NULL, "
    "isDelivered INTEGER DEFAULT 0, isRead INTEGER DEFAULT 0, isEdited INTEGER DEFAULT 0, editedAt INTEGER, "
    "isDeleted INTEGER DEFAULT 0, deletedAt INTEGER, replyToMessageId TEXT, replyToFromUserId TEXT, "
    "replyToBody TEXT, replyToType TEXT, localId TEXT, messageId TEXT, attachment TEXT, reactions TEXT, "
    "isPinned INTEGER DEFAULT 0, pinnedAt INTEGER, pinnedByUserId TEXT, sendStatus TEXT, PRIMARY KEY (userId, id))";

// The order is a contract with messageRow, which fills its values by position, and with the
// callers that pass 27 as the number of placeholders. keyMessagesByOwner copies by this list too,
// so every name in it must exist on the old table by then. A new column has to be added here, in
// kMessagesTableBody, in messageRow, in that count and as an upgrade step.
constexpr const char* kMessageInsertColumns =
    "id, userId, otherUserId, fromUserId, toUserId, body, audio, type, timestamp, isDelivered, isRead, isEdited, "
    "editedAt, isDeleted, deletedAt, replyToMessageId, replyToFromUserId, replyToBody, replyToType, localId, "
    "messageId, attachment, reactions, isPinned, pinnedAt, pinnedByUserId, sendStatus";

// An edit, a reaction, a pin or a delete finds its row by any of its ids;
// without these it reads every row of the owner.
void createMessageIdIndexes(SQLite::Database& db)
{
    db.exec("CREATE INDEX IF NOT EXISTS idx_messages_message_id ON messages (userId, messageId)");
    db.exec("CREATE INDEX IF NOT EXISTS idx_messages_local_id ON messages (userId, localId)");
}

// Without IF NOT EXISTS the first two statements fail when their names are taken, so this is for a
// messages table that has just been made: at the first set-up of a file, or in the rebuild, where
// dropping the old table has removed its indexes and freed the names.
void createMessageIndexes(SQLite::Database& db)
{
    db.exec("CREATE INDEX idx_messages_conversation ON messages (userId, otherUserId, timestamp DESC)");
    db.exec("CREATE INDEX idx_messages_timestamp ON messages (timestamp DESC)");
    createMessageIdIndexes(db);
}

// The same userId may stand once under each ownerUserId. Both statements tolerate what is already
// there, but IF NOT EXISTS also leaves a table of another layout as it is, so a change of layout
// needs a DROP first, as the upgrade step below version 10 does.
void createContactsTable(SQLite::Database& db)
{
    db.exec("CREATE TABLE IF NOT EXISTS contacts ("
            "ownerUserId TEXT NOT NULL, userId TEXT NOT NULL, displayName TEXT, firstName TEXT, lastName TEXT, "
            "email TEXT, pictureUrl TEXT, status TEXT, updatedAt INTEGER NOT NULL, "
            "PRIMARY KEY (ownerUserId, userId))");
    db.exec("CREATE INDEX IF NOT EXISTS idx_contacts_owner ON contacts (ownerUserId, displayName ASC)");
}

// clientMsgId alone is the key, so queueing an id again replaces its row. The index leads with
// userId and state and ends in createdAt, which lets one account's sends in one state be read
// oldest first without a sort.
void createOutboxTable(SQLite::Database& db)
{
    db.exec("CREATE TABLE IF NOT EXISTS outbox ("
            "clientMsgId TEXT PRIMARY KEY, userId TEXT NOT NULL, toUserId TEXT NOT NULL, kind TEXT NOT NULL, "
            "payload TEXT NOT NULL, createdAt INTEGER NOT NULL, retryCount INTEGER NOT NULL DEFAULT 0, "
            "state TEXT NOT NULL DEFAULT 'pending')");
    db.exec("CREATE INDEX IF NOT EXISTS idx_outbox_user_state ON outbox (userId, state, createdAt ASC)");
}

// The key allows one star per account and message, so starring again replaces the row. snapshot
// may be NULL: starMessage stores that when the message cannot be written as JSON.
void createStarredTable(SQLite::Database& db)
{
    db.exec("CREATE TABLE IF NOT EXISTS starred_messages ("
            "userId TEXT NOT NULL, messageId TEXT NOT NULL, otherUserId TEXT NOT NULL, snapshot TEXT, "
            "starredAt INTEGER NOT NULL, PRIMARY KEY (userId, messageId))");
    db.exec("CREATE INDEX IF NOT EXISTS idx_starred_user ON starred_messages (userId, starredAt DESC)");
}

// Runs once in the life of a file, either at its creation or in the step from version 1; a second
// run would fail because the tables exist.
void createChatRooms(SQLite::Database& db)
{
    db.exec("CREATE TABLE chat_rooms ("
            "id TEXT PRIMARY KEY, userId TEXT NOT NULL, server TEXT, model TEXT, "
            "pureSentTokenCount INTEGER DEFAULT 0, pureReceivedTokenCount INTEGER DEFAULT 0, "
            "pureTotalTokenCount INTEGER DEFAULT 0, apiPromptTokenCount INTEGER DEFAULT 0, "
            "apiCompletionTokenCount INTEGER DEFAULT 0, apiTotalTokenCount INTEGER DEFAULT 0, "
            "createdDate INTEGER NOT NULL, updatedAt INTEGER NOT NULL)");
    db.exec("CREATE INDEX idx_chat_rooms_user_created ON chat_rooms (userId, createdDate DESC)");
    // The cascade acts only while foreign keys are switched on, which nothing here does, so the
    // deletions remove the turns by their own statements. Switching them on would change the saves
    // too: INSERT OR REPLACE deletes the old room row first, and the cascade would then take the
    // turns that saveChatRoom leaves alone when it is given none.
    db.exec("CREATE TABLE chat_messages ("
            "id TEXT PRIMARY KEY, chatRoomId TEXT NOT NULL, userId TEXT NOT NULL, role TEXT NOT NULL, "
            "sendMessage TEXT, receivedMessage TEXT, sendVoiceBase64 TEXT, receivedVoiceBase64 TEXT, "
            "createdDate INTEGER NOT NULL, "
            "FOREIGN KEY (chatRoomId) REFERENCES chat_rooms (id) ON DELETE CASCADE)");
    db.exec("CREATE INDEX idx_chat_messages_room ON chat_messages (chatRoomId, createdDate ASC)");
}

// Builds the newest schema in one go for a file whose version is 0. A change to the schema has to
// be made twice, here and as a step in onUpgrade, together with a higher kSchemaVersion; otherwise
// new and upgraded files end up with different tables.
void onCreate(SQLite::Database& db)
{
    db.exec("CREATE TABLE conversations ("
            "userId TEXT NOT NULL, otherUserId TEXT NOT NULL, displayName TEXT NOT NULL, email TEXT, "
            "pictureUrl TEXT, lastMessage TEXT, lastMessageAt INTEGER, lastMessageOutgoing INTEGER, "
            "lastMessageVoice INTEGER, unreadCount INTEGER DEFAULT 0, updatedAt INTEGER NOT NULL, "
            "PRIMARY KEY (userId, otherUserId))");
    db.exec("CREATE INDEX idx_conversations_user_updated ON conversations (userId, updatedAt DESC)");
    db.exec(std::string("CREATE TABLE messages ") + kMessagesTableBody);
    createMessageIndexes(db);
    db.exec("CREATE TABLE metadata (key TEXT PRIMARY KEY, value TEXT, updatedAt INTEGER NOT NULL)");
    createChatRooms(db);
    createContactsTable(db);
    createOutboxTable(db);
    createStarredTable(db);
}

// Until version 10 a message row was keyed by its id alone, so two accounts
// of this computer talking to each other took each other's rows. The table
// is rebuilt keyed by (owner, id); every row is kept.
void keyMessagesByOwner(SQLite::Database& db)
{
    // SQLite cannot change a primary key in place, hence the second table that takes over the name
    // at the end.
    db.exec(std::string("CREATE TABLE messages_by_owner ") + kMessagesTableBody);
    // Columns are copied by name because the old table holds the added ones in the order of their
    // upgrades, not in the order of the new body. Rows with a null id are left out: SQLite lets a
    // text primary key be null, but the new table declares id NOT NULL.
    db.exec(std::string("INSERT INTO messages_by_owner (") + kMessageInsertColumns + ") SELECT " +
            kMessageInsertColumns + " FROM messages WHERE id IS NOT NULL");
    // The drop also removes the old indexes, which has to happen before createMessageIndexes uses
    // the same names again.
    db.exec("DROP TABLE messages");
    db.exec("ALTER TABLE messages_by_owner RENAME TO messages");
    createMessageIndexes(db);
}

// Steps add up: a file runs each one whose version lies above its own, from top to bottom. From
// version 8, for example, it gets the reaction and pin columns and the stars, a new contacts
// table, sendStatus, the rebuild by owner and then the id indexes. From version 11 it gets just
// sendStatus and the indexes. The caller holds the transaction, so a step must not begin one.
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
        // The old contacts are dropped rather than converted. Without the drop, IF NOT EXISTS
        // would keep the earlier table; a file from before version 6 has just made the table above
        // and makes it again here, which does no harm as it is empty.
        db.exec("DROP TABLE IF EXISTS contacts");
        createContactsTable(db);
    }
    // Before the rebuild below, which copies every column.
    if (from < 12)
        db.exec("ALTER TABLE messages ADD COLUMN sendStatus TEXT");
    if (from < 11)
        keyMessagesByOwner(db);
    // Needed for files at version 11 or 12. For older ones the rebuild has already made both
    // indexes, and IF NOT EXISTS turns this into nothing.
    if (from < 13)
        createMessageIdIndexes(db);
}

// Gives back a connection whose schema is at kSchemaVersion or newer, or throws. It does not look
// for damage; that is left to openOrRecover, which calls it for the existing file and again for
// the fresh one.
std::unique_ptr<SQLite::Database> openDatabase(const QString& file)
{
    // Messages are private: the folder and the file (whose mode the journals
    // take) are the user's alone.
    if (!AppPaths::ensurePrivateDir(QFileInfo(file).absolutePath()))
        throw std::runtime_error("cannot create the chat database folder");
    // Another connection (the cache cleaner, a second window) may hold the
    // write lock for a moment: wait for it rather than fail.
    auto db =
        std::make_unique<SQLite::Database>(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 5000);
    // Set before the switch to WAL, so that the side files made from then on take the narrowed
    // mode.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    // WAL lets readers go on while another connection writes. SQLite refuses to change into this
    // mode inside a transaction, so it has to come before the BEGIN below.
    db->exec("PRAGMA journal_mode=WAL");
    // SQLite reports 0 for a file that has never had a version set, which includes one created a
    // moment ago; that 0 is what selects onCreate below.
    const int stored = db->execAndGet("PRAGMA user_version").getInt();
    // A file written by a newer build is used as it is and keeps its
    // version, so that build does not repeat its own steps on it later.
    if (stored == ChatLocalDb::kSchemaVersion || stored > ChatLocalDb::kSchemaVersion)
        return db;
    // One exclusive transaction: a failed step leaves the file at its old
    // version with none of the steps applied.
    db->exec("BEGIN EXCLUSIVE");
    try {
        if (stored == 0)
            onCreate(*db);
        else
            onUpgrade(*db, stored);
        db->exec("PRAGMA user_version = " + std::to_string(ChatLocalDb::kSchemaVersion));
        db->exec("COMMIT");
    } catch (...) {
        // SQLite may have rolled back by itself after some errors, and ROLLBACK then fails. That
        // second error is swallowed so that the caller sees the first one, which openOrRecover
        // needs to tell damage from other failures.
        try {
            db->exec("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
    return db;
}

// The low byte of an extended result code is its primary code: 267 (SQLITE_CORRUPT_VTAB) & 0xFF
// gives 11, which is SQLITE_CORRUPT. Other errors, such as a locked or unreadable file, do not
// count as damage, so openOrRecover passes them on and leaves the file where it is.
bool isDamage(const SQLite::Exception& e)
{
    const int code = e.getErrorCode() & 0xFF;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// The sends a damaged file still holds, as whole rows; none when the outbox
// cannot be read back (a file that is no database at all, or damage inside
// the outbox itself).
struct ChatDbOutboxRow {
    std::string clientMsgId, userId, toUserId, kind, payload, state;
    long long createdAt = 0;
    int retryCount = 0;
};

// An empty list and no list mean different things: the first says the outbox was read and held
// nothing, the second that it could not be read. The notice to the user depends on the difference.
// An error halfway through the rows also gives no list, not a part of one.
std::optional<std::vector<ChatDbOutboxRow>> outboxRowsIn(const QString& file)
{
    try {
        // Read-only, so that the rescue does not write to the damaged file that is about to be
        // kept.
        SQLite::Database db(file.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement q(db,
                            "SELECT clientMsgId, userId, toUserId, kind, payload, createdAt, retryCount, state "
                            "FROM outbox ORDER BY createdAt ASC");
        std::vector<ChatDbOutboxRow> rows;
        while (q.executeStep()) {
            ChatDbOutboxRow r;
            r.clientMsgId = q.getColumn(0).getString();
            r.userId = q.getColumn(1).getString();
            r.toUserId = q.getColumn(2).getString();
            r.kind = q.getColumn(3).getString();
            r.payload = q.getColumn(4).getString();
            r.createdAt = q.getColumn(5).getInt64();
            r.retryCount = q.getColumn(6).getInt();
            r.state = q.getColumn(7).getString();
            rows.push_back(std::move(r));
        }
        return rows;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Puts the rows back with their own time, retry count and state, so the queue keeps its order and
// its history. One transaction covers them all: after an exception none of them is in the new
// file, which is why the caller can report them as either all kept or all lost.
void restoreOutbox(SQLite::Database& db, const std::vector<ChatDbOutboxRow>& rows)
{
    SQLite::Transaction transaction(db);
    SQLite::Statement insert(db,
                             "INSERT OR REPLACE INTO outbox (clientMsgId, userId, toUserId, kind, payload, createdAt, "
                             "retryCount, state) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    for (const ChatDbOutboxRow& r : rows) {
        insert.bind(1, r.clientMsgId);
        insert.bind(2, r.userId);
        insert.bind(3, r.toUserId);
        insert.bind(4, r.kind);
        insert.bind(5, r.payload);
        insert.bind(6, static_cast<int64_t>(r.createdAt));
        insert.bind(7, r.retryCount);
        insert.bind(8, r.state);
        insert.exec();
        insert.reset();
    }
    transaction.commit();
}

// How long the check at open may take; a cache too large to check in that
// time is used unchecked rather than holding up the chats.
constexpr auto kChatDbCheckBudget = std::chrono::seconds(3);

// Damage inside a table's pages shows only when that page is read, perhaps
// in the middle of a screen's query: the pages are checked once at open.
// Answers the first problem found, or nothing (also when the check ran out
// of time).
std::optional<QString> chatDbDamage(SQLite::Database& db)
{
    // The handler gets a pointer to this local, so it must be taken off the connection before the
    // function is left; both the normal path and the catch do so.
    struct Budget {
        std::chrono::steady_clock::time_point end;
    } budget{std::chrono::steady_clock::now() + kChatDbCheckBudget};
    // SQLite calls the handler about every 10000 steps of its virtual machine, and a result other
    // than 0 stops the running statement with SQLITE_INTERRUPT. The time is therefore checked
    // between steps, and the check may run slightly past the budget.
    sqlite3_progress_handler(
        db.getHandle(), 10000,
        [](void* b) { return std::chrono::steady_clock::now() > static_cast<Budget*>(b)->end ? 1 : 0; }, &budget);
    std::optional<QString> damage;
    try {
        // The argument 1 ends the check at the first problem. A sound file gives the single row
        // "ok"; other text describes the damage.
        const std::string result = db.execAndGet("PRAGMA quick_check(1)").getString();
        if (result != "ok")
            damage = QString::fromStdString(result);
    } catch (const SQLite::Exception& e) {
        sqlite3_progress_handler(db.getHandle(), 0, nullptr, nullptr);
        if ((e.getErrorCode() & 0xFF) == SQLITE_INTERRUPT) {
            debugPrint(QStringLiteral("[ChatDb] the check at open ran out of time; the cache is used unchecked"));
            return std::nullopt;
        }
        // Errors other than running out of time go to openOrRecover, which decides there whether
        // they mean damage.
        throw;
    }
    sqlite3_progress_handler(db.getHandle(), 0, nullptr, nullptr);
    return damage;
}

// The cache only mirrors the server, except for the outbox: a damaged file
// is kept aside for rescue, a fresh one takes its place with the sends that
// could still be read from the old one, and the user hears once what could
// not be kept.
std::unique_ptr<SQLite::Database> openOrRecover(const QString& file)
{
    // The connection lives inside this block, so it is closed by the time the code below reads the
    // outbox and moves the file. Two ways lead there: damage reported by the check, and a SQLite
    // error that isDamage accepts. A failure to create the folder is no SQLite::Exception and
    // leaves the function directly.
    try {
        auto db = openDatabase(file);
        // The schema is read once here, so a damaged one shows now rather
        // than in the first query of a screen; so do damaged table pages.
        db->execAndGet("SELECT COUNT(*) FROM sqlite_master");
        const std::optional<QString> damage = chatDbDamage(*db);
        if (!damage)
            return db;
        debugPrint(QStringLiteral("[ChatDb] %1 is damaged: %2").arg(file, *damage));
    } catch (const SQLite::Exception& e) {
        if (!isDamage(e))
            throw;
        debugPrint(QStringLiteral("[ChatDb] %1 is damaged: %2").arg(file, QString::fromUtf8(e.what())));
    }
    // Read before the move, while the file and its side files still stand under their own names.
    const std::optional<std::vector<ChatDbOutboxRow>> queued = outboxRowsIn(file);
    // The side files must go along with the main file. A -wal left behind would lie beside the
    // fresh database under a matching name, and it may also hold the latest writes of the old one.
    const QString kept =
        StorageRecovery::moveAside(file, {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")});
    // Without a successful move a fresh file cannot take the path, so opening fails here instead
    // of writing over the old data.
    if (kept.isEmpty())
        throw std::runtime_error("the damaged chat database cannot be moved aside");
    auto db = openDatabase(file);
    bool restored = false;
    if (queued && !queued->empty()) {
        // A failed copy does not stop the opening: the chats can load from the server again, and
        // the notice tells the user that the waiting sends were lost.
        try {
            restoreOutbox(*db, *queued);
            restored = true;
        } catch (const std::exception& e) {
            debugPrint(QStringLiteral("[ChatDb] the waiting sends could not be copied: ") +
                       QString::fromUtf8(e.what()));
        }
    }
    QString notice = QStringLiteral("Your message cache was damaged, so it starts afresh and your chats load "
                                    "again from the server. ");
    // Four outcomes: an unreadable outbox, all rows kept, all rows lost, and an outbox that was
    // empty, for which no sentence is added. With three queued sends that were copied, the text
    // says that 3 message(s) were kept.
    if (!queued)
        notice += QStringLiteral("Messages that were waiting to be sent could not be recovered. ");
    else if (restored)
        notice += QStringLiteral("%1 message(s) waiting to be sent were kept. ").arg(queued->size());
    else if (!queued->empty())
        notice += QStringLiteral("%1 message(s) waiting to be sent were lost. ").arg(queued->size());
    notice += QStringLiteral("The old file is kept as %1.").arg(QFileInfo(kept).fileName());
    // The opener runs on the database's thread; notices belong to the UI's.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [notice] { StorageRecovery::notify(notice); }, Qt::QueuedConnection);
    return db;
}

// ---------------------------------------------------------------- binding

void bindRow(SQLite::Statement& statement, const SqlRow& row)
{
    // Placeholders count from 1, so value 0 of the row goes to placeholder 1. The casts to int64_t
    // pick the 64-bit overload on platforms where qint64 is a different type of the same size. The
    // last branch is the empty variant, which binds NULL.
    for (std::size_t i = 0; i < row.size(); ++i) {
        const int at = static_cast<int>(i) + 1;
        const SqlValue& v = row[i];
        if (const auto* n = std::get_if<qint64>(&v))
            statement.bind(at, static_cast<int64_t>(*n));
        else if (const auto* d = std::get_if<double>(&v))
            statement.bind(at, *d);
        else if (const auto* s = std::get_if<std::string>(&v))
            statement.bind(at, *s);
        else
            statement.bind(at);
    }
}

// Single-row statements come back often (an edit, a reaction, a delivery
// mark), so each is prepared once per connection.
void execRow(SQLite::Database& db, const std::string& sql, const SqlRow& row)
{
    SqliteStatementCache::Use statement(db, sql);
    bindRow(*statement, row);
    statement->exec();
}

// Many rows through one prepared statement, in one transaction.
void execBatch(SQLite::Database& db, const std::string& sql, const std::vector<SqlRow>& rows)
{
    SQLite::Transaction transaction(db);
    SQLite::Statement statement(db, sql);
    for (const SqlRow& row : rows) {
        bindRow(statement, row);
        statement.exec();
        // A statement that has run must be reset before it can take new values. Clearing the
        // bindings as well keeps a value of one row from reaching the next.
        statement.reset();
        statement.clearBindings();
    }
    transaction.commit();
}

// count must equal the number of names in columns; 3 gives "?, ?, ?". OR REPLACE puts a whole new
// row in place of one with the same key, so fields the new data lacks are not carried over from
// the old row.
std::string insertSql(const char* table, const char* columns, int count)
{
    std::string marks;
    for (int i = 0; i < count; ++i)
        marks += i == 0 ? "?" : ", ?";
    return std::string("INSERT OR REPLACE INTO ") + table + " (" + columns + ") VALUES (" + marks + ")";
}

// ---------------------------------------------------------------- JSON to rows

std::string s(const QString& text)
{
    return text.toStdString();
}

qint64 nowMs()
{
    return Clock::instance().nowMs();
}

// The entry under key when the map has it and it is not null.
const Json* present(const Json& map, const char* key)
{
    // Lists, texts and numbers have no entries, so callers may pass a value of another kind and
    // get nothing instead of an exception.
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return nullptr;
    return &*it;
}

// camelCase first, then the PascalCase form.
const Json* presentEither(const Json& map, const char* camel)
{
    if (const Json* v = present(map, camel))
        return v;
    // The key must not be empty, since its first letter is changed: "sendMessage" becomes
    // "SendMessage". A camelCase entry that is null counts as missing, so the PascalCase one still
    // gets its turn.
    std::string pascal(camel);
    pascal[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(pascal[0])));
    return present(map, pascal.c_str());
}

// Gives a text for a value of whatever kind: 12 becomes "12", true becomes "true", and null
// becomes the empty text. Floats, lists and maps take their JSON form.
std::string textOf(const Json& v)
{
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_null())
        return {};
    if (v.is_boolean())
        return v.get<bool>() ? "true" : "false";
    // Asked before the signed case, because the JSON library also counts an unsigned number as an
    // integer, and one above the signed 64-bit range would come out negative.
    if (v.is_number_unsigned())
        return std::to_string(v.get<std::uint64_t>());
    if (v.is_number_integer())
        return std::to_string(v.get<std::int64_t>());
    return v.dump();
}

std::string textOf(const Json* v)
{
    return v ? textOf(*v) : std::string();
}

std::string trimmedText(const Json* v)
{
    return v ? QString::fromStdString(textOf(*v)).trimmed().toStdString() : std::string();
}

// Keeps a missing value apart from an empty one: a missing entry becomes NULL, an empty text stays
// an empty text. textOf on its own would give the empty text for both.
SqlValue textOrNull(const Json* v)
{
    if (!v)
        return std::monostate{};
    return textOf(*v);
}

// A value stored as the map holds it: numbers as numbers, texts as texts.
SqlValue valueAsIs(const Json* v)
{
    if (!v)
        return std::monostate{};
    if (v->is_number_integer())
        return static_cast<qint64>(v->get<std::int64_t>());
    if (v->is_number_float())
        return v->get<double>();
    // SQLite has no boolean type, so true is stored as 1 and comes back through columnJson as the
    // number 1.
    if (v->is_boolean())
        return static_cast<qint64>(v->get<bool>() ? 1 : 0);
    return textOf(*v);
}

// Strict on purpose of the column: just a JSON true gives 1. A missing entry, the number 1 and the
// text "true" all give 0.
qint64 flag(const Json* v)
{
    return v && v->is_boolean() && v->get<bool>() ? 1 : 0;
}

bool isBlank(const std::string& text)
{
    return QString::fromStdString(text).trimmed().isEmpty();
}

SqlValue jsonTextOrNull(const Json& v)
{
    try {
        return v.dump();
    } catch (...) {
        return std::monostate{};  // text that is not UTF-8 cannot be written as JSON
    }
}

// A text is taken to be encoded already and is stored unchanged, since dumping it would wrap it in
// a second pair of quotes. Blank texts, lists and numbers become NULL. On the way back
// decodeAttachment accepts a JSON object and turns other content into null.
SqlValue encodeAttachment(const Json* v)
{
    if (!v)
        return std::monostate{};
    if (v->is_string())
        return isBlank(v->get<std::string>()) ? SqlValue{} : SqlValue{v->get<std::string>()};
    if (v->is_object())
        return jsonTextOrNull(*v);
    return std::monostate{};
}

// An empty list is stored as NULL, the same as no reactions; decodeReactions makes an empty list
// of both. Texts are kept unchanged, as for attachments.
SqlValue encodeReactions(const Json* v)
{
    if (!v)
        return std::monostate{};
    if (v->is_string())
        return isBlank(v->get<std::string>()) ? SqlValue{} : SqlValue{v->get<std::string>()};
    if (v->is_array() && !v->empty())
        return jsonTextOrNull(*v);
    return std::monostate{};
}

// A text without a zone is read as local time, which is the form localIso writes, so a time from
// this cache reads back as the same clock time. Blank and unreadable texts give nothing, and the
// caller chooses what that means.
std::optional<QDateTime> parseIsoText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    QDateTime time = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!time.isValid()) {
        // Microseconds and finer: keep the milliseconds (the fraction is cut,
        // which rounds towards the past).
        static const QRegularExpression fraction(QStringLiteral("^(.*T\\d\\d:\\d\\d:\\d\\d)[.,](\\d+)(.*)$"));
        const QRegularExpressionMatch m = fraction.match(t);
        if (m.hasMatch()) {
            // Pads and cuts the fraction to three digits: "5" becomes "500", and "123456" becomes
            // "123". The zone, if there is one, is kept by the third group, so 10:20:30.123456Z
            // turns into 10:20:30.123Z.
            const QString ms = (m.captured(2) + QStringLiteral("00")).left(3);
            time = QDateTime::fromString(m.captured(1) + '.' + ms + m.captured(3), Qt::ISODateWithMs);
        }
    }
    if (!time.isValid())
        return std::nullopt;
    return time;
}

QString localIso(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

// Chooses the id half of the primary key, and with it which saves meet the same row. The first
// non-blank of localId, messageId and id wins, trimmed: a localId of two spaces with messageId
// "m7" gives "m7". Without these the id is put together from sender, recipient, time and a hash of
// the text, so saving the same message twice hits one row as long as it carries a readable time.
QString rowIdForMessage(const Json& message)
{
    for (const char* key : {"localId", "messageId", "id"}) {
        const std::string id = trimmedText(present(message, key));
        if (!id.empty())
            return QString::fromStdString(id);
    }
    const std::string from = textOf(present(message, "from"));
    const std::string to = textOf(present(message, "to"));
    const Json* bodyOrText = present(message, "body");
    if (!bodyOrText)
        bodyOrText = present(message, "text");
    const std::string text = textOf(bodyOrText);
    const Json* time = present(message, "timestamp");
    const qint64 ms = ChatLocalDb::parseTimestamp(time ? *time : Json());
    // One arg call fills all four places at once. Chained calls would search the inserted texts
    // again, and a user id containing "%2" would then be filled in by mistake.
    return QStringLiteral("msg_%1_%2_%3_%4")
        .arg(QString::fromStdString(from), QString::fromStdString(to), QString::number(ms),
             QString::number(textHash(QString::fromStdString(from + to + text))));
}

struct MessageRow {
    QString rowId;
    SqlRow values;
};

// peer: the conversation's other user when the caller knows it (a batch);
// otherwise it follows from the message's direction.
MessageRow messageRow(const std::string& owner, const std::optional<std::string>& peer, const Json& message)
{
    const Json* from = present(message, "from");
    const Json* to = present(message, "to");
    if (!from || !from->is_string() || !to || !to->is_string())
        throw std::invalid_argument("a chat message needs its sender and recipient as texts");
    const std::string fromId = from->get<std::string>();
    const std::string toId = to->get<std::string>();

    MessageRow row;
    row.rowId = rowIdForMessage(message);
    const Json* time = present(message, "timestamp");
    // A missing time stays NULL, while one that is present but unreadable becomes the current time
    // through parseTimestamp, so the message still shows as edited or deleted at some time.
    const auto timeOrNull = [&](const char* key) -> SqlValue {
        const Json* v = present(message, key);
        return v ? SqlValue{ChatLocalDb::parseTimestamp(*v)} : SqlValue{};
    };

    // All four stay NULL unless the reply has an id that is not empty; messageFromRow uses that id
    // to decide whether there is a reply at all.
    SqlValue replyId, replyFrom, replyBody, replyType;
    const Json* reply = present(message, "reply");
    if (reply && reply->is_object()) {
        const std::string id = textOf(present(*reply, "id"));
        if (!id.empty()) {
            replyId = id;
            replyFrom = textOf(present(*reply, "from"));
            replyBody = textOf(present(*reply, "body"));
            const Json* type = present(*reply, "type");
            replyType = type ? textOf(*type) : std::string("text");
        }
    }
    // Falls back to id when messageId is missing, so that later changes that name the message by
    // that id can find the row even when the row itself is keyed by localId.
    SqlValue messageId;
    if (const Json* v = present(message, "messageId"))
        messageId = textOf(*v);
    else if (const Json* id = present(message, "id"))
        messageId = textOf(*id);
    const std::string pinnedBy = trimmedText(present(message, "pinnedByUserId"));
    const Json* type = present(message, "type");

    // The third value is the conversation the row belongs to. For owner "u1", a message from "u1"
    // to "u2" goes to "u2", and one from "u3" to "u1" goes to "u3". A missing body is stored as an
    // empty text, a missing type as "text".
    row.values = {
        s(row.rowId),
        owner,
        peer ? *peer : (fromId == owner ? toId : fromId),
        fromId,
        toId,
        textOf(present(message, "body")),
        valueAsIs(present(message, "audio")),
        type ? textOf(*type) : std::string("text"),
        ChatLocalDb::parseTimestamp(time ? *time : Json()),
        flag(present(message, "isDelivered")),
        flag(present(message, "isRead")),
        flag(present(message, "isEdited")),
        timeOrNull("editedAt"),
        flag(present(message, "isDeleted")),
        timeOrNull("deletedAt"),
        replyId,
        replyFrom,
        replyBody,
        replyType,
        textOrNull(present(message, "localId")),
        messageId,
        encodeAttachment(present(message, "attachment")),
        encodeReactions(present(message, "reactions")),
        flag(present(message, "isPinned")),
        timeOrNull("pinnedAt"),
        pinnedBy.empty() ? SqlValue{} : SqlValue{pinnedBy},
        textOrNull(present(message, "sendStatus")),
    };
    return row;
}

constexpr const char* kConversationColumns =
    "userId, otherUserId, displayName, email, pictureUrl, lastMessage, lastMessageAt, lastMessageOutgoing, "
    "lastMessageVoice, unreadCount, updatedAt";

// In the map, userId names the other person; the account comes from owner. The values follow
// kConversationColumns, and the last is the time of this save. Missing texts become empty ones.
SqlRow conversationRow(const std::string& owner, const Json& conversation)
{
    const Json* peer = present(conversation, "userId");
    if (!peer || !peer->is_string())
        throw std::invalid_argument("a conversation needs its peer's user id as text");
    SqlValue lastAt;
    // An integer is taken as milliseconds and a text as an ISO time. Unlike a message's timestamp,
    // a value that is present but unreadable throws instead of becoming the current time, so a
    // broken conversation does not get a made-up last activity. A missing or null entry is stored
    // as NULL.
    if (const Json* at = present(conversation, "lastAt")) {
        std::optional<QDateTime> time;
        if (at->is_string())
            time = parseIsoText(QString::fromStdString(at->get<std::string>()));
        if (at->is_number_integer())
            lastAt = static_cast<qint64>(at->get<std::int64_t>());
        else if (time)
            lastAt = time->toMSecsSinceEpoch();
        else
            throw std::invalid_argument("a conversation's last time must be a date-time");
    }
    const Json* unread = present(conversation, "unread");
    return {
        owner,
        peer->get<std::string>(),
        textOf(present(conversation, "displayName")),
        textOf(present(conversation, "email")),
        textOf(present(conversation, "pictureUrl")),
        textOf(present(conversation, "lastMessage")),
        lastAt,
        flag(present(conversation, "lastOutgoing")),
        flag(present(conversation, "lastVoice")),
        unread && unread->is_number_integer() ? static_cast<qint64>(unread->get<std::int64_t>()) : qint64(0),
        nowMs(),
    };
}

constexpr const char* kRoomColumns =
    "id, userId, server, model, pureSentTokenCount, pureReceivedTokenCount, pureTotalTokenCount, "
    "apiPromptTokenCount, apiCompletionTokenCount, apiTotalTokenCount, createdDate, updatedAt";
// The order matches the six counter columns in kRoomColumns. roomRows appends the values in this
// order, and getChatRooms reads them from column 4 onwards by the same index.
constexpr const char* kRoomCounters[] = {"pureSentTokenCount",  "pureReceivedTokenCount",  "pureTotalTokenCount",
                                         "apiPromptTokenCount", "apiCompletionTokenCount", "apiTotalTokenCount"};

constexpr const char* kRoomMessageColumns =
    "id, chatRoomId, userId, role, sendMessage, receivedMessage, sendVoiceBase64, receivedVoiceBase64, createdDate";

// Builds the nine values of kRoomMessageColumns for one turn. Each field is accepted in camelCase
// or PascalCase. A turn without a role counts as the user's, and missing texts and voices stay
// NULL.
SqlRow roomMessageRow(const std::string& roomId, const std::string& owner, const Json& message)
{
    if (!message.is_object())
        throw std::invalid_argument("an AI room turn must be a map");
    const Json* role = presentEither(message, "role");
    const std::string roleText = role ? textOf(*role) : std::string("user");
    const Json* created = presentEither(message, "createdDate");
    const qint64 ms = ChatLocalDb::parseTimestamp(created ? *created : Json());
    std::string id = textOf(presentEither(message, "id"));
    if (id.empty()) {
        // A turn without an id keeps one row when it is saved again.
        const std::string texts =
            textOf(presentEither(message, "sendMessage")) + textOf(presentEither(message, "receivedMessage"));
        // For room "r1", role "user" and time 1000 the id reads "r1_user_1000_" followed by the
        // hash of the sent and received texts.
        id = roomId + "_" + roleText + "_" + std::to_string(ms) + "_" +
            std::to_string(textHash(QString::fromStdString(texts)));
    }
    return {
        id,
        roomId,
        owner,
        roleText,
        textOrNull(presentEither(message, "sendMessage")),
        textOrNull(presentEither(message, "receivedMessage")),
        textOrNull(presentEither(message, "sendVoiceBase64")),
        textOrNull(presentEither(message, "receivedVoiceBase64")),
        ms,
    };
}

struct RoomRows {
    std::string id;
    SqlRow room;
    std::optional<std::vector<SqlRow>> messages;  // set: the stored turns are replaced
};

// An owner passed in takes precedence over the user id inside the map; without one the map must
// name its user as a text. The room's id may be a text or an integer, so 7 is stored as "7". The
// turns are converted here too, which means that one bad turn rejects the whole room before
// anything is written.
RoomRows roomRows(const Json& room, const std::optional<std::string>& owner)
{
    if (!room.is_object())
        throw std::invalid_argument("an AI room must be a map");
    const Json* id = presentEither(room, "id");
    if (!id || !(id->is_string() || id->is_number_integer()) || textOf(*id).empty())
        throw std::invalid_argument("an AI room needs its id");
    std::string userId;
    if (owner) {
        userId = *owner;
    } else {
        const Json* user = presentEither(room, "userId");
        if (!user || !user->is_string())
            throw std::invalid_argument("an AI room needs its user id as text");
        userId = user->get<std::string>();
    }
    RoomRows rows;
    rows.id = textOf(*id);
    const Json* created = presentEither(room, "createdDate");
    rows.room = {rows.id, userId, valueAsIs(presentEither(room, "server")), valueAsIs(presentEither(room, "model"))};
    for (const char* counter : kRoomCounters) {
        const Json* v = presentEither(room, counter);
        rows.room.push_back(v ? valueAsIs(v) : SqlValue{qint64(0)});
    }
    rows.room.push_back(ChatLocalDb::parseTimestamp(created ? *created : Json()));
    rows.room.push_back(nowMs());
    const Json* messages = presentEither(room, "messages");
    // An empty or missing list leaves messages unset, and the writers then keep the turns already
    // stored. Saving a room's summary therefore does not erase its history; clearing it takes
    // clearChatRoomMessages.
    if (messages && messages->is_array() && !messages->empty()) {
        rows.messages.emplace();
        for (const Json& message : *messages)
            rows.messages->push_back(roomMessageRow(rows.id, userId, message));
    }
    return rows;
}

void writeRoomMessages(SQLite::Database& db, const std::string& roomId, const std::vector<SqlRow>& rows)
{
    // The old turns are deleted first because INSERT OR REPLACE alone would keep those that are no
    // longer in the new list. No transaction may be open around this function, since execBatch
    // begins its own.
    execRow(db, "DELETE FROM chat_messages WHERE chatRoomId = ?", {roomId});
    execBatch(db, insertSql("chat_messages", kRoomMessageColumns, 9), rows);
}

// ---------------------------------------------------------------- rows to JSON

Json columnJson(const SQLite::Column& column)
{
    switch (column.getType()) {
    case SQLITE_INTEGER: return static_cast<std::int64_t>(column.getInt64());
    case SQLITE_FLOAT: return column.getDouble();
    case SQLITE_TEXT:
    case SQLITE_BLOB: return column.getString();
    default: return nullptr;
    }
}

// The fallback stands in for NULL alone; a stored empty text comes back empty.
std::string textColumn(const SQLite::Column& column, const char* fallback = "")
{
    return column.isNull() ? std::string(fallback) : column.getString();
}

Json isoOrNull(const SQLite::Column& column)
{
    if (column.getType() != SQLITE_INTEGER)
        return nullptr;
    return s(localIso(column.getInt64()));
}

// AI room times are read back as UTC with their zone, the form their reader
// (and the service) gives a zoneless text: local text without a zone would
// come back shifted by the local offset.
Json utcIsoOrNull(const SQLite::Column& column)
{
    if (column.getType() != SQLITE_INTEGER)
        return nullptr;
    return s(QDateTime::fromMSecsSinceEpoch(column.getInt64(), Qt::UTC).toString(Qt::ISODateWithMs));
}

// Guards the columns that messageRow fills with a known type. The exception ends the whole read,
// so a list is not returned with a wrong row in it.
void requireType(const SQLite::Column& column, int type)
{
    if (column.getType() != type)
        throw std::runtime_error(std::string("chat database: column ") + column.getName() +
                                 " does not hold the type it was written with");
}

// NULL reads as false, 1 as true and other integers as false. A text or a float throws.
bool flagColumn(const SQLite::Column& column)
{
    if (!column.isNull())
        requireType(column, SQLITE_INTEGER);
    return !column.isNull() && column.getInt64() == 1;
}

Json decodeAttachment(const SQLite::Column& column)
{
    if (column.getType() != SQLITE_TEXT)
        return nullptr;
    const std::string text = column.getString();
    if (isBlank(text))
        return nullptr;
    Json decoded = parseJsonBounded(text);
    return decoded.is_object() ? decoded : Json(nullptr);
}

// Answers with a list in every case that returns, so readers need no null check. Entries that are
// not maps are left out.
Json decodeReactions(const SQLite::Column& column)
{
    Json out = Json::array();
    if (column.getType() != SQLITE_TEXT)
        return out;
    const Json decoded = parseJsonBounded(column.getString());
    if (!decoded.is_array())
        return out;
    for (const Json& entry : decoded) {
        if (entry.is_object())
            out.push_back(entry);
    }
    return out;
}

Json decodeObjectOrNull(const SQLite::Column& column)
{
    if (column.getType() != SQLITE_TEXT || isBlank(column.getString()))
        return nullptr;
    Json decoded = parseJsonBounded(column.getString());
    return decoded.is_object() ? decoded : Json(nullptr);
}

// A row of chat_sql::kListMessages as a message map.
Json messageFromRow(SQLite::Statement& q)
{
    // The numbers in this function are positions in the query's column list, so a column added in
    // the middle of that query shifts them all. These four and the timestamp are declared NOT NULL
    // and are checked before they are read.
    for (int i : {0, 1, 2, 5})
        requireType(q.getColumn(i), SQLITE_TEXT);
    requireType(q.getColumn(7), SQLITE_INTEGER);
    Json m = Json::object();
    m["id"] = q.getColumn(0).getString();
    m["from"] = q.getColumn(1).getString();
    m["to"] = q.getColumn(2).getString();
    m["body"] = columnJson(q.getColumn(3));
    m["audio"] = columnJson(q.getColumn(4));
    m["type"] = q.getColumn(5).getString();
    m["localId"] = columnJson(q.getColumn(6));
    m["timestamp"] = s(localIso(q.getColumn(7).getInt64()));
    m["isDelivered"] = flagColumn(q.getColumn(8));
    m["isRead"] = flagColumn(q.getColumn(9));
    m["isEdited"] = flagColumn(q.getColumn(10));
    m["editedAt"] = isoOrNull(q.getColumn(11));
    m["isDeleted"] = flagColumn(q.getColumn(12));
    m["deletedAt"] = isoOrNull(q.getColumn(13));
    const std::string replyId = textColumn(q.getColumn(14));
    // An empty or NULL reply id means no reply, matching how messageRow stores one. A reply whose
    // type is NULL reads as "text".
    if (!replyId.empty()) {
        m["reply"] = Json{{"id", replyId},
                          {"from", textColumn(q.getColumn(15))},
                          {"body", textColumn(q.getColumn(16))},
                          {"type", textColumn(q.getColumn(17), "text")}};
    } else {
        m["reply"] = nullptr;
    }
    m["messageId"] = columnJson(q.getColumn(18));
    m["attachment"] = decodeAttachment(q.getColumn(19));
    m["reactions"] = decodeReactions(q.getColumn(20));
    m["isPinned"] = flagColumn(q.getColumn(21));
    m["pinnedAt"] = isoOrNull(q.getColumn(22));
    m["pinnedByUserId"] = columnJson(q.getColumn(23));
    // Only the states of sends from this computer are kept.
    if (q.getColumn(24).getType() == SQLITE_TEXT)
        m["sendStatus"] = q.getColumn(24).getString();
    return m;
}

Json outboxFromRow(SQLite::Statement& q)
{
    // The payload is given as a map in every case: a column that is blank or holds something other
    // than an object reads as an empty one, so the sender can look up fields without checking
    // first.
    Json payload = decodeObjectOrNull(q.getColumn(4));
    return Json{{"clientMsgId", columnJson(q.getColumn(0))},
                {"userId", columnJson(q.getColumn(1))},
                {"toUserId", columnJson(q.getColumn(2))},
                {"kind", columnJson(q.getColumn(3))},
                {"payload", payload.is_object() ? payload : Json::object()},
                {"createdAt", columnJson(q.getColumn(5))},
                {"retryCount", columnJson(q.getColumn(6))},
                {"state", columnJson(q.getColumn(7))}};
}

std::vector<Json> readChatMessages(SQLite::Database& db, const std::string& roomId)
{
    std::vector<Json> out;
    SQLite::Statement q(db, chat_sql::kListChatMessages);
    q.bind(1, roomId);
    while (q.executeStep()) {
        out.push_back(Json{{"id", columnJson(q.getColumn(0))},
                           {"role", columnJson(q.getColumn(1))},
                           {"sendMessage", columnJson(q.getColumn(2))},
                           {"receivedMessage", columnJson(q.getColumn(3))},
                           {"sendVoiceBase64", columnJson(q.getColumn(4))},
                           {"receivedVoiceBase64", columnJson(q.getColumn(5))},
                           {"createdDate", utcIsoOrNull(q.getColumn(6))}});
    }
    return out;
}

void dbLog(const QString& line)
{
    debugPrint(QStringLiteral("[ChatLocalDb] ") + line);
}

}  // namespace

// ================================================================ ChatLocalDb

QString ChatLocalDb::defaultPath()
{
    return QDir(AppPaths::supportDir()).filePath(QStringLiteral("databases/") + QString::fromLatin1(kFileName));
}

ChatLocalDb::ChatLocalDb(QString path)
    : path_(std::move(path)),
      worker_(std::make_unique<SqliteWorker>([file = path_] { return openOrRecover(file); }, "chat-db"))
{}

ChatLocalDb::~ChatLocalDb()
{
    // While callers resume, this object is still whole: one that asks for
    // another operation gets SqliteClosedError instead of a dangling worker.
    worker_->close();
}

QCoro::Task<> ChatLocalDb::database()
{
    // The job is empty but takes the connection, so it cannot run until the database is open.
    // Awaiting it is a way to have the file opened, upgraded and checked ahead of the first real
    // query.
    return worker_->run([](SQLite::Database&) {});
}

// Integers count as milliseconds since the epoch: 1500 stays 1500. Texts go through parseIsoText.
// Everything else, including null, floats and unreadable texts, becomes the current time, so the
// NOT NULL time columns have a value.
qint64 ChatLocalDb::parseTimestamp(const Json& value)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_string()) {
        if (const auto time = parseIsoText(QString::fromStdString(value.get<std::string>())))
            return time->toMSecsSinceEpoch();
    }
    return nowMs();
}

qint64 ChatLocalDb::parseTimestamp(const QDateTime& value)
{
    return value.isValid() ? value.toMSecsSinceEpoch() : nowMs();
}

// ---------------------------------------------------------------- messages

QCoro::Task<> ChatLocalDb::saveMessage(QString owner, Json message)
{
    // With no peer given, messageRow works out the conversation from the direction of the message.
    // The conversion comes before the job, so a message without sender or recipient throws without
    // reaching the worker.
    MessageRow row = messageRow(s(owner), std::nullopt, message);
    dbLog(QStringLiteral("saving message row %1").arg(row.rowId));
    auto step = worker_->run([values = std::move(row.values)](SQLite::Database& db) {
        execRow(db, insertSql("messages", kMessageInsertColumns, 27), values);
    });
    co_await std::move(step);
}

QCoro::Task<> ChatLocalDb::saveMessages(QString owner, QString peer, std::vector<Json> messages)
{
    const std::string ownerId = s(owner);
    const std::string peerId = s(peer);
    std::vector<SqlRow> rows;
    rows.reserve(messages.size());
    dbLog(QStringLiteral("saving %1 messages").arg(messages.size()));
    // Rows are prepared for the whole batch before the one job is started. A single unusable
    // message therefore stops the batch with nothing saved, and execBatch keeps the same promise
    // for errors inside the database. All rows go under the given peer, whatever their direction.
    for (const Json& message : messages) {
        MessageRow row = messageRow(ownerId, peerId, message);
        dbLog(QStringLiteral("message row %1").arg(row.rowId));
        rows.push_back(std::move(row.values));
    }
    const std::size_t count = rows.size();
    auto step = worker_->run([rows = std::move(rows)](SQLite::Database& db) {
        execBatch(db, insertSql("messages", kMessageInsertColumns, 27), rows);
    });
    co_await std::move(step);
    dbLog(QStringLiteral("committed %1 messages").arg(count));
}

QCoro::Task<std::vector<Json>> ChatLocalDb::getMessages(QString owner, QString peer)
{
    // The owner and peer are copied into the job as std::string, so it does not depend on the
    // parameters, and the rows are turned into maps inside the job because a statement may be used
    // only while the connection is at hand.
    auto step = worker_->run<std::vector<Json>>([owner = s(owner), peer = s(peer)](SQLite::Database& db) {
        std::vector<Json> rows;
        SQLite::Statement q(db, chat_sql::kListMessages);
        q.bind(1, owner);
        q.bind(2, peer);
        while (q.executeStep())
            rows.push_back(messageFromRow(q));
        return rows;
    });
    std::vector<Json> out = co_await std::move(step);
    dbLog(QStringLiteral("loaded %1 messages").arg(out.size()));
    co_return out;
}

QCoro::Task<std::vector<Json>> ChatLocalDb::getMessagesUpTo(QString owner, QString peer, qint64 upToMs, int limit)
{
    auto step = worker_->run<std::vector<Json>>(
        [owner = s(owner), peer = s(peer), upToMs, limit = std::max(0, limit)](SQLite::Database& db) {
            std::vector<Json> rows;
            SQLite::Statement q(db, chat_sql::kListMessagesUpTo);
            q.bind(1, owner);
            q.bind(2, peer);
            q.bind(3, static_cast<int64_t>(upToMs));
            q.bind(4, limit);
            while (q.executeStep())
                rows.push_back(messageFromRow(q));
            return rows;
        });
    std::vector<Json> out = co_await std::move(step);
    dbLog(QStringLiteral("loaded %1 older messages").arg(out.size()));
    co_return out;
}

QCoro::Task<int> ChatLocalDb::getMessagesCount(QString owner, QString peer)
{
    // This is a plain function that passes on the worker's task, not a coroutine, so its
    // parameters are gone once it returns. The job must hold its own copies of them.
    return worker_->run<int>([owner = s(owner), peer = s(peer)](SQLite::Database& db) {
        SQLite::Statement q(db, chat_sql::kCountMessages);
        q.bind(1, owner);
        q.bind(2, peer);
        return q.executeStep() ? q.getColumn(0).getInt() : 0;
    });
}

QCoro::Task<std::optional<Json>> ChatLocalDb::getLastVisibleMessage(QString owner, QString peer)
{
    return worker_->run<std::optional<Json>>([owner = s(owner), peer = s(peer)](SQLite::Database& db) {
        SQLite::Statement q(db, chat_sql::kLastVisibleMessage);
        q.bind(1, owner);
        q.bind(2, peer);
        // messageFromRow reads by position, so this query has to list the same columns as the one
        // behind getMessages. Nothing is returned when the conversation has no message that the
        // query accepts.
        return q.executeStep() ? std::optional<Json>(messageFromRow(q)) : std::nullopt;
    });
}

QCoro::Task<> ChatLocalDb::updateMessageStatus(QString owner, QString rowId)
{
    // Matches the row's own id, the one rowIdForMessage chose, and not messageId or localId as the
    // updates below do. An id that is not found changes nothing and raises no error.
    return worker_->run([row = SqlRow{s(owner), s(rowId)}](SQLite::Database& db) {
        execRow(db, "UPDATE messages SET isDelivered = 1 WHERE userId = ? AND id = ?", row);
    });
}

namespace {
constexpr const char* kAnyIdOfOwner = chat_sql::kWhereAnyIdOfOwner;
// Adds the owner and id pair three times, in the order of the clause's placeholders. The values
// for SET must already be in the row, because their placeholders come first: a change of body
// gives body, editedAt, then owner, id, owner, id, owner, id, eight values in all.
SqlRow withAnyIdOfOwner(SqlRow values, const QString& owner, const QString& id)
{
    for (int i = 0; i < 3; ++i) {
        values.push_back(s(owner));
        values.push_back(s(id));
    }
    return values;
}
}  // namespace

QCoro::Task<> ChatLocalDb::updateMessageContent(QString owner, QString id, QString body, QDateTime editedAt)
{
    // An invalid editedAt becomes the current time, so an edited row has a time beside its
    // isEdited flag.
    SqlRow row = withAnyIdOfOwner({s(body), parseTimestamp(editedAt)}, owner, id);
    return worker_->run([row = std::move(row)](SQLite::Database& db) {
        execRow(db, (std::string("UPDATE messages SET body = ?, isEdited = 1, editedAt = ?") + kAnyIdOfOwner), row);
    });
}

QCoro::Task<> ChatLocalDb::updateMessagePinned(QString owner, QString id, bool pinned,
                                               std::optional<QDateTime> pinnedAt, std::optional<QString> pinnedByUserId)
{
    if (id.trimmed().isEmpty())
        co_return;
    // Unpinning clears both the time and the user. Pinning without a valid time stores NULL, not
    // the current time as an edit would.
    const SqlValue at =
        pinned && pinnedAt && pinnedAt->isValid() ? SqlValue{pinnedAt->toMSecsSinceEpoch()} : SqlValue{};
    const SqlValue by = pinned && pinnedByUserId ? SqlValue{s(*pinnedByUserId)} : SqlValue{};
    SqlRow row = withAnyIdOfOwner({qint64(pinned ? 1 : 0), at, by}, owner, id);
    auto step = worker_->run([row = std::move(row)](SQLite::Database& db) {
        execRow(db, (std::string("UPDATE messages SET isPinned = ?, pinnedAt = ?, pinnedByUserId = ?") + kAnyIdOfOwner),
                row);
    });
    co_await std::move(step);
}

QCoro::Task<> ChatLocalDb::updateMessageReactions(QString owner, QString id, Json reactions)
{
    if (id.trimmed().isEmpty())
        co_return;
    // A null value, an empty list or a blank text clears the reactions. The new list replaces the
    // stored one as a whole, so callers pass all reactions and not just the change.
    SqlRow row = withAnyIdOfOwner({encodeReactions(reactions.is_null() ? nullptr : &reactions)}, owner, id);
    auto step = worker_->run([row = std::move(row)](SQLite::Database& db) {
        execRow(db, (std::string("UPDATE messages SET reactions = ?") + kAnyIdOfOwner), row);
    });
    co_await std::move(step);
}

QCoro::Task<> ChatLocalDb::updateMessageAttachment(QString owner, QString id, Json attachment)
{
    if (id.trimmed().isEmpty())
        co_return;
    // Null clears the attachment, and so do a blank text, a list or a number, because
    // encodeAttachment stores NULL for them.
    SqlRow row = withAnyIdOfOwner({encodeAttachment(attachment.is_null() ? nullptr : &attachment)}, owner, id);
    auto step = worker_->run([row = std::move(row)](SQLite::Database& db) {
        execRow(db, (std::string("UPDATE messages SET attachment = ?") + kAnyIdOfOwner), row);
    });
    co_await std::move(step);
}

QCoro::Task<> ChatLocalDb::removeMessageRow(QString owner, QString id)
{
    if (id.isEmpty())
        co_return;
    dbLog(QStringLiteral("removing message row %1").arg(id));
    // There is nothing to set, so the row consists of the six values for the clause alone. The
    // message may be named by any of its ids.
    SqlRow row = withAnyIdOfOwner({}, owner, id);
    auto step = worker_->run([row = std::move(row)](SQLite::Database& db) {
        execRow(db, (std::string("DELETE FROM messages") + kAnyIdOfOwner), row);
    });
    co_await std::move(step);
}

// ---------------------------------------------------------------- conversations

QCoro::Task<> ChatLocalDb::saveConversation(QString owner, Json conversation)
{
    // The new row replaces the old one completely. A map without unread resets the count to 0, and
    // a map without lastMessage empties the preview, so callers pass the full conversation.
    SqlRow row = conversationRow(s(owner), conversation);
    auto step = worker_->run([row = std::move(row)](SQLite::Database& db) {
        execRow(db, insertSql("conversations", kConversationColumns, 11), row);
    });
    co_await std::move(step);
}

QCoro::Task<> ChatLocalDb::saveConversations(QString owner, std::vector<Json> conversations)
{
    const std::string ownerId = s(owner);
    std::vector<SqlRow> rows;
    rows.reserve(conversations.size());
    // One conversation without a peer id or with an unreadable time throws here, before the job
    // exists, and none of the list is saved. Conversations already stored but absent from the list
    // stay.
    for (const Json& conversation : conversations)
        rows.push_back(conversationRow(ownerId, conversation));
    auto step = worker_->run([rows = std::move(rows)](SQLite::Database& db) {
        execBatch(db, insertSql("conversations", kConversationColumns, 11), rows);
    });
    co_await std::move(step);
}

QCoro::Task<std::vector<Json>> ChatLocalDb::getConversations(QString owner)
{
    return worker_->run<std::vector<Json>>([owner = s(owner)](SQLite::Database& db) {
        std::vector<Json> out;
        SQLite::Statement q(db, chat_sql::kListConversations);
        q.bind(1, owner);
        while (q.executeStep()) {
            const SQLite::Column unread = q.getColumn(8);
            out.push_back(Json{{"userId", columnJson(q.getColumn(0))},
                               {"displayName", columnJson(q.getColumn(1))},
                               {"email", columnJson(q.getColumn(2))},
                               {"pictureUrl", columnJson(q.getColumn(3))},
                               {"lastMessage", columnJson(q.getColumn(4))},
                               {"lastAt", isoOrNull(q.getColumn(5))},
                               {"lastOutgoing", flagColumn(q.getColumn(6))},
                               {"lastVoice", flagColumn(q.getColumn(7))},
                               {"unread", unread.isNull() ? Json(0) : columnJson(unread)}});
        }
        return out;
    });
}

QCoro::Task<> ChatLocalDb::deleteConversation(QString owner, QString peer)
{
    if (owner.isEmpty() || peer.isEmpty())
        co_return;
    SqlRow row{s(owner), s(peer)};
    auto step = worker_->run([row = std::move(row)](SQLite::Database& db) {
        // Both deletions succeed or neither does. Otherwise a failure in between could leave a
        // conversation in the list whose messages are gone.
        SQLite::Transaction transaction(db);
        execRow(db, "DELETE FROM messages WHERE userId = ? AND otherUserId = ?", row);
        execRow(db, "DELETE FROM conversations WHERE userId = ? AND otherUserId = ?", row);
        transaction.commit();
    });
    co_await std::move(step);
}

// ---------------------------------------------------------------- AI rooms

QCoro::Task<> ChatLocalDb::saveChatRoom(Json room)
{
    // The room's own userId becomes the owner here, unlike in saveChatRooms, where the caller
    // states it.
    RoomRows rows = roomRows(room, std::nullopt);
    auto step = worker_->run([rows = std::move(rows)](SQLite::Database& db) {
        execRow(db, insertSql("chat_rooms", kRoomColumns, 12), rows.room);
        if (rows.messages)
            writeRoomMessages(db, rows.id, *rows.messages);
    });
    co_await std::move(step);
}

QCoro::Task<> ChatLocalDb::saveChatRooms(QString owner, std::vector<Json> rooms)
{
    const std::string ownerId = s(owner);
    std::vector<RoomRows> all;
    all.reserve(rooms.size());
    for (const Json& room : rooms)
        all.push_back(roomRows(room, ownerId));
    auto step = worker_->run([all = std::move(all)](SQLite::Database& db) {
        // All rooms are converted before the job starts, so a bad one stops the whole call. The
        // room rows are gathered to go through execBatch in one transaction; the turns follow
        // afterwards, because writeRoomMessages ends in an execBatch of its own and the two cannot
        // be nested.
        std::vector<SqlRow> roomRowsOnly;
        roomRowsOnly.reserve(all.size());
        for (const RoomRows& rows : all)
            roomRowsOnly.push_back(rows.room);
        execBatch(db, insertSql("chat_rooms", kRoomColumns, 12), roomRowsOnly);
        for (const RoomRows& rows : all) {
            if (rows.messages)
                writeRoomMessages(db, rows.id, *rows.messages);
        }
    });
    co_await std::move(step);
}

QCoro::Task<> ChatLocalDb::saveChatMessage(QString roomId, QString owner, Json message)
{
    // Adds one turn or replaces the one with the same id, and leaves the room's other turns and
    // its row in chat_rooms as they are, counters and updatedAt included.
    SqlRow row = roomMessageRow(s(roomId), s(owner), message);
    auto step = worker_->run([row = std::move(row)](SQLite::Database& db) {
        execRow(db, insertSql("chat_messages", kRoomMessageColumns, 9), row);
    });
    co_await std::move(step);
}

QCoro::Task<> ChatLocalDb::saveChatMessages(QString roomId, QString owner, std::vector<Json> messages)
{
    std::vector<SqlRow> rows;
    rows.reserve(messages.size());
    // Unlike saveChatRoom with a list of turns, this does not delete first: stored turns whose ids
    // are not in the list remain.
    for (const Json& message : messages)
        rows.push_back(roomMessageRow(s(roomId), s(owner), message));
    auto step = worker_->run([rows = std::move(rows)](SQLite::Database& db) {
        execBatch(db, insertSql("chat_messages", kRoomMessageColumns, 9), rows);
    });
    co_await std::move(step);
}

QCoro::Task<std::vector<Json>> ChatLocalDb::getChatRooms(QString owner)
{
    return worker_->run<std::vector<Json>>([owner = s(owner)](SQLite::Database& db) {
        std::vector<Json> rooms;
        {
            // The inner block ends this statement before the turns are read with further queries
            // on the same connection.
            SQLite::Statement q(db, chat_sql::kListChatRooms);
            q.bind(1, owner);
            while (q.executeStep()) {
                Json room = Json{{"id", columnJson(q.getColumn(0))},
                                 {"userId", columnJson(q.getColumn(1))},
                                 {"server", columnJson(q.getColumn(2))},
                                 {"model", columnJson(q.getColumn(3))}};
                // Counters sit in columns 4 to 9 in the order of kRoomCounters, after the four
                // fields above and before createdDate in column 10.
                for (int i = 0; i < 6; ++i)
                    room[kRoomCounters[i]] = columnJson(q.getColumn(4 + i));
                room["createdDate"] = utcIsoOrNull(q.getColumn(10));
                rooms.push_back(std::move(room));
            }
        }
        // Takes one more query for each room, so the cost grows with the number of rooms. The id
        // went into the map as columnJson gave it, and textOf makes it the text that the query
        // binds.
        for (Json& room : rooms)
            room["messages"] = readChatMessages(db, textOf(room["id"]));
        return rooms;
    });
}

QCoro::Task<std::vector<Json>> ChatLocalDb::getChatMessages(QString roomId)
{
    return worker_->run<std::vector<Json>>(
        [roomId = s(roomId)](SQLite::Database& db) { return readChatMessages(db, roomId); });
}

QCoro::Task<> ChatLocalDb::clearChatRoomMessages(QString roomId)
{
    return worker_->run([roomId = s(roomId)](SQLite::Database& db) {
        execRow(db, "DELETE FROM chat_messages WHERE chatRoomId = ?", {roomId});
    });
}

QCoro::Task<> ChatLocalDb::deleteChatRoom(QString roomId)
{
    // Foreign keys stay off, so a room's turns go by their own statement.
    return worker_->run([roomId = s(roomId)](SQLite::Database& db) {
        // Turns go first: if this statement fails, the room is still listed and can be deleted
        // again, whereas the other order could leave turns that no room leads to.
        execRow(db, "DELETE FROM chat_messages WHERE chatRoomId = ?", {roomId});
        execRow(db, "DELETE FROM chat_rooms WHERE id = ?", {roomId});
    });
}

namespace {
// Deletes by room and not by the turns' own userId, so the turns go with their room whichever user
// id they carry. The ids are collected first, since they are known only from the room rows that
// the last statement removes, and the query is finished before the deletions begin.
void clearRoomsOf(SQLite::Database& db, const std::string& owner)
{
    std::vector<std::string> rooms;
    {
        SQLite::Statement query(db, "SELECT id FROM chat_rooms WHERE userId = ?");
        query.bind(1, owner);
        while (query.executeStep())
            rooms.push_back(query.getColumn(0).getString());
    }
    for (const std::string& room : rooms)
        execRow(db, "DELETE FROM chat_messages WHERE chatRoomId = ?", {room});
    execRow(db, "DELETE FROM chat_rooms WHERE userId = ?", {owner});
}
}  // namespace

QCoro::Task<> ChatLocalDb::clearChatRooms(QString owner)
{
    return worker_->run([owner = s(owner)](SQLite::Database& db) { clearRoomsOf(db, owner); });
}

// ---------------------------------------------------------------- outbox

QCoro::Task<bool> ChatLocalDb::outboxEnqueue(QString clientMsgId, Json payload, QString toUserId, QString owner)
{
    if (clientMsgId.isEmpty() || toUserId.isEmpty() || owner.isEmpty())
        co_return false;
    // Unlike a snapshot, a payload that cannot be written fails the call:
    // queueing an empty message would lose it silently.
    SqlRow row{s(clientMsgId), s(owner), s(toUserId), std::string("text"),
               payload.dump(), nowMs(),  qint64(0),   std::string("pending")};
    auto step = worker_->run([row = std::move(row)](SQLite::Database& db) {
        execRow(db,
                insertSql("outbox", "clientMsgId, userId, toUserId, kind, payload, createdAt, retryCount, state", 8),
                row);
    });
    co_await std::move(step);
    dbLog(QStringLiteral("queued %1").arg(clientMsgId));
    co_return true;
}

QCoro::Task<std::vector<Json>> ChatLocalDb::outboxAll(QString owner, std::optional<QString> state)
{
    SqlRow row{s(owner)};
    if (state)
        row.push_back(s(*state));
    return worker_->run<std::vector<Json>>([row = std::move(row)](SQLite::Database& db) {
        std::vector<Json> out;
        // The number of values picks the query: owner alone lists the whole outbox, owner and
        // state list the sends in that state. The row is thus bound as it stands, and the values
        // match the placeholders in both cases.
        SQLite::Statement q(db, row.size() == 2 ? chat_sql::kListOutboxInState : chat_sql::kListOutbox);
        bindRow(q, row);
        while (q.executeStep())
            out.push_back(outboxFromRow(q));
        return out;
    });
}

QCoro::Task<int> ChatLocalDb::outboxMarkAttempt(QString clientMsgId)
{
    return worker_->run<int>([id = s(clientMsgId)](SQLite::Database& db) {
        // Counts up in the database and then reads the result in the same job, so a row at 2
        // answers 3. For an id that is no longer queued the update touches nothing and the answer
        // is 0.
        execRow(db, "UPDATE outbox SET retryCount = retryCount + 1 WHERE clientMsgId = ?", {id});
        SQLite::Statement q(db, "SELECT retryCount FROM outbox WHERE clientMsgId = ? LIMIT 1");
        q.bind(1, id);
        if (!q.executeStep() || q.getColumn(0).isNull())
            return 0;
        return q.getColumn(0).getInt();
    });
}

QCoro::Task<> ChatLocalDb::outboxSetState(QString clientMsgId, QString state)
{
    // The state is stored as given, without a check against known names. The values stand in the
    // order of the statement, state before id.
    return worker_->run([row = SqlRow{s(state), s(clientMsgId)}](SQLite::Database& db) {
        execRow(db, "UPDATE outbox SET state = ? WHERE clientMsgId = ?", row);
    });
}

QCoro::Task<> ChatLocalDb::outboxRemove(QString clientMsgId)
{
    if (clientMsgId.isEmpty())
        co_return;
    auto step = worker_->run(
        [id = s(clientMsgId)](SQLite::Database& db) { execRow(db, "DELETE FROM outbox WHERE clientMsgId = ?", {id}); });
    co_await std::move(step);
}

// ---------------------------------------------------------------- stars

QCoro::Task<> ChatLocalDb::starMessage(QString messageKey, QString otherUserId, Json snapshot, QString owner)
{
    if (owner.isEmpty() || messageKey.isEmpty())
        co_return;
    // A snapshot that cannot be written as JSON is stored as NULL and the star is kept all the
    // same. Starring a message again renews both its snapshot and its time.
    SqlRow row{s(owner), s(messageKey), otherUserId.isNull() ? SqlValue{} : SqlValue{s(otherUserId)},
               jsonTextOrNull(snapshot), nowMs()};
    auto step = worker_->run([row = std::move(row)](SQLite::Database& db) {
        execRow(db, insertSql("starred_messages", "userId, messageId, otherUserId, snapshot, starredAt", 5), row);
    });
    co_await std::move(step);
}

QCoro::Task<> ChatLocalDb::unstarMessage(QString owner, QString messageKey)
{
    if (owner.isEmpty() || messageKey.isEmpty())
        co_return;
    SqlRow row{s(owner), s(messageKey)};
    auto step = worker_->run([row = std::move(row)](SQLite::Database& db) {
        execRow(db, "DELETE FROM starred_messages WHERE userId = ? AND messageId = ?", row);
    });
    co_await std::move(step);
}

QCoro::Task<QSet<QString>> ChatLocalDb::getStarredMessageIds(QString owner)
{
    if (owner.isEmpty())
        co_return QSet<QString>{};
    auto step = worker_->run<std::vector<std::string>>([owner = s(owner)](SQLite::Database& db) {
        std::vector<std::string> out;
        SQLite::Statement q(db, "SELECT messageId FROM starred_messages WHERE userId = ?");
        q.bind(1, owner);
        while (q.executeStep())
            out.push_back(textColumn(q.getColumn(0)));
        return out;
    });
    std::vector<std::string> keys = co_await std::move(step);
    // The job returns plain strings and the set is built after the await, outside the worker. An
    // empty owner gets an empty set without a query.
    QSet<QString> ids;
    for (const std::string& key : keys)
        ids.insert(QString::fromStdString(key));
    co_return ids;
}

QCoro::Task<std::vector<Json>> ChatLocalDb::getStarredMessages(QString owner)
{
    if (owner.isEmpty())
        co_return std::vector<Json>{};
    auto step = worker_->run<std::vector<Json>>([owner = s(owner)](SQLite::Database& db) {
        std::vector<Json> stars;
        SQLite::Statement q(db, chat_sql::kListStars);
        q.bind(1, owner);
        while (q.executeStep()) {
            const SQLite::Column at = q.getColumn(2);
            stars.push_back(Json{{"messageId", textColumn(q.getColumn(0))},
                                 {"otherUserId", textColumn(q.getColumn(1))},
                                 {"starredAt", at.getType() == SQLITE_INTEGER ? Json(at.getInt64()) : Json(nullptr)},
                                 {"snapshot", decodeObjectOrNull(q.getColumn(3))}});
        }
        return stars;
    });
    std::vector<Json> out = co_await std::move(step);
    co_return out;
}

// ---------------------------------------------------------------- contacts

QCoro::Task<> ChatLocalDb::saveContacts(QString owner, std::vector<Json> contacts)
{
    if (owner.isEmpty() || contacts.empty())
        co_return;
    // Taken once, so all contacts of a call share the same updatedAt.
    const qint64 now = nowMs();
    std::vector<SqlRow> rows;
    for (const Json& contact : contacts) {
        // Contacts without a user id are skipped, as they would have no key; the others are still
        // saved. Missing fields become empty texts and overwrite what was stored. Contacts that
        // are not in the list remain, so this call does not remove anyone.
        const std::string userId = textOf(present(contact, "userId"));
        if (userId.empty())
            continue;
        SqlRow row{s(owner), userId};
        for (const char* key : {"displayName", "firstName", "lastName", "email", "pictureUrl", "status"})
            row.push_back(textOf(present(contact, key)));
        row.push_back(now);
        rows.push_back(std::move(row));
    }
    auto step = worker_->run([rows = std::move(rows)](SQLite::Database& db) {
        execBatch(db,
                  insertSql("contacts",
                            "ownerUserId, userId, displayName, firstName, lastName, email, pictureUrl, status, "
                            "updatedAt",
                            9),
                  rows);
    });
    co_await std::move(step);
}

QCoro::Task<std::vector<Json>> ChatLocalDb::getContacts(QString owner)
{
    if (owner.isEmpty())
        co_return std::vector<Json>{};
    auto step = worker_->run<std::vector<Json>>([owner = s(owner)](SQLite::Database& db) {
        std::vector<Json> contacts;
        SQLite::Statement q(db, chat_sql::kListContacts);
        q.bind(1, owner);
        while (q.executeStep()) {
            Json contact = Json::object();
            int i = 0;
            // The column is counted along with the keys, so their order must follow the query's
            // columns. NULL reads as an empty text.
            for (const char* key : {"userId", "displayName", "firstName", "lastName", "email", "pictureUrl", "status"})
                contact[key] = textColumn(q.getColumn(i++));
            contacts.push_back(std::move(contact));
        }
        return contacts;
    });
    std::vector<Json> out = co_await std::move(step);
    co_return out;
}

// ---------------------------------------------------------------- clearing

QCoro::Task<> ChatLocalDb::clearUserData(QString owner)
{
    if (owner.isEmpty())
        co_return;
    // Each statement on its own: a failure stops here and what went before
    // stays deleted.
    auto step = worker_->run([owner = s(owner)](SQLite::Database& db) {
        // Covers every table that holds rows of an account, the outbox included, so messages that
        // were still waiting are dropped as well. metadata has no owner column and is left alone.
        // The owner column of contacts is called ownerUserId; its userId is the contact.
        execRow(db, "DELETE FROM conversations WHERE userId = ?", {owner});
        execRow(db, "DELETE FROM messages WHERE userId = ?", {owner});
        execRow(db, "DELETE FROM contacts WHERE ownerUserId = ?", {owner});
        execRow(db, "DELETE FROM starred_messages WHERE userId = ?", {owner});
        execRow(db, "DELETE FROM outbox WHERE userId = ?", {owner});
        clearRoomsOf(db, owner);
    });
    co_await std::move(step);
    dbLog(QStringLiteral("cleared the cached data of one account"));
}

QCoro::Task<> ChatLocalDb::clearCache()
{
    auto step = worker_->run([](SQLite::Database& db) {
        // The outbox and the stars are missing from this list on purpose of their content: unsent
        // messages exist nowhere but in the outbox, so emptying the rest does not lose them. Turns
        // are deleted before their rooms, as elsewhere.
        for (const char* table : {"conversations", "messages", "metadata", "chat_messages", "chat_rooms", "contacts"})
            db.exec(std::string("DELETE FROM ") + table);
        try {
            // VACUUM cannot run inside a transaction, so the deletions above must not be wrapped
            // in one together with it.
            db.exec("VACUUM");  // the file shrinks; a cache that stays large is no failure
        } catch (const SQLite::Exception&) {
        }
    });
    co_await std::move(step);
    dbLog(QStringLiteral("cleared the cache of every account"));
}

}  // namespace casoru
