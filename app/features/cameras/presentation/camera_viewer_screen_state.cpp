#include "app/features/cameras/presentation/camera_viewer_screen_state.h"

#include <QJSValue>

#include <exception>

#include "app/core/debug_print.h"
#include "app/core/navigation/navigator.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/services/camera_frame_service.h"
#include "app/services/cameras/cameras_service.h"
#include "app/services/connectivity_controller.h"
#include "app/services/lan/lan_camera_resolver.h"
#include "app/services/lan/lan_credentials.h"
#include "app/services/webrtc/peer_connection.h"
#include "app/shared/navigation/app_navigator.h"
#include "app/shared/services/auth_storage.h"

namespace casoru {

namespace {

bool cameraViewerIsSupportRole(const std::optional<QString>& role)
{
    return role && (*role == QLatin1String("Super-Administrator") || *role == QLatin1String("Basic-Administrator"));
}

QString cameraViewerText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    return value.toString();
}

}  // namespace

CameraViewerScreenState::CameraViewerScreenState(QObject* parent)
    : QObject(parent),
      session_(new CameraWebRTCManager(CameraWebRTCManager::TimeoutArm::afterOffer, {}, this)),
      renderer_(new CallVideoRenderer(this))
{
    connect(renderer_, &CallVideoRenderer::textureIdChanged, this, [this] {
        if (!closed_)
            emit viewChanged();
    });
}

CameraViewerScreenState::~CameraViewerScreenState()
{
    close();
}

QObject* CameraViewerScreenState::route() const
{
    return route_.data();
}

void CameraViewerScreenState::setRoute(QObject* route)
{
    route_ = qobject_cast<Route*>(route);
    emit routeChanged();
    // Read in C++, so a camera record given by C++ code arrives whole.
    if (route_)
        setArguments(route_->arguments());
}

QObject* CameraViewerScreenState::frameNotifierObject() const
{
    return frameNotifier_;
}

void CameraViewerScreenState::log(const QString& line)
{
    debugPrint(QStringLiteral("[Cameras] viewer: ") + line);
}

void CameraViewerScreenState::setArguments(const QVariant& given)
{
    // A map pushed from QML arrives as a script value.
    const QVariant arguments =
        given.metaType() == QMetaType::fromType<QJSValue>() ? given.value<QJSValue>().toVariant() : given;
    arguments_ = arguments;
    QString id;
    QString name;
    camera_.reset();
    if (arguments.metaType() == QMetaType::fromType<CameraItem>()) {
        const CameraItem item = arguments.value<CameraItem>();
        id = item.id;
        name = item.name;
        camera_ = item;
    } else if (arguments.metaType().id() == QMetaType::QVariantMap ||
               arguments.metaType().id() == QMetaType::QVariantHash) {
        const QVariantMap map = arguments.toMap();
        name = cameraViewerText(map.value(QStringLiteral("name")));
        if (name.isEmpty())
            name = cameraViewerText(map.value(QStringLiteral("cameraName")));
        id = cameraViewerText(map.value(QStringLiteral("cameraId")));
        if (id.isEmpty())
            id = cameraViewerText(map.value(QStringLiteral("id")));
    } else {
        id = cameraViewerText(arguments);
    }
    // A computer's webcam has one host, the one its record names: nobody
    // else may accept, answer or end its stream. Without a record the
    // session still hears only the host that accepted.
    session_->setExpectedHost(camera_ && camera_->isLocal() ? camera_->hostDeviceId : QString());
    cameraName_ = name;
    if (!id.isEmpty() && id != cameraId_) {
        cameraId_ = id;
        // The snapshot feed connects as soon as the camera is known, so the
        // last fallback has frames ready whichever path ends up used.
        frameNotifier_ = CameraFrameService::instance().notifierFor(id);
        spawnGuarded(CameraFrameService::instance().ensureConnected(), QStringLiteral("cameraViewer.frames"));
    }
    emit cameraChanged();
    emit viewChanged();
}

void CameraViewerScreenState::open()
{
    if (opened_ || closed_)
        return;
    opened_ = true;
    // A CallVideoRenderer needs no set-up of its own: it draws into whatever
    // view takes it as soon as it has a stream.
    rendererReady_ = true;
    sessionWatch_ = connect(session_, &CameraWebRTCManager::changed, this, [this] { onSessionChanged(); });
}

