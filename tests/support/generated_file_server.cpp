/*
 * Serves a body of size_ bytes over TLS without ever holding it whole: one 1 MiB block is written
 * again and again as the socket drains. Any request gets the same answer once its head is
 * complete. residentKb() reads this process's memory use, so a test can compare it with the size
 * sent.
 */
#include "tests/support/generated_file_server.h"

#include <QFile>
#include <QSslSocket>

#include <algorithm>
#include <memory>

namespace casoru::testing {

GeneratedFileServer::GeneratedFileServer(qint64 size) : size_(size)
{
    block_ = QByteArray(1 << 20, 'w');
    server_.listen();
    connect(&server_, &TlsLoopbackServer::secureConnection, this, [this](QSslSocket* socket) { serve(socket); });
}

long GeneratedFileServer::residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // A line such as "VmRSS:   12345 kB" gives 12345.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

void GeneratedFileServer::serve(QSslSocket* socket)
{
    auto head = std::make_shared<QByteArray>();
    auto sent = std::make_shared<qint64>(-1);
    auto pump = [this, socket, sent] {
        // sent is -1 until the response head is written, which keeps the pump idle. Then blocks
        // are queued while under 4 MiB wait, counting both plain and encrypted bytes; a 2.5 MiB
        // body goes as 1, 1 and 0.5 MiB.
        while (*sent >= 0 && *sent < size_ &&
               socket->bytesToWrite() + socket->encryptedBytesToWrite() < 4 * block_.size()) {
            const qint64 n = std::min<qint64>(block_.size(), size_ - *sent);
            socket->write(block_.constData(), n);
            *sent += n;
        }
        if (*sent == size_ && socket->bytesToWrite() + socket->encryptedBytesToWrite() == 0)
            socket->disconnectFromHost();
    };
    connect(socket, &QSslSocket::readyRead, socket, [socket, head, sent, pump, this] {
        *head += socket->readAll();
        if (*sent >= 0 || !head->contains("\r\n\r\n"))
            return;
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                      QByteArray::number(size_) + "\r\nConnection: close\r\n\r\n");
        *sent = 0;
        pump();
    });
    connect(socket, &QSslSocket::encryptedBytesWritten, socket, [pump] { pump(); });
}

}  // namespace casoru::testing
