// Piper as the local backend offers it: the configuration it writes pins
// the release, and once the user allows a voice it installs with its
// configuration.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "app/core/service_registry.h"
#include "app/platform/pinned_download.h"
#include "app/voice_assist/piper_tts.h"
#include "tests/support/async_test.h"
#include "tests/support/core_fixture.h"
#include "tools/devserver/demo_piper.h"
#include "tools/devserver/dev_server.h"

namespace casoru {
namespace {

using casoru::testing::runSync;

class DevServerPiper : public casoru::testing::CoreFixture {
protected:
    devserver::DevServer server;
};

TEST_F(DevServerPiper, BothDemoVoicesInstallFromThePinnedRelease)
{
    server.log = [](const QString&) {};
    QStringList problems;
    PiperSettings::install(
        PiperSettings::fromConfigJson(QByteArray::fromStdString(server.appConfig().dump()), &problems));
    ASSERT_TRUE(problems.isEmpty()) << problems.join("; ").toStdString();
    EXPECT_FALSE(PiperSettings::current().releaseSha256.isEmpty());
    PiperTts& piper = ServiceRegistry::current().get<PiperTts>();
    for (const char* path : devserver::kPiperDemoVoicePaths) {
        const QString address = server.baseUrl() + QString::fromLatin1(path);
        PinnedDownload::allowAddress(QUrl(address));
        EXPECT_TRUE(runSync(piper.installVoice(address, {}), 10000)) << path;
        EXPECT_TRUE(QFileInfo::exists(runSync(piper.voiceOnnxPath(address)) + ".json")) << path;
    }
    EXPECT_TRUE(runSync(piper.isBinaryReady()));
}

}  // namespace
}  // namespace casoru
