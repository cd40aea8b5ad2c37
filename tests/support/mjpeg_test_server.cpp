/*
 * Serves loopback HTTP from socket signals: every new connection is wired to onReadable, which
 * gathers a request head, records it, then answers 404 or adds the socket to streams_. pushFrame
 * later walks that list, and it shares sendFrame and the frame counter with the first answer.
 * Nothing happens without a running event loop, so a test has to spin it before requests() or
 * openStreams() can change.
 */
#include "tests/support/mjpeg_test_server.h"

#include <QBuffer>
#include <QHostAddress>
#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>

#include <nlohmann/json.hpp>

#include "tests/support/fake_signalr_hub.h"

namespace casoru::testing {

namespace {

constexpr qsizetype kMjpegMaxHead = 16 * 1024;
constexpr const char* kMjpegBoundary = "casoruframe";

}  // namespace

MjpegTestServer::MjpegTestServer(QObject* parent) : QObject(parent), server_(new QTcpServer(this))
{
    server_->listen(QHostAddress::LocalHost, 0);
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            // Moves ownership from server_ to this object. A socket that disconnects deletes
            // itself earlier, which is why streams_ holds QPointers.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

MjpegTestServer::~MjpegTestServer() = default;

quint16 MjpegTestServer::port() const
{
    return server_->serverPort();
}

QString MjpegTestServer::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(port());
}

int MjpegTestServer::openStreams() const
{
    int n = 0;
    // Closed streams are not erased from streams_; they turn null or leave ConnectedState, so both
    // are tested. Three streams with one closed give 2.
    for (const QPointer<QTcpSocket>& s : streams_)
        n += s && s->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return n;
}

void MjpegTestServer::onReadable(QTcpSocket* socket)
{
    // A head can arrive in pieces, such as "GET /str" and then the rest, so the part read so far
    // is kept as a property on the socket and goes away with it.
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() > kMjpegMaxHead) {
            socket->abort();
            return;
        }
        socket->setProperty("head", head);
        return;
    }
    socket->setProperty("head", QByteArray());
    const QList<QByteArray> lines = head.left(end).split('\n');
    Request request;
    // value() gives an empty array for a missing word, so a malformed request line is still
    // recorded and ends in the 404 branch.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = QString::fromLatin1(first.value(0));
    request.path = QString::fromLatin1(first.value(1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Splits at the first colon only, so a Host value keeps its port. A repeated header
        // overwrites the earlier one.
        if (colon > 0)
            request.headers.insert(QString::fromLatin1(line.left(colon).trimmed()).toLower(),
                                   QString::fromLatin1(line.mid(colon + 1).trimmed()));
    }
    requests_.push_back(request);
    // Emitted before any answer: a directly connected slot finds the request recorded, but its
    // stream not yet counted.
    emit requested();
    if (request.method != QLatin1String("GET") || request.path != QLatin1String("/stream")) {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        // Closes only after the pending 404 bytes are written, whereas abort() would drop them.
        socket->disconnectFromHost();
        return;
    }
    socket->write(QByteArray("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=") + kMjpegBoundary +
                  "\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n");
    streams_.push_back(socket);
    sendFrame(socket);
}

void MjpegTestServer::sendFrame(QTcpSocket* socket)
{
    const QByteArray jpeg = jpegFrame(QSize(320, 180), frameNumber_++);
    socket->write(QByteArray("--") + kMjpegBoundary + "\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                  QByteArray::number(jpeg.size()) + "\r\n\r\n" + jpeg + "\r\n");
    ++framesSent_;
}

void MjpegTestServer::pushFrame()
{
    for (const QPointer<QTcpSocket>& s : streams_)
        if (s && s->state() == QAbstractSocket::ConnectedState)
            sendFrame(s);
}

QByteArray MjpegTestServer::jpegFrame(QSize size, int n)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(20, 30, 40));
    QPainter p(&image);
    // At width 320 a bar is 40 pixels wide. Raising n by one moves each colour one bar to the
    // right, the last wrapping to x = 0, so the picture repeats every 8 values of n.
    const int bar = std::max(1, size.width() / 8);
    for (int i = 0; i < 8; ++i)
        p.fillRect(((i + n) % 8) * bar, 0, bar, size.height(), QColor::fromHsv((i * 45) % 360, 200, 220));
    p.fillRect(size.width() / 4, size.height() / 3, size.width() / 2, size.height() / 3, QColor(240, 240, 240));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

void pushSnapshotFrame(FakeSignalRHub& deviceHub, const QString& cameraId, const QByteArray& bytes)
{
    const std::string text = "data:image/jpeg;base64," + bytes.toBase64().toStdString();
    deviceHub.invokeClient(QStringLiteral("updateCameraFrame"),
                           nlohmann::ordered_json::array({nlohmann::ordered_json{
                               {"cameraId", cameraId.toStdString()}, {"frameData", text}, {"format", "jpeg"}}}));
}

}  // namespace casoru::testing
