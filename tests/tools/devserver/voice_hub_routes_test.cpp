// The local backend's voice hub through the screens that use it: the demo
// hub's settings are saved into its row, its spoken text is printed, saving
// the error rule keeps its other rule, and its log holds a day of
// interactions with one that ended in an error.
#include <gtest/gtest.h>

#include "app/features/devices/presentation/voicehub_actions_screen_state.h"
#include "app/features/devices/presentation/voicehub_logs_screen_state.h"
#include "app/widgets/logs/log_rows_model.h"
#include "tests/support/api_fixture.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class DevServerVoiceHub : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [this](const QString& line) { lines << line; };
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        const devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
        hub = "demo-voicehub-" + demo.userId;
        // The demo hub's settings arrive after the demo devices.
        waitUntil([] { return false; }, 50);
    }
    std::unique_ptr<VoiceHubActionsScreenState> opened()
    {
        auto st = std::make_unique<VoiceHubActionsScreenState>();
        runSync(st->openNow(QVariantMap{{"voiceHubId", hub}}));
        EXPECT_TRUE(waitUntil([&] { return !st->rulesLoading(); }, 5000));
        return st;
    }
    devserver::DevServer server;
    devserver::DemoAccount demo;
    QString hub;
    QStringList lines;
};

TEST_F(DevServerVoiceHub, SettingsSpeechAndRulesOfTheDemoHub)
{
    auto st = opened();
    EXPECT_EQ(st->hubName(), "Kitchen voice hub");
    EXPECT_EQ(st->wakeWord(), "hey casoru");
    EXPECT_EQ(st->volumeText(), "65%");
    EXPECT_TRUE(st->notifyOnErrors());

    st->editWakeWord(" hey kitchen ");
    st->setVolume(40);
    runSync(st->saveSettingsNow());
    st->editSayText("hello");
    runSync(st->sayNow());
    EXPECT_TRUE(lines.contains("[devserver] Kitchen voice hub say: hello")) << lines.join("\n").toStdString();
    st->setNotifyOnErrors(false);
    runSync(st->saveRulesNow());

    auto again = opened();
    EXPECT_EQ(again->wakeWord(), "hey kitchen");
    EXPECT_EQ(again->volumeText(), "40%");
    EXPECT_FALSE(again->notifyOnErrors());
    ASSERT_TRUE(again->readRules().has_value());
    ASSERT_EQ(again->readRules()->size(), 2);
    EXPECT_EQ(again->readRules()->at(0)["id"], "quiet-hours");
}

TEST_F(DevServerVoiceHub, ADayOfInteractionsWithOneError)
{
    VoiceHubLogsScreenState logs;
    runSync(logs.openNow(QVariantMap{{"deviceId", hub}}));
    EXPECT_EQ(logs.selectedId(), hub);
    EXPECT_GE(logs.rows()->count(), 30);
    logs.setErrorsOnly(true);
    ASSERT_EQ(logs.rows()->count(), 1);
    EXPECT_EQ(logs.rows()->get(0)["transcript"].toString(), "Play the news");

    logs.selectDevice("someone-elses-hub");
    logs.setErrorsOnly(false);
    ASSERT_TRUE(waitUntil([&] { return !logs.loadingLogs(); }, 5000));
    EXPECT_EQ(logs.rows()->count(), 0);
}

}  // namespace
