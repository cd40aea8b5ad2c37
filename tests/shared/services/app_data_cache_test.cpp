#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <vector>

#include "app/core/debug_print.h"
#include "app/platform/app_paths.h"
#include "app/platform/preferences_store.h"
#include "app/platform/secure_store.h"
#include "app/shared/services/app_data_cache.h"
#include "app/shared/services/auth_storage.h"
#include "tests/support/api_fixture.h"
#include "tests/support/async_test.h"
#include "tests/support/core_fixture.h"
#include "tests/support/storage_notice_capture.h"
#include "tests/support/timing_budget.h"
#include "tests/support/ui_stall_probe.h"

using namespace casoru;
using casoru::testing::runSync;
using Json = nlohmann::ordered_json;

class AppDataCacheTest : public casoru::testing::CoreFixture {
protected:
    AppDataCache& cache() { return AppDataCache::instance(); }
    void signIn(const QString& userId) { runSync(AuthStorage::save("t", "r", userId)); }
};

TEST_F(AppDataCacheTest, ScopeTable)
{
    struct Case {
        std::optional<QString> userId;  // none: signed out
        QString scope;
    } cases[] = {
        {std::nullopt, "anon"},  {QString("12"), "12"},       {QString(" 12 "), "12"},
        {QString("  "), "anon"}, {QString("a/b:c"), "a/b:c"},
    };
    for (const auto& c : cases) {
        if (c.userId)
            signIn(*c.userId);
        else
            runSync(AuthStorage::clear());
        EXPECT_EQ(runSync(cache().scope()), c.scope) << c.userId.value_or("<none>").toStdString();
        EXPECT_EQ(runSync(cache().storedKey("dashboard:x")), "casoru:app_cache:" + c.scope + ":dashboard:x");
    }
    // A session that cannot be read counts as signed out.
    AuthStorage::simulateRestartForTest();
    secure().setFailing(true);
    EXPECT_EQ(runSync(cache().scope()), "anon");
}

TEST_F(AppDataCacheTest, SignedOutWriteAndReadMeetUnderAnon)
{
    runSync(cache().writeJson("lan_outbox", Json{{"items", Json::array({1, 2})}, {"n", 30.0}}));
    const auto back = runSync(cache().readJson("lan_outbox"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->dump(), R"({"items":[1,2],"n":30.0})");
    signIn("5");
    EXPECT_EQ(runSync(cache().readJson("lan_outbox")), std::nullopt);
}

TEST_F(AppDataCacheTest, KeysRoundTripByteForByte)
{
    signIn("12");
    const QStringList keys = {"resp:12:https://h/a?b=1", "resp:12:https://h//x//y", "dashboard:12",
                              "caf\u00e9:\U0001F600"};
    for (const QString& k : keys)
        runSync(cache().writeJson(k, Json{{"k", k.toStdString()}}));
    EXPECT_EQ(runSync(cache().keys()), keys);
    for (const QString& k : keys)
        EXPECT_EQ(runSync(cache().readJson(k)).value_or(Json())["k"], k.toStdString());
}

TEST_F(AppDataCacheTest, ClearCurrentUserKeepsAUserWhoseIdStartsTheSame)
{
    signIn("123");
    runSync(cache().writeJson("dashboard:123", Json{{"v", 1}}));
    signIn("12");
    runSync(cache().writeJson("dashboard:12", Json{{"v", 2}}));
    runSync(cache().clearCurrentUser());
    EXPECT_EQ(runSync(cache().readJson("dashboard:12")), std::nullopt);
    signIn("123");
    EXPECT_EQ(runSync(cache().readJson("dashboard:123")).value_or(Json())["v"], 1);
    // clearAll removes every scope.
    runSync(cache().clearAll());
    EXPECT_EQ(runSync(cache().readJson("dashboard:123")), std::nullopt);
    runSync(cache().writeJson("after", Json{{"ok", true}}));  // still usable
    EXPECT_TRUE(runSync(cache().readJson("after")).has_value());
}

TEST_F(AppDataCacheTest, OnlyObjectsReadBack)
{
    runSync(cache().writeJson("list", Json::array({1, 2})));
    runSync(cache().writeJson("text", Json("plain")));
    EXPECT_EQ(runSync(cache().readJson("list")), std::nullopt);
    EXPECT_EQ(runSync(cache().readJson("text")), std::nullopt);
    EXPECT_EQ(runSync(cache().readJson("missing")), std::nullopt);
}

TEST_F(AppDataCacheTest, PrivateFilesOutsideThePreferencesStore)
{
    signIn("12");
    runSync(cache().writeJson("profile:12", Json{{"email", "ana@example.com"}}));
    const QDir dir(QDir(AppPaths::supportDir()).filePath("app_cache"));
    const QStringList files = dir.entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_FALSE(files[0].contains("12"));  // the user id never names a file
    const auto perms = QFileInfo(dir.filePath(files[0])).permissions();
    EXPECT_FALSE(perms & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther));
    EXPECT_FALSE(QFileInfo(dir.path()).permissions() & (QFile::ReadOther | QFile::ExeOther));
    EXPECT_TRUE(prefs().keysWithPrefix("casoru:app_cache:").isEmpty());
}

