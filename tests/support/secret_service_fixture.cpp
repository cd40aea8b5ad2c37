#include "tests/support/secret_service_fixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

namespace casoru::testing {

PrivateSecretService::PrivateSecretService() : dir_(std::make_unique<QTemporaryDir>()) {}

PrivateSecretService::~PrivateSecretService()
{
    for (QProcess* p : {&keyring_, &bus_}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(2000)) {
                p->kill();
                p->waitForFinished(2000);
            }
        }
    }
}

QProcessEnvironment PrivateSecretService::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir(dir_->path()).filePath(QStringLiteral("run")));
    return env;
}

bool PrivateSecretService::start()
{
    const QString root = dir_->path();
    QDir(root).mkpath(QStringLiteral("run"));
    QDir(root).mkpath(QStringLiteral("data"));
    QFile::setPermissions(QDir(root).filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // A bus without service activation: a look-up that comes too early must
    // not start a second keyring daemon with the real user's home.
    const QString config = QDir(root).filePath(QStringLiteral("bus.conf"));
    {
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly)) {
            error_ = QStringLiteral("cannot write the bus configuration");
            return false;
        }
        f.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:dir=" +
                root.toUtf8() +
                "</listen><auth>EXTERNAL</auth>"
                "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    }
    bus_.setProgram(QStringLiteral("dbus-daemon"));
    bus_.setArguments({"--config-file=" + config, "--nofork", "--nopidfile", "--print-address=1"});
    bus_.start();
    if (!bus_.waitForStarted(5000)) {
        error_ = QStringLiteral("dbus-daemon did not start: ") + bus_.errorString();
        return false;
    }
    QDeadlineTimer deadline(5000);
    while (!bus_.canReadLine() && !deadline.hasExpired())
        bus_.waitForReadyRead(100);
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
    if (address_.isEmpty()) {
        error_ = QStringLiteral("dbus-daemon printed no address");
        return false;
    }

    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("HOME"), root);
    env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(root).filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir(root).filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    keyring_.setProcessEnvironment(env);
    keyring_.setProgram(QStringLiteral("gnome-keyring-daemon"));
    keyring_.setArguments({"--foreground", "--unlock", "--components=secrets"});
    keyring_.setProcessChannelMode(QProcess::MergedChannels);
    keyring_.start();
    if (!keyring_.waitForStarted(5000)) {
        error_ = QStringLiteral("gnome-keyring-daemon did not start: ") + keyring_.errorString();
        return false;
    }
    keyring_.write("casoru-test-password");
    keyring_.waitForBytesWritten(3000);
    keyring_.closeWriteChannel();

    // Ready once the service answers a look-up.
    QDeadlineTimer ready(8000);
    while (!ready.hasExpired()) {
        if (store({{"casoru-fixture", "ready"}}, QStringLiteral("1"), QStringLiteral("fixture probe")))
            return true;
        if (keyring_.state() == QProcess::NotRunning)
            break;
        QThread::msleep(50);
    }
    error_ = QStringLiteral("gnome-keyring-daemon did not answer: ") + lastToolError_ +
        QString::fromUtf8(keyring_.readAll());
    return false;
}

QStringList PrivateSecretService::attributeArgs(const QMap<QString, QString>& attributes) const
{
    QStringList args;
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        args << it.key() << it.value();
    return args;
}

bool PrivateSecretService::store(const QMap<QString, QString>& attributes, const QString& secret, const QString& label)
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(QStringLiteral("secret-tool"), QStringList{"store", "--label=" + label} + attributeArgs(attributes));
    p.write(secret.toUtf8());
    p.closeWriteChannel();
    const bool ok = p.waitForFinished(5000) && p.exitCode() == 0;
    if (!ok)
        lastToolError_ = QString::fromUtf8(p.readAllStandardError());
    return ok;
}

QString PrivateSecretService::lookup(const QMap<QString, QString>& attributes)
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(QStringLiteral("secret-tool"), QStringList{"lookup"} + attributeArgs(attributes));
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace casoru::testing
