#pragma once
// What the dashboard knows of each device family besides the plugs: small
// immutable records keyed by device id, and the readers that make them from
// the backend's rows. A change makes a new record through copyWith.
//
//   DeviceMap<DetectorState> next;
//   for (const Json& row : co_await fetchByUser(DetectorKind::smoke, uid))
//       if (auto d = readDetectorRow(DetectorKind::smoke, row)) next.insert(d->first, d->second);
//
// Rows are read leniently (camelCase or PascalCase keys), but liveness is the
// boolean true only: a text "true" or a 1 is not alive.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/features/devices/data/device_services.h"
#include "app/shared/models/device_kinds.h"

namespace casoru {

using Json = nlohmann::ordered_json;

// A map from device id to record that keeps the order in which ids first
// came in; putting an id again replaces its record in place.
template <typename T>
class DeviceMap {
public:
    void insert(const QString& id, T value)
    {
        if (!items_.contains(id))
            order_.append(id);
        items_.insert(id, std::move(value));
    }
    void remove(const QString& id)
    {
        if (items_.remove(id))
            order_.removeOne(id);
    }
    const T* find(const QString& id) const
    {
        const auto it = items_.constFind(id);
        return it == items_.constEnd() ? nullptr : &*it;
    }
    bool contains(const QString& id) const { return items_.contains(id); }
    const T& at(const QString& id) const { return *items_.constFind(id); }
    const QStringList& keys() const { return order_; }
    qsizetype size() const { return order_.size(); }
    bool isEmpty() const { return order_.isEmpty(); }
    void clear()
    {
        order_.clear();
        items_.clear();
    }
    bool operator==(const DeviceMap& o) const { return order_ == o.order_ && items_ == o.items_; }

private:
    QStringList order_;
    QHash<QString, T> items_;
};

// One temperature and humidity sensor.
struct TempReading {
    std::optional<double> temperatureC;
    std::optional<double> humidityPercent;
    std::optional<QDateTime> lastUpdateUtc;
    // None only in the empty record and for a stored value that is no yes/no.
    std::optional<bool> isAlive;

    // isAlive is always given; every other value left out keeps the old one.
    TempReading copyWith(bool alive, std::optional<double> temperature = std::nullopt,
                         std::optional<double> humidity = std::nullopt,
                         std::optional<QDateTime> lastUpdate = std::nullopt) const;
    bool operator==(const TempReading&) const = default;
};

// One device of a family listed by kind (detectors, the further sensors,
// covers): the kind, a name that is never empty, liveness and the last reading.
template <typename Kind>
struct KindedDeviceState {
    Kind kind{};
    QString name;
    bool isAlive = false;
    Json reading = Json::object();
    std::optional<QDateTime> lastUpdateUtc;

    // kind and name never change; reading and lastUpdate left out keep theirs.
    KindedDeviceState copyWith(bool alive, std::optional<Json> newReading = std::nullopt,
                               std::optional<QDateTime> lastUpdate = std::nullopt) const
    {
        KindedDeviceState next = *this;
        next.isAlive = alive;
        if (newReading)
            next.reading = std::move(*newReading);
        if (lastUpdate)
            next.lastUpdateUtc = lastUpdate;
        return next;
    }
    bool operator==(const KindedDeviceState&) const = default;
};

using DetectorState = KindedDeviceState<DetectorKind>;
using SensorState = KindedDeviceState<SensorKind>;
using CoverDeviceState = KindedDeviceState<CoverKind>;

// One voice hub.
struct VoiceHubState {
    QString name;
    bool isAlive = false;
    Json reading = Json::object();
    std::optional<QDateTime> lastUpdateUtc;

    VoiceHubState copyWith(bool alive, std::optional<Json> newReading = std::nullopt,
                           std::optional<QDateTime> lastUpdate = std::nullopt) const;
    bool operator==(const VoiceHubState&) const = default;
};

// --- the common reading of a device row ---------------------------------------

// "id", else "Id", as text; empty when the row has neither.
QString deviceRowId(const Json& row);
// The first non-null of nameKeys, "deviceName", "DeviceName", as text; the
// id when that text is empty or every key is null or absent.
QString deviceRowName(const Json& row, const QStringList& nameKeys, const QString& id);
// The first non-null of "isAlive", "IsAlive", "isActive", "IsActive" is the
// boolean true.
bool deviceRowAlive(const Json& row);

// The time of the row's last update: the first of the known time keys the
// row holds decides (even a null); ISO-8601 text, or an integer of epoch
// milliseconds (above 10^12) or seconds (above 10^9). Anything else, a real
// number among them, has none.
std::optional<QDateTime> parseTimestamp(const Json& row);

// The row's non-null members in order, "last…" names shortened to what
// follows ("lastTemperatureC" → "temperatureC"); a later member wins a key.
Json lastReadingFromRecord(const Json& row);

// The family's name keys: the kind's own, then with the first letter raised.
QStringList nameKeysFor(DetectorKind kind);
QStringList nameKeysFor(SensorKind kind);
QStringList nameKeysFor(CoverKind kind);
QStringList voiceHubNameKeys();

// A row read by the common reading, or none for a row without an id.
std::optional<std::pair<QString, DetectorState>> readDetectorRow(DetectorKind kind, const Json& row);
std::optional<std::pair<QString, SensorState>> readSensorRow(SensorKind kind, const Json& row);
std::optional<std::pair<QString, CoverDeviceState>> readCoverRow(CoverKind kind, const Json& row);
std::optional<std::pair<QString, VoiceHubState>> readVoiceHubRow(const Json& row);

// A temperature row: its id, its reading and its display name (possibly empty).
struct TempRow {
    QString id;
    TempReading reading;
    QString name;
};
std::optional<TempRow> readTempRow(const Json& row);

}  // namespace casoru
