// One peer connection of the library behind our PeerConnection. The library
// calls its observers on its signalling thread; each call is handed over to
// the UI thread before it reaches our observer or an awaiting coroutine.

#include <QObject>
#include <QPointer>

#include <api/data_channel_interface.h>
#include <api/dtmf_sender_interface.h>
#include <api/jsep.h>
#include <api/rtp_sender_interface.h>
#include <api/rtp_transceiver_interface.h>
#include <api/sctp_transport_interface.h>
#include <api/stats/rtc_stats_collector_callback.h>
#include <api/stats/rtc_stats_report.h>
#include <rtc_base/thread.h>

#include <functional>
#include <map>

#include "app/services/webrtc/tgowt_internal.h"

namespace casoru::peer::tgowt {

namespace tgowt_peer_connection {

using Native = webrtc::PeerConnectionInterface;

// The toOurs overloads are chosen by the library's enum type. They have no default branch, which
// lets the compiler point out an enumerator without a case; the return after the switch covers
// values outside the enum.
SignalingState toOurs(Native::SignalingState state)
{
    switch (state) {
    case Native::kStable: return SignalingState::stable;
    case Native::kHaveLocalOffer: return SignalingState::haveLocalOffer;
    case Native::kHaveLocalPrAnswer: return SignalingState::haveLocalPranswer;
    case Native::kHaveRemoteOffer: return SignalingState::haveRemoteOffer;
    case Native::kHaveRemotePrAnswer: return SignalingState::haveRemotePranswer;
    case Native::kClosed: return SignalingState::closed;
    }
    return SignalingState::closed;
}

IceConnectionState toOurs(Native::IceConnectionState state)
{
    switch (state) {
    case Native::kIceConnectionNew: return IceConnectionState::newState;
    case Native::kIceConnectionChecking: return IceConnectionState::checking;
    case Native::kIceConnectionConnected: return IceConnectionState::connected;
    case Native::kIceConnectionCompleted: return IceConnectionState::completed;
    case Native::kIceConnectionFailed: return IceConnectionState::failed;
    case Native::kIceConnectionDisconnected: return IceConnectionState::disconnected;
    // kIceConnectionMax marks the end of the enum and is not a state a connection takes; it is
    // listed to complete the switch.
    case Native::kIceConnectionClosed:
    case Native::kIceConnectionMax: return IceConnectionState::closed;
    }
    return IceConnectionState::closed;
}

PeerConnectionState toOurs(Native::PeerConnectionState state)
{
    switch (state) {
    case Native::PeerConnectionState::kNew: return PeerConnectionState::newState;
    case Native::PeerConnectionState::kConnecting: return PeerConnectionState::connecting;
    case Native::PeerConnectionState::kConnected: return PeerConnectionState::connected;
    case Native::PeerConnectionState::kDisconnected: return PeerConnectionState::disconnected;
    case Native::PeerConnectionState::kFailed: return PeerConnectionState::failed;
    case Native::PeerConnectionState::kClosed: return PeerConnectionState::closed;
    }
    return PeerConnectionState::closed;
}

// Matches the exact lower-case words. For other text the callers differ:
// Transceiver::setDirection() logs it and changes nothing, while addTransceiver() falls back to
// sendrecv.
std::optional<webrtc::RtpTransceiverDirection> directionFrom(const QString& text)
{
    using D = webrtc::RtpTransceiverDirection;
    if (text == QLatin1String("sendrecv"))
        return D::kSendRecv;
    if (text == QLatin1String("sendonly"))
        return D::kSendOnly;
    if (text == QLatin1String("recvonly"))
        return D::kRecvOnly;
    if (text == QLatin1String("inactive"))
        return D::kInactive;
    if (text == QLatin1String("stopped"))
        return D::kStopped;
    return std::nullopt;
}

// The inverse of directionFrom(): each of its five words comes back unchanged.
QString directionText(webrtc::RtpTransceiverDirection direction)
{
    using D = webrtc::RtpTransceiverDirection;
    switch (direction) {
    case D::kSendRecv: return QStringLiteral("sendrecv");
    case D::kSendOnly: return QStringLiteral("sendonly");
    case D::kRecvOnly: return QStringLiteral("recvonly");
    case D::kInactive: return QStringLiteral("inactive");
    case D::kStopped: return QStringLiteral("stopped");
    }
    return QStringLiteral("inactive");
}

// Turns the description into plain text, so the result no longer depends on the library's object.
// Call it while that object cannot change: in the observer that owns it, or on the signalling
// thread as describe() does.
SessionDescription toOurs(const webrtc::SessionDescriptionInterface& description)
{
    std::string sdp;
    description.ToString(&sdp);
    return {fromStd(sdp), QString::fromUtf8(webrtc::SdpTypeToString(description.GetType()))};
}

// Settles the wait of createOffer() or createAnswer(). It holds just the shared state, neither the
// connection nor the coroutine, so an answer that arrives after both are gone touches nothing
// freed.
class CreateObserver : public webrtc::CreateSessionDescriptionObserver {
public:
    using Result = Pending<SessionDescription>;
    explicit CreateObserver(std::shared_ptr<Result::State> state) : state_(std::move(state)) {}
    void OnSuccess(webrtc::SessionDescriptionInterface* raw) override
    {
        // The library passes ownership of the raw pointer to the observer. The text is copied out
        // before the unique_ptr frees it at the end of the call.
        std::unique_ptr<webrtc::SessionDescriptionInterface> description(raw);
        Result::resolve(state_, toOurs(*description));
    }
    void OnFailure(webrtc::RTCError error) override
    {
        const QString why = QString::fromUtf8(error.message());
        logLine(QStringLiteral("could not create a description: ") + why);
        Result::fail(state_, why);
    }

private:
    std::shared_ptr<Result::State> state_;
};

// Success has no value to hand over, so the wait is resolved with an empty Done; a refusal carries
// the library's message, which the awaiting caller gets as a PeerError.
class SetLocalObserver : public webrtc::SetLocalDescriptionObserverInterface {
public:
    explicit SetLocalObserver(std::shared_ptr<Pending<Done>::State> state) : state_(std::move(state)) {}
    void OnSetLocalDescriptionComplete(webrtc::RTCError error) override
    {
        if (error.ok())
            return Pending<Done>::resolve(state_, {});
        const QString why = QString::fromUtf8(error.message());
        logLine(QStringLiteral("local description refused: ") + why);
        Pending<Done>::fail(state_, why);
    }

private:
    std::shared_ptr<Pending<Done>::State> state_;
};

class SetRemoteObserver : public webrtc::SetRemoteDescriptionObserverInterface {
public:
    explicit SetRemoteObserver(std::shared_ptr<Pending<Done>::State> state) : state_(std::move(state)) {}
    void OnSetRemoteDescriptionComplete(webrtc::RTCError error) override
    {
        if (error.ok())
            return Pending<Done>::resolve(state_, {});
        const QString why = QString::fromUtf8(error.message());
        logLine(QStringLiteral("remote description refused: ") + why);
        Pending<Done>::fail(state_, why);
    }

private:
    std::shared_ptr<Pending<Done>::State> state_;
};

// The report is converted here, on the library's thread, so the UI thread just receives finished
// entries. This callback has no error path: a null report becomes an empty one.
class StatsObserver : public webrtc::RTCStatsCollectorCallback {
public:
    explicit StatsObserver(std::shared_ptr<Pending<StatsReport>::State> state) : state_(std::move(state)) {}
    void OnStatsDelivered(const rtc::scoped_refptr<const webrtc::RTCStatsReport>& report) override
    {
        Pending<StatsReport>::resolve(state_, report ? toStatsReport(*report) : StatsReport{});
    }

private:
    std::shared_ptr<Pending<StatsReport>::State> state_;
};

class Dtmf final : public DtmfSender {
public:
    Dtmf(rtc::scoped_refptr<webrtc::DtmfSenderInterface> dtmf, rtc::Thread* signaling)
        : dtmf_(std::move(dtmf)), signaling_(signaling)
    {}
    // The library gives no DTMF sender in some cases, so null is tested here, and insertDtmf()
    // goes through this test before it uses the pointer.
    bool canInsertDtmf() const override { return dtmf_ && dtmf_->CanInsertDtmf(); }
    bool insertDtmf(const QString& tones, int durationMs, int gapMs) override
    {
        if (tones.isEmpty() || !canInsertDtmf())
            return false;
        // One character outside this set refuses the whole string: "12#" is sent, while "12x"
        // sends nothing and returns false.
        static const QString allowed = QStringLiteral("0123456789ABCDabcd*#,");
        for (QChar c : tones)
            if (!allowed.contains(c))
                return false;
        // The library's insert replaces the tones not yet sent: keys pressed
        // faster than they play would drop all but the last. The tones still
        // waiting go first, read and replaced on the thread that sends them
        // so that none starts in between and goes out twice.
        bool inserted = false;
        // With "12" still waiting and "3" pressed, the library is given "123". Capturing by
        // reference works because BlockingCall returns after the lambda has run.
        signaling_->BlockingCall(
            [&] { inserted = dtmf_->InsertDtmf(dtmf_->tones() + toStd(tones), durationMs, gapMs); });
        return inserted;
    }

private:
    rtc::scoped_refptr<webrtc::DtmfSenderInterface> dtmf_;
    // Borrowed from the library's connection, not owned.
    rtc::Thread* signaling_;
};

// Pairs the library's sender with our own track wrapper, so that track() gives back the very
// object the caller supplied. It is null for a sender that Connection::senderFor() wrapped by
// itself.
class Sender final : public RtpSender {
public:
    Sender(rtc::scoped_refptr<webrtc::RtpSenderInterface> sender, std::shared_ptr<MediaStreamTrack> track,
           rtc::Thread* signaling)
        : sender_(std::move(sender)), track_(std::move(track))
    {
        // DTMF exists for audio; dtmf() returns null on a video sender, which callers have to
        // expect.
        if (sender_->media_type() == cricket::MEDIA_TYPE_AUDIO)
            dtmf_ = std::make_unique<Dtmf>(sender_->GetDtmfSender(), signaling);
    }

