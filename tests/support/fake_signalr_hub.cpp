/*
 * Plays the server end of the SignalR JSON hub protocol over a backend's HTTP routes and sockets,
 * so a test can script a hub. A client first posts to negotiate, which registers an id. It then
 * upgrades a socket with that id, and the path check, token check and id lookup run before the
 * WebSocket server gets the socket. Text from the socket is cut into records: the first settles
 * the handshake, later ones are invocations, pings or closes. The peer map is the shared state,
 * and a callback or signal can shrink it, so code that runs either one looks the socket up again
 * afterwards.
 */
#include "tests/support/fake_signalr_hub.h"

#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>

namespace casoru::testing {

namespace {
constexpr char kSeparator = '\x1e';

// Gives a null string for a missing key, a value that is not a string, or a message that failed to
// parse. The contains() test must come before the lookup, because indexing a const Json with an
// absent key is undefined.
QString text(const Json& object, const char* key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return {};
    return QString::fromStdString(object[key].get<std::string>());
}

QString newToken()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Answers in plain HTTP, since the socket has not become a WebSocket yet. disconnectFromHost()
// lets the pending bytes go out before it closes.
void refuse(QSslSocket* socket, int status, const QByteArray& reason)
{
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
}
}  // namespace

FakeSignalRHub::FakeSignalRHub(FakeBackend& backend, QString path, QObject* parent)
    : QObject(parent),
      backend_(backend),
      path_(std::move(path)),
      server_(new QWebSocketServer(QStringLiteral("fake hub"), QWebSocketServer::NonSecureMode, this))
{
    backend_.route(QStringLiteral("POST"), path_ + QStringLiteral("/negotiate"),
                   [this](const RecordedRequest& r) { return negotiate(r); });
    // Registered under this as owner, the key the destructor uses to take it back. server_ is not
    // made to listen here: its sockets come through upgrade().
    backend_.addUpgradeHandler(this, [this](QSslSocket* s, const RecordedRequest& r) { return upgrade(s, r); });
    connect(server_, &QWebSocketServer::newConnection, this, &FakeSignalRHub::onNewSocket);
}

FakeSignalRHub::~FakeSignalRHub()
{
    // Both callbacks capture this, so the backend must drop them before the hub goes.
    backend_.removeUpgradeHandlers(this);
    backend_.removeRoute(QStringLiteral("POST"), path_ + QStringLiteral("/negotiate"));
    // Emptying peers_ first and disconnecting each socket before abort() keeps forget() from
    // running, and from emitting signals, while the hub is being destroyed.
    auto peers = std::exchange(peers_, {});
    for (auto& [socket, peer] : peers) {
        QObject::disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        delete socket;
    }
}

QString FakeSignalRHub::url() const
{
    return backend_.baseUrl() + path_;
}

void FakeSignalRHub::onInvoke(const QString& target, InvokeHandler handler)
{
    // Names are stored in lower case and looked up the same way, so "Send" and "send" share one
    // handler. Setting a name again replaces its handler.
    handlers_.insert(target.toLower(), std::move(handler));
}

QString FakeSignalRHub::tokenOf(const RecordedRequest& request)
{
    const QString header = request.header(QStringLiteral("authorization"));
    // The header wins over the access_token query value. The scheme matches in any case, and 7 is
    // the length of "Bearer " with its space.
    if (header.startsWith(QLatin1String("Bearer "), Qt::CaseInsensitive))
        return header.mid(7).trimmed();
    return request.query.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
}

FakeResponse FakeSignalRHub::negotiate(const RecordedRequest& request)
{
    // Counted and recorded before any check, so refused requests show up too.
    ++negotiates_;
    const QString token = tokenOf(request);
    tokens_ << token;
    if (tokenCheck_ && !tokenCheck_(token))
        return FakeResponse::text(401, {});
    // Counts down per request that passes the token check: with 2 set, two such requests get
    // failStatus_ and the third goes on. A 401 does not use one up.
    if (failNegotiations_ > 0) {
        --failNegotiations_;
        return FakeResponse::text(failStatus_, "hub unavailable");
    }
    // An override returns before any id is registered, so an id it makes up gets a 404 at the
    // upgrade unless the hub already knows it.
    if (negotiateOverride_)
        return negotiateOverride_(request);
    const QString connectionId = newToken();
    const QString connectionToken = newToken();
    // Maps what the client will send as "id" to the connection id it stands for. From version 1 on
    // that is the token alone, and the bare connection id is refused. A missing or unreadable
    // version reads as 0 and takes the branch that registers the connection id itself.
    negotiated_.insert(connectionToken, connectionId);
    Json body = {{"connectionId", connectionId.toStdString()}};
    const bool tokenized = request.query.queryItemValue(QStringLiteral("negotiateVersion")).toInt() >= 1;
    if (tokenized) {
        body["negotiateVersion"] = 1;
        body["connectionToken"] = connectionToken.toStdString();
    } else {
        negotiated_.insert(connectionId, connectionId);
        body["negotiateVersion"] = 0;
    }
    body["availableTransports"] = Json::array({
        {{"transport", "WebSockets"}, {"transferFormats", {"Text", "Binary"}}},
        {{"transport", "ServerSentEvents"}, {"transferFormats", {"Text"}}},
        {{"transport", "LongPolling"}, {"transferFormats", {"Text", "Binary"}}},
    });
    if (negotiateHold_)
        return FakeResponse::json(200, body).heldBy(negotiateHold_);
    return FakeResponse::json(200, body);
}

bool FakeSignalRHub::upgrade(QSslSocket* socket, const RecordedRequest& request)
{
    // False leaves the request unhandled. Once a refusal has been written the result is true,
    // because the socket has been answered.
    if (request.path != path_)
        return false;
    ++upgrades_;
    const QString token = tokenOf(request);
    tokens_ << token;
    if (tokenCheck_ && !tokenCheck_(token)) {
        refuse(socket, 401, "Unauthorized");
        return true;
    }
    const QString id = request.query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    if (!negotiated_.contains(id)) {
        refuse(socket, 404, "Not Found");
        return true;
    }
    Client client;
    client.connectionId = negotiated_.value(id);
    client.token = token;
    client.query = request.query;
    // Queued before the handover, because onNewSocket() looks here for the token and query that
    // belong to the new socket.
    upgrading_.append(client);
    server_->handleConnection(socket);
    return true;
}

void FakeSignalRHub::onNewSocket()
{
    while (QWebSocket* socket = server_->nextPendingConnection()) {
        const QString id = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
        Peer peer;
        const QString connectionId = negotiated_.value(id);
        for (qsizetype i = 0; i < upgrading_.size(); ++i) {
            // Matched by connection id rather than by position, so handshakes may finish in
            // another order than they began. Among equal ids the oldest entry is taken.
            if (upgrading_[i].connectionId == connectionId) {
                peer.client = upgrading_.takeAt(i);
                break;
            }
        }
        peer.client.connectionId = connectionId;
        peers_.emplace(socket, peer);
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString& t) { onText(socket, t); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { forget(socket); });
    }
}

