#pragma once
// The account's cameras as the backend lists them: GET "/cameras" with the
// query userId; the rows under the data's "cameras" (or "Cameras").
//
//   QList<CameraItem> cams = co_await CamerasService::list(userId);

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "app/shared/models/camera_item.h"

namespace casoru {

class CamerasService {
public:
    // Nothing is asked for an empty user id. Fails with what ApiClient raises,
    // or JsonTypeError when the list key holds no list.
    static QCoro::Task<QList<CameraItem>> list(QString userId);
    // Rows that are objects with an id, in the server's order.
    static QList<CameraItem> readCameras(const nlohmann::ordered_json& data);
};

}  // namespace casoru
