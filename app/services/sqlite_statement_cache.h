#pragma once
// Prepared statements kept for the life of one connection, so that a
// statement run again and again (a message edit, a delivery mark) is parsed
// and planned once rather than on every call.
//
//   {
//       SqliteStatementCache::Use q(db, "UPDATE messages SET body = ? WHERE id = ?");
//       q->bind(1, body);
//       q->exec();
//   }  // reset and unbound here, ready for the next use
//
// The cache belongs to the thread that runs the connection's jobs (a
// connection is used by one thread only). Whoever closes a connection drops
// its statements first with `forget`, so none outlives it and no later
// connection opened at the same address finds them.

#include <memory>
#include <string>

namespace SQLite {
class Database;
class Statement;
}  // namespace SQLite

namespace casoru {

class SqliteStatementCache {
public:
    // A cached statement, lent for one use: reset and its bindings cleared
    // when the use ends, even when it ends by an exception.
    class Use {
    public:
        Use(SQLite::Database& db, const std::string& sql);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        SQLite::Statement* operator->() const { return statement_; }
        SQLite::Statement& operator*() const { return *statement_; }

    private:
        SQLite::Statement* statement_;
    };

    // Drops this thread's statements of db: call before closing it.
    static void forget(SQLite::Database& db);
    // How many statements this thread keeps for db.
    static int size(SQLite::Database& db);
};

}  // namespace casoru
