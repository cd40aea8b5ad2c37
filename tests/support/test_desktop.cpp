/*
 * Brings up an X server, then openbox on it, then a test client, and takes them down in the
 * opposite order. Each step of start() needs the one before, and a failing one goes through
 * fail(), which undoes what already ran. $DISPLAY is changed for the whole process in between, and
 * stop() restores it from the saved copy.
 */
#include "test_desktop.h"

#include <csignal>
#include <sys/prctl.h>

#include <QProcessEnvironment>
#include <QStandardPaths>

namespace casoru::testing {

TestDesktop::~TestDesktop()
{
    stop();
}

bool TestDesktop::start(const XvfbServer::Options& options)
{
    // A second start() begins from nothing; this also restores $DISPLAY first, so that the value
    // saved below is the outer one and not this desktop's own.
    stop();
    error_.clear();
    if (!xvfb_.start(options))
        return fail(xvfb_.error());
    // qgetenv() answers an empty array for an unset variable as well as for an empty one, so the
    // flag remembers which it was.
    hadDisplay_ = qEnvironmentVariableIsSet("DISPLAY");
    savedDisplay_ = qgetenv("DISPLAY");
    qputenv("DISPLAY", xvfb_.display().toUtf8());
    // From here on a failure has to put $DISPLAY back, which stop() does only when this is set.
    displayExported_ = true;

    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty())
        return fail(QStringLiteral("openbox is not installed (./scripts/deps installs it)"));
    windowManager_ = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), xvfb_.display());
    windowManager_->setProcessEnvironment(env);
    windowManager_->setProgram(openbox);
    windowManager_->setArguments({QStringLiteral("--sm-disable")});
    // Like the server, the window manager must not outlive a test process
    // that crashes.
    windowManager_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    windowManager_->start();
    if (!windowManager_->waitForStarted(5000))
        return fail(QStringLiteral("openbox did not start: %1").arg(windowManager_->errorString()));

    client_ = std::make_unique<X11TestClient>(xvfb_.display());
    // The message is put together before fail() runs, because stop() destroys the client it is
    // read from.
    if (!client_->ok())
        return fail(QStringLiteral("cannot connect to %1: %2").arg(xvfb_.display(), client_->error()));
    // A started process is not yet a working window manager, so this waits until it has taken the
    // display.
    if (!client_->waitForWindowManager()) {
        QString why = QStringLiteral("openbox did not take the display %1").arg(xvfb_.display());
        // A window manager that gave up says why on its error output.
        if (windowManager_->waitForFinished(200))
            why += QStringLiteral(": it exited with %1: %2")
                       .arg(windowManager_->exitCode())
                       .arg(QString::fromLocal8Bit(windowManager_->readAllStandardError()).trimmed());
        return fail(why);
    }
    return true;
}

unsigned long TestDesktop::addWindow(const QString& title, const QRect& rect, unsigned rgb)
{
    if (!client_) {
        error_ = QStringLiteral("the desktop is not running");
        return 0;
    }
    const unsigned long window = client_->createColourWindow(rect, rgb, title);
    if (window == 0) {
        error_ = QStringLiteral("could not create the window \"%1\"").arg(title);
        return 0;
    }
    // Returning earlier would let a test act on a window that openbox has not yet framed.
    if (!client_->waitUntilManaged(window)) {
        error_ = QStringLiteral("openbox did not take on the window \"%1\"").arg(title);
        return 0;
    }
    return window;
}

bool TestDesktop::fail(const QString& why)
{
    // stop() leaves error_ alone, so the reason outlasts the teardown until the next start()
    // clears it.
    stop();
    error_ = why;
    return false;
}

void TestDesktop::stop()
{
    // The client goes first: its windows are gone before the window manager
    // that framed them, and nothing holds a connection to a dead server.
    client_.reset();
    if (windowManager_) {
        if (windowManager_->state() != QProcess::NotRunning) {
            windowManager_->kill();
            windowManager_->waitForFinished(3000);
        }
        windowManager_.reset();
    }
    xvfb_.stop();
    // With ":0" saved, ":0" comes back; with nothing set before, the variable is removed. Clearing
    // the flag keeps a repeated stop() from overwriting a value set since.
    if (displayExported_) {
        if (hadDisplay_)
            qputenv("DISPLAY", savedDisplay_);
        else
            qunsetenv("DISPLAY");
        displayExported_ = false;
    }
}

}  // namespace casoru::testing
