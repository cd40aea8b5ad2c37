/*
 * Runs gnome-keyring-daemon on a private bus with a home folder of its own, and reaches it through
 * the command line tools secret-tool and dbus-send. start() brings up the bus, then a prompter
 * when the options hold a prompt password, then the daemon. restartLocked() replaces the daemon
 * with a locked one over the same data and gives it a scripted prompter, whose output gathers in
 * prompterOut_. The tool calls leave their error text in lastToolError_, which startDaemon() puts
 * into its own message.
 */
#include "tests/support/secret_service_fixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <utility>

#include "tests/support/test_paths.h"

namespace casoru::testing {

PrivateSecretService::PrivateSecretService(Options options)
    : options_(std::move(options)), dir_(std::make_unique<QTemporaryDir>())
{}

PrivateSecretService::PrivateSecretService() : PrivateSecretService(Options{}) {}

PrivateSecretService::~PrivateSecretService()
{
    // The keyring and its prompters go before their bus.
    stopDaemon();
    for (QProcess* p : {&prompter_, &passwordPrompter_}) {
        if (p->state() == QProcess::NotRunning)
            continue;
        // The end of its input is a prompter's chance to finish by itself; one that still runs
        // after 2 s is killed.
        p->closeWriteChannel();
        if (!p->waitForFinished(2000)) {
            p->kill();
            p->waitForFinished(2000);
        }
    }
}

bool PrivateSecretService::startPasswordPrompter(QString* busName)
{
    passwordPrompter_.setProcessEnvironment(bus_.environment());
    passwordPrompter_.start(binPath("/keyring_prompter"), {options_.promptPassword});
    if (!passwordPrompter_.waitForStarted(5000)) {
        error_ = QStringLiteral("the keyring prompter did not start: ") + passwordPrompter_.errorString();
        return false;
    }
    QDeadlineTimer ready(8000);
    // The state check ends the wait at once when the prompter dies, rather than after the full 8
    // s.
    while (!passwordPrompter_.canReadLine() && !ready.hasExpired() && passwordPrompter_.state() == QProcess::Running)
        passwordPrompter_.waitForReadyRead(100);
    if (!passwordPrompter_.canReadLine()) {
        error_ = QStringLiteral("the keyring prompter gave no bus name: ") +
            QString::fromUtf8(passwordPrompter_.readAllStandardError());
        return false;
    }
    *busName = QString::fromUtf8(passwordPrompter_.readLine()).trimmed();
    return !busName->isEmpty();
}

void PrivateSecretService::stopDaemon()
{
    // Returning early lets the destructor and restartLocked() call this whether or not a daemon
    // was ever started.
    if (keyring_.state() == QProcess::NotRunning)
        return;
    keyring_.terminate();
    if (!keyring_.waitForFinished(2000)) {
        keyring_.kill();
        keyring_.waitForFinished(2000);
    }
}

QProcessEnvironment PrivateSecretService::environment() const
{
    return bus_.environment();
}

bool PrivateSecretService::start()
{
    const QString root = dir_->path();
    // XDG_DATA_HOME points here, so the keyring's files outlast a restart of the daemon and vanish
    // with the temporary folder.
    QDir(root).mkpath(QStringLiteral("data"));
    // The bus has no service activation: a look-up that comes too early must
    // not start a second keyring daemon with the real user's home.
    if (!bus_.start()) {
        error_ = bus_.error();
        return false;
    }
    QString prompter;
    if (!options_.promptPassword.isEmpty() && !startPasswordPrompter(&prompter))
        return false;
    // Without a login keyring the daemon holds only its session collection;
    // nothing can be stored before a keyring is made, so it is ready once it
    // answers on the bus, as a locked one is.
    return startDaemon(options_.loginKeyring, prompter);
}

bool PrivateSecretService::restartLocked()
{
    stopDaemon();
    // A prompter from an earlier call is used again. Its name line is still at the front of
    // prompterOut_, which is never cleared, so the parsing below works for it too.
    if (prompter_.state() == QProcess::NotRunning) {
        prompter_.setProcessEnvironment(environment());
        prompter_.setProcessChannelMode(QProcess::MergedChannels);
        prompter_.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-I"), sourcePath("/tests/support/keyring_prompter.py")});
        QDeadlineTimer named(8000);
        while (!named.hasExpired() && !prompterOut_.contains('\n')) {
            prompter_.waitForReadyRead(100);
            prompterOut_ += prompter_.readAll();
        }
    }
    const QByteArray first = prompterOut_.left(prompterOut_.indexOf('\n'));
    // The first line carries the prompter's bus name: "name :1.7" gives ":1.7" after the five
    // characters of "name ".
    if (!first.startsWith("name ")) {
        error_ = QStringLiteral("the keyring prompter did not start: ") + QString::fromUtf8(prompterOut_);
        return false;
    }
    return startDaemon(false, QString::fromUtf8(first.mid(5)).trimmed());
}

void PrivateSecretService::answerNextPrompt(const QString& password, int delayMs)
{
    // One command to a line: the password "pw" with a delay of 200 goes out as "answer pw 200".
    prompter_.write(QStringLiteral("answer %1 %2\n").arg(password).arg(delayMs).toUtf8());
    prompter_.waitForBytesWritten(2000);
    QDeadlineTimer told(5000);
    while (!told.hasExpired() && !prompterOut_.contains("expecting")) {
        prompter_.waitForReadyRead(50);
        prompterOut_ += prompter_.readAll();
    }
}

QStringList PrivateSecretService::prompterLines()
{
    // No event loop reads the pipe meanwhile: take what is waiting in it.
    while (prompter_.state() == QProcess::Running && prompter_.waitForReadyRead(100))
        prompterOut_ += prompter_.readAll();
    // The loop above does not run for a prompter that has ended, so its last output is taken here.
    prompterOut_ += prompter_.readAll();
    // The answer holds all lines since the prompter started, not just those that are new since the
    // last call.
    return QString::fromUtf8(prompterOut_).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool PrivateSecretService::startDaemon(bool unlocked, const QString& prompter)
{
    const QString root = dir_->path();
    // Starts empty instead of from the system environment, so the daemon sees no folder or bus of
    // the real user.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("HOME"), root);
    env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(root).filePath(QStringLiteral("data")));
    const QProcessEnvironment busEnv = bus_.environment();
    // Only these two are copied, because the bus environment also carries everything from the
    // system's.
    for (const char* name : {"XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"})
        env.insert(QLatin1String(name), busEnv.value(QLatin1String(name)));
    if (!prompter.isEmpty())
        env.insert(QStringLiteral("GNOME_KEYRING_TEST_PROMPTER"), prompter);
    keyring_.setProcessEnvironment(env);
    keyring_.setProgram(QStringLiteral("gnome-keyring-daemon"));
    // With --unlock the daemon reads the login keyring's password from its standard input.
    keyring_.setArguments(unlocked ? QStringList{"--foreground", "--unlock", "--components=secrets"}
                                   : QStringList{"--foreground", "--components=secrets"});
    keyring_.setProcessChannelMode(QProcess::MergedChannels);
    keyring_.start();
    if (!keyring_.waitForStarted(5000)) {
        error_ = QStringLiteral("gnome-keyring-daemon did not start: ") + keyring_.errorString();
        return false;
    }
    if (unlocked)
        keyring_.write(password().toUtf8());
    keyring_.waitForBytesWritten(3000);
    // The end of input closes the password, so no newline is written after it; one would count as
    // part of it.
    keyring_.closeWriteChannel();

    // Ready once the service answers a look-up; a locked one, once it owns
    // its name (a look-up would ask to unlock it).
    QDeadlineTimer ready(8000);
    while (!ready.hasExpired()) {
        // The probe is a real write: its entry stays in the keyring, where a test that lists or
        // counts items will meet it.
        if (unlocked ? store({{"casoru-fixture", "ready"}}, QStringLiteral("1"), QStringLiteral("fixture probe"))
                     : answersOnBus())
            return true;
        // A daemon that has exited will not answer any more, so the rest of the 8 s is not waited
        // out.
        if (keyring_.state() == QProcess::NotRunning)
            break;
        QThread::msleep(50);
    }
    error_ = QStringLiteral("gnome-keyring-daemon did not answer: ") + lastToolError_ +
        QString::fromUtf8(keyring_.readAll());
    return false;
}

bool PrivateSecretService::answersOnBus()
{
    QProcess p;
    p.setProcessEnvironment(environment());
    // A ping reads no secrets, so a locked keyring answers it without a prompt. With activation
    // off, it fails until the daemon owns the name.
    p.start(QStringLiteral("dbus-send"),
            {"--session", "--print-reply", "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
             "org.freedesktop.DBus.Peer.Ping"});
    // waitForFinished() is also false when the program cannot be started, so a missing dbus-send
    // counts as no answer.
    const bool ok = p.waitForFinished(5000) && p.exitCode() == 0;
    if (!ok)
        lastToolError_ = QString::fromUtf8(p.readAllStandardError());
    return ok;
}

QStringList PrivateSecretService::attributeArgs(const QMap<QString, QString>& attributes) const
{
    QStringList args;
    // secret-tool takes names and values in turn: {a: 1, b: 2} becomes "a 1 b 2".
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        args << it.key() << it.value();
    return args;
}

bool PrivateSecretService::store(const QMap<QString, QString>& attributes, const QString& secret, const QString& label)
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(QStringLiteral("secret-tool"), QStringList{"store", "--label=" + label} + attributeArgs(attributes));
    // secret-tool reads the secret from its input up to the end, so the channel has to be closed
    // before the wait.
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
    // On a locked keyring the look-up waits for the unlock prompt, and the time its answer takes
    // counts towards these 5 s.
    p.waitForFinished(5000);
    // No match gives an empty string, just as an empty secret would; lastToolError_ is left
    // unchanged.
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace casoru::testing
