#pragma once
// What the dashboard last loaded for one user, kept so that the next start
// paints every device family the home page counts, and the greeting, before
// any request answers (the counts then do not change when the answers come).
// One JSON document in the per-user app data cache under "dashboard:" + user
// id, members in a fixed order:
//
//   {"extensions": [...], "temps": {id: {...}}, "tempNames": {id: name},
//    "irDevices": [...], "detectors": {id: {...}}, "sensors": {id: {...}},
//    "covers": {id: {...}}, "voiceHubs": {id: {...}}, "cameras": [...],
//    "userName": text|null, "pictureUrl": text|null}
//
// A detector, sensor or cover is {"kind", "name", "isAlive", "reading",
// "lastUpdateUtc"} (the kind by its value name, "smoke"); one of an
// unknown kind is skipped. A voice hub is the same without "kind". A camera
// keeps what the home page shows of it (id, name, type, host, liveness),
// never its stream address, user name or tokens.
//
//   co_await DashboardSnapshot::write(uid, snap);               // never fails
//   std::optional<DashboardSnapshot> s = co_await DashboardSnapshot::read(uid);
//
// The reader is lenient about values (numbers as text, yes/no words) but not
// about shapes: a document that is not JSON, or a member of the wrong type,
// cannot be read. Such a document is removed, reported once
// ("dashboard.snapshot") and read as absent, so one damaged write does not
// break every later start.

#include <QList>
#include <QString>

#include <optional>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "app/features/dashboard/domain/dashboard_records.h"
#include "app/shared/models/camera_item.h"
#include "app/shared/models/device_models.h"

namespace casoru {

struct DashboardSnapshot {
    QList<ExtensionModel> extensions;
    DeviceMap<TempReading> temps;
    DeviceMap<QString> tempNames;
    QList<IrDevice> irDevices;
    DeviceMap<DetectorState> detectors;
    DeviceMap<SensorState> sensors;
    DeviceMap<CoverDeviceState> covers;
    DeviceMap<VoiceHubState> voiceHubs;
    QList<CameraItem> cameras;
    std::optional<QString> userName;
    std::optional<QString> pictureUrl;

    static QString cacheKey(const QString& userId) { return QStringLiteral("dashboard:") + userId; }

    Json toJson() const;
    // JsonTypeError when a member has the wrong type.
    static DashboardSnapshot fromJson(const Json& document);

    static Json extensionToMap(const ExtensionModel& plug);
    static Json socketToMap(const SocketModel& socket);
    static Json tempReadingToMap(const TempReading& reading);
    static Json irDeviceToMap(const IrDevice& device);
    static Json cameraToMap(const CameraItem& camera);
    static TempReading tempReadingFromMap(const Json& map);
    static std::optional<IrDevice> irDeviceFromMap(const Json& map);
    // A number as a real; a text parsed as a real; anything else none.
    static std::optional<double> doubleFromCacheValue(const Json& value);

    // Nothing for an empty user id; a failed write keeps the previous document.
    static QCoro::Task<> write(QString userId, DashboardSnapshot snapshot);
    // None for an empty user id, nothing stored, or a document that could not
    // be read (then removed).
    static QCoro::Task<std::optional<DashboardSnapshot>> read(QString userId);
};

}  // namespace casoru
