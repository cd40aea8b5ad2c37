#pragma once
// One camera of the signed-in account, whatever its kind: a computer's webcam
// shared through a camera host ("local"), a network camera ("ip") or one of
// the system's own hardware cameras ("iot"). Every camera view, the
// dashboard's tiles, the camera host and the LAN stream resolver read it.
//
// Optional texts are null QStrings when absent (an empty text is a value);
// cameraType is the lower-cased kind as the backend wrote it.
//
//   const CameraItem c = CameraItem::fromMap(row);              // never throws
//   const CameraItem w = CameraItem::local(devId, label, 0, name);

#include <QDateTime>
#include <QString>

#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace casoru {

struct CameraItem {
    QString id;  // "local_<device id>" for a record made on this computer
    QString name;
    QString cameraType;
    QString localDeviceId;
    QString localLabel;
    std::optional<int> localIndex;
    QString localVendor;
    QString localModel;
    QString hostDeviceId;
    QString hostDeviceName;
    QString ip;
    QString username;
    QString streamType;
    QString wifiSSID;
    QString localIP;
    QString macAddress;
    QString frameworkVersion;
    bool isActive = false;
    bool isAlive = false;
    QString streamUrl;
    QString streamToken;
    QString deviceToken;
    std::optional<QDateTime> createdDate;
    std::optional<QDateTime> modifiedDate;

    // One camera object of the backend or of the cameras screen's cache. For
    // each field the first of its keys (camelCase, PascalCase, or the cache's
    // alias) that is present and not null wins; values keep their spelling,
    // numbers become their decimal text, an unreadable index or date is
    // absent, and the two flags are true only for the JSON boolean true.
    static CameraItem fromMap(const nlohmann::ordered_json& map);

    // A capture device of this computer: not active, not alive, no backend fields.
    static CameraItem local(const QString& deviceId, const QString& label, int index, const QString& name,
                            const QString& model = {}, const QString& vendor = {});

    // A camera known only by its id.
    static CameraItem placeholder(const QString& id);

    bool isLocal() const { return cameraType == QLatin1String("local"); }
    bool isIp() const { return cameraType == QLatin1String("ip"); }
    bool isHardware() const { return cameraType == QLatin1String("iot"); }
};

}  // namespace casoru
