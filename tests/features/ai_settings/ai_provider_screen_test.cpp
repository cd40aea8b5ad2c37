// The AI settings screen's state against the fake backend: the seven load
// requests applied only together and the requests that wait for the form,
// a failed or malformed answer that fails the whole load and writes nothing,
// the provider chosen from the catalog, the model-hub default token, the
// explainer and its preference, two loads that overlap, the 12 s host
// refresh and what closing the screen lets go of.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <memory>

#include "app/core/clock.h"
#include "app/features/ai_host/data/ai_host_progress_service.h"
#include "app/features/ai_settings/presentation/ai_provider_screen_state.h"
#include "app/local_ai/hf_token_storage.h"
#include "app/platform/preferences_store.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/fake_signalr_hub.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The order matters to the first test, whose holds are numbered along this list. Adding a load
// request here calls for a route and a hold there too.
const char* const kLoadRoutes[] = {"/AiProvider/catalog", "/AiProvider/config",       "/AiProvider/hf-token",
                                   "/AiProvider/hosts",   "/AiProvider/shared",       "/AiProvider/shares/mine",
                                   "/AiProvider/voice"};
// These go out once a load has been applied, so a sum of zero over them shows that a load has not
// got that far or was dropped.
const char* const kAfterFormRoutes[] = {"/AiProvider/credits", "/AiProvider/credits/packs", "/AiProvider/byo-usage",
                                        "/AiProvider/voices"};

// The managed entry stands first on purpose for the provider test: a configured provider that the
// catalog lacks falls back to the first row.
Json providerScreenCatalog()
{
    return Json::array({Json{{"id", "casoru"},
                             {"displayName", "CaSORU AI"},
                             {"managed", true},
                             {"requiresApiKey", false}},
                        Json{{"id", "openai"},
                             {"displayName", "OpenAI"},
                             {"defaultModel", "gpt-4o-mini"},
                             {"suggestedModels", {"gpt-4o-mini", "gpt-4o"}}},
                        Json{{"id", "local"}, {"displayName", "My Computer"}, {"requiresApiKey", false}}});
}

// One engine with two models and one speech backend. A repaired selection therefore lands on
// ollama with llama3.2, its first model, and edge-tts is no candidate because its kind is not
// "engine".
Json providerScreenDesk()
{
    return Json{{"deviceId", "h1"},
                {"name", "Desk"},
                {"online", true},
                {"backends",
                 Json::array({Json{{"id", "ollama"}, {"kind", "engine"}, {"models", {"llama3.2", "qwen3"}}},
                              Json{{"id", "edge-tts"}, {"kind", "tts"}}})}};
}

class AiProviderScreen : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        // The shared token is static and outlives a test. Cleared here, hubTokenInForce() starts
        // from nothing unless a load sets it.
        HfTokenStorage::setRemoteDefault(QString());
        routeDefaults();
    }

    // With these answers a load succeeds. Tests replace single routes afterwards, and calling this
    // again undoes such a replacement. The voice answer names h1 as the local speech computer,
    // which is what makes the screen ask for that computer's voices.
    void routeDefaults()
    {
        backend->route("GET", "/AiProvider/catalog", FakeResponse::envelope(providerScreenCatalog()));
        backend->route("GET", "/AiProvider/config",
                       FakeResponse::envelope(Json{{"provider", "openai"},
                                                   {"baseUrl", "https://api.example.test/v1"},
                                                   {"model", "gpt-4o"},
                                                   {"useDeviceControl", false}}));
        backend->route("GET", "/AiProvider/hf-token",
                       FakeResponse::envelope(Json{{"hasUserToken", false}, {"source", "none"}}));
        backend->route("GET", "/AiProvider/hosts", FakeResponse::envelope(Json::array({providerScreenDesk()})));
        backend->route("GET", "/AiProvider/shared", FakeResponse::envelope(Json::array()));
        backend->route("GET", "/AiProvider/shares/mine", FakeResponse::envelope(Json::array()));
        backend->route("GET", "/AiProvider/voice",
                       FakeResponse::envelope(Json{{"sttProvider", "managed"},
                                                   {"ttsProvider", "local"},
                                                   {"ttsHostDeviceId", "h1"},
                                                   {"voice", ""},
                                                   {"language", ""}}));
        backend->route("GET", "/AiProvider/default-hf-token", FakeResponse::envelope(Json{{"token", "hf_shared"}}));
        backend->route("GET", "/AiProvider/credits", FakeResponse::envelope(Json{{"monthlyTotal", 50}}));
        backend->route("GET", "/AiProvider/credits/packs", FakeResponse::envelope(Json::array()));
        backend->route("GET", "/AiProvider/byo-usage", FakeResponse::envelope(Json{{"providers", Json::array()}}));
        backend->route("GET", "/AiProvider/voices", FakeResponse::envelope(Json{{"voices", {"en-GB-Sonia"}}}));
    }

    int requestsTo(const char* path) const
    {
        return static_cast<int>(backend->requestsTo("GET", QString::fromLatin1(path)).size());
    }
    int afterFormRequests() const
    {
        int n = 0;
        for (const char* path : kAfterFormRoutes)
            n += requestsTo(path);
        return n;
    }
    // Reads through a new storage object, so it sees what a load has left in force, be it the
    // user's own token or the shared default, and not something held by the screen state.
    std::optional<QString> hubTokenInForce() { return runSync(HfTokenStorage().read()); }
};

