// Outside sign-in end to end: the browser hand-over, the redirect delivered
// by a second launch of the application, the state check and the code
// exchange against the fake backend.
#include <gtest/gtest.h>

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "app/core/debug_print.h"
#include "app/core/navigation/navigator.h"
#include "app/core/spawn.h"
#include "app/observability/message_service.h"
#include "app/platform/app_config.h"
#include "app/platform/deep_link_source.h"
#include "app/route_table.h"
#include "app/shared/services/account_store.h"
#include "app/shared/services/app_link_service.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/oauth_pkce.h"
#include "app/shared/services/pkce.h"
#include "app/shared/services/social_login.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_backend.h"
#include "tests/support/link_test_env.h"
#include "tests/support/recording_url_opener.h"
#include "tests/support/test_paths.h"

namespace casoru {
namespace {

using casoru::testing::FakeBackend;
using casoru::testing::FakeResponse;
using casoru::testing::Json;
using casoru::testing::runSync;

// Wires a whole sign-in together in one process: fake backend, virtual clock, navigator, recorded
// browser and the socket on which a second launch delivers its link. Tests either go through that
// socket or call the link service directly.
class OAuthSignInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env_.start(backend_.baseUrl());
        nav_.setResolver([](const QString& name, const QVariant& args) { return RouteTable::resolve(name, args); });
        NavigatorState::setRoot(&nav_);
        nav_.pushNamedAndRemoveAll("/login");
        // Both exchange routes answer with the same session by default; a test that needs another
        // answer registers the route again.
        backend_.route("POST", "/Token/Exchange", FakeResponse::envelope(sessionAnswer()));
        backend_.route("POST", "/Token/Github", FakeResponse::envelope(sessionAnswer()));

        socket_ = socketDir_.filePath("links");
        source_ = std::make_unique<LocalDeepLinkSource>(socket_);
        // This process must hold the primary role, or secondLaunch() would have nobody to hand its
        // link to.
        ASSERT_EQ(source_->claim({}), LocalDeepLinkSource::Role::Primary);
        service().initialize(source_.get());
        service().markAppReady();
    }
    void TearDown() override
    {
        // The root is a plain pointer to nav_, so it is cleared before the fixture's members are
        // destroyed.
        NavigatorState::setRoot(nullptr);
        env_.stop();
    }

    static Json sessionAnswer()
    {
        // These keys start with a capital, while the bare answer in the failed-exchange test uses
        // "token" and "userId"; the exchange accepts both spellings.
        return Json{{"Token", "access-1"},
                    {"RefreshToken", "refresh-1"},
                    {"UserId", "u1"},
                    {"Role", "user"},
                    {"ExpireDate", "2031-01-01T00:00:00Z"},
                    {"RefreshTokenExpireDate", "2031-02-01T00:00:00Z"},
                    {"ProviderToken", "pt-1"}};
    }
    static AppLinkService& service() { return AppLinkService::instance(); }

