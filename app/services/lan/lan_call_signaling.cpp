/*
 * Receives and sends signed call and chat messages between peers as one-shot HTTP posts. Incoming
 * bytes go from acceptConnections through readFrom to serve, which checks the signature, then the
 * JSON, then that the sender speaks from the address its beacons come from, before a handler runs.
 * Outgoing messages share post, which looks the peer up in the discovery table, signs the body and
 * waits for a status. connect must run first, since the servers, the shared port and the discovery
 * come from it, and dispose takes them down again. Coroutines hold a weak reference to alive_ and
 * check it after a wait before they touch members.
 */
#include "app/services/lan/lan_call_signaling.h"

#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>

#include <utility>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/core/spawn.h"
#include "app/services/lan/lan_auth.h"
#include "app/services/lan/lan_call_auth.h"
#include "app/services/lan/lan_call_discovery.h"
#include "app/services/lan/lan_http_request.h"
#include "app/shared/utils/completion.h"

namespace casoru {

namespace {

using SignalingJson = nlohmann::ordered_json;

void signalingLog(const QString& text)
{
    debugPrint(QStringLiteral("[LanCall][signaling] ") + text);
}

// The phrase is for people reading the traffic; post decides on the number alone. 500 takes the
// default branch.
QByteArray signalingReason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 503: return "Service Unavailable";
    default: return "Internal Server Error";
    }
}

QString signalingIpv4(const QHostAddress& address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}

// Where the six paths go.
struct SignalingRoute {
    const char* path;
    const char* type;
    // A pointer to member, so the table can be constant while the handler itself is looked up in
    // handlers_ when a request arrives.
    LanCallSignaling::Handler LanCallSignaling::Handlers::*handler;
};

// serve compares the whole path with these rows, so "/call/offer/" matches none. A new kind of
// message needs a row here and a sender that posts to the same path.
constexpr SignalingRoute kSignalingRoutes[] = {
    {"/call/offer", "offer", &LanCallSignaling::Handlers::onOffer},
    {"/call/answer", "answer", &LanCallSignaling::Handlers::onAnswer},
    {"/call/ice", "ice", &LanCallSignaling::Handlers::onIce},
    {"/call/hangup", "hangup", &LanCallSignaling::Handlers::onHangUp},
    {"/call/decline", "decline", &LanCallSignaling::Handlers::onDecline},
    {"/lan/message", "message", &LanCallSignaling::Handlers::onMessage},
};

}  // namespace

// One served connection: its reader and its read deadline.
struct LanCallSignaling::Connection {
    // Runs when the last reference goes, which may be before the read deadline has fired. The
    // clock is asked whether it still exists first, because a connection can outlive it at
    // shutdown.
    ~Connection()
    {
        if (deadline && Clock::isAlive(clock))
            clock->cancel(deadline);
    }
    LanHttpRequestReader reader;
    QHostAddress source;
    Clock* clock = nullptr;
    // 0 means no timer is pending: not yet scheduled, already fired, or cancelled.
    Clock::TimerId deadline = 0;
    // Set once the reader has a whole request or has refused one. From then on further bytes are
    // ignored and the connection no longer counts against its source's limit, though it still
    // counts towards kMaxConnections.
    bool handedOver = false;
};

LanCallSignaling::LanCallSignaling(QString selfId, QString displayName, QObject* parent)
    : QObject(parent),
      selfId_(std::move(selfId)),
      displayName_(std::move(displayName)),
      alive_(std::make_shared<bool>(true))
{}

// Waiting coroutines notice the end because their weak references to alive_ expire, not by reading
// the flag. The members go before the QObject base deletes the children, so alive_ has expired by
// the time the servers and the discovery are deleted.
LanCallSignaling::~LanCallSignaling()
{
    *alive_ = false;
    if (discovery_)
        discovery_->dispose();
    for (QTcpServer* server : servers_)
        server->close();
}

quint16 LanCallSignaling::httpPort() const
{
    // port_ can still hold a number after the last address has gone, so the list of servers
    // decides whether anything is open.
    return servers_.empty() ? 0 : port_;
}

QList<QHostAddress> LanCallSignaling::listenAddresses() const
{
    QList<QHostAddress> out;
    for (const QTcpServer* server : servers_)
        out.append(server->serverAddress());
    return out;
}

