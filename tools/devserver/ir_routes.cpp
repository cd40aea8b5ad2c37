// The infrared devices of the local backend: GET "/IR/device" with its
// controller hub and its remote's keys, PUT "/IR/devices/<id>/learned"
// keeping a code per key, and the device hub's "IRListenStart" and
// "IRListenStop": the caller's own hub acknowledges ("updateIrAck") and,
// while it listens, reports a captured code ("irLearned") a moment later.
// PUT "/IRSchedule/upsert" keeps a remote's weekly schedule, which
// "/IR/device" hands back as "irSchedule"; the demo remote starts with one.
#include <QObject>
#include <QRegularExpression>
#include <QTimer>

#include "tools/devserver/dev_server.h"
#include "tools/devserver/device_simulator.h"

namespace casoru::devserver {
namespace ir_routes {

using casoru::testing::RecordedRequest;
using Hub = casoru::testing::FakeSignalRHub;

// Shorter than kCaptureMs, so that a client sees its listen acknowledged before the captured code
// arrives.
constexpr int kAckMs = 400;
constexpr int kCaptureMs = 1500;
// Counted in UTF-16 units where a QString is checked, as in sendKey and the learned route, and in
// UTF-8 bytes where checkedSchedule measures a std::string.
constexpr qsizetype kMaxText = 64;
// Applies to each day's list on its own: 48 slots on Monday pass, a 49th makes checkedSchedule
// refuse the whole body.
constexpr size_t kMaxSlotsPerDay = 48;

std::string s(const QString& text)
{
    return text.toStdString();
}

// The codes the demo hub "captures", one after the other.
constexpr const char* kCodes[] = {"0x20DF10EF", "0x20DF40BF", "0x20DFC03F", "0x20DF906F"};

// The ownership gate for the HTTP routes. Success is an empty object and failure is null, so
// callers test is_null(). The device itself comes back through out, which is written only on
// success and must not be read otherwise. An unknown id, another user's device and a device of
// another type all fail alike.
Json ownIrDevice(DevServer& dev, const std::optional<QString>& user, const QString& id, DevDevice** out)
{
    DevDevice* d = dev.store().editDevice(id);
    if (!user || !d || d->userId != *user || d->type != QLatin1String("IR"))
        return nullptr;
    *out = d;
    return Json::object();
}

// Takes the controller's id from the first argument, which may be an object or a string holding
// that object as JSON. Every other shape gives an empty id, which the callers' device lookup then
// has to turn down.
QString argumentDevice(const Hub::Invocation& inv)
{
    if (!inv.arguments.is_array() || inv.arguments.empty())
        return {};
    Json first = inv.arguments.front();
    // Exceptions are switched off for the parse: malformed text gives a discarded value, which
    // fails the is_object() test below instead of throwing inside the hub handler.
    if (first.is_string())
        first = Json::parse(first.get<std::string>(), nullptr, false);
    if (!first.is_object() || !first.contains("deviceId") || !first["deviceId"].is_string())
        return {};
    return QString::fromStdString(first["deviceId"].get<std::string>());
}

// Answers the infrared calls on the device hub. Each handler checks the caller and the controller
// at once, returns no result of its own, and lets single-shot timers deliver the events. The
// timers use this object as their context, so none of them fires after it is gone.
class IrHub : public QObject {
public:
    explicit IrHub(DevServer& dev) : QObject(&dev), dev_(dev)
    {
        Hub& hub = dev.hub(QString::fromLatin1(DeviceSimulator::kDeviceHub));
        hub.onInvoke("IRListenStart", [this](const Hub::Invocation& inv) { return listen(inv, true); });
        hub.onInvoke("IRListenStop", [this](const Hub::Invocation& inv) { return listen(inv, false); });
        hub.onInvoke("IRSend", [this](const Hub::Invocation& inv) { return sendKey(inv); });
    }

private:
    // An empty result means that the connection is no longer listed or has no user; listen and
    // sendKey both refuse the call then.
    QString userOf(const QString& connectionId) const
    {
        for (const Hub::Client& c : dev_.hub(QString::fromLatin1(DeviceSimulator::kDeviceHub)).clients()) {
            if (c.connectionId == connectionId)
                return dev_.hubUser(c).value_or(QString());
        }
        return {};
    }

    // Reaches the one connection named, not the user's other clients. The payload is wrapped with
    // Json::array because braces alone around a single Json value can be taken as a copy of it,
    // and the client expects a list of arguments.
    void send(const QString& connectionId, const char* target, const Json& payload)
    {
        dev_.hub(QString::fromLatin1(DeviceSimulator::kDeviceHub))
            .invokeClient(target, Json::array({payload}), connectionId);
    }

