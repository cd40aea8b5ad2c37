#include "app/features/dashboard/presentation/widgets/camera_frame_source.h"

#include "app/services/camera_frame_service.h"

namespace casoru {

void CameraFrameSource::setCameraId(const QString& id)
{
    if (id == cameraId_)
        return;
    cameraId_ = id;
    QObject::disconnect(link_);
    notifier_ = id.isEmpty() ? nullptr : CameraFrameService::instance().notifierFor(id);
    if (notifier_)
        link_ = connect(notifier_, &FrameNotifier::changed, this, &CameraFrameSource::take);
    take();
}

void CameraFrameSource::take()
{
    const QByteArray frame = notifier_ ? notifier_->frame() : QByteArray();
    // The image's own header tells its format; the type named here is only a hint.
    url_ =
        frame.isEmpty() ? QString() : QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(frame.toBase64());
    if (!frame.isEmpty())
        ++frames_;
    emit changed();
}

}  // namespace casoru
