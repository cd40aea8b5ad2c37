/*
 * Tries once to play a camera's network stream and falls back to snapshot frames when a step
 * throws. start() launches the coroutine load(), which keeps the player in a local variable and
 * hands it to player_ only after play() has finished. The tile can be closed or destroyed during
 * any co_await, so load() consults a QPointer and closed_ afterwards. close() is final: a later
 * start() does nothing.
 */
#include "app/features/cameras/presentation/inline_camera_viewer_state.h"

#include <exception>

#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/services/camera_frame_service.h"
#include "app/services/cameras/cameras_service.h"
#include "app/shared/services/auth_storage.h"

namespace casoru {

InlineCameraViewerState::InlineCameraViewerState(QObject* parent) : QObject(parent) {}

InlineCameraViewerState::~InlineCameraViewerState()
{
    close();
}

void InlineCameraViewerState::setCameraId(const QString& id)
{
    if (id == cameraId_)
        return;
    cameraId_ = id;
    frameNotifier_ = id.isEmpty() ? nullptr : CameraFrameService::instance().notifierFor(id);
    emit cameraChanged();
}

QObject* InlineCameraViewerState::frameNotifierObject() const
{
    return frameNotifier_;
}

void InlineCameraViewerState::start()
{
    if (started_ || closed_)
        return;
    started_ = true;
    spawnGuarded(load(), QStringLiteral("inlineCameraViewer.load"));
}

QCoro::Task<> InlineCameraViewerState::load()
{
    QPointer<InlineCameraViewerState> self(this);
    // Copied before the first co_await, so that the failure report names the camera this load was
    // started for, even if the id changes or the tile is destroyed meanwhile.
    const QString cameraId = cameraId_;
    std::unique_ptr<NetworkVideoPlayer> player;
    bool ok = false;
    try {
        const SessionRecord session = co_await AuthStorage::read();
        const QString address = co_await CamerasService::streamUrl(session.userId.value_or(QString()), cameraId);
        player = NetworkVideoPlayer::create();
        co_await player->open(QUrl(address), {});
        player->setVolume(0);
        player->setLooping(true);
        co_await player->play();
        ok = true;
    } catch (...) {
        debugPrint(QStringLiteral("[Cameras] inline viewer of ") + cameraId + QStringLiteral(": ") +
                   describeException(std::current_exception()));
    }
    if (!ok) {
        // There is no player yet when reading the session or fetching the address threw.
        if (player)
            player->dispose();
        // The screen hears of it even when the tile has gone meanwhile.
        if (self)
            emit self->cameraUnavailable(cameraId, false);
        // Tested after the emit, since a slot may itself have closed or destroyed the tile.
        if (!self || self->closed_)
            co_return;
        loading_ = false;
        showingFrames_ = true;
        emit viewChanged();
        co_return;
    }
    if (!self || closed_) {
        // A player that starts after the tile closed is not kept.
        player->dispose();
        co_return;
    }
    player_ = std::move(player);
    loading_ = false;
    emit viewChanged();
}

void InlineCameraViewerState::close()
{
    if (closed_)
        return;
    closed_ = true;
    if (player_) {
        player_->dispose();
        player_.reset();
    }
}

}  // namespace casoru
