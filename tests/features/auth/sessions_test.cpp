// Sessions and devices: reading the lists, the order and texts of the
// session tiles, and signing sessions out against the fake backend.
#include <gtest/gtest.h>

#include "app/features/auth/data/session_api.h"
#include "app/features/auth/presentation/active_sessions_screen_state.h"
#include "tests/features/settings/account_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The fixture supplies one answer that most of the tests share, with times taken from its own
// clock. Tests of the state classes and of SessionApi call them directly and run their coroutines
// with runSync; the last test opens the real screen and has to wait for its work instead.
class Sessions : public AccountFixture {
protected:
    // Three sessions: another one seen 2 h ago, this device, one without id.
    Json threeSessions() const
    {
        // One reading of the clock dates all three entries, so their ages are exact: 7200 s gives
        // "2 h ago" and 30 s gives "just now". Key spelling is mixed deliberately ("sessionId" and
        // "SessionId"), because the reader has to accept both.
        const QDateTime now = clock.now();
        return Json::array({
            Json{{"sessionId", "s2"},
                 {"deviceType", "Hub"},
                 {"deviceName", "Hall hub"},
                 {"lastSeen", toIsoUtc(now.addSecs(-2 * 3600)).toStdString()}},
            Json{{"SessionId", "s1"},
                 {"DeviceType", "User"},
                 {"Current", true},
                 {"LastSeen", toIsoUtc(now.addSecs(-30)).toStdString()}},
            Json{{"deviceType", "device"},
                 {"deviceName", "Old plug"},
                 {"lastSeen", toIsoUtc(now.addSecs(-10)).toStdString()}},
        });
    }
};

TEST_F(Sessions, BareListAndWrappedListGiveTheSameTilesCurrentFirstIdlessLast)
{
    // The same list is served once as the envelope's data itself and once under "sessions"; every
    // expectation below has to hold for both shapes.
    for (const bool bare : {true, false}) {
        backend->route("GET", "/token/sessions",
                       FakeResponse::envelope(bare ? threeSessions() : Json{{"sessions", threeSessions()}}));
        ActiveSessionsScreenState state;
        runSync(state.loadNow());
        ASSERT_FALSE(state.loading());
        const QVariantList rows = state.sessionRows();
        // The size is asserted because the lines below index the rows. The streamed flag tells
        // which of the two shapes failed.
        ASSERT_EQ(rows.size(), 3) << bare;
        const QVariantMap current = rows[0].toMap();
        EXPECT_EQ(current["sessionId"].toString(), "s1");
        EXPECT_TRUE(current["current"].toBool());
        // This device's own row never offers a sign-out here, even though it has an id.
        EXPECT_FALSE(current["canSignOut"].toBool());
        // The entry for s1 carries no device name, so the title is the fallback text for its type.
        EXPECT_EQ(current["title"].toString(), "App / web sign-in");
        EXPECT_EQ(current["subtitle"].toString(), "User · last active just now");
        // s2 was seen two hours ago and the entry without an id ten seconds ago, yet s2 comes
        // first: having an id outranks being recent.
        EXPECT_EQ(rows[1].toMap()["sessionId"].toString(), "s2");
        EXPECT_EQ(rows[1].toMap()["subtitle"].toString(), "Hub · last active 2 h ago");
        EXPECT_EQ(rows[1].toMap()["icon"].toString(), "router");
        EXPECT_TRUE(rows[1].toMap()["canSignOut"].toBool());
        // Seen most recently, but without an id: last, and no sign-out.
        EXPECT_EQ(rows[2].toMap()["title"].toString(), "Old plug");
        EXPECT_FALSE(rows[2].toMap()["canSignOut"].toBool());
        // s2 is a session other than the current one that can be signed out, so the action for all
        // others is offered.
        EXPECT_TRUE(state.showSignOutAll());
    }
}

