// The location sharing page's rules: how a grant's time left reads, who a
// typed name resolves to before anything is granted, what each confirmed
// change does to the application's sharing state (also once the page has
// closed), and what each failure leaves shown.
#include <gtest/gtest.h>

#include <memory>

#include "app/features/location/data/location_sharing_consent_gate.h"
#include "app/features/location/domain/location_share_target.h"
#include "app/features/location/presentation/location_share_grant_sheet_state.h"
#include "app/features/location/presentation/location_sharing_settings_screen_state.h"
#include "app/platform/preferences_store.h"
#include "app/services/user_location_service.h"
#include "app/shared/services/connections_api.h"
#include "tests/features/auth/auth_fixture.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Runs the state objects behind the sharing page and its grant sheet against a fake backend, with
// no window. Row texts and the lookup of a person are first tested as static functions on values
// made by hand. The fixture then signs a user in and routes the sharing calls, and each test
// awaits the page's actions and compares the page's own state, the copy held by
// UserLocationService and the notices shown. The sheet only settles on a person and emits
// `accepted`; the grant itself is sent by the page's state. This fixed moment is the "now" from
// which the grants' ends are counted.
const QDateTime kSharingNow = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00.000Z"), Qt::ISODateWithMs);

TEST(LocationSharingRows, TheTimeLeftIsCutToWholeUnits)
{
    struct Case {
        std::optional<qint64> leftMs;
        LocationSharingPrecision precision;
        const char* subtitle;
    };
    using P = LocationSharingPrecision;
    // The largest whole unit is shown and the rest is cut: 90 minutes read as 1h, 25 hours as 1d,
    // and one millisecond short of 24 hours still as 23h. The end itself belongs to the running
    // time, so 0 gives "0m" and only -1 is expired.
    const Case cases[] = {
        {std::nullopt, P::exact, "Exact location"},
        {90 * 60 * 1000LL, P::exact, "Exact location · Expires in 1h"},
        {25 * 3600 * 1000LL, P::exact, "Exact location · Expires in 1d"},
        {40 * 1000LL, P::approximate, "Approximate location · Expires in 0m"},
        {24 * 3600 * 1000LL - 1, P::exact, "Exact location · Expires in 23h"},
        {60 * 60 * 1000LL - 1, P::exact, "Exact location · Expires in 59m"},
        {0, P::exact, "Exact location · Expires in 0m"},
        {-1, P::exact, "Exact location · Expired"},
        {-3 * 3600 * 1000LL, P::approximate, "Approximate location · Expired"},
    };
    for (const Case& c : cases) {
        LocationShareConsumer consumer;
        consumer.userId = QStringLiteral("u-mia");
        consumer.precision = c.precision;
        // Without a time left the end stays unset, which means a grant that does not run out and a
        // subtitle of the precision alone.
        if (c.leftMs)
            consumer.expiresAt = kSharingNow.addMSecs(*c.leftMs);
        EXPECT_EQ(LocationSharingSettingsScreenState::consumerSubtitle(consumer, kSharingNow),
                  QString::fromUtf8(c.subtitle))
            << (c.leftMs ? *c.leftMs : -999);
    }
    // A grant without a display name is listed by its user id, so the row is never blank.
    LocationShareConsumer nameless;
    nameless.userId = QStringLiteral("u-42");
    EXPECT_EQ(LocationSharingSettingsScreenState::consumerTitle(nameless), "u-42");
}

ConnectionListItem connectionOf(const char* id, const char* first, const char* last, const char* email)
{
    ConnectionListItem c;
    c.user.userId = QString::fromLatin1(id);
    c.user.firstName = QString::fromLatin1(first);
    c.user.lastName = QString::fromLatin1(last);
    c.user.email = QString::fromLatin1(email);
    return c;
}

// The last name is the same for every hit, so the cases differ only in id, first name, handle and
// address. The id is optional because a search answer may lack it.
ConnectionSearchResult hitOf(std::optional<QString> id, const char* first, const char* account, const char* email)
{
    ConnectionSearchResult r;
    r.userId = std::move(id);
    r.firstName = QString::fromLatin1(first);
    r.lastName = QStringLiteral("Haddad");
    r.accountName = QString::fromLatin1(account);
    r.email = QString::fromLatin1(email);
    return r;
}

