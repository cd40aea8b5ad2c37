/*
 * Turns backend device rows into dashboard records, one row at a time and with no state kept
 * between calls. The row readers take the id first and stop without one; the rest comes from small
 * helpers that each look at the row on their own, so their order is free. Keys are tried in a
 * fixed order, but null is treated in two ways: the name and liveness lookups pass over it, while
 * the time lookup lets it decide. The copyWith methods change a copy and leave the source record
 * as it was.
 */
#include "app/features/dashboard/domain/dashboard_records.h"

#include "app/shared/models/model_json.h"
#include "app/shared/utils/json_read.h"

namespace casoru {
namespace {

const Json* member(const Json& row, const char* key)
{
    return model_json::entry(row, key);
}

// A null counts as absent here, so a row with "isAlive" null and "IsAlive" true yields the true.
// The result points into row and must not outlive it.
const Json* firstNonNull(const Json& row, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (const Json* v = member(row, key); v && !v->is_null())
            return v;
    }
    return nullptr;
}

// Numeric text such as "21.5" gives none, unlike doubleFromCacheValue in the snapshot, which
// parses it. A 0 is a real value and is kept.
std::optional<double> numberOf(const Json* v)
{
    if (!v || !v->is_number())
        return std::nullopt;
    return v->get<double>();
}

// Shared by the three families that carry a kind. The id must not be empty, because it is the
// fallback that keeps the name from being empty.
template <typename Kind>
KindedDeviceState<Kind> readKinded(Kind kind, const Json& row, const QString& id, const QStringList& nameKeys)
{
    KindedDeviceState<Kind> s;
    s.kind = kind;
    s.name = deviceRowName(row, nameKeys, id);
    s.isAlive = deviceRowAlive(row);
    s.reading = lastReadingFromRecord(row);
    s.lastUpdateUtc = parseTimestamp(row);
    return s;
}

}  // namespace

// An argument of none means "keep", so this method cannot clear a value: copyWith(false) on a
// reading of 21.5 °C gives a dead sensor that still shows 21.5.
TempReading TempReading::copyWith(bool alive, std::optional<double> temperature, std::optional<double> humidity,
                                  std::optional<QDateTime> lastUpdate) const
{
    TempReading next = *this;
    next.isAlive = alive;
    if (temperature)
        next.temperatureC = temperature;
    if (humidity)
        next.humidityPercent = humidity;
    if (lastUpdate)
        next.lastUpdateUtc = lastUpdate;
    return next;
}

VoiceHubState VoiceHubState::copyWith(bool alive, std::optional<Json> newReading,
                                      std::optional<QDateTime> lastUpdate) const
{
    VoiceHubState next = *this;
    next.isAlive = alive;
    if (newReading)
        next.reading = std::move(*newReading);
    if (lastUpdate)
        next.lastUpdateUtc = lastUpdate;
    return next;
}

QString deviceRowId(const Json& row)
{
    return model_json::firstText(row, {"id", "Id"}).value_or(QString());
}

QString deviceRowName(const Json& row, const QStringList& nameKeys, const QString& id)
{
    // The family's own keys come before the general ones, so a specific name wins when a row holds
    // both.
    QStringList keys = nameKeys;
    keys << QStringLiteral("deviceName") << QStringLiteral("DeviceName");
    for (const QString& key : keys) {
        const Json* v = member(row, key.toStdString().c_str());
        if (!v || v->is_null())
            continue;
        // The first name given decides, even an empty one.
        const QString name = model_json::textOf(*v).value_or(QString());
        return name.isEmpty() ? id : name;
    }
    return id;
}

bool deviceRowAlive(const Json& row)
{
    // The first non-null key decides even if it is no boolean: "isAlive" as the text "true" with
    // "isActive" true gives false, since the later key is not consulted.
    const Json* v = firstNonNull(row, {"isAlive", "IsAlive", "isActive", "IsActive"});
    return v && v->is_boolean() && v->get<bool>();
}