    // Start and stop share the checks and the acknowledgement; only a start also schedules a
    // capture. The captured code is merely reported: a key gets it when the client sends it to the
    // learned route.
    Hub::Reply listen(const Hub::Invocation& inv, bool start)
    {
        const QString user = userOf(inv.connectionId);
        const QString controller = argumentDevice(inv);
        const DevDevice* hub = dev_.store().editDevice(controller);
        if (user.isEmpty() || !hub || hub->userId != user || hub->type != QLatin1String("Hub"))
            return Hub::Reply::fail(QStringLiteral("No infrared controller with that id"));
        // Copied out because the timers run after this call has returned, when the invocation may
        // no longer exist.
        const QString connection = inv.connectionId;
        // Each start or stop takes a new number, and listening_ keeps it only for a start. That
        // lets a pending capture tell whether it is still the current one.
        const int round = ++rounds_;
        listening_ = start ? round : 0;
        QTimer::singleShot(kAckMs, this, [this, connection, controller] {
            send(connection, "updateIrAck", Json{{"deviceId", s(controller)}, {"ok", true}});
        });
        if (start) {
            QTimer::singleShot(kCaptureMs, this, [this, connection, controller, round] {
                // A start takes round 1; a stop within 1500 ms sets listening_ to 0, so the
                // capture of round 1 finds 0 and sends nothing. A second start instead sets it to
                // 2, and only the later capture reports.
                if (listening_ != round)
                    return;
                // Rounds begin at 1, hence the minus one: round 1 gives the first code, round 4
                // the fourth and round 5 the first again. Stops use up numbers too, so start,
                // stop, start reports the first code and then the third.
                const char* code = kCodes[(round - 1) % std::size(kCodes)];
                send(connection, "irLearned",
                     Json{{"deviceId", s(controller)},
                          {"protocol", "NEC"},
                          {"dataHex", code},
                          {"nbits", 32},
                          {"ts", dev_.store().now().toMSecsSinceEpoch()}});
            });
        }
        dev_.log(QStringLiteral("[devserver] infrared %1 on %2").arg(start ? "listen" : "stop", controller));
        return Hub::Reply::none();
    }

    // A pad key pressed: the controller "sends" the key's stored code,
    // acknowledges, and the hub log holds the send.
    Hub::Reply sendKey(const Hub::Invocation& inv)
    {
        const QString user = userOf(inv.connectionId);
        const QString controller = argumentDevice(inv);
        const DevDevice* hub = dev_.store().editDevice(controller);
        if (user.isEmpty() || !hub || hub->userId != user || hub->type != QLatin1String("Hub"))
            return Hub::Reply::fail(QStringLiteral("No infrared controller with that id"));
        // Read only after the controller check, since front() needs a non-empty array and
        // argumentDevice has looked for the id in this same argument.
        Json args = inv.arguments.front();
        if (args.is_string())
            args = Json::parse(args.get<std::string>(), nullptr, false);
        const QString irId = QString::fromStdString(args.value("irDeviceId", ""));
        const QString key = QString::fromStdString(args.value("key", ""));
        DevDevice* ir = dev_.store().editDevice(irId);
        // The remote must belong to the same user as the controller. Its stored controllerId is
        // not compared with the controller named in the call.
        if (!ir || ir->userId != user || ir->type != QLatin1String("IR") || key.isEmpty() || key.size() > kMaxText)
            return Hub::Reply::fail(QStringLiteral("No infrared device with that id"));
        // operator[] adds a null "learned" when there is none, so the type is tested before
        // contains() is asked. Nothing is recorded for a key without a code.
        if (!ir->extra["learned"].is_object() || !ir->extra["learned"].contains(s(key)))
            return Hub::Reply::fail(QStringLiteral("That key has no code yet"));
        if (!ir->extra["sent"].is_array())
            ir->extra["sent"] = Json::array();
        ir->extra["sent"].push_back(
            Json{{"key", s(key)}, {"at", s(dev_.store().now().toUTC().toString(Qt::ISODateWithMs))}});
        // Trimmed after each append, so the 201st send drops the oldest entry and the list stays
        // at 200.
        if (ir->extra["sent"].size() > 200)
            ir->extra["sent"].erase(ir->extra["sent"].begin());
        const QString connection = inv.connectionId;
        QTimer::singleShot(kAckMs, this, [this, connection, controller] {
            send(connection, "updateIrAck", Json{{"deviceId", s(controller)}, {"ok", true}});
        });
        dev_.log(QStringLiteral("[devserver] infrared %1 sent %2").arg(ir->name, key));
        return Hub::Reply::none();
    }

