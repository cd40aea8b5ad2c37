#pragma once
// Ground for the call engine tests: the hub fixture (fake backend over TLS,
// signed in as U1 with "tok-1", virtual clock) with the call hub's routing
// on "/CallHub", tokens naming users, an ICE answer without servers, and a
// way to reach into the engine's call state where no call flow can put it yet.

#include <QStringList>

#include <memory>

#include "app/core/spawn.h"
#include "app/services/call_manager.h"
#include "app/services/calls/call_signalr_service.h"
#include "app/services/calls/group_call_session.h"
#include "app/services/lan/lan_call_signaling.h"
#include "app/services/webrtc/peer_connection.h"
#include "tests/shared/services/hub_fixture.h"
#include "tests/support/fake_audio.h"
#include "tests/support/fake_call_hub.h"
#include "tests/support/fake_network_monitor.h"
#include "tests/support/fake_peer_factory.h"

namespace casoru {

// Puts the engine into a call as the call flow would.
struct CallManagerProbe {
    static void enterCall(CallManager& m, CallPhase phase, const QString& peer,
                          std::unique_ptr<peer::PeerConnection> pc = nullptr,
                          std::shared_ptr<peer::MediaStream> local = nullptr)
    {
        m.activePeerId_ = peer;
        m.peerConnection_ = std::move(pc);
        m.localStream_ = std::move(local);
        m.setPhase(phase, QStringLiteral("Connected"));
    }
    static bool coalesce(CallManager& m, const QString& error) { return m.coalesceTransientHubDrop(error); }
    static std::optional<QDateTime> lastHubDropAt(const CallManager& m) { return m.lastHubDropAt_; }
    static void setStatus(CallManager& m, const QString& text) { m.statusMessage_ = text; }
    static void disposePeer(CallManager& m) { m.disposePeer(); }
    static void setPhase(CallManager& m, CallPhase phase) { m.setPhase(phase); }
    static void setOutgoingCallId(CallManager& m, const QString& id) { m.outgoingCallId_ = id; }
    static void setSelfUserId(CallManager& m, const QString& id) { m.selfUserId_ = id; }
    static QCoro::Task<> startAlert(CallManager& m) { return m.startIncomingAlert(); }
    static void notifyMissed(CallManager& m, bool video, const QString& peer, const QString& callId)
    {
        m.notifyMissedIncoming(video, peer, callId);
    }
    // What the one-to-one call flow does with the media at a call start.
    static QCoro::Task<std::shared_ptr<peer::MediaStream>> ensureLocalStream(CallManager& m, bool video)
    {
        return m.ensureLocalStream(video);
    }
    static void publish(CallManager& m) { m.publishLocalMedia(m.localStream_); }
    static void prepareCallAudio(CallManager& m, bool video) { m.prepareCallAudio(video); }
    static void remoteTrack(CallManager& m, std::shared_ptr<peer::MediaStreamTrack> track,
                            std::vector<std::shared_ptr<peer::MediaStream>> streams)
    {
        m.onRemoteTrack(std::move(track), std::move(streams));
    }
    static std::unique_ptr<peer::PeerConnection> connect(CallManager& m)
    {
        return m.peerFactory().createPeerConnection(m.configuration());
    }
    static QCoro::Task<> poll(CallManager& m) { return m.collectQualityStats(); }
    // What the call screens read, set as the media, the peer's control
    // messages and the statistics poll would; each announces a change.
    static void setRemoteStream(CallManager& m, std::shared_ptr<peer::MediaStream> stream)
    {
        m.remoteStream_ = std::move(stream);
        emit m.changed();
    }
    static void setLocalStream(CallManager& m, std::shared_ptr<peer::MediaStream> stream)
    {
        m.localStream_ = std::move(stream);
        emit m.changed();
    }
    static void setSharing(CallManager& m, bool own, bool peer)
    {
        m.isScreenSharing_ = own;
        m.remoteScreenSharing_ = peer;
        emit m.changed();
    }
    // This side shares a source (none: the primary screen), as a started share leaves it.
    static void shareSource(CallManager& m, std::optional<QString> sourceId)
    {
        m.isScreenSharing_ = true;
        m.screenSourceId_ = std::move(sourceId);
        emit m.changed();
    }
    static void setRemoteVideoPaused(CallManager& m, bool paused)
    {
        m.remoteVideoPaused_ = paused;
        emit m.changed();
    }
    static void setCameraOff(CallManager& m, bool off)
    {
        m.isCameraOff_ = off;
        emit m.changed();
    }
    static void setDuration(CallManager& m, int seconds)
    {
        m.callDurationSeconds_ = seconds;
        emit m.changed();
    }
    static void setQuality(CallManager& m, std::optional<QString> label)
    {
        if (label)
            m.qualityStats_ = CallQualityStats{*label};
        else
            m.qualityStats_.reset();
        emit m.changed();
    }
    // A call reaction from the hub, as the peer would send it.
    static void receiveReaction(CallManager& m, const QString& from, const nlohmann::ordered_json& payload)
    {
        m.handleInboundReaction(from, payload);
    }
    // An offer as the call hub hands it over.
    static void ring(CallManager& m, const QString& from, const nlohmann::ordered_json& payload)
    {
        m.handleInboundOffer(from, payload);
    }
    static void setStatusAndAnnounce(CallManager& m, const QString& text)
    {
        m.statusMessage_ = text;
        emit m.changed();
    }
    // A group call as the room would have made it, as selfId: members join
    // the mesh (on the registry's peer stack), invited people wait. With a
    // selfId that sorts after every member no offer goes out.
    static GroupCallSession& enterGroup(CallManager& m, const QString& selfId, const QStringList& members,
                                        const QStringList& invited = {})
    {
        m.groupRoomId_ = QStringLiteral("room-test");
        m.groupSession_ = m.newGroupSession(QStringLiteral("room-test"), selfId);
        for (const QString& id : invited)
            m.markGroupInvited(id);
        for (const QString& id : members)
            spawnGuarded(m.groupSession_->addParticipant(id), QStringLiteral("tests.group.member"));
        emit m.changed();
        return *m.groupSession_;
    }
    static void invite(CallManager& m, const QString& id)
    {
        m.markGroupInvited(id);
        emit m.changed();
    }
    // LAN mode: the engine's own LAN service, and a candidate sent as the
    // peer connection would send it.
    static LanCallSignaling* lanService(CallManager& m) { return m.lanService_.get(); }
    static QCoro::Task<> sendIce(CallManager& m, const QString& to, const nlohmann::ordered_json& payload)
    {
        return m.signalSendIce(to, payload);
    }
};

}  // namespace casoru

