// The alarm rules of the caller's detectors and the threshold rules of its
// temperature sensors: GET "/<Kind>Detector/rules/get" and
// "/Temperature/rules/get" with the device's id parameter, PUT ".../rules/upsert"
// with the whole list. The backend keeps a list as it was sent. The demo
// account's flame detector and sensor start with a few rules.
//
// Also the plugs' second listing, GET "/Extension/getByUserId" (matched with
// its letter case, so it is a route of its own beside
// "/extension/getByUserId", which answers every other spelling); its rows
// carry no sockets.
#include "app/shared/models/device_kinds.h"
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace rule_routes {

using casoru::testing::RecordedRequest;

constexpr size_t kMaxRules = 100;
constexpr size_t kMaxRuleBytes = 16 * 1024;

std::string s(const QString& text)
{
    return text.toStdString();
}

std::optional<QString> caller(DevServer& dev, const RecordedRequest& r)
{
    const std::optional<QString> user = dev.authorizedUser(r);
    if (!user)
        return std::nullopt;
    const QString asked = queryText(r, QStringLiteral("userId"));
    if (!asked.isEmpty() && asked != *user)
        return std::nullopt;
    return user;
}

Json demoRules(const QString& type, const QString& userId)
{
    const std::string plug = "demo-plug-" + s(userId);
    if (type == QLatin1String("FlameDetector")) {
        return Json::array(
            {Json{{"id", "[#0f1a2]"},
                  {"name", "Kitchen fire"},
                  {"enabled", true},
                  {"condition", {{"metric", "alarm"}, {"operator", "isTrue"}}},
                  {"actions",
                   {{"notify", true},
                    {"sms", true},
                    {"email", false},
                    {"alarm", true},
                    {"smsTo", Json::array()},
                    {"emailTo", Json::array()},
                    {"notifyUsers", Json::array()},
                    {"notifyUserIds", Json::array()},
                    {"notifyEmails", Json::array()},
                    {"deviceAction", {{"enabled", false}}}}}},
             Json{
                 {"id", "[#0f1a3]"},
                 {"name", "Heat rising fast"},
                 {"enabled", true},
                 {"condition", {{"metric", "riseCPerMin"}, {"operator", "above"}, {"value", 8}, {"durationMin", 2}}},
                 {"actions",
                  {{"notify", true},
                   {"sms", false},
                   {"email", false},
                   {"alarm", false},
                   {"deviceAction", {{"enabled", true}, {"deviceId", plug}, {"socketId", "2"}, {"action", "off"}}}}}}});
    }
    if (type == QLatin1String("Temperature")) {
        return Json::array(
            {Json{{"id", "[#7e3b1]"},
                  {"name", "Too warm"},
                  {"enabled", true},
                  {"condition", {{"metric", "temperature"}, {"operator", "above"}, {"value", 27.5}}},
                  {"actions",
                   {{"notify", true},
                    {"sms", false},
                    {"email", false},
                    {"alarm", false},
                    {"deviceAction", {{"enabled", true}, {"deviceId", plug}, {"socketId", "2"}, {"action", "on"}}}}}},
             // The older form, as earlier clients saved it.
             Json{{"Id", "[#7e3b2]"},
                  {"Name", "Air too dry or damp"},
                  {"Condition", {{"type", "hum_outside"}, {"Min", 30}, {"Max", 60}, {"DurationMin", 10}}},
                  {"Actions", {{"Notify", true}}}}});
    }
    return Json::array();
}

// The stored list of one device, seeded for the demo account's devices.
Json& listOf(DevServer& dev, const DevDevice& device)
{
    Json& all = dev.store().areas["alarmRules"];
    if (!all.is_object())
        all = Json::object();
    const std::string key = s(device.id);
    if (!all.contains(key) || !all[key].is_object()) {
        const bool demo = device.userId == dev.store().demoUserId;
        all[key] = Json{{"rules", demo ? demoRules(device.type, device.userId) : Json::array()}, {"enabled", true}};
    }
    return all[key];
}

// The caller's device of the family named by the query or body.
DevDevice* deviceOf(DevServer& dev, const QString& userId, const QString& type, const QString& deviceId)
{
    DevDevice* d = dev.store().editDevice(deviceId);
    if (!d || d->userId != userId || d->type.compare(type, Qt::CaseInsensitive) != 0)
        return nullptr;
    return d;
}

void rulesFor(DevServer& dev, const QString& type, const QString& idKey)
{
    dev.backend().route("GET", "/" + type + "/rules/get", [&dev, type, idKey](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        DevDevice* d = deviceOf(dev, *user, type, queryText(r, idKey));
        if (!d)
            return DevServer::fail(404, QStringLiteral("Device not found"));
        return DevServer::ok(listOf(dev, *d));
    });
    dev.backend().route("PUT", "/" + type + "/rules/upsert", [&dev, type, idKey](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        DevDevice* d = deviceOf(dev, *user, type, bodyText(r, idKey.toUtf8().constData()));
        if (!d)
            return DevServer::fail(404, QStringLiteral("Device not found"));
        const Json rules = r.json.is_object() ? r.json.value("rules", Json()) : Json();
        const Json enabled = r.json.is_object() ? r.json.value("enabled", Json(true)) : Json();
        if (!rules.is_array() || !enabled.is_boolean())
            return DevServer::fail(400, QStringLiteral("rules must be a list and enabled a flag"));
        if (rules.size() > kMaxRules)
            return DevServer::fail(400, QStringLiteral("Too many rules"));
        for (const Json& rule : rules) {
            if (!rule.is_object() || rule.dump().size() > kMaxRuleBytes)
                return DevServer::fail(400, QStringLiteral("A rule is not an object or is too large"));
        }
        listOf(dev, *d) = Json{{"rules", rules}, {"enabled", enabled}};
        dev.log(QStringLiteral("[devserver] %1 rules of %2 saved (%3)")
                    .arg(rules.size())
                    .arg(d->id, enabled.get<bool>() ? QStringLiteral("on") : QStringLiteral("off")));
        return DevServer::ok();
    });
}

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    for (DetectorKind k : kDetectorKinds)
        rulesFor(dev, restName(k), lowerFirst(restName(k)) + QStringLiteral("Id"));
    rulesFor(dev, QStringLiteral("Temperature"), QStringLiteral("temperatureId"));

    dev.backend().routeExactCase("GET", "/Extension/getByUserId", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        Json rows = Json::array();
        for (const DevDevice& d : dev.store().devicesOf(*user, QStringLiteral("Extension")))
            rows.push_back(
                Json{{"deviceId", s(d.id)}, {"deviceName", s(d.name)}, {"isActive", true}, {"isAlive", d.alive}});
        return DevServer::ok(Json{{"extensions", rows}});
    });
});

}  // namespace rule_routes
}  // namespace casoru::devserver