    DevServer& dev_;
    int rounds_ = 0;
    // The round now listening, or 0 for none; 0 is free for that because rounds_ is raised before
    // its first use.
    int listening_ = 0;
};

// These names are the keys of both "schedule" and "dayEnabled"; checkedSchedule demands all seven
// in each.
const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// The TV goes on at 07:00 on weekdays and off at 23:30 every day.
Json demoSchedule()
{
    Json dayEnabled = Json::object();
    Json schedule = Json::object();
    int n = 0;
    for (const char* day : kDays) {
        const bool weekday = std::string(day) != "Sat" && std::string(day) != "Sun";
        Json daySlots = Json::array();
        const auto id = [&] {
            // n runs on across the days, which keeps the ids unique in the whole week: Monday gets
            // [#a0101] and [#a0102], and Sunday, the twelfth slot, [#a010c].
            return QStringLiteral("[#%1]").arg(0xa0100 + ++n, 5, 16, QLatin1Char('0')).toStdString();
        };
        if (weekday)
            daySlots.push_back(Json{{"id", id()}, {"time", "07:00"}, {"key", "Power"}});
        daySlots.push_back(Json{{"id", id()}, {"time", "23:30"}, {"key", "Power"}});
        dayEnabled[day] = true;
        schedule[day] = std::move(daySlots);
    }
    return Json{{"enabled", true}, {"dayEnabled", dayEnabled}, {"schedule", schedule}, {"timezone", "CET"}};
}

// The body's schedule when every day is a list of {"id", "time", "key"} texts
// with an HH:mm time; null otherwise.
Json checkedSchedule(const Json& body)
{
    // True when the key holds a non-empty string of at most max bytes. The map has to be an
    // object, which the callers' checks ensure beforehand.
    const auto text = [](const Json& map, const char* key, qsizetype max) {
        const auto it = map.find(key);
        return it != map.end() && it->is_string() && !it->get<std::string>().empty() &&
            static_cast<qsizetype>(it->get<std::string>().size()) <= max;
    };
    const auto days = body.find("schedule");
    const auto dayEnabled = body.find("dayEnabled");
    const auto enabled = body.find("enabled");
    if (days == body.end() || !days->is_object() || dayEnabled == body.end() || !dayEnabled->is_object() ||
        enabled == body.end() || !enabled->is_boolean())
        return nullptr;
    // The dollar sign also matches before a closing newline, so the pattern alone would take
    // "07:00" followed by one. The limit of 5 bytes on "time" rules that out.
    static const QRegularExpression hhmm(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]$"));
    // A day without slots still has to be present as an empty list, together with its boolean in
    // "dayEnabled".
    for (const char* day : kDays) {
        const auto list = days->find(day);
        const auto on = dayEnabled->find(day);
        if (list == days->end() || !list->is_array() || list->size() > kMaxSlotsPerDay || on == dayEnabled->end() ||
            !on->is_boolean())
            return nullptr;
        for (const Json& slot : *list) {
            if (!slot.is_object() || !text(slot, "id", kMaxText) || !text(slot, "key", kMaxText) ||
                !text(slot, "time", 5) ||
                !hhmm.match(QString::fromStdString(slot["time"].get<std::string>())).hasMatch())
                return nullptr;
        }
    }
    // The time zone is optional: when missing or not a string it becomes an empty text, so the
    // upsert route can read it as a string without a further check. Other top-level fields, such
    // as irDeviceId, are not carried over.
    const auto zone = body.find("timezone");
    return Json{{"enabled", *enabled},
                {"dayEnabled", *dayEnabled},
                {"schedule", *days},
                {"timezone", zone != body.end() && zone->is_string() ? *zone : Json("")}};
}

// The IrHub makes the server its QObject parent, which then owns and deletes it; nothing else
// needs to hold the pointer.
CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    new IrHub(dev);
    // Each part is filled in only when absent, so a schedule or keys already kept for the demo
    // remote survive the signal being raised again.
    QObject::connect(&dev, &DevServer::demoDevicesAdded, &dev, [&dev](const QString& userId) {
        DevDevice* d = dev.store().editDevice(QStringLiteral("demo-ir-") + userId);
        if (d && !d->extra.contains("irSchedule"))
            d->extra["irSchedule"] = demoSchedule();
        // The demo remote already knows a few keys, so the pad sends some and
        // learns the rest.
        if (d && !d->extra.contains("learned"))
            d->extra["learned"] =
                Json{{"Power", {{"protocol", "NEC"}, {"dataHex", "0x20df10ef"}, {"nbits", 32}, {"repeat", 0}}},
                     {"Vol_Up", {{"protocol", "NEC"}, {"dataHex", "0x20df40bf"}, {"nbits", 32}, {"repeat", 0}}},
                     {"Vol_Down", {{"protocol", "NEC"}, {"dataHex", "0x20dfc03f"}, {"nbits", 32}, {"repeat", 0}}},
                     {"Mute", {{"protocol", "NEC"}, {"dataHex", "0x20df906f"}, {"nbits", 32}, {"repeat", 0}}}};
    });

