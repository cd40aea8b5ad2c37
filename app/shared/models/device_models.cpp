/*
 * Converts loosely typed plug rows into ExtensionModel and SocketModel values and back into maps.
 * Reading takes the first non-null value among several key spellings and passes it to a text,
 * boolean or integer reader, with a default or an empty optional when nothing usable is found.
 * Writing uses the camelCase spelling that the readers try first, and leaves out absent optionals
 * so that they are read back as absent.
 */
#include "app/shared/models/device_models.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "app/shared/models/model_json.h"
#include "app/shared/utils/json_read.h"

namespace casoru {
namespace {

using jsonread::firstPresent;

// The first key of keys that the map holds with a non-null value.
QString textOr(const Json* value, const QString& fallback = {})
{
    // The fallback covers both a missing key and a JSON null, because textOf gives nothing for
    // null.
    if (!value)
        return fallback;
    return model_json::textOf(*value).value_or(fallback);
}

std::optional<QString> optionalText(const Json* value)
{
    return value ? model_json::textOf(*value) : std::nullopt;
}

Json textOrNull(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

}  // namespace

bool coerceBool(const Json& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number_integer())
        return value.get<qint64>() != 0;
    if (value.is_number_unsigned())
        return value.get<quint64>() != 0;
    // No truncation takes place, so 0.4 is true although it would be 0 as an integer.
    if (value.is_number_float())
        return value.get<double>() != 0.0;
    if (value.is_string()) {
        // " ON " becomes "on" and is true, while the text "2" is false even though the number 2 is
        // true.
        const QString t = QString::fromStdString(value.get<std::string>()).trimmed().toLower();
        return t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("on") ||
            t == QLatin1String("yes");
    }
    return false;
}

bool coerceBool(const Json* value)
{
    return value && coerceBool(*value);
}

SocketModel SocketModel::fromMap(const Json& map)
{
    SocketModel s;
    // The fallback is the four-letter text "null", not an empty id, so code testing for a missing
    // id must compare with that text.
    s.id = textOr(firstPresent(map, {"id", "socketId", "Id", "SocketId"}), QStringLiteral("null"));
    s.name = textOr(firstPresent(map, {"name", "Name"}));
    s.status = coerceBool(firstPresent(map, {"status", "Status"}));
    // An empty icon text stays present and differs from no icon at all when two sockets are
    // compared.
    s.icon = optionalText(firstPresent(map, {"icon", "Icon"}));
    return s;
}

Json SocketModel::toMap() const
{
    Json m = Json::object();
    m["id"] = id.toStdString();
    m["name"] = name.toStdString();
    m["status"] = status;
    // Written only when present, which keeps an absent icon distinct from an empty one after a
    // round trip.
    if (icon)
        m["icon"] = icon->toStdString();
    return m;
}

std::optional<int> ExtensionModel::coerceInt(const Json* value)
{
    if (!value)
        return std::nullopt;
    // Both int limits are exactly representable as double, so clamping in double loses nothing at
    // the edges.
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    if (value->is_number_integer() || value->is_number_unsigned() || value->is_number_float()) {
        const double d = value->get<double>();
        // NaN must be caught before the clamp, which would pass it on to an undefined cast.
        // Infinities give none too instead of saturating.
        if (!std::isfinite(d))
            return std::nullopt;
        // Out-of-range values saturate instead of overflowing the cast.
        return static_cast<int>(std::trunc(std::clamp(d, lo, hi)));
    }
    if (value->is_string()) {
        bool ok = false;
        // "3000000000" fits 64 bits and is then clamped to 2147483647, but a text too long for 64
        // bits fails to parse and gives none.
        const qlonglong n = QString::fromStdString(value->get<std::string>()).trimmed().toLongLong(&ok, 10);
        if (!ok)
            return std::nullopt;
        return static_cast<int>(std::clamp<qlonglong>(n, static_cast<qlonglong>(lo), static_cast<qlonglong>(hi)));
    }
    return std::nullopt;
}

std::optional<int> ExtensionModel::coerceHour(const Json* value)
{
    const std::optional<int> n = coerceInt(value);
    if (!n)
        return std::nullopt;
    // 30 becomes 23 and -4 becomes 0; none is passed on, so the caller can apply its own default.
    return std::clamp(*n, 0, 23);
}

ExtensionModel ExtensionModel::fromMap(const Json& map)
{
    ExtensionModel x;
    x.deviceId = textOr(firstPresent(map, {"deviceId", "id", "DeviceId", "Id"}));
    // Names tied to a device type are tried before the generic "Name" and "name", so a row holding
    // both shows the specific one.
    x.deviceName = textOr(firstPresent(map,
                                       {"deviceName",
                                        "DeviceName",
                                        "TemperatureName",
                                        "temperatureName",
                                        "CameraName",
                                        "cameraName",
                                        "flameDetectorName",
                                        "FlameDetectorName",
                                        "gasDetectorName",
                                        "GasDetectorName",
                                        "smokeDetectorName",
                                        "SmokeDetectorName",
                                        "curtainName",
                                        "CurtainName",
                                        "garageDoorName",
                                        "GarageDoorName",
                                        "windowName",
                                        "WindowName",
                                        "doorRailName",
                                        "DoorRailName",
                                        "blindName",
                                        "BlindName",
                                        "Name",
                                        "name"}));
    // A value that is no array leaves the list empty, and elements that are no objects are
    // skipped; the rest keep their order.
    if (const Json* sockets = firstPresent(map, {"sockets", "Sockets"}); sockets && sockets->is_array()) {
        for (const Json& s : *sockets) {
            if (s.is_object())
                x.sockets.append(SocketModel::fromMap(s));
        }
    }
    x.isActive = coerceBool(firstPresent(map, {"isActive", "IsActive"}));
    const Json* alive = firstPresent(map, {"isAlive", "IsAlive"});
    // isActive must be read before this, as it stands in when the row has no alive key. An
    // explicit false is kept even for an active plug.
    x.isAlive = alive ? coerceBool(*alive) : x.isActive;
    x.localIP = optionalText(firstPresent(map, {"localIP", "LocalIP"}));
    x.hubLocalIp = optionalText(firstPresent(map, {"hubLocalIp", "HubLocalIp"}));
    x.fingerprint = optionalText(firstPresent(map, {"fingerprint", "Fingerprint", "CertificateFingerprint"}));
    const Json* autoUpdate = firstPresent(map, {"autoUpdateEnabled", "AutoUpdateEnabled"});
    // Only a missing or null value means enabled; a present value that coerceBool can't read as
    // true turns updates off.
    x.autoUpdateEnabled = autoUpdate ? coerceBool(*autoUpdate) : true;
    // The default 2 applies to a missing or unreadable hour, whereas a readable one out of range
    // is clamped.
    x.autoUpdateHour = coerceHour(firstPresent(map, {"autoUpdateHour", "AutoUpdateHour"})).value_or(2);
    x.timeZoneOffsetMinutes = coerceInt(firstPresent(map, {"timeZoneOffsetMinutes", "TimeZoneOffsetMinutes"}));
    return x;
}

Json ExtensionModel::toMap() const
{
    Json m = Json::object();
    m["deviceId"] = deviceId.toStdString();
    m["deviceName"] = deviceName.toStdString();
    m["isActive"] = isActive;
    // Written even when it equals isActive, so reading the map back never needs the isActive
    // fallback.
    m["isAlive"] = isAlive;
    if (localIP)
        m["localIP"] = textOrNull(localIP);
    if (hubLocalIp)
        m["hubLocalIp"] = textOrNull(hubLocalIp);
    if (fingerprint)
        m["fingerprint"] = textOrNull(fingerprint);
    Json list = Json::array();
    for (const SocketModel& s : sockets)
        list.push_back(s.toMap());
    // A plug without sockets still gets an empty array here.
    m["sockets"] = std::move(list);
    m["autoUpdateEnabled"] = autoUpdateEnabled;
    m["autoUpdateHour"] = autoUpdateHour;
    if (timeZoneOffsetMinutes)
        m["timeZoneOffsetMinutes"] = *timeZoneOffsetMinutes;
    return m;
}

}  // namespace casoru
