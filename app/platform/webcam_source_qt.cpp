#include <QCamera>
#include <QCameraDevice>
#include <QFuture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QPromise>
#include <QVideoSink>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <thread>

#include "app/core/clock.h"
#include "app/platform/webcam_source.h"

namespace casoru {

namespace webcam_source_qt {

// The format nearest to the size asked, the faster one among equals.
QCameraFormat nearestFormat(const QCameraDevice& device, QSize size)
{
    QCameraFormat best;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (const QCameraFormat& f : device.videoFormats()) {
        const QSize r = f.resolution();
        const qint64 distance = std::abs(r.width() - size.width()) + std::abs(r.height() - size.height());
        if (distance < bestDistance || (distance == bestDistance && f.maxFrameRate() > best.maxFrameRate())) {
            best = f;
            bestDistance = distance;
        }
    }
    return best;
}

class StartWake : public QObject {
    Q_OBJECT
signals:
    void settled();
};

class QtWebcamCapture final : public WebcamCapture {
public:
    QtWebcamCapture(const QCameraDevice& device, QSize size) : camera_(device), id_(QString::fromUtf8(device.id()))
    {
        if (const QCameraFormat format = nearestFormat(device, size); !format.isNull())
            camera_.setCameraFormat(format);
        session_.setCamera(&camera_);
        session_.setVideoSink(&sink_);
        connect(&sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& f) {
            if (started_ && !ended_ && f.isValid())
                emit frame(f);
        });
        connect(&camera_, &QCamera::activeChanged, this, [this](bool active) {
            if (active) {
                started_ = true;
                emit wake_.settled();
            } else if (started_) {
                end(QStringLiteral("the webcam stopped"));
            }
        });
        connect(&camera_, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString& text) {
            error_ = text.isEmpty() ? QStringLiteral("the webcam failed") : text;
            if (started_)
                end(error_);
            emit wake_.settled();
        });
    }
    ~QtWebcamCapture() override
    {
        ended_ = true;
        camera_.stop();
    }

    QString deviceId() const override { return id_; }
    QSize frameSize() const override { return camera_.cameraFormat().resolution(); }

    QCoro::Task<> start()
    {
        camera_.start();
        QPointer<QtWebcamCapture> self(this);
        auto timedOut = std::make_shared<bool>(false);
        Clock::singleShot(QtWebcamSource::kStartTimeoutMs, this, [this, timedOut] {
            *timedOut = true;
            emit wake_.settled();
        });
        while (self && !started_ && error_.isEmpty() && !*timedOut)
            co_await qCoro(&wake_, &StartWake::settled);
        if (!self)
            throw WebcamError("the webcam was closed while it started");
        if (!started_) {
            camera_.stop();
            throw WebcamError(
                (error_.isEmpty() ? QStringLiteral("the webcam did not start in time") : error_).toStdString());
        }
    }

private:
    void end(const QString& reason)
    {
        if (ended_)
            return;
        ended_ = true;
        emit ended(reason);
    }

    QCamera camera_;
    QMediaCaptureSession session_;
    QVideoSink sink_;
    StartWake wake_;
    QString id_;
    QString error_;
    bool started_ = false;
    bool ended_ = false;
};

QList<VideoInput> systemWebcams()
{
    QList<VideoInput> out;
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
        out.append(VideoInput{QString::fromUtf8(device.id()), device.description()});
    return out;
}

// The backend is the process's, loaded once however many roots come and go.
// A plain thread, not the pool: a Qt thread pushes a GLib context of its own
// that nothing runs, and the backend's device monitor would attach its bus
// watch there and never hear of a webcam plugged in later; from a thread
// without one the watch lands in the default context the UI thread runs.
// Qt creates the backend under its own lock, so a UI-thread listing
// meanwhile waits for this one instead of making a second.
struct BackendLoad {
    QPromise<void> promise;
    QFuture<void> loaded;
    std::thread thread;

    BackendLoad()
    {
        loaded = promise.future();
        promise.start();
        thread = std::thread([this] {
            (void)QMediaDevices::videoInputs();
            promise.finish();
        });
    }
    // At exit the load may still run: it ends before the backend it fills goes.
    ~BackendLoad() { thread.join(); }
};

QFuture<void> backendLoaded()
{
    static BackendLoad load;
    return load.loaded;
}

}  // namespace webcam_source_qt

QList<VideoInput> QtWebcamSource::webcams()
{
    return webcam_source_qt::systemWebcams();
}

QCoro::Task<QList<VideoInput>> QtWebcamSource::listWebcams()
{
    QFuture<void> loading = webcam_source_qt::backendLoaded();
    co_await loading;
    // Listed here rather than on the loading thread: the list follows
    // plugging on the UI thread from now on. Nothing of the source is used
    // past the wait, which may outlast it.
    co_return webcam_source_qt::systemWebcams();
}

QCoro::Task<std::unique_ptr<WebcamCapture>> QtWebcamSource::open(QString deviceId, QSize size)
{
    for (const QCameraDevice& device : QMediaDevices::videoInputs()) {
        if (QString::fromUtf8(device.id()) != deviceId)
            continue;
        auto capture = std::make_unique<webcam_source_qt::QtWebcamCapture>(device, size);
        co_await capture->start();
        co_return capture;
    }
    throw WebcamError(("no webcam " + deviceId).toStdString());
}

}  // namespace casoru

#include "webcam_source_qt.moc"
