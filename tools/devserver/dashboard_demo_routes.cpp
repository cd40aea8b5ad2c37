// The dashboard's demo devices beside the plug: a gas detector, a door
// sensor, a garage door and a voice hub join the demo account's temperature
// sensor, curtain, flame detector, hub and infrared remote, so every kind of
// tile shows. Every 30 s each device of those families reports a reading:
// its row's "lastUpdateUtc" moves to now and the device-hub connections of
// its owner (and of the account it is shared with: Mia Chen's garage door,
// sharing_routes.cpp) get the family's reading event, so the tiles stay
// within their online limits. The timer runs on the application's clock, so
// tests drive it on virtual time.
#include <cmath>

#include "app/core/clock.h"
#include "app/shared/models/device_kinds.h"
#include "tools/devserver/demo_sharing.h"
#include "tools/devserver/dev_server.h"
#include "tools/devserver/device_simulator.h"

namespace casoru::devserver {
namespace dashboard_demo_routes {

using Hub = casoru::testing::FakeSignalRHub;

constexpr qint64 kReadingIntervalMs = 30000;

std::string s(const QString& text)
{
    return text.toStdString();
}

// The families whose tiles judge a device by the age of its last reading.
enum class Family { temperature, detector, sensor, cover, voiceHub, other };

Family familyOf(const QString& type)
{
    if (type.compare(QLatin1String("Temperature"), Qt::CaseInsensitive) == 0)
        return Family::temperature;
    if (type.compare(QLatin1String("VoiceHub"), Qt::CaseInsensitive) == 0)
        return Family::voiceHub;
    for (DetectorKind k : kDetectorKinds) {
        if (type.compare(restName(k), Qt::CaseInsensitive) == 0)
            return Family::detector;
    }
    for (CoverKind k : kCoverKinds) {
        if (type.compare(restName(k), Qt::CaseInsensitive) == 0)
            return Family::cover;
    }
    for (int i = 0; i < kSensorKindCount; ++i) {
        if (type.compare(restName(sensorKindAt(i)), Qt::CaseInsensitive) == 0)
            return Family::sensor;
    }
    return Family::other;
}

class DashboardDemo : public QObject {
public:
    explicit DashboardDemo(DevServer& dev) : QObject(&dev), dev_(dev), timer_(new ClockTimer(this))
    {
        connect(&dev, &DevServer::demoDevicesAdded, this, [this](const QString& userId) {
            addDevices(userId);
            if (!users_.contains(userId))
                users_ << userId;
            report(userId);
        });
        timer_->setInterval(kReadingIntervalMs);
        connect(timer_, &ClockTimer::timeout, this, [this] {
            ++round_;
            for (const QString& user : std::as_const(users_))
                report(user);
        });
        timer_->start();
    }

private:
    void addDevices(const QString& userId)
    {
        const auto add = [&](const char* prefix, const char* type, const char* name, Json extra) {
            const QString id = QLatin1String(prefix) + userId;
            if (dev_.store().editDevice(id))
                return;
            DevDevice d;
            d.id = id;
            d.userId = userId;
            d.type = QString::fromLatin1(type);
            d.name = QString::fromUtf8(name);
            d.extra = std::move(extra);
            dev_.store().addDevice(std::move(d));
        };
        add("demo-gas-", "GasDetector", "Kitchen gas detector", Json{{"lpgPpm", 12.0}, {"alarm", false}});
        add("demo-door-", "PresenceSensor", "Front door sensor",
            Json{{"presenceSensorDetected", false}, {"batteryPercent", 87}, {"tempC", 18.5}});
        add("demo-garage-", "GarageDoor", "Garage door",
            Json{{"position", 0}, {"state", "closed"}, {"obstruction", false}, {"batteryCapable", false}});
        add("demo-voicehub-", "VoiceHub", "Kitchen voice hub",
            Json{{"state", "idle"},
                 {"muted", false},
                 {"lastTranscript", "Turn on the lamp"},
                 {"lastReply", "The lamp is on."}});
    }

    // One round for the user: new readings written to the rows and sent to
    // the user's device-hub connections.
    void report(const QString& userId)
    {
        const QString now = Clock::instance().now().toString(Qt::ISODateWithMs);
        const double wave = std::sin(round_ / 4.0);
        std::vector<DevDevice> listedDevices = dev_.store().devicesOf(userId);
        // What others share with the user reports to the user too, so its tiles stay online.
        for (const QString& id : devicesSharedWith(dev_, userId)) {
            if (const DevDevice* shared = dev_.store().editDevice(id))
                listedDevices.push_back(*shared);
        }
        for (const DevDevice& listed : listedDevices) {
            const Family family = familyOf(listed.type);
            if (family == Family::other)
                continue;
            DevDevice* d = dev_.store().editDevice(listed.id);
            if (!d || !d->alive)
                continue;
            Json& x = d->extra;
            x["lastUpdateUtc"] = s(now);
            switch (family) {
            case Family::temperature: {
                const double t = std::round((21.5 + 0.8 * wave) * 10.0) / 10.0;
                const double h = std::round(45.0 - 3.0 * wave);
                x["temperature"] = t;
                x["lastTemperatureC"] = t;
                x["humidity"] = h;
                x["lastHumidityPercent"] = h;
                send(userId, "updateTemperatureReading",
                     Json{{"deviceId", s(d->id)}, {"temperatureC", t}, {"humidityPercent", h}});
                continue;
            }
            case Family::detector:
                if (x.contains("lpgPpm"))
                    x["lpgPpm"] = std::round((14.0 + 4.0 * wave) * 10.0) / 10.0;
                if (d->type.compare(QLatin1String("FlameDetector"), Qt::CaseInsensitive) == 0)
                    x["tempC"] = std::round((24.0 + 1.5 * wave) * 10.0) / 10.0;
                break;
            case Family::sensor:
                if (x.contains("presenceSensorDetected"))
                    x["presenceSensorDetected"] = round_ % 4 == 1;
                break;
            default: break;
            }
            Json reading = Json{{"deviceId", s(d->id)}};
            for (auto it = x.begin(); it != x.end(); ++it)
                reading[it.key()] = it.value();
            send(userId, family == Family::voiceHub ? "updateVoiceHubReading" : "update" + s(d->type) + "Reading",
                 reading);
        }
        dev_.markChanged();
    }

    void send(const QString& userId, const std::string& target, const Json& payload)
    {
        Hub& hub = dev_.hub(QString::fromLatin1(DeviceSimulator::kDeviceHub));
        for (const Hub::Client& client : hub.clients()) {
            if (dev_.hubUser(client).value_or(QString()) == userId)
                hub.invokeClient(QString::fromStdString(target), Json::array({payload}), client.connectionId);
        }
    }

    DevServer& dev_;
    ClockTimer* timer_;
    QStringList users_;
    int round_ = 0;
};

CASORU_DEVSERVER_ROUTES([](DevServer& dev) { new DashboardDemo(dev); });

}  // namespace dashboard_demo_routes
}  // namespace casoru::devserver
