/*
 * Answers all names of a device kind from one table, and finds a kind from its name again. Keys
 * are not stored: they are the REST names in lower case, so a changed REST name changes the key
 * and the printed form with it.
 */
#include "app/features/devices/domain/device_type.h"

namespace casoru::device_type {
namespace {

struct Row {
    DeviceType type;
    const char* rest;
    const char* label;
};

// The order of the rows is the order all() gives. A new DeviceType needs a row here, or rowOf
// answers with the first one.
constexpr Row kRows[] = {
    {DeviceType::Extension, "Extension", "Extension"},
    {DeviceType::Temperature, "Temperature", "Temperature"},
    {DeviceType::Hub, "Hub", "Hub"},
    {DeviceType::Camera, "Camera", "Camera"},
    {DeviceType::FlameDetector, "FlameDetector", "Flame Detector"},
    {DeviceType::GasDetector, "GasDetector", "Gas Detector"},
    {DeviceType::SmokeDetector, "SmokeDetector", "Smoke Detector"},
    {DeviceType::Curtain, "Curtain", "Curtain"},
    {DeviceType::GarageDoor, "GarageDoor", "Garage Door"},
    {DeviceType::Window, "Window", "Window"},
    {DeviceType::DoorRail, "DoorRail", "Door Rail"},
    {DeviceType::Blind, "Blind", "Blind"},
    {DeviceType::VoiceHub, "VoiceHub", "Voice Hub"},
    {DeviceType::Irrigation, "Irrigation", "Irrigation"},
    {DeviceType::WaterFlow, "WaterFlow", "Water Flow"},
};

const Row& rowOf(DeviceType type)
{
    for (const Row& r : kRows) {
        if (r.type == type)
            return r;
    }
    // Reached only for a value without a row, which then takes the names of Extension.
    return kRows[0];
}

}  // namespace

const QList<DeviceType>& all()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const QList<DeviceType> list = [] {
        QList<DeviceType> l;
        for (const Row& r : kRows)
            l << r.type;
        return l;
    }();
    return list;
}

QString restName(DeviceType type)
{
    return QString::fromLatin1(rowOf(type).rest);
}

QString key(DeviceType type)
{
    return restName(type).toLower();
}

QString label(DeviceType type)
{
    return QString::fromLatin1(rowOf(type).label);
}

QString printed(DeviceType type)
{
    return QStringLiteral("DeviceType.") + restName(type);
}

std::optional<DeviceType> fromKey(const QString& text)
{
    for (const Row& r : kRows) {
        // Only the table's side is lowered: "flamedetector" finds FlameDetector, while
        // "FlameDetector" finds nothing here and needs fromRestName.
        if (text == QString::fromLatin1(r.rest).toLower())
            return r.type;
    }
    return std::nullopt;
}

std::optional<DeviceType> fromRestName(const QString& name)
{
    return fromKey(name.trimmed().toLower());
}

}  // namespace casoru::device_type
