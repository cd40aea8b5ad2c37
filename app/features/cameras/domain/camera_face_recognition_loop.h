#pragma once
// The cameras screen's own face recognition: while it runs, every 500 ms one
// still frame of each of this computer's webcams that has labels selected
// goes to the recogniser, and the faces it accepts become that webcam's
// detections. A pass never overlaps the one before it: ticks that come
// while a pass runs, or while the background watcher holds the webcams, are
// skipped, not queued. The reference pictures of every selected label are
// mirrored and learnt once before the first pass after each start.
//
// Accepted faces are the matches to a label selected for that webcam,
// followed by the unmatched faces shown as "Unknown"; a match to any other
// label is dropped. While detection is enabled the matches go to the alert
// rules (FaceDetectionAlerts) with the webcam's settings. A webcam without
// labels costs no request; a frame that cannot be grabbed skips that webcam
// for the pass; a recogniser failure empties that webcam's faces, is logged
// once until it recovers, and the next pass goes on.
//
//   CameraFaceRecognitionLoop loop(settings, sender);
//   loop.setGrabber([&](const QString& deviceId) { return latestFrameOf(deviceId); });
//   loop.setWebcams({{"cam-1", "Desk camera"}});
//   loop.start();                  // picture sync, then a pass every 500 ms
//   loop.detections().value("cam-1");
//   loop.stop();                   // no further pass; detections kept until clearDetections()

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "app/core/clock.h"
#include "app/services/faces/face_detection_alerts.h"
#include "app/services/faces/face_recognition_service.h"

namespace casoru {

class DetectionSettings;
class FaceDetectionNotificationService;

class CameraFaceRecognitionLoop : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kIntervalMs = 500;

    struct Webcam {
        QString deviceId;
        QString name;
    };
    // Faces in one encoded frame, looked for among the labels. May throw.
    using Recogniser = std::function<QCoro::Task<QList<FaceDetectionResult>>(QByteArray image, QStringList labels)>;
    // Mirrors the reference pictures of the labels and reloads the faces. May throw.
    using FacePreparer = std::function<QCoro::Task<>(QStringList labels)>;
    // The webcam's current picture; a null image when there is none.
    using Grabber = std::function<QImage(const QString& deviceId)>;
    using Check = std::function<bool()>;

    // The real recogniser, picture mirror and background watcher unless replaced.
    CameraFaceRecognitionLoop(DetectionSettings& settings, FaceDetectionNotificationService& sender,
                              QObject* parent = nullptr);
    ~CameraFaceRecognitionLoop() override;

    void setRecogniser(Recogniser recogniser) { recogniser_ = std::move(recogniser); }
    void setFacePreparer(FacePreparer preparer) { preparer_ = std::move(preparer); }
    void setGrabber(Grabber grabber) { grabber_ = std::move(grabber); }
    // Whether the background watcher runs; its ticks and the loop's never
    // share the recogniser.
    void setWatcherRunning(Check check) { watcherRunning_ = std::move(check); }
    void setWebcams(QList<Webcam> webcams);
    const QList<Webcam>& webcams() const { return webcams_; }

    // Starts ticking after the picture sync (once per start); a second call does nothing.
    void start();
    // No further pass, and the picture sync runs again at the next start.
    // A pass still on its way writes nothing.
    void stop();
    bool isRunning() const { return running_; }
    bool picturesSynced() const { return synced_; }
    bool passInProgress() const { return passInProgress_; }
    // Device id → the accepted faces of its latest frame.
    const QHash<QString, QList<FaceDetectionResult>>& detections() const { return detections_; }
    void clearDetections();

    // What the loop has done since it was made.
    int passes() const { return passes_; }
    int skippedTicks() const { return skippedTicks_; }
    int requests() const { return requests_; }

    // Matches to one of the labels, then unmatched faces as "Unknown".
    static QList<FaceDetectionResult> acceptedFaces(const QList<FaceDetectionResult>& found, const QStringList& labels);
    // The labels selected for the camera, trimmed, without empty ones.
    static QStringList labelsOf(const DetectionSettings& settings, const QString& deviceId);

signals:
    void detectionsChanged();
    void passFinished();
    void runningChanged();

private:
    static QCoro::Task<> startNow(QPointer<CameraFaceRecognitionLoop> self, quint64 epoch);
    static QCoro::Task<> passNow(QPointer<CameraFaceRecognitionLoop> self, quint64 epoch);
    static QCoro::Task<> processWebcam(QPointer<CameraFaceRecognitionLoop> self, quint64 epoch, Webcam webcam);
    void tick();
    void setDetections(const QString& deviceId, const QList<FaceDetectionResult>& faces);

    DetectionSettings& settings_;
    FaceDetectionAlerts alerts_;
    Recogniser recogniser_;
    FacePreparer preparer_;
    Grabber grabber_;
    Check watcherRunning_;
    QList<Webcam> webcams_;
    ClockTimer timer_;
    bool running_ = false;
    bool synced_ = false;
    bool passInProgress_ = false;
    quint64 epoch_ = 0;
    QHash<QString, QList<FaceDetectionResult>> detections_;
    // Webcams whose last request failed: logged once until one succeeds.
    QSet<QString> failing_;
    int passes_ = 0;
    int skippedTicks_ = 0;
    int requests_ = 0;
};

}  // namespace casoru
