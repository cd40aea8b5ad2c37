#include "app/features/auth/data/auth_session.h"

#include "app/services/background_face_detection_service.h"
#include "app/services/call_push_bridge.h"
#include "app/shared/services/auth_storage.h"

namespace casoru::authsession {

QCoro::Task<QString> accessToken()
{
    const SessionRecord s = co_await AuthStorage::read();
    co_return s.token.value_or(QString());
}

QCoro::Task<QString> userId()
{
    const std::optional<QString> id = co_await AuthStorage::getUserId();
    co_return id.value_or(QString());
}

QCoro::Task<> saveUnverifiedUser(QString userId)
{
    // No tokens: the application counts this as signed out, and the next
    // sign-in overwrites it.
    co_await AuthStorage::save(QString(), QString(), userId);
}

void startBackgroundFaceDetection()
{
    BackgroundFaceDetectionService& service = BackgroundFaceDetectionService::instance();
    service.setNotificationsEnabled(true);
    service.requestStart();
}

QCoro::Task<bool> consumeStoredCallInvite()
{
    const std::optional<CallInvite> invite = co_await CallPushBridge::consumeStoredPayload();
    co_return invite.has_value();
}

QCoro::Task<> ensureCallConsoleVisible()
{
    co_await CallPushBridge::ensureCallConsoleVisible();
}

}  // namespace casoru::authsession