    // A second `casoru <link>`: hands the link over and exits.
    int secondLaunch(const QString& link)
    {
        QProcess child;
        child.start(casoru::testing::binPath("/link_forward_helper"), {"--socket", socket_, link});
        // A negative result marks a launch that did not complete: -1 when the helper does not
        // start within 3 seconds, -2 when it does not finish within 5. Tests expect 0.
        if (!child.waitForStarted(3000))
            return -1;
        QSignalSpy finished(&child, &QProcess::finished);
        // Waiting on the spy keeps this process's event loop running. The helper talks to the
        // socket served here, so a blocking wait could leave both sides waiting for each other.
        if (!finished.wait(5000))
            return -2;
        return child.exitCode();
    }
    // Hands a link to the service without waiting for it (the completion
    // pauses on the virtual clock).
    void deliverInBackground(const QString& text)
    {
        spawnGuarded([this, text]() -> QCoro::Task<> {
            const QUrl link(text);
            co_await service().handleLink(link);
        });
    }
    // Lets real sockets and virtual timers run until pred holds.
    bool runUntil(const std::function<bool()>& pred)
    {
        // Each look at pred first moves the virtual clock on by 20 ms, so pauses inside the
        // sign-in pass while real sockets are served. A running SocialLogin wait moves on with the
        // same clock.
        return casoru::testing::waitUntil([&] {
            env_.clock().advance(20);
            return pred();
        });
    }
    void settle()
    {
        // Twenty rounds of 20 ms make 400 ms of virtual time. There is no condition to wait for:
        // it gives unwanted work a chance to show before a test asserts that nothing happened.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            env_.clock().advance(20);
        }
    }
    // Counts /Token/Exchange alone; GitHub codes go to /Token/Github and have to be looked up
    // separately.
    QList<casoru::testing::RecordedRequest> exchanges() const { return backend_.requestsTo("POST", "/Token/Exchange"); }
    QString notice() const { return MessageService::instance()->text(); }

    FakeBackend backend_;
    casoru::testing::LinkTestEnv env_;
    casoru::testing::RecordingUrlOpener opener_;
    NavigatorState nav_;
    QTemporaryDir socketDir_;
    QString socket_;
    // Declared last and so destroyed first, while the directory holding its socket still exists.
    std::unique_ptr<LocalDeepLinkSource> source_;
    // The stored session's access token, if any.
    std::optional<QString> storedToken() { return runSync(AuthStorage::read()).token; }
    // The user ids of the saved accounts.
    QStringList savedAccounts()
    {
        QStringList ids;
        for (const SavedAccount& a : runSync(AccountStore::listAccounts()))
            ids << a.userId;
        return ids;
    }
};

TEST_F(OAuthSignInTest, GoogleSignInEndToEnd)
{
    SocialLogin login;
    QSignalSpy found(&login, &SocialLogin::sessionFound);
    runSync(login.openSocialLogin("Google"));
    // openSocialLogin() returns once the browser has been asked to open; busy stays true because
    // the wait for a stored session goes on.
    EXPECT_TRUE(login.busy());
    ASSERT_EQ(opener_.opened.size(), 1);
    const QUrl opened = opener_.opened.at(0);
    EXPECT_EQ(opened.toString(QUrl::RemoveQuery), backend_.baseUrl() + "/Token/Google");
    const QUrlQuery query(opened);
    QStringList keys;
    for (const auto& item : query.queryItems())
        keys << item.first;
    // Compared as a list, so the order of the parameters counts as well as their names.
    EXPECT_EQ(keys,
              (QStringList{"useCookies", "mode", "returnUrl", "state", "code_challenge", "code_challenge_method"}));
    EXPECT_TRUE(opened.toString(QUrl::FullyEncoded).contains("returnUrl=casoru%3A%2F%2Fauth"));
    const QString state = query.queryItemValue("state");
    const QString challenge = query.queryItemValue("code_challenge");
    EXPECT_EQ(state.size(), 43);
    EXPECT_EQ(challenge.size(), 43);
    EXPECT_EQ(query.queryItemValue("code_challenge_method"), "S256");

    const QString redirect = QStringLiteral("casoru://auth?code=c1&state=%1&provider=google").arg(state);
    ASSERT_EQ(secondLaunch(redirect), 0);
    // Exactly one route must remain: the dashboard replaces the login screen instead of being
    // pushed on top of it.
    ASSERT_TRUE(runUntil([&] { return nav_.routeNames() == QStringList{"/dashboard"}; }));

    ASSERT_EQ(exchanges().size(), 1);
    const casoru::testing::RecordedRequest r = exchanges().at(0);
    EXPECT_EQ(r.query.queryItemValue("useCookies"), "false");
    EXPECT_EQ(r.header("content-type"), "application/json");
    EXPECT_TRUE(r.header("authorization").isEmpty());
    EXPECT_EQ(r.jsonKeys(), (QStringList{"code", "provider", "codeVerifier", "language", "timezone"}));
    EXPECT_EQ(r.json["code"], "c1");
    EXPECT_EQ(r.json["provider"], "google");
    EXPECT_EQ(r.json["language"], "en");
    // The heart of PKCE: the browser saw the challenge alone, and the verifier sent with the code
    // must hash to that same challenge.
    EXPECT_EQ(pkce::s256Challenge(QString::fromStdString(r.json["codeVerifier"].get<std::string>())), challenge);

    const SessionRecord saved = runSync(AuthStorage::read());
    EXPECT_EQ(saved.token, "access-1");
    EXPECT_EQ(saved.refreshToken, "refresh-1");
    EXPECT_EQ(saved.userId, "u1");
    EXPECT_EQ(saved.role, "user");
    EXPECT_TRUE(saved.expireDate.has_value());
    EXPECT_EQ(saved.provider, "google");
    EXPECT_EQ(saved.providerToken, "pt-1");
    EXPECT_EQ(savedAccounts(), QStringList{"u1"});

    // The login screen's wait sees the session on its next poll.
    env_.clock().advance(SocialLogin::kPollIntervalMs);
    ASSERT_TRUE(runUntil([&] { return found.size() == 1; }));

    // The desktop delivers the same redirect again: one exchange only.
    ScopedDebugCapture log;
    // The log capture is already in place here. Waiting for its line proves the second delivery
    // was handled before the exchanges are counted; otherwise a count of 1 could just mean it had
    // not arrived yet.
    ASSERT_EQ(secondLaunch(redirect), 0);
    ASSERT_TRUE(runUntil([&] { return log.contains("[AppLink] ignoring duplicate OAuth code"); }));
    EXPECT_EQ(exchanges().size(), 1);
    EXPECT_EQ(savedAccounts(), QStringList{"u1"});
}

