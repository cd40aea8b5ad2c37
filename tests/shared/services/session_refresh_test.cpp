// Sign-in, the one-at-a-time token renewal, the end of a refused session and
// the fallback to another saved account.

#include "app/shared/services/hub_rules.h"
#include "app/shared/services/secure_credentials.h"
#include "app/shared/services/signalr_hub_client.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/small_tmpfs.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Adds to ApiFixture what the session tests share: renewal replies, saved accounts, a wait for
// routing and exceptions turned into text. A typical test signs in with a token near or past its
// expiry, sets the answer of /token/refresh, then reads the session, the recorded requests and the
// logged entries.
class SessionRefreshTest : public ApiFixture {
protected:
    // Without expiresInMs the reply has no expireDate key at all, which gives a token of unknown
    // expiry. The date is worked out when this is called: inside a route handler it counts from
    // each request, while a reply built beforehand keeps the date of its building.
    FakeResponse renewed(const QString& token, const QString& refresh, std::optional<qint64> expiresInMs = 3600 * 1000)
    {
        Json data{{"token", token.toStdString()}, {"refreshToken", refresh.toStdString()}};
        if (expiresInMs)
            data["expireDate"] = isoIn(*expiresInMs).toStdString();
        return FakeResponse::envelope(data);
    }
    // The tokens derive from the id, so account "b" holds "t-b" and "r-b", and a test can tell
    // whose tokens the session took over. The access token has an hour left in each saved account;
    // what varies is the expiry of the refresh token, where an empty string means none is known.
    void saveAccount(const QString& id, const QString& refreshExpiry)
    {
        SavedAccount a;
        a.userId = id;
        a.token = "t-" + id;
        a.refreshToken = "r-" + id;
        a.expireDate = isoIn(3600 * 1000);
        a.refreshTokenExpireDate = refreshExpiry;
        runSync(AccountStore::addOrUpdateAccount(a));
    }
    // Routing goes on after the awaited call has returned, so route names and notices are read
    // only after this wait. The ASSERT leaves just this helper: on a timeout the failure is
    // recorded and the calling test continues.
    void settleNavigation()
    {
        ASSERT_TRUE(waitUntil([] { return !AppNavigator::routingInProgress(); }));
    }
    // Gives the text of the ApiException, or nullopt when the task succeeded. An exception of
    // another type passes through and fails the test, so a present value also proves the kind of
    // failure.
    std::optional<QString> failureOf(QCoro::Task<> task)
    {
        try {
            runSync(std::move(task));
        } catch (const ApiException& e) {
            return e.toString();
        }
        return std::nullopt;
    }
};

}  // namespace

TEST_F(SessionRefreshTest, TenConcurrentRequestsShareOneRefresh)
{
    // With 30 s left the token is still valid but inside the 60 s margin, so each of the ten
    // requests finds that a renewal is due.
    signIn("u1", "old", "r1", 30 * 1000);
    backend->route("POST", "/token/refresh", renewed("new", "r1"));
    backend->route("GET", "/items", [](const RecordedRequest& r) {
        return FakeResponse::envelope(Json{{"auth", r.header("authorization").toStdString()}});
    });
    int done = 0;
    // The ten tasks are started before the event loop has answered the first, so they overlap.
    // Each counts itself after its request came back, so 10 means that no task is left waiting on
    // the shared renewal.
    for (int i = 0; i < 10; ++i) {
        spawnGuarded([&done]() -> QCoro::Task<> {
            co_await ApiClient::request("/items");
            ++done;
        });
    }
    ASSERT_TRUE(waitUntil([&] { return done == 10; }));
    const auto refreshes = backend->requestsTo("POST", "/token/refresh");
    ASSERT_EQ(refreshes.size(), 1);
    EXPECT_EQ(refreshes[0].rawPath, "/token/refresh?useCookies=false");
    EXPECT_EQ(refreshes[0].json, (Json{{"refreshToken", "r1"}}));
    // The renewal identifies itself by the refresh token in its body; the expiring access token is
    // not sent along.
    EXPECT_TRUE(refreshes[0].header("authorization").isEmpty());
    const auto items = backend->requestsTo("GET", "/items");
    ASSERT_EQ(items.size(), 10);
    // A request sent before the shared renewal had finished would show up here as "Bearer old".
    for (const auto& r : items)
        EXPECT_EQ(r.header("authorization"), "Bearer new");
    EXPECT_EQ(session().token, "new");
}

