/*
 * Turns the faces recognised in one camera frame into notifications, deciding per user whether an
 * alert is due. sendForFrame wraps sendNow and turns its exceptions into log lines; sendNow
 * filters the faces, picks the recipients and awaits one send after another. The shared state is
 * lastAlerts_, keyed by normalised camera key and then by user key, which is read before a send
 * and written after one that succeeded. Because the object may be destroyed while a send is
 * pending, the coroutines hold their own copy of the alive_ flag and test it before touching
 * members again.
 */
#include "app/services/faces/face_detection_alerts.h"

#include <QSet>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/services/face_detection_notification_service.h"

namespace casoru {
namespace {

QString faceAlertUserKey(const QString& userId)
{
    return userId.trimmed().toLower();
}

// The users to tell about label, once each (the first entry of a user counts).
QList<UserNotificationConfig> faceAlertRecipients(const QList<UserNotificationConfig>& users, const QString& label)
{
    // An entry claims its user only when it watches this label, so an earlier entry of the same
    // user for other people does not hide a later one. Example: entries "Ann " watching Bob and
    // "ann" watching Eve give, for Eve, the second entry. Channels are not looked at here; sendNow
    // skips a recipient that has none.
    QList<UserNotificationConfig> out;
    QSet<QString> seen;
    for (const UserNotificationConfig& u : users) {
        const QString key = faceAlertUserKey(u.userId);
        if (key.isEmpty() || !u.watchLabels.contains(label) || seen.contains(key))
            continue;
        seen.insert(key);
        out.append(u);
    }
    return out;
}

}  // namespace

FaceDetectionAlerts::FaceDetectionAlerts(FaceDetectionNotificationService& sender)
    : sender_(sender), alive_(std::make_shared<bool>(true))
{}

FaceDetectionAlerts::~FaceDetectionAlerts()
{
    *alive_ = false;
}

QString FaceDetectionAlerts::cameraNameFor(const QList<CameraItem>& cameras, const QString& cameraKey)
{
    // A key that normalises to nothing skips the search, since it would otherwise match a camera
    // whose own id is empty too.
    const QString key = AIConfigStorage::normalizeCameraId(cameraKey);
    if (!key.isEmpty()) {
        for (const CameraItem& camera : cameras) {
            const QString own = camera.localDeviceId.isEmpty() ? camera.id : camera.localDeviceId;
            if (AIConfigStorage::normalizeCameraId(own) == key)
                return camera.name.trimmed().isEmpty() ? QStringLiteral("Camera") : camera.name;
        }
    }
    return QStringLiteral("Camera");
}

int FaceDetectionAlerts::cooldownMinutesOf(std::optional<int> stored)
{
    // Zero and negative values are replaced as well, so the cooldown that sendNow computes is at
    // least one minute.
    if (!stored || *stored < 1)
        return CameraAIConfig::kDefaultCooldownMinutes;
    return *stored;
}

int FaceDetectionAlerts::thresholdOf(std::optional<int> stored)
{
    // Unlike the cooldown, a stored value is taken without a range check: 0 stays 0 and lets a
    // named face of confidence 0 through.
    return stored ? *stored : CameraAIConfig::kDefaultConfidenceThreshold;
}

std::optional<QDateTime> FaceDetectionAlerts::lastAlertAt(const QString& cameraKey, const QString& userId) const
{
    // Both keys are built the same way as in sendNow, otherwise a recorded alert would not be
    // found. constFind leaves the map unchanged when the camera or user is unknown.
    const auto camera = lastAlerts_.constFind(AIConfigStorage::normalizeCameraId(cameraKey));
    if (camera == lastAlerts_.constEnd())
        return std::nullopt;
    const auto at = camera->constFind(faceAlertUserKey(userId));
    if (at == camera->constEnd())
        return std::nullopt;
    return *at;
}

QCoro::Task<> FaceDetectionAlerts::sendForFrame(QString cameraKey, QString cameraName, QList<FaceDetectionResult> faces,
                                                CameraRules rules)
{
    // This copy lives in the coroutine frame, so the flag can still be read after the object is
    // gone; reading alive_ through this at that point would touch freed memory.
    const std::shared_ptr<bool> alive = alive_;
    try {
        co_await sendNow(std::move(cameraKey), std::move(cameraName), std::move(faces), std::move(rules));
    } catch (...) {
        if (*alive)
            debugPrint(QStringLiteral("[FaceRecognition] Error sending notifications: ") +
                       describeException(std::current_exception()));
    }
}

QCoro::Task<> FaceDetectionAlerts::sendNow(QString cameraKey, QString cameraName, QList<FaceDetectionResult> faces,
                                           CameraRules rules)
{
    if (rules.users.isEmpty())
        co_return;
    const std::shared_ptr<bool> alive = alive_;
    const QString camera = AIConfigStorage::normalizeCameraId(cameraKey);
    // Widened to 64 bits before multiplying, so a large number of minutes does not overflow int. 5
    // minutes become 5 * 60 * 1000 = 300000 ms.
    const qint64 cooldownMs = qint64(cooldownMinutesOf(rules.cooldownMinutes)) * 60 * 1000;
    const int threshold = thresholdOf(rules.thresholdPercent);
    // One time for the whole frame.
    const QDateTime frameTime = Clock::instance().now();
    QSet<QString> alertedThisFrame;

    for (const FaceDetectionResult& face : faces) {
        const QString label = face.label.value_or(QString()).trimmed();
        if (label.isEmpty() || label == QLatin1String("Unknown"))
            continue;
        // Confidence is a fraction and the threshold a percentage: with a threshold of 50, 0.49
        // gives 49 and is skipped, while 0.5 gives 50 and passes.
        if (face.confidence * 100.0 < threshold)
            continue;
        for (const UserNotificationConfig& user : faceAlertRecipients(rules.users, label)) {
            if (!user.email && !user.sms && !user.push)
                continue;
            const QString key = faceAlertUserKey(user.userId);
            // A user who watches two people in the same frame hears about the first face that was
            // sent. A failed send does not enter the set, so a later face of the frame may still
            // reach that user.
            if (alertedThisFrame.contains(key))
                continue;
            // value() answers an invalid time for an unknown camera or user, which means never
            // alerted. With a 300000 ms cooldown, a frame 299000 ms after the last alert is
            // skipped and one at exactly 300000 ms goes out.
            const QDateTime last = lastAlerts_.value(camera).value(key);
            if (last.isValid() && last.msecsTo(frameTime) < cooldownMs)
                continue;
            // The exception is kept rather than handled in the catch block, so that success and
            // failure both pass the alive check first.
            std::exception_ptr failure;
            try {
                auto sending = sender_.sendFaceDetectionNotification({.cameraName = cameraName,
                                                                      .personName = label,
                                                                      .email = user.email,
                                                                      .push = user.push,
                                                                      .sms = user.sms,
                                                                      .userId = user.userId,
                                                                      .confidence = face.confidence});
                co_await sending;
            } catch (...) {
                failure = std::current_exception();
            }
            // The owner may have been destroyed during the wait. From here on lastAlerts_ and
            // sender_ are members of a dead object, so the rest of the frame is dropped.
            if (!*alive)
                co_return;
            if (failure) {
                // Nothing is recorded: the next frame tries this user again.
                debugPrint(QStringLiteral("[FaceRecognition] Notification failed for ") + user.userName +
                           QStringLiteral(": ") + describeException(failure));
                continue;
            }
            // Records the time of the frame, not the end of the send, so a slow delivery does not
            // lengthen the cooldown.
            lastAlerts_[camera][key] = frameTime;
            alertedThisFrame.insert(key);
            debugPrint(QStringLiteral("[FaceRecognition] Notification sent: ") + label +
                       QStringLiteral(" detected on ") + cameraName);
        }
    }
}

}  // namespace casoru
