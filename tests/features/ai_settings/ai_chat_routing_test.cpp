// Which turns start on this computer, and the configuration the routing
// keeps: fetched once per signed-in user, fetched again after a failure,
// cleared by a successful save only, and read by the local tool loop for its
// device tools.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/core/service_registry.h"
#include "app/features/ai_settings/domain/ai_chat_routing.h"
#include "app/features/ai_settings/domain/ai_config_save.h"
#include "app/platform/preferences_store.h"
#include "tests/support/api_fixture.h"
#include "tests/support/scripted_local_engine.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Signs in u1 and stages a casoru configuration before each test, so a test that stages nothing
// else starts from a provider that does not run here. Tests change the backend's answer with
// config() and this computer's stored id with thisComputerIs(), then read fetches() to tell a kept
// configuration from a new request.
class AiChatRoutingTest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
        config(Json{{"provider", "casoru"}});
    }
    // Staging a new answer does not touch what the routing has kept. The new answer is seen only
    // after clearCache(), a successful save, a change of user or a failed fetch that kept nothing.
    void config(Json data) { backend->route("GET", "/AiProvider/config", FakeResponse::envelope(std::move(data))); }
    void thisComputerIs(const QString& id)
    {
        PreferencesStore::instance().setString(QStringLiteral("ai_host_device_id"), id);
    }
    // Counts requests made, not answers accepted, so failed fetches are included.
    qsizetype fetches() const { return backend->requestsTo("GET", "/AiProvider/config").size(); }
    AiChatRouting& routing() { return AiChatRouting::instance(); }
};

TEST_F(AiChatRoutingTest, OnlyTheLocalProviderOnThisComputerStartsHere)
{
    struct Case {
        const char* provider;
        const char* host;
        const char* here;
        bool local;
    };
    // An empty host lets any computer start the turn. Ids are trimmed on both sides, so " h1 "
    // matches "h1", but letter case counts for ids and provider names alike. A named host against
    // an empty id here does not match.
    for (const Case& c :
         {Case{"local", "", "", true}, Case{"local", " h1 ", "h1", true}, Case{"local", "h1", " h1 ", true},
          Case{"local", "H1", "h1", false}, Case{"local", "h1", "", false}, Case{"local", "h2", "h1", false},
          Case{"hub", "", "", false}, Case{"shared", "", "", false}, Case{"casoru", "", "", false},
          Case{"openai", "", "", false}, Case{"Local", "", "", false}}) {
        config(Json{{"provider", c.provider}, {"hostDeviceId", c.host}});
        thisComputerIs(QString::fromLatin1(c.here));
        // Without this, each row after the first would be judged by the configuration the first
        // one left behind, and "hub" would still read as "local".
        routing().clearCache();
        EXPECT_EQ(runSync(routing().prefersLocal()), c.local) << c.provider << " '" << c.host << "' '" << c.here << "'";
    }
    // Wider than prefersLocal(): the hub row above does not start here, yet hub still counts as a
    // local provider.
    EXPECT_TRUE(AiChatRouting::isLocalProvider(QStringLiteral("hub")));
    EXPECT_TRUE(AiChatRouting::isLocalProvider(QStringLiteral("local")));
    EXPECT_FALSE(AiChatRouting::isLocalProvider(QStringLiteral("computer")));

    // This computer's id that cannot be read sends the turn the ordinary way.
    AiProviderConfig named;
    named.provider = QStringLiteral("local");
    named.hostDeviceId = QStringLiteral("h1");
    // The id is passed as a callable, so the throw happens inside prefersLocalFor() and has to be
    // turned into false there.
    EXPECT_FALSE(AiChatRouting::prefersLocalFor(named, []() -> QString { throw std::runtime_error("store"); }));
    EXPECT_FALSE(AiChatRouting::prefersLocalFor(std::nullopt, [] { return QString(); }));
}

TEST_F(AiChatRoutingTest, TheConfigurationIsFetchedOnceUntilASaveSucceeds)
{
    config(Json{{"provider", "local"}});
    ASSERT_TRUE(runSync(routing().prefersLocal()));
    // The second prefersLocal() and the config() call below share the first call's answer, which
    // is why the count stays at one.
    EXPECT_TRUE(runSync(routing().prefersLocal()));
    ASSERT_TRUE(runSync(routing().config()).has_value());
    EXPECT_EQ(fetches(), 1);

    // A refused save keeps what was kept.
    config(Json{{"provider", "casoru"}});
    backend->route("PUT", "/AiProvider/config", FakeResponse::json(400, Json{{"success", false}}));
    EXPECT_THROW(runSync(AiConfigSave::save(QStringLiteral("casoru"), true)), ApiException);
    // The backend already answers casoru at this point, so true can only come from the kept local
    // configuration.
    EXPECT_TRUE(runSync(routing().prefersLocal()));
    EXPECT_EQ(fetches(), 1);

    // A save the backend takes: the next turn reads the new choice.
    backend->route("PUT", "/AiProvider/config", FakeResponse::envelope(Json::object()));
    EXPECT_TRUE(runSync(AiConfigSave::save(QStringLiteral("casoru"), true)));
    EXPECT_EQ(backend->requestsTo("PUT", "/AiProvider/config").last().body,
              R"({"provider":"casoru","useDeviceControl":true})");
    // The save dropped the kept configuration, so this call makes the second fetch and reads
    // casoru.
    EXPECT_FALSE(runSync(routing().prefersLocal()));
    EXPECT_EQ(fetches(), 2);
}