TEST_F(SessionRefreshTest, RecentSuccessIsReusedUnlessStillExpiring)
{
    VirtualClock clock;
    signIn("u1", "old", "r1", 1000);
    backend->route("POST", "/token/refresh", renewed("new", "r1"));
    // The first call renews, since 1 s is left. The second comes 3 s after that success and gets
    // its result without a request, because the token it brought has almost an hour left.
    runSync(ApiClient::refreshToken());
    clock.advance(3000);
    runSync(ApiClient::refreshToken());
    EXPECT_EQ(backend->requestsTo("POST", "/token/refresh").size(), 1);

    backend->route("POST", "/token/refresh", renewed("newer", "r1", std::nullopt));
    clock.advance(8000);
    runSync(ApiClient::refreshToken());  // 8 s later: renewed again, without expiry
    // Just 1 s after a success the reuse would apply, but a token without an expiry cannot be
    // shown to be fresh, so a third request goes out. The age of the last renewal alone does not
    // decide.
    clock.advance(1000);
    runSync(ApiClient::refreshToken());  // no expiry: still needed
    EXPECT_EQ(backend->requestsTo("POST", "/token/refresh").size(), 3);
    // A reply without a date removes the stored one; keeping the date of "new" would credit
    // "newer" with a lifetime nobody stated.
    EXPECT_FALSE(session().expireDate);
}

// A token issued for 60 s would count as expiring from the moment it came,
// so every request would renew it again; it is renewed in the second half of
// its life instead. A long-lived token keeps the 60 s margin.
TEST_F(SessionRefreshTest, AShortLivedTokenIsRenewedInTheSecondHalfOfItsLife)
{
    VirtualClock clock;
    signIn("u1", "old", "r1", 1000);
    int issued = 0;
    // A handler rather than a ready reply, so that each token's 60 s start when it is issued on
    // the moving clock. The counter in the name shows which renewal the session holds.
    backend->route("POST", "/token/refresh", [&](const RecordedRequest&) {
        ++issued;
        return renewed(QStringLiteral("t%1").arg(issued), "r1", 60 * 1000);
    });
    backend->route("GET", "/items", FakeResponse::envelope(Json::object()));
    runSync(ApiClient::request("/items"));
    ASSERT_EQ(issued, 1);
    clock.advance(9000);  // past the gate's reuse of a recent renewal
    runSync(ApiClient::request("/items"));
    // Asking for the token directly follows the same rule as a request: 9 s into a 60 s life, t1
    // is handed out as it is.
    EXPECT_EQ(runSync(ApiClient::freshAccessToken()), "t1");
    clock.advance(20000);  // 29 s into its life
    runSync(ApiClient::request("/items"));
    EXPECT_EQ(issued, 1);
    clock.advance(2000);  // 31 s: in its second half
    runSync(ApiClient::request("/items"));
    EXPECT_EQ(issued, 2);
    EXPECT_EQ(session().token, "t2");

    // An hour-long token is renewed within its last minute.
    backend->route("POST", "/token/refresh",
                   [&](const RecordedRequest&) { return renewed("long", "r1", 3600 * 1000); });
    // t2 was issued at 31 s, so this puts it 31 s into its own 60 s life, past the half, and the
    // next request fetches the hour-long token.
    clock.advance(31000);
    runSync(ApiClient::request("/items"));
    ASSERT_EQ(session().token, "long");
    const auto before = backend->requestsTo("POST", "/token/refresh").size();
    // Leaves 61 s of the hour, one second outside the margin, so no renewal follows. The 2 s added
    // below leave 59 s, and exactly one does.
    clock.advance(3600 * 1000 - 61 * 1000);
    runSync(ApiClient::request("/items"));
    EXPECT_EQ(backend->requestsTo("POST", "/token/refresh").size(), before);
    clock.advance(2000);
    runSync(ApiClient::request("/items"));
    EXPECT_EQ(backend->requestsTo("POST", "/token/refresh").size(), before + 1);
}