// A name is resolved in two stages. Connections are matched exactly and give up on a tie, while
// the search takes an exact handle first and otherwise accepts a looser hit only when it is the
// single one.
TEST(LocationShareTargets, TheTypedTextMustNameExactlyOnePerson)
{
    using O = LocationShareTarget::Outcome;
    // Two people share the name Mia Chen, so the name settles nothing, while the id "u-mia2" still
    // picks one of them.
    const QList<ConnectionListItem> connections{connectionOf("u-mia", "Mia", "Chen", "mia@casoru.test"),
                                                connectionOf("u-mia2", "Mia", "Chen", "mia.chen@other.test"),
                                                connectionOf("u-leo", "Leo", "Park", "leo@casoru.test")};
    struct ConnectionCase {
        const char* typed;
        O outcome;
        const char* id;
    };
    const ConnectionCase byConnection[] = {
        {"leo", O::found, "u-leo"},              // the address before its "@"
        {"LEO@casoru.test", O::found, "u-leo"},  // any letter case
        {"@leo", O::found, "u-leo"},
        {"u-mia2", O::found, "u-mia2"},
        {"Mia Chen", O::notFound, ""},  // two connections of that name: the search decides
        {"le", O::notFound, ""},        // no partial matches among connections
    };
    for (const ConnectionCase& c : byConnection) {
        const LocationShareTarget t = LocationShareTarget::fromConnections(connections, QString::fromUtf8(c.typed));
        EXPECT_EQ(t.outcome, c.outcome) << c.typed;
        // The id stays empty for every outcome but `found`, so an undecided lookup leaves nobody
        // to grant to.
        EXPECT_EQ(t.targetUserId, QString::fromLatin1(c.id)) << c.typed;
    }

    // "noor" is the start of "noora", so typing it fits both loosely but only one exactly, and
    // "noo" fits neither exactly.
    const ConnectionSearchResult noor = hitOf(QStringLiteral("u-noor"), "Noor", "noor", "noor@casoru.test");
    const ConnectionSearchResult noora = hitOf(QStringLiteral("u-noora"), "Noora", "noora", "noora@casoru.test");
    const ConnectionSearchResult oldServer = hitOf(std::nullopt, "Noor", "noor", "noor@casoru.test");
    // With neither an id nor a handle there is nothing to send, so even a single hit counts as not
    // found.
    const ConnectionSearchResult unsendable = hitOf(std::nullopt, "Noor", "", "noor@casoru.test");
    struct SearchCase {
        QList<ConnectionSearchResult> hits;
        const char* typed;
        O outcome;
        const char* id;
    };
    const SearchCase bySearch[] = {
        {{noor}, "noor", O::found, "u-noor"},
        {{noor, noora}, "noor", O::found, "u-noor"},  // the exact handle wins over a looser hit
        {{noor, noora}, "noo", O::ambiguous, ""},
        {{noora}, "noo", O::found, "u-noora"},  // a single hit is the person
        {{}, "nobody", O::notFound, ""},
        {{oldServer}, "noor", O::found, "noor"},  // no id given: the handle names the person
        {{unsendable}, "noor", O::notFound, ""},  // nothing that names the person to the server
    };
    for (const SearchCase& c : bySearch) {
        const LocationShareTarget t = LocationShareTarget::fromSearch(c.hits, QString::fromUtf8(c.typed));
        EXPECT_EQ(t.outcome, c.outcome) << c.typed;
        EXPECT_EQ(t.targetUserId, QString::fromLatin1(c.id)) << c.typed;
    }
    // The question names the person and the address, which tells apart two people of one name
    // before anything is granted.
    const LocationShareTarget found = LocationShareTarget::fromSearch({noor}, QStringLiteral("noor"));
    EXPECT_EQ(found.confirmation(), "Share with Noor Haddad (noor@casoru.test)?");
}

