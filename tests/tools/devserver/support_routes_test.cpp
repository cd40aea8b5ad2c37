// The local backend's demo support assistant as the run command shows it:
// on its own address from the configuration, a typed turn answers after two
// "running" polls, a voice turn answers with a transcript and a spoken
// chime, and only a live session gets in.
#include <gtest/gtest.h>

#include <QFile>

#include "app/features/support/data/support_ai_service.h"
#include "app/features/support/data/support_voice_service.h"
#include "tests/support/api_fixture.h"
#include "tests/support/counting_clock.h"
#include "tests/support/fake_audio.h"
#include "tests/support/pcm_capture.h"
#include "tests/support/test_paths.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Runs the application's typed and spoken support services against the local server, using the
// configuration that the server itself writes. The fixture signs the demo account in and records
// the method and path of the requests reaching the support service, which the tests later count or
// inspect. The typed turn's waits run on the counting clock, so the test has to advance it for the
// polls to go on. The voice turn takes its sound from a recording and plays into fake players.
class DevServerSupport : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [this](const QString& line) { logged << line; };
        demo = server.createDemoAccount();
        QStringList problems;
        // The dump goes through the application's own parser, and a problem it reports is fatal
        // here, which keeps the test body from running on a half-read configuration.
        installAppConfig(AppConfig::fromJson(QByteArray::fromStdString(server.appConfig().dump()), &problems));
        ASSERT_TRUE(problems.isEmpty()) << problems.join("; ").toStdString();
        const devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
        QObject::connect(&server.supportService(), &FakeBackend::requestReceived, &server,
                         [this](const RecordedRequest& r) { paths << r.method + " " + r.path; });
    }

    CountingClock clock;
    devserver::DevServer server;
    devserver::DemoAccount demo;
    QStringList paths;
    QStringList logged;
};

// Callers drop the returned task, and the coroutine carries on without it, so both pointers must
// stay valid until one of them is filled. A refused or failed turn becomes text, since an
// exception could not reach the caller.
QCoro::Task<> supportDemoAsk(std::optional<SupportReply>* out, QString* failure)
{
    try {
        *out = co_await SupportAiService::ask(std::nullopt, QStringLiteral("My plug won't connect"));
    } catch (const SupportAiException& e) {
        *failure = e.message();
    }
}

}  // namespace

TEST_F(DevServerSupport, ATypedTurnIsAnsweredAfterTwoRunningPolls)
{
    EXPECT_NE(appConfig().supportBaseUrl, server.baseUrl());
    std::optional<SupportReply> reply;
    QString failure;
    supportDemoAsk(&reply, &failure);
    // The clock moves once the wait numbered poll has been scheduled; advancing sooner would leave
    // that wait pending. Three waits cover two "running" answers and the final one.
    for (int poll = 1; poll <= 3; ++poll) {
        ASSERT_TRUE(waitUntil([&] { return clock.scheduled(SupportAiService::kPollWaitMs) == poll; }))
            << failure.toStdString();
        clock.advance(SupportAiService::kPollWaitMs);
    }
    // Waiting for either outcome lets a failed turn end at once with its message, not with a bare
    // timeout.
    ASSERT_TRUE(waitUntil([&] { return reply.has_value() || !failure.isEmpty(); }));
    ASSERT_TRUE(reply) << failure.toStdString();
    EXPECT_TRUE(reply->text.contains("plug")) << reply->text.toStdString();
    EXPECT_FALSE(reply->conversationId.isEmpty());
    // One request to send the question plus three polls makes 4.
    EXPECT_EQ(paths.size(), 4);
}

TEST_F(DevServerSupport, AVoiceTurnComesBackWithTranscriptReplyAndAChime)
{
    PcmCapture::install(PcmCapture::wavSamples(sourcePath("/tests/platform/fixtures/turn_off_the_fan.wav")),
                        PcmCapture::AtOnce);
    auto players = FakeAudioPlayers::install();
    SupportVoiceService voice;
    runSync(voice.startRecording());
    const std::optional<SupportVoiceReply> reply = runSync(voice.stopAndSend(true), 10000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->transcript, "(a 2.9 s voice message)");
    EXPECT_FALSE(reply->replyText.isEmpty());
    EXPECT_EQ(reply->detectedLanguage, "en");
    ASSERT_TRUE(reply->replyAudioPath);
    EXPECT_TRUE(players->all.at(0)->fileBytes.startsWith("RIFF"));
    // Well past the size of a usual 44-byte WAV header, so the chime must carry sound.
    EXPECT_GT(players->all.at(0)->fileBytes.size(), 4000);
    runSync(voice.hangUp());
    // Hanging up has to close the conversation on the server as its last request. The id is read
    // afterwards, so the service must still hold it then.
    EXPECT_EQ(paths.last(), "POST /conversation/" + *voice.conversationId() + "/close");
}

TEST_F(DevServerSupport, OnlyALiveSessionGetsIn)
{
    // Replaces the good session from SetUp with a token the store did not issue.
    signIn(demo.userId, "not-a-token", "r");
    std::optional<SupportReply> reply;
    QString failure;
    supportDemoAsk(&reply, &failure);
    // The clock is not advanced here, so the refusal has to arrive before any poll wait is due.
    ASSERT_TRUE(waitUntil([&] { return !failure.isEmpty(); }));
    EXPECT_TRUE(failure.startsWith("Support sign-in failed")) << failure.toStdString();
}
