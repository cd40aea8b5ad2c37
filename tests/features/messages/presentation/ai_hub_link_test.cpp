// The messages screen's AI chat-room link against the fake "/ChatHub" over
// TLS on loopback, the fake backend for the room, a real chat cache and
// players that keep a record: spoken answers written to a private file of
// the kind their first bytes tell, played, and the file gone afterwards;
// text answers stored as the room or as one assistant row; the credit notice.

#include "app/features/messages/presentation/ai_hub_link.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "app/core/service_registry.h"
#include "app/observability/message_service.h"
#include "app/platform/private_audio_files.h"
#include "app/services/chat_local_db.h"
#include "app/shared/services/chat_signalr_service.h"
#include "app/shared/utils/json_read.h"
#include "tests/features/messages/dm_test_support.h"
#include "tests/shared/services/hub_fixture.h"
#include "tests/support/fake_audio.h"

using namespace casoru;
using namespace casoru::messages;
using namespace casoru::testing;

namespace {

// SetUp puts the fakes in place but builds no link, so a test first calls connectLink, pushes
// answers from the server side with voice or invokeClient, and then reads players, notices, the
// cache and link->aiRoom().
class AiHubLinkTest : public HubFixture {
protected:
    void SetUp() override
    {
        HubFixture::SetUp();
        // connectLink takes its AudioPlayerMaker from the registry, so the fake players go in
        // before a link is built.
        players = FakeAudioPlayers::install();
        MessageService::instance()->attachHost(&host_);
        // The signal can come more than once for one notice, for instance when it is hidden again.
        // Text is recorded only while the notice is visible and its serial differs from the last
        // one seen, so a notice shown and then hidden adds one entry and tests can compare the
        // whole list.
        QObject::connect(MessageService::instance(), &MessageService::noticeChanged, &host_, [this] {
            const int serial = MessageService::instance()->serial();
            if (MessageService::instance()->isVisible() && serial != lastSerial_) {
                lastSerial_ = serial;
                notices << MessageService::instance()->text();
            }
        });
        backend->route("GET", "/ChatRoom/R1", FakeResponse::envelope(room()));
    }

    void TearDown() override
    {
        // The link goes first, while the cache it was given by reference and the fixture's hub
        // still exist.
        link.reset();
        MessageService::instance()->attachHost(nullptr);
        QObject::disconnect(MessageService::instance(), nullptr, &host_, nullptr);
        settle();
        HubFixture::TearDown();
    }

    // Serves both as the backend's reply for the room and as the room sent along with a hub
    // message. Tests count its two messages, so adding one here changes what they expect.
    static Json room()
    {
        return Json{
            {"id", "R1"},
            {"userId", "U1"},
            {"server", "casoru-cloud"},
            {"model", "demo"},
            {"createdDate", "2024-05-01T10:00:00Z"},
            {"messages",
             Json::array(
                 {Json{{"role", "user"}, {"message", "hi"}, {"createdDate", "2024-05-01T10:00:00Z"}},
                  Json{{"role", "assistant"}, {"message", "hello"}, {"createdDate", "2024-05-01T10:00:01Z"}}})}};
    }

    FakeSignalRHub& ai() { return hub(QStringLiteral("/ChatHub")); }
    ChatLocalDb& db() { return ServiceRegistry::current().get<ChatLocalDb>(); }

    // Waits for both ends: the link's own flag and the fake hub's count. A message pushed before
    // the server counts the connection would have nobody to go to.
    void connectLink()
    {
        link = std::make_unique<AiHubLink>(db(), ServiceRegistry::current().get<AudioPlayerMaker>());
        runSync(link->connectAiSignalR());
        ASSERT_TRUE(waitUntil([&] { return link->aiHubConnected() && ai().connectedCount() == 1; }));
    }

    void voice(const QString& roomId, const QString& audio)
    {
        ai().invokeClient("ReceiveVoice",
                          Json::array({Json{{"chatRoomId", roomId.toStdString()}, {"audio", audio.toStdString()}}}));
    }

