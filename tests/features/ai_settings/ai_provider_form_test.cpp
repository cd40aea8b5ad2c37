// The AI settings form against the fake backend: what Save refuses before
// anything is sent, what it sends for the user's computer (and the model
// order after it), which failures clear the routing's kept configuration,
// Test's outcome shown and kept across Save's reload, a switch of provider
// that drops a typed key, the model candidates, and the model-hub token
// saved, dropped for the shared default and never written in the clear.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>

#include "app/core/debug_print.h"
#include "app/features/ai_settings/domain/ai_chat_routing.h"
#include "app/features/ai_settings/presentation/ai_provider_screen_state.h"
#include "app/local_ai/hf_token_storage.h"
#include "app/local_ai/on_device_ai_gate.h"
#include "app/platform/app_paths.h"
#include "tests/features/settings/account_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The entries differ in what they demand: openai and anthropic leave requiresApiKey out, which
// reads as true; custom needs a base URL but no key; casoru and local need neither. OpenAI lists
// gpt-4o-mini twice so that the candidates test can see duplicates removed.
Json providerFormCatalog()
{
    return Json::array(
        {Json{{"id", "casoru"}, {"displayName", "CaSORU AI"}, {"managed", true}, {"requiresApiKey", false}},
         Json{{"id", "openai"},
              {"displayName", "OpenAI"},
              {"defaultModel", "gpt-4o-mini"},
              {"suggestedModels", {"gpt-4o-mini", "gpt-4o", "gpt-4o-mini"}}},
         Json{{"id", "anthropic"}, {"displayName", "Anthropic"}, {"kind", "anthropic"}},
         Json{{"id", "custom"}, {"displayName", "Custom"}, {"requiresApiKey", false}, {"requiresBaseUrl", true}},
         Json{{"id", "local"}, {"displayName", "My Computer"}, {"requiresApiKey", false}}});
}

// Sets up a backend on which every load succeeds: the managed provider is chosen, one computer h1
// offers ollama with one model, and there is no hub token. A test then replaces just the routes it
// is about, before it loads the form.
class AiProviderForm : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        // The default is set through a static call and so outlives a single test; without this
        // reset a value from an earlier test could leak into the next one.
        HfTokenStorage::setRemoteDefault(QString());
        backend->route("GET", "/AiProvider/catalog", FakeResponse::envelope(providerFormCatalog()));
        config(Json{{"provider", "casoru"}});
        backend->route("GET", "/AiProvider/hf-token", FakeResponse::envelope(Json{{"source", "none"}}));
        hosts(
            Json::array({Json{{"deviceId", "h1"},
                              {"name", "Desk"},
                              {"backends", {Json{{"id", "ollama"}, {"kind", "engine"}, {"models", {"llama3.2"}}}}}}}));
        for (const char* path : {"/AiProvider/shared", "/AiProvider/shares/mine", "/AiProvider/credits/packs"})
            backend->route("GET", path, FakeResponse::envelope(Json::array()));
        // Requests without a route of their own get a successful empty object, so they cannot fail
        // a load that a test needs to succeed.
        backend->setFallback([](const RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
        backend->route("PUT", "/AiProvider/config", FakeResponse::envelope(Json{{"provider", "x"}}));
        backend->route("POST", "/AiProvider/hosts/h1/keep-loaded", FakeResponse::envelope(Json{{"accepted", true}}));
        backend->route("PUT", "/AiProvider/hf-token", FakeResponse::envelope(Json{{"saved", true}}));
        // By default there is no shared token to fetch, and the backend says so with a 404.
        backend->route("GET", "/AiProvider/default-hf-token", FakeResponse::json(404, Json{{"message", "none"}}));
    }
    void config(const Json& c) { backend->route("GET", "/AiProvider/config", FakeResponse::envelope(c)); }
    void hosts(const Json& h) { backend->route("GET", "/AiProvider/hosts", FakeResponse::envelope(h)); }
    // Counts every request so far, including those of earlier steps in the same test. To check a
    // single step, compare the counts before and after it.
    int count(const char* method, const char* path) const
    {
        return static_cast<int>(backend->requestsTo(method, QString::fromLatin1(path)).size());
    }
    // The routing's kept configuration: true when asking it needs a fetch.
    bool routingFetchesAgain()
    {
        const int before = count("GET", "/AiProvider/config");
        // Asking also fills the kept configuration again, so this probe changes what it measures:
        // a second call straight after a true one gives false. Call it once for each state to be
        // checked.
        runSync(AiChatRouting::instance().config());
        return count("GET", "/AiProvider/config") > before;
    }
};

