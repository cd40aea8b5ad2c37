#include "app/services/sqlite_statement_cache.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <unordered_map>

namespace casoru {

namespace {

using StatementsOfConnection = std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>>;

// Keyed by the connection's address; valid only because a connection's
// statements are forgotten before it closes.
thread_local std::unordered_map<const SQLite::Database*, StatementsOfConnection> tStatementsByConnection;

}  // namespace

SqliteStatementCache::Use::Use(SQLite::Database& db, const std::string& sql)
{
    StatementsOfConnection& statements = tStatementsByConnection[&db];
    auto found = statements.find(sql);
    if (found == statements.end())  // a text that does not prepare throws here and is not kept
        found = statements.emplace(sql, std::make_unique<SQLite::Statement>(db, sql)).first;
    statement_ = found->second.get();
}

SqliteStatementCache::Use::~Use()
{
    // A statement left mid-read would hold its read transaction open and
    // keep the write-ahead log from being checkpointed.
    // (A failed step's code comes back from the reset; it was thrown already.)
    statement_->tryReset();
    try {
        statement_->clearBindings();
    } catch (...) {  // unbinding cannot fail on a statement that prepared
    }
}

void SqliteStatementCache::forget(SQLite::Database& db)
{
    tStatementsByConnection.erase(&db);
}

int SqliteStatementCache::size(SQLite::Database& db)
{
    const auto found = tStatementsByConnection.find(&db);
    return found == tStatementsByConnection.end() ? 0 : int(found->second.size());
}

}  // namespace casoru