TEST_F(AiProviderScreen, TheSevenAnswersApplyTogetherAndTheCardsAroundTheFormLoadAfter)
{
    // One hold per route keeps all the answers back and lets them go singly, which is the way to
    // see whether a part of them shows early.
    std::vector<std::shared_ptr<FakeHold>> holds;
    for (size_t i = 0; i < std::size(kLoadRoutes); ++i)
        holds.push_back(std::make_shared<FakeHold>());
    backend->route("GET", "/AiProvider/catalog", FakeResponse::envelope(providerScreenCatalog()).heldBy(holds[0]));
    backend->route("GET", "/AiProvider/config",
                   FakeResponse::envelope(Json{{"provider", "openai"}, {"model", "gpt-4o"}}).heldBy(holds[1]));
    backend->route("GET", "/AiProvider/hf-token",
                   FakeResponse::envelope(Json{{"hasUserToken", true}, {"source", "user"}, {"token", "hf_own"}})
                       .heldBy(holds[2]));
    backend->route("GET", "/AiProvider/hosts",
                   FakeResponse::envelope(Json::array({providerScreenDesk()})).heldBy(holds[3]));
    backend->route("GET", "/AiProvider/shared", FakeResponse::envelope(Json::array()).heldBy(holds[4]));
    backend->route("GET", "/AiProvider/shares/mine", FakeResponse::envelope(Json::array()).heldBy(holds[5]));
    backend->route("GET", "/AiProvider/voice",
                   FakeResponse::envelope(Json{{"ttsProvider", "local"}, {"ttsHostDeviceId", "h1"}}).heldBy(holds[6]));

    AiProviderScreenState s;
    s.open();
    // Sums over all the holds, since which six of the seven requests arrive first is not fixed.
    const auto waiting = [&] {
        int n = 0;
        for (const auto& h : holds)
            n += h->waiting();
        return n;
    };
    // They go out together, before any answer: as many as the client opens
    // connections to one host at a time over HTTP/1.1 (six), the seventh as
    // soon as one of those answers.
    ASSERT_TRUE(eventually([&] { return waiting() == 6; }));
    // Answered one by one: nothing of them shows before the last.
    for (size_t released = 0; released + 1 < holds.size(); ++released) {
        // Takes whichever answer is being held at this moment instead of a fixed index, because
        // the request still queued may be any of the routes.
        auto next = std::find_if(holds.begin(), holds.end(), [](const auto& h) { return h->waiting() > 0; });
        ASSERT_NE(next, holds.end());
        (*next)->release();
        // The condition is never true, so this just runs the event loop for 50 ms and gives an
        // answer applied too early the time to show up in the checks below.
        waitUntil([] { return false; }, 50);
        EXPECT_TRUE(s.loading());
        EXPECT_TRUE(s.catalog().isEmpty());
        EXPECT_TRUE(s.hosts().isEmpty());
        EXPECT_FALSE(s.savedConfig().has_value());
        EXPECT_EQ(afterFormRequests(), 0);
    }
    // Six answers are gone, and the one left is all that keeps the load open.
    ASSERT_TRUE(eventually([&] { return waiting() == 1; }));
    auto last = std::find_if(holds.begin(), holds.end(), [](const auto& h) { return h->waiting() > 0; });
    (*last)->release();
    ASSERT_TRUE(eventually([&] { return !s.loading(); }));
    EXPECT_EQ(s.loadError(), "");
    EXPECT_EQ(s.catalog().size(), 3);
    EXPECT_EQ(s.selectedProviderId(), "openai");
    EXPECT_EQ(s.hosts().size(), 1);
    EXPECT_EQ(s.ttsHostId(), "h1");
    // Then, and only then, credits, packs, usage and the computer's voices.
    ASSERT_TRUE(eventually([&] { return afterFormRequests() == 4 && s.voices() == QStringList{"en-GB-Sonia"}; }));
    EXPECT_TRUE(s.credits().has_value());
    // The host comes from the voice answer, so this request could not have been made before the
    // load was applied.
    EXPECT_EQ(backend->requestsTo("GET", "/AiProvider/voices")[0].query.queryItemValue("host"), "h1");
    // The user's own token is in force, so the shared one is not asked for.
    EXPECT_EQ(requestsTo("/AiProvider/default-hf-token"), 0);
    // A token delivered by the load is handed on to the token storage, where other code finds it.
    EXPECT_EQ(hubTokenInForce(), "hf_own");
    for (const char* path : kLoadRoutes)
        EXPECT_EQ(requestsTo(path), 1) << path;
}

