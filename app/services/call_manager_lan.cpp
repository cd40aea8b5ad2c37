// LAN mode of the call engine: the LAN server and beacons while the
// connection mode is localOnly, one-to-one signals over them, LAN chat bound
// to them, and what happens when a LAN peer can no longer be reached.
#include <QPointer>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/services/call_manager.h"
#include "app/services/lan/lan_call_signaling.h"
#include "app/services/lan/lan_chat_transport.h"

namespace casoru {

namespace {

// LAN chat's way out: a signed post to the peer's "/lan/message" while the
// LAN period it was bound in lasts.
class CallManagerLanChatTransport final : public LanChatTransport {
public:
    explicit CallManagerLanChatTransport(std::weak_ptr<LanCallSignaling> signaling) : signaling_(std::move(signaling))
    {}
    QCoro::Task<> send(QString toUserId, nlohmann::ordered_json payload) override
    {
        // The lock is held for the whole send, so the signaling object stays alive across the
        // suspension even if LAN mode is switched off meanwhile.
        const std::shared_ptr<LanCallSignaling> signaling = signaling_.lock();
        if (!signaling)
            throw std::runtime_error("LAN signaling is off");
        co_await signaling->sendMessage(std::move(toUserId), std::move(payload));
    }

private:
    // Weak, so that a chat holding on to this transport does not keep the signaling object alive
    // after the manager has let it go; send() then throws instead.
    std::weak_ptr<LanCallSignaling> signaling_;
};

// The hook of the running root (start-up sets it as the root is built).
struct CallManagerLanChatState {
    CallManager::LanChatHook hook;
};

CallManager::LanChatHook& callManagerLanChatHook()
{
    return ServiceRegistry::current().state<CallManagerLanChatState>().hook;
}

const QString kCallManagerLanPeerLeft = QStringLiteral("Peer left the network");
const QString kCallManagerLanReconnecting = QStringLiteral("Reconnecting…");

}  // namespace

void CallManager::setLanChatHook(LanChatHook hook)
{
    callManagerLanChatHook() = std::move(hook);
}

std::vector<LanCallPeer> CallManager::lanPeers() const
{
    return lanSignaling_ ? lanSignaling_->peers() : std::vector<LanCallPeer>{};
}

QCoro::Task<> CallManager::enableLanSignaling(QString displayName, QString selfId)
{
    // lanSignaling_ is set only once connect() has finished, so lanSwitching_ covers the time in
    // between. A second call in either state returns at once and changes nothing, even with
    // another name or id.
    if (lanSignaling_ || lanSwitching_)
        co_return;
    lanSwitching_ = true;
    QPointer<CallManager> self(this);
    auto signaling = std::make_shared<LanCallSignaling>(selfId, displayName);
    // Turns a member function into a callback for the signaling object. The QPointer is tested on
    // each call, because the signaling object can still deliver after the manager is destroyed.
    const auto inbound = [self](void (CallManager::*handler)(const QString&, const Json&)) {
        return [self, handler](const QString& from, const Json& payload) {
            if (self)
                (self.data()->*handler)(from, payload);
        };
    };
    LanCallSignaling::Handlers handlers;
    handlers.onOffer = inbound(&CallManager::handleInboundOffer);
    handlers.onAnswer = inbound(&CallManager::handleInboundAnswer);
    handlers.onIce = inbound(&CallManager::handleInboundIce);
    handlers.onHangUp = inbound(&CallManager::handleInboundHangUp);
    handlers.onDecline = inbound(&CallManager::handleInboundDecline);
    // The hook is looked up for each message and not captured, so a hook set or replaced after LAN
    // mode came on is the one used.
    handlers.onMessage = [self](const QString& from, const Json& payload) {
        if (self && callManagerLanChatHook().deliver)
            callManagerLanChatHook().deliver(from, payload);
    };
    try {
        auto connecting = signaling->connect(std::move(handlers));
        co_await connecting;
    } catch (...) {
        // Without this reset a failed connect would make every later attempt return at the check
        // above. The failure itself goes on to the caller.
        if (self)
            lanSwitching_ = false;
        throw;
    }
    // The manager was destroyed while connecting. No member holds the connected object yet, so it
    // has to be disposed of here.
    if (!self) {
        co_await signaling->dispose();
        co_return;
    }
    lanSwitching_ = false;
    // Both members share one object: disableLanSignaling() takes it from lanService_ to shut it
    // down, while lanSignaling_ is what peers and offers go through.
    lanService_ = signaling;
    lanSignaling_ = signaling;
    connect(signaling.get(), &LanCallSignaling::peersChanged, this, [this] {
        emit lanPeersChanged();
        emit changed();
    });
    if (callManagerLanChatHook().bind)
        callManagerLanChatHook().bind(selfId, std::make_shared<CallManagerLanChatTransport>(signaling));
    callLog(QStringLiteral("LAN signaling on as ") + selfId);
    emit lanPeersChanged();
    emit changed();
}

QCoro::Task<> CallManager::disableLanSignaling()
{
    // Taken out of the member before the first suspension, so a second call made while dispose()
    // runs finds nothing and returns.
    std::shared_ptr<LanCallSignaling> taken = std::move(lanService_);
    lanService_.reset();
    if (!taken)
        co_return;
    if (lanSignaling_ == taken)
        lanSignaling_.reset();
    if (callManagerLanChatHook().unbind)
        callManagerLanChatHook().unbind();
    // Cut before dispose(), so peer changes during the shutdown do not reach the lambda connected
    // in enableLanSignaling(); listeners are told once, below.
    taken->disconnect(this);
    QPointer<CallManager> self(this);
    co_await taken->dispose();
    if (!self)
        co_return;
    callLog(QStringLiteral("LAN signaling off"));
    emit lanPeersChanged();
    emit changed();
}

QCoro::Task<> CallManager::sendIceOverLan(std::shared_ptr<LanCallTransport> lan, QString to, Json payload)
{
    // Once a peer is recorded as unreachable, later candidates for it are dropped without trying
    // the network or running the fallback again.
    if (lanUnreachablePeers_.contains(to))
        co_return;
    QPointer<CallManager> self(this);
    try {
        co_await lan->sendIceCandidate(to, std::move(payload));
    } catch (const LanPeerUnreachable&) {
        if (!self)
            co_return;
        lanUnreachablePeers_.insert(to);
        onLanPeerUnreachable();
    } catch (const std::exception& e) {
        // Other failures are logged and cost this one candidate; the peer is not marked and LAN
        // mode stays on.
        if (self)
            callLog(QStringLiteral("LAN candidate not delivered: ") + QString::fromUtf8(e.what()));
    }
}

void CallManager::onLanPeerUnreachable()
{
    // The order matters. A QCoro task runs up to its first suspension when called, so
    // disableLanSignaling() has already cleared lanSignaling_ when requestRenegotiation() starts,
    // and signalSendOffer() then picks the hub.
    if (hubConnected_) {
        // The hub takes over the signalling; the media path is kept and
        // ICE restarts through it.
        spawnGuarded(disableLanSignaling(), QStringLiteral("calls.lan.fallback"));
        if (isActivePhase() && peerConnection_)
            spawnGuarded(requestRenegotiation(true), QStringLiteral("calls.lan.iceRestart"));
        statusMessage_ = kCallManagerLanReconnecting;
        emit changed();
        return;
    }
    if (isActivePhase()) {
        statusMessage_ = kCallManagerLanPeerLeft;
        emit changed();
        QPointer<CallManager> self(this);
        // endCall() is awaited first and the idle phase set after it, so the reason for the end is
        // the last status written. Outside an active phase, with no hub, nothing is done.
        spawnGuarded(
            [self]() -> QCoro::Task<> {
                if (!self)
                    co_return;
                co_await self->endCall(false, true);
                if (self)
                    self->setPhase(CallPhase::idle, kCallManagerLanPeerLeft);
            },
            QStringLiteral("calls.lan.peerLeft"));
    }
}

}  // namespace casoru
