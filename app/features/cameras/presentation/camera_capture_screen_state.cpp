#include "app/features/cameras/presentation/camera_capture_screen_state.h"

#include <QBuffer>
#include <QImage>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QSharedPointer>
#include <QVariantMap>
#include <QVideoFrame>

#include <qcoro/qcorosignal.h>

#include <memory>

#include <chrono>
#include <exception>

#include "app/core/debug_print.h"
#include "app/core/navigation/navigator.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/services/cameras/webcam_broker.h"
#include "app/shared/navigation/app_navigator.h"
#include "app/shared/utils/completion.h"

namespace casoru {
namespace {

const QString kCaptureNoCamera = QStringLiteral("No camera detected.");
const QString kCaptureOpenFailed = QStringLiteral("Failed to open camera.");
const QString kCaptureSwitchFailed = QStringLiteral("Failed to switch camera.");
const QString kCaptureFailed = QStringLiteral("Failed to capture image.");
constexpr std::chrono::milliseconds kCaptureGrabTimeout{5000};

void captureLog(const QString& text)
{
    debugPrint(QStringLiteral("[CameraCapture] ") + text);
}

}  // namespace

CameraCaptureScreenState::CameraCaptureScreenState(QObject* parent) : QObject(parent) {}

CameraCaptureScreenState::~CameraCaptureScreenState()
{
    // The webcam goes with the page (or stays for its other consumers).
    stopStream();
}

QCoro::Task<std::optional<QByteArray>> CameraCaptureScreenState::takePicture(NavigatorState& navigator)
{
    Route* route = navigator.pushScreen(QStringLiteral("CameraCaptureScreen"));
    if (!route)
        co_return std::nullopt;
    auto picture = std::make_shared<std::optional<QByteArray>>();
    auto done = std::make_shared<Completion>();
    QObject::connect(route, &Route::finished, route, [picture, done](const QVariant& result) {
        if (result.typeId() == QMetaType::QByteArray && !result.toByteArray().isEmpty())
            *picture = result.toByteArray();
        done->finish();
    });
    // A page that goes without finishing (the navigator torn down) answers nothing.
    QObject::connect(route, &QObject::destroyed, done.get(), [done] { done->finish(); });
    co_await waitFor(done);
    const std::optional<QByteArray> out = *picture;
    co_return out;
}

QObject* CameraCaptureScreenState::route() const
{
    return route_.data();
}

void CameraCaptureScreenState::setRoute(QObject* route)
{
    route_ = qobject_cast<Route*>(route);
    emit routeChanged();
}

QObject* CameraCaptureScreenState::videoSink() const
{
    return sink_.data();
}

void CameraCaptureScreenState::setVideoSink(QObject* sink)
{
    sink_ = qobject_cast<QVideoSink*>(sink);
    emit videoSinkChanged();
}

QVariantList CameraCaptureScreenState::cameras() const
{
    QVariantList out;
    for (const peer::MediaDeviceInfo& cam : cameras_) {
        out.append(QVariantMap{{QStringLiteral("deviceId"), cam.deviceId},
                               {QStringLiteral("label"), cam.label.isEmpty() ? QStringLiteral("Camera") : cam.label}});
    }
    return out;
}

QString CameraCaptureScreenState::openDeviceId() const
{
    return feed_ ? feed_->deviceId() : QString();
}

void CameraCaptureScreenState::componentComplete()
{
    start();
}

void CameraCaptureScreenState::start()
{
    spawnGuarded(
        [self = QPointer(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->startNow();
        },
        "cameras.capture.start");
}

void CameraCaptureScreenState::switchTo(const QString& deviceId)
{
    spawnGuarded(
        [self = QPointer(this), deviceId]() -> QCoro::Task<> {
            if (self)
                co_await self->switchNow(deviceId);
        },
        "cameras.capture.switch");
}

void CameraCaptureScreenState::capture(QQuickItem* boundary)
{
    spawnGuarded(
        [self = QPointer(this), item = QPointer<QQuickItem>(boundary)]() -> QCoro::Task<> {
            if (self)
                co_await self->captureNow(item.data());
        },
        "cameras.capture.grab");
}

void CameraCaptureScreenState::cancel()
{
    close(QVariant());
}

void CameraCaptureScreenState::setLoading(bool on)
{
    loading_ = on;
    emit stateChanged();
}

void CameraCaptureScreenState::stopStream()
{
    ++generation_;
    feed_.reset();
    streamReady_ = false;
}

QCoro::Task<> CameraCaptureScreenState::startStream(QString deviceId)
{
    QPointer<CameraCaptureScreenState> self(this);
    stopStream();
    emit stateChanged();
    const int generation = generation_;
    std::unique_ptr<peer::CameraFeed> feed =
        co_await ServiceRegistry::current().get<WebcamBroker>().open(deviceId, QSize(kWidth, kHeight));
    // The page went, or a newer start took over: this feed is let go.
    if (!self || generation != generation_ || closed_)
        co_return;
    feed->onFrame = [this](const QVideoFrame& frame) {
        if (sink_)
            sink_->setVideoFrame(frame);
    };
    feed->onEnded = [this](const QString& reason) {
        captureLog(QStringLiteral("the webcam stopped: ") + reason);
        // Let go from a later turn: the broker is still handing the end out.
        QMetaObject::invokeMethod(
            this,
            [this] {
                stopStream();
                errorText_ = kCaptureOpenFailed;
                emit stateChanged();
            },
            Qt::QueuedConnection);
    };
    feed_ = std::move(feed);
    streamReady_ = true;
    emit stateChanged();
}

QCoro::Task<> CameraCaptureScreenState::startNow(QString deviceId)
{
    QPointer<CameraCaptureScreenState> self(this);
    errorText_.clear();
    setLoading(true);
    int mine = 0;
    try {
        cameras_.clear();
        for (const peer::MediaDeviceInfo& cam : ServiceRegistry::current().get<WebcamBroker>().cameras()) {
            if (cam.kind == QLatin1String("videoinput"))
                cameras_.append(cam);
        }
        emit camerasChanged();
        if (cameras_.isEmpty()) {
            stopStream();
            errorText_ = kCaptureNoCamera;
            setLoading(false);
            co_return;
        }
        const QString device = !deviceId.isEmpty() ? deviceId
            : !preferred_.isEmpty()                ? preferred_
                                                   : cameras_.front().deviceId;
        preferred_ = device;
        mine = generation_ + 1;
        co_await startStream(device);
        if (!self || generation_ != mine)
            co_return;
    } catch (const std::exception& e) {
        // The page went, or a newer start owns the state now.
        if (!self || (mine != 0 && generation_ != mine))
            co_return;
        captureLog(QStringLiteral("the webcam did not open: ") + QString::fromUtf8(e.what()));
        errorText_ = kCaptureOpenFailed;
    }
    setLoading(false);
}

QCoro::Task<> CameraCaptureScreenState::switchNow(QString deviceId)
{
    if (deviceId == preferred_ && (feed_ || loading_))
        co_return;
    QPointer<CameraCaptureScreenState> self(this);
    const QString previous = preferred_;
    preferred_ = deviceId;
    errorText_.clear();
    setLoading(true);
    // startStream stops the held feed first, which makes the next generation.
    const int mine = generation_ + 1;
    try {
        co_await startStream(deviceId);
        if (!self || generation_ != mine)
            co_return;
    } catch (const std::exception& e) {
        if (!self || generation_ != mine)
            co_return;
        captureLog(QStringLiteral("switching webcams failed: ") + QString::fromUtf8(e.what()));
        preferred_ = previous;
        errorText_ = kCaptureSwitchFailed;
    }
    setLoading(false);
}

QCoro::Task<> CameraCaptureScreenState::captureNow(QQuickItem* boundary)
{
    QPointer<CameraCaptureScreenState> self(this);
    QByteArray png;
    if (boundary && boundary->window() && boundary->width() >= 1 && boundary->height() >= 1) {
        // One image pixel per logical pixel of the preview, whatever the
        // screen's own pixel ratio.
        const QSize size(qRound(boundary->width()), qRound(boundary->height()));
        const QSharedPointer<QQuickItemGrabResult> grab = boundary->grabToImage(size);
        if (grab) {
            // A window that never renders again gives no picture.
            const auto rendered = co_await qCoro(grab.data(), &QQuickItemGrabResult::ready, kCaptureGrabTimeout);
            if (!self)
                co_return;
            QImage image = rendered ? grab->image() : QImage();
            image.setDevicePixelRatio(1.0);
            QBuffer buffer(&png);
            if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
                png.clear();
        }
    }
    if (!self)
        co_return;
    if (png.isEmpty()) {
        captureLog(QStringLiteral("the preview could not be rendered"));
        stopStream();
        errorText_ = kCaptureFailed;
        emit stateChanged();
        co_return;
    }
    close(png);
}

void CameraCaptureScreenState::close(const QVariant& result)
{
    if (closed_)
        return;
    closed_ = true;
    stopStream();
    emit stateChanged();
    emit closed(result.toByteArray());
    NavigatorState* nav = AppNavigator::key();
    if (route_ && nav && nav->top() == route_.data())
        nav->pop(result);
}

}  // namespace casoru
