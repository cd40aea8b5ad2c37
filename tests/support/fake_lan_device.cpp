/*
 * Serves small HTTP exchanges on a local address the way a LAN device would. Bytes collect in one
 * buffer per socket until a request is complete; it is then parsed, its signature checked,
 * recorded, announced by signal and answered. The presence of a socket's buffer also carries
 * control: answering or dropping a connection removes it, which tells the parsing loop to stop.
 */
#include "tests/support/fake_lan_device.h"

#include <QTcpSocket>
#include <QUrl>

#include "app/services/lan/lan_auth.h"
#include "app/services/lan/lan_ping.h"

namespace casoru::testing {
namespace {

QByteArray lanReasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

}  // namespace

FakeLanDevice::FakeLanDevice(QHostAddress address, QObject* parent) : QObject(parent), address_(address)
{
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            ++connections_;
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { consume(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // Removing an entry that is already gone does nothing, so this may run after an
                // answer has removed it. deleteLater keeps the socket alive for code still on the
                // stack when it disconnects.
                buffers_.remove(socket);
                socket->deleteLater();
            });
        }
    });
    // Port 0 lets the system choose a free port, which port() then reports.
    server_.listen(address_, 0);
}

FakeLanDevice::~FakeLanDevice() = default;

QString FakeLanDevice::host() const
{
    return address_.toString() + QLatin1Char(':') + QString::number(port());
}

void FakeLanDevice::setKey(const QString& keyId, const QString& psk)
{
    key_ = std::make_pair(keyId, psk);
}

bool FakeLanDevice::verify(const LanRequest& request)
{
    // A key source, once set, decides alone: when it returns nothing, the key from setKey is not
    // used instead.
    const std::optional<std::pair<QString, QString>> key = keySource_ ? keySource_() : key_;
    if (!key)
        return false;
    return LanAuth::verify(QString::fromUtf8(request.body), request.header(QString::fromLatin1(LanAuth::kHeaderName)),
                           request.method, request.path, key->second, key->first, nonces_);
}

LanAnswer FakeLanDevice::pingAnswer(const LanRequest& request) const
{
    const std::optional<std::pair<QString, QString>> key = keySource_ ? keySource_() : key_;
    // Relies on the result stored on arrival. Calling verify again would fail, because the first
    // check used up the nonce.
    if (!request.authorized || !key)
        return LanAnswer::withStatus(401, "{\"error\":\"unauthorized\"}");
    return LanAnswer::withStatus(
        200, LanPing::answerBody(request.header(QString::fromLatin1(LanAuth::kHeaderName)), key->second, key->first));
}

void FakeLanDevice::consume(QTcpSocket* socket)
{
    // This reference dies when the socket's entry is removed, so every path that removes it must
    // leave without touching buf again.
    QByteArray& buf = buffers_[socket];
    buf += socket->readAll();
    for (;;) {
        const qsizetype headEnd = buf.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            // Limits a head that never ends; such a connection is cut without an answer or a
            // record.
            if (buf.size() > kMaxBodyBytes) {
                socket->abort();
                buffers_.remove(socket);
            }
            return;
        }
        // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes
        // off.
        const QList<QByteArray> lines = buf.left(headEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        LanRequest req;
        req.method = QString::fromLatin1(first.value(0)).toUpper();
        const QUrl target(QString::fromLatin1(first.value(1)));
        req.path = target.path();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            // Lines without a colon, or with nothing before it, are skipped. A repeated header
            // keeps its last value.
            if (colon > 0)
                req.headers.insert(QString::fromLatin1(line.left(colon)).toLower(),
                                   QString::fromLatin1(line.mid(colon + 1).trimmed()));
        }
        // A missing or unreadable length converts to 0, so the request counts as having no body.
        const qint64 length = req.header(QStringLiteral("content-length")).toLongLong();
        if (length < 0 || length > kMaxBodyBytes) {
            // Recorded with its head only: the body is not read, authorized stays false and no
            // signal goes out.
            requests_.append(req);
            socket->write("HTTP/1.1 413 " + lanReasonPhrase(413) +
                          "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
            socket->disconnectFromHost();
            buffers_.remove(socket);
            return;
        }
        // Waits for more data with the buffer untouched; the head is parsed again on the next
        // read. With headEnd 100 and length 20, 124 bytes are needed.
        if (buf.size() < headEnd + 4 + length)
            return;
        req.body = buf.mid(headEnd + 4, length);
        // Takes off just this request, so bytes of a following one stay for the next turn of the
        // loop.
        buf.remove(0, headEnd + 4 + length);
        req.json =
            nlohmann::ordered_json::parse(req.body.constData(), req.body.constData() + req.body.size(), nullptr, false);
        if (req.json.is_discarded())
            req.json = nullptr;
        req.authorized = verify(req);
        requests_.append(req);
        // Emitted before the answer is chosen, so a directly connected slot can still call
        // setAnswer or setHandler for this very request.
        emit requestReceived(req);
        respond(socket, req);
        // The entry survives only a hanging answer; in that case later requests on the same
        // connection are still read and recorded.
        if (!buffers_.contains(socket))
            return;
    }
}

void FakeLanDevice::respond(QTcpSocket* socket, const LanRequest& request)
{
    LanAnswer answer;
    // A handler goes before a fixed answer, and both go before the built-in routes. Neither is
    // held to the signature check: a handler must look at authorized itself.
    if (handler_)
        answer = handler_(request);
    else if (answer_)
        answer = *answer_;
    else if (request.method == QLatin1String("GET") && request.path == QLatin1String("/ping"))
        answer = pingAnswer(request);
    else if (request.method == QLatin1String("POST") && request.path == QLatin1String("/status"))
        answer = request.authorized ? LanAnswer::withStatus(200)
                                    : LanAnswer::withStatus(401, "{\"error\":\"unauthorized\"}");
    else
        answer = LanAnswer::withStatus(404);
    if (answer.hang)
        return;
    if (answer.close) {
        socket->abort();
        buffers_.remove(socket);
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + lanReasonPhrase(answer.status) + "\r\n";
    out += "Content-Type: application/json\r\n";
    out += "Content-Length: " + QByteArray::number(answer.status == 204 ? 0 : answer.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    // A 204 carries no body, so the default "{}" is left out and the length above is given as 0.
    if (answer.status != 204)
        out += answer.body;
    socket->write(out);
    // Closes only after the pending bytes are written, whereas abort() would discard them.
    socket->disconnectFromHost();
    buffers_.remove(socket);
}

}  // namespace casoru::testing
