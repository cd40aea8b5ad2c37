#pragma once
// The sessions of the signed-in account (every place it is signed in) and
// the devices registered to a user, with their sign-out requests. Every
// operation is one request of ApiClient::request; ApiException passes
// through unchanged, and a missing list or field reads as empty / default.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

namespace casoru {

struct SessionInfo {
    QString sessionId;
    QString deviceType = QStringLiteral("User");
    QString deviceName;
    std::optional<QDateTime> lastSeen;  // UTC
    bool current = false;

    static SessionInfo fromJson(const nlohmann::ordered_json& o);
};

struct UserDevice {
    QString deviceId;
    QString deviceType;
    QString deviceName;
    bool isOnline = false;
    QString frameworkVersion;

    // Hubs by type: "voicehub" is not one; any other type ending in "hub"
    // (hub, hublite, mainhub, raspberryhub, hubhub...) is.
    bool isHub() const;
    static UserDevice fromJson(const nlohmann::ordered_json& o);
};

struct RevokeResult {
    bool revoked = false;
    bool pushDelivered = false;  // the device was told at once through a push message
};

struct RevokeOthersResult {
    bool success = false;
    int revokedCount = 0;
};

class SessionApi {
public:
    // GET "/token/sessions"
    static QCoro::Task<QList<SessionInfo>> sessions();
    // POST "/token/revokeSession?sessionId=…"
    static QCoro::Task<RevokeResult> revokeSession(QString sessionId);
    // POST "/token/revokeDevice?deviceId=…"
    static QCoro::Task<RevokeResult> revokeDevice(QString deviceId);
    // POST "/token/revokeOtherSessions" with {"refreshToken"} when one is stored
    static QCoro::Task<RevokeOthersResult> revokeOtherSessions();
    // GET "/device/getByUserId?userId=…"; devices without an id are dropped
    static QCoro::Task<QList<UserDevice>> devicesByUser(QString userId);
    static QCoro::Task<QList<UserDevice>> hubsByUser(QString userId);

    // The list under "sessions" / "Sessions" / "value" (maps only).
    static QList<SessionInfo> readSessions(const nlohmann::ordered_json& data);
    static QList<UserDevice> readDevices(const nlohmann::ordered_json& data);
    // Current first, then sessions with an id, then most recently seen.
    static void sortForDisplay(QList<SessionInfo>& sessions);
};

}  // namespace casoru