    // Null until the link has made its first player, so waits test the pointer before they read
    // from it.
    FakeAudioPlayer* lastPlayer() { return players->all.empty() ? nullptr : players->all.back().data(); }

    std::unique_ptr<AiHubLink> link;
    std::shared_ptr<FakeAudioPlayers> players;
    QStringList notices;

private:
    QObject host_;
    int lastSerial_ = -1;
};

// Writes the head bytes and pads with 0x11 up to size: {0xFF, 0xFB} with 24 gives those two and 22
// fillers. A head longer than size is kept whole. The list holds int so that values above 127 can
// be written without a narrowing error.
QByteArray bytes(std::initializer_list<int> head, int size)
{
    QByteArray b;
    for (int v : head)
        b.append(char(v));
    while (b.size() < size)
        b.append('\x11');
    return b;
}

TEST_F(AiHubLinkTest, ASpokenAnswerIsStoredTheRoomFetchedAndPlayedFromAFileOfItsKind)
{
    struct Case {
        QByteArray audio;
        const char* extension;
    };
    // The cases sit on the edges of the detection. For mp3 frames the top three bits of the second
    // byte decide: 0xE0 is 1110 0000 and counts, 0xDF is 1101 1111 and does not. A WAV needs
    // "RIFF", four bytes of any value and "WAVE", twelve bytes together, so the inputs of 7 and 11
    // bytes fall to "bin" and must not be read past their end.
    const Case cases[] = {
        {QByteArray("RIFF") + QByteArray(4, '\0') + QByteArray("WAVEfmt ") + QByteArray(20, '\1'), "wav"},
        {QByteArray("ID3") + QByteArray(20, '\2'), "mp3"},
        {bytes({0xFF, 0xFB}, 24), "mp3"},
        {bytes({0xFF, 0xE0}, 12), "mp3"},
        {bytes({0xFF, 0xDF}, 24), "bin"},
        {QByteArray("RIFF") + QByteArray(3, '\0'), "bin"},  // 7 bytes
        {QByteArray(11, 'R'), "bin"},
        {QByteArray("RIFFxxxxWAV"), "bin"},  // 11 bytes
    };
    connectLink();
    int played = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        voice("R1", QString::fromLatin1(c.audio.toBase64()));
        // One player serves the whole loop, so the wait also compares the bytes; otherwise the
        // state left by the answer before could satisfy it.
        ASSERT_TRUE(
            waitUntil([&] { return lastPlayer() && lastPlayer()->playing && lastPlayer()->fileBytes == c.audio; }));
        ++played;
        EXPECT_EQ(lastPlayer()->fileExtension, c.extension);
        const QFileInfo file(lastPlayer()->file);
        EXPECT_EQ(file.absolutePath(), QDir(PrivateAudioFiles::folder()).absolutePath());
        EXPECT_TRUE(file.fileName().startsWith("ai_voice_"));
        // The room id must not show in a file name that others could list.
        EXPECT_FALSE(file.fileName().contains("R1"));
        // The file is looked for right after finish(), with no wait, so the link has to delete it
        // while handling the end of playback. The static exists() asks the disk again, where the
        // QFileInfo object may answer from its cache.
        lastPlayer()->finish();
        EXPECT_FALSE(QFileInfo::exists(file.absoluteFilePath()));
        clock.advance(5);  // each answer its own moment, so its own row
    }
    // One player throughout, one stored row per answer, the room as fetched.
    EXPECT_EQ(players->all.size(), 1u);
    ASSERT_TRUE(link->aiRoom());
    EXPECT_EQ(link->aiRoom()->id, "R1");
    EXPECT_EQ(link->aiRoom()->messages.size(), 2);
    // The room is fetched again for every answer, not kept from the first.
    EXPECT_EQ(int(backend->requestsTo("GET", "/ChatRoom/R1").size()), played);
    const std::vector<Json> rows = runSync(db().getChatMessages("R1"));
    ASSERT_EQ(int(rows.size()), played);
    EXPECT_EQ(rows[0]["role"], "assistant");
    // A spoken answer has no text, so the row carries a fixed placeholder, and the sound stays
    // beside it as the base64 text that arrived.
    EXPECT_EQ(rows[0]["receivedMessage"], "[Voice response]");
    EXPECT_EQ(rows[0]["receivedVoiceBase64"], cases[0].audio.toBase64().toStdString());
    EXPECT_TRUE(notices.isEmpty()) << notices.join("|").toStdString();
}

