#include "app/services/cameras_service.h"

#include "app/shared/models/device_models.h"
#include "app/shared/services/api_client.h"
#include "app/shared/utils/json_read.h"

namespace casoru {

QList<CameraItem> CamerasService::readList(const std::optional<nlohmann::ordered_json>& data)
{
    QList<CameraItem> cameras;
    if (!data || !data->is_object())
        return cameras;
    const nlohmann::ordered_json* list = jsonread::firstPresent(*data, {"cameras", "Cameras"});
    if (!list)
        return cameras;
    if (!list->is_array())
        throw JsonTypeError(std::string("expected a list of cameras, got ") + list->type_name());
    for (const nlohmann::ordered_json& row : *list) {
        if (!row.is_object())
            continue;
        CameraItem camera = CameraItem::fromMap(row);
        // A tile, a frame feed or a share needs the camera's id.
        if (!camera.id.isEmpty())
            cameras.append(std::move(camera));
    }
    return cameras;
}

QCoro::Task<QList<CameraItem>> CamerasService::list(QString userId)
{
    if (userId.isEmpty())
        co_return QList<CameraItem>{};
    ApiRequestOptions o;
    o.query = {{QStringLiteral("userId"), userId}};
    const ApiResponse response = co_await ApiClient::request(QStringLiteral("/cameras"), std::move(o));
    co_return readList(response.data);
}

}  // namespace casoru
