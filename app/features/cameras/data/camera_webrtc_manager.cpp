#include "app/features/cameras/data/camera_webrtc_manager.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <functional>
#include <stdexcept>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/services/calls/call_api.h"
#include "app/services/cameras/camera_signalr_service.h"
#include "app/services/webrtc/peer_connection.h"
#include "app/shared/utils/completion.h"
#include "app/shared/utils/coro_fallback.h"
#include "app/shared/utils/json_read.h"

namespace casoru {

namespace {

using CameraRtcJson = nlohmann::ordered_json;

// What every viewing session of the process shares: the viewer's hub
// client and its connected mark, the ICE servers, and the live sessions
// that the hub's messages are handed to.
struct CameraRtcShared {
    std::unique_ptr<CameraSignalRService> hub;
    bool connected = false;
    // Set while a connect runs: later sessions wait for it instead of
    // replacing its connection.
    std::shared_ptr<Completion> connecting;
    QString connectFailure;
    std::vector<CameraRtcJson> iceServers;
    bool iceLoaded = false;
    std::shared_ptr<Completion> iceLoading;
    QString iceFailure;
    std::vector<QPointer<CameraWebRTCManager>> sessions;
};

CameraRtcShared& cameraRtcShared()
{
    return ServiceRegistry::current().state<CameraRtcShared>();
}

CameraRtcShared* cameraRtcSharedOrNull()
{
    ServiceRegistry* registry = ServiceRegistry::currentOrNull();
    return registry ? &registry->state<CameraRtcShared>() : nullptr;
}

QString cameraRtcText(const std::exception_ptr& error)
{
    return describeException(error);
}

void cameraRtcLog(const QString& line)
{
    debugPrint(QStringLiteral("[Cameras] ") + line);
}

// The payload's "cameraId" as text, or none when it has none.
std::optional<QString> cameraRtcPayloadCamera(const CameraRtcJson& payload)
{
    if (!payload.is_object() || !payload.contains("cameraId"))
        return std::nullopt;
    return jsonread::strOr(payload, {"cameraId"});
}

}  // namespace

QString cameraStreamStateName(CameraStreamState state)
{
    switch (state) {
    case CameraStreamState::idle: return QStringLiteral("CameraStreamState.idle");
    case CameraStreamState::connecting: return QStringLiteral("CameraStreamState.connecting");
    case CameraStreamState::streaming: return QStringLiteral("CameraStreamState.streaming");
    case CameraStreamState::error: return QStringLiteral("CameraStreamState.error");
    }
    return QStringLiteral("CameraStreamState.idle");
}

// Hands each hub message to every live session; each one decides by camera
// id and sender whether the message is its own.
struct CameraRtcDispatch {
    template <typename Fn>
    static void toSessions(Fn fn)
    {
        CameraRtcShared* shared = cameraRtcSharedOrNull();
        if (!shared)
            return;
        std::erase_if(shared->sessions, [](const QPointer<CameraWebRTCManager>& s) { return s.isNull(); });
        const std::vector<QPointer<CameraWebRTCManager>> sessions = shared->sessions;
        for (const QPointer<CameraWebRTCManager>& session : sessions) {
            if (session && !session->disposed_)
                fn(*session);
        }
    }

    static CameraSignalRService::ViewerHandlers handlers()
    {
        CameraSignalRService::ViewerHandlers h;
        h.onAnswer = [](const QString& sender, const CameraRtcJson& payload) {
            toSessions([&](CameraWebRTCManager& s) { s.onAnswer(sender, payload); });
        };
        h.onConnectionState = [](bool connected) {
            if (CameraRtcShared* shared = cameraRtcSharedOrNull())
                shared->connected = connected;
            toSessions([&](CameraWebRTCManager& s) { s.onHubConnection(connected); });
        };
        h.onIceCandidate = [](const QString& sender, const CameraRtcJson& payload) {
            toSessions([&](CameraWebRTCManager& s) { s.onRemoteCandidate(sender, payload); });
        };
        h.onStreamEnd = [](const QString& sender, const CameraRtcJson& payload) {
            toSessions([&](CameraWebRTCManager& s) { s.onStreamEnd(sender, payload); });
        };
        h.onStreamResponse = [](const QString& sender, bool accepted, const CameraRtcJson& payload) {
            toSessions([&](CameraWebRTCManager& s) { s.onStreamResponse(sender, accepted, payload); });
        };
        return h;
    }
};

// The peer connection's events, on the UI thread.
class CameraWebRTCManager::Observer final : public peer::PeerConnectionObserver {
public:
    explicit Observer(CameraWebRTCManager& session) : session_(session) {}

