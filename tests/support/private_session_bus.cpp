/*
 * Runs a dbus-daemon inside a temporary folder and leads clients to it: connect() for code in this
 * process, environment() for children. Both use the address that start() reads from the daemon's
 * standard output, so start() has to succeed before either is called. The destructor closes the
 * connections made here first, then ends the daemon.
 */
#include "tests/support/private_session_bus.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QUuid>

namespace casoru::testing {

PrivateSessionBus::~PrivateSessionBus()
{
    // Qt keeps named connections in a process-wide table, where they would outlive this object if
    // they were not dropped by name.
    for (const QString& name : names_)
        QDBusConnection::disconnectFromBus(name);
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(2000)) {
            daemon_.kill();
            daemon_.waitForFinished(2000);
        }
    }
}

QDBusConnection PrivateSessionBus::connect(const QString& name)
{
    // Qt answers a name it already knows with the existing connection; the random suffix gives two
    // calls with "client" two separate ones.
    const QString unique = name + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    names_ << unique;
    return QDBusConnection::connectToBus(address_, unique);
}

QProcessEnvironment PrivateSessionBus::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir(dir_.path()).filePath(QStringLiteral("run")));
    return env;
}

bool PrivateSessionBus::start()
{
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder for the bus");
        return false;
    }
    const QDir root(dir_.path());
    root.mkpath(QStringLiteral("run"));
    QFile::setPermissions(root.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString config = root.filePath(QStringLiteral("bus.conf"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) {
        error_ = QStringLiteral("cannot write the bus configuration");
        return false;
    }
    // No service folder is named, which is what keeps activation off. With unix:dir= the daemon
    // picks the socket's file name itself, so the address is known only from its output.
    f.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:dir=" +
            dir_.path().toUtf8() +
            "</listen><auth>EXTERNAL</auth>"
            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    f.close();
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    // --nofork keeps the daemon a direct child, so terminate() reaches it.
    daemon_.setArguments({"--config-file=" + config, "--nofork", "--nopidfile", "--print-address=1"});
    daemon_.start();
    if (!daemon_.waitForStarted(5000)) {
        error_ = QStringLiteral("dbus-daemon did not start: ") + daemon_.errorString();
        return false;
    }
    QDeadlineTimer deadline(5000);
    while (!daemon_.canReadLine() && !deadline.hasExpired())
        daemon_.waitForReadyRead(100);
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (address_.isEmpty()) {
        error_ = QStringLiteral("dbus-daemon printed no address: ") + QString::fromUtf8(daemon_.readAllStandardError());
        return false;
    }
    return true;
}

}  // namespace casoru::testing
