#pragma once
// Our own face of the WebRTC stack: what the call engine, the group mesh and
// the camera viewers use of peer connections, media, devices and capture.
// The application's implementation wraps the stack's library; engine tests
// script a fake one (tests/support/fake_peer_factory.h). Everything runs on
// the UI thread: an implementation hands its library's callbacks over to it.
//
//   PeerFactory& f = ServiceRegistry::current().get<peer::PeerFactory>();
//   std::unique_ptr<PeerConnection> pc = f.createPeerConnection(config);
//   pc->setObserver(&engine);                         // nullptr detaches every callback
//   SessionDescription offer = co_await pc->createOffer({.offerToReceiveAudio = true});
//   co_await pc->setLocalDescription(offer);
//   auto channel = pc->createDataChannel("ai", {});     // far-side ones: observer's onDataChannel
//   channel->onMessage = [](const DataChannelMessage& m) { ... };
//   channel->sendText(text);                          // PeerError when it cannot go
//   ...
//   pc->close();

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QImage;
class QVideoSink;

namespace casoru::peer {

// A failure of the stack (an offer that cannot be made, a description that
// does not apply, a device that cannot be opened); what() says why.
class PeerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class MediaKind { audio, video };

struct SessionDescription {
    QString sdp;
    QString type;  // "offer", "answer", "pranswer", "rollback"
    bool operator==(const SessionDescription&) const = default;
};

struct IceCandidate {
    QString candidate;
    std::optional<QString> sdpMid;
    std::optional<int> sdpMLineIndex;
    bool operator==(const IceCandidate&) const = default;
};

struct IceServer {
    QStringList urls;
    std::optional<QString> username;
    std::optional<QString> credential;
};

struct Configuration {
    std::vector<IceServer> iceServers;
    // "all" or "relay".
    QString iceTransportPolicy = QStringLiteral("all");
};

struct OfferOptions {
    bool offerToReceiveAudio = false;
    bool offerToReceiveVideo = false;
    bool iceRestart = false;
};

enum class PeerConnectionState { newState, connecting, connected, disconnected, failed, closed };
enum class IceConnectionState { newState, checking, connected, completed, disconnected, failed, closed };
enum class SignalingState { stable, haveLocalOffer, haveRemoteOffer, haveLocalPranswer, haveRemotePranswer, closed };
enum class IceGatheringState { newState, gathering, complete };

// How a data channel is opened: ordered, reliable (no limit on
// retransmissions or lifetime) and negotiated in band unless said.
struct DataChannelInit {
    bool ordered = true;
    bool negotiated = false;
    std::optional<int> id;
    // The sub-protocol the far side sees; empty: none.
    QString protocol;
};

enum class DataChannelState { connecting, open, closing, closed };

// One message as it arrived: text (UTF-8) or binary.
struct DataChannelMessage {
    QByteArray data;
    bool binary = false;
    QString text() const { return QString::fromUtf8(data); }
};

// A channel of application data beside the media (its m-line is in the offer
// once one exists), made here or opened by the far side.
class DataChannel {
public:
    virtual ~DataChannel() = default;
    virtual QString label() const = 0;
    virtual QString protocol() const = 0;
    virtual DataChannelState state() const = 0;
    // Queues one message for the far side. PeerError when it cannot go: the
    // channel is not open, the message is larger than the far side takes, or
    // the send queue is full (the stack would close the channel instead).
    virtual void sendText(const QString& text) = 0;
    virtual void sendBinary(const QByteArray& bytes) = 0;
    // Closes it for good; nothing is sent on it afterwards.
    virtual void close() = 0;

