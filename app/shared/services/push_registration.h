#pragma once
// This installation's device id and the logout request that tells the
// backend this device left the session (POST "/token/logout" on the API base).
//
//   co_await registerPushToken(userId);          // desktop: a debug line only
//   co_await unregisterPushToken(userId, {.refreshToken = s.refreshToken,
//                                         .provider = s.provider, .providerToken = s.providerToken});
//   co_await deregisterPushTokensForForcedLogout(userId);   // refused session
//   QString id = co_await pushDeviceId();         // also the call engine's device id
//
// The logout request carries no bearer token and is not retried; it goes out
// over HTTPS with certificate checks only (a non-HTTPS base is refused,
// because the body carries the refresh token), and gives up after
// kLogoutTimeoutMs on the Clock. Whatever the outcome, the stored push token
// is removed. Nothing here reaches the user; failures go to the debug sink.

#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

namespace casoru {

inline constexpr const char* kPushDeviceIdKey = "casoru_push_device_id";
inline constexpr const char* kPushTokenKey = "push_notification_token";
inline constexpr qint64 kLogoutTimeoutMs = 15000;

struct LogoutTokens {
    std::optional<QString> refreshToken;
    std::optional<QString> provider;
    std::optional<QString> providerToken;
};

QCoro::Task<> registerPushToken(QString userId);
QCoro::Task<> unregisterPushToken(QString userId, LogoutTokens tokens = {});
QCoro::Task<> deregisterPushTokensForForcedLogout(QString userId);
// Ends at the backend the session of an account removed from this device
// (the same logout request, without the push token, which stays with the
// account still signed in). Never throws.
QCoro::Task<> revokeRemovedAccountSession(QString userId, LogoutTokens tokens);

// {"userId", "platform", then "pushToken", "deviceId", "refreshToken",
// "provider", "providerToken" when given and not empty}, in this order.
nlohmann::ordered_json buildLogoutPayload(const std::optional<QString>& deviceId,
                                          const std::optional<QString>& pushToken, const QString& userId,
                                          const LogoutTokens& tokens = {});

// Made on first use (a version 4 UUID) and kept for good.
QCoro::Task<QString> pushDeviceId();

}  // namespace casoru
