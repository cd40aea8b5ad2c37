/*
 * Runs Xvfb as a child process and lends its display to a test. Starting ends an earlier server,
 * launches the program and reads its standard output until a whole line with the display number
 * has come; the display name is set only then. Stopping clears that name but keeps the error text,
 * so a failed start can clean up and still say why. The test base points DISPLAY at the server
 * once it runs and puts the old value back before stopping it.
 */
#include "xvfb_server.h"

#include <csignal>
#include <sys/prctl.h>

#include <QDeadlineTimer>
#include <QStandardPaths>

namespace casoru::testing {

XvfbServer::~XvfbServer()
{
    stop();
}

bool XvfbServer::start(const Options& options)
{
    stop();
    options_ = options;
    error_.clear();
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        error_ = QStringLiteral("Xvfb is not installed (./scripts/deps installs it)");
        return false;
    }
    process_ = std::make_unique<QProcess>();
    process_->setProgram(program);
    // -displayfd 1: Xvfb picks a free display number and writes it to its
    // standard output once it accepts connections.
    process_->setArguments(
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
         QStringLiteral("%1x%2x%3").arg(options.width).arg(options.height).arg(options.depth), QStringLiteral("-dpi"),
         QString::number(options.dpi), QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    // The server must not outlive a test process that crashes.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_->start();
    if (!process_->waitForStarted(3000)) {
        error_ = QStringLiteral("Xvfb did not start: %1").arg(process_->errorString());
        process_.reset();
        return false;
    }
    QByteArray out;
    QDeadlineTimer deadline(10000);
    // The number may arrive in pieces, so output is gathered up to a newline: "1" followed by
    // "2\n" has to be read as 12.
    while (!out.contains('\n') && !deadline.hasExpired()) {
        if (process_->state() != QProcess::Running)
            break;
        process_->waitForReadyRead(50);
        out += process_->readAllStandardOutput();
    }
    const QByteArray number = out.left(out.indexOf('\n')).trimmed();
    bool ok = false;
    const int n = number.toInt(&ok);
    // Without a newline indexOf gives -1 and left() returns everything read, so a number cut short
    // could still parse; hence the second check for the newline.
    if (!out.contains('\n') || !ok || n < 0) {
        // The server's error output is read before stop(), which destroys the process object.
        error_ = QStringLiteral("Xvfb did not report a display: %1")
                     .arg(QString::fromLocal8Bit(process_->readAllStandardError()).trimmed());
        stop();
        return false;
    }
    display_ = QStringLiteral(":%1").arg(n);
    return true;
}

void XvfbServer::stop()
{
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(2000)) {
            process_->kill();
            process_->waitForFinished(2000);
        }
    }
    process_.reset();
    display_.clear();
}

void XvfbTest::SetUp()
{
    ASSERT_TRUE(xvfb_.start(serverOptions())) << xvfb_.error().toStdString();
    // Kept apart from the value, because qgetenv gives an empty array both for an unset and for an
    // empty variable.
    hadDisplay_ = qEnvironmentVariableIsSet("DISPLAY");
    savedDisplay_ = qgetenv("DISPLAY");
    qputenv("DISPLAY", xvfb_.display().toUtf8());
}

void XvfbTest::TearDown()
{
    if (hadDisplay_)
        qputenv("DISPLAY", savedDisplay_);
    else
        qunsetenv("DISPLAY");
    xvfb_.stop();
}

}  // namespace casoru::testing
