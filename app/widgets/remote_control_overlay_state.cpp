#include "app/widgets/remote_control_overlay_state.h"

#include <algorithm>
#include <utility>

#include <QPointer>
#include <QTimer>

#include "app/core/spawn.h"
#include "app/platform/global_stop_key.h"
#include "app/services/calls/caller_identity.h"
#include "app/services/calls/remote_control_service.h"

namespace casoru {

RemoteControlOverlayState::RemoteControlOverlayState(QObject* parent)
    : QObject(parent), service_(&RemoteControlService::instance()), stopKey_(new GlobalStopKey(this))
{
    connect(service_, &RemoteControlService::changed, this, &RemoteControlOverlayState::onServiceChanged);
    connect(stopKey_, &GlobalStopKey::pressed, this, &RemoteControlOverlayState::stop);
}

RemoteControlOverlayState::~RemoteControlOverlayState() = default;

void RemoteControlOverlayState::setShown(bool shown)
{
    if (shown_ == shown)
        return;
    shown_ = shown;
    emit changed();
    if (shown_)
        onServiceChanged();
}

QString RemoteControlOverlayState::label() const
{
    if (peerLabel_)
        return *peerLabel_;
    const QString id = service_->peerIdText();
    return id.isEmpty() ? QStringLiteral("Someone") : id;
}

QString RemoteControlOverlayState::consentText() const
{
    // The person granting control sees who asks: the resolved name with the
    // user id beside it, which no display name can imitate.
    const QString id = service_->peerIdText();
    const QString who =
        peerLabel_ && !id.isEmpty() ? *peerLabel_ + QStringLiteral(" (") + id + QLatin1Char(')') : label();
    return who +
        QStringLiteral(" wants to control this device — moving the pointer, clicking and typing on "
                       "your screen. You can stop at any time.");
}

QPointF RemoteControlOverlayState::stopWindowPlace(const QRectF& screen, const QRectF& banner, const QSizeF& size)
{
    constexpr qreal gap = 8;
    const qreal middleY = banner.center().y() - size.height() / 2;
    const QPointF candidates[] = {
        {screen.center().x() - size.width() / 2, screen.top() + gap},
        {banner.right() + gap, middleY},
        {banner.left() - gap - size.width(), middleY},
        {banner.center().x() - size.width() / 2, banner.bottom() + gap},
    };
    const QRectF clear = banner.adjusted(-gap / 2, -gap / 2, gap / 2, gap / 2);
    for (const QPointF& at : candidates) {
        const QRectF place(at, size);
        if (screen.contains(place) && (banner.isEmpty() || !place.intersects(clear)))
            return at;
    }
    // A screen too small for any of them: below the banner, kept on screen.
    const QPointF below = candidates[3];
    return {std::clamp(below.x(), screen.left(), std::max(screen.left(), screen.right() - size.width())),
            std::clamp(below.y(), screen.top(), std::max(screen.top(), screen.bottom() - size.height()))};
}

bool RemoteControlOverlayState::bannerVisible() const
{
    return service_->state() == RemoteControlService::State::beingControlled;
}

QString RemoteControlOverlayState::bannerText() const
{
    return bannerVisible() ? label() + QStringLiteral(" is controlling your screen") : QString();
}

void RemoteControlOverlayState::onServiceChanged()
{
    // The key is this desktop's way out whichever window has the focus.
    if (bannerVisible() && !stopKey_->armed())
        stopKey_->arm();
    else if (!bannerVisible() && stopKey_->armed())
        stopKey_->disarm();
    if (!shown_) {
        emit changed();
        return;
    }
    const bool pending = service_->state() == RemoteControlService::State::incomingRequest;
    // A dialog stays open until it is answered, but once its request has
    // ended it speaks for none: the next request takes it over and renames it.
    if (dialogOpen_ && !pending)
        dialogStale_ = true;
    if (pending && (!dialogOpen_ || dialogStale_)) {
        dialogOpen_ = true;
        dialogStale_ = false;
        peerLabel_.reset();
        const int request = ++request_;
        dialogText_ = consentText();
        const QString peer = service_->peerIdText();
        QPointer<RemoteControlOverlayState> self(this);
        spawnGuarded(
            [self, peer, request]() -> QCoro::Task<> {
                const ResolvedCaller found = co_await CallerIdentityResolver::instance().resolve(peer);
                if (!self || self->request_ != request || !found.hasName())
                    co_return;
                self->peerLabel_ = found.name->trimmed();
                if (self->dialogOpen_)
                    self->dialogText_ = self->consentText();
                emit self->changed();
            },
            QStringLiteral("remoteControl.peerLabel"));
        // The dialog opens after the next frame, so a resolved name is
        // usually there by then.
        QTimer::singleShot(0, this, [this, request] {
            if (request_ == request && dialogOpen_)
                emit consentDue();
        });
    }
    emit changed();
}

void RemoteControlOverlayState::dialogShown()
{
    dialogText_ = consentText();
    emit changed();
}

void RemoteControlOverlayState::answer(bool allow)
{
    if (!dialogOpen_)
        return;
    dialogOpen_ = false;
    const bool stale = std::exchange(dialogStale_, false);
    emit changed();
    // Both do nothing once the request is no longer pending; an answer to
    // a request that ended grants nothing.
    if (stale)
        return;
    if (allow)
        service_->acceptIncoming();
    else
        service_->declineIncoming();
}

void RemoteControlOverlayState::stop()
{
    service_->stop();
}

}  // namespace casoru
