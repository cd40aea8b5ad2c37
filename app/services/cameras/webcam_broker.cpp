#include "app/services/cameras/webcam_broker.h"

#include <QVideoFrame>

#include <algorithm>
#include <utility>

#include "app/core/debug_print.h"
#include "app/platform/webcam_source.h"
#include "app/shared/utils/completion.h"

namespace casoru {

namespace webcam_broker {
class Feed;
}

// One webcam and the feeds that hold it. Feeds keep it alive, so a feed that
// outlives the broker still closes the webcam when it goes.
struct WebcamBroker::Device {
    QString id;
    std::unique_ptr<WebcamCapture> capture;
    // Set while the first open runs; later consumers wait on it.
    std::shared_ptr<Completion> opening;
    QString openError;
    std::vector<webcam_broker::Feed*> feeds;
    QPointer<WebcamBroker> broker;
    bool ended = false;
    // Frames or the end are being handed out: the capture is the sender.
    int dispatching = 0;

    // The capture goes now, or once it has finished sending when a consumer
    // let go from inside its own callback.
    void closeCapture()
    {
        if (!capture)
            return;
        // Disconnecting now would destroy the very callback that is running;
        // its connections go with the capture, and a callback of a device
        // that is gone does nothing.
        if (dispatching > 0)
            capture.release()->deleteLater();
        else
            capture.reset();
    }

