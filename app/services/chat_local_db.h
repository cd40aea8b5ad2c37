#pragma once
// The local chat cache: one SQLite file, "chat_cache.db", shared by every
// account signed in here (each row carries the id of the account that owns
// it). Static members only; the connection opens on first use and stays open
// for the rest of the process.
//
//   co_await ChatLocalDb::clearUserData(userId);   // sign-out of one account
//
// The schema is at version 10 (PRAGMA user_version); a file at 1…9 is
// upgraded step by step inside one exclusive transaction, a newer file is
// used as it is. Statement failures reach the caller.

#include <QString>

#include <qcoro/qcorotask.h>

namespace SQLite {
class Database;
}

namespace casoru {

class ChatLocalDb {
public:
    static constexpr int kSchemaVersion = 10;
    static constexpr const char* kFileName = "chat_cache.db";

    // The file's path: "databases" in the application support folder. The
    // cache cleaner measures this same file.
    static QString path();

    // The open connection (opened, created or upgraded on first use).
    static QCoro::Task<SQLite::Database*> database();

    // Nothing for an empty id; otherwise deletes the owner's conversations,
    // messages, contacts, starred messages and outbox, then its AI rooms.
    static QCoro::Task<> clearUserData(QString userId);
    // The owner's AI rooms: each room's messages, then the rooms.
    static QCoro::Task<> clearChatRooms(QString userId);

    // Closes the connection so the next use opens the file again (tests).
    static void closeForTests();
};

}  // namespace casoru
