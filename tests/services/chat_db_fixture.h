#pragma once
// A chat database in a temporary folder, on a virtual clock, with a second
// connection of the test's own to look at the file.

#include <QDir>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/services/chat_local_db.h"
#include "tests/support/async_test.h"
#include "tests/support/virtual_clock.h"

namespace casoru::testing {

class ChatDbFixture : public ::testing::Test {
protected:
    using Json = ChatLocalDb::Json;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = std::make_unique<ChatLocalDb>(file());
    }
    void TearDown() override { db.reset(); }

    QString file() const { return QDir(dir.path()).filePath("databases/chat_cache.db"); }

    // A connection of the test's own (the worker holds the other one).
    SQLite::Database raw(int flags = SQLite::OPEN_READWRITE) const
    {
        return SQLite::Database(file().toStdString(), flags);
    }
    long long scalar(const std::string& sql) const
    {
        SQLite::Database c = raw(SQLite::OPEN_READONLY);
        SQLite::Statement q(c, sql);
        return q.executeStep() && !q.getColumn(0).isNull() ? q.getColumn(0).getInt64() : -1;
    }
    std::string text(const std::string& sql) const
    {
        SQLite::Database c = raw(SQLite::OPEN_READONLY);
        SQLite::Statement q(c, sql);
        if (!q.executeStep())
            return "<no row>";
        return q.getColumn(0).isNull() ? "<null>" : q.getColumn(0).getString();
    }

    QTemporaryDir dir;
    VirtualClock clock{QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL, Qt::UTC)};
    std::unique_ptr<ChatLocalDb> db;
};

}  // namespace casoru::testing