// May be called twice for one socket, as when drop() follows an abort that already reported the
// disconnect; the second call finds nothing. Withheld replies go with the peer, so a later
// complete() cannot write to it. deleteLater() keeps the pointer valid for callers still on the
// stack.
void FakeSignalRHub::forget(QWebSocket* socket)
{
    const auto it = peers_.find(socket);
    if (it == peers_.end())
        return;
    const QString connectionId = it->second.client.connectionId;
    peers_.erase(it);
    withheld_.removeIf([socket](const auto& w) { return w.first == socket; });
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->deleteLater();
    emit clientDisconnected(connectionId);
}

void FakeSignalRHub::onText(QWebSocket* socket, const QString& t)
{
    auto it = peers_.find(socket);
    if (it == peers_.end())
        return;
    // A message may hold several records or only part of one. Two records in one message make two
    // rounds of the loop, and a tail without a separator waits for the next message.
    it->second.buffer += t.toUtf8();
    for (;;) {
        // Looked up each round, since the previous record may have led a handler or slot to drop
        // this peer, leaving the old iterator and reference dangling.
        it = peers_.find(socket);
        if (it == peers_.end())
            return;
        Peer& peer = it->second;
        const qsizetype end = peer.buffer.indexOf(kSeparator);
        if (end < 0)
            return;
        const QByteArray record = peer.buffer.left(end);
        peer.buffer.remove(0, end + 1);
        // With exceptions off, bad JSON gives a discarded value: during the handshake it reads as
        // an empty protocol and is refused, later onRecord() ignores it.
        const Json message = Json::parse(record.constData(), record.constData() + record.size(), nullptr, false);
        if (!peer.handshaken) {
            // The record is consumed and the peer stays unshaken, so its next record is again
            // judged as a handshake.
            if (handshake_ == Handshake::Silent)
                continue;
            const QString protocol = text(message, "protocol");
            if (handshake_ == Handshake::Refuse || protocol != QLatin1String("json")) {
                const QString error = handshake_ == Handshake::Refuse
                    ? handshakeError_
                    : QStringLiteral("The protocol '%1' is not supported.").arg(protocol);
                sendTo(socket, Json{{"error", error.toStdString()}});
                socket->close();
                return;
            }
            // Set before the signal, so a slot on clientConnected can already send to this client.
            peer.handshaken = true;
            socket->sendTextMessage(QStringLiteral("{}") + QChar::fromLatin1(kSeparator));
            emit clientConnected(peer.client.connectionId);
            continue;
        }
        onRecord(socket, peer, message);
    }
}