TEST_F(AppDataCacheTest, SizeIsBoundedOldestWritesGoFirst)
{
    EXPECT_EQ(AppDataCache::kMaxBytesPerScope, 16 * 1024 * 1024);
    cache().setLimits(10000, 4000);
    signIn("12");
    const std::string chunk(3000, 'x');  // four of these exceed the per-user bound
    for (int i = 0; i < 5; ++i)
        runSync(cache().writeJson(QStringLiteral("big%1").arg(i), Json{{"data", chunk}}));
    const QStringList kept = runSync(cache().keys());
    EXPECT_EQ(kept, (QStringList{"big2", "big3", "big4"}));
    // Rewriting an old key makes it the newest.
    runSync(cache().writeJson("big2", Json{{"small", 1}}));
    EXPECT_EQ(runSync(cache().keys()), (QStringList{"big3", "big4", "big2"}));
    // One document above the entry bound is refused and loses nothing else.
    EXPECT_THROW(runSync(cache().writeJson("huge", Json{{"data", std::string(5000, 'y')}})), AppDataCacheError);
    EXPECT_EQ(runSync(cache().keys()), (QStringList{"big3", "big4", "big2"}));
    // Another user's documents do not count against this one.
    signIn("13");
    runSync(cache().writeJson("big0", Json{{"data", chunk}}));
    signIn("12");
    EXPECT_EQ(runSync(cache().keys()).size(), 3);
}

TEST_F(AppDataCacheTest, DamagedDocumentFailsWithTheDecodingError)
{
    signIn("12");
    runSync(cache().writeJson("dashboard:12", Json{{"v", 1}}));
    AppDataCache::resetInstance();
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash("12", QCryptographicHash::Sha256).toHex().left(32)) + ".db";
    {
        SQLite::Database db(QDir(AppPaths::supportDir()).filePath("app_cache/" + name).toStdString(),
                            SQLite::OPEN_READWRITE);
        db.exec("UPDATE cache SET value = '{not json'");
    }
    EXPECT_THROW(runSync(cache().readJson("dashboard:12")), Json::parse_error);
}

