#pragma once
// Sends the "Face Detection Alert" of a recognised person through the
// backend, by push and by e-mail, for the background webcam watcher and the
// cameras screen. A channel that failed twice for the same user, camera and
// person within 300 s is skipped until 300 s have passed since its last
// failure; the next attempt then starts a fresh count. The failure record is
// kept in memory only and starts empty.
//
// The SMS channel has no request on the backend: choosing it sends nothing,
// and its failure record is cleared as if it had been sent.
//
//   FaceDetectionNotificationService alerts;   // owned by the application
//   co_await alerts.sendFaceDetectionNotification({.cameraName = "Door", .personName = "Ann",
//                                                  .push = true, .userId = uid, .confidence = 0.93});

#include <QDateTime>
#include <QHash>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace casoru {

class FaceDetectionNotificationService {
public:
    static constexpr qint64 kFailureWindowMs = 300 * 1000;

    struct Alert {
        QString cameraName;
        QString personName;
        bool email = false;
        bool push = false;
        bool sms = false;
        QString userId;
        double confidence = 0;  // 0 to 1
    };

    // Never throws: each channel's failure is recorded for the skip rule.
    QCoro::Task<> sendFaceDetectionNotification(Alert alert);

    // "<person> was detected on <camera> (<confidence in whole percent>%)"
    static QString alertText(const QString& personName, const QString& cameraName, double confidence);
    // user id, camera and person (each trimmed and lower-cased) and the channel, joined by "|".
    static QString failureKey(const QString& userId, const QString& cameraName, const QString& personName,
                              const QString& channel);

private:
    static nlohmann::ordered_json pushBody(const QString& userId, const QString& text);
    static nlohmann::ordered_json emailBody(const QString& userId, const QString& text);

    struct FailureState {
        int count = 0;
        QDateTime at;
    };
    bool shouldSkip(const QString& key);
    void markFailure(const QString& key);
    void clearFailure(const QString& key) { failures_.remove(key); }

    QHash<QString, FailureState> failures_;
};

}  // namespace casoru
