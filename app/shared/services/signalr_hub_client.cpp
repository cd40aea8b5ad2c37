/*
 * Speaks the SignalR JSON hub protocol over a WebSocket. An attempt runs from beginAttempt(),
 * which obtains a token, through negotiate() and openSocket() to the handshake answer in
 * onRecord(), and ends in attemptSucceeded() or attemptFailed(). A live link that breaks goes
 * through linkLost(), which either closes for good or lets scheduleReconnect() start further
 * attempts. attemptSerial_ ties callbacks to their attempt, so late ones are ignored. Signals and
 * handlers may stop or delete the client, hence the QPointer checks after them.
 */
#include "app/shared/services/signalr_hub_client.h"

#include <algorithm>
#include <initializer_list>

#include <QCoreApplication>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QWebSocket>

#include <coroutine>
#include <exception>
#include <utility>

#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/core/spawn.h"
#include "app/platform/network_access.h"
#include "app/platform/tls_trust.h"
#include "app/shared/services/hub_token_renewal.h"

namespace casoru {

namespace {
// Ends each JSON record. Records do not have to line up with WebSocket messages, which is why
// onText() collects and splits them.
constexpr char kRecordSeparator = '\x1e';
constexpr int kMaxRedirects = 100;
// A hub message larger than this is not something a hub of ours sends; the
// link is treated as broken rather than buffering without end.
constexpr qsizetype kMaxIncomingBytes = 32 * 1024 * 1024;

const QString kNotConnected = QStringLiteral("Cannot send data if the connection is not in the 'Connected' State.");
const QString kCanceledByClose = QStringLiteral("Invocation canceled due to the underlying connection being closed.");

// The values of a record's "type" field on the wire, so they must not be renumbered. The streaming
// types 2, 4 and 5 get no case in onRecord() and are ignored there.
enum MessageType {
    kInvocation = 1,
    kStreamItem = 2,
    kCompletion = 3,
    kStreamInvocation = 4,
    kCancelInvocation = 5,
    kPing = 6,
    kClose = 7,
};

// Missing keys, values that are not strings and an outer value that is not an object all give an
// empty string, so callers can read an untrusted answer without checking its shape first. A
// missing text and an empty one look the same.
QString jsonText(const nlohmann::ordered_json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

// Scheme, host and port only: a redirect address may carry a token in its query.
QString origin(const QUrl& url)
{
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

void log(const QString& text)
{
    debugPrint(QStringLiteral("[SignalR] ") + text);
}

// The clients that a renewed session token concerns (UI thread only).
QList<QPointer<SignalRHubClient>>& tokenFollowers()
{
    static QList<QPointer<SignalRHubClient>> followers;
    return followers;
}

HubTokenRenewal& hubTokenRenewal()
{
    static HubTokenRenewal renewal;
    return renewal;
}

// Per link with a token supplier: whether its next attempt takes a renewed
// token (the hub refused the last one), and whether the attempt under way
// already did, so a refusal is answered with one renewal, not a loop.
struct TokenRefusal {
    bool renewNext = false;
    bool renewedThisAttempt = false;
    // The token the hub refused and what the attempt failed with: a renewal
    // that hands back the same token (the session could not be renewed)
    // fails with that, without asking the hub again.
    QString refusedToken;
    QString refusal;
    // The token last passed to negotiate(); if the hub refuses that attempt,
    // retryWithRenewedToken() copies it to refusedToken.
    QString lastToken;
};

QHash<const SignalRHubClient*, TokenRefusal>& tokenRefusals()
{
    // Keyed by the client's address, so the destructor must remove the entry: a later client could
    // be allocated at the same address and would inherit a refusal that is not its own.
    static QHash<const SignalRHubClient*, TokenRefusal> refusals;
    return refusals;
}

// A refused upgrade shows only in Qt's error text ("... status code: 401 ...").
bool upgradeRefusedForToken(const QString& socketError)
{
    return socketError.contains(QLatin1String("code: 401"));
}

}  // namespace

// An empty function switches the renewal off: the places that would use it test it first, and a
// 401 is then an ordinary failed attempt.
void setHubTokenRenewal(HubTokenRenewal renewal)
{
    hubTokenRenewal() = std::move(renewal);
}

bool hasHubTokenRenewal()
{
    return bool(hubTokenRenewal());
}

// One awaited outcome (a start or an invocation's completion). Its waiter is
// resumed through the event loop, never from inside a socket's signal, so the
// code after a co_await never runs while the client is in the middle of
// handling a message.
struct SignalRHubClient::Waiter {
    bool done = false;
    Json value;
    std::exception_ptr error;
    std::coroutine_handle<> handle;

    void resolve(Json v)
    {
        // The first outcome stands. A completion and a lost link can both try to settle the same
        // waiter, and the second must neither change the result nor resume the coroutine again.
        if (done)
            return;
        done = true;
        value = std::move(v);
        wake();
    }
    void fail(std::exception_ptr e)
    {
        if (done)
            return;
        done = true;
        error = std::move(e);
        wake();
    }
    void wake()
    {
        // No handle yet means that the outcome came before the co_await. Nothing is lost, because
        // await_ready() then finds done set and the coroutine does not suspend.
        if (!handle)
            return;
        // Taking the handle out leaves none behind, so a coroutine is queued for resumption once
        // at most.
        std::coroutine_handle<> h = std::exchange(handle, {});
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }

    struct Awaiter {
        // Shared ownership keeps the outcome alive until it is read, although pending_ or
        // startWaiter_ has usually let go of the waiter before the queued resumption runs. There
        // is room for one handle, so a waiter may be awaited by one coroutine only.
        std::shared_ptr<Waiter> waiter;
        bool await_ready() const noexcept { return waiter->done; }
        void await_suspend(std::coroutine_handle<> h) const noexcept { waiter->handle = h; }
        Json await_resume() const
        {
            if (waiter->error)
                std::rethrow_exception(waiter->error);
            return waiter->value;
        }
    };
};

namespace {

// A client can outlive the clock it was made on (a test's virtual clock goes
// before the services of its root): that clock's timers went with it, so
// their ids are dropped and the current clock takes over.
Clock* signalRLiveClock(Clock*& clock, std::initializer_list<Clock::TimerId*> timers)
{
    // Callers pass all four timer ids, because each belongs to the clock that is gone. An id left
    // over could later be cancelled on the new clock, where the same number may stand for a
    // different timer.
    if (!Clock::isAlive(clock)) {
        for (Clock::TimerId* id : timers)
            *id = 0;
        clock = &Clock::instance();
    }
    return clock;
}

}  // namespace

SignalRHubClient::SignalRHubClient(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      clock_(options_.clock ? options_.clock : &Clock::instance()),
      nam_(new NetworkAccessManager(this))
{
    if (options_.tls.isNull())
        options_.tls = TlsTrust::configuration();
    // The bearer token must never follow a redirect to another origin.
    nam_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    // Clients without a token supplier are not listed; a renewed session token changes nothing for
    // them.
    if (options_.accessToken)
        tokenFollowers().append(this);
}

SignalRHubClient::~SignalRHubClient()
{
    tokenFollowers().removeAll(this);
    tokenFollowers().removeAll(nullptr);
    tokenRefusals().remove(this);
    cancelTimer(reconnectTimer_);
    cancelAttempt();
    // cancelAttempt() leaves the socket of a live link alone, so it is dropped separately. The
    // waiters are failed after that; their coroutines resume later through the event loop and by
    // then must not touch this client.
    dropSocket(false);
    const auto gone = std::make_exception_ptr(SignalRError("The hub client was destroyed."));
    if (startWaiter_)
        startWaiter_->fail(gone);
    for (auto& [id, waiter] : pending_)
        waiter->fail(gone);
    pending_.clear();
}

void SignalRHubClient::sessionTokenRenewed()
{
    // A copy, because following the new token emits signals whose slots may create or destroy
    // clients and so change the list. Clients destroyed on the way turn null in the copy and are
    // skipped.
    const QList<QPointer<SignalRHubClient>> followers = tokenFollowers();
    for (const QPointer<SignalRHubClient>& client : followers) {
        if (client)
            client->followRenewedToken();
    }
}

// A link that is reconnecting counts as up, whereas a first connection still being made does not.
bool SignalRHubClient::tokenLinkUp()
{
    const QList<QPointer<SignalRHubClient>>& followers = tokenFollowers();
    return std::any_of(followers.begin(), followers.end(), [](const QPointer<SignalRHubClient>& client) {
        return client && (client->state_ == State::Connected || client->state_ == State::Reconnecting);
    });
}

void SignalRHubClient::followRenewedToken()
{
    switch (state_) {
    case State::Disconnected: break;
    case State::Connected:
        // The server may still serve the link under the old token for a
        // while, then drop it or go silent once that token is revoked.
        linkLost(QStringLiteral("The access token was renewed."), true);
        break;
    case State::Connecting:
    case State::Reconnecting:
        // An attempt under way carries the old token; a reconnection waiting
        // for its delay asks for the token when it starts anyway.
        if (negotiateReply_ || socket_)
            beginAttempt();
        break;
    }
}

void SignalRHubClient::on(const QString& target, Handler handler)
{
    // Names are kept in lower case, so matching ignores case. Several handlers for one target are
    // called in the order they were added, and an empty function is dropped here so that
    // onRecord() can call what it finds.
    if (handler)
        handlers_[target.toLower()].append(std::move(handler));
}

void SignalRHubClient::off(const QString& target)
{
    handlers_.remove(target.toLower());
}

void SignalRHubClient::setState(State state)
{
    if (state_ == state)
        return;
    // Stored before the signal goes out, so a slot that asks for the state, or calls start() or
    // stop(), already sees the new one.
    state_ = state;
    emit stateChanged(state);
}

QCoro::Task<> SignalRHubClient::start()
{
    if (state_ != State::Disconnected)
        throw SignalRError("Cannot start a connection that is not in the 'Disconnected' state.");
    const QString scheme = options_.url.scheme().toLower();
    if (!options_.url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        throw SignalRError("The hub address is not an http(s) address: " + origin(options_.url).toStdString());
    // The waiter and the Connecting state are in place before the attempt begins, because
    // attemptFailed() reports to the waiter only in that state. A first connection that fails is
    // not repeated: start() throws, and the reconnect delays apply only to a link that was up
    // once.
    auto waiter = std::make_shared<Waiter>();
    startWaiter_ = waiter;
    setState(State::Connecting);
    beginAttempt();
    // A named awaiter: GCC 12 destroys a temporary one twice when the frame resumes.
    Waiter::Awaiter started{waiter};
    co_await started;
}

QCoro::Task<> SignalRHubClient::stop()
{
    switch (state_) {
    case State::Disconnected: break;
    case State::Connecting: {
        // Stopping a first connection fails the waiting start() and emits stateChanged but not
        // closed; the two cases below go through finishClosed() and do emit closed, with an empty
        // error.
        cancelAttempt();
        setState(State::Disconnected);
        if (auto waiter = std::exchange(startWaiter_, nullptr))
            waiter->fail(std::make_exception_ptr(SignalRError("The connection was stopped during negotiation.")));
        break;
    }
    case State::Reconnecting:
        cancelTimer(reconnectTimer_);
        cancelAttempt();
        finishClosed({});
        break;
    case State::Connected:
        dropSocket(true);
        finishClosed({});
        break;
    }
    co_return;
}

// Counts the coroutines still waiting on this client and ends them with an error. With three
// unanswered invocations it tears the link down and returns 3; with none it returns 0 and leaves
// even a live link untouched. It emits no closed signal, only the state change.
int SignalRHubClient::endOpenWork()
{
    const int open = (startWaiter_ ? 1 : 0) + int(pending_.size());
    if (open == 0)
        return 0;
    const std::string error = "The application is closing.";
    cancelTimer(reconnectTimer_);
    cancelAttempt();
    // Needed besides cancelAttempt(), which does not drop the socket of a link that is Connected.
    dropSocket(false);
    handshakeDone_ = false;
    connectionId_.clear();
    failPending(QString::fromStdString(error));
    if (auto waiter = std::exchange(startWaiter_, nullptr))
        waiter->fail(std::make_exception_ptr(SignalRError(error)));
    setState(State::Disconnected);
    return open;
}

QCoro::Task<SignalRHubClient::Json> SignalRHubClient::invoke(QString target, Json arguments)
{
    if (state_ != State::Connected)
        throw SignalRError(kNotConnected.toStdString());
    if (!arguments.is_array())
        throw SignalRError("The arguments of a hub invocation must be a list.");
    const QString id = QString::number(nextInvocationId_++);
    auto waiter = std::make_shared<Waiter>();
    // Registered before the record is sent, so the completion always finds its waiter. No timer
    // guards the call: it ends with the hub's completion, or with an error when the link is lost,
    // closed or destroyed.
    pending_[id] = waiter;
    sendRecord(Json{{"type", kInvocation},
                    {"invocationId", id.toStdString()},
                    {"target", target.toStdString()},
                    {"arguments", std::move(arguments)}});
    Waiter::Awaiter completion{waiter};
    Json result = co_await completion;
    co_return result;
}

// Leaves out the invocationId, so the hub sends no completion. The task ends once the record is
// handed to the socket, and an error in the hub method does not come back to the caller.
QCoro::Task<> SignalRHubClient::send(QString target, Json arguments)
{
    if (state_ != State::Connected)
        throw SignalRError(kNotConnected.toStdString());
    if (!arguments.is_array())
        throw SignalRError("The arguments of a hub invocation must be a list.");
    sendRecord(Json{{"type", kInvocation}, {"target", target.toStdString()}, {"arguments", std::move(arguments)}});
    co_return;
}

// --- opening a link -----------------------------------------------------------

void SignalRHubClient::beginAttempt()
{
    // Cancelling raises attemptSerial_, so the serial must be read afterwards; read before, this
    // attempt's own callbacks would look outdated.
    cancelAttempt();
    const quint64 serial = attemptSerial_;
    if (!options_.accessToken) {
        negotiate(options_.url, {}, kMaxRedirects);
        return;
    }
    TokenRefusal& refusal = tokenRefusals()[this];
    // The request for a renewed token is used up here, even if no renewal function is set, so that
    // it cannot carry over to a later attempt.
    const bool renewed = std::exchange(refusal.renewNext, false) && hubTokenRenewal();
    refusal.renewedThisAttempt = renewed;
    // Asked afresh for every attempt: a reconnect after a long outage needs
    // a token that is still valid; after a refusal, one renewed for it.
    spawnGuarded(
        [self = QPointer<SignalRHubClient>(this), serial,
         supplier = renewed ? hubTokenRenewal() : options_.accessToken]() -> QCoro::Task<> {
            QString token;
            QString error;
            try {
                auto task = supplier();
                token = co_await task;
            } catch (...) {
                error = describeException(std::current_exception());
                if (error.isEmpty())
                    error = QStringLiteral("unknown error");
            }
            // While the token was awaited the client may have been destroyed, stopped or started
            // on another attempt. This check must come before any other use of self.
            if (!self || self->attemptSerial_ != serial)
                co_return;
            if (!error.isEmpty()) {
                self->attemptFailed(QStringLiteral("The access token could not be obtained: ") + error);
                co_return;
            }
            // Looked up again instead of keeping the reference from before the wait, because other
            // clients may have changed the hash meanwhile and moved its entries.
            TokenRefusal& refusal = tokenRefusals()[self.data()];
            // If the hub refused "A" and the renewal hands back "A" again, the attempt ends with
            // the original refusal text. If it hands back "B", the negotiation runs once more with
            // "B".
            if (refusal.renewedThisAttempt && (token.isEmpty() || token == refusal.refusedToken)) {
                self->attemptFailed(refusal.refusal);
                co_return;
            }
            refusal.lastToken = token;
            self->negotiate(self->options_.url, token, kMaxRedirects);
        },
        QStringLiteral("signalr.token"));
}

void SignalRHubClient::retryWithRenewedToken(const QString& refusal)
{
    // Notes the refusal and starts over without going through attemptFailed(): start() keeps
    // waiting, the state stays as it is and no reconnect delay is used up. The fields must be set
    // before beginAttempt(), which reads them.
    TokenRefusal& r = tokenRefusals()[this];
    r.renewNext = true;
    r.refusedToken = r.lastToken;
    r.refusal = refusal;
    beginAttempt();
}

void SignalRHubClient::negotiate(QUrl url, QString token, int redirectsLeft)
{
    QUrl target = url;
    QString path = target.path();
    // Trailing slashes go first, so "/hubs/chat/?x=1" becomes "/hubs/chat/negotiate" and not a
    // path with a double slash. The query x=1 is kept, and negotiateVersion is replaced rather
    // than added a second time.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    target.setPath(path + QStringLiteral("/negotiate"));
    QUrlQuery query(target);
    query.removeAllQueryItems(QStringLiteral("negotiateVersion"));
    query.addQueryItem(QStringLiteral("negotiateVersion"), QStringLiteral("1"));
    target.setQuery(query);

    QNetworkRequest request(target);
    request.setSslConfiguration(options_.tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain;charset=UTF-8"));
    request.setRawHeader("X-Requested-With", "XMLHttpRequest");
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());

    QNetworkReply* reply = nam_->post(request, QByteArray());
    negotiateReply_ = reply;
    const quint64 serial = attemptSerial_;
    QPointer<SignalRHubClient> self(this);
    const qint64 timeoutMs = options_.requestTimeoutMs;
    // Limits this one request, so each redirect hop gets the full time again. On expiry
    // attemptFailed() aborts the reply through cancelAttempt().
    attemptTimer_ = signalRLiveClock(clock_, {&attemptTimer_, &keepAliveTimer_, &serverTimer_, &reconnectTimer_})
                        ->schedule(timeoutMs, [self, serial, timeoutMs] {
                            if (!self || self->attemptSerial_ != serial)
                                return;
                            self->attemptTimer_ = 0;
                            self->attemptFailed(QStringLiteral("Negotiation timed out after %1 ms.").arg(timeoutMs));
                        });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, token, redirectsLeft, serial] {
        // Deleted even when the answer is outdated, since nobody else would do it then;
        // deleteLater() keeps the reply usable while onNegotiated() reads it.
        reply->deleteLater();
        if (attemptSerial_ != serial || negotiateReply_ != reply)
            return;
        onNegotiated(reply, url, token, redirectsLeft);
    });
}

void SignalRHubClient::onNegotiated(QNetworkReply* reply, QUrl url, QString token, int redirectsLeft)
{
    // Cleared first, so that a cancelAttempt() further down does not abort and delete the reply
    // still being read here.
    negotiateReply_ = nullptr;
    cancelTimer(attemptTimer_);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Without an HTTP answer the status attribute is unset and converts to 0, so this branch
    // covers network and TLS errors and the text comes from Qt.
    if (status == 0) {
        attemptFailed(QStringLiteral("Failed to complete negotiation with the server: ") + reply->errorString());
        return;
    }
    // A 401 is answered with a renewed token once per attempt; when this attempt already uses one,
    // the refusal falls through to the failure below.
    if (status == 401 && options_.accessToken && hubTokenRenewal() && !tokenRefusals()[this].renewedThisAttempt) {
        log(QStringLiteral("the hub refused the access token; trying once with a renewed one"));
        retryWithRenewedToken(QStringLiteral("Failed to complete negotiation with the server: status 401."));
        return;
    }
    if (status < 200 || status >= 300) {
        attemptFailed(QStringLiteral("Failed to complete negotiation with the server: status %1.").arg(status));
        return;
    }
    const QByteArray body = reply->readAll();
    bool tooDeep = false;
    const Json answer = parseJsonBounded(body, nullptr, &tooDeep);
    if (tooDeep) {
        attemptFailed(QStringLiteral("The negotiation answer was refused: ") + jsonTooDeepError());
        return;
    }
    if (!answer.is_object()) {
        attemptFailed(QStringLiteral("The negotiation answer is not a JSON object."));
        return;
    }
    if (const QString error = jsonText(answer, "error"); !error.isEmpty()) {
        attemptFailed(QStringLiteral("The server refused the negotiation: ") + error);
        return;
    }
    if (const QString redirect = jsonText(answer, "url"); !redirect.isEmpty()) {
        // Resolved against the address just asked, so a relative redirect works too. The result
        // must be https even if the configured hub address is plain http.
        const QUrl next = url.resolved(QUrl(redirect));
        if (next.scheme().toLower() != QLatin1String("https") || next.host().isEmpty()) {
            attemptFailed(QStringLiteral("The negotiation redirected to an address that is not https: ") +
                          origin(next));
            return;
        }
        // Counts down from kMaxRedirects: the 100th redirect is still followed and passes on 0,
        // and the 101st fails here. This ends a loop between two addresses.
        if (redirectsLeft <= 0) {
            attemptFailed(QStringLiteral("The negotiation redirected too many times."));
            return;
        }
        // The user's bearer token goes to the API's own origin only; another
        // origin gets the token its redirect names, or none.
        const QString redirectToken = jsonText(answer, "accessToken");
        // Compared with the configured address, not with the previous hop, so a chain of redirects
        // cannot make a foreign origin count as the API's own.
        const bool ownOrigin = origin(next) == origin(options_.url);
        if (redirectToken.isEmpty() && !ownOrigin)
            log(QStringLiteral("the negotiation redirects to another origin (%1); the session's token stays here")
                    .arg(origin(next)));
        negotiate(next, !redirectToken.isEmpty() ? redirectToken : (ownOrigin ? token : QString()), redirectsLeft - 1);
        return;
    }
    const auto version = answer.find("negotiateVersion");
    // From version 1 on the socket is opened with the secret connectionToken, while connectionId
    // is merely a name. An answer of version 0, or without a version, has just the connectionId,
    // which then serves as both.
    const bool tokenized = version != answer.end() && version->is_number_integer() && version->get<int>() >= 1;
    const QString connectionId = jsonText(answer, "connectionId");
    const QString connectionToken = tokenized ? jsonText(answer, "connectionToken") : connectionId;
    if (connectionToken.isEmpty()) {
        attemptFailed(QStringLiteral("The negotiation answer holds no connection id."));
        return;
    }
    bool webSockets = false;
    const auto transports = answer.find("availableTransports");
    // Looks for an entry such as {"transport":"WebSockets","transferFormats":["Text"]}. Both parts
    // are required, because records are sent and read as text; a hub offering WebSockets with
    // "Binary" alone is turned down.
    if (transports != answer.end() && transports->is_array()) {
        for (const Json& t : *transports) {
            if (jsonText(t, "transport") != QLatin1String("WebSockets"))
                continue;
            const auto formats = t.find("transferFormats");
            if (formats != t.end() && formats->is_array()) {
                for (const Json& f : *formats)
                    webSockets = webSockets || (f.is_string() && f.get<std::string>() == "Text");
            }
        }
    }
    if (!webSockets) {
        attemptFailed(QStringLiteral("The server does not offer the WebSocket transport."));
        return;
    }
    // Held back until the handshake is done; connectionId_ describes a live link and is set in
    // attemptSucceeded().
    pendingConnectionId_ = connectionId;
    openSocket(url, connectionToken, token);
}

void SignalRHubClient::openSocket(const QUrl& hubUrl, const QString& connectionToken, const QString& token)
{
    QUrl address = hubUrl;
    address.setScheme(hubUrl.scheme().toLower() == QLatin1String("http") ? QStringLiteral("ws")
                                                                         : QStringLiteral("wss"));
    QUrlQuery query(address);
    query.removeAllQueryItems(QStringLiteral("id"));
    // Encoded by hand: QUrlQuery would leave '+' as it is, which the server reads as a space.
    query.addQueryItem(QStringLiteral("id"), QString::fromLatin1(QUrl::toPercentEncoding(connectionToken)));
    address.setQuery(query);

    QNetworkRequest request(address);
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());

    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setSslConfiguration(options_.tls);
    // Qt applies this limit to one message; onText() applies it again to the text collected over
    // several messages that hold no separator yet.
    socket->setMaxAllowedIncomingMessageSize(kMaxIncomingBytes);
    socket_ = socket;
    // Every socket starts with its own handshake, so nothing of an earlier link may remain: a true
    // flag would make onRecord() read the handshake answer as a hub message.
    handshakeDone_ = false;
    incoming_.clear();
    connect(socket, &QWebSocket::connected, this, [this, socket] {
        // A socket that was replaced in the meantime must not speak for the current attempt.
        if (socket != socket_)
            return;
        // The handshake is the first record on the link.
        socket->sendTextMessage(QStringLiteral("{\"protocol\":\"json\",\"version\":1}") +
                                QChar::fromLatin1(kRecordSeparator));
    });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
        if (socket == socket_)
            onText(text);
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { onSocketGone(socket); });
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this, socket](QAbstractSocket::SocketError) {
                // Failures before the link is up; a drop of a live link also ends in disconnected.
                if (socket == socket_ && !handshakeDone_)
                    onSocketGone(socket);
            });

    const quint64 serial = attemptSerial_;
    QPointer<SignalRHubClient> self(this);
    const qint64 timeoutMs = options_.handshakeTimeoutMs;
    // Covers opening the socket and the hub's handshake answer together; attemptSucceeded()
    // cancels it.
    attemptTimer_ = signalRLiveClock(clock_, {&attemptTimer_, &keepAliveTimer_, &serverTimer_, &reconnectTimer_})
                        ->schedule(timeoutMs, [self, serial, timeoutMs] {
                            if (!self || self->attemptSerial_ != serial)
                                return;
                            self->attemptTimer_ = 0;
                            self->attemptFailed(
                                QStringLiteral("The hub did not complete the handshake within %1 ms.").arg(timeoutMs));
                        });
    // Comes last, so the slots are connected and the timeout is running before the socket can
    // report anything.
    socket->open(request);
}

