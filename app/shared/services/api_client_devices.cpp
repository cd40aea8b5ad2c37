// The device-family listings, registration and deep sleep of ApiClient.
#include "app/shared/services/api_client_devices.h"

#include <QStringList>

#include <algorithm>

#include <stdexcept>

#include "app/shared/models/device_models.h"
#include "app/shared/models/model_json.h"
#include "app/shared/services/api_client.h"
#include "app/shared/utils/url_builder.h"

namespace casoru {
namespace {

// Decides which rows of a listing survive. Both rules need a non-empty id, but they look for it
// under different keys, and extension also rejects a row whose name is present but empty.
enum class RowRule { extension, idOnly };

// Treats a missing key and an explicit null alike, so callers can fall through to another
// spelling. The result points into map and must not outlive it.
const Json* present(const Json& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() || it->is_null() ? nullptr : &*it;
}

// A null pointer and a value that textOf finds no text in both count as empty.
bool nonEmptyText(const Json* value)
{
    return value && !model_json::textOf(*value).value_or(QString()).isEmpty();
}

bool keep(const Json& row, RowRule rule)
{
    if (rule == RowRule::extension) {
        const Json* id = nullptr;
        // The first key that is present decides, even if its text is empty. {"deviceId": null,
        // "id": "7"} is kept through "id", but {"deviceId": "", "id": "7"} is dropped.
        for (const char* key : {"deviceId", "id", "DeviceId", "Id"}) {
            if ((id = present(row, key)))
                break;
        }
        if (!nonEmptyText(id))
            return false;
        const Json* name = present(row, "deviceName");
        if (!name)
            name = present(row, "DeviceName");
        // A row without a name is kept, since only a name that is there but empty rules it out. A
        // null name counts as absent.
        return !name || nonEmptyText(name);
    }
    // Under idOnly a row that carries just "deviceId" is dropped, because only "id" and "Id" are
    // looked up.
    const Json* id = present(row, "id");
    if (!id)
        id = present(row, "Id");
    return nonEmptyText(id);
}

const char* jsonTypeName(const Json& v)
{
    return v.type_name();
}

// The rows of a listing answer under listKey or its capitalised form.
QList<Json> rowsUnder(const Json& data, const QString& listKey, RowRule rule)
{
    QList<Json> out;
    // An answer that is not an object is read as an empty listing, not as an error.
    if (!data.is_object())
        return out;
    // The temporary std::string lives until the end of this full expression, which covers the
    // lookup that uses its c_str().
    const Json* list = present(data, listKey.toStdString().c_str());
    const QString upper = upperFirst(listKey);
    // The capitalised key is tried only when the first is missing or null. An empty array under
    // the first key is already an answer and ends the search.
    if (!list)
        list = present(data, upper.toStdString().c_str());
    if (!list)
        return out;
    // A wrong type must not pass for "no devices": {"extensions": "x"} throws, while
    // {"extensions": null} with no capitalised key gives an empty list.
    if (!list->is_array())
        throw JsonTypeError("expected a list under \"" + listKey.toStdString() + "\", got " + jsonTypeName(*list));
    // Rows that are not objects or fail the rule are skipped silently; the rest keep the order of
    // the answer.
    for (const Json& row : *list) {
        if (row.is_object() && keep(row, rule))
            out.append(row);
    }
    return out;
}

// The shared path of the by-user listings. The strings are taken by value because the coroutine
// frame must own them across the co_await; references to a caller's temporaries would dangle.
QCoro::Task<QList<Json>> listByUser(QString restName, QString userId, QString listKey, RowRule rule)
{
    // Without a user id no request is sent, and the caller gets an empty list.
    if (userId.isEmpty())
        co_return QList<Json>{};
    ApiRequestOptions o;
    o.query = {{QStringLiteral("userId"), userId}};
    const QString path =
        QStringLiteral("/") + QString::fromLatin1(encodePathSegment(restName)) + QStringLiteral("/getByUserId");
    const ApiResponse r = co_await ApiClient::request(path, o);
    // A JsonTypeError from rowsUnder reaches the caller when it awaits the task, beside the
    // failures of the request itself.
    co_return rowsUnder(r.dataOrEmpty(), listKey, rule);
}

// The full set of names deviceRestName can return. The loops read the kind tables, so a kind added
// there is accepted without a change here; only the first four are listed by hand.
QStringList knownRestNames()
{
    QStringList names{QStringLiteral("Extension"), QStringLiteral("Temperature"), QStringLiteral("Cameras"),
                      QStringLiteral("VoiceHub")};
    for (CoverKind k : kCoverKinds)
        names << restName(k);
    for (DetectorKind k : kDetectorKinds)
        names << restName(k);
    for (int i = 0; i < kSensorKindCount; ++i)
        names << restName(sensorKindAt(i));  // Hub among them
    return names;
}

}  // namespace

// The one listing that uses the extension rule; the others check the id alone.
QCoro::Task<QList<Json>> ApiClient::getExtensionsByUser(QString userId)
{
    return listByUser(QStringLiteral("extension"), std::move(userId), QStringLiteral("extensions"), RowRule::extension);
}

QCoro::Task<QList<Json>> ApiClient::getTemperaturesByUser(QString userId)
{
    return listByUser(QStringLiteral("Temperature"), std::move(userId), QStringLiteral("temperatures"),
                      RowRule::idOnly);
}

QCoro::Task<QList<Json>> ApiClient::getVoiceHubsByUser(QString userId)
{
    return listByUser(QStringLiteral("VoiceHub"), std::move(userId), QStringLiteral("voiceHubs"), RowRule::idOnly);
}

// Not tied to covers: the REST name and list key come from the caller, and fetchByUser for sensors
// uses it too.
QCoro::Task<QList<Json>> ApiClient::getCoversByUser(QString userId, QString restName, QString listKey)
{
    return listByUser(std::move(restName), std::move(userId), std::move(listKey), RowRule::idOnly);
}

QCoro::Task<QList<Json>> ApiClient::getFlameDetectorsByUser(QString userId)
{
    return listByUser(QStringLiteral("FlameDetector"), std::move(userId), QStringLiteral("flameDetectors"),
                      RowRule::idOnly);
}

QCoro::Task<QList<Json>> ApiClient::getGasDetectorsByUser(QString userId)
{
    return listByUser(QStringLiteral("GasDetector"), std::move(userId), QStringLiteral("gasDetectors"),
                      RowRule::idOnly);
}

QCoro::Task<QList<Json>> ApiClient::getSmokeDetectorsByUser(QString userId)
{
    return listByUser(QStringLiteral("SmokeDetector"), std::move(userId), QStringLiteral("smokeDetectors"),
                      RowRule::idOnly);
}

QCoro::Task<QList<Json>> fetchByUser(CoverKind kind, QString userId)
{
    return ApiClient::getCoversByUser(std::move(userId), restName(kind), listKey(kind));
}

QCoro::Task<QList<Json>> fetchByUser(DetectorKind kind, QString userId)
{
    switch (kind) {
    case DetectorKind::gas: return ApiClient::getGasDetectorsByUser(std::move(userId));
    case DetectorKind::smoke: return ApiClient::getSmokeDetectorsByUser(std::move(userId));
    case DetectorKind::flame: break;
    }
    // flame leaves the switch and is handled here, so each path through the function returns a
    // task.
    return ApiClient::getFlameDetectorsByUser(std::move(userId));
}

QCoro::Task<QList<Json>> fetchByUser(SensorKind kind, QString userId)
{
    return ApiClient::getCoversByUser(std::move(userId), restName(kind), listKey(kind));
}

// An answer without an id or token is not an error here. The field comes back empty, so the caller
// has to check both.
QCoro::Task<ApiClient::DeviceRegistration> ApiClient::registerDevice(QString deviceName, QString deviceType,
                                                                     QString userId, QString wifiSsid)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.query = {{QStringLiteral("userId"), userId}};
    o.body = Json{{"DeviceName", deviceName.toStdString()},
                  {"DeviceType", deviceType.toStdString()},
                  {"wifiSSID", wifiSsid.toStdString()}};
    const ApiResponse r = co_await request(QStringLiteral("/Device/register"), o);
    const Json data = r.dataOrEmpty();
    DeviceRegistration out;
    out.deviceId = model_json::firstText(data, {"deviceId", "DeviceId"}).value_or(QString());
    out.deviceToken = model_json::firstText(data, {"deviceToken", "DeviceToken"}).value_or(QString());
    co_return out;
}

