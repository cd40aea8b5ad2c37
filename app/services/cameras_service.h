#pragma once
// The REST client of the account's cameras, one for every screen that
// shows them (the dashboard's tiles, the connections screen, the cameras
// screens): GET "/cameras" with the query userId; the rows under the data's
// "cameras" (else "Cameras"), each read by CameraItem::fromMap.
//
//   const QList<CameraItem> cameras = co_await CamerasService::list(userId);

#include <QList>
#include <QString>

#include <optional>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "app/shared/models/camera_item.h"

namespace casoru {

class CamerasService {
public:
    // Nothing is asked for an empty user id. Request failures reach the
    // caller as ApiException; a camera list that is not an array as
    // JsonTypeError.
    static QCoro::Task<QList<CameraItem>> list(QString userId);

    // The answer's "cameras" entry (else "Cameras"); absent, or data that is
    // no object, gives no cameras. Rows that are no objects, or have no id,
    // are left out; the others keep the server's order.
    static QList<CameraItem> readList(const std::optional<nlohmann::ordered_json>& data);
};

}  // namespace casoru
