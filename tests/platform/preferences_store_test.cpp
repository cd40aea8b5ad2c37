/*
 * Exercises PreferencesStore on real SQLite files in a temporary application root. Most tests
 * write through the shared instance, drop it with resetInstance and ask for it again, which stands
 * for a restart: what is read then comes from the file and not from memory. Others look at the
 * file from outside, through a second SQLite connection or as raw bytes. The last tests put
 * something unusable where the file belongs and tell two outcomes apart: a damaged file is moved
 * aside and replaced, while one that cannot be opened is left alone and a temporary store stands
 * in. The test root has to be set before the instance is first used, because the instance opens
 * its file below it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include "app/platform/app_paths.h"
#include "app/platform/preferences_store.h"
#include "tests/support/storage_notice_capture.h"

using namespace casoru;
using casoru::testing::StorageNoticeCapture;

// Gives each test its own root and a shared instance that is opened anew below it.
class PreferencesStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppPaths::setTestRoot(dir_.path());
        // Drops an instance that an earlier test may have left open on another root. The next
        // instance() then opens the file below dir_.
        PreferencesStore::resetInstance();
    }
    void TearDown() override
    {
        // The store goes first, while its folder still exists; dir_ deletes the folder only when
        // the fixture itself is destroyed.
        PreferencesStore::resetInstance();
        AppPaths::setTestRoot({});
    }
    // Worked out at each call, so it follows a test that sets another root midway.
    QString file() const { return AppPaths::supportDir() + "/preferences.db"; }
    QTemporaryDir dir_;
};

TEST_F(PreferencesStoreTest, KeysSurviveReopenByteForByte)
{
    // Keys that a path-like or case-blind store would merge or alter: double and trailing slashes,
    // "Case" beside "case", letters beyond ASCII, and the empty key, which is a key like the
    // others.
    const QStringList keys = {
        "casoru:app_cache:12:resp:12:https://h/a?b=1",
        "resp:12:https://h//double//slash",
        "with space and \u00fcml\u00e4ut and emoji \U0001F600",
        "Case",
        "case",
        "trailing/",
        "",
    };
    {
        // The inner scope closes this store before the next one opens, so the values below must
        // come from the file.
        PreferencesStore store(file());
        for (int i = 0; i < keys.size(); ++i)
            store.setString(keys[i], QStringLiteral("v%1").arg(i));
    }
    PreferencesStore reopened(file());
    EXPECT_EQ(reopened.keys(), keys);  // also keeps the order of first write
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(reopened.getString(keys[i]), QStringLiteral("v%1").arg(i)) << keys[i].toStdString();
}

TEST_F(PreferencesStoreTest, TypedValuesAndWrongTypeReads)
{
    auto& prefs = PreferencesStore::instance();
    prefs.setString("s", "text");
    prefs.setBool("b", true);
    prefs.setInt("i", 42);
    prefs.setDouble("d", 2.5);
    prefs.setStringList("l", {"a", "b"});
    // "z" before "a" and 30.0 with its fraction must come back as the same text. A parser that
    // sorts keys or shortens 30.0 to 30 would fail the dump below.
    prefs.setValue("j", PreferencesStore::Json::parse(R"({"z":1,"a":30.0})"));
    PreferencesStore::resetInstance();
    auto& again = PreferencesStore::instance();
    EXPECT_EQ(again.getString("s"), "text");
    EXPECT_EQ(again.getBool("b"), true);
    EXPECT_EQ(again.getInt("i"), 42);
    EXPECT_EQ(again.getDouble("d"), 2.5);
    // The one conversion that is allowed: an integer read as a double, 42 as 42.0.
    EXPECT_EQ(again.getDouble("i"), 42.0);
    EXPECT_EQ(again.getStringList("l"), (QStringList{"a", "b"}));
    EXPECT_EQ(again.value("j")->dump(), R"({"z":1,"a":30.0})");
    // A read of the wrong type answers nothing rather than a converted value.
    EXPECT_EQ(again.getString("i"), std::nullopt);
    EXPECT_EQ(again.getInt("s"), std::nullopt);
    EXPECT_EQ(again.getBool("missing"), std::nullopt);
}

TEST_F(PreferencesStoreTest, OverwriteKeepsPositionAndRemoveForgets)
{
    auto& prefs = PreferencesStore::instance();
    prefs.setString("a", "1");
    prefs.setString("b", "2");
    prefs.setString("c", "3");
    // Overwriting must leave the key in its place. Deleting the row and inserting it again would
    // give b, c, a.
    prefs.setString("a", "changed");
    EXPECT_EQ(prefs.keys(), (QStringList{"a", "b", "c"}));
    prefs.remove("b");
    // Removing a key that is not there is no error, neither alone nor in a list beside one that
    // exists.
    prefs.remove("never-there");
    prefs.removeKeys({"c", "x"});
    EXPECT_EQ(prefs.keys(), (QStringList{"a"}));
    prefs.setString("b", "again");
    PreferencesStore::resetInstance();
    EXPECT_EQ(PreferencesStore::instance().keys(), (QStringList{"a", "b"}));
    EXPECT_EQ(PreferencesStore::instance().getString("a"), "changed");
}

TEST_F(PreferencesStoreTest, PrefixListingDoesNotMatchLookalikes)
{
    auto& prefs = PreferencesStore::instance();
    // Near misses for the prefix: 123 differs only where the colon is expected,
    // "casoru:app_cache:12" lacks the final colon, and "other:12:x" has the number but another
    // beginning.
    for (const char* k : {"casoru:app_cache:12:x", "casoru:app_cache:123:y", "casoru:app_cache:12", "other:12:x",
                          "casoru:app_cache:12:z"})
        prefs.setString(k, "v");
    EXPECT_EQ(prefs.keysWithPrefix("casoru:app_cache:12:"),
              (QStringList{"casoru:app_cache:12:x", "casoru:app_cache:12:z"}));
    // SQL wildcards in a prefix are plain text.
    prefs.setString("a%b", "v");
    // Unescaped in a LIKE pattern, the prefix "a%" would match this key too.
    prefs.setString("aXb", "v");
    EXPECT_EQ(prefs.keysWithPrefix("a%"), (QStringList{"a%b"}));
}

TEST_F(PreferencesStoreTest, FileIsPrivateAndAWriteIsOnDiskAtOnce)
{
    auto& prefs = PreferencesStore::instance();
    prefs.setString("k", "on disk");
    EXPECT_EQ(QFileInfo(file()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    // Another connection sees the row without the store being closed.
    SQLite::Database other(file().toStdString(), SQLite::OPEN_READONLY);
    // Values are kept as JSON text, so a string has its quotes in the column: the 7 characters of
    // "on disk" are stored as 9.
    SQLite::Statement q(other, "SELECT value FROM prefs WHERE key = 'k'");
    ASSERT_TRUE(q.executeStep());
    EXPECT_EQ(q.getColumn(0).getString(), "\"on disk\"");
}

TEST_F(PreferencesStoreTest, FailedWriteRaisesAndLeavesTheCacheAsTheFile)
{
    auto& prefs = PreferencesStore::instance();
    prefs.setString("kept", "1");
    {
        // Another writer holds the file: our write cannot commit.
        SQLite::Database other(file().toStdString(), SQLite::OPEN_READWRITE);
        // Holds SQLite's write lock until the ROLLBACK, so the store's own connection cannot write
        // in between.
        other.exec("BEGIN EXCLUSIVE");
        EXPECT_THROW(prefs.setString("new", "2"), PreferencesError);
        EXPECT_THROW(prefs.remove("kept"), PreferencesError);
        other.exec("ROLLBACK");
    }
    // Memory may change only after the file has. Had the cache been updated first, "new" would be
    // present and "kept" gone, although the file says otherwise.
    EXPECT_FALSE(prefs.contains("new"));
    EXPECT_EQ(prefs.getString("kept"), "1");
}

namespace {

// A file that cannot be opened reads as empty bytes, the same as an empty file.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT leaves only this helper; the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList damagedCopies(const QString& dir)
{
    return QDir(dir).entryList({"preferences.db.damaged-*"}, QDir::Files, QDir::Name);
}

}  // namespace

TEST_F(PreferencesStoreTest, DamagedFileIsMovedAsideAndAFreshStoreTakesItsPlace)
{
    struct Case {
        const char* name;
        QByteArray content;  // empty: build a database of another schema
    };
    // The explicit length of 16 keeps the zero byte that ends SQLite's file signature. The
    // signature is therefore right, and the damage begins with the header fields after it.
    const QByteArray headerThenGarbage = QByteArray("SQLite format 3\0", 16) + QByteArray(4000, '\x7f');
    for (const Case& c :
         {Case{"garbage", QByteArray(5000, 'x')}, Case{"torn header", headerThenGarbage}, Case{"other schema", {}}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        // Each case has its own root, so the count of one damaged copy holds for that case alone.
        AppPaths::setTestRoot(root.path());
        PreferencesStore::resetInstance();
        // Must be in place before instance() below, since the notice is raised while the store
        // opens.
        StorageNoticeCapture notices;
        QByteArray original = c.content;
        if (original.isEmpty()) {
            // A sound database whose prefs table lacks the key and value columns: it opens without
            // error, and only its schema gives it away.
            SQLite::Database other(file().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            other.exec("CREATE TABLE prefs(name TEXT, data BLOB)");
        } else {
            writeFile(file(), original);
            // SQLite finds a journal by the database's name, so one left behind would lie beside
            // the fresh file.
            writeFile(file() + "-wal", "a journal that is no journal");
        }
        // Read back from the disk, because the bytes of the built database are known only now.
        original = readAll(file());

        auto& prefs = PreferencesStore::instance();
        EXPECT_FALSE(prefs.isTemporary());
        ASSERT_FALSE(prefs.recoveredFrom().isEmpty());
        // The damaged bytes are kept as they were.
        EXPECT_EQ(readAll(prefs.recoveredFrom()), original);
        EXPECT_EQ(damagedCopies(AppPaths::supportDir()).size(), 1);
        // The fresh store itself remembers the name of the copy, under a key of its own.
        EXPECT_EQ(prefs.getString(PreferencesStore::kRecoveredFromKey), QFileInfo(prefs.recoveredFrom()).fileName());
        ASSERT_EQ(notices.texts.size(), 1);
        EXPECT_TRUE(notices.texts.first().contains(QFileInfo(prefs.recoveredFrom()).fileName()));

        // The fresh file is a working store, and the next start is ordinary.
        prefs.setString("app_theme_mode", "dark");
        PreferencesStore::resetInstance();
        auto& next = PreferencesStore::instance();
        EXPECT_TRUE(next.recoveredFrom().isEmpty());
        EXPECT_EQ(next.getString("app_theme_mode"), "dark");
        EXPECT_EQ(damagedCopies(AppPaths::supportDir()).size(), 1);
        EXPECT_EQ(notices.texts.size(), 1);
        PreferencesStore::resetInstance();
    }
}

TEST_F(PreferencesStoreTest, UnreachableFileIsNeitherMovedNorTakenForAnEmptyStore)
{
    // Not damaged, only unusable now: a folder where the file belongs.
    ASSERT_TRUE(QDir().mkpath(file()));
    StorageNoticeCapture notices;
    auto& prefs = PreferencesStore::instance();
    EXPECT_TRUE(prefs.isTemporary());
    EXPECT_TRUE(prefs.recoveredFrom().isEmpty());
    EXPECT_TRUE(QFileInfo(file()).isDir());
    EXPECT_TRUE(damagedCopies(AppPaths::supportDir()).isEmpty());
    // Reads and writes still work for this run, held in memory only, and the user is told once.
    prefs.setString("k", "in memory");
    EXPECT_EQ(prefs.getString("k"), "in memory");
    EXPECT_EQ(notices.texts.size(), 1);
}
