/*
 * Opens a WebRTC data channel to one host and runs chats over it. connect() reads the token, gets
 * the ICE servers, starts the hub, creates the peer and its channel, sends the offer and waits for
 * opened_. Meanwhile the host's answer and candidates come in through onHostSignal(), and local
 * candidates leave through onIceCandidate(). chat() puts a slot into pending_ under a new id, and
 * onChannelMessage() fills the slot whose id the reply names. dispose() sets disposed_ and
 * finishes what is being waited for, so code that resumes must look at that flag again.
 */
#include "app/features/ai_host/data/ai_host_webrtc_client.h"

#include <QUrl>

#include <atomic>
#include <chrono>
#include <exception>
#include <utility>

#include "app/core/clock.h"
#include "app/core/spawn.h"
#include "app/platform/app_config.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/hub_rules.h"
#include "app/shared/services/pinned_http_client.h"
#include "app/shared/services/signalr_hub_client.h"
#include "app/shared/utils/completion.h"
#include "app/shared/utils/coro_fallback.h"

namespace casoru {

namespace {

using Json = nlohmann::ordered_json;

// An ICE answer larger than this is no ICE answer.
constexpr qint64 kIceAnswerMaxBytes = 256 * 1024;

// One invocation whose answer and failure nobody needs.
QCoro::Task<> directInvokeQuietly(QPointer<SignalRHubClient> hub, QString target, Json arguments)
{
    // The hub is held by a guarded pointer, as it may have been deleted before this coroutine gets
    // to run.
    if (!hub)
        co_return;
    try {
        co_await hub->invoke(std::move(target), std::move(arguments));
    } catch (...) {
    }
}

}  // namespace

// The slot of one waiting chat, shared by pending_ and the chat's coroutine, so it outlives both
// its removal from the map and the client. Finished without a result it means none.
struct AiHostWebRtcClient::Pending {
    std::shared_ptr<Completion> done = std::make_shared<Completion>();
    std::optional<QString> result;
};

AiHostWebRtcClient::AiHostWebRtcClient(QString hostId, peer::PeerFactory& peers, QObject* parent)
    : QObject(parent), hostId_(std::move(hostId)), peers_(peers), opened_(std::make_shared<Completion>())
{}

AiHostWebRtcClient::~AiHostWebRtcClient()
{
    // Waiting chats resume through the event loop and touch nothing of
    // this client once answered.
    answerAllWithNone();
    if (channel_) {
        // Both callbacks capture this, and the channel is shared, so they are cleared before the
        // close can report a state to a client being destroyed.
        channel_->onMessage = nullptr;
        channel_->onStateChange = nullptr;
        channel_->close();
    }
    if (pc_) {
        pc_->setObserver(nullptr);
        pc_->close();
    }
}

// --- ICE servers -------------------------------------------------------------

std::vector<WebRtcIceServerConfig> AiHostWebRtcClient::fallbackIceServers()
{
    const QString host = appConfig().publicStunHost;
    // Without a configured host the list is empty, and a connection can then use only the
    // addresses this device knows itself.
    if (host.isEmpty())
        return {};
    WebRtcIceServerConfig stun;
    stun.urls << QStringLiteral("stun:%1:%2").arg(host).arg(kStunPort);
    return {stun};
}

namespace {

QCoro::Task<std::vector<WebRtcIceServerConfig>> fetchIceServers(QString token)
{
    HttpRequest request;
    request.url = ApiClient::uri(QString::fromLatin1(AiHostWebRtcClient::kIceConfigPath), {});
    request.headers = {{"Content-Type", "application/json"}};
    // The token goes as stored: this request is no reason to renew it.
    if (!token.isEmpty())
        request.headers.append({"Authorization", "Bearer " + token.toUtf8()});
    HttpSendOptions options;
    options.timeout = std::chrono::milliseconds(AiHostWebRtcClient::kIceTimeoutMs);
    options.maxBodyBytes = kIceAnswerMaxBytes;
    const HttpResponse response = co_await ApiClient::pinnedHttp().send(request, options);
    std::optional<std::vector<WebRtcIceServerConfig>> servers;
    // Any other status, or a body that cannot be read as an ICE answer, leaves servers empty and
    // leads to the fallback. An answer that is readable is used as it is.
    if (response.status == 200)
        servers = ai_host_direct::readIceAnswer(response.body);
    if (!servers)
        co_return AiHostWebRtcClient::fallbackIceServers();
    co_return std::move(*servers);
}

}  // namespace

QCoro::Task<std::vector<WebRtcIceServerConfig>> AiHostWebRtcClient::loadIceServers(QString token)
{
    // Covers the request that throws, for instance on a timeout; fetchIceServers() itself handles
    // an answer that is of no use.
    return orFallback(fetchIceServers(std::move(token)), fallbackIceServers());
}

QString AiHostWebRtcClient::nextCorrelationId()
{
    // Process-wide: ids stay apart between the clients (and roots) of one
    // process, which may all talk to the same host.
    static std::atomic<quint64> counter{0};
    const qint64 micros = Clock::instance().nowMs() * 1000;
    // fetch_add returns the old value, hence the + 1: the first id made at clock time 5000 ms is
    // "c5000000-1", and a second in the same millisecond is "c5000000-2".
    return QStringLiteral("c%1-%2").arg(micros).arg(counter.fetch_add(1) + 1);
}

// --- connecting --------------------------------------------------------------

QCoro::Task<bool> AiHostWebRtcClient::connect()
{
    // Connected at most once: a second connect would stack a second hub and
    // peer on the first.
    if (connectTried_ || disposed_)
        co_return false;
    // Set before the first wait, so a second call made while this one is still connecting gets no.
    // It is not reset after a failure; a new attempt needs a new client.
    connectTried_ = true;
    QPointer<AiHostWebRtcClient> self(this);
    auto steps = orFallback(connectSteps(), false);
    const bool open = co_await steps;
    // The pointer is tested before disposed_, which may only be read while the client exists.
    co_return open&& self && !disposed_;
}

QCoro::Task<bool> AiHostWebRtcClient::connectSteps()
{
    // The client may be disposed or deleted during any wait below, so each one is followed by a
    // check before members are used. A step that throws ends in connect(), which turns it into no.
    QPointer<AiHostWebRtcClient> self(this);
    const SessionRecord session = co_await AuthStorage::read();
    if (!self || disposed_)
        co_return false;
    const QString token = session.token.value_or(QString());
    if (token.isEmpty())
        co_return false;
    // Both the ICE request and the hub carry the token.
    const QString base = apiBaseUrl();
    hubs::requireHttps(base);

    const std::vector<WebRtcIceServerConfig> servers = co_await loadIceServers(token);
    if (!self || disposed_)
        co_return false;

    SignalRHubClient::Options options = hubs::connectionOptions(QUrl(base + QLatin1String(kHubPath)), true);
    // The list of reconnect delays is emptied: this hub serves a single connect, and chats travel
    // on the data channel.
    options.reconnectDelaysMs.clear();
    auto* hub = new SignalRHubClient(std::move(options), this);
    hub_ = hub;
    // Registered before the start, so no signal can arrive without a handler. Until the peer
    // exists, onHostSignal() ignores what comes.
    hub->on(QStringLiteral("WebRtcFromHost"), [this](const Json& arguments) { onHostSignal(arguments); });
    co_await hub->start();
    if (!self || disposed_)
        co_return false;

    peer::Configuration configuration;
    for (const WebRtcIceServerConfig& server : servers)
        configuration.iceServers.push_back({server.urls, server.username, server.credential});
    pc_ = peers_.createPeerConnection(configuration);
    // Set before the local description, which starts the search for candidates; one found without
    // an observer would be lost.
    pc_->setObserver(this);
    peer::DataChannelInit init;
    init.ordered = true;
    init.protocol = QStringLiteral("sctp");
    // Created before the offer, because an offer describes only what the peer already has. Without
    // a channel it would hold no data section for the host to answer.
    channel_ = pc_->createDataChannel(QString::fromLatin1(kChannelLabel), init);
    channel_->onStateChange = [this](peer::DataChannelState state) {
        // Only open finishes the wait. A channel that closes or fails instead leaves connect() to
        // run into its time limit.
        if (state == peer::DataChannelState::open)
            opened_->finish();
    };
    channel_->onMessage = [this](const peer::DataChannelMessage& message) { onChannelMessage(message); };

    const peer::SessionDescription offer = co_await pc_->createOffer({});
    if (!self || disposed_)
        co_return false;
    co_await pc_->setLocalDescription(offer);
    if (!self || disposed_ || !hub_)
        co_return false;
    // The description travels as JSON text inside the arguments, not as a nested object: host id,
    // "offer", then the dumped payload as one string.
    const Json payload{{"sdp", offer.sdp.toStdString()}, {"type", offer.type.toStdString()}};
    // The offer is on the wire once the invocation starts; candidates found
    // meanwhile follow it there, in order.
    auto offered =
        hub_->invoke(QStringLiteral("WebRtcToHost"), Json::array({hostId_.toStdString(), "offer", payload.dump()}));
    // From here on onIceCandidate() sends directly. Nothing waits between this line and the end of
    // the loop, so a new candidate cannot overtake the early ones.
    offerSent_ = true;
    for (const peer::IceCandidate& candidate : std::exchange(earlyCandidates_, {}))
        sendCandidate(candidate);
    // Waited for only now, so the early candidates do not have to wait for the hub's reply. A
    // refused offer throws here and ends the connect.
    co_await offered;
    if (!self || disposed_)
        co_return false;

    const bool open = co_await waitFor(opened_, kOpenTimeoutMs);
    // dispose() finishes opened_ as well, so a finished wait alone does not prove an open channel;
    // disposed_ tells the two apart.
    co_return open&& self && !disposed_;
}

void AiHostWebRtcClient::onIceCandidate(const peer::IceCandidate& candidate)
{
    if (!offerSent_) {
        earlyCandidates_.push_back(candidate);
        return;
    }
    sendCandidate(candidate);
}

void AiHostWebRtcClient::sendCandidate(const peer::IceCandidate& candidate)
{
    if (!hub_ || disposed_)
        return;
    // A missing sdpMid or sdpMLineIndex is sent as JSON null. The index is tested for presence and
    // not for its value, so index 0 goes out as 0.
    const Json payload{{"candidate", candidate.candidate.toStdString()},
                       {"sdpMid", candidate.sdpMid ? Json(candidate.sdpMid->toStdString()) : Json()},
                       {"sdpMLineIndex", candidate.sdpMLineIndex ? Json(*candidate.sdpMLineIndex) : Json()}};
    // Not waited for: a candidate the hub refuses only costs one path.
    spawnGuarded(directInvokeQuietly(hub_, QStringLiteral("WebRtcToHost"),
                                     Json::array({hostId_.toStdString(), "ice", payload.dump()})),
                 QStringLiteral("ai_host.webrtc.candidate"));
}

void AiHostWebRtcClient::onHostSignal(const Json& arguments)
{
    // There is nothing to apply a signal to before connectSteps() has made the peer, or after
    // dispose() has closed it.
    if (!pc_ || disposed_)
        return;
    const std::optional<ai_host_direct::HostSignal> signal = ai_host_direct::readHostSignal(arguments);
    if (!signal)
        return;
    // The stack applies descriptions and candidates in the order given; a
    // failure of one is the host's to fix, and connect ends by its limit.
    if (signal->kind == ai_host_direct::HostSignal::Kind::answer)
        spawnGuarded(ignoreFailure(pc_->setRemoteDescription({signal->sdp, QStringLiteral("answer")})),
                     QStringLiteral("ai_host.webrtc.answer"));
    else
        spawnGuarded(ignoreFailure(pc_->addIceCandidate(signal->candidate)),
                     QStringLiteral("ai_host.webrtc.remoteCandidate"));
}

// --- chatting ----------------------------------------------------------------

void AiHostWebRtcClient::onChannelMessage(const peer::DataChannelMessage& message)
{
    const std::optional<ai_host_direct::Reply> reply = ai_host_direct::readReply(message);
    if (!reply)
        return;
    const auto found = pending_.find(reply->correlationId);
    // An unknown id is a reply that came after its chat gave up, or a second reply to the same
    // chat.
    if (found == pending_.end())
        return;
    // Copied out first: erasing ends the map's share of the slot and makes the iterator invalid.
    const std::shared_ptr<Pending> waiting = found->second;
    pending_.erase(found);
    if (waiting->done->isFinished())
        return;
    // Stored before finish(), since the waiting chat reads the result as soon as it resumes.
    waiting->result = reply->result;
    waiting->done->finish();
}

QCoro::Task<std::optional<QString>> AiHostWebRtcClient::chat(QString backend, Json request)
{
    if (!channel_ || disposed_)
        co_return std::nullopt;
    const QString id = nextCorrelationId();
    auto waiting = std::make_shared<Pending>();
    // Entered before the send, so that even an immediate reply finds its slot.
    pending_[id] = waiting;
    const Json message{{"correlationId", id.toStdString()}, {"backend", backend.toStdString()}, {"request", request}};
    bool sent = true;
    try {
        // A request holding text that is not UTF-8 cannot be written either.
        channel_->sendText(QString::fromStdString(message.dump()));
    } catch (const std::exception&) {
        sent = false;
    }
    if (!sent) {
        // Nobody will wait for this id, so its slot is taken out at once instead of staying until
        // the client ends.
        pending_.erase(id);
        co_return std::nullopt;
    }
    QPointer<AiHostWebRtcClient> self(this);
    // True means only that the slot was finished, by a reply or by answerAllWithNone(); in the
    // second case the result is still none.
    const bool answered = co_await waitFor(waiting->done, kChatTimeoutMs);
    if (!answered) {
        // A late reply finds no slot and is dropped.
        if (self) {
            const auto found = pending_.find(id);
            if (found != pending_.end() && found->second == waiting)
                pending_.erase(found);
        }
        co_return std::nullopt;
    }
    // Read from the shared slot and not from the client, which may have been destroyed by the time
    // the chat resumes.
    std::optional<QString> result = waiting->result;
    co_return result;
}

void AiHostWebRtcClient::answerAllWithNone()
{
    // The map is emptied before the first slot is finished, so nothing that follows from finish()
    // can change the map being walked.
    for (auto& [id, waiting] : std::exchange(pending_, {}))
        waiting->done->finish();
}

QCoro::Task<> AiHostWebRtcClient::dispose()
{
    // Comes first, so that every coroutine resumed by the steps below finds the client disposed
    // and stops.
    disposed_ = true;
    answerAllWithNone();
    // A connect still waiting for the channel gives up now.
    opened_->finish();
    // Each part is tested by itself, because a connect that failed early may have made none of
    // them, or only the hub.
    if (channel_)
        channel_->close();
    if (pc_) {
        pc_->setObserver(nullptr);
        pc_->close();
    }
    if (hub_) {
        QPointer<SignalRHubClient> hub = hub_;
        auto stopping = ignoreFailure(hub->stop());
        // The last step: no member is used after this wait. A failing stop is ignored, as the
        // channel and the peer are closed already.
        co_await stopping;
    }
}

// --- the makers --------------------------------------------------------------

AiHostWebRtcClients::AiHostWebRtcClients(peer::PeerFactory& peers)
    : make_([&peers](const QString& hostId) -> std::unique_ptr<AiHostDirectChannel> {
          // Each call makes a new, unconnected client. It gets no QObject parent, because the
          // returned pointer is its owner and a parent would delete it as well.
          return std::make_unique<AiHostWebRtcClient>(hostId, peers);
      })
{}

}  // namespace casoru
