/*
 * Sends an alert over the chosen channels one after another and holds back a channel that keeps
 * failing. For each channel, shouldSkip is asked first, then the request is awaited, and its
 * outcome either clears or marks the failure record. These records live in one hash whose key
 * includes the channel, so a failing push does not hold back the e-mail. All times come from the
 * shared Clock.
 */
#include "app/services/face_detection_notification_service.h"

#include <cmath>

#include "app/core/clock.h"
#include "app/shared/services/api_client.h"
#include "app/shared/utils/json_read.h"

namespace casoru {
namespace {

const QString kTitle = QStringLiteral("Face Detection Alert");

// Makes "Ann " and "ann" count as the same person in a failure key.
QString part(const QString& s)
{
    return s.trimmed().toLower();
}

// Sends one channel's request; false when it failed in any way.
QCoro::Task<bool> post(QString path, Json body)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.body = std::move(body);
    bool ok = true;
    // Any exception becomes a plain false, so a failed push neither escapes to the caller nor
    // stops the e-mail after it.
    try {
        co_await ApiClient::request(std::move(path), std::move(o));
    } catch (...) {
        ok = false;
    }
    co_return ok;
}

}  // namespace

QString FaceDetectionNotificationService::alertText(const QString& personName, const QString& cameraName,
                                                    double confidence)
{
    // Rounds to the nearest whole percent, so 0.126 gives 13. NaN and infinity show as 0 because
    // lround has no defined result for them.
    const long percent = std::isfinite(confidence) ? std::lround(confidence * 100.0) : 0;
    return personName + QStringLiteral(" was detected on ") + cameraName + QStringLiteral(" (") +
        QString::number(percent) + QStringLiteral("%)");
}

QString FaceDetectionNotificationService::failureKey(const QString& userId, const QString& cameraName,
                                                     const QString& personName, const QString& channel)
{
    return part(userId) + QLatin1Char('|') + part(cameraName) + QLatin1Char('|') + part(personName) + QLatin1Char('|') +
        channel;
}

bool FaceDetectionNotificationService::shouldSkip(const QString& key)
{
    const auto it = failures_.find(key);
    if (it == failures_.end())
        return false;
    // After failures at 0 s and 100 s the channel is skipped up to and including 400 s; later the
    // record is dropped and sending resumes. A skipped attempt marks nothing, so it does not
    // extend the wait.
    if (it->at.msecsTo(Clock::instance().now()) > kFailureWindowMs) {
        failures_.erase(it);
        return false;
    }
    return it->count >= 2;
}

void FaceDetectionNotificationService::markFailure(const QString& key)
{
    const QDateTime now = Clock::instance().now();
    // A key not seen before is inserted with count 0, which the next test turns into a first
    // failure.
    FailureState& state = failures_[key];
    // Failures more than 300 s apart do not add up: one at 0 s and one at 310 s leave the count at
    // 1.
    if (state.count == 0 || state.at.msecsTo(now) > kFailureWindowMs)
        state.count = 1;
    else
        ++state.count;
    state.at = now;
}

Json FaceDetectionNotificationService::pushBody(const QString& userId, const QString& text)
{
    return Json{{"userId", sstr(userId)},
                {"topic", sstr(kTitle)},
                {"message", sstr(text)},
                {"settings", Json{{"apns-push-type", "alert"}}}};
}

Json FaceDetectionNotificationService::emailBody(const QString& userId, const QString& text)
{
    return Json{{"userId", sstr(userId)}, {"subject", sstr(kTitle)}, {"message", sstr(text)}};
}

// The alert is taken by value because it is read again after the push request has suspended this
// coroutine. The failure records are also touched after each await, so the service must outlive
// the task.
QCoro::Task<> FaceDetectionNotificationService::sendFaceDetectionNotification(Alert alert)
{
    const QString text = alertText(alert.personName, alert.cameraName, alert.confidence);
    const QString pushKey = failureKey(alert.userId, alert.cameraName, alert.personName, QStringLiteral("push"));
    const QString emailKey = failureKey(alert.userId, alert.cameraName, alert.personName, QStringLiteral("email"));
    const QString smsKey = failureKey(alert.userId, alert.cameraName, alert.personName, QStringLiteral("sms"));

    if (alert.push && !shouldSkip(pushKey)) {
        const bool sent = co_await post(QStringLiteral("/notification/push"), pushBody(alert.userId, text));
        // One success forgets earlier failures, so failure, success, failure leaves a count of 1
        // and the channel stays open.
        if (sent)
            clearFailure(pushKey);
        else
            markFailure(pushKey);
    }

    if (alert.email && !shouldSkip(emailKey)) {
        const bool sent = co_await post(QStringLiteral("/notification/email"), emailBody(alert.userId, text));
        if (sent)
            clearFailure(emailKey);
        else
            markFailure(emailKey);
    }

    // No SMS request exists on the backend: nothing is sent, and the
    // channel counts as delivered.
    if (alert.sms && !shouldSkip(smsKey))
        clearFailure(smsKey);
}

}  // namespace casoru
