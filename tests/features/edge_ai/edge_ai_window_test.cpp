// The edge AI route in the real root window with on-device AI derived on
// from an earlier runtime's keys: the local AI hub shows, the local AI
// initialises once however often the route opens, and the earlier runtime's
// install registry is gone.
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <nlohmann/json.hpp>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/features/edge_ai/presentation/local_chat_pages.h"
#include "app/local_ai/hf_collection_discovery.h"
#include "app/local_ai/local_ai_prefs.h"
#include "app/local_ai/local_ai_runtime.h"
#include "app/local_ai/on_device_ai_gate.h"
#include "app/observability/message_service.h"
#include "app/platform/preferences_store.h"
#include "tests/support/fake_voice.h"
#include "tests/support/qml_input.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

// Adds nothing to WindowTest but a suite name and a base for the fixtures below.
// LocalAiHubInTheWindow builds on it with a served catalog and ways to open the hub, and
// LocalChatInTheWindow builds on that with chat models and a replaceable model opener.
class EdgeAiInTheWindow : public casoru::testing::WindowTest {};

// Opens and leaves the route three times in one window and then looks at what has added up: one
// runtime run, one printed line, the stale key gone and the migration marked as done.
TEST_F(EdgeAiInTheWindow, TheHubInitialisesTheLocalAiOnceAndClearsStaleModelKeys)
{
    // Requests the test has no interest in get an empty object in an envelope, so start-up and
    // sign-in need no routes of their own here.
    backend->setFallback([](const casoru::testing::RecordedRequest&) {
        return casoru::testing::FakeResponse::envelope(casoru::testing::Json::object());
    });
    // Written before the switch loads and the window opens, so the clean-up has an old key to
    // find.
    prefs().setString("model_x", "stale");
    // The capture has to be in place before the runtime initialises, because the count of its
    // message at the end relies on having seen it.
    ScopedDebugCapture debug;
    // Start-up loads the switch before anything of the local AI runs.
    EXPECT_TRUE(casoru::testing::runSync(OnDeviceAiGate::instance().ensureLoaded()));
    ASSERT_TRUE(openSignedIn());
    auto& runtime = ServiceRegistry::current().get<LocalAiRuntime>();
    for (int i = 0; i < 3; ++i) {
        QQuickItem* screen = push("/dashboard/edge-ai", {}, "EdgeAiScreen");
        ASSERT_NE(screen, nullptr);
        QQuickItem* hub = nullptr;
        // The predicate stores what it finds in `hub`, and the wait repeats until the page exists
        // and is visible, as the hub can come later than the screen that holds it.
        ASSERT_TRUE(window().waitFor([&] { return (hub = find(screen, "LocalAiHomePage")) && hub->isVisible(); }));
        EXPECT_FALSE(find(screen, "edgeAiPrompt")->isVisible());
        ASSERT_TRUE(window().waitFor([&] { return runtime.isInitialized(); }));
        if (i == 0) {
            window().waitForPagesShown();
            casoru::testing::saveWindowShots(window(), "local_ai_hub_");
        }
        window().navigator()->pop();
        // The old screen must have left the top before the next round pushes another, or that
        // round could pick up the screen that is going.
        ASSERT_TRUE(window().waitFor([&] { return !topIs("EdgeAiScreen"); }));
    }
    // Three openings, one run. The count is read after the last round, so a second initialisation
    // on a later opening would show here.
    EXPECT_EQ(runtime.runCount(), 1);
    EXPECT_EQ(debug.matching("LocalAI: runtime initialised.").size(), 1);
    EXPECT_FALSE(prefs().contains("model_x"));
    EXPECT_EQ(prefs().getBool("local_ai_migration_v3_clear_014_keys"), true);
}

