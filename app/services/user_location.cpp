/*
 * Turns a server's JSON object into a location fix, and a fix into the body of an upload. Reading
 * takes two steps: one helper picks the first usable key among several spellings, then a typed
 * helper converts that value or yields nothing, so unreadable input ends in a default. Writing
 * produces a fixed set of keys, with null for a figure that is not finite. No state is kept
 * between calls.
 */
#include "app/services/user_location.h"

#include "app/core/clock.h"
#include "app/shared/utils/json_read.h"

#include <cmath>
#include <initializer_list>

namespace casoru {

namespace {

using UserLocationJson = nlohmann::ordered_json;

// The first member present and not null, under exactly these keys.
const UserLocationJson* userLocationFirst(const UserLocationJson& map, std::initializer_list<const char*> keys)
{
    // With an array, a text or null as input every lookup comes back empty, and fromMap fills in
    // its defaults.
    if (!map.is_object())
        return nullptr;
    for (const char* key : keys) {
        const auto it = map.find(key);
        // A null member does not end the search: {"id": null, "Id": 7} yields the 7. An unreadable
        // value does end it, so {"accuracyMeters": "abc", "accuracy": 5} gives no accuracy. The
        // pointer refers into map and must not outlive it.
        if (it != map.end() && !it->is_null())
            return &*it;
    }
    return nullptr;
}

QString userLocationText(const UserLocationJson* value)
{
    if (!value)
        return {};
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    // An id may come as a number: 42 becomes "42". The replace handler substitutes invalid UTF-8,
    // on which dump() would otherwise throw.
    return QString::fromStdString(value->dump(-1, ' ', false, UserLocationJson::error_handler_t::replace));
}

// A JSON number, or a text spelling a decimal number; never NaN or infinite.
std::optional<double> userLocationNumber(const UserLocationJson* value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number()) {
        const double d = value->get<double>();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    if (!value->is_string())
        return std::nullopt;
    bool ok = false;
    const double d = QString::fromStdString(value->get<std::string>()).trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

// ISO-8601 text in UTC (no zone: local time); else "yyyy-MM-ddTHH:mm:ss"
// as a local time, kept as it is. Numbers and empty text give none.
std::optional<QDateTime> userLocationDate(const UserLocationJson* value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(value->get<std::string>()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QDateTime iso = QDateTime::fromString(text, Qt::ISODateWithMs);
    // An offset is folded in: 12:00:00+02:00 becomes 10:00:00 UTC.
    if (iso.isValid())
        return iso.toUTC();
    const QDateTime local = QDateTime::fromString(text, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (local.isValid())
        return local;
    return std::nullopt;
}

UserLocationJson userLocationFigure(const std::optional<double>& value)
{
    return value && std::isfinite(*value) ? UserLocationJson(*value) : UserLocationJson(nullptr);
}

}  // namespace

UserLocation UserLocation::fromMap(const nlohmann::ordered_json& map)
{
    UserLocation l;
    l.reportedAtUtc = userLocationDate(userLocationFirst(map, {"reportedAtUtc", "reportedAt", "ReportedAtUtc"}))
                          .value_or(Clock::instance().now());
    l.id = userLocationText(userLocationFirst(map, {"id", "Id"}));
    l.userId = userLocationText(userLocationFirst(map, {"userId", "UserId"}));
    l.latitude = userLocationNumber(userLocationFirst(map, {"latitude", "Latitude"})).value_or(0);
    l.longitude = userLocationNumber(userLocationFirst(map, {"longitude", "Longitude"})).value_or(0);
    // Unlike the coordinates, these figures stay unset when unreadable, so a 0 here was really
    // sent as 0.
    l.accuracyMeters = userLocationNumber(userLocationFirst(map, {"accuracyMeters", "AccuracyMeters", "accuracy"}));
    l.altitudeMeters = userLocationNumber(userLocationFirst(map, {"altitudeMeters", "AltitudeMeters", "altitude"}));
    l.speedMetersPerSecond =
        userLocationNumber(userLocationFirst(map, {"speedMetersPerSecond", "SpeedMetersPerSecond", "speed"}));
    l.batteryLevelPercent =
        userLocationNumber(userLocationFirst(map, {"batteryLevelPercent", "BatteryLevelPercent", "batteryLevel"}));
    l.createdAtUtc = userLocationDate(userLocationFirst(map, {"createdAtUtc", "CreatedAtUtc"}));
    l.platform = userLocationText(userLocationFirst(map, {"platform", "Platform"})).toLower();
    return l;
}

nlohmann::ordered_json UserLocation::trackBody() const
{
    // Each inner pair starts with a text, which is why nlohmann builds an object from this list;
    // one element of another shape would turn the whole into an array.
    return UserLocationJson{
        {"latitude", std::isfinite(latitude) ? UserLocationJson(latitude) : UserLocationJson(nullptr)},
        {"longitude", std::isfinite(longitude) ? UserLocationJson(longitude) : UserLocationJson(nullptr)},
        {"accuracyMeters", userLocationFigure(accuracyMeters)},
        {"altitudeMeters", userLocationFigure(altitudeMeters)},
        {"speedMetersPerSecond", userLocationFigure(speedMetersPerSecond)},
        {"batteryLevelPercent", nullptr},
        {"reportedAtUtc", toIsoUtc(reportedAtUtc).toStdString()},
        {"platform", platform.toStdString()}};
}

}  // namespace casoru
