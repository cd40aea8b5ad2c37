#include "app/features/messages/data/call_source.h"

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

}  // namespace casoru::messages
