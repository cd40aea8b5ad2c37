#include "app/services/cameras_service.h"

#include "app/shared/models/device_models.h"
#include "app/shared/models/model_json.h"
#include "app/shared/services/api_client.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

QString text(const Json& row, std::initializer_list<const char*> keys)
{
    return model_json::firstText(row, keys).value_or(QString());
}

}  // namespace

QList<CameraItem> CamerasService::readCameras(const Json& data)
{
    QList<CameraItem> out;
    const Json* list = model_json::entry(data, "cameras");
    if (!list || list->is_null())
        list = model_json::entry(data, "Cameras");
    if (!list || list->is_null())
        return out;
    if (!list->is_array())
        throw JsonTypeError(std::string("expected a list of cameras, got ") + list->type_name());
    for (const Json& row : *list) {
        if (!row.is_object())
            continue;
        CameraItem c;
        c.id = text(row, {"id", "Id"});
        if (c.id.isEmpty())
            continue;
        c.name = text(row, {"name", "Name"});
        c.cameraType = text(row, {"cameraType", "CameraType"});
        c.localIP = text(row, {"localIP", "LocalIP", "localIp", "LocalIp"});
        c.ip = text(row, {"ip", "Ip", "IP"});
        c.streamType = text(row, {"streamType", "StreamType"});
        c.hostDeviceId = text(row, {"hostDeviceId", "HostDeviceId"});
        c.isActive = coerceBool(model_json::entry(row, "isActive") ? model_json::entry(row, "isActive")
                                                                   : model_json::entry(row, "IsActive"));
        c.isAlive = coerceBool(model_json::entry(row, "isAlive") ? model_json::entry(row, "isAlive")
                                                                 : model_json::entry(row, "IsAlive"));
        out.append(c);
    }
    return out;
}

QCoro::Task<QList<CameraItem>> CamerasService::list(QString userId)
{
    if (userId.isEmpty())
        co_return QList<CameraItem>{};
    ApiRequestOptions o;
    o.query = {{QStringLiteral("userId"), userId}};
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/cameras"), o);
    co_return readCameras(r.dataOrEmpty());
}

}  // namespace casoru
