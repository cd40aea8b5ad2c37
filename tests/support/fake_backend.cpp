/*
 * Answers HTTP/1.1 over TLS on loopback from a table of scripted routes and logs what arrives.
 * Bytes from a socket go to consume(), which buffers them per connection, cuts out complete
 * requests and hands each to answer(), where a handler is picked and its response is written,
 * delayed or held. While upgrade handlers are registered, a request head is first peeked at, so
 * that a handler can take the socket with the request unread. Work is driven by Qt signals and
 * timers, so a test must let the event loop run to get answers.
 */
#include "tests/support/fake_backend.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "app/platform/tls_trust.h"
#include "tests/support/test_ca.h"

namespace casoru::testing {

namespace {
// A status outside the table still gets a phrase, so the status line keeps its three parts: 418
// goes out as "HTTP/1.1 418 Status".
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Limit on the bytes buffered for one connection. It counts heads, chunk framing and any following
// requests that were read along, not just one body.
constexpr qsizetype kMaxRequestBytes = 64 * 1024 * 1024;

// The request line and headers (without the blank line that ends them).
bool parseHead(const QByteArray& head, RecordedRequest& req)
{
    // Splitting at LF alone leaves a CR at the end of each line; the trimmed() calls below take it
    // off.
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    // Method, target and version are all needed. "GET /x" gives two parts and fails, upon which
    // consume() aborts the connection.
    if (first.size() < 3)
        return false;
    req.method = QString::fromLatin1(first[0]).toUpper();
    req.rawPath = first[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        // Only the first colon splits, so "Host: localhost:8080" keeps its port. A repeated header
        // keeps its last value, and the lower-case name is what header() looks up.
        req.headers.insert(QString::fromLatin1(line.left(colon)).trimmed().toLower(),
                           QString::fromUtf8(line.mid(colon + 1)).trimmed());
    }
    // Scheme and host only make the target a full URL that QUrl can split. The path is decoded
    // ("/a%20b" becomes "/a b"), but the query stays encoded so that a "%26" inside a value does
    // not separate two items.
    const QUrl url = QUrl::fromEncoded("https://localhost" + req.rawPath);
    req.path = url.path(QUrl::FullyDecoded);
    req.query = QUrlQuery(url.query(QUrl::FullyEncoded));
    return true;
}
}  // namespace

QStringList RecordedRequest::jsonKeys() const
{
    QStringList keys;
    if (json.is_object()) {
        for (auto it = json.begin(); it != json.end(); ++it)
            keys << QString::fromStdString(it.key());
    }
    return keys;
}

FakeResponse FakeResponse::json(int status, const Json& body)
{
    FakeResponse r;
    r.status = status;
    // dump() throws on strings that are not valid UTF-8.
    r.body = QByteArray::fromStdString(body.dump());
    r.headers.insert("Content-Type", "application/json; charset=utf-8");
    return r;
}

FakeResponse FakeResponse::envelope(const Json& data, bool success, const QString& message)
{
    Json body = Json::object();
    body["success"] = success;
    body["message"] = message.toStdString();
    body["data"] = data;
    // The HTTP status is 200 even with success false; a failing status needs json() or text().
    return json(200, body);
}

FakeResponse FakeResponse::text(int status, const QByteArray& body, const QByteArray& contentType)
{
    FakeResponse r;
    r.status = status;
    r.body = body;
    r.headers.insert("Content-Type", contentType);
    return r;
}

FakeBackend::FakeBackend(QObject* parent) : QObject(parent)
{
    // The destructor does not take the CA out again.
    TlsTrust::addExtraCaCertificates({TestCa::shared().caCertificate()});
    connect(&server_, &TlsLoopbackServer::secureConnection, this, &FakeBackend::onConnection);
    // answer() calls the fallback without testing it, and calling an empty std::function throws,
    // so one has to be in place from the start.
    fallback_ = [](const RecordedRequest&) {
        return FakeResponse::json(404, Json{{"success", false}, {"message", "Not found"}});
    };
    if (!server_.listen())
        qFatal("fake backend: cannot listen on loopback");
    port_ = server_.port();
}

FakeBackend::~FakeBackend()
{
    server_.close();
    // The sockets die with the server, after our own members: cut them loose first.
    for (QSslSocket* s : server_.findChildren<QSslSocket*>()) {
        // Members are destroyed in reverse order, so buffers_ is gone before server_ is; a socket
        // dying with the server would run the destroyed handler from watch() on a dead map.
        QObject::disconnect(s, nullptr, this, nullptr);
        delete s;
    }
}

QString FakeBackend::baseUrl() const
{
    return QStringLiteral("https://localhost:%1").arg(port_);
}

void FakeBackend::route(const QString& method, const QString& path, FakeResponse response)
{
    // The lambda keeps a copy and returns a copy for each request. A hold is a shared pointer, so
    // all answers of this route wait on the same FakeHold.
    route(method, path, [response](const RecordedRequest&) { return response; });
}

void FakeBackend::route(const QString& method, const QString& path, RouteHandler handler)
{
    // answer() takes the first match, so an older entry left in place would win over the new one.
    removeRoute(method, path);
    routes_.push_back(Route{method.toUpper(), path, std::move(handler)});
}

void FakeBackend::removeRoute(const QString& method, const QString& path)
{
    std::erase_if(routes_, [&](const Route& r) {
        return !r.exactCase && r.method == method.toUpper() && r.path.compare(path, Qt::CaseInsensitive) == 0;
    });
}

void FakeBackend::routeExactCase(const QString& method, const QString& path, FakeResponse response)
{
    routeExactCase(method, path, [response](const RecordedRequest&) { return response; });
}

void FakeBackend::routeExactCase(const QString& method, const QString& path, RouteHandler handler)
{
    std::erase_if(routes_,
                  [&](const Route& r) { return r.exactCase && r.method == method.toUpper() && r.path == path; });
    // A trailing "*" is no wildcard here, since answer() compares the whole path of an exact
    // route.
    routes_.push_back(Route{method.toUpper(), path, std::move(handler), true});
}

void FakeBackend::setFallback(RouteHandler handler)
{
    fallback_ = std::move(handler);
}

void FakeBackend::addUpgradeHandler(const QObject* owner, UpgradeHandler handler)
{
    // The owner is a key for removal and is not watched for destruction, so it has to call
    // removeUpgradeHandlers() before anything its handler refers to goes away.
    upgradeHandlers_.emplace_back(owner, std::move(handler));
}

void FakeBackend::removeUpgradeHandlers(const QObject* owner)
{
    std::erase_if(upgradeHandlers_, [owner](const auto& h) { return h.first == owner; });
}

bool FakeBackend::offerUpgrade(QSslSocket* socket)
{
    // Only a fresh request on the connection can be an upgrade; its bytes
    // stay in the socket for the handler that takes it.
    const QByteArray peeked = socket->peek(qMin<qint64>(socket->bytesAvailable(), 64 * 1024));
    const qsizetype headEnd = peeked.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    RecordedRequest req;
    if (!parseHead(peeked.left(headEnd), req) || req.header(QStringLiteral("upgrade")).isEmpty())
        return false;
    // Works on a copy, so a handler may add or remove upgrade handlers while the loop runs.
    const auto handlers = upgradeHandlers_;
    for (const auto& entry : handlers) {
        // The handler may read from the socket at once: we must not hear it.
        QObject::disconnect(socket, nullptr, this, nullptr);
        if (entry.second(socket, req)) {
            // The destroyed connection made by watch() is cut by now, so nothing else would drop
            // this entry.
            buffers_.remove(socket);
            // Logged from the head alone, so body is empty and json is null. The handler has
            // already run and could not find its own request in requests().
            requests_.append(req);
            emit requestReceived(req);
            return true;
        }
        // The handler declined, so listen again; otherwise a socket that nobody took would never
        // be read.
        watch(socket);
    }
    return false;
}

QList<RecordedRequest> FakeBackend::requestsTo(const QString& method, const QString& path) const
{
    QList<RecordedRequest> out;
    for (const RecordedRequest& r : requests_) {
        // r.path has no query: ask for "/User/get", not "/User/get?userId=5".
        if (r.method == method.toUpper() && r.path == path)
            out << r;
    }
    return out;
}

void FakeBackend::stop()
{
    server_.close();
    // keys() is a copy, so the loop stands even if a socket's entry goes during abort(). Sockets
    // taken by an upgrade handler have left buffers_ and are not aborted here.
    for (QSslSocket* s : buffers_.keys())
        s->abort();
    buffers_.clear();
}

bool FakeBackend::resume()
{
    // Already listening counts as success, so a call without a stop() before it changes nothing.
    return server_.isListening() || server_.listen(port_);
}

void FakeBackend::onConnection(QSslSocket* socket)
{
    // Counts connections, not requests: two requests on one kept-alive connection add 1.
    // clearRequests() does not reset it.
    ++connections_;
    buffers_.insert(socket, {});
    watch(socket);
    // Bytes that came before watch() connected have had their readyRead, so they are read here.
    // The buffers_ entry must exist by now, or consume() would ignore the socket.
    if (socket->bytesAvailable() > 0)
        consume(socket);
}

void FakeBackend::watch(QSslSocket* socket)
{
    // Having this as the context lets offerUpgrade() and the destructor cut both connections at
    // once by receiver.
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { consume(socket); });
    // The socket is half destroyed when this runs; its pointer serves as a map key only.
    connect(socket, &QObject::destroyed, this, [this, socket] { buffers_.remove(socket); });
}

