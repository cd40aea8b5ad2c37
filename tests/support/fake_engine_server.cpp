#include "tests/support/fake_engine_server.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <nlohmann/json.hpp>

namespace casoru::testing {

FakeEngineServer::FakeEngineServer() : server_(new QTcpServer(this))
{
    server_->listen(QHostAddress::LocalHost, 0);
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                pending_.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

FakeEngineServer::~FakeEngineServer() = default;

quint16 FakeEngineServer::port() const
{
    return server_->serverPort();
}

QString FakeEngineServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void FakeEngineServer::script(const QByteArray& method, const QByteArray& path, FakeEngineReply reply)
{
    scripts_.insert(method + ' ' + path, std::move(reply));
}

int FakeEngineServer::requestsTo(const QByteArray& path) const
{
    int n = 0;
    for (const auto& r : requests_)
        n += r.second == path ? 1 : 0;
    return n;
}

FakeEngineReply FakeEngineServer::replyFor(const QByteArray& method, const QByteArray& path) const
{
    const auto scripted = scripts_.find(method + ' ' + path);
    if (scripted != scripts_.end())
        return *scripted;
    using Json = nlohmann::ordered_json;
    if (method == "GET" && (path == "/api/tags" || path == "/api/ps")) {
        Json list = Json::array();
        for (const QString& m : models)
            list.push_back({{"name", m.toStdString()}, {"model", m.toStdString()}});
        return {200, QByteArray::fromStdString(Json{{"models", list}}.dump())};
    }
    if (method == "GET" && path == "/v1/models") {
        Json list = Json::array();
        for (const QString& m : models)
            list.push_back({{"id", m.toStdString()}, {"object", "model"}});
        return {200, QByteArray::fromStdString(Json{{"object", "list"}, {"data", list}}.dump())};
    }
    return {404, R"({"error":"not found"})"};
}

void FakeEngineServer::onReadable(QTcpSocket* socket)
{
    QByteArray& buffer = pending_[socket];
    buffer += socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    qsizetype length = 0;
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            length = line.mid(colon + 1).trimmed().toLongLong();
    }
    if (buffer.size() < headEnd + 4 + length)
        return;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    const QByteArray method = first.value(0);
    QByteArray path = first.value(1);
    path = path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
    buffer.remove(0, headEnd + 4 + length);
    requests_.append({method, path});
    const FakeEngineReply reply = replyFor(method, path);
    if (reply.silent)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Type: application/json\r\n" +
        "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
    socket->write(out);
    socket->disconnectFromHost();
}

}  // namespace casoru::testing
