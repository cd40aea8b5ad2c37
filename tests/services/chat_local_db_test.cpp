// The chat database's file: schema, upgrades, the worker thread that owns
// the connection, and how failures and shutdown reach the callers.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>

#include "app/platform/app_paths.h"
#include "app/services/chat_local_db_sql.h"
#include "tests/services/chat_db_fixture.h"
#include "tests/support/storage_notice_capture.h"

namespace casoru {
namespace {

using casoru::testing::runSync;
using casoru::testing::waitUntil;
using Json = ChatLocalDb::Json;

// The helpers open connections of their own, so they see what is committed to the file and not
// what the worker's connection may have pending. Read-only opening does not create a file, so a
// test has to have the database opened or the file written before it calls them.
class ChatDb : public casoru::testing::ChatDbFixture {
protected:
    std::vector<std::string> names(const std::string& type) const
    {
        SQLite::Database c = raw(SQLite::OPEN_READONLY);
        // The filter leaves out SQLite's own entries, such as the automatic indexes behind primary
        // keys. The sorting lets the result be compared directly with kTables and kIndexes.
        SQLite::Statement q(c,
                            "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' "
                            "ORDER BY name");
        q.bind(1, type);
        std::vector<std::string> out;
        while (q.executeStep())
            out.push_back(q.getColumn(0).getString());
        return out;
    }
    std::vector<std::string> columns(const std::string& table) const
    {
        SQLite::Database c = raw(SQLite::OPEN_READONLY);
        SQLite::Statement q(c, "SELECT name FROM pragma_table_info(?)");
        q.bind(1, table);
        std::vector<std::string> out;
        while (q.executeStep())
            out.push_back(q.getColumn(0).getString());
        return out;
    }
    // Also false when the table itself is missing, since columns() is then empty.
    bool hasColumn(const std::string& table, const std::string& column) const
    {
        const auto all = columns(table);
        return std::find(all.begin(), all.end(), column) != all.end();
    }
    // The primary-key columns of a table, in key order.
    std::vector<std::string> primaryKey(const std::string& table) const
    {
        SQLite::Database c = raw(SQLite::OPEN_READONLY);
        // pk is the column's place in the primary key, counted from 1, and 0 for columns outside
        // it. For messages this gives userId, id, whatever order the columns were declared in.
        SQLite::Statement q(c, "SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk");
        q.bind(1, table);
        std::vector<std::string> out;
        while (q.executeStep())
            out.push_back(q.getColumn(0).getString());
        return out;
    }