// A client that only listens makes no request that would renew its token,
// and the backend stops routing to a link whose token ran out: while a link
// holds the session's token, the token is renewed before it would count as
// expiring, and the link reopens with the new one. Without a link nothing
// renews it.
TEST_F(SessionRefreshTest, AHubLinkKeepsTheSessionTokenFreshWhileItIsUp)
{
    VirtualClock clock;
    FakeSignalRHub hub(*backend, QStringLiteral("/SignalRConnectionHub"));
    signIn("u1", "two-minutes", "r1", 120 * 1000);
    int issued = 0;
    backend->route("POST", "/token/refresh", [&](const RecordedRequest&) {
        ++issued;
        return renewed(QStringLiteral("t%1").arg(issued), "r1", 120 * 1000);
    });
    auto link = std::make_unique<SignalRHubClient>(hubs::connectionOptions(QUrl(hub.url()), true));
    runSync(link->start());
    ASSERT_TRUE(link->isConnected());
    // Time moves in steps of one second with a ping after each, because the client takes 30 s of
    // silence as a dropped link and one jump of 59 s would end it. The wait of 5 ms has a
    // condition that is never met; it just lets the event loop deliver the ping and carry a
    // renewal through.
    const auto step = [&](qint64 ms) {
        for (qint64 t = 0; t < ms; t += 1000) {
            clock.advance(1000);
            hub.sendPing();
            waitUntil([] { return false; }, 5);
        }
    };
    step(59000);
    EXPECT_EQ(issued, 0) << "renewed before its last minute";
    // The link reopens with the renewed token (its reconnection runs on the clock).
    const auto linkedWith = [&](const char* token) {
        return waitUntil([&] {
            clock.runDue();
            return link->isConnected() && hub.clients().size() == 1 && hub.clients().front().token == token;
        });
    };
    // The token had 120 s: after 59 s there were 61 s left and nothing happened, after 61 s there
    // are 59 s left. The renewal falls between these two points, before a request would find the
    // token expiring.
    step(2000);
    ASSERT_TRUE(waitUntil([&] { return issued == 1; }));
    EXPECT_TRUE(linkedWith("t1"));
    // And so on for as long as the link is up: a renewal each minute.
    step(61000);
    ASSERT_TRUE(waitUntil([&] { return issued == 2; }));
    EXPECT_TRUE(linkedWith("t2"));

    runSync(link->stop());
    // Three minutes outlast the two-minute token, so a renewal still scheduled after the stop
    // would have shown itself.
    step(180000);
    EXPECT_EQ(issued, 2) << "no link, no renewal";
}

TEST_F(SessionRefreshTest, RefusalEndsTheSessionAndFallsBackToAnotherAccount)
{
    VirtualClock clock;
    // Three candidates: "a" is the account about to be refused, "expired" has a dead refresh
    // token, and "b" has no known refresh expiry, which counts as usable. "expired" is saved ahead
    // of "b", so simply taking the next account would pick the wrong one.
    saveAccount("a", isoIn(3600 * 1000));
    saveAccount("expired", isoIn(-1000));
    saveAccount("b", "");
    secure->data()["saved_accounts_active"] = "a";
    signIn("a", "t-a", "r-a", -1000);
    backend->route("POST", "/token/refresh", FakeResponse::json(422, Json{{"success", false}, {"message", "bad"}}));
    backend->route("GET", "/x", FakeResponse::envelope(Json::object()));

    // Caught by hand instead of through failureOf, because the exact type matters here: the caller
    // of an ordinary request gets SessionExpiredException.
    try {
        runSync(ApiClient::request("/x"));
        ADD_FAILURE() << "no failure";
    } catch (const SessionExpiredException& e) {
        EXPECT_EQ(e.toString(), "ApiException(401): Refresh token rejected");
    }
    // The renewal comes before the request, so its refusal keeps /x from being sent at all.
    EXPECT_TRUE(backend->requestsTo("GET", "/x").isEmpty());
    settleNavigation();
    // The logout is a request of its own that the failed call does not wait for. It names the user
    // in its body and carries neither the refresh token nor a bearer header.
    ASSERT_TRUE(waitUntil([&] { return backend->requestsTo("POST", "/token/logout").size() == 1; }));
    const RecordedRequest logout = backend->requestsTo("POST", "/token/logout").at(0);
    EXPECT_EQ(logout.json.value("userId", ""), "a");
    EXPECT_FALSE(logout.json.contains("refreshToken"));
    EXPECT_TRUE(logout.header("authorization").isEmpty());

    const auto forced = on("anomaly", "auth.forced_logout");
    ASSERT_EQ(forced.size(), 1u);
    EXPECT_EQ(forced[0].text, "Forced logout / session cleared: refresh_rejected_by_server");
    // The whole map is compared, so an additional or missing key fails too. The status is the
    // server's 422, although the caller saw 401: the exception has one fixed status for a refusal,
    // and the log keeps the real one.
    EXPECT_EQ(forced[0].extras,
              (std::map<QString, QString>{{"reason", "refresh_rejected_by_server"},
                                          {"status", "422"},
                                          {"endpoint", "/token/refresh"},
                                          {"refreshAttempted", "true"},
                                          {"inColdStartGrace", "false"}}));
    EXPECT_EQ(notices(), QStringList{"Session expired"});
    const auto fallback = on("anomaly", "auth.account_fallback");
    ASSERT_EQ(fallback.size(), 1u);
    EXPECT_EQ(fallback[0].extras.at("switchedTo"), "b");
    EXPECT_EQ(navigator.routeNames(), QStringList{"/dashboard"});
    EXPECT_EQ(session().userId, "b");
    EXPECT_EQ(session().token, "t-b");
    ASSERT_FALSE(on("telemetry", "refreshFailed").empty());
    EXPECT_EQ(on("telemetry", "refreshFailed").back().extras.at("reason"), "refresh_rejected_by_server");

    // A second refusal 2 s later shows nothing more.
    clock.advance(2000);
    // The fallback left the session with a valid "t-b"; signing in again with an expired one makes
    // the next call ask the server and be refused.
    signIn("b", "t-b", "r-b", -1000);
    EXPECT_TRUE(failureOf(ApiClient::refreshToken()));
    settleNavigation();
    EXPECT_EQ(notices(), QStringList{"Session expired"});
    // Just the notice is held back the second time. The session end itself is carried out and
    // logged again, hence two entries.
    EXPECT_EQ(on("anomaly", "auth.forced_logout").size(), 2u);
}