    ~Device()
    {
        // Closing the device must not reach back into a broker that is
        // going or a feed list that is being torn down.
        if (capture)
            QObject::disconnect(capture.get(), nullptr, nullptr, nullptr);
    }
};

namespace webcam_broker {

void brokerLog(const QString& text)
{
    debugPrint(QStringLiteral("[WebcamBroker] ") + text);
}

}  // namespace webcam_broker

struct WebcamBrokerAccess {
    static void release(WebcamBroker& broker, const QString& id, const WebcamBroker::Device* device)
    {
        broker.release(id, device);
    }
};

namespace webcam_broker {

class Feed final : public peer::CameraFeed {
public:
    explicit Feed(std::shared_ptr<WebcamBroker::Device> device) : device_(std::move(device))
    {
        device_->feeds.push_back(this);
    }
    ~Feed() override
    {
        std::erase(device_->feeds, this);
        if (device_->feeds.empty() && !device_->opening) {
            if (WebcamBroker* broker = device_->broker)
                WebcamBrokerAccess::release(*broker, device_->id, device_.get());
            // The last hold goes: the webcam closes even when the broker
            // is gone already.
            device_->closeCapture();
        }
    }
    QString deviceId() const override { return device_->id; }

private:
    std::shared_ptr<WebcamBroker::Device> device_;
};

}  // namespace webcam_broker

WebcamBroker::WebcamBroker(WebcamSource& source, QObject* parent) : QObject(parent), source_(source) {}

WebcamBroker::~WebcamBroker() = default;

namespace webcam_broker {

std::vector<peer::MediaDeviceInfo> asCameras(const QList<VideoInput>& webcams)
{
    std::vector<peer::MediaDeviceInfo> out;
    for (const VideoInput& cam : webcams)
        out.push_back(peer::MediaDeviceInfo{cam.id, cam.label, QStringLiteral("videoinput")});
    return out;
}

}  // namespace webcam_broker

std::vector<peer::MediaDeviceInfo> WebcamBroker::cameras() const
{
    return webcam_broker::asCameras(source_.webcams());
}

QCoro::Task<std::vector<peer::MediaDeviceInfo>> WebcamBroker::listCameras()
{
    // The source outlives the broker; the broker is not needed past the wait.
    auto listing = source_.listWebcams();
    const QList<VideoInput> webcams = co_await listing;
    co_return webcam_broker::asCameras(webcams);
}

bool WebcamBroker::isOpen(const QString& deviceId) const
{
    const auto it = devices_.find(deviceId);
    return it != devices_.end() && it->second->capture != nullptr;
}

int WebcamBroker::feedCount(const QString& deviceId) const
{
    const auto it = devices_.find(deviceId);
    return it == devices_.end() ? 0 : int(it->second->feeds.size());
}

void WebcamBroker::release(const QString& deviceId, const Device* device)
{
    const auto it = devices_.find(deviceId);
    if (it != devices_.end() && it->second.get() == device)
        devices_.erase(it);
}

QCoro::Task<std::unique_ptr<peer::CameraFeed>> WebcamBroker::open(QString deviceId, QSize size)
{
    if (deviceId.isEmpty()) {
        const QList<VideoInput> cams = source_.webcams();
        if (cams.isEmpty())
            throw peer::PeerError("no camera on this computer");
        deviceId = cams.front().id;
    }
    QPointer<WebcamBroker> self(this);

    if (auto it = devices_.find(deviceId); it != devices_.end()) {
        std::shared_ptr<Device> device = it->second;
        if (device->opening) {
            const std::shared_ptr<Completion> opening = device->opening;
            co_await waitFor(opening);
        }
        if (!self)
            throw peer::PeerError("the cameras were closed while the camera opened");
        // The first consumer let go before this one got its turn: open anew.
        if (!device->capture && device->openError.isEmpty() && !device->ended)
            co_return co_await open(deviceId, size);
        if (!device->capture || device->ended)
            throw peer::PeerError(
                (device->openError.isEmpty() ? QStringLiteral("the camera closed") : device->openError).toStdString());
        co_return std::make_unique<webcam_broker::Feed>(device);
    }

    auto device = std::make_shared<Device>();
    device->id = deviceId;
    device->broker = this;
    device->opening = std::make_shared<Completion>();
    devices_[deviceId] = device;
    std::unique_ptr<WebcamCapture> capture;
    try {
        capture = co_await source_.open(deviceId, size);
    } catch (const std::exception& e) {
        device->openError = QString::fromUtf8(e.what());
    }
    if (self)
        self->release(deviceId, device.get());
    const std::shared_ptr<Completion> opening = std::exchange(device->opening, nullptr);
    if (!capture) {
        webcam_broker::brokerLog(QStringLiteral("%1 did not open: %2").arg(deviceId, device->openError));
        opening->finish();
        throw peer::PeerError(device->openError.toStdString());
    }
    if (!self) {
        opening->finish();
        throw peer::PeerError("the cameras were closed while the camera opened");
    }
    devices_[deviceId] = device;
    // Each hand-out holds the device, so a consumer that drops the last
    // feed meanwhile does not take it away under the loop.
    const std::weak_ptr<Device> weak = device;
    QObject::connect(capture.get(), &WebcamCapture::frame, capture.get(), [weak](const QVideoFrame& frame) {
        const std::shared_ptr<Device> held = weak.lock();
        if (!held)
            return;
        Device* raw = held.get();
        // A consumer may drop its own or another feed while it handles a frame.
        const std::vector<webcam_broker::Feed*> feeds = raw->feeds;
        ++raw->dispatching;
        for (webcam_broker::Feed* feed : feeds) {
            if (raw->ended || std::find(raw->feeds.begin(), raw->feeds.end(), feed) == raw->feeds.end())
                continue;
            // A copy: the consumer may destroy its feed, callback and all.
            if (const auto onFrame = feed->onFrame)
                onFrame(frame);
        }
        --raw->dispatching;
    });
    QObject::connect(capture.get(), &WebcamCapture::ended, capture.get(), [weak](const QString& reason) {
        const std::shared_ptr<Device> held = weak.lock();
        if (!held)
            return;
        Device* raw = held.get();
        if (raw->ended)
            return;
        raw->ended = true;
        webcam_broker::brokerLog(QStringLiteral("%1 ended: %2").arg(raw->id, reason));
        // The next open opens the webcam anew.
        if (WebcamBroker* broker = raw->broker)
            broker->release(raw->id, raw);
        const std::vector<webcam_broker::Feed*> feeds = raw->feeds;
        ++raw->dispatching;
        for (webcam_broker::Feed* feed : feeds) {
            if (std::find(raw->feeds.begin(), raw->feeds.end(), feed) == raw->feeds.end())
                continue;
            if (const auto onEnded = feed->onEnded)
                onEnded(reason);
        }
        --raw->dispatching;
    });
    device->capture = std::move(capture);
    auto feed = std::make_unique<webcam_broker::Feed>(device);
    opening->finish();
    co_return feed;
}

}  // namespace casoru