    std::shared_ptr<MediaStreamTrack> track() const override { return track_; }

    // Null takes the track away and leaves the sender in place. The body never suspends, and QCoro
    // starts a task at the call, so the exchange is over when the call returns; a PeerError thrown
    // here reaches the caller when it awaits the task.
    QCoro::Task<> replaceTrack(std::shared_ptr<MediaStreamTrack> track) override
    {
        // Not a coroutine of its own until it has checked: the exchange is
        // synchronous in the library.
        webrtc::MediaStreamTrackInterface* native = nullptr;
        if (track) {
            // Another implementation's track has no native object to give the library, so it is
            // refused.
            auto* ours = dynamic_cast<Track*>(track.get());
            if (!ours)
                throw PeerError("the track does not belong to this stack");
            native = ours->native();
        }
        if (!sender_->SetTrack(native)) {
            logLine(QStringLiteral("the sender refused the track"));
            throw PeerError("the sender refused the track");
        }
        // Stored after the library has accepted it, so after a refusal track() still names the
        // track in use.
        track_ = std::move(track);
        co_return;
    }

    DtmfSender* dtmf() override { return dtmf_.get(); }

    webrtc::RtpSenderInterface* native() const { return sender_.get(); }

private:
    rtc::scoped_refptr<webrtc::RtpSenderInterface> sender_;
    std::shared_ptr<MediaStreamTrack> track_;
    std::unique_ptr<Dtmf> dtmf_;
};

// Shares its Sender with the connection's cache, so the sender reached through a transceiver is
// the same object that senders() returns.
class Transceiver final : public RtpTransceiver {
public:
    Transceiver(rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver, std::shared_ptr<Sender> sender)
        : transceiver_(std::move(transceiver)), sender_(std::move(sender))
    {}
    std::optional<QString> mid() const override
    {
        // Unset until negotiation has assigned an id, and reported as nullopt rather than as empty
        // text.
        const absl::optional<std::string> mid = transceiver_->mid();
        if (!mid)
            return std::nullopt;
        return fromStd(*mid);
    }
    MediaKind kind() const override
    {
        return transceiver_->media_type() == cricket::MEDIA_TYPE_VIDEO ? MediaKind::video : MediaKind::audio;
    }
    QString direction() const override
    {
        // Asked first, so that a stopped transceiver reports "stopped" whatever direction it was
        // last given.
        if (transceiver_->stopped())
            return QStringLiteral("stopped");
        return directionText(transceiver_->direction());
    }
    // Does not throw: an unknown word or a refusal by the library is logged, and the direction
    // stays as it was.
    void setDirection(const QString& direction) override
    {
        const auto native = directionFrom(direction);
        if (!native) {
            logLine(QStringLiteral("unknown transceiver direction ") + direction);
            return;
        }
        const webrtc::RTCError error = transceiver_->SetDirectionWithError(*native);
        if (!error.ok())
            logLine(QStringLiteral("transceiver direction refused: ") + QString::fromUtf8(error.message()));
    }
    std::shared_ptr<RtpSender> sender() const override { return sender_; }

