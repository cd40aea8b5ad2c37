#pragma once
// The three families of device kinds that are listed and addressed by kind
// (covers, detectors, sensors), the names the backend uses for each, and the
// readers that pull a cover's, detector's or sensor's state out of a loose
// state map (a device row or a realtime payload).
//
// Every other name comes from the kind's REST name by fixed rules, with no
// English plural: the list key is the REST name with its first letter lowered
// plus "s" (wallSwitchs, airQualitys), the name key plus "Name", the id
// parameter plus "Id", a sensor's detected key plus "Detected".
//
//   restName(CoverKind::garageDoor)   // "GarageDoor"
//   listKey(SensorKind::airQuality)   // "airQualitys"
//   coverKindFromArg(" Garage ")      // CoverKind::garageDoor

#include <QString>

#include <array>
#include <optional>

#include <nlohmann/json.hpp>

namespace casoru {

using Json = nlohmann::ordered_json;

enum class CoverKind { curtain, garageDoor, window, doorRail, blind };
enum class DetectorKind { flame, gas, smoke };
enum class SensorKind {
    hub,
    irrigation,
    waterFlow,
    wallSwitch,
    probeThermometer,
    sceneButton,
    dimmer,
    airQuality,
    gardenTap,
    dinRelay,
    presenceSensor,
    smartBulb,
    einkDisplay,
    gpsTracker,
    carController,
    plantWatering,
    agriWeather,
    soilProbe,
    multiZoneIrrigation,
    greenhouseClimate,
    waterTankLevel,
    frostAlarm,
    fertigation,
    loraGateway,
    siloMonitor,
    livestockCollar,
};

inline constexpr std::array kCoverKinds{CoverKind::curtain, CoverKind::garageDoor, CoverKind::window,
                                        CoverKind::doorRail, CoverKind::blind};
inline constexpr std::array kDetectorKinds{DetectorKind::flame, DetectorKind::gas, DetectorKind::smoke};
inline constexpr int kSensorKindCount = 26;
SensorKind sensorKindAt(int index);

// The path segment of the kind's endpoints and the stem of its JSON keys.
QString restName(CoverKind kind);
QString restName(DetectorKind kind);
QString restName(SensorKind kind);

// The REST name with its first letter lowered and a suffix.
QString lowerFirst(const QString& text);
QString upperFirst(const QString& text);
inline QString listKey(CoverKind k)
{
    return lowerFirst(restName(k)) + QLatin1Char('s');
}
inline QString listKey(DetectorKind k)
{
    return lowerFirst(restName(k)) + QLatin1Char('s');
}
inline QString listKey(SensorKind k)
{
    return lowerFirst(restName(k)) + QLatin1Char('s');
}
inline QString nameKey(CoverKind k)
{
    return lowerFirst(restName(k)) + QLatin1String("Name");
}
inline QString nameKey(DetectorKind k)
{
    return lowerFirst(restName(k)) + QLatin1String("Name");
}
inline QString idParam(CoverKind k)
{
    return lowerFirst(restName(k)) + QLatin1String("Id");
}
inline QString detectedKey(SensorKind k)
{
    return lowerFirst(restName(k)) + QLatin1String("Detected");
}

// The value's own name ("garageDoor") and its text form ("CoverKind.garageDoor").
QString valueName(CoverKind kind);
QString valueName(DetectorKind kind);
QString valueName(SensorKind kind);
QString toString(CoverKind kind);
QString toString(DetectorKind kind);
QString toString(SensorKind kind);

// The kind a route argument names: trimmed, lower-cased and matched exactly
// against the kind's route words ("garage" and "garagedoor", "flame" and
// "flamedetector", ...); none for any other word.
std::optional<CoverKind> coverKindFromArg(const QString& value);
std::optional<DetectorKind> detectorKindFromArg(const QString& value);

// --- state readers -----------------------------------------------------------
// A reader takes the first non-null value of its keys and counts it as true
// when it is the boolean true or its text form, lower-cased (not trimmed), is
// "true"; so 1, "1", "on" and " true" are false here, unlike coerceBool.
bool readMoving(const Json& state);
bool readObstruction(const Json& state);
bool readAlarm(const Json& state);
bool readRelay(const Json& state);
bool readDetected(const Json& state, SensorKind kind);
// 0..100, rounded half away from zero; none when no key is there or the
// value is no number.
std::optional<int> readPosition(const Json& state);
// The same for the position a cover is heading to.
std::optional<int> readTarget(const Json& state);
// The state text, lower-cased; without one "moving" while moving, "unknown"
// without a position, else "open" (100), "closed" (0) or "stopped".
QString readState(const Json& state);
// "Open", "Closed", "Opening", "Closing", "Stopped", "Moving", else "Unknown".
QString coverStateLabel(const QString& state);

}  // namespace casoru
