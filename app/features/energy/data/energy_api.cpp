/*
 * Fetches energy samples and plug names for a user and turns loosely shaped JSON into typed
 * values. The two fetch coroutines only make the request; the parsing lies in functions that need
 * no network. Key spellings vary, so fields are looked up under several names, and a row that
 * cannot be used is skipped instead of failing the whole answer.
 */
#include "app/features/energy/data/energy_api.h"

#include "app/shared/models/model_json.h"
#include "app/shared/services/api_client.h"
#include "app/shared/utils/json_read.h"
#include "app/widgets/logs/log_dates.h"

namespace casoru {
namespace {

using jsonread::firstPresent;

using Json = nlohmann::ordered_json;

// Accepts a JSON number or a text that holds one, so 12.5 and " 12.5 " give the same value, while
// "12 W" and an empty text give nothing. A null pointer is allowed, which lets a lookup result be
// passed in directly.
std::optional<double> numberOf(const Json* value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number())
        return value->get<double>();
    const std::optional<QString> text = model_json::textOf(*value);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double v = text->trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

}  // namespace

// Power and time are required; without either there is no sample. Missing ids become empty strings
// here, and samplesOf decides what to do with them.
std::optional<EnergyReading> EnergyApi::sampleOf(const Json& row)
{
    if (!row.is_object())
        return std::nullopt;
    const std::optional<double> watts = numberOf(firstPresent(row, {"power", "Power", "usage", "Usage"}));
    if (!watts)
        return std::nullopt;
    const std::optional<QString> timeText = model_json::firstText(row, {"dateTime", "DateTime"});
    if (!timeText)
        return std::nullopt;
    const std::optional<LogTime> time = LogDates::parseIso(*timeText);
    if (!time)
        return std::nullopt;
    EnergyReading r;
    r.watts = *watts;
    // Converted to UTC so that samples with different offsets can be compared: 10:00+02:00 becomes
    // 08:00.
    r.dateTime = time->time.toUTC();
    r.deviceId = model_json::firstText(row, {"deviceId", "DeviceId"}).value_or(QString());
    r.socketId = model_json::firstText(row, {"socketId", "SocketId"}).value_or(QString());
    return r;
}

QList<EnergyReading> EnergyApi::samplesOf(const Json& data)
{
    QList<EnergyReading> out;
    if (!data.is_object())
        return out;
    // The rows are expected in an array under "value"; any other shape gives an empty list, not an
    // error.
    const auto list = data.find("value");
    if (list == data.end() || !list->is_array())
        return out;
    for (const Json& row : *list) {
        std::optional<EnergyReading> r = sampleOf(row);
        // A sample without both ids cannot be tied to a socket, so it is dropped.
        if (r && !r->deviceId.isEmpty() && !r->socketId.isEmpty())
            out.append(std::move(*r));
    }
    return out;
}

EnergyNames EnergyApi::namesOf(const QList<Json>& plugRows)
{
    EnergyNames names;
    for (const Json& row : plugRows) {
        if (!row.is_object())
            continue;
        const QString deviceId = model_json::firstText(row, {"deviceId", "id", "DeviceId", "Id"}).value_or(QString());
        if (deviceId.isEmpty())
            continue;
        const QString deviceName = model_json::firstText(row, {"deviceName", "DeviceName"}).value_or(QString());
        // Only real names are stored, so a missing entry means that no name is known. For a
        // repeated device id the later name wins.
        if (!deviceName.isEmpty())
            names.devices.insert(deviceId, deviceName);
        const Json* sockets = firstPresent(row, {"sockets", "Sockets"});
        if (!sockets)
            continue;
        // A row without sockets is passed over, but a sockets value that is not an array ends the
        // walk and returns the names gathered so far.
        if (!sockets->is_array())
            return names;
        for (const Json& socket : *sockets) {
            if (!socket.is_object())
                continue;
            const QString id = model_json::firstText(socket, {"id", "socketId", "Id", "SocketId"}).value_or(QString());
            const QString name =
                model_json::firstText(socket, {"name", "Name", "socketName", "SocketName"}).value_or(QString());
            // The key joins both ids, because a socket id alone may repeat across devices: socket
            // 2 of device "a1" is stored under "a1:2".
            if (!id.isEmpty() && !name.isEmpty())
                names.sockets.insert(deviceId + QLatin1Char(':') + id, name);
        }
    }
    return names;
}

// The arguments are taken by value so that they stay valid while the request is awaited.
QCoro::Task<QList<EnergyReading>> EnergyApi::fetchSamples(QString userId, QDateTime from, QDateTime to)
{
    ApiRequestOptions o;
    o.query = {{QStringLiteral("userId"), userId},
               {QStringLiteral("from"), LogDates::queryTime(from)},
               {QStringLiteral("to"), LogDates::queryTime(to)}};
    const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/EnergyUsage/get"), o);
    co_return samplesOf(answer.dataOrEmpty());
}

QCoro::Task<EnergyNames> EnergyApi::fetchNames(QString userId)
{
    const QList<Json> rows = co_await ApiClient::getExtensionsByUser(std::move(userId));
    co_return namesOf(rows);
}

}  // namespace casoru
