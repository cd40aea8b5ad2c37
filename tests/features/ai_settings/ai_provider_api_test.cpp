// The AI provider client against the fake backend: the configuration,
// catalog, test and chain readers with their strict flags and key forms, the
// shapes that fail a read, and the request bodies byte for byte.
#include <gtest/gtest.h>

#include "app/features/ai_settings/data/ai_provider_api.h"
#include "app/shared/models/device_models.h"
#include "tests/support/api_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class AiProviderApiTest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
    }
    // Returns the body of the newest request to this method and path, so a test that sends several
    // times checks just its latest send. With nothing sent it returns empty bytes, and the
    // comparison fails instead of last() being called on an empty list.
    QByteArray lastBody(const char* method, const char* path) const
    {
        const auto sent = backend->requestsTo(QString::fromLatin1(method), QString::fromLatin1(path));
        return sent.isEmpty() ? QByteArray() : sent.last().body;
    }
};

TEST_F(AiProviderApiTest, TheConfigurationReadsCamelCaseKeysAndOnlyExactTrueFlags)
{
    struct Case {
        const char* name;
        FakeResponse answer;
        AiProviderConfig expected;
    };
    // Expected wherever the reply holds nothing usable. It is default-constructed, so changing a
    // member's default in the model changes these expectations too.
    const AiProviderConfig defaults;
    AiProviderConfig noDeviceControl;
    noDeviceControl.useDeviceControl = false;
    // Expected for the "every field" case. It leaves useDeviceControl at its default while the
    // reply sends true, so the two match only as long as that default is true.
    AiProviderConfig local;
    local.provider = QStringLiteral("local");
    // The spaces stay: ids are read as they come, without trimming.
    local.hostDeviceId = QStringLiteral(" h1 ");
    local.backend = QStringLiteral("ollama");
    // The reply holds the JSON number 5.0, and its text keeps the decimal part. The integer 5 at
    // the end of this test reads as "5".
    local.model = QStringLiteral("5.0");
    local.keepModelLoaded = true;
    local.hasApiKey = true;
    local.apiKeyMasked = QStringLiteral("\u2022\u2022\u2022\u20221234");
    local.managed = true;
    local.providerName = QStringLiteral("7");
    // An object where text is expected is not refused; it becomes its compact JSON, so {"a": 1}
    // reads as {"a":1} without spaces.
    local.baseUrl = QStringLiteral("{\"a\":1}");
    local.sharedProviderId = QStringLiteral("");
    for (const Case& c : {
             // One rule covers the flags: a value that is present counts as true only if it is the
             // JSON true. For useDeviceControl that shows as a change, since "false" and 1 both
             // turn it off while a missing or null value leaves it on. For hasApiKey and managed,
             // 1 and "true" give false, which is also their default. PascalCase keys are not
             // looked up here, unlike in the catalog.
             Case{"no data", FakeResponse::json(200, Json{{"success", true}}), defaults},
             Case{"empty data", FakeResponse::envelope(Json::object()), defaults},
             Case{"a bare list", FakeResponse::json(200, Json::array({1, 2})), defaults},
             Case{"useDeviceControl false", FakeResponse::envelope(Json{{"useDeviceControl", false}}), noDeviceControl},
             Case{"useDeviceControl as text", FakeResponse::envelope(Json{{"useDeviceControl", "false"}}),
                  noDeviceControl},
             Case{"useDeviceControl 1", FakeResponse::envelope(Json{{"useDeviceControl", 1}}), noDeviceControl},
             Case{"useDeviceControl null", FakeResponse::envelope(Json{{"useDeviceControl", nullptr}}), defaults},
             Case{"hasApiKey 1", FakeResponse::envelope(Json{{"hasApiKey", 1}, {"managed", "true"}}), defaults},
             Case{"PascalCase keys", FakeResponse::envelope(Json{{"HasApiKey", true}, {"Provider", "openai"}}),
                  defaults},
             Case{"every field",
                  FakeResponse::envelope(Json{{"provider", "local"},
                                              {"providerName", 7},
                                              {"baseUrl", {{"a", 1}}},
                                              {"model", 5.0},
                                              {"hasApiKey", true},
                                              {"apiKeyMasked", "\u2022\u2022\u2022\u20221234"},
                                              {"useDeviceControl", true},
                                              {"managed", true},
                                              {"hostDeviceId", " h1 "},
                                              {"backend", "ollama"},
                                              {"keepModelLoaded", true},
                                              {"sharedProviderId", ""}}),
                  local},
         }) {
        // Routing the same path again replaces the earlier answer, which lets one test walk
        // through the whole table.
        backend->route("GET", "/AiProvider/config", c.answer);
        EXPECT_EQ(runSync(AiProviderApi::getConfig()), c.expected) << c.name;
    }
    // A number keeps the form it was written in.
    backend->route("GET", "/AiProvider/config", FakeResponse::envelope(Json{{"model", 5}}));
    EXPECT_EQ(runSync(AiProviderApi::getConfig()).model, "5");
}

