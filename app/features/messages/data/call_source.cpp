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

QCoro::Task<bool> CallManagerSource::startCall(QString peerId, bool video)
{
    // The engine refuses while a call runs or an offer rings, and says so.
    const bool refused = calls_.isActivePhase() || calls_.pendingOffer().has_value();
    co_await calls_.startCall(std::move(peerId), video);
    co_return !refused;
}

QCoro::Task<> CallManagerSource::endCall()
{
    co_await calls_.endCall();
}

}  // namespace casoru::messages
