#pragma once
// The fake Casoru backend: HTTPS on loopback (test CA), scripted routes and a
// log of every request. Later fakes add their routes from their own tests.
//
//   FakeBackend backend;                       // starts listening, trusts its CA
//   backend.route("POST", "/token/logout", FakeResponse::json(200, {{"success", true}}));
//   backend.route("GET", "/User/get", [](const RecordedRequest& r) {
//       return FakeResponse::envelope({{"id", r.query.queryItemValue("userId")}});
//   });
//   backend.route("GET", "/Camera/*", ...);    // trailing "*": any path below
//   ... the code under test talks to backend.baseUrl() ("https://localhost:<port>")
//   ASSERT_TRUE(waitUntil([&] { return backend.requests().size() == 1; }));
//   const RecordedRequest& r = backend.requests().at(0);
//   r.method, r.path, r.query, r.header("authorization"), r.json (ordered_json)
//
// Routes match the decoded path ignoring case, as the backend's routing does
// ("/user/get" reaches a "/User/get" route); requestsTo() compares exactly,
// so a test can still check how the client spelled a path. Unmatched requests get
// 404 with {"success": false, "message": "Not found"} and are logged too.
// Request bodies may come with Content-Length or chunked. A response can be
// delayed (real time), withheld (hang), held until the test lets it go
// (FakeHold) or dropped (close).
//
// A request that asks to upgrade its connection (a WebSocket) is first
// offered to the upgrade handlers (FakeSignalRHub adds one); it is logged
// like any other, and a handler that takes it gets the socket with the
// request still unread in it.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <vector>

#include "tests/support/tls_server.h"

namespace casoru::testing {

using Json = nlohmann::ordered_json;

struct RecordedRequest {
    QString method;      // upper case
    QString path;        // decoded path, without the query
    QByteArray rawPath;  // as sent, with the query
    QUrlQuery query;
    QMap<QString, QString> headers;  // names in lower case
    QByteArray body;
    Json json;  // the body parsed as JSON; null when empty or not JSON

    QString header(const QString& name) const { return headers.value(name.toLower()); }
    // The keys of a JSON object body, in the order sent.
    QStringList jsonKeys() const;
};

// Answers kept back until release(): a test holds a request in flight,
// acts meanwhile, then lets the answer go.
//
//   auto hold = std::make_shared<FakeHold>();
//   backend.route("GET", "/Curtain/logs", FakeResponse::envelope(logs).heldBy(hold));
//   ... hold->waiting() == 1 ...
//   hold->release();   // sends it; answers held later go at once
class FakeHold {
public:
    void release();
    int waiting() const { return static_cast<int>(pending_.size()); }
    bool released() const { return released_; }

private:
    friend class FakeBackend;
    std::vector<std::function<void()>> pending_;
    bool released_ = false;
};

struct FakeResponse {
    int status = 200;
    QByteArray body;
    QMap<QByteArray, QByteArray> headers;  // Content-Type defaults to application/json
    int delayMs = 0;                       // real time before the answer
    bool hang = false;                     // never answer
    bool close = false;                    // close the connection without an answer
    // Send the head (with the whole body's length) and only this many bytes
    // of the body, then nothing more: a transfer stuck midway.
    qsizetype stallAfterBytes = -1;
    // With stallAfterBytes: close the connection once those bytes are out,
    // a body cut short.
    bool cutShort = false;
    // Send no Content-Length: the body ends when the connection closes.
    bool noContentLength = false;
    std::shared_ptr<FakeHold> hold;  // sent once the hold is released

    FakeResponse heldBy(std::shared_ptr<FakeHold> h) const
    {
        FakeResponse r = *this;
        r.hold = std::move(h);
        return r;
    }

    static FakeResponse json(int status, const Json& body);
    // {"success": true, "message": message, "data": data}
    static FakeResponse envelope(const Json& data, bool success = true, const QString& message = {});
    static FakeResponse text(int status, const QByteArray& body, const QByteArray& contentType = "text/plain");
};

using RouteHandler = std::function<FakeResponse(const RecordedRequest&)>;
// Answers true when it took the socket (it owns it from then on).
using UpgradeHandler = std::function<bool(QSslSocket* socket, const RecordedRequest& request)>;

class FakeBackend : public QObject {
    Q_OBJECT
public:
    // Listens on a free loopback port and adds the test CA to TlsTrust.
    explicit FakeBackend(QObject* parent = nullptr);
    ~FakeBackend() override;

    QString baseUrl() const;
    quint16 port() const { return server_.port(); }

    // A later route for the same method and path replaces the earlier one.
    void route(const QString& method, const QString& path, FakeResponse response);
    void route(const QString& method, const QString& path, RouteHandler handler);
    // A route for this exact spelling of the path only. It is tried before
    // the routes above, so one spelling of a path can answer apart from
    // the others (a client that asks "/Extension/..." and "/extension/...").
    void routeExactCase(const QString& method, const QString& path, FakeResponse response);
    void routeExactCase(const QString& method, const QString& path, RouteHandler handler);
    void removeRoute(const QString& method, const QString& path);
    void setFallback(RouteHandler handler);
    // Handlers are tried in the order added; owner removes its own.
    void addUpgradeHandler(const QObject* owner, UpgradeHandler handler);
    void removeUpgradeHandlers(const QObject* owner);

    const QList<RecordedRequest>& requests() const { return requests_; }
    QList<RecordedRequest> requestsTo(const QString& method, const QString& path) const;
    void clearRequests() { requests_.clear(); }
    int connectionCount() const { return connections_; }

    // Stops accepting and drops open connections (later requests are refused).
    void stop();
    // Listens again on the same port after stop(); false when the port was
    // taken meanwhile.
    bool resume();

signals:
    void requestReceived(const casoru::testing::RecordedRequest& request);

private:
    struct Route {
        QString method;
        QString path;
        RouteHandler handler;
        bool exactCase = false;
    };
    void onConnection(QSslSocket* socket);
    void watch(QSslSocket* socket);
    bool offerUpgrade(QSslSocket* socket);
    void consume(QSslSocket* socket);
    void answer(QSslSocket* socket, const RecordedRequest& request);

    TlsLoopbackServer server_;
    std::vector<Route> routes_;
    RouteHandler fallback_;
    std::vector<std::pair<const QObject*, UpgradeHandler>> upgradeHandlers_;
    QList<RecordedRequest> requests_;
    QMap<QSslSocket*, QByteArray> buffers_;
    int connections_ = 0;
    // The port it was given, kept while stopped.
    quint16 port_ = 0;
};

}  // namespace casoru::testing
