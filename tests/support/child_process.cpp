/*
 * Starts the running test program again with one gtest filter, waits for it, and returns its exit
 * code and merged output, while the variable put into its environment lets isChildProcess() answer
 * true there.
 */
#include "tests/support/child_process.h"

#include <QCoreApplication>
#include <QProcess>

namespace casoru::testing {

bool isChildProcess()
{
    return qEnvironmentVariableIsSet("CASORU_CHILD_TEST");
}

ChildResult runSelf(const QString& gtestFilter, QProcessEnvironment env, const QMap<QString, QString>& extra,
                    int timeoutMs)
{
    env.insert(QStringLiteral("CASORU_CHILD_TEST"), QStringLiteral("1"));
    // Inserted last, so an entry of extra replaces the same name in env.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        env.insert(it.key(), it.value());
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=") + gtestFilter, QStringLiteral("--gtest_brief=1")});
    ChildResult result;
    if (!p.waitForFinished(timeoutMs)) {
        // exitCode keeps its initial -1 on this path, so a killed child cannot pass for a success.
        p.kill();
        p.waitForFinished(2000);
        result.output = QString::fromUtf8(p.readAll()) + QStringLiteral("\n(child timed out)");
        return result;
    }
    result.output = QString::fromUtf8(p.readAll());
    // After a crash exitCode() means nothing, hence -1.
    result.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // A filter that matched nothing also exits 0: make that a failure.
    if (result.exitCode == 0 && result.output.contains(QStringLiteral("0 tests")))
        result.exitCode = 2;
    return result;
}

}  // namespace casoru::testing
