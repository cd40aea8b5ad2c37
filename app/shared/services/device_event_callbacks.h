#pragma once
// What a screen or service wants to hear about devices, in one shape for
// every channel that carries device state (the device telemetry hub and the
// MQTT device channel get the same set, so a fact arrives the same way
// whichever channel brought it; consumers tolerate hearing it twice).
//
// Every member is optional: a callback that is not set is simply not called.
// onAlive and onSocket are the two every consumer gives, so the channels
// take them on their own:
//
//   hub->connect([](const QString& id, bool alive) { ... },
//                [](const QString& id, const QString& socket, bool on) { ... },
//                {.onConnectionState = [](bool up) { ... },
//                 .onDetectorReading = [](const QString& kind, const QString& id, const Json& reading) { ... }});
//
// Kind keys: "flame", "gas", "smoke"; the 26 sensor families with their first
// letter lower-cased ("hub", "waterFlow", ...); covers "curtain",
// "garageDoor", "window", "doorRail", "blind". A reading is the whole event
// object as it came.

#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace casoru {

using AliveCallback = std::function<void(const QString& deviceId, bool status)>;
using SocketCallback = std::function<void(const QString& deviceId, const QString& socketId, bool status)>;

struct DeviceEventCallbacks {
    using Json = nlohmann::ordered_json;

    std::function<void(const QString& cameraId, bool status)> onCameraAlive;
    std::function<void(const QString& cameraId, const QString& frameData, const QString& format,
                       const QString& timestamp)>
        onCameraFrame;
    std::function<void(bool connected)> onConnectionState;
    std::function<void(const QString& cover, const QString& deviceId, bool status)> onCoverAlive;
    std::function<void(const QString& cover, const QString& deviceId, const Json& reading)> onCoverReading;
    std::function<void(const QString& detector, const QString& deviceId, bool status)> onDetectorAlive;
    std::function<void(const QString& detector, const QString& deviceId, const Json& reading)> onDetectorReading;
    std::function<void(const QString& deviceId, bool ok)> onIrAck;
    std::function<void(const QString& deviceId, const QString& protocol, const QString& dataHex, int nbits,
                       std::optional<qint64> ts)>
        onIrLearned;
    std::function<void(const QString& deviceId, std::optional<double> temperatureC,
                       std::optional<double> humidityPercent)>
        onTemperature;
    std::function<void(const QString& deviceId, bool status)> onTemperatureAlive;
    std::function<void(const QString& deviceId, const Json& reading)> onVoiceHub;
    std::function<void(const QString& deviceId, bool status)> onVoiceHubAlive;
};

}  // namespace casoru
