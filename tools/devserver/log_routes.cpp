// The device logs of the demo account: the last day of a cover's states,
// a detector's and a temperature sensor's readings and a hub's events, made
// up from the clock when asked (one entry every 20 minutes), so the log
// screens have something to list. GET "/<Cover>/logs" and "/<Kind>Detector/logs" take "from", "to"
// and the kind's id parameter, "/Temperature/logs" "temperatureId" (three
// days of a reading every five minutes, an hour of silence each day); GET
// "/Hub/logs" takes an optional "deviceId".
#include <QDateTime>

#include <cmath>

#include "app/shared/models/device_kinds.h"
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace log_routes {

using casoru::testing::RecordedRequest;

constexpr qint64 kStepSecs = 20 * 60;
constexpr qint64 kDaySecs = 24 * 3600;
// A temperature sensor reports every five minutes.
constexpr qint64 kTemperatureStepSecs = 5 * 60;
constexpr qint64 kTemperatureSlotsPerDay = kDaySecs / kTemperatureStepSecs;
constexpr qint64 kTemperatureDays = 3;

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

std::optional<QDateTime> queryTime(const RecordedRequest& r, const QString& name)
{
    const QString text = queryText(r, name);
    if (text.isEmpty())
        return std::nullopt;
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return t.toUTC();
}

// The slots of the last day, newest first, each with its index counted from
// the epoch (so an entry keeps its values from one request to the next).
std::vector<std::pair<qint64, QDateTime>> lastDay(const QDateTime& now)
{
    std::vector<std::pair<qint64, QDateTime>> out;
    const qint64 last = now.toSecsSinceEpoch() / kStepSecs;
    for (qint64 i = last; i > last - kDaySecs / kStepSecs; --i)
        out.emplace_back(i, QDateTime::fromSecsSinceEpoch(i * kStepSecs, Qt::UTC));
    return out;
}

std::string iso(const QDateTime& t)
{
    // The backend writes seven fraction digits.
    return s(t.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QStringLiteral(".0000000Z"));
}

// A curtain opens in the morning and closes at night, moving over two slots.
Json coverEntry(const QString& id, qint64 slot, const QDateTime& at)
{
    const int hour = at.toLocalTime().time().hour();
    const bool day = hour >= 7 && hour < 21;
    const bool moving = slot % 9 == 0;
    const int target = day ? 100 : 0;
    const int position =
        moving ? (day ? 40 + static_cast<int>(slot % 5) * 10 : 60 - static_cast<int>(slot % 5) * 10) : target;
    Json e{{"id", s(id + QLatin1Char('-') + QString::number(slot))},
           {"deviceId", s(id)},
           {"position", position},
           {"moving", moving},
           {"createdDate", iso(at)}};
    if (moving) {
        e["target"] = target;
        e["state"] = day ? "opening" : "closing";
    }
    return e;
}

Json detectorEntry(DetectorKind kind, const QString& id, qint64 slot, const QDateTime& at)
{
    const double wave = std::sin(static_cast<double>(slot) / 5.0);
    const bool alarm = slot % 31 == 0;
    Json e{{"id", s(id + QLatin1Char('-') + QString::number(slot))}, {"alarm", alarm}, {"createdDate", iso(at)}};
    switch (kind) {
    case DetectorKind::flame:
        e["irLevel"] = alarm ? 870 : 120 + static_cast<int>(wave * 40);
        e["tempC"] = std::round((alarm ? 41.3 : 22.0 + wave * 1.5) * 100) / 100;
        e["riseCPerMin"] = alarm ? 3.4 : 0.1;
        e["flameDetected"] = alarm;
        e["buzzer"] = alarm;
        e["relay"] = false;
        break;
    case DetectorKind::gas:
        e["lpgPpm"] = alarm ? 950 : 120 + static_cast<int>(wave * 30);
        e["coPpm"] = alarm ? 60 : 4;
        e["gasDetected"] = alarm;
        e["coAlarm"] = false;
        e["valve"] = !alarm;
        e["buzzer"] = alarm;
        break;
    case DetectorKind::smoke:
        e["smokePctObsc"] = alarm ? 4.2 : 0.3;
        e["smokeDetected"] = alarm;
        e["sounder"] = alarm;
        e["interconnectAlarm"] = false;
        e["hush"] = false;
        break;
    }
    return e;
}

Json hubEntry(const QString& id, qint64 slot, const QDateTime& at)
{
    const double wave = std::sin(static_cast<double>(slot) / 7.0);
    Json e{{"hubId", s(id)},
           {"temperatureC", std::round((21.0 + wave * 2.0) * 100) / 100},
           {"humidityPercent", std::round((45.0 + wave * 6.0) * 10) / 10},
           {"event", slot % 24 == 0 ? "heartbeat" : ""},
           {"createdDate", iso(at)}};
    return e;
}

// The infrared sends the remotes' controller hubs logged: every eight hours
// over the last week, the newest a little over half an hour ago, and one
// send a foreign remote reported in its own words (not JSON).
constexpr qint64 kIrSendStepSecs = 8 * 3600;
constexpr qint64 kIrSendLagSecs = 37 * 60;

Json irSends(const DevDevice& ir, const QDateTime& now, const QDateTime& from, const QDateTime& to)
{
    static const char* const keys[] = {"Power", "Vol_Up", "Mute", "Source"};
    const QString hub = QString::fromStdString(ir.extra.value("controllerId", ""));
    const qint64 last = now.toSecsSinceEpoch() / kIrSendStepSecs;
    Json out = Json::array();
    for (qint64 slot = last; slot > last - 7 * kDaySecs / kIrSendStepSecs; --slot) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(slot * kIrSendStepSecs - kIrSendLagSecs, Qt::UTC);
        if (at < from || at > to)
            continue;
        const Json payload{
            {"devId", s(ir.id)},
            {"dev", {{"Brand", ir.extra.value("brand", "")}, {"DeviceType", ir.extra.value("deviceType", "")}}},
            {"key", keys[slot % std::size(keys)]}};
        out.push_back(
            Json{{"hubId", s(hub)}, {"event", "IR_SEND"}, {"payload", payload.dump()}, {"createdDate", iso(at)}});
        if (slot == last - 4)
            out.push_back(Json{{"hubId", s(hub)},
                               {"event", "ir_send"},
                               {"payload", "NEC 0x20DF10EF from a remote not set up here"},
                               {"createdDate", iso(at.addSecs(-90))}});
    }
    // The keys the user pressed on the remote's pad.
    for (const Json& sent : ir.extra.value("sent", Json::array())) {
        const QDateTime at = QDateTime::fromString(QString::fromStdString(sent.value("at", "")), Qt::ISODateWithMs);
        if (!at.isValid() || at < from || at > to)
            continue;
        const Json payload{
            {"devId", s(ir.id)},
            {"dev", {{"Brand", ir.extra.value("brand", "")}, {"DeviceType", ir.extra.value("deviceType", "")}}},
            {"key", sent.value("key", "")}};
        out.push_back(
            Json{{"hubId", s(hub)}, {"event", "IR_SEND"}, {"payload", payload.dump()}, {"createdDate", iso(at)}});
    }
    return out;
}