TEST_F(Sessions, RelativeTimes)
{
    // A fixed moment is passed in as the present, so the texts do not depend on when the test
    // runs.
    const QDateTime now = QDateTime::fromString(QStringLiteral("2025-04-21T12:00:00Z"), Qt::ISODate);
    struct Row {
        qint64 agoSecs;
        QString text;
    };
    const QDateTime old = now.addDays(-45);
    // The expected date goes through local time, so the test holds in whatever time zone the
    // machine uses.
    const QString date = old.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    // Units are cut to whole numbers: 90 s is 1 min, 10805 s is 3 h and 25 h is 1 day. The row
    // with -300 lies five minutes in the future, as when two clocks disagree, and reads "just
    // now". At 45 days the text has become a plain date.
    for (const Row& r : {Row{-300, "just now"}, Row{59, "just now"}, Row{90, "1 min ago"}, Row{59 * 60, "59 min ago"},
                         Row{3 * 3600 + 5, "3 h ago"}, Row{25 * 3600, "1 day ago"}, Row{29 * 86400, "29 days ago"},
                         Row{45 * 86400, date}}) {
        EXPECT_EQ(ActiveSessionsScreenState::relativeTime(now.addSecs(-r.agoSecs), now), r.text) << r.agoSecs;
    }
    // A session without a last-seen time gets a word of its own and no invented age.
    EXPECT_EQ(ActiveSessionsScreenState::relativeTime(std::nullopt, now), "unknown");
}

TEST_F(Sessions, OnlyTheCurrentSessionHidesLogOutAllAndAFailedLoadOffersRetry)
{
    // The only entry is the current session, so there is nothing else to log out.
    backend->route(
        "GET", "/token/sessions",
        FakeResponse::envelope(Json{{"sessions", Json::array({Json{{"sessionId", "s1"}, {"current", true}}})}}));
    ActiveSessionsScreenState state;
    runSync(state.loadNow());
    EXPECT_FALSE(state.showSignOutAll());

    // The new route takes the place of the earlier one for the same path. The state has already
    // loaded once, so this also covers a reload that fails: loading must end and the error must be
    // set.
    backend->route("GET", "/token/sessions", FakeResponse::json(500, Json{{"success", false}}));
    runSync(state.loadNow());
    EXPECT_FALSE(state.loading());
    EXPECT_EQ(state.error(), "Could not load your sessions.");
}

TEST_F(Sessions, SigningOneOutSendsItsIdShowsTheOutcomeAndReloads)
{
    backend->route("GET", "/token/sessions", FakeResponse::envelope(threeSessions()));
    // One answer to the sign-out request with its HTTP status, the notice it must lead to, and
    // whether the list is fetched again.
    struct Row {
        Json answer;
        int status;
        const char* notice;
        bool reloads;
    };
    // The rows cover revoked with the push delivered, revoked without it (in the other key
    // spelling), a successful answer that says not revoked, and a server error. The last two must
    // look the same to the user.
    for (const Row& r : {Row{Json{{"revoked", true}, {"pushDelivered", true}}, 200,
                             "Signed out — the device was disconnected immediately.", true},
                         Row{Json{{"Revoked", true}}, 200, "Signed out — the session will expire shortly.", true},
                         Row{Json{{"revoked", false}}, 200, "Could not sign that session out.", false},
                         Row{Json(nullptr), 500, "Could not sign that session out.", false}}) {
        backend->route("POST", "/token/revokeSession",
                       r.status == 200 ? FakeResponse::envelope(r.answer)
                                       : FakeResponse::json(r.status, Json{{"success", false}}));
        ActiveSessionsScreenState state;
        runSync(state.loadNow());
        // The load above has already recorded a GET. Without clearing, the reload count below
        // would be one too high in each row.
        backend->clearRequests();
        shown.clear();
        runSync(state.signOutNow(QStringLiteral("s2")));
        const auto sent = backend->requestsTo("POST", "/token/revokeSession");
        ASSERT_EQ(sent.size(), 1);
        // The id travels in the query and the body stays empty.
        EXPECT_EQ(sent[0].query.queryItemValue("sessionId"), "s2");
        EXPECT_TRUE(sent[0].body.isEmpty());
        EXPECT_EQ(shown, QStringList{QString::fromUtf8(r.notice)});
        // The list is read again only when a session was really revoked.
        EXPECT_EQ(backend->requestsTo("GET", "/token/sessions").size(), r.reloads ? 1 : 0);
        // The mark on the row must be released after failures too, or its sign-out would stay
        // busy.
        EXPECT_FALSE(state.isSigningOut(QStringLiteral("s2")));
    }
}

