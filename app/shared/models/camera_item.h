#pragma once
// One camera of the account as the camera list gives it; the LAN camera
// resolver reads its kind and addresses.
//
// cameraType is compared lower-cased: "iot" (a hardware camera of the
// system), "ip" (a network camera), "local" (hosted on a computer).

#include <QString>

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