    webrtc::RtpTransceiverInterface* native() const { return transceiver_.get(); }

private:
    rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver_;
    std::shared_ptr<Sender> sender_;
};

// Unlike the other overloads, a value outside the enum maps to the initial state here and not to
// closed.
IceGatheringState toOurs(Native::IceGatheringState state)
{
    switch (state) {
    case Native::kIceGatheringNew: return IceGatheringState::newState;
    case Native::kIceGatheringGathering: return IceGatheringState::gathering;
    case Native::kIceGatheringComplete: return IceGatheringState::complete;
    }
    return IceGatheringState::newState;
}

DataChannelState toOurs(webrtc::DataChannelInterface::DataState state)
{
    switch (state) {
    case webrtc::DataChannelInterface::kConnecting: return DataChannelState::connecting;
    case webrtc::DataChannelInterface::kOpen: return DataChannelState::open;
    case webrtc::DataChannelInterface::kClosing: return DataChannelState::closing;
    case webrtc::DataChannelInterface::kClosed: return DataChannelState::closed;
    }
    return DataChannelState::closed;
}

class Channel;

// Hears one channel on the signalling thread and hands each event to the
// channel on the UI thread. Unregistered (a blocking call on the signalling
// thread) before the channel goes, so it never outlives its context.
class ChannelObserver final : public webrtc::DataChannelObserver {
public:
    // The context is a QObject member of the channel itself. Qt discards calls queued to a
    // destroyed QObject, so the raw channel pointer in a queued closure is not used once the
    // channel is gone.
    ChannelObserver(QObject* context, Channel* channel, webrtc::DataChannelInterface* native)
        : context_(context), channel_(channel), native_(native)
    {}
    void OnStateChange() override;
    void OnMessage(const webrtc::DataBuffer& buffer) override;

private:
    QObject* context_;
    Channel* channel_;
    webrtc::DataChannelInterface* native_;
};

// Create and destroy it on the UI thread: events run on the thread its context_ lives in, and
// destruction there cannot overlap a delivery. observer_ is declared last because it is built from
// the address of context_ and from channel_.
class Channel final : public DataChannel {
public:
    // pc: the connection the channel belongs to, asked for the largest
    // message the far side takes.
    Channel(rtc::scoped_refptr<webrtc::DataChannelInterface> channel, rtc::scoped_refptr<Native> pc)
        : channel_(std::move(channel)), pc_(std::move(pc)), observer_(&context_, this, channel_.get())
    {
        // Messages that arrived before this (a channel the far side opened)
        // were kept by the library and are handed over now.
        channel_->RegisterObserver(&observer_);
    }
    ~Channel() override
    {
        // Unregistered before closing, so the state changes that Close() causes are no longer
        // reported to a channel being destroyed.
        channel_->UnregisterObserver();
        channel_->Close();
    }
    QString label() const override { return fromStd(channel_->label()); }
    QString protocol() const override { return fromStd(channel_->protocol()); }
    // Asks the library at the moment of the call, so it can be ahead of onStateChange, whose
    // events still wait in the UI queue.
    DataChannelState state() const override { return toOurs(channel_->state()); }

