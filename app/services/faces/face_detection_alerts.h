#pragma once
// Who is told when a camera recognises someone, and when. For one frame of
// one camera: faces with no name or "Unknown", and faces below the camera's
// confidence threshold, alert nobody; each face alerts the users of the
// camera who watch that person (a user once, by id ignoring case and outer
// blanks, with the channels of the first such entry), never one user twice
// for one frame and never one user again for one camera within the cooldown.
// Alerts of a frame go out one after another through the application's
// FaceDetectionNotificationService.
//
// Each owner keeps its own memory of the last alerts: the background
// watcher has one, the cameras screen another, and that memory lives as
// long as its owner, in memory only.
//
//   FaceDetectionAlerts alerts(sender);
//   co_await alerts.sendForFrame(cameraKey, QStringLiteral("Camera"), faces, rules);

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "app/services/cameras/ai_config_storage.h"
#include "app/services/faces/face_recognition_service.h"
#include "app/shared/models/camera_item.h"

namespace casoru {

class FaceDetectionNotificationService;

class FaceDetectionAlerts {
public:
    // The settings of one camera that the rules read; a cooldown below 1
    // (or none) counts as 5 minutes, no threshold as 50 %.
    struct CameraRules {
        QList<UserNotificationConfig> users;
        std::optional<int> cooldownMinutes;
        std::optional<int> thresholdPercent;
    };

    explicit FaceDetectionAlerts(FaceDetectionNotificationService& sender);
    ~FaceDetectionAlerts();
    FaceDetectionAlerts(const FaceDetectionAlerts&) = delete;
    FaceDetectionAlerts& operator=(const FaceDetectionAlerts&) = delete;

    // The name an alert gives the camera: that of the first camera whose
    // device id (else id) is the key, compared as the settings keep keys;
    // "Camera" when none is, or it has no name.
    static QString cameraNameFor(const QList<CameraItem>& cameras, const QString& cameraKey);
    static int cooldownMinutesOf(std::optional<int> stored);
    static int thresholdOf(std::optional<int> stored);

    // Sends the alerts of one frame; completes when each has been tried. The
    // camera key is normalised as the detection settings keep it. Never throws.
    QCoro::Task<> sendForFrame(QString cameraKey, QString cameraName, QList<FaceDetectionResult> faces,
                               CameraRules rules);

    // When userId was last alerted for the camera; none when never.
    std::optional<QDateTime> lastAlertAt(const QString& cameraKey, const QString& userId) const;

private:
    QCoro::Task<> sendNow(QString cameraKey, QString cameraName, QList<FaceDetectionResult> faces, CameraRules rules);

    FaceDetectionNotificationService& sender_;
    // camera key → user key → local time of the last alert.
    QHash<QString, QHash<QString, QDateTime>> lastAlerts_;
    // Cleared when the owner goes, so an alert still on its way does not
    // write into freed memory.
    std::shared_ptr<bool> alive_;
};

}  // namespace casoru
