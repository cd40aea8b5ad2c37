// Which interpreter the Python children run under, and what they are given.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

#include <nlohmann/json.hpp>

#include "app/services/faces/python_executor.h"
#include "tests/support/async_test.h"

namespace {

using casoru::PythonExecutor;
using casoru::PythonNotFoundError;
using casoru::testing::runSync;
using Json = nlohmann::ordered_json;

// Checks which interpreter PythonExecutor settles on, when it reports Python as available, and
// what its children receive. The environment and the executor's kept answer are shared by the
// whole process, so the fixture saves the variables it changes, points HOME at a temporary folder,
// and restores and resets everything afterwards. The resolution and availability tests use small
// shell scripts in place of Python. The tests that start children need a real interpreter and are
// skipped where /usr/bin/python3 is not executable.
class PythonExecutorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        savedHome_ = qgetenv("HOME");
        savedPath_ = qgetenv("PATH");
        savedPython_ = qgetenv("CASORU_PYTHON_PATH");
        // Whatever the executor creates under the home folder lands in the temporary one.
        qputenv("HOME", dir_.filePath("home").toUtf8());
        qunsetenv("CASORU_PYTHON_PATH");
    }
    void TearDown() override
    {
        qputenv("HOME", savedHome_);
        qputenv("PATH", savedPath_);
        // qgetenv returns a null array for an unset variable, so a variable that was unset is
        // removed again and not left behind as empty.
        if (savedPython_.isNull())
            qunsetenv("CASORU_PYTHON_PATH");
        else
            qputenv("CASORU_PYTHON_PATH", savedPython_);
        // Removed here and not in the test that sets it, so that it goes even when that test stops
        // early.
        qunsetenv("OPENAI_API_KEY");
        // Without this an interpreter found in one test would be kept for the next.
        PythonExecutor::resetForTests();
    }

    // An executable that prints a version and exits with code.
    QString fakeInterpreter(const QString& relative, int code = 0)
    {
        const QString path = dir_.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The script ignores its arguments and prints a version even when code is not 0, so a
        // failing interpreter differs by its exit code alone.
        f.write(QStringLiteral("#!/bin/sh\necho Python 3.11.2\nexit %1\n").arg(code).toUtf8());
        // Closing writes out the buffered text, and Linux refuses to execute a file that is still
        // open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QString path(const QString& relative) const { return dir_.filePath(relative); }

    QTemporaryDir dir_;
    QByteArray savedHome_;
    QByteArray savedPath_;
    QByteArray savedPython_;
};

