#pragma once
// A TLS server on loopback for fakes of outside services (the backend, the
// crash-report ingest, the diagnostics upload...). It hands over sockets once
// their handshake is done; what is spoken on them is the fake's business.
//
//   TlsLoopbackServer server;                       // TestCa::shared() certificate
//   connect(&server, &TlsLoopbackServer::secureConnection, this, [](QSslSocket* s) {...});
//   server.listen();  server.port();                // 127.0.0.1, a free port
//
// Sockets are children of the server. unusedLoopbackPort() gives a port with
// no listener, for "connection refused" tests.

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>

namespace casoru::testing {

class TlsLoopbackServer : public QTcpServer {
    Q_OBJECT
public:
    explicit TlsLoopbackServer(QObject* parent = nullptr);
    TlsLoopbackServer(const QSslConfiguration& configuration, QObject* parent = nullptr);

    bool listen(quint16 port = 0);
    quint16 port() const { return serverPort(); }

signals:
    void secureConnection(QSslSocket* socket);
    void handshakeFailed(const QString& error);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QSslConfiguration configuration_;
};

quint16 unusedLoopbackPort();

}  // namespace casoru::testing
