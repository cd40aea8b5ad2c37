#include "app/features/cameras/data/cameras_service.h"

#include "app/shared/models/device_models.h"
#include "app/shared/services/api_client.h"

namespace casoru {

QList<CameraItem> CamerasService::readList(const std::optional<Json>& data)
{
    QList<CameraItem> cameras;
    if (!data || !data->is_object())
        return cameras;
    const Json* list = nullptr;
    for (const char* key : {"cameras", "Cameras"}) {
        const auto it = data->find(key);
        if (it != data->end() && !it->is_null()) {
            list = &*it;
            break;
        }
    }
    if (!list)
        return cameras;
    if (!list->is_array())
        throw JsonTypeError("the camera list is not an array");
    for (const Json& item : *list) {
        if (item.is_object())
            cameras.append(CameraItem::fromMap(item));
    }
    return cameras;
}

QCoro::Task<QList<CameraItem>> CamerasService::list(QString userId)
{
    ApiRequestOptions o;
    o.query = {{QStringLiteral("userId"), userId}};
    const ApiResponse response = co_await ApiClient::request(QStringLiteral("/cameras"), std::move(o));
    co_return readList(response.data);
}

}  // namespace casoru
