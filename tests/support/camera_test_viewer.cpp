/*
 * Plays the viewer in a camera stream negotiation, driven by hub events. watch() sends the
 * request, an acceptance starts offer(), the host's answer goes through applyAnswer(), and video
 * frames then reach the sink, where they are counted. ICE candidates of either side can turn up
 * too early, so they wait in two lists until offerSent_ or answered_ lets them through.
 * closePeer() ends a negotiation and resets those flags and lists, while the hub connection and
 * the recorded results stay. Coroutines and hub callbacks hold the viewer through a QPointer,
 * since it may be deleted while they are pending.
 */
#include "tests/support/camera_test_viewer.h"

#include <QPointer>

#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/services/cameras/camera_signalr_service.h"
#include "app/shared/services/signalr_hub_client.h"
#include "app/shared/utils/coro_fallback.h"
#include "app/shared/utils/json_read.h"

namespace casoru::testing {

namespace {

using ViewerJson = nlohmann::ordered_json;

// Absent optional fields are written as null, so the three keys are present in the result whatever
// the candidate holds.
ViewerJson viewerCandidateJson(const peer::IceCandidate& c)
{
    ViewerJson j{{"candidate", c.candidate.toStdString()}};
    j["sdpMid"] = c.sdpMid ? ViewerJson(c.sdpMid->toStdString()) : ViewerJson(nullptr);
    j["sdpMLineIndex"] = c.sdpMLineIndex ? ViewerJson(*c.sdpMLineIndex) : ViewerJson(nullptr);
    return j;
}

// Invokes method and waits for the hub's completion (the hub routes
// invocations; sends it only records).
QCoro::Task<> viewerInvoke(SignalRHubClient* hub, QString method, ViewerJson arguments)
{
    QPointer<SignalRHubClient> h(hub);
    if (!h)
        co_return;
    auto call = h->invoke(std::move(method), std::move(arguments));
    co_await call;
}

}  // namespace

// Holds the viewer by plain reference, so it must be detached from the peer connection before the
// viewer goes; closePeer() does that.
class CameraTestViewer::Observer final : public peer::PeerConnectionObserver {
public:
    explicit Observer(CameraTestViewer& viewer) : viewer_(viewer) {}
    void onTrack(std::shared_ptr<peer::MediaStreamTrack> track,
                 std::vector<std::shared_ptr<peer::MediaStream>>) override
    {
        if (!track || track->kind() != peer::MediaKind::video || !track->videoSink())
            return;
        // The viewer shares ownership of the track so that closePeer() can still reach its sink
        // and detach from it.
        viewer_.remoteTrack_ = track;
        track->videoSink()->attach(&viewer_.sink_);
        viewer_.log(QStringLiteral("track"));
    }
    void onIceCandidate(const peer::IceCandidate& candidate) override { viewer_.sendCandidate(candidate); }
    void onConnectionState(peer::PeerConnectionState state) override
    {
        if (state == peer::PeerConnectionState::connected)
            viewer_.log(QStringLiteral("connected"));
    }
    void onIceConnectionState(peer::IceConnectionState) override {}
    void onSignalingState(peer::SignalingState) override {}
    void onRenegotiationNeeded() override {}

private:
    CameraTestViewer& viewer_;
};

CameraTestViewer::CameraTestViewer(Options options, QObject* parent) : QObject(parent), options_(std::move(options))
{
    SignalRHubClient::Options o;
    o.url = options_.hubUrl;
    const QString token = options_.token;
    // An empty token leaves the provider unset instead of supplying an empty string.
    if (!token.isEmpty())
        o.accessToken = [token]() -> QCoro::Task<QString> { co_return token; };
    o.tls = options_.tls;
    hub_ = std::make_unique<SignalRHubClient>(std::move(o));
    QPointer<CameraTestViewer> self(this);
    hub_->on(QStringLiteral("ReceiveCameraStreamResponse"), [self](const Json& args) {
        if (self)
            CameraSignalRService::readStreamResponse(
                args, [&](const QString& s, bool a, const Json& p) { self->onResponse(s, a, p); });
    });
    hub_->on(QStringLiteral("ReceiveCameraAnswer"), [self](const Json& args) {
        if (self)
            CameraSignalRService::readAnswer(args, [&](const QString& s, const Json& p) { self->onAnswer(s, p); });
    });
    hub_->on(QStringLiteral("ReceiveCameraIceCandidate"), [self](const Json& args) {
        if (self)
            CameraSignalRService::readCameraEvent(QStringLiteral("ReceiveCameraIceCandidate"), args,
                                                  [&](const QString&, const Json& p) { self->onCandidate(p); });
    });
    hub_->on(QStringLiteral("ReceiveCameraStreamEnd"), [self](const Json& args) {
        if (self)
            CameraSignalRService::readCameraEvent(QStringLiteral("ReceiveCameraStreamEnd"), args,
                                                  [&](const QString&, const Json& p) { self->onStreamEnd(p); });
    });
    // The qualified name is needed: this class's own connect() hides QObject::connect.
    QObject::connect(&sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        if (!frame.isValid())
            return;
        // frames_ is not reset between streams, so the time and the "frame" step belong to the
        // first frame of the viewer's whole life. Without a prior watch() the clock is invalid and
        // the time is 0, not -1.
        if (frames_ == 0) {
            firstFrameMs_ = sinceWatch_.isValid() ? sinceWatch_.elapsed() : 0;
            log(QStringLiteral("frame"));
        }
        ++frames_;
        lastFrame_ = frame;
    });
}

