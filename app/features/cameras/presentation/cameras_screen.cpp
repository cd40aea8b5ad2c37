#include "app/features/cameras/presentation/cameras_screen.h"

namespace casoru {

QHash<QString, QByteArray>& CamerasScreen::pictureCache()
{
    static QHash<QString, QByteArray> cache;
    return cache;
}

QHash<QString, QByteArray>& CamerasScreen::cropCache()
{
    static QHash<QString, QByteArray> cache;
    return cache;
}

void CamerasScreen::clearImageCaches()
{
    pictureCache().clear();
    cropCache().clear();
}

}  // namespace casoru
