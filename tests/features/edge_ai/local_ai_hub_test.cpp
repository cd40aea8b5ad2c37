// The local AI hub's grid and cards, and the local AI settings page over an
// in-memory secure store and the real preferences file, through their real
// views on the offscreen platform.
#include <gtest/gtest.h>

#include <QQuickItem>

#include <nlohmann/json.hpp>

#include "app/core/clock.h"
#include "app/features/edge_ai/presentation/local_ai_settings_page_state.h"
#include "app/features/edge_ai/presentation/local_ai_use_cases.h"
#include "app/local_ai/hf_collection_discovery.h"
#include "app/local_ai/hf_token_storage.h"
#include "app/local_ai/local_ai_prefs.h"
#include "app/observability/message_service.h"
#include "app/platform/preferences_store.h"
#include "tests/support/api_fixture.h"
#include "tests/support/design_fixture.h"
#include "tests/support/qml_harness.h"
#include "tests/support/recording_url_opener.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

using Json = nlohmann::ordered_json;

// The local AI views run here for a signed-in user, and their results are read back through the
// page state, the QML items and the message service. The token default, the preferences and the
// message host belong to process-wide objects, so SetUp puts them in a known state before a view
// is created. TearDown detaches the host and clears the token default again.
class LocalAiHubViews : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
        // The remote default is static and outlives a test. A value left here would make the
        // settings page report a token where the tests expect none.
        HfTokenStorage::setRemoteDefault(QString());
        // The cache gets an empty JSON list and, in the next line, the current clock reading as
        // its time, so the discovery finds an entry that is as young as it can be.
        PreferencesStore::instance().setString(HfCollectionDiscovery::kCacheKey, QStringLiteral("[]"));
        PreferencesStore::instance().setInt(HfCollectionDiscovery::kCacheTimeKey, Clock::instance().nowMs());
        MessageService::instance()->attachHost(&host);
    }
    void TearDown() override
    {
        // The service is a singleton while the host is a member of this fixture, so it is detached
        // before the fixture is destroyed.
        MessageService::instance()->attachHost(nullptr);
        HfTokenStorage::setRemoteDefault(QString());
        ApiFixture::TearDown();
    }

    QQuickItem* find(QQuickItem* root, const QString& name) { return QmlHarness::find(root, name); }
    // Reads the text without asking whether the notice is still visible.
    static QString notice() { return MessageService::instance()->text(); }

    // The settings page, once its load ended.
    LocalAiSettingsPageState* showSettings()
    {
        page = harness.show("import QtQuick\nimport Casoru.Features\nLocalAiSettingsPage {}", {480, 1600});
        if (!page)
            return nullptr;
        // Returns null when the page has no state of this type or is still busy after five
        // seconds, as it does when the page cannot be shown, so callers assert on the result
        // first.
        auto* st = page->property("pageState").value<LocalAiSettingsPageState*>();
        if (!st || !waitUntil([&] { return !st->busy(); }, 5000))
            return nullptr;
        // Settling comes after the load, so that items looked up next reflect the loaded values.
        harness.settle();
        return st;
    }

    // Members are destroyed in reverse order: the harness goes before the design fixture and the
    // host.
    QObject host;
    DesignFixture design;
    QmlHarness harness;
    RecordingUrlOpener opener;
    // Set by the tests that show the settings page, for looking up its controls by name. The
    // fixture does not delete it.
    QQuickItem* page = nullptr;
};

// --- the hub ---

TEST_F(LocalAiHubViews, TheGridTakesTwoThreeOrFourColumnsByItsWidth)
{
    // The pairs sit on both sides of the two limits: 599 gives two columns and 600 three, 899
    // still three and 900 four. 1400 shows that a wider grid stays at four.
    for (const auto& [gridWidth, columns] :
         {std::pair{599, 2}, std::pair{600, 3}, std::pair{899, 3}, std::pair{900, 4}, std::pair{1400, 4}}) {
        // The grid keeps a 12 px margin on each side of the page.
        QQuickItem* hub =
            harness.show("import QtQuick\nimport Casoru.Features\nLocalAiHomePage {}", {gridWidth + 24, 800});
        ASSERT_NE(hub, nullptr);
        QQuickItem* grid = find(hub, "useCaseGrid");
        // Checks the margin sum before the columns are judged: a page of 623 must leave a grid of
        // 599, or the expected column count would belong to another width.
        ASSERT_DOUBLE_EQ(grid->width(), gridWidth);
        EXPECT_EQ(grid->property("columns").toInt(), columns) << gridWidth;
        EXPECT_EQ(grid->property("cellHeight").toInt(), 172);
        EXPECT_EQ(grid->property("count").toInt(), 9);
    }
}