void CameraViewerScreenState::load()
{
    if (loadStarted_ || closed_)
        return;
    loadStarted_ = true;
    open();
    spawnGuarded(loadNow(), QStringLiteral("cameraViewer.load"));
}

QCoro::Task<> CameraViewerScreenState::loadNow()
{
    QPointer<CameraViewerScreenState> self(this);
    if (cameraId_.isEmpty()) {
        loading_ = false;
        error_ = QString::fromLatin1(kMissingId);
        log(*error_);
        emit viewChanged();
        emit settled();
        co_return;
    }
    bool failed = false;
    try {
        const SessionRecord session = co_await AuthStorage::read();
        if (!self || closed_)
            co_return;
        if (!session.token || session.token->isEmpty()) {
            log(QStringLiteral("no session: sign-in"));
            if (NavigatorState* nav = AppNavigator::key()) {
                if (route_)
                    nav->replaceRoute(route_, QStringLiteral("/login"));
                else
                    nav->pushReplacementNamed(QStringLiteral("/login"));
            }
            emit settled();
            co_return;
        }
        if (cameraViewerIsSupportRole(session.role)) {
            loading_ = false;
            error_ = QString::fromLatin1(kSupportRefused);
            log(*error_);
            emit viewChanged();
            emit settled();
            co_return;
        }
        userId_ = session.userId.value_or(QString());
        if (webRtcWanted_ && rendererReady_)
            co_await webRtcPath();
        else
            co_await httpPath();
    } catch (...) {
        log(QStringLiteral("load failed: ") + describeException(std::current_exception()));
        failed = true;
    }
    if (failed && self && !closed_)
        showSnapshotFrames();
}

