#pragma once
// Runs an outside program to its end: the program and its arguments go to
// the system as they are (never through a shell, so no argument can become a
// second command), in the working folder and with the environment given.
// A run that outlasts its time limit on the clock is asked to end (SIGTERM),
// killed when it does not within the grace, and reaped; the answer then says
// it timed out. A child never outlives the application, and the root's end
// kills the runs still open, so every awaiting coroutine resumes.
//
//   ToolCommand command{QStringLiteral("/usr/bin/whisper-cli"), {"-m", model, "-f", wav}};
//   command.workingDirectory = folder;
//   command.timeLimitMs = 120000;
//   const ToolResult r = co_await ToolRunner::run(command);   // throws ToolStartError
//   if (r.timedOut) ...; else if (r.exitCode != 0) ... r.standardErrorText() ...

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace casoru {

class ToolKill;

struct ToolCommand {
    QString program;  // a full path, or a name the PATH resolves
    QStringList arguments;
    QString workingDirectory;                        // empty: the application's own
    std::optional<QProcessEnvironment> environment;  // none: the application's own
    qint64 timeLimitMs = 0;                          // 0: no limit
    // What each output stream keeps; the rest is read and dropped, so a
    // chatty program neither blocks nor fills the memory.
    qint64 maxOutputBytes = 4 * 1024 * 1024;
    // Called with each line of either stream as it is read (UTF-8, without
    // its line end), for jobs that relay a program's output while it runs; a
    // last line without an end comes when the program has ended, and a line
    // longer than kMaxLineBytes comes in pieces of that size.
    std::function<void(const QString& line)> onLine;
    // Written to the program's standard input, which is then closed (an
    // empty text closes it at once, for a program that reads its input to
    // the end before it works); none: the input is not written to.
    std::optional<QByteArray> standardInput;
    // Between SIGTERM at the limit and SIGKILL; 0 kills at the limit.
    qint64 killGraceMs = 2000;  // ToolRunner::kKillGraceMs
    // Lets the caller end the run early: kill() stops the program (SIGKILL)
    // and the run answers as for a crash.
    std::shared_ptr<ToolKill> kill;
};

// Ends a run from outside (a cancelled job); a run that starts after kill()
// is killed as soon as it has started.
class ToolKill {
public:
    void kill();
    bool isKilled() const { return killed_; }

private:
    friend class ToolRunner;
    bool killed_ = false;
    std::function<void()> onKill_;
};

struct ToolResult {
    int exitCode = -1;      // -1 when it did not exit on its own
    bool crashed = false;   // ended by a signal (the time limit's included)
    bool timedOut = false;  // stopped at the time limit
    QByteArray standardOutput;
    QByteArray standardError;

    QString standardOutputText() const { return QString::fromUtf8(standardOutput); }
    QString standardErrorText() const { return QString::fromUtf8(standardError); }
};

// The program could not be started (missing, not executable); what() names
// the program and the system's reason.
class ToolStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ToolRunner {
public:
    // Between SIGTERM at the limit and SIGKILL.
    static constexpr qint64 kKillGraceMs = 2000;
    static constexpr qsizetype kMaxLineBytes = 64 * 1024;

    static QCoro::Task<ToolResult> run(ToolCommand command);
};

}  // namespace casoru