    // A DataBuffer built from a string is marked as text; sendBinary() passes true to mark its
    // buffer as binary. The far side gets this mark along with the bytes.
    void sendText(const QString& text) override { send(webrtc::DataBuffer(toStd(text))); }
    void sendBinary(const QByteArray& bytes) override
    {
        // CopyOnWriteBuffer copies the bytes, so the caller's array may change or go as soon as
        // this returns.
        send(webrtc::DataBuffer(rtc::CopyOnWriteBuffer(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                       static_cast<size_t>(bytes.size())),
                                true));
    }

    void close() override { channel_->Close(); }

    // Runs on the UI thread. An event that arrives while no callback is set is dropped, not kept
    // for later.
    void deliverState(DataChannelState state)
    {
        if (onStateChange)
            onStateChange(state);
    }
    void deliverMessage(const DataChannelMessage& message)
    {
        if (onMessage)
            onMessage(message);
    }

private:
    void send(const webrtc::DataBuffer& buffer)
    {
        // Each refusal below is a PeerError thrown to the caller at once; nothing is queued here
        // for a later attempt.
        if (channel_->state() != webrtc::DataChannelInterface::kOpen)
            throw PeerError("the data channel is not open");
        // The library closes a channel whose message the far side would not
        // take, or whose queue overflows: such a message is refused here and
        // the channel stays.
        const std::optional<double> limit = maxMessageSize();
        // The limit is inclusive: with 65536, a message of 65536 bytes goes out and one of 65537
        // is refused. An unknown limit skips this test.
        if (limit && static_cast<double>(buffer.size()) > *limit)
            throw PeerError("the message is larger than the far side takes");
        // Counts the bytes already waiting together with this message, so one that fills the queue
        // exactly still goes.
        if (channel_->buffered_amount() + buffer.size() > webrtc::DataChannelInterface::MaxSendQueueSize())
            throw PeerError("the data channel's send queue is full");
        if (!channel_->Send(buffer))
            throw PeerError("the data channel did not take the message");
    }

    // nullopt means that no limit is known: there is no connection, no SCTP transport yet, or no
    // size agreed on it.
    std::optional<double> maxMessageSize() const
    {
        if (!pc_)
            return std::nullopt;
        const rtc::scoped_refptr<webrtc::SctpTransportInterface> sctp = pc_->GetSctpTransport();
        if (!sctp)
            return std::nullopt;
        const absl::optional<double> size = sctp->Information().MaxMessageSize();
        if (!size)
            return std::nullopt;
        return *size;
    }

    QObject context_;
    rtc::scoped_refptr<webrtc::DataChannelInterface> channel_;
    // A reference of its own, which keeps the library's connection object alive for
    // maxMessageSize() even when the Connection that made this channel is gone.
    rtc::scoped_refptr<Native> pc_;
    ChannelObserver observer_;
};

void ChannelObserver::OnStateChange()
{
    // The state is read on the signalling thread and travels by value. Read later on the UI
    // thread, two quick changes could both be reported as the second one.
    onUiThreadFor(context_, [c = channel_, state = toOurs(native_->state())] { c->deliverState(state); });
}

void ChannelObserver::OnMessage(const webrtc::DataBuffer& buffer)
{
    // The bytes are copied before the call is queued, because the library's buffer is lent for the
    // length of this callback.
    DataChannelMessage message{
        QByteArray(reinterpret_cast<const char*>(buffer.data.cdata()), static_cast<qsizetype>(buffer.data.size())),
        buffer.binary};
    onUiThreadFor(context_, [c = channel_, message = std::move(message)] { c->deliverMessage(message); });
}

class Connection;

// Hears the library on its signalling thread and hands each event to the
// connection on the UI thread.
class NativeObserver final : public webrtc::PeerConnectionObserver {
public:
    // Stores the pointers and uses neither here, because the Connection is still being constructed
    // at this point.
    explicit NativeObserver(QObject* context, Connection* connection) : context_(context), connection_(connection) {}
    void OnSignalingChange(Native::SignalingState state) override;
    void OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface> channel) override;
    void OnNegotiationNeededEvent(uint32_t eventId) override;
    void OnStandardizedIceConnectionChange(Native::IceConnectionState state) override;
    void OnConnectionChange(Native::PeerConnectionState state) override;
    void OnIceGatheringChange(Native::IceGatheringState state) override;
    void OnIceCandidate(const webrtc::IceCandidateInterface* candidate) override;
    void OnTrack(rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver) override;
    void OnRemoveTrack(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver) override;

private:
    // The context is a member of the Connection, so both end together. connection_ is dereferenced
    // solely inside closures queued to this context, which Qt drops when it is destroyed.
    QPointer<QObject> context_;
    Connection* connection_;
};

// Lives on the UI thread and wraps the library's connection. Call open() once before anything
// else, as makePeerConnection() does; most methods use pc_ without testing it. Senders,
// transceivers and remote tracks are cached, so asking twice gives the same objects.
class Connection final : public PeerConnection {
public:
    Connection() : observer_(&context_, this) {}

    bool open(webrtc::PeerConnectionFactoryInterface& factory,
              const webrtc::PeerConnectionInterface::RTCConfiguration& config)
    {
        // The library keeps a plain pointer to observer_, which therefore has to stay valid until
        // the native connection is closed.
        webrtc::PeerConnectionDependencies dependencies(&observer_);
        auto made = factory.CreatePeerConnectionOrError(config, std::move(dependencies));
        if (!made.ok()) {
            logLine(QStringLiteral("could not create a connection: ") + QString::fromUtf8(made.error().message()));
            return false;
        }
        pc_ = made.MoveValue();
        return true;
    }

