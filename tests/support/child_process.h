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

ChildResult runSelf(const QString& gtestFilter, QProcessEnvironment env = QProcessEnvironment::systemEnvironment(),
                    const QMap<QString, QString>& extra = {}, int timeoutMs = 20000);

bool isChildProcess();

}  // namespace casoru::testing

#define CASORU_CHILD_ONLY()                                                                                            \
    do {                                                                                                               \
        if (!::casoru::testing::isChildProcess())                                                                      \
            GTEST_SKIP() << "runs in a child process";                                                                 \
    } while (0)
