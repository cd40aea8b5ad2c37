/*
 * Finds a Python 3 interpreter, keeps its path in shared state, and launches scripts under it with
 * a built environment. startProcess asks getPythonPath for the interpreter, checks the script,
 * asks getUserPythonBase for the package folder and passes both to childEnvironment, whose
 * PYTHONPATH comes from modulePath. The bootstrap text then reads that PYTHONPATH inside the
 * child, because -I makes Python itself ignore it. The search runs until it first succeeds; later
 * calls reuse the answer until the test setters clear it.
 */
#include "app/services/faces/python_executor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <qcoro/qcoroprocess.h>

#include <chrono>
#include <optional>
#include <utility>

#include "app/platform/child_lifetime.h"

namespace casoru {
namespace {

// Isolated mode (-I) keeps the environment, the user's site folder and the
// script's own folder away from the module path, so nothing beside a script
// can stand in for a standard module (an "argparse.pyc" next to it would
// otherwise be imported in place of the real one). The module path that the
// script is owed, PYTHONPATH and the script's folder, is then added behind
// the standard library and the installed packages, where it can only add
// modules, and the script runs as __main__ with its own argv.
constexpr const char* kPythonExecutorBootstrap =
    "import os, runpy, sys\n"
    "script = sys.argv[1]\n"
    "sys.argv = sys.argv[1:]\n"
    "sys.path.extend(p for p in os.environ.get('PYTHONPATH', '').split(os.pathsep) if p)\n"
    "sys.path.append(os.path.dirname(os.path.abspath(script)))\n"
    "runpy.run_path(script, run_name='__main__')\n";

// An unset optional means "not looked up yet"; an empty override means "use the normal place".
struct PythonExecutorState {
    std::optional<QString> pythonPath;
    std::optional<QString> userBase;
    QString programDirOverride;
    QString systemInterpreterOverride;
};

PythonExecutorState& pythonExecutorState()
{
    static PythonExecutorState state;
    return state;
}

// The file checks follow symbolic links, so a python3 link to a real executable passes and a
// dangling one does not.
bool pythonExecutorIsInterpreter(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile() && info.isExecutable();
}

QString pythonExecutorProgramDir()
{
    const PythonExecutorState& s = pythonExecutorState();
    if (!s.programDirOverride.isEmpty())
        return s.programDirOverride;
    return QCoreApplication::applicationDirPath();
}

QString pythonExecutorSystemInterpreter()
{
    const PythonExecutorState& s = pythonExecutorState();
    return s.systemInterpreterOverride.isEmpty() ? QStringLiteral("/usr/bin/python3") : s.systemInterpreterOverride;
}

// Walks the candidates and returns the first usable one. A CASORU_PYTHON_PATH that names a missing
// or non-executable file is no error: the search moves on.
std::optional<QString> pythonExecutorResolve()
{
    const QString fromEnv = qEnvironmentVariable("CASORU_PYTHON_PATH").trimmed();
    // Made absolute because the result is kept for the run, and a relative path would change its
    // meaning with the working directory.
    if (!fromEnv.isEmpty() && pythonExecutorIsInterpreter(fromEnv))
        return QFileInfo(fromEnv).absoluteFilePath();
    const QString programDir = pythonExecutorProgramDir();
    if (!programDir.isEmpty()) {
        const QString shipped = QDir(programDir).filePath(QStringLiteral("python/bin/python3"));
        if (pythonExecutorIsInterpreter(shipped))
            return shipped;
    }
    const QString system = pythonExecutorSystemInterpreter();
    if (pythonExecutorIsInterpreter(system))
        return system;
    return std::nullopt;
}

}  // namespace

PythonNotFoundError::PythonNotFoundError() : std::runtime_error(PythonExecutor::notFoundMessage().toStdString()) {}

QString PythonExecutor::notFoundMessage()
{
    return QStringLiteral(
        "Python runtime not found.\n"
        "Install the distribution's python3 and python3-opencv packages, or ship an interpreter in the "
        "application's python/bin folder.\n"
        "For development, set CASORU_PYTHON_PATH to a python3 interpreter.");
}

// A failed search is not kept, so an interpreter installed while the application runs is found by
// the next call. A found path is returned later without checking the file again.
QCoro::Task<QString> PythonExecutor::getPythonPath()
{
    PythonExecutorState& s = pythonExecutorState();
    if (s.pythonPath)
        co_return QString(*s.pythonPath);
    const std::optional<QString> found = pythonExecutorResolve();
    if (!found)
        throw PythonNotFoundError();
    s.pythonPath = *found;
    co_return QString(*found);
}

// Turns every failure into false, a missing interpreter included. The two waits allow ten seconds
// each, so a hanging interpreter holds the answer back but not forever.
QCoro::Task<bool> PythonExecutor::isPythonAvailable()
{
    try {
        const QString python = co_await getPythonPath();
        QProcess process;
        process.setProgram(python);
        process.setArguments({QStringLiteral("--version")});
        // With an empty user base the probe neither creates the package folder nor puts it on the
        // module path.
        process.setProcessEnvironment(childEnvironment(python, {}, {}));
        process.start();
        const bool started = co_await qCoro(process).waitForStarted(std::chrono::seconds(10));
        if (!started)
            co_return false;
        const bool finished = co_await qCoro(process).waitForFinished(std::chrono::seconds(10));
        if (!finished) {
            process.kill();
            // Gives the killed child up to a second to be reaped, so the local QProcess is not
            // destroyed while it still runs.
            process.waitForFinished(1000);
            co_return false;
        }
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        co_return process.exitStatus() == QProcess::NormalExit&& process.exitCode() == 0;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<QString> PythonExecutor::getUserPythonBase()
{
    PythonExecutorState& s = pythonExecutorState();
    if (s.userBase)
        co_return QString(*s.userBase);
    // The platform's home, never an empty HOME (which would put a folder at
    // the file system's root on the module path).
    const QString base = QDir(QDir::homePath()).filePath(QStringLiteral(".casoru/python_packages"));
    // The result is not checked and the path is kept either way, so the folder is attempted once,
    // not at each start.
    QDir().mkpath(base);
    s.userBase = base;
    co_return QString(base);
}

// The interpreter's own packages come before the user's, so they win when both hold a module. The
// user folder is listed even while it does not exist.
QString PythonExecutor::modulePath(const QString& pythonPath, const QString& userBase)
{
    QStringList parts;
    if (!pythonPath.isEmpty()) {
        // A shipped interpreter's own packages: <prefix>/lib/python3.11/site-packages.
        const QDir bin = QFileInfo(pythonPath).absoluteDir();
        // For /opt/app/python/bin/python3 this gives /opt/app/python/lib/python3.11/site-packages.
        const QString site = QDir::cleanPath(bin.filePath(QStringLiteral("../lib/python3.11/site-packages")));
        if (QFileInfo(site).isDir())
            parts << site;
    }
    if (!userBase.isEmpty())
        parts << QDir(userBase).filePath(QStringLiteral("lib/python3.11/site-packages"));
    parts.removeAll(QString());
    return parts.join(QLatin1Char(':'));
}

// Builds the environment from nothing and copies chosen variables, so a new variable a script
// needs must be added here or passed by the caller.
QProcessEnvironment PythonExecutor::childEnvironment(const QString& pythonPath, const QString& userBase,
                                                     const QHash<QString, QString>& environment)
{
    const QProcessEnvironment parent = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"),
               parent.value(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin")));
    env.insert(QStringLiteral("HOME"), QDir::homePath());
    env.insert(QStringLiteral("LANG"), parent.value(QStringLiteral("LANG"), QStringLiteral("C.UTF-8")));
    env.insert(QStringLiteral("PYTHONPATH"), modulePath(pythonPath, userBase));
    // Inserted last, so a caller's entry replaces a default of the same name, PYTHONPATH included.
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

// Returns once the interpreter is running, with ownership of the process going to the caller. A
// missing interpreter is reported before a missing script.
QCoro::Task<std::unique_ptr<QProcess>> PythonExecutor::startProcess(QString scriptPath, QStringList args,
                                                                    QHash<QString, QString> environment)
{
    const QString python = co_await getPythonPath();
    // Checked here because the interpreter would start well enough without the script, and the
    // failure would show only in the child's output.
    if (!QFileInfo(scriptPath).isFile())
        throw std::runtime_error(("Python script not found: " + scriptPath).toStdString());
    const QString userBase = co_await getUserPythonBase();

    auto process = std::make_unique<QProcess>();
    process->setProgram(python);
    // Python hands over what follows the -c text as arguments: script /a/b.py with {"x"} arrives
    // as ['-c', '/a/b.py', 'x'], and the bootstrap drops the first entry so the script sees itself
    // as argv[0].
    process->setArguments(QStringList{QStringLiteral("-I"), QStringLiteral("-c"),
                                      QString::fromLatin1(kPythonExecutorBootstrap), scriptPath} +
                          args);
    process->setProcessEnvironment(childEnvironment(python, userBase, environment));
    // Keeps error text such as a traceback out of the standard output the caller reads.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // The recogniser and the runner live as long as the application, never longer.
    endWithThisProcess(*process);
    process->start();
    // Covers the launch only; an error inside the script shows later, in its error stream and exit
    // code.
    const bool started = co_await qCoro(*process).waitForStarted(std::chrono::seconds(30));
    if (!started) {
        const QString why = process->errorString();
        throw std::runtime_error(("Python could not be started: " + why).toStdString());
    }
    co_return std::move(process);
}

// CASORU_PYTHON_PATH still comes before both places, so a test that relies on them must leave it
// unset.
void PythonExecutor::setSearchPlacesForTests(const QString& programDir, const QString& systemInterpreter)
{
    PythonExecutorState& s = pythonExecutorState();
    s.programDirOverride = programDir;
    s.systemInterpreterOverride = systemInterpreter;
    // Without this an interpreter found earlier would hide the new places.
    s.pythonPath.reset();
    s.userBase.reset();
}

void PythonExecutor::resetForTests()
{
    setSearchPlacesForTests({}, {});
}

}  // namespace casoru
