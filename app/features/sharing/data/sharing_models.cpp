#include "app/features/sharing/data/sharing_models.h"

#include <initializer_list>

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

// The text form of a value: texts as they are, numbers and flags as
// written, anything else as its JSON.
QString sharingTextOf(const Json& v)
{
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_boolean())
        return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.is_number_unsigned())
        return QString::number(v.get<quint64>());
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    return QString::fromStdString(v.dump());
}

// The first of keys (spelt exactly) that holds a value, as text.
std::optional<QString> sharingFirstText(const Json& map, std::initializer_list<const char*> keys)
{
    if (!map.is_object())
        return std::nullopt;
    for (const char* key : keys) {
        const auto it = map.find(key);
        if (it != map.end() && !it->is_null())
            return sharingTextOf(*it);
    }
    return std::nullopt;
}

QString sharingTextOr(const Json& map, std::initializer_list<const char*> keys, const QString& fallback = {})
{
    return sharingFirstText(map, keys).value_or(fallback);
}

const Json* sharingFirstValue(const Json& map, std::initializer_list<const char*> keys)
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

// A list of ids, each element in its text form; nulls hold no id.
QStringList sharingIdList(const Json* list)
{
    QStringList out;
    if (!list || !list->is_array())
        return out;
    for (const Json& id : *list) {
        if (!id.is_null())
            out << sharingTextOf(id);
    }
    return out;
}

QString sharingOwnerOf(const Json& map)
{
    return sharingTextOr(map, {"userId", "UserId"});
}

const std::initializer_list<const char*> kSharingWrapperKeys = {"data", "Data", "value", "Value", "items", "Items"};

}  // namespace

DeviceSocket DeviceSocket::fromMap(const Json& map)
{
    return DeviceSocket{sharingTextOr(map, {"id", "Id", "socketId", "SocketId"}),
                        sharingTextOr(map, {"name", "Name", "socketName", "SocketName"})};
}

DeviceItem DeviceItem::extensionFromMap(const Json& map)
{
    DeviceItem d;
    d.deviceId = sharingTextOr(map, {"deviceId", "Id"});
    d.deviceName = sharingTextOr(map, {"deviceName", "DeviceName", "Id"});
    d.ownerUserId = sharingOwnerOf(map);
    d.type = QStringLiteral("extension");
    if (const Json* sockets = sharingFirstValue(map, {"sockets", "Sockets"}); sockets && sockets->is_array()) {
        for (const Json& s : *sockets) {
            if (s.is_object())
                d.sockets.append(DeviceSocket::fromMap(s));
        }
    }
    return d;
}

DeviceItem DeviceItem::temperatureFromMap(const Json& map)
{
    DeviceItem d;
    d.deviceId = sharingTextOr(map, {"id", "Id"});
    d.deviceName = sharingTextOr(map, {"temperatureName", "TemperatureName", "Id"});
    d.ownerUserId = sharingOwnerOf(map);
    d.type = QStringLiteral("temperature");
    return d;
}

DeviceItem DeviceItem::hubFromMap(const Json& map)
{
    DeviceItem d;
    d.deviceId = sharingTextOr(map, {"id", "Id"});
    d.deviceName = sharingTextOr(map, {"deviceName", "DeviceName", "Id"}, QStringLiteral("Hub"));
    d.ownerUserId = sharingOwnerOf(map);
    d.type = QStringLiteral("hub");
    return d;
}

DeviceItem DeviceItem::irFromMap(const Json& map)
{
    DeviceItem d;
    d.deviceId = sharingTextOr(map, {"id", "Id"});
    d.deviceName = sharingTextOr(map, {"label", "Label"}, QStringLiteral("IR Device"));
    d.ownerUserId = sharingOwnerOf(map);
    d.type = QStringLiteral("ir");
    d.controllerId = sharingTextOr(map, {"controllerId", "ControllerId"});
    return d;
}

DeviceItem DeviceItem::detectorFromMap(const Json& map, const QString& type, const char* nameKey)
{
    DeviceItem d;
    d.deviceId = sharingTextOr(map, {"id", "Id"});
    d.deviceName = sharingTextOr(map, {nameKey, "deviceName", "DeviceName", "Id", "id"});
    d.ownerUserId = sharingOwnerOf(map);
    d.type = type;
    return d;
}

DeviceItem DeviceItem::cameraFromMap(const Json& map)
{
    DeviceItem d;
    d.deviceId = sharingTextOr(map, {"cameraId", "CameraId", "Id", "id"});
    d.deviceName = sharingTextOr(map, {"name", "Name", "deviceName", "DeviceName"});
    if (d.deviceName.isEmpty())
        d.deviceName = d.deviceId;
    d.ownerUserId = sharingTextOr(map, {"ownerUserId", "OwnerUserId", "userId", "UserId"});
    d.type = QStringLiteral("camera");
    QString kind = sharingTextOr(map, {"cameraType", "CameraType", "type"}).toLower();
    if (kind == QLatin1String("network"))
        kind = QStringLiteral("ip");
    if (kind.isEmpty() && !sharingTextOr(map, {"DeviceToken", "deviceToken"}).isEmpty())
        kind = QStringLiteral("iot");
    if (!kind.isEmpty())
        d.cameraType = kind;
    return d;
}

DeviceItem DeviceItem::socketFromExtension(const DeviceItem& extension, const DeviceSocket& socket)
{
    DeviceItem d;
    d.deviceId = socket.id;
    d.deviceName = extension.deviceName + QStringLiteral(" - ") + (socket.name.isEmpty() ? socket.id : socket.name);
    d.ownerUserId = extension.ownerUserId;
    d.type = QStringLiteral("socket");
    return d;
}

