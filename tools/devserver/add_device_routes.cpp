// Adding devices: a socket added to one of the caller's smart plugs, the
// owners of the caller's devices, the devices' health report with its
// auto-heal switch, and a device waiting on its own access point (plain HTTP
// on loopback) that takes its configuration, so set-up can be tried by hand.
#include <QHostAddress>

#include "tests/support/fake_lan_device.h"
#include "tools/devserver/demo_sharing.h"
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace add_device_routes {

using casoru::testing::LanAnswer;
using casoru::testing::LanRequest;
using casoru::testing::RecordedRequest;

// Inclusive: pins 1 to 16 are accepted, 0 and 17 are refused.
constexpr int kMaxPin = 16;
// Measured after trimming, in UTF-16 units as QString counts them, so a character outside the
// basic plane counts as two.
constexpr qsizetype kMaxSocketName = 64;
// What the simulated device on the access point reports.
constexpr int kSimulatedSocketCount = 3;

std::string s(const QString& text)
{
    return text.toStdString();
}

// Severity, issues and advice follow from the alive flag alone. A silent device gives "warning"
// with one issue, a live one gives "ok" with an empty list.
Json healthOf(const DevDevice& d)
{
    Json issues = Json::array();
    std::string severity = "ok";
    std::string advice = "No action needed.";
    if (!d.alive) {
        severity = "warning";
        issues.push_back("No heartbeat in the last hour");
        advice = "Check that the device has power and is in range of your Wi-Fi.";
    }
    // The value may be absent or of another type, so the tests run in this order before
    // get<bool>(), which throws on a non-boolean. Both cases are reported as false.
    const auto heal = d.extra.find("autoHealEnabled");
    return Json{{"hwId", s(d.id)},
                {"deviceName", s(d.name)},
                {"deviceType", s(d.type)},
                {"online", d.alive},
                {"severity", severity},
                {"issues", issues},
                {"recommendation", advice},
                {"autoHealEnabled", heal != d.extra.end() && heal->is_boolean() && heal->get<bool>()}};
}

// Answers as the device itself would, apart from the backend's routes. Only /config touches the
// store, where it finds the waiting device by its id.
LanAnswer accessPoint(DevServer& dev, const LanRequest& r)
{
    if (r.method == QLatin1String("GET") && r.path == QLatin1String("/socket-count"))
        return LanAnswer::withStatus(200,
                                     QByteArray::fromStdString(Json{{"socketCount", kSimulatedSocketCount}}.dump()));
    if (r.method == QLatin1String("GET") && r.path == QLatin1String("/ping"))
        return LanAnswer::withStatus(200, "ok");
    if (r.method == QLatin1String("POST") && r.path == QLatin1String("/config")) {
        // Json::value() throws on anything but an object, so other bodies are turned away first.
        if (!r.json.is_object())
            return LanAnswer::withStatus(400, "{}");
        const QString id = QString::fromStdString(r.json.value("deviceId", std::string()));
        DevDevice* d = dev.store().editDevice(id);
        // Both refusals come before any change, so a 403 leaves the device record as it was.
        if (!d || r.json.value("deviceToken", std::string()).empty())
            return LanAnswer::withStatus(403, "{}");
        // The password is the device's business: it is not logged.
        d->alive = true;
        dev.log(QStringLiteral("[devserver] %1 joined the network %2")
                    .arg(d->name, QString::fromStdString(r.json.value("wifiSSID", std::string()))));
        dev.markChanged();
        return LanAnswer::withStatus(204, {});
    }
    // Logs and answers only: the store's record is not touched, so a device that was configured
    // before stays alive.
    if (r.method == QLatin1String("POST") && r.path == QLatin1String("/resetfactory")) {
        dev.log(QStringLiteral("[devserver] the device on the access point was reset"));
        return LanAnswer::withStatus(200, R"({"message":"Device reset to manufacturer mode."})");
    }
    return LanAnswer::withStatus(404, "{}");
}

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    dev.backend().route("POST", "/socket/add", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        // The plug comes from the query and the socket from the body. userId may be left out, but
        // when given it has to be the caller's own.
        const QString asked = queryText(r, QStringLiteral("userId"));
        DevDevice* plug = dev.store().editDevice(queryText(r, QStringLiteral("extensionId")));
        // The null test stands before the uses of plug. A missing plug, someone else's and a
        // device of another type all get the same 404.
        if ((!asked.isEmpty() && asked != *me) || !plug || plug->userId != *me ||
            plug->type.compare(QLatin1String("Extension"), Qt::CaseInsensitive) != 0)
            return DevServer::fail(404, QStringLiteral("Smart plug not found"));
        bool ok = false;
        // toInt reports failure through ok and returns 0, so "abc" and an empty text are refused,
        // while " 5 " is trimmed and gives 5.
        const int pin = bodyText(r, "PinNumber").trimmed().toInt(&ok);
        if (!ok || pin < 1 || pin > kMaxPin)
            return DevServer::fail(400, QStringLiteral("PinNumber must be between 1 and %1").arg(kMaxPin));
        const QString name = bodyText(r, "SocketName").trimmed();
        if (name.isEmpty() || name.size() > kMaxSocketName)
            return DevServer::fail(400, QStringLiteral("A socket name is required"));
        // Pins are unique within one plug. Names are not compared, so two sockets may share one.
        for (const DevSocket& k : plug->sockets) {
            if (k.pin == pin)
                return DevServer::fail(409, QStringLiteral("Pin %1 already has a socket").arg(pin));
        }
        // One above the highest id in use, so gaps are not filled: ids 1, 2 and 5 give 6, and a
        // plug without sockets starts at 1. An id that is not a number reads as 0 and does not
        // raise the result.
        int next = 1;
        for (const DevSocket& k : plug->sockets)
            next = std::max(next, k.id.toInt() + 1);
        DevSocket socket;
        socket.id = QString::number(next);
        socket.name = name;
        socket.pin = pin;
        // Without an icon the socket keeps its default one. A long icon text is cut to 64 units,
        // where a long name is refused.
        if (const QString icon = bodyText(r, "Icon").trimmed(); !icon.isEmpty())
            socket.icon = icon.left(64);
        const auto status = r.json.is_object() ? r.json.find("Status") : r.json.end();
        // Only a JSON true starts the socket switched on. A missing Status, a text such as "true"
        // or a number leaves it off.
        socket.status = r.json.is_object() && status != r.json.end() && status->is_boolean() && status->get<bool>();
        plug->sockets.push_back(socket);
        dev.log(QStringLiteral("[devserver] %1 gained the socket %2 on pin %3").arg(plug->name, name).arg(pin));
        dev.markChanged();
        return DevServer::ok();
    });

    dev.backend().route("GET", "/Sharing/owners", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        Json owners = Json::array();
        // Keeps each owner to one row: two devices shared by the same person add that person once,
        // and the caller, listed first, is not repeated.
        QStringList listed;
        if (const DevUser* u = dev.store().findById(*me)) {
            owners.push_back(Json{{"userId", s(u->id)}, {"email", s(u->email)}});
            listed << u->id;
        }
        // The owners of what others share with the caller.
        for (const QString& id : devicesSharedWith(dev, *me)) {
            const DevDevice* d = dev.store().editDevice(id);
            const DevUser* owner = d ? dev.store().findById(d->userId) : nullptr;
            // A shared id whose device or owner is no longer in the store is passed over, so the
            // rest of the list is still sent.
            if (owner && !listed.contains(owner->id)) {
                owners.push_back(Json{{"userId", s(owner->id)}, {"email", s(owner->email)}});
                listed << owner->id;
            }
        }
        return DevServer::ok(owners);
    });

    dev.backend().route("GET", "/diagnostics/all", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        // Grouped by the device's place, "Home" unless it has one.
        std::vector<std::pair<std::string, Json>> groups;
        for (const DevDevice& d : dev.store().devicesOf(*me)) {
            // Left out before grouping, so these devices count in none of the totals, and a place
            // that holds nothing else does not appear.
            if (d.type == QLatin1String("IR"))
                continue;
            const auto place = d.extra.find("location");
            const std::string location =
                place != d.extra.end() && place->is_string() ? place->get<std::string>() : std::string("Home");
            // A linear search over a vector keeps the places in the order their first device was
            // met, where a map would sort them by name.
            auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == location; });
            if (it == groups.end()) {
                groups.emplace_back(location, Json::array());
                // emplace_back may move the vector's storage and leave the old iterator invalid,
                // so it is taken again from the end.
                it = std::prev(groups.end());
            }
            it->second.push_back(healthOf(d));
        }
        Json report = Json::array();
        for (const auto& [location, devices] : groups) {
            int online = 0;
            // Counts from the rows built by healthOf, so the sums agree with the devices listed:
            // three devices with one silent give online 2, offline 1, total 3.
            for (const Json& d : devices)
                online += d.value("online", false) ? 1 : 0;
            report.push_back(Json{{"location", location},
                                  {"online", online},
                                  {"offline", static_cast<int>(devices.size()) - online},
                                  {"total", devices.size()},
                                  {"devices", devices}});
        }
        return DevServer::ok(report);
    });

    dev.backend().route("POST", "/diagnostics/setAutoHeal", [&dev](const RecordedRequest& r) {
        const std::optional<QString> me = dev.authorizedUser(r);
        if (!me)
            return DevServer::unauthorized();
        DevDevice* d = dev.store().editDevice(bodyText(r, "hwId"));
        // A body that is not an object gives end(), which the check below turns into a 400. The
        // device is checked first, so an unknown one gets 404 whatever "enabled" holds.
        const auto enabled = r.json.is_object() ? r.json.find("enabled") : r.json.end();
        if (!d || d->userId != *me)
            return DevServer::fail(404, QStringLiteral("Device not found"));
        if (enabled == r.json.end() || !enabled->is_boolean())
            return DevServer::fail(400, QStringLiteral("enabled must be true or false"));
        // Stored as a JSON boolean, the one type healthOf accepts when it reads this key back for
        // the report.
        d->extra["autoHealEnabled"] = *enabled;
        dev.markChanged();
        return DevServer::ok();
    });

    // Bound to the loopback address, so only programs on this computer can reach the simulated
    // device.
    auto* ap = new casoru::testing::FakeLanDevice(QHostAddress::LocalHost, &dev);
    ap->setHandler([&dev](const LanRequest& r) { return accessPoint(dev, r); });
    // The requests carry a network password: none is kept.
    QObject::connect(ap, &casoru::testing::FakeLanDevice::requestReceived, ap, [ap] { ap->clearRequests(); });
    // Set only when the port could be opened. Otherwise accessPointHost keeps the value it had.
    if (ap->isListening())
        dev.accessPointHost = ap->host();
});

}  // namespace add_device_routes
}  // namespace casoru::devserver
