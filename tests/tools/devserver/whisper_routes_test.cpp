// The whisper command-line engine as the run command installs it: the
// settings come from the configuration the local backend writes, the setup
// takes the release from it and unpacks the stand-in from its sub-folder,
// and the installed program hears a recording as "Demo transcript".
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/core/service_registry.h"
#include "app/voice_assist/whisper_cli_setup.h"
#include "app/voice_assist/whisper_cli_stt_engine.h"
#include "tests/support/async_test.h"
#include "tests/support/core_fixture.h"
#include "tests/support/pcm_capture.h"
#include "tools/devserver/dev_server.h"

namespace casoru {
namespace {

using casoru::testing::runSync;

class DevServerWhisper : public casoru::testing::CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        server.log = [](const QString&) {};
        QStringList problems;
        WhisperCliSettings::install(
            WhisperCliSettings::fromConfigJson(QByteArray::fromStdString(server.appConfig().dump()), &problems));
        ASSERT_TRUE(problems.isEmpty()) << problems.join("; ").toStdString();
    }

    devserver::DevServer server;
};

TEST_F(DevServerWhisper, TheSetupInstallsTheStandinWhichHearsTheDemoTranscript)
{
    const WhisperCliSettings& settings = WhisperCliSettings::current();
    ASSERT_TRUE(settings.sources.contains(WhisperCliSetup::platformKey()));
    EXPECT_FALSE(settings.sources.value(WhisperCliSetup::platformKey()).sha256.isEmpty());
    EXPECT_FALSE(settings.modelSha256.isEmpty());
    EXPECT_TRUE(settings.modelUrl.startsWith(server.baseUrl()));

    // A model already in place (sparse, past the size rule): only the release is fetched.
    WhisperCliSetup& setup = ServiceRegistry::current().get<WhisperCliSetup>();
    QFile model(QDir(WhisperCliSetup::baseDir()).filePath("ggml-base.en.bin"));
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    ASSERT_TRUE(model.resize(WhisperCliSetup::kModelKeepAboveBytes + 1));
    model.close();
    QStringList errors;
    EXPECT_TRUE(runSync(setup.runFullSetup([&](const QString& e) { errors << e; }, {}, {}), 10000));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    const WhisperCliStatus status = runSync(setup.readStatus());
    ASSERT_TRUE(status.installed());
    EXPECT_EQ(*status.binaryPath, QDir(WhisperCliSetup::baseDir()).filePath("extracted/whisper-cli"));

    casoru::testing::PcmCapture::install(QByteArray(3200, '\x03'), casoru::testing::PcmCapture::AtOnce);
    WhisperCliSttEngine engine;
    QStringList heard;
    ASSERT_TRUE(runSync(engine.ensureReady([&](const QString& e) { errors << e; })));
    runSync(engine.listen([&](const SttResult& r) { heard << r.text; }));
    runSync(engine.stop(), 10000);
    EXPECT_EQ(heard, QStringList{"Demo transcript"});
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

}  // namespace
}  // namespace casoru