// Returns null when the address cannot be bound, and the callers carry on with the other
// addresses. Port 0 lets the system choose. A server that listens is owned by this object and
// listed in servers_.
QTcpServer* LanCallSignaling::listenOn(const QHostAddress& address, quint16 port)
{
    auto* server = new QTcpServer(this);
    if (!server->listen(address, port)) {
        signalingLog(QStringLiteral("cannot listen on ") + address.toString() + QLatin1Char(':') +
                     QString::number(port) + QStringLiteral(": ") + server->errorString());
        delete server;
        return nullptr;
    }
    QObject::connect(server, &QTcpServer::newConnection, this, &LanCallSignaling::acceptConnections);
    servers_.push_back(server);
    return server;
}

void LanCallSignaling::closeServers()
{
    // The list is emptied before any socket is aborted, because abort emits disconnected at once
    // and the slots that run then should already see a closed server.
    for (QTcpServer* server : std::exchange(servers_, {})) {
        server->close();
        // Open connections are cut with the server.
        for (QTcpSocket* socket : server->findChildren<QTcpSocket*>())
            socket->abort();
        delete server;
    }
    // Back to 0 so that the next connect asks the system for a new port instead of insisting on
    // the old one.
    port_ = 0;
}

void LanCallSignaling::followAddresses(const QList<QHostAddress>& addresses)
{
    if (servers_.empty())
        return;
    // Peers reach this installation where its beacons come from; nothing
    // else of the computer (another network, a VPN) is served.
    for (auto it = servers_.begin(); it != servers_.end();) {
        if (addresses.contains((*it)->serverAddress())) {
            ++it;
            continue;
        }
        signalingLog(QStringLiteral("no longer serving on ") + (*it)->serverAddress().toString());
        QTcpServer* gone = *it;
        it = servers_.erase(it);
        gone->close();
        // Accepted sockets are children of their server, so they are deleted along with it on a
        // later turn of the event loop.
        gone->deleteLater();
    }
    for (const QHostAddress& address : addresses) {
        if (!listenAddresses().contains(address) && listenOn(address, port_))
            signalingLog(QStringLiteral("serving on ") + address.toString());
    }
}

QCoro::Task<> LanCallSignaling::connect(Handlers handlers)
{
    handlers_ = std::move(handlers);
    // A second call while the servers are open just swaps the handlers; the port and the beacons
    // stay as they are.
    if (!servers_.empty())
        co_return;
    const std::optional<LanInterface> iface = LanCallDiscovery::announcingInterface();
    if (!iface)
        throw std::runtime_error("LAN signaling has no network interface to serve on");
    // The first address takes a port the system picks; the others share it,
    // since a beacon names one port.
    for (const QHostAddress& address : iface->addresses) {
        // If the first address gets port 50123, the second is tried on 50123 too. An address that
        // fails is skipped, and port_ stays 0 until one succeeds, so the next address can still
        // take a port of the system's choice.
        QTcpServer* server = listenOn(address, port_);
        if (server && port_ == 0)
            port_ = server->serverPort();
    }
    if (servers_.empty())
        throw std::runtime_error("LAN signaling server cannot listen on " + iface->name.toStdString());
    auto* discovery = new LanCallDiscovery(displayName_, selfId_, port_, iface->index, this);
    QObject::connect(discovery, &LanCallDiscovery::peersChanged, this, &LanCallSignaling::peersChanged);
    // Connected before start, so that a change of address during the wait below is followed as
    // well.
    QObject::connect(discovery, &LanCallDiscovery::interfaceAddressesChanged, this, &LanCallSignaling::followAddresses);
    const std::weak_ptr<bool> alive = alive_;
    try {
        co_await discovery->start();
    } catch (...) {
        // If this object went away during the wait, the discovery went with it as its child and
        // deleting it here would be a second delete.
        if (!alive.expired()) {
            delete discovery;
            closeServers();
        }
        throw;
    }
    if (alive.expired())
        co_return;
    // Stored only after a successful start; until then peers() is empty and beaconHeard answers
    // false.
    discovery_ = discovery;
    // The addresses were read before the wait, so the servers are matched once more with what the
    // discovery sees now.
    followAddresses(discovery_->interfaceAddresses());
    QStringList shown;
    for (const QHostAddress& a : listenAddresses())
        shown << a.toString();
    signalingLog(QStringLiteral("serving on ") + iface->name + QStringLiteral(" (") + shown.join(QStringLiteral(", ")) +
                 QStringLiteral(") port ") + QString::number(port_));
}

