#include "app/platform/deep_link_source.h"

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/platform/app_paths.h"
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace casoru {

namespace {

constexpr int kConnectTimeoutMs = 1000;
// A connection that sends no complete line within this time is dropped.
constexpr int kReadTimeoutMs = 2000;
constexpr int kAckTimeoutMs = 3000;
// An instance that holds the profile but is not listening yet is starting
// or just ending: try again for this long before giving up.
constexpr int kClaimAttempts = 50;
constexpr int kClaimRetryMs = 100;
const QByteArray kAck = QByteArrayLiteral("ok\n");

bool isAppLink(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("casoru");
}

enum class HandOver { nobody, confirmed, unconfirmed };

// Sends one line (a link, or nothing) to whoever listens on socketPath.
HandOver handOver(const QByteArray& line, const QString& socketPath, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return HandOver::nobody;
    socket.write(line + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return HandOver::unconfirmed;
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(timeoutMs))
        answer += socket.readAll();
    socket.disconnectFromServer();
    return answer == kAck ? HandOver::confirmed : HandOver::unconfirmed;
}

}  // namespace

LocalDeepLinkSource::LocalDeepLinkSource(QString socketPath, QString lockPath, QObject* parent)
    : DeepLinkSource(parent),
      socketPath_(std::move(socketPath)),
      lockPath_(lockPath.isEmpty() ? socketPath_ + QStringLiteral(".lock") : std::move(lockPath))
{}

LocalDeepLinkSource::~LocalDeepLinkSource()
{
    stopListening();
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

LocalDeepLinkSource& LocalDeepLinkSource::instance()
{
    return ServiceRegistry::current().get<LocalDeepLinkSource>();
}

QString LocalDeepLinkSource::defaultSocketPath()
{
    // A test run keeps its socket to itself, so that a test's second launch
    // never reaches an instance the developer is running.
    if (!AppPaths::testRoot().isEmpty())
        return QDir(AppPaths::testRoot()).filePath(QStringLiteral("casoru-links"));
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without a runtime folder of the user's own, not the shared temporary
    // folder: anyone could put a socket there first and receive the links.
    if (folder.isEmpty())
        folder = AppPaths::supportDir();
    return QDir(folder).filePath(QStringLiteral("casoru-links"));
}

QString LocalDeepLinkSource::defaultLockPath()
{
    return QDir(AppPaths::supportDir()).filePath(QStringLiteral("instance.lock"));
}

std::optional<QUrl> LocalDeepLinkSource::launchLinkFromArguments(const QStringList& args)
{
    for (const QString& arg : args) {
        if (arg.size() > kMaxLinkBytes)
            continue;
        const QUrl url(arg, QUrl::StrictMode);
        if (isAppLink(url) && url.toString(QUrl::FullyEncoded).toUtf8().size() <= kMaxLinkBytes)
            return url;
    }
    return std::nullopt;
}

bool LocalDeepLinkSource::forwardLink(const QUrl& link, const QString& socketPath, int timeoutMs)
{
    const QByteArray line = link.toString(QUrl::FullyEncoded).toUtf8();
    if (line.size() > kMaxLinkBytes)
        return false;
    return handOver(line, socketPath, timeoutMs) == HandOver::confirmed;
}

LocalDeepLinkSource::Role LocalDeepLinkSource::claim(const QStringList& args)
{
    claimed_ = true;
    initialLink_ = launchLinkFromArguments(args);
    // Without a usable link the running instance still hears of the launch:
    // an empty line brings it to the front.
    const QByteArray line = initialLink_ ? initialLink_->toString(QUrl::FullyEncoded).toUtf8() : QByteArray();
    for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
        switch (handOver(line, socketPath_, kAckTimeoutMs)) {
        case HandOver::confirmed:
            debugPrint(QStringLiteral("[AppLink] launch handed to the running instance"));
            return Role::Forwarded;
        case HandOver::unconfirmed:
            // It answered, so it runs: never a second instance, even when it
            // refused what this launch had.
            debugPrint(QStringLiteral("[AppLink] the running instance did not confirm this launch"));
            return Role::Forwarded;
        case HandOver::nobody: break;
        }
        if (lockProfile()) {
            listen();
            return Role::Primary;
        }
        QThread::msleep(kClaimRetryMs);
    }
    debugPrint(QStringLiteral("[AppLink] another instance holds this profile but does not answer"));
    return Role::Unanswered;
}

bool LocalDeepLinkSource::lockProfile()
{
    if (lockFd_ >= 0)
        return true;
    const QByteArray path = QFile::encodeName(lockPath_);
    // Close-on-exec: a program this instance starts must not keep the lock
    // after it ends.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        debugPrint(QStringLiteral("[AppLink] cannot open the instance lock: ") +
                   QString::fromLocal8Bit(std::strerror(errno)));
        return true;  // nothing to coordinate with: run rather than refuse to start
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    lockFd_ = fd;
    return true;
}

bool LocalDeepLinkSource::listen()
{
    if (server_ && server_->isListening())
        return true;
    // This process holds the profile lock and nobody answered on the socket:
    // a file there is what a killed instance left behind. (No socket options:
    // listening under a temporary name and renaming it over the path would
    // hide a live instance; the runtime folder is the user's alone.)
    QLocalServer::removeServer(socketPath_);
    auto* server = new QLocalServer(this);
    connect(server, &QLocalServer::newConnection, this, &LocalDeepLinkSource::onNewConnection);
    if (!server->listen(socketPath_)) {
        debugPrint(QStringLiteral("[AppLink] link listener failed: ") + server->errorString());
        delete server;
        return false;
    }
    server_ = server;
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &LocalDeepLinkSource::stopListening, Qt::UniqueConnection);
    return true;
}

void LocalDeepLinkSource::stopListening()
{
    // Closing removes the socket file, so that no later launch talks to a
    // process that is on its way out. The profile lock stays until exit.
    if (server_) {
        server_->close();
        delete server_.data();
    }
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
    if (newline == 0) {
        // A launch without a link: only come to the front.
        socket->write(kAck);
        socket->flush();
        raiseWindows();
        socket->disconnectFromServer();
        return;
    }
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

void LocalDeepLinkSource::raiseWindows()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->isVisible()) {
                window->raise();
                window->requestActivate();
            }
        }
    }
}

void LocalDeepLinkSource::deliver(const QUrl& link)
{
    // The desktop brings an application to the front when it hands it a
    // link; do the same for links that came through the socket.
    raiseWindows();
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
