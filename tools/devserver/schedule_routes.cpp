// The weekly schedule of each socket of the caller's own plugs
// ("/schedule/get", "/schedule/upsert"), kept in the data file. A socket
// that never saved one answers an empty data map.
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace schedule_routes {

using casoru::testing::RecordedRequest;

constexpr const char* kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::size_t kMaxSlotsPerDay = 48;

Json& schedulesOf(DevServer& dev)
{
    Json& all = dev.store().areas["socketSchedules"];
    if (!all.is_object())
        all = Json::object();
    return all;
}

// The caller's own plug and socket, or null.
const DevDevice* ownPlug(DevServer& dev, const QString& user, const QString& deviceId, const QString& socketId)
{
    DevDevice* d = dev.store().editDevice(deviceId);
    if (!d || d->userId != user || !d->socket(socketId))
        return nullptr;
    return d;
}

// A body's schedule as the service keeps it, or none when it is malformed.
std::optional<Json> cleanSchedule(const Json& body)
{
    if (!body.is_object() || !body.value("schedule", Json()).is_object() ||
        !body.value("dayEnabled", Json()).is_object())
        return std::nullopt;
    const auto enabled = body.find("enabled");
    if (enabled == body.end() || !enabled->is_boolean())
        return std::nullopt;
    Json schedule = Json::object();
    Json dayEnabled = Json::object();
    for (const char* day : kDays) {
        const Json& list = body["schedule"].value(day, Json::array());
        if (!list.is_array() || list.size() > kMaxSlotsPerDay)
            return std::nullopt;
        Json kept = Json::array();
        for (const Json& slot : list) {
            if (!slot.is_object())
                return std::nullopt;
            kept.push_back(Json{{"id", slot.value("id", Json(""))},
                                {"time", slot.value("time", Json(""))},
                                {"action", slot.value("action", "on") == "off" ? "off" : "on"},
                                {"enabled", slot.value("enabled", true) == true}});
        }
        schedule[day] = kept;
        dayEnabled[day] = body["dayEnabled"].value(day, true) == true;
    }
    return Json{{"enabled", *enabled},
                {"dayEnabled", dayEnabled},
                {"schedule", schedule},
                {"timezone", body.value("timezone", "")}};
}

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    dev.backend().route("GET", "/schedule/get", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        if (queryText(r, QStringLiteral("userId")) != *user)
            return DevServer::unauthorized();
        const QString deviceId = queryText(r, QStringLiteral("extensionId"));
        const QString socketId = queryText(r, QStringLiteral("socketId"));
        if (!ownPlug(dev, *user, deviceId, socketId))
            return DevServer::fail(404, QStringLiteral("Socket not found"));
        const Json& all = schedulesOf(dev);
        const std::string key = (deviceId + u'/' + socketId).toStdString();
        return DevServer::ok(all.contains(key) ? all[key] : Json::object());
    });

    dev.backend().route("PUT", "/schedule/upsert", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user || queryText(r, QStringLiteral("userId")) != *user)
            return DevServer::unauthorized();
        const QString deviceId = bodyText(r, "deviceId");
        const QString socketId = bodyText(r, "socketId");
        const DevDevice* plug = ownPlug(dev, *user, deviceId, socketId);
        if (!plug)
            return DevServer::fail(404, QStringLiteral("Socket not found"));
        if (!plug->alive)
            return DevServer::fail(409, QStringLiteral("Socket offline"));
        const std::optional<Json> schedule = cleanSchedule(r.json);
        if (!schedule)
            return DevServer::fail(400, QStringLiteral("The schedule is not valid"));
        schedulesOf(dev)[(deviceId + u'/' + socketId).toStdString()] = *schedule;
        dev.markChanged();
        return DevServer::ok(Json::object(), QString());
    });
});

}  // namespace schedule_routes
}  // namespace casoru::devserver
