// The "Clear cache" screen's on-device models: catalog entries whose file
// lies on this computer, each listed once, and a delete that says so only
// when it worked and leaves the row usable when it did not.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <stdexcept>

#include "app/features/ai_host/data/edge_inventory_probe.h"
#include "app/features/settings/presentation/clear_cache_screen_state.h"
#include "app/observability/message_service.h"
#include "tests/support/async_test.h"
#include "tests/support/core_fixture.h"

namespace casoru {
namespace {

using testing::runSync;

// The file name is carried only by the end of the URL; the deleter gets it back through
// EdgeInventoryProbe::filenameFor. The 7 MB given here differs from the 2 MB files on disk, which
// shows where a row's size was taken from.
ModelEntry clearCacheEntry(const char* id, const char* name, const char* file, const char* publisher = "")
{
    ModelEntry e;
    e.id = QString::fromLatin1(id);
    e.name = QString::fromLatin1(name);
    e.publisher = QString::fromLatin1(publisher);
    e.url = QStringLiteral("https://models.example/files/") + QString::fromLatin1(file);
    e.sizeMb = 7;
    return e;
}

// Runs the screen's state on real files in the first folder the probe searches, with the catalog
// and the deletion replaced by functions of the fixture. Those functions read the two failure
// flags when they are called, so a test can switch a failure on or off between steps with the same
// state.
class ClearCacheModels : public testing::CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        MessageService::instance()->attachHost(&host_);
        folder_ = EdgeInventoryProbe::candidateDirs().first();
        QDir().mkpath(folder_);
        onDisk(QStringLiteral("a.gguf"));
        onDisk(QStringLiteral("stray.gguf"));
        // The tests start the load themselves with loadModelsNow, once their flags are set.
        state.setProperty("autoLoad", false);
        // Of these three entries one row may remain: the second repeats the id m1 and the third
        // has no file on disk. stray.gguf is the reverse case, a file without an entry.
        state.setCatalogLoader([this]() -> QCoro::Task<QList<ModelEntry>> {
            if (catalogFails)
                throw std::runtime_error("offline");
            QList<ModelEntry> catalog;
            catalog << clearCacheEntry("m1", "Tiny Chat", "a.gguf", "Acme")
                    << clearCacheEntry("m1", "Tiny Chat again", "a.gguf")
                    << clearCacheEntry("m2", "Not here", "b.gguf");
            co_return catalog;
        });
        state.setModelDeleter([this](ModelEntry entry) -> QCoro::Task<> {
            // Noted before the possible failure, so a refused delete still shows that the deleter
            // was reached.
            deleted << entry.id;
            if (deleteFails)
                throw std::runtime_error("the engine refused");
            QFile::remove(QDir(folder_).filePath(EdgeInventoryProbe::filenameFor(entry)));
            co_return;
        });
    }
    void onDisk(const QString& name)
    {
        QFile f(QDir(folder_).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 2 * 1024 * 1024 bytes is what the row's subtitle shows as 2.0 MB.
        f.write(QByteArray(2 * 1024 * 1024, 'm'));
    }
    QStringList ids() const
    {
        QStringList out;
        for (const QVariant& m : state.models())
            out << m.toMap().value(QStringLiteral("id")).toString();
        return out;
    }

    QObject host_;
    QString folder_;
    ClearCacheScreenState state;
    QStringList deleted;
    bool deleteFails = false;
    bool catalogFails = false;
};

TEST_F(ClearCacheModels, AModelIsListedOnceWhenItsFileIsHereAndGoesWhenDeleted)
{
    runSync(state.loadModelsNow());
    ASSERT_EQ(state.modelsPhase(), "list");
    EXPECT_EQ(ids(), QStringList{"m1"}) << "once for its id; a file outside the catalog is not listed";
    const QVariantMap row = state.models().first().toMap();
    EXPECT_EQ(row.value("name"), "Tiny Chat");
    EXPECT_EQ(row.value("subtitle"), QStringLiteral("Acme \u00b7 2.0 MB")) << "the file's own size";
    EXPECT_EQ(state.deleteTitle(QStringLiteral("m1")), "Delete Tiny Chat?");

    // A failing delete: no notice, and the row is usable again.
    deleteFails = true;
    // The exception from the deleter must end inside the state; if it came out here, the test
    // would fail.
    runSync(state.deleteModelNow(QStringLiteral("m1")));
    EXPECT_EQ(deleted, QStringList{"m1"});
    EXPECT_EQ(ids(), QStringList{"m1"});
    EXPECT_FALSE(state.models().first().toMap().value("busy").toBool());
    EXPECT_NE(MessageService::instance()->text(), "Deleted Tiny Chat.");

    deleteFails = false;
    runSync(state.deleteModelNow(QStringLiteral("m1")));
    EXPECT_EQ(MessageService::instance()->text(), "Deleted Tiny Chat.");
    // The catalog still offers m1, but its file is gone. With no row left the phase moves from
    // "list" to "hint", without the test asking for another load.
    EXPECT_EQ(state.modelsPhase(), "hint");
    EXPECT_EQ(state.modelsHint(), QString::fromUtf8(ClearCacheScreenState::kNoModels));
}

TEST_F(ClearCacheModels, ACatalogThatCannotBeReadSaysSo)
{
    // Set before the load, because the loader looks at the flag when it runs. The stored files are
    // still there, so the empty list comes from the failed catalog alone.
    catalogFails = true;
    runSync(state.loadModelsNow());
    EXPECT_EQ(state.modelsPhase(), "hint");
    EXPECT_EQ(state.modelsHint(), "Couldn't read installed models.");
    EXPECT_TRUE(state.models().isEmpty());
}

}  // namespace
}  // namespace casoru
