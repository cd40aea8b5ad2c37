#include "app/platform/preferences_store.h"

#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>

#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/core/service_registry.h"
#include "app/platform/app_paths.h"
#include "app/platform/storage_recovery.h"

#include <sqlite3.h>

namespace casoru {

namespace {
std::string utf8(const QString& s)
{
    return s.toStdString();
}

[[noreturn]] void fail(const char* what, const std::exception& e)
{
    throw PreferencesError(std::string("preferences ") + what + ": " + e.what());
}

// Whether SQLite says the file's content is not a store it can read.
bool contentDamaged(const SQLite::Exception& e)
{
    switch (e.getErrorCode() & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT: return true;
    default: return false;
    }
}

const QStringList kJournalSuffixes = {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};
}  // namespace

PreferencesStore::PreferencesStore(const QString& filePath) : filePath_(filePath)
{
    try {
        if (filePath != QLatin1String(":memory:") && !QFileInfo::exists(filePath)) {
            QFile f(filePath);
            if (f.open(QIODevice::WriteOnly))
                f.close();
            QFile::setPermissions(filePath, QFile::ReadOwner | QFile::WriteOwner);
        }
        db_ = std::make_unique<SQLite::Database>(utf8(filePath), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    } catch (const std::exception& e) {
        fail("open", e);
    }
    // Read before anything is written, so that a file found damaged is kept
    // exactly as it was.
    bool hasTable = false;
    try {
        hasTable = db_->tableExists("prefs");
        if (hasTable)
            load();
    } catch (const SQLite::Exception& e) {
        // Our own query failing on a table of our name: the file holds some
        // other schema.
        const int code = e.getErrorCode() & 0xff;
        throw PreferencesError(std::string("preferences read: ") + e.what(),
                               contentDamaged(e) || (hasTable && code == SQLITE_ERROR));
    } catch (const std::exception& e) {
        fail("read", e);
    }
    try {
        db_->exec("PRAGMA journal_mode=WAL");
        // Every write commits on the UI thread; with a full sync each commit
        // waited for the disk (hundreds of milliseconds on a busy one, right
        // between the first frame and the first page). In WAL mode a normal
        // sync keeps the file whole; only a power cut or a crash of the
        // system itself, never one of the application, can take back the
        // last commits.
        db_->exec("PRAGMA synchronous=NORMAL");
        // The log is left whole when the store closes: a log started afresh
        // syncs its header at its first commit, which was the first write of
        // every start. The next open reads the log back; it is folded into
        // the file as it grows.
        sqlite3_db_config(db_->getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        if (!hasTable)
            db_->exec("CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)");
    } catch (const SQLite::Exception& e) {
        throw PreferencesError(std::string("preferences open: ") + e.what(), contentDamaged(e));
    } catch (const std::exception& e) {
        fail("open", e);
    }
}

PreferencesStore::~PreferencesStore() = default;

void PreferencesStore::load()
{
    SQLite::Statement query(*db_, "SELECT rowid, key, value FROM prefs ORDER BY rowid");
    while (query.executeStep()) {
        const qint64 row = query.getColumn(0).getInt64();
        std::string key = query.getColumn(1).getString();
        Json value = parseJsonBounded(query.getColumn(2).getString());
        if (value.is_discarded())
            value = Json(query.getColumn(2).getString());  // written by hand: keep it as text
        order_.emplace(row, key);
        entries_.emplace(std::move(key), Entry{row, std::move(value)});
    }
}

std::unique_ptr<PreferencesStore> PreferencesStore::openApplicationStore(const QString& path)
{
    auto inMemory = [&](const QString& why) {
        debugPrint(QStringLiteral("[Prefs] cannot open %1: %2; settings are kept in memory").arg(path, why));
        StorageRecovery::notify(QStringLiteral("Your settings file could not be opened. Changes made now "
                                               "are kept only until you quit."));
        auto store = std::make_unique<PreferencesStore>(QStringLiteral(":memory:"));
        store->temporary_ = true;
        return store;
    };
    try {
        return std::make_unique<PreferencesStore>(path);
    } catch (const PreferencesError& e) {
        if (!e.damaged())
            return inMemory(QString::fromUtf8(e.what()));
        debugPrint(QStringLiteral("[Prefs] %1 is damaged: %2").arg(path, QString::fromUtf8(e.what())));
    }
    // Keep the damaged file (with its journals) for inspection or rescue.
    const QString kept = StorageRecovery::moveAside(path, kJournalSuffixes);
    if (kept.isEmpty())
        return inMemory(QStringLiteral("the damaged file cannot be moved aside"));
    std::unique_ptr<PreferencesStore> store;
    try {
        store = std::make_unique<PreferencesStore>(path);
        store->recoveredFrom_ = kept;
        // Recorded in the file itself, so that even a later start never
        // takes this store for a fresh installation.
        store->setString(QString::fromLatin1(kRecoveredFromKey), QFileInfo(kept).fileName());
    } catch (const std::exception& e) {
        return inMemory(QString::fromUtf8(e.what()));
    }
    StorageRecovery::notify(QStringLiteral("Your settings file was damaged, so settings start afresh. "
                                           "The old file is kept as %1.")
                                .arg(QFileInfo(kept).fileName()));
    return store;
}

std::unique_ptr<PreferencesStore> PreferencesStore::openForApplication()
{
    return openApplicationStore(AppPaths::supportDir() + QStringLiteral("/preferences.db"));
}

PreferencesStore& PreferencesStore::instance()
{
    return ServiceRegistry::current().get<PreferencesStore>();
}

void PreferencesStore::resetInstance()
{
    ServiceRegistry::current().reset<PreferencesStore>();
}

bool PreferencesStore::contains(const QString& key) const
{
    return entries_.count(utf8(key)) != 0;
}

std::optional<PreferencesStore::Json> PreferencesStore::value(const QString& key) const
{
    auto it = entries_.find(utf8(key));
    if (it == entries_.end())
        return std::nullopt;
    return it->second.value;
}

std::optional<QString> PreferencesStore::getString(const QString& key) const
{
    auto it = entries_.find(utf8(key));
    if (it == entries_.end() || !it->second.value.is_string())
        return std::nullopt;
    return QString::fromStdString(it->second.value.get<std::string>());
}

std::optional<bool> PreferencesStore::getBool(const QString& key) const
{
    auto it = entries_.find(utf8(key));
    if (it == entries_.end() || !it->second.value.is_boolean())
        return std::nullopt;
    return it->second.value.get<bool>();
}

std::optional<qint64> PreferencesStore::getInt(const QString& key) const
{
    auto it = entries_.find(utf8(key));
    if (it == entries_.end() || !it->second.value.is_number_integer())
        return std::nullopt;
    return it->second.value.get<qint64>();
}

std::optional<double> PreferencesStore::getDouble(const QString& key) const
{
    auto it = entries_.find(utf8(key));
    if (it == entries_.end() || !it->second.value.is_number())
        return std::nullopt;
    return it->second.value.get<double>();
}

std::optional<QStringList> PreferencesStore::getStringList(const QString& key) const
{
    auto it = entries_.find(utf8(key));
    if (it == entries_.end() || !it->second.value.is_array())
        return std::nullopt;
    QStringList out;
    for (const auto& item : it->second.value) {
        if (!item.is_string())
            return std::nullopt;
        out << QString::fromStdString(item.get<std::string>());
    }
    return out;
}

QStringList PreferencesStore::keys() const
{
    QStringList out;
    out.reserve(static_cast<qsizetype>(order_.size()));
    for (const auto& [row, key] : order_)
        out << QString::fromStdString(key);
    return out;
}

QStringList PreferencesStore::keysWithPrefix(const QString& prefix) const
{
    const std::string p = utf8(prefix);
    QStringList out;
    for (const auto& [row, key] : order_) {
        if (key.compare(0, p.size(), p) == 0)
            out << QString::fromStdString(key);
    }
    return out;
}

void PreferencesStore::setValue(const QString& key, const Json& value)
{
    const std::string k = utf8(key);
    qint64 row = 0;
    try {
        const std::string text = value.dump();
        SQLite::Statement upsert(*db_,
                                 "INSERT INTO prefs(key, value) VALUES(?, ?) "
                                 "ON CONFLICT(key) DO UPDATE SET value = excluded.value "
                                 "RETURNING rowid");
        upsert.bind(1, k);
        upsert.bind(2, text);
        if (upsert.executeStep())
            row = upsert.getColumn(0).getInt64();
        while (upsert.executeStep()) {
        }
    } catch (const std::exception& e) {
        fail("write", e);
    }
    auto it = entries_.find(k);
    if (it != entries_.end()) {
        it->second.value = value;
    } else {
        order_.emplace(row, k);
        entries_.emplace(k, Entry{row, value});
    }
}

void PreferencesStore::setString(const QString& key, const QString& value)
{
    setValue(key, Json(utf8(value)));
}

void PreferencesStore::setBool(const QString& key, bool value)
{
    setValue(key, Json(value));
}

void PreferencesStore::setInt(const QString& key, qint64 value)
{
    setValue(key, Json(value));
}

void PreferencesStore::setDouble(const QString& key, double value)
{
    setValue(key, Json(value));
}

void PreferencesStore::setStringList(const QString& key, const QStringList& value)
{
    Json list = Json::array();
    for (const QString& s : value)
        list.push_back(utf8(s));
    setValue(key, list);
}

void PreferencesStore::remove(const QString& key)
{
    removeKeys({key});
}

void PreferencesStore::removeKeys(const QStringList& keys)
{
    if (keys.isEmpty())
        return;
    try {
        SQLite::Transaction tx(*db_);
        SQLite::Statement del(*db_, "DELETE FROM prefs WHERE key = ?");
        for (const QString& key : keys) {
            del.bind(1, utf8(key));
            del.exec();
            del.reset();
        }
        tx.commit();
    } catch (const std::exception& e) {
        fail("remove", e);
    }
    for (const QString& key : keys) {
        auto it = entries_.find(utf8(key));
        if (it == entries_.end())
            continue;
        order_.erase(it->second.row);
        entries_.erase(it);
    }
}

}  // namespace casoru
