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
// The files are read and written on a thread of their own, JSON encoding and
// decoding included, so a whole answer of the REST client (megabytes) costs
// the UI thread nothing while it is stored. Operations reach that thread in
// the order they were called, whatever waited in between: a read sees every
// write asked for before it, and the last write to a key wins.

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace casoru {

class SqliteWorker;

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

private:
    struct Files;
    struct TurnAwaiter;
    class Turn;

    void passTurn();

    qint64 maxBytesPerScope_ = kMaxBytesPerScope;
    qint64 maxEntryBytes_ = kMaxEntryBytes;
    // Turns, in call order: the next ticket to hand out, the one whose job
    // goes to the worker next, and the later ones that wait for it.
    quint64 nextTicket_ = 0;
    quint64 serving_ = 0;
    std::map<quint64, std::coroutine_handle<>> parked_;
    std::shared_ptr<Files> files_;
    // After files_: it goes first, running the jobs handed in, which use them.
    std::unique_ptr<SqliteWorker> worker_;
};

}  // namespace casoru