void FakeSignalRHub::onRecord(QWebSocket* socket, Peer& peer, const Json& message)
{
    if (!message.is_object() || !message.contains("type") || !message["type"].is_number_integer())
        return;
    switch (message["type"].get<int>()) {
    case 1: {
        Invocation inv;
        inv.connectionId = peer.client.connectionId;
        inv.invocationId = text(message, "invocationId");
        inv.target = text(message, "target");
        inv.arguments = message.contains("arguments") ? message["arguments"] : Json::array();
        invocations_.append(inv);
        emit invoked(inv);
        // Without an invocation id the client expects no answer: the call is recorded and
        // signalled, but no handler runs.
        if (inv.invocationId.isEmpty())
            return;
        const auto handler = handlers_.find(inv.target.toLower());
        if (handler == handlers_.end()) {
            completeWithErrorOn(socket, inv.invocationId,
                                QStringLiteral("Failed to invoke '%1' due to an error on the server. "
                                               "HubException: Method does not exist.")
                                    .arg(inv.target));
            return;
        }
        const Reply reply = handler.value()(inv);
        // The handler may have dropped the connection, which leaves no one to answer.
        if (!peers_.count(socket))
            return;
        if (reply.withhold) {
            withheld_.append({socket, inv.invocationId});
        } else if (reply.error) {
            completeWithErrorOn(socket, inv.invocationId, *reply.error);
        } else {
            Json completion = {{"type", 3}, {"invocationId", inv.invocationId.toStdString()}};
            // A call without a result completes with no "result" field, which differs from a null
            // result.
            if (reply.result)
                completion["result"] = *reply.result;
            sendTo(socket, completion);
        }
        return;
    }
    case 6: ++pings_; return;
    case 7:
        ++closes_;
        socket->close();
        return;
    default: return;
    }
}

void FakeSignalRHub::completeWithErrorOn(QWebSocket* socket, const QString& invocationId, const QString& error)
{
    sendTo(socket, Json{{"type", 3}, {"invocationId", invocationId.toStdString()}, {"error", error.toStdString()}});
}