TEST_F(LocalAiHubViews, ALongSubtitleEndsInAnEllipsisAndTheCellKeepsItsHeight)
{
    // The root is the 200 by 172 cell plus 6 px on each side, hence 212 by 184. The height is the
    // grid's own cell height.
    QQuickItem* root = harness.show(
        "import QtQuick\nimport Casoru.Ui\nimport Casoru.Features\n"
        "Rectangle { color: Ko.bg\n"
        "  Item { x: 6; y: 6; width: 200; height: 172\n"
        "    UseCaseCard { objectName: \"card\"; anchors.fill: parent\n"
        "      def: ({ task: \"stt\", title: \"Speech to Text\", color: \"#8E44AD\", icon: \"mic_none\",\n"
        "              subtitle: \"Microphone → text. Built-in engine; Whisper next. And a great deal more \"\n"
        "                      + \"that no card of this width can hold on two lines.\" }) } } }",
        {212, 184});
    QQuickItem* card = find(root, "card");
    harness.settle();
    QQuickItem* subtitle = find(card, "useCaseSubtitle");
    // Both checks are needed: a text cut after one line would also count as truncated.
    EXPECT_TRUE(subtitle->property("truncated").toBool());
    EXPECT_EQ(subtitle->property("lineCount").toInt(), 2);
    EXPECT_DOUBLE_EQ(card->height(), 172);
    harness.saveScreenshot("use_case_card_long");
}

// --- the settings page: the token ---

TEST_F(LocalAiHubViews, TheTokenCardSaysWhereTheTokenComesFromAndSavesClearsAndRefusesBlanks)
{
    LocalAiSettingsPageState* st = showSettings();
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->statusLine(),
              "No token set. Required for gated models like Gemma. Generate a Read token at "
              "huggingface.co/settings/tokens.");
    EXPECT_FALSE(st->canClear());
    EXPECT_NE(st->tokenHint(), "•••• already set ••••");
    EXPECT_EQ(find(page, "tokenEye")->property("tooltip").toString(), "Show");
    // The tooltip names what the next tap will do, so it reads Show while the token is hidden and
    // Hide once it is visible.
    harness.tap(find(page, "tokenEye"));
    EXPECT_FALSE(st->obscure());
    EXPECT_EQ(find(page, "tokenEye")->property("tooltip").toString(), "Hide");

    // Blanks change nothing.
    st->setTokenDraft("   ");
    st->saveToken();
    // Read straight after the call, with no wait, so a blank draft must not even start a save.
    EXPECT_FALSE(st->busy());
    EXPECT_FALSE(runSync(HfTokenStorage().hasOverride()));
    EXPECT_EQ(notice(), "");

    st->setTokenDraft(" tok ");
    harness.tap(find(page, "tokenSave"));
    // Busy also ends when a save fails, so the override is part of the condition.
    ASSERT_TRUE(waitUntil([&] { return !st->busy() && st->hasOverride(); }, 5000));
    EXPECT_EQ(runSync(HfTokenStorage().read()), "tok");
    EXPECT_EQ(st->tokenDraft(), "");
    EXPECT_EQ(notice(), "Token saved on this device.");
    EXPECT_TRUE(st->canClear());
    EXPECT_TRUE(st->statusLine().startsWith("A device override is saved."));
    // No source file is named to the user.
    EXPECT_FALSE(st->statusLine().contains("lib/")) << st->statusLine().toStdString();

    // With the backend's run-time default, clearing falls back to it.
    HfTokenStorage::setRemoteDefault("rt-token");
    harness.tap(find(page, "tokenClear"));
    ASSERT_TRUE(waitUntil([&] { return !st->busy() && !st->hasOverride(); }, 5000));
    EXPECT_EQ(notice(), "Override cleared. Falling back to build-time token.");
    // A token counts as set when it comes from either source, while clearing is offered for a
    // device override alone. That is why tokenSet stays true here and canClear turns false.
    EXPECT_TRUE(st->tokenSet());
    EXPECT_EQ(st->tokenHint(), "•••• already set ••••");
    EXPECT_FALSE(st->canClear());
    EXPECT_EQ(st->statusLine(),
              "Using the build-time default token. Enter a new token below to override it on this device.");
    harness.saveScreenshot("local_ai_settings_page");

    // With the default gone, the next clear has nothing to fall back to and must use the other
    // notice.
    HfTokenStorage::setRemoteDefault(QString());
    st->setTokenDraft("second");
    st->saveToken();
    ASSERT_TRUE(waitUntil([&] { return !st->busy() && st->hasOverride(); }, 5000));
    st->clearToken();
    ASSERT_TRUE(waitUntil([&] { return !st->busy() && !st->hasOverride(); }, 5000));
    EXPECT_EQ(notice(), "Token cleared.");
    EXPECT_FALSE(st->tokenSet());

    harness.tap(find(page, "tokenGet"));
    // The recording opener keeps the address for this check. A size of one also shows that no
    // earlier step opened a link.
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.first(), QUrl("https://huggingface.co/settings/tokens"));
}

