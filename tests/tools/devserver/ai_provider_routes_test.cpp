// The local backend's AI provider for the demo account: its configuration,
// catalog, test and fallback chain through the application's own client; a
// saved choice that outlives the application's restart; keys and tokens
// that the server neither answers nor keeps in its data file; the demo
// computers that take orders, the voice profile, credits bought from the
// wallet, sharing and health; and the AI settings screen opened from the
// home's AI card on the demo records, whose fallback order saves.
#include <gtest/gtest.h>

#include <QQuickItem>

#include <algorithm>

#include "app/features/ai_host/data/ai_host_progress_service.h"
#include "app/features/ai_settings/data/ai_provider_api.h"
#include "app/features/ai_settings/domain/ai_chat_routing.h"
#include "app/features/ai_settings/domain/ai_config_save.h"
#include "app/features/dashboard/presentation/widgets/dashboard_ai_chat_state.h"
#include "app/services/billing_service.h"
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

// Serves the demo account from an in-process server and signs the application's client in to it.
// The tests mostly call AiProviderApi, whose requests go to that server, and then read the result
// back through the same client. Where the client cannot show enough, they look into the server's
// store: its JSON dump shows whether a secret was written, and its replaceable clock moves the
// provider health on. The last test goes through the window instead and checks the saved chain
// over the client.
class DevServerAiProvider : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        // Writing the session straight into the store spares the tests a sign-in; the client gets
        // both tokens and acts as the demo user from here on.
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
    // Comparing whole lists checks the order of the entries too, and fails on one that is added or
    // left out.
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
    // A missing key is an ordinary answer with ok set to false and a message, not an exception.
    const AiTestResult noKey = runSync(AiProviderApi::test(QStringLiteral("openai")));
    EXPECT_FALSE(noKey.ok);
    EXPECT_EQ(noKey.message, "No API key for OpenAI.");
    // A typed key travels with the test request itself, so OpenAI passes here although the test
    // just before found no key for it.
    AiProviderApi::TestOptions typed;
    typed.apiKey = QStringLiteral("sk-typed");
    EXPECT_TRUE(runSync(AiProviderApi::test(QStringLiteral("openai"), std::nullopt, typed)).ok);
}