TEST_F(SessionRefreshTest, NoUsableAccountLeadsToLogin)
{
    saveAccount("a", isoIn(3600 * 1000));
    saveAccount("old", isoIn(-60 * 1000));
    secure->data()["saved_accounts_active"] = "a";
    signIn("a", "t-a", "r-a", -1000);
    backend->route("POST", "/token/refresh", FakeResponse::json(401, Json{{"success", false}}));
    EXPECT_EQ(failureOf(ApiClient::refreshToken()), "ApiException(401): Refresh token rejected");
    settleNavigation();
    EXPECT_EQ(navigator.routeNames(), QStringList{"/login"});
    // Found by its text, because it shares the tag auth.forced_logout with the entry for the
    // session's end; the tag is checked afterwards.
    const auto anomalies = on("anomaly", "No usable account remained — navigating to /login");
    ASSERT_EQ(anomalies.size(), 1u);
    EXPECT_EQ(anomalies[0].tag, "auth.forced_logout");
    EXPECT_EQ(session().token, std::nullopt);
}

TEST_F(SessionRefreshTest, MissingRefreshTokenEndsTheSession)
{
    // An empty refresh token counts as a missing one. There is nothing to send, so the session
    // ends without a request, and the log says so: refreshAttempted is "false" and the status is
    // "null" for want of a response.
    signIn("u1", "t", "", -1000);
    EXPECT_EQ(failureOf(ApiClient::refreshToken()), "ApiException(401): Missing refresh token");
    EXPECT_TRUE(backend->requestsTo("POST", "/token/refresh").isEmpty());
    const auto forced = on("anomaly", "auth.forced_logout");
    ASSERT_FALSE(forced.empty());
    EXPECT_EQ(forced[0].extras.at("refreshAttempted"), "false");
    EXPECT_EQ(forced[0].extras.at("status"), "null");
    settleNavigation();
    EXPECT_EQ(navigator.routeNames(), QStringList{"/login"});
}

// The grace silences the notice but not the rest: the session is cleared, the end is logged with
// inColdStartGrace "true", and refreshToken still routes to the login page. The test after this
// one calls tryRefreshToken in the same situation and gets no routing.
TEST_F(SessionRefreshTest, DuringTheGraceARefusalShowsNoNoticeButStillLeavesForTheLoginPage)
{
    signIn("u1", "t", "r", -1000);
    backend->route("POST", "/token/refresh", FakeResponse::json(403, Json{{"success", false}}));
    ApiClient::beginColdStartGrace();
    EXPECT_TRUE(failureOf(ApiClient::refreshToken()));
    settleNavigation();
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_EQ(navigator.routeNames(), QStringList{"/login"});
    EXPECT_FALSE(session().token);
    EXPECT_EQ(on("anomaly", "auth.forced_logout").at(0).extras.at("inColdStartGrace"), "true");
}

