#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <sys/stat.h>

#include "app/platform/app_paths.h"
#include "app/services/chat_local_db.h"
#include "tests/support/async_test.h"

namespace casoru {
namespace {

using test::runSync;

class ChatDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        AppPaths::setTestRoot(root.path());
        ChatLocalDb::closeForTests();
    }
    void TearDown() override
    {
        ChatLocalDb::closeForTests();
        AppPaths::setTestRoot({});
    }

    static int count(SQLite::Database& db, const std::string& sql)
    {
        return db.execAndGet(sql).getInt();
    }

    QTemporaryDir root;
};

TEST_F(ChatDb, ANewFileHasTheWholeSchemaAtVersionTen)
{
    SQLite::Database& db = *runSync(ChatLocalDb::database());
    EXPECT_TRUE(QFile::exists(ChatLocalDb::path()));
    EXPECT_TRUE(ChatLocalDb::path().endsWith("/chat_cache.db"));
    EXPECT_EQ(count(db, "PRAGMA user_version"), 10);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), 8);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'"), 8);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM pragma_table_info('messages')"), 26);
}

TEST_F(ChatDb, MessagesAreReadableOnlyByTheUser)
{
    ::umask(022);  // what a desktop session usually leaves
    runSync(ChatLocalDb::database());
    for (const QString& path : {QFileInfo(ChatLocalDb::path()).absolutePath(), ChatLocalDb::path(),
                                ChatLocalDb::path() + "-wal"}) {
        ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        EXPECT_FALSE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther))
            << path.toStdString();
    }
}

TEST_F(ChatDb, AVersionEightFileIsUpgradedAndKeepsItsMessagesAndOutbox)
{
    QDir().mkpath(QFileInfo(ChatLocalDb::path()).absolutePath());
    {
        SQLite::Database old(ChatLocalDb::path().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        old.exec("CREATE TABLE conversations (userId TEXT NOT NULL, otherUserId TEXT NOT NULL, displayName TEXT NOT NULL, "
                 "email TEXT, pictureUrl TEXT, lastMessage TEXT, lastMessageAt INTEGER, lastMessageOutgoing INTEGER, "
                 "lastMessageVoice INTEGER, unreadCount INTEGER DEFAULT 0, updatedAt INTEGER NOT NULL, "
                 "PRIMARY KEY (userId, otherUserId))");
        old.exec("CREATE TABLE messages (id TEXT PRIMARY KEY, userId TEXT NOT NULL, otherUserId TEXT NOT NULL, "
                 "fromUserId TEXT NOT NULL, toUserId TEXT NOT NULL, body TEXT, audio TEXT, type TEXT NOT NULL, "
                 "timestamp INTEGER NOT NULL, isDelivered INTEGER DEFAULT 0, isRead INTEGER DEFAULT 0, "
                 "isEdited INTEGER DEFAULT 0, editedAt INTEGER, isDeleted INTEGER DEFAULT 0, deletedAt INTEGER, "
                 "replyToMessageId TEXT, replyToFromUserId TEXT, replyToBody TEXT, replyToType TEXT, localId TEXT, "
                 "messageId TEXT, attachment TEXT)");
        old.exec("CREATE TABLE contacts (ownerUserId TEXT NOT NULL, userId TEXT NOT NULL, displayName TEXT, "
                 "updatedAt INTEGER NOT NULL, PRIMARY KEY (ownerUserId, userId))");
        old.exec("CREATE TABLE outbox (clientMsgId TEXT PRIMARY KEY, userId TEXT NOT NULL, toUserId TEXT NOT NULL, "
                 "kind TEXT NOT NULL, payload TEXT NOT NULL, createdAt INTEGER NOT NULL, "
                 "retryCount INTEGER NOT NULL DEFAULT 0, state TEXT NOT NULL DEFAULT 'pending')");
        old.exec("INSERT INTO messages (id, userId, otherUserId, fromUserId, toUserId, type, timestamp) "
                 "VALUES ('m1', 'A', 'B', 'A', 'B', 'text', 1)");
        old.exec("INSERT INTO outbox (clientMsgId, userId, toUserId, kind, payload, createdAt) "
                 "VALUES ('c1', 'A', 'B', 'text', '{}', 1)");
        old.exec("INSERT INTO contacts VALUES ('A', 'B', 'Bob', 1)");
        old.exec("PRAGMA user_version = 8");
    }
    SQLite::Database& db = *runSync(ChatLocalDb::database());
    EXPECT_EQ(count(db, "PRAGMA user_version"), 10);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM pragma_table_info('messages')"), 26);
    EXPECT_EQ(count(db, "SELECT isPinned FROM messages WHERE id = 'm1'"), 0);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM outbox"), 1);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM contacts"), 0);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM pragma_table_info('contacts')"), 9);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'starred_messages'"), 1);
}

TEST_F(ChatDb, ANewerFileIsUsedAsItIs)
{
    QDir().mkpath(QFileInfo(ChatLocalDb::path()).absolutePath());
    {
        SQLite::Database newer(ChatLocalDb::path().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        newer.exec("CREATE TABLE future (x INTEGER)");
        newer.exec("PRAGMA user_version = 11");
    }
    SQLite::Database& db = *runSync(ChatLocalDb::database());
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), 1);
    EXPECT_EQ(count(db, "PRAGMA user_version"), 10);
}

TEST_F(ChatDb, ClearingAnEmptyUserIdTouchesNothing)
{
    runSync(ChatLocalDb::clearUserData(""));
    EXPECT_FALSE(QFile::exists(ChatLocalDb::path()));
}

}  // namespace
}  // namespace casoru
