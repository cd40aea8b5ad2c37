/*
 * Saves the dashboard's state per user as one JSON document and restores it. Writing goes from the
 * records through toJson to the cache; reading goes back through fromJson, and both use the same
 * key for a user. Reading is strict about the document's outline and lenient about single values:
 * a family of the wrong shape throws, while an odd value falls back to a default or none. The
 * throw is what read uses to tell a damaged document, which it removes, from a cache that merely
 * failed. Neither write nor read needs the cache to work: a failed write is ignored and a failed
 * read gives none.
 */
#include "app/features/dashboard/domain/dashboard_snapshot.h"

#include <exception>

#include "app/shared/models/model_json.h"
#include "app/shared/services/api_client_deps.h"
#include "app/shared/services/app_data_cache.h"
#include "app/shared/utils/coro_fallback.h"
#include "app/shared/utils/json_read.h"

namespace casoru {
namespace {

// None is stored as null and not as empty text, so that the two stay distinct; memberOf turns the
// null back into none.
Json textOrNull(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

Json numberOrNull(const std::optional<double>& n)
{
    return n ? Json(*n) : Json(nullptr);
}

// Makes null and absent the same for fromJson, so a family stored as null stays empty and is not
// taken for a wrong type.
const Json* memberOf(const Json& document, const char* key)
{
    const Json* v = model_json::entry(document, key);
    return v && !v->is_null() ? v : nullptr;
}

// Throws the type that read counts as damage, so a call here costs the user's whole cached
// document. Use it for a broken outline, not for one odd value.
[[noreturn]] void wrongType(const char* what, const Json& value)
{
    throw JsonTypeError(std::string("dashboard snapshot \"") + what + "\": unexpected " + value.type_name());
}

// Three outcomes: the words below in any letter case, so "ON" is true and "Off" is false, and none
// for null or anything else, such as "maybe". The callers decide what none means.
std::optional<bool> lenientAlive(const Json& value)
{
    if (value.is_null())
        return std::nullopt;
    if (value.is_boolean())
        return value.get<bool>();
    const QString text = model_json::textOf(value).value_or(QString()).toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes") ||
        text == QLatin1String("on"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0") || text == QLatin1String("no") ||
        text == QLatin1String("off"))
        return false;
    return std::nullopt;
}

Json snapshotTimeOrNull(const std::optional<QDateTime>& time)
{
    return time ? Json(toIsoUtc(*time).toStdString()) : Json(nullptr);
}

// Only text is accepted, the form snapshotTimeOrNull writes; an epoch number gives none here,
// though parseTimestamp would read one from a backend row.
std::optional<QDateTime> snapshotTimeOf(const Json& map)
{
    const Json* v = model_json::entry(map, "lastUpdateUtc");
    if (!v || !v->is_string())
        return std::nullopt;
    return parseIsoTime(QString::fromStdString(v->get<std::string>()));
}

// The kind stored under its value name, found among every kind of its family.
std::optional<DetectorKind> snapshotKindOf(const QString& name, DetectorKind*)
{
    for (DetectorKind k : kDetectorKinds)
        if (valueName(k) == name)
            return k;
    return std::nullopt;
}

// The unnamed pointer is never read. Its type alone picks the overload, which lets the template
// below ask for a kind of its own family by passing a typed null pointer.
std::optional<CoverKind> snapshotKindOf(const QString& name, CoverKind*)
{
    for (CoverKind k : kCoverKinds)
        if (valueName(k) == name)
            return k;
    return std::nullopt;
}

std::optional<SensorKind> snapshotKindOf(const QString& name, SensorKind*)
{
    // Sensor kinds are walked by index through sensorKindAt, so the count and that function must
    // cover a new kind before its stored name can be found again.
    for (int i = 0; i < kSensorKindCount; ++i)
        if (valueName(sensorKindAt(i)) == name)
            return sensorKindAt(i);
    return std::nullopt;
}

template <typename State>
Json snapshotDeviceToMap(const State& d)
{
    Json m = Json::object();
    // Checked at compile time: VoiceHubState has no kind, so its map gets no "kind" member, and
    // snapshotDevicesFromJson makes the same test before it looks for one.
    if constexpr (requires(const State& probe) { probe.kind; })
        m["kind"] = valueName(d.kind).toStdString();
    m["name"] = d.name.toStdString();
    m["isAlive"] = d.isAlive;
    // A reading that is no object is stored as an empty one, which matches the default of the
    // record when read back.
    m["reading"] = d.reading.is_object() ? d.reading : Json::object();
    m["lastUpdateUtc"] = snapshotTimeOrNull(d.lastUpdateUtc);
    return m;
}

template <typename State>
Json snapshotDevicesToJson(const DeviceMap<State>& devices)
{
    Json out = Json::object();
    // keys() gives the ids in order of first arrival and the ordered JSON object keeps that order,
    // so devices come back in the same sequence after a restart.
    for (const QString& id : devices.keys())
        out[id.toStdString()] = snapshotDeviceToMap(devices.at(id));
    return out;
}

// One family's map: a member that is no map of maps is damage; a device of a
// kind this build does not know (written by a newer one) is left out.
template <typename State>
DeviceMap<State> snapshotDevicesFromJson(const Json& members, const char* what)
{
    DeviceMap<State> out;
    if (!members.is_object())
        wrongType(what, members);
    for (auto it = members.begin(); it != members.end(); ++it) {
        const Json& m = *it;
        if (!m.is_object())
            wrongType(what, m);
        State d;
        if constexpr (requires(const State& probe) { probe.kind; }) {
            const std::optional<QString> kindName = model_json::textOf(m.value("kind", Json()));
            // A name that matches no kind skips this one device and keeps its neighbours; throwing
            // here would make read drop the whole document.
            const auto kind = snapshotKindOf(kindName.value_or(QString()), static_cast<decltype(d.kind)*>(nullptr));
            if (!kind)
                continue;
            d.kind = *kind;
        }
        const QString id = QString::fromStdString(it.key());
        d.name = model_json::textOf(m.value("name", Json())).value_or(QString());
        // Restores the rule that a device name is never empty: a device "a1" stored without a name
        // is shown as "a1".
        if (d.name.isEmpty())
            d.name = id;
        // The record holds a plain bool, so an unclear value counts as not alive. TempReading
        // keeps the none instead.
        d.isAlive = lenientAlive(m.value("isAlive", Json())).value_or(false);
        // Without a usable object the reading stays the empty object from the record's default, so
        // later code can rely on its being an object.
        if (const Json* r = model_json::entry(m, "reading"); r && r->is_object())
            d.reading = *r;
        d.lastUpdateUtc = snapshotTimeOf(m);
        out.insert(id, std::move(d));
    }
    return out;
}

// Called within read's try block, so a failure ends in the same handler whether it comes from the
// call or from the await.
QCoro::Task<std::optional<Json>> readDocument(QString key)
{
    return AppDataCache::instance().readJson(std::move(key));
}

}  // namespace

Json DashboardSnapshot::socketToMap(const SocketModel& socket)
{
    return Json{{"id", socket.id.toStdString()},
                {"name", socket.name.toStdString()},
                {"status", socket.status},
                {"icon", textOrNull(socket.icon)}};
}

// fromJson hands these maps straight to ExtensionModel::fromMap, sockets included. Rename a key
// here only together with that reader, or the value is lost on the next start.
Json DashboardSnapshot::extensionToMap(const ExtensionModel& plug)
{
    Json sockets = Json::array();
    for (const SocketModel& s : plug.sockets)
        sockets.push_back(socketToMap(s));
    return Json{{"deviceId", plug.deviceId.toStdString()},
                {"deviceName", plug.deviceName.toStdString()},
                {"isActive", plug.isActive},
                {"isAlive", plug.isAlive},
                {"localIP", textOrNull(plug.localIP)},
                {"fingerprint", textOrNull(plug.fingerprint)},
                {"sockets", std::move(sockets)}};
}

// Each missing value is written as null, liveness too, so the three states true, false and none
// survive the round trip.
Json DashboardSnapshot::tempReadingToMap(const TempReading& reading)
{
    return Json{
        {"temperatureC", numberOrNull(reading.temperatureC)},
        {"humidityPercent", numberOrNull(reading.humidityPercent)},
        {"lastUpdateUtc", reading.lastUpdateUtc ? Json(toIsoUtc(*reading.lastUpdateUtc).toStdString()) : Json(nullptr)},
        {"isAlive", reading.isAlive ? Json(*reading.isAlive) : Json(nullptr)}};
}

// Read back by irDeviceFromMap through IRService::readDevices, so the keys must stay ones which
// that reader knows.
Json DashboardSnapshot::irDeviceToMap(const IrDevice& device)
{
    return Json{{"id", device.id.toStdString()},
                {"label", device.label.toStdString()},
                {"brand", device.brand.toStdString()},
                {"deviceType", device.deviceType.toStdString()},
                {"controllerId", device.controllerId.toStdString()},
                {"userId", device.userId.toStdString()}};
}

Json DashboardSnapshot::cameraToMap(const CameraItem& camera)
{
    // What the home page shows and counts; addresses with credentials and
    // tokens come fresh from the backend, never from this cache.
    return Json{{"id", camera.id.toStdString()},
                {"name", camera.name.toStdString()},
                {"cameraType", camera.cameraType.toStdString()},
                {"hostDeviceId", camera.hostDeviceId.toStdString()},
                {"hostDeviceName", camera.hostDeviceName.toStdString()},
                {"isActive", camera.isActive},
                {"isAlive", camera.isAlive}};
}

// Takes a number or numeric text, with spaces trimmed: " 21.5 " gives 21.5. Text such as "21,5" or
// "n/a" gives none rather than 0, so it cannot pass for a measured value.
std::optional<double> DashboardSnapshot::doubleFromCacheValue(const Json& value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        const double d = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        if (ok)
            return d;
    }
    return std::nullopt;
}

// Never throws on an odd value: each field is read alone, and one that cannot be read stays none
// while the others are kept. The caller has already checked that map is an object.
TempReading DashboardSnapshot::tempReadingFromMap(const Json& map)
{
    TempReading t;
    if (const Json* v = model_json::entry(map, "temperatureC"))
        t.temperatureC = doubleFromCacheValue(*v);
    if (const Json* v = model_json::entry(map, "humidityPercent"))
        t.humidityPercent = doubleFromCacheValue(*v);
    if (const Json* v = model_json::entry(map, "lastUpdateUtc"); v && v->is_string())
        t.lastUpdateUtc = parseIsoTime(QString::fromStdString(v->get<std::string>()));
    if (const Json* v = model_json::entry(map, "isAlive"))
        t.isAlive = lenientAlive(*v);
    return t;
}

std::optional<IrDevice> DashboardSnapshot::irDeviceFromMap(const Json& map)
{
    // Wraps the map in an array of one to reuse the service's list reader, so cached and fetched
    // devices follow the same rules. An empty list means that the reader did not accept it.
    const QList<IrDevice> one = IRService::readDevices(Json::array({map}));
    if (one.isEmpty())
        return std::nullopt;
    return one.first();
}

// Families keyed by id become objects and plain lists become arrays. fromJson insists on exactly
// this split, so a change of shape here makes it throw, and documents already stored in the old
// shape would be removed as damaged.
Json DashboardSnapshot::toJson() const
{
    Json plugs = Json::array();
    for (const ExtensionModel& x : extensions)
        plugs.push_back(extensionToMap(x));
    Json readings = Json::object();
    for (const QString& id : temps.keys())
        readings[id.toStdString()] = tempReadingToMap(temps.at(id));
    // Names have a map of their own because TempReading carries none; an id may be in one map and
    // not in the other.
    Json names = Json::object();
    for (const QString& id : tempNames.keys())
        names[id.toStdString()] = tempNames.at(id).toStdString();
    Json ir = Json::array();
    for (const IrDevice& d : irDevices)
        ir.push_back(irDeviceToMap(d));
    Json cams = Json::array();
    for (const CameraItem& c : cameras)
        cams.push_back(cameraToMap(c));
    return Json{{"extensions", std::move(plugs)},
                {"temps", std::move(readings)},
                {"tempNames", std::move(names)},
                {"irDevices", std::move(ir)},
                {"detectors", snapshotDevicesToJson(detectors)},
                {"sensors", snapshotDevicesToJson(sensors)},
                {"covers", snapshotDevicesToJson(covers)},
                {"voiceHubs", snapshotDevicesToJson(voiceHubs)},
                {"cameras", std::move(cams)},
                {"userName", textOrNull(userName)},
                {"pictureUrl", textOrNull(pictureUrl)}};
}

// Gives a whole snapshot or throws; a half-filled one never reaches the caller. A family that is
// absent or null keeps its empty default, so a document written before a family existed still
// loads.
DashboardSnapshot DashboardSnapshot::fromJson(const Json& document)
{
    DashboardSnapshot s;
    if (!document.is_object())
        wrongType("document", document);
    if (const Json* v = memberOf(document, "extensions")) {
        if (!v->is_array())
            wrongType("extensions", *v);
        // In the array families a row that is no object is passed over, whereas in the maps keyed
        // by id it counts as damage.
        for (const Json& row : *v) {
            if (row.is_object())
                s.extensions.append(ExtensionModel::fromMap(row));
        }
    }
    if (const Json* v = memberOf(document, "temps")) {
        if (!v->is_object())
            wrongType("temps", *v);
        for (auto it = v->begin(); it != v->end(); ++it) {
            if (!it->is_object())
                wrongType("temps", *it);
            s.temps.insert(QString::fromStdString(it.key()), tempReadingFromMap(*it));
        }
    }
    if (const Json* v = memberOf(document, "tempNames")) {
        if (!v->is_object())
            wrongType("tempNames", *v);
        // A name that cannot be read as text becomes empty and its id is kept; this is not damage.
        for (auto it = v->begin(); it != v->end(); ++it)
            s.tempNames.insert(QString::fromStdString(it.key()), model_json::textOf(*it).value_or(QString()));
    }
    if (const Json* v = memberOf(document, "irDevices")) {
        if (!v->is_array())
            wrongType("irDevices", *v);
        for (const Json& row : *v) {
            if (!row.is_object())
                continue;
            if (std::optional<IrDevice> d = irDeviceFromMap(row))
                s.irDevices.append(*d);
        }
    }
    if (const Json* v = memberOf(document, "detectors"))
        s.detectors = snapshotDevicesFromJson<DetectorState>(*v, "detectors");
    if (const Json* v = memberOf(document, "sensors"))
        s.sensors = snapshotDevicesFromJson<SensorState>(*v, "sensors");
    if (const Json* v = memberOf(document, "covers"))
        s.covers = snapshotDevicesFromJson<CoverDeviceState>(*v, "covers");
    if (const Json* v = memberOf(document, "voiceHubs"))
        s.voiceHubs = snapshotDevicesFromJson<VoiceHubState>(*v, "voiceHubs");
    if (const Json* v = memberOf(document, "cameras")) {
        if (!v->is_array())
            wrongType("cameras", *v);
        for (const Json& row : *v) {
            if (!row.is_object())
                continue;
            CameraItem c = CameraItem::fromMap(row);
            // A camera without an id is dropped, since nothing could match it to its fresh record
            // later.
            if (!c.id.isEmpty())
                s.cameras.append(std::move(c));
        }
    }
    if (const Json* v = memberOf(document, "userName"))
        s.userName = model_json::textOf(*v);
    if (const Json* v = memberOf(document, "pictureUrl"))
        s.pictureUrl = model_json::textOf(*v);
    return s;
}

// Both parameters are taken by value: the coroutine may still be suspended after the caller's own
// objects are gone. An empty user id writes nothing, so no entry arises that belongs to nobody.
QCoro::Task<> DashboardSnapshot::write(QString userId, DashboardSnapshot snapshot)
{
    if (userId.isEmpty())
        co_return;
    Json document = snapshot.toJson();
    // The cache is only a convenience, so a failed write is swallowed and the caller cannot tell
    // it from a success.
    co_await ignoreFailure(AppDataCache::instance().writeJson(cacheKey(userId), std::move(document)));
}

QCoro::Task<std::optional<DashboardSnapshot>> DashboardSnapshot::read(QString userId)
{
    if (userId.isEmpty())
        co_return std::nullopt;
    const QString key = cacheKey(userId);
    // The exception is carried out of the handler because C++ forbids co_await inside a catch
    // block, and removing the document below has to be awaited.
    std::exception_ptr failure;
    std::optional<DashboardSnapshot> snapshot;
    try {
        const std::optional<Json> document = co_await readDocument(key);
        if (document)
            snapshot = fromJson(*document);
    } catch (...) {
        failure = std::current_exception();
    }
    // Also the way out when nothing is stored: snapshot is then still none, and an empty cache is
    // not reported as an error.
    if (!failure)
        co_return snapshot;
    QString text = QStringLiteral("unreadable");
    bool damaged = false;
    try {
        // Thrown again only to sort it by type. The JSON library's exception derives from
        // std::exception, so its handler must come before the general one; otherwise damaged would
        // stay false and the document would remain.
        std::rethrow_exception(failure);
    } catch (const Json::exception& e) {
        text = QString::fromUtf8(e.what());
        damaged = true;
    } catch (const JsonTypeError& e) {
        text = QString::fromUtf8(e.what());
        damaged = true;
    } catch (const std::exception& e) {
        // Any other failure gives its text but leaves damaged false, so the stored document is
        // kept. Something thrown that is no std::exception keeps the text "unreadable".
        text = QString::fromUtf8(e.what());
    } catch (...) {
    }
    // Reported before the removal is awaited, so the original failure is passed on whatever
    // becomes of the remove, whose own failure is ignored.
    api_deps::reportError(text, failure, QStringLiteral("dashboard.snapshot"), {{QStringLiteral("userId"), userId}});
    // A damaged document would fail every later start the same way; a cache
    // that could not be opened is left for the next read.
    if (damaged)
        co_await ignoreFailure(AppDataCache::instance().remove(key));
    // After a failure the caller sees the same none as for an empty cache and goes on without a
    // snapshot.
    co_return std::nullopt;
}

}  // namespace casoru