// Must run before the members are destroyed: sink_ is declared after remoteTrack_ and pc_, so it
// would go first and leave the track attached to a dead sink.
CameraTestViewer::~CameraTestViewer()
{
    closePeer();
}

void CameraTestViewer::log(const QString& step)
{
    steps_ << step;
    debugPrint(QStringLiteral("[CameraTestViewer] ") + step);
}

QCoro::Task<> CameraTestViewer::connect()
{
    auto start = hub_->start();
    co_await start;
}

bool CameraTestViewer::connected() const
{
    return hub_ && hub_->isConnected();
}

void CameraTestViewer::watch(const QString& cameraId)
{
    cameraId_ = cameraId;
    // Started before the request goes out, so firstFrameMs() includes the host's decision and the
    // whole negotiation.
    sinceWatch_.start();
    log(QStringLiteral("request"));
    spawnGuarded(ignoreFailure(viewerInvoke(hub_.get(), QStringLiteral("RequestCameraStream"),
                                            Json::array({cameraId.toStdString(), Json::object()}))),
                 QStringLiteral("viewer.request"));
}

void CameraTestViewer::onResponse(const QString& sender, bool accepted, const Json& payload)
{
    // A response without a cameraId is taken as meant for this viewer; only one naming another
    // camera is dropped. The contains() check must come first, as operator[] on a const object
    // requires the key to exist.
    if (payload.contains("cameraId") && payload["cameraId"] != cameraId_.toStdString())
        return;
    hostId_ = sender;
    if (!accepted) {
        refusal_ = jsonread::strOr(payload, {"reason"});
        log(QStringLiteral("refused: ") + *refusal_);
        closePeer();
        return;
    }
    accepted_ = true;
    acceptance_ = payload;
    log(QStringLiteral("accepted"));
    spawnGuarded(offer(), QStringLiteral("viewer.offer"));
}

QCoro::Task<> CameraTestViewer::offer()
{
    QPointer<CameraTestViewer> self(this);
    if (!options_.peers)
        throw peer::PeerError("the viewer has no peer stack");
    // A repeated acceptance starts over: the old connection goes, and the flags and held
    // candidates with it.
    closePeer();
    pc_ = options_.peers->createPeerConnection({});
    observer_ = std::make_unique<Observer>(*this);
    pc_->setObserver(observer_.get());
    // The viewer has no track of its own, so this transceiver is what puts a video section into
    // the offer.
    pc_->addTransceiver(peer::MediaKind::video, QStringLiteral("recvonly"));
    peer::PeerConnection* pc = pc_.get();
    auto making = pc->createOffer({});
    const peer::SessionDescription description = co_await making;
    // While the coroutine was suspended, end(), a refusal or a newer offer may have closed or
    // replaced the connection. self is tested first because pc_ is a member of the viewer.
    if (!self || pc_.get() != pc)
        co_return;
    // Setting the local description starts ICE gathering, so candidates can arrive before the
    // offer has been sent; sendCandidate() holds them.
    auto setting = pc->setLocalDescription(description);
    co_await setting;
    if (!self || pc_.get() != pc)
        co_return;
    auto send = viewerInvoke(
        hub_.get(), QStringLiteral("SendCameraOffer"),
        Json::array({cameraId_.toStdString(),
                     {{"sdp", {{"sdp", description.sdp.toStdString()}, {"type", description.type.toStdString()}}}}}));
    co_await send;
    if (!self)
        co_return;
    // Set before the loop, otherwise sendCandidate() would put the held candidates straight back
    // into ownHeld_.
    offerSent_ = true;
    log(QStringLiteral("offer"));
    const std::vector<peer::IceCandidate> held = std::exchange(ownHeld_, {});
    for (const peer::IceCandidate& c : held)
        sendCandidate(c);
}

