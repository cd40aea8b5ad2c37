/*
 * Keeps a numbered table of callback pairs, held as state of the current ServiceRegistry, and runs
 * over it to add up sizes or to empty the holders. It stores no pictures itself, so a holder must
 * remove its entry before the objects its callbacks use are gone.
 */
#include "app/shared/services/decoded_image_cache.h"

#include <QGuiApplication>
#include <QQuickWindow>

#include <map>

#include "app/core/service_registry.h"

namespace casoru {
namespace {

struct DecodedImageSources {
    std::map<int, DecodedImageCache::Source> byId;
    int next = 0;
};

DecodedImageSources& decodedImageSources()
{
    return ServiceRegistry::current().state<DecodedImageSources>();
}

}  // namespace

int DecodedImageCache::add(Source source)
{
    DecodedImageSources& s = decodedImageSources();
    // Ids start at 1 and are not reused after a removal.
    const int id = ++s.next;
    s.byId.emplace(id, std::move(source));
    return id;
}

void DecodedImageCache::remove(int id)
{
    decodedImageSources().byId.erase(id);
}

qint64 DecodedImageCache::totalBytes()
{
    qint64 total = 0;
    // This walks the live table, so a bytes callback must not remove sources.
    for (const auto& [id, source] : decodedImageSources().byId)
        if (source.bytes)
            total += source.bytes();
    return total;
}

void DecodedImageCache::clearAll()
{
    // A copy: a clear may let its holder go, which removes its source.
    const std::map<int, Source> sources = decodedImageSources().byId;
    for (const auto& [id, source] : sources)
        if (source.clear)
            source.clear();
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(window))
            quick->releaseResources();
}

}  // namespace casoru
