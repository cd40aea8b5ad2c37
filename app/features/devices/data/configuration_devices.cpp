#include "app/features/devices/data/configuration_devices.h"

#include <QSet>

#include "app/features/auth/data/session_api.h"
#include "app/shared/services/api_client.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

struct Kind {
    const char* rest;
    const char* listKey;
    const char* nameKey;
    const char* label;
};

constexpr Kind kKinds[] = {
    {"FlameDetector", "flameDetectors", "flameDetectorName", "Flame Detector"},
    {"GasDetector", "gasDetectors", "gasDetectorName", "Gas Detector"},
    {"SmokeDetector", "smokeDetectors", "smokeDetectorName", "Smoke Detector"},
    {"Curtain", "curtains", "curtainName", "Curtain"},
    {"GarageDoor", "garageDoors", "garageDoorName", "Garage Door"},
    {"Window", "windows", "windowName", "Window"},
    {"DoorRail", "doorRails", "doorRailName", "Door Rail"},
    {"Blind", "blinds", "blindName", "Blind"},
};

// A value as text; a missing or null value is "".
QString text(const Json& row, const char* key)
{
    if (!row.is_object())
        return {};
    const auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

// The first of the keys whose text is not empty.
QString configurationDevicesFirstText(const Json& row, std::initializer_list<const char*> keys)
{
    for (const char* k : keys) {
        const QString t = text(row, k);
        if (!t.isEmpty())
            return t;
    }
    return {};
}

bool activeOf(const Json& row)
{
    for (const char* k : {"isActive", "IsActive", "IsAlive"}) {
        const auto it = row.find(k);
        if (it != row.end())
            return it->is_boolean() && it->get<bool>();
    }
    return false;
}

ConfigurationDevice common(const Json& row, const QString& type)
{
    ConfigurationDevice d;
    d.deviceType = type;
    d.active = activeOf(row);
    d.localIP = configurationDevicesFirstText(row, {"localIP", "LocalIP"});
    d.ownerId = configurationDevicesFirstText(row, {"userId", "UserId"});
    return d;
}

// The rows of the answer's data under the first key that holds a list.
QList<Json> listUnder(const ApiResponse& r, std::initializer_list<std::string> keys)
{
    QList<Json> rows;
    const Json data = r.dataOrEmpty();
    for (const std::string& k : keys) {
        const auto it = data.find(k);
        if (it == data.end() || !it->is_array())
            continue;
        for (const Json& row : *it) {
            if (row.is_object())
                rows.append(row);
        }
        break;
    }
    return rows;
}

QCoro::Task<ApiResponse> getByUser(QString path, QString userId)
{
    ApiRequestOptions o;
    o.query = {{QStringLiteral("userId"), userId}};
    co_return co_await ApiClient::request(std::move(path), o);
}

std::string capitalisedKey(const char* key)
{
    std::string s(key);
    if (!s.empty())
        s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

}  // namespace

QString ConfigurationDevices::fallbackName(const QString& label, const QString& id)
{
    if (id.isEmpty())
        return label;
    return label + QLatin1Char(' ') + (id.size() < 7 ? id : id.right(6));
}

ConfigurationDevice ConfigurationDevices::plugFromMap(const Json& row)
{
    ConfigurationDevice d = common(row, QStringLiteral("Extension"));
    d.deviceId = configurationDevicesFirstText(row, {"deviceId", "Id"});
    d.deviceName = configurationDevicesFirstText(row, {"deviceName", "DeviceName"});
    if (d.deviceName.isEmpty())
        d.deviceName = fallbackName(QStringLiteral("Extension"), d.deviceId);
    bool ok = false;
    const int count = configurationDevicesFirstText(row, {"socketCount", "SocketCount"}).toInt(&ok);
    if (ok)
        d.socketCount = count;
    return d;
}

QCoro::Task<QList<ConfigurationDevice>> ConfigurationDevices::load(QString userId)
{
    QList<ConfigurationDevice> plugs;
    const QList<Json> plugRows = co_await ApiClient::getExtensionsByUser(userId);
    for (const Json& row : plugRows) {
        ConfigurationDevice d = plugFromMap(row);
        if (d.active)
            plugs.append(std::move(d));
    }

    QList<ConfigurationDevice> temps;
    try {
        const ApiResponse r = co_await getByUser(QStringLiteral("/Temperature/getByUserId"), userId);
        for (const Json& row : listUnder(r, {"Temperatures", "temperatures"})) {
            ConfigurationDevice d = common(row, QStringLiteral("Temperature"));
            d.deviceId = configurationDevicesFirstText(row, {"id", "Id", "deviceId"});
            d.deviceName =
                configurationDevicesFirstText(row, {"temperatureName", "TemperatureName", "deviceName", "DeviceName"});
            if (d.deviceName.isEmpty())
                d.deviceName = fallbackName(QStringLiteral("Temperature"), d.deviceId);
            if (d.active)
                temps.append(std::move(d));
        }
    } catch (...) {
    }

    QList<ConfigurationDevice> hubs;
    try {
        const ApiResponse r = co_await getByUser(QStringLiteral("/Hub/getByUserId"), userId);
        for (const Json& row : listUnder(r, {"Hubs", "hubs"})) {
            ConfigurationDevice d = common(row, QStringLiteral("Hub"));
            d.deviceId = configurationDevicesFirstText(row, {"deviceId", "Id"});
            d.deviceName = configurationDevicesFirstText(row, {"deviceName", "DeviceName"});
            if (d.deviceName.isEmpty())
                d.deviceName = fallbackName(QStringLiteral("Hub"), d.deviceId);
            d.active = true;
            hubs.append(std::move(d));
        }
    } catch (...) {
    }

    QList<ConfigurationDevice> kinds;
    for (const Kind& k : kKinds) {
        try {
            const ApiResponse r =
                co_await getByUser(QStringLiteral("/%1/getByUserId").arg(QLatin1String(k.rest)), userId);
            for (const Json& row : listUnder(r, {std::string(k.listKey), capitalisedKey(k.listKey)})) {
                ConfigurationDevice d = common(row, QString::fromLatin1(k.rest));
                d.deviceId = configurationDevicesFirstText(row, {"id", "Id", "deviceId"});
                if (d.deviceId.isEmpty())
                    continue;
                d.deviceName = configurationDevicesFirstText(row, {k.nameKey, "deviceName", "DeviceName"});
                if (d.deviceName.isEmpty())
                    d.deviceName = fallbackName(QString::fromLatin1(k.label), d.deviceId);
                kinds.append(std::move(d));
            }
        } catch (...) {
        }
    }

    QSet<QString> seen;
    for (const QList<ConfigurationDevice>* part : {&plugs, &temps, &hubs, &kinds}) {
        for (const ConfigurationDevice& d : *part)
            seen.insert(d.deviceId);
    }
    QList<ConfigurationDevice> accountHubs;
    try {
        const QList<UserDevice> more = co_await SessionApi::hubsByUser(userId);
        for (const UserDevice& h : more) {
            if (h.deviceId.isEmpty() || seen.contains(h.deviceId))
                continue;
            seen.insert(h.deviceId);
            ConfigurationDevice d;
            d.deviceId = h.deviceId;
            d.deviceType = QStringLiteral("Hub");
            d.deviceName = h.deviceName.isEmpty() ? fallbackName(QStringLiteral("Hub"), h.deviceId) : h.deviceName;
            d.active = h.isOnline;
            d.ownerId = userId;
            accountHubs.append(std::move(d));
        }
    } catch (...) {
    }

    QList<ConfigurationDevice> all;
    all << plugs << temps << hubs << kinds << accountHubs;
    co_return all;
}

QHash<QString, QString> ConfigurationDevices::readOwners(const std::optional<Json>& data)
{
    QHash<QString, QString> owners;
    if (!data || !data->is_object())
        return owners;
    const Json* list = nullptr;
    for (const char* k : {"value", "data", "Data", "items"}) {
        const auto it = data->find(k);
        if (it != data->end()) {
            list = &*it;
            break;
        }
    }
    if (!list || !list->is_array())
        return owners;
    for (const Json& o : *list) {
        const QString id = text(o, "userId");
        if (!id.isEmpty())
            owners.insert(id, text(o, "email"));
    }
    return owners;
}

QCoro::Task<std::optional<QHash<QString, QString>>> ConfigurationDevices::owners()
{
    try {
        const ApiResponse r = co_await ApiClient::request(QStringLiteral("/Sharing/owners"));
        co_return readOwners(r.data);
    } catch (...) {
        co_return std::nullopt;
    }
}

}  // namespace casoru
