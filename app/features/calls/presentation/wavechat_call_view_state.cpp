/*
 * Turns the call engine's state, the user's input and the view's size into the values the view
 * binds to. Most getters compute their answer on the spot from the watched engine, so its change
 * signal is simply passed on and the bindings read again. The self tile has no position until
 * layout() gets a real size; until then dragSelf() and settleSelf() do nothing. A drag moves the
 * stored position, settleSelf() snaps or tucks it, and untuck() brings it back. One single-shot
 * timer hides the controls, and its conditions are tested when it fires, not when it starts.
 */
#include "app/features/calls/presentation/wavechat_call_view_state.h"

#include <QUrl>

#include <algorithm>

#include "app/core/clock.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/observability/message_service.h"
#include "app/services/webrtc/peer_connection.h"

namespace casoru {

WavechatCallViewState::WavechatCallViewState(QObject* parent) : QObject(parent), hideTimer_(new ClockTimer(this))
{
    hideTimer_->setSingleShot(true);
    hideTimer_->setInterval(kControlsHideMs);
    connect(hideTimer_, &ClockTimer::timeout, this, &WavechatCallViewState::controlsHideDue);
    if (ServiceRegistry* registry = ServiceRegistry::currentOrNull())
        setEngine(registry->tryGet<CallManager>());
    // The screen starts with its controls up for five seconds.
    scheduleControlsHide();
}

WavechatCallViewState::~WavechatCallViewState()
{
    QObject::disconnect(engineWatch_);
    hideTimer_->stop();
}

// The old connection goes first, so that only one engine at a time drives changed(). The stored
// choice of large picture is taken from the new engine, where toggleSelfFullscreen() also writes
// it. Null is accepted: the getters then answer as for no call.
void WavechatCallViewState::setEngine(CallManager* engine)
{
    QObject::disconnect(engineWatch_);
    engine_ = engine;
    selfMain_ = engine_ && engine_->selfMain();
    if (engine_)
        engineWatch_ = connect(engine_, &CallManager::changed, this, &WavechatCallViewState::changed);
    emit changed();
}

void WavechatCallViewState::setPeerName(const QString& name)
{
    if (name == peerName_)
        return;
    peerName_ = name;
    emit changed();
}

void WavechatCallViewState::setPeerAvatarUrl(const QString& url)
{
    if (url == peerAvatarUrl_)
        return;
    peerAvatarUrl_ = url;
    emit changed();
}

void WavechatCallViewState::setShown(bool shown)
{
    if (shown == shown_)
        return;
    shown_ = shown;
    if (!shown_)
        hideTimer_->stop();
    emit changed();
}

// --- what the view says -------------------------------------------------------------

QString WavechatCallViewState::timerText(int seconds)
{
    const int s = std::max(0, seconds);
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// A running call that has counted a second shows its time even when the engine has a message. With
// a blank message, ringing gives "Connecting…" and a running call at 0 s gives 00:00.
QString WavechatCallViewState::statusLineFor(CallPhase phase, int durationSeconds, const QString& statusMessage)
{
    if (phase == CallPhase::inCall && durationSeconds >= 1)
        return timerText(durationSeconds);
    const QString message = statusMessage.trimmed();
    if (!message.isEmpty())
        return message;
    if (phase != CallPhase::inCall)
        return QString::fromUtf8("Connecting…");
    return timerText(durationSeconds);
}

QString WavechatCallViewState::statusLine() const
{
    if (!engine_)
        return statusLineFor(CallPhase::idle, 0, QString());
    return statusLineFor(engine_->phase(), engine_->callDurationSeconds(), engine_->statusText());
}

// The order decides: a screen shared by the peer takes the large view whatever the user chose, and
// before the call is answered the own camera fills it. Only after both does the stored choice
// count.
bool WavechatCallViewState::showSelfMain() const
{
    if (remoteScreenSharing())
        return false;
    if (engine_ && (engine_->phase() == CallPhase::calling || engine_->phase() == CallPhase::ringing))
        return true;
    return selfMain_;
}

bool WavechatCallViewState::hasEnabledVideo(const std::shared_ptr<peer::MediaStream>& stream)
{
    if (!stream)
        return false;
    const auto tracks = stream->tracksOf(peer::MediaKind::video);
    return std::any_of(tracks.begin(), tracks.end(), [](const auto& track) { return track && track->enabled(); });
}

bool WavechatCallViewState::localHasVideo() const
{
    return engine_ && !engine_->isCameraOff() && hasEnabledVideo(engine_->localStream());
}

// A remote video reported as paused counts as no picture even while its track is still enabled.
bool WavechatCallViewState::remoteHasVideo() const
{
    return engine_ && !engine_->remoteVideoPaused() && hasEnabledVideo(engine_->remoteStream());
}

QString WavechatCallViewState::qualityLabel() const
{
    if (!engine_ || engine_->phase() != CallPhase::inCall)
        return {};
    const QString label = engine_->qualityLabel();
    if (label.isEmpty() || label == QLatin1String("Unknown"))
        return {};
    return label;
}

// Recognised by the engine's exact wording, with the ellipsis as one character. Changing that text
// on one side only would leave the banner off and the quality pill on.
bool WavechatCallViewState::isReconnecting() const
{
    return engine_ && engine_->statusText().trimmed() == QString::fromUtf8("Reconnecting…");
}

QString WavechatCallViewState::qualityTone(const QString& label)
{
    if (label == QLatin1String("Excellent") || label == QLatin1String("Good"))
        return QStringLiteral("success");
    if (label == QLatin1String("Fair"))
        return QStringLiteral("warning");
    if (label == QLatin1String("Poor"))
        return QStringLiteral("danger");
    return QStringLiteral("muted");
}

double WavechatCallViewState::shareFocusCameraOpacity(bool peerSharing, bool ownSharing)
{
    return peerSharing || ownSharing ? kShareFocusOpacity : 1.0;
}

QString WavechatCallViewState::peerSharingText() const
{
    const QString name = peerName_.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Sharing their screen");
    return name + QStringLiteral(" is sharing their screen");
}

QString WavechatCallViewState::initialOf(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // A character outside the basic plane is two UTF-16 units.
    const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

// QUrl lower-cases the scheme, so "HTTPS" passes too; http, data and host-less addresses give an
// empty string.
QString WavechatCallViewState::safePictureAddress(const QString& address)
{
    const QString trimmed = address.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return {};
    return trimmed;
}

// --- the self tile ------------------------------------------------------------------

QPointF WavechatCallViewState::clampSelfPreview(QPointF position, Insets insets, QSizeF screen)
{
    // std::clamp needs its lower bound not above its upper one. In a view narrower than 128 px,
    // width − 114 falls below the margin, and the max keeps the range valid by pinning the tile to
    // the left margin.
    const double maxLeft = std::max(kMargin, screen.width() - kFirstRightOffset);
    const double minTop = insets.top + kMargin;
    const double maxTop = std::max(minTop, screen.height() - kTileHeight - insets.bottom - kMargin);
    return {std::clamp(position.x(), kMargin, maxLeft), std::clamp(position.y(), minTop, maxTop)};
}

void WavechatCallViewState::layout(double width, double height, double insetTop, double insetBottom)
{
    // A view not laid out yet has no size to place the tile in.
    if (!(width > 0) || !(height > 0))
        return;
    const QSizeF size(width, height);
    insets_ = {insetTop, insetBottom};
    size_ = size;
    bool moved = false;
    if (!position_) {
        // First place, bottom right: 1280 × 720 without insets gives left 1166 and top 720 − 140 −
        // 130 = 450.
        position_ = QPointF(width - kFirstRightOffset, height - kTileHeight - insetBottom - kFirstBottomOffset);
        moved = true;
    } else if (lastSize_ && *lastSize_ != size) {
        // Only a changed size moves a placed tile, so repeated layouts leave a drag alone.
        // Shrinking from 1280 × 720 to 800 × 500 takes a tile at (1166, 450) to (686, 346).
        position_ = clampSelfPreview(*position_, insets_, size);
        moved = true;
    }
    const bool resized = !lastSize_ || *lastSize_ != size;
    lastSize_ = size;
    if (moved || resized)
        emit changed();
}

// Works on the wider drag limits, not those of clampSelfPreview(), so the tile can pass the
// margins and reach the tuck zone. At width 1280 the left edge runs from −55 to 1235.
void WavechatCallViewState::dragSelf(double dx, double dy)
{
    if (!position_)
        return;
    const double left = std::clamp(position_->x() + dx, -kDragOverhang, size_.width() - (kTileWidth - kDragOverhang));
    const double maxTop = std::max(insets_.top + kDragEdge, size_.height() - kTileHeight - insets_.bottom - kDragEdge);
    const double top = std::clamp(position_->y() + dy, insets_.top + kDragEdge, maxTop);
    position_ = QPointF(left, top);
    emit changed();
}

// Tucks when more than 30 px of the tile hang over a side: at width 1280 that is left below −30 or
// above 1210. Otherwise the tile's centre picks the side, a tie going right: left 590 has its
// centre at 640 and snaps to 1166, left 589 snaps to 14. The height stays as dragged.
void WavechatCallViewState::settleSelf()
{
    if (!position_)
        return;
    const double left = position_->x();
    const double centre = left + kTileWidth / 2;
    const double width = size_.width();
    if (left < -kTuckWithin || left > width - kTileWidth + kTuckWithin) {
        tucked_ = true;
        tuckRight_ = centre > width / 2;
    } else {
        position_->setX(centre >= width / 2 ? width - kFirstRightOffset : kMargin);
    }
    emit changed();
}

// The handle stands at the tile's own top, or at half the height before the tile is placed. It is
// 64 px high against the tile's 140, so it has its own lower limit.
double WavechatCallViewState::peekTop() const
{
    const double top = position_ ? position_->y() : size_.height() / 2;
    const double minTop = insets_.top + kDragEdge;
    const double maxTop = std::max(minTop, size_.height() - kPeekHeight - insets_.bottom - kDragEdge);
    return std::clamp(top, minTop, maxTop);
}

void WavechatCallViewState::untuck()
{
    if (!tucked_)
        return;
    // The tile comes back at the height where the handle stood; only its left edge is set anew,
    // since the drag left it over the side.
    const double top = peekTop();
    tucked_ = false;
    position_ = QPointF(tuckRight_ ? size_.width() - kFirstRightOffset : kMargin, top);
    emit changed();
}

// Flips the stored choice, not what is on screen: while showSelfMain() is decided by a shared
// screen or an unanswered call, the flip shows only later.
void WavechatCallViewState::toggleSelfFullscreen()
{
    selfMain_ = !selfMain_;
    if (engine_)
        engine_->setSelfMain(selfMain_);
    emit changed();
}

// --- the controls -------------------------------------------------------------------

void WavechatCallViewState::toggleControls()
{
    // Hiding by hand leaves the timer running; when it fires, controlsHideDue() finds the controls
    // hidden and does nothing.
    controlsVisible_ = !controlsVisible_;
    if (controlsVisible_)
        scheduleControlsHide();
    emit changed();
}

// Each call restarts the five seconds, but changed() goes out only when the controls were hidden.
// It notifies nearly every property, so sending it on each pointer move would make all bindings
// read again.
void WavechatCallViewState::showControls()
{
    scheduleControlsHide();
    if (controlsVisible_)
        return;
    controlsVisible_ = true;
    emit changed();
}

void WavechatCallViewState::scheduleControlsHide()
{
    hideTimer_->stop();
    hideTimer_->start();
}

void WavechatCallViewState::cancelControlsHide()
{
    hideTimer_->stop();
}

bool WavechatCallViewState::hideScheduled() const
{
    return hideTimer_->isActive();
}

// When a condition fails the controls stay up and nothing is scheduled again; the next
// showControls(), toggleControls() or scheduleControlsHide() starts a new wait.
void WavechatCallViewState::controlsHideDue()
{
    if (!shown_ || !engine_ || engine_->phase() != CallPhase::inCall || !mainHasVideo() || !controlsVisible_)
        return;
    controlsVisible_ = false;
    emit changed();
}

void WavechatCallViewState::switchCamera()
{
    QPointer<CallManager> engine = engine_;
    if (!engine)
        return;
    // The task holds a guarded engine pointer and not this object, so the view may be destroyed
    // while the camera is switching.
    spawnGuarded(
        [engine]() -> QCoro::Task<> {
            try {
                co_await engine->switchCamera();
            } catch (const std::exception&) {
                MessageService::show(QStringLiteral("Could not switch camera"));
            }
        },
        "calls.switchCamera");
}

}  // namespace casoru
