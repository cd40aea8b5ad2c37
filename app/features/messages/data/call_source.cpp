#include "app/features/messages/data/call_source.h"

#include "app/observability/message_service.h"
#include "app/services/webrtc/peer_connection.h"

namespace casoru::messages {

CallManagerSource::CallManagerSource(CallManager& calls, QObject* parent) : CallSource(parent), calls_(calls)
{
    connect(&calls_, &CallManager::changed, this, &CallSource::changed);
}

std::optional<QString> CallManagerSource::localStreamId() const
{
    if (!calls_.localStream())
        return std::nullopt;
    return calls_.localStream()->id();
}

std::optional<QString> CallManagerSource::remoteStreamId() const
{
    if (!calls_.remoteStream())
        return std::nullopt;
    return calls_.remoteStream()->id();
}

std::optional<QString> CallManagerSource::pendingOfferCallerId() const
{
    if (!calls_.pendingOffer())
        return std::nullopt;
    return calls_.pendingOffer()->from;
}

std::optional<QString> CallManagerSource::groupInviteInviterId() const
{
    if (!calls_.incomingGroupInvite())
        return std::nullopt;
    return calls_.incomingGroupInvite()->inviterId;
}

QCoro::Task<bool> CallManagerSource::startCall(QString peerId, bool video)
{
    Q_UNUSED(peerId);
    Q_UNUSED(video);
    if (calls_.isBusy()) {
        MessageService::show(QStringLiteral("You're already on a call."));
        co_return false;
    }
    MessageService::show(QStringLiteral("Calls are not available yet."));
    co_return false;
}

}  // namespace casoru::messages