    dev.backend().route("GET", "/IR/device", [&dev](const RecordedRequest& r) {
        DevDevice* d = nullptr;
        if (!dev.authorizedUser(r))
            return DevServer::unauthorized();
        // On success d points at the caller's device, which makes the reads below valid. A remote
        // without a schedule answers "irSchedule" as null.
        if (ownIrDevice(dev, dev.authorizedUser(r), queryText(r, QStringLiteral("id")), &d).is_null())
            return DevServer::fail(404, QStringLiteral("IR device not found"));
        Json keys = d->extra.value("keys", Json::array());
        return DevServer::ok(Json{{"id", s(d->id)},
                                  {"label", s(d->name)},
                                  {"brand", d->extra.value("brand", "")},
                                  {"deviceType", d->extra.value("deviceType", "")},
                                  {"controllerId", d->extra.value("controllerId", "")},
                                  {"keys", keys},
                                  {"learned", d->extra.value("learned", Json::object())},
                                  {"irSchedule", d->extra.value("irSchedule", Json(nullptr))}});
    });

    dev.backend().route("PUT", "/IRSchedule/upsert", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        // The userId in the query must equal the signed-in user; unlike in the energy route, an
        // empty one is not let through.
        if (!user || queryText(r, QStringLiteral("userId")) != *user)
            return DevServer::unauthorized();
        DevDevice* d = nullptr;
        if (ownIrDevice(dev, user, bodyText(r, "irDeviceId"), &d).is_null())
            return DevServer::fail(404, QStringLiteral("IR device not found"));
        // A body that is no object is turned into null here, so it gets the same 400 as a
        // malformed schedule.
        Json schedule = r.json.is_object() ? checkedSchedule(r.json) : Json(nullptr);
        if (schedule.is_null())
            return DevServer::fail(400,
                                   QStringLiteral("enabled, dayEnabled and a schedule of HH:mm slots are required"));
        int slotCount = 0;
        for (const auto& day : schedule["schedule"].items())
            slotCount += static_cast<int>(day.value().size());
        // Logged before the schedule is moved into the device, because the move leaves nothing to
        // read the time zone from.
        dev.log(QStringLiteral("[devserver] infrared schedule of %1 saved: %2 slots, %3")
                    .arg(d->name)
                    .arg(slotCount)
                    .arg(QString::fromStdString(schedule["timezone"].get<std::string>())));
        d->extra["irSchedule"] = std::move(schedule);
        return DevServer::ok();
    });

    // The wildcard takes any path below "/IR/devices/", so the "/learned" ending is checked by
    // hand.
    dev.backend().route("PUT", "/IR/devices/*", [&dev](const RecordedRequest& r) {
        if (!dev.authorizedUser(r))
            return DevServer::unauthorized();
        const QString rest = r.path.mid(QStringLiteral("/IR/devices/").size());
        if (!rest.endsWith(QLatin1String("/learned")))
            return DevServer::fail(404, QStringLiteral("Not found"));
        // For "demo-ir-7/learned" the id is "demo-ir-7". Percent-decoding follows the cut, so an
        // encoded slash inside an id is not mistaken for the separator.
        const QString id = QUrl::fromPercentEncoding(rest.chopped(QStringLiteral("/learned").size()).toUtf8());
        DevDevice* d = nullptr;
        if (ownIrDevice(dev, dev.authorizedUser(r), id, &d).is_null())
            return DevServer::fail(404, QStringLiteral("IR device not found"));
        const QString key = bodyText(r, "key");
        const QString protocol = bodyText(r, "protocol");
        const QString hex = bodyText(r, "dataHex");
        // A body that is no object yields end(), which the check below treats like a missing field
        // before anything is dereferenced. 32 passes as nbits, while 32.0 and "32" are refused.
        const auto nbits = r.json.is_object() ? r.json.find("nbits") : r.json.end();
        if (key.isEmpty() || key.size() > kMaxText || protocol.isEmpty() || protocol.size() > kMaxText ||
            hex.isEmpty() || hex.size() > kMaxText || nbits == r.json.end() || !nbits->is_number_integer())
            return DevServer::fail(400, QStringLiteral("key, protocol, dataHex and nbits are required"));
        if (!d->extra["learned"].is_object())
            d->extra["learned"] = Json::object();
        // Learning a key again replaces its earlier code. From then on sendKey accepts that key
        // for this remote.
        d->extra["learned"][s(key)] =
            Json{{"protocol", s(protocol)}, {"dataHex", s(hex)}, {"nbits", *nbits}, {"repeat", 0}};
        dev.log(QStringLiteral("[devserver] infrared %1: %2 = %3 %4").arg(d->name, key, protocol, hex));
        return DevServer::ok();
    });
});

}  // namespace ir_routes
}  // namespace casoru::devserver