// Returns the list's own spelling and not the caller's, so " cameras " gives "Cameras". An unknown
// word gives an empty string, which callers must treat as a refusal.
QString ApiClient::deviceRestName(const QString& typeWord)
{
    const QString word = typeWord.trimmed();
    for (const QString& name : knownRestNames()) {
        if (name.compare(word, Qt::CaseInsensitive) == 0)
            return name;
    }
    return {};
}

// The offline threshold comes before the sleep interval, and both are int, so swapped arguments
// would compile unnoticed.
QCoro::Task<> ApiClient::updateDeviceDeepSleep(QString deviceId, QString deviceType, bool enabled,
                                               int offlineThresholdMinutes, int sleepIntervalMinutes, QString userId)
{
    // The type word comes from a route argument; only a family's own name
    // may become part of the address.
    const QString type = deviceRestName(deviceType);
    // Checked before the request is built, so an unknown type sends nothing. As this is a
    // coroutine, the exception surfaces at the caller's co_await and not at the call.
    if (type.isEmpty())
        throw std::invalid_argument("unknown device type: " + deviceType.toStdString());
    ApiRequestOptions o;
    o.method = QStringLiteral("PUT");
    o.query = {{QStringLiteral("userId"), userId}, {QStringLiteral("deviceId"), deviceId}};
    o.body = Json{{"DeepSleepEnabled", enabled},
                  {"SleepIntervalMinutes", sleepIntervalMinutes},
                  {"OfflineThresholdMinutes", offlineThresholdMinutes}};
    const QString path =
        QStringLiteral("/Device/") + QString::fromLatin1(encodePathSegment(type)) + QStringLiteral("/updateDeepSleep");
    co_await request(path, o);
}