    // The failures are posted to the event loop, not delivered from here, so the waiting
    // coroutines wake after this object is gone. That is why no method of this class touches a
    // member after its co_await.
    ~Connection() override
    {
        // Whoever still awaits an answer of this connection hears that it is
        // gone, whether or not the library would have answered.
        for (auto& [alive, fail] : openWaits_)
            if (!alive.expired())
                fail();
        listener_ = nullptr;
        // Channels may hold further references to the native connection, so letting go of pc_ need
        // not destroy it. Close() is what ends the library's use of observer_, which is freed with
        // this object.
        if (pc_ && !closed_)
            pc_->Close();
        // Callers may still hold these tracks; detaching stops frames from reaching sinks through
        // a connection that is gone.
        for (auto& [id, track] : remoteTracks_)
            track->attach(nullptr);
        transceivers_.clear();
        senders_.clear();
        pc_ = nullptr;
    }

    // The observer is borrowed: it has to live until it is replaced, or until the connection is
    // closed or destroyed. Null silences the events.
    void setObserver(PeerConnectionObserver* observer) override { listener_ = observer; }

    QCoro::Task<SessionDescription> createOffer(OfferOptions options) override
    {
        Native::RTCOfferAnswerOptions native;
        // False passes kUndefined and not 0: it states no wish and leaves the matter to the
        // transceivers, where 0 would ask not to receive.
        native.offer_to_receive_audio = options.offerToReceiveAudio ? 1 : Native::RTCOfferAnswerOptions::kUndefined;
        native.offer_to_receive_video = options.offerToReceiveVideo ? 1 : Native::RTCOfferAnswerOptions::kUndefined;
        native.ice_restart = options.iceRestart;
        Pending<SessionDescription> pending;
        if (closed_)
            throw PeerError("the connection is closed");
        // Registered before the request goes out, so the destructor can end this wait even if the
        // library never answers.
        holdOpen(pending);
        // The temporary reference lasts until the call returns; the library takes its own for as
        // long as the work runs.
        pc_->CreateOffer(rtc::make_ref_counted<CreateObserver>(pending.state()).get(), native);
        SessionDescription offer = co_await pending;
        co_return offer;
    }

    QCoro::Task<SessionDescription> createAnswer() override
    {
        Pending<SessionDescription> pending;
        if (closed_)
            throw PeerError("the connection is closed");
        holdOpen(pending);
        pc_->CreateAnswer(rtc::make_ref_counted<CreateObserver>(pending.state()).get(),
                          Native::RTCOfferAnswerOptions());
        SessionDescription answer = co_await pending;
        co_return answer;
    }

    // parse() throws for a closed connection, an unknown type or unreadable SDP, all before a wait
    // is registered. The parsed description then belongs to the library.
    QCoro::Task<> setLocalDescription(SessionDescription description) override
    {
        auto native = parse(description, QStringLiteral("local"));
        Pending<Done> pending;
        holdOpen(pending);
        pc_->SetLocalDescription(std::move(native), rtc::make_ref_counted<SetLocalObserver>(pending.state()));
        co_await pending;
    }

    // Runs the same steps as setLocalDescription(); the word "remote" serves the log and error
    // texts alone.
    QCoro::Task<> setRemoteDescription(SessionDescription description) override
    {
        auto native = parse(description, QStringLiteral("remote"));
        Pending<Done> pending;
        holdOpen(pending);
        pc_->SetRemoteDescription(std::move(native), rtc::make_ref_counted<SetRemoteObserver>(pending.state()));
        co_await pending;
    }

    std::optional<SessionDescription> localDescription() const override
    {
        // The getter is passed as a lambda so that the pointer is both fetched and read on the
        // signalling thread. Fetched here, it could be replaced before it is read.
        return describe([this] { return pc_->local_description(); });
    }

    std::optional<SessionDescription> remoteDescription() const override
    {
        return describe([this] { return pc_->remote_description(); });
    }

    // Fails in two stages: text that does not parse throws before anything is sent, and a
    // candidate the library rejects fails the wait. An absent sdpMid is passed as empty text and
    // an absent line index as 0.
    QCoro::Task<> addIceCandidate(IceCandidate candidate) override
    {
        if (closed_)
            throw PeerError("the connection is closed");
        webrtc::SdpParseError error;
        std::unique_ptr<webrtc::IceCandidateInterface> native(
            webrtc::CreateIceCandidate(toStd(candidate.sdpMid.value_or(QString())), candidate.sdpMLineIndex.value_or(0),
                                       toStd(candidate.candidate), &error));
        if (!native) {
            const QString why = QString::fromUtf8(error.description.c_str());
            logLine(QStringLiteral("candidate refused: ") + why);
            throw PeerError(("candidate refused: " + error.description).c_str());
        }
        Pending<Done> pending;
        auto state = pending.state();
        holdOpen(pending);
        // The callback captures the wait's state and not this object, so an answer after
        // destruction is harmless; finish() ignores it if the wait has already failed.
        pc_->AddIceCandidate(std::move(native), [state](webrtc::RTCError result) {
            if (result.ok())
                return Pending<Done>::resolve(state, {});
            const QString why = QString::fromUtf8(result.message());
            logLine(QStringLiteral("candidate refused: ") + why);
            Pending<Done>::fail(state, why);
        });
        co_await pending;
    }

    // Returns without sending anything: the library asks for a new negotiation, and the next offer
    // carries the fresh ICE credentials.
    void restartIce() override
    {
        if (!closed_)
            pc_->RestartIce();
    }

