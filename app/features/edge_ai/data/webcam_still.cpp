#include "app/features/edge_ai/data/webcam_still.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QMetaObject>
#include <QVideoFrame>

#include <memory>
#include <stdexcept>

#include "app/services/cameras/webcam_broker.h"
#include "app/shared/utils/completion.h"

namespace casoru {
namespace {

struct StillCatch {
    QImage image;
    QString ended;
    bool caught = false;
    std::shared_ptr<Completion> done = std::make_shared<Completion>();

    // From a later turn: the broker is still handing the frame or the end
    // out, and the waiter lets the feed go as soon as it resumes.
    void finishLater()
    {
        caught = true;
        QMetaObject::invokeMethod(
            done.get(), [done = done] { done->finish(); }, Qt::QueuedConnection);
    }
};

QByteArray stillJpeg(QImage image, int maxWidth)
{
    if (image.width() > maxWidth)
        image = image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kWebcamStillJpegQuality);
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888)))
        throw std::runtime_error("the camera's picture could not be encoded");
    return out;
}

}  // namespace

QCoro::Task<QByteArray> takeWebcamStill(WebcamBroker& broker, int maxWidth, qint64 timeoutMs)
{
    const std::vector<peer::MediaDeviceInfo> cams = co_await broker.listCameras();
    QString deviceId;
    for (const peer::MediaDeviceInfo& cam : cams) {
        if (cam.kind == QLatin1String("videoinput")) {
            deviceId = cam.deviceId;
            break;
        }
    }
    if (deviceId.isEmpty())
        throw std::runtime_error("no camera on this computer");

    std::unique_ptr<peer::CameraFeed> feed = co_await broker.open(deviceId, QSize(1920, 1080));
    auto caught = std::make_shared<StillCatch>();
    // A frame that does not decode is skipped: the next one may.
    feed->onFrame = [caught](const QVideoFrame& frame) {
        if (caught->caught)
            return;
        QImage image = QVideoFrame(frame).toImage();
        if (image.isNull())
            return;
        caught->image = std::move(image);
        caught->finishLater();
    };
    feed->onEnded = [caught](const QString& reason) {
        if (caught->caught)
            return;
        caught->ended = reason.isEmpty() ? QStringLiteral("the camera stopped") : reason;
        caught->finishLater();
    };
    const bool answered = co_await waitFor(caught->done, timeoutMs);
    feed.reset();
    if (!answered)
        throw std::runtime_error("the camera sent no picture");
    if (caught->image.isNull())
        throw std::runtime_error(caught->ended.toStdString());
    co_return stillJpeg(caught->image, maxWidth);
}

}  // namespace casoru