void FakeSignalRHub::sendTo(QWebSocket* socket, const Json& message)
{
    // dump() escapes control characters inside strings, so the separator appears only at the end
    // of the record.
    socket->sendTextMessage(QString::fromStdString(message.dump()) + QChar::fromLatin1(kSeparator));
}

void FakeSignalRHub::sendAll(const Json& message)
{
    for (auto& [socket, peer] : peers_) {
        if (peer.handshaken)
            sendTo(socket, message);
    }
}

// An empty connectionId reaches every client past its handshake. The message has no invocationId,
// so no completion is asked for.
void FakeSignalRHub::invokeClient(const QString& target, const Json& arguments, const QString& connectionId)
{
    const Json message = {{"type", 1}, {"target", target.toStdString()}, {"arguments", arguments}};
    for (auto& [socket, peer] : peers_) {
        if (peer.handshaken && (connectionId.isEmpty() || peer.client.connectionId == connectionId))
            sendTo(socket, message);
    }
}

void FakeSignalRHub::complete(const QString& invocationId, const Json& result)
{
    // Searches from the newest, as clients may number their calls alike: with "1" withheld for A
    // and then B, the first complete("1") answers B and the second A. An unknown id does nothing.
    for (qsizetype i = withheld_.size() - 1; i >= 0; --i) {
        if (withheld_[i].second == invocationId) {
            QWebSocket* socket = withheld_.takeAt(i).first;
            sendTo(socket, Json{{"type", 3}, {"invocationId", invocationId.toStdString()}, {"result", result}});
            return;
        }
    }
}

void FakeSignalRHub::completeWithError(const QString& invocationId, const QString& error)
{
    for (qsizetype i = withheld_.size() - 1; i >= 0; --i) {
        if (withheld_[i].second == invocationId) {
            completeWithErrorOn(withheld_.takeAt(i).first, invocationId, error);
            return;
        }
    }
}

void FakeSignalRHub::sendPing()
{
    sendAll(Json{{"type", 6}});
}

// No separator is added, so a test can send broken, partial or joined records.
void FakeSignalRHub::sendRaw(const QString& raw)
{
    for (auto& [socket, peer] : peers_) {
        if (peer.handshaken)
            socket->sendTextMessage(raw);
    }
}

void FakeSignalRHub::close(const QString& error, bool allowReconnect)
{
    Json message = {{"type", 7}};
    if (!error.isEmpty())
        message["error"] = error.toStdString();
    if (allowReconnect)
        message["allowReconnect"] = true;
    // Goes out before the sockets close, and only to peers past their handshake, while the closing
    // below takes in all peers.
    sendAll(message);
    // A copy, because closing can lead to forget(), which erases from peers_ during the walk.
    QList<QWebSocket*> sockets;
    for (auto& [socket, peer] : peers_)
        sockets << socket;
    for (QWebSocket* socket : sockets)
        socket->close();
}

void FakeSignalRHub::drop()
{
    QList<QWebSocket*> sockets;
    for (auto& [socket, peer] : peers_)
        sockets << socket;
    for (QWebSocket* socket : sockets) {
        // abort() skips the WebSocket closing handshake, like a lost network. The explicit
        // forget() makes sure the peer is gone when drop() returns.
        socket->abort();
        forget(socket);
    }
}

QList<FakeSignalRHub::Client> FakeSignalRHub::clients() const
{
    QList<Client> out;
    for (const auto& [socket, peer] : peers_) {
        if (peer.handshaken)
            out << peer.client;
    }
    return out;
}

// Peers still before their handshake are left out, so this can lag behind the number of upgrades.
int FakeSignalRHub::connectedCount() const
{
    int n = 0;
    for (const auto& [socket, peer] : peers_)
        n += peer.handshaken ? 1 : 0;
    return n;
}

}  // namespace casoru::testing