TEST_F(AiProviderApiTest, ARefusedReadReachesTheCaller)
{
    backend->route("GET", "/AiProvider/config",
                   FakeResponse::json(500, Json{{"success", false}, {"message", "Config store down"}}));
    // Written as try and catch because the status and message are checked too, which EXPECT_THROW
    // cannot do. ADD_FAILURE catches the case where the call simply returns.
    try {
        runSync(AiProviderApi::getConfig());
        ADD_FAILURE() << "no failure";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.status(), 500);
        EXPECT_EQ(e.message(), "Config store down");
    }
    // The parser itself refuses a list, although getConfig turns a bare list reply into the
    // defaults in the table above. Code that calls fromJson directly must therefore hand it an
    // object.
    EXPECT_THROW(AiProviderConfig::fromJson(Json::array()), JsonTypeError);
}

TEST_F(AiProviderApiTest, TheCatalogIsTheSameBareOrWrappedAndOnlyItsObjectsCount)
{
    // Four elements, of which two are objects; "stray" and 3 are skipped without an error. The
    // objects mix camelCase and PascalCase keys, even within one entry, so each lookup has to
    // accept both forms.
    const Json entries = Json::array({Json{{"id", "openai"},
                                           {"DisplayName", "OpenAI"},
                                           {"kind", "openai"},
                                           {"requiresApiKey", true},
                                           {"suggestedModels", Json::array({"gpt-4o", 5, nullptr})},
                                           {"Hint", "Your key"}},
                                      "stray", 3,
                                      Json{{"Id", "custom"},
                                           {"Kind", "anthropic"},
                                           {"managed", true},
                                           {"RequiresApiKey", false},
                                           {"requiresBaseUrl", true},
                                           {"defaultBaseUrl", "https://x.test"},
                                           {"DefaultModel", "m"}}});
    // The same entries arrive as the whole reply, under "items" and under "value", and must give
    // the same list each time.
    for (const auto& [name, answer] : {std::pair{"bare", FakeResponse::json(200, entries)},
                                       std::pair{"items", FakeResponse::envelope(Json{{"items", entries}})},
                                       std::pair{"value", FakeResponse::envelope(Json{{"value", entries}})}}) {
        SCOPED_TRACE(name);
        backend->route("GET", "/AiProvider/catalog", answer);
        const QList<AiProviderInfo> list = runSync(AiProviderApi::catalog());
        // An ASSERT, because the lines below index list[0] and list[1] and must not run on a
        // shorter list.
        ASSERT_EQ(list.size(), 2);
        EXPECT_EQ(list[0].id, "openai");
        EXPECT_EQ(list[0].displayName, "OpenAI");
        // From ["gpt-4o", 5, null] the number becomes text and the null is dropped, leaving two
        // models.
        EXPECT_EQ(list[0].suggestedModels, (QStringList{"gpt-4o", "5"}));
        EXPECT_EQ(list[0].hint, "Your key");
        EXPECT_FALSE(list[0].requiresBaseUrl);
        EXPECT_EQ(list[1].id, "custom");
        EXPECT_EQ(list[1].kind, "anthropic");
        EXPECT_TRUE(list[1].managed);
        // This proves that the PascalCase "RequiresApiKey" was read: had it been missed, the flag
        // would have fallen back to its default, true.
        EXPECT_FALSE(list[1].requiresApiKey);
        EXPECT_TRUE(list[1].requiresBaseUrl);
        EXPECT_EQ(list[1].defaultBaseUrl, "https://x.test");
        EXPECT_EQ(list[1].defaultModel, "m");
    }

    // An entry with only its id takes every default.
    backend->route("GET", "/AiProvider/catalog", FakeResponse::json(200, Json::array({Json{{"id", "x"}}})));
    const QList<AiProviderInfo> bare = runSync(AiProviderApi::catalog());
    ASSERT_EQ(bare.size(), 1);
    EXPECT_EQ(bare[0].kind, "openai");
    // An entry that says nothing about keys is taken to need one, while a base URL and being
    // managed have to be stated. The form relies on this when it refuses a save without a key.
    EXPECT_TRUE(bare[0].requiresApiKey);
    EXPECT_FALSE(bare[0].requiresBaseUrl);
    EXPECT_FALSE(bare[0].managed);
    EXPECT_TRUE(bare[0].suggestedModels.isEmpty());

    // Neither list key, or a list key holding no list: no providers.
    for (const Json& data : {Json{{"providers", entries}}, Json{{"value", "x"}}, Json{{"value", nullptr}}}) {
        // These replies yield an empty list rather than an exception, so a caller cannot tell them
        // from a catalog without providers.
        backend->route("GET", "/AiProvider/catalog", FakeResponse::envelope(data));
        EXPECT_TRUE(runSync(AiProviderApi::catalog()).isEmpty()) << data.dump();
    }

    // One entry whose model list is no list fails the whole read.
    backend->route(
        "GET", "/AiProvider/catalog",
        FakeResponse::json(200, Json::array({Json{{"id", "a"}}, Json{{"id", "b"}, {"suggestedModels", "x"}}})));
    // Leniency ends at the entry: a stray element is skipped, but a malformed field inside an
    // object throws, and the valid entry "a" is lost with it.
    EXPECT_THROW(runSync(AiProviderApi::catalog()), JsonTypeError);
}

