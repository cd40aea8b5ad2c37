#pragma once
// A camera source for peers that only carry data or a shared screen: it lists
// no camera and refuses to open one.

#include "app/services/webrtc/camera_feed.h"
#include "app/services/webrtc/peer_connection.h"

namespace casoru::testing {

class NoCameraProvider final : public peer::CameraProvider {
public:
    std::vector<peer::MediaDeviceInfo> cameras() const override { return {}; }
    QCoro::Task<std::unique_ptr<peer::CameraFeed>> open(QString, QSize) override
    {
        throw peer::PeerError("no camera here");
        co_return std::unique_ptr<peer::CameraFeed>();
    }
};

}  // namespace casoru::testing
