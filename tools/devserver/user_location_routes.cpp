// This computer's uploaded fixes: each user's positions as the application
// tracks them, newest last, the oldest dropped past a bound. Each upload is
// pushed to the user's device-hub links as it is stored, and the history
// reads them back by range. The demo account starts with yesterday's walk.
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/devserver/dev_server.h"
#include "tools/devserver/device_simulator.h"

namespace casoru::devserver {
namespace user_location_routes {

using casoru::testing::FakeSignalRHub;
using casoru::testing::RecordedRequest;

// Applied per user when an upload is stored. At one fix every 30 s, 5000 fixes cover about 41
// hours 40 minutes. Seeding the demo walk does not check the bound, so the next upload trims any
// excess.
constexpr std::size_t kUserLocationMaxFixes = 5000;

// Reads one number from the body. An absent key, a value of another type and a non-finite number
// all give nullopt, so the caller decides whether that means a refusal (latitude, longitude) or a
// null in the stored fix (the optional figures).
std::optional<double> userLocationFigure(const Json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_number())
        return std::nullopt;
    const double v = it->get<double>();
    // A NaN must stop here: comparisons with it are false, so it would pass the "> 90" and "> 180"
    // tests of the track route.
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// Gives the user's stored array itself, not a copy, so callers change the store through it. The
// area and the list are made on first use, which means that even a history request leaves an empty
// list behind for a new user.
Json& userLocationFixes(DevServer& dev, const QString& userId)
{
    Json& all = dev.store().areas["user_locations"];
    if (!all.is_object())
        all = Json::object();
    // A user id not seen before yields null here, which the next check turns into an empty array.
    Json& fixes = all[userId.toStdString()];
    if (!fixes.is_array())
        fixes = Json::array();
    return fixes;
}

// Times are kept as UTC text with milliseconds, the format the history handler parses again.
std::string userLocationIso(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

// Yesterday's walk: about an hour's loop round a London park, one fix every 30 s, with ten
// minutes without a fix halfway (a phone in a pocket without signal).
Json demoWalk(const QDateTime& now)
{
    // Twenty hours before the account was made: within the map's first range.
    QDateTime start = now.toUTC().addSecs(-20 * 3600);
    // Cut back to the full hour: seeded at 14:37 UTC, the walk starts at 18:00 the day before, so
    // the start lies between 20 and 21 hours back.
    start.setTime(QTime(start.time().hour(), 0));
    constexpr int kFixes = 120;
    constexpr double kLat = 51.5073;
    constexpr double kLon = -0.1657;
    Json fixes = Json::array();
    for (int i = 0; i < kFixes; ++i) {
        // One full turn over the 120 fixes, 3 degrees each. The last fix stops one step short of
        // the first, so no point is repeated.
        const double t = 2 * std::numbers::pi * i / kFixes;
        // A loop with a wobble, so the track is not a plain ellipse.
        const double lat = kLat + 0.0032 * std::sin(t) + 0.0004 * std::sin(5 * t);
        // The longitude swing is about twice that of the latitude because a degree of longitude is
        // only about 0.62 as long here. The loop comes out roughly 0.9 km wide and 0.7 km high.
        const double lon = kLon + 0.0068 * std::cos(t) + 0.0006 * std::cos(3 * t);
        // Fix 59 falls at 29:30 and fix 60 at 40:00, as 600 s are added from the halfway point on.
        // The last fix is at 69:30.
        const QDateTime at = start.addSecs(30LL * i + (i >= kFixes / 2 ? 600 : 0));
        // Every figure is derived from i, so the track has the same shape on each run: accuracy 4
        // to 12 m, altitude 28 to 32 m, speed 1.10 to 1.45 m/s, battery falling from 92 to 78. Six
        // decimals keep the position to about 0.1 m.
        fixes.push_back({{"id", QStringLiteral("demo-walk-%1").arg(i, 3, 10, QLatin1Char('0')).toStdString()},
                         {"latitude", std::round(lat * 1e6) / 1e6},
                         {"longitude", std::round(lon * 1e6) / 1e6},
                         {"accuracyMeters", 4 + (i * 7) % 9},
                         {"altitudeMeters", 28 + (i % 5)},
                         {"speedMetersPerSecond", 1.1 + 0.05 * (i % 8)},
                         {"batteryLevelPercent", 92 - i / 8},
                         {"reportedAtUtc", userLocationIso(at)},
                         {"createdAtUtc", userLocationIso(at.addSecs(2))},
                         {"platform", "android"}});
    }
    return fixes;
}

// The demo account's walk, added once (a user who cleared it keeps it cleared).
void seedDemoWalk(DevServer& dev, const QString& userId)
{
    if (userId != dev.store().demoUserId)
        return;
    // The flag has its own area because an empty list cannot tell "never seeded" from "cleared".
    // It is null before the first seeding and so fails the boolean test.
    Json& seeded = dev.store().areas["user_locations_demo_seeded"];
    if (seeded.is_boolean() && seeded.get<bool>())
        return;
    // Written before the next lookup in areas, so nothing depends on this reference outliving an
    // insertion there.
    seeded = true;
    Json& fixes = userLocationFixes(dev, userId);
    Json walk = demoWalk(dev.store().now());
    // demoWalk() knows no user; with the id added, its fixes have the same keys as uploaded ones.
    for (Json& f : walk)
        f["userId"] = userId.toStdString();
    // Put in front, because uploads may have arrived before the first history request. The array
    // stays oldest first, and trimming drops the walk before them.
    fixes.insert(fixes.begin(), walk.begin(), walk.end());
    dev.markChanged();
}

// An empty or absent parameter means no bound and gives nullopt. Text that does not parse sets
// *bad and returns an invalid time, so the caller must test the flag before using the result. The
// flag is never reset here, which lets one variable serve both bounds.
std::optional<QDateTime> userLocationBound(const RecordedRequest& r, const char* name, bool* bad)
{
    // Full decoding turns the %2B of an offset such as "+01:00" back into a plus sign, without
    // which the time would not parse.
    const QString text = r.query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    if (text.isEmpty())
        return std::nullopt;
    const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        *bad = true;
    return t;
}

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    // Nothing is stored or pushed until the caller, the position and the time have all been
    // accepted.
    dev.backend().route("POST", "/UserLocation/track", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        if (!r.json.is_object())
            return DevServer::fail(400, QStringLiteral("A location body is required"));
        const std::optional<double> lat = userLocationFigure(r.json, "latitude");
        const std::optional<double> lon = userLocationFigure(r.json, "longitude");
        // The limits themselves are allowed: 90 and -180 pass. The tests for missing values come
        // first, so neither optional is read while empty.
        if (!lat || !lon || std::fabs(*lat) > 90 || std::fabs(*lon) > 180)
            return DevServer::fail(400, QStringLiteral("latitude and longitude must be numbers in range"));
        const auto reported = r.json.find("reportedAtUtc");
        // A missing or non-string time becomes empty text, which fails to parse and ends in the
        // same 400 as a malformed one.
        const QString reportedText = reported != r.json.end() && reported->is_string()
            ? QString::fromStdString(reported->get<std::string>())
            : QString();
        const QDateTime reportedAt = QDateTime::fromString(reportedText, Qt::ISODateWithMs);
        if (!reportedAt.isValid())
            return DevServer::fail(400, QStringLiteral("reportedAtUtc must be an ISO-8601 time"));
        // An unusable optional figure is stored as null instead of refusing the whole fix, so the
        // key is present in every stored fix.
        auto optional = [&](const char* key) {
            const std::optional<double> v = userLocationFigure(r.json, key);
            return v ? Json(*v) : Json(nullptr);
        };
        const auto platform = r.json.find("platform");
        // The id and the creation time come from the server, not from the body. The reported time
        // is converted to UTC: 14:00+02:00 is kept as 12:00Z.
        Json fix{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                 {"userId", user->toStdString()},
                 {"latitude", *lat},
                 {"longitude", *lon},
                 {"accuracyMeters", optional("accuracyMeters")},
                 {"altitudeMeters", optional("altitudeMeters")},
                 {"speedMetersPerSecond", optional("speedMetersPerSecond")},
                 {"batteryLevelPercent", optional("batteryLevelPercent")},
                 {"reportedAtUtc", reportedAt.toUTC().toString(Qt::ISODateWithMs).toStdString()},
                 {"createdAtUtc", dev.store().now().toUTC().toString(Qt::ISODateWithMs).toStdString()},
                 {"platform", platform != r.json.end() && platform->is_string() ? *platform : Json("")}};
        Json& fixes = userLocationFixes(dev, *user);
        fixes.push_back(fix);
        // Usually removes one fix at most. If the demo walk was added to a full list, 5000 + 120 +
        // 1 fixes are cut by 121 in one go.
        while (fixes.size() > kUserLocationMaxFixes)
            fixes.erase(fixes.begin());
        dev.markChanged();
        // The live map of each of the user's links sees the fix as stored.
        FakeSignalRHub& hub = dev.hub(QString::fromLatin1(DeviceSimulator::kDeviceHub));
        // Sent per connection, so other users on the same hub get nothing. A link without a known
        // user compares as an empty id.
        for (const FakeSignalRHub::Client& client : hub.clients()) {
            if (dev.hubUser(client).value_or(QString()) == *user)
                hub.invokeClient(QStringLiteral("userLocationUpdated"), Json::array({fix}), client.connectionId);
        }
        return DevServer::ok(fix);
    });