// The saved key is followed through each place where it could show: the configuration read back,
// the server's data, and a fallback chain that is saved again.
TEST_F(DevServerAiProvider, ASavedChoiceOutlivesTheApplicationAndItsKeyStaysUnseen)
{
    AiProviderApi::SaveConfigOptions o;
    o.apiKey = QStringLiteral("sk-demo-secret-1234");
    o.model = QStringLiteral("gpt-4o-mini");
    // The false is the device control choice, which is read back below as useDeviceControl.
    ASSERT_TRUE(runSync(AiConfigSave::save(QStringLiteral("openai"), false, o)));

    // The application starts again: nothing of its own is kept.
    AuthStorage::simulateRestartForTest();
    // The routing keeps a cache of its own; emptying it as well keeps the choice just saved from
    // being answered out of memory.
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
    // The searched part lies outside the four characters that the mask shows, so a masked key in
    // the data would not set this off, while the full key would.
    EXPECT_FALSE(QString::fromStdString(server.store().toJson().dump()).contains("sk-demo-secret"));

    // The chain keeps the held key through its placeholder and takes a new one.
    AiChain chain = runSync(AiProviderApi::getChain());
    // Only the provider is set on this hop, so it must come back without a key, while the Gemini
    // hop, sent back just as it was read, must still have its own.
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

TEST_F(DevServerAiProvider, TheDemoComputersTakeOrdersAndTheirTokensStayOutOfTheDataFile)
{
    QList<AiHost> hosts = runSync(AiProviderApi::hosts());
    ASSERT_EQ(hosts.size(), 2);
    // A copy taken before the orders: it keeps the device id usable while hosts is read again
    // further down.
    const AiHost desk = hosts[0];
    EXPECT_EQ(desk.name, "Desk");
    EXPECT_EQ(desk.os, "linux");
    ASSERT_EQ(desk.backends.size(), 2);
    EXPECT_EQ(desk.backends[0].id, "ollama");
    EXPECT_EQ(desk.backends[0].status, "installed");
    EXPECT_TRUE(desk.isModelLoaded(QStringLiteral("llama3.2")));
    EXPECT_TRUE(desk.backends[1].isStt());
    EXPECT_EQ(hosts[1].name, "Kitchen Hub");
    EXPECT_EQ(hosts[1].os, "hub");
    const QString hub = hosts[1].deviceId;

    EXPECT_TRUE(
        runSync(AiProviderApi::pullModel(desk.deviceId, QStringLiteral("ollama"), QStringLiteral("qwen2.5:7b"))));
    // The false unloads the model. The order names "llama3.2:latest" while the checks before and
    // after ask for "llama3.2", so the two spellings have to count as the same model.
    EXPECT_TRUE(runSync(
        AiProviderApi::keepLoaded(desk.deviceId, QStringLiteral("ollama"), QStringLiteral("llama3.2:latest"), false)));
    // The clock turns virtual before the hub gets its order, so the ten seconds of the job pass in
    // a single call to advance.
    VirtualClock clock;
    EXPECT_TRUE(runSync(AiProviderApi::installAndRun(hub, QStringLiteral("ollama"), QString())));
    clock.advance(10000);  // the install job runs on the computer
    // An order for a computer that the account does not have is refused with an exception, not
    // with a false result.
    EXPECT_THROW(runSync(AiProviderApi::installBackend(QStringLiteral("nobody"), QStringLiteral("ollama"))),
                 ApiException);
    hosts = runSync(AiProviderApi::hosts());
    EXPECT_TRUE(hosts[0].backends[0].models.contains("qwen2.5:7b"));
    EXPECT_FALSE(hosts[0].isModelLoaded(QStringLiteral("llama3.2")));
    ASSERT_EQ(hosts[1].backends.size(), 1);
    EXPECT_EQ(hosts[1].backends[0].status, "running");
    // A local choice on the demo computer passes its test.
    AiProviderApi::TestOptions onDesk;
    // A local provider needs the computer and the engine beside the model's name, so both go into
    // the options.
    onDesk.hostDeviceId = desk.deviceId;
    onDesk.backend = QStringLiteral("ollama");
    EXPECT_TRUE(runSync(AiProviderApi::test(QStringLiteral("local"), QStringLiteral("llama3.2:latest"), onDesk)).ok);

    const QString token = runSync(AiProviderApi::mintHubDeviceToken(hub, QString())).deviceToken;
    EXPECT_TRUE(token.startsWith("hubtok-"));
    // A second one replaces the first.
    const QString second = runSync(AiProviderApi::mintHubDeviceToken(hub, QString())).deviceToken;
    EXPECT_NE(second, token);
    const QList<HubDeviceTokenInfo> tokens = runSync(AiProviderApi::listHubDeviceTokens(hub));
    // Two tokens were minted for the hub and one is listed, so minting again does not add a second
    // entry.
    ASSERT_EQ(tokens.size(), 1);
    EXPECT_EQ(tokens[0].deviceName, "Kitchen Hub");
    EXPECT_TRUE(tokens[0].expiresAt.has_value());
    EXPECT_TRUE(runSync(AiProviderApi::setHfToken(QStringLiteral("hf_demo_secret_9x"))));
    const HfTokenInfo hf = runSync(AiProviderApi::getHfToken());
    EXPECT_TRUE(hf.hasUserToken);
    EXPECT_EQ(hf.source, "user");
    // Unlike a provider's key, which comes back masked, this token is read back in full.
    EXPECT_EQ(hf.token, "hf_demo_secret_9x");
    // The dump is taken before the token is cleared below, so its absence shows that it is kept
    // out of the data, not that it was already removed.
    const QString data = QString::fromStdString(server.store().toJson().dump());
    EXPECT_FALSE(data.contains(token));
    EXPECT_FALSE(data.contains("hf_demo_secret"));
    EXPECT_TRUE(runSync(AiProviderApi::revokeHubDeviceToken(hub)));
    EXPECT_TRUE(runSync(AiProviderApi::listHubDeviceTokens(hub)).isEmpty());
    // Saving an empty token removes the user's own, after which the source is "none".
    EXPECT_TRUE(runSync(AiProviderApi::setHfToken(QString())));
    EXPECT_EQ(runSync(AiProviderApi::getHfToken()).source, "none");
    EXPECT_EQ(runSync(AiProviderApi::getDefaultHfToken()), "");
}

// Connects the relay first, so that it hears the whole job, then orders an install and moves the
// virtual clock on in steps while the reports are gathered in seen.
TEST_F(DevServerAiProvider, AnInstallOnDeskReportsItsJobOverTheChatRoomHubAndThenListsTheEngine)
{
    AiHostProgressService relay;
    runSync(relay.start());
    ASSERT_TRUE(relay.isConnected());
    VirtualClock clock;
    QList<HostJobProgress> seen;
    QObject::connect(&relay, &AiHostProgressService::progressChanged, &relay, [&] {
        // A report equal to the last one kept, in both stage and percentage, is dropped, so seen
        // holds the changes only: "pulling" at 20 sent twice in a row leaves one entry.
        for (const HostJobProgress& p : relay.progress())
            if (seen.isEmpty() || !(seen.back().stage == p.stage && seen.back().pct == p.pct))
                seen << p;
    });
    const QString desk = runSync(AiProviderApi::hosts()).at(0).deviceId;
    const auto runJob = [&] {
        // Twenty steps of one virtual second each. The wait after a step has a condition that is
        // never met, so it spends its 20 real milliseconds letting the reports come in over the
        // connection before time moves on; a whole job costs about 0.4 real seconds.
        for (int i = 0; i < 20; ++i) {
            clock.advance(1000);
            waitUntil([] { return false; }, 20);
        }
    };

    ASSERT_TRUE(runSync(AiProviderApi::installAndRun(desk, QStringLiteral("ollama"), QStringLiteral("llama3.2"))));
    // Read before the clock moves: the order has been accepted, but the model must not be listed
    // yet.
    EXPECT_FALSE(runSync(AiProviderApi::hosts()).at(0).backends.at(0).models.contains("llama3.2"))
        << "the model comes with the job's end";
    runJob();
    QStringList stages;
    QList<int> pcts;
    for (const HostJobProgress& p : seen) {
        stages << p.stage;
        // A pulling report without a percentage is entered as -1, so it would break the comparison
        // below instead of going unnoticed.
        if (p.stage == QLatin1String("pulling"))
            pcts << p.pct.value_or(-1);
    }
    EXPECT_EQ(stages.first(), "installing");
    EXPECT_EQ(stages.last(), "done");
    EXPECT_EQ(pcts, (QList<int>{0, 20, 40, 60, 80, 100}));
    // Asserted before seen[1] is read, the report that follows the first "installing" one and
    // already names the model.
    ASSERT_GE(seen.size(), 3);
    EXPECT_EQ(seen[1].label, "llama3.2");
    EXPECT_FALSE(seen[1].bytesLabel().isEmpty());
    const AiHost after = runSync(AiProviderApi::hosts()).at(0);
    EXPECT_TRUE(after.backends.at(0).models.contains("llama3.2"));
    EXPECT_EQ(after.backends.at(0).status, "running");

    // The command-line agent: installed by a job, then its sign-in opens on
    // the computer, which tells the user's devices where.
    EXPECT_THROW(runSync(AiProviderApi::loginBackend(desk)), ApiException);
    ASSERT_TRUE(runSync(AiProviderApi::installBackend(desk, QStringLiteral("claude-cli"))));
    runJob();
    // The progress is kept by engine name, so this job has its own entry beside the one for
    // ollama.
    EXPECT_EQ(relay.progress().value("claude-cli").stage, "done");
    ASSERT_TRUE(runSync(AiProviderApi::loginBackend(desk)));
    // The address does not come with the answer to the call but over the relay, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return relay.loginUrl().has_value(); }));
    EXPECT_TRUE(relay.loginUrl()->startsWith("https://claude.ai/"));
    runSync(relay.dispose());
}

TEST_F(DevServerAiProvider, VoiceCreditsSharingAndHealthHaveDemoRecords)
{
    const QString desk = runSync(AiProviderApi::hosts()).at(0).deviceId;
    const VoiceProfile voice = runSync(AiProviderApi::getVoiceProfile());
    EXPECT_EQ(voice.sttProvider, "whisper");
    EXPECT_EQ(voice.sttHostDeviceId, desk);
    EXPECT_TRUE(voice.usesBridge());
    EXPECT_TRUE(runSync(AiProviderApi::sttLanguages(desk)).contains("en"));
    EXPECT_FALSE(runSync(AiProviderApi::voices(desk)).isEmpty());
    // Only the voice is set here, the rest stays at its defaults. The equality after saving covers
    // the whole profile, so the earlier whisper choice must be replaced, not merged.
    VoiceProfile managed;
    managed.voice = QStringLiteral("en-GB-SoniaNeural");
    EXPECT_TRUE(runSync(AiProviderApi::saveVoiceProfile(managed)));
    EXPECT_EQ(runSync(AiProviderApi::getVoiceProfile()), managed);

    const AiCredits credits = runSync(AiProviderApi::getCredits());
    EXPECT_EQ(credits.planKey, "free");
    EXPECT_EQ(credits.monthlyTotal, 50);
    EXPECT_EQ(credits.totalRemaining, 20);
    const QList<AiCreditPack> packs = runSync(AiProviderApi::getPacks());
    ASSERT_EQ(packs.size(), 3);
    const AiCreditPack starter = packs[0];
    const auto gbpBalance = [&] {
        for (const WalletBalance& w : runSync(BillingService::current().listWallets(demo.userId))) {
            if (w.currencyIso == QLatin1String("GBP"))
                return w.amountMinor;
        }
        // An account with no GBP wallet gives -1, which fails the check against the pack's price
        // below instead of passing for an empty wallet.
        return qint64(-1);
    };
    const qint64 before = gbpBalance();
    ASSERT_GE(before, starter.priceMinorFor(QStringLiteral("GBP")));
    // A wallet that cannot pay gives a result that says so, not an exception, and the GBP balance
    // checked afterwards is still reckoned from before.
    EXPECT_TRUE(runSync(AiProviderApi::purchasePack(QStringLiteral("USD"), QStringLiteral("k-usd"), starter.id))
                    .insufficientFunds());
    const AiPackPurchaseResult paid =
        runSync(AiProviderApi::purchasePack(QStringLiteral("GBP"), QStringLiteral("k-gbp"), starter.id));
    EXPECT_TRUE(paid.paid);
    // The answer carries the balance after payment, exactly the pack's GBP price below the one
    // read before.
    EXPECT_EQ(paid.walletBalanceMinor, before - starter.priceMinorFor(QStringLiteral("GBP")));
    // The wallet page reads the balance the purchase left.
    EXPECT_EQ(gbpBalance(), paid.walletBalanceMinor);
    // Retried with its key, it is answered again and charged once.
    EXPECT_EQ(runSync(AiProviderApi::purchasePack(QStringLiteral("GBP"), QStringLiteral("k-gbp"), starter.id)), paid);
    // Two calls were made with the key "k-gbp", but the pack's credits are added to the 20 only
    // once.
    EXPECT_EQ(runSync(AiProviderApi::getCredits()).totalRemaining, 20 + starter.credits);

    const AiByoUsage usage = runSync(AiProviderApi::getByoUsage());
    EXPECT_EQ(usage.providers.size(), 2);
    const std::optional<AiByoUsageItem> gemini = usage.forProvider("Gemini");
    ASSERT_TRUE(gemini.has_value());
    EXPECT_GT(gemini->totalTokens, 0);
    EXPECT_TRUE(usage.forProvider("openai").has_value());

    const QList<SharedProvider> withMe = runSync(AiProviderApi::sharedWithMe());
    ASSERT_EQ(withMe.size(), 1);
    EXPECT_EQ(withMe[0].kind, "host");
    EXPECT_EQ(runSync(AiProviderApi::myShares()).size(), 1);
    const std::optional<QString> id =
        runSync(AiProviderApi::share(QStringList{QStringLiteral("friend@casoru.test")}, QStringLiteral("users")));
    ASSERT_TRUE(id && !id->isEmpty());
    const QList<SharedProvider> mine = runSync(AiProviderApi::myShares());
    // The account starts with one share of its own, so the new one is the second entry.
    ASSERT_EQ(mine.size(), 2);
    EXPECT_EQ(mine[1].scope, "users");
    // The scope "users" needs somebody to share with; without a list of people the server refuses
    // it.
    EXPECT_THROW(runSync(AiProviderApi::share(std::nullopt, QStringLiteral("users"))), ApiException);
    EXPECT_TRUE(runSync(AiProviderApi::unshare(*id)));
    EXPECT_EQ(runSync(AiProviderApi::myShares()).size(), 1);

    // OpenAI is paused for 90 s from the run's first read, then healthy.
    const QDateTime start = QDateTime::currentDateTimeUtc();
    QDateTime now = start;
    // The store's clock now reads a local variable, so time stands still until the test moves it.
    // That is what makes the exact comparison with 90,000 ms below possible.
    server.store().now = [&now] { return now; };
    const AiProviderHealth health = runSync(AiProviderApi::getProviderHealth());
    ASSERT_EQ(health.coolingDown().size(), 1);
    EXPECT_EQ(health.coolingDown()[0].provider, "openai");
    EXPECT_EQ(health.coolingDown()[0].consecutiveFailures, 3);
    ASSERT_TRUE(health.coolingDown()[0].openUntil.has_value());
    EXPECT_EQ(start.msecsTo(*health.coolingDown()[0].openUntil), 90'000);
    // Both sides of the limit: at 89 seconds the provider is still paused, at 90, the very moment
    // of openUntil, it no longer is.
    now = start.addSecs(89);
    EXPECT_EQ(runSync(AiProviderApi::getProviderHealth()).coolingDown().size(), 1);
    now = start.addSecs(90);
    const AiProviderHealth later = runSync(AiProviderApi::getProviderHealth());
    EXPECT_TRUE(later.coolingDown().isEmpty());
    EXPECT_GE(later.providers.size(), 2);
    // The clock set above refers to the local variable now, so it is replaced before that variable
    // goes out of scope.
    server.store().now = [] { return QDateTime::currentDateTimeUtc(); };
}

// Goes the way a user would, from the dashboard's card to the settings, on to the fallback order
// and back, then asks the server what was saved.
TEST_F(DevServerAiProvider, TheHomesAiCardOpensTheSettingsOnTheDemoRecords)
{
    AppWindow w;
    ASSERT_TRUE(w.ok()) << w.error().toStdString();
    w.navigator()->pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
    // Gives an item only if it exists, is visible and has a height. A null root gives null, so the
    // waits can call it while the screen they look for is not there yet.
    const auto shown = [](QQuickItem* root, const char* name) {
        QQuickItem* item = root ? QmlHarness::find(root, QString::fromLatin1(name)) : nullptr;
        return item && item->isVisible() && item->height() > 0 ? item : nullptr;
    };
    QQuickItem* card = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] {
            card = shown(w.topScreen(), "koDashboardAiChat");
            return card && shown(card, "aiChatProvider");
        },
        8000));
    w.waitForPagesShown();
    tapItem(w.window(), shown(card, "aiChatProvider"));
    QQuickItem* page = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] {
            QQuickItem* top = w.topScreen();
            // Set anew at each poll and null until the settings screen is on top, so a screen
            // still in transition is not taken for it.
            page = top && top->objectName() == QLatin1String("AiProviderScreen") ? top : nullptr;
            return shown(page, "aiSettingsForm") && shown(page, "healthCard");
        },
        8000));
    w.waitForPagesShown();
    EXPECT_TRUE(shown(page, "howItWorksCard"));
    EXPECT_EQ(QmlHarness::find(page, QStringLiteral("providerSettingsTitle"))->property("text").toString(),
              "CASORU AI SETTINGS");
    casoru::testing::saveWindowShots(w, QStringLiteral("ai_settings_demo_"));

    // The fallback order card opens its screen; its save reaches the server.
    QQuickItem* form = QmlHarness::find(page, QStringLiteral("aiSettingsForm"));
    QQuickItem* fallback = QmlHarness::find(page, QStringLiteral("fallbackOrderCard"));
    // The furthest the form can scroll, 0 if everything fits. With content 3000 high in a form of
    // 800 that is 2200: a card at 1500 scrolls to 1484, 16 above its top edge, while one at 2900
    // would ask for 2884 and is held at 2200.
    const qreal most = std::max<qreal>(0, form->property("contentHeight").toReal() - form->height());
    const qreal y = fallback->mapToItem(form->property("contentItem").value<QQuickItem*>(), QPointF()).y() - 16;
    form->setProperty("contentY", std::clamp<qreal>(y, 0, most));
    // The condition is never met, so this is a plain pause of 100 ms that lets the form settle
    // before the tap.
    w.waitFor([] { return false; }, 100);
    tapItem(w.window(), fallback);
    QQuickItem* order = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] {
            QQuickItem* top = w.topScreen();
            order = top && top->objectName() == QLatin1String("AiFallbackOrderScreen") ? top : nullptr;
            return shown(order, "hopCard:0") != nullptr;
        },
        8000));
    w.waitForPagesShown();
    // The demo chain holds Gemini alone; removed, the chain is saved empty.
    ASSERT_EQ(QmlHarness::find(shown(order, "hopCard:0"), QStringLiteral("hopTitle"))->property("text").toString(),
              "Gemini");
    tapItem(w.window(), QmlHarness::find(shown(order, "hopCard:0"), QStringLiteral("hopRemove")));
    // The card has to be gone before saving, otherwise the order could be saved with Gemini still
    // in it.
    ASSERT_TRUE(w.waitFor([&] { return !shown(order, "hopCard:0"); }, 3000));
    tapItem(w.window(), shown(order, "saveOrderButton"));
    // Saving closes the order screen, and the very same settings page, compared by its address, is
    // on top again.
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() == page; }, 8000));
    const AiChain saved = runSync(AiProviderApi::getChain());
    EXPECT_TRUE(saved.chain.isEmpty());
    // Emptying the chain must not switch off the managed fallback along the way.
    EXPECT_FALSE(saved.disableManagedFallback);
    // Checked last, so it covers QML warnings from all the screens opened above.
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

}  // namespace