void FakeBackend::consume(QSslSocket* socket)
{
    if (!buffers_.contains(socket))
        return;
    // An empty buffer means that the next bytes start a request; otherwise they belong to one
    // already being read.
    if (buffers_[socket].isEmpty() && !upgradeHandlers_.empty()) {
        // Peeking leaves the bytes in the socket, so each readyRead sees the head from its start
        // again. Once 64 KiB hold no blank line the wait ends and the request is read as an
        // ordinary one.
        const QByteArray peeked = socket->peek(qMin<qint64>(socket->bytesAvailable(), 64 * 1024));
        if (!peeked.contains("\r\n\r\n") && peeked.size() < 64 * 1024)
            return;  // wait for the whole head before deciding who answers it
        if (offerUpgrade(socket))
            return;
    }
    QByteArray& buf = buffers_[socket];
    buf += socket->readAll();
    if (buf.size() > kMaxRequestBytes) {
        socket->abort();
        return;
    }
    // One read may hold several requests, or part of one. Only raw bytes are kept between calls,
    // so an unfinished request is parsed again from its head when more arrives.
    for (;;) {
        const qsizetype headEnd = buf.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        RecordedRequest req;
        if (!parseHead(buf.left(headEnd), req)) {
            socket->abort();
            return;
        }
        qsizetype consumed = 0;
        // Chunked is tested first, so a Content-Length sent beside it is ignored.
        if (req.headers.value(QStringLiteral("transfer-encoding"))
                .contains(QLatin1String("chunked"), Qt::CaseInsensitive)) {
            // size line, data, CRLF ... until a chunk of size 0 and the final CRLF
            qsizetype pos = headEnd + 4;
            // Example with the body "4 CRLF Wiki CRLF 0 CRLF CRLF" starting at p: the first line
            // ends at p+1, its data starts at p+3 and the next size line at p+9. The 0 line ends
            // at p+10, the final CRLF is found at p+12, and consumed becomes p+14.
            QByteArray body;
            bool complete = false;
            for (;;) {
                const qsizetype lineEnd = buf.indexOf("\r\n", pos);
                if (lineEnd < 0)
                    break;
                bool ok = false;
                // The size is hexadecimal and anything after ";" is dropped: "1A;x=1" is 26.
                const qsizetype size = buf.mid(pos, lineEnd - pos).split(';').value(0).trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0) {
                    socket->abort();
                    return;
                }
                if (size == 0) {
                    const qsizetype trailerEnd = buf.indexOf("\r\n", lineEnd + 2);
                    if (trailerEnd < 0)
                        break;
                    consumed = trailerEnd + 2;
                    complete = true;
                    break;
                }
                // The last 2 is the CRLF after the data: a chunk counts only once that has arrived
                // too.
                if (buf.size() < lineEnd + 2 + size + 2)
                    break;
                body += buf.mid(lineEnd + 2, size);
                pos = lineEnd + 2 + size + 2;
            }
            if (!complete)
                return;  // wait for the rest of the body
            req.body = body;
        } else {
            // A missing header reads as 0, so a plain GET is complete at its blank line. With the
            // blank line at 40 and a length of 10, 54 bytes are needed.
            const qsizetype length = req.headers.value(QStringLiteral("content-length")).toLongLong();
            if (buf.size() < headEnd + 4 + length)
                return;  // wait for the rest of the body
            req.body = buf.mid(headEnd + 4, length);
            consumed = headEnd + 4 + length;
        }
        buf.remove(0, consumed);

        if (!req.body.isEmpty()) {
            // The last argument turns exceptions off: bad JSON gives a discarded value, which
            // becomes null below.
            req.json = Json::parse(req.body.constData(), req.body.constData() + req.body.size(), nullptr, false);
            if (req.json.is_discarded())
                req.json = nullptr;
        }
        // Logged before the signal and the answer, so slots and handlers find the request in
        // requests(), and one that is never answered is logged as well.
        requests_.append(req);
        emit requestReceived(req);
        answer(socket, req);
    }
}

