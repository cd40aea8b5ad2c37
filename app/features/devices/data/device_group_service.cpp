#include "app/features/devices/data/device_group_service.h"

#include <QSet>

#include <initializer_list>
#include <stdexcept>

#include "app/platform/preferences_store.h"
#include "app/shared/models/device_kinds.h"
#include "app/shared/models/device_models.h"
#include "app/shared/models/model_json.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/utils/url_builder.h"

namespace casoru {
namespace {

const Json* present(const Json& map, std::initializer_list<const char*> keys)
{
    if (!map.is_object())
        return nullptr;
    for (const char* key : keys) {
        const auto it = map.find(key);
        if (it != map.end() && !it->is_null())
            return &*it;
    }
    return nullptr;
}

[[noreturn]] void typeError(const char* key, const char* expected, const Json& value)
{
    throw JsonTypeError(std::string("device group \"") + key + "\": expected " + expected + ", got " +
                        value.type_name());
}

QString strictText(const Json& json, const char* pascal, const char* camel)
{
    const Json* v = present(json, {pascal, camel});
    if (!v)
        return {};
    if (!v->is_string())
        typeError(pascal, "a string", *v);
    return QString::fromStdString(v->get<std::string>());
}

QString defaultsKey(const QString& userId)
{
    return QString::fromLatin1(DeviceGroupService::kDefaultsCreatedKeyPrefix) + userId;
}

QCoro::Task<QString> signedInUser()
{
    const SessionRecord session = co_await AuthStorage::read();
    co_return session.userId.value_or(QString()).trimmed();
}

// The first key whose value is there and prints as a non-empty text.
QString field(const Json& row, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const auto it = row.find(key);
        if (it == row.end())
            continue;
        const QString text = model_json::textOf(*it).value_or(QString());
        if (!text.isEmpty())
            return text;
    }
    return {};
}

struct Gathered {
    QList<GroupDeviceOption> options;
    QSet<QString> seen;

    void add(const QString& id, const QString& name, const QString& kind, const QString& familyWord)
    {
        if (id.isEmpty() || seen.contains(id))
            return;
        seen.insert(id);
        const QString trimmed = name.trimmed();
        const QString label =
            !trimmed.isEmpty() ? trimmed : familyWord + QLatin1Char(' ') + (id.size() <= 6 ? id : id.right(6));
        options.append(GroupDeviceOption{id, label, kind});
    }
};

// The rows of a family listing under key or its capitalised form; a value
// there that is no list fails the family.
QList<Json> rowsUnder(const Json& data, const QString& key)
{
    const std::string lower = key.toStdString();
    const std::string upper = upperFirst(key).toStdString();
    const Json* list = present(data, {lower.c_str(), upper.c_str()});
    QList<Json> out;
    if (!list)
        return out;
    if (!list->is_array())
        throw JsonTypeError("expected a list under \"" + lower + "\"");
    for (const Json& row : *list) {
        if (row.is_object())
            out.append(row);
    }
    return out;
}

QCoro::Task<QList<Json>> familyRows(QString controller, QString listKey, QString userId)
{
    ApiRequestOptions o;
    o.query = {{QStringLiteral("userId"), userId}};
    const ApiResponse r =
        co_await ApiClient::request(QStringLiteral("/") + controller + QStringLiteral("/getByUserId"), o);
    co_return rowsUnder(r.dataOrEmpty(), listKey);
}

QCoro::Task<QList<Json>> hubRows(QString userId)
{
    ApiRequestOptions o;
    o.query = {{QStringLiteral("userId"), userId}};
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/Hub/getByUserId"), o);
    const Json data = r.dataOrEmpty();
    const Json* list = present(data, {"Hubs", "hubs"});
    QList<Json> out;
    if (!list)
        co_return out;
    if (!list->is_array())
        throw JsonTypeError("expected a list of hubs");
    for (const Json& row : *list) {
        if (row.is_object())
            out.append(row);
    }
    co_return out;
}

// Runs one family's request; its failure leaves the family out.
QCoro::Task<QList<Json>> guarded(QCoro::Task<QList<Json>> task)
{
    QList<Json> rows;
    try {
        rows = co_await task;
    } catch (...) {
        rows.clear();
    }
    co_return rows;
}

struct Family {
    const char* controller;
    const char* listKey;
    const char* nameKey;
    const char* word;
};

constexpr Family kLaterFamilies[] = {
    {"FlameDetector", "flameDetectors", "flameDetectorName", "Flame detector"},
    {"GasDetector", "gasDetectors", "gasDetectorName", "Gas detector"},
    {"SmokeDetector", "smokeDetectors", "smokeDetectorName", "Smoke detector"},
    {"Curtain", "curtains", "curtainName", "Curtain"},
    {"GarageDoor", "garageDoors", "garageDoorName", "Garage door"},
    {"Window", "windows", "windowName", "Window"},
    {"DoorRail", "doorRails", "doorRailName", "Door rail"},
    {"Blind", "blinds", "blindName", "Blind"},
};

}  // namespace