// Starts each test signed in, with sharing on, one grant without an end and every change
// succeeding. A test that needs another answer routes the same path again, and the newer route
// takes the place of this one.
class LocationSharingState_ : public AuthFixture {
protected:
    void SetUp() override
    {
        AuthFixture::SetUp();
        // Expiry dates this far off keep the session valid, also under the virtual clock, so no
        // token refresh comes between the requests.
        runSync(AuthStorage::save(QStringLiteral("access-1"), QStringLiteral("refresh-1"), QStringLiteral("u1"),
                                  {.expireDateUtc = QStringLiteral("2999-01-01T00:00:00Z"),
                                   .refreshExpireDateUtc = QStringLiteral("2999-02-01T00:00:00Z")}));
        backend->route("GET", "/location-share/state",
                       FakeResponse::envelope(Json{{"sharingEnabled", true},
                                                   {"precision", "exact"},
                                                   {"consumers",
                                                    Json::array({{{"userId", "u-mia"},
                                                                  {"displayName", "Mia Chen"},
                                                                  {"precision", "exact"},
                                                                  {"expiresAtUtc", nullptr}}})}}));
        // The answer carries no settings, so what the page shows after a change comes from what it
        // sent.
        backend->route("PUT", "/location-share/settings", FakeResponse::envelope(Json::object()));
        // The answer is the same whatever is asked for, with the name and no end. The new row's
        // title, "Noor Haddad", can only come from here, since the call passes just an id.
        backend->route("POST", "/location-share/grant",
                       FakeResponse::envelope(Json{{"userId", "u-noor"},
                                                   {"displayName", "Noor Haddad"},
                                                   {"precision", "approximate"},
                                                   {"expiresAtUtc", nullptr}}));
        backend->route("DELETE", "/location-share/revoke", FakeResponse::envelope(Json::object()));
    }
    static UserLocationService& service() { return UserLocationService::instance(); }
    static QStringList titles(LocationSharingSettingsScreenState& s)
    {
        QStringList out;
        for (const QVariantMap& row : s.consumersModel()->rows())
            out << row.value("title").toString();
        return out;
    }
    // Makes one call fail with a server error until it is routed again. The message "boom" must
    // not reach the user: the tests expect the page's own wording.
    void fail(const char* method, const char* path)
    {
        backend->route(method, path, FakeResponse::json(500, Json{{"success", false}, {"message", "boom"}}));
    }
};

TEST_F(LocationSharingState_, EachConfirmedChangeReachesTheApplicationsSharingState)
{
    LocationSharingSettingsScreenState s;
    // Loading is already true before the first request, so the page does not pass its starting
    // values off as the user's settings.
    EXPECT_TRUE(s.loading());
    runSync(s.loadNow());
    EXPECT_FALSE(s.loading());
    EXPECT_TRUE(s.sharingEnabled());
    EXPECT_EQ(titles(s), QStringList{"Mia Chen"});
    // Loading publishes as well: the application's copy is filled by opening the page, before
    // anything is changed.
    EXPECT_EQ(service().sharingState(), s.state());

    // The precision goes out with the master flag as it stands, and is
    // published too.
    runSync(s.choosePrecisionNow(LocationSharingPrecision::approximate));
    const auto put = backend->requestsTo("PUT", "/location-share/settings");
    ASSERT_EQ(put.size(), 1);
    EXPECT_EQ(put[0].json, (Json{{"sharingEnabled", true}, {"precision", "approximate"}}));
    EXPECT_EQ(s.precision(), "approximate");
    EXPECT_EQ(service().sharingState().precision, LocationSharingPrecision::approximate);

    // The same person twice: two rows, and one revoke removes both.
    runSync(s.grantNow(QStringLiteral("u-noor"), LocationSharingPrecision::approximate, std::nullopt));
    // Eight hours are asked for, but the routed answer has no end, so this row stays listed like
    // the first. The second grant is added and not merged by user id.
    runSync(s.grantNow(QStringLiteral("u-noor"), LocationSharingPrecision::approximate, 8));
    EXPECT_EQ(titles(s), (QStringList{"Mia Chen", "Noor Haddad", "Noor Haddad"}));
    EXPECT_EQ(service().sharingState().consumers.size(), 3);
    EXPECT_EQ(s.revokeTitle(QStringLiteral("u-noor")), "Stop sharing with Noor Haddad?");
    runSync(s.revokeNow(QStringLiteral("u-noor")));
    EXPECT_EQ(titles(s), QStringList{"Mia Chen"});
    EXPECT_EQ(service().sharingState(), s.state());
    const auto revoked = backend->requestsTo("DELETE", "/location-share/revoke");
    ASSERT_EQ(revoked.size(), 1);
    // The person goes in the query of the DELETE and not in a body. One request is enough for both
    // rows.
    EXPECT_EQ(revoked[0].query.queryItemValue("targetUserId"), "u-noor");

    runSync(s.toggleNow(false));
    EXPECT_FALSE(s.sharingEnabled());
    EXPECT_FALSE(service().sharingState().sharingEnabled);
    EXPECT_EQ(s.masterSubtitle(), QString::fromUtf8("Off — your location is not shared with anyone."));
    // A change that succeeds says nothing; notices are for failures.
    EXPECT_TRUE(notices.isEmpty()) << notices.join(" | ").toStdString();
}

