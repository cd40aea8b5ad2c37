#pragma once
// One camera of the account as the camera list gives it; the LAN camera
// resolver reads its kind and addresses.
//
// cameraType is compared lower-cased: "iot" (a hardware camera of the
// system), "ip" (a network camera), "local" (hosted on a computer).

#include <QString>

#include <nlohmann/json.hpp>

namespace casoru {

struct CameraItem {
    QString id;
    QString name;
    QString cameraType;
    QString localIP;
    QString ip;
    QString streamType;
    QString hostDeviceId;
    bool isActive = false;
    bool isAlive = false;

    // A camera map of the camera list, each key in camelCase or PascalCase:
    // the id from "cameraId" or "id"; the type lower-cased, "network" read as
    // "ip", a missing one "iot" when the camera has a device token, else "ip";
    // the two flags true only when exactly true. Never fails on missing keys.
    static CameraItem fromMap(const nlohmann::ordered_json& map);
    bool isLocal() const { return cameraType == QLatin1String("local"); }

    // A camera known only by its id.
    static CameraItem placeholder(const QString& id)
    {
        CameraItem c;
        c.id = id;
        c.name = QStringLiteral("Unknown Camera");
        c.cameraType = QStringLiteral("ip");
        return c;
    }
};

}  // namespace casoru
