// Voice notes through the real screen state: the recorder hands over a known
// file, the fake direct-message hub takes "SendVoice" over TLS, the chat
// cache is a real SQLite file and time is the virtual clock. Holding,
// sliding away and letting go; sending, failing and retrying; the cached
// state of a note; playback with one player per note.

#include "app/features/messages/presentation/voice_note_controller.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>

#include "app/features/messages/data/dm_message_merge.h"
#include "app/platform/app_paths.h"
#include "app/platform/private_audio_files.h"
#include "tests/features/messages/presentation/live_messages_fixture.h"
#include "tests/support/fake_audio.h"

using namespace casoru;
using namespace casoru::messages;
using namespace casoru::testing;

namespace {

// A missing key and a value that is not a string both read as empty, so a wrong type shows up as a
// failed comparison rather than a JSON exception. An expected "" therefore also matches a field
// that is absent.
std::string voiceRecordText(const Json& record, const char* key)
{
    return record.contains(key) && record[key].is_string() ? record[key].get<std::string>() : std::string();
}

// Used as a mask: when a file's permissions ANDed with it give the empty set, neither the group
// nor others may read, write or execute.
QFileDevice::Permissions groupOrOther()
{
    return QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
        QFileDevice::WriteOther | QFileDevice::ExeOther;
}

class VoiceNotesTest : public LiveMessagesTest {
protected:
    // The base set-up goes first because dm() comes from it. The fake recorder and players are in
    // place before a test calls start(), and "SendVoice" succeeds unless a test registers another
    // handler.
    void SetUp() override
    {
        LiveMessagesTest::SetUp();
        recorder = FakeVoiceRecorder::install();
        players = FakeAudioPlayers::install();
        dm().onInvoke("SendVoice", [](const Hub::Invocation&) { return Hub::Reply::none(); });
        button.setPosition(QPointF(100, 100));
        button.setSize(QSizeF(200, 48));
    }
    void TearDown() override
    {
        // The controller was handed the address of button, a member of this fixture. Dropping the
        // screen here ends its use before the fixture's members are destroyed.
        screen.reset();
        LiveMessagesTest::TearDown();
    }

    // Goes through screen, so start() has to come first.
    VoiceNoteController& voice() { return screen->voice(); }

    // The chat decides who a note is sent to, and the button supplies the rectangle that a slide
    // is measured against, so both are set before the first press.
    void startInChat()
    {
        start();
        open("P1");
        voice().setButton(&button);
    }

    // Holds the button for ms from a press at (110, 124), then lets go.
    void hold(qint64 ms)
    {
        // A failed ASSERT leaves this helper and not the test that called it, so callers still
        // check the result of the hold themselves.
        voice().handleVoicePressStart(QPointF(110, 124));
        ASSERT_TRUE(voice().isRecordingVoice());
        // Time is virtual: the length of the note is exactly ms, however long the test really
        // takes.
        clock.advance(ms);
        voice().handleVoicePressEnd();
        settle();
    }

    // The path of the latest start, or empty before the first one. In a test with several presses
    // it moves on to the newest file each time.
    QString recordedFile() const
    {
        return recorder->startedPaths.isEmpty() ? QString() : recorder->startedPaths.back();
    }
    // Base64 is plain ASCII, so Latin-1 keeps it unchanged. The hub call and the "audio" field of
    // the message both carry this form.
    QString expectedAudio() const { return QString::fromLatin1(recorder->recording.toBase64()); }