TEST_F(AiHubLinkTest, ADataUriPlaysFromTheFileAndAnUnplayableFileFallsBackToMemory)
{
    connectLink();
    const QByteArray wav = QByteArray("RIFF") + QByteArray(4, '\0') + QByteArray("WAVE") + QByteArray(8, '\3');
    // The part up to the comma has to be cut off before decoding; the bytes checked below equal
    // the plain WAV, so nothing of the prefix ends up in the file.
    const QString uri = QStringLiteral("data:audio/wav;base64,") + QString::fromLatin1(wav.toBase64());
    voice("R1", uri);
    ASSERT_TRUE(waitUntil([&] { return lastPlayer() && lastPlayer()->playing; }));
    EXPECT_EQ(lastPlayer()->fileBytes, wav);
    EXPECT_EQ(lastPlayer()->fileExtension, "wav");
    EXPECT_EQ(lastPlayer()->memoryPlays, 0);
    // Kept because the next answer interrupts this one without finish(), and its file has to go on
    // that path too.
    const QString first = lastPlayer()->file;

    // A new answer stops the one playing; this one the player refuses from a
    // file, so it plays the text as it came, from memory.
    lastPlayer()->refuseFiles = true;
    const QString plain = QString::fromLatin1(wav.toBase64());
    voice("R1", plain);
    ASSERT_TRUE(waitUntil([&] { return lastPlayer()->memoryPlays == 1; }));
    EXPECT_EQ(lastPlayer()->data, wav);
    EXPECT_FALSE(QFileInfo::exists(first));
    // The file the player refused is deleted as well: no path is remembered and the folder is
    // empty, although the sound is now playing from memory.
    EXPECT_FALSE(link->aiVoiceTempPath());
    EXPECT_TRUE(QDir(PrivateAudioFiles::folder()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(notices.isEmpty()) << notices.join("|").toStdString();

    // Neither way works.
    lastPlayer()->refuseMemory = true;
    voice("R1", plain);
    ASSERT_TRUE(waitUntil([&] { return notices.contains(QString::fromUtf8(AiHubLink::kPlayFailed)); }));
}

TEST_F(AiHubLinkTest, AnswersWithoutSoundSayThereIsNothingToPlay)
{
    connectLink();
    // Three spaces are blank as they stand, while the URI becomes empty once its prefix is cut.
    // Both must end in exactly one notice, which is why the list is cleared on every round.
    for (const QString& audio : {QStringLiteral("   "), QStringLiteral("data:audio/wav;base64,")}) {
        notices.clear();
        runSync(link->playAiVoiceMessage(audio));
        EXPECT_EQ(notices, QStringList{QString::fromUtf8(AiHubLink::kNoAudio)}) << audio.toStdString();
    }
    // Whether a player was made at all is left open; the empty check comes first because
    // lastPlayer() would be null then.
    EXPECT_TRUE(players->all.empty() || !lastPlayer()->playing);
}

TEST_F(AiHubLinkTest, FailedToProcessAudioInAnyCaseShowsTheCreditNoticeAndStoresNothing)
{
    connectLink();
    // The spaces and capitals show that the text is trimmed and compared without regard to case.
    ai().invokeClient("ReceiveMessage",
                      Json::array({Json{{"chatRoomId", "R1"}, {"message", "  FAILED TO PROCESS AUDIO  "}}}));
    ASSERT_TRUE(waitUntil([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices, QStringList{QString::fromUtf8(AiHubLink::kCreditFinished)});
    // A row that must not appear cannot be waited for, so a late write gets 200 ms to show itself.
    settle(200);
    EXPECT_TRUE(runSync(db().getChatMessages("R1")).empty());
}

TEST_F(AiHubLinkTest, ATextAnswerStoresTheRoomItCameWithElseOneAssistantRow)
{
    connectLink();
    ai().invokeClient("ReceiveMessage",
                      Json::array({Json{{"chatRoomId", "R1"}, {"message", "hello"}, {"chatRoom", room()}}}));
    // The room is filed under the userId it carries, "U1", and its messages come with it.
    ASSERT_TRUE(waitUntil([&] { return !runSync(db().getChatRooms("U1")).empty(); }));
    const std::vector<Json> rooms = runSync(db().getChatRooms("U1"));
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0]["id"], "R1");
    EXPECT_EQ(rooms[0]["messages"].size(), 2u);
    ASSERT_TRUE(link->aiRoom());
    EXPECT_EQ(link->aiRoom()->id, "R1");

    ai().invokeClient("ReceiveMessage", Json::array({Json{{"chatRoomId", "R2"}, {"message", "on its own"}}}));
    ASSERT_TRUE(waitUntil([&] { return !runSync(db().getChatMessages("R2")).empty(); }));
    const std::vector<Json> rows = runSync(db().getChatMessages("R2"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["role"], "assistant");
    EXPECT_EQ(rows[0]["receivedMessage"], "on its own");
    // Still the room's own two: "hello" was already its last message, and storing the answer as a
    // row too would make three.
    EXPECT_EQ(runSync(db().getChatMessages("R1")).size(), 2u);
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(AiHubLinkTest, AnAnswerCachedInBerlinReadsBackAtItsOwnInstant)
{
    // Berlin is one or two hours ahead of UTC, so a UTC time stored without its mark and read back
    // as local would be off by that much. On a machine set to UTC the slip would not show.
    casoru::testing::ScopedLocalZone berlin("Europe/Berlin");
    connectLink();
    // Taken from the test's clock before the message is sent, so the stored time can be compared
    // to the millisecond.
    const qint64 now = clock.now().toMSecsSinceEpoch();
    ai().invokeClient("ReceiveMessage", Json::array({Json{{"chatRoomId", "R3"}, {"message", "now"}}}));
    ASSERT_TRUE(waitUntil([&] { return !runSync(db().getChatMessages("R3")).empty(); }));
    const Json row = runSync(db().getChatMessages("R3"))[0];
    const std::optional<QDateTime> at = parseIsoTime(QString::fromStdString(row["createdDate"].get<std::string>()));
    ASSERT_TRUE(at.has_value()) << row.dump();
    EXPECT_EQ(at->toMSecsSinceEpoch(), now);
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(AiHubLinkTest, ALinkClosedWhileTheRoomIsFetchedPlaysNothing)
{
    auto hold = std::make_shared<FakeHold>();
    backend->route("GET", "/ChatRoom/R1", FakeResponse::envelope(room()).heldBy(hold));
    connectLink();
    voice("R1", QString::fromLatin1(QByteArray("ID3 some sound here").toBase64()));
    // From here the request is known to be waiting in the backend, so the link is destroyed in the
    // middle of the fetch and the reply arrives when it no longer exists. The code that goes on
    // after the fetch must not touch the link or make a player.
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }));
    link.reset();
    hold->release();
    settle(200);
    EXPECT_TRUE(players->all.empty());
}

TEST_F(AiHubLinkTest, AFailedRoomFetchStillPlaysTheAnswer)
{
    // Replaces the route from SetUp. The room is an extra: when its fetch fails, aiRoom() stays
    // empty and the sound plays all the same.
    backend->route("GET", "/ChatRoom/R1", FakeResponse::json(500, Json{{"success", false}, {"message", "down"}}));
    connectLink();
    voice("R1", QString::fromLatin1(QByteArray("ID3 some sound here").toBase64()));
    ASSERT_TRUE(waitUntil([&] { return lastPlayer() && lastPlayer()->playing; }));
    EXPECT_FALSE(link->aiRoom());
}

}  // namespace
