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

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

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
    SQLite::Database& open(const QString& scope);
    void closeAll();
    std::map<QString, std::unique_ptr<SQLite::Database>> files_;
    qint64 maxBytesPerScope_ = kMaxBytesPerScope;
    qint64 maxEntryBytes_ = kMaxEntryBytes;
};

}  // namespace casoru
