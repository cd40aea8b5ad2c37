#include "app/features/cameras/presentation/cameras_screen.h"
#include "app/core/service_registry.h"

namespace casoru {

namespace {
struct ImageCaches {
    QHash<QString, QByteArray> pictures;
    QHash<QString, QByteArray> crops;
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
