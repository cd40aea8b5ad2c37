// The support assistant by voice: a recording from the microphone goes up
// as one multipart turn, the answer's audio becomes a private reply file,
// the conversation is closed on hang-up, and nothing is left behind.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/core/service_registry.h"
#include "app/features/support/data/support_ai_service.h"
#include "app/features/support/data/support_voice_service.h"
#include "app/platform/private_audio_files.h"
#include "app/services/calls/call_sounds.h"
#include "app/services/diagnostics/diagnostic_log_service.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_audio.h"
#include "tests/support/fake_support_service.h"
#include "tests/support/pcm_capture.h"
#include "tests/support/test_paths.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Gives an empty array when the file cannot be opened and raises no failure itself, so a caller
// comparing bytes sees a mismatch instead.
QByteArray voiceFixture()
{
    QFile f(sourcePath("/tests/platform/fixtures/turn_off_the_fan.wav"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A sawtooth that comes out the same on every call, so a test can compare a saved reply with a
// fresh call. Each 40-sample period climbs from -10000 to 39 * 500 - 10000 = 9500, inside the
// range of qint16, and 800 samples hold 20 periods.
QByteArray voiceChime()
{
    std::vector<qint16> samples(800);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qint16((i % 40) * 500 - 10000);
    return wrapPcm16Wav(samples);
}

// Recordings and spoken replies share this folder, so an empty list shows that neither kind was
// left behind.
QStringList privateFiles()
{
    return QDir(PrivateAudioFiles::folder()).entryList(QDir::Files);
}

// Runs the real voice service between a fake microphone, fake players and a fake support server.
// Diagnostic records that would be shipped land in a list the tests can read.
class SupportVoiceServiceTest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        support.useAsSupportBase();
        signIn("u1", "tok", "r1");
        // The microphone is fed the samples of the same wav that voiceFixture() reads, which is
        // what lets the first test compare the uploaded file with it byte for byte.
        PcmCapture::install(PcmCapture::wavSamples(sourcePath("/tests/platform/fixtures/turn_off_the_fan.wav")),
                            PcmCapture::AtOnce);
        players = FakeAudioPlayers::install();
        DiagnosticLogService::Deps deps;
        deps.supportDir = [this] { return logDir.path(); };
        deps.apiBaseUrl = [] { return QStringLiteral("https://ingest.test"); };
        deps.initialMode = []() -> std::optional<ConnMode> { return ConnMode::online; };
        // Stands in for the network upload: it parses each shipped batch, keeps the matching
        // records and reports 200, so the log service takes the batch as delivered.
        deps.post = [this](QUrl, QByteArray body, qint64) -> QCoro::Task<int> {
            // Only the support records: a refused renewal leaves one of its own.
            const Json shipped = Json::parse(body.toStdString());
            for (const Json& r : shipped["logs"]) {
                // A record without a tag reads as an empty string and is dropped; the prefix lets
                // support_ai_voice through.
                if (QString::fromStdString(r.value("tag", "")).startsWith("support_ai"))
                    records << r;
            }
            co_return 200;
        };
        ServiceRegistry::current().provide(std::make_unique<DiagnosticLogService>(deps));
    }

    // One recorded turn; the failure's sentence when it failed.
    std::optional<SupportVoiceReply> speak(SupportVoiceService& voice, bool autoPlay, QString* failure = nullptr)
    {
        // Only SupportVoiceException is turned into an empty result; anything else escapes and
        // fails the test. An empty result with failure untouched means that stopAndSend() itself
        // returned nothing.
        try {
            runSync(voice.startRecording());
            return runSync(voice.stopAndSend(autoPlay));
        } catch (const SupportVoiceException& e) {
            if (failure)
                *failure = e.message();
        }
        return std::nullopt;
    }

    // Builds the body of a successful turn. An absent id or empty audio leaves its key out
    // altogether instead of sending null or an empty string: answer(std::nullopt, voiceChime())
    // has audio_base64 but no conversation_id.
    static Json answer(const std::optional<QString>& conversationId, const QByteArray& audio = {})
    {
        Json a{{"transcript", "turn off the fan"},
               {"reply_text", "Done."},
               {"detected_language", "en"},
               {"gate_action", "none"}};
        if (conversationId)
            a["conversation_id"] = conversationId->toStdString();
        if (!audio.isEmpty())
            a["audio_base64"] = audio.toBase64().toStdString();
        return a;
    }

    FakeSupportService support;
    std::shared_ptr<FakeAudioPlayers> players;
    QTemporaryDir logDir;
    // Filled by the post callback for the whole test, so a test that goes through several cases
    // has to clear it between them.
    QList<Json> records;
};

}  // namespace

