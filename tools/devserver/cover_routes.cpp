// The cover commands of the local backend: POST "/<Cover>/open", "close",
// "stop" and "setPosition" with the user id and the kind's id parameter in
// the query, for the caller's own covers. A command starts the movement at
// once (state "opening" or "closing", moving, the target) and the cover
// arrives a moment later, so a reload at once sees it move and one a few
// seconds later sees it stand at its new position.
#include <QHash>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "app/shared/models/device_kinds.h"
#include "tools/devserver/demo_sharing.h"
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace cover_routes {

using casoru::testing::RecordedRequest;

// How long a demo cover takes to reach its target: less than the 3 s after
// which the cover control screen reloads the cover it sent a command to,
// which it does only once, so that reload finds it arrived instead of
// leaving "Opening" on the screen until the next manual refresh.
constexpr int kTravelMs = 1500;

std::optional<QString> caller(DevServer& dev, const RecordedRequest& r)
{
    const std::optional<QString> user = dev.authorizedUser(r);
    if (!user)
        return std::nullopt;
    const QString asked = queryText(r, QStringLiteral("userId"));
    if (asked != *user)
        return std::nullopt;
    return user;
}

int positionOf(const DevDevice& d)
{
    const auto it = d.extra.find("position");
    return it != d.extra.end() && it->is_number() ? int(std::lround(it->get<double>())) : 0;
}

const char* restingState(int position)
{
    return position >= 100 ? "open" : position <= 0 ? "closed" : "stopped";
}

// The movement each cover is on, so a later command (or a stop) takes over
// from an earlier one that has not arrived yet.
class CoverMotion : public QObject {
public:
    explicit CoverMotion(DevServer& dev) : QObject(&dev), dev_(dev) {}

    int begin(const QString& deviceId) { return ++serials_[deviceId]; }

    void arriveLater(const QString& deviceId, int target, int serial)
    {
        QTimer::singleShot(kTravelMs, this, [this, deviceId, target, serial] {
            DevDevice* d = dev_.store().editDevice(deviceId);
            if (!d || serials_.value(deviceId) != serial)
                return;
            d->extra["position"] = target;
            d->extra["moving"] = false;
            d->extra["state"] = restingState(target);
            d->extra.erase("target");
            dev_.markChanged();
        });
    }

private:
    DevServer& dev_;
    QHash<QString, int> serials_;
};

void mountKind(DevServer& dev, CoverMotion* motion, CoverKind kind)
{
    const QString rest = restName(kind);
    const QString param = idParam(kind);
    for (const char* command : {"open", "close", "stop", "setPosition"}) {
        const QString name = QString::fromLatin1(command);
        dev.backend().route(
            "POST", "/" + rest + "/" + name, [&dev, motion, rest, param, name](const RecordedRequest& r) {
                const std::optional<QString> user = caller(dev, r);
                if (!user)
                    return DevServer::unauthorized();
                DevDevice* d = dev.store().editDevice(queryText(r, param));
                if (!d || (d->userId != *user && !devicesSharedWith(dev, *user).contains(d->id)) || d->type != rest)
                    return DevServer::fail(404, QStringLiteral("Cover not found"));
                const int serial = motion->begin(d->id);
                const int from = positionOf(*d);
                if (name == QLatin1String("stop")) {
                    d->extra["moving"] = false;
                    d->extra["state"] = "stopped";
                    d->extra.erase("target");
                    return DevServer::ok();
                }
                int target = name == QLatin1String("open") ? 100 : 0;
                if (name == QLatin1String("setPosition")) {
                    bool ok = false;
                    target = queryText(r, QStringLiteral("position")).toInt(&ok);
                    if (!ok || target < 0 || target > 100)
                        return DevServer::fail(400, QStringLiteral("position must be a whole number from 0 to 100"));
                }
                d->extra["target"] = target;
                d->extra["moving"] = target != from;
                d->extra["state"] = target > from ? "opening" : target < from ? "closing" : restingState(target);
                dev.log(QStringLiteral("[devserver] %1 %2 %3 → %4").arg(rest, d->name, name).arg(target));
                if (target != from)
                    motion->arriveLater(d->id, target, serial);
                return DevServer::ok();
            });
    }
}

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    auto* motion = new CoverMotion(dev);
    for (CoverKind k : kCoverKinds)
        mountKind(dev, motion, k);
});

}  // namespace cover_routes
}  // namespace casoru::devserver
