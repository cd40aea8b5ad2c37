#pragma once
// A WebRTC stack a test scripts: connections that record what the engine
// asks of them and report the states and events the test gives them, media
// streams of fake tracks, devices and screens from a list.
//
//   FakePeerFactory peers;                       // registry.borrow<peer::PeerFactory>(&peers)
//   auto pc = peers.createPeerConnection({});    // or a connection the engine made: peers.last()
//   pc->observer()->onIceCandidate(...);         // what the stack would report
//   fake->setConnectionState(peer::PeerConnectionState::connected);   // told to the observer
//   fake->closed(); fake->restartIceCount(); fake->calls();           // what the engine did
//   fake->stats = {...}; fake->holdStats(); fake->releaseStats();     // what getStats answers, and when
//   peers.cameras = &broker;                     // video tracks take their frames from a camera feed

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QVideoSink>

#include <memory>
#include <vector>

#include "app/services/webrtc/camera_feed.h"
#include "app/services/webrtc/peer_connection.h"

namespace casoru {
class Completion;
}

namespace casoru::testing {

// Frames into the attached sink: pushed by the test, or from a camera feed.
class FakeVideoSinkBridge final : public peer::VideoSinkBridge {
public:
    void attach(QVideoSink* sink) override
    {
        sink_ = sink;
        ++attaches_;
    }
    void push(const QVideoFrame& frame)
    {
        if (sink_)
            sink_->setVideoFrame(frame);
    }
    QVideoSink* sink() const { return sink_; }
    int attaches() const { return attaches_; }

private:
    QPointer<QVideoSink> sink_;
    int attaches_ = 0;
};

class FakeTrack final : public peer::MediaStreamTrack {
public:
    FakeTrack(QString id, peer::MediaKind kind) : id_(std::move(id)), kind_(kind) {}
    // A video track fed by a camera: its frames go to the attached sink
    // while it is enabled; stop() lets the camera go.
    FakeTrack(QString id, std::unique_ptr<peer::CameraFeed> feed);
    QString id() const override { return id_; }
    peer::MediaKind kind() const override { return kind_; }
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override { enabled_ = enabled; }
    void stop() override
    {
        stopped_ = true;
        feed_.reset();
    }
    peer::VideoSinkBridge* videoSink() override { return kind_ == peer::MediaKind::video ? &bridge_ : nullptr; }
    bool stopped() const { return stopped_; }
    FakeVideoSinkBridge& bridge() { return bridge_; }
    QString cameraId() const { return feed_ ? feed_->deviceId() : QString(); }
    int framesSeen() const { return frames_; }

private:
    QString id_;
    peer::MediaKind kind_;
    bool enabled_ = true;
    bool stopped_ = false;
    FakeVideoSinkBridge bridge_;
    std::unique_ptr<peer::CameraFeed> feed_;
    int frames_ = 0;
};

// Tones an audio sender was asked to send.
class FakeDtmfSender final : public peer::DtmfSender {
public:
    bool canInsertDtmf() const override { return !refuse; }
    bool insertDtmf(const QString& tones, int durationMs, int gapMs) override;
    struct Sent {
        QString tones;
        int durationMs;
        int gapMs;
    };
    std::vector<Sent> sent;
    bool refuse = false;
};

class FakeStream final : public peer::MediaStream {
public:
    explicit FakeStream(QString id) : id_(std::move(id)) {}
    QString id() const override { return id_; }
    std::vector<std::shared_ptr<peer::MediaStreamTrack>> tracks() const override { return tracks_; }
    void addTrack(std::shared_ptr<peer::MediaStreamTrack> track) override { tracks_.push_back(std::move(track)); }
    void removeTrack(const std::shared_ptr<peer::MediaStreamTrack>& track) override { std::erase(tracks_, track); }

private:
    QString id_;
    std::vector<std::shared_ptr<peer::MediaStreamTrack>> tracks_;
};

class FakeSender final : public peer::RtpSender {
public:
    FakeSender(std::shared_ptr<peer::MediaStreamTrack> track, peer::MediaKind kind)
        : track_(std::move(track)), kind_(kind)
    {}
    std::shared_ptr<peer::MediaStreamTrack> track() const override { return track_; }
    QCoro::Task<> replaceTrack(std::shared_ptr<peer::MediaStreamTrack> track) override;
    peer::DtmfSender* dtmf() override { return kind_ == peer::MediaKind::audio ? &dtmf_ : nullptr; }
    peer::MediaKind kind() const { return kind_; }
    FakeDtmfSender& fakeDtmf() { return dtmf_; }
    // Every track it was given, nullptr for "send nothing", in order.
    const std::vector<std::shared_ptr<peer::MediaStreamTrack>>& replacements() const { return replacements_; }

private:
    std::shared_ptr<peer::MediaStreamTrack> track_;
    peer::MediaKind kind_;
    FakeDtmfSender dtmf_;
    std::vector<std::shared_ptr<peer::MediaStreamTrack>> replacements_;
};

// A channel the test drives: it records its label, options and what was sent
// on it, and reports the states and messages the test gives it.
//
//   channel->setState(peer::DataChannelState::open);    // told to onStateChange
//   channel->receive("{...}");                          // a text message from afar
//   channel->sent();  channel->failSends = true;        // what went out; sends throw
class FakeDataChannel final : public peer::DataChannel {
public:
    FakeDataChannel(QString label, peer::DataChannelInit init) : label_(std::move(label)), init_(init) {}
    QString label() const override { return label_; }
    QString protocol() const override { return init_.protocol; }
    peer::DataChannelState state() const override { return state_; }
    void sendText(const QString& text) override { send({text.toUtf8(), false}); }
    void sendBinary(const QByteArray& bytes) override { send({bytes, true}); }
    void close() override { state_ = peer::DataChannelState::closed; }
    const peer::DataChannelInit& init() const { return init_; }

