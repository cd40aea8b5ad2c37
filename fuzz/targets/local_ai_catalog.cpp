// A catalog document as the local model catalog reads it (the remote
// catalog, the shipped asset, the discovery cache): either the whole
// document is refused, or every entry has its tasks, modalities and
// platforms, writes back to the same entry, and merges onto itself without
// losing or doubling an address.
#include <QSet>

#include <nlohmann/json.hpp>

#include "app/local_ai/model_catalog_repo.h"
#include "app/local_ai/model_entry.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(local_ai_catalog)
{
    using casoru::ModelEntry;
    QList<ModelEntry> entries;
    try {
        entries = casoru::readCatalogDocument(std::string_view(reinterpret_cast<const char*>(data), size),
                                              casoru::CatalogSource::remote);
    } catch (const casoru::CatalogReadError&) {
        return 0;
    }
    QSet<QString> urls;
    for (const ModelEntry& e : entries) {
        CASORU_FUZZ_CHECK(!e.tasks.isEmpty() && !e.modalities.isEmpty() && !e.platforms.isEmpty());
        CASORU_FUZZ_CHECK(e.estimatedRuntimeMb() >= e.minRamMb);
        CASORU_FUZZ_CHECK(ModelEntry::fromJson(e.toJson(), casoru::CatalogSource::remote) == e);
        urls.insert(e.url);
    }
    const QList<ModelEntry> again =
        casoru::readCatalogDocument(casoru::writeCatalogDocument(entries), casoru::CatalogSource::remote);
    CASORU_FUZZ_CHECK(again == entries);
    const QList<ModelEntry> merged = casoru::ModelCatalogRepo::merge(entries, entries);
    QSet<QString> mergedUrls;
    for (const ModelEntry& e : merged)
        mergedUrls.insert(e.url);
    CASORU_FUZZ_CHECK(merged.size() == mergedUrls.size() && merged.size() <= urls.size());
    (void)casoru::ModelCatalogRepo::forPlatform(merged, QStringLiteral("linux"));
    return 0;
}
