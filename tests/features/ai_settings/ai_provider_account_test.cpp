// Voice, credits and packs, own-key usage, sharing and provider health
// through the AI provider client: the readers with their key forms and
// whole-number rule, the bodies byte for byte, the purchase's refusals, and
// the reads that never fail.
#include <gtest/gtest.h>

#include "app/features/ai_settings/data/ai_provider_api.h"
#include "app/shared/models/device_models.h"
#include "tests/support/api_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Signs in u1 so that the client's calls carry a session. Each test stages an answer, runs one
// client call to its end and checks both the value read and, through lastBody(), the exact text
// sent, in which the order of the keys counts too.
class AiProviderAccount : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
    }
    // Gives empty bytes when no such request was made, so a missing call shows up as a failed
    // comparison. The path must match as a whole, without its query.
    QByteArray lastBody(const char* method, const char* path) const
    {
        const auto sent = backend->requestsTo(QString::fromLatin1(method), QString::fromLatin1(path));
        return sent.isEmpty() ? QByteArray() : sent.last().body;
    }
};

TEST_F(AiProviderAccount, AVoiceProfileReadsItsDefaultsAndSendsHostsOnlyWhenNamed)
{
    backend->route("GET", "/AiProvider/voice", FakeResponse::envelope(Json::object()));
    // An empty object is a valid answer in which each field takes its default; it is not treated
    // as a failure.
    const VoiceProfile none = runSync(AiProviderApi::getVoiceProfile());
    EXPECT_EQ(none.sttProvider, "managed");
    EXPECT_EQ(none.ttsProvider, "managed");
    EXPECT_EQ(none.language, "auto");
    EXPECT_EQ(none.voice, "");
    EXPECT_FALSE(none.usesBridge());

    backend->route("GET", "/AiProvider/voice",
                   FakeResponse::envelope(Json{{"sttProvider", "whisper"},
                                               {"sttHostDeviceId", "desk"},
                                               {"TtsProvider", "edge-tts"},
                                               {"voice", "en-GB-Sonia"}}));
    const VoiceProfile bridged = runSync(AiProviderApi::getVoiceProfile());
    // Speech recognition alone is enough for a profile to use the bridge, since the other provider
    // still reads as managed.
    EXPECT_TRUE(bridged.usesBridge());
    EXPECT_EQ(bridged.ttsProvider, "managed");  // camelCase keys only
    EXPECT_EQ(bridged.sttHostDeviceId, "desk");

    backend->route("PUT", "/AiProvider/voice", FakeResponse::envelope(Json::object()));
    EXPECT_TRUE(runSync(AiProviderApi::saveVoiceProfile(none)));
    // The two host ids are left out because they have no value, while voice is sent although it is
    // empty.
    EXPECT_EQ(lastBody("PUT", "/AiProvider/voice"),
              R"({"sttProvider":"managed","ttsProvider":"managed","voice":"","language":"auto"})");
    // A copy of the bridged profile, so the first host and the voice come from the answer above
    // and only the second pair is set here.
    VoiceProfile both = bridged;
    both.ttsProvider = QStringLiteral("edge-tts");
    both.ttsHostDeviceId = QStringLiteral("desk");
    runSync(AiProviderApi::saveVoiceProfile(both));
    EXPECT_EQ(lastBody("PUT", "/AiProvider/voice"),
              R"({"sttProvider":"whisper","sttHostDeviceId":"desk","ttsProvider":"edge-tts",)"
              R"("ttsHostDeviceId":"desk","voice":"en-GB-Sonia","language":"auto"})");
}