std::optional<QDateTime> parseTimestamp(const Json& row)
{
    // The order is the priority. With both "lastUpdateUtc" and "updatedAt" in a row, the second is
    // ignored even if it is newer.
    static constexpr const char* kKeys[] = {
        "lastUpdateUtc", "LastUpdateUtc", "lastUpdate",         "LastUpdate",          "lastSeenUtc",
        "LastSeenUtc",   "lastSeen",      "LastSeen",           "lastTemperatureDate", "LastTemperatureDate",
        "lastLogDate",   "LastLogDate",   "lastLogCreatedDate", "LastLogCreatedDate",  "updatedAt",
        "UpdatedAt",     "updateTime",    "UpdateTime",
    };
    const Json* v = nullptr;
    // Stops at the first key present, whatever it holds; a null there falls through the type
    // checks below and ends as none.
    for (const char* key : kKeys) {
        if ((v = member(row, key)))
            break;
    }
    if (!v)
        return std::nullopt;
    if (v->is_string()) {
        const QString text = QString::fromStdString(v->get<std::string>());
        if (text.isEmpty())
            return std::nullopt;
        return parseIsoTime(text);
    }
    if (!v->is_number_integer())
        return std::nullopt;
    // An unsigned value beyond the signed range is no time either.
    if (v->is_number_unsigned() && v->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    // The check above makes this conversion fit. Size then tells the unit: 1'700'000'000 is taken
    // as seconds and becomes 1'700'000'000'000 ms, while that larger number is taken as it is.
    // Seconds are at most 10^12 here, so multiplying by 1000 cannot overflow.
    const qint64 n = v->get<qint64>();
    qint64 ms = 0;
    if (n > 1'000'000'000'000LL)
        ms = n;
    else if (n > 1'000'000'000LL)
        ms = n * 1000;
    else
        return std::nullopt;
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

Json lastReadingFromRecord(const Json& row)
{
    Json out = Json::object();
    if (!row.is_object())
        return out;
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (it->is_null())
            continue;
        QString key = QString::fromStdString(it.key());
        // The length test leaves a key that is just "last" alone, as nothing would remain of it.
        // Case is ignored: "LastHumidityPercent" becomes "humidityPercent".
        if (key.size() > 4 && key.left(4).toLower() == QLatin1String("last"))
            key = lowerFirst(key.mid(4));
        // Two members can meet on one key: "lastTemperatureC" 20 followed by "temperatureC" 21
        // leaves 21, at the place of the first.
        out[key.toStdString()] = *it;
    }
    return out;
}

QStringList nameKeysFor(DetectorKind kind)
{
    return {nameKey(kind), upperFirst(nameKey(kind))};
}

QStringList nameKeysFor(SensorKind kind)
{
    // Two different spellings of the kind, from valueName and restName, are tried here rather than
    // one key in two letter cases.
    return {valueName(kind) + QStringLiteral("Name"), restName(kind) + QStringLiteral("Name")};
}

QStringList nameKeysFor(CoverKind kind)
{
    return {nameKey(kind), upperFirst(nameKey(kind))};
}

QStringList voiceHubNameKeys()
{
    return {QStringLiteral("voiceHubName"), QStringLiteral("VoiceHubName")};
}

std::optional<std::pair<QString, DetectorState>> readDetectorRow(DetectorKind kind, const Json& row)
{
    const QString id = deviceRowId(row);
    if (id.isEmpty())
        return std::nullopt;
    return std::pair{id, readKinded(kind, row, id, nameKeysFor(kind))};
}

std::optional<std::pair<QString, SensorState>> readSensorRow(SensorKind kind, const Json& row)
{
    const QString id = deviceRowId(row);
    if (id.isEmpty())
        return std::nullopt;
    return std::pair{id, readKinded(kind, row, id, nameKeysFor(kind))};
}

std::optional<std::pair<QString, CoverDeviceState>> readCoverRow(CoverKind kind, const Json& row)
{
    const QString id = deviceRowId(row);
    if (id.isEmpty())
        return std::nullopt;
    return std::pair{id, readKinded(kind, row, id, nameKeysFor(kind))};
}

std::optional<std::pair<QString, VoiceHubState>> readVoiceHubRow(const Json& row)
{
    const QString id = deviceRowId(row);
    if (id.isEmpty())
        return std::nullopt;
    // Filled by hand because this record has no kind for readKinded to set; the fields otherwise
    // come from the same helpers.
    VoiceHubState s;
    s.name = deviceRowName(row, voiceHubNameKeys(), id);
    s.isAlive = deviceRowAlive(row);
    s.reading = lastReadingFromRecord(row);
    s.lastUpdateUtc = parseTimestamp(row);
    return std::pair{id, s};
}

std::optional<TempRow> readTempRow(const Json& row)
{
    TempRow t;
    t.id = deviceRowId(row);
    if (t.id.isEmpty())
        return std::nullopt;
    // Only the "last…" names are read for the two values; a plain "temperatureC" in the row is not
    // looked at.
    t.reading.temperatureC = numberOf(firstNonNull(row, {"lastTemperatureC", "LastTemperatureC"}));
    t.reading.humidityPercent = numberOf(firstNonNull(row, {"lastHumidityPercent", "LastHumidityPercent"}));
    t.reading.isAlive = deviceRowAlive(row);
    t.reading.lastUpdateUtc = parseTimestamp(row);
    // No fallback to the id here, unlike deviceRowName: a caller that needs a label must handle
    // the empty name.
    t.name = model_json::firstText(row, {"temperatureName", "TemperatureName"}).value_or(QString());
    return t;
}

}  // namespace casoru
