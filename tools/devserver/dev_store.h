#pragma once
// The local backend's data: users, pending codes, sessions, settings and the
// demo account. It lives in memory and, when the server has a data file,
// is written there after every change and read back at the next start
// (toJson / fromJson), so a signed-in application stays signed in.

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

namespace casoru::devserver {

using Json = nlohmann::ordered_json;

struct DevUser {
    QString id;
    QString firstName;
    QString lastName;
    QString email;     // lower case
    QString userName;  // as registered
    QString accountName;
    QString phone;
    bool phoneConfirmed = false;
    QString language;
    QString timezone;
    QByteArray passwordSalt;
    QByteArray passwordHash;
    bool verified = false;
    QString role = QStringLiteral("User");
    QString pictureUrl;  // a path on this server ("/media/pictures/…"), empty when none
    QByteArray picture;
    // Two-step verification: the authenticator key once confirmed (and the
    // one offered while the set-up waits for its first code).
    QString totpSecret;
    QString pendingTotpSecret;
    bool emailTwoFactor = false;
    bool smsTwoFactor = false;
    std::optional<QDateTime> dataExportRequested;
};

struct DevSession {
    QString sessionId;  // kept when the refresh token rotates
    QString userId;
    QString deviceId;
    QString deviceName;
    QString deviceType = QStringLiteral("User");
    QString accessToken;  // the newest one
    QDateTime refreshExpiry;
    QDateTime lastSeen;
};

struct AccessGrant {
    QString userId;
    QString sessionId;
    QDateTime expires;
};

struct IssuedTokens {
    QString token;
    QString refreshToken;
    QString userId;
    QString role;
    QDateTime expireDate;
    QDateTime refreshTokenExpireDate;
};

// A socket of a smart plug.
struct DevSocket {
    QString id;  // "1", "2", ...
    QString name;
    int pin = 0;
    QString icon = QStringLiteral("icon_default");
    bool status = false;
};

// A device of an account: a plug with its sockets or a device of another
// family (type: "Extension", "Temperature", "Curtain", "IR", ...).
struct DevDevice {
    QString id;
    QString userId;
    QString type = QStringLiteral("Extension");
    QString name;
    bool alive = true;
    QString firmwareVersion;
    std::vector<DevSocket> sockets;
    // The family's own fields as the backend lists them (a sensor's
    // reading, a cover's position, an infrared remote's brand).
    Json extra = Json::object();

    DevSocket* socket(const QString& socketId);
};

// A one-time code sent "by e-mail" (printed to the devserver's output).
struct PendingCode {
    QString code;
    QDateTime expires;
};

class DevStore {
public:
    // How long an access token lives (the devserver's --access-lifetime).
    qint64 accessLifetimeSecs = 15 * 60;
    static constexpr qint64 kRefreshLifetimeSecs = 30 * 24 * 3600;
    static constexpr qint64 kCodeLifetimeSecs = 10 * 60;

    // The present moment; tests replace it.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    // Where codes "sent by e-mail" go (the devserver prints them).
    std::function<void(const QString& email, const QString& kind, const QString& code)> onCodeSent;

    // A new user; none when the e-mail or user name is taken.
    std::optional<DevUser> addUser(DevUser user, const QString& password);
    const DevUser* findById(const QString& id) const;
    DevUser* editUser(const QString& id);
    // By e-mail or user name, ignoring case and surrounding blanks.
    const DevUser* findByLogin(const QString& login) const;
    // By account name, ignoring case.
    const DevUser* findByAccountName(const QString& name) const;
    const DevUser* findByPictureUrl(const QString& path) const;
    // Every user, in the order they registered.
    std::vector<const DevUser*> allUsers() const;
    bool checkPassword(const DevUser& user, const QString& password) const;
    // A new password ends every session of the account but keepSessionId.
    void setPassword(const QString& userId, const QString& password, const QString& keepSessionId = {});
    void markVerified(const QString& userId);
    // Removes the user with everything it owns.
    void removeUser(const QString& userId);

    // One-time codes of a kind ("verification", "password reset", "two-step
    // e-mail", ...): issuing replaces an earlier code of the kind and hands
    // it to onCodeSent; a consumed or expired code no longer matches.
    QString issueCode(const QString& kind, const QString& userId);
    bool consumeCode(const QString& kind, const QString& userId, const QString& code);
    QString issueVerificationCode(const QString& userId) { return issueCode(QStringLiteral("verification"), userId); }
    bool consumeVerificationCode(const QString& userId, const QString& code)
    {
        return consumeCode(QStringLiteral("verification"), userId, code);
    }
    QString issueResetCode(const QString& userId) { return issueCode(QStringLiteral("password reset"), userId); }
    bool consumeResetCode(const QString& userId, const QString& code)
    {
        return consumeCode(QStringLiteral("password reset"), userId, code);
    }

    IssuedTokens createSession(const QString& userId, const QString& deviceId, const QString& deviceName,
                               const QString& deviceType = QStringLiteral("User"));
    // Rotates the refresh token; none when it is unknown or expired.
    std::optional<IssuedTokens> refresh(const QString& refreshToken);
    // The live grant of an access token (its user and session).
    std::optional<AccessGrant> grantFor(const QString& accessToken) const;
    std::optional<QString> userForAccessToken(const QString& token) const;
    void revokeRefreshToken(const QString& refreshToken);
    int sessionCount() const { return static_cast<int>(refreshTokens_.size()); }
    // The user's sessions, newest first.
    std::vector<DevSession> sessionsOf(const QString& userId) const;
    std::optional<QString> sessionIdOfRefreshToken(const QString& refreshToken) const;
    // Ends the user's session; false when the user has no such session.
    bool revokeSession(const QString& userId, const QString& sessionId);
    // Ends every session of the user but keepSessionId; answers how many.
    int revokeOtherSessions(const QString& userId, const QString& keepSessionId);

    // Devices, in the order they were added.
    std::vector<DevDevice> devicesOf(const QString& userId) const;
    // Only those of one family ("Extension", "Curtain", ...), any letter case.
    std::vector<DevDevice> devicesOf(const QString& userId, const QString& type) const;
    DevDevice* editDevice(const QString& deviceId);
    void addDevice(DevDevice device);
    // False when there is no such device.
    bool removeDevice(const QString& deviceId);

    // The user's server-side settings flags, created with defaults.
    Json& settingsFor(const QString& userId);

    // Each area's own records by area name ("reminders"), kept in the data file.
    Json areas = Json::object();

    // The demo account, remembered with its password so that a later start
    // can print it again.
    QString demoUserId;
    QString demoPassword;

    Json toJson() const;
    // Replaces this store's data; false (and nothing changed) when the JSON
    // is not a store.
    bool fromJson(const Json& data);

    static QString randomToken(int bytes = 32);
    static QString randomDigits(int count);
    // A password that satisfies the sign-up rule, for the demo account.
    static QString randomPassword();
    // A base32 key for an authenticator app, and the six-digit code it shows
    // at a moment (RFC 6238: SHA-1, 30 s steps).
    static QString randomTotpSecret();
    static QString totpCode(const QString& base32Secret, const QDateTime& at);

private:
    IssuedTokens issue(const QString& userId, DevSession session);

    QHash<QString, DevUser> users_;
    QHash<QString, PendingCode> codes_;  // key: kind + '\n' + user id
    QHash<QString, AccessGrant> accessTokens_;
    QHash<QString, DevSession> refreshTokens_;
    QHash<QString, Json> settings_;
    std::vector<DevDevice> devices_;
    int nextId_ = 1000;
};

}  // namespace casoru::devserver