TEST_F(AiProviderApiTest, ATestAnswerCountsOnlyExactTrueAndNamesItsOutcome)
{
    // The message depends on the outcome. A success shows "sample", or "OK" without one; a failure
    // shows "error", or "Failed" without one.
    struct Case {
        Json answer;
        bool ok;
        const char* message;
    };
    // The text "true" is no success, so the first case ends as "Failed". In the mixed cases the
    // field belonging to the other outcome is ignored: ok false with error 42 and a sample gives
    // "42", the number turned into text.
    for (const Case& c : {Case{Json{{"ok", "true"}}, false, "Failed"}, Case{Json{{"ok", true}}, true, "OK"},
                          Case{Json{{"ok", false}}, false, "Failed"},
                          Case{Json{{"ok", true}, {"sample", "Hi there"}, {"error", "ignored"}}, true, "Hi there"},
                          Case{Json{{"ok", false}, {"error", 42}, {"sample", "ignored"}}, false, "42"},
                          Case{Json::object(), false, "Failed"}}) {
        // A provider's refusal comes inside a successful reply as ok false, so it is returned as a
        // result and nothing is thrown.
        backend->route("POST", "/AiProvider/test", FakeResponse::envelope(c.answer));
        const AiTestResult r = runSync(AiProviderApi::test(QStringLiteral("openai")));
        EXPECT_EQ(r.ok, c.ok) << c.answer.dump();
        EXPECT_EQ(r.message, c.message) << c.answer.dump();
    }
    // The backend failing, not the provider, is an exception.
    backend->route("POST", "/AiProvider/test", FakeResponse::json(502, Json{{"success", false}}));
    EXPECT_THROW(runSync(AiProviderApi::test(QStringLiteral("openai"))), ApiException);
}

