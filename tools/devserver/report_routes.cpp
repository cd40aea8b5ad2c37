// The reports of the demo account's plugs, made up from the clock when
// asked so the reports screen has a day to show:
// - GET "/Socket/getLogs" (userId): every socket's state every five
//   minutes of the last day (the first socket on in the evening, the second
//   by day), a message where the state changed, and forty minutes of
//   silence from six hours ago, when the plug was offline;
// - GET "/ExtensionLogs/get" (userId): the plug leaving and coming back
//   around that silence, and a reconnection without a message twelve hours
//   ago;
// - GET "/ScheduleRunLog/get" (userId, from, to, optional deviceId): a
//   schedule run every four hours per socket, acknowledged after one to
//   three seconds, but for one a day that the plug never confirmed.
#include <QDateTime>

#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace report_routes {

using casoru::testing::RecordedRequest;

constexpr qint64 kStepSecs = 5 * 60;
constexpr qint64 kDaySecs = 24 * 3600;
constexpr qint64 kSilenceAgoSecs = 6 * 3600;
constexpr qint64 kSilenceSecs = 40 * 60;
constexpr qint64 kRunEverySecs = 4 * 3600;

std::string s(const QString& text)
{
    return text.toStdString();
}

std::string iso(const QDateTime& t)
{
    return s(t.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'")));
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

// The silence starts on a five-minute step six hours before now.
qint64 silenceStart(const QDateTime& now)
{
    return (now.toSecsSinceEpoch() - kSilenceAgoSecs) / kStepSecs * kStepSecs;
}

// Whether socket `index` is on at that moment of the local day.
bool isOn(int index, const QDateTime& at)
{
    const int hour = at.toLocalTime().time().hour();
    return index == 0 ? (hour >= 17 && hour < 23) : (hour >= 9 && hour < 16);
}

// The caller's plugs, or only the one asked for.
std::vector<DevDevice> plugsOf(DevServer& dev, const QString& user, const QString& onlyId = {})
{
    std::vector<DevDevice> out;
    for (const DevDevice& d : dev.store().devicesOf(user, QStringLiteral("Extension"))) {
        if (onlyId.isEmpty() || d.id == onlyId)
            out.push_back(d);
    }
    return out;
}

Json socketLogs(DevServer& dev, const QString& user)
{
    const qint64 last = dev.store().now().toSecsSinceEpoch() / kStepSecs;
    const qint64 first = last - kDaySecs / kStepSecs + 1;
    const qint64 quietFrom = silenceStart(dev.store().now());
    Json logs = Json::array();
    for (const DevDevice& d : plugsOf(dev, user)) {
        for (int i = 0; i < static_cast<int>(d.sockets.size()) && i < 2; ++i) {
            const QString socketId = d.sockets[static_cast<size_t>(i)].id;
            for (qint64 slot = last; slot >= first; --slot) {
                const qint64 secs = slot * kStepSecs;
                if (secs >= quietFrom && secs < quietFrom + kSilenceSecs)
                    continue;
                const QDateTime at = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
                const bool on = isOn(i, at);
                const bool changed = on != isOn(i, at.addSecs(-kStepSecs));
                logs.push_back(
                    {{"id", s(d.id + u'-' + socketId + u'-' + QString::number(slot))},
                     {"deviceId", s(d.id)},
                     {"socketId", s(socketId)},
                     {"status", on},
                     {"message", changed ? (on ? "Switched on by schedule" : "Switched off by schedule") : ""},
                     {"createdDate", iso(at)}});
            }
        }
    }
    return logs;
}

Json connectionEvents(DevServer& dev, const QString& user)
{
    const QDateTime now = dev.store().now().toUTC();
    const qint64 quietFrom = silenceStart(now);
    Json events = Json::array();
    for (const DevDevice& d : plugsOf(dev, user)) {
        const auto add = [&](qint64 secs, bool alive, const char* message) {
            events.push_back({{"extensionId", s(d.id)},
                              {"isAlive", alive},
                              {"message", message},
                              {"createdDate", iso(QDateTime::fromSecsSinceEpoch(secs, Qt::UTC))}});
        };
        add(quietFrom + kSilenceSecs, true, "Plug back online");
        add(quietFrom, false, "Plug went offline");
        add(now.toSecsSinceEpoch() - 12 * 3600, true, "");
    }
    return events;
}

Json scheduleRuns(DevServer& dev, const QString& user, const QDateTime& from, const QDateTime& to,
                  const QString& deviceId)
{
    const qint64 last = dev.store().now().toSecsSinceEpoch() / kRunEverySecs;
    Json runs = Json::array();
    for (const DevDevice& d : plugsOf(dev, user, deviceId)) {
        for (int i = 0; i < static_cast<int>(d.sockets.size()) && i < 2; ++i) {
            for (qint64 slot = last; slot > last - kDaySecs / kRunEverySecs * 2; --slot) {
                const QDateTime at = QDateTime::fromSecsSinceEpoch(slot * kRunEverySecs + i * 600, Qt::UTC);
                if (at < from || at > to)
                    continue;
                const bool confirmed = (slot + i) % 6 != 0;
                const QDateTime sent = at.addMSecs(250);
                Json run{
                    {"id", s(QStringLiteral("run-") + d.id + u'-' + QString::number(i) + u'-' + QString::number(slot))},
                    {"deviceId", s(d.id)},
                    {"socketId", s(d.sockets[static_cast<size_t>(i)].id)},
                    {"scheduledForUtc", iso(at)},
                    {"action", (slot + i) % 2 == 0 ? "On" : "Off"},
                    {"sentAtUtc", iso(sent)},
                    {"success", confirmed}};
                if (confirmed)
                    run["ackAtUtc"] = iso(sent.addMSecs(900 + (slot % 5) * 400));
                else
                    run["notes"] = "The plug did not confirm";
                runs.push_back(std::move(run));
            }
        }
    }
    return runs;
}

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    dev.backend().route("GET", "/Socket/getLogs", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        const Json logs = socketLogs(dev, *user);
        return DevServer::ok(Json{{"data", {{"logs", logs}, {"total", logs.size()}}}});
    });
    dev.backend().route("GET", "/ExtensionLogs/get", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        return DevServer::ok(connectionEvents(dev, *user));
    });
    dev.backend().route("GET", "/ScheduleRunLog/get", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        const QDateTime now = dev.store().now().toUTC();
        const QDateTime from = queryTime(r, QStringLiteral("from")).value_or(now.addSecs(-kDaySecs));
        const QDateTime to = queryTime(r, QStringLiteral("to")).value_or(now);
        return DevServer::ok(scheduleRuns(dev, *user, from, to, queryText(r, QStringLiteral("deviceId"))));
    });
});

}  // namespace report_routes
}  // namespace casoru::devserver