void FakeBackend::answer(QSslSocket* socket, const RecordedRequest& request)
{
    RouteHandler handler = fallback_;
    bool exact = false;
    for (const Route& r : routes_) {
        if (r.exactCase && r.method == request.method && request.path == r.path) {
            handler = r.handler;
            exact = true;
            break;
        }
    }
    for (const Route& r : routes_) {
        if (exact)
            break;
        if (r.exactCase || r.method != request.method)
            continue;
        const bool prefix = r.path.endsWith(QLatin1Char('*'));
        // The backend's routing ignores the case of the path.
        if (prefix ? request.path.startsWith(r.path.chopped(1), Qt::CaseInsensitive)
                   : request.path.compare(r.path, Qt::CaseInsensitive) == 0) {
            handler = r.handler;
            break;
        }
    }
    // The handler runs when the request arrives, even if its answer is delayed, held or never
    // sent.
    const FakeResponse response = handler(request);
    if (response.hang)
        return;
    // The socket may be gone by the time a delayed or held answer is sent; the guard then reads
    // null.
    QPointer<QSslSocket> target(socket);
    FakeResponse sent = response;
    sent.hold.reset();  // a held answer must not keep its own hold alive
    auto send = [target, response = std::move(sent)] {
        if (!target)
            return;
        if (response.close) {
            target->disconnectFromHost();
            return;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
        QMap<QByteArray, QByteArray> headers = response.headers;
        if (!headers.contains("Content-Type"))
            headers.insert("Content-Type", "application/json; charset=utf-8");
        for (auto it = headers.begin(); it != headers.end(); ++it)
            out += it.key() + ": " + it.value() + "\r\n";
        if (!response.noContentLength)
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        out += response.noContentLength ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
        // With a body of 10 bytes and stallAfterBytes 4, the head says 10 and 4 bytes follow; 0
        // sends the head alone.
        out += response.stallAfterBytes >= 0 ? response.body.left(response.stallAfterBytes) : response.body;
        target->write(out);
        // disconnectFromHost() lets the written bytes go out first, which abort() would not.
        if (response.cutShort || response.noContentLength)
            target->disconnectFromHost();
    };
    // Once released, a hold lets answers through to the delay below. One that was held is sent by
    // release() itself, without delayMs.
    if (response.hold && !response.hold->released_) {
        response.hold->pending_.push_back(send);
        return;
    }
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, this, send);
    else
        send();
}

void FakeHold::release()
{
    // Set before sending, so an answer that comes up during the loop goes out instead of being
    // queued.
    released_ = true;
    std::vector<std::function<void()>> pending;
    // Emptying pending_ first makes waiting() 0 during the sends and a second release() harmless.
    pending.swap(pending_);
    for (const auto& send : pending)
        send();
}

}  // namespace casoru::testing
