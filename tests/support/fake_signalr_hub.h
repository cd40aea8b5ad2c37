#pragma once
// A SignalR hub (JSON hub protocol over WebSocket) served on the FakeBackend's
// origin: POST <path>/negotiate and the WebSocket upgrade of <path> on the
// backend's port, over its TLS. It speaks what a real hub speaks, so it is
// checked once against the official JavaScript client.
//
//   FakeBackend backend;
//   FakeSignalRHub hub(backend, "/SignalRConnectionHub");   // after the backend
//   hub.onInvoke("ChangeSocketStatus", [](const FakeSignalRHub::Invocation& i) {
//       return FakeSignalRHub::Reply::value(true);   // or ::fail("text"), ::none(), ::later()
//   });
//   ... client connects to hub.url() (backend.baseUrl() + path)
//   waitUntil([&] { return hub.connectedCount() == 1; });
//   hub.invokeClient("updateExtensionAliveStatusInfo", Json::array({...}));   // server event
//   hub.invocations();      // what clients invoked or sent, in order
//   hub.drop();             // cut every socket without a close message
//   hub.close("boom", true);// close message with error and allowReconnect
//   hub.failNegotiations(2);// the next two negotiate requests answer 503
//   backend.requests()      // every request line, negotiate and upgrade included
//
// Like a real server it takes the bearer token from the Authorization header
// or, for browsers, from an access_token query value; requireToken() makes it
// refuse anything else with 401.

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>

#include "tests/support/fake_backend.h"

class QWebSocket;
class QWebSocketServer;

namespace casoru::testing {

class FakeSignalRHub : public QObject {
    Q_OBJECT
public:
    struct Invocation {
        QString connectionId;
        QString invocationId;  // empty for a send
        QString target;
        Json arguments;
    };

    struct Reply {
        std::optional<Json> result;
        std::optional<QString> error;
        bool withhold = false;  // answer later with complete()

        static Reply value(const Json& v)
        {
            Reply r;
            r.result = v;
            return r;
        }
        static Reply none() { return {}; }
        static Reply fail(const QString& text)
        {
            Reply r;
            r.error = text;
            return r;
        }
        static Reply later()
        {
            Reply r;
            r.withhold = true;
            return r;
        }
    };
    using InvokeHandler = std::function<Reply(const Invocation&)>;

    enum class Handshake { Accept, Refuse, Silent };

    // Must be destroyed before backend.
    FakeSignalRHub(FakeBackend& backend, QString path, QObject* parent = nullptr);
    ~FakeSignalRHub() override;

    QString path() const { return path_; }
    QString url() const;

    // --- scripting ---
    void onInvoke(const QString& target, InvokeHandler handler);
    // The next n negotiate requests answer status (a hub that is down).
    void failNegotiations(int n, int status = 503)
    {
        failNegotiations_ = n;
        failStatus_ = status;
    }
    // Holds each normal negotiate answer until hold is released (none: answers at once).
    void holdNegotiations(std::shared_ptr<FakeHold> hold) { negotiateHold_ = std::move(hold); }
    // Replaces the negotiate answer (redirects, odd transports...).
    void setNegotiateHandler(RouteHandler handler) { negotiateOverride_ = std::move(handler); }
    void setHandshake(Handshake mode, const QString& error = QStringLiteral("Handshake refused"))
    {
        handshake_ = mode;
        handshakeError_ = error;
    }
    // Refuses (401) a negotiate or upgrade whose token the check rejects.
    void setTokenCheck(std::function<bool(const QString& token)> check) { tokenCheck_ = std::move(check); }
    void requireToken(const QString& token)
    {
        setTokenCheck([token](const QString& t) { return t == token; });
    }

    // --- commands to connected clients ---
    // To every client past the handshake, or only to connectionId's.
    void invokeClient(const QString& target, const Json& arguments, const QString& connectionId = {});
    void complete(const QString& invocationId, const Json& result);
    void completeWithError(const QString& invocationId, const QString& error);
    void sendPing();
    void sendRaw(const QString& text);
    void close(const QString& error = {}, bool allowReconnect = false);
    void drop();

    // --- what happened ---
    struct Client {
        QString connectionId;
        QString token;    // the upgrade's token
        QUrlQuery query;  // the upgrade's query (userId=...)
    };
    QList<Client> clients() const;  // sockets past the handshake
    int connectedCount() const;
    int negotiateCount() const { return negotiates_; }
    int upgradeCount() const { return upgrades_; }
    int pingsReceived() const { return pings_; }
    int closesReceived() const { return closes_; }
    const QList<Invocation>& invocations() const { return invocations_; }
    // The token of every negotiate and upgrade request, in order (empty when none).
    const QStringList& tokens() const { return tokens_; }

signals:
    void clientConnected(const QString& connectionId);
    void clientDisconnected(const QString& connectionId);
    void invoked(const casoru::testing::FakeSignalRHub::Invocation& invocation);

private:
    struct Peer {
        Client client;
        QByteArray buffer;
        bool handshaken = false;
    };
    static QString tokenOf(const RecordedRequest& request);
    FakeResponse negotiate(const RecordedRequest& request);
    bool upgrade(QSslSocket* socket, const RecordedRequest& request);
    void onNewSocket();
    void onText(QWebSocket* socket, const QString& text);
    void onRecord(QWebSocket* socket, Peer& peer, const Json& message);
    void completeWithErrorOn(QWebSocket* socket, const QString& invocationId, const QString& error);
    void forget(QWebSocket* socket);
    void sendTo(QWebSocket* socket, const Json& message);
    void sendAll(const Json& message);

    FakeBackend& backend_;
    QString path_;
    QWebSocketServer* server_;
    QMap<QString, InvokeHandler> handlers_;
    QMap<QString, QString> negotiated_;  // connection token -> connection id
    std::map<QWebSocket*, Peer> peers_;
    QList<QPair<QWebSocket*, QString>> withheld_;  // invocations awaiting complete()
    QList<Invocation> invocations_;
    QStringList tokens_;
    RouteHandler negotiateOverride_;
    std::shared_ptr<FakeHold> negotiateHold_;
    std::function<bool(const QString&)> tokenCheck_;
    QList<Client> upgrading_;  // taken upgrades whose WebSocket handshake is running
    Handshake handshake_ = Handshake::Accept;
    QString handshakeError_;
    int failNegotiations_ = 0;
    int failStatus_ = 503;
    int negotiates_ = 0;
    int upgrades_ = 0;
    int pings_ = 0;
    int closes_ = 0;
};

}  // namespace casoru::testing
