/*
 * Stands in for the peer connection, media and screen capture layer without network or devices:
 * calls are recorded, states change at once, and descriptions are fixed text. The factory hands
 * out connections and streams while keeping its own record of them for the test. A connection
 * writes its calls to a journal first, then applies a scripted failure if one is set, and only
 * then changes state and tells its observer. The setters for states and the remote channel opener
 * let a test play the part of the network.
 */
#include "tests/support/fake_peer_factory.h"

#include <algorithm>

#include "app/shared/utils/completion.h"

namespace casoru::testing {

namespace {

// Keeps the direction it is given without any negotiation, and its mid stays unset even after
// descriptions are applied.
class FakeTransceiver final : public peer::RtpTransceiver {
public:
    FakeTransceiver(peer::MediaKind kind, QString direction, std::shared_ptr<peer::RtpSender> sender)
        : kind_(kind), direction_(std::move(direction)), sender_(std::move(sender))
    {}
    std::optional<QString> mid() const override { return std::nullopt; }
    peer::MediaKind kind() const override { return kind_; }
    QString direction() const override { return direction_; }
    void setDirection(const QString& direction) override { direction_ = direction; }
    std::shared_ptr<peer::RtpSender> sender() const override { return sender_; }

private:
    peer::MediaKind kind_;
    QString direction_;
    std::shared_ptr<peer::RtpSender> sender_;
};

}  // namespace

FakeTrack::FakeTrack(QString id, std::unique_ptr<peer::CameraFeed> feed)
    : id_(std::move(id)), kind_(peer::MediaKind::video), feed_(std::move(feed))
{
    // The callback captures this, and the track owns the feed that holds it. Frames are counted
    // even while the track is disabled but only forwarded while it is enabled: three frames with
    // the last one disabled count as 3 and push 2.
    feed_->onFrame = [this](const QVideoFrame& frame) {
        ++frames_;
        if (enabled_)
            bridge_.push(frame);
    };
}

bool FakeDtmfSender::insertDtmf(const QString& tones, int durationMs, int gapMs)
{
    // Refused tones are not added to sent, so that list holds only accepted ones.
    if (refuse)
        return false;
    sent.push_back(Sent{tones, durationMs, gapMs});
    return true;
}

QCoro::Task<> FakeSender::replaceTrack(std::shared_ptr<peer::MediaStreamTrack> track)
{
    // Recorded before the move below empties the parameter. A null track, which detaches the
    // sender, is recorded too.
    replacements_.push_back(track);
    track_ = std::move(track);
    co_return;
}

// Throws the scripted error once: exchange() clears it before the throw, so the next operation
// succeeds. Callers run this after the journal entry and before changing state, so a failed call
// is visible in the journal but leaves descriptions and candidates untouched.
void FakePeerConnection::failIfScripted()
{
    if (failNext_.isEmpty())
        return;
    const QString error = std::exchange(failNext_, {});
    throw peer::PeerError(error.toStdString());
}

QCoro::Task<peer::SessionDescription> FakePeerConnection::createOffer(peer::OfferOptions options)
{
    *journal_ << (options.iceRestart ? QStringLiteral("createOffer:iceRestart") : QStringLiteral("createOffer"));
    failIfScripted();
    // The audio section is always present, and the video section depends only on the option, not
    // on the tracks or transceivers added before.
    QString sdp = QStringLiteral("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n");
    if (options.offerToReceiveVideo)
        sdp += QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96\r\n");
    co_return peer::SessionDescription{sdp, QStringLiteral("offer")};
}

QCoro::Task<peer::SessionDescription> FakePeerConnection::createAnswer()
{
    *journal_ << QStringLiteral("createAnswer");
    failIfScripted();
    co_return peer::SessionDescription{QStringLiteral("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"),
                                       QStringLiteral("answer")};
}

QCoro::Task<> FakePeerConnection::setLocalDescription(peer::SessionDescription description)
{
    *journal_ << QStringLiteral("setLocalDescription:") + description.type;
    failIfScripted();
    local_ = description;
    // An offer leaves this side waiting for an answer; other types, such as an answer, settle it
    // to stable. The observer is told inside this call, before the awaiting caller resumes.
    setSignalingState(description.type == QLatin1String("offer") ? peer::SignalingState::haveLocalOffer
                                                                 : peer::SignalingState::stable);
    co_return;
}

QCoro::Task<> FakePeerConnection::setRemoteDescription(peer::SessionDescription description)
{
    *journal_ << QStringLiteral("setRemoteDescription:") + description.type;
    failIfScripted();
    remote_ = description;
    // Mirrors the local case: a remote offer has to be answered, while a remote answer completes
    // the exchange and returns to stable.
    setSignalingState(description.type == QLatin1String("offer") ? peer::SignalingState::haveRemoteOffer
                                                                 : peer::SignalingState::stable);
    co_return;
}

QCoro::Task<> FakePeerConnection::addIceCandidate(peer::IceCandidate candidate)
{
    *journal_ << QStringLiteral("addIceCandidate");
    failIfScripted();
    candidates_.push_back(std::move(candidate));
    co_return;
}

std::shared_ptr<peer::RtpSender> FakePeerConnection::addTrack(std::shared_ptr<peer::MediaStreamTrack> track,
                                                              const std::vector<QString>&)
{
    *journal_ << QStringLiteral("addTrack");
    // Read before track is moved into the sender. A null track has no kind to ask for, so it
    // counts as audio.
    const peer::MediaKind kind = track ? track->kind() : peer::MediaKind::audio;
    auto sender = std::make_shared<FakeSender>(std::move(track), kind);
    senders_.push_back(sender);
    return sender;
}

std::shared_ptr<peer::RtpTransceiver> FakePeerConnection::addTransceiver(peer::MediaKind kind, const QString& direction)
{
    *journal_ << QStringLiteral("addTransceiver:") + direction;
    // This sender is reachable only through the transceiver. It is not put in senders_, so
    // audioSender() and videoSender() do not find it.
    auto sender = std::make_shared<FakeSender>(nullptr, kind);
    auto transceiver = std::make_shared<FakeTransceiver>(kind, direction, sender);
    transceivers_.push_back(transceiver);
    return transceiver;
}

QCoro::Task<peer::StatsReport> FakePeerConnection::getStats()
{
    *journal_ << QStringLiteral("getStats");
    // The local copy keeps the gate alive while waiting, since releaseStats() clears the member.
    if (std::shared_ptr<Completion> gate = statsGate_)
        co_await waitFor(gate);
    // Tested after the wait, so a test can hold the call, set failStats, and then release it into
    // a failure.
    if (failStats)
        throw peer::PeerError("stats unavailable");
    // The explicit copy leaves the scripted stats in place for the next poll.
    co_return peer::StatsReport(stats);
}

// Release a held gate before holding again: a new gate replaces the old one, and calls already
// waiting remain on the old.
void FakePeerConnection::holdStats()
{
    statsGate_ = std::make_shared<Completion>();
}

void FakePeerConnection::releaseStats()
{
    // The member is cleared before finish(), so code resumed by it can ask for stats again without
    // being held. With no gate set this does nothing.
    if (std::shared_ptr<Completion> gate = std::exchange(statsGate_, nullptr))
        gate->finish();
}

int FakePeerConnection::offers() const
{
    int n = 0;
    // The prefix match counts restarts as well: "createOffer" and "createOffer:iceRestart" give 2.
    // Attempts that failed by script count too, as they are journaled first.
    for (const QString& call : *journal_)
        n += call.startsWith(QLatin1String("createOffer")) ? 1 : 0;
    return n;
}

FakeSender* FakePeerConnection::audioSender() const
{
    // Returns the first match in the order added. The static cast relies on senders_ holding
    // FakeSender objects only, which is what addTrack() stores.
    for (const auto& s : senders_)
        if (auto* f = static_cast<FakeSender*>(s.get()); f->kind() == peer::MediaKind::audio)
            return f;
    return nullptr;
}

FakeSender* FakePeerConnection::videoSender() const
{
    for (const auto& s : senders_)
        if (auto* f = static_cast<FakeSender*>(s.get()); f->kind() == peer::MediaKind::video)
            return f;
    return nullptr;
}

std::shared_ptr<peer::DataChannel> FakePeerConnection::createDataChannel(const QString& label,
                                                                         peer::DataChannelInit init)
{
    *journal_ << QStringLiteral("createDataChannel:") + label;
    if (closed_)
        throw peer::PeerError("the connection is closed");
    auto channel = std::make_shared<FakeDataChannel>(label, init);
    dataChannels_.push_back(channel);
    return channel;
}

std::shared_ptr<FakeDataChannel> FakePeerConnection::openRemoteChannel(const QString& label)
{
    auto channel = std::make_shared<FakeDataChannel>(label, peer::DataChannelInit{});
    // Kept and returned even when there is no observer or the connection is closed; in those cases
    // the channel is just not announced.
    remoteChannels_.push_back(channel);
    if (observer_ && !closed_)
        observer_->onDataChannel(channel);
    return channel;
}

void FakePeerConnection::setIceGatheringState(peer::IceGatheringState state)
{
    if (observer_)
        observer_->onIceGatheringState(state);
}

void FakePeerConnection::close()
{
    *journal_ << QStringLiteral("close");
    // The fields are set directly, not through the setters below, so closing sends the observer no
    // state callbacks.
    closed_ = true;
    connection_ = peer::PeerConnectionState::closed;
    ice_ = peer::IceConnectionState::closed;
    signaling_ = peer::SignalingState::closed;
}

void FakePeerConnection::setConnectionState(peer::PeerConnectionState state)
{
    // Stored before the observer is told, so the new state is already in place if the callback
    // turns back to this connection. The other two setters keep this order.
    connection_ = state;
    if (observer_)
        observer_->onConnectionState(state);
}

void FakePeerConnection::setIceConnectionState(peer::IceConnectionState state)
{
    ice_ = state;
    if (observer_)
        observer_->onIceConnectionState(state);
}

void FakePeerConnection::setSignalingState(peer::SignalingState state)
{
    signaling_ = state;
    if (observer_)
        observer_->onSignalingState(state);
}

QCoro::Task<> FakeDesktopCapturer::refresh()
{
    co_return;
}

QImage FakeDesktopCapturer::thumbnail(const QString&, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // A QImage made from a size alone has uninitialized pixels, so the fill is what makes the
    // thumbnail the same each time.
    image.fill(Qt::darkGray);
    return image;
}

std::optional<peer::DesktopGeometry> FakeDesktopCapturer::geometry(const QString& sourceId)
{
    const auto found = geometries_.constFind(sourceId);
    if (found == geometries_.constEnd())
        return std::nullopt;
    return *found;
}

std::unique_ptr<peer::PeerConnection> FakePeerFactory::createPeerConnection(const peer::Configuration& configuration)
{
    auto pc = std::make_unique<FakePeerConnection>();
    // The error does not fail the creation itself; it passes to the new connection, whose first
    // operation that checks for it throws. Later connections start without it.
    if (!failNextConnection.isEmpty())
        pc->failNext(std::exchange(failNextConnection, {}));
    // A non-owning pointer: the caller owns the connection, so the entry is usable only while the
    // caller keeps it.
    connections_.push_back(pc.get());
    configurations_.push_back(configuration);
    return pc;
}

QCoro::Task<std::vector<peer::MediaDeviceInfo>> FakePeerFactory::enumerateDevices()
{
    co_return std::vector<peer::MediaDeviceInfo>(devices);
}

QCoro::Task<std::shared_ptr<peer::MediaStream>> FakePeerFactory::getUserMedia(peer::MediaConstraints constraints)
{
    // Logged before the failure checks, so refused requests are seen too. With both kinds
    // requested and both failing, the camera error is the one thrown.
    requests.push_back(constraints);
    if (constraints.video && cameraFails)
        throw peer::PeerError("camera unavailable");
    if (constraints.audio && microphoneFails)
        throw peer::PeerError("microphone unavailable");
    // One number names the stream and its tracks: the first request for both gives "stream-1" with
    // "audio-1" and "video-1". It is taken before the camera is awaited, so overlapping requests
    // keep distinct names.
    const QString n = QString::number(++streams_);
    std::shared_ptr<FakeTrack> video;
    if (constraints.video) {
        if (cameras) {
            std::unique_ptr<peer::CameraFeed> feed =
                co_await cameras->open(constraints.videoDeviceId.value_or(QString()), constraints.videoSize);
            video = std::make_shared<FakeTrack>(QStringLiteral("video-") + n, std::move(feed));
        } else {
            video = std::make_shared<FakeTrack>(QStringLiteral("video-") + n, peer::MediaKind::video);
        }
    }
    auto stream = std::make_shared<FakeStream>(QStringLiteral("stream-") + n);
    if (constraints.audio)
        stream->addTrack(std::make_shared<FakeTrack>(QStringLiteral("audio-") + n, peer::MediaKind::audio));
    // The camera is opened first, but its track joins after the audio track, so audio leads in a
    // stream with both.
    if (video)
        stream->addTrack(video);
    co_return stream;
}

QCoro::Task<std::shared_ptr<peer::MediaStream>> FakePeerFactory::getDisplayMedia(QString sourceId)
{
    displayRequests.push_back(sourceId);
    auto stream = std::make_shared<FakeStream>(QStringLiteral("screen-") + sourceId);
    // As the real capture: a source that is no longer listed gives no video.
    const auto& listed = capturer_.sources_;
    // An empty id skips the lookup and gets a video track. An unlisted id returns a stream without
    // tracks instead of throwing, so callers have to look for the track.
    if (!sourceId.isEmpty() &&
        std::none_of(listed.begin(), listed.end(), [&](const peer::DesktopSource& s) { return s.id == sourceId; }))
        co_return stream;
    stream->addTrack(std::make_shared<FakeTrack>(QStringLiteral("screen-") + sourceId, peer::MediaKind::video));
    co_return stream;
}

}  // namespace casoru::testing
