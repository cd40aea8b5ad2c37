/*
 * Keeps the use count of each sticker in memory and mirrors it to the preferences store as
 * tab-separated text. Both record and counts go through ensureLoaded first; after that one read
 * the copy in memory leads and the store is only written. The counts sit in a vector searched from
 * the front, so first-counted order survives saving and loading, and mostUsed uses that order to
 * settle ties.
 */
#include "app/features/calls/data/sticker_usage_store.h"

#include <algorithm>
#include <exception>

#include "app/platform/preferences_store.h"

namespace casoru {
namespace {

StickerUsageStore::Counts::iterator stickerUsageFind(StickerUsageStore::Counts& counts, const QString& sticker)
{
    return std::find_if(counts.begin(), counts.end(), [&](const auto& entry) { return entry.first == sticker; });
}

}  // namespace

StickerUsageStore::StickerUsageStore(PreferencesStore& prefs) : prefs_(prefs) {}

StickerUsageStore::Counts StickerUsageStore::parse(const QStringList& items)
{
    Counts counts;
    for (const QString& item : items) {
        // The first tab splits the item, so "a\t3\t4" leaves "3\t4" as its count, which toInt
        // rejects. The test below covers both -1 (no tab) and 0 (no sticker before it).
        const qsizetype tab = item.indexOf(QLatin1Char('\t'));
        if (tab <= 0)
            continue;
        const QString sticker = item.left(tab);
        bool ok = false;
        const int count = item.mid(tab + 1).toInt(&ok);
        if (!ok || count <= 0)
            continue;
        const auto existing = stickerUsageFind(counts, sticker);
        // An override keeps the earlier position: A 2, B 5, A 7 loads as A 7, B 5.
        if (existing != counts.end())
            existing->second = count;
        else
            counts.emplace_back(sticker, count);
    }
    return counts;
}

void StickerUsageStore::ensureLoaded()
{
    if (loaded_)
        return;
    // Set before the read, so a read that throws also counts as done.
    loaded_ = true;
    ++storeReads_;
    try {
        counts_ = parse(prefs_.getStringList(QString::fromLatin1(kKey)).value_or(QStringList()));
    } catch (const std::exception&) {
        // An unreadable store gives an empty history for this run; it is
        // not read again.
        counts_.clear();
    }
}

int StickerUsageStore::record(const QString& sticker)
{
    if (sticker.isEmpty())
        return 0;
    ensureLoaded();
    auto entry = stickerUsageFind(counts_, sticker);
    if (entry == counts_.end()) {
        // Starts at 0 because the shared increment below makes it 1. The insertion may move the
        // vector's storage, so the iterator is taken again afterwards.
        counts_.emplace_back(sticker, 0);
        entry = counts_.end() - 1;
    }
    const int count = ++entry->second;
    QStringList items;
    items.reserve(qsizetype(counts_.size()));
    for (const auto& [s, n] : counts_)
        items << s + QLatin1Char('\t') + QString::number(n);
    try {
        prefs_.setStringList(QString::fromLatin1(kKey), items);
    } catch (const std::exception&) {
        // The count stays in memory; the next record writes the whole map again.
    }
    return count;
}

StickerUsageStore::Counts StickerUsageStore::counts()
{
    ensureLoaded();
    return counts_;
}

QStringList StickerUsageStore::mostUsed(const Counts& counts)
{
    Counts ranked;
    std::copy_if(counts.begin(), counts.end(), std::back_inserter(ranked), [](const auto& e) { return e.second > 0; });
    // The sort must be stable to keep ties in map order: A 2, B 5, C 2 ranks as B, A, C.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList out;
    for (const auto& entry : ranked) {
        if (out.size() == kRecentCount)
            break;
        out << entry.first;
    }
    return out;
}

}  // namespace casoru