QCoro::Task<> LanCallSignaling::dispose()
{
    // The beacons stop before the port closes, so peers are not invited to a server that is
    // already gone.
    if (discovery_) {
        discovery_->dispose();
        delete discovery_;
        discovery_ = nullptr;
    }
    closeServers();
    co_return;
}

std::vector<LanCallPeer> LanCallSignaling::peers() const
{
    return discovery_ ? discovery_->currentPeers() : std::vector<LanCallPeer>{};
}

// Returns a copy, so the caller can keep it across a wait while the table changes. No value means
// that the user is not in the table at the moment.
std::optional<LanCallPeer> LanCallSignaling::peerFor(const QString& userId) const
{
    for (const LanCallPeer& peer : peers()) {
        if (peer.userId == userId)
            return peer;
    }
    return std::nullopt;
}

// --- serving --------------------------------------------------------------------

void LanCallSignaling::acceptConnections()
{
    auto* server = qobject_cast<QTcpServer*>(sender());
    // One newConnection signal may stand for several waiting sockets, so the queue is drained.
    while (QTcpSocket* socket = server ? server->nextPendingConnection() : nullptr) {
        const QHostAddress source = socket->peerAddress();
        int unfinished = 0;
        for (const std::shared_ptr<Connection>& open : std::as_const(connections_))
            unfinished += (!open->handedOver && open->source.isEqual(source, QHostAddress::TolerantConversion)) ? 1 : 0;
        const bool full = connections_.size() >= kMaxConnections;
        if (full || unfinished >= kMaxUnfinishedPerSource) {
            signalingLog(QStringLiteral("refused a connection from ") + signalingIpv4(source) +
                         (full ? QStringLiteral(": too many open") : QStringLiteral(": too many open from there")));
            // A refused socket is not put into connections_, so it needs its own clean-up.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            answer(socket, 503);
            continue;
        }
        auto state = std::make_shared<Connection>();
        state->source = source;
        state->clock = &Clock::instance();
        connections_.insert(socket, state);
        QPointer<QTcpSocket> guarded(socket);
        // The timer holds weak references, so it does not keep a finished connection alive. It
        // clears the id first, since a timer that has fired must not be cancelled later.
        state->deadline = state->clock->schedule(kReadDeadlineMs, [guarded, weak = std::weak_ptr<Connection>(state)] {
            if (const std::shared_ptr<Connection> s = weak.lock())
                s->deadline = 0;
            if (!guarded)
                return;
            signalingLog(QStringLiteral("cut a request that took too long from ") +
                         signalingIpv4(guarded->peerAddress()));
            // abort emits disconnected, and the slot below then removes the entry and frees the
            // socket.
            guarded->abort();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            connections_.remove(socket);
            socket->deleteLater();
        });
        // Covers a socket that is deleted along with its server without a disconnected signal; its
        // address must not stay behind as a key.
        QObject::connect(socket, &QObject::destroyed, this, [this, socket] { connections_.remove(socket); });
        // Bytes may have arrived before readyRead was connected, and no further signal would
        // announce them.
        readFrom(socket);
    }
}

// Each connection carries a single answer with no body. disconnectFromHost sends what is still
// buffered before it closes, whereas abort would drop it.
void LanCallSignaling::answer(QTcpSocket* socket, int status)
{
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->abort();
        return;
    }
    const QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + signalingReason(status) +
        "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    socket->write(head);
    socket->disconnectFromHost();
}

// Feeds the reader piece by piece, as a request can arrive split over several readyRead signals.
// The first result other than needMore settles the connection.
void LanCallSignaling::readFrom(QTcpSocket* socket)
{
    const std::shared_ptr<Connection> state = connections_.value(socket);
    if (!state || state->handedOver)
        return;
    const LanHttpRequestReader::State result = state->reader.feed(socket->readAll());
    if (result == LanHttpRequestReader::State::needMore)
        return;
    state->handedOver = true;
    // The deadline covers reading only. Left running, it could cut the socket while serve is still
    // waiting for the sender's beacon.
    if (state->deadline && Clock::isAlive(state->clock))
        state->clock->cancel(state->deadline);
    state->deadline = 0;
    if (result == LanHttpRequestReader::State::refused) {
        signalingLog(QStringLiteral("answered ") + QString::number(state->reader.refusalStatus()) +
                     QStringLiteral(" to ") + signalingIpv4(socket->peerAddress()) + QStringLiteral(": ") +
                     state->reader.refusalReason());
        answer(socket, state->reader.refusalStatus());
        return;
    }
    spawnGuarded(serve(QPointer<QTcpSocket>(socket), state->reader.request(), socket->peerAddress()),
                 QStringLiteral("lan.signaling.serve"));
}

