#pragma once
// A real Secret Service for tests: a private D-Bus session bus with
// gnome-keyring-daemon on it, its login keyring unlocked with a test
// password, all under a temporary folder (the user's own keyring is never
// touched). libsecret binds to a bus once per process, so the code under test
// runs in a child process that gets environment():
//
//   PrivateSecretService keyring;
//   ASSERT_TRUE(keyring.start()) << keyring.error();
//   ChildResult r = runSelf("MySuite_Child.Write", keyring.environment());
//   EXPECT_EQ(r.exitCode, 0) << r.output;
//
// A session without a login keyring (the daemon holds only its session
// collection, and its default alias names no keyring) is
// PrivateSecretService({.loginKeyring = false}); with .promptPassword set, a
// scripted prompter (tests/helpers/keyring_prompter.cpp) answers the
// daemon's password prompts, so a keyring can be made through them; without
// it every prompt fails, as on a desktop without a prompter.
//
// The daemons are stopped (by their process ids) when the fixture goes.

#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "tests/support/private_session_bus.h"

namespace casoru::testing {

class PrivateSecretService {
public:
    struct Options {
        bool loginKeyring = true;
        QString promptPassword;
    };
    explicit PrivateSecretService(Options options);
    PrivateSecretService();
    ~PrivateSecretService();

    bool start();
    QString error() const { return error_; }
    QString busAddress() const { return bus_.address(); }
    // The environment for child processes: the private bus and runtime folder.
    QProcessEnvironment environment() const;

    // The keyring daemon started again with its login keyring locked, as at
    // a start without the desktop's unlock, and its unlock prompts answered
    // by a prompter of the test's (tests/support/keyring_prompter.py).
    bool restartLocked();
    // The next prompt is answered with password after staying open delayMs.
    void answerNextPrompt(const QString& password, int delayMs);
    // What the prompter said so far, one line each ("opened", "closed"...).
    QStringList prompterLines();
    static QString password() { return QStringLiteral("casoru-test-password"); }

    // secret-tool against the private keyring (for items of other programs).
    bool store(const QMap<QString, QString>& attributes, const QString& secret, const QString& label = "other");
    QString lookup(const QMap<QString, QString>& attributes);

private:
    QStringList attributeArgs(const QMap<QString, QString>& attributes) const;
    bool startDaemon(bool unlocked, const QString& prompter);
    bool startPasswordPrompter(QString* busName);
    bool answersOnBus();
    void stopDaemon();
    Options options_;
    std::unique_ptr<QTemporaryDir> dir_;
    PrivateSessionBus bus_;
    QProcess keyring_;
    QProcess prompter_;  // answers unlock prompts (restartLocked)
    QByteArray prompterOut_;
    QProcess passwordPrompter_;  // answers with Options::promptPassword
    QString error_;
    QString lastToolError_;
};

}  // namespace casoru::testing
