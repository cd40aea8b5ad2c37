#pragma once
// The preferences store: one SQLite key-value file, preferences.db in
// AppPaths::supportDir(). Keys are kept byte for byte (they hold "//", ":"
// and URLs); every value is a JSON value (text, number, bool, list, map).
// The whole table is read into memory once, so reads are plain look-ups;
// a write reaches the file (WAL, synchronous=FULL) before it returns, and
// the in-memory copy changes only after the file has it.
//
//   auto& prefs = PreferencesStore::instance();
//   prefs.setString("app_theme_mode", "dark");
//   std::optional<QString> mode = prefs.getString("app_theme_mode");
//   for (const QString& k : prefs.keysWithPrefix("casoru:app_cache:")) ...
//
// Failures of the file raise PreferencesError. UI thread only. Tests point
// AppPaths at a temporary root and call PreferencesStore::resetInstance().
//
// A file that is not a readable store (overwritten, truncated, another
// format) is moved aside with a time-stamped name and a fresh one takes its
// place; the user is told once (StorageRecovery). When no file can be used at
// all, settings live in memory for this run. Either way recoveredFrom() or
// isTemporary() says so, and nothing may read the empty store as a fresh
// installation.

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace SQLite {
class Database;
}

namespace casoru {

class PreferencesError : public std::runtime_error {
public:
    explicit PreferencesError(const std::string& what, bool damaged = false)
        : std::runtime_error(what), damaged_(damaged)
    {}
    // The file is there but is no readable store (as opposed to a file that
    // cannot be reached now: no access, disk full, locked).
    bool damaged() const { return damaged_; }

private:
    bool damaged_;
};

class PreferencesStore {
public:
    using Json = nlohmann::ordered_json;

    // Opens (or creates) the store in filePath and loads it.
    explicit PreferencesStore(const QString& filePath);
    ~PreferencesStore();
    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    // The application's store, opened on first use.
    static PreferencesStore& instance();
    // Closes the application's store; the next instance() opens it again
    // under the current AppPaths (tests).
    static void resetInstance();
    // Opens the application's file under the current AppPaths (or a store in
    // memory when it cannot be opened).
    static std::unique_ptr<PreferencesStore> openForApplication();

    // The key under which a recovered store notes the file name the damaged
    // one was moved to.
    static constexpr const char* kRecoveredFromKey = "preferences_recovered_from";

    QString filePath() const { return filePath_; }
    // Where the damaged file went when this store replaced it; empty otherwise.
    QString recoveredFrom() const { return recoveredFrom_; }
    // Settings are kept in memory only and are gone at exit.
    bool isTemporary() const { return temporary_; }

    bool contains(const QString& key) const;
    std::optional<Json> value(const QString& key) const;
    // Typed reads answer nullopt when the key is missing or holds another type.
    std::optional<QString> getString(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    // Every key, in the order each was first written.
    QStringList keys() const;
    QStringList keysWithPrefix(const QString& prefix) const;

    void setValue(const QString& key, const Json& value);
    void setString(const QString& key, const QString& value);
    void setBool(const QString& key, bool value);
    void setInt(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setStringList(const QString& key, const QStringList& value);

    // Removing a missing key is not an error.
    void remove(const QString& key);
    // Removes several keys in one transaction.
    void removeKeys(const QStringList& keys);

private:
    struct Entry {
        qint64 row;
        Json value;
    };
    void load();
    static std::unique_ptr<PreferencesStore> openApplicationStore(const QString& path);
    std::unique_ptr<SQLite::Database> db_;
    QString filePath_;
    QString recoveredFrom_;
    bool temporary_ = false;
    std::unordered_map<std::string, Entry> entries_;
    std::map<qint64, std::string> order_;
};

}  // namespace casoru