TEST_F(LocationSharingState_, RowsShowOnlyGrantsStillRunningWithTheirTimeLeft)
{
    // Made before the page's state, so that the time left is counted from kSharingNow from the
    // start.
    VirtualClock clock(kSharingNow);
    // Writes a time that many seconds from now the way the server does; a negative number lies in
    // the past.
    const auto at = [](qint64 secs) { return kSharingNow.addSecs(secs).toString(Qt::ISODateWithMs).toStdString(); };
    // The grants also cover missing fields: the first has no precision and must read as exact, and
    // the second has an empty name and must go by its id.
    backend->route(
        "GET", "/location-share/state",
        FakeResponse::envelope(
            Json{{"sharingEnabled", true},
                 {"consumers",
                  Json::array({{{"userId", "u-mia"}, {"displayName", "Mia Chen"}, {"expiresAtUtc", at(90 * 60)}},
                               {{"userId", "u-leo"},
                                {"displayName", ""},
                                {"precision", "approximate"},
                                {"expiresAtUtc", at(25 * 3600)}},
                               {{"userId", "u-old"}, {"displayName", "Old Grant"}, {"expiresAtUtc", at(-60)}}})}}));
    LocationSharingSettingsScreenState s;
    runSync(s.loadNow());
    const QList<QVariantMap> rows = s.consumersModel()->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("subtitle"), QString::fromUtf8("Exact location · Expires in 1h"));
    EXPECT_EQ(rows[1].value("title"), "u-leo");
    EXPECT_EQ(rows[1].value("subtitle"), QString::fromUtf8("Approximate location · Expires in 1d"));
    EXPECT_EQ(s.revokeTitle(QStringLiteral("u-leo")), "Stop sharing with u-leo?");
    // The expired grant is still the server's: it stays in the state.
    EXPECT_EQ(s.state().consumers.size(), 3);

    // The time left counts down, and a grant that ends leaves the list.
    clock.advance(31 * 60 * 1000LL);
    // 31 of the 90 minutes are gone, which leaves 59. Nothing was loaded again: the rows follow
    // the clock by themselves.
    EXPECT_EQ(s.consumersModel()->rows().value(0).value("subtitle"),
              QString::fromUtf8("Exact location · Expires in 59m"));
    // 91 minutes have now passed, one more than the first grant had. The other has over 23 hours
    // left and stays.
    clock.advance(60 * 60 * 1000LL);
    ASSERT_EQ(s.consumersModel()->count(), 1);
    EXPECT_EQ(s.consumersModel()->rows().value(0).value("userId"), "u-leo");
}

// Nothing is shown as changed until the server has confirmed it, so a failed action must leave
// both the page and the application's copy as they were.
TEST_F(LocationSharingState_, EveryFailureSaysWhichActionFailedAndKeepsTheConfirmedState)
{
    {
        fail("GET", "/location-share/state");
        LocationSharingSettingsScreenState s;
        runSync(s.loadNow());
        EXPECT_FALSE(s.loading());
        // With nothing loaded the page falls back to the default state, which has sharing off, and
        // does not claim that a location is shared.
        EXPECT_EQ(s.state(), LocationSharingState::defaultState());
        EXPECT_FALSE(s.sharingEnabled());
        EXPECT_EQ(notices, QStringList{"Could not load sharing settings"});
    }
    backend->route(
        "GET", "/location-share/state",
        FakeResponse::envelope(Json{{"sharingEnabled", true},
                                    {"consumers", Json::array({{{"userId", "u-mia"}, {"displayName", "Mia Chen"}}})}}));
    LocationSharingSettingsScreenState s;
    runSync(s.loadNow());
    // A copy, not a reference: it has to keep the loaded values while the four failing actions
    // run.
    const LocationSharingState loaded = s.state();
    // The failed load above left its notice here. Once cleared, the list can be compared whole,
    // with one notice for each action and in their order.
    notices.clear();
    fail("PUT", "/location-share/settings");
    fail("POST", "/location-share/grant");
    fail("DELETE", "/location-share/revoke");
    runSync(s.toggleNow(false));
    runSync(s.choosePrecisionNow(LocationSharingPrecision::approximate));
    runSync(s.grantNow(QStringLiteral("u-noor"), LocationSharingPrecision::exact, std::nullopt));
    runSync(s.revokeNow(QStringLiteral("u-mia")));
    EXPECT_EQ(notices,
              (QStringList{"Failed to update sharing", "Failed to update precision", "Failed to grant access",
                           "Failed to revoke access"}));
    EXPECT_EQ(s.state(), loaded);
    EXPECT_EQ(service().sharingState(), loaded);
    // Busy must end after a failure too, or the page would stay blocked.
    EXPECT_FALSE(s.busy());
}

