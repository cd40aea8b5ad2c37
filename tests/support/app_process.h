#pragma once
// The real program, launched as a user launches it, in a profile of its own:
// offscreen, no session bus, and a configuration whose every backend address
// is a closed port on loopback.
//
//   AppProcess first(dir.path());
//   first.start();                                   // no link
//   ASSERT_TRUE(linkServed(first.socketPath(), "casoru://open?path=%2Fdashboard"));
//   AppProcess second(dir.path());
//   second.start({"casoru://call/u1"});
//   ASSERT_TRUE(second.waitForExit(10000));
//
// start(args, configFile, isolated): isolated runs the program in a network
// namespace of its own, so that even built-in addresses cannot be reached
// (only where the system allows it: networkIsolationAvailable()).

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace casoru::testing {

class AppProcess {
public:
    explicit AppProcess(QString root);
    ~AppProcess();
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    // A variable the program gets beside its own (PULSE_SERVER for a sound
    // server, say); set before start().
    void setEnvironmentValue(const QString& name, const QString& value) { extra_.insert(name, value); }
    // configFile empty: a written configuration of loopback-only addresses.
    void start(const QStringList& args = {}, const QString& configFile = {}, bool isolated = false);
    bool isRunning() const { return process_.state() != QProcess::NotRunning; }
    // Spins the event loop until the program ended; answers whether it did.
    bool waitForExit(int timeoutMs);
    // Exit code of a normal exit, -1 for a crash or while running.
    int exitCode() const;
    // Ends it with SIGKILL, as a crash would, and waits for it.
    void killHard();
    // Everything it wrote to standard output and error so far.
    QString output();
    qint64 pid() const { return process_.processId(); }
    QString socketPath() const;

private:
    QString root_;
    QProcessEnvironment extra_;
    QProcess process_;
    QByteArray output_;
};

// Sends one link to the instance listening on socketPath and answers whether
// it confirmed it within timeoutMs.
bool linkServed(const QString& socketPath, const QString& link, int timeoutMs = 1000);

bool networkIsolationAvailable();

}  // namespace casoru::testing
