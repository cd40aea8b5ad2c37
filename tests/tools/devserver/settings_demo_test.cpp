// The settings hub and its blocked users page against the local backend's
// demo account, as ./scripts/run shows them: the demo company brings the
// "Phone Lines" row, the switches show the account's stored settings, and
// Spam Bot is blocked until the page unblocks him.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "app/core/screen_registry.h"
#include "app/features/settings/presentation/blocked_users_screen_state.h"
#include "app/features/settings/presentation/settings_screen_state.h"
#include "app/shared/services/user_service.h"
#include "tests/support/api_fixture.h"
#include "tests/support/qml_harness.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Loads real settings screens from QML in a test window and compares what they show with the store
// of a server running in the same process. SetUp() signs in as the demo account, show() puts one
// screen in the window, and the tests reach its logic through the page's "screenState" property.
// Because the store is at hand, a test can check that a change made on the page arrived there.
class DemoSettingsPages : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server = std::make_unique<devserver::DevServer>();
        server->log = [](const QString&) {};
        demo = server->createDemoAccount();
        useApiBase(server->baseUrl());
        const devserver::IssuedTokens t = server->store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
    }
    // The window goes first, so that its page and screen state are gone while the server still
    // exists; the server follows, and the base fixture is torn down last.
    void TearDown() override
    {
        harness.reset();
        server.reset();
        ApiFixture::TearDown();
    }
    // The screen loaded on its own in a window of the harness.
    QQuickItem* show(const char* screen)
    {
        // A second call replaces the harness and its window, so a page returned by an earlier call
        // must not be used after it.
        harness = std::make_unique<QmlHarness>();
        const QByteArray qml = "import QtQuick\nLoader { source: \"" +
            ScreenRegistry::urlFor(QString::fromLatin1(screen)).toString().toUtf8() + "\" }";
        QQuickItem* loader = harness->show(qml, {1100, 760});
        // Null when the window gave no loader or the screen did not load; callers assert on the
        // result before using it.
        auto* page = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
        if (page)
            page->setSize({1100, 760});
        return page;
    }

    // Declared before the harness, so plain member destruction would also remove the harness
    // first.
    std::unique_ptr<devserver::DevServer> server;
    devserver::DemoAccount demo;
    std::unique_ptr<QmlHarness> harness;
};

TEST_F(DemoSettingsPages, TheHubShowsTheDemoSettingsAndItsCompanyRow)
{
    // Saved before the page is shown, so the page's first load already has to find it on.
    runSync(SettingsService::setShowVoiceButton(demo.userId, true));
    QQuickItem* page = show("SettingsScreen");
    ASSERT_NE(page, nullptr);
    auto* st = qobject_cast<SettingsScreenState*>(page->property("screenState").value<QObject*>());
    ASSERT_NE(st, nullptr);
    // Being loaded and having a company are separate conditions, and the row checked below belongs
    // to the company, so both are awaited.
    ASSERT_TRUE(waitUntil([&] { return st->phase() == SettingsScreenState::Loaded && st->hasCompany(); }));
    EXPECT_TRUE(st->showVoiceButton());
    // The expected value is read from the store, with a missing key counted as off, so the test
    // holds whichever way the demo account is set.
    const bool history = server->store().settingsFor(demo.userId).value("UseVekAiAgentHistory", false);
    EXPECT_EQ(st->useAiHistory(), history);
    QQuickItem* phoneLines = QmlHarness::find(page, QStringLiteral("settingsPhoneLines"));
    ASSERT_NE(phoneLines, nullptr);
    EXPECT_TRUE(waitUntil([&] { return phoneLines->isVisible() && phoneLines->height() > 0; }));

    // A switch saves to the account's stored settings.
    st->setAiHistory(!history);
    // The fallback is the old value, so a missing key counts as unchanged. With history false, the
    // switch is set to true and the wait ends only once the store holds true.
    ASSERT_TRUE(waitUntil(
        [&] { return server->store().settingsFor(demo.userId).value("UseVekAiAgentHistory", history) != history; }));
}

TEST_F(DemoSettingsPages, SpamBotIsBlockedUntilThePageUnblocksHim)
{
    QQuickItem* page = show("BlockedUsersScreen");
    ASSERT_NE(page, nullptr);
    auto* st = qobject_cast<BlockedUsersScreenState*>(page->property("screenState").value<QObject*>());
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !st->loading(); }));
    ASSERT_EQ(st->blocked().size(), 1);
    EXPECT_EQ(st->blocked()[0].label(), "Spam Bot");
    EXPECT_EQ(st->blocked()[0].email, "spam.bot@casoru.test");

    runSync(st->unblockNow(st->blocked()[0].userId));
    EXPECT_TRUE(st->empty());
    EXPECT_EQ(st->emptyText(), "You haven't blocked anyone.");
    // The list was already empty after the unblock, but that was the page's own copy; loading
    // again asks the server.
    runSync(st->loadNow());
    EXPECT_TRUE(st->empty()) << "the unblock holds on the server";
}

}  // namespace
