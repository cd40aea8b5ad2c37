#pragma once
// Sign-in telemetry: what happens to sessions (sign-in, token expiry and
// refresh, logout, revocation, account changes) and to the realtime
// connections that depend on them. Every event becomes a crash-reporter
// breadcrumb (category "auth"); the events that mark something going wrong
// are also written to the diagnostic log as anomalies (tag "auth.<event>").
// Data are cleaned of secrets first. Nothing here fails towards its caller.
//
//   const QString cycle = AuthTelemetry::beginRefreshCycle();
//   AuthTelemetry::refreshFailed(true, "refused", 401);
//   AuthTelemetry::endRefreshCycle();

#include <QString>

#include <optional>

#include <nlohmann/json.hpp>

namespace casoru {

class AuthTelemetry {
public:
    // The run id, made on first use and kept for the process; also the
    // "X-Correlation-Id" of every REST request.
    static QString runId();

    static QString beginRefreshCycle();
    static void endRefreshCycle();
    static std::optional<QString> refreshCycleId();

    // Records one event. data: a JSON object (null values are left out);
    // level: "info", "warn", "error" or "fatal".
    static void emitEvent(const QString& event, const nlohmann::ordered_json& data = nlohmann::ordered_json::object(),
                          const QString& level = QStringLiteral("info"), bool anomaly = false);

    static void refreshStarted();
    static void accessTokenExpired(const QString& trigger);
    static void refreshTokenExpired(const std::optional<QString>& userId);
    static void refreshFailed(bool definitive, const QString& reason, std::optional<int> status = std::nullopt);
    static void refreshSucceeded(bool rotated, const std::optional<QString>& userId);
    static void refreshRotation(int newTokenLength, const std::optional<QString>& userId);
    static void loginSuccess(const QString& method, const std::optional<QString>& userId = std::nullopt,
                             const std::optional<QString>& deviceId = std::nullopt);
    static void loginFailure(const QString& method, const QString& reason, std::optional<int> status = std::nullopt);
    static void sessionCreated(const std::optional<QString>& deviceId, const std::optional<QString>& userId);
    static void sessionRevoked(const QString& reason, const std::optional<QString>& sessionId = std::nullopt,
                               const std::optional<QString>& userId = std::nullopt);
    static void logout(const std::optional<QString>& userId);
    static void logoutAll(int sessionCount, const std::optional<QString>& userId);
    static void accountAdded(const std::optional<QString>& userId);
    static void accountRemoved(const std::optional<QString>& userId, bool wasActive);
    static void accountSwitched(const std::optional<QString>& fromUserId, const std::optional<QString>& toUserId);
    static void signalrConnected();
    static void signalrDisconnected(const QString& reason);
    static void mqttConnected();
    static void mqttDisconnected();

    // The data without null entries; values under sensitive names become the
    // mark; booleans and numbers stay; every other value is masked text.
    static nlohmann::ordered_json sanitize(const nlohmann::ordered_json& data);
    // True for the telemetry's sensitive field names (after normalising).
    static bool isSensitiveName(const QString& name);
    // "<prefix>-<ms since 1970>-<10 lower-case hex digits>".
    static QString newId(const QString& prefix);
};

}  // namespace casoru