    void setState(peer::DataChannelState state)
    {
        state_ = state;
        if (onStateChange)
            onStateChange(state);
    }
    void receive(const QByteArray& data, bool binary = false)
    {
        if (onMessage)
            onMessage(peer::DataChannelMessage{data, binary});
    }
    // Every message sent, in order.
    const std::vector<peer::DataChannelMessage>& sent() const { return sent_; }
    QStringList sentTexts() const
    {
        QStringList out;
        for (const auto& m : sent_)
            if (!m.binary)
                out << m.text();
        return out;
    }
    // Sends throw PeerError (a channel the stack refuses to send on).
    bool failSends = false;

private:
    void send(peer::DataChannelMessage message)
    {
        if (failSends)
            throw peer::PeerError("the data channel did not take the message");
        sent_.push_back(std::move(message));
    }
    QString label_;
    peer::DataChannelInit init_;
    peer::DataChannelState state_ = peer::DataChannelState::connecting;
    std::vector<peer::DataChannelMessage> sent_;
};

class FakePeerConnection final : public peer::PeerConnection {
public:
    void setObserver(peer::PeerConnectionObserver* observer) override
    {
        observer_ = observer;
        if (!observer)
            *journal_ << QStringLiteral("setObserver:null");
    }
    peer::PeerConnectionObserver* observer() const { return observer_; }

    QCoro::Task<peer::SessionDescription> createOffer(peer::OfferOptions options) override;
    QCoro::Task<peer::SessionDescription> createAnswer() override;
    QCoro::Task<> setLocalDescription(peer::SessionDescription description) override;
    QCoro::Task<> setRemoteDescription(peer::SessionDescription description) override;
    std::optional<peer::SessionDescription> localDescription() const override { return local_; }
    std::optional<peer::SessionDescription> remoteDescription() const override { return remote_; }
    QCoro::Task<> addIceCandidate(peer::IceCandidate candidate) override;
    void restartIce() override { ++restartIce_; }

    std::shared_ptr<peer::RtpSender> addTrack(std::shared_ptr<peer::MediaStreamTrack> track,
                                              const std::vector<QString>& streamIds) override;
    void removeTrack(const std::shared_ptr<peer::RtpSender>& sender) override { std::erase(senders_, sender); }
    std::shared_ptr<peer::RtpTransceiver> addTransceiver(peer::MediaKind kind, const QString& direction) override;
    std::vector<std::shared_ptr<peer::RtpSender>> senders() const override { return senders_; }
    std::vector<std::shared_ptr<peer::RtpTransceiver>> transceivers() const override { return transceivers_; }
    std::shared_ptr<peer::DataChannel> createDataChannel(const QString& label, peer::DataChannelInit init) override;
    QCoro::Task<peer::StatsReport> getStats() override;

    peer::PeerConnectionState connectionState() const override { return connection_; }
    peer::IceConnectionState iceConnectionState() const override { return ice_; }
    peer::SignalingState signalingState() const override { return signaling_; }
    void close() override;

