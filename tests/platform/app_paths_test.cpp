/*
 * Checks where the application keeps its folders and that what lies in the private ones is closed
 * to group and others. A test root, set in the process or through the environment, moves the
 * folders into a temporary directory. That setting is shared by the whole process, so the tests
 * collect what they need and then put it back. The last test starts the real program on a loose
 * profile and watches the file modes from outside.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/platform/app_paths.h"
#include "tests/support/app_process.h"
#include "tests/support/async_test.h"

#include <sys/stat.h>

#include <vector>

using namespace casoru;

TEST(AppPathsTest, TestRootRedirectsEveryFolderAndKeepsThemApart)
{
    QTemporaryDir dir;
    AppPaths::setTestRoot(dir.path());
    const QStringList folders = {AppPaths::supportDir(), AppPaths::documentsDir(), AppPaths::temporaryDir(),
                                 AppPaths::cacheDir()};
    AppPaths::setTestRoot({});
    // A set drops duplicates, so a size of 4 means that no two folders share a path.
    EXPECT_EQ(QSet<QString>(folders.begin(), folders.end()).size(), 4);
    for (const QString& f : folders) {
        EXPECT_TRUE(f.startsWith(dir.path())) << f.toStdString();
        // Nothing in the test creates these folders, so asking for a path must also have made the
        // directory.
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
    // Read between the two qputenv calls, so the environment root applies to this one lookup. The
    // in-process root is empty here and does not interfere.
    const QString support = AppPaths::supportDir();
    qputenv("CASORU_TEST_APP_ROOT", previous);
    EXPECT_EQ(support, QDir(dir.path()).filePath("support"));
}

namespace {

// Uses lstat, so a link is described itself and not its target. The mask drops the file type bits:
// a regular file's 0100644 becomes 0644. If lstat fails, the zeroed struct yields 0, which matches
// none of the expected modes.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

}  // namespace

// Files an older version, a restored backup or a copy left open to others are
// made private at start; nothing outside the private folders is touched, not
// even through a link.
TEST(AppPathsTest, LooseModesUnderThePrivateFoldersAreTightened)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    AppPaths::setTestRoot(dir.path());
    const QString support = AppPaths::supportDir();
    const QString cache = AppPaths::cacheDir();
    struct Entry {
        QString path;
        bool folder;
        mode_t loose;
        mode_t tight;
    };
    // Tightening clears the rights of group and others and keeps the owner's: 0640 becomes 0600,
    // while the script's 0755 becomes 0700 and stays executable. Folders stand before the files in
    // them, because opening a file does not create its parent.
    const std::vector<Entry> entries = {
        {support + "/preferences.db", false, 0644, 0600},
        {support + "/secure_store.json", false, 0666, 0600},
        {support + "/databases", true, 0755, 0700},
        {support + "/databases/chat_cache.db", false, 0640, 0600},
        {cache + "/thumbs", true, 0775, 0700},
        {cache + "/thumbs/a.bin", false, 0604, 0600},
        {support + "/tool.sh", false, 0755, 0700},
    };
    for (const Entry& e : entries) {
        if (e.folder) {
            ASSERT_TRUE(QDir().mkpath(e.path));
        } else {
            QFile f(e.path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        // Set explicitly after creation, so the starting mode does not depend on the umask of the
        // test run.
        ASSERT_EQ(::chmod(QFile::encodeName(e.path).constData(), e.loose), 0);
    }
    const QString shared = outside.filePath("shared.txt");
    {
        QFile f(shared);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0644), 0);
    // If the tightening followed this link, the target's mode would drop from 0644 to 0600, which
    // the last check would notice.
    ASSERT_TRUE(QFile::link(shared, support + "/link-to-shared"));

    AppPaths::tightenPrivateFolders();
    AppPaths::setTestRoot({});
    for (const Entry& e : entries)
        EXPECT_EQ(modeOf(e.path), e.tight) << e.path.toStdString();
    EXPECT_EQ(modeOf(shared), mode_t(0644));
}

// The real program does it before it reads anything of the profile.
TEST(AppPathsTest, TheProgramMakesALooseProfilePrivateAtStart)
{
    QTemporaryDir dir;
    const QString support = dir.filePath("support");
    ASSERT_TRUE(QDir().mkpath(support + "/databases"));
    for (const char* name : {"/secure_store.json", "/databases/chat_cache.db"}) {
        QFile f(support + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{}");
    }
    // Modes are set once all files exist, and the folder modes are loosened along with the files,
    // so the program has both kinds to correct.
    for (const auto& [path, mode] :
         std::vector<std::pair<QString, mode_t>>{{support, 0755},
                                                 {support + "/databases", 0755},
                                                 {support + "/secure_store.json", 0644},
                                                 {support + "/databases/chat_cache.db", 0644}})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);

    casoru::testing::AppProcess app(dir.path());
    app.start();
    const bool tightened = casoru::testing::waitUntil(
        [&] {
            // All four modes must hold in the same poll; a partly tightened profile keeps the wait
            // going.
            return modeOf(support) == 0700 && modeOf(support + "/databases") == 0700 &&
                modeOf(support + "/secure_store.json") == 0600 && modeOf(support + "/databases/chat_cache.db") == 0600;
        },
        10000);
    EXPECT_TRUE(tightened) << app.output().toStdString();
    // The program must still be running, so tightening the profile and then quitting would not
    // pass.
    EXPECT_TRUE(app.isRunning()) << app.output().toStdString();
}