    std::shared_ptr<RtpSender> addTrack(std::shared_ptr<MediaStreamTrack> track,
                                        const std::vector<QString>& streamIds) override
    {
        // The cast also yields null for a null track, so this one test covers both cases.
        auto* ours = dynamic_cast<Track*>(track.get());
        if (!ours)
            throw PeerError("the track does not belong to this stack");
        if (closed_)
            throw PeerError("the connection is closed");
        std::vector<std::string> ids;
        for (const QString& id : streamIds)
            ids.push_back(toStd(id));
        auto added = pc_->AddTrack(rtc::scoped_refptr<webrtc::MediaStreamTrackInterface>(ours->native()), ids);
        if (!added.ok()) {
            const QString why = QString::fromUtf8(added.error().message());
            logLine(QStringLiteral("track refused: ") + why);
            throw PeerError(why.toStdString());
        }
        // Cached together with the caller's track. Otherwise senderFor() would later wrap the same
        // native sender with no track, and track() would return null.
        auto sender = std::make_shared<Sender>(added.MoveValue(), std::move(track), pc_->signaling_thread());
        senders_.push_back(sender);
        return sender;
    }

    void removeTrack(const std::shared_ptr<RtpSender>& sender) override
    {
        // Null, a sender of another implementation and a closed connection are ignored, and a
        // failure in the library is logged, so the caller gets no error from this method.
        auto* ours = dynamic_cast<Sender*>(sender.get());
        if (!ours || closed_)
            return;
        const webrtc::RTCError error =
            pc_->RemoveTrackOrError(rtc::scoped_refptr<webrtc::RtpSenderInterface>(ours->native()));
        if (!error.ok())
            logLine(QStringLiteral("could not remove a track: ") + QString::fromUtf8(error.message()));
    }

    std::shared_ptr<RtpTransceiver> addTransceiver(MediaKind kind, const QString& direction) override
    {
        if (closed_)
            throw PeerError("the connection is closed");
        webrtc::RtpTransceiverInit init;
        init.direction = directionFrom(direction).value_or(webrtc::RtpTransceiverDirection::kSendRecv);
        auto added =
            pc_->AddTransceiver(kind == MediaKind::video ? cricket::MEDIA_TYPE_VIDEO : cricket::MEDIA_TYPE_AUDIO, init);
        if (!added.ok()) {
            const QString why = QString::fromUtf8(added.error().message());
            logLine(QStringLiteral("transceiver refused: ") + why);
            throw PeerError(why.toStdString());
        }
        return wrap(added.MoveValue());
    }

    std::vector<std::shared_ptr<RtpSender>> senders() const override
    {
        std::vector<std::shared_ptr<RtpSender>> out;
        if (closed_)
            return out;
        // The library's list decides what is returned and in which order; senders_ just supplies
        // the wrappers. Senders that a remote description brought in are therefore included.
        for (const auto& native : pc_->GetSenders())
            out.push_back(senderFor(native));
        return out;
    }

    std::vector<std::shared_ptr<RtpTransceiver>> transceivers() const override
    {
        std::vector<std::shared_ptr<RtpTransceiver>> out;
        if (closed_)
            return out;
        for (const auto& native : pc_->GetTransceivers())
            out.push_back(wrap(native));
        return out;
    }

    std::shared_ptr<DataChannel> createDataChannel(const QString& label, DataChannelInit init) override
    {
        if (closed_)
            throw PeerError("the connection is closed");
        webrtc::DataChannelInit native;
        native.ordered = init.ordered;
        native.negotiated = init.negotiated;
        // -1 leaves the choice of the stream id to the library.
        native.id = init.id.value_or(-1);
        native.protocol = toStd(init.protocol);
        auto made = pc_->CreateDataChannelOrError(toStd(label), &native);
        if (!made.ok()) {
            const QString why = QString::fromUtf8(made.error().message());
            logLine(QStringLiteral("data channel refused: ") + why);
            throw PeerError(why.toStdString());
        }
        // The channel shares pc_ and is owned by the caller; this class keeps no list of channels.
        // Dropping the last reference closes the channel.
        return std::make_shared<Channel>(made.MoveValue(), pc_);
    }

    QCoro::Task<StatsReport> getStats() override
    {
        Pending<StatsReport> pending;
        if (closed_)
            throw PeerError("the connection is closed");
        holdOpen(pending);
        pc_->GetStats(rtc::make_ref_counted<StatsObserver>(pending.state()).get());
        StatsReport report = co_await pending;
        co_return report;
    }

    // close() leaves pc_ in place, so these three can still be asked afterwards.
    PeerConnectionState connectionState() const override { return toOurs(pc_->peer_connection_state()); }
    IceConnectionState iceConnectionState() const override { return toOurs(pc_->standardized_ice_connection_state()); }
    SignalingState signalingState() const override { return toOurs(pc_->signaling_state()); }

    // closed_ is set before the library closes, so listening() is already null for events that
    // Close() causes or that were queued earlier. The observer thus hears nothing of a close made
    // here. Further calls do nothing.
    void close() override
    {
        if (closed_)
            return;
        closed_ = true;
        listener_ = nullptr;
        pc_->Close();
    }

