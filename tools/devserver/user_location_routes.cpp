// This computer's uploaded fixes: each user's positions as the application
// tracks them, newest last, the oldest dropped past a bound.
#include <QUuid>

#include <cmath>

#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace user_location_routes {

using casoru::testing::RecordedRequest;

constexpr std::size_t kUserLocationMaxFixes = 5000;

std::optional<double> userLocationFigure(const Json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_number())
        return std::nullopt;
    const double v = it->get<double>();
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    dev.backend().route("POST", "/UserLocation/track", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        if (!r.json.is_object())
            return DevServer::fail(400, QStringLiteral("A location body is required"));
        const std::optional<double> lat = userLocationFigure(r.json, "latitude");
        const std::optional<double> lon = userLocationFigure(r.json, "longitude");
        if (!lat || !lon || std::fabs(*lat) > 90 || std::fabs(*lon) > 180)
            return DevServer::fail(400, QStringLiteral("latitude and longitude must be numbers in range"));
        const auto reported = r.json.find("reportedAtUtc");
        const QString reportedText = reported != r.json.end() && reported->is_string()
            ? QString::fromStdString(reported->get<std::string>())
            : QString();
        const QDateTime reportedAt = QDateTime::fromString(reportedText, Qt::ISODateWithMs);
        if (!reportedAt.isValid())
            return DevServer::fail(400, QStringLiteral("reportedAtUtc must be an ISO-8601 time"));
        auto optional = [&](const char* key) {
            const std::optional<double> v = userLocationFigure(r.json, key);
            return v ? Json(*v) : Json(nullptr);
        };
        const auto platform = r.json.find("platform");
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
        Json& all = dev.store().areas["user_locations"];
        if (!all.is_object())
            all = Json::object();
        Json& fixes = all[user->toStdString()];
        if (!fixes.is_array())
            fixes = Json::array();
        fixes.push_back(fix);
        while (fixes.size() > kUserLocationMaxFixes)
            fixes.erase(fixes.begin());
        dev.markChanged();
        return DevServer::ok(fix);
    });
});

}  // namespace user_location_routes
}  // namespace casoru::devserver