// Both deliveries carry the same valid state, which can be consumed once. The loser must be
// dropped as a duplicate code, not reported as a failed state check, hence the test that the
// "please try again" notice is absent.
TEST_F(OAuthSignInTest, TheSameCodeDeliveredTwiceAtOnceIsExchangedOnce)
{
    const OAuthChallenge c = runSync(OAuthPkce::begin());
    const QUrl link(QStringLiteral("casoru://auth?code=c9&state=%1").arg(c.state));
    bool firstDone = false, secondDone = false;
    // The coroutines use this lambda's captures and the two flags by reference, so all of them
    // must outlive both runs; the wait below sees to that.
    auto run = [&](bool& done) -> QCoro::Task<> {
        co_await service().handleLink(link);
        done = true;
    };
    spawnGuarded(run(firstDone));
    spawnGuarded(run(secondDone));
    ASSERT_TRUE(runUntil([&] { return firstDone && secondDone; }));
    EXPECT_EQ(exchanges().size(), 1);
    EXPECT_EQ(savedAccounts(), QStringList{"u1"});
    EXPECT_NE(notice(), "Login failed — please try again.");
    EXPECT_EQ(nav_.routeNames(), QStringList{"/dashboard"});
}

TEST_F(OAuthSignInTest, RedirectsThatAreRefused)
{
    // Leaves a state pending, so the next link fails on a mismatch and not for want of a sign-in.
    runSync(OAuthPkce::begin());
    runSync(service().handleLink(QUrl("casoru://auth?code=c2&state=not-the-state&provider=google")));
    EXPECT_EQ(notice(), "Login failed — please try again.");

    // Tokens without a code get a message of their own, and none of them is stored.
    runSync(service().handleLink(QUrl("casoru://auth?token=x&refreshToken=y&userId=u1")));
    EXPECT_EQ(notice(), "Login failed — please sign in again from the app.");

    // Neither a code nor tokens: the plain notice.
    runSync(service().handleLink(QUrl("casoru://auth?state=abc")));
    EXPECT_EQ(notice(), "Login failed");

    // Gives a late exchange or navigation time to appear before the checks that there was none.
    settle();
    EXPECT_TRUE(exchanges().isEmpty());
    EXPECT_FALSE(storedToken().has_value());
    EXPECT_EQ(nav_.routeNames(), QStringList{"/login"});
}

TEST_F(OAuthSignInTest, TokensInARedirectAreNeverUsed)
{
    const OAuthChallenge c = runSync(OAuthPkce::begin());
    deliverInBackground(QStringLiteral("casoru://auth?code=c3&state=%1&token=evil&refreshToken=evil").arg(c.state));
    ASSERT_TRUE(runUntil([&] { return storedToken().has_value(); }));
    // The value comes from the backend's answer, not the "evil" one in the link, even though the
    // link's code and state are valid.
    EXPECT_EQ(storedToken(), "access-1");
    EXPECT_EQ(exchanges().size(), 1);
    // The sign-in runs on to the dashboard on this test's clock, before it goes.
    EXPECT_TRUE(runUntil([&] { return nav_.routeNames() == QStringList{"/dashboard"}; }));
}

