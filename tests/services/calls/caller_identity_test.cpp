// Who is calling: the index of connected people from the connections record
// (its three lists merged), the connected list asked for when the record
// holds nobody and then at most every 30 s, the account it follows, the
// labels a call shows for names that are none, and the stored caller names.
#include <gtest/gtest.h>

#include "app/core/debug_print.h"
#include "app/platform/preferences_store.h"
#include "app/services/caller_name_cache.h"
#include "app/services/calls/caller_identity.h"
#include "app/shared/services/app_data_cache.h"
#include "tests/support/api_fixture.h"
#include "tests/support/async_test.h"
#include "tests/support/virtual_clock.h"

namespace casoru {
namespace {

using casoru::testing::FakeResponse;
using casoru::testing::runSync;
using Json = nlohmann::ordered_json;

// A row as the connections list serves it, with the person nested under "user". Passing {} for the
// user gives a null value, which turns into an object on the write below, so such a row has an id
// and no name.
Json connection(const char* id, Json user)
{
    user["userId"] = id;
    return Json{{"connectionId", std::string("c-") + id}, {"status", "Accepted"}, {"user", std::move(user)}};
}

class CallerIdentity : public casoru::testing::ApiFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the sign-in builds on it. The id "u1" is also the
        // end of the storage keys the tests read and write, such as "connections:u1".
        ApiFixture::SetUp();
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
    }
    void connected(Json rows)
    {
        // A later call replaces the answer for the requests that follow, which lets a test change
        // the list halfway through.
        backend->route("GET", "/connections/list", FakeResponse::envelope(Json{{"data", std::move(rows)}}));
    }
    int listRequests() const { return int(backend->requestsTo("GET", "/connections/list").size()); }
    // Lookups are spaced by this clock, which moves only when a test advances it, so two lookups
    // in a row happen at the same instant.
    VirtualClock clock;
};

TEST_F(CallerIdentity, TheRecordsListsMergeAndLookupsIgnoreCaseAndBlanks)
{
    // "ABC-1" and "abc-1" are one person, nameless in the first list and named in the second.
    // "cap" has capitalised keys and padded names, and "bare" has its fields on the row itself,
    // with only an email to show. The number 7 and the text under "outgoing" must be passed over
    // without losing the rows around them.
    const Json record{
        {"connected",
         Json::array({connection("ABC-1", {}), connection("both", {{"firstName", "Old"}, {"pictureUrl", "p.png"}}),
                      Json{{"User", {{"UserId", "cap"}, {"FirstName", " Cleo "}, {"LastName", "Ray"}}}}, 7})},
        {"incoming",
         Json::array({connection("abc-1", {{"firstName", "Ann"}}), connection("both", {{"firstName", "New"}}),
                      Json{{"userId", "bare"}, {"email", " bare@x.test "}}, connection("nobody", {})})},
        {"outgoing", "not a list"}};
    // Written before the first lookup, because a resolver that finds nobody in the record asks the
    // backend.
    runSync(AppDataCache::instance().writeJson(QStringLiteral("connections:u1"), record));
    CallerIdentityResolver& r = CallerIdentityResolver::instance();

    struct Case {
        const char* id;
        std::optional<QString> name;
        std::optional<QString> picture;
    };
    // Names and pictures merge field by field. For "BOTH" the incoming row's "New" replaces "Old",
    // while "p.png" stays because the later row brings no picture.
    for (const Case& c : {Case{"  abc-1 ", QStringLiteral("Ann"), std::nullopt},
                          Case{"BOTH", QStringLiteral("New"), QStringLiteral("p.png")},
                          Case{"cap", QStringLiteral("Cleo Ray"), std::nullopt},
                          Case{"bare", QStringLiteral("bare@x.test"), std::nullopt},
                          Case{"nobody", std::nullopt, std::nullopt}, Case{"stranger", std::nullopt, std::nullopt}}) {
        SCOPED_TRACE(c.id);
        const ResolvedCaller got = runSync(r.resolve(QString::fromLatin1(c.id)));
        EXPECT_EQ(got.name, c.name);
        EXPECT_EQ(got.pictureUrl, c.picture);
        // The cached lookup needs no waiting and must agree with the full one just made, also for
        // ids that have no name.
        EXPECT_EQ(r.resolveCached(QString::fromLatin1(c.id)), got);
    }
    EXPECT_FALSE(runSync(r.resolve(QStringLiteral("nobody"))).hasName());
    EXPECT_FALSE(runSync(r.resolve(QStringLiteral("   "))).hasName());
    // Even "stranger" caused no request: a record that holds people is enough, and an id missing
    // from it is simply unnamed.
    EXPECT_EQ(listRequests(), 0);
}

