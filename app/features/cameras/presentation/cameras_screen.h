#pragma once
// The cameras screen's in-memory face-crop image caches (whole pictures and
// crops), shared by every instance of the screen.

#include <QByteArray>
#include <QHash>
#include <QString>

namespace casoru {

class CamerasScreen {
public:
    static QHash<QString, QByteArray>& pictureCache();
    static QHash<QString, QByteArray>& cropCache();
    // Empties both caches.
    static void clearImageCaches();
};

}  // namespace casoru