// With automatic playback off, the recording and the reply both stay on disk after the turn, and
// it is dispose() that removes them.
TEST_F(SupportVoiceServiceTest, TheRecordingGoesUpAsTurnWavAndTheReplyIsKeptForTheCaller)
{
    support.voiceTurns = {FakeSupportService::voiceAnswer(answer(QStringLiteral("c1"), voiceChime()))};
    SupportVoiceService voice;
    ASSERT_TRUE(voice.hasPermission());
    const std::optional<SupportVoiceReply> reply = speak(voice, false);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->transcript, "turn off the fan");
    EXPECT_EQ(reply->replyText, "Done.");
    EXPECT_EQ(reply->detectedLanguage, "en");
    EXPECT_EQ(voice.conversationId(), "c1");

    const QList<RecordedRequest> turns = support.requestsTo("POST", "/voice/turn");
    ASSERT_EQ(turns.size(), 1);
    EXPECT_EQ(turns[0].header("authorization"), "Bearer tok");
    const auto parts = FakeSupportService::formParts(turns[0]);
    // No conversation is known yet, so the audio is the only part; a conversation_id part appears
    // only once an answer has named one.
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0].name, "audio");
    EXPECT_EQ(parts[0].fileName, "turn.wav");
    // The whole file has to match, wav header included. Only the size is printed on a mismatch,
    // since the bytes would be unreadable in the log.
    EXPECT_TRUE(parts[0].data == voiceFixture()) << parts[0].data.size();

    // Without automatic playback nothing plays; the caller may play both files.
    ASSERT_TRUE(reply->replyAudioPath);
    EXPECT_TRUE(PrivateAudioFiles::owns(*reply->replyAudioPath));
    QFile saved(*reply->replyAudioPath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The saved file holds the decoded bytes, not the base64 text that the answer carried.
    EXPECT_TRUE(saved.readAll() == voiceChime());
    EXPECT_TRUE(QFile::exists(reply->recordingPath));
    EXPECT_TRUE(players->all.empty());

    voice.dispose();
    EXPECT_TRUE(privateFiles().isEmpty()) << privateFiles().join(' ').toStdString();
}

// Three turns whose answers carry c1, then no id, then c3. What each request holds shows which id
// the service kept from the answer before it.
TEST_F(SupportVoiceServiceTest, TheNextTurnCarriesTheConversationAndPlaysItsReplyOnce)
{
    support.voiceTurns = {FakeSupportService::voiceAnswer(answer(QStringLiteral("c1"))),
                          FakeSupportService::voiceAnswer(answer(std::nullopt, voiceChime())),
                          FakeSupportService::voiceAnswer(answer(QStringLiteral("c3")))};
    SupportVoiceService voice;
    const auto first = speak(voice, true);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->replyAudioPath);
    EXPECT_TRUE(players->all.empty());  // no audio, nothing played

    const auto second = speak(voice, true);
    ASSERT_TRUE(second && second->replyAudioPath);
    const QList<RecordedRequest> turns = support.requestsTo("POST", "/voice/turn");
    ASSERT_EQ(turns.size(), 2);
    const auto parts = FakeSupportService::formParts(turns[1]);
    // The id from the first answer goes ahead of the audio, as a form part of its own.
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].name, "conversation_id");
    EXPECT_EQ(parts[0].data, "c1");
    // Index 0 is the second turn's player, because the first turn had no audio and was just seen
    // to create none.
    EXPECT_EQ(players->all[0]->file, *second->replyAudioPath);
    EXPECT_TRUE(players->all[0]->fileBytes == voiceChime());
    // An answer without an id ends the conversation: the next turn starts one.
    EXPECT_FALSE(voice.conversationId());
    ASSERT_TRUE(speak(voice, true));
    // Request 2 is the third turn. It has the audio part alone, so c1 was not kept on from the
    // first turn after the second answer left the id out.
    EXPECT_EQ(FakeSupportService::formParts(support.requestsTo("POST", "/voice/turn").at(2)).size(), 1);

    // Heard out, the reply goes; the recordings went with their turns.
    players->all[0]->finish();
    EXPECT_TRUE(privateFiles().isEmpty()) << privateFiles().join(' ').toStdString();
}

