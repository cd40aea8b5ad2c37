#include "app/shared/services/app_data_cache.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <SQLiteCpp/SQLiteCpp.h>

#include <sqlite3.h>

#include <utility>
#include <vector>

#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/app_paths.h"
#include "app/platform/storage_recovery.h"
#include "app/services/diagnostics/diagnostic_log_service.h"
#include "app/services/sqlite_worker.h"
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

std::string storedKeyOf(const QString& scope, const QString& key)
{
    return (QString::fromLatin1(AppDataCache::kKeyPrefix) + scope + QLatin1Char(':') + key).toStdString();
}

// Write order for eviction: a counter that survives restarts (max + 1).
qint64 nextStamp(SQLite::Database& db)
{
    SQLite::Statement q(db, "SELECT COALESCE(MAX(stamp), 0) + 1 FROM cache");
    q.executeStep();
    return q.getColumn(0).getInt64();
}

const QStringList& cacheFileCompanions()
{
    static const QStringList suffixes = {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};
    return suffixes;
}

}  // namespace

// The open files, one per scope by path. Only the worker's jobs touch them,
// one after the other, so a clearing closes a file in turn with the writes
// asked for before it.
struct AppDataCache::Files {
    std::map<QString, std::unique_ptr<SQLite::Database>> open;

