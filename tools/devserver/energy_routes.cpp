// The power samples of the demo account's plugs: every five minutes of the
// last day, one per socket, made up from the clock when asked. The first
// socket of a plug runs a lamp in the evening and a steady load by day; the
// second sits in standby below 2 W but for a short run every six hours, so
// most of its energy is phantom. GET "/EnergyUsage/get" takes userId,
// "from" and "to" (ISO-8601) and an optional "deviceId", and answers the
// samples as a bare list, each draw under "power" and, for the reports,
// "usage".
#include <QDateTime>

#include <cmath>

#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace energy_routes {

using casoru::testing::RecordedRequest;

constexpr qint64 kStepSecs = 5 * 60;
constexpr qint64 kDaySecs = 24 * 3600;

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

// The draw of one socket in one slot; the slot counts from the epoch, so a
// sample keeps its value from one request to the next.
double watts(int socketIndex, qint64 slot, const QDateTime& at)
{
    const int hour = at.toLocalTime().time().hour();
    const double wave = std::sin(static_cast<double>(slot) / 9.0);
    if (socketIndex == 0) {
        const bool evening = hour >= 17 && hour < 23;
        const double base = evening ? 62.0 : (hour >= 7 ? 18.0 : 4.5);
        return std::round((base + wave * base * 0.15) * 10) / 10;
    }
    if (slot % 72 == 0)
        return std::round((38.0 + wave * 6) * 10) / 10;  // a five-minute run every six hours
    return std::round((1.2 + wave * 0.3) * 100) / 100;   // standby
}

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    dev.backend().route("GET", "/EnergyUsage/get", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        const QString asked = queryText(r, QStringLiteral("userId"));
        if (!asked.isEmpty() && asked != *user)
            return DevServer::unauthorized();
        const QDateTime now = dev.store().now().toUTC();
        const QDateTime from = queryTime(r, QStringLiteral("from")).value_or(now.addSecs(-kDaySecs));
        const QDateTime to = queryTime(r, QStringLiteral("to")).value_or(now);
        const QString onlyDevice = queryText(r, QStringLiteral("deviceId"));
        Json samples = Json::array();
        const qint64 last = now.toSecsSinceEpoch() / kStepSecs;
        for (const DevDevice& d : dev.store().devicesOf(*user, QStringLiteral("Extension"))) {
            if (!onlyDevice.isEmpty() && d.id != onlyDevice)
                continue;
            for (qint64 slot = last - kDaySecs / kStepSecs + 1; slot <= last; ++slot) {
                const QDateTime at = QDateTime::fromSecsSinceEpoch(slot * kStepSecs, Qt::UTC);
                if (at < from || at > to)
                    continue;
                for (int i = 0; i < static_cast<int>(d.sockets.size()) && i < 2; ++i) {
                    samples.push_back(
                        {{"deviceId", d.id.toStdString()},
                         {"socketId", d.sockets[static_cast<size_t>(i)].id.toStdString()},
                         {"power", watts(i, slot, at)},
                         {"usage", watts(i, slot, at)},
                         {"dateTime", at.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'")).toStdString()}});
                }
            }
        }
        return DevServer::ok(samples);
    });
});

}  // namespace energy_routes
}  // namespace casoru::devserver
