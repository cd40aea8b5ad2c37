/*
 * Previews the invitation named by token_ and declines it on request, both through
 * SharingAccessApi. The labels are worked out from invitation_ when they are read, so the
 * changed() after a load is what refreshes them. Loading and declining keep separate flags,
 * loading_ and busy_, and both coroutines test their pointer to the screen again after the
 * request.
 */
#include "app/features/sharing/presentation/invitation_accept_screen_state.h"

#include <exception>

#include "app/core/screen_action.h"
#include "app/features/sharing/data/sharing_access_api.h"
#include "app/features/sharing/presentation/access_requests_screen_state.h"
#include "app/observability/message_service.h"
#include "app/shared/services/api_response.h"

namespace casoru {

InvitationAcceptScreenState::InvitationAcceptScreenState(QObject* parent) : QObject(parent) {}

void InvitationAcceptScreenState::componentComplete()
{
    // The page hands its token over once it is made itself, after this: the
    // first load waits a turn of the event loop for it.
    if (autoLoad_)
        QMetaObject::invokeMethod(this, &InvitationAcceptScreenState::load, Qt::QueuedConnection);
}

void InvitationAcceptScreenState::setToken(const QString& token)
{
    // Setting a token does not load its preview; that takes a load() afterwards, which reads
    // token_ as it is then.
    if (token == token_)
        return;
    token_ = token;
    emit changed();
}

QString InvitationAcceptScreenState::accessLabel() const
{
    return invitation_ ? RequestedAccess::label(invitation_->proposedAccessLevel) : QString();
}

QString InvitationAcceptScreenState::devicesText() const
{
    if (!invitation_)
        return {};
    // Counts the resource entries: 1 gives "1 device", 0 gives "0 devices".
    const qsizetype n = invitation_->resourceRefs.size();
    return n == 1 ? QStringLiteral("1 device") : QStringLiteral("%1 devices").arg(n);
}

QString InvitationAcceptScreenState::expiresText() const
{
    if (!invitation_ || !invitation_->expiresAt)
        return {};
    return QStringLiteral("Expires ") + AccessRequestsScreenState::timeText(invitation_->expiresAt);
}

void InvitationAcceptScreenState::load()
{
    startScreenAction<InvitationAcceptScreenState>(this, QStringLiteral("invitation.load"), &doLoad);
}

void InvitationAcceptScreenState::decline()
{
    startScreenAction<InvitationAcceptScreenState>(this, QStringLiteral("invitation.decline"), &doDecline);
}

QCoro::Task<> InvitationAcceptScreenState::loadNow()
{
    return doLoad(QPointer(this));
}

QCoro::Task<> InvitationAcceptScreenState::declineNow()
{
    return doDecline(QPointer(this));
}

QCoro::Task<> InvitationAcceptScreenState::doLoad(QPointer<InvitationAcceptScreenState> self)
{
    if (!self)
        co_return;
    self->loading_ = true;
    self->error_.clear();
    emit self->changed();
    std::optional<Invitation> invitation;
    QString failure;
    try {
        invitation = co_await SharingAccessApi::previewInvitation(self->token_);
    } catch (const ApiException& e) {
        failure = e.message().isEmpty() ? e.toString() : e.message();
    } catch (const std::exception&) {
        // The exception's own text is dropped here in favour of the fixed sentence, unlike in
        // doDecline(), which shows it.
        failure = QString::fromLatin1(kNoLongerValid);
    }
    if (!self)
        co_return;
    // A failed load sets the message and leaves an earlier preview in invitation_, so
    // hasInvitation can be true beside an error.
    if (invitation)
        self->invitation_ = std::move(invitation);
    else
        self->error_ = failure;
    self->loading_ = false;
    emit self->changed();
}

QCoro::Task<> InvitationAcceptScreenState::doDecline(QPointer<InvitationAcceptScreenState> self)
{
    if (!self || self->busy_)
        co_return;
    self->busy_ = true;
    emit self->changed();
    bool done = false;
    QString failure;
    try {
        co_await SharingAccessApi::declineInvitation(self->token_);
        // Reached only when the request did not throw; it decides between the success text and the
        // failure below.
        done = true;
    } catch (const ApiException& e) {
        failure = e.message().isEmpty() ? e.toString() : e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // Shown before the screen is tested, so the outcome is still reported when the user has left
    // in the meantime.
    MessageService::show(done ? QStringLiteral("Invitation declined.") : failure);
    if (!self)
        co_return;
    self->busy_ = false;
    emit self->changed();
    // Comes last, after busy_ is cleared, since the screen leaves on this signal.
    if (done)
        emit self->declined();
}

}  // namespace casoru
