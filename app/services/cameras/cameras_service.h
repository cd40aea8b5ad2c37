#pragma once
// The REST client of the account's cameras, one for every screen that shows
// them (the dashboard's tiles, the connections screen, the camera screens)
// and for the camera host: the list, adding and editing network cameras,
// deleting, a camera's stream address, registering this computer's webcams,
// and the webcams themselves as camera records.
//
//   const QList<CameraItem> cameras = co_await CamerasService::list(userId);
//   const QString url = co_await CamerasService::streamUrl(userId, camera.id);
//   co_await CamerasService::syncLocal(userId, CamerasService::localWebcams(), hostId, hostName);
//
// Camera ids go into addresses as one percent-encoded segment; an id holding
// "/", "\", a control character, or one that is empty, "." or "..", is
// refused with InvalidCameraIdError before anything is sent. Request
// failures reach the caller as ApiException.

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "app/platform/local_webcam_lister.h"
#include "app/shared/models/camera_item.h"

namespace casoru {

class InvalidCameraIdError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class CamerasService {
public:
    using Json = nlohmann::ordered_json;

    // GET "/cameras?userId=". Nothing is asked for an empty user id. A camera
    // list that is not a list of objects fails with JsonTypeError.
    static QCoro::Task<QList<CameraItem>> list(QString userId);
    // The answer's "cameras" entry (else "Cameras"); absent, or data that is
    // no object, gives no cameras. Rows without an id are left out (one log
    // line each); the others keep the server's order.
    static QList<CameraItem> readList(const std::optional<Json>& data);

    // POST "/cameras?userId=" with {"name", "ip", "username" (only when
    // given), "password", "streamType"}; the record the backend answers.
    static QCoro::Task<CameraItem> create(QString ip, QString name, QString password, QString streamType,
                                          QString userId, std::optional<QString> username = std::nullopt);

    // The fields an edit sends beside the name; absent ones are not sent.
    struct Changes {
        std::optional<QString> ip;
        std::optional<QString> username;
        std::optional<QString> password;
        std::optional<QString> streamType;
    };
    // PUT "/cameras/update?userId=&cameraId=" with {"name"} and the changes.
    static QCoro::Task<CameraItem> update(QString cameraId, QString name, QString userId, Changes changes = {});
    // DELETE "/cameras/delete?userId=&cameraId=".
    static QCoro::Task<> remove(QString userId, QString cameraId);
    // GET "/cameras/<id>/stream-url?userId=": the data's "url", "Url" or
    // "URL" as text; "" when it has none.
    static QCoro::Task<QString> streamUrl(QString userId, QString cameraId);

    // POST "/cameras/local/upsert?userId=" with one entry per webcam, all
    // under this computer's id and name. No request for an empty list.
    static QCoro::Task<> syncLocal(QString userId, QList<CameraItem> cameras, QString hostDeviceId,
                                   QString hostDeviceName);
    // The upsert's body: {"cameras": [{"localDeviceId", "name", "localLabel",
    // "localIndex", "localVendor", "localModel", "hostDeviceId",
    // "hostDeviceName", "cameraType": "local"}, ...]}; an absent vendor,
    // model or index is null.
    static Json localUpsertBody(const QList<CameraItem>& cameras, const QString& hostDeviceId,
                                const QString& hostDeviceName);

    // This computer's video inputs as "local" records, in the system's order:
    // the label (or "Camera <n>", n from 1) as label and name, the position
    // as index. A failure to list gives no webcams.
    static QList<CameraItem> localWebcams();
    // The given video inputs as such records, named the same way.
    static QList<CameraItem> localWebcamsOf(const QList<VideoInput>& inputs);

    // Throws InvalidCameraIdError for an id that cannot stand as one segment.
    static void checkCameraId(const QString& cameraId);
};

}  // namespace casoru
