#pragma once
// The small device listings beside ApiClient's family lists: a plug's
// sockets, the user's hubs and the infrared devices. Each is one
// authenticated GET through ApiClient and fails with what it raises
// (ApiException, SessionExpiredException) or with JsonTypeError for an
// answer of the wrong shape.

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

namespace casoru {

using Json = nlohmann::ordered_json;

// A socket of a plug as the socket listing gives it.
struct SocketItem {
    QString id;
    QString socketName;  // the label to show
    QString name;        // the row's own name, possibly empty
    bool operator==(const SocketItem&) const = default;
};

// A hub of the user; the name is never empty.
struct HubDevice {
    QString id;
    QString deviceName;
    bool operator==(const HubDevice&) const = default;
};

// An infrared device: its id (never empty), label, brand, device type, the
// hub that sends its codes and its owner.
struct IrDevice {
    QString id;
    QString label;
    QString brand;
    QString deviceType;
    QString controllerId;
    QString userId;
    bool operator==(const IrDevice&) const = default;
};

class SocketsService {
public:
    // GET "/socket/getByExtensionId". Rows without ids are numbered from 1
    // ("1", "Socket 1"), so the list's length is the plug's socket count.
    static QCoro::Task<QList<SocketItem>> getByExtensionId(QString userId, QString extensionId);
    static QList<SocketItem> readSockets(const Json& data);
    // PUT "/socket/update" with the query userId, extensionId and socketid
    // (lower case) and {"SocketName", "Icon", "Status"}.
    static QCoro::Task<> update(QString userId, QString extensionId, QString socketId, QString icon, QString name,
                                bool status);
    // DELETE "/socket/delete" with the same query.
    static QCoro::Task<> remove(QString userId, QString extensionId, QString socketId);
    // POST "/socket/add" with the query userId and extensionId and
    // {"PinNumber", "SocketName", "Icon", "Status": true}.
    static QCoro::Task<> add(QString userId, QString extensionId, QString icon, QString pinNumber, QString socketName);
};

class HubDevicesService {
public:
    // GET "/Hub/getByUserId" (the backend knows the user from the token).
    static QCoro::Task<QList<HubDevice>> list();
    static QList<HubDevice> readHubs(const Json& data);
    // "Hub " and the id's last six characters for an unnamed hub.
    static QString fallbackName(const QString& id);
};

// One infrared device with its remote's keys, as GET "/IR/device" gives it.
// The code stored for one remote key.
struct IrLearnedCode {
    QString protocol;
    QString dataHex;
    int nbits = 0;
    bool operator==(const IrLearnedCode&) const = default;
};

struct IrDeviceDetail {
    QString controllerId;  // the hub that carries the transmitter; may be empty
    QString label;         // "IR Device" when the backend has none
    QStringList keys;      // in the backend's order
    // "learned" (or "Learned"): key name -> the code stored for it. Entries
    // without a protocol, data or a positive bit count are left out.
    QList<std::pair<QString, IrLearnedCode>> learned;
    bool operator==(const IrDeviceDetail&) const = default;
};

class IRService {
public:
    // GET "/IR/devices". The list is the data's "value", "data", "items",
    // "Items", "devices" or "Devices", else the data itself; members that are
    // no objects or have no id are left out.
    static QCoro::Task<QList<IrDevice>> getDevices();
    static QList<IrDevice> readDevices(const Json& data);

    // GET "/IR/device" with the query id.
    static QCoro::Task<IrDeviceDetail> getDevice(QString id);
    static IrDeviceDetail readDevice(const Json& data);
    // PUT "/IR/devices/<id>/learned" (the id one encoded segment) with
    // {"key", "protocol", "dataHex", "nbits", "repeat": 0}. An empty, "." or
    // ".." id fails with std::invalid_argument before anything is sent.
    static QCoro::Task<> saveLearned(QString id, QString key, QString protocol, QString dataHex, int nbits);
};

}  // namespace casoru