QCoro::Task<> CameraViewerScreenState::webRtcPath()
{
    QPointer<CameraViewerScreenState> self(this);
    bool initialised = false;
    QString failure;
    try {
        co_await session_->initialize();
        initialised = true;
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (!self || closed_)
        co_return;
    if (!initialised) {
        log(QStringLiteral("WebRTC unavailable: ") + failure);
        webRtcWanted_ = false;
        emit viewChanged();
        startHttpPathOnce();
        co_return;
    }
    co_await session_->startStream(cameraId_);
    if (!self || closed_)
        co_return;
    // A session that already failed handed over to the fallbacks, whose
    // state must stay.
    if (!webRtcWanted_)
        co_return;
    loading_ = false;
    showFrames_ = false;
    error_.reset();
    emit viewChanged();
    emit settled();
}

void CameraViewerScreenState::onSessionChanged()
{
    if (closed_)
        return;
    const std::shared_ptr<peer::MediaStream>& stream = session_->remoteStream();
    if (stream && stream != renderer_->stream())
        renderer_->setStream(stream);
    if (session_->state() == CameraStreamState::error && webRtcWanted_) {
        log(QStringLiteral("session failed: ") + session_->status().value_or(QString()));
        webRtcWanted_ = false;
        startHttpPathOnce();
    }
    emit viewChanged();
}

void CameraViewerScreenState::startHttpPathOnce()
{
    if (httpStarted_ || closed_)
        return;
    httpStarted_ = true;
    QPointer<CameraViewerScreenState> self(this);
    spawnGuarded(
        [self]() -> QCoro::Task<> {
            bool failed = false;
            try {
                if (self)
                    co_await self->httpPath();
            } catch (...) {
                failed = true;
            }
            if (failed && self && !self->closed_)
                self->showSnapshotFrames();
        },
        QStringLiteral("cameraViewer.fallback"));
}

QCoro::Task<bool> CameraViewerScreenState::tryPlayer(QUrl url, NetworkVideoPlayer::Headers headers)
{
    QPointer<CameraViewerScreenState> self(this);
    std::unique_ptr<NetworkVideoPlayer> player = NetworkVideoPlayer::create();
    try {
        co_await player->open(url, headers);
        player->setLooping(true);
        player->setVolume(1.0);
        co_await player->play();
    } catch (...) {
        log(QStringLiteral("player: ") + describeException(std::current_exception()));
        player->dispose();
        co_return false;
    }
    if (!self || closed_) {
        player->dispose();
        co_return false;
    }
    if (player_)
        player_->dispose();
    player_ = std::move(player);
    loading_ = false;
    showFrames_ = false;
    error_.reset();
    emit viewChanged();
    emit settled();
    co_return true;
}

QCoro::Task<> CameraViewerScreenState::httpPath()
{
    QPointer<CameraViewerScreenState> self(this);
    ++httpPathRuns_;
    if (camera_) {
        const LanCameraTarget target = LanCameraResolver::resolve(*camera_, ConnectivityController::instance().mode());
        log(QStringLiteral("LAN: ") + target.label);
        if (target.transport == LanCameraTransport::httpMjpeg && target.url) {
            lanTried_ = true;
            std::optional<NetworkVideoPlayer::Headers> headers;
            try {
                LanCameraResolver resolver(ServiceRegistry::current().get<LanCredentials>());
                headers = co_await resolver.streamHeaders(target);
            } catch (...) {
                log(QStringLiteral("LAN signature: ") + describeException(std::current_exception()));
            }
            if (!self || closed_)
                co_return;
            // A stream that must be signed is never asked for unsigned.
            if (headers) {
                const bool playing = co_await tryPlayer(QUrl(*target.url), *headers);
                if (playing)
                    co_return;
            }
            if (!self || closed_)
                co_return;
        }
    }
    try {
        const QString address = co_await CamerasService::streamUrl(userId_, cameraId_);
        if (!self || closed_)
            co_return;
        if (!address.isEmpty()) {
            const bool playing = co_await tryPlayer(QUrl(address), {});
            if (playing)
                co_return;
        }
    } catch (...) {
        log(QStringLiteral("stream address: ") + describeException(std::current_exception()));
    }
    if (self && !closed_)
        showSnapshotFrames();
}

void CameraViewerScreenState::showSnapshotFrames()
{
    spawnGuarded(CameraFrameService::instance().ensureConnected(), QStringLiteral("cameraViewer.frames"));
    if (player_) {
        player_->dispose();
        player_.reset();
    }
    loading_ = false;
    showFrames_ = true;
    error_.reset();
    log(QStringLiteral("snapshot frames of ") + cameraId_);
    emit viewChanged();
    emit settled();
}

CameraViewerScreenState::Body CameraViewerScreenState::body() const
{
    if (loading_)
        return Loading;
    if (error_)
        return Error;
    if (webRtcWanted_ && rendererReady_)
        return WebRtc;
    if (showFrames_)
        return frameNotifier_ ? Frames : FramesUnavailable;
    return StreamUnavailable;
}

CameraViewerScreenState::RtcView CameraViewerScreenState::rtcView() const
{
    if (session_->state() == CameraStreamState::streaming && renderer_->stream())
        return RtcVideo;
    if (session_->state() == CameraStreamState::connecting)
        return RtcConnecting;
    return RtcUnavailable;
}

QString CameraViewerScreenState::connectingText() const
{
    const std::optional<QString>& status = session_->status();
    return status && !status->isEmpty() ? *status : QStringLiteral("Connecting via P2P...");
}

void CameraViewerScreenState::toggleVideo()
{
    toggleTrack(&CameraWebRTCManager::videoEnabled, &CameraWebRTCManager::setVideoEnabled,
                QStringLiteral("cameraViewer.video"));
}

void CameraViewerScreenState::toggleAudio()
{
    toggleTrack(&CameraWebRTCManager::audioEnabled, &CameraWebRTCManager::setAudioEnabled,
                QStringLiteral("cameraViewer.audio"));
}

void CameraViewerScreenState::toggleTrack(bool (CameraWebRTCManager::*enabled)() const,
                                          QCoro::Task<> (CameraWebRTCManager::*setEnabled)(bool), QString name)
{
    if (closed_)
        return;
    QPointer<CameraViewerScreenState> self(this);
    spawnGuarded(
        [self, enabled, setEnabled]() -> QCoro::Task<> {
            if (!self)
                co_return;
            CameraWebRTCManager& session = *self->session_;
            co_await (session.*setEnabled)(!(session.*enabled)());
            if (self)
                emit self->viewChanged();
        },
        name);
}

void CameraViewerScreenState::close()
{
    if (closed_)
        return;
    closed_ = true;
    if (player_) {
        player_->dispose();
        player_.reset();
    }
    disconnect(sessionWatch_);
    // The session object stays with the state; only its stream ends.
    spawnGuarded(session_->stopStream(), QStringLiteral("cameraViewer.close"));
    renderer_->setStream(nullptr);
}

}  // namespace casoru