namespace casoru::testing {

class CallFixture : public HubFixture {
protected:
    void SetUp() override
    {
        HubFixture::SetUp();
        router = std::make_unique<FakeCallHub>(callHub(), [](const FakeSignalRHub::Client& c) {
            if (c.token == QLatin1String("tok-1"))
                return QStringLiteral("U1");
            if (c.token == QLatin1String("tok-2"))
                return QStringLiteral("U2");
            if (c.token == QLatin1String("tok-3"))
                return QStringLiteral("U3");
            return QString();
        });
        backend->route("GET", "/Call/ice-config", FakeResponse::envelope(Json{{"iceServers", Json::array()}}));
        // The chime and the ringback play into players that only keep a record.
        players = FakeAudioPlayers::install();
    }
    void TearDown() override
    {
        router.reset();
        HubFixture::TearDown();
    }

    std::shared_ptr<FakeAudioPlayers> players;
    FakeSignalRHub& callHub() { return hub(QStringLiteral("/CallHub")); }
    int iceRequests() const { return int(backend->requestsTo("GET", "/Call/ice-config").size()); }

    // Moves virtual time on in steps, letting the network answer between
    // them, until pred holds or maxMs of virtual time have passed.
    bool advanceUntil(const std::function<bool()>& pred, qint64 maxMs, qint64 stepMs = 100)
    {
        // Each step lets the network answer for up to 20 ms, so virtual time
        // runs at most five times as fast as a loaded machine's handshakes
        // (the hub's 2 s negotiation limit is on the virtual clock).
        for (qint64 t = 0; t <= maxMs; t += stepMs) {
            if (waitUntil(pred, 20))
                return true;
            step(stepMs);
        }
        return waitUntil(pred, 200);
    }
    // Moves virtual time on by ms in steps, letting the network answer.
    void advance(qint64 ms, qint64 stepMs = 100)
    {
        for (qint64 t = 0; t < ms; t += stepMs) {
            step(std::min(stepMs, ms - t));
            waitUntil([] { return false; }, 5);
        }
    }
    // The hub pings its clients as the real one does, so long stretches of
    // virtual time do not read as a silent server.
    void step(qint64 ms)
    {
        clock.advance(ms);
        sincePing_ += ms;
        if (sincePing_ >= 5000) {
            sincePing_ = 0;
            callHub().sendPing();
        }
    }
    qint64 sincePing_ = 0;

    // Starts a coroutine; done is set when it ends, failure to its error text.
    static void start(QCoro::Task<> task, bool& done, QString& failure)
    {
        auto drive = [](QCoro::Task<> t, bool& d, QString& f) -> QCoro::Task<> {
            try {
                co_await t;
            } catch (const std::exception& e) {
                f = QString::fromUtf8(e.what());
            }
            d = true;
        };
        drive(std::move(task), done, failure);
    }

    // Runs a coroutine while virtual time moves on; its failure text, or ""
    // when it succeeded.
    QString failureWhileAdvancing(QCoro::Task<> task, qint64 maxMs, qint64 stepMs = 100)
    {
        bool done = false;
        QString failure;
        start(std::move(task), done, failure);
        EXPECT_TRUE(advanceUntil([&] { return done; }, maxMs, stepMs)) << "did not finish";
        return failure;
    }

    std::unique_ptr<FakeCallHub> router;
    FakeNetworkMonitor network;
};

}  // namespace casoru::testing