TEST_F(PythonExecutorTest, InterpreterResolutionTable)
{
    const QString fromEnv = fakeInterpreter("env/python3");
    const QString shipped = fakeInterpreter("app/python/bin/python3");
    const QString system = fakeInterpreter("usr/bin/python3");
    const QString onPath = fakeInterpreter("path/python3");
    // A working interpreter stands first on PATH, so the last row would find it if PATH were
    // searched.
    qputenv("PATH", (QFileInfo(onPath).absolutePath() + ":" + QString::fromUtf8(savedPath_)).toUtf8());

    struct Case {
        const char* name;
        // Nothing means the variable is unset, which is a different case from one set to blanks.
        std::optional<QString> env;
        QString programDir;
        QString systemPython;
        std::optional<QString> expected;  // nothing: not found
    };
    // The rows follow the order of preference: the variable if it names an existing file, then the
    // one in the program folder, then the system's. The second and third rows show that an
    // unusable variable is passed over without an error.
    const Case cases[] = {
        {"explicit interpreter, blanks trimmed", "  " + fromEnv + " ", path("app"), system, fromEnv},
        {"blank variable falls through", QStringLiteral("   "), path("app"), system, shipped},
        {"missing file falls through", path("nowhere/python3"), path("app"), system, shipped},
        {"install folder over the system's", std::nullopt, path("app"), system, shipped},
        {"the system's when nothing is shipped", std::nullopt, path("empty"), system, system},
        {"PATH is never searched", std::nullopt, path("empty"), path("usr/none"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.env)
            qputenv("CASORU_PYTHON_PATH", c.env->toUtf8());
        else
            qunsetenv("CASORU_PYTHON_PATH");
        // The rows expect different answers within one run, so this call also has to drop the
        // answer kept from the row before.
        PythonExecutor::setSearchPlacesForTests(c.programDir, c.systemPython);
        if (c.expected) {
            EXPECT_EQ(runSync(PythonExecutor::getPythonPath()), *c.expected);
        } else {
            try {
                runSync(PythonExecutor::getPythonPath());
                ADD_FAILURE() << "an interpreter was found";
            } catch (const PythonNotFoundError& e) {
                const QStringList lines = QString::fromUtf8(e.what()).split('\n');
                // Checked with ASSERT because lines[2] is read below.
                ASSERT_EQ(lines.size(), 3);
                EXPECT_EQ(lines[0], "Python runtime not found.");
                EXPECT_TRUE(lines[2].contains("CASORU_PYTHON_PATH"));
            }
            // The same failure that makes getPythonPath throw is reported here as a plain false.
            EXPECT_FALSE(runSync(PythonExecutor::isPythonAvailable()));
        }
    }
}

TEST_F(PythonExecutorTest, TheFirstAnswerIsKeptAndAFailureIsNot)
{
    // Neither place holds a file yet, so the first search has to fail.
    PythonExecutor::setSearchPlacesForTests(path("app"), path("usr/bin/python3"));
    EXPECT_THROW(runSync(PythonExecutor::getPythonPath()), PythonNotFoundError);
    // Nothing was kept: an interpreter installed now is found.
    const QString system = fakeInterpreter("usr/bin/python3");
    EXPECT_EQ(runSync(PythonExecutor::getPythonPath()), system);
    // Found once, it stays for the run.
    fakeInterpreter("app/python/bin/python3");
    // The shipped interpreter would win a new search, so getting the system's again shows that no
    // search was made.
    EXPECT_EQ(runSync(PythonExecutor::getPythonPath()), system);
}

TEST_F(PythonExecutorTest, AvailabilityFollowsTheVersionAnswer)
{
    PythonExecutor::setSearchPlacesForTests(path("empty"), fakeInterpreter("ok/python3", 0));
    EXPECT_TRUE(runSync(PythonExecutor::isPythonAvailable()));
    // This interpreter is found and prints the same version, but its exit code of 1 makes it
    // unavailable.
    PythonExecutor::setSearchPlacesForTests(path("empty"), fakeInterpreter("bad/python3", 1));
    EXPECT_FALSE(runSync(PythonExecutor::isPythonAvailable()));
}

TEST_F(PythonExecutorTest, ChildrenGetAnAllowListedEnvironment)
{
    if (!QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
        GTEST_SKIP() << "no /usr/bin/python3";
    PythonExecutor::setSearchPlacesForTests(path("empty"), {});
    // Set in the parent only to show that it does not reach the child.
    qputenv("OPENAI_API_KEY", "sk-secret");
    const QString script = path("env.py");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The child prints its own environment and arguments as JSON, so the checks below read what
    // really arrived.
    f.write("import json, os, sys\nprint(json.dumps({'env': dict(os.environ), 'argv': sys.argv[1:]}))\n");
    f.close();

    // Takes the process over, so it is destroyed once its output has been read.
    const auto readChild = [](std::unique_ptr<QProcess> p) {
        EXPECT_TRUE(p->waitForFinished(10000));
        return Json::parse(p->readAllStandardOutput().toStdString());
    };
    // The argument with a blank must arrive as one, which the check of argv below confirms.
    const Json plain =
        readChild(runSync(PythonExecutor::startProcess(script, {"a b", "c"}, {{"CASORU_X", "1"}}), 15000));
    const Json& env = plain["env"];
    EXPECT_FALSE(env.contains("OPENAI_API_KEY"));
    EXPECT_EQ(env["CASORU_X"], "1");
    EXPECT_EQ(env["HOME"], path("home").toStdString());
    EXPECT_EQ(env["PATH"], savedPath_.toStdString());
    // The user base is on the module path even before it has packages.
    EXPECT_EQ(env["PYTHONPATH"], path("home/.casoru/python_packages/lib/python3.11/site-packages").toStdString());
    // Starting a child creates the package folder under the test's home.
    EXPECT_TRUE(QFileInfo(path("home/.casoru/python_packages")).isDir());
    EXPECT_EQ(plain["argv"], Json::parse(R"(["a b", "c"])"));
    // Goes through every name the child saw, so a variable newly let through fails here without
    // being listed.
    for (auto it = env.begin(); it != env.end(); ++it) {
        const QString name = QString::fromStdString(it.key());
        // LC_CTYPE is accepted because Python may set it itself at start when it adjusts the C
        // locale.
        EXPECT_TRUE(name == "PATH" || name == "HOME" || name == "LANG" || name == "PYTHONPATH" ||
                    name.startsWith("CASORU_") || name == "LC_CTYPE")
            << name.toStdString();
    }

    // The caller's PATH and PYTHONPATH win.
    const Json over = readChild(
        runSync(PythonExecutor::startProcess(script, {}, {{"PATH", "/usr/bin"}, {"PYTHONPATH", "/opt/x"}}), 15000));
    // Values passed by the caller replace the ones the executor would fill in.
    EXPECT_EQ(over["env"]["PATH"], "/usr/bin");
    EXPECT_EQ(over["env"]["PYTHONPATH"], "/opt/x");

    try {
        // A missing script is reported by an exception that names the path, before there is any
        // child to wait for.
        runSync(PythonExecutor::startProcess(path("missing.py")));
        ADD_FAILURE() << "a missing script started";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Python script not found: " + path("missing.py"));
    }
}

// The recogniser and the runner are started here: the kernel ends them
// with the application even when it cannot (a crash, a kill from outside),
// as the child itself can read back.
TEST_F(PythonExecutorTest, ChildrenAreKilledWhenTheApplicationEnds)
{
    if (!QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
        GTEST_SKIP() << "no /usr/bin/python3";
    PythonExecutor::setSearchPlacesForTests(path("empty"), {});
    // The script asks the kernel which signal it gets when its parent dies. The value starts at
    // -1, so a call that fills nothing in cannot pass for a real answer.
    const QString script = path("deathsig.py");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // PR_GET_PDEATHSIG is 2.
    f.write("import ctypes\nsig = ctypes.c_int(-1)\nctypes.CDLL(None).prctl(2, ctypes.byref(sig))\nprint(sig.value)\n");
    f.close();
    std::unique_ptr<QProcess> child = runSync(PythonExecutor::startProcess(script), 15000);
    ASSERT_TRUE(child->waitForFinished(10000));
    // SIGKILL is 9 on Linux, so the child has to print "9"; 0 would mean that no signal was set.
    // The trim removes the line break added by print.
    EXPECT_EQ(child->readAllStandardOutput().trimmed(), QByteArray::number(SIGKILL));
}

}  // namespace
