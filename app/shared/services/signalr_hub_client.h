#pragma once
// The one client of the backend's SignalR hubs: the JSON hub protocol over a
// WebSocket, with negotiation, handshake, invocations and their completions,
// keep-alive pings, the server's close message and automatic reconnection.
// Every application hub (device telemetry, chat rooms, direct messages...)
// is a thin layer of target names and argument decoding over one of these.
//
//   SignalRHubClient::Options o;
//   o.url = QUrl(apiBase + "/SignalRConnectionHub?userId=" + ...);   // https
//   o.accessToken = [] { return ApiClient::freshAccessToken(); };    // optional
//   auto* hub = new SignalRHubClient(std::move(o), this);
//   hub->on("updateExtensionAliveStatusInfo", [](const Json& args) { ... });
//   connect(hub, &SignalRHubClient::closed, ...);
//   co_await hub->start();                       // throws SignalRError
//   Json r = co_await hub->invoke("ChangeSocketStatus", Json::array({text}));
//                                                // throws SignalRHubError with the hub's text
//   co_await hub->stop();
//
// The token supplier is asked before the first start and before every
// reconnect attempt; the token travels only in the Authorization header of
// the negotiate request and of the WebSocket upgrade, never in an address.
// Only the WebSocket transport is used; TLS is verified against the
// platform's CAs plus TlsTrust's. All timers run on the given Clock, and
// everything (signals, handlers, completions) happens on the UI thread.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

#include "app/core/clock.h"
#include "app/core/open_work.h"

class QNetworkAccessManager;
class QNetworkReply;
class QWebSocket;

namespace casoru {

// A start, invocation or send that could not be carried out (not connected,
// negotiation or handshake failed, the link dropped while waiting...).
class SignalRError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The hub answered an invocation with an error completion; what() is the
// hub's text.
class SignalRHubError : public SignalRError {
public:
    using SignalRError::SignalRError;
};

class SignalRHubClient : public QObject, public OpenWork {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    using TokenSupplier = std::function<QCoro::Task<QString>()>;
    // Receives the invocation's argument list (always a JSON array).
    using Handler = std::function<void(const Json& arguments)>;

    enum class State { Disconnected, Connecting, Connected, Reconnecting };
    Q_ENUM(State)

    struct Options {
        QUrl url;                            // the hub address (https, or http for a plain local server)
        TokenSupplier accessToken;           // empty: no Authorization header
        Clock* clock = nullptr;              // nullptr: the clock current at construction
        QSslConfiguration tls;               // null: TlsTrust::configuration()
        qint64 requestTimeoutMs = 2000;      // each negotiate request
        qint64 handshakeTimeoutMs = 15000;   // WebSocket open plus the hub handshake
        qint64 keepAliveIntervalMs = 15000;  // a ping when nothing was sent for this long
        qint64 serverTimeoutMs = 30000;      // silence from the server that counts as a lost link
        QList<qint64> reconnectDelaysMs = {0, 2000, 10000, 30000};  // empty: no reconnection
    };

    explicit SignalRHubClient(Options options, QObject* parent = nullptr);
    ~SignalRHubClient() override;

    State state() const { return state_; }
    bool isConnected() const { return state_ == State::Connected; }
    // The connection id of the current link (empty while not connected).
    QString connectionId() const { return connectionId_; }
    QUrl url() const { return options_.url; }

    // Adds a handler for server invocations of target (names compare
    // case-insensitively, as the hub treats them). Register before start().
    void on(const QString& target, Handler handler);
    // Removes every handler of target.
    void off(const QString& target);

    // Negotiates, opens the WebSocket and completes the handshake. Fails
    // with SignalRError when not Disconnected or when any step fails; a
    // failed start does not reconnect.
    QCoro::Task<> start();
    // Ends the link (a close message first when connected), cancels a
    // running start or reconnection and fails pending invocations. closed()
    // follows (without error) unless the client was already disconnected.
    QCoro::Task<> stop();

    // Calls a hub method and waits for its completion: the result (null
    // when the method returns nothing). SignalRHubError for an error
    // completion; SignalRError at once when not Connected, or when the link
    // drops before the completion arrives.
    QCoro::Task<Json> invoke(QString target, Json arguments = Json::array());
    // Calls a hub method without waiting for an answer (SignalRError when
    // not Connected).
    QCoro::Task<> send(QString target, Json arguments = Json::array());

    // The session's access token was renewed (the old one may be revoked):
    // every client with a token supplier reopens its link, or restarts the
    // attempt it is making, with a token asked for afresh.
    static void sessionTokenRenewed();
    // Whether a client with a token supplier holds its link or is getting
    // it back by itself.
    static bool tokenLinkUp();

    // At the root's end: drops the link at once and fails a running start and
    // every pending invocation, so no coroutine stays suspended on a socket
    // that no event loop serves any more.
    int endOpenWork() override;

signals:
    void stateChanged(casoru::SignalRHubClient::State state);
    // The link was lost and automatic reconnection begins.
    void reconnecting(const QString& error);
    void reconnected(const QString& connectionId);
    // One reconnect attempt failed; the next one follows after its delay.
    void reconnectAttemptFailed(const QString& error);
    // The client gave up or was stopped; error is empty after stop() or a
    // close message without error.
    void closed(const QString& error);

private:
    // The frame fuzz target feeds records as if a link delivered them.
    friend struct SignalRFrameProbe;
    struct Waiter;
    struct Attempt;

    void setState(State state);
    void followRenewedToken();
    void beginAttempt();
    // One more attempt with a token renewed now; `refusal` is what it fails
    // with when the renewal hands back the refused token.
    void retryWithRenewedToken(const QString& refusal);
    void negotiate(QUrl url, QString token, int redirectsLeft);
    void onNegotiated(QNetworkReply* reply, QUrl url, QString token, int redirectsLeft);
    void openSocket(const QUrl& hubUrl, const QString& connectionToken, const QString& token);
    void attemptFailed(const QString& error);
    void attemptSucceeded();
    void onText(const QString& text);
    void onRecord(const QByteArray& record);
    void onSocketGone(QWebSocket* socket);
    void linkLost(const QString& error, bool mayReconnect);
    void scheduleReconnect();
    void finishClosed(const QString& error);
    void dropSocket(bool sendClose);
    void cancelAttempt();
    void failPending(const QString& error);
    void sendRecord(const Json& message);
    void armKeepAlive();
    void armServerTimeout();
    void cancelTimer(Clock::TimerId& id);

    Options options_;
    Clock* clock_;
    QNetworkAccessManager* nam_;
    State state_ = State::Disconnected;
    QHash<QString, QList<Handler>> handlers_;

    // The link or the attempt that is opening it.
    quint64 attemptSerial_ = 0;
    QPointer<QNetworkReply> negotiateReply_;
    QPointer<QWebSocket> socket_;
    bool handshakeDone_ = false;
    QString pendingConnectionId_;
    QString connectionId_;
    QByteArray incoming_;
    Clock::TimerId attemptTimer_ = 0;
    Clock::TimerId keepAliveTimer_ = 0;
    Clock::TimerId serverTimer_ = 0;
    Clock::TimerId reconnectTimer_ = 0;
    int reconnectIndex_ = 0;
    QString lastError_;

    std::shared_ptr<Waiter> startWaiter_;
    quint64 nextInvocationId_ = 0;
    std::map<QString, std::shared_ptr<Waiter>> pending_;
};

}  // namespace casoru