DeviceGroup DeviceGroup::fromJson(const Json& json)
{
    DeviceGroup g;
    g.id = strictText(json, "Id", "id");
    g.name = strictText(json, "Name", "name");
    g.icon = strictText(json, "Icon", "icon");
    g.color = strictText(json, "Color", "color");
    if (const Json* ids = present(json, {"DeviceIds", "deviceIds"})) {
        if (!ids->is_array())
            typeError("DeviceIds", "a list of strings", *ids);
        for (const Json& id : *ids) {
            if (!id.is_string())
                typeError("DeviceIds", "a list of strings", id);
            g.deviceIds << QString::fromStdString(id.get<std::string>());
        }
    }
    if (const Json* can = present(json, {"CanControl", "canControl"})) {
        if (!can->is_boolean())
            typeError("CanControl", "a boolean", *can);
        g.canControl = can->get<bool>();
    }
    return g;
}

Json DeviceGroup::toJson() const
{
    Json ids = Json::array();
    for (const QString& id : deviceIds)
        ids.push_back(id.toStdString());
    return Json{{"Name", name.toStdString()},
                {"Icon", icon.toStdString()},
                {"Color", color.toStdString()},
                {"DeviceIds", std::move(ids)}};
}

const QStringList& DeviceGroupService::defaultNames()
{
    static const QStringList names{QStringLiteral("Living Room"), QStringLiteral("Bedroom"), QStringLiteral("Kitchen"),
                                   QStringLiteral("Office"), QStringLiteral("Outdoor")};
    return names;
}

QString DeviceGroupService::groupPath(const QString& id)
{
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        return {};
    return QStringLiteral("/DeviceGroup/") + QString::fromLatin1(encodePathSegment(id));
}

QList<DeviceGroup> DeviceGroupService::readGroups(const Json& data)
{
    QList<DeviceGroup> out;
    const Json* list = present(data, {"value", "data", "Data"});
    if (!list)
        return out;
    if (!list->is_array())
        throw JsonTypeError(std::string("expected a list of device groups, got ") + list->type_name());
    for (const Json& row : *list) {
        if (row.is_object())
            out.append(DeviceGroup::fromJson(row));
    }
    return out;
}

QCoro::Task<QList<DeviceGroup>> DeviceGroupService::getAll()
{
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/DeviceGroup"));
    co_return readGroups(r.dataOrEmpty());
}

QCoro::Task<DeviceGroup> DeviceGroupService::create(QString name)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.body = Json{{"Name", name.toStdString()}, {"Icon", ""}, {"DeviceIds", Json::array()}};
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/DeviceGroup"), o);
    const Json data = r.dataOrEmpty();
    // A group that is no JSON object arrives wrapped as {"value": ...}.
    if (data.size() == 1 && data.contains("value")) {
        const Json& value = data["value"];
        co_return value.is_object() ? DeviceGroup::fromJson(value) : DeviceGroup::fromJson(Json::object());
    }
    co_return DeviceGroup::fromJson(data);
}

QCoro::Task<> DeviceGroupService::update(QString id, std::optional<QString> name, std::optional<QStringList> deviceIds)
{
    const QString path = groupPath(id);
    if (path.isEmpty())
        throw std::invalid_argument("invalid device group id");
    Json body = Json::object();
    if (name)
        body["Name"] = name->toStdString();
    if (deviceIds) {
        Json ids = Json::array();
        for (const QString& d : *deviceIds)
            ids.push_back(d.toStdString());
        body["DeviceIds"] = std::move(ids);
    }
    ApiRequestOptions o;
    o.method = QStringLiteral("PUT");
    o.body = std::move(body);
    co_await ApiClient::request(path, o);
}

