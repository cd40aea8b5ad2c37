#include "app/features/auth/data/session_api.h"

#include <algorithm>

#include "app/services/diagnostics/auth_telemetry.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/utils/json_read.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

// The first present key of `keys` (spelled exactly), or null.
const Json* firstKey(const Json& o, std::initializer_list<const char*> keys)
{
    if (!o.is_object())
        return nullptr;
    for (const char* k : keys) {
        const auto it = o.find(k);
        if (it != o.end())
            return &*it;
    }
    return nullptr;
}

// A value's text form: text as it is, numbers as their digits.
QString textOf(const Json* v, const QString& fallback = {})
{
    if (!v || v->is_null())
        return fallback;
    if (v->is_string())
        return QString::fromStdString(v->get<std::string>());
    return jsonread::asString(*v).value_or(fallback);
}

bool isTrue(const Json* v)
{
    return v && v->is_boolean() && v->get<bool>();
}

// The first of `keys` that holds a list, keeping its map entries.
QList<Json> mapsOfFirstList(const Json& data, std::initializer_list<const char*> keys)
{
    QList<Json> out;
    if (!data.is_object())
        return out;
    for (const char* k : keys) {
        const auto it = data.find(k);
        if (it == data.end() || !it->is_array())
            continue;
        for (const Json& e : *it) {
            if (e.is_object())
                out.append(e);
        }
        return out;
    }
    return out;
}

RevokeResult readRevoke(const ApiResponse& r)
{
    const Json data = r.dataOrEmpty();
    RevokeResult out;
    if (const Json* v = firstKey(data, {"revoked", "Revoked"}))
        out.revoked = isTrue(v);
    else
        out.revoked = r.success;
    out.pushDelivered = isTrue(firstKey(data, {"pushDelivered", "PushDelivered"}));
    return out;
}

RevokeOthersResult readRevokeOthers(const ApiResponse& r)
{
    RevokeOthersResult out;
    out.success = r.success;
    const Json data = r.dataOrEmpty();
    if (const Json* v = firstKey(data, {"revokedCount", "RevokedCount"}); v && v->is_number())
        out.revokedCount = static_cast<int>(v->get<double>());
    return out;
}

}  // namespace

SessionInfo SessionInfo::fromJson(const Json& o)
{
    SessionInfo s;
    s.sessionId = textOf(firstKey(o, {"sessionId", "SessionId"}));
    s.deviceType = textOf(firstKey(o, {"deviceType", "DeviceType"}), QStringLiteral("User"));
    s.deviceName = textOf(firstKey(o, {"deviceName", "DeviceName"}));
    if (const Json* v = firstKey(o, {"lastSeen", "LastSeen"}); v && v->is_string())
        s.lastSeen = parseIsoTime(QString::fromStdString(v->get<std::string>()));
    s.current = isTrue(firstKey(o, {"current", "Current"}));
    return s;
}

UserDevice UserDevice::fromJson(const Json& o)
{
    UserDevice d;
    d.deviceId = textOf(firstKey(o, {"deviceId", "DeviceId", "id", "Id"}));
    d.deviceType = textOf(firstKey(o, {"deviceType", "DeviceType"}));
    d.deviceName = textOf(firstKey(o, {"deviceName", "DeviceName"}));
    d.isOnline = isTrue(firstKey(o, {"isOnline", "IsOnline", "isAlive", "IsAlive"}));
    d.frameworkVersion = textOf(firstKey(o, {"frameworkVersion", "FrameworkVersion"}));
    return d;
}

bool UserDevice::isHub() const
{
    const QString t = deviceType.toLower();
    if (t == QLatin1String("voicehub"))
        return false;
    return t.endsWith(QLatin1String("hub")) || t == QLatin1String("hublite");
}

QList<SessionInfo> SessionApi::readSessions(const Json& data)
{
    QList<SessionInfo> out;
    for (const Json& e : mapsOfFirstList(data, {"sessions", "Sessions", "value"}))
        out.append(SessionInfo::fromJson(e));
    return out;
}

QList<UserDevice> SessionApi::readDevices(const Json& data)
{
    QList<UserDevice> out;
    for (const Json& e : mapsOfFirstList(data, {"devices", "Devices", "value"})) {
        UserDevice d = UserDevice::fromJson(e);
        if (!d.deviceId.isEmpty())
            out.append(d);
    }
    return out;
}

void SessionApi::sortForDisplay(QList<SessionInfo>& sessions)
{
    std::stable_sort(sessions.begin(), sessions.end(), [](const SessionInfo& a, const SessionInfo& b) {
        if (a.current != b.current)
            return a.current;
        const bool aId = !a.sessionId.isEmpty();
        const bool bId = !b.sessionId.isEmpty();
        if (aId != bId)
            return aId;
        const qint64 at = a.lastSeen ? a.lastSeen->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        const qint64 bt = b.lastSeen ? b.lastSeen->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        return at > bt;
    });
}

QCoro::Task<QList<SessionInfo>> SessionApi::sessions()
{
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/token/sessions"));
    co_return readSessions(r.dataOrEmpty());
}

QCoro::Task<RevokeResult> SessionApi::revokeSession(QString sessionId)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.query = {{QStringLiteral("sessionId"), sessionId}};
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/token/revokeSession"), o);
    const RevokeResult result = readRevoke(r);
    if (result.revoked)
        AuthTelemetry::sessionRevoked(QStringLiteral("user_revoked_session"), sessionId);
    co_return result;
}

QCoro::Task<RevokeResult> SessionApi::revokeDevice(QString deviceId)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.query = {{QStringLiteral("deviceId"), deviceId}};
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/token/revokeDevice"), o);
    co_return readRevoke(r);
}

QCoro::Task<RevokeOthersResult> SessionApi::revokeOtherSessions()
{
    const SessionRecord session = co_await AuthStorage::read();
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    if (session.refreshToken && !session.refreshToken->isEmpty())
        o.body = Json{{"refreshToken", session.refreshToken->toStdString()}};
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/token/revokeOtherSessions"), o);
    const RevokeOthersResult out = readRevokeOthers(r);
    if (out.success)
        AuthTelemetry::logoutAll(out.revokedCount, session.userId);
    co_return out;
}

QCoro::Task<QList<UserDevice>> SessionApi::devicesByUser(QString userId)
{
    ApiRequestOptions o;
    o.query = {{QStringLiteral("userId"), userId}};
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/device/getByUserId"), o);
    co_return readDevices(r.dataOrEmpty());
}

QCoro::Task<QList<UserDevice>> SessionApi::hubsByUser(QString userId)
{
    const QList<UserDevice> all = co_await devicesByUser(std::move(userId));
    QList<UserDevice> hubs;
    for (const UserDevice& d : all) {
        if (d.isHub())
            hubs.append(d);
    }
    co_return hubs;
}

}  // namespace casoru
