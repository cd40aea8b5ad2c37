#include "app/features/cameras/domain/local_webcams.h"

#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>

#include "app/core/debug_print.h"
#include "app/core/spawn.h"

namespace casoru {

namespace {

// One webcam's feed as a video track, so the call tiles' renderer can draw it.
class LocalWebcamsTrack final : public peer::MediaStreamTrack, public peer::VideoSinkBridge {
public:
    LocalWebcamsTrack(QString id, std::unique_ptr<peer::CameraFeed> feed) : id_(std::move(id)), feed_(std::move(feed))
    {
        feed_->onFrame = [this](const QVideoFrame& frame) {
            if (enabled_ && sink_)
                sink_->setVideoFrame(frame);
        };
    }
    QString id() const override { return id_; }
    peer::MediaKind kind() const override { return peer::MediaKind::video; }
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override { enabled_ = enabled; }
    void stop() override { feed_.reset(); }
    peer::VideoSinkBridge* videoSink() override { return this; }
    void attach(QVideoSink* sink) override { sink_ = sink; }
    peer::CameraFeed* feed() const { return feed_.get(); }

private:
    QString id_;
    std::unique_ptr<peer::CameraFeed> feed_;
    QPointer<QVideoSink> sink_;
    bool enabled_ = true;
};

class LocalWebcamsStream final : public peer::MediaStream {
public:
    explicit LocalWebcamsStream(QString id) : id_(std::move(id)) {}
    QString id() const override { return id_; }
    std::vector<std::shared_ptr<peer::MediaStreamTrack>> tracks() const override { return tracks_; }
    void addTrack(std::shared_ptr<peer::MediaStreamTrack> track) override { tracks_.push_back(std::move(track)); }
    void removeTrack(const std::shared_ptr<peer::MediaStreamTrack>& track) override { std::erase(tracks_, track); }

private:
    QString id_;
    std::vector<std::shared_ptr<peer::MediaStreamTrack>> tracks_;
};

void localWebcamsStopAll(const std::shared_ptr<peer::MediaStream>& stream)
{
    if (!stream)
        return;
    for (const auto& track : stream->tracks())
        track->stop();
}

}  // namespace

LocalWebcams::LocalWebcams(peer::CameraProvider& provider, QObject* parent) : QObject(parent), provider_(provider) {}

LocalWebcams::~LocalWebcams()
{
    releaseAll();
}

QList<CameraItem> LocalWebcams::detectedFrom(const std::vector<peer::MediaDeviceInfo>& devices)
{
    QList<CameraItem> out;
    int index = 0;
    for (const peer::MediaDeviceInfo& d : devices) {
        if (d.kind != QLatin1String("videoinput"))
            continue;
        const QString label = d.label.isEmpty() ? QStringLiteral("Camera %1").arg(index + 1) : d.label;
        out.append(CameraItem::local(d.deviceId, label, index, label));
        ++index;
    }
    return out;
}

QCoro::Task<QList<CameraItem>> LocalWebcams::detect()
{
    return detectWith(provider_);
}

QCoro::Task<QList<CameraItem>> LocalWebcams::detectWith(peer::CameraProvider& provider)
{
    std::vector<peer::MediaDeviceInfo> devices;
    try {
        devices = provider.cameras();
    } catch (...) {
        debugPrint(QStringLiteral("[Cameras] Failed to enumerate local cameras: ") +
                   describeException(std::current_exception()));
        co_return QList<CameraItem>();
    }
    if (detectedFrom(devices).isEmpty()) {
        // Some systems list their webcams only once one has been opened; a
        // failure here only leaves the list empty.
        bool warmed = false;
        try {
            std::unique_ptr<peer::CameraFeed> warmUp = co_await provider.open(QString(), QSize(kWidth, kHeight));
            warmed = warmUp != nullptr;
        } catch (...) {
        }
        if (warmed) {
            try {
                devices = provider.cameras();
            } catch (...) {
            }
        }
    }
    co_return detectedFrom(devices);
}

QString LocalWebcams::idKey(const CameraItem& camera)
{
    return camera.localDeviceId.trimmed();
}

QString LocalWebcams::labelKey(const CameraItem& camera)
{
    const QString label = camera.localLabel.trimmed().isEmpty() ? camera.name : camera.localLabel;
    return label.trimmed().toLower();
}

bool LocalWebcams::matchesDetected(const CameraItem& saved, const QList<CameraItem>& detected)
{
    const QString id = idKey(saved);
    const QString label = labelKey(saved);
    for (const CameraItem& d : detected) {
        if (!id.isEmpty() && id == idKey(d))
            return true;
        if (!label.isEmpty() && label == labelKey(d))
            return true;
    }
    return false;
}

QList<CameraItem> LocalWebcams::filterSaved(const QList<CameraItem>& saved, const QList<CameraItem>& detected)
{
    QList<CameraItem> out;
    if (saved.isEmpty())
        return out;
    if (detected.isEmpty()) {
        for (const CameraItem& c : saved) {
            if (!idKey(c).isEmpty())
                out.append(c);
        }
        return out;
    }
    QHash<QString, CameraItem> byId;
    QHash<QString, CameraItem> byLabel;
    for (const CameraItem& d : detected) {
        if (!idKey(d).isEmpty())
            byId.insert(idKey(d), d);
        if (!labelKey(d).isEmpty())
            byLabel.insert(labelKey(d), d);
    }
    for (const CameraItem& c : saved) {
        const QString id = idKey(c);
        const CameraItem* match = nullptr;
        if (!id.isEmpty() && byId.contains(id))
            match = &byId[id];
        else if (!labelKey(c).isEmpty() && byLabel.contains(labelKey(c)))
            match = &byLabel[labelKey(c)];
        if (!match)
            continue;
        if (!id.isEmpty() && id == match->localDeviceId) {
            out.append(c);
            continue;
        }
        CameraItem completed = c;
        completed.localDeviceId = id.isEmpty() ? match->localDeviceId : id;
        if (completed.localLabel.isEmpty())
            completed.localLabel = match->localLabel;
        if (!completed.localIndex)
            completed.localIndex = match->localIndex;
        if (completed.localVendor.isEmpty())
            completed.localVendor = match->localVendor;
        if (completed.localModel.isEmpty())
            completed.localModel = match->localModel;
        completed.hostDeviceId.clear();
        completed.hostDeviceName.clear();
        out.append(completed);
    }
    return out;
}

LocalWebcams::Split LocalWebcams::split(const QList<CameraItem>& saved, const QList<CameraItem>& detected,
                                        const QString& currentDeviceId)
{
    Split s;
    for (const CameraItem& c : saved) {
        const bool hosted = !c.hostDeviceId.isEmpty();
        if (hosted && c.hostDeviceId == currentDeviceId)
            s.own.append(c);
        else if (matchesDetected(c, detected))
            s.own.append(c);
        else if (hosted)
            s.remote.append(c);
        else
            s.own.append(c);
    }
    return s;
}

CallVideoRenderer* LocalWebcams::rendererFor(const QString& deviceId) const
{
    const auto it = open_.constFind(deviceId);
    return it == open_.constEnd() ? nullptr : (*it)->renderer.get();
}

void LocalWebcams::release(const QString& deviceId)
{
    const std::shared_ptr<Open> open = open_.take(deviceId);
    if (!open)
        return;
    open->renderer->setStream(nullptr);
    localWebcamsStopAll(open->stream);
}

void LocalWebcams::releaseAll()
{
    const QStringList ids = open_.keys();
    for (const QString& id : ids)
        release(id);
}

QCoro::Task<> LocalWebcams::openAll(QList<CameraItem> cameras)
{
    return openAllNow(QPointer(this), std::move(cameras));
}

QCoro::Task<> LocalWebcams::openAllNow(QPointer<LocalWebcams> self, QList<CameraItem> cameras)
{
    for (const CameraItem& camera : cameras) {
        if (!self)
            co_return;
        const QString deviceId = camera.localDeviceId.trimmed();
        if (deviceId.isEmpty() || self->open_.contains(deviceId))
            continue;
        std::unique_ptr<peer::CameraFeed> feed;
        std::exception_ptr failure;
        try {
            feed = co_await self->provider_.open(deviceId, QSize(kWidth, kHeight));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;  // the feed goes with this frame
        if (!feed) {
            debugPrint(QStringLiteral("[Cameras] Could not open webcam ") + camera.name + QStringLiteral(": ") +
                       (failure ? describeException(failure) : QStringLiteral("no feed")));
            emit self->failed(camera.id);
            continue;
        }
        // A webcam that stops for good (unplugged) is let go on the next
        // turn, outside the feed's own callback.
        const QString cameraId = camera.id;
        feed->onEnded = [self, deviceId, cameraId](const QString& reason) {
            debugPrint(QStringLiteral("[Cameras] Webcam ") + deviceId + QStringLiteral(" stopped: ") + reason);
            QMetaObject::invokeMethod(
                self.data(),
                [self, deviceId, cameraId] {
                    if (!self)
                        return;
                    self->release(deviceId);
                    emit self->failed(cameraId);
                },
                Qt::QueuedConnection);
        };
        auto stream = std::make_shared<LocalWebcamsStream>(QStringLiteral("webcam-") + deviceId);
        stream->addTrack(std::make_shared<LocalWebcamsTrack>(QStringLiteral("webcam-v-") + deviceId, std::move(feed)));
        auto open = std::make_shared<Open>();
        open->stream = stream;
        open->renderer = std::make_unique<CallVideoRenderer>();
        open->renderer->setStream(stream);
        self->open_.insert(deviceId, open);
        emit self->opened(deviceId);
    }
}

}  // namespace casoru
