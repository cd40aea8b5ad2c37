// The local backend's voice turn: the demo account's voice profile sends the
// hands-free conversation down the backend road, where a recorded clip
// comes back as the demo transcript, a reply and a chime to play; a clip too
// short to hold speech is answered with nothing, and one without a live
// token is refused.
#include <gtest/gtest.h>

#include <QFile>

#include "app/features/voice_ai/domain/voice_conversation_controller.h"
#include "app/shared/services/pinned_http_client.h"
#include "app/shared/utils/url_builder.h"
#include "tests/support/api_fixture.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_audio.h"
#include "tests/support/fake_voice.h"
#include "tests/support/pcm_capture.h"
#include "tests/support/test_paths.h"
#include "tests/support/virtual_clock.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class DevServerVoiceTurn : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        const devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");
        token = t.token;
        signIn(demo.userId, t.token, t.refreshToken);
    }

    int statusOf(const QByteArray& clip, const QByteArray& bearer)
    {
        HttpRequest request;
        request.method = "POST";
        request.url = UrlBuilder(server.baseUrl()).path(QStringLiteral("/Speech/voiceTurn")).build();
        request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("audio/wav")});
        request.headers.append({QByteArrayLiteral("Authorization"), "Bearer " + bearer});
        request.body = clip;
        PinnedHttpClient http;
        return runSync(http.send(request)).status;
    }

    VirtualClock clock;
    devserver::DevServer server;
    devserver::DemoAccount demo;
    QString token;
};

}  // namespace

TEST_F(DevServerVoiceTurn, TheDemoConversationTakesTheBackendRoadAndHearsTheDemoReply)
{
    FakeVoice voice;
    auto players = FakeAudioPlayers::install();
    const QString fixture = sourcePath("/tests/platform/fixtures/turn_off_the_fan.wav");
    PcmCapture::install(PcmCapture::wavSamples(fixture), PcmCapture::AtOnce);
    VoiceConversationController talk([](QString) -> QCoro::Task<QString> { co_return QStringLiteral("local"); });
    spawnGuarded(talk.start(), QStringLiteral("test.talk"));
    ASSERT_TRUE(waitUntil([&] { return talk.phase() == VoicePhase::listening; }));
    for (int i = 0; i < 30; ++i)
        clock.advance(VoiceConversationController::kClipStepMs);
    ASSERT_TRUE(waitUntil([&] { return talk.phase() == VoicePhase::speaking; }, 10000));
    EXPECT_EQ(talk.heard(), QStringLiteral("(demo) I heard you"));
    EXPECT_FALSE(talk.reply().isEmpty());
    ASSERT_EQ(players->all.size(), 1u);
    EXPECT_TRUE(players->all[0]->fileBytes.startsWith("RIFF"));
    EXPECT_GT(players->all[0]->fileBytes.size(), 44);
    // Nothing was spoken or heard on this computer.
    EXPECT_FALSE(voice.log.contains(QStringLiteral("listen")));
    talk.stop();

    QFile f(fixture);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray wav = f.readAll();
    EXPECT_EQ(statusOf(wav.left(1000), token.toUtf8()), 204);
    EXPECT_EQ(statusOf("not a clip at all, only some text that is long enough", token.toUtf8()), 400);
    EXPECT_EQ(statusOf(wav, "expired"), 401);
}
