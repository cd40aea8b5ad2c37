/*
 * Runs the demo account's second computer as an engine_host child process that offers one webcam
 * on the camera hub. startDemoDesktop checks the program and the account, then leaves a
 * DemoDesktop owned by the server. From there the event loop drives it: the host prints a port and
 * a key, the socket connects to that port, and the key, the sign-in and the camera command go out
 * in that order as JSON lines. Replies are only logged. On shutdown the socket is dropped first,
 * which lets the host end by itself.
 */
#include "tools/devserver/demo_desktop.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpSocket>

#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace demo_desktop {

constexpr const char* kDemoDesktopId = kDemoDesktopDeviceId;
constexpr const char* kDemoDesktopName = "linux - demo-desktop";
constexpr const char* kDemoDesktopWebcamLabel = "Integrated Camera";

class DemoDesktop final : public QObject {
public:
    DemoDesktop(DevServer& dev, QString ownerId) : QObject(&dev), dev_(dev), ownerId_(std::move(ownerId))
    {
        // Only standard error is passed through to the server's own; standard output stays
        // readable here, because the ready line arrives on it.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The server going lets its hosts end together (see ~DemoDesktop).
        connect(&dev, &QObject::destroyed, this, [this] { releaseClient(); });
        connect(&process_, &QProcess::readyReadStandardOutput, this, [this] { readOutput(); });
        connect(&socket_, &QTcpSocket::connected, this, [this] { signIn(); });
        connect(&socket_, &QTcpSocket::readyRead, this, [this] { readReplies(); });
    }
    ~DemoDesktop() override
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        // The host ends when its client goes; one that never had its client
        // (the server ends while it starts) is ended at once.
        releaseClient();
        // The server's destroyed signal may already have dropped the socket, so this relies on
        // what releaseClient recorded, not on the socket's present state. A host that had its
        // client gets up to 3 s to end before it is killed.
        const bool controlled = hadClient_;
        if (!controlled || !process_.waitForFinished(3000))
            process_.kill();
        process_.waitForFinished(2000);
    }

    bool start(const QString& program)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process_.setProcessEnvironment(env);
        // The webcam the demo account's records name for this computer.
        const QString webcam =
            QStringLiteral("demo-webcam-") + ownerId_ + QLatin1Char('=') + QLatin1String(kDemoDesktopWebcamLabel);
        // For an owner id of "u1" the last argument is "demo-webcam-u1=Integrated Camera".
        process_.start(program,
                       {QStringLiteral("--api"), dev_.baseUrl(), QStringLiteral("--ca"), DevServer::caCertificatePath(),
                        QStringLiteral("--webcam"), webcam});
        return process_.waitForStarted(5000);
    }

private:
    void readOutput()
    {
        // Output can arrive in pieces, so it is collected, and the pattern demands the closing
        // newline: a key cut off halfway does not match. Once a connection is under way, later
        // output starts no second one.
        output_ += process_.readAllStandardOutput();
        if (socket_.state() != QAbstractSocket::UnconnectedState)
            return;
        static const QRegularExpression ready(QStringLiteral("engine_host ready (\\d+) ([0-9a-f]+)\\n"));
        const QRegularExpressionMatch m = ready.match(QString::fromUtf8(output_));
        if (!m.hasMatch())
            return;
        key_ = m.captured(2);
        socket_.connectToHost(QHostAddress::LocalHost, quint16(m.captured(1).toUInt()));
    }

    void send(Json message)
    {
        // Ids count up from 1, but replies are not matched to them here.
        message["id"] = nextId_++;
        socket_.write(QByteArray::fromStdString(message.dump()) + '\n');
    }

    void signIn()
    {
        // The key line goes first and carries no id, so it bypasses send().
        socket_.write(QByteArray::fromStdString(Json{{"key", key_.toStdString()}}.dump()) + '\n');
        // The demo account signed in on that computer.
        const IssuedTokens tokens = dev_.store().createSession(ownerId_, QString::fromLatin1(kDemoDesktopId),
                                                               QString::fromLatin1(kDemoDesktopName));
        send(Json{{"cmd", "signIn"},
                  {"userId", ownerId_.toStdString()},
                  {"token", tokens.token.toStdString()},
                  {"refreshToken", tokens.refreshToken.toStdString()},
                  {"expiresInSeconds", dev_.store().accessLifetimeSecs}});
        // Uses the same device id and name as the session created above, so the cameras belong to
        // the computer that signed in.
        send(Json{{"cmd", "hostCameras"}, {"deviceId", kDemoDesktopId}, {"deviceName", kDemoDesktopName}});
    }

    void readReplies()
    {
        buffer_ += socket_.readAll();
        // One read may hold several replies or part of one; an unfinished line stays in the buffer
        // for the next read. A line that is not valid JSON parses to a discarded value, not an
        // exception, and is skipped.
        for (qsizetype end = buffer_.indexOf('\n'); end >= 0; end = buffer_.indexOf('\n')) {
            const Json reply = Json::parse(buffer_.left(end).toStdString(), nullptr, false);
            buffer_.remove(0, end + 1);
            if (!reply.is_object())
                continue;
            if (!reply.value("ok", false)) {
                dev_.log(QStringLiteral("[devserver] demo-desktop: ") +
                         QString::fromStdString(reply.value("error", Json("failed")).dump()));
                continue;
            }
            const Json& result = reply["result"];
            if (result.is_object() && result.contains("cameras"))
                dev_.log(QStringLiteral("[devserver] demo-desktop serves its webcam on the camera hub: ") +
                         QString::fromStdString(result["cameras"].dump()));
        }
    }

    DevServer& dev_;
    QString ownerId_;
    void releaseClient()
    {
        if (released_)
            return;
        // The flag keeps a second call, from the destructor after the destroyed signal, from
        // overwriting hadClient_ with false. The state must be read before abort() closes the
        // socket.
        released_ = true;
        hadClient_ = socket_.state() == QAbstractSocket::ConnectedState;
        socket_.abort();
    }

    bool released_ = false;
    bool hadClient_ = false;
    QProcess process_;
    QByteArray output_;
    QTcpSocket socket_;
    QByteArray buffer_;
    QString key_;
    int nextId_ = 1;
};

}  // namespace demo_desktop

bool startDemoDesktop(DevServer& dev)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/engine_host");
    if (!QFileInfo(program).isExecutable()) {
        dev.log(QStringLiteral("[devserver] demo-desktop off: no engine host at ") + program);
        return false;
    }
    // Needs the demo account to exist already; without it the result is false, with no log line.
    const QString owner = dev.store().demoUserId;
    if (owner.isEmpty())
        return false;
    auto* desktop = new demo_desktop::DemoDesktop(dev, owner);
    if (!desktop->start(program)) {
        dev.log(QStringLiteral("[devserver] demo-desktop off: the engine host did not start"));
        delete desktop;
        return false;
    }
    // True means the process started; connecting, signing in and offering the webcam follow later
    // in the event loop.
    return true;
}

}  // namespace casoru::devserver