    // Heard on the UI thread, from when they are set until the channel goes.
    std::function<void(DataChannelState)> onStateChange;
    std::function<void(const DataChannelMessage&)> onMessage;
};

// A source of frames for whoever shows them: a sink into a QVideoSink.
class VideoSinkBridge {
public:
    virtual ~VideoSinkBridge() = default;
    // Frames go to sink until detached (nullptr); the sink is not owned.
    virtual void attach(QVideoSink* sink) = 0;
};

class MediaStreamTrack {
public:
    virtual ~MediaStreamTrack() = default;
    virtual QString id() const = 0;
    virtual MediaKind kind() const = 0;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    // Ends the track for good (the device is let go when no track uses it).
    virtual void stop() = 0;
    // Video tracks: its frames into a view; nullptr for audio.
    virtual VideoSinkBridge* videoSink() = 0;
};

class MediaStream {
public:
    virtual ~MediaStream() = default;
    virtual QString id() const = 0;
    virtual std::vector<std::shared_ptr<MediaStreamTrack>> tracks() const = 0;
    std::vector<std::shared_ptr<MediaStreamTrack>> tracksOf(MediaKind kind) const
    {
        std::vector<std::shared_ptr<MediaStreamTrack>> out;
        for (auto& t : tracks())
            if (t && t->kind() == kind)
                out.push_back(t);
        return out;
    }
    virtual void addTrack(std::shared_ptr<MediaStreamTrack> track) = 0;
    virtual void removeTrack(const std::shared_ptr<MediaStreamTrack>& track) = 0;
};

// Telephone events on an audio sender.
class DtmfSender {
public:
    virtual ~DtmfSender() = default;
    virtual bool canInsertDtmf() const = 0;
    // tones: 0-9, A-D, *, # and "," (a pause); false when it cannot be sent.
    // They follow any tones of earlier calls still waiting to be sent.
    virtual bool insertDtmf(const QString& tones, int durationMs = 100, int gapMs = 70) = 0;
};

class RtpSender {
public:
    virtual ~RtpSender() = default;
    virtual std::shared_ptr<MediaStreamTrack> track() const = 0;
    // nullptr sends nothing on this sender until another track comes.
    virtual QCoro::Task<> replaceTrack(std::shared_ptr<MediaStreamTrack> track) = 0;
    // nullptr for video senders.
    virtual DtmfSender* dtmf() = 0;
};

class RtpTransceiver {
public:
    virtual ~RtpTransceiver() = default;
    virtual std::optional<QString> mid() const = 0;
    virtual MediaKind kind() const = 0;
    // "sendrecv", "sendonly", "recvonly", "inactive", "stopped".
    virtual QString direction() const = 0;
    virtual void setDirection(const QString& direction) = 0;
    virtual std::shared_ptr<RtpSender> sender() const = 0;
};

// One entry of the standard statistics ("inbound-rtp", "candidate-pair",
// ...), its members as the stack names them.
struct StatsEntry {
    QString id;
    QString type;
    double timestampMs = 0;
    nlohmann::ordered_json members = nlohmann::ordered_json::object();
};
using StatsReport = std::vector<StatsEntry>;

// What the engine hears of a connection. Every callback runs on the UI thread.
class PeerConnectionObserver {
public:
    virtual ~PeerConnectionObserver() = default;
    virtual void onTrack(std::shared_ptr<MediaStreamTrack> track,
                         std::vector<std::shared_ptr<MediaStream>> streams) = 0;
    virtual void onIceCandidate(const IceCandidate& candidate) = 0;
    virtual void onConnectionState(PeerConnectionState state) = 0;
    virtual void onIceConnectionState(IceConnectionState state) = 0;
    virtual void onSignalingState(SignalingState state) = 0;
    virtual void onRenegotiationNeeded() = 0;
    // Where gathering of the local candidates stands; most observers wait
    // for the candidates themselves and need not hear it.
    virtual void onIceGatheringState(IceGatheringState) {}
    // A channel the far side opened; whoever keeps it serves it (it closes
    // when the last holder lets it go).
    virtual void onDataChannel(std::shared_ptr<DataChannel>) {}
};

class PeerConnection {
public:
    virtual ~PeerConnection() = default;

    // nullptr detaches every callback; none runs after that.
    virtual void setObserver(PeerConnectionObserver* observer) = 0;