TEST_F(LocalAiHubViews, AFailingSecureStoreEndsTheSpinnerSaysWhatFailedAndStoresNothing)
{
    LocalAiSettingsPageState* st = showSettings();
    ASSERT_NE(st, nullptr);
    // The store starts failing after the page has loaded, so the failures below belong to the save
    // and the clear and not to the first read.
    secure->setFailing(true);
    st->setTokenDraft("tok");
    st->saveToken();
    ASSERT_TRUE(waitUntil([&] { return !st->busy(); }, 5000));
    EXPECT_TRUE(notice().startsWith("Could not save the token: ")) << notice().toStdString();
    EXPECT_FALSE(st->hasOverride());
    // Kept, so the user can try again.
    EXPECT_EQ(st->tokenDraft(), "tok");
    // There is no override to remove at this point, yet the clear still goes to the store and
    // reports its failure.
    st->clearToken();
    ASSERT_TRUE(waitUntil([&] { return !st->busy(); }, 5000));
    EXPECT_TRUE(notice().startsWith("Could not clear the token: ")) << notice().toStdString();
    // The store must answer again before it can be asked whether the failed save left something
    // behind.
    secure->setFailing(false);
    EXPECT_FALSE(runSync(HfTokenStorage().hasOverride()));
    // The draft is not entered again: the retry works because the failed save kept it.
    st->saveToken();
    ASSERT_TRUE(waitUntil([&] { return !st->busy() && st->hasOverride(); }, 5000));
}

TEST_F(LocalAiHubViews, AStoreThatFailsWhileThePageLoadsStillEndsTheLoad)
{
    // Set before the page exists, so that its first read is the one that fails.
    secure->setFailing(true);
    page = harness.show("import QtQuick\nimport Casoru.Features\nLocalAiSettingsPage {}", {480, 900});
    auto* st = page->property("pageState").value<LocalAiSettingsPageState*>();
    ASSERT_TRUE(waitUntil([&] { return !st->busy(); }, 5000));
    EXPECT_TRUE(notice().startsWith("Could not read the token: ")) << notice().toStdString();
    harness.settle();
    EXPECT_TRUE(find(page, "localAiSettingsBody")->isVisible());
}

// --- the settings page: the catalog address and the prompts ---

TEST_F(LocalAiHubViews, OnlyAnHttpsCatalogAddressIsStoredAndTheNextLoadAsksIt)
{
    backend->route("GET", "/mine/catalog.json", FakeResponse::json(200, Json::array()));
    LocalAiSettingsPageState* st = showSettings();
    ASSERT_NE(st, nullptr);
    LocalAiPrefs prefs;
    st->setUrlDraft("http://x");
    // A refused address returns false and leaves the preference without a value.
    EXPECT_FALSE(st->saveUrl());
    EXPECT_EQ(notice(), "Use an https:// address.");
    EXPECT_FALSE(prefs.getRemoteCatalogUrl().has_value());

    const QString mine = backend->baseUrl() + "/mine/catalog.json";
    // The spaces around the address are trimmed before it is stored, as the comparison with the
    // bare address shows.
    st->setUrlDraft(" " + mine + " ");
    harness.tap(find(page, "catalogUrlSave"));
    EXPECT_EQ(notice(), "Remote catalog URL saved.");
    EXPECT_EQ(prefs.getRemoteCatalogUrl(), mine);
    // The page's container loads its catalog again, from the new address.
    ASSERT_TRUE(waitUntil([&] { return backend->requestsTo("GET", "/mine/catalog.json").size() == 1; }, 5000));

    // An empty draft is accepted, unlike a wrong address: it removes the stored value.
    st->setUrlDraft("");
    EXPECT_TRUE(st->saveUrl());
    EXPECT_EQ(notice(), "Remote catalog URL saved.");
    EXPECT_FALSE(prefs.getRemoteCatalogUrl().has_value());
}

TEST_F(LocalAiHubViews, APromptRowSavesAndResetsItsTask)
{
    LocalAiPrefs prefs;
    // Stored before the page is shown, because the row takes its draft from the preferences when
    // it loads.
    prefs.setDefaultPrompt(ModelTask::chat, "Be brief.");
    LocalAiSettingsPageState* st = showSettings();
    ASSERT_NE(st, nullptr);
    QQuickItem* chatRow = find(page, "default_prompt_chat");
    ASSERT_NE(chatRow, nullptr);
    ASSERT_NE(find(page, "default_prompt_agentSkills"), nullptr);
    EXPECT_EQ(chatRow->property("draft").toString(), "Be brief.");

    harness.tap(find(chatRow, "promptReset"));
    EXPECT_EQ(chatRow->property("draft").toString(), "");
    // Resetting removes the key instead of storing an empty text.
    EXPECT_FALSE(PreferencesStore::instance().contains("local_ai_default_prompt_chat"));
    EXPECT_EQ(notice(), "Saved.");

    chatRow->setProperty("draft", "  Answer in French.  ");
    // The reset above showed the same text, so it is dismissed first and the next check sees the
    // notice of this save.
    MessageService::instance()->dismiss();
    harness.tap(find(chatRow, "promptSave"));
    EXPECT_EQ(prefs.getDefaultPrompt(ModelTask::chat), "Answer in French.");
    EXPECT_EQ(notice(), "Saved.");
    // Saving a blank draft has the same effect as a reset: the key is gone.
    chatRow->setProperty("draft", "   ");
    harness.tap(find(chatRow, "promptSave"));
    EXPECT_FALSE(PreferencesStore::instance().contains("local_ai_default_prompt_chat"));
}

}  // namespace