void SignalRHubClient::attemptSucceeded()
{
    // Without this the handshake timeout would still fire and call attemptFailed() on a link that
    // is already up.
    cancelTimer(attemptTimer_);
    connectionId_ = pendingConnectionId_;
    lastError_.clear();
    armKeepAlive();
    armServerTimeout();
    if (state_ == State::Connecting) {
        setState(State::Connected);
        if (auto waiter = std::exchange(startWaiter_, nullptr))
            waiter->resolve(nullptr);
    } else if (state_ == State::Reconnecting) {
        reconnectIndex_ = 0;
        setState(State::Connected);
        log(QStringLiteral("reconnected to %1").arg(origin(options_.url)));
        // Emitted last, with state and connection id already set, so a slot can invoke hub methods
        // at once. A first connection reports through start() and stateChanged instead.
        emit reconnected(connectionId_);
    }
}

void SignalRHubClient::attemptFailed(const QString& error)
{
    // Ends whatever is left of the attempt, so its reply, timer or socket cannot report a second
    // failure. What follows depends on the state: a first connection gives up, a reconnection
    // moves on to its next delay.
    cancelAttempt();
    lastError_ = error;
    if (state_ == State::Connecting) {
        setState(State::Disconnected);
        if (auto waiter = std::exchange(startWaiter_, nullptr))
            waiter->fail(std::make_exception_ptr(SignalRError(error.toStdString())));
    } else if (state_ == State::Reconnecting) {
        log(QStringLiteral("reconnect attempt failed: ") + error);
        QPointer<SignalRHubClient> self(this);
        emit reconnectAttemptFailed(error);
        // A slot may have deleted the client or stopped it. self is tested first because reading
        // state_ of a deleted client would be invalid.
        if (self && state_ == State::Reconnecting)
            scheduleReconnect();
    }
}

