#pragma once
// Small per-user JSON documents that screens paint from at once and the REST
// client answers from when offline. Every key is stored under the signed-in
// user's scope (the session's user id, trimmed; "anon" without one), decided
// anew for every call, so two accounts never read each other's data:
//
//   co_await AppDataCache::instance().writeJson("dashboard:" + uid, snapshot);
//   std::optional<Json> m = co_await AppDataCache::instance().readJson("dashboard:" + uid);
//
// The documents do not live in the preferences store: each scope has its own
// SQLite file, AppPaths::supportDir()/app_cache/<hash of the scope>.db,
// readable only by the user. A scope keeps at most kMaxBytesPerScope bytes;
// writing beyond that drops the least recently written documents first, and
// a single document above kMaxEntryBytes is refused with AppDataCacheError.
//
// Writes and removals run on a thread of the cache's own, one after another
// in the order they were asked for, so a large answer never holds the UI
// thread. Until a write is on disk, reads of its key answer what it wrote;
// a read of any other key reads the file at once, waiting at most for one
// statement of that thread's.

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

class QThreadPool;

namespace SQLite {
class Database;
}

namespace casoru {

class AppDataCacheError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AppDataCache {
public:
    using Json = nlohmann::ordered_json;
    static constexpr qint64 kMaxBytesPerScope = 16 * 1024 * 1024;
    static constexpr qint64 kMaxEntryBytes = 4 * 1024 * 1024;
    static constexpr const char* kKeyPrefix = "casoru:app_cache:";

    static AppDataCache& instance();
    // Made by the application's root (app/app_services.cpp).
    AppDataCache();
    ~AppDataCache();

    // An object answers the map; missing, empty or another JSON value answers
    // nullopt; text that is not JSON raises the decoding error (Json::parse_error).
    QCoro::Task<std::optional<Json>> readJson(QString key);
    // Failures (a refused size, the file) reach the caller.
    QCoro::Task<> writeJson(QString key, Json map);
    // Removes the current scope's document under key; failures of the file
    // reach the caller.
    QCoro::Task<> remove(QString key);
    // Every scope's documents. Never fails.
    QCoro::Task<> clearAll();
    // Every scope's documents but those under the caller keys kept (the
    // device commands still waiting to be sent); clearing the cache must not
    // lose unsent work. Never fails.
    QCoro::Task<> clearAllExcept(QStringList keptKeys);
    // The bytes of every scope's documents (each counted with its key); a
    // file that cannot be read counts nothing. Never fails.
    QCoro::Task<qint64> totalBytes();
    // The current scope's documents. Never fails.
    QCoro::Task<> clearCurrentUser();

    // "casoru:app_cache:" + scope + ":" + key
    QCoro::Task<QString> storedKey(QString key);
    QCoro::Task<QString> scope();
    // The caller keys held for the current scope, oldest write first.
    QCoro::Task<QStringList> keys();

    // Tests: closes every file so the next call opens them under the current
    // AppPaths, and restores the default bounds.
    static void resetInstance();
    // Tests: smaller bounds, so eviction can be shown with small documents.
    void setLimits(qint64 maxBytesPerScope, qint64 maxEntryBytes);

    struct Files;
    struct Pending;

private:
    // What a call holds from its start: a call still waiting when the cache
    // is let go of (a test's, an account switch's) finishes on these.
    struct Handles {
        std::shared_ptr<Files> files;
        std::shared_ptr<Pending> pending;
        std::shared_ptr<QThreadPool> writer;
        qint64 maxBytesPerScope = 0;
        qint64 maxEntryBytes = 0;
    };
    Handles handles() const { return {files_, pending_, writer_, maxBytesPerScope_, maxEntryBytes_}; }
    // The work, done on the writer thread after the work asked for before it.
    // Takes the work before its first suspension.
    static QCoro::Task<> onWriter(const Handles& h, std::function<void(Files&)>&& work);

    // The open files, shared by the UI thread's reads and the writer thread.
    std::shared_ptr<Files> files_;
    // What was written or removed and is not on disk yet, by stored key.
    std::shared_ptr<Pending> pending_;
    std::shared_ptr<QThreadPool> writer_;
    qint64 maxBytesPerScope_ = kMaxBytesPerScope;
    qint64 maxEntryBytes_ = kMaxEntryBytes;
};

}  // namespace casoru