TEST_F(AiProviderScreen, AnyFailedOrMalformedAnswerFailsTheLoadAndWritesNothing)
{
    // The hosts route has no case here, because AiProviderApi::hosts() turns a failure into the
    // last good list or an empty one and so cannot fail the load.
    struct Case {
        const char* path;
        FakeResponse answer;
    };
    const Case cases[] = {
        {"/AiProvider/catalog", FakeResponse::json(500, Json{{"message", "boom"}})},
        {"/AiProvider/config", FakeResponse::json(500, Json{{"message", "boom"}})},
        {"/AiProvider/hf-token", FakeResponse::json(500, Json{{"message", "boom"}})},
        {"/AiProvider/shared", FakeResponse::json(500, Json{{"message", "boom"}})},
        {"/AiProvider/shares/mine", FakeResponse::json(500, Json{{"message", "boom"}})},
        {"/AiProvider/voice", FakeResponse::json(500, Json{{"message", "boom"}})},
        // One malformed catalog entry hides the whole screen.
        {"/AiProvider/catalog",
         FakeResponse::envelope(Json::array({Json{{"id", "openai"}, {"suggestedModels", "x"}}}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.answer.status) + " " + c.answer.body.toStdString());
        // Brings back the good answers first, so that the one replaced on the next line is the
        // sole failure of this case.
        routeDefaults();
        backend->route("GET", c.path, c.answer);
        backend->clearRequests();
        AiProviderScreenState s;
        runSync(s.loadNow());
        EXPECT_FALSE(s.loading());
        EXPECT_EQ(s.loadError(), "Could not load AI settings.");
        EXPECT_FALSE(s.savedConfig().has_value());
        EXPECT_TRUE(s.catalog().isEmpty());
        // Requests that follow the form would go out after the load returns, so the loop runs a
        // little longer before they are counted as zero.
        waitUntil([] { return false; }, 100);
        EXPECT_EQ(afterFormRequests(), 0);
        EXPECT_EQ(requestsTo("/AiProvider/default-hf-token"), 0);
        // In most cases the hf-token answer itself was good, and still no token is put in force:
        // the answers take effect together or not at all.
        EXPECT_EQ(hubTokenInForce(), std::nullopt);
        EXPECT_FALSE(PreferencesStore::instance().contains(AiProviderScreenState::kExplainerDismissedKey));
        // Nothing is retried.
        for (const char* path : kLoadRoutes)
            EXPECT_EQ(requestsTo(path), 1) << path;
    }
}

TEST_F(AiProviderScreen, TheProviderIsTheConfiguredOneElseTheFirstElseTheManagedDefault)
{
    // Gives the catalog and configuration the load receives, then what the form has to show.
    struct Case {
        const char* name;
        Json catalog;
        Json config;
        const char* selected;
        const char* title;
        const char* baseUrl;
        const char* model;
    };
    // "mistral" is not in the catalog, so the first row, casoru, is selected, but the base URL and
    // model of the configuration stay in the form. With an empty catalog the same id comes from
    // the built-in managed default.
    const Case cases[] = {
        {"configured", providerScreenCatalog(),
         Json{{"provider", "openai"}, {"baseUrl", "https://api.example.test/v1"}, {"model", "gpt-4o"}}, "openai",
         "OpenAI", "https://api.example.test/v1", "gpt-4o"},
        {"not in the catalog", providerScreenCatalog(),
         Json{{"provider", "mistral"}, {"baseUrl", "https://m.example.test"}, {"model", "m-large"}}, "casoru",
         "CaSORU AI", "https://m.example.test", "m-large"},
        {"empty catalog", Json::array(), Json{{"provider", "openai"}, {"model", "gpt-4o"}}, "casoru", "CaSORU AI", "",
         "gpt-4o"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend->route("GET", "/AiProvider/catalog", FakeResponse::envelope(c.catalog));
        backend->route("GET", "/AiProvider/config", FakeResponse::envelope(c.config));
        AiProviderScreenState s;
        runSync(s.loadNow());
        ASSERT_EQ(s.loadError(), "");
        EXPECT_EQ(s.selectedProviderId(), c.selected);
        EXPECT_EQ(s.selectedProviderRow().value("displayName").toString(), c.title);
        EXPECT_EQ(s.baseUrl(), c.baseUrl);
        EXPECT_EQ(s.model(), c.model);
        // The built-in default is not added to the rows: for the empty catalog the selected
        // provider has a title while the list has zero rows.
        EXPECT_EQ(s.catalogRows().size(), c.catalog.size());
    }
    // The managed default asks for nothing of the user.
    const AiProviderInfo managed = AiProviderScreenState::managedDefault();
    EXPECT_TRUE(managed.managed);
    EXPECT_FALSE(managed.requiresApiKey || managed.requiresBaseUrl);
    // A managed provider does not count as one for which users bring their own key.
    EXPECT_FALSE(AiProviderScreenState::isByoKeyProvider(managed));
}

TEST_F(AiProviderScreen, TheComputerSelectionComesFromTheConfigurationAndIsRepaired)
{
    // The saved host exists, but neither its saved engine nor its saved model does, so the last
    // two have to be replaced while the host stays.
    backend->route("GET", "/AiProvider/config",
                   FakeResponse::envelope(Json{{"provider", "local"},
                                               {"hostDeviceId", "h1"},
                                               {"backend", "lmstudio"},
                                               {"model", "gone-model"},
                                               {"keepModelLoaded", true}}));
    AiProviderScreenState s;
    runSync(s.loadNow());
    // Desk has no lmstudio: its first engine and that engine's first model.
    EXPECT_EQ(s.selectedHostId(), "h1");
    EXPECT_EQ(s.selectedEngine(), "ollama");
    EXPECT_EQ(s.selectedModel(), "llama3.2");
    // The repair replaces the engine and the model but leaves the saved wish to keep the model
    // loaded as it is.
    EXPECT_TRUE(s.keepLoaded());

    // No host in the configuration: the first host, and a model only for "local".
    backend->route("GET", "/AiProvider/config", FakeResponse::envelope(Json{{"provider", "openai"}, {"model", "x"}}));
    // The same state loads again. The "x" belongs to openai, so it is not taken as the computer's
    // model, and the selection falls to the first one the engine lists.
    runSync(s.loadNow());
    EXPECT_EQ(s.selectedHostId(), "h1");
    EXPECT_EQ(s.selectedEngine(), "ollama");
    EXPECT_EQ(s.selectedModel(), "llama3.2");

    // A refresh that no longer lists the host moves to the first one listed.
    backend->route("GET", "/AiProvider/hosts",
                   FakeResponse::envelope(Json::array({Json{{"deviceId", "h2"},
                                                            {"name", "Attic"},
                                                            {"backends", {Json{{"id", "vllm"}, {"models", {"mistral"}}}}}}})));
    // Replaces the hosts alone, without a full load. With h1 gone the engine and model must follow
    // to h2, since ollama and llama3.2 are not there. The vllm entry has no kind and counts as an
    // engine by default.
    runSync(s.reloadHostsNow());
    EXPECT_EQ(s.selectedHostId(), "h2");
    EXPECT_EQ(s.selectedEngine(), "vllm");
    EXPECT_EQ(s.selectedModel(), "mistral");
}

TEST_F(AiProviderScreen, TheSharedModelHubTokenIsAskedOnlyWithoutATokenOfTheUsers)
{
    {
        // The inner scope destroys this state before the next one loads, while the shared token it
        // put in force remains.
        AiProviderScreenState s;
        runSync(s.loadNow());
        EXPECT_EQ(requestsTo("/AiProvider/default-hf-token"), 1);
        EXPECT_EQ(hubTokenInForce(), "hf_shared");
    }
    backend->route("GET", "/AiProvider/default-hf-token", FakeResponse::json(404, Json{{"message", "none"}}));
    // hf_shared is still in force from the first state. The 404 leads to no load error, but it
    // takes that token away instead of leaving the old one standing.
    AiProviderScreenState s;
    runSync(s.loadNow());
    EXPECT_EQ(s.loadError(), "");
    EXPECT_EQ(hubTokenInForce(), std::nullopt);
}

TEST_F(AiProviderScreen, TheTestResultSurvivesAReload)
{
    AiProviderScreenState s;
    runSync(s.loadNow());
    // Set directly, without running a test. The load that follows replaces the form's data and
    // must leave both the text and its outcome alone.
    s.setTestResult(QStringLiteral("It works! The AI replied: “OK”"), true);
    runSync(s.loadNow());
    EXPECT_EQ(s.testResultText(), "It works! The AI replied: “OK”");
    EXPECT_EQ(s.testResultOk(), true);
}

TEST_F(AiProviderScreen, OfTwoOverlappingLoadsOnlyTheLaterOneApplies)
{
    // Both routes share one hold, so a single release lets the whole of the first load finish.
    auto first = std::make_shared<FakeHold>();
    backend->route("GET", "/AiProvider/config",
                   FakeResponse::envelope(Json{{"provider", "openai"}, {"model", "first"}}).heldBy(first));
    backend->route("GET", "/AiProvider/hosts",
                   FakeResponse::envelope(Json::array({providerScreenDesk()})).heldBy(first));
    AiProviderScreenState s;
    s.reload();
    // Both requests must have reached the backend before the routes change, so that the first load
    // is tied to the old answers and the second gets the new ones.
    ASSERT_TRUE(eventually([&] { return first->waiting() == 2; }));

    backend->route("GET", "/AiProvider/config",
                   FakeResponse::envelope(Json{{"provider", "local"}, {"model", "second"}}));
    backend->route("GET", "/AiProvider/hosts", FakeResponse::envelope(Json::array()));
    // The second load runs from start to end while the first is stuck. Its data differ in each
    // value checked: local instead of openai, "second" instead of "first", and no hosts instead of
    // the desk.
    runSync(s.loadNow());
    EXPECT_EQ(s.selectedProviderId(), "local");
    EXPECT_TRUE(s.hosts().isEmpty());

    first->release();
    // One credits request in all: the second load made it, and the outdated one must not add
    // another when its answers arrive.
    ASSERT_TRUE(eventually([&] { return requestsTo("/AiProvider/credits") == 1; }));
    waitUntil([] { return false; }, 300);
    // The outdated load must also leave the loading flag alone and not turn it on again.
    EXPECT_FALSE(s.loading());
    EXPECT_EQ(s.selectedProviderId(), "local");
    EXPECT_EQ(s.model(), "second");
    EXPECT_TRUE(s.hosts().isEmpty());
}

TEST_F(AiProviderScreen, TheExplainerStaysDismissedUnlessTheStoreRefusedIt)
{
    {
        AiProviderScreenState s;
        s.open();
        EXPECT_TRUE(s.explainerShown());
        s.dismissExplainer();
        EXPECT_FALSE(s.explainerShown());
        // The dismissal is written at once, so the next state built finds it when it opens.
        EXPECT_EQ(PreferencesStore::instance().getBool(AiProviderScreenState::kExplainerDismissedKey), true);
    }
    {
        AiProviderScreenState s;
        s.open();
        EXPECT_FALSE(s.explainerShown());
    }
    // Removes the stored choice so that the card shows again and the refused write can be tried
    // from the same start.
    PreferencesStore::instance().remove(AiProviderScreenState::kExplainerDismissedKey);
    {
        AiProviderScreenState s;
        s.open();
        ASSERT_TRUE(s.explainerShown());
        // Another writer holds the file: the dismissal is not stored, the card goes anyway.
        SQLite::Database other(PreferencesStore::instance().filePath().toStdString(), SQLite::OPEN_READWRITE);
        // An exclusive transaction on a second connection locks the SQLite file against the
        // store's write for as long as it is open.
        other.exec("BEGIN EXCLUSIVE");
        s.dismissExplainer();
        other.exec("ROLLBACK");
        EXPECT_FALSE(s.explainerShown());
    }
    AiProviderScreenState s;
    s.open();
    // A new state reads the store, where the refused dismissal left nothing, so the card is back:
    // hiding it had lasted just for the state that was dismissed.
    EXPECT_TRUE(s.explainerShown());
}

TEST_F(AiProviderScreen, HostsAreReloadedEveryTwelveSecondsExceptWhileLoadingOrBusy)
{
    AiProviderScreenState s;
    s.open();
    ASSERT_TRUE(eventually([&] { return !s.loading(); }));
    // The load's own host request is the first one, and the counts below build on it.
    ASSERT_EQ(requestsTo("/AiProvider/hosts"), 1);
    // One millisecond short of the period nothing is sent; the next one brings the tick and the
    // second request.
    clock.advance(AiProviderScreenState::kHostRefreshMs - 1);
    EXPECT_EQ(requestsTo("/AiProvider/hosts"), 1);
    clock.advance(1);
    ASSERT_TRUE(eventually([&] { return requestsTo("/AiProvider/hosts") == 2; }));

    // A model command under way skips the tick.
    s.setModelCommandBusy(true);
    clock.advance(AiProviderScreenState::kHostRefreshMs);
    // Gives a request that should not exist 200 ms to arrive. Checking straight after the clock
    // step could pass just because it was still on its way.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(requestsTo("/AiProvider/hosts"), 2);
    s.setModelCommandBusy(false);

    // So does a load: its own host request is the only one.
    auto held = std::make_shared<FakeHold>();
    // Holding the configuration keeps the load open while its host request goes through. That
    // makes three: the first load, one tick and this reload. The tick that falls into the open
    // load must not make a fourth.
    backend->route("GET", "/AiProvider/config", FakeResponse::envelope(Json{{"provider", "casoru"}}).heldBy(held));
    s.reload();
    ASSERT_TRUE(eventually([&] { return held->waiting() == 1 && requestsTo("/AiProvider/hosts") == 3; }));
    clock.advance(AiProviderScreenState::kHostRefreshMs);
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(requestsTo("/AiProvider/hosts"), 3);
    // Lets the load end before the state goes out of scope.
    held->release();
    ASSERT_TRUE(eventually([&] { return !s.loading(); }));
}

TEST_F(AiProviderScreen, ClosingStopsTheTimerAndTheRelayAndDropsLateAnswers)
{
    // The hub must be there before the screen opens, since the state connects its progress relay
    // on opening.
    FakeSignalRHub hub(*backend, QStringLiteral("/ChatHub"));
    auto held = std::make_shared<FakeHold>();
    auto s = std::make_unique<AiProviderScreenState>();
    s->open();
    ASSERT_TRUE(eventually([&] { return hub.connectedCount() == 1 && !s->loading(); }));
    EXPECT_TRUE(s->progress()->isConnected());
    // A QPointer turns null when its object is destroyed, so the check after closing shows that
    // the timer is gone and not merely stopped.
    const QPointer<ClockTimer> timer = s->hostTimer();
    ASSERT_TRUE(timer && timer->isActive());

    // A reload whose answers come after the screen closed.
    backend->route("GET", "/AiProvider/catalog", FakeResponse::envelope(Json::array()).heldBy(held));
    s->reload();
    // The reload has to be under way with its catalog answer outstanding, otherwise closing would
    // not meet a pending load.
    ASSERT_TRUE(eventually([&] { return held->waiting() == 1; }));
    // Forgets the requests made while the screen was open, so the counts at the end start from
    // zero.
    backend->clearRequests();
    // Destroying the state is what closes the screen: the relay disconnects, and the answer
    // released afterwards finds no state to apply to.
    s.reset();
    ASSERT_TRUE(eventually([&] { return hub.connectedCount() == 0; }));
    held->release();
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(afterFormRequests(), 0);
    // The dropped load must not surface as a message to the user either.
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(timer.isNull());
    // Two whole periods pass, so a timer still running would have asked for the hosts again.
    clock.advance(AiProviderScreenState::kHostRefreshMs * 2);
    EXPECT_EQ(requestsTo("/AiProvider/hosts"), 0);
}

}  // namespace