    // --- scripting: the state changes, told to the observer ---
    void setConnectionState(peer::PeerConnectionState state);
    void setIceConnectionState(peer::IceConnectionState state);
    void setSignalingState(peer::SignalingState state);
    void setIceGatheringState(peer::IceGatheringState state);
    // A channel the far side opens, handed to the observer (and kept here,
    // as the stack keeps it while the connection lives).
    std::shared_ptr<FakeDataChannel> openRemoteChannel(const QString& label);
    const std::vector<std::shared_ptr<FakeDataChannel>>& remoteChannels() const { return remoteChannels_; }
    // Local candidates as the stack finds them.
    void emitLocalCandidate(const peer::IceCandidate& candidate)
    {
        if (observer_)
            observer_->onIceCandidate(candidate);
    }
    // The next description or candidate the engine applies fails with this text.
    void failNext(QString error) { failNext_ = std::move(error); }
    // What getStats answers; failStats makes it throw.
    peer::StatsReport stats;
    bool failStats = false;
    // getStats waits until releaseStats().
    void holdStats();
    void releaseStats();
    int statsRequests() const { return int(calls().count(QStringLiteral("getStats"))); }
    int offers() const;
    FakeSender* audioSender() const;
    FakeSender* videoSender() const;

    // --- what the engine did ---
    bool closed() const { return closed_; }
    int restartIceCount() const { return restartIce_; }
    const std::vector<peer::IceCandidate>& candidates() const { return candidates_; }
    const std::vector<std::shared_ptr<FakeDataChannel>>& dataChannels() const { return dataChannels_; }
    // "createOffer", "setRemoteDescription:answer", ... in order.
    const QStringList& calls() const { return *journal_; }
    // The same record, kept by a test after the connection is gone.
    std::shared_ptr<const QStringList> journal() const { return journal_; }

private:
    void failIfScripted();
    peer::PeerConnectionObserver* observer_ = nullptr;
    std::optional<peer::SessionDescription> local_;
    std::optional<peer::SessionDescription> remote_;
    std::vector<std::shared_ptr<peer::RtpSender>> senders_;
    std::vector<std::shared_ptr<peer::RtpTransceiver>> transceivers_;
    std::vector<peer::IceCandidate> candidates_;
    std::vector<std::shared_ptr<FakeDataChannel>> dataChannels_;
    std::vector<std::shared_ptr<FakeDataChannel>> remoteChannels_;
    peer::PeerConnectionState connection_ = peer::PeerConnectionState::newState;
    peer::IceConnectionState ice_ = peer::IceConnectionState::newState;
    peer::SignalingState signaling_ = peer::SignalingState::stable;
    QString failNext_;
    std::shared_ptr<Completion> statsGate_;
    std::shared_ptr<QStringList> journal_ = std::make_shared<QStringList>();
    bool closed_ = false;
    int restartIce_ = 0;
};

class FakeDesktopCapturer final : public peer::DesktopCapturer {
public:
    std::vector<peer::DesktopSource> sources() const override { return sources_; }
    QCoro::Task<> refresh() override;
    QImage thumbnail(const QString&, QSize size) override;
    std::optional<peer::DesktopGeometry> geometry(const QString& sourceId) override;
    std::vector<peer::DesktopSource> sources_;
    // Where each listed source lies; a source without an entry is gone.
    QHash<QString, peer::DesktopGeometry> geometries_;
};

class FakePeerFactory final : public peer::PeerFactory {
public:
    std::unique_ptr<peer::PeerConnection> createPeerConnection(const peer::Configuration& configuration) override;
    QCoro::Task<std::vector<peer::MediaDeviceInfo>> enumerateDevices() override;
    QCoro::Task<std::shared_ptr<peer::MediaStream>> getUserMedia(peer::MediaConstraints constraints) override;
    QCoro::Task<std::shared_ptr<peer::MediaStream>> getDisplayMedia(QString sourceId) override;
    peer::DesktopCapturer& desktopCapturer() override { return capturer_; }

    // Connections made so far (owned by whoever asked), with the
    // configuration each got; the last one made.
    const std::vector<FakePeerConnection*>& connections() const { return connections_; }
    FakePeerConnection* last() const { return connections_.empty() ? nullptr : connections_.back(); }
    const std::vector<peer::Configuration>& configurations() const { return configurations_; }

    std::vector<peer::MediaDeviceInfo> devices;
    // The camera cannot be opened: getUserMedia with video fails.
    bool cameraFails = false;
    bool microphoneFails = false;
    // Where video tracks take their camera from (not owned); none: a track
    // without frames.
    peer::CameraProvider* cameras = nullptr;
    // The next connection made fails its first description or candidate
    // with this text (a connection made out of the test's reach).
    QString failNextConnection;
    // Every getUserMedia request, in order.
    std::vector<peer::MediaConstraints> requests;
    // Every getDisplayMedia source id, in order.
    QStringList displayRequests;
    FakeDesktopCapturer& fakeDesktop() { return capturer_; }

private:
    std::vector<FakePeerConnection*> connections_;
    std::vector<peer::Configuration> configurations_;
    FakeDesktopCapturer capturer_;
    int streams_ = 0;
};

}  // namespace casoru::testing
