#pragma once
// What the messages screen reads of the call engine: the phase, the call's
// media streams, a pending offer or group invite, the group's members and
// the LAN signalling channel with its peers. The application hands the
// screen CallManagerSource (the call manager itself); tests hand a fake that
// they script.
//
//   CallSource& calls = session.calls;
//   connect(&calls, &CallSource::changed, screen, &Screen::handleCallUpdate);
//   if (calls.callUnderWay()) showCallConsole();

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

#include "app/services/call_manager.h"

namespace casoru::messages {

struct LanCallPeerInfo {
    QString userId;
    QString name;
    bool operator==(const LanCallPeerInfo&) const = default;
};

class CallSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual CallPhase phase() const = 0;
    // The ids of the current call's local and remote media streams; none
    // outside a call.
    virtual std::optional<QString> localStreamId() const = 0;
    virtual std::optional<QString> remoteStreamId() const = 0;
    // The other side of the current one-to-one call.
    virtual std::optional<QString> activePeerId() const = 0;
    // The caller of the pending one-to-one offer.
    virtual std::optional<QString> pendingOfferCallerId() const = 0;
    // The inviter of the pending group invite.
    virtual std::optional<QString> groupInviteInviterId() const = 0;
    // The connected members of the running group call; empty outside one.
    virtual QStringList groupParticipantIds() const = 0;
    // The call is a group call (its members may not have joined yet).
    virtual bool inGroupCall() const { return !groupParticipantIds().isEmpty(); }
    // Only while the application runs in local-only LAN mode.
    virtual bool hasLanChannel() const = 0;
    virtual std::vector<LanCallPeerInfo> lanPeers() const = 0;
    // Places a one-to-one call: true once the engine took the attempt,
    // false when it refused (a call already under way, no permission), which
    // it tells the user itself. A failed set-up throws.
    virtual QCoro::Task<bool> startCall(QString peerId, bool video) = 0;
    // Hangs up the current one-to-one call; a failure throws.
    virtual QCoro::Task<> endCall() = 0;

    // Calling, connecting or in a call.
    bool callUnderWay() const
    {
        const CallPhase p = phase();
        return p == CallPhase::calling || p == CallPhase::connecting || p == CallPhase::inCall;
    }
    // Not idle, or an offer or invite still waits.
    bool holdsCall() const
    {
        return phase() != CallPhase::idle || pendingOfferCallerId().has_value() || groupInviteInviterId().has_value();
    }

signals:
    void changed();
};

// The application's call manager as the screen's call source.
class CallManagerSource final : public CallSource {
    Q_OBJECT
public:
    explicit CallManagerSource(CallManager& calls, QObject* parent = nullptr);

    CallPhase phase() const override { return calls_.phase(); }
    std::optional<QString> localStreamId() const override;
    std::optional<QString> remoteStreamId() const override;
    std::optional<QString> activePeerId() const override { return calls_.activePeerId(); }
    std::optional<QString> pendingOfferCallerId() const override;
    std::optional<QString> groupInviteInviterId() const override;
    QStringList groupParticipantIds() const override { return calls_.groupParticipantIds(); }
    bool inGroupCall() const override { return calls_.inGroupCall(); }
    bool hasLanChannel() const override { return calls_.lanMode(); }
    std::vector<LanCallPeerInfo> lanPeers() const override
    {
        std::vector<LanCallPeerInfo> out;
        for (const LanCallPeer& peer : calls_.lanPeers())
            out.push_back({peer.userId, peer.name});
        return out;
    }
    // The engine places the call; it refuses while a call runs or an offer
    // rings ("You're already on a call.").
    QCoro::Task<bool> startCall(QString peerId, bool video) override;
    QCoro::Task<> endCall() override;

private:
    CallManager& calls_;
};

}  // namespace casoru::messages
