#include "app/features/cameras/presentation/stream_face_overlay_state.h"

#include <QBuffer>
#include <QImageReader>

#include <cmath>

#include "app/core/clock.h"
#include "app/core/spawn.h"
#include "app/features/cameras/presentation/face_overlay.h"
#include "app/services/camera_frame_service.h"

namespace casoru {

StreamFaceOverlayState::StreamFaceOverlayState(QObject* parent) : QObject(parent), timer_(new ClockTimer(this))
{
    timer_->setInterval(intervalMs_);
    connect(timer_, &ClockTimer::timeout, this, &StreamFaceOverlayState::tick);
}

StreamFaceOverlayState::~StreamFaceOverlayState() = default;

QObject* StreamFaceOverlayState::notifierObject() const
{
    return notifier_.data();
}

void StreamFaceOverlayState::setNotifier(QObject* notifier)
{
    auto* n = qobject_cast<FrameNotifier*>(notifier);
    if (n == notifier_.data())
        return;
    notifier_ = n;
    emit notifierChanged();
}

void StreamFaceOverlayState::setIntervalMs(int ms)
{
    if (ms <= 0 || ms == intervalMs_)
        return;
    intervalMs_ = ms;
    timer_->setInterval(ms);
    syncTimer();
    emit intervalChanged();
}

void StreamFaceOverlayState::setActive(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    syncTimer();
    emit activeChanged();
}

void StreamFaceOverlayState::syncTimer()
{
    if (active_) {
        if (!timer_->isActive())
            timer_->start();
    } else {
        timer_->stop();
    }
}

QVariantList StreamFaceOverlayState::faces() const
{
    QVariantList out;
    out.reserve(faces_.size());
    for (const FaceDetectionResult& f : faces_)
        out.push_back(faceDetectionToVariant(f));
    return out;
}

void StreamFaceOverlayState::tick()
{
    if (busy_ || !active_ || !notifier_)
        return;
    const QByteArray frame = notifier_->frame();
    if (frame.isEmpty() || frame.constData() == lastProcessed_.constData())
        return;
    busy_ = true;
    lastProcessed_ = frame;
    emit busyChanged();

    // Only the header is read for the size; the picture itself is decoded
    // by the view that shows it.
    QBuffer buffer;
    buffer.setData(frame);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && size.height() > 0) {
        const double ratio = double(size.width()) / double(size.height());
        if (std::isfinite(ratio) && ratio > 0 && ratio != aspectRatio_) {
            aspectRatio_ = ratio;
            emit aspectRatioChanged();
        }
    }
    spawnGuarded(recognize(frame), QStringLiteral("streamFaceOverlay.recognize"));
}

QCoro::Task<> StreamFaceOverlayState::recognize(QByteArray frame)
{
    QPointer<StreamFaceOverlayState> self(this);
    ++inFlight_;
    ++requestsSent_;
    maxInFlight_ = std::max(maxInFlight_, inFlight_);
    QList<FaceDetectionResult> found;
    bool answered = false;
    try {
        found = co_await FaceRecognitionService::detectAndRecognize(std::move(frame));
        answered = true;
    } catch (...) {
        // The recogniser logs its own failures; the faces shown stay.
    }
    if (!self)
        co_return;
    --inFlight_;
    if (answered && active_) {
        faces_ = std::move(found);
        emit facesChanged();
    }
    busy_ = false;
    emit busyChanged();
}

}  // namespace casoru
