#pragma once
// The one owner of this computer's webcams. A webcam opens for one consumer
// at a time, so every consumer (a call's camera track, the camera host, the
// face watcher, the camera screens) takes a feed from here: the first feed
// of a webcam opens it, the others share that open, and the webcam closes
// when the last feed goes.
//
//   WebcamBroker& cams = ServiceRegistry::current().get<WebcamBroker>();
//   std::unique_ptr<peer::CameraFeed> feed = co_await cams.open(id, QSize(640, 480));   // PeerError
//   feed->onFrame = [](const QVideoFrame& f) { ... };
//   feed->onEnded = [](const QString& reason) { ... };     // unplugged, failed
//   feed.reset();                                           // closed after the last one

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <vector>

#include "app/services/webrtc/camera_feed.h"

namespace casoru {

class WebcamSource;

class WebcamBroker : public QObject, public peer::CameraProvider {
    Q_OBJECT
public:
    explicit WebcamBroker(WebcamSource& source, QObject* parent = nullptr);
    ~WebcamBroker() override;

    std::vector<peer::MediaDeviceInfo> cameras() const override;
    QCoro::Task<std::vector<peer::MediaDeviceInfo>> listCameras() override;
    // The first open of a webcam sets its size; later feeds share it as it is.
    QCoro::Task<std::unique_ptr<peer::CameraFeed>> open(QString deviceId, QSize size) override;

    // Whether deviceId is open now, and how many feeds hold it.
    bool isOpen(const QString& deviceId) const;
    int feedCount(const QString& deviceId) const;

    struct Device;

private:
    friend struct WebcamBrokerAccess;
    void release(const QString& deviceId, const Device* device);

    WebcamSource& source_;
    std::map<QString, std::shared_ptr<Device>> devices_;
};

// The broker as the call stack asks for it (the root registers it as the
// peer::CameraProvider).
class WebcamBrokerProvider final : public peer::CameraProvider {
public:
    explicit WebcamBrokerProvider(WebcamBroker& broker) : broker_(broker) {}
    std::vector<peer::MediaDeviceInfo> cameras() const override { return broker_.cameras(); }
    QCoro::Task<std::vector<peer::MediaDeviceInfo>> listCameras() override { return broker_.listCameras(); }
    QCoro::Task<std::unique_ptr<peer::CameraFeed>> open(QString deviceId, QSize size) override
    {
        return broker_.open(std::move(deviceId), size);
    }

private:
    WebcamBroker& broker_;
};

}  // namespace casoru