// idParam is the query key under which id is sent, since it differs by kind. All five parameters
// are QString, so their order needs care at each call.
QCoro::Task<> ApiClient::coverCommand(QString controller, QString idParam, QString command, QString userId, QString id)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.query = {{QStringLiteral("userId"), userId}, {idParam, id}};
    // Each segment is encoded on its own, which leaves the slashes added here as the separators.
    const QString path = QStringLiteral("/") + QString::fromLatin1(encodePathSegment(controller)) +
        QStringLiteral("/") + QString::fromLatin1(encodePathSegment(command));
    co_await request(path, o);
}

QCoro::Task<> ApiClient::coverSetPosition(QString controller, QString idParam, QString userId, QString id, int position)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    // The position travels in the query, not in a body, and is clamped first: 130 is sent as 100
    // and -5 as 0.
    o.query = {{QStringLiteral("userId"), userId},
               {idParam, id},
               {QStringLiteral("position"), QString::number(std::clamp(position, 0, 100))}};
    const QString path =
        QStringLiteral("/") + QString::fromLatin1(encodePathSegment(controller)) + QStringLiteral("/setPosition");
    co_await request(path, o);
}

// Open, close and stop differ only in the command word; the kind supplies the controller and the
// id parameter.
QCoro::Task<> CoverKindX::open(CoverKind kind, QString userId, QString id)
{
    return ApiClient::coverCommand(restName(kind), idParam(kind), QStringLiteral("open"), std::move(userId),
                                   std::move(id));
}

QCoro::Task<> CoverKindX::close(CoverKind kind, QString userId, QString id)
{
    return ApiClient::coverCommand(restName(kind), idParam(kind), QStringLiteral("close"), std::move(userId),
                                   std::move(id));
}

QCoro::Task<> CoverKindX::stop(CoverKind kind, QString userId, QString id)
{
    return ApiClient::coverCommand(restName(kind), idParam(kind), QStringLiteral("stop"), std::move(userId),
                                   std::move(id));
}

QCoro::Task<> CoverKindX::setPosition(CoverKind kind, QString userId, QString id, int position)
{
    return ApiClient::coverSetPosition(restName(kind), idParam(kind), std::move(userId), std::move(id), position);
}

// Lets a caller hold the command as a value. position is ignored for open, close and stop, and
// setPosition leaves the switch to be handled by the last line.
QCoro::Task<> CoverKindX::run(CoverCommand command, CoverKind kind, QString userId, QString id, int position)
{
    switch (command) {
    case CoverCommand::open: return open(kind, std::move(userId), std::move(id));
    case CoverCommand::close: return close(kind, std::move(userId), std::move(id));
    case CoverCommand::stop: return stop(kind, std::move(userId), std::move(id));
    case CoverCommand::setPosition: break;
    }
    return setPosition(kind, std::move(userId), std::move(id), position);
}

}  // namespace casoru
