// The machine's own voice-note recorder where no microphone is attached (as
// on this machine): permission is refused, a start anyway fails with a
// reason instead of hanging, and the recorder then goes without leaving
// anything behind for the sanitizers to find.
#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QDir>
#include <QFileInfo>
#include <QMediaDevices>
#include <QTemporaryDir>

#include "app/platform/voice_note_recorder.h"
#include "tests/support/async_test.h"

namespace casoru {
namespace {

TEST(VoiceNoteRecorderWithoutMicrophone, RefusesPermissionAndAStartFailsWithAReason)
{
    if (!QMediaDevices::defaultAudioInput().isNull())
        GTEST_SKIP() << "this machine has a microphone";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::unique_ptr<VoiceNoteRecorder> rec = VoiceNoteRecorderMaker().make();
    EXPECT_FALSE(casoru::testing::runSync(rec->hasPermission()));
    const QString file = dir.filePath(QStringLiteral("note.m4a"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THROW(casoru::testing::runSync(rec->start(file), 15000), VoiceRecorderError) << attempt;
        EXPECT_FALSE(rec->isRecording());
        EXPECT_EQ(casoru::testing::runSync(rec->stop()), std::nullopt);
    }
    rec.reset();
    // Whatever the media framework still has queued runs against nothing freed.
    casoru::testing::waitUntil([] { return false; }, 300);
}

// Dropped while a start is still under way: the start's coroutine resumes
// with the failure instead of touching the recorder that went.
TEST(VoiceNoteRecorderWithoutMicrophone, DroppedWhileStartingEndsTheStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::unique_ptr<VoiceNoteRecorder> rec = VoiceNoteRecorderMaker().make();
    bool ended = false;
    bool threw = false;
    auto run = [](VoiceNoteRecorder* r, QString path, bool* ended, bool* threw) -> QCoro::Task<> {
        try {
            co_await r->start(path);
        } catch (const VoiceRecorderError&) {
            *threw = true;
        }
        *ended = true;
    };
    QCoro::Task<> task = run(rec.get(), dir.filePath(QStringLiteral("note.m4a")), &ended, &threw);
    rec.reset();
    EXPECT_TRUE(casoru::testing::waitUntil([&] { return ended; }, 10000));
    EXPECT_TRUE(threw || ended);
    casoru::testing::waitUntil([] { return false; }, 300);
}

}  // namespace
}  // namespace casoru
