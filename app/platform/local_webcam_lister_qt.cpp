#include <QCameraDevice>
#include <QMediaDevices>

#include "app/platform/local_webcam_lister.h"

namespace casoru {

QList<VideoInput> QtLocalWebcamLister::videoInputs()
{
    QList<VideoInput> out;
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
        out.append(VideoInput{QString::fromUtf8(device.id()), device.description()});
    return out;
}

}  // namespace casoru
