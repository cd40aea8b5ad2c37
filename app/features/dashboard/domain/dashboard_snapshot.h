#pragma once
// What the dashboard last loaded for one user, kept so that the next start
// paints the plugs, temperature readings, infrared devices and greeting
// before any request answers. One JSON document in the per-user app data
// cache under "dashboard:" + user id, members in a fixed order:
//
//   {"extensions": [...], "temps": {id: {...}}, "tempNames": {id: name},
//    "irDevices": [...], "userName": text|null, "pictureUrl": text|null}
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
#include "app/shared/models/device_models.h"

namespace casoru {

struct DashboardSnapshot {
    QList<ExtensionModel> extensions;
    DeviceMap<TempReading> temps;
    DeviceMap<QString> tempNames;
    QList<IrDevice> irDevices;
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
