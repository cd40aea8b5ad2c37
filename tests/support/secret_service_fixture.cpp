#include "tests/support/secret_service_fixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

namespace casoru::testing {

PrivateSecretService::PrivateSecretService() : dir_(std::make_unique<QTemporaryDir>()) {}

PrivateSecretService::~PrivateSecretService()
{
    // The keyring goes before its bus.
    if (keyring_.state() != QProcess::NotRunning) {
        keyring_.terminate();
        if (!keyring_.waitForFinished(2000)) {
            keyring_.kill();
            keyring_.waitForFinished(2000);
        }
    }
}

QProcessEnvironment PrivateSecretService::environment() const
{
    return bus_.environment();
}

bool PrivateSecretService::start()
{
    const QString root = dir_->path();
    QDir(root).mkpath(QStringLiteral("data"));
    // The bus has no service activation: a look-up that comes too early must
    // not start a second keyring daemon with the real user's home.
    if (!bus_.start()) {
        error_ = bus_.error();
        return false;
    }

    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("HOME"), root);
    env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(root).filePath(QStringLiteral("data")));
    const QProcessEnvironment busEnv = bus_.environment();
    for (const char* name : {"XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"})
        env.insert(QLatin1String(name), busEnv.value(QLatin1String(name)));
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