TEST_F(CallerIdentity, WithNobodyRecordedTheListIsAskedAtMostEveryThirtySeconds)
{
    backend->route("GET", "/connections/list", FakeResponse::json(500, Json{{"success", false}}));
    CallerIdentityResolver& r = CallerIdentityResolver::instance();
    EXPECT_FALSE(runSync(r.resolve(QStringLiteral("u2"))).hasName());
    EXPECT_FALSE(runSync(r.resolve(QStringLiteral("u2"))).hasName());
    // The failed request counts too. The second lookup at the same instant is answered without
    // asking again, so a broken backend is not hit on each lookup.
    EXPECT_EQ(listRequests(), 1);

    connected(Json::array({connection("u2", {{"firstName", "Bea"}, {"lastName", "Stone"}})}));
    // One millisecond short of the interval the lookup still finds nobody, though the backend now
    // has an answer. The next millisecond reaches kFreshMs exactly, and that is already enough to
    // ask again.
    clock.advance(CallerIdentityResolver::kFreshMs - 1);
    EXPECT_FALSE(runSync(r.resolve(QStringLiteral("u2"))).hasName());
    clock.advance(1);
    EXPECT_EQ(runSync(r.resolve(QStringLiteral("u2"))).name, "Bea Stone");
    EXPECT_EQ(listRequests(), 2);
    // The answer became the record, so the next build reads it instead of asking.
    const std::optional<Json> written = runSync(AppDataCache::instance().readJson(QStringLiteral("connections:u1")));
    ASSERT_TRUE(written);
    EXPECT_EQ((*written)["connected"][0]["user"]["userId"], "u2");
    clock.advance(CallerIdentityResolver::kFreshMs);
    EXPECT_EQ(runSync(r.resolve(QStringLiteral("u2"))).name, "Bea Stone");
    EXPECT_EQ(listRequests(), 2);
}

TEST_F(CallerIdentity, AnotherAccountsLookupsStartFromItsOwnPeople)
{
    connected(Json::array({connection("u2", {{"firstName", "Bea"}})}));
    CallerIdentityResolver& r = CallerIdentityResolver::instance();
    EXPECT_EQ(runSync(r.resolve(QStringLiteral("u2"))).name, "Bea");

    signIn(QStringLiteral("u9"), QStringLiteral("access-9"), QStringLiteral("refresh-9"));
    connected(Json::array({connection("u3", {{"firstName", "Cal"}})}));
    // Nothing resets the resolver here, so the interval has to run out before the lookup below
    // builds the index for u9.
    clock.advance(CallerIdentityResolver::kFreshMs);
    EXPECT_FALSE(runSync(r.resolve(QStringLiteral("u2"))).hasName());
    // The lookup for u2 found no one but brought in u9's whole list, so u3 is there without a
    // lookup of its own.
    EXPECT_EQ(r.resolveCached(QStringLiteral("u3")).name, "Cal");
}

TEST_F(CallerIdentity, ASignInWithinThirtySecondsNeverAnswersFromTheLastAccountsPeople)
{
    connected(Json::array({connection("u2", {{"firstName", "Bea"}})}));
    CallerIdentityResolver& r = CallerIdentityResolver::instance();
    EXPECT_EQ(runSync(r.resolve(QStringLiteral("u2"))).name, "Bea");

    // The next account signs in at once; the sign-in starts the index afresh.
    signIn(QStringLiteral("u9"), QStringLiteral("access-9"), QStringLiteral("refresh-9"));
    // The clock has not moved since u2 was found. The reset drops both the people and the wait, so
    // u2 is gone at once and the lookup below may ask for the new list straight away.
    r.reset();
    EXPECT_FALSE(r.resolveCached(QStringLiteral("u2")).hasName());
    connected(Json::array({connection("u3", {{"firstName", "Cal"}})}));
    EXPECT_FALSE(runSync(r.resolve(QStringLiteral("u2"))).hasName());
    EXPECT_EQ(r.resolveCached(QStringLiteral("u3")).name, "Cal");
}

