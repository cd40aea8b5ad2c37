#pragma once
// The cameras of a computer that has none (or whose webcam owner is not
// there): nothing is listed and nothing opens.

#include <qcoro/qcorotask.h>

#include "app/services/webrtc/camera_feed.h"

namespace casoru::peer {

class NoCameraProvider final : public CameraProvider {
public:
    std::vector<MediaDeviceInfo> cameras() const override { return {}; }
    QCoro::Task<std::unique_ptr<CameraFeed>> open(QString deviceId, QSize) override
    {
        throw PeerError(deviceId.isEmpty() ? std::string("this computer has no camera")
                                           : "no camera " + deviceId.toStdString());
        co_return std::unique_ptr<CameraFeed>();
    }
};

}  // namespace casoru::peer