// Unlike signing out one session, this reloads after a failure as well, so the 503 row also
// expects one GET.
TEST_F(Sessions, LogOutAllOthersCountsAndAlwaysReloads)
{
    backend->route("GET", "/token/sessions", FakeResponse::envelope(threeSessions()));
    struct Row {
        FakeResponse answer;
        const char* notice;
    };
    // The counts 3, 1 and 0 select the plural, the singular and a separate text for nothing to do.
    for (const Row& r : {Row{FakeResponse::envelope(Json{{"revokedCount", 3}}), "Logged out 3 other devices."},
                         Row{FakeResponse::envelope(Json{{"RevokedCount", 1}}), "Logged out 1 other device."},
                         Row{FakeResponse::envelope(Json{{"revokedCount", 0}}), "No other sessions to sign out."},
                         Row{FakeResponse::json(503, Json{{"success", false}}),
                             "Could not log out your other devices. Please try again."}}) {
        backend->route("POST", "/token/revokeOtherSessions", r.answer);
        ActiveSessionsScreenState state;
        // The state has not loaded its list in this test, so the single GET counted below can only
        // come from the reload.
        backend->clearRequests();
        shown.clear();
        runSync(state.signOutAllNow());
        const auto sent = backend->requestsTo("POST", "/token/revokeOtherSessions");
        ASSERT_EQ(sent.size(), 1);
        // The body is exactly the stored refresh token; an additional key would fail the
        // comparison.
        EXPECT_EQ(sent[0].json, Json({{"refreshToken", "refresh-1"}}));
        EXPECT_EQ(shown, QStringList{QString::fromUtf8(r.notice)});
        EXPECT_FALSE(state.busy());
        EXPECT_EQ(backend->requestsTo("GET", "/token/sessions").size(), 1);
    }
}

TEST_F(Sessions, LogOutAllWithoutARefreshTokenSendsNoBody)
{
    // Signing in again with an empty refresh token leaves none to send. The request must then go
    // out without a body, not with an empty token in it.
    signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QString());
    backend->route("POST", "/token/revokeOtherSessions", FakeResponse::envelope(Json{{"revokedCount", 2}}));
    const RevokeOthersResult r = runSync(SessionApi::revokeOtherSessions());
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.revokedCount, 2);
    const auto sent = backend->requestsTo("POST", "/token/revokeOtherSessions");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].body.isEmpty());
}

TEST_F(Sessions, DevicesAndHubs)
{
    // A handler answers here in place of a fixed response, so it can check the query of each call.
    // The blank in "u 1" must survive encoding and decoding.
    backend->route("GET", "/device/getByUserId", [](const RecordedRequest& r) {
        EXPECT_EQ(r.query.queryItemValue("userId"), "u 1");
        // Four of the six entries survive: "a", "b", the number 7 read as text, and "c". The one
        // with an empty id and the one that is not an object are dropped. Ids are accepted under
        // "deviceId", "DeviceId", "id" and "Id".
        return FakeResponse::envelope(Json{{"Devices",
                                            Json::array({
                                                Json{{"deviceId", "a"}, {"deviceType", "VoiceHub"}},
                                                Json{{"DeviceId", "b"}, {"DeviceType", "HubLite"}, {"IsAlive", true}},
                                                Json{{"id", 7}, {"deviceType", "xhub"}},
                                                Json{{"deviceId", ""}, {"deviceType", "Hub"}},
                                                Json{{"Id", "c"}, {"deviceType", "Plug"}},
                                                "not a map",
                                            })}});
    });
    const QList<UserDevice> devices = runSync(SessionApi::devicesByUser(QStringLiteral("u 1")));
    ASSERT_EQ(devices.size(), 4);
    // "IsAlive" is what sets the online flag of the second device.
    EXPECT_TRUE(devices[1].isOnline);
    EXPECT_EQ(devices[2].deviceId, "7");
    QStringList hubs;
    // The hub list is narrower than a search for "hub" in the type: "HubLite" and "xhub" are kept,
    // while "VoiceHub" is left out together with the plug.
    for (const UserDevice& d : runSync(SessionApi::hubsByUser(QStringLiteral("u 1"))))
        hubs << d.deviceId;
    EXPECT_EQ(hubs, (QStringList{"b", "7"}));
}

