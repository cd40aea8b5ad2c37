/*
 * Exercises the file that holds log lines until they can be delivered, mostly by comparing its
 * contents on disk after awaited operations. Lines are appended to a main file; taking them for
 * delivery moves them to a separate in-flight file, and finishing the delivery puts failed lines
 * back ahead of newer ones. The in-flight file lets the next delivery resume one that was
 * interrupted. Trimming, file permissions, a full disk and operations queued without waiting are
 * covered as well.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/services/diagnostics/diagnostic_buffer.h"
#include "tests/support/async_test.h"
#include "tests/support/small_tmpfs.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class DiagnosticBufferTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("offline_logs.jsonl")); }

    // A file that cannot be opened gives an empty list, just like an empty one, so tests that care
    // about existence check it separately.
    QList<QByteArray> fileLines(const QString& file) const
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return DiagnosticBuffer::splitLines(f.readAll());
    }

    // Replaces the whole file with lines of the form number, space, filler; the number lets a test
    // tell which lines survived.
    void writeLines(int count, int width)
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < count; ++i) {
            QByteArray line = QByteArray::number(i);
            line += ' ';
            line += QByteArray(width, 'x');
            line += '\n';
            f.write(line);
        }
    }

    static int numberOf(const QByteArray& line) { return line.left(line.indexOf(' ')).toInt(); }

    QTemporaryDir dir;
};

TEST_F(DiagnosticBufferTest, ABufferOfOneMiBKeepsItsLast1000LinesAfterTheNextAppend)
{
    writeLines(1500, 800);  // about 1.2 MB
    DiagnosticBuffer buffer(path());
    ASSERT_TRUE(runSync(buffer.append("new")));
    const QList<QByteArray> lines = fileLines(path());
    ASSERT_EQ(lines.size(), 1000);
    // The append makes 1501 lines, so 501 must go to leave 1000: numbers 0 to 500. What stays is
    // 501 to 1499, which is 999 lines, and the new one.
    EXPECT_EQ(numberOf(lines.first()), 501);
    EXPECT_EQ(numberOf(lines.at(998)), 1499);
    EXPECT_EQ(lines.last(), QByteArray("new"));
}

TEST_F(DiagnosticBufferTest, TrimLeavesSmallFilesAndLargeFilesOfFewLines)
{
    writeLines(1500, 10);  // many lines, far below 1 MiB
    {
        DiagnosticBuffer buffer(path());
        ASSERT_TRUE(runSync(buffer.append("a")));
        EXPECT_EQ(fileLines(path()).size(), 1501);
    }
    // 900 lines of about 1305 bytes make some 1.17 MB. Size alone removes nothing, since the file
    // is already below the 1000 lines that would be kept.
    writeLines(900, 1300);  // over 1 MiB with fewer than 1000 lines
    DiagnosticBuffer buffer(path());
    ASSERT_TRUE(runSync(buffer.append("b")));
    EXPECT_EQ(fileLines(path()).size(), 901);
}

TEST_F(DiagnosticBufferTest, LinesSurviveARestart)
{
    {
        DiagnosticBuffer buffer(path());
        for (const char* l : {"one", "two", "three"})
            ASSERT_TRUE(runSync(buffer.append(l)));
    }
    DiagnosticBuffer again(path());
    EXPECT_EQ(runSync(again.takeForDelivery()), (QList<QByteArray>{"one", "two", "three"}));
    EXPECT_TRUE(fileLines(path()).isEmpty());
}

// The lines may tell what the user did: the file is the user's alone, also
// when an older run left it readable by others.
TEST_F(DiagnosticBufferTest, TheBufferFileIsPrivate)
{
    const auto othersMay = [](const QString& file) {
        return QFileInfo(file).permissions() &
            (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther);
    };
    {
        DiagnosticBuffer buffer(path());
        ASSERT_TRUE(runSync(buffer.append("one")));
        EXPECT_FALSE(othersMay(path()));
        // The fresh file that a delivery leaves behind, too.
        EXPECT_EQ(runSync(buffer.takeForDelivery()), QList<QByteArray>{"one"});
        EXPECT_TRUE(QFile::exists(path()));
        EXPECT_FALSE(othersMay(path()));
    }
    ASSERT_TRUE(QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    DiagnosticBuffer buffer(path());
    ASSERT_TRUE(runSync(buffer.append("two")));
    EXPECT_FALSE(othersMay(path()));
}

// A full disk keeps both files as they were: nothing is lost and nothing is
// delivered twice once there is room again.
TEST_F(DiagnosticBufferTest, OnAFullDiskADeliveryKeepsBothFilesAsTheyWere)
{
    SmallTmpfs disk(64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.refusal().toStdString();
    const QString main = disk.filePath("offline_logs.jsonl");
    DiagnosticBuffer buffer(main);
    ASSERT_TRUE(runSync(buffer.append("left-over")));
    ASSERT_EQ(runSync(buffer.takeForDelivery()), QList<QByteArray>{"left-over"});
    // Lands in the main file, because the first delivery has not been finished and its line is
    // still in flight.
    ASSERT_TRUE(runSync(buffer.append("meanwhile")));
    ASSERT_TRUE(disk.fill());

    // Joining the two needs a new file, for which there is no room.
    EXPECT_TRUE(runSync(buffer.takeForDelivery()).isEmpty());
    EXPECT_EQ(fileLines(buffer.inFlightPath()), QList<QByteArray>{"left-over"});
    EXPECT_EQ(fileLines(main), QList<QByteArray>{"meanwhile"});

    disk.drain();
    EXPECT_EQ(runSync(buffer.takeForDelivery()), (QList<QByteArray>{"left-over", "meanwhile"}));
}

TEST_F(DiagnosticBufferTest, OperationsRunOneAtATimeInTheOrderAsked)
{
    DiagnosticBuffer buffer(path());
    int finished = 0;
    QList<QByteArray> taken;
    // The lambdas are named locals because a coroutine reaches its captures through the lambda
    // object, which must outlive the suspended call; i is a parameter and so is copied into the
    // coroutine.
    auto appendLine = [&](int i) -> QCoro::Task<> {
        co_await buffer.append(QByteArray::number(i) + ' ' + QByteArray(4000, 'a' + i % 26));
        ++finished;
    };
    auto take = [&]() -> QCoro::Task<> {
        taken = co_await buffer.takeForDelivery();
        ++finished;
    };
    // Nothing is awaited in between: all 301 operations are queued at once.
    for (int i = 0; i < 150; ++i)
        appendLine(i);
    take();
    for (int i = 150; i < 300; ++i)
        appendLine(i);
    ASSERT_TRUE(waitUntil([&] { return finished == 301; }));

    // The take sits between the two halves of the queue, so it must see exactly the lines queued
    // before it, 0 to 149.
    ASSERT_EQ(taken.size(), 150);
    const QList<QByteArray> rest = fileLines(path());
    ASSERT_EQ(rest.size(), 150);
    for (int i = 0; i < 300; ++i) {
        const QByteArray& line = i < 150 ? taken.at(i) : rest.at(i - 150);
        EXPECT_EQ(numberOf(line), i);
        EXPECT_EQ(line.size(), QByteArray::number(i).size() + 1 + 4000) << "line " << i << " torn";
    }
}

TEST_F(DiagnosticBufferTest, AnInterruptedDeliveryIsTakenUpByTheNextOne)
{
    {
        DiagnosticBuffer buffer(path());
        for (const char* l : {"r1", "r2", "r3", "r4", "r5"})
            ASSERT_TRUE(runSync(buffer.append(l)));
        ASSERT_EQ(runSync(buffer.takeForDelivery()).size(), 5);
        // Rewrites what is in flight to the undelivered rest, so a process that ends after this
        // does not send r1 and r2 again.
        ASSERT_TRUE(runSync(buffer.keepInFlight({"r3", "r4", "r5"})));  // r1, r2 delivered
        // ... and the process ends here.
    }
    DiagnosticBuffer buffer(path());
    ASSERT_TRUE(runSync(buffer.append("r6")));
    // In-flight lines come before those in the main file, which keeps the order in which they were
    // logged.
    EXPECT_EQ(runSync(buffer.readAll()), (QList<QByteArray>{"r3", "r4", "r5", "r6"}));
    EXPECT_EQ(runSync(buffer.takeForDelivery()), (QList<QByteArray>{"r3", "r4", "r5", "r6"}));
    ASSERT_TRUE(runSync(buffer.append("r7")));
    // r4 failed: it goes back before what came meanwhile.
    ASSERT_TRUE(runSync(buffer.finishDelivery({"r4"})));
    // r3, r5 and r6 are not named as failed, so they count as delivered and vanish with the
    // in-flight file.
    EXPECT_EQ(fileLines(path()), (QList<QByteArray>{"r4", "r7"}));
    EXPECT_FALSE(QFile::exists(buffer.inFlightPath()));
}

}  // namespace