void SignalRHubClient::cancelAttempt()
{
    // Makes callbacks that cannot be cancelled, such as a token still being fetched, find a
    // different serial and return.
    ++attemptSerial_;
    cancelTimer(attemptTimer_);
    if (QNetworkReply* reply = negotiateReply_.data()) {
        negotiateReply_ = nullptr;
        // abort() emits finished at once, so the connection is cut first to keep the reply from
        // reporting back in the middle of the cancellation.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    // A live link keeps its socket here, but loses its handshake flag below. A caller that cancels
    // while Connected must therefore drop the socket itself, as finishClosed() and endOpenWork()
    // do.
    if (!handshakeDone_ || state_ != State::Connected)
        dropSocket(false);
    handshakeDone_ = false;
}

// --- the live link ------------------------------------------------------------

void SignalRHubClient::onText(const QString& text)
{
    QPointer<SignalRHubClient> self(this);
    QPointer<QWebSocket> socket = socket_;
    // Text is collected because one message may hold several records or part of one: after
    // "{A}<sep>{B" the record {A} is handled and "{B" waits here for its end.
    incoming_ += text.toUtf8();
    if (incoming_.size() > kMaxIncomingBytes) {
        incoming_.clear();
        if (handshakeDone_)
            linkLost(QStringLiteral("The hub sent a message larger than the client accepts."), true);
        else
            attemptFailed(QStringLiteral("The hub sent a handshake answer larger than the client accepts."));
        return;
    }
    // Any text from the hub proves that it is alive, so pings and partial records also put off the
    // server timeout.
    if (handshakeDone_)
        armServerTimeout();
    for (;;) {
        const qsizetype end = incoming_.indexOf(kRecordSeparator);
        if (end < 0)
            break;
        const QByteArray record = incoming_.left(end);
        // Taken out before it is handled, because handling it may drop the link and clear this
        // buffer.
        incoming_.remove(0, end + 1);
        onRecord(record);
        // A record may end the link or the client (a handler that stops or
        // deletes it); what is left of the text belongs to nobody then.
        if (!self || socket_ != socket || !socket)
            return;
    }
}

void SignalRHubClient::onRecord(const QByteArray& record)
{
    bool tooDeep = false;
    const Json message = parseJsonBounded(record, nullptr, &tooDeep);
    if (tooDeep) {
        // Before the handshake an answer nested too deeply ends the attempt, since nothing can go
        // on without it. On a live link just that record is skipped; a completion lost this way
        // leaves its invocation waiting until the link ends.
        if (!handshakeDone_)
            attemptFailed(QStringLiteral("The hub's handshake answer was refused: ") + jsonTooDeepError());
        else
            log(QStringLiteral("refused a hub record: ") + jsonTooDeepError());
        return;
    }
    if (!handshakeDone_) {
        if (!message.is_object()) {
            attemptFailed(QStringLiteral("The hub's handshake answer is not a JSON object."));
            return;
        }
        if (const QString error = jsonText(message, "error"); !error.isEmpty()) {
            attemptFailed(QStringLiteral("The hub refused the handshake: ") + error);
            return;
        }
        // A successful handshake answer is an object without "error" or "type", usually {}. A
        // "type" means that an ordinary hub message came in its place.
        if (message.contains("type")) {
            attemptFailed(QStringLiteral("Expected a handshake answer from the hub."));
            return;
        }
        // Set before attemptSucceeded(), whose slots may already use the link. Records that follow
        // in the same text are then read as hub messages.
        handshakeDone_ = true;
        attemptSucceeded();
        return;
    }
    if (!message.is_object() || !message.contains("type") || !message["type"].is_number_integer()) {
        log(QStringLiteral("ignored a record that is not a hub message"));
        return;
    }
    switch (message["type"].get<int>()) {
    case kInvocation: {
        const QString target = jsonText(message, "target");
        Json arguments =
            message.contains("arguments") && message["arguments"].is_array() ? message["arguments"] : Json::array();
        const QString invocationId = jsonText(message, "invocationId");
        // A copy, so a handler may call on() or off() without disturbing the loop; the change
        // takes effect from the next message.
        const QList<Handler> handlers = handlers_.value(target.toLower());
        if (handlers.isEmpty())
            log(QStringLiteral("no handler for the hub method '%1'").arg(target));
        QPointer<SignalRHubClient> self(this);
        for (const Handler& handler : handlers) {
            try {
                handler(arguments);
            } catch (...) {
                // One handler's exception is reported and the next handler still runs; it must not
                // escape into Qt's signal delivery.
                reportUncaught(std::current_exception(), QStringLiteral("signalr.handler"));
            }
            if (!self)
                return;
        }
        // The hub waits for a result that none of our handlers gives.
        if (!invocationId.isEmpty() && state_ == State::Connected)
            sendRecord(Json{{"type", kCompletion},
                            {"invocationId", invocationId.toStdString()},
                            {"error", "Client didn't provide a result."}});
        break;
    }
    case kCompletion: {
        const auto it = pending_.find(jsonText(message, "invocationId"));
        // An unknown id is ignored, as the invocation may no longer be waiting.
        if (it == pending_.end())
            break;
        const std::shared_ptr<Waiter> waiter = it->second;
        pending_.erase(it);
        // An error that is not a string is passed on as its JSON text. A null error counts as
        // none, and a completion without a result resolves to null, as for hub methods that return
        // nothing.
        if (message.contains("error") && !message["error"].is_null()) {
            const auto& e = message["error"];
            const std::string text = e.is_string() ? e.get<std::string>() : e.dump();
            waiter->fail(std::make_exception_ptr(SignalRHubError(text)));
        } else {
            waiter->resolve(message.contains("result") ? message["result"] : Json());
        }
        break;
    }
    // Nothing to do: its arrival has already restarted the server timeout in onText().
    case kPing: break;
    case kClose: {
        const QString error = jsonText(message, "error");
        // Reconnecting after a close message needs an explicit true; if the field is missing or
        // not a boolean, the link is closed for good.
        const bool allowReconnect = message.contains("allowReconnect") && message["allowReconnect"].is_boolean() &&
            message["allowReconnect"].get<bool>();
        linkLost(error.isEmpty() ? QString() : QStringLiteral("Server returned an error on close: ") + error,
                 allowReconnect);
        break;
    }
    default:
        // Streams and the messages of stateful reconnection are not used here.
        break;
    }
}

void SignalRHubClient::onSocketGone(QWebSocket* socket)
{
    // One failure can raise both error and disconnected. The first clears socket_, so the second
    // finds a mismatch and is not counted as another failed attempt.
    if (socket != socket_)
        return;
    QString detail = socket->errorString();
    // Close code 1001 with the reason "bye" gives "status 1001 bye". A normal close without a
    // reason says nothing useful, so the socket's own error text stays.
    if (socket->closeCode() != QWebSocketProtocol::CloseCodeNormal || !socket->closeReason().isEmpty())
        detail = QStringLiteral("status %1 %2").arg(int(socket->closeCode())).arg(socket->closeReason()).trimmed();
    if (!handshakeDone_) {
        // The same single renewal as in onNegotiated(); the flag covers the whole attempt, so a
        // token renewed for the negotiation is not renewed again for the socket.
        if (upgradeRefusedForToken(socket->errorString()) && options_.accessToken && hubTokenRenewal() &&
            !tokenRefusals()[this].renewedThisAttempt) {
            log(QStringLiteral("the hub refused the access token; trying once with a renewed one"));
            retryWithRenewedToken(QStringLiteral("The WebSocket could not be opened: ") + socket->errorString());
            return;
        }
        attemptFailed(QStringLiteral("The WebSocket could not be opened: ") + socket->errorString());
        return;
    }
    if (state_ == State::Connected)
        linkLost(QStringLiteral("The WebSocket closed: ") + detail, true);
}

void SignalRHubClient::linkLost(const QString& error, bool mayReconnect)
{
    // The old link is taken down and its invocations are failed before any signal goes out. They
    // are not sent again after a reconnection, because the hub may already have carried them out;
    // the caller has to decide.
    dropSocket(false);
    handshakeDone_ = false;
    connectionId_.clear();
    failPending(kCanceledByClose);
    if (!mayReconnect || options_.reconnectDelaysMs.isEmpty()) {
        finishClosed(error);
        return;
    }
    log(QStringLiteral("link lost, reconnecting: ") + error);
    lastError_ = error;
    reconnectIndex_ = 0;
    setState(State::Reconnecting);
    QPointer<SignalRHubClient> self(this);
    emit reconnecting(error);
    // A slot of either signal may have deleted or stopped the client, and a stopped one must not
    // start a new attempt.
    if (self && state_ == State::Reconnecting)
        scheduleReconnect();
}

void SignalRHubClient::scheduleReconnect()
{
    cancelTimer(reconnectTimer_);
    // With delays {0, 2000} the first attempt starts after 0 ms and the second after 2000 ms. If
    // that fails too, the index is 2, no delay is left, and the link closes with the last error.
    if (reconnectIndex_ >= options_.reconnectDelaysMs.size()) {
        finishClosed(QStringLiteral("Reconnection failed after %1 attempts: %2")
                         .arg(options_.reconnectDelaysMs.size())
                         .arg(lastError_));
        return;
    }
    const qint64 delay = options_.reconnectDelaysMs.at(reconnectIndex_++);
    QPointer<SignalRHubClient> self(this);
    reconnectTimer_ = signalRLiveClock(clock_, {&attemptTimer_, &keepAliveTimer_, &serverTimer_, &reconnectTimer_})
                          ->schedule(delay, [self] {
                              if (!self)
                                  return;
                              self->reconnectTimer_ = 0;
                              // Guards against starting an attempt for a client that has left the
                              // Reconnecting state by the time the timer runs.
                              if (self->state_ == State::Reconnecting)
                                  self->beginAttempt();
                          });
}

void SignalRHubClient::finishClosed(const QString& error)
{
    cancelTimer(reconnectTimer_);
    cancelAttempt();
    dropSocket(false);
    connectionId_.clear();
    failPending(kCanceledByClose);
    setState(State::Disconnected);
    if (!error.isEmpty())
        log(QStringLiteral("closed: ") + error);
    // Comes last, when the client is Disconnected and holds no socket or pending work, so a slot
    // may call start() again or delete it. An empty error stands for a requested stop or a close
    // without an error from the server.
    emit closed(error);
}

void SignalRHubClient::dropSocket(bool sendClose)
{
    cancelTimer(keepAliveTimer_);
    cancelTimer(serverTimer_);
    QWebSocket* socket = socket_.data();
    socket_ = nullptr;
    incoming_.clear();
    if (!socket)
        return;
    // Cut before closing or aborting, so a deliberate drop does not come back through
    // onSocketGone() as a lost link. Deletion is deferred because this can run inside one of the
    // socket's own signals.
    disconnect(socket, nullptr, this, nullptr);
    if (sendClose && socket->state() == QAbstractSocket::ConnectedState) {
        socket->sendTextMessage(QStringLiteral("{\"type\":7}") + QChar::fromLatin1(kRecordSeparator));
        // Let the closing handshake finish before the socket goes.
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        socket->close();
        return;
    }
    socket->abort();
    socket->deleteLater();
}

void SignalRHubClient::failPending(const QString& error)
{
    // Moved out first, so pending_ is already empty while the waiters are being failed.
    auto pending = std::exchange(pending_, {});
    for (auto& [id, waiter] : pending)
        waiter->fail(std::make_exception_ptr(SignalRError(error.toStdString())));
}

void SignalRHubClient::sendRecord(const Json& message)
{
    if (!socket_)
        return;
    // Invalid UTF-8 in an argument is replaced by U+FFFD; with the library's default handler
    // dump() would throw instead.
    const std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
    socket_->sendTextMessage(QString::fromStdString(text) + QChar::fromLatin1(kRecordSeparator));
    // Anything sent shows the hub that this side is alive, so the next ping is put off by a full
    // interval.
    armKeepAlive();
}

void SignalRHubClient::armKeepAlive()
{
    cancelTimer(keepAliveTimer_);
    QPointer<SignalRHubClient> self(this);
    keepAliveTimer_ = signalRLiveClock(clock_, {&attemptTimer_, &keepAliveTimer_, &serverTimer_, &reconnectTimer_})
                          ->schedule(options_.keepAliveIntervalMs, [self] {
                              if (!self)
                                  return;
                              self->keepAliveTimer_ = 0;
                              // sendRecord() arms the timer again, which is what makes the pings
                              // repeat. Outside the Connected state the chain ends here, and
                              // attemptSucceeded() starts it anew.
                              if (self->state_ == State::Connected)
                                  self->sendRecord(Json{{"type", kPing}});
                          });
}

void SignalRHubClient::armServerTimeout()
{
    cancelTimer(serverTimer_);
    QPointer<SignalRHubClient> self(this);
    serverTimer_ =
        signalRLiveClock(clock_, {&attemptTimer_, &keepAliveTimer_, &serverTimer_, &reconnectTimer_})
            ->schedule(options_.serverTimeoutMs, [self] {
                if (!self)
                    return;
                self->serverTimer_ = 0;
                // The socket may still look open when the hub has gone silent, so this timer is
                // what notices it and starts a reconnection.
                if (self->state_ == State::Connected)
                    self->linkLost(
                        QStringLiteral("Server timeout elapsed without receiving a message from the server."), true);
            });
}

void SignalRHubClient::cancelTimer(Clock::TimerId& id)
{
    // 0 means no timer. A clock that no longer exists took its timers with it, so the id is just
    // forgotten.
    if (id != 0 && Clock::isAlive(clock_))
        clock_->cancel(id);
    id = 0;
}

}  // namespace casoru
