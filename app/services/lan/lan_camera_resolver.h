#pragma once
// Whether a camera can be watched straight over the local network while the
// application is in local-only mode, and the signature its stream request
// carries.
//
//   LanCameraResolver resolver(credentials);
//   LanCameraTarget t = resolver.resolve(camera, controller.mode());
//   if (t.transport == LanCameraTransport::httpMjpeg) {
//       std::optional<QMap<QString, QString>> headers = co_await resolver.streamHeaders(t);
//       if (!headers) ... // needs the account's signature and no key is stored: use the cloud
//   }
//
// A hardware camera ("iot") is http://<host>/stream with the signature; a
// network camera ("ip", or an RTSP stream type) is rtsp://<host>:554/ (the
// host's own port when it names one), unsigned.

#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "app/platform/conn_mode.h"
#include "app/shared/models/camera_item.h"

namespace casoru {

class LanCredentials;

enum class LanCameraTransport { none, httpMjpeg, rtsp, webrtcViaHub };

// "LanCameraTransport.httpMjpeg"
QString lanCameraTransportName(LanCameraTransport transport);

struct LanCameraTarget {
    LanCameraTransport transport = LanCameraTransport::none;
    std::optional<QString> url;
    std::optional<QString> host;
    std::optional<QString> hubHost;
    bool requiresAuth = false;
    QString label;
};

class LanCameraResolver {
public:
    explicit LanCameraResolver(LanCredentials& credentials) : credentials_(credentials) {}

    static LanCameraTarget resolve(const CameraItem& camera, ConnMode mode);
    // The headers of the stream request: none for a target that needs no
    // signature; the signature for one that does; nullopt when it does and
    // no LAN key is stored (the stream must not be asked for unsigned).
    QCoro::Task<std::optional<QMap<QString, QString>>> streamHeaders(LanCameraTarget target);

private:
    LanCredentials& credentials_;
};

}  // namespace casoru