void CameraTestViewer::sendCandidate(const peer::IceCandidate& candidate)
{
    if (!offerSent_) {
        ownHeld_.push_back(candidate);
        return;
    }
    // The double braces make an object, {"candidate": {...}}; a single pair would give a
    // two-element array.
    spawnGuarded(ignoreFailure(viewerInvoke(
                     hub_.get(), QStringLiteral("SendCameraIceCandidate"),
                     Json::array({cameraId_.toStdString(), {{"candidate", viewerCandidateJson(candidate)}}}))),
                 QStringLiteral("viewer.candidate"));
}

void CameraTestViewer::onAnswer(const QString&, const Json& payload)
{
    // The hub may deliver answers for another camera to the same user's connections, so the id
    // must match.
    if (!pc_ || jsonread::strOr(payload, {"cameraId"}) != cameraId_)
        return;
    const Json* sdp = jsonread::object(payload, {"sdp"});
    if (!sdp)
        return;
    const peer::SessionDescription answer{jsonread::strOr(*sdp, {"sdp"}), jsonread::strOr(*sdp, {"type"})};
    spawnGuarded(applyAnswer(answer), QStringLiteral("viewer.answer"));
}

QCoro::Task<> CameraTestViewer::applyAnswer(peer::SessionDescription answer)
{
    QPointer<CameraTestViewer> self(this);
    peer::PeerConnection* pc = pc_.get();
    auto applying = pc->setRemoteDescription(answer);
    co_await applying;
    if (!self || pc_.get() != pc)
        co_return;
    // Set before the held candidates are added: one arriving during the awaits below then goes
    // directly to the connection instead of into hostHeld_, which has already been emptied.
    answered_ = true;
    log(QStringLiteral("answer"));
    const std::vector<peer::IceCandidate> held = std::exchange(hostHeld_, {});
    for (const peer::IceCandidate& c : held) {
        auto adding = ignoreFailure(pc->addIceCandidate(c));
        co_await adding;
        if (!self || pc_.get() != pc)
            co_return;
    }
}

void CameraTestViewer::onCandidate(const Json& payload)
{
    const Json* c = jsonread::object(payload, {"candidate"});
    if (!c || !pc_)
        return;
    peer::IceCandidate candidate;
    candidate.candidate = jsonread::strOr(*c, {"candidate"});
    candidate.sdpMid = jsonread::str(*c, {"sdpMid"});
    if (const std::optional<qint64> index = jsonread::integer(*c, {"sdpMLineIndex"}))
        candidate.sdpMLineIndex = int(*index);
    // A peer connection cannot take remote candidates before its remote description is set.
    if (!answered_) {
        hostHeld_.push_back(candidate);
        return;
    }
    spawnGuarded(ignoreFailure(pc_->addIceCandidate(candidate)), QStringLiteral("viewer.hostCandidate"));
}

void CameraTestViewer::onStreamEnd(const Json& payload)
{
    if (jsonread::strOr(payload, {"cameraId"}) != cameraId_)
        return;
    endedByHost_ = true;
    log(QStringLiteral("ended"));
    closePeer();
}

// Does nothing before the first watch(). The connection closes without waiting for the hub to
// complete the message, and cameraId_ is kept, so a second call sends the end again.
void CameraTestViewer::end()
{
    if (cameraId_.isEmpty())
        return;
    spawnGuarded(ignoreFailure(viewerInvoke(hub_.get(), QStringLiteral("SendCameraStreamEnd"),
                                            Json::array({cameraId_.toStdString(), Json::object()}))),
                 QStringLiteral("viewer.end"));
    closePeer();
}

// Can be called with no connection open. answered() reads false afterwards, even after a completed
// stream; accepted(), frames() and steps() keep their values.
void CameraTestViewer::closePeer()
{
    if (remoteTrack_ && remoteTrack_->videoSink())
        remoteTrack_->videoSink()->attach(nullptr);
    remoteTrack_.reset();
    if (pc_) {
        // Detached before close(), so that closing reports nothing to the observer, which is
        // destroyed only after the connection has let go of it.
        pc_->setObserver(nullptr);
        pc_->close();
        pc_.reset();
    }
    observer_.reset();
    offerSent_ = false;
    answered_ = false;
    ownHeld_.clear();
    hostHeld_.clear();
}

}  // namespace casoru::testing