TEST_F(AiProviderApiTest, ATestSendsOnlyWhatItWasGiven)
{
    backend->route("POST", "/AiProvider/test", FakeResponse::envelope(Json{{"ok", true}}));
    AiProviderApi::TestOptions quiet;
    // An empty prompt is left out of the body altogether. An empty apiKey is treated differently,
    // as the second send below shows.
    quiet.prompt = QString();
    runSync(AiProviderApi::test(QStringLiteral("openai"), QStringLiteral("gpt-4o"), quiet));
    EXPECT_EQ(lastBody("POST", "/AiProvider/test"), R"({"provider":"openai","model":"gpt-4o"})");

    AiProviderApi::TestOptions all;
    all.backend = QStringLiteral("ollama");
    all.hostDeviceId = QStringLiteral("h1");
    // A key that is set but empty is sent as "", which keeps it distinct from one that was never
    // set and is omitted.
    all.apiKey = QString();
    all.baseUrl = QStringLiteral("https://x.test");
    all.prompt = QStringLiteral("Say hello.");
    all.withSkills = true;
    // With std::nullopt for the model, the body has no "model" key at all.
    runSync(AiProviderApi::test(QStringLiteral("local"), std::nullopt, all));
    // The comparison is on bytes, so the order of the keys counts as well. It is the client's own
    // and does not follow the order in which the options were set above.
    EXPECT_EQ(lastBody("POST", "/AiProvider/test"),
              R"({"provider":"local","baseUrl":"https://x.test","apiKey":"","hostDeviceId":"h1","backend":"ollama",)"
              R"("prompt":"Say hello.","withSkills":true})");
}

TEST_F(AiProviderApiTest, ASaveSendsItsKeysInTheBackendsOrder)
{
    backend->route("PUT", "/AiProvider/config", FakeResponse::envelope(Json::object()));
    // Both arguments are always part of the body, even when useDeviceControl is false. An empty
    // object as the reply's data is enough for the save to return true.
    EXPECT_TRUE(runSync(AiProviderApi::saveConfig(QStringLiteral("casoru"), false)));
    EXPECT_EQ(lastBody("PUT", "/AiProvider/config"), R"({"provider":"casoru","useDeviceControl":false})");

    // Given in another order than the body's; an empty text is still sent.
    AiProviderApi::SaveConfigOptions o;
    o.sharedProviderId = QStringLiteral("s1");
    // Being set is what counts, not being true: this false is sent, whereas the save above, which
    // never set it, has no such key.
    o.keepModelLoaded = false;
    o.backend = QStringLiteral("ollama");
    o.hostDeviceId = QStringLiteral("h1");
    o.apiKey = QStringLiteral("sk-1");
    o.model = QString();
    o.baseUrl = QStringLiteral("https://x.test");
    EXPECT_TRUE(runSync(AiProviderApi::saveConfig(QStringLiteral("local"), true, o)));
    // useDeviceControl, a plain argument, sits between apiKey and hostDeviceId, so the required
    // keys cannot simply be written first and the optional ones appended.
    EXPECT_EQ(lastBody("PUT", "/AiProvider/config"),
              R"({"provider":"local","baseUrl":"https://x.test","model":"","apiKey":"sk-1","useDeviceControl":true,)"
              R"("hostDeviceId":"h1","backend":"ollama","keepModelLoaded":false,"sharedProviderId":"s1"})");

    // The short body of a switch to a share.
    AiProviderApi::SaveConfigOptions shared;
    shared.sharedProviderId = QStringLiteral("s9");
    // Host, backend and model keys are absent because unset options are skipped, which leaves just
    // the provider, the flag and the share's id.
    runSync(AiProviderApi::saveConfig(QStringLiteral("shared"), true, shared));
    EXPECT_EQ(lastBody("PUT", "/AiProvider/config"),
              R"({"provider":"shared","useDeviceControl":true,"sharedProviderId":"s9"})");
}

