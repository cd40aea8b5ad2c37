// Neural voices as the local backend offers them: the remote catalog lists
// both demo voices at its own pinned archives; each installs and lists, and
// speaking with one fails in the real runtime (its model is a placeholder),
// so the chain speaks with the system voice and the log says why.
#include <gtest/gtest.h>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/local_ai/model_catalog_repo.h"
#include "app/voice_assist/sherpa_tts.h"
#include "app/voice_assist/tts_voice_standard.h"
#include "app/voice_assist/voice_tts_service.h"
#include "tests/support/async_test.h"
#include "tests/support/core_fixture.h"
#include "tests/support/fake_audio.h"
#include "tests/support/fake_voice.h"
#include "tools/devserver/dev_server.h"

namespace casoru {
namespace {

using casoru::testing::runSync;

class DevServerSherpa : public casoru::testing::CoreFixture {
protected:
    devserver::DevServer server;
};

TEST_F(DevServerSherpa, BothDemoVoicesInstallAndSpeakingFallsToTheSystemVoice)
{
    server.log = [](const QString&) {};
    QStringList problems;
    SherpaTtsSettings::install(
        SherpaTtsSettings::fromConfigJson(QByteArray::fromStdString(server.appConfig().dump()), &problems));
    ASSERT_TRUE(problems.isEmpty()) << problems.join("; ").toStdString();
    ASSERT_EQ(SherpaTtsSettings::current().pins.size(), 2);

    ModelCatalogRepo repo(server.baseUrl() + "/local_ai/catalog.json");
    const QList<ModelEntry> entries = runSync(repo.load(), 10000);
    SherpaTts& voices = ServiceRegistry::current().get<SherpaTts>();
    QStringList installed;
    for (const ModelEntry& e : entries) {
        if (!e.id.startsWith("sherpa-") || !e.url.startsWith(server.baseUrl()))
            continue;
        QList<int> progress;
        EXPECT_TRUE(runSync(voices.install(e.id, e.url, [&](int p) { progress << p; }), 10000)) << e.id.toStdString();
        ASSERT_FALSE(progress.isEmpty());
        EXPECT_EQ(progress.last(), 100);
        installed << e.id;
    }
    EXPECT_EQ(installed, (QStringList{"sherpa-en-amy", "sherpa-fa-gyro"}));
    EXPECT_EQ(runSync(voices.listInstalledIds()), installed);

    casoru::testing::FakeVoice system;
    const auto players = casoru::testing::FakeAudioPlayers::install();
    prefs().setString(QString::fromLatin1(TtsVoiceStandard::kNeuralVoiceKey), "sherpa-en-amy");
    ScopedDebugCapture log;
    VoiceTtsService tts;
    EXPECT_TRUE(runSync(tts.speakFor("Hello from the demo", "en-US"), 30000));
    const QStringList why = log.matching("[SherpaTts] synthesize sherpa-en-amy failed: ");
    ASSERT_EQ(why.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(why.first().contains("Protobuf parsing failed")) << why.first().toStdString();
    EXPECT_TRUE(system.log.contains("speak Hello from the demo")) << system.log.join(", ").toStdString();
    EXPECT_TRUE(players->all.empty());
}

}  // namespace
}  // namespace casoru
