// The application's scratch folder: private, one fresh folder per job that
// goes with its holder, and a cleaning that spares what is still in use.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "app/platform/app_paths.h"
#include "app/platform/scratch_dir.h"

namespace casoru {
namespace {

// Points the application's folders at a temporary root, so the cleaning tests delete nothing
// outside it.
class ScratchDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        AppPaths::setTestRoot(root_.path());
    }
    void TearDown() override { AppPaths::setTestRoot({}); }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(bytes);
    }
    // lstat looks at the entry itself, not at what a link leads to. The mask drops the file type
    // bits, and a path that is not there gives 0, because st starts zeroed.
    static mode_t modeOf(const QString& path)
    {
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 0777;
    }

    QTemporaryDir root_;
};

TEST_F(ScratchDirTest, LivesInTheCacheReadableOnlyByTheUser)
{
    const QString path = ScratchDir::path();
    EXPECT_EQ(path, QDir(AppPaths::cacheDir()).filePath(QStringLiteral("tmp")));
    EXPECT_EQ(modeOf(path), 0700u);
}

TEST_F(ScratchDirTest, EachJobGetsAFreshPrivateFolderThatGoesWithItsHolder)
{
    // Kept outside the scope, so the paths can still be checked once their holders are gone.
    QString first, second;
    {
        ScratchDir::Folder a = ScratchDir::makeFolder(QStringLiteral("tts_"));
        // The same prefix twice: the rest of the name has to keep the two folders apart.
        ScratchDir::Folder b = ScratchDir::makeFolder(QStringLiteral("tts_"));
        ASSERT_TRUE(a.isValid());
        ASSERT_TRUE(b.isValid());
        first = a.path();
        second = b.path();
        EXPECT_NE(first, second);
        EXPECT_EQ(QFileInfo(first).absolutePath(), ScratchDir::path());
        EXPECT_TRUE(QFileInfo(first).fileName().startsWith(QLatin1String("tts_")));
        EXPECT_EQ(modeOf(first), 0700u);
        // Asked before the file is written: a path counts as in use because it lies in a held
        // folder, whether or not it exists yet.
        EXPECT_TRUE(ScratchDir::inUse(a.filePath(QStringLiteral("out.wav"))));
        writeFile(a.filePath(QStringLiteral("out.wav")), "RIFF");
        // Content on two levels, so the removal has to be recursive.
        QDir(first).mkpath(QStringLiteral("deeper"));
        writeFile(first + QStringLiteral("/deeper/x"), "x");

        // A moved folder is removed once, by its new holder.
        ScratchDir::Folder moved = std::move(b);
        // The old holder must have let go. If both still owned the path, it would be removed twice
        // at the end of the scope.
        EXPECT_FALSE(b.isValid());
        EXPECT_TRUE(QFileInfo::exists(second));
    }
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_TRUE(ScratchDir::pathsInUse().isEmpty());
    EXPECT_EQ(QDir(ScratchDir::path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 0);
}

TEST_F(ScratchDirTest, APrefixCannotLeaveTheFolder)
{
    // The steps upwards and the slashes are dropped from the prefix, and what remains still begins
    // the name: "evil".
    ScratchDir::Folder f = ScratchDir::makeFolder(QStringLiteral("../../evil/"));
    ASSERT_TRUE(f.isValid());
    EXPECT_EQ(QFileInfo(f.path()).absolutePath(), ScratchDir::path());
    EXPECT_TRUE(QFileInfo(f.path()).fileName().startsWith(QLatin1String("evil")));
    // A name handed to filePath stays inside too.
    EXPECT_EQ(QFileInfo(f.filePath(QStringLiteral("../x.wav"))).absolutePath(), f.path());
}

TEST_F(ScratchDirTest, CleaningSparesWhatIsInUseAndCountsWhatItFreed)
{
    ScratchDir::Folder job = ScratchDir::makeFolder(QStringLiteral("stt_"));
    ASSERT_TRUE(job.isValid());
    // Sizes that differ from file to file, so the sums below show which files were counted.
    writeFile(job.filePath(QStringLiteral("in.wav")), QByteArray(100, 'a'));
    const QString root = ScratchDir::path();
    writeFile(root + QStringLiteral("/left_over.mp3"), QByteArray(30, 'b'));
    QDir(root).mkpath(QStringLiteral("old_job/sub"));
    writeFile(root + QStringLiteral("/old_job/sub/out.wav"), QByteArray(20, 'c'));
    // A recording somebody else holds, inside a folder that is otherwise stale.
    QDir(root).mkpath(QStringLiteral("recordings"));
    const QString recording = root + QStringLiteral("/recordings/now.wav");
    writeFile(recording, QByteArray(7, 'd'));
    writeFile(root + QStringLiteral("/recordings/old.wav"), QByteArray(5, 'e'));
    // Holds a single file by its path, without a Folder object. Such a hold lasts until release.
    ScratchDir::hold(recording);
    // A link is removed, never followed.
    QTemporaryDir outside;
    writeFile(outside.filePath(QStringLiteral("keep")), "keep");
    ASSERT_TRUE(QFile::link(outside.path(), root + QStringLiteral("/link")));

    // 162 bytes in all, files in use included. The 4 bytes behind the link are not counted.
    EXPECT_EQ(ScratchDir::size(), 100 + 30 + 20 + 7 + 5);
    // Only 50 of the 162 bytes go. The 5 bytes of old.wav stay, although nobody holds that file,
    // because its folder contains a recording in use and is spared whole.
    EXPECT_EQ(ScratchDir::clearUnused(), 30 + 20);
    EXPECT_TRUE(QFileInfo::exists(job.filePath(QStringLiteral("in.wav"))));
    EXPECT_TRUE(QFileInfo::exists(recording));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/left_over.mp3")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/old_job")));
    // Asks about the link itself; exists() would answer for the folder it leads to.
    EXPECT_FALSE(QFileInfo(root + QStringLiteral("/link")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside.filePath(QStringLiteral("keep"))));

    // Once the hold is released and the job removed, the same cleaning takes the recordings folder
    // as well and leaves nothing.
    ScratchDir::release(recording);
    job.remove();
    ScratchDir::clearUnused();
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 0);
}

}  // namespace
}  // namespace casoru
