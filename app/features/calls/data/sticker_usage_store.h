#pragma once
// How often this installation's user picked each call sticker, behind the
// picker's "Recently used" row. The counts live in the preferences store
// under "call_sticker_usage_v1" (one "<sticker>\t<count>" item per sticker,
// in the order they were first counted), shared by every account signed in
// here. The stored list is read once, on first use; every record writes the
// whole map back.
//
//   StickerUsageStore& usage = ServiceRegistry::current().get<StickerUsageStore>();
//   usage.record(QStringLiteral("👍"));                          // 1, 2, ...
//   QStringList recent = StickerUsageStore::mostUsed(usage.counts());   // at most 8

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace casoru {

class PreferencesStore;

class StickerUsageStore {
public:
    using Counts = std::vector<std::pair<QString, int>>;
    static constexpr const char* kKey = "call_sticker_usage_v1";
    static constexpr int kRecentCount = 8;

    explicit StickerUsageStore(PreferencesStore& prefs);

    // Adds one use; answers the new count (0 for an empty sticker, which is
    // not counted). A failed write keeps the count in memory.
    int record(const QString& sticker);
    // The counts, in first-counted (or stored) order.
    Counts counts();
    // Stickers with a count above 0, most used first, ties in map order; at
    // most 8.
    static QStringList mostUsed(const Counts& counts);
    // The stored items read leniently: items without a tab, with the tab
    // first, or with a count that is not a whole number above 0 are skipped;
    // a later item for a sticker overrides an earlier one.
    static Counts parse(const QStringList& items);
    // How many times the stored list was read (once at most).
    int storeReads() const { return storeReads_; }

private:
    void ensureLoaded();

    PreferencesStore& prefs_;
    Counts counts_;
    bool loaded_ = false;
    int storeReads_ = 0;
};

}  // namespace casoru