    void onTrack(std::shared_ptr<peer::MediaStreamTrack> track,
                 std::vector<std::shared_ptr<peer::MediaStream>> streams) override
    {
        if (!track || track->kind() != peer::MediaKind::video || streams.empty())
            return;
        session_.remoteStream_ = streams.front();
        for (const auto& t : session_.remoteStream_->tracksOf(peer::MediaKind::video))
            t->setEnabled(session_.videoEnabled_);
        session_.notify();
    }
    void onIceCandidate(const peer::IceCandidate& candidate) override { session_.sendLocalCandidate(candidate); }
    void onConnectionState(peer::PeerConnectionState state) override
    {
        switch (state) {
        case peer::PeerConnectionState::connected:
            session_.connectTimer_->stop();
            session_.status_ = QStringLiteral("Streaming");
            session_.setState(CameraStreamState::streaming);
            session_.notify();
            break;
        case peer::PeerConnectionState::failed:
            session_.status_ = QStringLiteral("Connection failed");
            session_.setState(CameraStreamState::error);
            session_.notify();
            break;
        case peer::PeerConnectionState::closed:
            session_.setState(CameraStreamState::idle);
            session_.notify();
            break;
        default: break;
        }
    }
    void onIceConnectionState(peer::IceConnectionState state) override
    {
        switch (state) {
        case peer::IceConnectionState::connected:
        case peer::IceConnectionState::completed:
            session_.connectTimer_->stop();
            session_.status_ = QStringLiteral("Connected");
            session_.setState(CameraStreamState::streaming);
            session_.notify();
            break;
        case peer::IceConnectionState::failed:
            session_.status_ = QStringLiteral("Connection failed");
            session_.notify();
            session_.scheduleIceRestart();
            break;
        case peer::IceConnectionState::disconnected:
            session_.status_ = QStringLiteral("Disconnected");
            session_.notify();
            session_.scheduleIceRestart();
            break;
        case peer::IceConnectionState::closed:
            session_.status_ = QStringLiteral("Connection closed");
            session_.setState(CameraStreamState::idle);
            session_.notify();
            break;
        default: break;
        }
    }
    void onIceGatheringState(peer::IceGatheringState state) override
    {
        if (state == peer::IceGatheringState::complete)
            session_.gatheringComplete_ = true;
    }
    void onSignalingState(peer::SignalingState) override {}
    void onRenegotiationNeeded() override {}

private:
    CameraWebRTCManager& session_;
};

CameraWebRTCManager::CameraWebRTCManager(TimeoutArm arm, Timings timings, QObject* parent)
    : QObject(parent),
      arm_(arm),
      timings_(timings),
      connectTimer_(new ClockTimer(this)),
      iceRestartTimer_(new ClockTimer(this))
{
    connectTimer_->setSingleShot(true);
    iceRestartTimer_->setSingleShot(true);
    connect(connectTimer_, &ClockTimer::timeout, this, [this] { onConnectTimeout(); });
    connect(iceRestartTimer_, &ClockTimer::timeout, this,
            [this] { spawnGuarded(restartIce(attempt_), QStringLiteral("cameras.iceRestart")); });
    cameraRtcShared().sessions.push_back(QPointer<CameraWebRTCManager>(this));
}

CameraWebRTCManager::~CameraWebRTCManager()
{
    disposed_ = true;
    if (pc_) {
        pc_->setObserver(nullptr);
        pc_->close();
    }
}

bool CameraWebRTCManager::connectTimeoutRunning() const
{
    return connectTimer_->isActive();
}

bool CameraWebRTCManager::iceRestartPending() const
{
    return iceRestartTimer_->isActive();
}

void CameraWebRTCManager::notify()
{
    if (!released_)
        emit changed();
}

void CameraWebRTCManager::setState(CameraStreamState state)
{
    state_ = state;
}

void CameraWebRTCManager::setStatus(std::optional<QString> status)
{
    status_ = std::move(status);
}

bool CameraWebRTCManager::current(quint64 attempt) const
{
    return attempt == attempt_ && !disposed_;
}

bool CameraWebRTCManager::fromAcceptedHost(const QString& sender) const
{
    return !boundSender_.isEmpty() && sender == boundSender_;
}

// --- shared configuration and hub ---------------------------------------------

QCoro::Task<> CameraWebRTCManager::loadIceConfiguration()
{
    CameraRtcShared& shared = cameraRtcShared();
    if (shared.iceLoaded)
        co_return;
    if (shared.iceLoading) {
        // One fetch for every session that asks meanwhile; its outcome is theirs.
        const std::shared_ptr<Completion> running = shared.iceLoading;
        co_await waitFor(running);
        CameraRtcShared* after = cameraRtcSharedOrNull();
        if (!after || !after->iceLoaded)
            throw std::runtime_error(after ? after->iceFailure.toStdString() : "the application is closing");
        co_return;
    }
    const auto loading = std::make_shared<Completion>();
    shared.iceLoading = loading;
    std::exception_ptr failure;
    WebRtcConfiguration configuration;
    try {
        configuration = co_await CallApi::loadIceConfiguration();
    } catch (...) {
        failure = std::current_exception();
    }
    CameraRtcShared* after = cameraRtcSharedOrNull();
    if (after && after->iceLoading == loading) {
        after->iceLoading.reset();
        if (failure) {
            after->iceFailure = cameraRtcText(failure);
        } else {
            after->iceServers.clear();
            for (const WebRtcIceServerConfig& server : configuration.iceServers)
                after->iceServers.push_back(server.toJson());
            after->iceLoaded = true;
        }
    }
    loading->finish();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> CameraWebRTCManager::ensureHub()
{
    CameraRtcShared& shared = cameraRtcShared();
    if (shared.connected)
        co_return;
    if (shared.connecting) {
        const std::shared_ptr<Completion> running = shared.connecting;
        co_await waitFor(running);
        CameraRtcShared* after = cameraRtcSharedOrNull();
        if (!after || !after->connected)
            throw std::runtime_error(after ? after->connectFailure.toStdString() : "the application is closing");
        co_return;
    }
    if (!shared.hub)
        shared.hub = std::make_unique<CameraSignalRService>();
    QPointer<CameraSignalRService> hub(shared.hub.get());
    const auto connecting = std::make_shared<Completion>();
    shared.connecting = connecting;
    std::exception_ptr failure;
    try {
        auto opening = hub->connectViewer(CameraRtcDispatch::handlers());
        co_await opening;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && (!hub || !hub->isConnected()))
        failure = std::make_exception_ptr(std::runtime_error("Camera hub not connected"));
    CameraRtcShared* after = hub ? cameraRtcSharedOrNull() : nullptr;
    if (after && after->connecting == connecting) {
        after->connecting.reset();
        after->connected = !failure;
        after->connectFailure = failure ? cameraRtcText(failure) : QString();
    }
    connecting->finish();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> CameraWebRTCManager::initialize()
{
    auto loading = loadIceConfiguration();
    co_await loading;
    auto connecting = ensureHub();
    co_await connecting;
}

QCoro::Task<> CameraWebRTCManager::disposeSharedHubForAccountSwitch()
{
    CameraRtcShared& shared = cameraRtcShared();
    shared.connected = false;
    QPointer<CameraSignalRService> hub(shared.hub.get());
    if (!hub)
        co_return;
    auto disposing = ignoreFailure(hub->dispose());
    co_await disposing;
    if (CameraRtcShared* after = hub ? cameraRtcSharedOrNull() : nullptr)
        after->connected = false;
}

bool CameraWebRTCManager::sharedHubConnected()
{
    CameraRtcShared* shared = cameraRtcSharedOrNull();
    return shared && shared->connected;
}

void CameraWebRTCManager::markSharedHubSetUp()
{
    cameraRtcShared().connected = true;
}

bool CameraWebRTCManager::iceConfigurationLoaded()
{
    CameraRtcShared* shared = cameraRtcSharedOrNull();
    return shared && shared->iceLoaded;
}

std::vector<CameraWebRTCManager::Json> CameraWebRTCManager::sharedIceServers()
{
    CameraRtcShared* shared = cameraRtcSharedOrNull();
    return shared ? shared->iceServers : std::vector<Json>{};
}

// --- a stream -------------------------------------------------------------------

QCoro::Task<> CameraWebRTCManager::startStream(QString cameraId)
{
    if (disposed_)
        co_return;
    if (state_ == CameraStreamState::streaming && cameraId_ == cameraId)
        co_return;
    if (state_ == CameraStreamState::connecting)
        co_return;
    QPointer<CameraWebRTCManager> self(this);
    // Whatever an earlier stream left goes before the new one begins; the
    // host of another camera being watched is told that it ends.
    if (cameraId_ && *cameraId_ != cameraId) {
        if (CameraSignalRService* hub = cameraRtcShared().hub.get())
            spawnGuarded(ignoreFailure(hub->sendStreamEnd(*cameraId_)), QStringLiteral("cameras.switchEnd"));
    }
    if (pc_ || cameraId_)
        cleanUp();
    const quint64 attempt = ++attempt_;
    boundSender_.clear();
    heldCandidates_.clear();
    answerApplied_ = false;
    status_ = QStringLiteral("Connecting to camera...");
    cameraId_ = cameraId;
    setState(CameraStreamState::connecting);
    notify();
    if (arm_ == TimeoutArm::onStart)
        armConnectTimeout();

    std::exception_ptr failure;
    bool sent = false;
    try {
        auto hub = ensureHub();
        co_await hub;
        if (self && current(attempt)) {
            createPeerConnection();
            auto offering = requestAndOffer(attempt);
            sent = co_await offering;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !current(attempt))
        co_return;
    if (failure) {
        status_ = QStringLiteral("Failed to start stream: ") + cameraRtcText(failure);
        cameraRtcLog(*status_);
        setState(CameraStreamState::error);
        cleanUp();
        co_return;
    }
    if (sent && arm_ == TimeoutArm::afterOffer)
        armConnectTimeout();
}

void CameraWebRTCManager::createPeerConnection()
{
    if (pc_) {
        pc_->setObserver(nullptr);
        pc_->close();
        pc_.reset();
    }
    control_.reset();
    peer::Configuration configuration;
    for (const Json& server : cameraRtcShared().iceServers) {
        const WebRtcIceServerConfig s = WebRtcIceServerConfig::fromMap(server);
        configuration.iceServers.push_back({s.urls, s.username, s.credential});
    }
    pc_ = ServiceRegistry::current().get<peer::PeerFactory>().createPeerConnection(configuration);
    observer_ = std::make_unique<Observer>(*this);
    pc_->setObserver(observer_.get());
}

QCoro::Task<bool> CameraWebRTCManager::requestAndOffer(quint64 attempt)
{
    QPointer<CameraWebRTCManager> self(this);
    if (!pc_)
        throw std::runtime_error("Peer connection not initialized");
    const QString cameraId = cameraId_.value_or(QString());
    QPointer<CameraSignalRService> hub(cameraRtcShared().hub.get());
    if (!hub)
        throw std::runtime_error("Camera hub not connected");
    auto requesting = hub->requestStream(cameraId);
    co_await requesting;
    if (!self || !current(attempt))
        co_return false;
    // The host prepares its side when the request reaches it; the offer
    // follows without waiting for its answer.
    co_await Clock::sleep(timings_.offerDelayMs);
    if (!self || !current(attempt))
        co_return false;
    if (!pc_)
        throw std::runtime_error("Peer connection not initialized");
    peer::PeerConnection* pc = pc_.get();
    control_ = pc->createDataChannel(QStringLiteral("camera-control"), {});
    pc->addTransceiver(peer::MediaKind::video, QStringLiteral("recvonly"));
    auto making = pc->createOffer({});
    const peer::SessionDescription offer = co_await making;
    if (!self || !current(attempt) || pc_.get() != pc)
        co_return false;
    // Gathering starts with the local description, so the mark is cleared
    // before it: a fast gathering cannot finish unseen.
    gatheringComplete_ = false;
    auto setting = pc->setLocalDescription(offer);
    co_await setting;
    if (!self || !current(attempt) || pc_.get() != pc)
        co_return false;
    const qint64 began = Clock::instance().monotonicMs();
    while (!gatheringComplete_ && Clock::instance().monotonicMs() - began < timings_.gatheringMaxMs) {
        co_await Clock::sleep(timings_.gatheringPollMs);
        if (!self || !current(attempt) || pc_.get() != pc)
            co_return false;
    }
    const std::optional<peer::SessionDescription> local = pc->localDescription();
    if (!local)
        throw std::runtime_error("Local description missing after offer");
    if (!hub)
        throw std::runtime_error("Camera hub not connected");
    auto sending = hub->sendOffer(
        cameraId, Json{{"sdp", {{"sdp", local->sdp.toStdString()}, {"type", local->type.toStdString()}}}});
    co_await sending;
    if (!self || !current(attempt))
        co_return false;
    cameraRtcLog(QStringLiteral("offer sent for ") + cameraId);
    co_return true;
}

void CameraWebRTCManager::sendLocalCandidate(const peer::IceCandidate& candidate)
{
    if (!cameraId_)
        return;
    CameraSignalRService* hub = cameraRtcShared().hub.get();
    if (!hub)
        return;
    Json c{{"candidate", candidate.candidate.toStdString()}};
    c["sdpMid"] = candidate.sdpMid ? Json(candidate.sdpMid->toStdString()) : Json(nullptr);
    c["sdpMLineIndex"] = candidate.sdpMLineIndex ? Json(*candidate.sdpMLineIndex) : Json(nullptr);
    spawnGuarded(ignoreFailure(hub->sendIceCandidate(*cameraId_, Json{{"candidate", c}})),
                 QStringLiteral("cameras.localCandidate"));
}

void CameraWebRTCManager::armConnectTimeout()
{
    connectTimer_->stop();
    connectTimer_->start(timings_.connectTimeoutMs);
}

void CameraWebRTCManager::onConnectTimeout()
{
    if (state_ != CameraStreamState::connecting)
        return;
    status_ = QStringLiteral("Connection timeout");
    cameraRtcLog(QStringLiteral("connection timeout for ") + cameraId_.value_or(QString()));
    setState(CameraStreamState::error);
    notify();
    spawnGuarded(stopStream(), QStringLiteral("cameras.timeout"));
}

void CameraWebRTCManager::scheduleIceRestart()
{
    if (state_ != CameraStreamState::streaming || iceRestartTimer_->isActive())
        return;
    iceRestartTimer_->start(timings_.iceRestartDelayMs);
}

QCoro::Task<> CameraWebRTCManager::restartIce(quint64 attempt)
{
    QPointer<CameraWebRTCManager> self(this);
    if (state_ != CameraStreamState::streaming || !pc_ || !cameraId_ || !current(attempt))
        co_return;
    peer::PeerConnection* pc = pc_.get();
    const QString cameraId = *cameraId_;
    QPointer<CameraSignalRService> hub(cameraRtcShared().hub.get());
    // A restart that fails leaves the session as the connection reports it.
    try {
        auto making = pc->createOffer({.iceRestart = true});
        const peer::SessionDescription offer = co_await making;
        if (self && current(attempt) && pc_.get() == pc) {
            auto setting = pc->setLocalDescription(offer);
            co_await setting;
            if (self && current(attempt) && pc_.get() == pc) {
                const std::optional<peer::SessionDescription> local = pc->localDescription();
                if (!local)
                    throw std::runtime_error("Local description missing after ICE restart");
                if (hub) {
                    auto sending = hub->sendOffer(
                        cameraId,
                        Json{{"sdp", {{"sdp", local->sdp.toStdString()}, {"type", local->type.toStdString()}}}});
                    co_await sending;
                }
            }
        }
    } catch (const std::exception& e) {
        cameraRtcLog(QStringLiteral("ICE restart failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> CameraWebRTCManager::stopStream()
{
    QPointer<CameraWebRTCManager> self(this);
    if (cameraId_) {
        if (CameraSignalRService* hub = cameraRtcShared().hub.get())
            spawnGuarded(ignoreFailure(hub->sendStreamEnd(*cameraId_)), QStringLiteral("cameras.streamEnd"));
    }
    // Idle before the clean-up tells anyone, so no listener sees the old
    // state on a stream that is already ending.
    setState(CameraStreamState::idle);
    status_.reset();
    cleanUp();
    co_return;
}

void CameraWebRTCManager::cleanUp()
{
    ++attempt_;
    connectTimer_->stop();
    iceRestartTimer_->stop();
    cameraId_.reset();
    remoteStream_.reset();
    boundSender_.clear();
    heldCandidates_.clear();
    answerApplied_ = false;
    if (control_) {
        control_->close();
        control_.reset();
    }
    if (pc_) {
        pc_->setObserver(nullptr);
        pc_->close();
        pc_.reset();
    }
    observer_.reset();
    notify();
}

QCoro::Task<> CameraWebRTCManager::setAudioEnabled(bool enabled)
{
    audioEnabled_ = enabled;
    notify();
    co_return;
}

QCoro::Task<> CameraWebRTCManager::setVideoEnabled(bool enabled)
{
    videoEnabled_ = enabled;
    if (remoteStream_) {
        for (const auto& track : remoteStream_->tracks())
            track->setEnabled(enabled);
    }
    notify();
    co_return;
}

QCoro::Task<> CameraWebRTCManager::dispose()
{
    if (disposed_)
        co_return;
    QPointer<CameraWebRTCManager> self(this);
    auto stopping = stopStream();
    co_await stopping;
    if (!self)
        co_return;
    disposed_ = true;
    released_ = true;
}

// --- hub messages -----------------------------------------------------------------

void CameraWebRTCManager::onStreamResponse(const QString& sender, bool accepted, const Json& payload)
{
    if (!cameraId_ || state_ != CameraStreamState::connecting || !boundSender_.isEmpty())
        return;
    if (const std::optional<QString> camera = cameraRtcPayloadCamera(payload); camera && *camera != *cameraId_)
        return;
    if (!expectedHost_.isEmpty() && sender != expectedHost_)
        return;
    if (accepted) {
        boundSender_ = sender;
        status_ = QStringLiteral("Stream request accepted");
        notify();
        return;
    }
    cameraRtcLog(QStringLiteral("stream request denied for ") + *cameraId_);
    status_ = QStringLiteral("Stream request denied");
    setState(CameraStreamState::error);
    cleanUp();
}

void CameraWebRTCManager::onAnswer(const QString& sender, const Json& payload)
{
    if (!cameraId_ || cameraRtcPayloadCamera(payload) != cameraId_)
        return;
    if (!fromAcceptedHost(sender)) {
        cameraRtcLog(QStringLiteral("answer from another sender dropped"));
        return;
    }
    const Json* sdp = jsonread::object(payload, {"sdp"});
    if (!sdp || !pc_)
        return;
    spawnGuarded(applyAnswer(attempt_, jsonread::strOr(*sdp, {"sdp"}), jsonread::strOr(*sdp, {"type"})),
                 QStringLiteral("cameras.answer"));
}

QCoro::Task<> CameraWebRTCManager::applyAnswer(quint64 attempt, QString sdp, QString type)
{
    QPointer<CameraWebRTCManager> self(this);
    peer::PeerConnection* pc = pc_.get();
    std::exception_ptr failure;
    try {
        auto applying = pc->setRemoteDescription({sdp, type});
        co_await applying;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !current(attempt) || pc_.get() != pc)
        co_return;
    if (failure) {
        status_ = QStringLiteral("Failed to handle answer: ") + cameraRtcText(failure);
        cameraRtcLog(*status_);
        setState(CameraStreamState::error);
        notify();
        co_return;
    }
    answerApplied_ = true;
    const std::vector<peer::IceCandidate> held = std::exchange(heldCandidates_, {});
    for (const peer::IceCandidate& c : held)
        spawnGuarded(addRemoteCandidate(attempt, c), QStringLiteral("cameras.heldCandidate"));
}

void CameraWebRTCManager::onRemoteCandidate(const QString& sender, const Json& payload)
{
    if (!cameraId_)
        return;
    if (const std::optional<QString> camera = cameraRtcPayloadCamera(payload); camera && *camera != *cameraId_)
        return;
    if (!fromAcceptedHost(sender))
        return;
    const Json* c = jsonread::object(payload, {"candidate"});
    if (!c || !pc_)
        return;
    peer::IceCandidate candidate;
    candidate.candidate = jsonread::strOr(*c, {"candidate"});
    candidate.sdpMid = jsonread::str(*c, {"sdpMid"});
    if (const std::optional<qint64> index = jsonread::integer(*c, {"sdpMLineIndex"}))
        candidate.sdpMLineIndex = int(*index);
    // A candidate needs the answer beneath it: one that comes first waits for it.
    if (!answerApplied_) {
        heldCandidates_.push_back(candidate);
        return;
    }
    spawnGuarded(addRemoteCandidate(attempt_, candidate), QStringLiteral("cameras.remoteCandidate"));
}

QCoro::Task<> CameraWebRTCManager::addRemoteCandidate(quint64 attempt, peer::IceCandidate candidate)
{
    if (!pc_ || !current(attempt))
        co_return;
    auto adding = ignoreFailure(pc_->addIceCandidate(std::move(candidate)));
    co_await adding;
}

void CameraWebRTCManager::onStreamEnd(const QString& sender, const Json& payload)
{
    if (!cameraId_)
        return;
    if (const std::optional<QString> camera = cameraRtcPayloadCamera(payload); camera && *camera != *cameraId_)
        return;
    if (!fromAcceptedHost(sender))
        return;
    cameraRtcLog(QStringLiteral("the host ended the stream of ") + *cameraId_);
    spawnGuarded(stopStream(), QStringLiteral("cameras.hostEnded"));
}

void CameraWebRTCManager::onHubConnection(bool connected)
{
    if (!connected && state_ == CameraStreamState::streaming)
        status_ = QStringLiteral("SignalR disconnected");
    notify();
}

// --- the connect watchdog -----------------------------------------------------------

CameraConnectWatchdog::CameraConnectWatchdog(qint64 timeoutMs, QObject* parent)
    : QObject(parent), timeoutMs_(timeoutMs), timer_(new ClockTimer(this))
{
    timer_->setSingleShot(true);
    connect(timer_, &ClockTimer::timeout, this, [this] {
        // Taken first: the action may arm the watchdog again.
        auto still = std::exchange(stillConnecting_, {});
        auto fire = std::exchange(onTimeout_, {});
        if (still && still() && fire)
            fire();
    });
}

CameraConnectWatchdog::~CameraConnectWatchdog() = default;

void CameraConnectWatchdog::arm(std::function<bool()> stillConnecting, std::function<void()> onTimeout)
{
    cancel();
    stillConnecting_ = std::move(stillConnecting);
    onTimeout_ = std::move(onTimeout);
    timer_->start(timeoutMs_);
}

void CameraConnectWatchdog::cancel()
{
    timer_->stop();
    stillConnecting_ = {};
    onTimeout_ = {};
}

bool CameraConnectWatchdog::armed() const
{
    return timer_->isActive();
}

}  // namespace casoru
