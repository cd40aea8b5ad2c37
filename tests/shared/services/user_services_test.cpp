// The user, settings and company services and the lenient readers of their
// records.

#include "tests/support/api_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Only the tests that talk to the backend need this fixture. The reader tests work on literal JSON
// and use plain TEST.
class UserServicesTest : public ApiFixture {};

}  // namespace

TEST(UserSettingsReading, StrictAndLenientFlags)
{
    // The expected flags are filled by position, in the same order as the checks in the loop
    // below. A new flag has to be added at the same place in every row.
    struct Case {
        Json map;
        bool voice, push, company, track, chat, history;
    };
    // Push and history are strict: only a JSON true counts, so "true" and 1 read as false. The
    // other four also take 1 and the words yes, on, true and "1", trimmed and in any case, but not
    // 2 or 1.5. In the third row both spellings of the location key are present and the
    // capitalised false wins over the true. A value that is not an object gives all flags false.
    const std::vector<Case> cases = {
        {Json{{"ShowVoiceButton", "Yes "}, {"AllowPushNotification", "true"}, {"ShowCompanyOnDashboard", 2}}, true,
         false, false, false, false, false},
        {Json{{"ShowVoiceButton", 1},
              {"AllowPushNotification", true},
              {"showCompanyOnDashboard", "on"},
              {"trackUserLocation", " TRUE"},
              {"AllowChatNotification", "1"},
              {"UseVekAiAgentHistory", 1}},
         true, true, true, true, true, false},
        {Json{{"ShowVoiceButton", 1.5},
              {"TrackUserLocation", false},
              {"trackUserLocation", true},
              {"AllowChatNotification", nullptr},
              {"UseVekAiAgentHistory", true}},
         false, false, false, false, false, true},
        {Json::array(), false, false, false, false, false, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const UserSettings s = UserSettings::fromMap(cases[i].map);
        EXPECT_EQ(s.showVoiceButton, cases[i].voice) << i;
        EXPECT_EQ(s.allowPushNotification, cases[i].push) << i;
        EXPECT_EQ(s.showCompanyOnDashboard, cases[i].company) << i;
        EXPECT_EQ(s.trackUserLocation, cases[i].track) << i;
        EXPECT_EQ(s.allowChatNotification, cases[i].chat) << i;
        EXPECT_EQ(s.useVekAiAgentHistory, cases[i].history) << i;
    }
    // A numeric id becomes text, and a missing one becomes an empty text.
    EXPECT_EQ(UserSettings::fromMap(Json{{"id", 12}}).id, "12");
    EXPECT_EQ(UserSettings::fromMap(Json::object()).id, "");
}

TEST(UserOrgReading, Table)
{
    // Text is trimmed before it is judged: " o1 " becomes o1, and a name of blanks counts as
    // missing and turns into Company. Seats may arrive as text.
    const UserOrg a = UserOrg::fromJson(Json{{"Id", " o1 "},
                                             {"Name", "  "},
                                             {"Seats", "12"},
                                             {"SelfHosted", "TRUE"},
                                             {"ownerUserId", "u9"},
                                             {"PlanKey", "team"}});
    EXPECT_EQ(a.id, "o1");
    EXPECT_EQ(a.name, "Company");
    EXPECT_EQ(a.seats, 12);
    EXPECT_TRUE(a.selfHosted);
    EXPECT_EQ(a.planKey, "team");
    EXPECT_TRUE(a.isOwnedBy("u9"));
    EXPECT_FALSE(a.isOwnedBy(""));

    // The id may also come as _id and as a number. Seats are cut, not rounded, so 3.9 gives 3.
    const UserOrg b = UserOrg::fromJson(Json{{"_id", 5}, {"name", "Acme"}, {"seats", 3.9}, {"selfHosted", true}});
    EXPECT_EQ(b.id, "5");
    EXPECT_EQ(b.name, "Acme");
    EXPECT_EQ(b.seats, 3);
    EXPECT_TRUE(b.selfHosted);

    // An unusable value does not end the search: the empty id gives way to Id, and "many" is no
    // number, so Seats supplies 4. The word yes is not enough for selfHosted, although it is for
    // the voice button in the settings.
    const UserOrg c =
        UserOrg::fromJson(Json{{"id", ""}, {"Id", "second"}, {"seats", "many"}, {"Seats", 4}, {"selfHosted", "yes"}});
    EXPECT_EQ(c.id, "second");
    EXPECT_EQ(c.seats, 4);
    EXPECT_FALSE(c.selfHosted);
    EXPECT_EQ(UserOrg::fromJson(Json("not a map")).name, "Company");
}

TEST(UserProfileReading, KeysInEitherCaseAsText)
{
    // The spelling with the small first letter wins here, the reverse of the location flag in the
    // settings, so anna beats ignored. A null counts as absent, which is why the address comes
    // from Email.
    const UserProfile p = UserProfile::fromMap(Json{{"Id", 42},
                                                    {"firstName", "anna"},
                                                    {"FirstName", "ignored"},
                                                    {"LastName", "berg"},
                                                    {"email", nullptr},
                                                    {"Email", "a@x"}});
    EXPECT_EQ(p.id, "42");
    EXPECT_EQ(p.firstName, "anna");
    EXPECT_EQ(p.lastName, "berg");
    EXPECT_EQ(p.email, "a@x");
    EXPECT_FALSE(p.userName);
    EXPECT_EQ(UserProfile::fromMap(Json::object()).id, "");
}

TEST_F(UserServicesTest, ProfileIsRememberedForOneUser)
{
    signIn("u1", "t1", "r1");
    // The answer repeats the requested userId, so a profile remembered for the wrong user would
    // show up as a wrong id.
    backend->route("GET", "/User/get", [](const RecordedRequest& r) {
        return FakeResponse::envelope(Json{{"id", r.query.queryItemValue("userId").toStdString()}, {"firstName", "F"}});
    });
    EXPECT_EQ(runSync(UserService::getById("u1")).id, "u1");
    EXPECT_EQ(runSync(UserService::getById("u1")).firstName, "F");
    EXPECT_EQ(backend->requests().size(), 1);
    EXPECT_EQ(runSync(UserService::getById("u2")).id, "u2");
    EXPECT_EQ(runSync(UserService::getById("u1")).id, "u1");
    // Only the last user is remembered. The calls for u1, u1, u2, u1 are a request, a hit, a
    // request and a request again, because u2 has replaced u1: three in all.
    EXPECT_EQ(backend->requests().size(), 3);

    backend->route("GET", "/User/get", FakeResponse::json(500, Json{{"success", false}}));
    // The last call left u1 in memory. Without clearing it the next read would be answered from
    // there and never reach the 500.
    UserService::clearCachedProfile();
    EXPECT_THROW(runSync(UserService::getById("u1")), ApiException);
}

TEST_F(UserServicesTest, SettingsReadAndSetters)
{
    signIn("u1", "t1", "r1");
    backend->route("GET", "/Setting/get",
                   FakeResponse::envelope(Json{{"id", "s1"}, {"ShowVoiceButton", "on"}, {"allowSearch", "yes"}}));
    // The setters get an envelope with null inside and still answer true, so success does not
    // depend on any returned data.
    backend->setFallback([](const RecordedRequest&) { return FakeResponse::envelope(nullptr); });
    const UserSettings s = runSync(SettingsService::get("u1"));
    EXPECT_EQ(s.id, "s1");
    EXPECT_TRUE(s.showVoiceButton);
    EXPECT_TRUE(runSync(SettingsService::getAllowSearch("u1")));

    EXPECT_TRUE(runSync(SettingsService::setAiHistory("u1", true)));
    EXPECT_TRUE(runSync(SettingsService::setTrackUserLocation("u1", false)));
    const auto puts = backend->requestsTo("PUT", "/Setting/update-ai-agent-History-option");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts[0].query.queryItemValue("userId"), "u1");
    // The user goes in the query and the body holds nothing but the flag. The spelling of the key
    // differs between the setters: a capital first letter here, a small one for the location.
    EXPECT_EQ(puts[0].json, (Json{{"UseVekAiAgentHistory", true}}));
    EXPECT_EQ(backend->requestsTo("PUT", "/Setting/update-track-user-location-option").at(0).json,
              (Json{{"trackUserLocation", false}}));

    backend->route("PUT", "/Setting/update-save-log-option", FakeResponse::json(400, Json{{"success", false}}));
    // A refused change arrives as an exception. Callers cannot rely on a false result alone.
    EXPECT_THROW(runSync(SettingsService::setSaveLog("u1", true)), ApiException);
}