TEST_F(SessionRefreshTest, TheCallerThatOpenedTheGraceRoutesByItself)
{
    // The splash and the account switcher check the session without the
    // session-end routing: they decide where the user goes.
    signIn("u1", "t", "r", -1000);
    backend->route("POST", "/token/refresh", FakeResponse::json(401, Json{{"success", false}}));
    ApiClient::beginColdStartGrace();
    // tryRefreshToken reports the refusal as false instead of throwing. The session is cleared as
    // usual, but no route is taken, so the caller can choose its own without a second navigation
    // competing with it.
    EXPECT_FALSE(runSync(ApiClient::tryRefreshToken()));
    settleNavigation();
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_TRUE(navigator.routeNames().isEmpty());
    EXPECT_FALSE(session().token);
}

TEST_F(SessionRefreshTest, GraceEndsAfterItsLength)
{
    VirtualClock clock;
    ApiClient::beginColdStartGrace(12000);
    // The limit is inclusive: at exactly 12000 ms the grace still holds, and it is over at 12001.
    clock.advance(12000);
    EXPECT_TRUE(ApiClient::inColdStartGrace());
    clock.advance(1);
    EXPECT_FALSE(ApiClient::inColdStartGrace());
    ApiClient::beginColdStartGrace();
    // No time passes between begin and end, so it is the call that closes the grace and not the
    // clock.
    ApiClient::endColdStartGrace();
    EXPECT_FALSE(ApiClient::inColdStartGrace());
}

TEST_F(SessionRefreshTest, ServerErrorsKeepTheSession)
{
    signIn("u1", "t", "r", -1000);
    backend->route("POST", "/token/refresh", FakeResponse::json(500, Json{{"success", false}, {"message", "down"}}));
    // A 500 reaches the caller with the server's own status and message, unlike the refusals with
    // 401, 403 and 422, which become one fixed text. Tokens stay and no anomaly is logged, so a
    // later attempt can still succeed.
    EXPECT_EQ(failureOf(ApiClient::refreshToken()), "ApiException(500): down");
    EXPECT_EQ(session().refreshToken, "r");
    EXPECT_TRUE(on("anomaly").empty());
    // a server error at start-up is not a refusal
    EXPECT_TRUE(runSync(ApiClient::hasUsableSession()));
    EXPECT_EQ(session().token, "t");

    // A 200 whose body is no JSON says nothing about the refresh token. It is treated like a
    // broken connection, with status 0, and the session stays.
    backend->route("POST", "/token/refresh", FakeResponse::text(200, "not json", "text/plain"));
    EXPECT_EQ(failureOf(ApiClient::refreshToken()), "ApiException(0): Network error");
    EXPECT_EQ(session().token, "t");
}

TEST_F(SessionRefreshTest, UsableSessionChecks)
{
    // No network: an expired access token with a live refresh token is kept.
    signIn("u1", "t", "r", -1000);
    backend->stop();
    EXPECT_TRUE(runSync(ApiClient::hasUsableSession()));
    EXPECT_EQ(session().token, "t");
    EXPECT_EQ(runSync(AppNavigator::recoverSessionOrRoute()), RecoveryOutcome::transient);

    // A refresh token past its expiry is unrecoverable: cleared at once.
    signIn("u1", "t", "r", -1000, isoIn(-1000));
    EXPECT_FALSE(runSync(ApiClient::hasUsableSession()));
    EXPECT_FALSE(session().refreshToken);
}

// Three ways through the recovery: a token still valid is recovered as it stands, an expired one
// after a renewal, and an empty access token is routed to the login page even though a refresh
// token is present and the server would renew it.
TEST_F(SessionRefreshTest, RecoveryOutcomes)
{
    backend->route("POST", "/token/refresh", renewed("new", "r"));
    signIn("u1", "t", "r");
    EXPECT_EQ(runSync(AppNavigator::recoverSessionOrRoute()), RecoveryOutcome::recovered);
    signIn("u1", "t", "r", -1000);
    EXPECT_EQ(runSync(AppNavigator::recoverSessionOrRoute()), RecoveryOutcome::recovered);
    EXPECT_EQ(session().token, "new");

    signIn("u1", "", "r");
    EXPECT_EQ(runSync(AppNavigator::recoverSessionOrRoute()), RecoveryOutcome::routed);
    settleNavigation();
    EXPECT_EQ(navigator.routeNames(), QStringList{"/login"});
}

