/*
 * Turns the state of a call, the user's gestures and the remote picture's size into what a
 * floating window shows and where it sits. Notices from the call manager and the page bridge run
 * through handleChange, which attaches or detaches the streams and resets the window when a call
 * begins or ends. Size, position and the choice of the large picture are worked out on each read,
 * so a method that changes their inputs must emit the matching signal or QML keeps the old values.
 * A gesture runs from gestureStart through dragBy or pinch to gestureEnd, and the later steps do
 * nothing without the first.
 */
#include "app/widgets/calls/floating_call_pip_state.h"

#include <QVideoSink>

#include <algorithm>

#include "app/core/service_registry.h"
#include "app/services/call_manager.h"
#include "app/services/call_push_bridge.h"
#include "app/services/webrtc/peer_connection.h"

namespace casoru {
namespace {

// The corner the last drag snapped to, for the rest of the run.
struct PipSessionPosition {
    PipCorner corner = PipCorner::topRight;
};

PipSessionPosition& pipSession()
{
    return ServiceRegistry::current().state<PipSessionPosition>();
}

bool pipActivePhase(CallPhase phase)
{
    // The ringing phase is left out, so an incoming call that is not yet answered opens no window.
    return phase == CallPhase::calling || phase == CallPhase::connecting || phase == CallPhase::inCall;
}

bool pipHasLiveVideo(const std::shared_ptr<peer::MediaStream>& stream)
{
    if (!stream)
        return false;
    const auto videos = stream->tracksOf(peer::MediaKind::video);
    // A stream with no video track, or with disabled ones alone, counts as not live.
    return std::any_of(videos.begin(), videos.end(), [](const auto& t) { return t->enabled(); });
}

}  // namespace

FloatingCallPiPState::FloatingCallPiPState(QObject* parent)
    : QObject(parent),
      engine_(&CallManager::instance()),
      remote_(new CallVideoRenderer(this)),
      local_(new CallVideoRenderer(this))
{
    connect(engine_.data(), &CallManager::changed, this, &FloatingCallPiPState::handleChange);
    connect(engine_.data(), &CallManager::selfMainChanged, this, &FloatingCallPiPState::handleChange);
    CallPushSignals& bridge = callPushSignals();
    connect(&bridge, &CallPushSignals::callPageVisibleChanged, this, &FloatingCallPiPState::handleChange);
    connect(&bridge, &CallPushSignals::minimizedChanged, this, &FloatingCallPiPState::handleChange);
    // A new stream or track changes what can be drawn.
    connect(remote_, &CallVideoRenderer::textureIdChanged, this, &FloatingCallPiPState::changed);
    connect(local_, &CallVideoRenderer::textureIdChanged, this, &FloatingCallPiPState::changed);
    connect(remote_, &CallVideoRenderer::videoSinkChanged, this, &FloatingCallPiPState::watchRemoteSink);
    // The signals tell of later changes; this call picks up a call that is already running.
    handleChange();
}

FloatingCallPiPState::~FloatingCallPiPState()
{
    // The renderers are children and are deleted after this body, by QObject's destructor, so both
    // pointers are still valid.
    remote_->setStream(nullptr);
    local_->setStream(nullptr);
}

void FloatingCallPiPState::setAreaWidth(double w)
{
    // An unchanged width emits nothing, which spares the bindings on position and size a needless
    // update.
    if (w == area_.width())
        return;
    area_.setWidth(w);
    emit geometryChanged();
}

void FloatingCallPiPState::setAreaHeight(double h)
{
    if (h == area_.height())
        return;
    area_.setHeight(h);
    emit geometryChanged();
}

PipCorner FloatingCallPiPState::sessionCorner()
{
    return pipSession().corner;
}

bool FloatingCallPiPState::isSurface() const
{
    // No operating-system picture-in-picture window exists on this desktop.
    return engine_ && pipActivePhase(engine_->phase()) && !CallPushBridge::isCallPageVisible();
}

bool FloatingCallPiPState::shown() const
{
    return isSurface();
}

void FloatingCallPiPState::handleChange()
{
    // Done before the signals, so that bindings read the renderers with the right streams
    // attached.
    syncRenderers();
    const bool active = engine_ && pipActivePhase(engine_->phase());
    // Notices also arrive in the middle of a call. Comparing with the last known state keeps the
    // chosen size and a hidden edge until the call really begins or ends.
    if (active != callActive_) {
        callActive_ = active;
        if (!active) {
            // The next call's window starts small, in the remembered corner.
            tier_ = 0;
            hiddenEdge_ = PipEdge::none;
            dragging_ = false;
            pinching_ = false;
        }
    }
    emit changed();
    emit geometryChanged();
}

void FloatingCallPiPState::syncRenderers()
{
    // setStream keeps what is attached when the stream is the same one.
    if (isSurface()) {
        remote_->setStream(engine_->remoteStream());
        local_->setStream(engine_->localStream());
    } else {
        remote_->setStream(nullptr);
        local_->setStream(nullptr);
    }
}

void FloatingCallPiPState::watchRemoteSink()
{
    // A size notice still queued from the old sink does no harm, as readRemoteFrameSize reads the
    // current one.
    if (remoteSink_)
        disconnect(remoteSink_, nullptr, this, nullptr);
    remoteSink_ = remote_->videoSink();
    // The sink announces a new size while it holds its own lock: the size is
    // read once that is over.
    if (remoteSink_)
        connect(remoteSink_, &QVideoSink::videoSizeChanged, this, &FloatingCallPiPState::readRemoteFrameSize,
                Qt::QueuedConnection);
    // The new sink may already have a size, and would announce just the next change.
    readRemoteFrameSize();
}

void FloatingCallPiPState::readRemoteFrameSize()
{
    // Without a sink this is the invalid size (-1, -1), which windowSize() then receives as it is.
    const QSizeF frame = remoteSink_ ? QSizeF(remoteSink_->videoSize()) : QSizeF();
    if (frame == remoteFrame_)
        return;
    remoteFrame_ = frame;
    emit geometryChanged();
}

QSizeF FloatingCallPiPState::remoteFrameSize() const
{
    return remoteFrame_;
}

QSizeF FloatingCallPiPState::size() const
{
    return PipPositioner::windowSize(remoteFrameSize(), tier_);
}

QPointF FloatingCallPiPState::offset() const
{
    const QSizeF s = size();
    // Order matters: a hidden edge wins over a drag, and a drag over the remembered corner.
    if (hiddenEdge_ != PipEdge::none)
        return PipPositioner::offsetForHiddenEdge(hiddenEdge_, area_, s, hiddenTop_);
    if (dragging_)
        return PipPositioner::clampInside(dragPosition_, area_, s);
    return PipPositioner::offsetForCorner(pipSession().corner, area_, s);
}

double FloatingCallPiPState::radius() const
{
    const QSizeF s = size();
    // A shorter side of 150 gives a radius of 24; 90 gives 14.4, raised to 16; 240 gives 38.4,
    // lowered to 34.
    return std::clamp(0.16 * std::min(s.width(), s.height()), 16.0, 34.0);
}

double FloatingCallPiPState::thumbnailWidth() const
{
    const QSizeF s = size();
    // A shorter side of 200 gives 60; 100 gives 30, raised to 38; 400 gives 120, lowered to 90.
    return std::clamp(0.3 * std::min(s.width(), s.height()), 38.0, 90.0);
}

bool FloatingCallPiPState::remoteLive() const
{
    if (!engine_)
        return false;
    const CallPhase phase = engine_->phase();
    // While calling, the window is already up but the remote side does not count as live, so one's
    // own camera can fill it.
    if (phase == CallPhase::calling || phase == CallPhase::ringing || engine_->remoteVideoPaused())
        return false;
    return pipHasLiveVideo(engine_->remoteStream());
}

bool FloatingCallPiPState::localLive() const
{
    return engine_ && !engine_->isCameraOff() && pipHasLiveVideo(engine_->localStream());
}

bool FloatingCallPiPState::localIsMain() const
{
    const bool remote = remoteLive();
    const bool local = localLive();
    // With both sides live, a shared remote screen stays large whatever the user chose with
    // selfMain.
    if (remote && local)
        return !engine_->remoteScreenSharing() && engine_->selfMain();
    // With one side live, that one is large. With neither, the answer is false and the remote
    // renderer takes the large place, though mainShown() is then false.
    return local && !remote;
}

CallVideoRenderer* FloatingCallPiPState::mainRenderer() const
{
    return localIsMain() ? local_ : remote_;
}

CallVideoRenderer* FloatingCallPiPState::thumbnailRenderer() const
{
    return localIsMain() ? remote_ : local_;
}

bool FloatingCallPiPState::mainShown() const
{
    const bool live = localIsMain() ? localLive() : remoteLive();
    return live && mainRenderer()->hasVideo();
}

bool FloatingCallPiPState::mainFitContain() const
{
    return !localIsMain() && engine_ && engine_->remoteScreenSharing();
}

bool FloatingCallPiPState::thumbnailShown() const
{
    // Needs both sides live: a single live picture already fills the window.
    return remoteLive() && localLive() && thumbnailRenderer()->hasVideo();
}

void FloatingCallPiPState::tap()
{
    // Nothing is hidden here; the window goes once the bridge reports the call page visible and
    // handleChange runs.
    CallPushBridge::expandCall();
}

void FloatingCallPiPState::longPress()
{
    // Wraps after the last step: with three steps, 0, 1, 2 and then 0 again.
    tier_ = (tier_ + 1) % int(PipPositioner::kTiers.size());
    emit changed();
    emit geometryChanged();
}

void FloatingCallPiPState::gestureStart()
{
    // Must come before dragging_ is set: offset() would then return the old dragPosition_, and the
    // window would jump to where the last drag ended.
    dragPosition_ = offset();
    dragging_ = true;
    pinching_ = false;
    pinchBase_ = PipPositioner::tierLength(tier_);
    emit changed();
    emit geometryChanged();
}

void FloatingCallPiPState::dragBy(double dx, double dy)
{
    if (!dragging_)
        return;
    // Clamping at every step stores no overshoot: after a pull far past the limit, the first move
    // back shifts the window at once.
    dragPosition_ = PipPositioner::clampInside(dragPosition_ + QPointF(dx, dy), area_, size());
    emit changed();
    emit geometryChanged();
}

void FloatingCallPiPState::pinch(double scale)
{
    if (!dragging_)
        return;
    pinching_ = true;
    // The scale applies to the length at the start of the gesture. Multiplying the current tier's
    // length instead would compound from one call to the next.
    tier_ = PipPositioner::nearestTier(pinchBase_ * scale);
    emit changed();
    emit geometryChanged();
}

void FloatingCallPiPState::gestureEnd()
{
    if (!dragging_)
        return;
    dragging_ = false;
    // A gesture that included a pinch neither picks a new corner nor hides the window, however far
    // it moved.
    if (pinching_) {
        // Back to the snapped corner, at the new size.
        pinching_ = false;
        emit changed();
        emit geometryChanged();
        return;
    }
    const QSizeF s = size();
    const PipEdge edge = PipPositioner::edgeToHideAt(dragPosition_, area_, s);
    if (edge == PipEdge::none) {
        pipSession().corner = PipPositioner::nearestCorner(dragPosition_, area_, s);
    } else {
        // The session corner is left as it was, so the window has a place to return to when the
        // handle is tapped.
        hiddenEdge_ = edge;
        hiddenTop_ = dragPosition_.y();
    }
    emit changed();
    emit geometryChanged();
}

void FloatingCallPiPState::tapHandle()
{
    // With no edge and no drag, offset() falls back to the session corner.
    hiddenEdge_ = PipEdge::none;
    emit changed();
    emit geometryChanged();
}

}  // namespace casoru