TEST_F(OAuthSignInTest, AFailedExchangeStoresNothingAndItsCodeIsNotRetried)
{
    backend_.route("POST", "/Token/Exchange", FakeResponse::json(500, Json{{"success", false}}));
    OAuthChallenge c = runSync(OAuthPkce::begin());
    const QString link = QStringLiteral("casoru://auth?code=c4&state=%1").arg(c.state);
    runSync(service().handleLink(QUrl(link)));
    EXPECT_EQ(notice(), "Login failed — please try again.");
    EXPECT_FALSE(storedToken().has_value());
    // Clears the first failure's notice, so the visibility check below can speak for the second
    // delivery.
    MessageService::instance()->dismiss();

    // A new sign-in makes the state valid again, so the earlier use of c4 is the one thing left to
    // stop the link. It is dropped silently: still one exchange and no notice.
    c = runSync(OAuthPkce::begin());
    runSync(service().handleLink(QUrl(QStringLiteral("casoru://auth?code=c4&state=%1").arg(c.state))));
    EXPECT_EQ(exchanges().size(), 1);
    EXPECT_FALSE(MessageService::instance()->isVisible());

    // An answer without the session's fields is a failure too.
    backend_.route("POST", "/Token/Exchange", FakeResponse::envelope(Json{{"Token", "a"}, {"UserId", "u"}}));
    // Calls the exchange directly, past the state check, with a new code each time so that the
    // duplicate rule does not interfere. Here the refresh token is missing.
    EXPECT_FALSE(runSync(AppLinkService::exchangeOAuthCode("c5", std::nullopt, std::nullopt)));
    backend_.route("POST", "/Token/Exchange", FakeResponse::json(200, Json::array({1, 2})));
    // A JSON array where an object is expected must give false, not an exception.
    EXPECT_FALSE(runSync(AppLinkService::exchangeOAuthCode("c6", std::nullopt, std::nullopt)));
    backend_.route("POST", "/Token/Exchange",
                   FakeResponse::json(200, Json{{"token", 5}, {"refreshToken", "r"}, {"userId", "u"}}));
    // The token is present but is a number, which does not count as a token.
    EXPECT_FALSE(runSync(AppLinkService::exchangeOAuthCode("c7", std::nullopt, std::nullopt)));
    // A bare answer (no "data") is read as the session itself.
    backend_.route("POST", "/Token/Exchange",
                   FakeResponse::json(200, Json{{"token", "t"}, {"refreshToken", "r"}, {"userId", "u"}}));
    // Checked before the good answer, to show that none of the failures left a partial session
    // behind.
    EXPECT_FALSE(storedToken().has_value());
    EXPECT_TRUE(runSync(AppLinkService::exchangeOAuthCode("c8", std::nullopt, std::nullopt)));
    EXPECT_EQ(storedToken(), "t");
}