    // The audio files left anywhere under the test's folders.
    static QStringList audioFilesLeft()
    {
        QStringList out;
        // Searches the whole test root and not just the private folder, so a copy left somewhere
        // else is found too.
        QDirIterator it(AppPaths::testRoot(), {QStringLiteral("*.m4a"), QStringLiteral("*.wav")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next();
        return out;
    }

    std::shared_ptr<FakeVoiceRecorderState> recorder;
    std::shared_ptr<FakeAudioPlayers> players;
    QQuickItem button;
};

TEST_F(VoiceNotesTest, UnderASecondIsDiscardedWithItsFileAndASecondIsSentAsTheRecordedBytes)
{
    startInChat();
    // 900 ms is under the minimum of one second: the user gets a hint, and neither a file, a hub
    // call nor a row in the thread remains.
    hold(900);
    EXPECT_TRUE(notices.contains(QString::fromUtf8(VoiceNoteController::kTooShort)));
    EXPECT_FALSE(QFileInfo::exists(recordedFile()));
    EXPECT_TRUE(invoked("SendVoice").empty());
    EXPECT_TRUE(thread().messages().empty());
    EXPECT_FALSE(voice().isRecordingVoice());

    // Notices pile up, so the hint from the short hold has to go before the empty list can speak
    // for the second note.
    notices.clear();
    voice().handleVoicePressStart(QPointF(110, 124));
    // While it records: a private file, in the private folder, and the counter.
    const QFileInfo file(recordedFile());
    // absolutePath() is the directory without the file name, which is why it compares equal to the
    // folder itself.
    EXPECT_EQ(file.absolutePath(), QDir(PrivateAudioFiles::folder()).absolutePath());
    EXPECT_EQ(file.permissions() & groupOrOther(), QFileDevice::Permissions());
    EXPECT_EQ(QFileInfo(PrivateAudioFiles::folder()).permissions() & groupOrOther(), QFileDevice::Permissions());
    // The peer's id stays out of the name, so a directory listing does not tell who the note was
    // for.
    EXPECT_FALSE(file.fileName().contains("P1"));
    // Exactly 1000 ms is the shortest length that is sent, and the counter turns it into 1 whole
    // second.
    clock.advance(1000);
    EXPECT_EQ(voice().recordingSeconds(), 1);
    voice().handleVoicePressEnd();
    ASSERT_TRUE(waitUntil([&] { return invoked("SendVoice").size() == 1; }));
    // The arguments are the peer, the Base64 sound and the id of the message replied to. Without a
    // reply the third is an empty string; it is not left out.
    EXPECT_EQ(invoked("SendVoice")[0].arguments, Json::array({"P1", expectedAudio().toStdString(), ""}));
    EXPECT_TRUE(notices.isEmpty()) << notices.join("|").toStdString();
    EXPECT_EQ(voice().recordingSeconds(), 0);
    EXPECT_TRUE(audioFilesLeft().isEmpty()) << audioFilesLeft().join(" ").toStdString();

    // One row, not two: the discarded hold added nothing to the thread.
    ASSERT_EQ(thread().messages().size(), 1u);
    const Json& note = thread().messages().front();
    EXPECT_EQ(voiceRecordText(note, "type"), "voice");
    EXPECT_EQ(voiceRecordText(note, "to"), "P1");
    EXPECT_EQ(voiceRecordText(note, "from"), "U1");
    EXPECT_EQ(voiceRecordText(note, "audio"), expectedAudio().toStdString());
    // The number at the end is still 0, although a discarded hold came before this note.
    EXPECT_TRUE(QString::fromStdString(voiceRecordText(note, "localId")).endsWith("-0"))
        << voiceRecordText(note, "localId");
    // The row is in the thread before its status becomes "sent". Each poll reads the front row
    // anew, because an update may replace the element that note refers to.
    ASSERT_TRUE(waitUntil([&] { return voiceRecordText(thread().messages().front(), "sendStatus") == "sent"; }));
    // The cache has what the screen shows.
    ASSERT_TRUE(waitUntil([&] { return hasRow(cached("P1"), "sendStatus", "sent"); }));
}

// Distance from the press and a position outside the button must both hold. The table brackets the
// distance with 34 px, which keeps recording, and 66 px, which cancels.
TEST_F(VoiceNotesTest, OnlyASlideOfSixtyPixelsThatLeavesTheButtonCancels)
{
    struct Case {
        QPointF to;
        bool cancels;
    };
    // The press is at (110, 124) on a button spanning x 100..300, y 100..148.
    const Case cases[] = {
        {{300, 124}, false},  // 190 px away, on the right border: inside
        {{301, 124}, true},   // 191 px away and outside
        {{110, 90}, false},   // outside above, but only 34 px away
        {{110, 149}, false},  // outside below, 25 px away
        {{110, 190}, true},   // 66 px away below
        {{250, 140}, false},  // far, inside
    };
    startInChat();
    // The hub's log runs on through all cases, so this is a running total. Four of the six slides
    // do not cancel, which makes it 4 at the end.
    int sends = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("to %1,%2").arg(c.to.x()).arg(c.to.y()).toStdString());
        notices.clear();
        voice().handleVoicePressStart(QPointF(110, 124));
        ASSERT_TRUE(voice().isRecordingVoice());
        // Well over a second, so a note that is not sent was stopped by the slide and not by its
        // length.
        clock.advance(1500);
        voice().handleVoiceDragUpdate(c.to);
        settle();
        // Checked before the button is let go: the slide itself ends the recording and shows the
        // notice.
        EXPECT_EQ(voice().voiceCancelArmed(), c.cancels);
        EXPECT_EQ(notices.contains(QString::fromUtf8(VoiceNoteController::kCancelled)), c.cancels);
        EXPECT_EQ(voice().isRecordingVoice(), !c.cancels);
        // After a cancelled slide the release still arrives, and it must not send anything.
        voice().handleVoicePressEnd();
        settle();
        if (!c.cancels)
            ++sends;
        ASSERT_TRUE(waitUntil([&] { return int(invoked("SendVoice").size()) == sends; }));
        EXPECT_FALSE(QFileInfo::exists(recordedFile()));
    }
    // In a cancelling case the wait above is met at once, so this pause gives an unwanted late
    // call time to show up.
    settle(200);
    EXPECT_EQ(int(invoked("SendVoice").size()), sends);
}

TEST_F(VoiceNotesTest, ALetGoWhileTheRecorderStartsSendsNothingAndTurnsTheMicrophoneOff)
{
    startInChat();
    // Keeps the start pending until finish(), so the release below falls between the press and the
    // running recorder.
    recorder->startHold = std::make_shared<Completion>();
    voice().handleVoicePressStart(QPointF(110, 124));
    EXPECT_TRUE(voice().isStarting());
    voice().handleVoicePressEnd();
    // These two seconds pass after the release and must not count as recorded time, or the note
    // would be long enough to send.
    clock.advance(2000);
    recorder->startHold->finish();
    ASSERT_TRUE(waitUntil([&] { return !voice().isStarting(); }));
    settle();
    EXPECT_FALSE(voice().isRecordingVoice());
    EXPECT_FALSE(recorder->running);
    // Exactly one stop: the start did go through once it was let on, so the recorder had to be
    // turned off again.
    EXPECT_EQ(recorder->stops, 1);
    EXPECT_FALSE(QFileInfo::exists(recordedFile()));
    EXPECT_TRUE(invoked("SendVoice").empty());
    EXPECT_TRUE(thread().messages().empty());

    // The next press records as usual.
    recorder->startHold.reset();
    hold(1200);
    ASSERT_TRUE(waitUntil([&] { return invoked("SendVoice").size() == 1; }));
}

TEST_F(VoiceNotesTest, WithoutPermissionOrWithoutAPathNothingStartsOrIsSentAndARefusalSaysWhy)
{
    startInChat();
    recorder->permission = false;
    voice().handleVoicePressStart(QPointF(110, 124));
    EXPECT_FALSE(voice().isRecordingVoice());
    // Without permission the recorder is not even started, so no file path was handed out.
    EXPECT_TRUE(recorder->startedPaths.isEmpty());
    // The list compared below holds one notice, so the release adds no hint about a short hold.
    voice().handleVoicePressEnd();
    // Refused the microphone, the user is told why nothing records.
    EXPECT_EQ(notices, QStringList{QString::fromUtf8(VoiceNoteController::kNoMicrophone)});
    notices.clear();

    recorder->permission = true;
    // The hold that follows is long enough, so it is the missing path that keeps the note from
    // being sent, and this happens without a notice.
    recorder->reportNoPath = true;
    hold(1500);
    EXPECT_TRUE(invoked("SendVoice").empty());
    EXPECT_TRUE(notices.isEmpty()) << notices.join("|").toStdString();
    EXPECT_FALSE(QFileInfo::exists(recordedFile()));
}

TEST_F(VoiceNotesTest, AReplyingNoteSendsTheRepliedIdAndClearsTheReply)
{
    startInChat();
    composer().setReplyTo(Json{{"id", "m7"}, {"from", "P1"}, {"to", "U1"}, {"body", "question"}, {"type", "text"}});
    ASSERT_TRUE(composer().isReplying());
    hold(1000);
    ASSERT_TRUE(waitUntil([&] { return invoked("SendVoice").size() == 1; }));
    // The hub gets just the id of the quoted message, while the row in the thread keeps a reply
    // object.
    EXPECT_EQ(invoked("SendVoice")[0].arguments[2], "m7");
    // Cleared with the send, so the next note does not answer the same message again.
    EXPECT_FALSE(composer().isReplying());
    EXPECT_EQ(voiceRecordText(thread().messages().front()["reply"], "id"), "m7");
}

TEST_F(VoiceNotesTest, WithTheHubDownTheNoteFailsStaysFailedOnReopenAndARetrySendsItWithoutReply)
{
    startInChat();
    runSync(dms().disconnect());
    // Dropping the link is not enough, as a send could bring it up again; refused negotiations
    // keep it down.
    dm().failNegotiations(100);
    composer().setReplyTo(Json{{"id", "m7"}, {"from", "P1"}, {"to", "U1"}, {"body", "question"}, {"type", "text"}});
    hold(1000);
    // The limit is longer than elsewhere to leave room for the attempts to connect.
    ASSERT_TRUE(waitUntil([&] { return notices.contains(QString::fromUtf8(VoiceNoteController::kOffline)); }, 15000));
    ASSERT_EQ(thread().messages().size(), 1u);
    // A failed note stays in the thread, which is what makes the retry below possible.
    EXPECT_EQ(voiceRecordText(thread().messages().front(), "sendStatus"), "failed");
    EXPECT_EQ(screen->timeline().data(screen->timeline().index(0), MessageTimelineModel::StatusMarkRole).toString(),
              "failed");
    EXPECT_TRUE(screen->timeline().data(screen->timeline().index(0), MessageTimelineModel::VoiceRole).toBool());
    EXPECT_TRUE(invoked("SendVoice").empty());
    // The chat is reopened below, so the failed state has to be in the cache before that.
    ASSERT_TRUE(waitUntil([&] { return hasRow(cached("P1"), "sendStatus", "failed"); }));

    // Back online and reopened, the note still reads failed.
    dm().failNegotiations(0);
    runSync(dms().connect());
    thread().closeActiveChat();
    open("P1");
    ASSERT_EQ(thread().messages().size(), 1u);
    EXPECT_EQ(voiceRecordText(thread().messages().front(), "sendStatus"), "failed");
    notices.clear();
    // The note is named by its message key and not by its row. The recorded file is not needed, as
    // the sound is in the row itself.
    voice().retry(dmMessageKey(thread().messages().front()));
    ASSERT_TRUE(waitUntil([&] { return invoked("SendVoice").size() == 1; }));
    // The first attempt answered m7, yet the retry sends an empty reply id.
    EXPECT_EQ(invoked("SendVoice")[0].arguments, Json::array({"P1", expectedAudio().toStdString(), ""}));
    ASSERT_TRUE(waitUntil([&] { return voiceRecordText(thread().messages().front(), "sendStatus") == "sent"; }));
    EXPECT_TRUE(notices.isEmpty()) << notices.join("|").toStdString();
}

TEST_F(VoiceNotesTest, AHubRefusalFailsTheNoteWithItsReason)
{
    startInChat();
    // Takes the place of the handler from SetUp, so the call reaches the hub and is refused there,
    // unlike the offline case.
    dm().onInvoke("SendVoice", [](const Hub::Invocation&) { return Hub::Reply::fail("too large"); });
    hold(1000);
    // front() is read on the first poll, so the row must already be in the thread when hold()
    // returns.
    ASSERT_TRUE(waitUntil([&] { return voiceRecordText(thread().messages().front(), "sendStatus") == "failed"; }));
    ASSERT_EQ(notices.size(), 1);
    // The notice is a fixed opening followed by the hub's own reason, so the two parts are checked
    // separately.
    EXPECT_TRUE(notices[0].startsWith(QString::fromUtf8(VoiceNoteController::kSendFailed)));
    EXPECT_TRUE(notices[0].contains("too large")) << notices[0].toStdString();
}

TEST_F(VoiceNotesTest, APendingNoteReadBackWithNoSendRunningReadsFailed)
{
    // Saved before start(), like a row left by an earlier run: it says "pending", but no send is
    // under way that could ever settle it.
    runSync(db().saveMessage("U1",
                             Json{{"id", "voice-1-0"},
                                  {"localId", "voice-1-0"},
                                  {"from", "U1"},
                                  {"to", "P1"},
                                  {"type", "voice"},
                                  {"audio", "AAAA"},
                                  {"sendStatus", "pending"},
                                  {"timestamp", "2024-05-01T10:00:00.000"}}));
    // A note with no status at all. It must stay that way, as only a pending one is turned into a
    // failed one.
    runSync(db().saveMessage("U1",
                             Json{{"id", "s1"},
                                  {"from", "U1"},
                                  {"to", "P1"},
                                  {"type", "voice"},
                                  {"audio", "AAAA"},
                                  {"timestamp", "2024-05-01T09:00:00.000"}}));
    start();
    open("P1");
    ASSERT_EQ(thread().messages().size(), 2u);
    // The newest comes first: the 10:00 note is at 0 and the 09:00 note at 1.
    EXPECT_EQ(voiceRecordText(thread().messages()[0], "sendStatus"), "failed");
    EXPECT_EQ(voiceRecordText(thread().messages()[1], "sendStatus"), "");
    // The corrected status is written back to the cache and not just shown.
    ASSERT_TRUE(waitUntil([&] { return hasRow(cached("P1"), "sendStatus", "failed"); }));
}

TEST_F(VoiceNotesTest, TwoNotesPlayAtOnceAndStoppingOneLeavesTheOther)
{
    // Different bytes in the two notes let each player be matched to its message.
    const QString a = QString::fromLatin1(QByteArray("first note").toBase64());
    const QString b = QString::fromLatin1(QByteArray("second note").toBase64());
    runSync(db().saveMessage("U1",
                             Json{{"id", "v1"},
                                  {"from", "P1"},
                                  {"to", "U1"},
                                  {"type", "voice"},
                                  {"audio", a.toStdString()},
                                  {"timestamp", "2024-05-01T10:00:00.000"}}));
    runSync(db().saveMessage("U1",
                             Json{{"id", "v2"},
                                  {"from", "P1"},
                                  {"to", "U1"},
                                  {"type", "voice"},
                                  {"audio", b.toStdString()},
                                  {"timestamp", "2024-05-01T10:01:00.000"}}));
    start();
    open("P1");
    voice().play(QStringLiteral("v1"));
    voice().play(QStringLiteral("v2"));
    // Players are listed in the order they were created, so index 0 belongs to v1 and index 1 to
    // v2.
    ASSERT_EQ(players->all.size(), 2u);
    EXPECT_EQ(players->playingCount(), 2);
    EXPECT_TRUE(voice().isPlaying("v1"));
    EXPECT_TRUE(voice().isPlaying("v2"));
    EXPECT_EQ(players->all[0]->fileBytes, "first note");
    EXPECT_EQ(players->all[1]->fileBytes, "second note");
    // The paths are copied while both notes play, to check after each one ends that its file is
    // gone.
    const QString firstFile = players->all[0]->file;
    const QString secondFile = players->all[1]->file;
    EXPECT_EQ(QFileInfo(firstFile).absolutePath(), QDir(PrivateAudioFiles::folder()).absolutePath());
    EXPECT_FALSE(firstFile.contains("v1"));
    EXPECT_EQ(QFileInfo(firstFile).permissions() & groupOrOther(), QFileDevice::Permissions());

    // A second play() on a note that is playing stops it; the other player goes on untouched.
    voice().play(QStringLiteral("v1"));
    EXPECT_FALSE(voice().isPlaying("v1"));
    EXPECT_TRUE(voice().isPlaying("v2"));
    EXPECT_TRUE(players->all[1]->playing);
    EXPECT_FALSE(QFileInfo::exists(firstFile));

    // Reaching the end by itself must clean up just as a stop does: the id leaves the playing list
    // and the file is deleted.
    players->all[1]->finish();
    EXPECT_FALSE(voice().isPlaying("v2"));
    EXPECT_FALSE(QFileInfo::exists(secondFile));
    EXPECT_TRUE(voice().playingIds().isEmpty());
}

TEST_F(VoiceNotesTest, AudioThatCannotPlayShowsTheFailureAndTheBubbleGoesBackToPlay)
{
    struct Case {
        const char* audio;
        bool playerFails;
    };
    // Three ways to fail: text that does not decode, no audio at all, and audio that gets as far
    // as a player which refuses it.
    const Case cases[] = {{"@@not base64@@", false}, {"", false}, {"c291bmQ=", true}};
    start();
    open("P1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.audio);
        notices.clear();
        players->refuseFiles = c.playerFails;
        // The empty entry is passed as nullopt, meaning a message without audio. Waiting for the
        // call to end ensures the notice is there when it is checked.
        runSync(voice().playVoiceMessage(
            QStringLiteral("x"), *c.audio ? std::optional<QString>(QString::fromLatin1(c.audio)) : std::nullopt));
        EXPECT_EQ(notices, QStringList{QString::fromUtf8(VoiceNoteController::kPlayFailed)});
        EXPECT_FALSE(voice().isPlaying("x"));
    }
    // Covers all three rounds together, including the one in which a player was asked to open a
    // file.
    EXPECT_TRUE(audioFilesLeft().isEmpty()) << audioFilesLeft().join(" ").toStdString();
}

}  // namespace