TEST_F(AppDataCacheTest, ADamagedFileIsKeptAsideAndTheCacheStartsAfreshWithOneNotice)
{
    casoru::testing::StorageNoticeCapture notices;
    signIn("12");
    runSync(cache().writeJson("dashboard:12", Json{{"v", 1}}));
    AppDataCache::resetInstance();
    const QDir dir(QDir(AppPaths::supportDir()).filePath("app_cache"));
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash("12", QCryptographicHash::Sha256).toHex().left(32)) + ".db";
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(8192, '\x5a'));
    }
    EXPECT_EQ(runSync(cache().readJson("dashboard:12")), std::nullopt);
    runSync(cache().writeJson("dashboard:12", Json{{"v", 2}}));
    EXPECT_EQ(runSync(cache().readJson("dashboard:12")), (Json{{"v", 2}}));
    ASSERT_EQ(notices.texts.size(), 1);
    EXPECT_TRUE(notices.texts[0].contains("damaged")) << notices.texts[0].toStdString();
    const QStringList kept = dir.entryList({name + ".damaged-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(QFileInfo(dir.filePath(kept[0])).size(), 8192);
    EXPECT_FALSE(QFileInfo(dir.filePath(name)).permissions() & (QFile::ReadGroup | QFile::ReadOther));
}

namespace {

// Marks a file immutable, so that not even root can delete it, and lifts the
// mark again when it goes out of scope.
class ImmutableFile {
public:
    explicit ImmutableFile(const QString& path) : path_(path) { ok_ = setFlag(true); }
    ~ImmutableFile()
    {
        if (ok_)
            setFlag(false);
    }
    bool ok() const { return ok_; }

private:
    bool setFlag(bool on)
    {
        const int fd = ::open(path_.toLocal8Bit().constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }
    QString path_;
    bool ok_ = false;
};

}  // namespace

TEST_F(AppDataCacheTest, ClearAllGoesOnPastAFileItCannotDeleteAndSaysWhichStayed)
{
    for (const char* user : {"u1", "u2", "u3"}) {
        signIn(user);
        runSync(cache().writeJson("dashboard", Json{{"user", user}}));
    }
    const QDir dir(QDir(AppPaths::supportDir()).filePath("app_cache"));
    const QStringList before = dir.entryList(QDir::Files);
    ASSERT_EQ(before.size(), 3);
    // The first file in listing order is the one that stays: the others come after it.
    ImmutableFile stuck(dir.filePath(before.first()));
    ASSERT_TRUE(stuck.ok()) << "the test needs a file system that keeps the immutable flag";

    ScopedDebugCapture log;
    runSync(cache().clearAll());
    EXPECT_EQ(dir.entryList(QDir::Files), QStringList{before.first()});
    const QStringList lines = log.matching("[AppCache]");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains(before.first())) << lines.first().toStdString();
    EXPECT_FALSE(lines.first().contains(before.at(1)));
}

// Operations reach the file in the order they were asked for, even when the
// session read behind the first of them waits: the last write to a key wins,
// and a read sees every write asked for before it.
TEST_F(AppDataCacheTest, WritesAndReadsAskedWithoutWaitingKeepTheirOrder)
{
    signIn("12");
    // The session is read from the store again: the first scope waits.
    AuthStorage::simulateRestartForTest();
    std::vector<QCoro::Task<>> writes;
    for (int i = 0; i < 20; ++i)
        writes.push_back(cache().writeJson(QStringLiteral("k%1").arg(i % 2), Json{{"v", i}}));
    auto removing = cache().remove("k1");
    auto rewriting = cache().writeJson("k0", Json{{"v", "last"}});
    auto reading = cache().readJson("k0");
    const std::optional<Json> seen = runSync(std::move(reading));
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ((*seen)["v"], "last");
    runSync(std::move(rewriting));
    runSync(std::move(removing));
    for (auto& w : writes)
        runSync(std::move(w));
    EXPECT_EQ(runSync(cache().readJson("k1")), std::nullopt);
    EXPECT_EQ(runSync(cache().keys()), QStringList{"k0"});
}

// A clear asked for while writes are still on their way leaves nothing: the
// writes do not bring a file back after it, and a read after it sees none of
// them. A cache let go of with writes still queued stores them first.
TEST_F(AppDataCacheTest, AClearAfterWritesStillOnTheirWayLeavesNothingAndAClosedCacheKeepsWhatItWasGiven)
{
    signIn("12");
    const QDir dir(QDir(AppPaths::supportDir()).filePath("app_cache"));
    std::vector<QCoro::Task<>> writes;
    for (int i = 0; i < 5; ++i)
        writes.push_back(cache().writeJson(QStringLiteral("k%1").arg(i), Json{{"v", i}}));
    auto clearing = cache().clearAll();
    runSync(std::move(clearing));
    for (auto& w : writes)
        runSync(std::move(w));
    EXPECT_TRUE(dir.entryList(QDir::Files).isEmpty()) << dir.entryList(QDir::Files).join(", ").toStdString();
    EXPECT_EQ(runSync(cache().readJson("k4")), std::nullopt);

    auto last = cache().writeJson("kept", Json{{"v", "kept"}});
    AppDataCache::resetInstance();
    EXPECT_EQ(runSync(cache().readJson("kept")), (Json{{"v", "kept"}}));
    runSync(std::move(last));
}

namespace {

class AppDataCacheOfAnswers : public casoru::testing::ApiFixture {};

}  // namespace

// A whole answer of ten thousand rows is stored off the UI thread: the loop
// keeps turning while it is encoded and written, and a read right after the
// answer came sees it.
TEST_F(AppDataCacheOfAnswers, ATenThousandRowAnswerIsCachedWithoutHoldingTheUiThread)
{
    using casoru::testing::FakeResponse;
    Json rows = Json::array();
    for (int i = 0; i < 10000; ++i)
        rows.push_back(
            Json{{"deviceId", "device-" + std::to_string(i)},
                 {"deviceName", "Plug " + std::to_string(i)},
                 {"isAlive", i % 3 != 0},
                 {"temperature", 20.5 + i % 7},
                 {"sockets", Json::array({{{"id", "1"}, {"status", true}}, {{"id", "2"}, {"status", false}}})}});
    backend->route("GET", "/Device/all", FakeResponse::envelope(rows));
    signIn("u1", "access-1", "refresh-1");
    const QString key = QStringLiteral("resp:u1:") + backend->baseUrl() + QStringLiteral("/Device/all");

    casoru::testing::UiStallProbe probe;
    const ApiResponse answer = runSync(ApiClient::request(QStringLiteral("/Device/all"), {}), 20000);
    // Right after: the write was asked for before this read.
    const std::optional<ApiResponse> cached = runSync(ApiClient::readCache(key), 20000);
    probe.stop();

    ASSERT_TRUE(answer.data.has_value());
    EXPECT_EQ((*answer.data)["value"].size(), 10000u);
    ASSERT_TRUE(cached.has_value());
    ASSERT_TRUE(cached->data.has_value());
    EXPECT_EQ((*cached->data)["value"].size(), 10000u);
    EXPECT_EQ((*cached->data)["value"][9999]["deviceName"], "Plug 9999");
    const casoru::testing::UiStallProbe::Held held = probe.longestHeldBy({"casoru::AppDataCache", "casoru::ApiClient"});
    EXPECT_LT(held.ms, casoru::testing::budgetMs(50)) << casoru::testing::UiStallProbe::describe(held).toStdString();
}