TEST_F(AiProviderForm, SaveRefusesWhatTheProviderLacksAndSendsNothing)
{
    struct Case {
        const char* name;
        Json config;
        Json hosts;
        const char* select;
        const char* notice;
    };
    // Each row lacks exactly one thing its provider needs. The "local" row has an empty host list,
    // so there is no computer to choose.
    const Case cases[] = {
        {"key missing", Json{{"provider", "casoru"}}, Json::array(), "openai", "OpenAI needs an API key."},
        {"base URL missing", Json{{"provider", "casoru"}}, Json::array(), "custom", "Custom needs a base URL."},
        {"no computer", Json{{"provider", "casoru"}}, Json::array(), "local",
         "Pick a computer below (open CaSORU on your computer and enable Local AI)."},
        // The saved key is OpenAI's, not Anthropic's.
        {"another provider's key", Json{{"provider", "openai"}, {"hasApiKey", true}, {"apiKeyMasked", "1234"}},
         Json::array(), "anthropic", "Anthropic needs an API key."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config(c.config);
        hosts(c.hosts);
        shown.clear();
        // A new state for each row, so that no field or selection carries over from the row
        // before.
        AiProviderScreenState s;
        runSync(s.loadNow());
        s.selectProvider(QString::fromLatin1(c.select));
        // Checked first because the notice names the selected provider; if the selection had not
        // taken, the comparison below would fail for a misleading reason.
        ASSERT_EQ(s.selectedProviderId(), c.select);
        runSync(s.saveNow());
        // Compares the whole list, so a second notice would fail as well. The save must also end
        // with saving() false, or the form would stay busy after a refusal.
        EXPECT_EQ(shown, QStringList{c.notice});
        EXPECT_FALSE(s.saving());
        // The count runs over all rows so far, so zero here means that no row has sent anything.
        EXPECT_EQ(count("PUT", "/AiProvider/config"), 0);
    }
}

TEST_F(AiProviderForm, SavingTheUsersComputerSendsTheChoiceThenTheModelOrderAndReloads)
{
    config(Json{{"provider", "local"}, {"hostDeviceId", "h1"}, {"backend", "ollama"}, {"model", "llama3.2"}});
    AiProviderScreenState s;
    runSync(s.loadNow());
    // Fills the routing's kept configuration before the save. Without this the final check would
    // see a fetch in any case and prove nothing about the save.
    runSync(AiChatRouting::instance().config());
    ASSERT_FALSE(routingFetchesAgain());
    // The catalog is fetched once per load, which makes its count a measure of whether the form
    // reloaded.
    const int loads = count("GET", "/AiProvider/catalog");
    runSync(s.saveNow());
    const auto put = backend->requestsTo("PUT", "/AiProvider/config");
    ASSERT_EQ(put.size(), 1);
    // The empty key and base URL are left out, while keepModelLoaded is sent even though it is
    // false.
    EXPECT_EQ(put[0].body,
              R"({"provider":"local","model":"llama3.2","useDeviceControl":true,)"
              R"("hostDeviceId":"h1","backend":"ollama","keepModelLoaded":false})");
    const auto keep = backend->requestsTo("POST", "/AiProvider/hosts/h1/keep-loaded");
    ASSERT_EQ(keep.size(), 1);
    // The order to the computer repeats the saved backend and model, and its "enabled" carries the
    // same false as keepModelLoaded above.
    EXPECT_EQ(keep[0].body, R"({"backend":"ollama","model":"llama3.2","enabled":false})");
    EXPECT_EQ(shown, QStringList{"AI provider saved."});
    EXPECT_EQ(count("GET", "/AiProvider/catalog"), loads + 1);
    EXPECT_FALSE(s.saving());
    // The probe takes its own count first, so the configuration request made by the form's reload
    // is not mistaken for one by the routing.
    EXPECT_TRUE(routingFetchesAgain());
}

TEST_F(AiProviderForm, AFailedSaveSaysSoAndClearsTheRoutingOnlyWhenTheChoiceWasStored)
{
    // A save has two steps: storing the choice, then sending the model order. If the second fails,
    // the stored choice has already changed and the kept configuration is stale; if the first
    // fails, nothing changed and it stays valid.
    struct Case {
        const char* name;
        const char* failing;
        bool routingCleared;
    };
    for (const Case& c : {Case{"model order refused", "/AiProvider/hosts/h1/keep-loaded", true},
                          Case{"choice refused", "/AiProvider/config", false}}) {
        SCOPED_TRACE(c.name);
        config(Json{{"provider", "local"}, {"hostDeviceId", "h1"}, {"backend", "ollama"}, {"model", "llama3.2"}});
        // Both routes are set back to success on every turn, since the row before left one of them
        // answering 500. The next route call then breaks just the one under test.
        backend->route("POST", "/AiProvider/hosts/h1/keep-loaded", FakeResponse::envelope(Json{{"accepted", true}}));
        backend->route("PUT", "/AiProvider/config", FakeResponse::envelope(Json{{"provider", "x"}}));
        // The model order goes out by POST and the choice by PUT, so the method is picked from
        // whether the path contains "keep".
        backend->route(QString::fromLatin1(c.failing).contains("keep") ? "POST" : "PUT", c.failing,
                       FakeResponse::json(500, Json{{"message", "boom"}}));
        AiProviderScreenState s;
        runSync(s.loadNow());
        runSync(AiChatRouting::instance().config());
        shown.clear();
        const int loads = count("GET", "/AiProvider/catalog");
        runSync(s.saveNow());
        EXPECT_EQ(shown, QStringList{"Could not save AI provider."});
        // A failed save does not reload, so the form is not overwritten with the stored values.
        EXPECT_EQ(count("GET", "/AiProvider/catalog"), loads);
        EXPECT_FALSE(s.saving());
        EXPECT_EQ(routingFetchesAgain(), c.routingCleared);
    }
}

TEST_F(AiProviderForm, TestShowsTheReplyOrTheFailureAndTheResultOutlivesSave)
{
    config(Json{{"provider", "openai"}, {"hasApiKey", true}, {"apiKeyMasked", "1234"}, {"model", "gpt-4o"}});
    AiProviderScreenState s;
    runSync(s.loadNow());
    // The saved key is known to the form only in its masked form, and the field itself stays
    // blank.
    EXPECT_EQ(s.apiKeyHint(), "•••• 1234 (leave blank to keep)");
    struct Case {
        FakeResponse answer;
        const char* text;
        bool ok;
    };
    // The rows run on one state, so each result has to replace the one before. The last is a
    // success again, both to show that a failure does not stick and to leave a good result for the
    // check after Save. Without a sample in the reply, the quoted text is the client's "OK".
    const Case cases[] = {
        {FakeResponse::envelope(Json{{"ok", true}}), "It works! The AI replied: “OK”", true},
        {FakeResponse::envelope(Json{{"ok", false}, {"error", "Invalid key"}}), "Invalid key", false},
        {FakeResponse{.close = true}, "Connection failed.", false},
        {FakeResponse::envelope(Json{{"ok", true}}), "It works! The AI replied: “OK”", true},
    };
    for (const Case& c : cases) {
        backend->route("POST", "/AiProvider/test", c.answer);
        runSync(s.testNow());
        EXPECT_EQ(s.testResultShown(), c.text);
        EXPECT_EQ(s.testResultGood(), c.ok);
        EXPECT_FALSE(s.testing());
    }
    const auto sent = backend->requestsTo("POST", "/AiProvider/test");
    // With the key field blank, no apiKey is sent, not even an empty one.
    EXPECT_EQ(sent.last().body, R"({"provider":"openai","model":"gpt-4o"})");
    // A new key goes with Save, trimmed, and the field is emptied after it.
    s.setApiKey(QStringLiteral("  sk-new\n"));
    shown.clear();
    runSync(s.saveNow());
    EXPECT_EQ(shown, QStringList{"AI provider saved."});
    // The empty default makes a missing key show up as a failed comparison instead of an
    // exception.
    EXPECT_EQ(backend->requestsTo("PUT", "/AiProvider/config")[0].json.value("apiKey", std::string()), "sk-new");
    EXPECT_EQ(s.apiKey(), "");
    // Save has reloaded the form by now, so a load must not reset the test result, though a switch
    // of provider does.
    EXPECT_EQ(s.testResultShown(), "It works! The AI replied: “OK”");
}

TEST_F(AiProviderForm, SwitchingProviderDropsTheKeyAndComingBackRestoresTheSavedFields)
{
    // There is no hasApiKey here, so the key hint later in this test is the one for a provider
    // without a saved key.
    config(Json{{"provider", "openai"}, {"baseUrl", "https://proxy.example.test"}, {"model", "gpt-4o"}});
    AiProviderScreenState s;
    runSync(s.loadNow());
    s.setApiKey(QStringLiteral("sk-typed"));
    s.setTestResult(QStringLiteral("It works!"), true);
    // Candidates: the suggestions once each, then a typed model not among them.
    EXPECT_EQ(s.modelCandidates(), (QStringList{"gpt-4o-mini", "gpt-4o"}));
    // The typed model is trimmed before it joins the candidates, so " o3 " is listed as "o3".
    s.setModel(QStringLiteral(" o3 "));
    EXPECT_EQ(s.modelCandidates(), (QStringList{"gpt-4o-mini", "gpt-4o", "o3"}));

    s.selectProvider(QStringLiteral("custom"));
    EXPECT_EQ(s.apiKey(), "");
    EXPECT_EQ(s.testResultShown(), "");
    // The saved base URL belongs to openai, so custom starts empty and shows its example address
    // as the hint.
    EXPECT_EQ(s.baseUrl(), "");
    EXPECT_TRUE(s.showsBaseUrl());
    EXPECT_FALSE(s.showsApiKey());
    EXPECT_EQ(s.baseUrlHint(), "https://your-server/v1");

    s.selectProvider(QStringLiteral("openai"));
    EXPECT_EQ(s.baseUrl(), "https://proxy.example.test");
    // Coming back restores the saved model, not the "o3" typed before the switch: the fields are
    // filled from the loaded configuration, and unsaved edits are gone.
    EXPECT_EQ(s.model(), "gpt-4o");
    EXPECT_TRUE(s.showsApiKey());
    EXPECT_EQ(s.apiKeyHint(), "Paste your key");

    s.selectProvider(QStringLiteral("casoru"));
    EXPECT_FALSE(s.showsApiKey() || s.showsBaseUrl() || s.showsCloudModels());
}

TEST_F(AiProviderForm, TheModelHubTokenIsSavedOrDroppedAndNeverWrittenInTheClear)
{
    // Capturing starts before the first load, so the search at the end covers everything printed
    // while tokens were in play.
    ScopedDebugCapture debug;
    const std::pair<const char*, const char*> statuses[] = {
        {"user", "Using your Hugging Face token"},
        {"default", "Using CaSORU's shared token (no setup needed)"},
        {"none", "No token — gated models (e.g. Gemma) won't download"},
    };
    // The status line follows "source" alone, whereas owning a token does not: even for "user" the
    // reply lacks hasUserToken, so hasOwnHubToken stays false and the hint is the plain pattern.
    // Each reply also carries a token, which the last loop looks for.
    for (const auto& [source, text] : statuses) {
        backend->route("GET", "/AiProvider/hf-token",
                       FakeResponse::envelope(Json{{"source", source}, {"token", "hf_served_default"}}));
        AiProviderScreenState s;
        runSync(s.loadNow());
        EXPECT_EQ(s.hubStatusText(), text) << source;
        EXPECT_FALSE(s.hasOwnHubToken());
        EXPECT_EQ(s.hubTokenHint(), "hf_xxxxxxxx");
    }

    backend->route("GET", "/AiProvider/hf-token", FakeResponse::envelope(Json{{"source", "none"}}));
    AiProviderScreenState s;
    runSync(s.loadNow());
    // A blank field keeps the token: nothing is sent.
    s.setHubTokenField(QStringLiteral("   "));
    // The argument chooses the action: false saves what is in the field, true drops the user's
    // token.
    runSync(s.saveHubTokenNow(false));
    EXPECT_EQ(count("PUT", "/AiProvider/hf-token"), 0);

    backend->route("GET", "/AiProvider/hf-token",
                   FakeResponse::envelope(Json{
                       {"hasUserToken", true}, {"userTokenMasked", "_abc"}, {"source", "user"}, {"token", "hf_abc"}}));
    // The new status is routed before the save because the save reads it back: the hint and
    // hasOwnHubToken change below without another loadNow. The spaces around the token are trimmed
    // before it is sent and stored.
    s.setHubTokenField(QStringLiteral(" hf_abc "));
    runSync(s.saveHubTokenNow(false));
    ASSERT_EQ(count("PUT", "/AiProvider/hf-token"), 1);
    EXPECT_EQ(backend->requestsTo("PUT", "/AiProvider/hf-token")[0].body, R"({"token":"hf_abc"})");
    // After the backend accepts it, the token is also put in the device's secure store, under
    // kKey.
    EXPECT_EQ(secure->data().value(QString::fromLatin1(HfTokenStorage::kKey)), "hf_abc");
    EXPECT_EQ(shown.last(), "Hugging Face token saved.");
    EXPECT_EQ(s.hubTokenField(), "");
    EXPECT_TRUE(s.hasOwnHubToken());
    EXPECT_EQ(s.hubTokenHint(), "•••• _abc (leave blank to keep)");

    backend->route("GET", "/AiProvider/hf-token", FakeResponse::envelope(Json{{"source", "none"}}));
    // Dropping works with an empty field, unlike a blank save: it sends an empty token and removes
    // the entry from the secure store.
    runSync(s.saveHubTokenNow(true));
    EXPECT_EQ(backend->requestsTo("PUT", "/AiProvider/hf-token").last().body, R"({"token":""})");
    EXPECT_FALSE(secure->data().contains(QString::fromLatin1(HfTokenStorage::kKey)));
    EXPECT_EQ(shown.last(), "Using the CaSORU default token.");

    // A refused save leaves the device's store alone.
    backend->route("PUT", "/AiProvider/hf-token", FakeResponse::json(500, Json{{"message", "boom"}}));
    s.setHubTokenField(QStringLiteral("hf_other"));
    runSync(s.saveHubTokenNow(false));
    EXPECT_EQ(shown.last(), "Could not save Hugging Face token.");
    // The typed token stays in the field after a failure, so the user can try again; a successful
    // save empties it.
    EXPECT_EQ(s.hubTokenField(), "hf_other");
    EXPECT_FALSE(secure->data().contains(QString::fromLatin1(HfTokenStorage::kKey)));

    // Covers one token that was saved, one merely served by the backend and one whose save was
    // refused. The notices are never cleared in this test, so all of them are searched.
    for (const char* secret : {"hf_abc", "hf_served_default", "hf_other"}) {
        EXPECT_FALSE(debug.contains(QString::fromLatin1(secret))) << secret;
        EXPECT_FALSE(shown.join('\n').contains(QString::fromLatin1(secret))) << secret;
        // Hidden files and subfolders are included, so that a token in a dot file or a nested
        // folder is found as well.
        QDirIterator files(AppPaths::testRoot(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile f(files.next());
            // A file that cannot be opened stops the test; otherwise it would read as empty and
            // count as free of tokens.
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
            EXPECT_FALSE(f.readAll().contains(secret)) << secret << " in " << f.fileName().toStdString();
        }
    }
}

TEST_F(AiProviderForm, TheOnDeviceSwitchFollowsTheGateWhoeverChangesIt)
{
    AiProviderScreenState s;
    s.open();
    // open() returns before its work is done, so the test waits for both the gate and the form's
    // load. Connecting earlier could count a change caused by loading and upset the total of two.
    ASSERT_TRUE(eventually([&] { return OnDeviceAiGate::instance().isLoaded() && !s.loading(); }));
    int changes = 0;
    QObject::connect(&s, &AiProviderScreenState::onDeviceAiChanged, [&] { ++changes; });
    // The test works relative to this value, so it holds whichever way the switch starts.
    const bool start = s.onDeviceAi();
    s.setOnDeviceAi(!start);
    // The setter does not hand back anything to wait on, so the gate is polled until the change
    // has arrived there.
    ASSERT_TRUE(eventually([&] { return OnDeviceAiGate::instance().enabled() == !start; }));
    EXPECT_EQ(s.onDeviceAi(), !start);
    // Another screen turns it back.
    runSync(OnDeviceAiGate::instance().setEnabled(start));
    // No polling here: once setEnabled has finished, the form must already show the new value.
    EXPECT_EQ(s.onDeviceAi(), start);
    // One signal for each real change. A switch made in the form reaches it again through the
    // gate, and that echo must not be announced a second time.
    EXPECT_EQ(changes, 2);
}

}  // namespace
