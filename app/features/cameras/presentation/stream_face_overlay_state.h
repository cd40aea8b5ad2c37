#pragma once
// The logic of StreamFaceOverlay.qml: every tick (600 ms on the camera
// viewer) the camera's newest snapshot frame goes to the face recogniser,
// one request at a time and never the same frame twice; the faces it finds
// replace the ones shown. The frame's proportions, once known, size the
// overlay's box; a frame that does not decode keeps the last ones and is
// still sent.
//
//   StreamFaceOverlayState { notifier: st.frameNotifier; intervalMs: 600; active: visible }
//   overlay.faces        // for FaceBoxPainter.faces
//   overlay.aspectRatio  // 16/9 until a frame decoded
//
// The timer runs while the overlay is active.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "app/services/faces/face_recognition_service.h"

namespace casoru {

class ClockTimer;
class FrameNotifier;

class StreamFaceOverlayState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* notifier READ notifierObject WRITE setNotifier NOTIFY notifierChanged)
    Q_PROPERTY(int intervalMs READ intervalMs WRITE setIntervalMs NOTIFY intervalChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QVariantList faces READ faces NOTIFY facesChanged)
    Q_PROPERTY(double aspectRatio READ aspectRatio NOTIFY aspectRatioChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    static constexpr int kDefaultIntervalMs = 600;

    explicit StreamFaceOverlayState(QObject* parent = nullptr);
    ~StreamFaceOverlayState() override;

    QObject* notifierObject() const;
    void setNotifier(QObject* notifier);
    int intervalMs() const { return intervalMs_; }
    void setIntervalMs(int ms);
    bool active() const { return active_; }
    void setActive(bool active);
    QVariantList faces() const;
    const QList<FaceDetectionResult>& faceList() const { return faces_; }
    double aspectRatio() const { return aspectRatio_; }
    bool busy() const { return busy_; }

    // Frames handed to the recogniser so far, and the most at once.
    int requestsSent() const { return requestsSent_; }
    int maxInFlight() const { return maxInFlight_; }

    // One tick, as the timer runs it.
    void tick();

signals:
    void notifierChanged();
    void intervalChanged();
    void activeChanged();
    void facesChanged();
    void aspectRatioChanged();
    void busyChanged();

private:
    QCoro::Task<> recognize(QByteArray frame);
    void syncTimer();

    QPointer<FrameNotifier> notifier_;
    ClockTimer* timer_;
    int intervalMs_ = kDefaultIntervalMs;
    bool active_ = false;
    bool busy_ = false;
    int inFlight_ = 0;
    int requestsSent_ = 0;
    int maxInFlight_ = 0;
    QList<FaceDetectionResult> faces_;
    double aspectRatio_ = 16.0 / 9.0;
    // Held so that its bytes cannot be freed and reused by a later frame.
    QByteArray lastProcessed_;
};

}  // namespace casoru
