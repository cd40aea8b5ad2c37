// The local backend's AI provider for the demo account: its configuration,
// catalog, test and fallback chain through the application's own client; a
// saved choice that outlives the application's restart; and keys that the
// server neither answers nor keeps.
#include <gtest/gtest.h>

#include "app/features/ai_settings/data/ai_provider_api.h"
#include "app/features/ai_settings/domain/ai_chat_routing.h"
#include "app/features/ai_settings/domain/ai_config_save.h"
#include "app/features/dashboard/presentation/widgets/dashboard_ai_chat_state.h"
#include "tests/support/api_fixture.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class DevServerAiProvider : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        const devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
    }
    devserver::DevServer server;
    devserver::DemoAccount demo;
};

TEST_F(DevServerAiProvider, TheDemoAccountHasAChoiceACatalogAndAChain)
{
    const AiProviderConfig config = runSync(AiProviderApi::getConfig());
    EXPECT_EQ(config.provider, "casoru");
    EXPECT_TRUE(config.managed);
    EXPECT_TRUE(config.useDeviceControl);
    EXPECT_EQ(config.providerName, "CaSORU AI");

    QStringList ids;
    for (const AiProviderInfo& p : runSync(AiProviderApi::catalog()))
        ids << p.id;
    EXPECT_EQ(ids,
              (QStringList{"casoru", "openai", "anthropic", "gemini", "deepseek", "custom", "local", "hub", "shared"}));

    const AiChain chain = runSync(AiProviderApi::getChain());
    ASSERT_EQ(chain.chain.size(), 1);
    EXPECT_EQ(chain.chain[0].provider, "gemini");
    EXPECT_TRUE(chain.chain[0].hasApiKey);
    EXPECT_FALSE(chain.disableManagedFallback);

    // What is reachable answers the demo sample; a vendor without a key does not.
    const AiTestResult managed = runSync(AiProviderApi::test(QStringLiteral("casoru")));
    EXPECT_TRUE(managed.ok);
    EXPECT_EQ(managed.message, "Hello from the demo AI");
    EXPECT_TRUE(runSync(AiProviderApi::test(QStringLiteral("gemini"), QStringLiteral("gemini-1.5-flash"))).ok);
    const AiTestResult noKey = runSync(AiProviderApi::test(QStringLiteral("openai")));
    EXPECT_FALSE(noKey.ok);
    EXPECT_EQ(noKey.message, "No API key for OpenAI.");
    AiProviderApi::TestOptions typed;
    typed.apiKey = QStringLiteral("sk-typed");
    EXPECT_TRUE(runSync(AiProviderApi::test(QStringLiteral("openai"), std::nullopt, typed)).ok);
}

TEST_F(DevServerAiProvider, ASavedChoiceOutlivesTheApplicationAndItsKeyStaysUnseen)
{
    AiProviderApi::SaveConfigOptions o;
    o.apiKey = QStringLiteral("sk-demo-secret-1234");
    o.model = QStringLiteral("gpt-4o-mini");
    ASSERT_TRUE(runSync(AiConfigSave::save(QStringLiteral("openai"), false, o)));

    // The application starts again: nothing of its own is kept.
    AuthStorage::simulateRestartForTest();
    AiChatRouting::instance().clearCache();
    const AiProviderConfig config = runSync(AiProviderApi::getConfig());
    EXPECT_EQ(config.provider, "openai");
    EXPECT_EQ(config.model, "gpt-4o-mini");
    EXPECT_FALSE(config.useDeviceControl);
    EXPECT_TRUE(config.hasApiKey);
    EXPECT_EQ(config.apiKeyMasked, "\u2022\u2022\u2022\u20221234");
    EXPECT_FALSE(config.managed);
    DashboardAiChatState card;
    runSync(card.refreshConfigNow());
    EXPECT_TRUE(card.providerReady());
    EXPECT_FALSE(QString::fromStdString(server.store().toJson().dump()).contains("sk-demo-secret"));

    // The chain keeps the held key through its placeholder and takes a new one.
    AiChain chain = runSync(AiProviderApi::getChain());
    AiChainHop anthropic;
    anthropic.provider = QStringLiteral("anthropic");
    chain.chain.append(anthropic);
    chain.disableManagedFallback = true;
    ASSERT_TRUE(runSync(AiProviderApi::saveChain(chain)));
    const AiChain back = runSync(AiProviderApi::getChain());
    ASSERT_EQ(back.chain.size(), 2);
    EXPECT_TRUE(back.chain[0].hasApiKey);
    EXPECT_FALSE(back.chain[1].hasApiKey);
    EXPECT_TRUE(back.disableManagedFallback);

    // A choice the server cannot use is refused and changes nothing.
    EXPECT_THROW(runSync(AiConfigSave::save(QStringLiteral("custom"), true)), ApiException);
    EXPECT_THROW(runSync(AiConfigSave::save(QStringLiteral("nobody"), true)), ApiException);
    EXPECT_EQ(runSync(AiProviderApi::getConfig()).provider, "openai");
}

}  // namespace
