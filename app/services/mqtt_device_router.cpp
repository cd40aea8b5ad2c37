/*
 * Takes one broker message apart by its topic and payload and calls the matching callbacks of the
 * handler sets still listening. The topic gives the device id and a lower-cased kind, the payload
 * is reduced to a JSON object, and a chain of tests on the kind picks the callback. Detector and
 * cover readings also record their key in the caller's kind memory, and the bare online messages
 * read it back to name the family. Small tolerant readers pull text, flags and numbers out of the
 * object, so devices may spell or type a field differently.
 */
#include "app/services/mqtt_device_router.h"

#include <QStringList>

#include <array>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/debug_print.h"
#include "app/core/json_depth.h"

namespace casoru {

namespace {

using Json = nlohmann::ordered_json;

// The prefix is matched against a lower-cased kind; the key is the camel-case name handed to the
// callbacks.
struct Prefix {
    const char* prefix;
    const char* key;
};

// Tested in this order, so the longer names come before the shorter ones
// they begin with ("probethermometer" before "probetemp", "garagedoor"
// before "garage"). Bare "hub" never gets here: it is a temperature kind.
constexpr std::array<Prefix, 30> kDetectorPrefixes{{
    {"flame", "flame"},
    {"gas", "gas"},
    {"smoke", "smoke"},
    {"irrigation", "irrigation"},
    {"waterflow", "waterFlow"},
    {"wallswitch", "wallSwitch"},
    {"probethermometer", "probeThermometer"},
    {"probetemp", "probeThermometer"},
    {"scenebutton", "sceneButton"},
    {"dimmer", "dimmer"},
    {"airquality", "airQuality"},
    {"gardentap", "gardenTap"},
    {"dinrelay", "dinRelay"},
    {"presence", "presenceSensor"},
    {"smartbulb", "smartBulb"},
    {"einkdisplay", "einkDisplay"},
    {"gpstracker", "gpsTracker"},
    {"carcontroller", "carController"},
    {"plantwatering", "plantWatering"},
    {"agriweather", "agriWeather"},
    {"soilprobe", "soilProbe"},
    {"multizoneirrig", "multiZoneIrrigation"},
    {"greenhouse", "greenhouseClimate"},
    {"watertank", "waterTankLevel"},
    {"frostalarm", "frostAlarm"},
    {"fertigation", "fertigation"},
    {"loragateway", "loraGateway"},
    {"silomonitor", "siloMonitor"},
    {"livestockcollar", "livestockCollar"},
    {"hub", "hub"},
}};

// Two prefixes may share one key: "garagedoor" and "garage" both give "garageDoor".
constexpr std::array<Prefix, 6> kCoverPrefixes{{
    {"curtain", "curtain"},
    {"garagedoor", "garageDoor"},
    {"garage", "garageDoor"},
    {"window", "window"},
    {"doorrail", "doorRail"},
    {"blind", "blind"},
}};

// The first matching entry wins and the rest of the kind is ignored, so "smoke/2" gives "smoke".
// The comparison is case-sensitive, so the kind must already be lower case.
template <std::size_t N>
QString keyFor(const std::array<Prefix, N>& table, const QString& kind)
{
    for (const Prefix& p : table) {
        if (kind.startsWith(QLatin1String(p.prefix)))
            return QString::fromLatin1(p.key);
    }
    return {};
}

// Only three of the keys in the detector table count here. A device remembered as "waterFlow", for
// example, is not named to onDetectorAlive.
bool isDetectorKey(const QString& key)
{
    return key == QLatin1String("flame") || key == QLatin1String("gas") || key == QLatin1String("smoke");
}

bool isCoverKey(const QString& key)
{
    for (const char* k : {"curtain", "garageDoor", "window", "doorRail", "blind"}) {
        if (key == QLatin1String(k))
            return true;
    }
    return false;
}

// The object a payload carries: itself, the first element of an array, or
// that element's JSON text decoded once more. Anything else is no object.
Json dataMapOf(const QString& trimmed)
{
    // A bare word such as "online" stops here and is never parsed; the caller compares the text
    // itself.
    if (!trimmed.startsWith(QLatin1Char('{')) && !trimmed.startsWith(QLatin1Char('[')))
        return Json::object();
    bool tooDeep = false;
    Json v = parseJsonBounded(trimmed.toStdString(), nullptr, &tooDeep);
    if (tooDeep)
        debugPrint(QStringLiteral("[MQTT] refused a payload: ") + jsonTooDeepError());
    if (v.is_array()) {
        if (v.empty())
            return Json::object();
        // A copy, because v is overwritten below and would otherwise destroy the element it is
        // being assigned from.
        Json first = v.front();
        if (first.is_string())
            first = parseJsonBounded(first.get<std::string>());
        v = std::move(first);
    }
    // Callers can therefore take empty() to mean that the payload held no usable fields.
    return v.is_object() ? v : Json::object();
}

// The first key present in the map (exactly as spelt).
const Json* mqttFirstPresent(const Json& data, std::initializer_list<std::string_view> keys)
{
    // Presence decides, not usability: a key holding null still wins over a later one. The pointer
    // refers into data and is valid only as long as data is.
    for (std::string_view key : keys) {
        auto it = data.find(key);
        if (it != data.end())
            return &*it;
    }
    return nullptr;
}

// Lets an id arrive as text or as a number: 12 and "12" both give "12". Null, arrays and objects
// give an empty string.
QString textReader(const Json& data, std::initializer_list<std::string_view> keys)
{
    const Json* v = mqttFirstPresent(data, keys);
    if (!v || v->is_null())
        return {};
    if (v->is_string())
        return QString::fromStdString(v->get<std::string>());
    if (v->is_number_integer())
        return QString::number(v->get<qint64>());
    if (v->is_number())
        return QString::fromStdString(v->dump());
    if (v->is_boolean())
        return v->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// A missing flag reads the same as false. Only a JSON true, "true" or "True" count as set; the
// number 1 does not.
bool flagReader(const Json& data, std::string_view first, std::string_view second)
{
    const Json* v = mqttFirstPresent(data, {first, second});
    if (!v)
        return false;
    if (v->is_boolean())
        return v->get<bool>();
    if (v->is_string()) {
        const std::string& s = v->get_ref<const std::string&>();
        return s == "true" || s == "True";
    }
    return false;
}

// Keeps "not reported" (nullopt) apart from a real 0. Numeric text is accepted, so " 21.5 " gives
// 21.5.
std::optional<double> realReader(const Json& data, std::string_view first, std::string_view second)
{
    const Json* v = mqttFirstPresent(data, {first, second});
    if (!v)
        return std::nullopt;
    if (v->is_number())
        return v->get<double>();
    if (v->is_string()) {
        bool ok = false;
        const double d = QString::fromStdString(v->get<std::string>()).trimmed().toDouble(&ok);
        if (ok)
            return d;
    }
    return std::nullopt;
}

// The sets that still have a listener, copied so that a callback that
// registers or replaces a set cannot pull the ground from under the loop.
std::vector<MqttDeviceHandlers> listeners(const MqttHandlerSets& sets)
{
    std::vector<MqttDeviceHandlers> out;
    out.reserve(sets.size());
    for (const auto& [key, set] : sets) {
        // Taken at the moment of the copy; notify() tests alive() again, so a set whose context
        // dies during the loop is skipped too.
        if (set.alive())
            out.push_back(set);
    }
    return out;
}

// An online message does not say what the device is, so each kind of alive callback hears it. The
// remembered key fills at most one of the two family names: "garageDoor" gives an empty detector
// and the cover "garageDoor", an unknown device gives two empty names.
void fanOutAlive(const MqttKindMemory& memory, const MqttHandlerSets& sets, const QString& deviceId, bool status)
{
    const QString remembered = memory.value(deviceId);
    const QString detector = isDetectorKey(remembered) ? remembered : QString();
    const QString cover = isCoverKey(remembered) ? remembered : QString();
    for (const MqttDeviceHandlers& set : listeners(sets)) {
        set.notify(set.onAlive, deviceId, status);
        set.notify(set.callbacks.onTemperatureAlive, deviceId, status);
        set.notify(set.callbacks.onVoiceHubAlive, deviceId, status);
        set.notify(set.callbacks.onDetectorAlive, detector, deviceId, status);
        set.notify(set.callbacks.onCoverAlive, cover, deviceId, status);
    }
}

}  // namespace

QString mqttDetectorKey(const QString& kind)
{
    return keyFor(kDetectorPrefixes, kind);
}

QString mqttCoverKey(const QString& kind)
{
    return keyFor(kCoverPrefixes, kind);
}

void routeMqttDeviceMessage(MqttKindMemory& kindMemory, const MqttHandlerSets& handlerSets, const QString& payload,
                            const QString& topic, const QString& userId)
{
    // Without this, an empty id would match the empty segment of a topic such as
    // "casoru/u//device/d1/smoke".
    if (userId.isEmpty())
        return;
    const QStringList segments = topic.split(QLatin1Char('/'));
    // Six is the shortest topic that has both a device id and a kind; the size test comes first
    // because the indexes after it rely on it.
    if (segments.size() < 6 || segments[0] != QLatin1String("casoru") || segments[1] != QLatin1String("u") ||
        segments[2] != userId || segments[3] != QLatin1String("device"))
        return;
    const QString deviceId = segments[4];
    // What follows the device id is joined again, so ".../d1/Smoke/Alarm" has the kind
    // "smoke/alarm".
    const QString kind = segments.mid(5).join(QLatin1Char('/')).toLower();
    if (deviceId.isEmpty() || kind.isEmpty())
        return;

    const QString text = payload.trimmed();
    const Json data = dataMapOf(text);

    // Offline unless the payload says otherwise: the bare word "online", a "status" of "online",
    // or a JSON true under either spelling.
    if (kind == QLatin1String("status")) {
        bool online = text == QLatin1String("online");
        if (auto it = data.find("status"); it != data.end() && it->is_string() && it->get<std::string>() == "online")
            online = true;
        // Both spellings are looked at separately, so a "status" that is not true does not hide a
        // "Status" that is.
        for (const char* key : {"status", "Status"}) {
            auto it = data.find(key);
            if (it != data.end() && it->is_boolean() && it->get<bool>())
                online = true;
        }
        fanOutAlive(kindMemory, handlerSets, deviceId, online);
        return;
    }
    if (kind == QLatin1String("alive")) {
        fanOutAlive(kindMemory, handlerSets, deviceId, flagReader(data, "status", "Status"));
        return;
    }
    // An exact match, unlike the prefix kinds below. A message without a socket id is dropped,
    // while a missing status is passed on as off.
    if (kind == QLatin1String("socketstate")) {
        const QString socketId = textReader(data, {"socketId", "SocketId", "id"});
        if (socketId.isEmpty())
            return;
        const bool status = flagReader(data, "status", "Status");
        for (const MqttDeviceHandlers& set : listeners(handlerSets))
            set.notify(set.onSocket, deviceId, socketId, status);
        return;
    }
    // Has to come before the detector table, whose "hub" entry would otherwise take the bare "hub"
    // as well.
    if (kind.startsWith(QLatin1String("temperature")) || kind == QLatin1String("hub")) {
        const std::optional<double> temperature = realReader(data, "temperatureC", "temperature");
        const std::optional<double> humidity = realReader(data, "humidityPercent", "humidity");
        // One of the two values is enough; the other is passed on as nullopt.
        if (!temperature && !humidity)
            return;
        for (const MqttDeviceHandlers& set : listeners(handlerSets))
            set.notify(set.callbacks.onTemperature, deviceId, temperature, humidity);
        return;
    }
    if (const QString key = mqttDetectorKey(kind); !key.isEmpty()) {
        if (data.empty())
            return;
        // The latest reading replaces the earlier key. An empty payload has returned by now and
        // leaves the memory as it was.
        kindMemory.insert(deviceId, key);
        for (const MqttDeviceHandlers& set : listeners(handlerSets))
            set.notify(set.callbacks.onDetectorReading, key, deviceId, data);
        return;
    }
    if (const QString key = mqttCoverKey(kind); !key.isEmpty()) {
        if (data.empty())
            return;
        kindMemory.insert(deviceId, key);
        for (const MqttDeviceHandlers& set : listeners(handlerSets))
            set.notify(set.callbacks.onCoverReading, key, deviceId, data);
        return;
    }
    // Not recorded in the kind memory; onVoiceHubAlive gets no family name and so needs none.
    if (kind.startsWith(QLatin1String("voice"))) {
        if (data.empty())
            return;
        for (const MqttDeviceHandlers& set : listeners(handlerSets))
            set.notify(set.callbacks.onVoiceHub, deviceId, data);
        return;
    }
    // Cameras, infrared learning and acknowledgements, usage readings and
    // command acknowledgements travel here too; their listeners use the hubs.
}

}  // namespace casoru
