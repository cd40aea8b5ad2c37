// The AI settings screen in the real root window against the local
// backend's demo account, with "My computer" as the saved choice: the demo
// computers are listed, Install & Run on Desk follows the job the computer
// reports until Ollama lists the starter model on Desk's tile, and the
// Kitchen Hub gets a device token of its own, shown once.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "app/core/row_list_model.h"
#include "app/features/ai_host/data/ai_host_progress_service.h"
#include "app/features/ai_settings/presentation/ai_provider_screen_state.h"
#include "app/observability/message_service.h"
#include "app/shared/services/api_client.h"
#include "tests/support/api_fixture.h"
#include "tests/support/app_window.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_input.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/window_shots.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Drives the AI settings screen by taps and property reads while a server held by the fixture
// answers it. The fixture creates the account and a session in that server's store, points the
// application's API client at it and collects the text of shown notices. The one test runs in a
// fixed order, each step resting on the state the last one left: save the choice, open the screen,
// run the install, refresh the tiles, then switch to the Hub.
class DemoAiSettings : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        // The session comes straight from the server's store, so no login request has to succeed
        // before a test can start.
        const devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
        MessageService::instance()->attachHost(&noticeHost);
        // The signal also fires when a notice goes away, so the text is kept only while one is
        // visible.
        QObject::connect(MessageService::instance(), &MessageService::noticeChanged, &noticeHost, [this] {
            if (MessageService::instance()->isVisible())
                notices << MessageService::instance()->text();
        });
    }
    void TearDown() override
    {
        // The message service is a singleton that outlives the fixture. Disconnecting before
        // dismiss() keeps the lambda from running for that last change and from touching members
        // that are about to be destroyed.
        QObject::disconnect(MessageService::instance(), nullptr, &noticeHost, nullptr);
        MessageService::instance()->dismiss();
        ApiFixture::TearDown();
    }
    // Walks the tile's chips and returns the label of the first whose id is the engine. A tile
    // without that chip gives an empty string, so a comparison fails with a readable value.
    QString chipOf(AiProviderScreenState* st, int tile, const QString& engine) const
    {
        for (const QVariant& chip : st->hostTiles()->get(tile).value("chips").toList())
            if (chip.toMap().value("id").toString() == engine)
                return chip.toMap().value("label").toString();
        return {};
    }

    devserver::DevServer server;
    devserver::DemoAccount demo;
    QObject noticeHost;
    QStringList notices;
};