TEST_F(SessionRefreshTest, SwitchDuringARotatingRefreshKeepsBothAccountsRight)
{
    saveAccount("a", isoIn(3600 * 1000));
    saveAccount("b", isoIn(3600 * 1000));
    secure->data()["saved_accounts_active"] = "a";
    signIn("a", "t-a", "r-a", -1000);
    FakeResponse slow = renewed("t-a2", "r-a-rotated");
    // The delay keeps the answer on its way long enough for the switch below to happen in between.
    slow.delayMs = 300;
    backend->route("POST", "/token/refresh", slow);

    bool refreshed = false;
    spawnGuarded([&]() -> QCoro::Task<> {
        co_await ApiClient::refreshToken();
        refreshed = true;
    });
    // Waiting for the request to arrive ensures that the renewal has already gone out with a's
    // refresh token; a switch before that would make it a renewal for b.
    ASSERT_TRUE(waitUntil([&] { return backend->requestsTo("POST", "/token/refresh").size() == 1; }));
    EXPECT_TRUE(runSync(AccountStore::setActive("b")));
    ASSERT_TRUE(waitUntil([&] { return refreshed; }));
    // The rotated token belongs in a's saved record, not in the session, which is b's by now. Were
    // it dropped, a would be left with "r-a", which the server has just replaced, and could not be
    // opened again.
    ASSERT_TRUE(waitUntil([&] { return secure->data().value("saved_accounts").contains("r-a-rotated"); }));

    const auto s = session();
    EXPECT_EQ(s.userId, "b");
    EXPECT_EQ(s.token, "t-b");
    EXPECT_EQ(s.refreshToken, "r-b");
    const auto accounts = runSync(AccountStore::listAccounts());
    EXPECT_EQ(accounts[0].token, "t-a2");
    EXPECT_EQ(accounts[1].refreshToken, "r-b");
}

// The counterpart of the rotating renewal: here the late answer for "a" is a refusal. Ending the
// session would sign out "b", who was never refused, so the caller just gets an error with its own
// text, and there is no notice, no anomaly and no change to the session.
TEST_F(SessionRefreshTest, RefusalForASupersededAccountTouchesNothing)
{
    saveAccount("a", isoIn(3600 * 1000));
    saveAccount("b", isoIn(3600 * 1000));
    signIn("a", "t-a", "r-a", -1000);
    FakeResponse slow = FakeResponse::json(401, Json{{"success", false}});
    slow.delayMs = 300;
    backend->route("POST", "/token/refresh", slow);
    std::optional<QString> failure;
    bool finished = false;
    spawnGuarded([&]() -> QCoro::Task<> {
        try {
            co_await ApiClient::refreshToken();
        } catch (const ApiException& e) {
            failure = e.toString();
        }
        finished = true;
    });
    ASSERT_TRUE(waitUntil([&] { return backend->requestsTo("POST", "/token/refresh").size() == 1; }));
    EXPECT_TRUE(runSync(AccountStore::setActive("b")));
    // The task writes to failure and finished, which live in this function, so the test waits for
    // its end before it reads them or returns.
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(failure, "ApiException(401): Refresh token rejected for a superseded account");
    EXPECT_EQ(session().token, "t-b");
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_TRUE(on("anomaly").empty());
}