QCoro::Task<> DeviceGroupService::assignDevice(QString groupId, QString deviceId)
{
    if (deviceId.isEmpty())
        co_return;
    const QList<DeviceGroup> groups = co_await getAll();
    const DeviceGroup* group = nullptr;
    for (const DeviceGroup& g : groups) {
        if (g.id == groupId) {
            group = &g;
            break;
        }
    }
    if (!group || group->deviceIds.contains(deviceId))
        co_return;
    QStringList ids = group->deviceIds;
    ids << deviceId;
    co_await update(groupId, std::nullopt, ids);
}

QCoro::Task<QList<DeviceGroup>> DeviceGroupService::ensureDefaults()
{
    const QString userId = co_await signedInUser();
    const QList<DeviceGroup> groups = co_await getAll();
    const QString key = defaultsKey(userId.isEmpty() ? QStringLiteral("anon") : userId);
    const bool claimed = PreferencesStore::instance().getBool(key).value_or(false);
    if (!groups.isEmpty()) {
        // The account has groups of its own: defaults are never needed again.
        if (!claimed)
            PreferencesStore::instance().setBool(key, true);
        co_return groups;
    }
    if (claimed)
        co_return groups;
    // Claimed before the first creation, so a load that overlaps this one
    // finds the mark and creates nothing.
    PreferencesStore::instance().setBool(key, true);
    int created = 0;
    for (const QString& name : defaultNames()) {
        bool ok = false;
        try {
            co_await create(name);
            ok = true;
        } catch (...) {
            ok = false;
        }
        if (ok)
            ++created;
    }
    if (created == 0)
        PreferencesStore::instance().remove(key);  // nothing was made: the next load tries again
    const QList<DeviceGroup> after = co_await getAll();
    co_return after;
}

QCoro::Task<> DeviceGroupService::remove(QString id)
{
    const QString path = groupPath(id);
    if (path.isEmpty())
        throw std::invalid_argument("invalid device group id");
    ApiRequestOptions o;
    o.method = QStringLiteral("DELETE");
    co_await ApiClient::request(path, o);
}

QCoro::Task<> DeviceGroupService::control(QString id, QString action)
{
    const QString path = groupPath(id);
    if (path.isEmpty())
        throw std::invalid_argument("invalid device group id");
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.body = Json{{"Action", action.toStdString()}};
    co_await ApiClient::request(path + QStringLiteral("/control"), o);
}

QCoro::Task<QList<GroupDeviceOption>> DeviceGroupService::availableDevices()
{
    const QString userId = co_await signedInUser();
    Gathered g;
    if (userId.isEmpty())
        co_return g.options;

    auto plugsTask = guarded(ApiClient::getExtensionsByUser(userId));
    const QList<Json> plugs = co_await plugsTask;
    for (const Json& row : plugs)
        g.add(field(row, {"deviceId", "Id", "DeviceId", "id"}), field(row, {"deviceName", "DeviceName"}),
              QStringLiteral("Extension"), QStringLiteral("Smart plug"));

    auto tempsTask = guarded(ApiClient::getTemperaturesByUser(userId));
    const QList<Json> temps = co_await tempsTask;
    for (const Json& row : temps)
        g.add(field(row, {"id", "Id", "deviceId"}),
              field(row, {"temperatureName", "TemperatureName", "deviceName", "DeviceName"}),
              QStringLiteral("Temperature"), QStringLiteral("Temperature"));

    auto hubsTask = guarded(hubRows(userId));
    const QList<Json> hubs = co_await hubsTask;
    for (const Json& row : hubs)
        g.add(field(row, {"deviceId", "Id", "id"}), field(row, {"deviceName", "DeviceName"}), QStringLiteral("Hub"),
              QStringLiteral("Controller"));

    for (const Family& f : kLaterFamilies) {
        auto task = guarded(familyRows(QString::fromLatin1(f.controller), QString::fromLatin1(f.listKey), userId));
        const QList<Json> rows = co_await task;
        for (const Json& row : rows)
            g.add(field(row, {"id", "Id", "deviceId"}), field(row, {f.nameKey, "deviceName", "DeviceName"}),
                  QString::fromLatin1(f.controller), QString::fromLatin1(f.word));
    }
    co_return g.options;
}

}  // namespace casoru
