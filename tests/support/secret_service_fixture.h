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

    // secret-tool against the private keyring (for items of other programs).
    bool store(const QMap<QString, QString>& attributes, const QString& secret, const QString& label = "other");
    QString lookup(const QMap<QString, QString>& attributes);

private:
    QStringList attributeArgs(const QMap<QString, QString>& attributes) const;
    bool startPrompter(QString* busName);
    bool serviceAnswers();
    Options options_;
    std::unique_ptr<QTemporaryDir> dir_;
    PrivateSessionBus bus_;
    QProcess prompter_;
    QProcess keyring_;
    QString error_;
    QString lastToolError_;
};

}  // namespace casoru::testing