    // A file as a build of schema version 8 left it, written by the steps of
    // that time; `extra` runs before the version is set.
    void writeVersion8File(const std::string& extra = {})
    {
        // SQLite creates a missing file but not a missing folder.
        QDir().mkpath(QFileInfo(file()).absolutePath());
        SQLite::Database old(file().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // Differs from today's schema in ways the upgrade tests rely on: messages is keyed by id
        // alone and lacks five columns, contacts has four columns, and starred_messages does not
        // exist. One row each in messages, outbox and contacts shows what an upgrade keeps.
        old.exec(R"sql(
            CREATE TABLE conversations (userId TEXT NOT NULL, otherUserId TEXT NOT NULL, displayName TEXT NOT NULL,
                email TEXT, pictureUrl TEXT, lastMessage TEXT, lastMessageAt INTEGER, lastMessageOutgoing INTEGER,
                lastMessageVoice INTEGER, unreadCount INTEGER DEFAULT 0, updatedAt INTEGER NOT NULL,
                PRIMARY KEY (userId, otherUserId));
            CREATE INDEX idx_conversations_user_updated ON conversations (userId, updatedAt DESC);
            CREATE TABLE messages (id TEXT PRIMARY KEY, userId TEXT NOT NULL, otherUserId TEXT NOT NULL,
                fromUserId TEXT NOT NULL, toUserId TEXT NOT NULL, body TEXT, audio TEXT, type TEXT NOT NULL,
                timestamp INTEGER NOT NULL, isDelivered INTEGER DEFAULT 0, isRead INTEGER DEFAULT 0,
                isEdited INTEGER DEFAULT 0, editedAt INTEGER, isDeleted INTEGER DEFAULT 0, deletedAt INTEGER,
                replyToMessageId TEXT, replyToFromUserId TEXT, replyToBody TEXT, replyToType TEXT, localId TEXT,
                messageId TEXT, attachment TEXT);
            CREATE INDEX idx_messages_conversation ON messages (userId, otherUserId, timestamp DESC);
            CREATE INDEX idx_messages_timestamp ON messages (timestamp DESC);
            CREATE TABLE metadata (key TEXT PRIMARY KEY, value TEXT, updatedAt INTEGER NOT NULL);
            CREATE TABLE chat_rooms (id TEXT PRIMARY KEY, userId TEXT NOT NULL, server TEXT, model TEXT,
                pureSentTokenCount INTEGER DEFAULT 0, pureReceivedTokenCount INTEGER DEFAULT 0,
                pureTotalTokenCount INTEGER DEFAULT 0, apiPromptTokenCount INTEGER DEFAULT 0,
                apiCompletionTokenCount INTEGER DEFAULT 0, apiTotalTokenCount INTEGER DEFAULT 0,
                createdDate INTEGER NOT NULL, updatedAt INTEGER NOT NULL);
            CREATE INDEX idx_chat_rooms_user_created ON chat_rooms (userId, createdDate DESC);
            CREATE TABLE chat_messages (id TEXT PRIMARY KEY, chatRoomId TEXT NOT NULL, userId TEXT NOT NULL,
                role TEXT NOT NULL, sendMessage TEXT, receivedMessage TEXT, sendVoiceBase64 TEXT,
                receivedVoiceBase64 TEXT, createdDate INTEGER NOT NULL,
                FOREIGN KEY (chatRoomId) REFERENCES chat_rooms (id) ON DELETE CASCADE);
            CREATE INDEX idx_chat_messages_room ON chat_messages (chatRoomId, createdDate ASC);
            CREATE TABLE contacts (ownerUserId TEXT NOT NULL, userId TEXT NOT NULL, displayName TEXT,
                updatedAt INTEGER NOT NULL, PRIMARY KEY (ownerUserId, userId));
            CREATE TABLE outbox (clientMsgId TEXT PRIMARY KEY, userId TEXT NOT NULL, toUserId TEXT NOT NULL,
                kind TEXT NOT NULL, payload TEXT NOT NULL, createdAt INTEGER NOT NULL,
                retryCount INTEGER NOT NULL DEFAULT 0, state TEXT NOT NULL DEFAULT 'pending');
            CREATE INDEX idx_outbox_user_state ON outbox (userId, state, createdAt ASC);
            INSERT INTO messages (id, userId, otherUserId, fromUserId, toUserId, body, type, timestamp, localId)
                VALUES ('m1', 'A', 'B', 'A', 'B', 'kept', 'text', 1700000000000, 'L1');
            INSERT INTO outbox (clientMsgId, userId, toUserId, kind, payload, createdAt)
                VALUES ('c1', 'A', 'B', 'text', '{"body":"queued"}', 1);
            INSERT INTO contacts VALUES ('A', 'B', 'Bob', 1);
        )sql");
        // Runs after all tables exist, so it can alter them, and before the version is set, so the
        // file still counts as version 8.
        if (!extra.empty())
            old.exec(extra);
        // The version number is what tells the upgrade where to begin: a file marked 8 gets the
        // steps from 9 on.
        old.exec("PRAGMA user_version = 8");
    }

    static const std::vector<std::string> kTables;
    static const std::vector<std::string> kIndexes;
};

// Both lists are sorted by name, as names() returns them. A new table or index has to be entered
// at its sorted place or the comparisons fail.
const std::vector<std::string> ChatDb::kTables = {"chat_messages", "chat_rooms", "contacts", "conversations",
                                                  "messages",      "metadata",   "outbox",   "starred_messages"};
const std::vector<std::string> ChatDb::kIndexes = {"idx_chat_messages_room",    "idx_chat_rooms_user_created",
                                                   "idx_contacts_owner",        "idx_conversations_user_updated",
                                                   "idx_messages_conversation", "idx_messages_local_id",
                                                   "idx_messages_message_id",   "idx_messages_timestamp",
                                                   "idx_outbox_user_state",     "idx_starred_user"};

// ---------------------------------------------------------------- the file

TEST_F(ChatDb, ANewFileHasTheWholeSchemaAtTheBuildsVersion)
{
    // Opening is what creates the file and its schema; the helpers below can only read a file that
    // exists.
    runSync(db->database());
    EXPECT_EQ(names("table"), kTables);
    EXPECT_EQ(names("index"), kIndexes);
    EXPECT_EQ(scalar("PRAGMA user_version"), ChatLocalDb::kSchemaVersion);
    // Written out as a number on purpose of comparison: raising the constant fails here, and the
    // upgrade tests below, which expect 13 as well, have to be gone through with it.
    EXPECT_EQ(ChatLocalDb::kSchemaVersion, 13);
    // The 22 columns of version 8 plus reactions, isPinned, pinnedAt, pinnedByUserId and
    // sendStatus.
    EXPECT_EQ(columns("messages").size(), 27u);
    EXPECT_EQ(primaryKey("messages"), (std::vector<std::string>{"userId", "id"}));
    // The journal mode is recorded in the file itself, so it holds for whichever connection opens
    // it next.
    EXPECT_EQ(text("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(scalar("PRAGMA foreign_keys"), 0);
}

TEST_F(ChatDb, TheApplicationsFileLiesInTheSupportFolder)
{
    QTemporaryDir root;
    // The root is a setting of the whole process. It is set back at the end, because the temporary
    // folder vanishes with this test and later ones must not be pointed at it.
    AppPaths::setTestRoot(root.path());
    EXPECT_EQ(ChatLocalDb::defaultPath(), QDir(AppPaths::supportDir()).filePath("databases/chat_cache.db"));
    // An object made without a path takes the default one; only its path is read here, no
    // operation is started.
    EXPECT_EQ(ChatLocalDb().path(), ChatLocalDb::defaultPath());
    AppPaths::setTestRoot({});
}

TEST_F(ChatDb, MessagesAreReadableOnlyByTheUser)
{
    ::umask(022);  // what a desktop session usually leaves
    // Under this mask a plain creation would give files 0644 and folders 0755, both readable by
    // others. The checks below can pass only if the database narrows the permissions itself.
    runSync(db->database());
    // The journal is checked along with the file because recent messages stand in it before a
    // checkpoint. It exists here because the connection is still open.
    for (const QString& path : {QFileInfo(file()).absolutePath(), file(), file() + "-wal"}) {
        ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        // For the folder, the execute bit for others is what would let them reach a file in it by
        // name.
        EXPECT_FALSE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther))
            << path.toStdString();
    }
}

TEST_F(ChatDb, EveryListingQueryIsServedByItsIndex)
{
    runSync(db->database());
    struct Case {
        std::string sql;
        // How many placeholders the statement has. The UPDATE below has one more than the DELETE
        // with the same condition, for the new body.
        int parameters;
        // The name that has to appear in the plan. The condition over several ids uses more than
        // one index; the two cases for it check one name each.
        const char* index;
    };
    const Case cases[] = {
        {chat_sql::kListMessages, 2, "idx_messages_conversation"},
        {chat_sql::kListMessagesUpTo, 4, "idx_messages_conversation"},
        {chat_sql::kLastVisibleMessage, 2, "idx_messages_conversation"},
        {chat_sql::kCountMessages, 2, "idx_messages_conversation"},
        {chat_sql::kListConversations, 1, "idx_conversations_user_updated"},
        {chat_sql::kListChatRooms, 1, "idx_chat_rooms_user_created"},
        {chat_sql::kListChatMessages, 1, "idx_chat_messages_room"},
        {chat_sql::kListContacts, 1, "idx_contacts_owner"},
        {chat_sql::kListOutbox, 1, "idx_outbox_user_state"},
        {chat_sql::kListOutboxInState, 2, "idx_outbox_user_state"},
        {chat_sql::kListStars, 1, "idx_starred_user"},
        // Found by any of its ids: one index per id, no scan of the owner's rows.
        {std::string("UPDATE messages SET body = ?") + chat_sql::kWhereAnyIdOfOwner, 7, "idx_messages_message_id"},
        {std::string("DELETE FROM messages") + chat_sql::kWhereAnyIdOfOwner, 6, "idx_messages_local_id"},
    };
    SQLite::Database c = raw(SQLite::OPEN_READONLY);
    for (const Case& k : cases) {
        // EXPLAIN QUERY PLAN only describes the statement and does not run it, so the UPDATE and
        // the DELETE are possible on a read-only connection and without any rows.
        SQLite::Statement plan(c, std::string("EXPLAIN QUERY PLAN ") + k.sql);
        for (int i = 1; i <= k.parameters; ++i)
            plan.bind(i, "x");
        std::string details;
        // Column 3 of a plan row is its readable description, and a statement may have several
        // such rows, so they are joined.
        while (plan.executeStep())
            details += plan.getColumn(3).getString() + "; ";
        // The text "INDEX " followed by the name matches both "USING INDEX" and "USING COVERING
        // INDEX".
        EXPECT_NE(details.find(std::string("INDEX ") + k.index), std::string::npos) << k.sql << "\n" << details;
        // SCAN stands for reading a table or index from end to end; SEARCH, which is wanted here,
        // goes straight to the matching rows.
        EXPECT_EQ(details.find("SCAN"), std::string::npos) << k.sql << "\n" << details;
    }
}

// ---------------------------------------------------------------- upgrades

TEST_F(ChatDb, AVersionEightFileIsUpgradedAndKeepsItsMessagesAndOutbox)
{
    writeVersion8File();
    runSync(db->database());
    EXPECT_EQ(scalar("PRAGMA user_version"), 13);
    for (const char* column : {"reactions", "isPinned", "pinnedAt", "pinnedByUserId", "sendStatus"})
        EXPECT_TRUE(hasColumn("messages", column)) << column;
    EXPECT_EQ(names("table"), kTables);
    EXPECT_EQ(names("index"), kIndexes);
    // The old file had one contact. This table is not carried over but rebuilt with nine columns
    // instead of four, and is left empty.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM contacts"), 0);
    EXPECT_EQ(columns("contacts").size(), 9u);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM outbox WHERE clientMsgId = 'c1'"), 1);
    // The old key was id alone, so the upgrade had to rebuild the table; SQLite cannot change a
    // primary key in place.
    EXPECT_EQ(primaryKey("messages"), (std::vector<std::string>{"userId", "id"}));

    // Reads through the class as well, so the old row has to fit today's queries and not merely be
    // present.
    const std::vector<Json> messages = runSync(db->getMessages("A", "B"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["id"], "m1");
    EXPECT_EQ(messages[0]["body"], "kept");
    EXPECT_EQ(messages[0]["localId"], "L1");
    // The row is older than the column, and the missing value reads as false.
    EXPECT_EQ(messages[0]["isPinned"], false);
    const std::vector<Json> outbox = runSync(db->outboxAll("A"));
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_EQ(outbox[0]["payload"], Json({{"body", "queued"}}));
}

TEST_F(ChatDb, AFailingUpgradeStepLeavesTheFileAtItsOldVersionWithNothingApplied)
{
    // A column that step 9 adds is already there, so its ALTER fails.
    writeVersion8File("ALTER TABLE messages ADD COLUMN reactions TEXT");
    // The query is the first operation, so it opens the file, and the upgrade's failure comes out
    // of it.
    EXPECT_THROW(runSync(db->getMessages("A", "B")), SQLite::Exception);
    EXPECT_EQ(scalar("PRAGMA user_version"), 8);
    // Each check from here on looks at something a different part of the upgrade would change: a
    // column, the contacts table, the stars and the key. All of them have to be as version 8 left
    // them.
    EXPECT_FALSE(hasColumn("messages", "isPinned"));
    EXPECT_FALSE(hasColumn("contacts", "firstName"));
    // Bob is still there, although a completed upgrade empties this table.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM contacts"), 1);
    // Asks the schema and not the table, since a query on a table that does not exist would throw.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'starred_messages'"), 0);
    EXPECT_EQ(primaryKey("messages"), (std::vector<std::string>{"id"}));

    // Nothing was kept of the failed opening: once the file is mended, the
    // next operation opens and upgrades it.
    raw().exec("ALTER TABLE messages DROP COLUMN reactions");
    // The same object is used again: a failed opening does not make it unusable.
    EXPECT_EQ(runSync(db->getMessages("A", "B")).size(), 1u);
    EXPECT_EQ(scalar("PRAGMA user_version"), 13);
}

TEST_F(ChatDb, AVersionTenFileIsRekeyedByOwnerWithEveryRowKept)
{
    writeVersion8File();
    {
        // The inner scope closes this database before the file is changed by hand below.
        ChatLocalDb previous(file());  // first brought to 12, then set back to look like 10
        runSync(previous.database());
    }
    {
        SQLite::Database c = raw();
        // Dropping the table takes its indexes with it, so those that belong to version 10 are
        // created again further down.
        c.exec("DROP TABLE messages");
        // This is version 10: reactions and the pin columns are there, sendStatus is not, and id
        // alone is the key.
        c.exec("CREATE TABLE messages (id TEXT PRIMARY KEY, userId TEXT NOT NULL, otherUserId TEXT NOT NULL, "
               "fromUserId TEXT NOT NULL, toUserId TEXT NOT NULL, body TEXT, audio TEXT, type TEXT NOT NULL, "
               "timestamp INTEGER NOT NULL, isDelivered INTEGER DEFAULT 0, isRead INTEGER DEFAULT 0, "
               "isEdited INTEGER DEFAULT 0, editedAt INTEGER, isDeleted INTEGER DEFAULT 0, deletedAt INTEGER, "
               "replyToMessageId TEXT, replyToFromUserId TEXT, replyToBody TEXT, replyToType TEXT, localId TEXT, "
               "messageId TEXT, attachment TEXT, reactions TEXT, isPinned INTEGER DEFAULT 0, pinnedAt INTEGER, "
               "pinnedByUserId TEXT)");
        c.exec("CREATE INDEX idx_messages_conversation ON messages (userId, otherUserId, timestamp DESC)");
        c.exec("CREATE INDEX idx_messages_timestamp ON messages (timestamp DESC)");
        // The rows belong to two owners, and S9 has a pin and reactions, so that a column lost
        // while the rows are copied to the new table would be noticed.
        c.exec("INSERT INTO messages (id, userId, otherUserId, fromUserId, toUserId, body, type, timestamp, "
               "isPinned, reactions) VALUES ('S9', 'A', 'B', 'A', 'B', 'from A', 'text', 5, 1, '[{\"e\":1}]'), "
               "('S10', 'B', 'A', 'A', 'B', 'seen by B', 'text', 6, 0, NULL)");
        c.exec("PRAGMA user_version = 10");
    }
    runSync(db->database());
    EXPECT_EQ(scalar("PRAGMA user_version"), 13);
    EXPECT_EQ(primaryKey("messages"), (std::vector<std::string>{"userId", "id"}));
    EXPECT_TRUE(hasColumn("messages", "sendStatus"));
    // Includes the indexes on localId and messageId, which the table made by hand did not have.
    EXPECT_EQ(names("index"), kIndexes);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM messages"), 2);
    EXPECT_EQ(scalar("SELECT isPinned FROM messages WHERE id = 'S9'"), 1);
    EXPECT_EQ(text("SELECT reactions FROM messages WHERE id = 'S9'"), "[{\"e\":1}]");

    // B now saves the service id A holds: both rows stay.
    runSync(db->saveMessage("B", Json{{"id", "S9"}, {"from", "A"}, {"to", "B"}, {"body", "B's copy"}}));
    EXPECT_EQ(text("SELECT body FROM messages WHERE userId = 'A' AND id = 'S9'"), "from A");
    EXPECT_EQ(text("SELECT body FROM messages WHERE userId = 'B' AND id = 'S9'"), "B's copy");
}

TEST_F(ChatDb, AVersionElevenFileGainsTheSendStateAndKeepsWhatASendLeft)
{
    {
        // Starts from a file with today's schema and takes back what came after version 11, which
        // saves a second full copy of the old schema.
        ChatLocalDb previous(file());
        runSync(previous.database());
    }
    {
        SQLite::Database c = raw();
        // Only the column goes. The two id indexes stay in the file, so the later step to 13 also
        // has to cope with indexes that already exist.
        c.exec("ALTER TABLE messages DROP COLUMN sendStatus");
        c.exec("INSERT INTO messages (id, userId, otherUserId, fromUserId, toUserId, type, timestamp) "
               "VALUES ('old', 'A', 'B', 'A', 'B', 'text', 1)");
        c.exec("PRAGMA user_version = 11");
    }
    // The save is the first operation on this file, so the upgrade has to add the column before
    // the new row can be written to it.
    runSync(db->saveMessage("A",
                            Json{{"id", "voice-5-0"},
                                 {"localId", "voice-5-0"},
                                 {"from", "A"},
                                 {"to", "B"},
                                 {"type", "voice"},
                                 {"audio", "AAAA"},
                                 {"sendStatus", "failed"},
                                 {"timestamp", "2024-05-01T10:00:00.000"}}));
    EXPECT_EQ(scalar("PRAGMA user_version"), 13);
    const std::vector<Json> rows = runSync(db->getMessages("A", "B"));
    ASSERT_EQ(rows.size(), 2u);
    // The list is newest first: the voice message is from 2024, while the old row has timestamp 1,
    // in 1970.
    EXPECT_EQ(rows[0]["id"], "voice-5-0");
    EXPECT_EQ(rows[0]["sendStatus"], "failed");
    // A row no send of this computer left has no state at all.
    EXPECT_FALSE(rows[1].contains("sendStatus"));
}

TEST_F(ChatDb, AVersionTwelveFileGainsTheIdIndexesAndKeepsEveryRow)
{
    {
        ChatLocalDb previous(file());
        runSync(previous.database());
    }
    {
        SQLite::Database c = raw();
        // These two indexes are what version 13 adds to version 12.
        c.exec("DROP INDEX idx_messages_message_id");
        c.exec("DROP INDEX idx_messages_local_id");
        // Each row's id, messageId and localId differ from one another, so a row found by one of
        // them cannot have been found by another.
        c.exec("INSERT INTO messages (id, userId, otherUserId, fromUserId, toUserId, body, type, timestamp, "
               "messageId, localId) VALUES ('S1', 'A', 'B', 'A', 'B', 'first', 'text', 1, 'M1', 'L1'), "
               "('S2', 'A', 'B', 'B', 'A', 'second', 'text', 2, 'M2', NULL)");
        c.exec("PRAGMA user_version = 12");
    }
    runSync(db->database());
    EXPECT_EQ(scalar("PRAGMA user_version"), 13);
    EXPECT_EQ(names("index"), kIndexes);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM messages"), 2);

    // An edit through the local id and a delete through the server's id reach
    // their rows by the new indexes.
    runSync(db->updateMessageContent("A", "L1", "first, edited", QDateTime::fromMSecsSinceEpoch(5)));
    // "M2" stands only in messageId, so this removes S2 and leaves one row.
    runSync(db->removeMessageRow("A", "M2"));
    EXPECT_EQ(text("SELECT body FROM messages WHERE id = 'S1'"), "first, edited");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM messages"), 1);
}

TEST_F(ChatDb, AFileOfANewerBuildOpensUnchangedAndKeepsItsVersion)
{
    QDir().mkpath(QFileInfo(file()).absolutePath());
    {
        SQLite::Database newer(file().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        newer.exec("CREATE TABLE future (x INTEGER)");
        // One higher than the version this build knows.
        newer.exec("PRAGMA user_version = 14");
    }
    runSync(db->database());
    // None of this build's tables were added: a newer file is opened as it is.
    EXPECT_EQ(names("table"), std::vector<std::string>{"future"});
    EXPECT_EQ(scalar("PRAGMA user_version"), 14);
    // What this build cannot find there fails the operation, not the file.
    EXPECT_THROW(runSync(db->getMessages("A", "B")), SQLite::Exception);
    // Checked again after the failed query, which must not have led to the file being set up anew.
    EXPECT_EQ(scalar("PRAGMA user_version"), 14);
}

TEST_F(ChatDb, AFileThatCannotBeCreatedFailsTheOperationAndIsTriedAgain)
{
    QFile blocker(QFileInfo(file()).absolutePath());  // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // SQLite::Exception derives from std::runtime_error, so this holds whether the folder or the
    // database is what fails.
    EXPECT_THROW(runSync(db->getConversations("A")), std::runtime_error);
    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    // The same object tries the opening again with each operation, so it works as soon as the
    // obstacle is gone.
    EXPECT_TRUE(runSync(db->getConversations("A")).empty());
    EXPECT_TRUE(QFile::exists(file()));
}

// ---------------------------------------------------------------- the worker

TEST_F(ChatDb, StatementsRunOnTheWorkerAndFailuresReachTheCallerOnTheUiThread)
{
    // The test's thread is the UI thread here, the one whose event loop resumes the coroutines.
    QThread* ui = QThread::currentThread();
    QThread* ran = nullptr;
    runSync(db->withConnection<int>([&](SQLite::Database&) {
        // Written on the other thread, but read only after runSync() has returned, when the
        // operation has finished.
        ran = QThread::currentThread();
        return 0;
    }));
    EXPECT_NE(ran, ui);

    // The caller sees the failure after its own co_await, on its own thread.
    bool caught = false;
    QThread* caughtOn = nullptr;
    // A coroutine of its own is needed to see where the exception arrives: the try block surrounds
    // the co_await, as in a real caller.
    auto caller = [&]() -> QCoro::Task<> {
        try {
            // The statement names an unknown column, so SQLite throws on the worker's thread; the
            // exception has to travel from there to the co_await.
            auto failing =
                db->withConnection<int>([](SQLite::Database& c) { return c.execAndGet("SELECT nope").getInt(); });
            co_await std::move(failing);
        } catch (const SQLite::Exception&) {
            caught = true;
            caughtOn = QThread::currentThread();
        }
    };
    runSync(caller());
    EXPECT_TRUE(caught);
    EXPECT_EQ(caughtOn, ui);
}

TEST_F(ChatDb, OperationsRunInTheOrderTheyWereAskedFor)
{
    bool saved = false;
    // -1 means that the read has not come back yet, which a result of 0 could not express.
    int count = -1;
    auto saveBody = [&]() -> QCoro::Task<> {
        const Json message{{"localId", "L1"}, {"from", "A"}, {"to", "B"}, {"body", "hi"}};
        auto step = db->saveMessage("A", message);
        co_await std::move(step);
        saved = true;
    };
    // The captures live in the lambda object and the coroutine refers to them there. A lambda
    // called as a temporary would be gone before the coroutine resumes.
    QCoro::Task<> save = saveBody();  // the closure outlives its coroutine
    auto readBody = [&]() -> QCoro::Task<> {
        auto step = db->getMessagesCount("A", "B");
        const int n = co_await std::move(step);
        count = n;
    };
    // Starts the read while the save may still be under way; nothing has waited for it yet.
    QCoro::Task<> read = readBody();  // the closure outlives its coroutine
    // Waiting turns the event loop, which both coroutines need in order to resume.
    ASSERT_TRUE(waitUntil([&] { return count >= 0; }));
    EXPECT_TRUE(saved);
    // Had the read overtaken the save, the count would be 0.
    EXPECT_EQ(count, 1);
}

TEST_F(ChatDb, TheUiThreadKeepsServingEventsWhileABigBatchIsWritten)
{
    // The schema is made before the lock is taken, so that only the batch has to wait for the lock
    // and not the opening.
    runSync(db->database());
    std::vector<Json> batch;
    for (int i = 0; i < 10000; ++i)
        batch.push_back(Json{{"id", "m" + std::to_string(i)},
                             {"from", "A"},
                             {"to", "B"},
                             {"body", "x"},
                             {"timestamp", 1'700'000'000'000LL + i}});

    // Another connection holds the write lock, so the batch stays in flight
    // for as long as the test wants.
    SQLite::Database other = raw();
    // IMMEDIATE takes the write lock at once; a plain BEGIN would wait for the first write and
    // hold nothing yet.
    other.exec("BEGIN IMMEDIATE");
    bool done = false;
    auto saveBody = [&]() -> QCoro::Task<> {
        auto step = db->saveMessages("A", "B", std::move(batch));
        co_await std::move(step);
        done = true;
    };
    QCoro::Task<> save = saveBody();  // the closure outlives its coroutine
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // The timer fires only when the UI thread gets to its event loop, so the ticks measure whether
    // that thread is free.
    ticker.start(1);
    EXPECT_TRUE(waitUntil([&] { return ticks >= 20; }));
    // Without this check the ticks might have been counted after the batch was finished, and would
    // show nothing.
    EXPECT_FALSE(done);
    // Ends the transaction and gives up the lock; the waiting batch can now go ahead.
    other.exec("COMMIT");
    ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM messages"), 10000);
}

TEST_F(ChatDb, DestroyingTheDatabaseFinishesWhatWasAskedAndResumesEveryCaller)
{
    // unique_ptr::reset() clears the pointer before it destroys the object. The callers resumed
    // during the destruction therefore go through this copy and not through db.
    ChatLocalDb* live = db.get();
    bool saved = false;
    // Stays empty if the caller is never resumed, which differs from a count of 0.
    std::optional<int> counted;
    bool laterRefused = false;
    auto saveBody = [&]() -> QCoro::Task<> {
        const Json message{{"localId", "L1"}, {"from", "A"}, {"to", "B"}, {"body", "hi"}};
        auto step = live->saveMessage("A", message);
        co_await std::move(step);
        saved = true;
        // The database is gone by now: a further operation fails at once.
        try {
            // The task is made and awaited inside the try block, so the refusal is caught whether
            // it comes from the call or from the co_await.
            auto refused = live->getMessagesCount("A", "B");
            co_await std::move(refused);
        } catch (const SqliteClosedError&) {
            laterRefused = true;
        }
    };
    QCoro::Task<> save = saveBody();  // the closure outlives its coroutine
    auto countBody = [&]() -> QCoro::Task<> {
        auto step = live->getMessagesCount("A", "B");
        const int n = co_await std::move(step);
        counted = n;
    };
    QCoro::Task<> count = countBody();  // the closure outlives its coroutine
    db.reset();                         // without a turn of the event loop in between
    // Nothing has turned the event loop since reset(), so the callers can only have been resumed
    // from within the destruction.
    EXPECT_TRUE(saved);
    EXPECT_TRUE(laterRefused);
    // The count was still waiting when the destruction began. It ran all the same, and after the
    // save, which is why it sees one row.
    EXPECT_EQ(counted, 1);
    // The message was given only a localId, and that serves as its id in the row.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM messages WHERE id = 'L1'"), 1);
    // The hand-overs still queued in the event loop find nobody waiting.
    QCoreApplication::processEvents();
}

// A file that is no database any more: it is kept aside, a fresh cache takes
// its place, and one notice says that the sends waiting in it are lost.
TEST_F(ChatDb, ADamagedFileIsKeptAsideAndRebuiltWithOneNoticeOfTheLostSends)
{
    // Has to exist before the damaged file is opened in order to catch the notice.
    casoru::testing::StorageNoticeCapture notices;
    runSync(db->saveMessage("U1", Json{{"id", "m1"}, {"from", "P1"}, {"to", "U1"}, {"body", "hi"}}));
    runSync(db->outboxEnqueue("c1", Json{{"body", "queued"}}, "P1", "U1"));
    db.reset();
    {
        // The local variable hides the fixture's file(), hence the this-> in its own initialiser.
        QFile file(this->file());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Opening for reading and writing keeps the content, so this overwrites only the first
        // 4096 bytes, where the file's header stands.
        file.write(QByteArray(4096, '\x5a'));
    }
    // A journal left behind could bring back the pages that were just overwritten.
    QFile::remove(file() + "-wal");
    QFile::remove(file() + "-shm");
    db = std::make_unique<ChatLocalDb>(file());
    // The first operation meets the damage. It gives an empty result from the new file and not an
    // error.
    EXPECT_TRUE(runSync(db->getMessages("U1", "P1")).empty());
    runSync(db->saveMessage("U1", Json{{"id", "m2"}, {"from", "P1"}, {"to", "U1"}, {"body", "again"}}));
    EXPECT_EQ(runSync(db->getMessages("U1", "P1")).size(), 1u);
    // The notice may come after the operation has returned, so the event loop is turned until it
    // is there.
    ASSERT_TRUE(waitUntil([&] { return !notices.texts.isEmpty(); }));
    // Several operations have run on the rebuilt file by now, and still there is only one notice.
    ASSERT_EQ(notices.texts.size(), 1);
    EXPECT_TRUE(notices.texts[0].contains("waiting to be sent could not be recovered"))
        << notices.texts[0].toStdString();
    const QDir folder = QFileInfo(file()).dir();
    // The ending after "damaged-" varies, so the name is searched by pattern.
    const QStringList kept = folder.entryList({"chat_cache.db.damaged-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    // The notice names the file that was kept, so that the user can find it.
    EXPECT_TRUE(notices.texts[0].contains(kept[0]));
    // The new file has to be as closed to others as the first one was.
    EXPECT_FALSE(QFileInfo(file()).permissions() & (QFile::ReadGroup | QFile::ReadOther));
}

// Damage inside a table's pages leaves the schema readable, so only a check
// of the pages finds it: at open, before a screen's query trips over it. The
// cache is rebuilt as for a damaged header, with the waiting sends copied over.
TEST_F(ChatDb, ADamagedTablePageIsFoundAtOpenAndTheWaitingSendsAreKept)
{
    casoru::testing::StorageNoticeCapture notices;
    std::vector<Json> messages;
    // 300 bodies of 400 bytes are 120,000 bytes, more than a single page holds, so the table's
    // root becomes a page that only points to others.
    for (int i = 0; i < 300; ++i)
        messages.push_back(Json{{"id", "m" + std::to_string(i)},
                                {"from", "P1"},
                                {"to", "U1"},
                                {"body", std::string(400, char('a' + i % 26))}});
    runSync(db->saveMessages("U1", "P1", messages));
    runSync(db->outboxEnqueue("c1", Json{{"body", "queued one"}}, "P1", "U1"));
    runSync(db->outboxEnqueue("c2", Json{{"body", "queued two"}}, "P2", "U1"));
    // Kept for comparing the complete rows after the rebuild, with their times, counts and states.
    const std::vector<Json> before = runSync(db->outboxAll("U1"));
    ASSERT_EQ(before.size(), 2u);
    db.reset();
    // A remaining journal could hold newer copies of the pages and cover the damage made below.
    ASSERT_FALSE(QFile::exists(file() + "-wal")) << "the last connection folds the journal in";
    const long long pageSize = scalar("PRAGMA page_size");
    const long long root = scalar("SELECT rootpage FROM sqlite_master WHERE name = 'messages'");
    // Page 1 holds the schema table. Damage there would make the whole file unreadable, and this
    // test is about the other case.
    ASSERT_GT(root, 1);
    {
        // The root of a table this large is an interior page: its type byte
        // becomes one no page has.
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Pages are counted from 1, so with a page size of 4096 a root page 4 would start at byte
        // 12288.
        ASSERT_TRUE(f.seek((root - 1) * pageSize));
        // Sixteen bytes cover the header of an interior page, which is 12 bytes long and begins
        // with the type.
        f.write(QByteArray(16, '\x07'));
    }
    ASSERT_GT(scalar("SELECT COUNT(*) FROM sqlite_master"), 0) << "the schema still reads";

    db = std::make_unique<ChatLocalDb>(file());
    // The list is empty because the messages are not copied over; only the waiting sends are.
    EXPECT_TRUE(runSync(db->getMessages("U1", "P1")).empty());
    const std::vector<Json> after = runSync(db->outboxAll("U1"));
    // Compares whole rows in order, so payload, recipient, time, retry count and state all have to
    // survive the copying.
    EXPECT_EQ(after, before);
    ASSERT_TRUE(waitUntil([&] { return !notices.texts.isEmpty(); }));
    ASSERT_EQ(notices.texts.size(), 1);
    EXPECT_TRUE(notices.texts[0].contains("2 message(s) waiting to be sent were kept"))
        << notices.texts[0].toStdString();
    // The file is kept aside, its journals beside it.
    QStringList kept = QFileInfo(file()).dir().entryList({"chat_cache.db.damaged-*"}, QDir::Files);
    // The pattern also matches the journals kept beside the file, which would otherwise be counted
    // as further copies.
    kept.removeIf([](const QString& name) { return name.endsWith("-wal") || name.endsWith("-shm"); });
    EXPECT_EQ(kept.size(), 1) << kept.join(' ').toStdString();
    // The file now in use has to pass SQLite's own check of its pages, so no damaged page was
    // taken along.
    EXPECT_EQ(text("PRAGMA quick_check"), "ok");
}

}  // namespace
}  // namespace casoru
