#include "app/features/cameras/presentation/remote_local_camera_viewer_state.h"

#include <exception>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/services/webrtc/peer_connection.h"

namespace casoru {

RemoteLocalCameraViewerState::RemoteLocalCameraViewerState(QObject* parent)
    : QObject(parent),
      manager_(new CameraWebRTCManager(CameraWebRTCManager::TimeoutArm::onStart, {}, this)),
      watchdog_(new CameraConnectWatchdog(CameraConnectWatchdog::kDefaultTimeoutMs, this)),
      renderer_(new CallVideoRenderer(this))
{
    connect(renderer_, &CallVideoRenderer::textureIdChanged, this, [this] {
        if (closed_)
            return;
        if (renderer_->hasVideo())
            log(QStringLiteral("first video of ") + cameraId_);
        emit viewChanged();
    });
}

RemoteLocalCameraViewerState::~RemoteLocalCameraViewerState()
{
    close();
}

void RemoteLocalCameraViewerState::setCameraId(const QString& id)
{
    if (id == cameraId_)
        return;
    cameraId_ = id;
    emit cameraChanged();
    emit viewChanged();
}

void RemoteLocalCameraViewerState::setCameraName(const QString& name)
{
    if (name == cameraName_)
        return;
    cameraName_ = name;
    emit cameraChanged();
}

void RemoteLocalCameraViewerState::setHostDeviceId(const QString& id)
{
    if (id == hostDeviceId_)
        return;
    hostDeviceId_ = id;
    manager_->setExpectedHost(id);
    emit cameraChanged();
}

void RemoteLocalCameraViewerState::setHostDeviceName(const QString& name)
{
    if (name == hostDeviceName_)
        return;
    hostDeviceName_ = name;
    emit cameraChanged();
}

RemoteLocalCameraViewerState::Phase RemoteLocalCameraViewerState::phase() const
{
    if (!initialised_)
        return Initializing;
    if (error_)
        return Error;
    if (connecting_)
        return Connecting;
    return renderer_->hasVideo() ? Video : Waiting;
}

QString RemoteLocalCameraViewerState::hostText() const
{
    return hostDeviceName_.isEmpty() ? QString() : QStringLiteral("Host: ") + hostDeviceName_;
}

QString RemoteLocalCameraViewerState::videoKey() const
{
    return QStringLiteral("rtc_view_") + cameraId_ + QLatin1Char('_') + streamId_.value_or(QStringLiteral("init"));
}

void RemoteLocalCameraViewerState::log(const QString& line) const
{
    debugPrint(QStringLiteral("[RemoteLocalCameraViewer] ") + line);
}

void RemoteLocalCameraViewerState::start()
{
    if (started_ || closed_)
        return;
    started_ = true;
    spawnGuarded(initialize(), QStringLiteral("remoteCameraViewer.initialize"));
}

QCoro::Task<> RemoteLocalCameraViewerState::initialize()
{
    QPointer<RemoteLocalCameraViewerState> self(this);
    log(QStringLiteral("initialize ") + cameraId_);
    // The renderer needs no set-up of its own: a CallVideoRenderer draws into
    // whatever view takes it as soon as it has a stream.
    initialised_ = true;
    managerWatch_ = connect(manager_, &CameraWebRTCManager::changed, this, [this] { onManagerChanged(); });
    emit viewChanged();
    auto starting = startStream();
    co_await starting;
}

void RemoteLocalCameraViewerState::retry()
{
    if (closed_)
        return;
    log(QStringLiteral("retry ") + cameraId_);
    spawnGuarded(startStream(), QStringLiteral("remoteCameraViewer.retry"));
}

QCoro::Task<> RemoteLocalCameraViewerState::startStream()
{
    if (!initialised_ || closed_)
        co_return;
    QPointer<RemoteLocalCameraViewerState> self(this);
    connecting_ = true;
    error_.reset();
    emit viewChanged();
    armWatchdog();
    log(QStringLiteral("stream start ") + cameraId_);
    std::exception_ptr failure;
    try {
        auto initializing = manager_->initialize();
        co_await initializing;
        if (self && !closed_) {
            auto starting = manager_->startStream(cameraId_);
            co_await starting;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || closed_ || !failure)
        co_return;
    watchdog_->cancel();
    error_ = QStringLiteral("Failed to connect: ") + describeException(failure);
    connecting_ = false;
    log(*error_);
    emit viewChanged();
}

void RemoteLocalCameraViewerState::armWatchdog()
{
    QPointer<RemoteLocalCameraViewerState> self(this);
    watchdog_->arm(
        [self] {
            return self && !self->closed_ && self->connecting_ && !self->error_ && !self->manager_->remoteStream();
        },
        [self] {
            if (!self || self->closed_)
                return;
            self->log(QStringLiteral("watchdog fired for ") + self->cameraId_);
            self->error_ = QString::fromUtf8(kUnreachable);
            self->connecting_ = false;
            emit self->viewChanged();
            spawnGuarded(self->manager_->stopStream(), QStringLiteral("remoteCameraViewer.unreachable"));
        });
}

void RemoteLocalCameraViewerState::onManagerChanged()
{
    if (closed_)
        return;
    const std::shared_ptr<peer::MediaStream>& stream = manager_->remoteStream();
    if (stream && stream != renderer_->stream()) {
        renderer_->setStream(stream);
        const QString id = stream->id();
        QPointer<RemoteLocalCameraViewerState> self(this);
        Clock::singleShot(kStreamIdDelayMs, this, [self, id] {
            if (!self || self->closed_)
                return;
            self->streamId_ = id;
            emit self->viewChanged();
        });
    }
    switch (manager_->state()) {
    case CameraStreamState::error:
        watchdog_->cancel();
        error_ = manager_->status().value_or(QStringLiteral("Stream failed"));
        connecting_ = false;
        log(QStringLiteral("error: ") + *error_);
        break;
    case CameraStreamState::streaming:
        watchdog_->cancel();
        error_.reset();
        connecting_ = false;
        break;
    case CameraStreamState::connecting:
        connecting_ = true;
        error_.reset();
        break;
    case CameraStreamState::idle: break;
    }
    emit viewChanged();
}

void RemoteLocalCameraViewerState::toggleVideo()
{
    if (!closed_)
        spawnGuarded(manager_->setVideoEnabled(!manager_->videoEnabled()), QStringLiteral("remoteCameraViewer.video"));
}

void RemoteLocalCameraViewerState::toggleAudio()
{
    if (!closed_)
        spawnGuarded(manager_->setAudioEnabled(!manager_->audioEnabled()), QStringLiteral("remoteCameraViewer.audio"));
}

void RemoteLocalCameraViewerState::close()
{
    if (closed_)
        return;
    closed_ = true;
    log(QStringLiteral("close ") + cameraId_);
    watchdog_->cancel();
    disconnect(managerWatch_);
    spawnGuarded(manager_->stopStream(), QStringLiteral("remoteCameraViewer.close"));
    renderer_->setStream(nullptr);
}

}  // namespace casoru
