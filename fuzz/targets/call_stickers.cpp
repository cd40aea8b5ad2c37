// What a peer throws at a call and what the sticker counts read back: a
// received text is drawn only when it holds at most 16 user-perceived
// characters, and the stored usage items keep only well-formed counts,
// which read the same after the store writes them back.
#include <QStringList>

#include "app/features/calls/data/sticker_usage_store.h"
#include "app/features/calls/domain/call_stickers.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(call_stickers)
{
    using casoru::StickerUsageStore;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const int clusters = casoru::stickerClusterCount(text);
    CASORU_FUZZ_CHECK(clusters <= text.size());
    CASORU_FUZZ_CHECK(casoru::isShowableSticker(text) == (!text.isEmpty() && clusters <= casoru::kMaxStickerClusters));

    const StickerUsageStore::Counts counts = StickerUsageStore::parse(text.split(QLatin1Char('\n')));
    QStringList written;
    for (const auto& [sticker, count] : counts) {
        CASORU_FUZZ_CHECK(!sticker.isEmpty() && !sticker.contains(QLatin1Char('\t')) && count > 0);
        written << sticker + QLatin1Char('\t') + QString::number(count);
    }
    CASORU_FUZZ_CHECK(StickerUsageStore::parse(written) == counts);
    CASORU_FUZZ_CHECK(StickerUsageStore::mostUsed(counts).size() <= StickerUsageStore::kRecentCount);
    return 0;
}