TEST_F(Sessions, RevokeDeviceReadsTheEnvelopeWhenTheAnswerSaysNothing)
{
    // The data has no "revoked" key, so the envelope's own success decides the result.
    backend->route("POST", "/token/revokeDevice", FakeResponse::envelope(Json{{"pushDelivered", true}}));
    const RevokeResult r = runSync(SessionApi::revokeDevice(QStringLiteral("hub/1")));
    EXPECT_TRUE(r.revoked);
    EXPECT_TRUE(r.pushDelivered);
    // Full decoding makes the comparison independent of whether the slash was sent
    // percent-encoded.
    EXPECT_EQ(
        backend->requestsTo("POST", "/token/revokeDevice").at(0).query.queryItemValue("deviceId", QUrl::FullyDecoded),
        "hub/1");
}

TEST_F(Sessions, ScreenMarksThisDeviceAndSignsAnotherOutThroughTheDialog)
{
    backend->route("GET", "/token/sessions", FakeResponse::envelope(threeSessions()));
    backend->route("POST", "/token/revokeSession", FakeResponse::envelope(Json{{"revoked", true}}));
    QQuickItem* page = open(QStringLiteral("ActiveSessionsScreen"));
    ASSERT_NE(page, nullptr);
    auto* state = page->property("screenState").value<ActiveSessionsScreenState*>();
    // The page starts its own load, so the test waits for that to end and lets the scene settle
    // before it looks for tiles.
    ASSERT_TRUE(eventually([&] { return !state->loading(); }));
    harness().settle();

    QQuickItem* current = find(page, QStringLiteral("sessionTile:s1"));
    ASSERT_NE(current, nullptr);
    QQuickItem* pill = find(current, QStringLiteral("thisDevicePill"));
    ASSERT_NE(pill, nullptr);
    EXPECT_TRUE(pill->isVisible());
    // The button exists in this device's tile but is hidden, so visibility is tested and not
    // absence.
    EXPECT_FALSE(find(current, QStringLiteral("sessionSignOut"))->isVisible());
    QQuickItem* other = find(page, QStringLiteral("sessionTile:s2"));
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(find(other, QStringLiteral("thisDevicePill"))->isVisible());
    EXPECT_TRUE(find(page, QStringLiteral("signOutAllAction"))->isVisible());

    // The tap may only open the question. The request count is checked before confirming, to prove
    // that nothing is signed out without consent.
    harness().tap(find(other, QStringLiteral("sessionSignOut")));
    // The dialog is searched for from the window's content item, since it need not lie inside the
    // page.
    QQuickItem* text = find(harness().window().contentItem(), QStringLiteral("dialogText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(),
              "Sign \u201CHall hub\u201D out of your account? It will need to sign in again to reconnect.");
    EXPECT_TRUE(backend->requestsTo("POST", "/token/revokeSession").isEmpty());
    harness().tap(find(harness().window().contentItem(), QStringLiteral("dialogConfirm")));
    // Confirming starts work that the test cannot await, hence the polling for the request and
    // then for the notice. The answer has no "pushDelivered", which selects the text about
    // expiring shortly.
    ASSERT_TRUE(eventually([&] { return backend->requestsTo("POST", "/token/revokeSession").size() == 1; }));
    ASSERT_TRUE(eventually([&] { return shown.contains("Signed out — the session will expire shortly."); }));
    harness().saveScreenshot(QStringLiteral("active_sessions"));
}

}  // namespace
