// The AI host's guidance on this computer's own screen, in the real root
// window: without an engine one "no engine" notice over every registration
// while that lasts, again once a registration needed none; an engine
// without models gets the "no model" notice. Install orders ask the person
// at the computer, one question at a time.
#include <gtest/gtest.h>

#include <QQuickItem>

#include <optional>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/ai_host/data/ai_host_service.h"
#include "app/features/ai_host/data/ai_host_session.h"
#include "app/features/ai_host/data/host_discovery.h"
#include "app/features/ai_host/data/host_install_jobs.h"
#include "app/shared/widgets/host_dialogs.h"
#include "tests/features/ai_host/host_window_fixture.h"
#include "tests/support/fake_engine_server.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using testing::FakeEngineReply;
using testing::FakeEngineServer;
using testing::runSync;
using Json = AiHostSession::Json;

class HostGuidanceInTheWindow : public testing::HostWindowFixture {
protected:
    void SetUp() override
    {
        HostWindowFixture::SetUp();
        lmstudio_.script("GET", "/v1/models", FakeEngineReply::json(404, Json::object()));
        engineRuns(false);
    }

    void engineRuns(bool running, QStringList models = {})
    {
        ollama_.models = std::move(models);
        if (running)
            ollama_.unscript("GET", "/api/tags");
        else
            ollama_.script("GET", "/api/tags", FakeEngineReply::json(404, Json::object()));
    }
    void registerOnce()
    {
        runSync(AiHostService::instance().session().registerHost());
        window().waitFor([] { return false; }, 100);
    }
    QString shownTitle()
    {
        // The dialog is a popup: its title shows while it does.
        QQuickItem* title = findInScene(QStringLiteral("hostDialogTitle"));
        return title && title->isVisible() && title->opacity() > 0 ? title->property("text").toString() : QString();
    }
    void gotIt()
    {
        QQuickItem* button = findInScene(QStringLiteral("hostDialogAccept"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->property("text").toString(), QStringLiteral("Got it"));
        click(button);
        ASSERT_TRUE(window().waitFor([&] { return shownTitle().isEmpty(); }));
    }
};

TEST_F(HostGuidanceInTheWindow, OneNoticeWhileTheSituationLasts)
{
    ASSERT_TRUE(openSignedIn());
    registerOnce();
    ASSERT_TRUE(window().waitFor([&] { return shownTitle() == QStringLiteral("Local AI: no engine found yet"); }));
    QQuickItem* body = findInScene(QStringLiteral("hostDialogBody"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->property("text").toString(), AiHostService::instance().session().noEngineBody());
    EXPECT_TRUE(body->property("text").toString().contains(QStringLiteral("1) Install Ollama (ollama.com/download)")));
    testing::saveWindowShots(window(), QStringLiteral("ai_host_no_engine_"));
    const quint64 first = HostDialogs::instance()->serial();

    registerOnce();
    EXPECT_EQ(HostDialogs::instance()->serial(), first) << "the same notice is not queued again";
    gotIt();
    registerOnce();
    EXPECT_TRUE(shownTitle().isEmpty()) << "still no engine: already told";

    engineRuns(true, {QStringLiteral("llama3.1")});
    registerOnce();
    EXPECT_TRUE(shownTitle().isEmpty());
    engineRuns(false);
    registerOnce();
    ASSERT_TRUE(window().waitFor([&] { return shownTitle() == QStringLiteral("Local AI: no engine found yet"); }))
        << "told again after a registration that needed no notice";
    gotIt();

    engineRuns(true);
    registerOnce();
    ASSERT_TRUE(window().waitFor([&] { return shownTitle() == QStringLiteral("Local AI: no model installed"); }));
    EXPECT_EQ(findInScene(QStringLiteral("hostDialogBody"))->property("text").toString(), AiHostSession::noModelBody());
    testing::saveWindowShots(window(), QStringLiteral("ai_host_no_model_"));
    gotIt();
}

TEST_F(HostGuidanceInTheWindow, InstallOrdersAskOneAtATimeAndDenyDeclines)
{
    ASSERT_TRUE(openSignedIn());
    HostInstallJobs& jobs = AiHostService::instance().installJobs();
    std::optional<bool> codex, claude;
    spawnGuarded([&jobs, &codex]() -> QCoro::Task<> {
        const Json args = Json::array({"codex-cli"});
        codex = co_await jobs.onInstall(args);
    });
    spawnGuarded([&jobs, &claude]() -> QCoro::Task<> {
        const Json args = Json::array({"claude-cli"});
        claude = co_await jobs.onInstall(args, HostConfirmQueue::Origin::thisComputer);
    });
    ASSERT_TRUE(
        window().waitFor([&] { return shownTitle() == QStringLiteral("Install Codex CLI on this computer?"); }));
    EXPECT_EQ(
        findInScene(QStringLiteral("hostDialogBody"))->property("text").toString(),
        QStringLiteral("CaSORU wants to install \"Codex CLI\" here by downloading and running its official "
                       "installer. Nothing is installed unless you allow it.\n\nRequested from your other device."));
    EXPECT_EQ(findInScene(QStringLiteral("hostDialogAccept"))->property("text").toString(), QStringLiteral("Allow"));
    QQuickItem* deny = findInScene(QStringLiteral("hostDialogDeny"));
    ASSERT_NE(deny, nullptr);
    EXPECT_EQ(deny->property("text").toString(), QStringLiteral("Deny"));
    testing::saveWindowShots(window(), QStringLiteral("ai_host_install_question_"));

    click(deny);
    ASSERT_TRUE(window().waitFor([&] { return codex.has_value(); }));
    EXPECT_FALSE(*codex);
    EXPECT_EQ(AiHostService::instance().jobProgress().value(QStringLiteral("codex-cli")).stage,
              QStringLiteral("declined"));
    EXPECT_FALSE(claude.has_value()) << "the second order waited for the first answer";
    ASSERT_TRUE(
        window().waitFor([&] { return shownTitle() == QStringLiteral("Install Claude Code on this computer?"); }));
    EXPECT_TRUE(findInScene(QStringLiteral("hostDialogBody"))
                    ->property("text")
                    .toString()
                    .endsWith(QStringLiteral("Requested on this computer.")));
    click(findInScene(QStringLiteral("hostDialogDeny")));
    ASSERT_TRUE(window().waitFor([&] { return claude.has_value(); }));
    EXPECT_FALSE(*claude);
}

TEST_F(HostGuidanceInTheWindow, WithoutAScreenNothingIsShown)
{
    ASSERT_FALSE(HostDialogs::instance()->hasHost());
    runSync(AiHostService::instance().session().registerHost());
    EXPECT_FALSE(HostDialogs::instance()->isVisible());
}

}  // namespace
}  // namespace casoru
