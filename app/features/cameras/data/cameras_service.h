#pragma once
// The REST client of the account's cameras. So far it lists them; the
// cameras screens add the rest of the family here.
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
    // GET "/cameras?userId=<id>". Request failures reach the caller as
    // ApiException; a camera list that is not an array as JsonTypeError.
    static QCoro::Task<QList<CameraItem>> list(QString userId);

    // The answer's "cameras" entry (else "Cameras"), absent giving no cameras.
    static QList<CameraItem> readList(const std::optional<nlohmann::ordered_json>& data);
};

}  // namespace casoru
