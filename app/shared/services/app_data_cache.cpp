#include "app/shared/services/app_data_cache.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <mutex>
#include <vector>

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

// The open files by scope. Whoever uses one holds the lock; the writer
// takes it only around its statements, never for the encoding before them.
struct AppDataCache::Files {
    std::mutex lock;
    std::map<QString, std::unique_ptr<SQLite::Database>> byScope;

    SQLite::Database& open(const QString& scope, const QString& path);
    void close(const QString& scope) { byScope.erase(scope); }
    void closeAll() { byScope.clear(); }
};

// A write or removal not yet on disk: the document it leaves (none for a
// removal), and which of the writes to its key it is, so that only the last
// one's completion forgets it.
struct AppDataCache::Pending {
    struct Entry {
        std::shared_ptr<const Json> document;
        quint64 generation = 0;
    };
    std::map<std::string, Entry> byKey;
    quint64 generations = 0;

    quint64 put(const std::string& key, std::shared_ptr<const Json> document)
    {
        const quint64 g = ++generations;
        byKey[key] = Entry{std::move(document), g};
        return g;
    }
    void done(const std::string& key, quint64 generation)
    {
        const auto it = byKey.find(key);
        if (it != byKey.end() && it->second.generation == generation)
            byKey.erase(it);
    }
    void dropScope(const std::string& prefix)
    {
        for (auto it = byKey.begin(); it != byKey.end();)
            it = it->first.rfind(prefix, 0) == 0 ? byKey.erase(it) : std::next(it);
    }
};

namespace {

// A larger document is decoded, or copied, beside the UI thread, which
// keeps drawing.
constexpr std::size_t kDecodeInlineBytes = 256 * 1024;
constexpr int kCopyInlineNodes = 20000;

// Whether the document holds at most `limit` values, counted without copying.
bool nodesWithin(const AppDataCache::Json& value, int limit)
{
    int seen = 0;
    std::vector<const AppDataCache::Json*> todo{&value};
    while (!todo.empty()) {
        const AppDataCache::Json* v = todo.back();
        todo.pop_back();
        if (++seen > limit)
            return false;
        if (v->is_structured())
            for (const AppDataCache::Json& child : *v)
                todo.push_back(&child);
    }
    return true;
}

// A damaged file is found by whichever thread opens it first; the notice
// belongs to the UI thread.
void notifyFromAnyThread(const QString& text)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        StorageRecovery::notify(text);
        return;
    }
    QMetaObject::invokeMethod(
        app, [text] { StorageRecovery::notify(text); }, Qt::QueuedConnection);
}

std::string storedKeyOf(const QString& scope, const QString& key)
{
    return (QString::fromLatin1(AppDataCache::kKeyPrefix) + scope + QLatin1Char(':') + key).toStdString();
}

std::string scopePrefix(const QString& scope)
{
    return (QString::fromLatin1(AppDataCache::kKeyPrefix) + scope + QLatin1Char(':')).toStdString();
}

std::optional<AppDataCache::Json> documentFromText(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    if (!jsonDepthWithin(text))
        throw AppDataCacheError("cache read: " + jsonTooDeepError().toStdString());
    AppDataCache::Json value = AppDataCache::Json::parse(text);  // a damaged document raises its decoding error
    if (!value.is_object())
        return std::nullopt;
    return value;
}

std::string readText(SQLite::Database& db, const std::string& stored)
{
    try {
        SQLite::Statement q(db, "SELECT value FROM cache WHERE key = ?");
        q.bind(1, stored);
        return q.executeStep() ? q.getColumn(0).getString() : std::string();
    } catch (const SQLite::Exception& e) {
        throw AppDataCacheError(std::string("cache read: ") + e.what());
    }
}

