// The Linux local authentication through polkit's tools, run as real child
// processes (small stand-in scripts answer with polkit's exit codes).

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/platform/local_auth_polkit.h"
#include "tests/support/async_test.h"
#include "tests/support/test_paths.h"

using namespace casoru;

namespace {

// A script that records its arguments and exits with code.
QString script(const QTemporaryDir& dir, const QString& name, int code)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // %1 is the script's own path and %2 its exit code. A script at /tmp/x/pkcheck writes
    // /tmp/x/pkcheck.args, a file that appears only once the script has run.
    f.write(QStringLiteral("#!/bin/sh\necho \"$@\" > \"%1.args\"\nexit %2\n").arg(path).arg(code).toUtf8());
    // Closing writes out the buffered text, and Linux refuses to execute a file that is still open
    // for writing.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QString argsOf(const QString& path)
{
    // A missing file gives an empty string, which the tests read as "this tool was not run".
    QFile f(path + ".args");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

}  // namespace

TEST(PolkitLocalAuth, NoToolsMeansNoLocalAuthentication)
{
    PolkitLocalAuth auth(QStringLiteral("/nonexistent/pkcheck"), QStringLiteral("/nonexistent/pkaction"));
    EXPECT_FALSE(casoru::testing::runSync(auth.isDeviceSupported()));
    EXPECT_FALSE(casoru::testing::runSync(auth.canCheckBiometrics()));
    EXPECT_TRUE(casoru::testing::runSync(auth.enrolledBiometrics()).isEmpty());
    EXPECT_THROW(casoru::testing::runSync(auth.authenticate(QStringLiteral("Unlock CaSORU"), false)), LocalAuthError);
}

TEST(PolkitLocalAuth, UnknownActionMeansNoLocalAuthentication)
{
    QTemporaryDir dir;
    // The pkcheck script would accept, so the refusal can come only from pkaction's exit code 1.
    PolkitLocalAuth auth(script(dir, "pkcheck", 0), script(dir, "pkaction", 1));
    EXPECT_FALSE(casoru::testing::runSync(auth.isDeviceSupported()));
}

TEST(PolkitLocalAuth, PromptOutcomesFollowPkcheck)
{
    struct Case {
        int code;
        bool accepted;
        bool platformFailure;
    };
    // Exit code 0 accepts, 1 and 2 both come back as a plain false, and 3 is thrown as a
    // LocalAuthError, so callers can tell a refusal from a prompt that did not work.
    for (const Case c : {Case{0, true, false}, Case{1, false, false}, Case{2, false, false}, Case{3, false, true}}) {
        // A new directory for each case keeps one case's recorded arguments from passing for the
        // next one's.
        QTemporaryDir dir;
        const QString pkcheck = script(dir, "pkcheck", c.code);
        const QString pkaction = script(dir, "pkaction", 0);
        PolkitLocalAuth auth(pkcheck, pkaction);
        EXPECT_TRUE(casoru::testing::runSync(auth.isDeviceSupported()));
        EXPECT_EQ(argsOf(pkaction), "--action-id com.casoru.casoru.authenticate");
        if (c.platformFailure) {
            EXPECT_THROW(casoru::testing::runSync(auth.authenticate(QStringLiteral("Unlock CaSORU"), false)),
                         LocalAuthError);
        } else {
            EXPECT_EQ(casoru::testing::runSync(auth.authenticate(QStringLiteral("Unlock CaSORU"), false)), c.accepted)
                << c.code;
        }
        // The process named to pkcheck is the calling program itself, here the test's own id.
        EXPECT_EQ(argsOf(pkcheck),
                  QStringLiteral("--action-id com.casoru.casoru.authenticate --process %1 "
                                 "--allow-user-interaction")
                      .arg(QCoreApplication::applicationPid()));
    }
}

TEST(PolkitLocalAuth, BiometricOnlyPromptIsNeverOffered)
{
    QTemporaryDir dir;
    const QString pkcheck = script(dir, "pkcheck", 0);
    PolkitLocalAuth auth(pkcheck, script(dir, "pkaction", 0));
    // Both scripts would succeed, so the false comes from the biometric-only flag alone, and the
    // missing argument file shows that pkcheck was not even started.
    EXPECT_FALSE(casoru::testing::runSync(auth.authenticate(QStringLiteral("Use Face ID to sign in"), true)));
    EXPECT_TRUE(argsOf(pkcheck).isEmpty());
}

TEST(PolkitActionFile, DeclaresTheActionForSelfAuthentication)
{
    // The id declared in this policy must equal the one passed to pkaction and pkcheck above, or
    // polkit would not know the action. With auth_self, users in an active session confirm with
    // their own credentials, not an administrator's.
    QFile f(casoru::testing::sourcePath("/packaging/linux/com.casoru.casoru.policy"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("<action id=\"com.casoru.casoru.authenticate\">"));
    EXPECT_TRUE(text.contains("<allow_active>auth_self</allow_active>"));
}