TEST_F(DemoAiSettings, InstallAndRunOnDeskEndsWithItsModelAndTheHubGetsItsOwnToken)
{
    // Saved before the window opens, so the screen finds the local provider and Desk as its host
    // when it first loads.
    ApiRequestOptions put;
    put.method = QStringLiteral("PUT");
    put.body = Json{
        {"provider", "local"}, {"hostDeviceId", "demo-host-desk"}, {"backend", "ollama"}, {"model", "llama3.2:latest"}};
    ASSERT_TRUE(runSync(ApiClient::request(QStringLiteral("/AiProvider/config"), put)).success);

    AppWindow w;
    ASSERT_TRUE(w.ok()) << w.error().toStdString();
    w.window()->resize(1100, 1000);
    w.navigator()->pushScreen(QStringLiteral("AiProviderScreen"));
    QQuickItem* page = nullptr;
    AiProviderScreenState* st = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] {
            // Both pointers are read again on each poll, because the top screen and its state may
            // not exist yet. The progress connection is part of the condition: the install below
            // is followed through its reports.
            page = w.topScreen();
            st = page && page->objectName() == QLatin1String("AiProviderScreen")
                ? page->property("screenState").value<AiProviderScreenState*>()
                : nullptr;
            return st && !st->loading() && st->hasHosts() && st->progress()->isConnected();
        },
        10000));
    w.waitForPagesShown();
    QQuickItem* block = QmlHarness::find(page, QStringLiteral("MyComputerBlock"));
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(block->isVisible());
    EXPECT_EQ(st->hostsHeading(), "Choose a computer or Hub");
    EXPECT_EQ(st->hostTiles()->get(0).value("title").toString(), "Desk · linux");
    EXPECT_EQ(st->hostTiles()->get(1).value("title").toString(), "Kitchen Hub");
    // The starting count. The refresh after the install has to turn this one model into two.
    EXPECT_EQ(chipOf(st, 0, QStringLiteral("ollama")), "ollama · 1 model");
    EXPECT_EQ(st->installStripText(), "Installing on: Desk  ·  change above");

    QQuickItem* form = QmlHarness::find(page, QStringLiteral("aiSettingsForm"));
    ASSERT_NE(form, nullptr);
    // Brings an item to the middle of the window, as a person scrolls to it.
    const auto reveal = [&](QQuickItem* target) {
        w.waitForPagesShown();
        // An item whose top is at 800 in a window 1000 high gives a shift of 300, so a contentY of
        // 100 becomes 400. Near the start of the form the sum can be negative, and is held at 0.
        const qreal shift = target->mapToScene(QPointF(0, 0)).y() - w.window()->height() / 2.0;
        form->setProperty("contentY", std::max(0.0, form->property("contentY").toReal() + shift));
        w.waitForPagesShown();
    };
    QQuickItem* ollama = QmlHarness::find(block, QStringLiteral("engineRow:ollama"));
    ASSERT_NE(ollama, nullptr);
    reveal(ollama);
    saveWindowShots(w, QStringLiteral("ai_settings_computers_"));

    VirtualClock clock;
    QStringList stages;
    // Connected before the tap so the first stage is not missed. Repeated reports of one stage are
    // folded: installing, installing, pulling, done is kept as installing, pulling, done.
    QObject::connect(st->progress(), &AiHostProgressService::progressChanged, st, [&] {
        const QString stage = st->progress()->progress().value(QStringLiteral("ollama")).stage;
        if (stages.isEmpty() || stages.back() != stage)
            stages << stage;
    });
    QQuickItem* run = QmlHarness::find(ollama, QStringLiteral("engineMain"));
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->property("label").toString(), "Run a model");
    // The shots above may have let the form settle elsewhere on a busy machine.
    reveal(run);
    // A tap below the window's lower edge would reach nothing, and the failure would then look
    // like a job that never started.
    ASSERT_LT(run->mapToScene(QPointF(0, 0)).y(), w.window()->height());
    tapItem(w.window(), run);
    // The computer's job runs on the clock: installing, pulling, done.
    for (int i = 0; i < 30 && !stages.contains("done"); ++i) {
        clock.advance(350);
        // The condition is never true, so this only runs the event loop for a moment and lets
        // replies and reports arrive between two clock steps. Thirty rounds move the clock by at
        // most 30 × 350 = 10500.
        w.waitFor([] { return false; }, 40);
    }
    ASSERT_TRUE(w.waitFor([&] { return stages.contains("done"); }, 4000)) << stages.join(' ').toStdString();
    EXPECT_EQ(stages.first(), "installing");
    EXPECT_TRUE(stages.contains("pulling"));
    EXPECT_TRUE(notices.isEmpty()) << notices.join('\n').toStdString();

    // The computer lists the pulled model once the job is done.
    QQuickItem* refresh = QmlHarness::find(block, QStringLiteral("computersRefresh"));
    reveal(refresh);
    tapItem(w.window(), refresh);
    // The refresh is answered later, so the label is polled. On failure the message shows the last
    // label and the stages seen.
    ASSERT_TRUE(w.waitFor([&] { return chipOf(st, 0, QStringLiteral("ollama")) == "ollama · 2 models"; }, 4000))
        << chipOf(st, 0, QStringLiteral("ollama")).toStdString() << " " << stages.join(' ').toStdString();
    EXPECT_TRUE(st->engineRows()->get(0).value("installed").toBool());
    QQuickItem* chip = QmlHarness::find(block, QStringLiteral("engineChip:ollama"));
    ASSERT_NE(chip, nullptr);
    // Reads the label from the drawn chip as well as from the state object, so a lost binding
    // between the two would show.
    EXPECT_EQ(chip->property("label").toString(), "ollama · 2 models");

    // The Hub: its tile, then a token of its own.
    QQuickItem* hubTile = QmlHarness::find(block, QStringLiteral("hostTile:1"));
    reveal(hubTile);
    tapItem(w.window(), hubTile);
    ASSERT_TRUE(w.waitFor([&] { return st->hubBoxHostId() == QLatin1String("demo-host-kitchen-hub"); }, 3000));
    EXPECT_EQ(st->installStripText(), "Installing on: Kitchen Hub  ·  change above");
    QQuickItem* tokenBox = QmlHarness::find(block, QStringLiteral("HubDeviceTokenBox"));
    ASSERT_NE(tokenBox, nullptr);
    QQuickItem* create = QmlHarness::find(tokenBox, QStringLiteral("hubTokenCreate"));
    // The box can be found in the item tree before it is shown, so finding it is not enough for a
    // tap.
    ASSERT_TRUE(w.waitFor([&] { return create->isVisible() && tokenBox->isVisible(); }, 3000));
    reveal(create);
    tapItem(w.window(), create);
    QQuickItem* value = QmlHarness::find(tokenBox, QStringLiteral("hubTokenValue"));
    ASSERT_TRUE(w.waitFor([&] { return value->property("text").toString().startsWith("hubtok-"); }, 4000));
    // The row is looked up inside the condition because it appears only after the token is made.
    ASSERT_TRUE(w.waitFor([&] { return QmlHarness::find(tokenBox, QStringLiteral("hubTokenRow:0")) != nullptr; }));
    reveal(QmlHarness::find(tokenBox, QStringLiteral("hubTokenMinted")));
    saveWindowShots(w, QStringLiteral("ai_settings_hub_token_"));
    // Copied before the close button is tapped, since closing empties the field.
    const QString token = value->property("text").toString();
    tapItem(w.window(), QmlHarness::find(tokenBox, QStringLiteral("hubTokenMintedClose")));
    ASSERT_TRUE(w.waitFor([&] { return value->property("text").toString().isEmpty(); }, 3000));
    // Searches the whole store as text for the plain token. An empty token could not slip through,
    // because every string contains the empty one.
    EXPECT_FALSE(QString::fromStdString(server.store().toJson().dump()).contains(token));
}

}  // namespace
