// The sticker usage counts behind the picker's "Recently used" row, on a
// real preferences file in a temporary folder: the lenient reading of the
// stored items, the ranking, the stored form written back, and one read of
// the file per process.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

#include "app/features/calls/data/sticker_usage_store.h"
#include "app/platform/preferences_store.h"

namespace casoru {
namespace {

class StickerUsage : public ::testing::Test {
protected:
    std::unique_ptr<PreferencesStore> open() { return std::make_unique<PreferencesStore>(dir.filePath("prefs.db")); }
    QTemporaryDir dir;
};

struct StoredCase {
    const char* name;
    QStringList stored;
    QStringList recent;
};

TEST_F(StickerUsage, StoredItemsAreReadLenientlyAndRankedByCount)
{
    const std::vector<StoredCase> cases = {
        {"ties keep their stored order", {"👍\t3", "🔥\t3", "😂\t5"}, {"😂", "👍", "🔥"}},
        {"unreadable items are skipped, the rest stay",
         {"no tab here", "\t4", "😮\t0", "😢\tx", "🙏\t-2", "🎉\t2", "", "👏\t1"},
         {"🎉", "👏"}},
        {"a later item for a sticker overrides the earlier count", {"👍\t1", "🔥\t2", "👍\t7"}, {"👍", "🔥"}},
        {"a count followed by more text is no number", {"😎\t2\t9"}, {}},
        {"nothing stored", {}, {}},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir scratch;
        PreferencesStore prefs(scratch.filePath("prefs.db"));
        if (!c.stored.isEmpty())
            prefs.setStringList(StickerUsageStore::kKey, c.stored);
        StickerUsageStore usage(prefs);
        EXPECT_EQ(StickerUsageStore::mostUsed(usage.counts()), c.recent);
    }
}

TEST_F(StickerUsage, TwelveUsedStickersShowTheEightMostUsed)
{
    auto prefs = open();
    StickerUsageStore usage(*prefs);
    const QStringList twelve = {"👍", "❤️", "😂", "😮", "😢", "🙏", "👏", "🔥", "🎉", "😍", "😎", "🤔"};
    // The i-th sticker is used i + 1 times, so the last eight rank first.
    for (int i = 0; i < twelve.size(); ++i)
        for (int n = 0; n <= i; ++n)
            usage.record(twelve[i]);
    const QStringList recent = StickerUsageStore::mostUsed(usage.counts());
    ASSERT_EQ(recent.size(), 8);
    EXPECT_EQ(recent.first(), "🤔");
    EXPECT_EQ(recent.last(), "😢");
}

TEST_F(StickerUsage, RecordCountsWritesTheStoredFormAndIgnoresEmptyStickers)
{
    {
        auto prefs = open();
        StickerUsageStore usage(*prefs);
        EXPECT_TRUE(StickerUsageStore::mostUsed(usage.counts()).isEmpty()) << "a fresh installation";
        EXPECT_EQ(usage.record(QStringLiteral("🔥")), 1);
        EXPECT_EQ(usage.record(QStringLiteral("👍")), 1);
        EXPECT_EQ(usage.record(QStringLiteral("🔥")), 2);
        EXPECT_EQ(usage.record(QString()), 0);
        EXPECT_EQ(StickerUsageStore::mostUsed(usage.counts()), (QStringList{"🔥", "👍"}));
    }
    // Another run reads what this one wrote, in first-counted order.
    auto prefs = open();
    EXPECT_EQ(prefs->getStringList(StickerUsageStore::kKey), (QStringList{"🔥\t2", "👍\t1"}));
    StickerUsageStore usage(*prefs);
    EXPECT_EQ(usage.record(QStringLiteral("👍")), 2);
}

TEST_F(StickerUsage, TheStoredListIsReadOncePerProcessAndAWrongTypeCountsAsEmpty)
{
    auto prefs = open();
    prefs->setValue(StickerUsageStore::kKey, PreferencesStore::Json{{"not", "a list"}});
    StickerUsageStore usage(*prefs);
    EXPECT_TRUE(usage.counts().empty());
    usage.record(QStringLiteral("😂"));
    // Counts written behind the store's back are not read again.
    prefs->setStringList(StickerUsageStore::kKey, {"👍\t9"});
    EXPECT_EQ(usage.counts().size(), 1u);
    EXPECT_EQ(usage.counts()[0].first, "😂");
    EXPECT_EQ(usage.storeReads(), 1);
}

}  // namespace
}  // namespace casoru