// The arguments are taken by value because the coroutine outlives the call in readFrom. The socket
// may vanish during a wait, hence the QPointer and the checks after each one.
QCoro::Task<> LanCallSignaling::serve(QPointer<QTcpSocket> socket, LanHttpRequest request, QHostAddress source)
{
    const QString from = signalingIpv4(source);
    const auto refuse = [&socket, &from, &request](int status, const QString& why) {
        signalingLog(QStringLiteral("answered ") + QString::number(status) + QStringLiteral(" to ") + from +
                     QStringLiteral(" on ") + request.path + QStringLiteral(": ") + why);
        if (socket)
            answer(socket, status);
    };
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString body = utf8.decode(request.body);
    const bool bodyIsUtf8 = !utf8.hasError();
    const std::weak_ptr<bool> alive = alive_;
    const QString header = request.auth ? QString::fromUtf8(*request.auth) : QString();
    const QString method = QStringLiteral("POST");
    auto checking = LanCallAuth::verifyHeader(body, header, method, request.path);
    const bool verified = co_await checking;
    if (alive.expired() || !socket)
        co_return;
    // The signature is judged before any complaint about the body, so a sender without the key
    // gets 401 whatever it posted. A missing header is refused regardless of what the verification
    // returned.
    if (!request.auth || !verified) {
        refuse(401, request.auth ? QStringLiteral("signature refused") : QStringLiteral("unsigned"));
        co_return;
    }
    if (!bodyIsUtf8) {
        refuse(500, QStringLiteral("body is not UTF-8"));
        co_return;
    }
    const SignalingJson doc = parseJsonBounded(request.body);
    if (doc.is_discarded()) {
        refuse(500, QStringLiteral("body is not JSON"));
        co_return;
    }
    if (!doc.is_object()) {
        refuse(400, QStringLiteral("body is not an object"));
        co_return;
    }
    const auto fromIt = doc.find("from");
    // A missing or non-string "from" becomes an empty sender, and a payload that is no object
    // becomes {}. So {"from":"U2","payload":[1]} gives U2 with {}, and handlers can rely on
    // getting an object.
    const QString sender =
        fromIt != doc.end() && fromIt->is_string() ? QString::fromStdString(fromIt->get<std::string>()) : QString();
    const auto payloadIt = doc.find("payload");
    const SignalingJson payload =
        payloadIt != doc.end() && payloadIt->is_object() ? *payloadIt : SignalingJson::object();

    // The path alone picks the handler; the envelope's "type" is not consulted.
    const SignalingRoute* route = nullptr;
    for (const SignalingRoute& r : kSignalingRoutes) {
        if (request.path == QLatin1String(r.path))
            route = &r;
    }
    if (!sender.isEmpty() && route) {
        // The key proves membership, not identity: the sender must speak
        // from the address its own beacons come from.
        bool known = speaksFromItsOwnAddress(sender, from);
        if (!known) {
            signalingLog(QStringLiteral("waiting for the beacon of ") + sender + QStringLiteral(" from ") + from +
                         QStringLiteral(" on ") + request.path);
            auto heard = beaconHeard(sender, from);
            known = co_await heard;
            if (alive.expired() || !socket)
                co_return;
        }
        if (!known) {
            refuse(401, QStringLiteral("\"from\" ") + sender + QStringLiteral(" does not match the sender's address"));
            co_return;
        }
    }
    // Answered before the handler runs, so the poster's time limit does not depend on the
    // handler's work. An empty sender or an unlisted path also ends here with 200, and no handler
    // is called.
    answer(socket, 200);
    if (sender.isEmpty() || !route)
        co_return;
    const Handler& handler = handlers_.*(route->handler);
    if (handler)
        handler(sender, payload);
}

bool LanCallSignaling::speaksFromItsOwnAddress(const QString& userId, const QString& address) const
{
    const std::optional<LanCallPeer> peer = peerFor(userId);
    return peer && peer->address == address;
}

