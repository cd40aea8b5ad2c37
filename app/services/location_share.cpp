#include "app/services/location_share.h"

#include "app/core/clock.h"
#include "app/shared/services/api_client.h"

#include <cstdint>
#include <limits>

namespace casoru {

namespace {

using LocationShareJson = nlohmann::ordered_json;

// The member under exactly this key, unless it is absent or null.
const LocationShareJson* locationShareMember(const LocationShareJson& map, const char* key)
{
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    return it == map.end() || it->is_null() ? nullptr : &*it;
}

// What the value reads as when taken as text: a text as itself, anything
// else as its JSON form (24.0 stays "24.0", so it is no integer).
QString locationShareText(const LocationShareJson& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump(-1, ' ', false, LocationShareJson::error_handler_t::replace));
}

QString locationShareTextAt(const LocationShareJson& map, const char* key, const char* fallbackKey = nullptr)
{
    const LocationShareJson* v = locationShareMember(map, key);
    if (!v && fallbackKey)
        v = locationShareMember(map, fallbackKey);
    return v ? locationShareText(*v) : QString();
}

// An ISO-8601 time; one without a zone offset is local time. Unparsable: none.
std::optional<QDateTime> locationShareTime(const LocationShareJson* value)
{
    if (!value)
        return std::nullopt;
    const QString text = locationShareText(*value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        return std::nullopt;
    return at.toUTC();
}

}  // namespace

QString locationPrecisionName(LocationSharingPrecision precision)
{
    return precision == LocationSharingPrecision::approximate ? QStringLiteral("approximate") : QStringLiteral("exact");
}

bool LocationShareConsumer::isExpired(const QDateTime& now) const
{
    return expiresAt.has_value() && now > *expiresAt;
}

bool LocationShareConsumer::isExpired() const
{
    return isExpired(Clock::instance().now());
}

LocationShareConsumer LocationShareConsumer::fromMap(const nlohmann::ordered_json& map)
{
    LocationShareConsumer c;
    c.userId = locationShareTextAt(map, "userId");
    // An empty display name is still the server's answer: the user name
    // stands in only when the display name is missing.
    c.displayName = locationShareTextAt(map, "displayName", "userName");
    const LocationShareJson* ends = locationShareMember(map, "expiresAtUtc");
    if (!ends)
        ends = locationShareMember(map, "expiresAt");
    c.expiresAt = locationShareTime(ends);
    c.precision = LocationShareApi::parsePrecision(locationShareMember(map, "precision"));
    return c;
}

const LocationSharingState& LocationSharingState::defaultState()
{
    // A constant, never changed: every holder of the default shares it.
    static const LocationSharingState kDefault;
    return kDefault;
}

LocationSharingState LocationSharingState::copyWith(std::optional<bool> sharingEnabled,
                                                    std::optional<QList<LocationShareConsumer>> consumers,
                                                    std::optional<LocationSharingPrecision> precision) const
{
    LocationSharingState next = *this;
    if (sharingEnabled)
        next.sharingEnabled = *sharingEnabled;
    if (consumers)
        next.consumers = std::move(*consumers);
    if (precision)
        next.precision = *precision;
    return next;
}

QList<LocationShareConsumer> LocationSharingState::activeConsumers(const QDateTime& now) const
{
    QList<LocationShareConsumer> out;
    for (const LocationShareConsumer& c : consumers) {
        if (!c.isExpired(now))
            out.append(c);
    }
    return out;
}

QList<LocationShareConsumer> LocationSharingState::activeConsumers() const
{
    return activeConsumers(Clock::instance().now());
}

bool LocationShareApi::readBool(const nlohmann::ordered_json* value)
{
    if (!value || value->is_null())
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    return locationShareText(*value).toLower() == QLatin1String("true");
}

std::optional<int> LocationShareApi::readInt(const nlohmann::ordered_json* value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_number_integer()) {
        if (value->is_number_unsigned()) {
            const auto u = value->get<std::uint64_t>();
            return u <= std::uint64_t(std::numeric_limits<int>::max()) ? std::optional<int>(int(u)) : std::nullopt;
        }
        const auto i = value->get<std::int64_t>();
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(i);
    }
    bool ok = false;
    const int parsed = locationShareText(*value).toInt(&ok, 10);
    return ok ? std::optional<int>(parsed) : std::nullopt;
}

LocationSharingPrecision LocationShareApi::parsePrecision(const nlohmann::ordered_json* value)
{
    if (value && !value->is_null() && locationShareText(*value).toLower() == QLatin1String("approximate"))
        return LocationSharingPrecision::approximate;
    return LocationSharingPrecision::exact;
}

LocationSharingState LocationShareApi::readState(const nlohmann::ordered_json& data)
{
    if (!data.is_object())
        return LocationSharingState::defaultState();
    LocationSharingState s;
    s.sharingEnabled = readBool(locationShareMember(data, "sharingEnabled"));
    s.precision = parsePrecision(locationShareMember(data, "precision"));
    s.defaultExpiresAfterHours = readInt(locationShareMember(data, "defaultExpiresAfterHours"));
    if (const LocationShareJson* list = locationShareMember(data, "consumers"); list && list->is_array()) {
        for (const LocationShareJson& entry : *list) {
            if (entry.is_object())
                s.consumers.append(LocationShareConsumer::fromMap(entry));
        }
    }
    return s;
}

QCoro::Task<LocationSharingState> LocationShareApi::getState()
{
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/location-share/state"));
    co_return readState(r.data.value_or(nlohmann::ordered_json()));
}

QCoro::Task<> LocationShareApi::setSharingEnabled(bool enabled, std::optional<LocationSharingPrecision> precision)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("PUT");
    LocationShareJson body{{"sharingEnabled", enabled}};
    if (precision)
        body["precision"] = locationPrecisionName(*precision).toStdString();
    o.body = std::move(body);
    co_await ApiClient::request(QStringLiteral("/location-share/settings"), std::move(o));
}

QCoro::Task<LocationShareConsumer> LocationShareApi::grant(QString target, LocationSharingPrecision precision,
                                                           std::optional<int> expiresAfterHours)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    LocationShareJson body{{"targetUserId", target.toStdString()},
                           {"precision", locationPrecisionName(precision).toStdString()}};
    if (expiresAfterHours)
        body["expiresAfterHours"] = *expiresAfterHours;
    o.body = std::move(body);
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/location-share/grant"), std::move(o));
    const bool isObject = r.data && r.data->is_object();
    co_return LocationShareConsumer::fromMap(isObject ? *r.data : LocationShareJson::object());
}

QCoro::Task<> LocationShareApi::revoke(QString targetUserId)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("DELETE");
    o.query = {{QStringLiteral("targetUserId"), targetUserId}};
    co_await ApiClient::request(QStringLiteral("/location-share/revoke"), std::move(o));
}

}  // namespace casoru