TEST_F(SupportVoiceServiceTest, FailedTurnsGiveTheVoiceSentencesAndRecords)
{
    // One server answer with the sentence the user should see and the level of the diagnostic
    // record it should leave.
    struct Case {
        FakeResponse answer;
        QString message;
        QString level;  // empty: no record
    };
    // The status picks the sentence: 429 and 503 mean busy, 401 a sign-in problem, 500 temporarily
    // unavailable, and the text of an error body is not shown. The last three are 200 answers that
    // cannot be used: an array instead of an object, a number as transcript, and audio that is not
    // base64. Those leave no record.
    const std::vector<Case> cases = {
        {FakeResponse::text(500, "boom"), "Support is temporarily unavailable — please try again shortly.", "warn"},
        {FakeResponse::text(500, R"({"detail": "only the client sees this"})"),
         "Support is temporarily unavailable — please try again shortly.", "warn"},
        {FakeResponse::text(429, "Support is busy right now"), SupportAiService::busySentence(), "warn"},
        {FakeResponse::text(503, ""), SupportAiService::busySentence(), "warn"},
        {FakeResponse::text(401, ""), "Support sign-in failed — please sign out and back in.", "error"},
        {FakeResponse::text(200, "[1]"), "Support returned an answer that could not be read.", ""},
        {FakeResponse::text(200, R"({"transcript": 5})"), "Support returned an answer that could not be read.", ""},
        {FakeResponse::text(200, R"({"audio_base64": "***"})"), "Support returned an answer that could not be read.",
         ""},
    };
    for (const Case& c : cases) {
        // A refused renewal after a 401 may end the session; each case starts signed in.
        signIn("u1", "tok", "r1");
        // Otherwise the records of the case before would count towards this one's size check.
        records.clear();
        support.voiceTurns = {c.answer};
        SupportVoiceService voice;
        QString failure;
        EXPECT_FALSE(speak(voice, true, &failure));
        const std::string where = c.answer.body.toStdString();
        EXPECT_EQ(failure, c.message) << where;
        if (c.level.isEmpty()) {
            EXPECT_TRUE(records.isEmpty()) << where;
        } else {
            // Has to stop the test on a mismatch, because the lines below index records[0].
            ASSERT_EQ(records.size(), 1) << where;
            EXPECT_EQ(records[0]["level"], c.level.toStdString()) << where;
            EXPECT_EQ(records[0]["tag"], "support_ai_voice");
            // For a 503 the expected message ends in "failed (HTTP 503)".
            EXPECT_EQ(
                records[0]["message"],
                QStringLiteral("Support AI voice: voice/turn failed (HTTP %1)").arg(c.answer.status).toStdString());
            EXPECT_EQ(records[0]["extra"]["endpoint"], (support.baseUrl() + "/voice/turn").toStdString());
        }
        EXPECT_FALSE(voice.conversationId());
        // A failed turn's recording goes at once.
        EXPECT_TRUE(privateFiles().isEmpty()) << where;
    }
}

