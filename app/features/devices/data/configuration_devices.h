#pragma once
// Every device of the signed-in user for the device settings list, gathered
// from the families' lists into one kind of record, and the owners of the
// devices shared with the user.

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace casoru {

// One listed device.
struct ConfigurationDevice {
    QString deviceId;
    // "Extension", "Temperature", "Hub", "FlameDetector", "GasDetector",
    // "SmokeDetector", "Curtain", "GarageDoor", "Window", "DoorRail", "Blind".
    QString deviceType;
    QString deviceName;  // never empty once loaded (see fallbackName)
    std::optional<int> socketCount;
    bool active = false;
    QString ownerId;  // may be empty
    QString localIP;  // may be empty
    bool operator==(const ConfigurationDevice&) const = default;
};

class ConfigurationDevices {
public:
    using Json = nlohmann::ordered_json;

    // The label, a space and the id's last six characters (the whole id when
    // it is shorter than seven); the label alone without an id.
    static QString fallbackName(const QString& label, const QString& id);
    // A smart plug's record from a row of the plug list.
    static ConfigurationDevice plugFromMap(const Json& row);

    // Smart plugs (active ones), temperature sensors (active ones), hubs,
    // the eight further kinds and the hubs of the account's device list not
    // yet listed, in that order. A failure of the plug list is raised; every
    // other list that fails is left out.
    static QCoro::Task<QList<ConfigurationDevice>> load(QString userId);
    // "/Sharing/owners": user id to e-mail; none when the request failed.
    static QCoro::Task<std::optional<QHash<QString, QString>>> owners();
    static QHash<QString, QString> readOwners(const std::optional<Json>& data);
};

}  // namespace casoru