TEST_F(AiProviderAccount, LanguagesAndVoicesAskTheirComputerByQuery)
{
    // The capitalised list key is accepted here, and the number 5 is turned into text instead of
    // being dropped.
    backend->route("GET", "/AiProvider/sttLanguages", FakeResponse::envelope(Json{{"Languages", {"en", 5, "fa"}}}));
    backend->route("GET", "/AiProvider/voices", FakeResponse::envelope(Json{{"voices", "x"}}));
    // Put into the query unescaped, this id would add a second backend parameter, and everything
    // after # would be cut off as a fragment.
    const QString id = QStringLiteral("a&backend=x#y");
    EXPECT_EQ(runSync(AiProviderApi::sttLanguages(id)), (QStringList{"en", "5", "fa"}));
    // A list of the wrong type throws, whereas a missing one, checked further down, gives an empty
    // result.
    EXPECT_THROW(runSync(AiProviderApi::voices(id)), JsonTypeError);
    const RecordedRequest langs = backend->requestsTo("GET", "/AiProvider/sttLanguages").last();
    EXPECT_EQ(langs.query.queryItemValue("host", QUrl::FullyDecoded), id);
    const RecordedRequest voices = backend->requestsTo("GET", "/AiProvider/voices").last();
    EXPECT_EQ(voices.query.queryItemValue("host", QUrl::FullyDecoded), id);
    // Exactly one backend value must arrive; a second one, x, would mean the id had leaked into
    // the query.
    EXPECT_EQ(voices.query.allQueryItemValues("backend"), QStringList{"edge-tts"});
    backend->route("GET", "/AiProvider/voices", FakeResponse::envelope(Json::object()));
    EXPECT_TRUE(runSync(AiProviderApi::voices(QStringLiteral("desk"))).isEmpty());

    backend->route("POST", "/AiProvider/sttLanguage/install", FakeResponse::envelope(Json::object()));
    EXPECT_TRUE(runSync(AiProviderApi::installSttLanguage(QStringLiteral("desk"), QStringLiteral("fa"))));
    EXPECT_EQ(lastBody("POST", "/AiProvider/sttLanguage/install"), R"({"host":"desk","language":"fa"})");
    // Empties the record so that the last check proves both bad ids, ".." and an empty one, are
    // refused before anything is sent.
    backend->clearRequests();
    EXPECT_THROW(runSync(AiProviderApi::sttLanguages(QStringLiteral(".."))), ApiException);
    EXPECT_THROW(runSync(AiProviderApi::installSttLanguage(QString(), QStringLiteral("fa"))), ApiException);
    EXPECT_TRUE(backend->requests().isEmpty());
}

TEST_F(AiProviderAccount, CreditsAndPacksCountOnlyWholeNumbers)
{
    struct Case {
        Json total;
        qint64 read;
    };
    // Whole numbers count whether sent as a number or as text, and the sign is kept. Anything with
    // a decimal point reads as 0, even 250.0 and "12.0", and so do true and null.
    for (const Case& c : {Case{"250", 250}, Case{250, 250}, Case{12.5, 0}, Case{250.0, 0}, Case{"12.0", 0},
                          Case{true, 0}, Case{nullptr, 0}, Case{"-3", -3}}) {
        backend->route("GET", "/AiProvider/credits", FakeResponse::envelope(Json{{"totalRemaining", c.total}}));
        const AiCredits credits = runSync(AiProviderApi::getCredits());
        EXPECT_EQ(credits.totalRemaining, c.read) << c.total.dump();
        EXPECT_EQ(credits.planKey, "free");
    }
    // When both spellings are present the capitalised one wins, so the plan is "pro" and not "x".
    backend->route("GET", "/AiProvider/credits",
                   FakeResponse::envelope(
                       Json{{"PlanKey", "pro"}, {"planKey", "x"}, {"MonthlyTotal", 50}, {"monthlyRemaining", "20"}}));
    const AiCredits pro = runSync(AiProviderApi::getCredits());
    EXPECT_EQ(pro.planKey, "pro");
    EXPECT_EQ(pro.monthlyTotal, 50);
    EXPECT_EQ(pro.monthlyRemaining, 20);

    const Json pack{{"Id", "p1"},      {"name", "Starter"}, {"Credits", "100"},   {"GbpMinor", 399},
                    {"usdMinor", 499}, {"EurMinor", 449},   {"Highlighted", true}};
    // The list is read even though it comes as a bare array without an envelope, and entries that
    // are not objects are skipped, leaving one pack of three.
    backend->route("GET", "/AiProvider/credits/packs", FakeResponse::json(200, Json::array({pack, "x", 3})));
    const QList<AiCreditPack> packs = runSync(AiProviderApi::getPacks());
    ASSERT_EQ(packs.size(), 1);
    EXPECT_EQ(packs[0].credits, 100);
    EXPECT_TRUE(packs[0].highlighted);
    // The currency is matched without regard to case. An unknown or empty one falls back to the
    // GBP price, so IRR gives 399.
    for (const auto& [currency, price] : {std::pair{"usd", 499}, std::pair{"EUR", 449}, std::pair{"GBP", 399},
                                          std::pair{"IRR", 399}, std::pair{"", 399}})
        EXPECT_EQ(packs[0].priceMinorFor(QString::fromLatin1(currency)), price) << currency;
    backend->route("GET", "/AiProvider/credits/packs", FakeResponse::envelope(Json{{"packs", {pack}}}));
    // A list wrapped in an object is not searched for; it reads as no packs and does not throw.
    EXPECT_TRUE(runSync(AiProviderApi::getPacks()).isEmpty());
}

