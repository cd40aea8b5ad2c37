#include "app/features/cameras/presentation/cameras_screen.h"
#include "app/core/service_registry.h"
#include "app/shared/services/decoded_image_cache.h"

namespace casoru {

namespace {
struct ImageCaches {
    QHash<QString, QByteArray> pictures;
    QHash<QString, QByteArray> crops;
    // Counted and emptied by the cache cleaning. The list of sources is made
    // while these caches are, so it is made first and goes after them.
    ImageCaches()
    {
        source = DecodedImageCache::add({[this] {
                                             qint64 total = 0;
                                             for (const QByteArray& b : std::as_const(pictures))
                                                 total += b.size();
                                             for (const QByteArray& b : std::as_const(crops))
                                                 total += b.size();
                                             return total;
                                         },
                                         [this] {
                                             pictures.clear();
                                             crops.clear();
                                         }});
    }
    ~ImageCaches() { DecodedImageCache::remove(source); }
    ImageCaches(const ImageCaches&) = delete;
    ImageCaches& operator=(const ImageCaches&) = delete;
    int source = 0;
};
}  // namespace

QHash<QString, QByteArray>& CamerasScreen::pictureCache()
{
    return ServiceRegistry::current().state<ImageCaches>().pictures;
}

QHash<QString, QByteArray>& CamerasScreen::cropCache()
{
    return ServiceRegistry::current().state<ImageCaches>().crops;
}

void CamerasScreen::clearImageCaches()
{
    pictureCache().clear();
    cropCache().clear();
}

}  // namespace casoru
