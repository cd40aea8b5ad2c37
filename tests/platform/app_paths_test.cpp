#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/platform/app_paths.h"

using namespace casoru;

TEST(AppPathsTest, TestRootRedirectsEveryFolderAndKeepsThemApart)
{
    QTemporaryDir dir;
    AppPaths::setTestRoot(dir.path());
    const QStringList folders = {AppPaths::supportDir(), AppPaths::documentsDir(), AppPaths::temporaryDir(),
                                 AppPaths::cacheDir()};
    AppPaths::setTestRoot({});
    EXPECT_EQ(QSet<QString>(folders.begin(), folders.end()).size(), 4);
    for (const QString& f : folders) {
        EXPECT_TRUE(f.startsWith(dir.path())) << f.toStdString();
        EXPECT_TRUE(QFileInfo(f).isDir()) << f.toStdString();
    }
    const auto perms = QFileInfo(folders[0]).permissions();
    EXPECT_FALSE(perms & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther));
    EXPECT_FALSE(QFileInfo(folders[3]).permissions() & QFile::ReadOther);
}

TEST(AppPathsTest, EnvironmentRootAppliesToChildProcesses)
{
    QTemporaryDir dir;
    const QByteArray previous = qgetenv("CASORU_TEST_APP_ROOT");
    qputenv("CASORU_TEST_APP_ROOT", dir.path().toUtf8());
    const QString support = AppPaths::supportDir();
    qputenv("CASORU_TEST_APP_ROOT", previous);
    EXPECT_EQ(support, QDir(dir.path()).filePath("support"));
}