QCoro::Task<bool> LanCallSignaling::beaconHeard(QString userId, QString address)
{
    if (!discovery_)
        co_return false;
    // A peer posts as soon as it hears this installation, which may be
    // before its own first beacon (or its first from a new address) has
    // been heard here. That beacon is due within one interval; the rest of
    // the wait covers a late timer on a busy computer, and the whole wait
    // stays under the time a poster gives the answer.
    static_assert(kSenderBeaconWaitMs < kResponseTimeoutMs);
    auto heard = std::make_shared<Completion>();
    Completion* raw = heard.get();
    // The lambda holds the raw pointer because a shared one would keep the completion alive
    // through its own connection. With raw as the context object, the connection ends when the
    // completion is destroyed.
    QObject::connect(discovery_, &LanCallDiscovery::peersChanged, raw, [this, raw, userId, address] {
        if (speaksFromItsOwnAddress(userId, address))
            raw->finish();
    });
    // A disposed discovery hears nothing more: the wait ends with it.
    QObject::connect(discovery_, &QObject::destroyed, raw, [raw] { raw->finish(); });
    const std::weak_ptr<bool> alive = alive_;
    auto waiting = waitFor(heard, kSenderBeaconWaitMs);
    co_await waiting;
    // The table is asked again rather than trusting how the wait ended, which may have been a
    // beacon, the time limit or the end of the discovery. alive comes first, since discovery_ is a
    // member.
    co_return !alive.expired() && discovery_ && speaksFromItsOwnAddress(userId, address);
}

// --- posting --------------------------------------------------------------------

QCoro::Task<> LanCallSignaling::sendOffer(QString toUserId, Json payload)
{
    // post() owns its arguments in its own frame.
    return post(std::move(toUserId), QStringLiteral("/call/offer"), QStringLiteral("offer"), std::move(payload));
}

// A call answer travels as a new post in the other direction, not as the HTTP response to the
// offer.
QCoro::Task<> LanCallSignaling::sendAnswer(QString toUserId, Json payload)
{
    // post() owns its arguments in its own frame.
    return post(std::move(toUserId), QStringLiteral("/call/answer"), QStringLiteral("answer"), std::move(payload));
}

// Each candidate opens a connection of its own, so a burst of them reaches the peer as several
// connections at once.
QCoro::Task<> LanCallSignaling::sendIceCandidate(QString toUserId, Json payload)
{
    // post() owns its arguments in its own frame.
    return post(std::move(toUserId), QStringLiteral("/call/ice"), QStringLiteral("ice"), std::move(payload));
}

QCoro::Task<> LanCallSignaling::sendHangUp(QString toUserId, Json payload)
{
    // post() owns its arguments in its own frame.
    return post(std::move(toUserId), QStringLiteral("/call/hangup"), QStringLiteral("hangup"), std::move(payload));
}

QCoro::Task<> LanCallSignaling::sendDecline(QString toUserId, Json payload)
{
    // post() owns its arguments in its own frame.
    return post(std::move(toUserId), QStringLiteral("/call/decline"), QStringLiteral("decline"), std::move(payload));
}

QCoro::Task<> LanCallSignaling::sendMessage(QString toUserId, Json payload)
{
    // post() owns its arguments in its own frame.
    return post(std::move(toUserId), QStringLiteral("/lan/message"), QStringLiteral("message"), std::move(payload));
}