// The order of calls matters: serveCatalog() first, as it sets the preferences the pages read,
// then openHub(), then openCard() with the hub it returned.
class LocalAiHubInTheWindow : public EdgeAiInTheWindow {
protected:
    // The remote catalog the pages load, with one built-in engine for two tasks.
    void serveCatalog(nlohmann::ordered_json more = nlohmann::ordered_json::array())
    {
        using casoru::testing::FakeResponse;
        using Json = nlohmann::ordered_json;
        backend->setFallback(
            [](const casoru::testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
        // This entry serves both "tts" and "stt", which is what lets one choice in the picker be
        // promoted to the other task. Its size of 0 is what the model bar later shows as "0 MB".
        Json all = Json::array({Json{{"id", "desk-voice"},
                                     {"name", "Desk voice"},
                                     {"publisher", "demo"},
                                     {"tasks", {"tts", "stt"}},
                                     {"modalities", {"audio"}},
                                     {"url", "platform://desk"},
                                     {"sizeMb", 0},
                                     {"modelType", "platform"},
                                     {"platforms", {"linux", "windows"}}}});
        for (const Json& e : more)
            all.push_back(e);
        // The catalog goes out as a bare array, unlike the fallback's replies, which are wrapped
        // in an envelope.
        backend->route("GET", "/catalog.json", FakeResponse::json(200, all));
        // Points the catalog at the test's own backend, where catalogRequests() can count the
        // loads.
        prefs().setString(LocalAiPrefs::kRemoteCatalogKey, backend->baseUrl() + "/catalog.json");
        // An empty discovery list is stored together with the clock's present time, so the cache
        // looks freshly filled and adds no models beside the entries above.
        prefs().setString(HfCollectionDiscovery::kCacheKey, "[]");
        prefs().setInt(HfCollectionDiscovery::kCacheTimeKey, Clock::instance().nowMs());
        // Sets the switch outright instead of leaving it to be derived from old keys. runSync
        // waits for the task, so it is on before the window opens.
        casoru::testing::runSync(OnDeviceAiGate::instance().setEnabled(true));
    }
    // Counts since the backend started, so a test that wants the loads of one step takes the
    // difference from an earlier count.
    int catalogRequests() const { return int(backend->requestsTo("GET", "/catalog.json").size()); }
    // Outlives the window, whose pages speak to it until they go.
    std::optional<casoru::testing::FakeVoice> voice;

    // Returns null as soon as a step fails, so callers must check the result before using it. A
    // visible hub is not enough: the wait for the objectDetection card, the last in the hub's
    // order, shows that the grid has been filled.
    QQuickItem* openHub()
    {
        if (!openSignedIn())
            return nullptr;
        QQuickItem* screen = push("/dashboard/edge-ai", {}, "EdgeAiScreen");
        QQuickItem* hub = nullptr;
        if (!screen || !window().waitFor([&] { return (hub = find(screen, "LocalAiHomePage")) && hub->isVisible(); }))
            return nullptr;
        // The grid lays its cards out once it has its size.
        if (!window().waitFor([&] { return find(hub, "UseCaseCard_objectDetection") != nullptr; }))
            return nullptr;
        window().waitForPagesShown();
        return hub;
    }
    // `task` completes the card's object name, so "stt" clicks "UseCaseCard_stt". The assertion
    // leaves this helper alone, not the calling test, so the caller's next checks still run after
    // a failure here.
    void openCard(QQuickItem* hub, const char* task, const char* page = "LocalAiUseCasePage")
    {
        click(find(hub, QStringLiteral("UseCaseCard_") + QLatin1String(task)));
        ASSERT_TRUE(window().waitFor([&] { return topIs(page); }));
        window().waitForPagesShown();
    }
};

// The hub: its bar, the nine cards in order, and each use case opening in
// a container of its own (a catalog load each time).
TEST_F(LocalAiHubInTheWindow, TheHubShowsTheNineUseCasesAndEachOpensAfresh)
{
    // Must come before openHub(), since the pages take the catalog's address from the preferences.
    serveCatalog();
    QQuickItem* hub = openHub();
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(textOf(find(hub, "localAiHubBar"), "appBarTitle"), "LocalAI");
    QStringList titles;
    // The cards are looked up by task and their titles gathered in this order, so the comparison
    // below checks that each task carries its own title.
    for (const char* task : {"chat", "askImage", "audioScribe", "promptLab", "agentSkills", "stt", "tts",
                             "faceDetection", "objectDetection"}) {
        QQuickItem* card = find(hub, QStringLiteral("UseCaseCard_") + QLatin1String(task));
        ASSERT_NE(card, nullptr) << task;
        titles << textOf(card, "useCaseTitle");
    }
    EXPECT_EQ(titles,
              (QStringList{"AI Chat", "Ask Image", "Audio Scribe", "Prompt Lab", "Agent Skills", "Speech to Text",
                           "Text to Speech", "Face Detection", "Object Detection"}));
    casoru::testing::saveWindowShots(window(), "local_ai_hub_grid_");
    // Taken after the hub has opened, so loads made by then do not count. The first opening must
    // bring the total to `before` + 1 and the second to `before` + 2; a page that reused the first
    // load would leave round 2 waiting until it fails.
    const int before = catalogRequests();
    for (int round = 1; round <= 2; ++round) {
        openCard(hub, "stt", "SttPage");
        EXPECT_EQ(textOf(window().topScreen(), "appBarTitle"), "Speech to Text");
        ASSERT_TRUE(window().waitFor([&] { return catalogRequests() == before + round; }, 8000)) << round;
        window().navigator()->pop();
        ASSERT_TRUE(window().waitFor([&] { return topIs("EdgeAiScreen"); }));
    }
    // The settings button opens the settings page.
    click(find(hub, "localAiSettingsButton"));
    ASSERT_TRUE(window().waitFor([&] { return topIs("LocalAiSettingsPage"); }));
    EXPECT_EQ(textOf(window().topScreen(), "appBarTitle"), "LocalAI Settings");
    // The status appears some time after the page itself, so it gets a longer wait of its own
    // before the pictures are taken.
    ASSERT_TRUE(window().waitFor([&] { return find(window().topScreen(), "tokenStatus")->isVisible(); }, 8000));
    window().waitForPagesShown();
    casoru::testing::saveWindowShots(window(), "local_ai_settings_");
}

// The model picker from a use case's page: the bar opens the sheet over the
// window, Use stores the choice (and promotes it to the other task it
// serves) and closes it with the id; a dismissed sheet stores nothing.
TEST_F(LocalAiHubInTheWindow, ThePickerOpensFromAUseCaseAndUseStoresTheChoice)
{
    // The page the picker answers opens on a voice of this test's own.
    voice.emplace();
    // The voice above already exists at this point, and as a member of the fixture it is still
    // there when the window closes its pages.
    serveCatalog();
    QQuickItem* hub = openHub();
    ASSERT_NE(hub, nullptr);
    openCard(hub, "tts", "TtsPage");
    QQuickItem* page = window().topScreen();
    QQuickItem* voiceBar = find(page, "ttsModelBar");
    ASSERT_NE(voiceBar, nullptr);
    EXPECT_EQ(textOf(voiceBar, "activeModelTitle"), "No model selected");

    // Dismissed with Escape: nothing chosen, nothing stored.
    casoru::testing::tapItem(window().window(), find(voiceBar, "activeModelBarRow"));
    // The sheet is looked up in the whole scene and not under `page`, because it opens over the
    // window and is no child of the page.
    ASSERT_TRUE(window().waitFor([&] {
        QQuickItem* sheet = findInScene("ModelPickerSheet");
        return sheet && sheet->isVisible();
    }));
    QTest::keyClick(window().window(), Qt::Key_Escape);
    ASSERT_TRUE(window().waitFor([&] { return !findInScene("ModelPickerSheet"); }));
    // Checked once the sheet has gone, so a choice stored while it was closing would be caught as
    // well.
    EXPECT_FALSE(LocalAiPrefs().getActiveModel("tts").has_value());

    casoru::testing::tapItem(window().window(), find(voiceBar, "activeModelBarRow"));
    // The page's own list under the sheet has a row of that model too.
    QQuickItem* sheet = nullptr;
    QQuickItem* use = nullptr;
    // The Use button is searched for inside the sheet's own row, and both pointers are set by the
    // predicate for the lines below. The wait is long because the row appears after the catalog
    // has loaded.
    ASSERT_TRUE(window().waitFor(
        [&] {
            sheet = findInScene("ModelPickerSheet");
            use = find(find(sheet, "ModelRow_desk-voice"), "modelRowUse");
            return use && use->isVisible();
        },
        8000));
    // 85 % of the window's height.
    EXPECT_NEAR(findInScene("ModelPickerScope")->height() / window().window()->height(), 0.85, 0.08);
    EXPECT_EQ(textOf(sheet, "modelPickerTitle"), "Choose a model");
    EXPECT_EQ(find(sheet, "modelPickerPlatform")->property("label").toString(), "Linux");
    window().waitForPagesShown();
    casoru::testing::saveWindowShots(window(), "model_picker_window_");
    casoru::testing::tapItem(window().window(), use);
    ASSERT_TRUE(window().waitFor([&] { return !findInScene("ModelPickerSheet"); }));
    // The one tap was made for "tts"; "stt" holds the same id because the entry lists both tasks.
    EXPECT_EQ(LocalAiPrefs().getActiveModel("tts"), "desk-voice");
    EXPECT_EQ(LocalAiPrefs().getActiveModel("stt"), "desk-voice");
    // The bar takes up the choice after the sheet has closed, so its title is waited for. The
    // subtitle below joins the entry's publisher and size.
    ASSERT_TRUE(window().waitFor([&] { return textOf(voiceBar, "activeModelTitle") == "Desk voice"; }));
    EXPECT_EQ(textOf(voiceBar, "activeModelSubtitle"), "demo · 0 MB");
}

// The language-model pages from the hub: choosing a chat model ends in
// the runtime's refusal as an 8 s notice while the page stays on its list.
// With a model
// that opens (a double of the runtime), the agent page shows its toolkit.
class LocalChatInTheWindow : public LocalAiHubInTheWindow {
protected:
    // Builds one catalog entry. Its three tasks make the same model appear on the chat, Prompt Lab
    // and agent pages, and the id also names the file: "gemma-3-1b" gives "gemma-3-1b.task".
    static nlohmann::ordered_json chatModel(const char* id, const char* name, std::initializer_list<const char*> on)
    {
        // Starts as an explicit array so that an empty `on` is sent as [] and not as null, which a
        // default JSON value would be.
        nlohmann::ordered_json platforms = nlohmann::ordered_json::array();
        for (const char* p : on)
            platforms.push_back(p);
        // The library turns a braced list into an object when each element is a pair that begins
        // with a string, so the pairs here become keys and values.
        return {{"id", id},
                {"name", name},
                {"publisher", "demo"},
                {"tasks", {"chat", "promptLab", "agentSkills"}},
                {"modalities", {"text"}},
                {"url", std::string("https://models.example/") + id + ".task"},
                {"sizeMb", 20},
                {"modelType", "gemmaIt"},
                {"platforms", platforms}};
    }
    // The opener is static and would outlast the test that set it. Clearing it here works even
    // when an assertion ends the test early, since TearDown still runs.
    void TearDown() override
    {
        LocalModelPageState::setOpener({});
        LocalAiHubInTheWindow::TearDown();
    }
    // Gives an empty text while no message shows, so waiting for a non-empty one means waiting for
    // a visible notice.
    static QString notice()
    {
        MessageService* m = MessageService::instance();
        return m->isVisible() ? m->text() : QString();
    }
    // Calls the list's state by method name instead of clicking the row. Two results must hold:
    // invokeMethod tells whether the call could be made, and `ok` is what choose itself answered.
    // A missing list gives false.
    static bool choose(QQuickItem* list, const char* id)
    {
        QObject* st = list ? list->property("listState").value<QObject*>() : nullptr;
        bool ok = false;
        return st &&
            QMetaObject::invokeMethod(st, "choose", Q_RETURN_ARG(bool, ok), Q_ARG(QString, QString::fromLatin1(id))) &&
            ok;
    }
};

// Sets no opener, so the choice goes to the real runtime and its refusal is what the notice
// carries.
TEST_F(LocalChatInTheWindow, ChoosingAChatModelEndsInTheRefusalAndTheListStays)
{
    serveCatalog(nlohmann::ordered_json::array({chatModel("gemma-3-1b", "Gemma 3 1B", {"linux", "windows"})}));
    QQuickItem* hub = openHub();
    ASSERT_NE(hub, nullptr);
    openCard(hub, "chat", "ChatPage");
    QQuickItem* page = window().topScreen();
    EXPECT_EQ(textOf(page, "appBarTitle"), "AI Chat");
    QQuickItem* list = find(page, "chatModels");
    ASSERT_TRUE(window().waitFor([&] { return find(list, "ModelRow_gemma-3-1b") != nullptr; }, 8000));
    auto* st = page->property("state").value<ChatPageState*>();
    ASSERT_NE(st, nullptr);
    QQuickItem* newChat = find(page, "chatNewChat");
    EXPECT_FALSE(newChat->isEnabled());
    window().waitForPagesShown();
    casoru::testing::saveWindowShots(window(), "local_chat_page_");

    // True means that the choice was taken up, not that the model opened; the failure arrives
    // later as a notice.
    ASSERT_TRUE(choose(list, "gemma-3-1b"));
    // Two lines: the model's name from the catalog entry, then the text of the exception.
    const QString want = "Could not load Gemma 3 1B\nOnDeviceAiUnavailableException: On-device AI now runs on your "
                         "CaSORU Hub / cloud.";
    ASSERT_TRUE(window().waitFor([&] { return !notice().isEmpty(); }, 8000));
    // The memory guard answers first on a machine short of memory.
    if (!notice().startsWith("Could not load Gemma 3 1B\nNot enough free memory")) {
        EXPECT_EQ(notice(), want);
    }
    // After the refusal the page must be back where it started: not busy, no controller, the list
    // in view, no input and New chat still disabled. Another model could then be chosen.
    EXPECT_FALSE(st->busy());
    EXPECT_FALSE(find(page, "chatModelBar")->property("isBusy").toBool());
    EXPECT_FALSE(st->hasController());
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(find(page, "ChatInput")->isVisible());
    EXPECT_FALSE(newChat->isEnabled());
    window().waitForPagesShown();
    casoru::testing::saveWindowShots(window(), "local_chat_refused_");
}

// Takes one hub through two pages with the same model. In both, the list shows first and the
// page's own tools appear after the choice.
TEST_F(LocalChatInTheWindow, ThePromptLabAndTheAgentPageFromTheHub)
{
    // The entry names no platform, and its row is still expected in both lists: an empty platform
    // list does not hide a model.
    serveCatalog(nlohmann::ordered_json::array({chatModel("gemma-3-1b", "Gemma 3 1B", {})}));
    QQuickItem* hub = openHub();
    ASSERT_NE(hub, nullptr);
    // The double hands back a default InferenceModel at once, so choosing succeeds without a model
    // file or a real session. It must be set before the first choice.
    LocalModelPageState::setOpener([](ModelEntry) -> QCoro::Task<InferenceModel> { co_return InferenceModel{}; });

    openCard(hub, "promptLab", "PromptLabPage");
    QQuickItem* lab = window().topScreen();
    EXPECT_EQ(textOf(lab, "appBarTitle"), "Prompt Lab");
    QQuickItem* labList = find(lab, "promptLabModels");
    ASSERT_TRUE(window().waitFor([&] { return find(labList, "ModelRow_gemma-3-1b") != nullptr; }, 8000));
    ASSERT_TRUE(choose(labList, "gemma-3-1b"));
    ASSERT_TRUE(window().waitFor([&] { return find(lab, "promptLabRun")->isVisible(); }));
    // The model is open but nothing has been typed or run, so Run is visible yet disabled, the
    // output shows its placeholder and there is nothing to copy.
    EXPECT_TRUE(find(lab, "promptLabRun")->property("disabled").toBool());
    EXPECT_TRUE(find(lab, "promptLabOutputEmpty")->isVisible());
    EXPECT_EQ(textOf(lab, "promptLabOutputEmpty"), "Output appears here.");
    EXPECT_FALSE(find(lab, "promptLabCopy")->isVisible());
    window().waitForPagesShown();
    casoru::testing::saveWindowShots(window(), "prompt_lab_open_");
    window().navigator()->pop();
    // The next card belongs to the hub underneath, so the hub's screen must be on top again before
    // it is clicked.
    ASSERT_TRUE(window().waitFor([&] { return topIs("EdgeAiScreen"); }));

    openCard(hub, "agentSkills", "AgentSkillsPage");
    QQuickItem* agent = window().topScreen();
    EXPECT_EQ(textOf(agent, "appBarTitle"), "Agent Skills");
    QQuickItem* agentList = find(agent, "agentSkillsModels");
    ASSERT_TRUE(window().waitFor([&] { return find(agentList, "ModelRow_gemma-3-1b") != nullptr; }, 8000));
    // Checked before the choice, so that the strip's appearance further down is known to follow
    // from the opened model.
    EXPECT_FALSE(find(agent, "agentToolKitStrip")->isVisible());
    window().waitForPagesShown();
    casoru::testing::saveWindowShots(window(), "agent_skills_list_");
    ASSERT_TRUE(choose(agentList, "gemma-3-1b"));
    ASSERT_TRUE(window().waitFor([&] { return find(agent, "agentToolKitStrip")->isVisible(); }));
    EXPECT_EQ(textOf(agent, "agentToolCount"), "13 tools available:");
    QQuickItem* chips = find(agent, "agentToolChips");
    // An assertion and not an expectation, because index 12 below exists only when there are 13
    // chips.
    ASSERT_EQ(chips->property("count").toInt(), 13);
    QStringList names;
    // The first and the last index of 13; with the count they pin both ends of the toolkit's order
    // without naming all the tools.
    for (int i : {0, 12}) {
        // Starts as null, so a failed lookup adds an empty name and the comparison below fails
        // instead of the test crashing.
        QQuickItem* chip = nullptr;
        QMetaObject::invokeMethod(chips, "itemAt", Q_RETURN_ARG(QQuickItem*, chip), Q_ARG(int, i));
        names << (chip ? chip->objectName() : QString());
    }
    EXPECT_EQ(names, (QStringList{"agentToolChip_control_device", "agentToolChip_get_device_info"}));
    // The banners read the session's entry, which only an open session fills.
    EXPECT_FALSE(find(agent, "agentNoToolsBanner")->isVisible());
    EXPECT_FALSE(find(agent, "agentFunctionGemmaBanner")->isVisible());
    EXPECT_TRUE(textOf(agent, "chatMessagesEmpty").startsWith("Try: "));
    // The list that was visible before the choice has made way for the chat.
    EXPECT_FALSE(find(agent, "agentSkillsModels")->isVisible());
    window().waitForPagesShown();
    casoru::testing::saveWindowShots(window(), "agent_skills_open_");
}

}  // namespace
}  // namespace casoru
