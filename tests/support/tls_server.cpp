/*
 * Accepts loopback connections, runs the server side of the TLS handshake on each, and hands a
 * socket out through secureConnection() only once it is encrypted. Sockets do not enter
 * QTcpServer's pending queue, so nextPendingConnection() yields none.
 */
#include "tests/support/tls_server.h"

#include "tests/support/test_ca.h"

namespace casoru::testing {

TlsLoopbackServer::TlsLoopbackServer(QObject* parent)
    : TlsLoopbackServer(TestCa::shared().serverConfiguration(), parent)
{}

TlsLoopbackServer::TlsLoopbackServer(const QSslConfiguration& configuration, QObject* parent)
    : QTcpServer(parent), configuration_(configuration)
{}

bool TlsLoopbackServer::listen(quint16 port)
{
    return QTcpServer::listen(QHostAddress::LocalHost, port);
}

void TlsLoopbackServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // The certificate and key have to be in place before startServerEncryption() begins the
    // handshake.
    socket->setSslConfiguration(configuration_);
    connect(socket, &QSslSocket::encrypted, this, [this, socket] { emit secureConnection(socket); });
    connect(socket, &QSslSocket::sslErrors, this, [this, socket](const QList<QSslError>& errors) {
        emit handshakeFailed(errors.isEmpty() ? QStringLiteral("ssl error") : errors.first().errorString());
        socket->abort();
    });
    // Frees the socket when its connection ends instead of keeping it until the server goes.
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    socket->startServerEncryption();
}

// Port 0 lets the system pick a free port; closing the probe leaves that number without a
// listener.
quint16 unusedLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace casoru::testing
