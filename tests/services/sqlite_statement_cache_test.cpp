// Cached statements on a real SQLite file: each use starts clean, whatever
// the last one left behind.

#include <QDir>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <string>

#include "app/services/sqlite_statement_cache.h"

using casoru::SqliteStatementCache;

namespace {

class StatementCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db.exec("PRAGMA journal_mode = WAL");
        db.exec("CREATE TABLE t (k TEXT PRIMARY KEY, a TEXT, b TEXT)");
    }
    void TearDown() override { SqliteStatementCache::forget(db); }

    std::string path(const char* name) const { return QDir(dir.path()).filePath(name).toStdString(); }
    std::string column(const char* key, const char* name)
    {
        SQLite::Statement q(db, std::string("SELECT ") + name + " FROM t WHERE k = ?");
        q.bind(1, key);
        if (!q.executeStep())
            return "<no row>";
        return q.getColumn(0).isNull() ? "<null>" : q.getColumn(0).getString();
    }
    void insert(const char* key, const char* a, const char* b = nullptr)
    {
        SqliteStatementCache::Use q(db, "INSERT INTO t (k, a, b) VALUES (?, ?, ?)");
        q->bind(1, key);
        q->bind(2, a);
        if (b)
            q->bind(3, b);
        q->exec();
    }

    QTemporaryDir dir;
    SQLite::Database db{path("cache.db"), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE};
};

TEST_F(StatementCache, OneStatementServesEveryUseWithOnlyItsOwnBindings)
{
    insert("one", "a1", "b1");
    insert("two", "a2");  // binds no third value: the first use's "b1" must not stay

    EXPECT_EQ(column("one", "b"), "b1");
    EXPECT_EQ(column("two", "a"), "a2");
    EXPECT_EQ(column("two", "b"), "<null>");
    EXPECT_EQ(SqliteStatementCache::size(db), 1);
}

TEST_F(StatementCache, AFailedStepLeavesTheStatementReadyForTheNextUse)
{
    insert("one", "a1");
    EXPECT_THROW(insert("one", "again"), SQLite::Exception);  // the key is taken

    insert("two", "a2");

    EXPECT_EQ(column("one", "a"), "a1");
    EXPECT_EQ(column("two", "a"), "a2");
}

TEST_F(StatementCache, AReadEndedEarlyDoesNotKeepItsTransactionOpen)
{
    insert("one", "a1");
    insert("two", "a2");
    {
        SqliteStatementCache::Use q(db, "SELECT k FROM t ORDER BY k");
        ASSERT_TRUE(q->executeStep());  // one row of two, then the use ends
    }

    // A statement still stepping would make both of these fail.
    EXPECT_NO_THROW(db.exec("VACUUM"));
    SQLite::Database other(path("cache.db"), SQLite::OPEN_READWRITE);
    SQLite::Statement checkpoint(other, "PRAGMA wal_checkpoint(TRUNCATE)");
    ASSERT_TRUE(checkpoint.executeStep());
    EXPECT_EQ(checkpoint.getColumn(0).getInt(), 0) << "the checkpoint was blocked";
}

TEST_F(StatementCache, ForgettingAConnectionDropsOnlyItsStatements)
{
    SQLite::Database second(path("second.db"), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    second.exec("CREATE TABLE t (k TEXT PRIMARY KEY, a TEXT, b TEXT)");
    insert("one", "a1");
    {
        SqliteStatementCache::Use q(second, "SELECT COUNT(*) FROM t");
        ASSERT_TRUE(q->executeStep());
    }

    SqliteStatementCache::forget(second);

    EXPECT_EQ(SqliteStatementCache::size(second), 0);
    EXPECT_EQ(SqliteStatementCache::size(db), 1);
}

TEST_F(StatementCache, ATextThatDoesNotPrepareIsNotKept)
{
    EXPECT_THROW(SqliteStatementCache::Use(db, "SELEC nothing"), SQLite::Exception);
    EXPECT_EQ(SqliteStatementCache::size(db), 0);
}

}  // namespace
