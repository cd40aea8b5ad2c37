#include "tools/devserver/dev_store.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace casoru::devserver {
namespace {

QByteArray hashPassword(const QByteArray& salt, const QString& password)
{
    // A dev store for one run; a salted digest keeps the passwords out of
    // memory dumps and logs all the same.
    return QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256);
}

bool sameText(const QString& a, const QString& b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

}  // namespace

QString DevStore::randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString DevStore::randomDigits(int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += QChar(u'0' + QRandomGenerator::system()->bounded(10));
    return out;
}

QString DevStore::randomPassword()
{
    // Letters and digits only, so it can be typed and pasted anywhere.
    static const char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    for (int i = 0; i < 16; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    return out;
}

std::optional<DevUser> DevStore::addUser(DevUser user, const QString& password)
{
    user.email = user.email.trimmed().toLower();
    if (user.userName.trimmed().isEmpty())
        user.userName = user.email;
    if (findByLogin(user.email) || findByLogin(user.userName))
        return std::nullopt;
    user.id = QString::number(nextId_++);
    user.passwordSalt = randomToken(16).toLatin1();
    user.passwordHash = hashPassword(user.passwordSalt, password);
    users_.insert(user.id, user);
    return user;
}

const DevUser* DevStore::findById(const QString& id) const
{
    auto it = users_.constFind(id.trimmed());
    return it == users_.constEnd() ? nullptr : &*it;
}

const DevUser* DevStore::findByLogin(const QString& login) const
{
    if (login.trimmed().isEmpty())
        return nullptr;
    for (const DevUser& u : users_) {
        if (sameText(u.email, login) || sameText(u.userName, login))
            return &u;
    }
    return nullptr;
}

bool DevStore::checkPassword(const DevUser& user, const QString& password) const
{
    return hashPassword(user.passwordSalt, password) == user.passwordHash;
}

void DevStore::setPassword(const QString& userId, const QString& password)
{
    auto it = users_.find(userId);
    if (it == users_.end())
        return;
    it->passwordSalt = randomToken(16).toLatin1();
    it->passwordHash = hashPassword(it->passwordSalt, password);
    // A new password ends every session of the account.
    for (auto s = refreshTokens_.begin(); s != refreshTokens_.end();) {
        if (s->userId == userId) {
            accessTokens_.remove(s->accessToken);
            s = refreshTokens_.erase(s);
        } else {
            ++s;
        }
    }
}

void DevStore::markVerified(const QString& userId)
{
    auto it = users_.find(userId);
    if (it != users_.end())
        it->verified = true;
}

QString DevStore::issueVerificationCode(const QString& userId)
{
    const QString code = randomDigits(6);
    verificationCodes_.insert(userId, PendingCode{code, now().addSecs(kCodeLifetimeSecs)});
    if (onCodeSent) {
        if (const DevUser* u = findById(userId))
            onCodeSent(u->email, QStringLiteral("verification"), code);
    }
    return code;
}

bool DevStore::consumeVerificationCode(const QString& userId, const QString& code)
{
    auto it = verificationCodes_.find(userId);
    if (it == verificationCodes_.end() || it->expires < now() || it->code != code)
        return false;
    verificationCodes_.erase(it);
    return true;
}

QString DevStore::issueResetCode(const QString& userId)
{
    const QString code = randomDigits(6);
    resetCodes_.insert(userId, PendingCode{code, now().addSecs(kCodeLifetimeSecs)});
    if (onCodeSent) {
        if (const DevUser* u = findById(userId))
            onCodeSent(u->email, QStringLiteral("password reset"), code);
    }
    return code;
}

bool DevStore::consumeResetCode(const QString& userId, const QString& code)
{
    auto it = resetCodes_.find(userId);
    if (it == resetCodes_.end() || it->expires < now() || it->code != code)
        return false;
    resetCodes_.erase(it);
    return true;
}

IssuedTokens DevStore::issue(const QString& userId, DevSession session)
{
    IssuedTokens t;
    t.userId = userId;
    t.token = randomToken();
    t.refreshToken = randomToken();
    t.expireDate = now().addSecs(kAccessLifetimeSecs);
    t.refreshTokenExpireDate = now().addSecs(kRefreshLifetimeSecs);
    const DevUser* u = findById(userId);
    t.role = u ? u->role : QString();
    session.userId = userId;
    session.accessToken = t.token;
    session.refreshExpiry = t.refreshTokenExpireDate;
    accessTokens_.insert(t.token, AccessGrant{userId, t.expireDate});
    refreshTokens_.insert(t.refreshToken, session);
    return t;
}

IssuedTokens DevStore::createSession(const QString& userId, const QString& deviceId, const QString& deviceName)
{
    DevSession s;
    s.deviceId = deviceId;
    s.deviceName = deviceName;
    return issue(userId, s);
}

std::optional<IssuedTokens> DevStore::refresh(const QString& refreshToken)
{
    auto it = refreshTokens_.find(refreshToken);
    if (it == refreshTokens_.end())
        return std::nullopt;
    const DevSession old = *it;
    refreshTokens_.erase(it);
    accessTokens_.remove(old.accessToken);
    if (old.refreshExpiry < now() || !findById(old.userId))
        return std::nullopt;
    return issue(old.userId, old);
}

std::optional<QString> DevStore::userForAccessToken(const QString& token) const
{
    auto it = accessTokens_.constFind(token);
    if (it == accessTokens_.constEnd() || it->expires < now())
        return std::nullopt;
    return it->userId;
}

void DevStore::revokeRefreshToken(const QString& refreshToken)
{
    auto it = refreshTokens_.find(refreshToken);
    if (it == refreshTokens_.end())
        return;
    accessTokens_.remove(it->accessToken);
    refreshTokens_.erase(it);
}

Json& DevStore::settingsFor(const QString& userId)
{
    auto it = settings_.find(userId);
    if (it == settings_.end()) {
        const QString stamp = now().toString(Qt::ISODateWithMs);
        Json s = Json::object();
        s["id"] = ("settings-" + userId).toStdString();
        s["userId"] = userId.toStdString();
        s["UseVekAiAgentHistory"] = true;
        s["AllowPushNotification"] = true;
        s["ShowVoiceButton"] = true;
        s["AllowChatNotification"] = true;
        s["TrackUserLocation"] = false;
        s["ShowCompanyOnDashboard"] = false;
        s["SaveLog"] = false;
        s["AllowSearch"] = true;
        s["createdDate"] = stamp.toStdString();
        s["modifiedDate"] = stamp.toStdString();
        it = settings_.insert(userId, s);
    }
    return *it;
}

}  // namespace casoru::devserver