    SQLite::Database& at(const QString& path)
    {
        auto it = open.find(path);
        if (it != open.end())
            return *it->second;
        if (!QFileInfo::exists(path)) {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.close();
        }
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const auto connect = [&path] {
            auto db =
                std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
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
            const QString kept = StorageRecovery::moveAside(path, cacheFileCompanions());
            if (kept.isEmpty())
                throw;
            db = connect();
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
            const QString notice = QStringLiteral("The app's offline copy of your data was damaged, so it starts "
                                                  "afresh and fills again from the server. The old file is kept "
                                                  "as %1.")
                                       .arg(QFileInfo(kept).fileName());
            // Notices belong to the UI thread.
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app, [notice] { StorageRecovery::notify(notice); }, Qt::QueuedConnection);
        }
        SQLite::Database& ref = *db;
        open.emplace(path, std::move(db));
        return ref;
    }

    std::optional<Json> read(const QString& path, const std::string& stored)
    {
        std::string text;
        try {
            SQLite::Statement q(at(path), "SELECT value FROM cache WHERE key = ?");
            q.bind(1, stored);
            if (q.executeStep())
                text = q.getColumn(0).getString();
        } catch (const SQLite::Exception& e) {
            throw AppDataCacheError(std::string("cache read: ") + e.what());
        }
        if (text.empty())
            return std::nullopt;
        if (!jsonDepthWithin(text))
            throw AppDataCacheError("cache read: " + jsonTooDeepError().toStdString());
        Json value = Json::parse(text);  // a damaged document raises its decoding error
        if (!value.is_object())
            return std::nullopt;
        return value;
    }

    void write(const QString& path, const std::string& stored, const Json& map, qint64 maxBytesPerScope,
               qint64 maxEntryBytes)
    {
        const std::string text = map.dump();
        const qint64 size = static_cast<qint64>(text.size() + stored.size());
        if (size > maxEntryBytes)
            throw AppDataCacheError("cache document too large: " + std::to_string(size) + " bytes");
        try {
            SQLite::Database& db = at(path);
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
            if (bytes > maxBytesPerScope) {
                SQLite::Statement oldest(db, "SELECT key, size FROM cache WHERE key <> ? ORDER BY stamp");
                oldest.bind(1, stored);
                std::vector<std::string> drop;
                while (bytes > maxBytesPerScope && oldest.executeStep()) {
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

    void remove(const QString& path, const std::string& stored)
    {
        try {
            SQLite::Statement del(at(path), "DELETE FROM cache WHERE key = ?");
            del.bind(1, stored);
            del.exec();
        } catch (const SQLite::Exception& e) {
            throw AppDataCacheError(std::string("cache write: ") + e.what());
        }
    }

    QStringList keys(const QString& path, const QString& prefix)
    {
        QStringList out;
        try {
            SQLite::Statement q(at(path), "SELECT key FROM cache ORDER BY stamp");
            while (q.executeStep()) {
                const QString k = QString::fromStdString(q.getColumn(0).getString());
                if (k.startsWith(prefix))
                    out << k.mid(prefix.size());
            }
        } catch (const SQLite::Exception& e) {
            throw AppDataCacheError(std::string("cache read: ") + e.what());
        }
        return out;
    }

    // Answers the files that could not go.
    QStringList removeAll(const QString& folder)
    {
        open.clear();
        QStringList remaining;
        QDir dir(folder);
        // One file that cannot go (held by another process, a read-only
        // copy) must not keep the others, which may hold another user's data.
        for (const QString& name : dir.entryList(QDir::Files)) {
            if (!dir.remove(name))
                remaining << name;
        }
        return remaining;
    }

    void removeFile(const QString& path)
    {
        open.erase(path);
        QFile::remove(path);
        for (const QString& suffix : cacheFileCompanions())
            QFile::remove(path + suffix);
    }
};

// Where an operation waits for its turn.
struct AppDataCache::TurnAwaiter {
    AppDataCache* cache;
    quint64 ticket;
    bool await_ready() const noexcept { return cache->serving_ == ticket; }
    void await_suspend(std::coroutine_handle<> waiter) { cache->parked_.emplace(ticket, waiter); }
    void await_resume() const noexcept {}
};

// An operation's place in the order of calls, taken before it awaits
// anything. Its job goes to the worker once every earlier operation's did,
// even when the session read behind an earlier scope took longer.
class AppDataCache::Turn {
public:
    explicit Turn(AppDataCache& cache) : cache_(cache), ticket_(cache.nextTicket_++) {}
    ~Turn() { pass(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    TurnAwaiter operator co_await()
    {
        waited_ = true;
        return {&cache_, ticket_};
    }
    // Once the job is handed in: the next operation may hand in its own.
    void pass()
    {
        if (waited_ && !passed_) {
            passed_ = true;
            cache_.passTurn();
        }
    }

private:
    AppDataCache& cache_;
    quint64 ticket_;
    bool waited_ = false;
    bool passed_ = false;
};

void AppDataCache::passTurn()
{
    ++serving_;
    const auto next = parked_.find(serving_);
    if (next == parked_.end())
        return;
    const std::coroutine_handle<> waiter = next->second;
    parked_.erase(next);
    waiter.resume();
}

AppDataCache& AppDataCache::instance()
{
    return ServiceRegistry::current().get<AppDataCache>();
}

AppDataCache::AppDataCache()
    : files_(std::make_shared<Files>()),
      // The worker's own connection stays unused: each scope has its own
      // file, which the jobs open and close on the worker's thread.
      worker_(std::make_unique<SqliteWorker>([] { return std::make_unique<SQLite::Database>(":memory:"); },
                                             "app-cache"))
{}

AppDataCache::~AppDataCache()
{
    // Callers still waiting resume while this object is whole.
    worker_->close();
}

void AppDataCache::resetInstance()
{
    ServiceRegistry::current().reset<AppDataCache>();
}

void AppDataCache::setLimits(qint64 maxBytesPerScope, qint64 maxEntryBytes)
{
    maxBytesPerScope_ = maxBytesPerScope;
    maxEntryBytes_ = maxEntryBytes;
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
    QString stored = QString::fromStdString(storedKeyOf(s, key));
    co_return stored;
}

QCoro::Task<std::optional<AppDataCache::Json>> AppDataCache::readJson(QString key)
{
    Turn turn(*this);
    const QString s = co_await scope();
    co_await turn;
    auto reading = worker_->run<std::optional<Json>>(
        [files = files_, path = fileFor(s), stored = storedKeyOf(s, key)](SQLite::Database&) {
            return files->read(path, stored);
        });
    turn.pass();
    std::optional<Json> value = co_await reading;
    co_return value;
}

QCoro::Task<> AppDataCache::writeJson(QString key, Json map)
{
    Turn turn(*this);
    const QString s = co_await scope();
    co_await turn;
    // The document moves to the worker: encoding it is part of the job.
    auto writing = worker_->run([files = files_, path = fileFor(s), stored = storedKeyOf(s, key),
                                 map = std::move(map), maxScope = maxBytesPerScope_,
                                 maxEntry = maxEntryBytes_](SQLite::Database&) {
        files->write(path, stored, map, maxScope, maxEntry);
    });
    turn.pass();
    co_await writing;
}

QCoro::Task<> AppDataCache::remove(QString key)
{
    Turn turn(*this);
    const QString s = co_await scope();
    co_await turn;
    auto removing = worker_->run([files = files_, path = fileFor(s), stored = storedKeyOf(s, key)](
                                     SQLite::Database&) { files->remove(path, stored); });
    turn.pass();
    co_await removing;
}

QCoro::Task<QStringList> AppDataCache::keys()
{
    Turn turn(*this);
    const QString s = co_await scope();
    co_await turn;
    const QString prefix = QString::fromLatin1(kKeyPrefix) + s + QLatin1Char(':');
    auto listing = worker_->run<QStringList>(
        [files = files_, path = fileFor(s), prefix](SQLite::Database&) { return files->keys(path, prefix); });
    turn.pass();
    QStringList out = co_await listing;
    co_return out;
}

QCoro::Task<> AppDataCache::clearAll()
{
    Turn turn(*this);
    co_await turn;
    auto clearing = worker_->run<QStringList>(
        [files = files_, folder = cacheFolder()](SQLite::Database&) { return files->removeAll(folder); });
    turn.pass();
    QStringList remaining;
    try {
        remaining = co_await clearing;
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
    Turn turn(*this);
    const QString s = co_await scope();
    co_await turn;
    auto clearing =
        worker_->run([files = files_, path = fileFor(s)](SQLite::Database&) { files->removeFile(path); });
    turn.pass();
    try {
        co_await clearing;
    } catch (...) {
    }
}

}  // namespace casoru