TEST_F(SessionRefreshTest, PasswordSignIn)
{
    backend->route("POST", "/token/create",
                   FakeResponse::envelope(Json{{"Token", "tok"},
                                               {"refreshToken", "ref"},
                                               {"UserId", "u5"},
                                               {"role", "user"},
                                               {"expireDate", "2099-01-01T00:00:00Z"}}));
    runSync(ApiClient::login("anna@x.com", "pw"));
    const auto r = backend->requestsTo("POST", "/token/create").at(0);
    EXPECT_EQ(r.rawPath, "/token/create?useCookies=false");
    EXPECT_EQ(r.jsonKeys(), (QStringList{"userName", "password", "deviceId", "deviceName"}));
    // The device id sent is the one DeviceIdentity keeps, not one made up for each sign-in.
    EXPECT_EQ(r.json["deviceId"].get<std::string>(), runSync(DeviceIdentity::id()).toStdString());
    EXPECT_TRUE(r.header("authorization").isEmpty());
    const auto s = session();
    EXPECT_EQ(s.token, "tok");
    EXPECT_EQ(s.userId, "u5");
    EXPECT_EQ(s.role, "user");
    EXPECT_EQ(on("telemetry", "loginSuccess").at(0).extras.at("userId"), "u5");

    backend->route("POST", "/token/create", FakeResponse::json(400, Json{{"success", false}, {"message", "Wrong"}}));
    EXPECT_EQ(failureOf(ApiClient::login("anna@x.com", "bad")), "ApiException(400): Wrong");
    EXPECT_EQ(on("telemetry", "loginFailure").at(0).extras.at("reason"), "api_error");
    // A failed sign-in leaves the session of the earlier successful one in place.
    EXPECT_EQ(session().token, "tok");

    // A token that is a number makes the reply unusable although the status is fine. The failure
    // is then no server answer to show, so it is logged as "exception" rather than "api_error".
    backend->route("POST", "/token/create", FakeResponse::envelope(Json{{"token", 5}}));
    EXPECT_THROW(runSync(ApiClient::login("anna@x.com", "pw")), std::runtime_error);
    EXPECT_EQ(on("telemetry", "loginFailure").at(1).extras.at("reason"), "exception");
}

// The server rotates the refresh token at every renewal and takes only the
// newest. While the disk under the secure store is full, a renewal would
// spend the stored token for one that cannot be kept: it is not asked for,
// and after the application is killed and the disk has room again, the next
// start renews with the token on disk and opens signed in.
TEST_F(SessionRefreshTest, AFullDiskKeepsTheRefreshTokenTheServerAccepts)
{
    SmallTmpfs disk(256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.refusal().toStdString();
    const QString file = disk.filePath(QStringLiteral("secure_store.json"));
    SecureStore::setInstance(std::make_unique<FileSecureStore>(file));
    VirtualClock clock;
    int issued = 1;
    QString accepted = QStringLiteral("r1");
    // Plays a server with strict rotation: it takes only the newest refresh token and answers 401
    // to an older one. A renewal whose result was lost would therefore end the session at the next
    // attempt, which is what the checks below would reveal.
    backend->route("POST", "/token/refresh", [&](const RecordedRequest& r) {
        if (QString::fromStdString(r.json.value("refreshToken", std::string())) != accepted)
            return FakeResponse::json(401, Json{{"message", "refresh token revoked"}});
        ++issued;
        accepted = QStringLiteral("r%1").arg(issued);
        return renewed(QStringLiteral("t%1").arg(issued), accepted);
    });
    signIn("u1", "t1", "r1", 30 * 1000);
    const auto renewals = [&] { return int(backend->requestsTo("POST", "/token/refresh").size()); };

    runSync(ApiClient::refreshToken(false));
    EXPECT_EQ(session().refreshToken, "r2");

    ASSERT_TRUE(disk.fill());
    // One second past the hour of t2, so a renewal is due and both attempts have a reason to ask
    // the server. The second attempt shows that the first failure does not open the way for a
    // request.
    clock.advance(3601 * 1000);
    EXPECT_FALSE(runSync(ApiClient::tryRefreshToken()));
    EXPECT_FALSE(runSync(ApiClient::tryRefreshToken()));
    EXPECT_EQ(renewals(), 1) << "a token the store cannot keep was asked for";
    EXPECT_EQ(session().refreshToken, "r2") << "the session is kept while the disk is full";
    EXPECT_TRUE(on(QStringLiteral("anomaly"), QStringLiteral("auth.forced_logout")).empty());

    // Killed; the next start, once there is room, finds the token the server takes.
    SecureStore::setInstance(std::make_unique<FileSecureStore>(file));
    AuthStorage::simulateRestartForTest();
    disk.drain();
    EXPECT_TRUE(runSync(ApiClient::hasUsableSession()));
    // The second request in total: r2 was never spent while the disk was full, so the server still
    // accepts it and issues t3 and r3.
    EXPECT_EQ(renewals(), 2);
    EXPECT_EQ(session().refreshToken, "r3");
    EXPECT_EQ(session().token, "t3");
    // And it was stored: another start opens with it too.
    AuthStorage::simulateRestartForTest();
    EXPECT_EQ(session().refreshToken, "r3");
    EXPECT_EQ(accepted, "r3");
}
