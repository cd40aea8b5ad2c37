// The local backend's cloud speech-to-text: the application's cloud engine
// sends the recorded command and gets back what pocketsphinx hears in it;
// anything but a 16 kHz mono WAV file is refused, and so is a request
// without a live token.
#include <gtest/gtest.h>

#include <QFile>

#include "app/voice_assist/backend_cloud_stt_engine.h"
#include "tests/support/api_fixture.h"
#include "tests/support/async_test.h"
#include "tests/support/test_paths.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class DevServerSpeech : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        const devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
    }
    static QString failureOf(const QByteArray& wav)
    {
        try {
            runSync(BackendCloudSttEngine::transcribeWavBytes(wav), 20000);
        } catch (const CloudSttError& e) {
            return e.message();
        }
        return {};
    }
    devserver::DevServer server;
    devserver::DemoAccount demo;
};

TEST_F(DevServerSpeech, TheRecordedCommandComesBackAsItsTranscript)
{
    QFile f(sourcePath("/tests/platform/fixtures/turn_off_the_fan.wav"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray wav = f.readAll();
    EXPECT_EQ(runSync(BackendCloudSttEngine::transcribeWavBytes(wav), 30000), QStringLiteral("turn off the fan"));

    EXPECT_EQ(failureOf("RIFF not a wav file at all, just text"), QStringLiteral("Cloud STT returned HTTP 400."));
    runSync(AuthStorage::clear());
    EXPECT_EQ(failureOf(wav), BackendCloudSttEngine::signInText());
}

}  // namespace
