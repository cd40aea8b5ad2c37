#pragma once
// Running part of a test in a new process: the test program runs itself with
// a gtest filter. A test meant only for the child starts with
// CASORU_CHILD_ONLY(), so it is skipped when the suite runs normally.
//
//   TEST(Keyring_Child, Write) { CASORU_CHILD_ONLY(); ... }
//   ChildResult r = runSelf("Keyring_Child.Write", env, {{"MY_VALUE", "x"}});
//   ASSERT_EQ(r.exitCode, 0) << r.output;

#include <QMap>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

namespace casoru::testing {

struct ChildResult {
    int exitCode = -1;
    QString output;  // standard output and error together
};

// The time-out is generous: a child that starts Qt Quick under the sanitizers
// took over half a minute while the whole suite ran beside it.
ChildResult runSelf(const QString& gtestFilter, QProcessEnvironment env = QProcessEnvironment::systemEnvironment(),
                    const QMap<QString, QString>& extra = {}, int timeoutMs = 90000);

bool isChildProcess();

}  // namespace casoru::testing

#define CASORU_CHILD_ONLY()                                                                                            \
    do {                                                                                                               \
        if (!::casoru::testing::isChildProcess())                                                                      \
            GTEST_SKIP() << "runs in a child process";                                                                 \
    } while (0)
