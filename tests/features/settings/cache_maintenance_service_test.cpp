// The cache cleaning's measures and clears on real files: sizes shown as
// the screen shows them, the app's cached documents of every account (all
// but the device commands waiting to be sent), the chat database file, and
// the scratch folder with a link out of it and a file still in use.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/core/service_registry.h"
#include "app/features/settings/data/cache_maintenance_service.h"
#include "app/platform/scratch_dir.h"
#include "app/services/chat_local_db.h"
#include "app/services/device_control.h"
#include "app/shared/services/app_data_cache.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/decoded_image_cache.h"
#include "tests/support/async_test.h"
#include "tests/support/core_fixture.h"

namespace casoru {
namespace {

using testing::runSync;
using Json = nlohmann::ordered_json;

// Plants a known number of bytes, measures it through the service, clears the kind and measures
// again, so a clear is checked by what is left as well as by what is gone. Each service call is a
// task that runSync runs to its end, which lets a test read the disk or the database on the next
// line.
class CacheMaintenance : public testing::CoreFixture {
protected:
    // Makes the missing parent folders first, so a nested path such as old/clip.wav can be opened.
    // The file closes when the helper returns, so its full size is on disk before anything
    // measures it.
    static void writeFile(const QString& path, qsizetype bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
    }
    CacheMaintenanceService cache;
};

TEST_F(CacheMaintenance, SizesReadAsTheScreenShowsThem)
{
    struct Case {
        std::optional<qint64> bytes;
        const char* shown;
    };
    // The unit is chosen before rounding: 1048575 bytes is 1023.999 KB, so it stays in KB and
    // shows as 1024. One decimal is shown for small values and none at 100 KB. 1280 bytes is
    // exactly 1.25 KB and must round up to 1.3. TB is the last unit, hence 2048 TB.
    const Case cases[] = {
        {std::nullopt, "\u2014"},  {0, "Empty"},         {-3, "Empty"},       {512, "512 B"},
        {1023, "1023 B"},          {1024, "1.0 KB"},     {1280, "1.3 KB"},    {1536, "1.5 KB"},
        {102400, "100 KB"},        {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {5LL << 30, "5.0 GB"},
        {2048LL << 40, "2048 TB"},
    };
    // The -1 only labels the case without a value when a check fails; no row of the table uses it
    // as a size.
    for (const Case& c : cases)
        EXPECT_EQ(CacheMaintenanceService::humanSize(c.bytes), QString::fromUtf8(c.shown)) << c.bytes.value_or(-1);
}

TEST_F(CacheMaintenance, AppDataOfEveryAccountGoesButTheWaitingDeviceCommands)
{
    AppDataCache& docs = AppDataCache::instance();
    const Json page = {{"rows", Json::array({1, 2, 3})}};
    const Json outbox = {{"items", Json::array({Json{{"deviceId", "d1"}}})}};
    qint64 expected = 0;
    for (const QString& user : {QStringLiteral("alice"), QStringLiteral("bob")}) {
        // Cached documents belong to the account signed in at the time, so this has to come before
        // the write and before storedKey.
        runSync(AuthStorage::save("t", "r", user));
        runSync(docs.writeJson(QStringLiteral("dashboard:") + user, page));
        // A document counts as the UTF-8 bytes of its stored key plus its dumped JSON. This page
        // dumps to {"rows":[1,2,3]}, 16 bytes, on top of the key.
        expected +=
            runSync(docs.storedKey(QStringLiteral("dashboard:") + user)).toUtf8().size() + qint64(page.dump().size());
    }
    // Written while bob, the last of the loop, is signed in. The outbox check after the clear
    // reads it back under the same account.
    runSync(docs.writeJson(QString::fromLatin1(OfflineQueue::kCacheKey), outbox));
    const qint64 outboxBytes = runSync(docs.storedKey(QString::fromLatin1(OfflineQueue::kCacheKey))).toUtf8().size() +
        qint64(outbox.dump().size());
    EXPECT_EQ(runSync(cache.sizeOf(CacheKind::appData)), expected + outboxBytes);

    runSync(cache.clear(CacheKind::appData));
    EXPECT_FALSE(runSync(docs.readJson(QStringLiteral("dashboard:bob"))));
    EXPECT_EQ(runSync(docs.readJson(QString::fromLatin1(OfflineQueue::kCacheKey))), outbox);
    // Alice's document can only be looked up as alice, so she is signed in again before the check.
    runSync(AuthStorage::save("t", "r", QStringLiteral("alice")));
    EXPECT_FALSE(runSync(docs.readJson(QStringLiteral("dashboard:alice"))));
    EXPECT_EQ(runSync(cache.sizeOf(CacheKind::appData)), outboxBytes);
}

TEST_F(CacheMaintenance, ChatIsTheDatabaseFileAndClearingItReMeasures)
{
    // A missing database is a measured 0, not the empty optional that stands for a failed
    // measurement.
    EXPECT_EQ(runSync(cache.sizeOf(CacheKind::chat)), 0) << "no file yet";
    ChatLocalDb& db = ServiceRegistry::current().get<ChatLocalDb>();
    std::vector<Json> batch;
    // The bodies alone come to 500 * 2000 = 1,000,000 bytes, the lower bound the file's size is
    // checked against.
    for (int i = 0; i < 500; ++i)
        batch.push_back(
            Json{{"id", "m" + std::to_string(i)}, {"from", "A"}, {"to", "B"}, {"body", std::string(2000, 'x')}});
    runSync(db.saveMessages("A", "B", batch));
    // Moves what is still in SQLite's write-ahead log into the database file. Without it the rows
    // just saved might not be in the file being measured.
    runSync(db.withConnection<int>(
        [](SQLite::Database& c) { return c.execAndGet("PRAGMA wal_checkpoint(TRUNCATE)").getInt(); }));
    const std::optional<qint64> before = runSync(cache.sizeOf(CacheKind::chat));
    ASSERT_TRUE(before);
    EXPECT_EQ(*before, QFileInfo(ChatLocalDb::defaultPath()).size());
    EXPECT_GT(*before, 500 * 2000);
    runSync(cache.clear(CacheKind::chat));
    EXPECT_EQ(runSync(db.getMessagesCount("A", "B")), 0);
    runSync(db.withConnection<int>(
        [](SQLite::Database& c) { return c.execAndGet("PRAGMA wal_checkpoint(TRUNCATE)").getInt(); }));
    // Deleted rows alone normally leave free pages inside a SQLite file, so the drop below a
    // quarter shows that the space was given back. A failed measurement falls back to the old size
    // and fails the check.
    EXPECT_LT(runSync(cache.sizeOf(CacheKind::chat)).value_or(*before), *before / 4);
}

TEST_F(CacheMaintenance, TheScratchFolderIsEmptiedButForLinksTargetsAndFilesInUse)
{
    const QString root = ScratchDir::path();
    ASSERT_FALSE(root.isEmpty());
    QTemporaryDir outside;
    writeFile(outside.filePath(QStringLiteral("keep.bin")), 4000);
    // Following this link would add 4000 bytes to the measure and put keep.bin within the clear's
    // reach.
    ASSERT_TRUE(QFile::link(outside.path(), root + QStringLiteral("/link-out")));
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/loop")));
    writeFile(root + QStringLiteral("/old/clip.wav"), 1000);
    writeFile(root + QStringLiteral("/photo_1.jpg"), 500);
    const QString recording = root + QStringLiteral("/audio/voice_abc.m4a");
    writeFile(recording, 300);
    writeFile(root + QStringLiteral("/audio/played.m4a"), 200);
    // Marks the recording as in use: the clear has to leave it, though its 300 bytes still count
    // in the measure.
    ScratchDir::hold(recording);
    // Links are neither counted nor followed, a loop included.
    EXPECT_EQ(runSync(cache.sizeOf(CacheKind::temp)), 1000 + 500 + 300 + 200);

    runSync(cache.clear(CacheKind::temp));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath(QStringLiteral("keep.bin"))));
    EXPECT_TRUE(QFileInfo::exists(recording));
    EXPECT_TRUE(QFileInfo(root).isDir());
    // Hidden and System make leftover dot files and broken links show up too. "old" goes with its
    // content, while "audio" stays because it still holds the recording.
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList{"audio"});
    EXPECT_EQ(QDir(root + QStringLiteral("/audio")).entryList(QDir::Files), QStringList{"voice_abc.m4a"});
    EXPECT_EQ(runSync(cache.sizeOf(CacheKind::temp)), 300);
    ScratchDir::release(recording);

    // A folder that is not there measures nothing and is left alone.
    EXPECT_EQ(CacheMaintenanceService::dirSize(root + QStringLiteral("/none")), 0);
    // There is nothing to compare here: the call passes by returning normally.
    CacheMaintenanceService::emptyDir(root + QStringLiteral("/none"));
}

TEST_F(CacheMaintenance, PicturesHeldInMemoryAreCountedAndLetGo)
{
    qint64 held = 70000;
    // The first function reports the bytes held and the second drops them. Both refer to the local
    // variable, so the source is removed before the test ends.
    const int id = DecodedImageCache::add({[&held] { return held; }, [&held] { held = 0; }});
    EXPECT_EQ(runSync(cache.sizeOf(CacheKind::images)), 70000);
    const CacheMaintenanceService::Sizes sizes = runSync(cache.sizes());
    ASSERT_EQ(sizes.size(), 5u);
    EXPECT_EQ(sizes.at(CacheKind::images), 70000);
    runSync(cache.clearMany(CacheMaintenanceService::kinds()));
    EXPECT_EQ(held, 0);
    EXPECT_EQ(runSync(cache.sizeOf(CacheKind::images)), 0);
    DecodedImageCache::remove(id);
}

}  // namespace
}  // namespace casoru