    // Events from the library, on the UI thread.
    void deliverSignaling(Native::SignalingState state)
    {
        if (auto* l = listening())
            l->onSignalingState(toOurs(state));
    }
    void deliverNegotiationNeeded(uint32_t eventId)
    {
        // The library may have settled the need while this call was queued; it then no longer
        // accepts the event id, and the observer is spared a pointless round.
        if (closed_ || !pc_->ShouldFireNegotiationNeededEvent(eventId))
            return;
        if (auto* l = listening())
            l->onRenegotiationNeeded();
    }
    void deliverIceConnection(Native::IceConnectionState state)
    {
        if (auto* l = listening())
            l->onIceConnectionState(toOurs(state));
    }
    void deliverIceGathering(Native::IceGatheringState state)
    {
        if (auto* l = listening())
            l->onIceGatheringState(toOurs(state));
    }
    void deliverConnection(Native::PeerConnectionState state)
    {
        if (auto* l = listening())
            l->onConnectionState(toOurs(state));
    }
    void deliverCandidate(const IceCandidate& candidate)
    {
        if (auto* l = listening())
            l->onIceCandidate(candidate);
    }
    void deliverTrack(rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> native, std::vector<std::string> streamIds)
    {
        if (closed_ || !native)
            return;
        // operator[] creates an empty slot for a new id and the reference fills it below. An id
        // seen before yields the Track made then, with any sink still attached.
        std::shared_ptr<Track>& track = remoteTracks_[native->id()];
        if (!track)
            track = std::make_shared<Track>(native);
        std::vector<std::shared_ptr<MediaStream>> streams;
        for (const std::string& id : streamIds) {
            std::shared_ptr<Stream>& stream = remoteStreams_[id];
            if (!stream)
                stream = std::make_shared<Stream>(fromStd(id));
            // A track announced twice for the same stream is added once, since Stream::addTrack()
            // ignores duplicates. With ids "a" and "b", the track joins both streams and the
            // observer gets both.
            stream->addTrack(track);
            streams.push_back(stream);
        }
        if (auto* l = listening())
            l->onTrack(track, std::move(streams));
    }
    void deliverDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface> native)
    {
        if (closed_ || !native)
            return;
        // If nobody is listening, this is the last reference: the channel is destroyed on return,
        // and its destructor closes the native one.
        auto channel = std::make_shared<Channel>(std::move(native), pc_);
        if (auto* l = listening())
            l->onDataChannel(std::move(channel));
    }
    // Takes the track out of each stream that lists it and tells the observer nothing. The Track
    // stays in remoteTracks_, and an unknown id is ignored.
    void deliverRemoved(const std::string& trackId)
    {
        auto found = remoteTracks_.find(trackId);
        if (found == remoteTracks_.end())
            return;
        for (auto& [id, stream] : remoteStreams_)
            stream->removeTrack(found->second);
    }

private:
    // Records a wait so that the destructor can fail it. The references are weak, so the list
    // keeps no finished wait alive. The weak_ptr<void> lets waits of different T share one list,
    // while the closure remembers T for failIfOpen().
    template <typename T>
    void holdOpen(const Pending<T>& pending)
    {
        // Sweeps out finished waits at each new one, so the list does not grow with the number of
        // calls: after three completed getStats() calls, the fourth removes their entries and adds
        // its own.
        std::erase_if(openWaits_, [](const auto& wait) { return wait.first.expired(); });
        std::weak_ptr<typename Pending<T>::State> weak = pending.state();
        openWaits_.emplace_back(weak,
                                [weak] { Pending<T>::failIfOpen(weak, QStringLiteral("the connection is gone")); });
    }

    // The deliver methods reach the observer through this, so none of them calls it after close()
    // or while none is set.
    PeerConnectionObserver* listening() const { return closed_ ? nullptr : listener_; }

    std::unique_ptr<webrtc::SessionDescriptionInterface> parse(const SessionDescription& description,
                                                               const QString& side)
    {
        if (closed_)
            throw PeerError("the connection is closed");
        const absl::optional<webrtc::SdpType> type = webrtc::SdpTypeFromString(toStd(description.type));
        if (!type) {
            logLine(side + QStringLiteral(" description refused: unknown type ") + description.type);
            throw PeerError("unknown description type: " + toStd(description.type));
        }
        webrtc::SdpParseError error;
        auto native = webrtc::CreateSessionDescription(*type, toStd(description.sdp), &error);
        if (!native) {
            // The offending SDP line is appended in brackets when the parser names one.
            const std::string why = error.description + (error.line.empty() ? "" : " (" + error.line + ")");
            logLine(side + QStringLiteral(" description refused: ") + fromStd(why));
            throw PeerError(side.toStdString() + " description refused: " + why);
        }
        return native;
    }

    // Returns nullopt before open() or while no description is set. The UI thread waits here for
    // the signalling thread, so the observers must keep queueing their events; one that waited for
    // the UI thread could lock both up.
    template <typename Get>
    std::optional<SessionDescription> describe(Get get) const
    {
        if (!pc_)
            return std::nullopt;
        std::optional<SessionDescription> out;
        // The description belongs to the signalling thread: read it there.
        pc_->signaling_thread()->BlockingCall([&] {
            if (const webrtc::SessionDescriptionInterface* native = get())
                out = toOurs(*native);
        });
        return out;
    }

    // Finds the wrapper by the native object's address. The cached wrapper holds a reference to
    // it, so that address cannot pass to another sender in the meantime. It is const for senders()
    // yet fills the cache, which is why the vectors are mutable.
    std::shared_ptr<Sender> senderFor(const rtc::scoped_refptr<webrtc::RtpSenderInterface>& native) const
    {
        for (const auto& sender : senders_)
            if (sender->native() == native.get())
                return sender;
        auto sender = std::make_shared<Sender>(native, nullptr, pc_->signaling_thread());
        senders_.push_back(sender);
        return sender;
    }