// A temperature sensor's reading swings over the day.
Json temperatureEntry(const QString& id, qint64 slot, const QDateTime& at)
{
    const double wave = std::sin(static_cast<double>(slot) / 40.0);
    return Json{{"id", s(id + QLatin1Char('-') + QString::number(slot))},
                {"temperatureId", s(id)},
                {"temperatureC", std::round((21.5 + wave * 1.8) * 10) / 10},
                {"humidityPercent", std::round((46.0 - wave * 5.0) * 10) / 10},
                {"createdDate", iso(at)}};
}

template <typename MakeEntry>
void logsRoute(DevServer& dev, const QString& restName, const QString& idParam, MakeEntry make)
{
    dev.backend().route("GET", "/" + restName + "/logs", [&dev, restName, idParam, make](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        const QString only = queryText(r, idParam);
        const QDateTime now = dev.store().now().toUTC();
        const QDateTime from = queryTime(r, QStringLiteral("from")).value_or(now.addSecs(-kDaySecs));
        const QDateTime to = queryTime(r, QStringLiteral("to")).value_or(now);
        Json logs = Json::array();
        for (const DevDevice& d : dev.store().devicesOf(*user, restName)) {
            if (!only.isEmpty() && d.id != only)
                continue;
            for (const auto& [slot, at] : lastDay(now)) {
                if (at >= from && at <= to)
                    logs.push_back(make(d.id, slot, at));
            }
        }
        return DevServer::ok(Json{{"logs", logs}});
    });
}

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    for (CoverKind kind : kCoverKinds)
        logsRoute(dev, restName(kind), idParam(kind), coverEntry);
    for (DetectorKind kind : kDetectorKinds) {
        logsRoute(
            dev, restName(kind), lowerFirst(restName(kind)) + QStringLiteral("Id"),
            [kind](const QString& id, qint64 slot, const QDateTime& at) { return detectorEntry(kind, id, slot, at); });
    }

    // Three days of a sensor's readings, silent for an hour once a day.
    dev.backend().route("GET", "/Temperature/logs", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        const QString only = queryText(r, QStringLiteral("temperatureId"));
        const QDateTime now = dev.store().now().toUTC();
        const QDateTime from = queryTime(r, QStringLiteral("from")).value_or(now.addSecs(-kDaySecs));
        const QDateTime to = queryTime(r, QStringLiteral("to")).value_or(now);
        const qint64 last = now.toSecsSinceEpoch() / kTemperatureStepSecs;
        Json logs = Json::array();
        for (const DevDevice& d : dev.store().devicesOf(*user, QStringLiteral("Temperature"))) {
            if (!only.isEmpty() && d.id != only)
                continue;
            for (qint64 slot = last; slot > last - kTemperatureDays * kTemperatureSlotsPerDay; --slot) {
                const qint64 ofDay = slot % kTemperatureSlotsPerDay;
                if (ofDay >= 100 && ofDay <= 110)
                    continue;  // the sensor's hour offline
                const QDateTime at = QDateTime::fromSecsSinceEpoch(slot * kTemperatureStepSecs, Qt::UTC);
                if (at >= from && at <= to)
                    logs.push_back(temperatureEntry(d.id, slot, at));
            }
        }
        return DevServer::ok(Json{{"logs", logs}});
    });

    dev.backend().route("GET", "/Hub/logs", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        const QString only = queryText(r, QStringLiteral("deviceId"));
        const QDateTime now = dev.store().now().toUTC();
        Json items = Json::array();
        for (const DevDevice& d : dev.store().devicesOf(*user, QStringLiteral("Hub"))) {
            if (!only.isEmpty() && d.id != only)
                continue;
            for (const auto& [slot, at] : lastDay(now))
                items.push_back(hubEntry(d.id, slot, at));
        }
        const QDateTime from = queryTime(r, QStringLiteral("from")).value_or(now.addSecs(-7 * kDaySecs));
        const QDateTime to = queryTime(r, QStringLiteral("to")).value_or(now);
        for (const DevDevice& ir : dev.store().devicesOf(*user, QStringLiteral("IR"))) {
            if (!only.isEmpty() && QString::fromStdString(ir.extra.value("controllerId", "")) != only)
                continue;
            for (Json& e : irSends(ir, now, from, to))
                items.push_back(std::move(e));
        }
        // The list is the answer's data itself, as the service sends it.
        return DevServer::ok(items);
    });
});

}  // namespace log_routes
}  // namespace casoru::devserver
