/*
 * Turns sensor records and socket counts into the JSON a car companion shows or reads aloud. Both
 * loading coroutines follow one path: refresh the plugs, count their sockets, fetch the climate,
 * then hand plain numbers to a static builder. climateEntry brings server records with differing
 * key spellings into one shape, and sensorDetail, averageTemp, build and summary read only that
 * shape. The sole member is a reference to the device service, so nothing is cached here between
 * calls.
 */
#include "app/features/car/domain/car_home_overview.h"

#include <cmath>

#include "app/features/edge_ai/domain/iot_command_service.h"
#include "app/services/connectivity_controller.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/utils/json_read.h"

namespace casoru {

namespace {

using jsonread::firstPresent;

using Json = CarHomeOverview::Json;

// A string is taken raw because dump() would wrap it in quotes; other values use their JSON form,
// so a numeric id 7 becomes "7". A null pointer, meaning no key matched, gives empty text.
std::string textForm(const Json* value)
{
    if (!value)
        return {};
    return value->is_string() ? value->get<std::string>() : value->dump();
}

// Stores JSON null instead of leaving the key out, so each entry has the same keys; asDouble later
// reads that null as no reading.
Json numberOrNull(const Json& map, jsonread::Names keys)
{
    const Json* v = firstPresent(map, keys);
    const std::optional<double> d = v ? CarHomeOverview::asDouble(*v) : std::nullopt;
    return d ? Json(*d) : Json();
}

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// A name of nothing but spaces counts as missing. If "name" is present it must be a string, since
// value() throws on another type; climateEntry guarantees this by storing text.
QString nameOr(const Json& entry, const char* fallback)
{
    const QString name = QString::fromStdString(entry.value("name", std::string())).trimmed();
    return name.isEmpty() ? QString::fromLatin1(fallback) : name;
}

QString plural(int n, const char* one, const char* many)
{
    return QString::number(n) + QLatin1Char(' ') + QString::fromLatin1(n == 1 ? one : many);
}

}  // namespace

// These words travel to the companion, and summary() compares its mode with "lan", so a changed
// spelling must be changed there too. The return after the switch covers a value outside the three
// enumerators.
QString CarHomeOverview::connModeText(ConnMode mode)
{
    switch (mode) {
    case ConnMode::online: return QStringLiteral("online");
    case ConnMode::localOnly: return QStringLiteral("lan");
    case ConnMode::offline: return QStringLiteral("offline");
    }
    return QStringLiteral("online");
}

QString CarHomeOverview::connMode()
{
    return connModeText(ConnectivityController::instance().mode());
}

std::optional<double> CarHomeOverview::asDouble(const Json& value)
{
    if (value.is_number())
        return value.get<double>();
    return std::nullopt;
}

// The tests run in order and the first match wins, so the order matters: "CO2 gas" is co2 because
// that test precedes the one for gas, and "air humidity" is air. A missing or unrecognised type
// falls through to temperature.
QString CarHomeOverview::sensorKind(const Json& record)
{
    const QString type =
        QString::fromStdString(textForm(firstPresent(record, {"type", "Type", "sensorType", "SensorType"}))).toLower();
    if (type.contains(QLatin1String("smoke")))
        return QStringLiteral("smoke");
    if (type.contains(QLatin1String("co2")))
        return QStringLiteral("co2");
    if (type.contains(QLatin1String("gas")))
        return QStringLiteral("gas");
    if (type.contains(QLatin1String("air")))
        return QStringLiteral("air");
    if (type.contains(QLatin1String("humid")))
        return QStringLiteral("humidity");
    return QStringLiteral("temperature");
}

Json CarHomeOverview::climateEntry(const Json& record)
{
    const Json* alive = firstPresent(record, {"isAlive", "IsAlive", "isActive", "IsActive"});
    Json e = Json::object();
    e["id"] = textForm(firstPresent(record, {"id", "Id"}));
    e["name"] = textForm(firstPresent(record, {"temperatureName", "TemperatureName", "name", "Name"}));
    e["tempC"] = numberOrNull(record, {"lastTemperatureC", "LastTemperatureC"});
    e["humidity"] = numberOrNull(record, {"lastHumidityPercent", "LastHumidityPercent"});
    e["airQuality"] = numberOrNull(record, {"lastAirQuality", "LastAirQuality", "airQualityIndex", "AirQualityIndex"});
    e["gas"] = numberOrNull(record, {"lastGasPpm", "LastGasPpm"});
    e["smoke"] = numberOrNull(record, {"lastSmokePpm", "LastSmokePpm"});
    e["co2"] = numberOrNull(record, {"lastCo2Ppm", "LastCo2Ppm"});
    e["kind"] = sensorKind(record).toStdString();
    e["icon"] = textForm(firstPresent(record, {"icon", "Icon"}));
    // A record with no alive flag counts as alive. Once a flag is found it must be the boolean
    // true; a 1 or the text "true" marks the sensor as not alive, and sensorDetail then shows
    // "Offline".
    e["alive"] = !alive || (alive->is_boolean() && alive->get<bool>());
    return e;
}

// Picks the one reading that suits the sensor's kind. The offline test comes first, so a stale
// number is never shown for a sensor marked not alive.
QString CarHomeOverview::sensorDetail(const Json& entry)
{
    if (entry.contains("alive") && entry["alive"].is_boolean() && !entry["alive"].get<bool>())
        return QStringLiteral("Offline");
    QString kind = QString::fromStdString(entry.value("kind", std::string()));
    if (kind.isEmpty())
        kind = sensorKind(entry);
    // operator[] on a const Json must not be given a missing key, hence the contains() check
    // before it.
    auto value = [&](const char* key) { return entry.contains(key) ? asDouble(entry[key]) : std::nullopt; };
    auto reading = [&](const char* key, int decimals, const QString& unit) {
        const std::optional<double> v = value(key);
        return v ? fixed(*v, decimals) + unit : QStringLiteral("No data");
    };
    if (kind == QLatin1String("smoke"))
        return reading("smoke", 0, QStringLiteral(" ppm smoke"));
    if (kind == QLatin1String("gas"))
        return reading("gas", 0, QStringLiteral(" ppm gas"));
    if (kind == QLatin1String("co2"))
        return reading("co2", 0, QStringLiteral(" ppm CO\u2082"));
    if (kind == QLatin1String("air"))
        return reading("airQuality", 0, QStringLiteral(" AQI"));
    if (kind == QLatin1String("humidity"))
        return reading("humidity", 0, QStringLiteral("% humidity"));
    // What remains is treated as a temperature sensor. Humidity is an optional addition: 21.46
    // with 40 gives "21.5°C · 40% RH", and without humidity just "21.5°C".
    const std::optional<double> temp = value("tempC");
    if (!temp)
        return QStringLiteral("No data");
    QString line = fixed(*temp, 1) + QStringLiteral("\u00b0C");
    if (const std::optional<double> humidity = value("humidity"))
        line += QStringLiteral(" \u00b7 ") + fixed(*humidity, 0) + QStringLiteral("% RH");
    return line;
}

// Entries without a numeric temperature are left out of the divisor too: 20, null and 23 average
// to 43 / 2 = 21.5. With no usable reading the result is empty, not 0, which also avoids dividing
// by zero. The alive flag plays no part.
std::optional<double> CarHomeOverview::averageTemp(const Json& climate)
{
    double sum = 0;
    int n = 0;
    for (const Json& e : climate) {
        if (const std::optional<double> t = e.contains("tempC") ? asDouble(e["tempC"]) : std::nullopt) {
            sum += *t;
            ++n;
        }
    }
    if (n == 0)
        return std::nullopt;
    return sum / n;
}

// "connectivity" is not set here; overview() adds it to the returned object.
Json CarHomeOverview::Overview::toJson() const
{
    Json list = Json::array();
    for (const QString& a : alerts)
        list.push_back(a.toStdString());
    Json out = Json::object();
    out["rows"] = rows;
    out["alerts"] = std::move(list);
    out["spoken"] = spoken.toStdString();
    return out;
}

// Needs on <= total, as the off count is their difference. With offline 1, on 3, total 5,
// temperatures 20 and 23, and a Kitchen gas reading of 5, the sockets row says "3 on · 2 off · 5
// total" and the sentence is "3 of 5 sockets on, average 21.5 degrees, Kitchen detected gas; 1
// device offline".
CarHomeOverview::Overview CarHomeOverview::build(int offline, int on, const Json& climate, int total)
{
    Overview o;
    auto row = [&](const QString& title, const QString& detail) {
        o.rows.push_back(Json{{"title", title.toStdString()}, {"detail", detail.toStdString()}});
    };
    const std::optional<double> average = averageTemp(climate);
    row(QStringLiteral("Sockets"),
        total == 0 ? QStringLiteral("No devices")
                   : QStringLiteral("%1 on \u00b7 %2 off \u00b7 %3 total").arg(on).arg(total - on).arg(total));
    if (offline > 0)
        row(QStringLiteral("Offline"), plural(offline, "device unreachable", "devices unreachable"));
    if (average)
        row(QStringLiteral("Average"), fixed(*average, 1) + QStringLiteral("\u00b0C"));
    int shown = 0;
    for (const Json& e : climate) {
        // The post-increment lets four sensors through and stops at the fifth, keeping the row
        // list short.
        if (shown++ == 4)
            break;
        row(nameOr(e, "Sensor"), sensorDetail(e));
    }
    // A separate loop over the whole list, so a sensor beyond the four shown can still raise an
    // alert. A reading above zero is enough; a missing or zero one raises none, and one sensor can
    // raise both alerts.
    for (const Json& e : climate) {
        const QString name = nameOr(e, "A sensor");
        const std::optional<double> smoke = e.contains("smoke") ? asDouble(e["smoke"]) : std::nullopt;
        const std::optional<double> gas = e.contains("gas") ? asDouble(e["gas"]) : std::nullopt;
        if (smoke && *smoke > 0)
            o.alerts << name + QStringLiteral(" detected smoke");
        if (gas && *gas > 0)
            o.alerts << name + QStringLiteral(" detected gas");
    }
    if (offline > 0)
        o.alerts << plural(offline, "device offline", "devices offline");
    QStringList parts;
    if (total > 0)
        parts << QStringLiteral("%1 of %2 sockets on").arg(on).arg(total);
    if (average)
        parts << QStringLiteral("average ") + fixed(*average, 1) + QStringLiteral(" degrees");
    if (!o.alerts.isEmpty())
        parts << o.alerts.join(QStringLiteral("; "));
    // The fallback sentence appears only when there are no sockets, no average and no alerts.
    o.spoken = parts.isEmpty() ? QStringLiteral("No devices found on your account.") : parts.join(QStringLiteral(", "));
    return o;
}

// Takes no offline count and mentions no alerts, unlike build(). A total of 0 adds no socket
// phrase, 1 gives "1 of 1 socket on".
Json CarHomeOverview::summary(int on, int total, const Json& climate, const QString& mode)
{
    const std::optional<double> average = averageTemp(climate);
    QStringList parts;
    if (total == 1)
        parts << QStringLiteral("%1 of %2 socket on").arg(on).arg(total);
    else if (total > 1)
        parts << QStringLiteral("%1 of %2 sockets on").arg(on).arg(total);
    if (average)
        parts << QStringLiteral("average ") + fixed(*average, 1) + QStringLiteral(" degrees");
    // Only said when no sockets were counted. It also keeps the list of parts from being empty, so
    // the "No devices found" sentence is not used in that case.
    if (mode == QLatin1String("lan") && total == 0)
        parts << QStringLiteral("LAN only \u2014 cloud offline");
    Json out = Json::object();
    out["spoken"] =
        (parts.isEmpty() ? QStringLiteral("No devices found on your account.") : parts.join(QStringLiteral(", ")))
            .toStdString();
    out["devicesOn"] = on;
    out["devicesTotal"] = total;
    out["avgTempC"] = average ? Json(*average) : Json();
    out["connectivity"] = mode.toStdString();
    return out;
}

QCoro::Task<CarHomeOverview::Json> CarHomeOverview::loadClimate()
{
    Json out = Json::array();
    try {
        const SessionRecord session = co_await AuthStorage::read();
        const QString userId = session.userId.value_or(QString());
        // Without a signed-in user there is nobody to ask for, so the empty list is returned
        // without a request.
        if (userId.isEmpty())
            co_return out;
        const QList<Json> records = co_await ApiClient::getTemperaturesByUser(userId);
        for (const Json& r : records)
            out.push_back(climateEntry(r));
    } catch (const std::exception&) {
        // A throw partway through the loop may leave some entries behind; starting afresh means
        // callers get the full list or an empty one.
        out = Json::array();
    }
    co_return out;
}

QCoro::Task<CarHomeOverview::Json> CarHomeOverview::overview()
{
    // Must finish before devices() is read, or the counts would come from the previous load.
    // Unlike loadClimate, nothing is caught here, so an exception from it reaches the caller.
    co_await devices_.loadDevices(true);
    int offline = 0;
    int on = 0;
    int total = 0;
    for (const ExtensionModel& plug : devices_.devices()) {
        // Offline counts plugs while total and on count sockets. An unreachable plug with two
        // sockets adds 1 to offline and 2 to total, and its sockets still count as on if their
        // status says so.
        offline += plug.isAlive ? 0 : 1;
        for (const SocketModel& s : plug.sockets) {
            ++total;
            on += s.status ? 1 : 0;
        }
    }
    const Json climate = co_await loadClimate();
    Json out = build(offline, on, climate, total).toJson();
    // Read after both loads, so the answer carries the mode as it stands at the end.
    out["connectivity"] = connMode().toStdString();
    co_return out;
}

// Same order as overview(), but without the offline count, which summary() does not use.
QCoro::Task<CarHomeOverview::Json> CarHomeOverview::homeSummary()
{
    co_await devices_.loadDevices(true);
    int on = 0;
    int total = 0;
    for (const ExtensionModel& plug : devices_.devices()) {
        for (const SocketModel& s : plug.sockets) {
            ++total;
            on += s.status ? 1 : 0;
        }
    }
    const Json climate = co_await loadClimate();
    Json out = summary(on, total, climate, connMode());
    co_return out;
}

}  // namespace casoru