    std::shared_ptr<Transceiver> wrap(const rtc::scoped_refptr<webrtc::RtpTransceiverInterface>& native) const
    {
        for (const auto& transceiver : transceivers_)
            if (transceiver->native() == native.get())
                return transceiver;
        // The sender is wrapped through the same cache, so a transceiver made for an addTrack()
        // call gets the Sender that already knows its track.
        auto transceiver = std::make_shared<Transceiver>(native, senderFor(native->sender()));
        transceivers_.push_back(transceiver);
        return transceiver;
    }

    // Receives the queued events, so the Connection has to be created on the UI thread. It is
    // declared before observer_, whose constructor makes a QPointer to it and needs it fully
    // built.
    QObject context_;
    NativeObserver observer_;
    rtc::scoped_refptr<Native> pc_;
    PeerConnectionObserver* listener_ = nullptr;
    bool closed_ = false;
    mutable std::vector<std::shared_ptr<Sender>> senders_;
    mutable std::vector<std::shared_ptr<Transceiver>> transceivers_;
    // Keyed by the library's track id; the streams below are keyed by stream id. Entries stay
    // until the connection is destroyed.
    std::map<std::string, std::shared_ptr<Track>> remoteTracks_;
    std::map<std::string, std::shared_ptr<Stream>> remoteStreams_;
    std::vector<std::pair<std::weak_ptr<void>, std::function<void()>>> openWaits_;
};

void NativeObserver::OnSignalingChange(Native::SignalingState state)
{
    // This and the handlers below run on the signalling thread, so they copy what they need into
    // the closure and leave the Connection's state alone until it runs on the UI thread.
    onUiThreadFor(context_, [c = connection_, state] { c->deliverSignaling(state); });
}

void NativeObserver::OnNegotiationNeededEvent(uint32_t eventId)
{
    onUiThreadFor(context_, [c = connection_, eventId] { c->deliverNegotiationNeeded(eventId); });
}

void NativeObserver::OnStandardizedIceConnectionChange(Native::IceConnectionState state)
{
    onUiThreadFor(context_, [c = connection_, state] { c->deliverIceConnection(state); });
}

void NativeObserver::OnIceGatheringChange(Native::IceGatheringState state)
{
    onUiThreadFor(context_, [c = connection_, state] { c->deliverIceGathering(state); });
}

void NativeObserver::OnConnectionChange(Native::PeerConnectionState state)
{
    onUiThreadFor(context_, [c = connection_, state] { c->deliverConnection(state); });
}

void NativeObserver::OnIceCandidate(const webrtc::IceCandidateInterface* native)
{
    if (!native)
        return;
    std::string text;
    // A candidate that cannot be written as text is dropped. The fields are copied because the
    // candidate is lent for this callback alone.
    if (!native->ToString(&text))
        return;
    IceCandidate candidate{fromStd(text), fromStd(native->sdp_mid()), native->sdp_mline_index()};
    onUiThreadFor(context_, [c = connection_, candidate] { c->deliverCandidate(candidate); });
}

void NativeObserver::OnTrack(rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver)
{
    // Track and stream ids are read now, as they stand at this event. The captured reference keeps
    // the native track alive until the UI thread takes it over.
    rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver = transceiver->receiver();
    rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> track = receiver->track();
    std::vector<std::string> streamIds = receiver->stream_ids();
    onUiThreadFor(context_, [c = connection_, track, streamIds] { c->deliverTrack(track, streamIds); });
}

void NativeObserver::OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface> channel)
{
    // Wrapped on the UI thread, where its context must live to hear it.
    onUiThreadFor(context_, [c = connection_, channel] { c->deliverDataChannel(channel); });
}

void NativeObserver::OnRemoveTrack(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver)
{
    rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> track = receiver->track();
    if (!track)
        return;
    // The id is enough, since deliverRemoved() looks up the wrapper by it.
    onUiThreadFor(context_, [c = connection_, id = track->id()] { c->deliverRemoved(id); });
}

}  // namespace tgowt_peer_connection

// Throws instead of returning null. The factory is used during this call and no reference to it is
// kept here.
std::unique_ptr<PeerConnection> makePeerConnection(webrtc::PeerConnectionFactoryInterface& factory,
                                                   const Configuration& configuration)
{
    using Native = tgowt_peer_connection::Native;
    Native::RTCConfiguration config;
    config.sdp_semantics = webrtc::SdpSemantics::kUnifiedPlan;
    // The exact text "relay" restricts the connection to relayed candidates; any other value
    // allows all kinds.
    config.type = configuration.iceTransportPolicy == QLatin1String("relay") ? Native::kRelay : Native::kAll;
    // The URLs of one server stay together in one entry and share its credentials: a server with
    // two URLs gives one native entry with two. An absent username or credential becomes empty
    // text.
    for (const IceServer& server : configuration.iceServers) {
        Native::IceServer native;
        for (const QString& url : server.urls)
            native.urls.push_back(toStd(url));
        native.username = toStd(server.username.value_or(QString()));
        native.password = toStd(server.credential.value_or(QString()));
        config.servers.push_back(std::move(native));
    }
    auto connection = std::make_unique<tgowt_peer_connection::Connection>();
    // On failure the unique_ptr destroys the unopened Connection, whose destructor allows for pc_
    // being null.
    if (!connection->open(factory, config))
        throw PeerError("the connection could not be created");
    return connection;
}

}  // namespace casoru::peer::tgowt