// The tasks outlive the page that started them. Once the page is gone they may no longer touch it,
// but the server has made the change, so the result still has to reach the service.
TEST_F(LocationSharingState_, AnAnswerAfterThePageClosedStillUpdatesTheSharingState)
{
    // Held by pointer so that the page can be destroyed in the middle of its requests.
    auto s = std::make_unique<LocationSharingSettingsScreenState>();
    runSync(s->loadNow());
    // One hold for both answers, so neither arrives before the page is closed.
    auto hold = std::make_shared<FakeHold>();
    backend->route("POST", "/location-share/grant",
                   FakeResponse::envelope(Json{{"userId", "u-noor"}, {"displayName", "Noor Haddad"}}).heldBy(hold));
    backend->route("PUT", "/location-share/settings", FakeResponse::envelope(Json::object()).heldBy(hold));
    // Started without being awaited. The tasks are kept in variables and run to their end only
    // after the page has gone.
    auto grant = s->grantNow(QStringLiteral("u-noor"), LocationSharingPrecision::exact, std::nullopt);
    auto toggle = s->toggleNow(false);
    // Both requests must have reached the backend first. If the page went earlier, the test could
    // not tell an answer that was lost from a request that was not sent.
    ASSERT_TRUE(waitUntil([&] {
        return backend->requestsTo("PUT", "/location-share/settings").size() == 1 &&
            backend->requestsTo("POST", "/location-share/grant").size() == 1;
    }));
    EXPECT_TRUE(s->busy());
    s.reset();
    hold->release();
    runSync(std::move(grant));
    runSync(std::move(toggle));
    const LocationSharingState& after = service().sharingState();
    // Both changes have to survive: sharing is off and the new person is there. An action that
    // wrote back the state as it was when it started could undo the other one.
    EXPECT_FALSE(after.sharingEnabled);
    ASSERT_EQ(after.consumers.size(), 2);
    EXPECT_EQ(after.consumers[1].userId, "u-noor");
    EXPECT_TRUE(notices.isEmpty());
}

