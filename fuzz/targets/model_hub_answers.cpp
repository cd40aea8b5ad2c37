// The model hub's answers as discovery reads them. The first byte picks the
// answer (0: an owner's collections, 1: a collection's items, 2: a
// repository's file listing, whose entry is then built for the repository
// named on the next line); the rest is the body. A reader either refuses the
// body or answers only what it promises: collections with a slug and a
// title, non-empty item ids, a picked file that runs here, and an entry
// whose id is the repository's in hub form and which writes back unchanged.
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include "app/local_ai/hf_collection_discovery.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(model_hub_answers)
{
    using casoru::HfCollectionDiscovery;
    casoru::fuzz::Input in(data, size);
    const quint8 kind = in.byte() % 3;
    const QString repo = kind == 2 ? in.lineText() : QString();
    const QByteArray body = in.rest();
    try {
        if (kind == 0) {
            for (const auto& c : HfCollectionDiscovery::readCollections(body))
                CASORU_FUZZ_CHECK(!c.slug.isEmpty() && !c.title.isEmpty());
            return 0;
        }
        if (kind == 1) {
            for (const QString& id : HfCollectionDiscovery::readCollectionItems(body))
                CASORU_FUZZ_CHECK(!id.isEmpty());
            return 0;
        }
        const auto file = HfCollectionDiscovery::pickModelFile(body);
        if (!file)
            return 0;
        const QString lower = file->path.toLower();
        CASORU_FUZZ_CHECK(file->size >= 1);
        CASORU_FUZZ_CHECK(lower.endsWith(file->format == casoru::ModelFormat::litertlm ? QStringLiteral(".litertlm")
                                                                                       : QStringLiteral(".task")));
        CASORU_FUZZ_CHECK(!lower.contains(QStringLiteral(".qualcomm.")) && !lower.contains(QStringLiteral(".web.")));
        const auto entry =
            HfCollectionDiscovery::buildEntry(repo, *file, true, {QStringLiteral("linux")},
                                              QStringLiteral("https://hub.test"), QStringLiteral("hub.test"));
        if (!entry)
            return 0;
        static const QRegularExpression hubId(QStringLiteral("^hf-[a-z0-9-]*$"));
        CASORU_FUZZ_CHECK(hubId.match(entry->id).hasMatch());
        CASORU_FUZZ_CHECK(entry->url.startsWith(QStringLiteral("https://hub.test/")));
        CASORU_FUZZ_CHECK(casoru::ModelEntry::fromJson(entry->toJson(), casoru::CatalogSource::remote) == *entry);
    } catch (const casoru::HubAnswerError&) {
    }
    return 0;
}
