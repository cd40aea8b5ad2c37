#pragma once
// The background webcam watcher: while camera AI detection is on, every
// 700 ms it takes the latest frame of each of this computer's webcams that
// has people to watch for, has the face recogniser look for them, publishes
// the faces it accepts (`detections`) and alerts the people who asked to be
// told (FaceDetectionAlerts, camera name "Camera").
//
// A face counts when its name is one the camera watches (not empty, not
// "Unknown") and its confidence reaches the camera's threshold (50 % unless
// set). Settings are read once per start; a change takes effect at the next
// stop and start. Webcams are fed by the webcam broker at 640 × 480, so the
// watcher shares each one with the other consumers; only webcams are
// watched (cloud cameras have no frames here). A frame is turned into PNG on
// a worker thread.
//
// Sign-in and the dashboard start it, the cameras screen's detection switch
// starts and stops it, and the account teardown stops it.
//
//   BackgroundFaceDetectionService& w = BackgroundFaceDetectionService::instance();
//   co_await w.startIfConfigured();     // fails only when the webcams cannot be listed
//   w.detections();                     // device id → faces of its latest frame
//   co_await w.stop();

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVideoFrame>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>

#include "app/services/cameras/ai_config_storage.h"
#include "app/services/faces/face_detection_alerts.h"
#include "app/services/faces/face_recognition_service.h"

namespace casoru {

class ClockTimer;
class FaceDetectionNotificationService;
namespace peer {
class CameraFeed;
class CameraProvider;
}  // namespace peer

class BackgroundFaceDetectionService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
public:
    static constexpr qint64 kTickMs = 700;
    static constexpr int kFrameWidth = 640;
    static constexpr int kFrameHeight = 480;

    static BackgroundFaceDetectionService& instance();
    BackgroundFaceDetectionService(peer::CameraProvider& webcams, FaceDetectionNotificationService& sender,
                                   QObject* parent = nullptr);
    ~BackgroundFaceDetectionService() override;

    // Sets notificationsEnabled; then, unless running already, reads the
    // settings and opens the webcams that have some. Without detection
    // enabled, settings or an open webcam it stays stopped. A start under
    // way is the start: an overlapping call returns at once (after a stop,
    // it waits for the stopped start to end and starts afresh).
    QCoro::Task<> startIfConfigured();
    // startIfConfigured from a place that does not wait for it.
    void requestStart();
    // Stops ticking, empties `detections` and lets the webcams go.
    QCoro::Task<> stop();

    bool isRunning() const { return running_; }
    bool isStarting() const { return starting_; }
    bool isTicking() const { return tickInProgress_; }
    bool notificationsEnabled() const { return notificationsEnabled_; }
    void setNotificationsEnabled(bool on) { notificationsEnabled_ = on; }

    // Device id → the faces accepted in its latest frame.
    const QHash<QString, QList<FaceDetectionResult>>& detections() const { return detections_; }
    // The device ids the watcher holds open now.
    QStringList watchedWebcams() const;
    // Ticks that found the previous one still at work.
    int skippedTicks() const { return skippedTicks_; }
    const FaceDetectionAlerts& alerts() const { return alerts_; }

signals:
    void runningChanged();
    // A webcam's entry of `detections` was replaced (or all were emptied).
    void detectionsChanged();
    // One tick finished (with its alerts).
    void tickFinished();
    // A start ended, whether or not it runs now.
    void startSettled();

private:
    struct Webcam;
    QCoro::Task<> startNow();
    void tick();
    QCoro::Task<> tickNow();
    QCoro::Task<> processWebcam(QString deviceId, QVideoFrame frame);
    void closeWebcams();

    peer::CameraProvider& webcams_;
    FaceDetectionAlerts alerts_;
    ClockTimer* timer_;

    bool running_ = false;
    bool starting_ = false;
    bool notificationsEnabled_ = false;
    bool tickInProgress_ = false;
    // Raised by every stop: a start or tick begun before it stops touching state.
    quint64 epoch_ = 0;
    quint64 startEpoch_ = 0;
    int skippedTicks_ = 0;
    // Said once until the stored settings read again.
    bool unreadableSaid_ = false;

    std::map<QString, std::unique_ptr<Webcam>> open_;
    QHash<QString, QList<FaceDetectionResult>> detections_;
    // Camera key → settings, for the webcams open now.
    QHash<QString, QStringList> labels_;
    QHash<QString, QList<UserNotificationConfig>> recipients_;
    QHash<QString, int> cooldowns_;
    QHash<QString, int> thresholds_;
};

}  // namespace casoru