    dev.backend().route("GET", "/UserLocation/history", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        bool bad = false;
        const std::optional<QDateTime> from = userLocationBound(r, "from", &bad);
        const std::optional<QDateTime> to = userLocationBound(r, "to", &bad);
        if (bad)
            return DevServer::fail(400, QStringLiteral("from and to must be ISO-8601 times"));
        // Runs after the bounds are accepted, so a refused request seeds nothing, and before the
        // list is read, so the first answer already holds the walk.
        seedDemoWalk(dev, *user);
        std::vector<std::pair<QDateTime, Json>> inRange;
        for (const Json& f : userLocationFixes(dev, *user)) {
            const auto at = f.find("reportedAtUtc");
            const QDateTime t = at != f.end() && at->is_string()
                ? QDateTime::fromString(QString::fromStdString(at->get<std::string>()), Qt::ISODateWithMs)
                : QDateTime();
            // Both bounds are inclusive. A stored fix without a readable time is left out even
            // when no range was asked for.
            if (!t.isValid() || (from && t < *from) || (to && t > *to))
                continue;
            inRange.emplace_back(t, f);
        }
        // Stored order is arrival order, and a phone may upload late, so the answer is ordered by
        // reported time. Fixes with equal times keep their arrival order.
        std::stable_sort(inRange.begin(), inRange.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        Json list = Json::array();
        for (auto& [t, f] : inRange)
            list.push_back(std::move(f));
        // Taken before the list is moved into the answer; inside the braces it would be read after
        // the move.
        const std::size_t count = list.size();
        return DevServer::ok(Json{{"locations", std::move(list)}, {"count", count}});
    });
});

}  // namespace user_location_routes
}  // namespace casoru::devserver