TEST(CallerLabels, NamesThatAreNoneShowAsTheCaller)
{
    struct Case {
        std::optional<QString> label;
        const char* shown;
    };
    // Missing, blank, "unknown" in any case, a UUID and 24 hex digits all count as no name. With
    // 23 digits the text is shown as it stands, so the length matters. A hub's name is wrapped
    // unless it already carries the brand in any case, "Support" wins over "Hub", and other names
    // are only trimmed.
    for (const Case& c :
         {Case{std::nullopt, "CaSORU Caller"}, Case{QStringLiteral("  "), "CaSORU Caller"},
          Case{QStringLiteral("UnKnown"), "CaSORU Caller"},
          Case{QStringLiteral("3f2b8c1e-9a4d-4e21-b7c3-0a1b2c3d4e5f"), "CaSORU Caller"},
          Case{QStringLiteral("65a1f0c2e4b9d8a7f6e5d4c3"), "CaSORU Caller"},
          Case{QStringLiteral("65a1f0c2e4b9d8a7f6e5d4c"), "65a1f0c2e4b9d8a7f6e5d4c"},
          Case{QStringLiteral("Kitchen Hub"), "CaSORU Hub (Kitchen Hub)"},
          Case{QStringLiteral("CASORU hub"), "CASORU hub"}, Case{QStringLiteral("Hub Support"), "CaSORU Support"},
          Case{QStringLiteral(" Mia Chen "), "Mia Chen"}}) {
        EXPECT_EQ(friendlyCallerName(c.label), c.shown) << c.label.value_or("(none)").toStdString();
    }
}

TEST_F(CallerIdentity, CallerNamesAreStoredPerAccountAndSurviveAFailedList)
{
    const QString key = QString::fromLatin1(CallerNameCache::kKeyPrefix) + QStringLiteral("u1");
    // Only u5 is usable. The empty id, the empty name and the number are the three entries the log
    // line below counts.
    PreferencesStore::instance().setString(key, QStringLiteral(R"({"u5":"Eve","":"x","u6":"","u7":3})"));
    connected(Json::array({connection("u2", {{"firstName", "Bea"}}), connection("", {{"firstName", "Nobody"}})}));
    // In place before the warm-up, so that the lines it writes are caught.
    ScopedDebugCapture log;
    runSync(CallerNameCache::warmUp());
    EXPECT_EQ(CallerNameCache::nameFor(QStringLiteral("u5")), "Eve");
    EXPECT_EQ(log.matching("[CallerNameCache] 3 stored caller name(s) do not read").size(), 1);
    EXPECT_EQ(CallerNameCache::nameFor(QStringLiteral("u2")), "Bea");
    // u5 comes from the store and u2 from the list. The list's row with an empty id adds nothing.
    EXPECT_EQ(CallerNameCache::size(), 2);
    // In any order.
    const auto stored = nlohmann::json::parse(PreferencesStore::instance().getString(key)->toStdString());
    // This JSON type sorts its keys, unlike the ordered one used for the rows, so the order of
    // writing does not matter. The three unusable entries are no longer in the stored text.
    EXPECT_EQ(stored, (nlohmann::json{{"u5", "Eve"}, {"u2", "Bea"}}));

    // Clearing empties the names in memory but not the stored ones. With the list failing, "Bea"
    // can only come back from the store, and the failure must leave the stored text unchanged.
    CallerNameCache::clear();
    backend->route("GET", "/connections/list", FakeResponse::json(500, Json{{"success", false}}));
    runSync(CallerNameCache::warmUp());
    EXPECT_EQ(CallerNameCache::nameFor(QStringLiteral("u2")), "Bea");
    EXPECT_EQ(nlohmann::json::parse(PreferencesStore::instance().getString(key)->toStdString()), stored);
}

TEST_F(CallerIdentity, StoredNamesThatDoNotReadAreSaidOnceAndTheListStillFillsTheCache)
{
    const QString key = QString::fromLatin1(CallerNameCache::kKeyPrefix) + QStringLiteral("u1");
    PreferencesStore::instance().setString(key, QStringLiteral("{not json"));
    connected(Json::array({connection("u2", {{"firstName", "Bea"}})}));
    ScopedDebugCapture log;
    runSync(CallerNameCache::warmUp());
    // The second warm-up must add no line. The check matches the bare prefix, so a differently
    // worded message from the cache would count as well.
    runSync(CallerNameCache::warmUp());
    EXPECT_EQ(log.matching("[CallerNameCache]").size(), 1);
    EXPECT_EQ(CallerNameCache::nameFor(QStringLiteral("u2")), "Bea");
    // The next store is readable again.
    EXPECT_EQ(nlohmann::json::parse(PreferencesStore::instance().getString(key)->toStdString()),
              (nlohmann::json{{"u2", "Bea"}}));
}

}  // namespace
}  // namespace casoru
