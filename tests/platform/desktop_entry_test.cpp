/*
 * Checks the packaged desktop entry in two ways: the external desktop-file-validate tool judges
 * its syntax, then a small line reader picks out the command and the MIME types that make casoru
 * links open the program. A missing validator fails the test instead of skipping it.
 */
#include <gtest/gtest.h>

#include "tests/support/test_paths.h"
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {
const QString kEntry = casoru::testing::sourcePath("/packaging/linux/casoru.desktop");
}

TEST(DesktopEntry, IsValidAndRegistersTheLinkScheme)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-utils is missing (scripts/deps)";
    QProcess validate;
    validate.start(validator, {kEntry});
    ASSERT_TRUE(validate.waitForFinished(5000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();

    QFile file(kEntry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QString exec;
    QStringList mimeTypes;
    // Group headers are ignored and a later Exec= or MimeType= line replaces an earlier one;
    // "Exec=casoru %u" leaves "casoru %u" once its five leading characters are cut.
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1String("Exec=")))
            exec = line.mid(5);
        else if (line.startsWith(QLatin1String("MimeType=")))
            mimeTypes = line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    EXPECT_TRUE(mimeTypes.contains(QStringLiteral("x-scheme-handler/casoru")));
    // The desktop passes the link as one argument, which start-up reads.
    EXPECT_EQ(exec.split(QLatin1Char(' ')), (QStringList{QStringLiteral("casoru"), QStringLiteral("%u")}));
}
