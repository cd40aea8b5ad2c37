/*
 * Turns device callbacks into lines of text that a test can compare as a list, which checks their
 * order too. handlers() fills a handler set with lambdas that all append to the recorder's one
 * list, each starting with a word for its callback and then its arguments. The list grows until
 * the test clears it.
 */
#pragma once
// A handler set that writes one line per callback, so a test can compare
// what arrived with a list.

#include <QString>
#include <QStringList>

#include <optional>

#include "app/services/mqtt_device_router.h"

namespace casoru::testing {

struct MqttRecorder {
    using Json = nlohmann::ordered_json;
    QStringList lines;

    static QString yes(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }
    // QString::number drops trailing zeros, so 20.0 becomes "20" and 21.5 stays "21.5"; a missing
    // value becomes "-", which keeps it apart from zero.
    static QString opt(const std::optional<double>& v) { return v ? QString::number(*v) : QStringLiteral("-"); }

    // The lambdas hold this recorder's address, so it must outlive the set and must not be moved.
    // Without withState the connection callback stays unset, and no "state" lines appear.
    MqttDeviceHandlers handlers(bool withState = false)
    {
        MqttDeviceHandlers h;
        h.onAlive = [this](const QString& id, bool on) { lines << "alive " + id + " " + yes(on); };
        h.onSocket = [this](const QString& id, const QString& s, bool on) {
            lines << "socket " + id + " " + s + " " + yes(on);
        };
        DeviceEventCallbacks& c = h.callbacks;
        if (withState)
            c.onConnectionState = [this](bool up) { lines << "state " + yes(up); };
        c.onTemperature = [this](const QString& id, std::optional<double> t, std::optional<double> hum) {
            lines << "temperature " + id + " " + opt(t) + " " + opt(hum);
        };
        c.onTemperatureAlive = [this](const QString& id, bool on) {
            lines << "temperatureAlive " + id + " " + yes(on);
        };
        c.onDetectorReading = [this](const QString& kind, const QString& id, const Json& r) {
            lines << "detectorReading " + kind + " " + id + " " + QString::fromStdString(r.dump());
        };
        c.onDetectorAlive = [this](const QString& kind, const QString& id, bool on) {
            // An empty kind leaves two spaces in a row, which expected lines must repeat.
            lines << "detectorAlive " + kind + " " + id + " " + yes(on);
        };
        c.onCoverReading = [this](const QString& kind, const QString& id, const Json& r) {
            lines << "coverReading " + kind + " " + id + " " + QString::fromStdString(r.dump());
        };
        c.onCoverAlive = [this](const QString& kind, const QString& id, bool on) {
            lines << "coverAlive " + kind + " " + id + " " + yes(on);
        };
        c.onVoiceHub = [this](const QString& id, const Json& r) {
            lines << "voiceHub " + id + " " + QString::fromStdString(r.dump());
        };
        c.onVoiceHubAlive = [this](const QString& id, bool on) { lines << "voiceHubAlive " + id + " " + yes(on); };
        return h;
    }
};

}  // namespace casoru::testing
