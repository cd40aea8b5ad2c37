/*
 * Runs the app's program as a child process with its own root folder, offscreen and without a
 * session bus, and gathers its output. A caller starts it, may hand it links through linkServed()
 * on its local socket, then waits for its exit or kills it and reads the result. Unless a config
 * file is given, its servers are set to loopback addresses.
 */
#include "tests/support/app_process.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcessEnvironment>

#include "tests/support/async_test.h"
#include "tests/support/test_paths.h"

namespace casoru::testing {

namespace {

// Written once per root and reused by later starts. Production and staging get the same bases, so
// either choice stays on 127.0.0.1.
QString loopbackConfig(const QString& root)
{
    const QString path = QDir(root).filePath(QStringLiteral("loopback-config.json"));
    if (!QFile::exists(path)) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) {
            const QByteArray bases = R"({"apiBaseUrl": "https://127.0.0.1:9", "webBaseUrl": "https://127.0.0.1:9",
                                         "mqttUrl": "wss://127.0.0.1:9/mqtt"})";
            f.write("{\"production\": " + bases + ", \"staging\": " + bases + "}");
        }
    }
    return path;
}

}  // namespace

AppProcess::AppProcess(QString root) : root_(std::move(root))
{
    process_.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process_, &QProcess::readyRead, [this] { output_ += process_.readAll(); });
}

AppProcess::~AppProcess()
{
    if (isRunning())
        killHard();
}

void AppProcess::start(const QStringList& args, const QString& configFile, bool isolated)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root_);
    env.insert(QStringLiteral("CASORU_TEST_APP_ROOT"), root_);
    env.insert(QStringLiteral("CASORU_CONFIG_FILE"), configFile.isEmpty() ? loopbackConfig(root_) : configFile);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    // Inserted last, so that a value in extra_ wins over the same name set above.
    env.insert(extra_);
    process_.setProcessEnvironment(env);
    const QString program = casoru::testing::binPath("/casoru");
    // unshare -rn gives the app a user and a network namespace of its own, cut off from the host's
    // network; networkIsolationAvailable() tells whether the system permits this.
    if (isolated)
        process_.start(QStringLiteral("unshare"), QStringList{QStringLiteral("-rn"), program} + args);
    else
        process_.start(program, args);
    process_.waitForStarted(5000);
}

bool AppProcess::waitForExit(int timeoutMs)
{
    return waitUntil([this] { return !isRunning(); }, timeoutMs);
}

// Gives -1 while the app runs and after a crash or killHard(), so only a normal exit yields its
// own code.
int AppProcess::exitCode() const
{
    if (isRunning() || process_.exitStatus() != QProcess::NormalExit)
        return -1;
    return process_.exitCode();
}

void AppProcess::killHard()
{
    process_.kill();
    process_.waitForFinished(5000);
}

QString AppProcess::output()
{
    // Picks up bytes for which readyRead has not been delivered yet.
    output_ += process_.readAll();
    return QString::fromUtf8(output_);
}

QString AppProcess::socketPath() const
{
    return QDir(root_).filePath(QStringLiteral("casoru-links"));
}

// The timeout applies to each wait separately, not to the call as a whole.
bool linkServed(const QString& socketPath, const QString& link, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(link.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray answer;
    // Ends at a line break, or when no more data comes in time; a partial answer then fails the
    // comparison.
    while (!answer.contains('\n') && socket.waitForReadyRead(timeoutMs))
        answer += socket.readAll();
    return answer == "ok\n";
}

bool networkIsolationAvailable()
{
    // Probed once per process and remembered. If unshare is missing or refused, the result is
    // false.
    static const bool available = [] {
        QProcess probe;
        probe.start(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral("true")});
        return probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }();
    return available;
}

}  // namespace casoru::testing
