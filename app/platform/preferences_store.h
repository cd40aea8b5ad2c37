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
    using std::runtime_error::runtime_error;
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

    QString filePath() const { return filePath_; }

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
    std::unique_ptr<SQLite::Database> db_;
    QString filePath_;
    std::unordered_map<std::string, Entry> entries_;
    std::map<qint64, std::string> order_;
};

}  // namespace casoru