// Submitting takes two steps. The first submit looks the text up and shows whom it found; only a
// second one with the text unchanged emits `accepted`.
TEST_F(LocationSharingState_, TheGrantSheetSendsOnlyAPersonItFoundAndShowed)
{
    backend->route("GET", "/connections/list",
                   FakeResponse::envelope(Json{{"data",
                                                Json::array({{{"connectionId", "c1"},
                                                              {"status", "Accepted"},
                                                              {"user",
                                                               {{"userId", "u-mia"},
                                                                {"firstName", "Mia"},
                                                                {"lastName", "Chen"},
                                                                {"email", "mia@casoru.test"}}}}})}}));
    // Answers by the text searched for: "noor" has one hit and any other text gets an empty list,
    // which is a successful search that found nobody.
    backend->route("GET", "/connections/search", [](const RecordedRequest& r) {
        if (r.query.queryItemValue("q") != "noor")
            return FakeResponse::envelope(Json{{"data", Json::array()}});
        return FakeResponse::envelope(Json{{"data",
                                            Json::array({{{"userId", "u-noor"},
                                                          {"firstName", "Noor"},
                                                          {"lastName", "Haddad"},
                                                          {"accountName", "noor"},
                                                          {"email", "noor@casoru.test"}}})}});
    });
    LocationShareGrantSheetState sheet;
    QList<QVariantMap> accepted;
    // Each emission is collected, so the size of the list shows whether a submit only looked up or
    // really sent.
    QObject::connect(&sheet, &LocationShareGrantSheetState::accepted, &sheet,
                     [&](const QVariantMap& r) { accepted << r; });

    // Blanks alone count as no text, and the sheet says so without asking the server.
    sheet.setText(QStringLiteral("   "));
    runSync(sheet.submitNow());
    EXPECT_EQ(notices.value(0), "Enter a user ID or username");
    EXPECT_TRUE(backend->requestsTo("GET", "/connections/search").isEmpty());

    sheet.setText(QStringLiteral("zed"));
    runSync(sheet.submitNow());
    EXPECT_EQ(notices.value(1), "No user found for \"zed\"");
    EXPECT_TRUE(accepted.isEmpty());

    // A connection is found without searching.
    sheet.setText(QStringLiteral(" mia "));
    // The text is trimmed, and "mia" fits the part of the address before the "@", so the
    // connections settle it.
    runSync(sheet.submitNow());
    EXPECT_EQ(sheet.confirmation(), "Share with Mia Chen (mia@casoru.test)?");
    EXPECT_EQ(backend->requestsTo("GET", "/connections/search").size(), 1);  // only for "zed"
    EXPECT_TRUE(accepted.isEmpty());

    // A new text forgets the person shown for the old one.
    sheet.setText(QStringLiteral("noor"));
    // Without this, a submit after retyping could grant to the person who was found for the
    // earlier text.
    EXPECT_EQ(sheet.confirmation(), "");
    runSync(sheet.submitNow());
    EXPECT_EQ(sheet.confirmation(), "Share with Noor Haddad (noor@casoru.test)?");
    sheet.setExpiryLabel(QStringLiteral("8 hours"));
    // Choosing the expiry in between does not drop the person found, so this submit confirms. The
    // label "8 hours" goes out as the number 8.
    runSync(sheet.submitNow());
    ASSERT_EQ(accepted.size(), 1);
    EXPECT_EQ(accepted[0].value("targetUserId"), "u-noor");
    // No precision was chosen, so this is the sheet's starting value.
    EXPECT_EQ(accepted[0].value("precision"), "exact");
    EXPECT_EQ(accepted[0].value("expiresAfterHours").toInt(), 8);

    // A lookup that cannot be made says so and sends nothing.
    fail("GET", "/connections/list");
    fail("GET", "/connections/search");
    sheet.setText(QStringLiteral("leo"));
    runSync(sheet.submitNow());
    EXPECT_EQ(notices.last(), "Could not look up that user");
    EXPECT_EQ(accepted.size(), 1);
    // The sheet has sent no grant in the whole test, not even for the accepted person. It hands
    // the choice over in the signal.
    EXPECT_TRUE(backend->requestsTo("POST", "/location-share/grant").isEmpty());
}

TEST_F(LocationSharingState_, TheConsentGateIsReadOnceAndKeptPerComputer)
{
    LocationSharingConsentGate& gate = LocationSharingConsentGate::instance();
    // Nothing is stored yet, and a missing preference counts as not seen.
    EXPECT_FALSE(runSync(gate.ensureLoaded()));
    gate.markSeen();
    // The flag changes in memory at once, so the same run does not ask a second time.
    EXPECT_TRUE(gate.hasSeen());
    EXPECT_EQ(PreferencesStore::instance().getBool("location_sharing_consent_seen"), std::optional<bool>(true));
    // Another account on this computer, after a restart, has seen it too.
    runSync(AuthStorage::save(QStringLiteral("access-2"), QStringLiteral("refresh-2"), QStringLiteral("u2"),
                              {.expireDateUtc = QStringLiteral("2999-01-01T00:00:00Z"),
                               .refreshExpireDateUtc = QStringLiteral("2999-02-01T00:00:00Z")}));
    // A new gate stands for the next start: it has nothing in memory and must read the preference.
    // The key carries no user id, so the change of account makes no difference.
    LocationSharingConsentGate nextStart;
    EXPECT_TRUE(runSync(nextStart.ensureLoaded()));
}

}  // namespace