void writeText(SQLite::Database& db, const std::string& stored, const std::string& text, qint64 size,
               qint64 maxBytesPerScope)
{
    try {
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

}  // namespace

AppDataCache::AppDataCache()
    : files_(std::make_shared<Files>()), pending_(std::make_shared<Pending>()), writer_(std::make_shared<QThreadPool>())
{
    // One thread: the order of the work is the order it was asked for.
    writer_->setMaxThreadCount(1);
    writer_->setExpiryTimeout(-1);
}

AppDataCache::~AppDataCache()
{
    // Nothing asked for is dropped: what was written reaches the file.
    writer_->waitForDone();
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

QCoro::Task<> AppDataCache::onWriter(const Handles& h, std::function<void(Files&)>&& work)
{
    // A named future: GCC 12 frees a closure temporary inside a co_await
    // expression too early.
    QFuture<std::exception_ptr> done = QtConcurrent::run(h.writer.get(), [files = h.files, work = std::move(work)] {
        try {
            work(*files);
        } catch (...) {
            return std::current_exception();
        }
        return std::exception_ptr();
    });
    const std::exception_ptr failure = co_await done;
    if (failure)
        std::rethrow_exception(failure);
}

SQLite::Database& AppDataCache::Files::open(const QString& scope, const QString& path)
{
    auto it = byScope.find(scope);
    if (it != byScope.end())
        return *it->second;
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
        notifyFromAnyThread(QStringLiteral("The app's offline copy of your data was damaged, so it starts "
                                           "afresh and fills again from the server. The old file is kept "
                                           "as %1.")
                                .arg(QFileInfo(kept).fileName()));
    }
    SQLite::Database& ref = *db;
    byScope.emplace(scope, std::move(db));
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
    const Handles h = handles();
    const QString s = co_await scope();
    const std::string stored = storedKeyOf(s, key);
    std::shared_ptr<const Json> written;
    bool isPending = false;
    if (const auto it = h.pending->byKey.find(stored); it != h.pending->byKey.end()) {
        written = it->second.document;
        isPending = true;
    }
    if (isPending) {
        if (!written || !written->is_object())
            co_return std::nullopt;
        if (nodesWithin(*written, kCopyInlineNodes))
            co_return *written;
        // A whole answer: copied beside the UI thread, and nothing changes
        // the written document meanwhile.
        QFuture<Json> copying = QtConcurrent::run([written] { return Json(*written); });
        Json copy = co_await copying;
        co_return copy;
    }
    const QString path = fileFor(s);
    std::string text;
    {
        // The writer holds the files only while it changes them, never for
        // the encoding before: a read waits at most for one statement.
        std::lock_guard hold(h.files->lock);
        text = readText(h.files->open(s, path), stored);
    }
    if (text.size() <= kDecodeInlineBytes)
        co_return documentFromText(text);
    struct Decoded {
        std::optional<Json> document;
        std::exception_ptr failure;
    };
    QFuture<Decoded> decoding = QtConcurrent::run([text = std::move(text)] {
        Decoded out;
        try {
            out.document = documentFromText(text);
        } catch (...) {
            out.failure = std::current_exception();
        }
        return out;
    });
    Decoded decoded = co_await decoding;
    if (decoded.failure)
        std::rethrow_exception(decoded.failure);
    co_return std::move(decoded.document);
}

QCoro::Task<> AppDataCache::writeJson(QString key, Json map)
{
    const Handles h = handles();
    const QString s = co_await scope();
    const std::string stored = storedKeyOf(s, key);
    const QString path = fileFor(s);
    auto document = std::make_shared<const Json>(std::move(map));
    const quint64 generation = h.pending->put(stored, document);
    const qint64 maxEntry = h.maxEntryBytes;
    const qint64 maxScope = h.maxBytesPerScope;
    std::exception_ptr failure;
    try {
        std::function<void(Files&)> work = [s, path, stored, document, maxEntry, maxScope](Files& files) {
            const std::string text = document->dump();
            const qint64 size = static_cast<qint64>(text.size() + stored.size());
            if (size > maxEntry)
                throw AppDataCacheError("cache document too large: " + std::to_string(size) + " bytes");
            std::lock_guard hold(files.lock);
            writeText(files.open(s, path), stored, text, size, maxScope);
        };
        co_await onWriter(h, std::move(work));
    } catch (...) {
        failure = std::current_exception();
    }
    // Refused or not, the file now says what the key holds.
    h.pending->done(stored, generation);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> AppDataCache::remove(QString key)
{
    const Handles h = handles();
    const QString s = co_await scope();
    const std::string stored = storedKeyOf(s, key);
    const QString path = fileFor(s);
    const quint64 generation = h.pending->put(stored, nullptr);
    std::exception_ptr failure;
    try {
        std::function<void(Files&)> work = [s, path, stored](Files& files) {
            std::lock_guard hold(files.lock);
            try {
                SQLite::Statement del(files.open(s, path), "DELETE FROM cache WHERE key = ?");
                del.bind(1, stored);
                del.exec();
            } catch (const SQLite::Exception& e) {
                throw AppDataCacheError(std::string("cache write: ") + e.what());
            }
        };
        co_await onWriter(h, std::move(work));
    } catch (...) {
        failure = std::current_exception();
    }
    h.pending->done(stored, generation);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<QStringList> AppDataCache::keys()
{
    const Handles h = handles();
    const QString s = co_await scope();
    const QString path = fileFor(s);
    const QString prefix = QString::fromLatin1(kKeyPrefix) + s + QLatin1Char(':');
    // After the writes asked for before, so that they count.
    auto out = std::make_shared<QStringList>();
    std::function<void(Files&)> work = [s, path, prefix, out](Files& files) {
        std::lock_guard hold(files.lock);
        try {
            SQLite::Statement q(files.open(s, path), "SELECT key FROM cache ORDER BY stamp");
            while (q.executeStep()) {
                const QString k = QString::fromStdString(q.getColumn(0).getString());
                if (k.startsWith(prefix))
                    *out << k.mid(prefix.size());
            }
        } catch (const SQLite::Exception& e) {
            throw AppDataCacheError(std::string("cache read: ") + e.what());
        }
    };
    co_await onWriter(h, std::move(work));
    QStringList keys = std::move(*out);
    co_return keys;
}

QCoro::Task<> AppDataCache::clearAll()
{
    const Handles h = handles();
    // Every call reads the session first, in the order the calls came; so
    // does this one, so that it comes after the writes asked for before it.
    const QString current = co_await scope();
    Q_UNUSED(current);
    // Whatever was asked for before is gone with the files; a read from now
    // on sees none of it.
    h.pending->byKey.clear();
    auto remaining = std::make_shared<QStringList>();
    try {
        const QString folder = cacheFolder();
        // After the writes asked for before, which would otherwise bring a
        // file back once it is gone.
        std::function<void(Files&)> work = [folder, remaining](Files& files) {
            std::lock_guard hold(files.lock);
            files.closeAll();
            QDir dir(folder);
            // One file that cannot go (held by another process, a read-only
            // copy) must not keep the others, which may hold another user's data.
            for (const QString& name : dir.entryList(QDir::Files)) {
                if (!dir.remove(name))
                    *remaining << name;
            }
        };
        co_await onWriter(h, std::move(work));
    } catch (...) {
    }
    if (remaining->isEmpty())
        co_return;
    // The names are digests: they say nothing of whose data stayed.
    const QString text =
        QStringLiteral("[AppCache] clearAll could not delete: ") + remaining->join(QStringLiteral(", "));
    debugPrint(text);
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const QString& name : *remaining)
        files.push_back(name.toStdString());
    spawnGuarded(DiagnosticLogService::instance().logAnomaly(QStringLiteral("warn"), text,
                                                             QStringLiteral("app_cache.clear"),
                                                             nlohmann::ordered_json{{"remaining", files}}),
                 QStringLiteral("app_cache.clear"));
}

QCoro::Task<qint64> AppDataCache::totalBytes()
{
    const Handles h = handles();
    // In the order of the calls before it, like every other call.
    const QString current = co_await scope();
    Q_UNUSED(current);
    auto total = std::make_shared<qint64>(0);
    try {
        const QString folder = cacheFolder();
        std::function<void(Files&)> work = [folder, total](Files& files) {
            std::lock_guard hold(files.lock);
            const QDir dir(folder);
            for (const QString& name : dir.entryList({QStringLiteral("*.db")}, QDir::Files)) {
                try {
                    SQLite::Database db(dir.filePath(name).toStdString(), SQLite::OPEN_READONLY);
                    *total += db.execAndGet("SELECT COALESCE(SUM(size), 0) FROM cache").getInt64();
                } catch (...) {
                    // A damaged or foreign file holds no document of ours.
                }
            }
        };
        co_await onWriter(h, std::move(work));
    } catch (...) {
    }
    co_return *total;
}

QCoro::Task<> AppDataCache::clearAllExcept(QStringList keptKeys)
{
    const Handles h = handles();
    const QString current = co_await scope();
    Q_UNUSED(current);
    std::vector<std::string> suffixes;
    for (const QString& key : keptKeys)
        suffixes.push_back((QLatin1Char(':') + key).toStdString());
    const auto kept = [suffixes](const std::string& stored) {
        for (const std::string& s : suffixes)
            if (stored.size() >= s.size() && stored.compare(stored.size() - s.size(), s.size(), s) == 0)
                return true;
        return false;
    };
    for (auto it = h.pending->byKey.begin(); it != h.pending->byKey.end();)
        it = kept(it->first) ? std::next(it) : h.pending->byKey.erase(it);
    auto remaining = std::make_shared<QStringList>();
    try {
        const QString folder = cacheFolder();
        std::function<void(Files&)> work = [folder, suffixes, remaining](Files& files) {
            std::lock_guard hold(files.lock);
            files.closeAll();
            const QDir dir(folder);
            std::string where = "1";
            for (std::size_t i = 0; i < suffixes.size(); ++i)
                where += " AND substr(key, -length(?" + std::to_string(i + 1) + ")) <> ?" + std::to_string(i + 1);
            for (const QString& name : dir.entryList({QStringLiteral("*.db")}, QDir::Files)) {
                try {
                    SQLite::Database db(dir.filePath(name).toStdString(), SQLite::OPEN_READWRITE);
                    SQLite::Statement drop(db, "DELETE FROM cache WHERE " + where);
                    for (std::size_t i = 0; i < suffixes.size(); ++i)
                        drop.bind(int(i + 1), suffixes[i]);
                    drop.exec();
                    // The space goes back to the disk; a failure here loses nothing.
                    try {
                        db.exec("VACUUM");
                    } catch (...) {
                    }
                } catch (...) {
                    *remaining << name;
                }
            }
        };
        co_await onWriter(h, std::move(work));
    } catch (...) {
    }
    if (!remaining->isEmpty())
        debugPrint(QStringLiteral("[AppCache] clearAllExcept could not clear: ") +
                   remaining->join(QStringLiteral(", ")));
}

QCoro::Task<> AppDataCache::clearCurrentUser()
{
    const Handles h = handles();
    const QString s = co_await scope();
    h.pending->dropScope(scopePrefix(s));
    try {
        const QString path = fileFor(s);
        std::function<void(Files&)> work = [s, path](Files& files) {
            std::lock_guard hold(files.lock);
            files.close(s);
            for (const QString& suffix :
                 {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::remove(path + suffix);
        };
        co_await onWriter(h, std::move(work));
    } catch (...) {
    }
}

}  // namespace casoru