TEST_F(UserServicesTest, CompanyListFlagAndFailures)
{
    signIn("u1", "t1", "r1");
    // Of the three entries only the first becomes an organisation. The second has no id and the
    // third is a bare number; both are dropped without failing the whole list.
    backend->route(
        "GET", "/orgs",
        FakeResponse::json(
            200,
            Json{{"value",
                  {{{"Id", "o1"}, {"Name", "  "}, {"Seats", "12"}, {"SelfHosted", "TRUE"}}, {{"name", "x"}}, 7}}}));
    int changes = 0;
    // The listener is the context of the connection and is declared after the counter. It is
    // destroyed first, which cuts the connection before the counter it writes to goes away.
    QObject listener;
    QObject::connect(&CompanyAccess::hasCompany(), &CompanyFlag::valueChanged, &listener, [&] { ++changes; });

    EXPECT_TRUE(runSync(CompanyAccess::refresh()));
    ASSERT_EQ(CompanyAccess::orgs().size(), 1);
    EXPECT_EQ(CompanyAccess::orgs()[0].name, "Company");
    EXPECT_EQ(CompanyAccess::orgs()[0].seats, 12);
    EXPECT_TRUE(CompanyAccess::orgs()[0].selfHosted);
    EXPECT_TRUE(CompanyAccess::hasCompany().value());
    EXPECT_EQ(changes, 1);
    // Nobody owns the single entry, so the first one in the list is taken.
    EXPECT_EQ(CompanyAccess::primary("nobody")->id, "o1");

    // A failing list keeps what was known, and a 401 is not renewed.
    backend->route("GET", "/orgs", FakeResponse::json(500, Json{{"success", false}}));
    // The result tells whether a company is known, not whether the request worked: it stays true
    // after the 500 and after the 401.
    EXPECT_TRUE(runSync(CompanyAccess::refresh()));
    EXPECT_EQ(CompanyAccess::orgs().size(), 1);
    backend->route("GET", "/orgs", FakeResponse::json(401, Json{{"success", false}}));
    EXPECT_TRUE(runSync(CompanyAccess::refresh()));
    EXPECT_TRUE(backend->requestsTo("POST", "/token/refresh").isEmpty());

    CompanyAccess::reset();
    EXPECT_FALSE(CompanyAccess::hasCompany().value());
    EXPECT_FALSE(CompanyAccess::primary("u1"));
}

