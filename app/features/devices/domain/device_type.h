#pragma once
// The kinds of device a user can register. A kind's REST name is what the
// backend and the device itself are told; its key (the name in lower case)
// is how a route argument names it; its label is what the form lists.

#include <QList>
#include <QString>

#include <optional>

namespace casoru {

enum class DeviceType {
    Extension,
    Temperature,
    Hub,
    Camera,
    FlameDetector,
    GasDetector,
    SmokeDetector,
    Curtain,
    GarageDoor,
    Window,
    DoorRail,
    Blind,
    VoiceHub,
    Irrigation,
    WaterFlow,
};

namespace device_type {

// Every kind in the form's order.
const QList<DeviceType>& all();
QString restName(DeviceType type);
QString key(DeviceType type);
QString label(DeviceType type);
// "DeviceType.Extension".
QString printed(DeviceType type);
// The kind whose key equals the text exactly (callers lower-case first).
std::optional<DeviceType> fromKey(const QString& key);
// The kind whose REST name matches, ignoring letter case.
std::optional<DeviceType> fromRestName(const QString& name);

}  // namespace device_type
}  // namespace casoru
