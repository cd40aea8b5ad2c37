#pragma once
// What the sharing page shows and edits: one shareable device (or one socket
// of a smart plug) of any family, and a person the owner shares devices with.
//
//   const DeviceItem plug = DeviceItem::extensionFromMap(row);
//   for (const DeviceSocket& s : plug.sockets)
//       entries << DeviceItem::socketFromExtension(plug, s);   // "Desk - A"
//
// The family readers take every value in its text form (17 reads as "17");
// for each field the first key that holds a value (present, not null) wins,
// so a device without a name shows its id. The readers never throw: a
// reader handed something that is not an object reads it as an empty one.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include <nlohmann/json.hpp>

namespace casoru {

// One socket of a smart plug.
struct DeviceSocket {
    QString id;
    QString name;

    static DeviceSocket fromMap(const nlohmann::ordered_json& map);
    bool operator==(const DeviceSocket&) const = default;
};

struct DeviceItem {
    QString deviceId;  // the socket's id for a socket entry
    QString deviceName;
    QString ownerUserId;  // empty when the source did not say
    // "extension", "socket", "temperature", "camera", "ir", "hub",
    // "flamedetector", "gasdetector", "smokedetector", "curtain",
    // "garagedoor", "window", "doorrail" or "blind".
    QString type;
    std::optional<QString> controllerId;  // infrared devices only ("" when the source gave none)
    std::optional<QString> cameraType;    // cameras only: lower case, "ip" for network cameras
    QList<DeviceSocket> sockets;          // extensions only

    static DeviceItem extensionFromMap(const nlohmann::ordered_json& map);
    static DeviceItem temperatureFromMap(const nlohmann::ordered_json& map);
    static DeviceItem hubFromMap(const nlohmann::ordered_json& map);
    static DeviceItem irFromMap(const nlohmann::ordered_json& map);
    // The flame, gas and smoke detectors and the covers, each with its own
    // name key ("garageDoorName").
    static DeviceItem detectorFromMap(const nlohmann::ordered_json& map, const QString& type, const char* nameKey);
    static DeviceItem cameraFromMap(const nlohmann::ordered_json& map);
    // The entry that lets one socket of a plug be shared on its own:
    // "<plug> - <socket name, else its id>", owned by the plug's owner.
    static DeviceItem socketFromExtension(const DeviceItem& extension, const DeviceSocket& socket);

    DeviceItem copyWithOwner(const QString& owner) const;
    DeviceItem copyWithSockets(QList<DeviceSocket> sockets) const;

    // The page's own record of the device: {"deviceId", "deviceName",
    // "ownerUserId", "type", "controllerId", "cameraType", "sockets": [{"id",
    // "name"}]}, the two optional fields as null when unknown.
    nlohmann::ordered_json toCacheMap() const;
    // Missing texts read as empty, a missing controller or camera kind as
    // none; never throws.
    static DeviceItem fromCacheMap(const nlohmann::ordered_json& map);

    bool operator==(const DeviceItem&) const = default;
};

// A named group of devices inside one person's share.
struct SharedPersonGroup {
    QString groupName;
    QStringList deviceIds;
    bool operator==(const SharedPersonGroup&) const = default;
};

// The level at which one device is shared with a person: "view" or "control".
struct SharedDeviceAccess {
    QString accessLevel = QStringLiteral("control");
    bool operator==(const SharedDeviceAccess&) const = default;
};

struct SharedPerson {
    QString sharedUserId;  // may be empty: a person known only by e-mail
    QString sharedEmail;
    QStringList deviceIds;
    QList<SharedPersonGroup> groups;
    QMap<QString, SharedDeviceAccess> deviceAccess;  // by device id

    // "sharedUserId", "sharedEmail", "deviceIds" and "groups" are read in
    // camelCase only; the access levels from "devices", else "Devices".
    static SharedPerson fromMap(const nlohmann::ordered_json& map);
    SharedPerson copyWith(QStringList deviceIds) const;

    // What names the person on this page. The server may list people by
    // e-mail alone, with an empty user id, and two of those must not share
    // one entry: the user id when there is one, else the trimmed, lower-cased
    // e-mail.
    QString key() const;

    // {"sharedUserId", "sharedEmail", "deviceIds", "groups": [{"groupName",
    // "deviceIds"}]}: the access levels are not kept, the next load brings them.
    nlohmann::ordered_json toCacheMap() const;

    bool operator==(const SharedPerson&) const = default;
};

// The rows of a sharing answer: the payload itself when it is a list, else
// its first present "data", "Data", "value", "Value", "items" or "Items"
// when that holds a list, else none. malformed (when given) tells whether
// none came because a key that should hold the list held something else.
nlohmann::ordered_json sharingPayloadToList(const nlohmann::ordered_json& payload, bool* malformed = nullptr);
// The camera rows: "cameras" (else "Cameras"); else the first present of the
// wrapper keys above when a list, or that value's own "cameras" when it is an
// object; else none.
nlohmann::ordered_json sharingCameraPayloadToList(const nlohmann::ordered_json& payload, bool* malformed = nullptr);

}  // namespace casoru
