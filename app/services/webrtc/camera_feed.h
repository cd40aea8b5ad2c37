#pragma once
// The cameras of this computer as the call stack reaches them. A webcam
// opens for one consumer at a time, so the stack never opens one itself:
// it asks the owner of the webcams for a feed and turns the feed's frames
// into its own video track.
//
//   std::unique_ptr<CameraFeed> feed = co_await provider.open(deviceId, QSize(1280, 720));
//   feed->onFrame = [&](const QVideoFrame& frame) { source.push(frame); };
//   ...
//   feed.reset();                         // the webcam goes when no feed holds it

#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "app/services/webrtc/peer_connection.h"

class QVideoFrame;

namespace casoru::peer {

// One consumer's hold on an open camera. Frames arrive on the UI thread from
// the moment onFrame is set until the feed is destroyed.
class CameraFeed {
public:
    virtual ~CameraFeed() = default;
    // The camera's id, as its MediaDeviceInfo gives it.
    virtual QString deviceId() const = 0;
    std::function<void(const QVideoFrame& frame)> onFrame;
    // Once, when the camera stops for good (unplugged, failed); no frame
    // follows it.
    std::function<void(const QString& reason)> onEnded;
};

class CameraProvider {
public:
    virtual ~CameraProvider() = default;
    // The cameras there are now, each of kind "videoinput".
    virtual std::vector<MediaDeviceInfo> cameras() const = 0;
    // The same list, for a caller that can wait while the system's device
    // layer first loads (see WebcamSource::listWebcams).
    virtual QCoro::Task<std::vector<MediaDeviceInfo>> listCameras() { co_return cameras(); }
    // A feed of deviceId, or of the first camera when deviceId is empty, at
    // about size; PeerError when there is no such camera or it cannot open.
    virtual QCoro::Task<std::unique_ptr<CameraFeed>> open(QString deviceId, QSize size) = 0;
};

}  // namespace casoru::peer
