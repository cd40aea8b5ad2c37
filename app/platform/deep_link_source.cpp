#include "app/platform/deep_link_source.h"

#include "app/core/debug_print.h"
#include "app/platform/app_paths.h"
#include <QDir>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

namespace casoru {

namespace {

constexpr int kConnectTimeoutMs = 1000;
// A connection that sends no complete line within this time is dropped.
constexpr int kReadTimeoutMs = 2000;
const QByteArray kAck = QByteArrayLiteral("ok\n");

bool isAppLink(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("casoru");
}

}  // namespace

LocalDeepLinkSource::LocalDeepLinkSource(QString socketPath, QObject* parent)
    : DeepLinkSource(parent), socketPath_(std::move(socketPath))
{
}

LocalDeepLinkSource::~LocalDeepLinkSource()
{
    if (server_)
        server_->close();  // removes the socket file
}

LocalDeepLinkSource& LocalDeepLinkSource::instance()
{
    static auto* source = new LocalDeepLinkSource();
    return *source;
}

QString LocalDeepLinkSource::defaultSocketPath()
{
    // A test run keeps its socket to itself, so that a test's second launch
    // never reaches an instance the developer is running.
    if (!AppPaths::testRoot().isEmpty())
        return QDir(AppPaths::testRoot()).filePath(QStringLiteral("casoru-links"));
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("casoru-links"));
}

std::optional<QUrl> LocalDeepLinkSource::launchLinkFromArguments(const QStringList& args)
{
    for (const QString& arg : args) {
        const QUrl url(arg, QUrl::StrictMode);
        if (isAppLink(url))
            return url;
    }
    return std::nullopt;
}

bool LocalDeepLinkSource::forwardLink(const QUrl& link, const QString& socketPath, int timeoutMs)
{
    const QByteArray line = link.toString(QUrl::FullyEncoded).toUtf8();
    if (line.size() > kMaxLinkBytes)
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(line + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(timeoutMs))
        answer += socket.readAll();
    socket.disconnectFromServer();
    return answer == kAck;
}

LocalDeepLinkSource::Role LocalDeepLinkSource::claim(const QStringList& args)
{
    claimed_ = true;
    initialLink_ = launchLinkFromArguments(args);
    if (initialLink_) {
        // Someone already handles links: hand this one over.
        if (forwardLink(*initialLink_, socketPath_)) {
            debugPrint(QStringLiteral("[AppLink] link handed to the running instance"));
            return Role::Forwarded;
        }
    }
    if (!listen() && initialLink_ && forwardLink(*initialLink_, socketPath_)) {
        // Lost a race against an instance that started at the same moment.
        return Role::Forwarded;
    }
    return Role::Primary;
}

bool LocalDeepLinkSource::listen()
{
    if (server_ && server_->isListening())
        return true;
    auto* server = new QLocalServer(this);
    // Only this user may connect; the runtime folder is private as well.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server, &QLocalServer::newConnection, this, &LocalDeepLinkSource::onNewConnection);
    if (!server->listen(socketPath_)) {
        if (server->serverError() != QAbstractSocket::AddressInUseError) {
            debugPrint(QStringLiteral("[AppLink] link listener failed: ") + server->errorString());
            delete server;
            return false;
        }
        // The socket file stays behind when an instance crashes: take it over
        // only when nobody answers on it.
        QLocalSocket probe;
        probe.connectToServer(socketPath_);
        if (probe.waitForConnected(kConnectTimeoutMs)) {
            probe.disconnectFromServer();
            delete server;
            return false;
        }
        QLocalServer::removeServer(socketPath_);
        if (!server->listen(socketPath_)) {
            debugPrint(QStringLiteral("[AppLink] link listener failed: ") + server->errorString());
            delete server;
            return false;
        }
    }
    server_ = server;
    return true;
}

bool LocalDeepLinkSource::isListening() const
{
    return server_ && server_->isListening();
}

void LocalDeepLinkSource::onNewConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        QTimer::singleShot(kReadTimeoutMs, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void LocalDeepLinkSource::onReadyRead(QLocalSocket* socket)
{
    if (socket->property("casoruDone").toBool())
        return;
    QByteArray buffer = socket->property("casoruBuffer").toByteArray();
    buffer += socket->read(kMaxLinkBytes + 2 - buffer.size());
    const qsizetype newline = buffer.indexOf('\n');
    if (newline < 0) {
        if (buffer.size() > kMaxLinkBytes) {
            emit streamError(QStringLiteral("link too long"));
            socket->abort();
        } else {
            socket->setProperty("casoruBuffer", buffer);
        }
        return;
    }
    socket->setProperty("casoruDone", true);
    const QUrl link(QString::fromUtf8(buffer.left(newline)), QUrl::StrictMode);
    if (isAppLink(link)) {
        socket->write(kAck);
        socket->flush();
        deliver(link);
    } else {
        emit streamError(QStringLiteral("not an application link"));
    }
    socket->disconnectFromServer();
}

void LocalDeepLinkSource::deliver(const QUrl& link)
{
    // The desktop brings an application to the front when it hands it a
    // link; do the same for links that came through the socket.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->isVisible()) {
                window->raise();
                window->requestActivate();
            }
        }
    }
    if (!started_) {
        early_.append(link);
        return;
    }
    emit linkReceived(link);
}

void LocalDeepLinkSource::start()
{
    if (started_)
        return;
    started_ = true;
    const QList<QUrl> early = std::exchange(early_, {});
    for (const QUrl& link : early)
        QTimer::singleShot(0, this, [this, link] { emit linkReceived(link); });
}

}  // namespace casoru