    virtual QCoro::Task<SessionDescription> createOffer(OfferOptions options) = 0;
    virtual QCoro::Task<SessionDescription> createAnswer() = 0;
    virtual QCoro::Task<> setLocalDescription(SessionDescription description) = 0;
    virtual QCoro::Task<> setRemoteDescription(SessionDescription description) = 0;
    virtual std::optional<SessionDescription> localDescription() const = 0;
    virtual std::optional<SessionDescription> remoteDescription() const = 0;
    virtual QCoro::Task<> addIceCandidate(IceCandidate candidate) = 0;
    // The next offer restarts ICE.
    virtual void restartIce() = 0;

    virtual std::shared_ptr<RtpSender> addTrack(std::shared_ptr<MediaStreamTrack> track,
                                                const std::vector<QString>& streamIds) = 0;
    virtual void removeTrack(const std::shared_ptr<RtpSender>& sender) = 0;
    virtual std::shared_ptr<RtpTransceiver> addTransceiver(MediaKind kind, const QString& direction) = 0;
    virtual std::vector<std::shared_ptr<RtpSender>> senders() const = 0;
    virtual std::vector<std::shared_ptr<RtpTransceiver>> transceivers() const = 0;
    // PeerError when the channel cannot be made (a closed connection).
    virtual std::shared_ptr<DataChannel> createDataChannel(const QString& label, DataChannelInit init) = 0;

    virtual QCoro::Task<StatsReport> getStats() = 0;

    virtual PeerConnectionState connectionState() const = 0;
    virtual IceConnectionState iceConnectionState() const = 0;
    virtual SignalingState signalingState() const = 0;

    // Ends the connection; nothing is heard of it afterwards.
    virtual void close() = 0;
};

struct MediaDeviceInfo {
    QString deviceId;
    QString label;
    QString kind;  // "audioinput", "audiooutput", "videoinput"
};

struct MediaConstraints {
    bool audio = true;
    bool video = false;
    std::optional<QString> videoDeviceId;
    std::optional<QString> audioDeviceId;
    QSize videoSize = QSize(1280, 720);
    int frameRate = 30;
    bool echoCancellation = true;
    bool noiseSuppression = true;
};

// A screen or a window that can be shared.
struct DesktopSource {
    QString id;
    QString name;
    bool isWindow = false;
};

// Where a source lies on the desktop, beside the primary screen (which input
// injected from afar addresses), both in the desktop's pixels.
struct DesktopGeometry {
    QRect source;
    QRect primaryScreen;
};

// The screens and windows of this computer, and the changes to their list.
class DesktopCapturer {
public:
    virtual ~DesktopCapturer() = default;
    virtual std::vector<DesktopSource> sources() const = 0;
    virtual QCoro::Task<> refresh() = 0;
    // A picture of the source at about the size asked; a null image when none.
    virtual QImage thumbnail(const QString& sourceId, QSize size) = 0;
    // Where the source is now; nothing when it is gone or the desktop cannot
    // tell (no display).
    virtual std::optional<DesktopGeometry> geometry(const QString& sourceId) = 0;
    std::function<void(const DesktopSource&)> onAdded;
    std::function<void(const QString& sourceId)> onRemoved;
    std::function<void(const DesktopSource&)> onNameChanged;
    std::function<void(const QString& sourceId)> onThumbnailChanged;
};

// Makes connections, opens devices and captures. One for the application.
class PeerFactory {
public:
    virtual ~PeerFactory() = default;
    virtual std::unique_ptr<PeerConnection> createPeerConnection(const Configuration& configuration) = 0;
    virtual QCoro::Task<std::vector<MediaDeviceInfo>> enumerateDevices() = 0;
    // The microphone and/or camera; PeerError when a device cannot be opened.
    virtual QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(MediaConstraints constraints) = 0;
    // The screen or window sourceId as a video stream; an empty id is the
    // primary screen. A stream without a video track when the source is
    // no longer there.
    virtual QCoro::Task<std::shared_ptr<MediaStream>> getDisplayMedia(QString sourceId) = 0;
    virtual DesktopCapturer& desktopCapturer() = 0;
};

}  // namespace casoru::peer
