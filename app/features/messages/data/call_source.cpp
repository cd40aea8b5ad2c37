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

QCoro::Task<> CallManagerSource::acceptCall(bool video)
{
    co_await calls_.acceptCall(video);
}

QCoro::Task<> CallManagerSource::declineCall()
{
    co_await calls_.declineCall();
}

QCoro::Task<> CallManagerSource::acceptGroupCall(bool video)
{
    co_await calls_.acceptGroupCall(video);
}

QCoro::Task<> CallManagerSource::declineGroupCall()
{
    co_await calls_.declineGroupCall();
}

QCoro::Task<std::optional<QString>> CallManagerSource::upgradeToGroup(QString userId, Json roomInfo)
{
    co_return co_await calls_.upgradeToGroup(std::move(userId), std::move(roomInfo));
}

QCoro::Task<> CallManagerSource::inviteToGroup(QString userId)
{
    co_await calls_.inviteToGroup(std::move(userId));
}

QCoro::Task<std::optional<QString>> CallManagerSource::startGroupCall(QStringList userIds, Json roomInfo, bool video)
{
    co_return co_await calls_.startGroupCall(std::move(userIds), std::move(roomInfo), video);
}

bool CallManagerSource::groupInviteIsVideo() const
{
    const auto& invite = calls_.incomingGroupInvite();
    return invite && invite->isVideo();
}

}  // namespace casoru::messages