DeviceItem DeviceItem::copyWithOwner(const QString& owner) const
{
    DeviceItem d = *this;
    d.ownerUserId = owner;
    return d;
}

DeviceItem DeviceItem::copyWithSockets(QList<DeviceSocket> list) const
{
    DeviceItem d = *this;
    d.sockets = std::move(list);
    return d;
}

Json DeviceItem::toCacheMap() const
{
    Json sockets = Json::array();
    for (const DeviceSocket& s : this->sockets)
        sockets.push_back(Json{{"id", s.id.toStdString()}, {"name", s.name.toStdString()}});
    return Json{{"deviceId", deviceId.toStdString()},
                {"deviceName", deviceName.toStdString()},
                {"ownerUserId", ownerUserId.toStdString()},
                {"type", type.toStdString()},
                {"controllerId", controllerId ? Json(controllerId->toStdString()) : Json(nullptr)},
                {"cameraType", cameraType ? Json(cameraType->toStdString()) : Json(nullptr)},
                {"sockets", std::move(sockets)}};
}

DeviceItem DeviceItem::fromCacheMap(const Json& map)
{
    DeviceItem d;
    d.deviceId = sharingTextOr(map, {"deviceId"});
    d.deviceName = sharingTextOr(map, {"deviceName"});
    d.ownerUserId = sharingTextOr(map, {"ownerUserId"});
    d.type = sharingTextOr(map, {"type"});
    d.controllerId = sharingFirstText(map, {"controllerId"});
    d.cameraType = sharingFirstText(map, {"cameraType"});
    if (const Json* sockets = sharingFirstValue(map, {"sockets"}); sockets && sockets->is_array()) {
        for (const Json& s : *sockets) {
            if (s.is_object())
                d.sockets.append(DeviceSocket{sharingTextOr(s, {"id"}), sharingTextOr(s, {"name"})});
        }
    }
    return d;
}

SharedPerson SharedPerson::fromMap(const Json& map)
{
    SharedPerson p;
    p.sharedUserId = sharingTextOr(map, {"sharedUserId"});
    p.sharedEmail = sharingTextOr(map, {"sharedEmail"});
    p.deviceIds = sharingIdList(sharingFirstValue(map, {"deviceIds"}));
    if (const Json* groups = sharingFirstValue(map, {"groups"}); groups && groups->is_array()) {
        for (const Json& g : *groups) {
            if (g.is_object())
                p.groups.append(SharedPersonGroup{sharingTextOr(g, {"groupName"}),
                                                  sharingIdList(sharingFirstValue(g, {"deviceIds"}))});
        }
    }
    if (const Json* devices = sharingFirstValue(map, {"devices", "Devices"}); devices && devices->is_array()) {
        for (const Json& d : *devices) {
            if (!d.is_object())
                continue;
            const QString id = sharingTextOr(d, {"deviceId", "DeviceId"});
            if (id.isEmpty())
                continue;
            const QString level = sharingTextOr(d, {"accessLevel", "AccessLevel"}, QStringLiteral("control")).toLower();
            p.deviceAccess.insert(id,
                                  SharedDeviceAccess{level == QLatin1String("view") ? QStringLiteral("view")
                                                                                    : QStringLiteral("control")});
        }
    }
    return p;
}

SharedPerson SharedPerson::copyWith(QStringList ids) const
{
    SharedPerson p = *this;
    p.deviceIds = std::move(ids);
    return p;
}

QString SharedPerson::key() const
{
    return sharedUserId.isEmpty() ? sharedEmail.trimmed().toLower() : sharedUserId;
}

Json SharedPerson::toCacheMap() const
{
    const auto ids = [](const QStringList& list) {
        Json out = Json::array();
        for (const QString& id : list)
            out.push_back(id.toStdString());
        return out;
    };
    Json groupList = Json::array();
    for (const SharedPersonGroup& g : groups)
        groupList.push_back(Json{{"groupName", g.groupName.toStdString()}, {"deviceIds", ids(g.deviceIds)}});
    return Json{{"sharedUserId", sharedUserId.toStdString()},
                {"sharedEmail", sharedEmail.toStdString()},
                {"deviceIds", ids(deviceIds)},
                {"groups", std::move(groupList)}};
}

Json sharingPayloadToList(const Json& payload, bool* malformed)
{
    if (malformed)
        *malformed = false;
    if (payload.is_array())
        return payload;
    const Json* wrapped = sharingFirstValue(payload, kSharingWrapperKeys);
    if (wrapped && wrapped->is_array())
        return *wrapped;
    if (malformed)
        *malformed = wrapped != nullptr;
    return Json::array();
}

Json sharingCameraPayloadToList(const Json& payload, bool* malformed)
{
    if (malformed)
        *malformed = false;
    if (!payload.is_object())
        return Json::array();
    const Json* cameras = sharingFirstValue(payload, {"cameras", "Cameras"});
    if (cameras && cameras->is_array())
        return *cameras;
    const Json* wrapped = sharingFirstValue(payload, kSharingWrapperKeys);
    if (wrapped && wrapped->is_array())
        return *wrapped;
    const Json* inner = wrapped && wrapped->is_object() ? sharingFirstValue(*wrapped, {"cameras", "Cameras"}) : nullptr;
    if (inner && inner->is_array())
        return *inner;
    if (malformed)
        *malformed = cameras != nullptr || inner != nullptr || (wrapped && !wrapped->is_object());
    return Json::array();
}

}  // namespace casoru
