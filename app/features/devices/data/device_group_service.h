#pragma once
// The user's device groups (rooms such as "Living Room") on the backend:
// listing, creating, renaming and re-membering, deleting, switching a whole
// group, and the devices a group may hold. Every call is an authenticated
// request of ApiClient and fails with what it raises; a group id travels as
// one percent-encoded path segment.
//
// A new account gets five default groups, once: the first load that finds
// no groups creates them and remembers, per user on this computer, that it
// did, so a user who later deletes every group keeps an empty list, and two
// loads that overlap do not both create them.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

namespace casoru {

using Json = nlohmann::ordered_json;

struct DeviceGroup {
    QString id;
    QString name;
    QString icon;
    QString color;
    QStringList deviceIds;
    bool canControl = true;  // true when the backend does not say

    // "Id"/"id", "Name"/"name", ... Values must already have their JSON type:
    // a non-text id, name, icon or colour, a member list that is not a list
    // of texts or a non-boolean "CanControl" fails with JsonTypeError.
    static DeviceGroup fromJson(const Json& json);
    // {"Name", "Icon", "Color", "DeviceIds"}.
    Json toJson() const;
    bool operator==(const DeviceGroup&) const = default;
};

// One device that can be put into a group.
struct GroupDeviceOption {
    QString id;     // never empty; unique within one answer
    QString label;  // the trimmed name, else the family word and the id's tail
    QString kind;   // "Extension", "Temperature", "Hub", "FlameDetector", ...
    bool operator==(const GroupDeviceOption&) const = default;
};

class DeviceGroupService {
public:
    static constexpr const char* kDefaultsCreatedKeyPrefix = "device_groups_defaults_created:";
    static const QStringList& defaultNames();

    // GET "/DeviceGroup": the list under "value", "data" or "Data".
    static QCoro::Task<QList<DeviceGroup>> getAll();
    // POST "/DeviceGroup" {"Name", "Icon": "", "DeviceIds": []}.
    static QCoro::Task<DeviceGroup> create(QString name);
    // PUT "/DeviceGroup/<id>" with "Name" and/or "DeviceIds".
    static QCoro::Task<> update(QString id, std::optional<QString> name, std::optional<QStringList> deviceIds);
    // Adds the device to the group unless it is there already; does nothing
    // for an empty device id or a group that does not exist.
    static QCoro::Task<> assignDevice(QString groupId, QString deviceId);
    // The groups, with the five defaults created when the account never had
    // any (see above).
    static QCoro::Task<QList<DeviceGroup>> ensureDefaults();
    // DELETE "/DeviceGroup/<id>".
    static QCoro::Task<> remove(QString id);
    // POST "/DeviceGroup/<id>/control" {"Action": action}; action "on" or "off".
    static QCoro::Task<> control(QString id, QString action);
    // Every device of the signed-in user that a group may hold: plugs first,
    // then temperature sensors, hubs, detectors and covers, each family in
    // the backend's order, requested one after another. A family whose
    // request or answer fails is left out; no user gives an empty list with
    // no request.
    static QCoro::Task<QList<GroupDeviceOption>> availableDevices();

    // The path of one group; empty for an id that would address another path.
    static QString groupPath(const QString& id);
    static QList<DeviceGroup> readGroups(const Json& data);
};

}  // namespace casoru