TEST_F(AiProviderAccount, APurchasePaysFromTheWalletAndNamesItsRefusal)
{
    backend->route("POST", "/AiProvider/credits/purchase",
                   FakeResponse::envelope(Json{{"paid", true}, {"Credits", 100}, {"walletBalanceMinor", "1101"}}));
    // The arguments are the currency, the idempotency key and the pack, in that order. All three
    // are strings, so a swap would still compile; the body check below catches it.
    const AiPackPurchaseResult paid =
        runSync(AiProviderApi::purchasePack(QStringLiteral("usd"), QStringLiteral("k-1"), QStringLiteral("p1")));
    EXPECT_EQ(lastBody("POST", "/AiProvider/credits/purchase"),
              R"({"packId":"p1","currency":"usd","paymentMethod":"wallet","idempotencyKey":"k-1"})");
    EXPECT_TRUE(paid.paid);
    EXPECT_EQ(paid.credits, 100);
    // The balance arrives as text and follows the same whole-number reading as the credits.
    EXPECT_EQ(paid.walletBalanceMinor, 1101);
    EXPECT_EQ(paid.currency, "usd");  // the one sent, when the answer names none
    EXPECT_FALSE(paid.error.has_value());
    // An empty key leaves idempotencyKey out of the body altogether.
    runSync(AiProviderApi::purchasePack(QStringLiteral("GBP"), QString(), QStringLiteral("p2")));
    EXPECT_EQ(lastBody("POST", "/AiProvider/credits/purchase"),
              R"({"packId":"p2","currency":"GBP","paymentMethod":"wallet"})");

    struct Case {
        int status;
        const char* message;
        const char* error;
    };
    // Only status 400 with a fitting message becomes insufficient_funds, whatever its letter case.
    // The same words with 402, or "insufficient" with 500, stay a plain error.
    for (const Case& c :
         {Case{400, "Insufficient Funds", "insufficient_funds"},
          Case{400, "Not enough FUNDS in wallet", "insufficient_funds"}, Case{402, "Insufficient Funds", "error"},
          Case{400, "Unknown pack", "error"}, Case{500, "insufficient", "error"}}) {
        backend->route("POST", "/AiProvider/credits/purchase",
                       FakeResponse::json(c.status, Json{{"success", false}, {"message", c.message}}));
        // A refusal comes back as a result with paid false, not as an exception, so callers have
        // to look at error.
        const AiPackPurchaseResult r =
            runSync(AiProviderApi::purchasePack(QStringLiteral("GBP"), QString(), QStringLiteral("p1")));
        EXPECT_FALSE(r.paid);
        EXPECT_EQ(r.error, QString::fromLatin1(c.error)) << c.status << " " << c.message;
        EXPECT_EQ(r.insufficientFunds(), std::string(c.error) == "insufficient_funds");
        EXPECT_EQ(r.message, QString::fromLatin1(c.message));
        // Unlike a paid result, a refused one does not fall back to the currency that was sent.
        EXPECT_EQ(r.currency, "");
    }
}

TEST_F(AiProviderAccount, UsageAndHealthReadTheirListsAndHealthNeverFails)
{
    // The capitalised list wins even though an empty camelCase one stands beside it. The entry 4
    // is skipped, which leaves two providers.
    backend->route("GET", "/AiProvider/byo-usage",
                   FakeResponse::envelope(Json{{"Providers",
                                                Json::array({Json{{"Provider", "OPENAI"}, {"TotalTokens", "1200"}}, 4,
                                                             Json{{"provider", "openai"}, {"totalTokens", 1}}})},
                                               {"providers", Json::array()}}));
    const AiByoUsage usage = runSync(AiProviderApi::getByoUsage());
    ASSERT_EQ(usage.providers.size(), 2);
    ASSERT_TRUE(usage.forProvider(QStringLiteral("OpenAI")).has_value());
    // Both entries match whatever their case, and the first one is returned: 1200, not 1.
    EXPECT_EQ(usage.forProvider(QStringLiteral("OpenAI"))->totalTokens, 1200);
    EXPECT_FALSE(usage.forProvider(QStringLiteral("gemini")).has_value());

    // Only openai is unhealthy, and it has no end time; gemini is healthy although its end time
    // lies far ahead. The checks below therefore show that coolingDown() goes by the healthy flag
    // and not by the time.
    backend->route(
        "GET", "/AiProvider/health",
        FakeResponse::envelope(
            Json{{"providers",
                  Json::array({Json{{"provider", "openai"}, {"healthy", false}},
                               Json{{"Provider", "gemini"}, {"healthy", true}, {"OpenUntil", "2099-01-01T00:00:00Z"}},
                               Json{{"provider", "local"}, {"Healthy", true}, {"consecutiveFailures", "3"}}})}}));
    const AiProviderHealth health = runSync(AiProviderApi::getProviderHealth());
    ASSERT_EQ(health.providers.size(), 3);
    ASSERT_EQ(health.coolingDown().size(), 1);
    EXPECT_EQ(health.coolingDown()[0].provider, "openai");
    EXPECT_FALSE(health.coolingDown()[0].openUntil.has_value());
    EXPECT_TRUE(health.providers[1].openUntil.has_value());
    EXPECT_EQ(health.providers[2].consecutiveFailures, 3);

    // An HTTP error, a list of the wrong type and a body that is not JSON all give an empty list.
    // The voices call above throws for the same wrong type, so this leniency belongs to the health
    // call.
    for (const FakeResponse& bad : {FakeResponse::json(500, Json{{"success", false}}),
                                    FakeResponse::envelope(Json{{"providers", "x"}}), FakeResponse::text(200, "{")}) {
        backend->route("GET", "/AiProvider/health", bad);
        EXPECT_TRUE(runSync(AiProviderApi::getProviderHealth()).providers.isEmpty());
    }
}