TEST_F(UserServicesTest, CompanyPrimaryPrefersTheOwnedOrganisation)
{
    signIn("u1", "t1", "r1");
    // This list sits under orgs inside an envelope, not under value as above. The owned entry
    // comes second and spells its owner key differently, so neither its position nor one fixed key
    // could explain the match.
    backend->route("GET", "/orgs",
                   FakeResponse::envelope(
                       Json{{"orgs", {{{"id", "a"}, {"ownerUserId", "u2"}}, {{"id", "b"}, {"OwnerUserId", "u1"}}}}}));
    EXPECT_TRUE(runSync(CompanyAccess::refresh()));
    EXPECT_EQ(CompanyAccess::primary("u1")->id, "b");
    EXPECT_EQ(CompanyAccess::primary("u3")->id, "a");
}

TEST_F(UserServicesTest, EnsureLoadedOncePerUserEvenWhenCalledTogether)
{
    signIn("u1", "t1", "r1");
    // The list is empty on purpose. That the load is done has to be remembered apart from its
    // result, or each later call would ask again for a user without companies.
    backend->route("GET", "/orgs", FakeResponse::envelope(Json{{"value", Json::array()}}));
    bool a = false, b = false;
    spawnGuarded([&]() -> QCoro::Task<> {
        co_await CompanyAccess::ensureLoaded();
        a = true;
    });
    spawnGuarded([&]() -> QCoro::Task<> {
        co_await CompanyAccess::ensureLoaded();
        b = true;
    });
    ASSERT_TRUE(waitUntil([&] { return a && b; }));
    runSync(CompanyAccess::ensureLoaded());
    EXPECT_EQ(backend->requestsTo("GET", "/orgs").size(), 1);
    // The load counts for one user only, so a new session leads to a second request.
    signIn("u2", "t2", "r2");
    runSync(CompanyAccess::ensureLoaded());
    EXPECT_EQ(backend->requestsTo("GET", "/orgs").size(), 2);
}

TEST_F(UserServicesTest, ACallDuringTheLoadWaitsForItsAnswer)
{
    // The drawer, the bottom bar and the dashboard ask together; the one
    // that does not send the request still reads the answer.
    signIn("u1", "t1", "r1");
    // The answer is held back until release, which keeps the first load open while the second
    // caller arrives.
    auto hold = std::make_shared<FakeHold>();
    backend->route("GET", "/orgs", FakeResponse::envelope(Json{{"value", Json::array({{{"id", "o1"}}})}}).heldBy(hold));
    std::optional<bool> first;
    std::optional<bool> second;
    spawnGuarded([&]() -> QCoro::Task<> {
        co_await CompanyAccess::ensureLoaded();
        first = CompanyAccess::hasCompany().value();
    });
    spawnGuarded([&]() -> QCoro::Task<> {
        co_await CompanyAccess::ensureLoaded();
        second = CompanyAccess::hasCompany().value();
    });
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }));
    // A caller that returned early would have stored the flag from before the load, and second
    // would already hold false.
    EXPECT_FALSE(second.has_value());
    hold->release();
    ASSERT_TRUE(waitUntil([&] { return first && second; }));
    EXPECT_TRUE(*first);
    EXPECT_TRUE(*second);
    EXPECT_EQ(backend->requestsTo("GET", "/orgs").size(), 1);

    // A failed load ends the wait too.
    signIn("u2", "t2", "r2");
    auto failing = std::make_shared<FakeHold>();
    backend->route("GET", "/orgs", FakeResponse::json(500, Json{{"success", false}}).heldBy(failing));
    bool a = false;
    bool b = false;
    spawnGuarded([&]() -> QCoro::Task<> {
        co_await CompanyAccess::ensureLoaded();
        a = true;
    });
    spawnGuarded([&]() -> QCoro::Task<> {
        co_await CompanyAccess::ensureLoaded();
        b = true;
    });
    ASSERT_TRUE(waitUntil([&] { return failing->waiting() == 1; }));
    EXPECT_FALSE(b);
    failing->release();
    // Both flags are set after the co_await, so they show that each caller came back, and without
    // an exception, even though the answer was a 500.
    EXPECT_TRUE(waitUntil([&] { return a && b; }));
}
