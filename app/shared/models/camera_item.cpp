#include "app/shared/models/camera_item.h"

#include "app/shared/utils/json_read.h"

namespace casoru {

CameraItem CameraItem::fromMap(const nlohmann::ordered_json& map)
{
    using namespace jsonread;
    CameraItem c;
    c.id = strOr(map, {"cameraId", "id"});
    c.name = strOr(map, {"name"});
    QString type = strOr(map, {"cameraType"}).trimmed().toLower();
    if (type == QLatin1String("network"))
        type = QStringLiteral("ip");
    if (type.isEmpty())
        type = strOr(map, {"deviceToken"}).isEmpty() ? QStringLiteral("ip") : QStringLiteral("iot");
    c.cameraType = type;
    c.localIP = strOr(map, {"localIP", "localIp"});
    c.ip = strOr(map, {"ip"});
    c.streamType = strOr(map, {"streamType"});
    c.hostDeviceId = strOr(map, {"hostDeviceId"});
    const auto exactlyTrue = [&](Names names) {
        const Json* v = find(map, names);
        return v && v->is_boolean() && v->get<bool>();
    };
    c.isActive = exactlyTrue({"isActive"});
    c.isAlive = exactlyTrue({"isAlive"});
    return c;
}

}  // namespace casoru
