/*
 * Runs a pulseaudio daemon of its own in a temporary folder, with a null sink and a sine source,
 * and makes that source the default. The steps of start build on each other: the folder holds the
 * socket, the socket shows that the daemon is up, and pactl connects through it. Clients use
 * address() once start has returned true; the destructor ends the daemon.
 */
#include "tests/support/private_pulse_audio.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include "tests/support/async_test.h"

namespace casoru::testing {

PrivatePulseAudio::~PrivatePulseAudio()
{
    // Done in the destructor body, so the daemon is gone before the members, its temporary folder
    // among them, are destroyed.
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        if (!server_.waitForFinished(10000)) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }
}

QString PrivatePulseAudio::socketPath() const
{
    return dir_.filePath(QStringLiteral("runtime/pulse.sock"));
}

QString PrivatePulseAudio::address() const
{
    return QStringLiteral("unix:") + socketPath();
}

QString PrivatePulseAudio::log() const
{
    // Reading drains the process buffer, hence the cast; daemon output returned by one call is not
    // repeated by the next.
    return log_ + QString::fromUtf8(const_cast<QProcess&>(server_).readAllStandardError());
}

bool PrivatePulseAudio::start(double sineHz)
{
    if (!dir_.isValid() || !QDir(dir_.path()).mkpath(QStringLiteral("runtime"))) {
        log_ = QStringLiteral("no temporary folder");
        return false;
    }
    // The XDG specification requires a runtime directory that only its owner can access.
    QFile::setPermissions(dir_.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("HOME"), dir_.path());
    // An inherited server address or session bus would tie the daemon and pactl to the desktop
    // session of whoever runs the test.
    env.remove(QStringLiteral("PULSE_SERVER"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    server_.setProcessEnvironment(env);
    server_.setWorkingDirectory(dir_.path());
    // No system configuration, no network module: only the unix socket.
    server_.start(QStringLiteral("pulseaudio"),
                  {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                   QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
                   QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socketPath()),
                   QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=%1").arg(kSinkName),
                   QStringLiteral("-L"),
                   QStringLiteral("module-sine-source source_name=%1 frequency=%2").arg(kSourceName).arg(sineHz),
                   QStringLiteral("-L"), QStringLiteral("module-always-sink")});
    if (!server_.waitForStarted(10000)) {
        log_ = QStringLiteral("pulseaudio did not start: ") + server_.errorString();
        return false;
    }
    // The wait also ends when the daemon exits, so its state is tested again to tell that from a
    // ready socket. log_ is left alone here; log() shows the daemon's own messages.
    if (!waitUntil([&] { return QFile::exists(socketPath()) || server_.state() == QProcess::NotRunning; }, 30000) ||
        server_.state() == QProcess::NotRunning)
        return false;
    const QString address = QStringLiteral("unix:") + socketPath();
    // The sine source is the microphone Qt opens by default.
    QProcess pactl;
    // Only the client gets PULSE_SERVER, so that pactl talks to this daemon.
    QProcessEnvironment clientEnv = env;
    clientEnv.insert(QStringLiteral("PULSE_SERVER"), address);
    pactl.setProcessEnvironment(clientEnv);
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QString::fromLatin1(kSourceName)});
    // On failure the daemon keeps running until the destructor ends it.
    if (!pactl.waitForFinished(30000) || pactl.exitCode() != 0) {
        log_ = QStringLiteral("pactl: ") + QString::fromUtf8(pactl.readAllStandardError());
        return false;
    }
    return true;
}

}  // namespace casoru::testing