TEST_F(AiProviderAccount, SharingSendsItsScopeAndListsWhatIsShared)
{
    backend->route("POST", "/AiProvider/share", FakeResponse::envelope(Json{{"id", 42}}));
    // The backend's numeric id is handed back as text.
    EXPECT_EQ(runSync(AiProviderApi::share(QStringList{"ann@x.test", "bo@x.test"}, QStringLiteral("users"))), "42");
    EXPECT_EQ(lastBody("POST", "/AiProvider/share"), R"({"scope":"users","emails":["ann@x.test","bo@x.test"]})");
    // No list and an empty list must give the same body, with no emails field at all.
    for (const std::optional<QStringList>& none : {std::optional<QStringList>(), std::optional(QStringList())}) {
        runSync(AiProviderApi::share(none, QStringLiteral("public")));
        EXPECT_EQ(lastBody("POST", "/AiProvider/share"), R"({"scope":"public"})");
    }
    backend->route("POST", "/AiProvider/share", FakeResponse::envelope(Json::object()));
    // A success without an id gives an empty string, so callers cannot count on having one.
    EXPECT_EQ(runSync(AiProviderApi::share(std::nullopt, QStringLiteral("public"))), "");

    // Answers any path, so the request is recorded however the id ends up being written in it.
    backend->setFallback([](const RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
    EXPECT_TRUE(runSync(AiProviderApi::unshare(QStringLiteral("s/../1"))));
    // The slashes are escaped, which keeps the id one path segment; left as they are, "s/../1"
    // would point at another share.
    EXPECT_EQ(backend->requests().last().rawPath, "/AiProvider/share/s%2F..%2F1");
    EXPECT_EQ(backend->requests().last().method, "DELETE");
    backend->clearRequests();
    // A segment that is only a dot contains nothing to escape and is dropped when a URL is
    // normalised, so the id is refused before sending.
    EXPECT_THROW(runSync(AiProviderApi::unshare(QStringLiteral("."))), ApiException);
    EXPECT_TRUE(backend->requests().isEmpty());

    // One full entry, one that is not an object and one empty object: the text is skipped, while
    // the empty object stays and shows the defaults.
    const Json mine = Json::array({Json{{"id", "s1"},
                                        {"ownerName", "Ann"},
                                        {"kind", "host"},
                                        {"displayName", "Ann's Desk"},
                                        {"online", true},
                                        {"Scope", "users"}},
                                   "x", Json::object()});
    backend->route("GET", "/AiProvider/shares/mine", FakeResponse::json(200, mine));
    // The same entries under an items key inside an envelope, where the call above gets a bare
    // array; both forms must read alike.
    backend->route("GET", "/AiProvider/shared", FakeResponse::envelope(Json{{"items", mine}}));
    for (const QList<SharedProvider>& list :
         {runSync(AiProviderApi::myShares()), runSync(AiProviderApi::sharedWithMe())}) {
        ASSERT_EQ(list.size(), 2);
        EXPECT_EQ(list[0].kind, "host");
        EXPECT_TRUE(list[0].online);
        EXPECT_EQ(list[0].scope, "public");  // camelCase keys only
        // The empty object reads as a byo share that is offline.
        EXPECT_EQ(list[1].kind, "byo");
        EXPECT_FALSE(list[1].online);
    }
}

}  // namespace
