/*
 * Turns cover, detector and sensor kinds into the names used in endpoints and JSON keys, and reads
 * device state out of loosely shaped maps. The REST name is the root: the key builders in the
 * header lower its first letter and add a suffix, so changing one REST name changes the keys built
 * from it too. The state readers try several spellings of a key in order, then judge the value
 * found as a flag or a percentage. readState falls back on those readers when the map carries no
 * state text.
 */
#include "app/shared/models/device_kinds.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "app/shared/models/model_json.h"
#include "app/shared/utils/json_read.h"
#include "app/shared/utils/number_format.h"

namespace casoru {
namespace {

// Indexed by the integer value of SensorKind, so the order here must follow the enum exactly; a
// kind inserted in the enum alone would shift the names after it. kSensorKindCount has to grow
// along with both.
constexpr const char* kSensorRestNames[kSensorKindCount] = {"Hub",
                                                            "Irrigation",
                                                            "WaterFlow",
                                                            "WallSwitch",
                                                            "ProbeThermometer",
                                                            "SceneButton",
                                                            "Dimmer",
                                                            "AirQuality",
                                                            "GardenTap",
                                                            "DinRelay",
                                                            "PresenceSensor",
                                                            "SmartBulb",
                                                            "EinkDisplay",
                                                            "GpsTracker",
                                                            "CarController",
                                                            "PlantWatering",
                                                            "AgriWeather",
                                                            "SoilProbe",
                                                            "MultiZoneIrrigation",
                                                            "GreenhouseClimate",
                                                            "WaterTankLevel",
                                                            "FrostAlarm",
                                                            "Fertigation",
                                                            "LoraGateway",
                                                            "SiloMonitor",
                                                            "LivestockCollar"};

bool truth(const Json* value)
{
    // A missing key counts as false. A number goes through its text form, so 1 becomes "1" and is
    // false as well.
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    return model_json::textOf(*value).value_or(QString()).toLower() == QLatin1String("true");
}

bool truthOf(const Json& state, jsonread::Names keys)
{
    // The first key found decides alone: with "moving" false and "lastMoving" true the answer is
    // false.
    return truth(jsonread::firstPresent(state, keys));
}

}  // namespace

SensorKind sensorKindAt(int index)
{
    // Clamping before the cast keeps the result a declared kind: -1 gives hub and 99 gives
    // livestockCollar.
    return static_cast<SensorKind>(std::clamp(index, 0, kSensorKindCount - 1));
}

QString lowerFirst(const QString& text)
{
    return text.isEmpty() ? text : text.left(1).toLower() + text.mid(1);
}

QString upperFirst(const QString& text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

QString restName(CoverKind kind)
{
    // Reached past the switch only by a number cast to the enum that names no kind; the name is
    // then empty, and listKey would yield a bare "s".
    switch (kind) {
    case CoverKind::curtain: return QStringLiteral("Curtain");
    case CoverKind::garageDoor: return QStringLiteral("GarageDoor");
    case CoverKind::window: return QStringLiteral("Window");
    case CoverKind::doorRail: return QStringLiteral("DoorRail");
    case CoverKind::blind: return QStringLiteral("Blind");
    }
    return {};
}

QString restName(DetectorKind kind)
{
    switch (kind) {
    case DetectorKind::flame: return QStringLiteral("FlameDetector");
    case DetectorKind::gas: return QStringLiteral("GasDetector");
    case DetectorKind::smoke: return QStringLiteral("SmokeDetector");
    }
    return {};
}

QString restName(SensorKind kind)
{
    const int i = static_cast<int>(kind);
    // The range check guards the table lookup against a kind made by casting a number outside
    // 0..25.
    return i >= 0 && i < kSensorKindCount ? QString::fromLatin1(kSensorRestNames[i]) : QString();
}

QString valueName(CoverKind kind)
{
    return lowerFirst(restName(kind));
}

QString valueName(DetectorKind kind)
{
    // Spelled out because it can't be derived from the REST name: lowering "FlameDetector" would
    // give "flameDetector", not "flame".
    switch (kind) {
    case DetectorKind::flame: return QStringLiteral("flame");
    case DetectorKind::gas: return QStringLiteral("gas");
    case DetectorKind::smoke: return QStringLiteral("smoke");
    }
    return {};
}

QString valueName(SensorKind kind)
{
    return lowerFirst(restName(kind));
}

QString toString(CoverKind kind)
{
    return QStringLiteral("CoverKind.") + valueName(kind);
}

QString toString(DetectorKind kind)
{
    return QStringLiteral("DetectorKind.") + valueName(kind);
}

QString toString(SensorKind kind)
{
    return QStringLiteral("SensorKind.") + valueName(kind);
}

std::optional<CoverKind> coverKindFromArg(const QString& value)
{
    // Lower-casing also lets the REST name itself match, as "GarageDoor" becomes "garagedoor".
    const QString w = value.trimmed().toLower();
    if (w == QLatin1String("curtain"))
        return CoverKind::curtain;
    if (w == QLatin1String("garagedoor") || w == QLatin1String("garage"))
        return CoverKind::garageDoor;
    if (w == QLatin1String("window"))
        return CoverKind::window;
    if (w == QLatin1String("doorrail"))
        return CoverKind::doorRail;
    if (w == QLatin1String("blind"))
        return CoverKind::blind;
    return std::nullopt;
}

std::optional<DetectorKind> detectorKindFromArg(const QString& value)
{
    const QString w = value.trimmed().toLower();
    if (w == QLatin1String("flame") || w == QLatin1String("flamedetector"))
        return DetectorKind::flame;
    if (w == QLatin1String("gas") || w == QLatin1String("gasdetector"))
        return DetectorKind::gas;
    if (w == QLatin1String("smoke") || w == QLatin1String("smokedetector"))
        return DetectorKind::smoke;
    return std::nullopt;
}

bool readMoving(const Json& state)
{
    return truthOf(state, {"moving", "Moving", "lastMoving", "LastMoving"});
}

bool readObstruction(const Json& state)
{
    return truthOf(state, {"obstruction", "Obstruction", "lastObstruction", "LastObstruction"});
}

bool readAlarm(const Json& state)
{
    return truthOf(state, {"alarm", "Alarm"});
}

bool readRelay(const Json& state)
{
    return truthOf(state, {"relay", "Relay"});
}

bool readDetected(const Json& state, SensorKind kind)
{
    // For waterFlow the keys tried are "waterFlowDetected", "WaterFlowDetected", "present" and
    // "Present". The kind's own key comes first, so its false outranks a true under "present".
    const QString key = detectedKey(kind);
    const std::string camel = key.toStdString();
    const std::string pascal = upperFirst(key).toStdString();
    return truthOf(state, {camel, pascal, "present", "Present"});
}

namespace {

std::optional<int> percentOf(const Json& state, jsonread::Names keys)
{
    const Json* v = jsonread::firstPresent(state, keys);
    if (!v)
        return std::nullopt;
    double n = 0;
    if (v->is_number()) {
        n = v->get<double>();
    } else {
        bool ok = false;
        // Text such as " 42.5 " is accepted; a boolean turns into "true" or "false", fails to
        // parse and gives none.
        n = model_json::textOf(*v).value_or(QString()).trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    }
    // "NaN" and "Infinity" parse as numbers but name no position.
    if (!std::isfinite(n))
        return std::nullopt;
    // Clamping happens while the value is still a double, since casting something like 1e300 to
    // int would be undefined. 42.5 gives 43, 140 gives 100 and -3 gives 0.
    return static_cast<int>(std::clamp(roundHalfAway(n, 0), 0.0, 100.0));
}

}  // namespace

std::optional<int> readPosition(const Json& state)
{
    return percentOf(state, {"position", "Position", "lastPosition", "LastPosition"});
}

std::optional<int> readTarget(const Json& state)
{
    return percentOf(state, {"target", "Target", "lastTarget", "LastTarget"});
}

QString readState(const Json& state)
{
    const Json* v = jsonread::firstPresent(state, {"state", "State", "lastState", "LastState"});
    if (v) {
        // The text is passed on without a check against known words; coverStateLabel later shows a
        // strange one as "Unknown". Blank text falls through to the derived state below.
        const QString text = model_json::textOf(*v).value_or(QString()).trimmed().toLower();
        if (!text.isEmpty())
            return text;
    }
    // Movement is tested before position, so a cover passing 100 while still moving reads "moving"
    // rather than "open".
    if (readMoving(state))
        return QStringLiteral("moving");
    const std::optional<int> position = readPosition(state);
    if (!position)
        return QStringLiteral("unknown");
    // The position is already rounded and clamped here, so 99.5 counts as open and 0.4 as closed.
    if (*position == 100)
        return QStringLiteral("open");
    if (*position == 0)
        return QStringLiteral("closed");
    return QStringLiteral("stopped");
}

QString coverStateLabel(const QString& state)
{
    static const QStringList words{QStringLiteral("open"),    QStringLiteral("closed"),  QStringLiteral("opening"),
                                   QStringLiteral("closing"), QStringLiteral("stopped"), QStringLiteral("moving")};
    // The match is case-sensitive and expects the lower-case text readState returns; "Open" would
    // be labelled "Unknown".
    if (!words.contains(state))
        return QStringLiteral("Unknown");
    return upperFirst(state);
}

}  // namespace casoru
