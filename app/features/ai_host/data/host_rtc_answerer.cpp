/*
 * Answers WebRTC offers that arrive through the session's hub connection and runs the JSON
 * requests that come in on the client's data channels. An offer loads the ICE servers, replaces
 * the client's earlier peer, is applied and then answered through sendSignal, while candidates
 * from either side wait in the client's entry until they can be used. The entries in clients_ are
 * shared by the coroutines and the stack's callbacks; each carries a serial, and current() finds
 * nothing for work that belongs to a replaced peer. The session keeps the same peers in its own
 * table, and its peerClosed signal leads to forget().
 */
#include "app/features/ai_host/data/host_rtc_answerer.h"

#include <QMetaObject>

#include <chrono>
#include <exception>
#include <utility>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/ai_host/data/ai_host_direct_messages.h"
#include "app/features/ai_host/data/ai_host_session.h"
#include "app/features/ai_host/data/ai_host_webrtc_client.h"
#include "app/features/ai_host/data/host_chat_jobs.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/hub_rules.h"
#include "app/shared/services/pinned_http_client.h"
#include "app/shared/utils/coro_fallback.h"

namespace casoru {

namespace {

using Json = HostRtcAnswerer::Json;

// An ICE answer larger than this is no ICE answer.
constexpr qint64 kAnswererIceMaxBytes = 256 * 1024;

void rtcLog(const QString& line)
{
    debugPrint(QStringLiteral("[AiHostRTC] ") + line);
}

Json answererCandidateJson(const peer::IceCandidate& candidate)
{
    // A missing sdpMid or sdpMLineIndex is written as JSON null, so the object has the same three
    // keys for each candidate.
    return Json{{"candidate", candidate.candidate.toStdString()},
                {"sdpMid", candidate.sdpMid ? Json(candidate.sdpMid->toStdString()) : Json()},
                {"sdpMLineIndex", candidate.sdpMLineIndex ? Json(*candidate.sdpMLineIndex) : Json()}};
}

// The backend's servers, or none when it could not be asked or its answer
// holds no list. Throws on a base that is not HTTPS (the token would travel
// in the clear) and on a failed request.
QCoro::Task<std::optional<std::vector<WebRtcIceServerConfig>>> fetchAnswererIce()
{
    const QString token = co_await ApiClient::freshAccessToken();
    HttpRequest request;
    request.url = ApiClient::uri(QString::fromLatin1(AiHostWebRtcClient::kIceConfigPath), {});
    request.headers = {{"Accept", "application/json"}};
    // With no token the request still goes out, just without the Authorization header.
    if (!token.isEmpty())
        request.headers.append({"Authorization", "Bearer " + token.toUtf8()});
    HttpSendOptions options;
    options.timeout = std::chrono::milliseconds(HostRtcAnswerer::kIceTimeoutMs);
    options.maxBodyBytes = kAnswererIceMaxBytes;
    const HttpResponse response = co_await ApiClient::pinnedHttp().send(request, options);
    // loadIce catches this, logs it and uses the fallback servers for the offer at hand.
    if (response.status != 200)
        throw std::runtime_error("status " + std::to_string(response.status));
    co_return ai_host_direct::readIceAnswer(response.body);
}

}  // namespace

// One client's peer and the signalling state around it. The connection is shared with the session
// and with running coroutines, but it gets only a raw pointer to the observer owned here. The
// observer must therefore be detached with setObserver(nullptr) before a Client is destroyed, or
// the connection would call into freed memory.
struct HostRtcAnswerer::Client {
    // Tells this entry from a later one made under the same client id.
    quint64 serial = 0;
    std::shared_ptr<peer::PeerConnection> pc;
    std::unique_ptr<Observer> observer;
    // Kept so that the channels stay alive and so that forget() and the destructor can clear their
    // handlers.
    std::vector<std::shared_ptr<peer::DataChannel>> channels;
    // Remote candidates that came before the offer was applied, which the
    // stack would refuse; they follow it in order.
    bool offerApplied = false;
    std::vector<peer::IceCandidate> earlyRemote;
    // Local candidates found before the answer went out: the device cannot
    // use one before it holds the answer.
    bool answerSent = false;
    std::vector<peer::IceCandidate> earlyLocal;
};

// One client's connection as the stack reports it, for as long as that
// client's entry is the one it was made for.
class HostRtcAnswerer::Observer final : public peer::PeerConnectionObserver {
public:
    // The answerer is held by plain reference, which is valid because the answerer detaches each
    // observer before it goes.
    Observer(HostRtcAnswerer& answerer, QString clientId, quint64 serial)
        : answerer_(answerer), clientId_(std::move(clientId)), serial_(serial)
    {}