TEST_F(SupportVoiceServiceTest, AnUnreachableServiceIsANetworkIssue)
{
    // Stopped before the turn, so the request gets no HTTP answer at all. The record therefore
    // speaks of a transport error and has no status in it.
    support.backend().stop();
    SupportVoiceService voice;
    QString failure;
    EXPECT_FALSE(speak(voice, true, &failure));
    EXPECT_EQ(failure, "Network issue — please check your connection and try again.");
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0]["message"], "Support AI voice: voice/turn transport error");
    EXPECT_EQ(records[0]["level"], "warn");
}

TEST_F(SupportVoiceServiceTest, SignedOutNothingIsRecordedOrSent)
{
    // Undoes the sign-in made in SetUp(), leaving the microphone and the server ready, so the
    // missing session is the only reason for the turn to fail.
    runSync(AuthStorage::clear());
    SupportVoiceService voice;
    QString failure;
    EXPECT_FALSE(speak(voice, true, &failure));
    EXPECT_EQ(failure, "Please sign in to use support.");
    EXPECT_FALSE(voice.isRecording());
    EXPECT_TRUE(support.requests().isEmpty());
    EXPECT_TRUE(privateFiles().isEmpty());
    // Nothing recording: a stop sends nothing either.
    EXPECT_FALSE(runSync(voice.stopAndSend()));
    // Checked again because the stop above returned nothing instead of throwing, and it must not
    // have sent a request on the way.
    EXPECT_TRUE(support.requests().isEmpty());
}

TEST_F(SupportVoiceServiceTest, HangUpClosesOnlyAKnownConversationEachTime)
{
    SupportVoiceService voice;
    runSync(voice.startRecording());
    // Hanging up in the middle of a recording drops it: no turn is sent, the file goes, and with
    // no conversation id there is nothing to close.
    runSync(voice.hangUp());
    EXPECT_FALSE(voice.isRecording());
    EXPECT_TRUE(support.requests().isEmpty());
    EXPECT_TRUE(privateFiles().isEmpty());

    support.voiceTurns = {FakeSupportService::voiceAnswer(answer(QStringLiteral("c1")))};
    ASSERT_TRUE(speak(voice, true));
    runSync(voice.hangUp());
    // The id survives the first hang-up, so the second one sends its own close for c1. That gives
    // the two requests counted below.
    runSync(voice.hangUp());
    const QList<RecordedRequest> closes = support.requestsTo("POST", "/conversation/c1/close");
    ASSERT_EQ(closes.size(), 2);
    EXPECT_EQ(closes[0].header("authorization"), "Bearer tok");
    EXPECT_TRUE(closes[0].body.isEmpty());
}

// The id comes from the server and is put into the path of the close request, so it must not be
// able to change which path is called.
TEST_F(SupportVoiceServiceTest, ServerConversationIdsStayOneSegmentOrCloseNothing)
{
    struct Case {
        QString id;
        QByteArray rawPath;  // empty: no close at all
    };
    // In "../x" the slash becomes %2F, which keeps the id within one path segment.
    // Percent-encoding does not help with "." and "..", because dots are unreserved characters and
    // such segments are resolved away in a URL, so these ids send no close.
    for (const Case& c : {Case{"../x", "/conversation/..%2Fx/close"}, Case{"..", ""}, Case{".", ""}}) {
        support.backend().clearRequests();
        support.voiceTurns = {FakeSupportService::voiceAnswer(answer(c.id))};
        SupportVoiceService voice;
        ASSERT_TRUE(speak(voice, true));
        // Drops the voice turn itself, so that what is counted afterwards comes from the hang-up
        // alone.
        support.backend().clearRequests();
        runSync(voice.hangUp());
        if (c.rawPath.isEmpty()) {
            EXPECT_TRUE(support.requests().isEmpty()) << c.id.toStdString();
        } else {
            ASSERT_EQ(support.requests().size(), 1);
            // The raw path is compared because a decoded one would show a plain slash and hide
            // whether it was escaped.
            EXPECT_EQ(support.requests()[0].rawPath, c.rawPath);
        }
    }
}
