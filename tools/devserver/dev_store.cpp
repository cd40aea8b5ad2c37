/*
 * Keeps all of the dev server's data in memory: accounts, one-time codes, signed-in sessions,
 * settings and devices, with conversion to and from one JSON document. Signing in goes through
 * createSession to issue, which records an access token and a refresh token that name each other;
 * refreshing, revoking and password changes must drop both together. Lookups return pointers or
 * references into the containers, so a result must not be kept across a call that adds or removes
 * entries. A load builds a separate store first and takes over its contents only once the whole
 * document is accepted.
 */
#include "tools/devserver/dev_store.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace casoru::devserver {
namespace {

// The salt goes in as stored bytes, before the UTF-8 password. addUser, setPassword and
// checkPassword must all come through here, since any difference in order or encoding would make
// stored hashes stop matching.
QByteArray hashPassword(const QByteArray& salt, const QString& password)
{
    // A dev store; a salted digest keeps the passwords out of its file and
    // logs all the same.
    return QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256);
}

// Two blank texts count as equal here, which is why the lookups that use it reject a blank search
// text first.
bool sameText(const QString& a, const QString& b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// The newline is relied on elsewhere: toJson splits the key at the first one, and removeUser
// matches on it plus the user id. A kind must therefore contain no newline. For kind "reset" and
// user "1001" the key is "reset\n1001".
QString codeKey(const QString& kind, const QString& userId)
{
    return kind + QLatin1Char('\n') + userId;
}

constexpr char kBase32[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Characters outside the alphabet are skipped rather than rejected, so a secret with spaces,
// padding or lower-case letters decodes the same. "MZ" gives the values 12 and 25, together 409 in
// ten bits; the upper eight are 102, the letter "f", and the two left over are dropped at the end.
QByteArray fromBase32(const QString& text)
{
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    for (QChar c : text) {
        const char* at = std::strchr(kBase32, c.toUpper().toLatin1());
        // A character outside Latin-1 becomes a zero byte, and strchr finds that at the terminator
        // of kBase32; the test of *at keeps it from being read as the value 32.
        if (c.isSpace() || c == u'=' || !at || !*at)
            continue;
        // Old bits simply shift out of the top of the unsigned buffer. At most seven unread bits
        // remain before each step, so the twelve that may be needed always fit.
        buffer = (buffer << 5) | quint32(at - kBase32);
        bits += 5;
        if (bits >= 8) {
            out.append(char((buffer >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    }
    return out;
}

// --- JSON forms -----------------------------------------------------------------

std::string s(const QString& text)
{
    return text.toStdString();
}

// A missing key and a value of another type both give the fallback, so a hand-edited file cannot
// make the read throw. q and b below treat such values as an empty text and false.
bool flag(const Json& o, const char* key, bool fallback)
{
    const auto it = o.find(key);
    return it != o.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

QString q(const Json& o, const char* key)
{
    const auto it = o.find(key);
    return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

bool b(const Json& o, const char* key)
{
    const auto it = o.find(key);
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

// An invalid time is written as an empty text, which t below reads back as an invalid time. Valid
// ones are written in UTC with milliseconds, so the file does not depend on the computer's time
// zone.
std::string time(const QDateTime& t)
{
    return t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs).toStdString() : std::string();
}

QDateTime t(const Json& o, const char* key)
{
    return QDateTime::fromString(q(o, key), Qt::ISODateWithMs);
}

// The keys must match those in userFrom; a field added to only one of the two is lost on the next
// load. Salt, hash and picture are raw bytes and go through Base64 because JSON text cannot hold
// arbitrary bytes.
Json userJson(const DevUser& u)
{
    Json j{{"id", s(u.id)},
           {"firstName", s(u.firstName)},
           {"lastName", s(u.lastName)},
           {"email", s(u.email)},
           {"userName", s(u.userName)},
           {"accountName", s(u.accountName)},
           {"phone", s(u.phone)},
           {"phoneConfirmed", u.phoneConfirmed},
           {"language", s(u.language)},
           {"timezone", s(u.timezone)},
           {"passwordSalt", u.passwordSalt.toBase64().toStdString()},
           {"passwordHash", u.passwordHash.toBase64().toStdString()},
           {"verified", u.verified},
           {"role", s(u.role)},
           {"pictureUrl", s(u.pictureUrl)},
           {"picture", u.picture.toBase64().toStdString()},
           {"totpSecret", s(u.totpSecret)},
           {"pendingTotpSecret", s(u.pendingTotpSecret)},
           {"emailTwoFactor", u.emailTwoFactor},
           {"smsTwoFactor", u.smsTwoFactor}};
    // The key is left out when nothing was requested, and userFrom takes its mere presence as
    // "requested".
    if (u.dataExportRequested)
        j["dataExportRequested"] = time(*u.dataExportRequested);
    return j;
}

// Absent or mistyped entries become empty texts or false. It does not judge the result; fromJson
// refuses a user without an id.
DevUser userFrom(const Json& j)
{
    DevUser u;
    u.id = q(j, "id");
    u.firstName = q(j, "firstName");
    u.lastName = q(j, "lastName");
    u.email = q(j, "email");
    u.userName = q(j, "userName");
    u.accountName = q(j, "accountName");
    u.phone = q(j, "phone");
    u.phoneConfirmed = b(j, "phoneConfirmed");
    u.language = q(j, "language");
    u.timezone = q(j, "timezone");
    u.passwordSalt = QByteArray::fromBase64(q(j, "passwordSalt").toLatin1());
    u.passwordHash = QByteArray::fromBase64(q(j, "passwordHash").toLatin1());
    u.verified = b(j, "verified");
    u.role = q(j, "role");
    u.pictureUrl = q(j, "pictureUrl");
    u.picture = QByteArray::fromBase64(q(j, "picture").toLatin1());
    u.totpSecret = q(j, "totpSecret");
    u.pendingTotpSecret = q(j, "pendingTotpSecret");
    u.emailTwoFactor = b(j, "emailTwoFactor");
    u.smsTwoFactor = b(j, "smsTwoFactor");
    if (j.contains("dataExportRequested"))
        u.dataExportRequested = t(j, "dataExportRequested");
    return u;
}

}  // namespace

// The count is of random bytes, not characters: 16 bytes give 22 characters, 12 give 16. The URL
// alphabet without padding lets the token stand in a query or header unescaped. The bytes come
// from the system's generator because these texts serve as credentials.
QString DevStore::randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Built as text so leading zeros survive: a code such as "004217" keeps its six digits.
QString DevStore::randomDigits(int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += QChar(u'0' + QRandomGenerator::system()->bounded(10));
    return out;
}

// The alphabet leaves out l, I, O, 0 and 1, which are easily confused when read aloud or copied by
// hand. One is taken off sizeof so that the terminating zero is never drawn.
QString DevStore::randomPassword()
{
    // Letters and digits only, so it can be typed and pasted anywhere.
    static const char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    for (int i = 0; i < 16; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    return out;
}

// 32 characters of five bits each make 160 bits, exactly 20 bytes, so fromBase32 has no bits left
// over.
QString DevStore::randomTotpSecret()
{
    QString out;
    for (int i = 0; i < 32; ++i)
        out += QLatin1Char(kBase32[QRandomGenerator::system()->bounded(32)]);
    return out;
}

// The code depends only on the secret and the 30-second step that contains the time: second 59
// falls in step 1 and second 60 in step 2. A caller that wants to tolerate clock drift has to ask
// for the neighbouring steps itself.
QString DevStore::totpCode(const QString& base32Secret, const QDateTime& at)
{
    const quint64 step = quint64(at.toSecsSinceEpoch() / 30);
    QByteArray counter(8, '\0');
    // The counter is hashed as eight big-endian bytes; with the machine's own byte order,
    // authenticator apps would show different codes.
    qToBigEndian(step, counter.data());
    const QByteArray mac =
        QMessageAuthenticationCode::hash(counter, fromBase32(base32Secret), QCryptographicHash::Sha1);
    // The low four bits of the last byte pick where to read, 0 to 15. A SHA-1 digest has 20 bytes,
    // so the four bytes read from there end at index 18 at the latest.
    const int offset = mac.at(mac.size() - 1) & 0x0f;
    // The top bit is cleared to leave a 31-bit number, and the casts to uchar stop bytes above 127
    // from being sign-extended into the others.
    const quint32 value = ((quint32(uchar(mac.at(offset))) & 0x7f) << 24) | (quint32(uchar(mac.at(offset + 1))) << 16) |
        (quint32(uchar(mac.at(offset + 2))) << 8) | quint32(uchar(mac.at(offset + 3)));
    // Padding restores leading zeros: 1234005678 leaves 5678 after the modulo and is shown as
    // "005678".
    return QStringLiteral("%1").arg(value % 1000000, 6, 10, QLatin1Char('0'));
}

// Any id, salt or hash in the passed record is replaced. The returned user is a copy, so later
// changes must go through editUser.
std::optional<DevUser> DevStore::addUser(DevUser user, const QString& password)
{
    user.email = user.email.trimmed().toLower();
    if (user.userName.trimmed().isEmpty())
        user.userName = user.email;
    // findByLogin compares with both the email and the user name of every account, so one person's
    // user name cannot equal another's email either. Otherwise a login text could mean two
    // accounts. A refusal happens before nextId_ advances.
    if (findByLogin(user.email) || findByLogin(user.userName))
        return std::nullopt;
    user.id = QString::number(nextId_++);
    // The salt is the token's text, 22 characters, not the 16 bytes behind it; the same text is
    // hashed and stored.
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

// Changes through the pointer take effect at once and skip the checks of addUser, so a caller
// changing the email or user name must look for duplicates itself. The id must stay as it is,
// being the key in users_.
DevUser* DevStore::editUser(const QString& id)
{
    auto it = users_.find(id.trimmed());
    return it == users_.end() ? nullptr : &*it;
}

const DevUser* DevStore::findByLogin(const QString& login) const
{
    // Without this, a blank login would match the first account whose email or user name is blank.
    if (login.trimmed().isEmpty())
        return nullptr;
    for (const DevUser& u : users_) {
        if (sameText(u.email, login) || sameText(u.userName, login))
            return &u;
    }
    return nullptr;
}

// Accounts may have no account name, so a blank search is refused instead of returning one of
// those.
const DevUser* DevStore::findByAccountName(const QString& name) const
{
    if (name.trimmed().isEmpty())
        return nullptr;
    for (const DevUser& u : users_) {
        if (sameText(u.accountName, name))
            return &u;
    }
    return nullptr;
}

std::vector<const DevUser*> DevStore::allUsers() const
{
    std::vector<const DevUser*> out;
    for (const DevUser& u : users_)
        out.push_back(&u);
    // Ids are decimal texts, so comparing lengths first gives numeric order: "999" comes before
    // "1000", which a plain text comparison would reverse.
    std::sort(out.begin(), out.end(), [](const DevUser* a, const DevUser* b) {
        return a->id.size() != b->id.size() ? a->id.size() < b->id.size() : a->id < b->id;
    });
    return out;
}

// The path must match exactly, case included. The empty check keeps users without a picture from
// being found.
const DevUser* DevStore::findByPictureUrl(const QString& path) const
{
    if (path.isEmpty())
        return nullptr;
    for (const DevUser& u : users_) {
        if (u.pictureUrl == path)
            return &u;
    }
    return nullptr;
}

bool DevStore::checkPassword(const DevUser& user, const QString& password) const
{
    return hashPassword(user.passwordSalt, password) == user.passwordHash;
}

// An unknown user is ignored. Every other session ends with the change; with an empty
// keepSessionId none survives, the caller's own included.
void DevStore::setPassword(const QString& userId, const QString& password, const QString& keepSessionId)
{
    auto it = users_.find(userId);
    if (it == users_.end())
        return;
    it->passwordSalt = randomToken(16).toLatin1();
    it->passwordHash = hashPassword(it->passwordSalt, password);
    // demoPassword holds the demo account's password in plain text, which the hash cannot give
    // back, so it has to follow each change.
    if (userId == demoUserId)
        demoPassword = password;
    revokeOtherSessions(userId, keepSessionId);
}

void DevStore::markVerified(const QString& userId)
{
    auto it = users_.find(userId);
    if (it != users_.end())
        it->verified = true;
}

DevSocket* DevDevice::socket(const QString& socketId)
{
    for (DevSocket& s : sockets) {
        if (s.id == socketId)
            return &s;
    }
    return nullptr;
}

// The devices are copies; changing one has no effect on the store, which takes edits through
// editDevice.
std::vector<DevDevice> DevStore::devicesOf(const QString& userId) const
{
    std::vector<DevDevice> out;
    for (const DevDevice& d : devices_) {
        if (d.userId == userId)
            out.push_back(d);
    }
    return out;
}

std::vector<DevDevice> DevStore::devicesOf(const QString& userId, const QString& type) const
{
    std::vector<DevDevice> out;
    for (const DevDevice& d : devices_) {
        if (d.userId == userId && d.type.compare(type, Qt::CaseInsensitive) == 0)
            out.push_back(d);
    }
    return out;
}

// Looks at the id alone and does not ask who owns the device. The pointer goes stale once
// addDevice or removeDevice changes the list.
DevDevice* DevStore::editDevice(const QString& deviceId)
{
    for (DevDevice& d : devices_) {
        if (d.id == deviceId)
            return &d;
    }
    return nullptr;
}

// Device ids are unique across all users. A known id is overwritten as a whole, sockets, extra
// data and owner included, so adding it for another user moves the device there.
void DevStore::addDevice(DevDevice device)
{
    if (DevDevice* existing = editDevice(device.id)) {
        *existing = std::move(device);
        return;
    }
    devices_.push_back(std::move(device));
}

bool DevStore::removeDevice(const QString& deviceId)
{
    return std::erase_if(devices_, [&](const DevDevice& d) { return d.id == deviceId; }) > 0;
}

// Clears what the store files under the user: sessions with their access tokens, devices, the
// account, settings and pending codes.
void DevStore::removeUser(const QString& userId)
{
    revokeOtherSessions(userId, {});
    std::erase_if(devices_, [&](const DevDevice& d) { return d.userId == userId; });
    users_.remove(userId);
    settings_.remove(userId);
    for (auto it = codes_.begin(); it != codes_.end();) {
        // The newline belongs to the match: without it, removing user "1" would also drop the
        // codes of user "11".
        if (it.key().endsWith(QLatin1Char('\n') + userId))
            it = codes_.erase(it);
        else
            ++it;
    }
    if (userId == demoUserId) {
        demoUserId.clear();
        demoPassword.clear();
    }
}

// One code is pending per kind and user, so a new one replaces the old, which stops working even
// if it has not expired. The code is stored before onCodeSent runs, so the callback may already
// use it. For an unknown user nothing is announced.
QString DevStore::issueCode(const QString& kind, const QString& userId)
{
    const QString code = randomDigits(6);
    codes_.insert(codeKey(kind, userId), PendingCode{code, now().addSecs(kCodeLifetimeSecs)});
    if (onCodeSent) {
        if (const DevUser* u = findById(userId))
            onCodeSent(u->email, kind, code);
    }
    return code;
}

// A code works once. A wrong attempt leaves it in place, so the right one can still be entered
// until it expires.
bool DevStore::consumeCode(const QString& kind, const QString& userId, const QString& code)
{
    auto it = codes_.find(codeKey(kind, userId));
    if (it == codes_.end() || it->expires < now() || it->code != code.trimmed())
        return false;
    codes_.erase(it);
    return true;
}

// Shared by signing in and refreshing. The session comes by value: its id and device details carry
// over, while the owner, tokens and times are overwritten. The role is read from the account as it
// is now, so a changed role shows up at the next refresh.
IssuedTokens DevStore::issue(const QString& userId, DevSession session)
{
    IssuedTokens tokens;
    tokens.userId = userId;
    tokens.token = randomToken();
    tokens.refreshToken = randomToken();
    tokens.expireDate = now().addSecs(accessLifetimeSecs);
    tokens.refreshTokenExpireDate = now().addSecs(kRefreshLifetimeSecs);
    const DevUser* u = findById(userId);
    tokens.role = u ? u->role : QString();
    session.userId = userId;
    session.accessToken = tokens.token;
    session.refreshExpiry = tokens.refreshTokenExpireDate;
    session.lastSeen = now();
    // The two entries point at each other's session: the refresh entry keeps the access token so
    // that revoking can remove it, and the grant keeps the session id so that a request can be
    // traced to its session.
    accessTokens_.insert(tokens.token, AccessGrant{userId, session.sessionId, tokens.expireDate});
    refreshTokens_.insert(tokens.refreshToken, session);
    return tokens;
}

IssuedTokens DevStore::createSession(const QString& userId, const QString& deviceId, const QString& deviceName,
                                     const QString& deviceType)
{
    DevSession session;
    // This id stays the same through every refresh, unlike the tokens, which makes it the handle
    // for listing and revoking a session.
    session.sessionId = randomToken(12);
    session.deviceId = deviceId;
    session.deviceName = deviceName;
    session.deviceType = deviceType;
    return issue(userId, session);
}

// A refresh token works once; the caller must keep the new one from the result.
std::optional<IssuedTokens> DevStore::refresh(const QString& refreshToken)
{
    auto it = refreshTokens_.find(refreshToken);
    if (it == refreshTokens_.end())
        return std::nullopt;
    // Copied before the erase, which invalidates the iterator.
    const DevSession old = *it;
    refreshTokens_.erase(it);
    accessTokens_.remove(old.accessToken);
    // Checked after both tokens are gone, so an expired session or one of a deleted user is
    // cleaned up by the failed attempt.
    if (old.refreshExpiry < now() || !findById(old.userId))
        return std::nullopt;
    return issue(old.userId, old);
}

// Expired grants are refused but stay in the map; toJson leaves them out when saving. A token is
// still good at the very instant it expires.
std::optional<AccessGrant> DevStore::grantFor(const QString& accessToken) const
{
    auto it = accessTokens_.constFind(accessToken);
    if (it == accessTokens_.constEnd() || it->expires < now())
        return std::nullopt;
    return *it;
}

std::optional<QString> DevStore::userForAccessToken(const QString& token) const
{
    const std::optional<AccessGrant> grant = grantFor(token);
    return grant ? std::optional<QString>(grant->userId) : std::nullopt;
}

// Ends the session by its refresh token and takes its access token along, which would otherwise
// work until its own expiry. An unknown token is ignored.
void DevStore::revokeRefreshToken(const QString& refreshToken)
{
    auto it = refreshTokens_.find(refreshToken);
    if (it == refreshTokens_.end())
        return;
    accessTokens_.remove(it->accessToken);
    refreshTokens_.erase(it);
}

std::vector<DevSession> DevStore::sessionsOf(const QString& userId) const
{
    std::vector<DevSession> out;
    for (const DevSession& session : refreshTokens_) {
        if (session.userId == userId)
            out.push_back(session);
    }
    // Newest first, by the time issue stamped at sign-in or at the last refresh.
    std::sort(out.begin(), out.end(), [](const DevSession& a, const DevSession& b) { return a.lastSeen > b.lastSeen; });
    return out;
}

std::optional<QString> DevStore::sessionIdOfRefreshToken(const QString& refreshToken) const
{
    auto it = refreshTokens_.constFind(refreshToken);
    if (it == refreshTokens_.constEnd())
        return std::nullopt;
    return it->sessionId;
}

// Both ids must match, so knowing another user's session id is not enough to end that session. The
// scan is needed because the map is keyed by refresh token.
bool DevStore::revokeSession(const QString& userId, const QString& sessionId)
{
    for (auto it = refreshTokens_.begin(); it != refreshTokens_.end(); ++it) {
        if (it->userId == userId && it->sessionId == sessionId) {
            accessTokens_.remove(it->accessToken);
            refreshTokens_.erase(it);
            return true;
        }
    }
    return false;
}

// An empty keepSessionId keeps nothing, which removeUser uses to sign the user out everywhere.
// Returns how many sessions ended.
int DevStore::revokeOtherSessions(const QString& userId, const QString& keepSessionId)
{
    int count = 0;
    for (auto it = refreshTokens_.begin(); it != refreshTokens_.end();) {
        if (it->userId == userId && (keepSessionId.isEmpty() || it->sessionId != keepSessionId)) {
            accessTokens_.remove(it->accessToken);
            it = refreshTokens_.erase(it);
            ++count;
        } else {
            ++it;
        }
    }
    return count;
}

// Settings are made with these defaults at the first request. The reference is to the stored
// object, so writing to it changes the settings without a separate save call.
Json& DevStore::settingsFor(const QString& userId)
{
    auto it = settings_.find(userId);
    if (it == settings_.end()) {
        const QString stamp = now().toString(Qt::ISODateWithMs);
        Json settings = Json::object();
        settings["id"] = ("settings-" + userId).toStdString();
        settings["userId"] = userId.toStdString();
        settings["UseVekAiAgentHistory"] = true;
        settings["AllowPushNotification"] = true;
        settings["ShowVoiceButton"] = true;
        settings["AllowChatNotification"] = true;
        settings["TrackUserLocation"] = false;
        settings["ShowCompanyOnDashboard"] = false;
        settings["SaveLog"] = false;
        settings["AllowSearch"] = true;
        settings["createdDate"] = stamp.toStdString();
        settings["modifiedDate"] = stamp.toStdString();
        it = settings_.insert(userId, settings);
    }
    return *it;
}

// The result contains live tokens and the demo password in plain text, so clients stay signed in
// across a restart. Handle it as a secret.
Json DevStore::toJson() const
{
    Json users = Json::array();
    for (const DevUser& u : users_)
        users.push_back(userJson(u));
    Json codes = Json::array();
    for (auto it = codes_.constBegin(); it != codes_.constEnd(); ++it) {
        // Undoes codeKey: in "reset\n1001" the newline is at 5, so the kind is the first five
        // characters and the user id starts at 6.
        const qsizetype cut = it.key().indexOf(QLatin1Char('\n'));
        codes.push_back(Json{{"kind", s(it.key().left(cut))},
                             {"userId", s(it.key().mid(cut + 1))},
                             {"code", s(it->code)},
                             {"expires", time(it->expires)}});
    }
    Json access = Json::array();
    for (auto it = accessTokens_.constBegin(); it != accessTokens_.constEnd(); ++it) {
        // Expired access tokens are dropped here, which keeps the saved data from growing with
        // every refresh.
        if (it->expires >= now())
            access.push_back(Json{{"token", s(it.key())},
                                  {"userId", s(it->userId)},
                                  {"sessionId", s(it->sessionId)},
                                  {"expires", time(it->expires)}});
    }
    Json sessions = Json::array();
    for (auto it = refreshTokens_.constBegin(); it != refreshTokens_.constEnd(); ++it) {
        sessions.push_back(Json{{"refreshToken", s(it.key())},
                                {"sessionId", s(it->sessionId)},
                                {"userId", s(it->userId)},
                                {"deviceId", s(it->deviceId)},
                                {"deviceName", s(it->deviceName)},
                                {"deviceType", s(it->deviceType)},
                                {"accessToken", s(it->accessToken)},
                                {"refreshExpiry", time(it->refreshExpiry)},
                                {"lastSeen", time(it->lastSeen)}});
    }
    Json settings = Json::object();
    for (auto it = settings_.constBegin(); it != settings_.constEnd(); ++it)
        settings[s(it.key())] = *it;
    Json devices = Json::array();
    for (const DevDevice& d : devices_) {
        Json sockets = Json::array();
        for (const DevSocket& k : d.sockets)
            sockets.push_back(
                Json{{"id", s(k.id)}, {"name", s(k.name)}, {"pin", k.pin}, {"icon", s(k.icon)}, {"status", k.status}});
        devices.push_back(Json{{"id", s(d.id)},
                               {"userId", s(d.userId)},
                               {"type", s(d.type)},
                               {"name", s(d.name)},
                               {"alive", d.alive},
                               {"firmwareVersion", s(d.firmwareVersion)},
                               {"sockets", sockets},
                               {"extra", d.extra}});
    }
    return Json{{"version", 1},
                {"nextId", nextId_},
                {"demoUserId", s(demoUserId)},
                {"demoPassword", s(demoPassword)},
                {"users", users},
                {"codes", codes},
                {"accessTokens", access},
                {"sessions", sessions},
                {"settings", settings},
                {"devices", devices},
                {"areas", areas}};
}

// Returns false for another version, a missing user list, or a user that is not an object or has
// no id. Damaged entries in the other lists are skipped or read with empty values.
bool DevStore::fromJson(const Json& data)
{
    if (!data.is_object() || data.value("version", 0) != 1 || !data.contains("users") || !data["users"].is_array())
        return false;
    // Filled in place of this store, so returning false halfway leaves the current data as it was.
    DevStore loaded;
    loaded.nextId_ = data.value("nextId", 1000);
    loaded.demoUserId = q(data, "demoUserId");
    loaded.demoPassword = q(data, "demoPassword");
    for (const Json& j : data["users"]) {
        if (!j.is_object())
            return false;
        DevUser u = userFrom(j);
        if (u.id.isEmpty())
            return false;
        // Guards against a saved counter that lags behind: with nextId 1002 and a user "1004" the
        // next id becomes 1005, so a new account cannot overwrite an existing one. An id that is
        // not a number counts as 0 and changes nothing.
        loaded.nextId_ = std::max(loaded.nextId_, u.id.toInt() + 1);
        loaded.users_.insert(u.id, u);
    }
    for (const Json& j : data.value("codes", Json::array())) {
        if (j.is_object())
            loaded.codes_.insert(codeKey(q(j, "kind"), q(j, "userId")), PendingCode{q(j, "code"), t(j, "expires")});
    }
    for (const Json& j : data.value("accessTokens", Json::array())) {
        if (j.is_object())
            loaded.accessTokens_.insert(q(j, "token"), AccessGrant{q(j, "userId"), q(j, "sessionId"), t(j, "expires")});
    }
    for (const Json& j : data.value("sessions", Json::array())) {
        if (!j.is_object())
            continue;
        DevSession session;
        session.sessionId = q(j, "sessionId");
        session.userId = q(j, "userId");
        session.deviceId = q(j, "deviceId");
        session.deviceName = q(j, "deviceName");
        session.deviceType = q(j, "deviceType");
        session.accessToken = q(j, "accessToken");
        session.refreshExpiry = t(j, "refreshExpiry");
        session.lastSeen = t(j, "lastSeen");
        loaded.refreshTokens_.insert(q(j, "refreshToken"), session);
    }
    const Json settings = data.value("settings", Json::object());
    if (settings.is_object()) {
        for (auto it = settings.begin(); it != settings.end(); ++it)
            loaded.settings_.insert(QString::fromStdString(it.key()), it.value());
    }
    const Json devicesData = data.contains("devices") && data["devices"].is_array() ? data["devices"] : Json::array();
    for (const Json& j : devicesData) {
        if (!j.is_object())
            continue;
        DevDevice d;
        d.id = q(j, "id");
        d.userId = q(j, "userId");
        d.type = q(j, "type");
        d.name = q(j, "name");
        // A device counts as alive unless the file says otherwise, while a socket without a status
        // is off.
        d.alive = flag(j, "alive", true);
        d.firmwareVersion = q(j, "firmwareVersion");
        if (j.contains("extra") && j["extra"].is_object())
            d.extra = j["extra"];
        const Json socketsData = j.contains("sockets") && j["sockets"].is_array() ? j["sockets"] : Json::array();
        for (const Json& k : socketsData) {
            if (!k.is_object())
                continue;
            DevSocket socket;
            socket.id = q(k, "id");
            socket.name = q(k, "name");
            socket.pin = k.contains("pin") && k["pin"].is_number_integer() ? k["pin"].get<int>() : 0;
            socket.icon = q(k, "icon");
            socket.status = flag(k, "status", false);
            d.sockets.push_back(socket);
        }
        // Devices without an id or without a loaded owner are dropped, which is why the users have
        // to be read first.
        if (!d.id.isEmpty() && loaded.users_.contains(d.userId))
            loaded.devices_.push_back(std::move(d));
    }
    if (!loaded.demoUserId.isEmpty() && !loaded.users_.contains(loaded.demoUserId))
        loaded.demoUserId.clear();
    // Moved member by member instead of assigning the whole store, so that onCodeSent and
    // accessLifetimeSecs, which are not in the file, keep their current values.
    users_ = std::move(loaded.users_);
    codes_ = std::move(loaded.codes_);
    accessTokens_ = std::move(loaded.accessTokens_);
    refreshTokens_ = std::move(loaded.refreshTokens_);
    settings_ = std::move(loaded.settings_);
    devices_ = std::move(loaded.devices_);
    nextId_ = loaded.nextId_;
    demoUserId = loaded.demoUserId;
    demoPassword = loaded.demoPassword;
    // The areas' own data is taken over unexamined. When absent it becomes an empty object, so
    // nothing from before the load remains.
    areas = data.contains("areas") && data["areas"].is_object() ? data["areas"] : Json::object();
    return true;
}

}  // namespace casoru::devserver
