#pragma once
// The Python 3 interpreter that every Python child of the application runs
// under, and the start of a script with a prepared module search path.
//
// The interpreter is, in this order: the file CASORU_PYTHON_PATH names (when
// set, not blank and present), the interpreter shipped in the installation
// folder (<program folder>/python/bin/python3), then the distribution's
// /usr/bin/python3, which sees the distribution's Python packages (OpenCV
// among them). The first python3 on PATH is never taken: it may be another
// Python without those packages, or one placed there by someone else.
//
// Children get an explicit environment, not the application's: PATH, HOME,
// LANG, PYTHONPATH and what the caller passes (PYTHONUNBUFFERED, the CASORU_*
// values the script needs). Nothing else of the application's environment
// (keys, tokens) reaches a script. They run isolated (-I): PYTHONPATH and the
// script's folder come after the standard library and the installed
// packages, so no file there replaces a standard module.
//
//   QString python = co_await PythonExecutor::getPythonPath();     // throws PythonNotFoundError
//   std::unique_ptr<QProcess> p = co_await PythonExecutor::startProcess(script, {}, {{"X", "1"}});

#include <QHash>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

class QProcess;

namespace casoru {

class PythonNotFoundError : public std::runtime_error {
public:
    PythonNotFoundError();
};

class PythonExecutor {
public:
    // The interpreter's full path; the first answer is kept for the run.
    static QCoro::Task<QString> getPythonPath();
    // Whether the interpreter is found and answers "--version" with exit code 0.
    static QCoro::Task<bool> isPythonAvailable();
    // <home>/.casoru/python_packages, created when it can be; a folder that
    // cannot be made does not stop a start.
    static QCoro::Task<QString> getUserPythonBase();
    // Starts the interpreter on scriptPath with args, all three streams
    // piped. Throws PythonNotFoundError, std::runtime_error("Python script
    // not found: <path>") or the start's failure.
    static QCoro::Task<std::unique_ptr<QProcess>> startProcess(QString scriptPath, QStringList args = {},
                                                               QHash<QString, QString> environment = {});

    // The three lines of the "not found" failure.
    static QString notFoundMessage();
    // The module search path for an interpreter and a user base, ":"-joined.
    static QString modulePath(const QString& pythonPath, const QString& userBase);
    // The child's whole environment (see above).
    static QProcessEnvironment childEnvironment(const QString& pythonPath, const QString& userBase,
                                                const QHash<QString, QString>& environment);

    // Where the search looks instead of the program's folder and
    // /usr/bin/python3; empty texts restore them. Also forgets the kept
    // answers.
    static void setSearchPlacesForTests(const QString& programDir, const QString& systemInterpreter);
    static void resetForTests();
};

}  // namespace casoru
