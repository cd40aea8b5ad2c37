/*
 * Turns loosely typed JSON into camera records, and builds records for this computer's own devices
 * and for cameras known only by id. Each field goes through a small reader that takes the first
 * usable key and settles what a missing or odd value becomes, so fromMap itself is mostly a table
 * of key names. The readers keep absent apart from empty: a null text, or an empty optional, means
 * that no value came. The kind is settled first, because older names and missing kinds have to be
 * mapped to the ones the type tests know.
 */
#include "app/shared/models/camera_item.h"

#include <nlohmann/json.hpp>

#include <limits>

#include "app/shared/utils/json_read.h"

namespace casoru {

namespace {

using CameraJson = nlohmann::ordered_json;

// The entry's text form: text as it is, numbers and booleans as their text,
// anything else as its JSON text. Null when no key is present.
QString cameraText(const CameraJson& map, jsonread::Names names)
{
    const CameraJson* v = jsonread::firstPresent(map, names);
    if (!v)
        return {};
    // An empty JSON string must not come out as a null QString, since null is how callers
    // recognise a missing key.
    if (std::optional<QString> text = jsonread::asString(*v))
        return text->isNull() ? QStringLiteral("") : *text;
    return QString::fromStdString(v->dump());
}

std::optional<int> cameraIndex(const CameraJson& map)
{
    const CameraJson* v = jsonread::firstPresent(map, {"localIndex", "LocalIndex"});
    if (!v)
        return std::nullopt;
    qint64 value = 0;
    if (v->is_number_integer()) {
        // Checked while still unsigned: 18446744073709551615 read as a signed number would be -1
        // and would pass the range test below.
        if (v->is_number_unsigned() && v->get<quint64>() > quint64(std::numeric_limits<int>::max()))
            return std::nullopt;
        value = v->is_number_unsigned() ? qint64(v->get<quint64>()) : v->get<qint64>();
    } else {
        bool ok = false;
        // Text is accepted as well, so "2" gives 2, while "true" or an empty text gives no index.
        value = cameraText(map, {"localIndex", "LocalIndex"}).toLongLong(&ok, 10);
        if (!ok)
            return std::nullopt;
    }
    // Values too wide for int are refused, not cut down: "3000000000" is above 2147483647 and
    // gives no index.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

std::optional<QDateTime> cameraDate(const CameraJson& map, jsonread::Names names)
{
    const QString text = cameraText(map, names);
    // An empty date text counts as no date and never reaches the parser.
    if (text.isEmpty())
        return std::nullopt;
    return parseIsoTime(text);
}

bool cameraExactlyTrue(const CameraJson& map, jsonread::Names names)
{
    const CameraJson* v = jsonread::firstPresent(map, names);
    // The text "true" and the number 1 both give false. The first key present decides alone, so a
    // later spelling is not consulted.
    return v && v->is_boolean() && v->get<bool>();
}

}  // namespace

CameraItem CameraItem::fromMap(const CameraJson& map)
{
    CameraItem c;
    QString type = cameraText(map, {"cameraType", "CameraType", "type"}).toLower();
    // Lower-casing came first, so "Network" is caught too and becomes "ip", the word isIp() tests
    // for.
    if (type == QLatin1String("network"))
        type = QStringLiteral("ip");
    if (type.isEmpty()) {
        // The token's presence marks a hardware camera, whatever it holds.
        const bool hasToken = jsonread::firstPresent(map, {"DeviceToken", "deviceToken"}) != nullptr;
        type = hasToken ? QStringLiteral("iot") : QStringLiteral("ip");
    }
    c.cameraType = type;
    c.id = cameraText(map, {"cameraId", "CameraId", "Id", "id"});
    // Id and name are never null, unlike the optional texts below: a missing one becomes an empty
    // text.
    if (c.id.isNull())
        c.id = QStringLiteral("");
    c.name = cameraText(map, {"name", "Name"});
    if (c.name.isNull())
        c.name = QStringLiteral("");
    c.localDeviceId = cameraText(map, {"localDeviceId", "LocalDeviceId", "deviceId"});
    c.localLabel = cameraText(map, {"localLabel", "LocalLabel", "deviceLabel"});
    c.localIndex = cameraIndex(map);
    c.ip = cameraText(map, {"ip", "Ip"});
    c.username = cameraText(map, {"username", "Username"});
    c.streamType = cameraText(map, {"streamType", "StreamType"});
    c.wifiSSID = cameraText(map, {"wifiSSID", "WifiSSID"});
    c.localIP = cameraText(map, {"localIP", "LocalIP"});
    c.macAddress = cameraText(map, {"macAddress", "MacAddress"});
    c.frameworkVersion = cameraText(map, {"frameworkVersion", "FrameworkVersion"});
    c.localVendor = cameraText(map, {"localVendor", "LocalVendor"});
    c.localModel = cameraText(map, {"localModel", "LocalModel"});
    c.hostDeviceId = cameraText(map, {"hostDeviceId", "HostDeviceId"});
    c.hostDeviceName = cameraText(map, {"hostDeviceName", "HostDeviceName"});
    c.isActive = cameraExactlyTrue(map, {"isActive", "IsActive"});
    c.isAlive = cameraExactlyTrue(map, {"isAlive", "IsAlive"});
    c.streamUrl = cameraText(map, {"streamUrl", "StreamUrl"});
    c.streamToken = cameraText(map, {"streamToken", "StreamToken"});
    c.deviceToken = cameraText(map, {"deviceToken", "DeviceToken"});
    c.createdDate = cameraDate(map, {"createdDate", "CreatedDate"});
    c.modifiedDate = cameraDate(map, {"modifiedDate", "ModifiedDate"});
    return c;
}

CameraItem CameraItem::local(const QString& deviceId, const QString& label, int index, const QString& name,
                             const QString& model, const QString& vendor)
{
    CameraItem c;
    // The prefix marks the record as made here: device "cam0" gets the id "local_cam0", while
    // localDeviceId keeps the bare "cam0" for finding the device again.
    c.id = QStringLiteral("local_") + deviceId;
    c.name = name;
    c.cameraType = QStringLiteral("local");
    c.localDeviceId = deviceId;
    c.localLabel = label;
    c.localIndex = index;
    c.localModel = model;
    c.localVendor = vendor;
    return c;
}

CameraItem CameraItem::placeholder(const QString& id)
{
    CameraItem c;
    c.id = id;
    c.name = QStringLiteral("Unknown Camera");
    // The real kind is not known; "ip" is the same fallback that fromMap uses, so isIp() holds for
    // a placeholder.
    c.cameraType = QStringLiteral("ip");
    return c;
}

}  // namespace casoru