    void onTrack(std::shared_ptr<peer::MediaStreamTrack>, std::vector<std::shared_ptr<peer::MediaStream>>) override {}
    void onIceCandidate(const peer::IceCandidate& candidate) override
    {
        Client* client = answerer_.current(clientId_, serial_);
        if (!client)
            return;
        // answerOffer sets the flag once the answer is on its way and then sends the held
        // candidates in the order they were found.
        if (!client->answerSent) {
            client->earlyLocal.push_back(candidate);
            return;
        }
        answerer_.sendLocalCandidate(clientId_, candidate);
    }
    void onConnectionState(peer::PeerConnectionState state) override
    {
        answerer_.onConnectionState(clientId_, serial_, state);
    }
    void onIceConnectionState(peer::IceConnectionState) override {}
    void onSignalingState(peer::SignalingState) override {}
    void onRenegotiationNeeded() override {}
    void onDataChannel(std::shared_ptr<peer::DataChannel> channel) override
    {
        // The serial has to be checked here, since wireHostDataChannel looks the client up by id
        // alone and would attach a replaced peer's channel to the newer entry.
        if (answerer_.current(clientId_, serial_))
            answerer_.wireHostDataChannel(clientId_, std::move(channel));
    }

private:
    HostRtcAnswerer& answerer_;
    QString clientId_;
    quint64 serial_;
};

HostRtcAnswerer::HostRtcAnswerer(AiHostSession& session, Executor executor, QObject* parent)
    : QObject(parent),
      session_(&session),
      executor_(std::move(executor)),
      peers_([]() -> peer::PeerFactory& { return ServiceRegistry::current().get<peer::PeerFactory>(); })
{
    // Keeps the two tables in step: when the session reports a peer closed, the entry here goes as
    // well.
    connect(&session, &AiHostSession::peerClosed, this, &HostRtcAnswerer::forget);
}

HostRtcAnswerer::~HostRtcAnswerer()
{
    // Connections and channels can be held elsewhere and outlive this object, so the callbacks
    // that lead back here are cleared first. Unlike forget(), this only detaches and calls no
    // close().
    for (const auto& [id, client] : clients_) {
        for (const auto& channel : client->channels) {
            channel->onMessage = nullptr;
            channel->onStateChange = nullptr;
        }
        if (client->pc)
            client->pc->setObserver(nullptr);
    }
}

void HostRtcAnswerer::install()
{
    if (!session_)
        return;
    // The handler stays with the session, which may outlive this object, so it holds a QPointer
    // instead of this. The pointer is tested when the signal arrives and again when the spawned
    // coroutine starts.
    QPointer<HostRtcAnswerer> self(this);
    session_->setJobHandler(QStringLiteral("WebRtcFromClient"), [self](const Json& arguments) {
        if (!self)
            return;
        spawnGuarded(
            [self, arguments]() -> QCoro::Task<> {
                if (self)
                    co_await self->onWebRtcFromClient(arguments);
            },
            QStringLiteral("ai_host.WebRtcFromClient"));
    });
}

HostRtcAnswerer::Client* HostRtcAnswerer::current(const QString& clientId, quint64 serial)
{
    // If a client's offer got serial 4 and its next offer serial 5, current(id, 4) is null from
    // then on. The pointer returned is good only until the next co_await or forget(), so callers
    // ask again after each wait.
    const auto it = clients_.find(clientId);
    if (it == clients_.end() || it->second->serial != serial)
        return nullptr;
    return it->second.get();
}

// --- ICE servers -------------------------------------------------------------

QCoro::Task<> HostRtcAnswerer::ensureIce()
{
    if (iceLoaded_)
        co_return;
    // Offers that overlap share one request.
    auto shared = hubs::shareAttempt(this, &HostRtcAnswerer::iceAttempt_, [this] { return loadIce(); });
    co_await shared;
}

QCoro::Task<> HostRtcAnswerer::loadIce()
{
    QPointer<HostRtcAnswerer> self(this);
    std::optional<std::vector<WebRtcIceServerConfig>> servers;
    // Stays empty when the request went through but its answer held no list; the log line below
    // uses that to tell the two cases apart.
    QString failure;
    try {
        servers = co_await fetchAnswererIce();
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    // The object may have been destroyed during the request, so members are touched only after
    // this test.
    if (!self)
        co_return;
    if (servers) {
        // The backend's word holds for the run, an empty list included.
        iceLoaded_ = true;
        // An empty list is replaced by the fallback servers, yet it still counts as loaded and is
        // not asked for again.
        iceServers_ = servers->empty() ? AiHostWebRtcClient::fallbackIceServers() : std::move(*servers);
        co_return;
    }
    // Not pinned: a token that had run out, or a backend out of reach,
    // must not leave every later peer on the fallback.
    rtcLog(QStringLiteral("ICE configuration not loaded: ") +
           (failure.isEmpty() ? QStringLiteral("no server list") : failure));
    iceServers_ = AiHostWebRtcClient::fallbackIceServers();
}

// --- signalling --------------------------------------------------------------

QCoro::Task<> HostRtcAnswerer::onWebRtcFromClient(Json arguments)
{
    // Client id, kind and payload are all needed. The test stands before the log line because that
    // line already reads the first two entries.
    if (!arguments.is_array() || arguments.size() < 3)
        co_return;
    rtcLog(QStringLiteral("WebRtcFromClient kind=") + AiHostSession::argumentText(arguments[1]) +
           QStringLiteral(" client=") + AiHostSession::argumentText(arguments[0]));
    const std::optional<ai_host_direct::ClientSignal> signal = ai_host_direct::readClientSignal(arguments);
    if (!signal) {
        rtcLog(QStringLiteral("signal dropped: not an offer or a candidate this host reads"));
        co_return;
    }
    if (signal->kind == ai_host_direct::ClientSignal::Kind::offer)
        co_await answerOffer(signal->clientId, signal->sdp);
    else
        co_await addRemoteCandidate(signal->clientId, signal->candidate);
}

QCoro::Task<> HostRtcAnswerer::answerOffer(QString clientId, QString sdp)
{
    QPointer<HostRtcAnswerer> self(this);
    co_await ensureIce();
    // Loading the servers can take as long as the request's time limit, and both this object and
    // the session may be gone by then.
    if (!self || !session_)
        co_return;
    // The old peer has to go before the new entry is stored, because both calls work by client id
    // and would otherwise remove the new one. forget() also clears an entry that the session no
    // longer knows.
    session_->closePeer(clientId);
    forget(clientId);

    peer::Configuration configuration;
    for (const WebRtcIceServerConfig& server : iceServers_)
        configuration.iceServers.push_back({server.urls, server.username, server.credential});
    std::shared_ptr<peer::PeerConnection> pc;
    QString failure;
    try {
        pc = std::shared_ptr<peer::PeerConnection>(peers_().createPeerConnection(configuration));
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (!pc) {
        rtcLog(QStringLiteral("handshake error: ") + (failure.isEmpty() ? QStringLiteral("no connection") : failure));
        co_return;
    }
    // One counter serves all clients, so no two entries of a run share a serial, even when a
    // client leaves and comes back.
    const quint64 serial = ++serial_;
    auto client = std::make_unique<Client>();
    client->serial = serial;
    client->pc = pc;
    client->observer = std::make_unique<Observer>(*this, clientId, serial);
    // Observer, entry and session peer are all in place before the offer is applied, since
    // applying it can already bring callbacks that look the client up.
    pc->setObserver(client->observer.get());
    clients_[clientId] = std::move(client);
    session_->addPeer(clientId, pc);

    try {
        auto applying = pc->setRemoteDescription({sdp, QStringLiteral("offer")});
        co_await applying;
        // During each wait a newer offer or a closed connection may have freed the entry, so it is
        // looked up again instead of keeping the pointer. The local pc keeps the connection itself
        // alive meanwhile.
        if (Client* c = self ? current(clientId, serial) : nullptr) {
            // From here addRemoteCandidate hands candidates straight to the connection. Nothing
            // waits between setting the flag and emptying the list, so no later candidate can end
            // up in a list that has already been emptied.
            c->offerApplied = true;
            for (const peer::IceCandidate& early : std::exchange(c->earlyRemote, {}))
                spawnGuarded(ignoreFailure(pc->addIceCandidate(early)), QStringLiteral("ai_host.rtc.candidate"));
            auto making = pc->createAnswer();
            const peer::SessionDescription answer = co_await making;
            if (self && current(clientId, serial)) {
                auto setting = pc->setLocalDescription(answer);
                co_await setting;
            }
            Client* now = self ? current(clientId, serial) : nullptr;
            if (now) {
                // The connection's own local description is preferred, as it can already hold
                // candidates gathered since the answer was made; the created answer serves when
                // there is none.
                const peer::SessionDescription local = pc->localDescription().value_or(answer);
                sendSignal(clientId, "answer",
                           Json{{"sdp", local.sdp.toStdString()}, {"type", local.type.toStdString()}});
                rtcLog(QStringLiteral("sent answer to ") + clientId);
                // The order is answer, flag, held candidates. Setting the flag or sending a
                // candidate earlier would let a candidate reach the device ahead of the answer it
                // depends on.
                now->answerSent = true;
                for (const peer::IceCandidate& early : std::exchange(now->earlyLocal, {}))
                    sendLocalCandidate(clientId, early);
            }
        }
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (failure.isEmpty() || !self)
        co_return;
    rtcLog(QStringLiteral("handshake error: ") + failure);
    // A peer whose offer did not apply can never connect: it goes now
    // instead of when the device gives up.
    if (current(clientId, serial) && session_)
        session_->closePeer(clientId);
}

QCoro::Task<> HostRtcAnswerer::addRemoteCandidate(QString clientId, peer::IceCandidate candidate)
{
    const auto it = clients_.find(clientId);
    if (it == clients_.end()) {
        rtcLog(QStringLiteral("candidate dropped: no peer for ") + clientId);
        co_return;
    }
    Client& client = *it->second;
    // answerOffer applies the held candidates in arrival order once the remote description is set.
    if (!client.offerApplied) {
        client.earlyRemote.push_back(std::move(candidate));
        co_return;
    }
    QPointer<HostRtcAnswerer> self(this);
    // The entry, and with it the client reference, may be freed during the wait; this copy keeps
    // the connection alive until the call has finished.
    std::shared_ptr<peer::PeerConnection> pc = client.pc;
    QString failure;
    try {
        auto adding = pc->addIceCandidate(std::move(candidate));
        co_await adding;
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (!failure.isEmpty() && self)
        rtcLog(QStringLiteral("handshake error: ") + failure);
}

void HostRtcAnswerer::sendSignal(const QString& clientId, const char* kind, const Json& payload)
{
    QPointer<AiHostSession> session = session_;
    if (!session || !session->hasConnection())
        return;
    // The payload travels as JSON text inside the array, the same three-part shape
    // onWebRtcFromClient reads: for a candidate, client id, "ice" and the text of the candidate
    // object.
    Json arguments = Json::array({clientId.toStdString(), kind, payload.dump()});
    // Started here, so the invocations leave in the order they are made;
    // one the hub refuses costs only that signal.
    spawnGuarded(ignoreFailure(session->send(QStringLiteral("WebRtcToClient"), std::move(arguments))),
                 QStringLiteral("ai_host.rtc.signal"));
}

void HostRtcAnswerer::sendLocalCandidate(const QString& clientId, const peer::IceCandidate& candidate)
{
    sendSignal(clientId, "ice", answererCandidateJson(candidate));
}

void HostRtcAnswerer::onConnectionState(const QString& clientId, quint64 serial, peer::PeerConnectionState state)
{
    // Other states are left alone; a disconnected peer, for one, can still recover by itself.
    if (state != peer::PeerConnectionState::failed && state != peer::PeerConnectionState::closed)
        return;
    // Later, not from inside the stack's own callback, whose observer the
    // close frees.
    QPointer<HostRtcAnswerer> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, clientId, serial] {
            // Tested again when the queued call runs, because the client may have made a new offer
            // in between and its peer must stay.
            if (!self || !self->current(clientId, serial))
                return;
            if (self->session_ && self->session_->hasPeer(clientId))
                self->session_->closePeer(clientId);
            else
                self->forget(clientId);
        },
        Qt::QueuedConnection);
}

void HostRtcAnswerer::forget(const QString& which)
{
    // A copy, because the reference may lead into an object that is freed below.
    const QString clientId = which;
    const auto it = clients_.find(clientId);
    if (it == clients_.end())
        return;
    // The entry leaves the map before anything is closed, so a callback raised by close() finds no
    // client and a nested forget() returns at once. The Client itself is destroyed at the end of
    // the method, after its observer has been detached.
    std::unique_ptr<Client> client = std::move(it->second);
    clients_.erase(it);
    for (const auto& channel : client->channels) {
        channel->onMessage = nullptr;
        channel->onStateChange = nullptr;
        channel->close();
    }
    if (client->pc) {
        client->pc->setObserver(nullptr);
        client->pc->close();
    }
}

// --- the channel ---------------------------------------------------------------

void HostRtcAnswerer::wireHostDataChannel(const QString& clientId, std::shared_ptr<peer::DataChannel> channel)
{
    const auto it = clients_.find(clientId);
    if (!channel || it == clients_.end())
        return;
    rtcLog(QStringLiteral("data channel received: ") + channel->label());
    // The channel owns its message handler, so a strong pointer inside the handler would keep the
    // channel alive for good.
    std::weak_ptr<peer::DataChannel> weak = channel;
    QPointer<HostRtcAnswerer> self(this);
    channel->onMessage = [self, weak](const peer::DataChannelMessage& message) {
        if (!self || message.binary)
            return;
        const QString text = message.text();
        rtcLog(QStringLiteral("channel message: %1 bytes").arg(text.size()));
        spawnGuarded(self->serveRequest(weak, message.data), QStringLiteral("ai_host.rtc.request"));
    };
    it->second->channels.push_back(std::move(channel));
}

QCoro::Task<> HostRtcAnswerer::serveRequest(std::weak_ptr<peer::DataChannel> channel, QByteArray data)
{
    const std::optional<ai_host_direct::ClientRequest> request =
        ai_host_direct::readClientRequest(peer::DataChannelMessage{data, false});
    // There is no correlation id to match a reply to, so the message is only logged.
    if (!request) {
        rtcLog(QStringLiteral("channel message dropped: not a JSON request of at most 1 MiB"));
        co_return;
    }
    ChatJsonResult result;
    if (executor_) {
        // The executor is copied so that it lasts through the turn even if this object goes. After
        // the wait only locals and free functions are used, which is why no QPointer test follows.
        const Executor run = executor_;
        auto turn = run(request->backend, request->request);
        result = co_await turn;
    } else {
        result.error = QStringLiteral("the AI host has ended");
    }
    // A JSON result alone decides success, and an error beside it is ignored. A result with
    // neither is answered with "no result".
    const bool ok = result.json.has_value();
    const QString error = ok ? QString() : result.error.value_or(QStringLiteral("no result"));
    // A good turn gives {"correlationId":"7","ok":true,"result":"…"}, where result is the turn's
    // JSON as a string and not a nested object; a failed one has "error" in its place.
    Json reply{{"correlationId", request->correlationId.toStdString()}, {"ok", ok}};
    if (ok)
        reply["result"] = result.json->toStdString();
    else
        reply["error"] = error.toStdString();
    rtcLog(QStringLiteral("replying corr=") + request->correlationId + QStringLiteral(" ok=") +
           (ok ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" err=") + error);
    // The turn may outlast its channel (the device left, hosting stopped).
    const std::shared_ptr<peer::DataChannel> open = channel.lock();
    if (!open || open->state() != peer::DataChannelState::open) {
        rtcLog(QStringLiteral("reply send failed: the channel is closed"));
        co_return;
    }
    try {
        // With the replace handler, invalid UTF-8 in the reply becomes a replacement character;
        // the default handler would throw and the reply would be lost.
        open->sendText(QString::fromStdString(reply.dump(-1, ' ', false, Json::error_handler_t::replace)));
    } catch (...) {
        rtcLog(QStringLiteral("reply send failed: ") + describeException(std::current_exception()));
    }
}

}  // namespace casoru