TEST_F(OAuthSignInTest, GithubGoesToItsAuthorisationPageAndExchangesWithoutVerifier)
{
    AppConfig config = appConfig();
    QStringList problems;
    // The spaces around the client id are deliberate: the query further down must carry
    // "gh-client" without them.
    const AppConfig fromFile = AppConfig::fromJson(
        R"({"githubClientId": " gh-client ", "githubAuthorizeUrl": "https://github.test"})", &problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join("; ").toStdString();
    // Copies just the two GitHub fields, so the rest of the installed configuration, with the fake
    // backend's address, stays as it was.
    config.githubClientId = fromFile.githubClientId;
    config.githubAuthorizeUrl = fromFile.githubAuthorizeUrl;
    installAppConfig(config);
    SocialLogin login;
    runSync(login.openSocialLogin("github"));
    ASSERT_EQ(opener_.opened.size(), 1);
    const QUrl opened = opener_.opened.at(0);
    EXPECT_EQ(opened.toString(QUrl::RemoveQuery), "https://github.test/login/oauth/authorize");
    const QUrlQuery query(opened);
    EXPECT_EQ(query.queryItemValue("client_id"), "gh-client");
    EXPECT_FALSE(query.hasQueryItem("code_challenge"));
    const QString state = query.queryItemValue("state");

    // The link claims provider=google, but its state is the pending GitHub one. The state decides:
    // the code goes to /Token/Github with "github" as its provider.
    deliverInBackground(QStringLiteral("casoru://auth?code=g1&state=%1&provider=google").arg(state));
    ASSERT_TRUE(runUntil([&] { return nav_.routeNames() == QStringList{"/dashboard"}; }));
    const auto requests = backend_.requestsTo("POST", "/Token/Github");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.at(0).query.queryItemValue("useCookies"), "false");
    // No codeVerifier, in keeping with the authorisation page having been given no challenge.
    EXPECT_EQ(requests.at(0).jsonKeys(), (QStringList{"code", "provider", "language", "timezone"}));
    EXPECT_EQ(requests.at(0).json["provider"], "github");
    EXPECT_TRUE(exchanges().isEmpty());
}

TEST_F(OAuthSignInTest, BrowserThatDoesNotOpenEndsTheWait)
{
    opener_.accept = false;
    SocialLogin login;
    runSync(login.openSocialLogin("microsoft"));
    // The opener records the attempt even when it refuses, so the address can be checked although
    // no browser opened.
    ASSERT_EQ(opener_.opened.size(), 1);
    EXPECT_EQ(opener_.opened.at(0).path(), "/Token/Microsoft");
    EXPECT_EQ(notice(), "Unable to open browser");
    // The wait must end here, or the login would stay busy and ignore further presses until its
    // polls ran out.
    EXPECT_FALSE(login.busy());
}

TEST_F(OAuthSignInTest, WaitGivesUpAfterNinetyPolls)
{
    SocialLogin login;
    QSignalSpy found(&login, &SocialLogin::sessionFound);
    runSync(login.openSocialLogin("google"));
    ASSERT_TRUE(login.busy());
    // A second press while busy opens nothing.
    runSync(login.openSocialLogin("google"));
    EXPECT_EQ(opener_.opened.size(), 1);
    // Stops one poll short of the limit to pin the boundary: still busy after kMaxPolls - 1 polls,
    // finished after the next.
    for (int i = 0; i < SocialLogin::kMaxPolls - 1; ++i)
        env_.clock().advance(SocialLogin::kPollIntervalMs);
    EXPECT_TRUE(login.busy());
    env_.clock().advance(SocialLogin::kPollIntervalMs);
    EXPECT_FALSE(login.busy());
    EXPECT_EQ(login.pollCount(), SocialLogin::kMaxPolls);
    // Giving up must not look like success: busy ends without the signal.
    EXPECT_TRUE(found.isEmpty());
}

TEST_F(OAuthSignInTest, AfterAddAccountTheWaitIsForTheNewAccountsSession)
{
    // "Add account" leaves the previous account's session stored.
    runSync(AuthStorage::save("old-access", "old-refresh", "u0"));
    SocialLogin login;
    QSignalSpy found(&login, &SocialLogin::sessionFound);
    runSync(login.openSocialLogin("google"));
    ASSERT_TRUE(login.busy());
    for (int i = 0; i < 3; ++i) {
        env_.clock().advance(SocialLogin::kPollIntervalMs);
        // Lets the poll's read of the stored session finish, so a wrong match would have shown up
        // before the next round.
        settle();
    }
    EXPECT_TRUE(found.isEmpty()) << "the previous account's session was taken for the new one";
    EXPECT_TRUE(login.busy());

    // Stands in for the completed sign-in by storing a session with other tokens and another user;
    // the next poll must now report it.
    runSync(AuthStorage::save("access-1", "refresh-1", "u1"));
    env_.clock().advance(SocialLogin::kPollIntervalMs);
    ASSERT_TRUE(runUntil([&] { return found.size() == 1; }));
}

}  // namespace
}  // namespace casoru
