#pragma once
// The dashboard's device grid as plain values: one tile per socket of every
// plug (one per plug without sockets), then the temperature sensors,
// detectors, further sensors, covers, voice hubs and infrared devices, each
// with what its card shows and the routes its buttons open.
//
//   DashboardGridInput in = ...;            // what the dashboard state holds
//   QList<DashboardTile> tiles = buildDashboardTiles(in, Clock::instance().now());
//   qreal w = dashboardTileWidth(700, 160, 230);   // 166
//
// A device of a timed family counts as online only while its last reading
// is recent enough (40 s for temperature sensors, 90 s for the others) and
// it is alive; plugs and infrared devices go by their alive flag alone.

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <optional>

#include "app/features/dashboard/domain/dashboard_records.h"
#include "app/features/devices/data/device_services.h"
#include "app/shared/models/device_models.h"

namespace casoru {

inline constexpr qint64 kTemperatureFreshMs = 40000;
inline constexpr qint64 kDeviceFreshMs = 90000;
inline constexpr qreal kTileGap = 12;

// The width of every tile for the available width and the design's minimum
// and maximum tile widths. The tiles wrap with kTileGap between them, so a
// width that computes two columns may still hold one tile a row.
qreal dashboardTileWidth(qreal width, qreal minTile, qreal maxTile);

// Whether a device of a timed family counts as online at now: it has a last
// update, at most limitMs old (a time in the future is fresh), and is alive.
bool dashboardFresh(const std::optional<QDateTime>& lastUpdateUtc, bool alive, qint64 limitMs, const QDateTime& now);

// A chip of a tile: a state word (status) or a reading with its icon. The
// tone names the colour: primary, success, info, alert, warning or muted.
struct DashboardChip {
    QString text;
    QString icon;
    QString tone;
    bool status = false;
    bool operator==(const DashboardChip&) const = default;
};

// A named route with its text arguments (none when arguments is empty).
struct DashboardRoute {
    QString route;
    QVariantMap arguments;
    bool operator==(const DashboardRoute&) const = default;
};

struct DashboardTileAction {
    QString icon;
    QString label;
    DashboardRoute target;
    bool operator==(const DashboardTileAction&) const = default;
};

struct DashboardTile {
    // Unique within one grid; a device keeps its key from one build to the next.
    QString key;
    // socket, plug, temperature, detector, sensor, cover, voiceHub or ir.
    QString family;
    QString iconAsset;
    QString title;
    QString subtitle;
    bool on = false;
    // Empty: the card shows "Online" or "Offline" by the on flag.
    QString statusLabel;
    QList<DashboardChip> chips;
    QList<DashboardTileAction> actions;
    DashboardRoute tap;
    QString deviceId;
    // Sockets only: the socket, whether it awaits its confirmation and
    // whether its badge switches it.
    QString socketId;
    bool pending = false;
    bool toggleable = false;
    // Covers only: the kind's value name ("garageDoor") and the position.
    QString coverKind;
    int coverPosition = 0;
    // When the on flag will drop by age alone (timed families that are online now).
    std::optional<QDateTime> freshUntil;
    bool operator==(const DashboardTile&) const = default;
};

// What the grid reads of the dashboard's state.
struct DashboardGridInput {
    QList<ExtensionModel> extensions;
    DeviceMap<TempReading> temps;
    DeviceMap<QString> tempNames;
    DeviceMap<DetectorState> detectors;
    DeviceMap<SensorState> sensors;
    DeviceMap<CoverDeviceState> covers;
    DeviceMap<VoiceHubState> voiceHubs;
    QList<IrDevice> irDevices;
    QString userId;
    // Socket keys ("<device>-<socket>") whose switch awaits its confirmation.
    QSet<QString> pending;
};

QList<DashboardTile> buildDashboardTiles(const DashboardGridInput& input, const QDateTime& now);

}  // namespace casoru