// Completes normally only on a 2xx status. Otherwise it throws: LanPeerUnreachable before anything
// is sent, LanSignalingRejected for another status, runtime_error for a transport failure or a
// closed signaling, and logic_error when there is no key to sign with.
QCoro::Task<> LanCallSignaling::post(QString toUserId, QString path, QString type, Json payload)
{
    const std::optional<LanCallPeer> peer = peerFor(toUserId);
    if (!peer)
        throw LanPeerUnreachable(toUserId);
    if (!payload.is_object())
        payload = Json::object();
    const Json envelope = {{"from", selfId_.toStdString()}, {"type", type.toStdString()}, {"payload", payload}};
    // These bytes are both signed and sent. Building the JSON a second time for either use could
    // make the two differ and fail the peer's check.
    const QByteArray body = QByteArray::fromStdString(envelope.dump());
    const std::weak_ptr<bool> alive = alive_;
    const QString bodyText = QString::fromUtf8(body);
    const QString method = QStringLiteral("POST");
    auto signing = LanCallAuth::signHeader(bodyText, method, path);
    const std::optional<QString> header = co_await signing;
    if (!header)
        throw std::logic_error(kNoKeyError);
    if (alive.expired())
        throw std::runtime_error("LAN signaling closed");

    // Content-Length counts the UTF-8 bytes of body, not the characters of bodyText: "é" is one
    // character but two bytes.
    const QByteArray request = "POST " + path.toUtf8() + " HTTP/1.1\r\nHost: " + peer->address.toLatin1() + ':' +
        QByteArray::number(peer->port) + "\r\nContent-Type: application/json; charset=utf-8\r\n" +
        LanAuth::kHeaderName + ": " + header->toUtf8() + "\r\nContent-Length: " + QByteArray::number(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;

    // One connection per post, closed at once afterwards.
    // Deleted later: the last reference may go inside one of its own signals.
    std::shared_ptr<QTcpSocket> socket(new QTcpSocket, [](QTcpSocket* s) { s->deleteLater(); });
    auto done = std::make_shared<Completion>();
    auto failure = std::make_shared<QString>();
    auto response = std::make_shared<QByteArray>();
    Clock* clock = &Clock::instance();
    auto deadline = std::make_shared<Clock::TimerId>(0);
    // The slots below are stored in the socket and hold finish, so a shared reference here would
    // be a cycle that keeps the socket alive for good.
    const std::weak_ptr<QTcpSocket> weakSocket = socket;
    // Ends the post once; later calls return at the first check, so the first outcome stands. An
    // empty text means that a status arrived.
    const auto finish = [done, failure, weakSocket, clock, deadline](const QString& why) {
        if (done->isFinished())
            return;
        *failure = why;
        if (*deadline && Clock::isAlive(clock))
            clock->cancel(*deadline);
        *deadline = 0;
        if (const std::shared_ptr<QTcpSocket> s = weakSocket.lock()) {
            // The signals are cut before abort, so that closing the socket does not call back into
            // these slots.
            s->disconnect();
            s->abort();
        }
        done->finish();
    };
    QObject::connect(
        socket.get(), &QTcpSocket::connected, socket.get(), [socket = socket.get(), request, clock, deadline, finish] {
            // The connect limit is replaced by the answer limit, which starts only now. A post can
            // therefore take up to about 3 s plus 4 s once its request is signed.
            if (*deadline && Clock::isAlive(clock))
                clock->cancel(*deadline);
            *deadline = clock->schedule(kResponseTimeoutMs,
                                        [finish] { finish(QStringLiteral("LAN peer did not answer within 4 s")); });
            socket->write(request);
        });
    const auto readResponse = [socket = socket.get(), response, finish](bool closed) {
        response->append(socket->readAll());
        // Exactly 65536 bytes still pass; one more ends the post.
        if (response->size() > kMaxResponseBytes) {
            finish(QStringLiteral("LAN peer's answer too large"));
            return;
        }
        const qsizetype headEnd = response->indexOf("\r\n\r\n");
        // The status is looked at once the blank line after the headers is in, or when the peer
        // has closed and no more can come. Until then the bytes are kept in response.
        if (headEnd >= 0 || closed) {
            // The status decides; the body (none is expected) is dropped.
            if (!lanHttpResponseStatus(*response)) {
                if (closed || headEnd >= 0)
                    finish(QStringLiteral("LAN peer's answer is not HTTP"));
                return;
            }
            finish(QString());
        }
    };
    QObject::connect(socket.get(), &QTcpSocket::readyRead, socket.get(), [readResponse] { readResponse(false); });
    QObject::connect(socket.get(), &QTcpSocket::errorOccurred, socket.get(),
                     [socket = socket.get(), readResponse, finish](QAbstractSocket::SocketError error) {
                         // Qt reports a close by the peer as an error, though it is a normal end
                         // here, so what has arrived is read and judged before the post counts as
                         // failed.
                         if (error == QAbstractSocket::RemoteHostClosedError) {
                             readResponse(true);
                             finish(QStringLiteral("LAN peer closed the connection without an answer"));
                             return;
                         }
                         finish(QStringLiteral("LAN post failed: ") + socket->errorString());
                     });
    *deadline =
        clock->schedule(kConnectTimeoutMs, [finish] { finish(QStringLiteral("LAN peer did not accept within 3 s")); });
    ++postsOpened_;
    // Started last, with the slots and the deadline in place, so that an early failure is not
    // missed.
    socket->connectToHost(QHostAddress(peer->address), quint16(peer->port));
    auto waiting = waitFor(done);
    co_await waiting;
    // From here on only the coroutine's own variables are used, so alive needs no further check
    // even if the signaling was destroyed during the wait.
    const std::optional<int> status = lanHttpResponseStatus(*response);
    if (!failure->isEmpty() || !status)
        throw std::runtime_error(failure->toStdString());
    if (*status < 200 || *status >= 300)
        throw LanSignalingRejected(*status);
}

}  // namespace casoru