TEST_F(AiProviderApiTest, AChainReadsBackAsTheBackendTakesItWithoutEverHoldingAKey)
{
    // The outer keys are PascalCase and are accepted, but inside an entry "HasApiKey" is not. The
    // entries also cover a missing provider, a stray element and flags that are not exact
    // booleans.
    backend->route("GET", "/AiProvider/chain",
                   FakeResponse::envelope(Json{{"Chain",
                                                Json::array({Json{{"provider", "openai"}, {"hasApiKey", true}},
                                                             Json{{"model", "llama3.2"},
                                                                  {"hostDeviceId", "h1"},
                                                                  {"backend", "ollama"},
                                                                  {"keepModelLoaded", true},
                                                                  {"HasApiKey", true}},
                                                             "stray",
                                                             Json{{"provider", "custom"},
                                                                  {"baseUrl", ""},
                                                                  {"sharedProviderId", 3},
                                                                  {"hasApiKey", "true"},
                                                                  {"keepModelLoaded", 1}}})},
                                               {"DisableManagedFallback", true}}));
    const AiChain chain = runSync(AiProviderApi::getChain());
    // Three of the four elements remain, as "stray" is skipped. The ASSERT guards the indexing
    // below.
    ASSERT_EQ(chain.chain.size(), 3);
    EXPECT_TRUE(chain.disableManagedFallback);
    // The reply says only that a key exists, so writing the entry back puts the placeholder
    // "__set__" where the key would go. Missing texts are omitted, but keepModelLoaded is always
    // written.
    EXPECT_EQ(chain.chain[0].toJson().dump(), R"({"provider":"openai","apiKey":"__set__","keepModelLoaded":false})");
    // An entry without a provider falls back to "casoru".
    EXPECT_EQ(chain.chain[1].provider, "casoru");
    // Its flag came as "HasApiKey", which is not read, so the body below carries no apiKey
    // placeholder.
    EXPECT_FALSE(chain.chain[1].hasApiKey);
    EXPECT_EQ(
        chain.chain[1].toJson().dump(),
        R"({"provider":"casoru","model":"llama3.2","hostDeviceId":"h1","backend":"ollama","keepModelLoaded":true})");
    // The empty baseUrl is kept because it was present, and the number 3 becomes "3". The text
    // "true" and the number 1 are not exact true, so there is no apiKey and keepModelLoaded is
    // false.
    EXPECT_EQ(chain.chain[2].toJson().dump(),
              R"({"provider":"custom","baseUrl":"","sharedProviderId":"3","keepModelLoaded":false})");

    backend->route("PUT", "/AiProvider/chain", FakeResponse::envelope(Json::object()));
    // Saves exactly what was read, so the expected body is the three entries above in their order,
    // followed by the fallback flag. A field lost on reading would be missing here.
    EXPECT_TRUE(runSync(AiProviderApi::saveChain(chain)));
    EXPECT_EQ(
        lastBody("PUT", "/AiProvider/chain"),
        R"({"chain":[{"provider":"openai","apiKey":"__set__","keepModelLoaded":false},)"
        R"({"provider":"casoru","model":"llama3.2","hostDeviceId":"h1","backend":"ollama","keepModelLoaded":true},)"
        R"({"provider":"custom","baseUrl":"","sharedProviderId":"3","keepModelLoaded":false}],)"
        R"("disableManagedFallback":true})");
}

TEST_F(AiProviderApiTest, AChainOfTheWrongShapeFailsAndAnAbsentOneIsEmpty)
{
    backend->route("GET", "/AiProvider/chain", FakeResponse::envelope(Json{{"chain", "x"}}));
    EXPECT_THROW(runSync(AiProviderApi::getChain()), JsonTypeError);
    // "chain" wins over "Chain", even when it is the malformed one.
    backend->route("GET", "/AiProvider/chain",
                   FakeResponse::envelope(Json{{"chain", Json::object()}, {"Chain", Json::array()}}));
    // The key is chosen by its presence, not by whether its value fits. Falling back to the valid
    // "Chain" would have returned an empty chain and hidden the malformed one.
    EXPECT_THROW(runSync(AiProviderApi::getChain()), JsonTypeError);
    backend->route("GET", "/AiProvider/chain", FakeResponse::envelope(Json{{"disableManagedFallback", "true"}}));
    // A missing chain is no error, and the flag sent as text does not count as true, so the result
    // equals a default-constructed AiChain.
    EXPECT_EQ(runSync(AiProviderApi::getChain()), AiChain{});
}

}  // namespace