TEST_F(AiChatRoutingTest, AFailedFetchKeepsNothingAndIsTriedAgain)
{
    backend->route("GET", "/AiProvider/config", FakeResponse::json(503, Json{{"success", false}}));
    EXPECT_FALSE(runSync(routing().config()).has_value());
    EXPECT_FALSE(runSync(routing().prefersLocal()));
    // One request for each call above: a failure is not remembered as "no configuration".
    EXPECT_EQ(fetches(), 2);
    // Once the backend answers, the turn follows it.
    backend->route("GET", "/AiProvider/config", FakeResponse::envelope(Json{{"provider", "local"}}));
    EXPECT_TRUE(runSync(routing().prefersLocal()));
    EXPECT_EQ(fetches(), 3);
}

TEST_F(AiChatRoutingTest, EachAccountGetsItsOwnConfiguration)
{
    config(Json{{"provider", "local"}});
    ASSERT_TRUE(runSync(routing().prefersLocal()));
    signIn(QStringLiteral("u2"), QStringLiteral("access-2"), QStringLiteral("refresh-2"));
    config(Json{{"provider", "openai"}});
    // Nothing clears the cache here; the change of user alone has to cause the second fetch. A
    // configuration shared between accounts would still say local.
    EXPECT_FALSE(runSync(routing().prefersLocal()));
    EXPECT_EQ(fetches(), 2);
    EXPECT_EQ(backend->requestsTo("GET", "/AiProvider/config").last().header("authorization"), "Bearer access-2");

    // The second account's fetch fails: nothing of the first one is used.
    signIn(QStringLiteral("u3"), QStringLiteral("access-3"), QStringLiteral("refresh-3"));
    backend->route("GET", "/AiProvider/config", FakeResponse::json(500, Json{{"success", false}}));
    EXPECT_FALSE(runSync(routing().config()).has_value());
}

TEST_F(AiChatRoutingTest, AFetchUnderWayWhenASaveLandsKeepsNothing)
{
    // Parks the answer in the backend, so the save can finish between the request and its reply.
    auto hold = std::make_shared<FakeHold>();
    backend->route("GET", "/AiProvider/config", FakeResponse::envelope(Json{{"provider", "local"}}).heldBy(hold));
    // The outer optional says whether the coroutine has finished, the inner one whether the fetch
    // gave a configuration.
    std::optional<std::optional<AiProviderConfig>> early;
    // Spawned instead of run with runSync(), which would wait for an answer that is being held.
    spawnGuarded([&]() -> QCoro::Task<> { early = co_await routing().config(); });
    // The request must have reached the backend before the save starts; otherwise the save would
    // simply come first and the overlap would go untested.
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }));
    backend->route("PUT", "/AiProvider/config", FakeResponse::envelope(Json::object()));
    runSync(AiConfigSave::save(QStringLiteral("casoru"), true));
    hold->release();
    ASSERT_TRUE(waitUntil([&] { return early.has_value(); }));
    ASSERT_TRUE(early->has_value());  // its caller still gets what it read
    config(Json{{"provider", "casoru"}});
    // Had the late local answer been kept, this would be true and the count would stay at one.
    EXPECT_FALSE(runSync(routing().prefersLocal()));
    EXPECT_EQ(fetches(), 2);
}

TEST_F(AiChatRoutingTest, TheLocalToolLoopOffersDeviceToolsOnlyWhenTheUserAllows)
{
    ScriptedLocalEngine engine;
    engine.reply = QStringLiteral("Done.");
    // A missing useDeviceControl counts as allowed. False, the text "true" and a failed fetch all
    // withhold the tools, so a value of the wrong type does not grant them.
    for (const auto& [answer, tools] :
         {std::pair{FakeResponse::envelope(Json{{"provider", "local"}}), true},
          std::pair{FakeResponse::envelope(Json{{"provider", "local"}, {"useDeviceControl", false}}), false},
          std::pair{FakeResponse::envelope(Json{{"provider", "local"}, {"useDeviceControl", "true"}}), false},
          std::pair{FakeResponse::json(500, Json{{"success", false}}), false}}) {
        backend->route("GET", "/AiProvider/config", answer);
        routing().clearCache();
        // The comparison expects exactly one entry for each question, so entries from earlier rows
        // must go.
        engine.deviceTools.clear();
        EXPECT_EQ(runSync(engine.askLocal(QStringLiteral("Turn on the lamp"))), "Done.");
        EXPECT_EQ(engine.deviceTools, QList<bool>{tools});
    }
    // A turn for any engine here is never offered them.
    engine.deviceTools.clear();
    backend->route("GET", "/AiProvider/config", FakeResponse::envelope(Json{{"provider", "local"}}));
    runSync(engine.tryAsk(QStringLiteral("Hello")));
    // The same configuration gave true through askLocal() in the first row; the path taken by
    // tryAsk() makes the difference.
    EXPECT_EQ(engine.deviceTools, QList<bool>{false});
}

}  // namespace
