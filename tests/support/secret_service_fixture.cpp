#include "tests/support/secret_service_fixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include "tests/support/test_paths.h"

namespace casoru::testing {

PrivateSecretService::PrivateSecretService(Options options)
    : options_(std::move(options)), dir_(std::make_unique<QTemporaryDir>())
{}

PrivateSecretService::PrivateSecretService() : PrivateSecretService(Options{}) {}

PrivateSecretService::~PrivateSecretService()
{
    // The keyring and its prompter go before their bus.
    if (keyring_.state() != QProcess::NotRunning) {
        keyring_.terminate();
        if (!keyring_.waitForFinished(2000)) {
            keyring_.kill();
            keyring_.waitForFinished(2000);
        }
    }
    if (prompter_.state() != QProcess::NotRunning) {
        prompter_.closeWriteChannel();
        if (!prompter_.waitForFinished(2000)) {
            prompter_.kill();
            prompter_.waitForFinished(2000);
        }
    }
}

bool PrivateSecretService::startPrompter(QString* busName)
{
    prompter_.setProcessEnvironment(bus_.environment());
    prompter_.start(binPath("/keyring_prompter"), {options_.promptPassword});
    if (!prompter_.waitForStarted(5000)) {
        error_ = QStringLiteral("the keyring prompter did not start: ") + prompter_.errorString();
        return false;
    }
    QDeadlineTimer ready(8000);
    while (!prompter_.canReadLine() && !ready.hasExpired() && prompter_.state() == QProcess::Running)
        prompter_.waitForReadyRead(100);
    if (!prompter_.canReadLine()) {
        error_ = QStringLiteral("the keyring prompter gave no bus name: ") +
            QString::fromUtf8(prompter_.readAllStandardError());
        return false;
    }
    *busName = QString::fromUtf8(prompter_.readLine()).trimmed();
    return !busName->isEmpty();
}

bool PrivateSecretService::serviceAnswers()
{
    if (options_.loginKeyring)
        return store({{"casoru-fixture", "ready"}}, QStringLiteral("1"), QStringLiteral("fixture probe"));
    // Nothing can be stored before a keyring is made: a look-up is the probe.
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("casoru-fixture"),
                                            QStringLiteral("ready")});
    const bool ok = p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit;
    const QByteArray err = p.readAllStandardError();
    if (!ok || !err.isEmpty())
        lastToolError_ = QString::fromUtf8(err);
    return ok && err.isEmpty();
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
    if (!options_.promptPassword.isEmpty()) {
        QString prompter;
        if (!startPrompter(&prompter))
            return false;
        env.insert(QStringLiteral("GNOME_KEYRING_TEST_PROMPTER"), prompter);
    }
    keyring_.setProcessEnvironment(env);
    keyring_.setProgram(QStringLiteral("gnome-keyring-daemon"));
    QStringList args{"--foreground", "--components=secrets"};
    if (options_.loginKeyring)
        args << QStringLiteral("--unlock");
    keyring_.setArguments(args);
    keyring_.setProcessChannelMode(QProcess::MergedChannels);
    keyring_.start();
    if (!keyring_.waitForStarted(5000)) {
        error_ = QStringLiteral("gnome-keyring-daemon did not start: ") + keyring_.errorString();
        return false;
    }
    if (options_.loginKeyring) {
        keyring_.write("casoru-test-password");
        keyring_.waitForBytesWritten(3000);
    }
    keyring_.closeWriteChannel();

    // Ready once the service answers.
    QDeadlineTimer ready(8000);
    while (!ready.hasExpired()) {
        if (serviceAnswers())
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
