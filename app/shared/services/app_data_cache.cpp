#include "app/shared/services/app_data_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>

#include <sqlite3.h>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/app_paths.h"
#include "app/platform/storage_recovery.h"
#include "app/services/diagnostics/diagnostic_log_service.h"
#include "app/shared/services/auth_storage.h"

namespace casoru {

namespace {

QString cacheFolder()
{
    const QString dir = QDir(AppPaths::supportDir()).filePath(QStringLiteral("app_cache"));
    AppPaths::ensurePrivateDir(dir);
    return dir;
}

// The scope is the user id, an outside value: it names the file only through its digest.
QString fileFor(const QString& scope)
{
    const QByteArray digest = QCryptographicHash::hash(scope.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(cacheFolder()).filePath(QString::fromLatin1(digest.left(32)) + QStringLiteral(".db"));
}

// Write order for eviction: a counter that survives restarts (max + 1).
qint64 nextStamp(SQLite::Database& db)
{
    SQLite::Statement q(db, "SELECT COALESCE(MAX(stamp), 0) + 1 FROM cache");
    q.executeStep();
    return q.getColumn(0).getInt64();
}

}  // namespace

AppDataCache& AppDataCache::instance()
{
    return ServiceRegistry::current().get<AppDataCache>();
}

AppDataCache::AppDataCache() = default;
AppDataCache::~AppDataCache() = default;

void AppDataCache::resetInstance()
{
    ServiceRegistry::current().reset<AppDataCache>();
}

void AppDataCache::setLimits(qint64 maxBytesPerScope, qint64 maxEntryBytes)
{
    maxBytesPerScope_ = maxBytesPerScope;
    maxEntryBytes_ = maxEntryBytes;
}

void AppDataCache::closeAll()
{
    files_.clear();
}

SQLite::Database& AppDataCache::open(const QString& scope)
{
    auto it = files_.find(scope);
    if (it != files_.end())
        return *it->second;
    const QString path = fileFor(scope);
    if (!QFileInfo::exists(path)) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.close();
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const auto connect = [&path] {
        auto db = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db->exec("PRAGMA synchronous=NORMAL");
        db->exec("CREATE TABLE IF NOT EXISTS cache(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL, "
                 "size INTEGER NOT NULL, stamp INTEGER NOT NULL)");
        db->execAndGet("SELECT COUNT(*) FROM cache");
        return db;
    };
    std::unique_ptr<SQLite::Database> db;
    try {
        db = connect();
    } catch (const SQLite::Exception& e) {
        const int code = e.getErrorCode() & 0xFF;
        if (code != SQLITE_CORRUPT && code != SQLITE_NOTADB)
            throw;
        // Only copies of what the server has: kept aside for rescue, then
        // filled again as the screens load.
        const QString kept = StorageRecovery::moveAside(
            path, {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")});
        if (kept.isEmpty())
            throw;
        db = connect();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        StorageRecovery::notify(QStringLiteral("The app's offline copy of your data was damaged, so it starts "
                                               "afresh and fills again from the server. The old file is kept "
                                               "as %1.")
                                    .arg(QFileInfo(kept).fileName()));
    }
    SQLite::Database& ref = *db;
    files_.emplace(scope, std::move(db));
    return ref;
}

QCoro::Task<QString> AppDataCache::scope()
{
    QString id;
    try {
        const SessionRecord session = co_await AuthStorage::read();
        id = session.userId.value_or(QString()).trimmed();
    } catch (...) {
        id.clear();
    }
    if (id.isEmpty())
        id = QStringLiteral("anon");
    co_return id;
}

QCoro::Task<QString> AppDataCache::storedKey(QString key)
{
    const QString s = co_await scope();
    QString stored = QString::fromLatin1(kKeyPrefix) + s + QLatin1Char(':') + key;
    co_return stored;
}

QCoro::Task<std::optional<AppDataCache::Json>> AppDataCache::readJson(QString key)
{
    const QString s = co_await scope();
    const std::string stored = (QString::fromLatin1(kKeyPrefix) + s + QLatin1Char(':') + key).toStdString();
    std::string text;
    try {
        SQLite::Statement q(open(s), "SELECT value FROM cache WHERE key = ?");
        q.bind(1, stored);
        if (q.executeStep())
            text = q.getColumn(0).getString();
    } catch (const SQLite::Exception& e) {
        throw AppDataCacheError(std::string("cache read: ") + e.what());
    }
    if (text.empty())
        co_return std::nullopt;
    if (!jsonDepthWithin(text))
        throw AppDataCacheError("cache read: " + jsonTooDeepError().toStdString());
    Json value = Json::parse(text);  // a damaged document raises its decoding error
    if (!value.is_object())
        co_return std::nullopt;
    co_return value;
}

QCoro::Task<> AppDataCache::writeJson(QString key, Json map)
{
    const QString s = co_await scope();
    const std::string stored = (QString::fromLatin1(kKeyPrefix) + s + QLatin1Char(':') + key).toStdString();
    const std::string text = map.dump();
    const qint64 size = static_cast<qint64>(text.size() + stored.size());
    if (size > maxEntryBytes_)
        throw AppDataCacheError("cache document too large: " + std::to_string(size) + " bytes");
    try {
        SQLite::Database& db = open(s);
        SQLite::Transaction tx(db);
        SQLite::Statement put(db,
                              "INSERT INTO cache(key, value, size, stamp) VALUES(?, ?, ?, ?) "
                              "ON CONFLICT(key) DO UPDATE SET value = excluded.value, size = excluded.size, "
                              "stamp = excluded.stamp");
        put.bind(1, stored);
        put.bind(2, text);
        put.bind(3, static_cast<int64_t>(size));
        put.bind(4, static_cast<int64_t>(nextStamp(db)));
        put.exec();
        // Keep the scope under its bound, oldest writes first (never the one just written).
        SQLite::Statement total(db, "SELECT COALESCE(SUM(size), 0) FROM cache");
        total.executeStep();
        qint64 bytes = total.getColumn(0).getInt64();
        if (bytes > maxBytesPerScope_) {
            SQLite::Statement oldest(db, "SELECT key, size FROM cache WHERE key <> ? ORDER BY stamp");
            oldest.bind(1, stored);
            std::vector<std::string> drop;
            while (bytes > maxBytesPerScope_ && oldest.executeStep()) {
                drop.push_back(oldest.getColumn(0).getString());
                bytes -= oldest.getColumn(1).getInt64();
            }
            oldest.reset();
            SQLite::Statement del(db, "DELETE FROM cache WHERE key = ?");
            for (const std::string& k : drop) {
                del.bind(1, k);
                del.exec();
                del.reset();
            }
        }
        tx.commit();
    } catch (const SQLite::Exception& e) {
        throw AppDataCacheError(std::string("cache write: ") + e.what());
    }
}

QCoro::Task<> AppDataCache::remove(QString key)
{
    const QString s = co_await scope();
    const std::string stored = (QString::fromLatin1(kKeyPrefix) + s + QLatin1Char(':') + key).toStdString();
    try {
        SQLite::Statement del(open(s), "DELETE FROM cache WHERE key = ?");
        del.bind(1, stored);
        del.exec();
    } catch (const SQLite::Exception& e) {
        throw AppDataCacheError(std::string("cache write: ") + e.what());
    }
}

QCoro::Task<QStringList> AppDataCache::keys()
{
    const QString s = co_await scope();
    const QString prefix = QString::fromLatin1(kKeyPrefix) + s + QLatin1Char(':');
    QStringList out;
    try {
        SQLite::Statement q(open(s), "SELECT key FROM cache ORDER BY stamp");
        while (q.executeStep()) {
            const QString k = QString::fromStdString(q.getColumn(0).getString());
            if (k.startsWith(prefix))
                out << k.mid(prefix.size());
        }
    } catch (const SQLite::Exception& e) {
        throw AppDataCacheError(std::string("cache read: ") + e.what());
    }
    co_return out;
}

QCoro::Task<> AppDataCache::clearAll()
{
    closeAll();
    QStringList remaining;
    try {
        QDir dir(cacheFolder());
        // One file that cannot go (held by another process, a read-only
        // copy) must not keep the others, which may hold another user's data.
        for (const QString& name : dir.entryList(QDir::Files)) {
            if (!dir.remove(name))
                remaining << name;
        }
    } catch (...) {
    }
    if (remaining.isEmpty())
        co_return;
    // The names are digests: they say nothing of whose data stayed.
    const QString text =
        QStringLiteral("[AppCache] clearAll could not delete: ") + remaining.join(QStringLiteral(", "));
    debugPrint(text);
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const QString& name : remaining)
        files.push_back(name.toStdString());
    spawnGuarded(DiagnosticLogService::instance().logAnomaly(QStringLiteral("warn"), text,
                                                             QStringLiteral("app_cache.clear"),
                                                             nlohmann::ordered_json{{"remaining", files}}),
                 QStringLiteral("app_cache.clear"));
}

QCoro::Task<> AppDataCache::clearCurrentUser()
{
    const QString s = co_await scope();
    files_.erase(s);
    try {
        const QString path = fileFor(s);
        for (const QString& suffix :
             {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(path + suffix);
    } catch (...) {
    }
}

}  // namespace casoru
