#pragma once
// The local backend's data: users, pending codes, sessions and settings, all
// in memory for one run. Nothing is written to disk.

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

namespace casoru::devserver {

using Json = nlohmann::ordered_json;

struct DevUser {
    QString id;
    QString firstName;
    QString lastName;
    QString email;     // lower case
    QString userName;  // as registered
    QString phone;
    QString language;
    QString timezone;
    QByteArray passwordSalt;
    QByteArray passwordHash;
    bool verified = false;
    QString role = QStringLiteral("User");
    QString pictureUrl;
};

struct DevSession {
    QString userId;
    QString deviceId;
    QString deviceName;
    QString accessToken;  // the newest one
    QDateTime refreshExpiry;
};

struct AccessGrant {
    QString userId;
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

// A one-time code sent "by e-mail" (printed to the devserver's output).
struct PendingCode {
    QString code;
    QDateTime expires;
};

class DevStore {
public:
    static constexpr qint64 kAccessLifetimeSecs = 15 * 60;
    static constexpr qint64 kRefreshLifetimeSecs = 30 * 24 * 3600;
    static constexpr qint64 kCodeLifetimeSecs = 10 * 60;

    // The present moment; tests replace it.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    // Where codes "sent by e-mail" go (the devserver prints them).
    std::function<void(const QString& email, const QString& kind, const QString& code)> onCodeSent;

    // A new user; none when the e-mail or user name is taken.
    std::optional<DevUser> addUser(DevUser user, const QString& password);
    const DevUser* findById(const QString& id) const;
    // By e-mail or user name, ignoring case and surrounding blanks.
    const DevUser* findByLogin(const QString& login) const;
    bool checkPassword(const DevUser& user, const QString& password) const;
    void setPassword(const QString& userId, const QString& password);
    void markVerified(const QString& userId);

    // Verification and reset codes: issuing replaces an earlier code; a
    // consumed or expired code no longer matches.
    QString issueVerificationCode(const QString& userId);
    bool consumeVerificationCode(const QString& userId, const QString& code);
    QString issueResetCode(const QString& userId);
    bool consumeResetCode(const QString& userId, const QString& code);

    IssuedTokens createSession(const QString& userId, const QString& deviceId, const QString& deviceName);
    // Rotates the refresh token; none when it is unknown or expired.
    std::optional<IssuedTokens> refresh(const QString& refreshToken);
    // The user of a live access token.
    std::optional<QString> userForAccessToken(const QString& token) const;
    void revokeRefreshToken(const QString& refreshToken);
    int sessionCount() const { return static_cast<int>(refreshTokens_.size()); }

    // The user's server-side settings flags, created with defaults.
    Json& settingsFor(const QString& userId);

    static QString randomToken(int bytes = 32);
    static QString randomDigits(int count);
    // A password that satisfies the sign-up rule, for the demo account.
    static QString randomPassword();

private:
    IssuedTokens issue(const QString& userId, DevSession session);

    QHash<QString, DevUser> users_;
    QHash<QString, PendingCode> verificationCodes_;
    QHash<QString, PendingCode> resetCodes_;
    QHash<QString, AccessGrant> accessTokens_;
    QHash<QString, DevSession> refreshTokens_;
    QHash<QString, Json> settings_;
    int nextId_ = 1000;
};

}  // namespace casoru::devserver
