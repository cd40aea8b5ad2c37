// The sign-in screen against the fake backend: what it sends, what it shows
// and where it goes.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include "app/features/auth/presentation/login_screen_state.h"
#include "app/platform/preferences_store.h"
#include "app/services/call_push_bridge.h"
#include "app/shared/services/social_login.h"
#include "tests/features/auth/auth_fixture.h"
#include "tests/support/recording_url_opener.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The state is the screen most tests drive. A test that needs the user to come back to a new
// sign-in screen creates a second one beside it.
class LoginScreen : public AuthFixture {
protected:
    LoginScreenState state;

    // Fills both fields through the setters and runs the sign-in to its end, so the caller can
    // check the outcome at once.
    void signInWith(const QString& identifier, const QString& password)
    {
        state.setIdentifier(identifier);
        state.setPassword(password);
        runSync(state.runPasswordLogin());
    }

    // A missing key reads as an empty string, so a test that must tell absent from empty asks
    // contains() instead.
    QString secureValue(const QString& key) { return secure().data().value(key); }

    // The backend accepts any sign-in for user "u1", answering after delayMs.
    void acceptSlowSignIn(int delayMs)
    {
        // The delay is captured by value because the handler runs after this helper has returned.
        backend->route("POST", "/token/create", [delayMs](const RecordedRequest&) {
            FakeResponse r = FakeResponse::envelope(Json{{"token", "access-1"},
                                                         {"refreshToken", "refresh-1"},
                                                         {"userId", "u1"},
                                                         {"expireDate", "2999-01-01T00:00:00Z"},
                                                         {"refreshTokenExpireDate", "2999-02-01T00:00:00Z"}});
            r.delayMs = delayMs;
            return r;
        });
    }
    // The desktop gives the window back its focus.
    static void returnToForeground()
    {
        // Emits Qt's own signal, so the state sees a return to the foreground though no window
        // changed.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        // Gives work queued by that signal a chance to run before the caller checks that nothing
        // happened.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    // What "Add account" leaves stored: the previous account's session.
    static void storePreviousAccountsSession()
    {
        // User "u0" and its tokens differ from what a new sign-in gets, so a test can tell which
        // session was used.
        runSync(AuthStorage::save(QStringLiteral("old-access"), QStringLiteral("old-refresh"), QStringLiteral("u0")));
    }
};

}  // namespace

TEST_F(LoginScreen, PasswordRoadSignsInSavesTheAccountAndOpensOnlyTheDashboard)
{
    acceptSignIn(QStringLiteral("anna@x.com"), QStringLiteral(" Secret pw "));
    // A page opened and closed again before the sign-in must not leave anything under the
    // dashboard.
    navigator.pushNamed(QStringLiteral("/signup"));
    navigator.pop();
    signInWith(QStringLiteral(" Anna@X.COM "), QStringLiteral(" Secret pw "));

    const QList<RecordedRequest> sent = backend->requestsTo("POST", "/token/create");
    ASSERT_EQ(sent.size(), 1);
    const RecordedRequest& r = sent.first();
    EXPECT_EQ(r.query.queryItemValue("useCookies"), "false");
    EXPECT_EQ(r.json["userName"], "anna@x.com");
    EXPECT_EQ(r.json["password"], " Secret pw ");
    const std::optional<QString> deviceId = prefs().getString(QString::fromLatin1(DeviceIdentity::deviceIdKey));
    ASSERT_TRUE(deviceId.has_value());
    // The id sent is the one kept in the preferences, so later requests can name the same device.
    EXPECT_EQ(QString::fromStdString(r.json["deviceId"].get<std::string>()), *deviceId);
    EXPECT_TRUE(r.json["deviceName"].get<std::string>().starts_with("CaSORU on Linux"));
    // The sign-in carries no token.
    EXPECT_TRUE(r.header("authorization").isEmpty());

    EXPECT_EQ(navigator.routeNames(), QStringList{"/dashboard"});
    EXPECT_FALSE(state.busy());
    // Waits for the account store's pending work, so that the reads below find the new account.
    runSync(AccountStore::settle());
    EXPECT_EQ(runSync(AccountStore::getActiveUserId()).value_or(QString()), "u1");
    const QList<SavedAccount> accounts = runSync(AccountStore::listAccounts());
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts.first().token, "access-1");
    EXPECT_EQ(runSync(AuthStorage::read()).token.value_or(QString()), "access-1");
    // Not asked to: nothing kept for the biometric sign-in.
    EXPECT_FALSE(runSync(SecureCredentials::hasSavedCredentials()));
    EXPECT_TRUE(notices.isEmpty()) << notices.join(" | ").toStdString();
}

TEST_F(LoginScreen, FailedSignInShowsOneNoticeByStatusAndKeepsTheFields)
{
    struct Case {
        int status;
        const char* message;
        QString notice;
    };
    // A 401 has a fixed text whatever the server says, and a 403 shows the server's message. The
    // 429 and the 503 have their own texts, and any status without one, like the 402, gets the
    // general text.
    const Case cases[] = {
        {401, "Request failed", "Incorrect email/username or password"},
        {401, "", "Incorrect email/username or password"},
        {403, "Account locked", "Account locked"},
        {429, "", "Too many attempts — please wait a minute and try again"},
        {503, "down", "Server is having trouble — please try again in a moment"},
        {402, "pay", "Couldn't sign in — please try again"},
    };
    for (const Case& c : cases) {
        backend->route("POST", "/token/create",
                       FakeResponse::json(c.status, Json{{"success", false}, {"message", c.message}}));
        // Cleared each round, so the list holds exactly one notice if the state gave one and not
        // two.
        notices.clear();
        signInWith(QStringLiteral("anna@x.com"), QStringLiteral("pw"));
        EXPECT_EQ(notices, QStringList{c.notice}) << c.status;
        EXPECT_FALSE(state.busy());
        // The fields stay filled in, so the user can correct a typing mistake and try again.
        EXPECT_EQ(state.identifier(), "anna@x.com");
        EXPECT_EQ(state.password(), "pw");
        EXPECT_EQ(navigator.routeNames(), QStringList{"/login"});
    }
}

TEST_F(LoginScreen, RefusedConnectionSaysNoInternet)
{
    // With the backend stopped there is no status to go by, so the failure takes the connection's
    // text.
    backend->stop();
    signInWith(QStringLiteral("anna@x.com"), QStringLiteral("pw"));
    ASSERT_FALSE(notices.isEmpty());
    // The REST client's own transport notice may come first; the sign-in's is last.
    EXPECT_EQ(notices.last(), "No internet connection — please try again");
    EXPECT_FALSE(state.busy());
    EXPECT_EQ(navigator.routeNames(), QStringList{"/login"});
}

TEST_F(LoginScreen, InvalidInputShowsFieldErrorsAndSendsNothing)
{
    // Only the address is wrong, so the password field stays without an error.
    signInWith(QStringLiteral("a@b"), QStringLiteral("pw"));
    EXPECT_EQ(state.identifierError(), "Enter a valid email address");
    EXPECT_EQ(state.passwordError(), "");

    signInWith(QStringLiteral("anna@x.com"), QString());
    EXPECT_EQ(state.identifierError(), "");
    EXPECT_EQ(state.passwordError(), "Enter your password");

    // An empty identifier has a text of its own, different from that of a malformed address.
    signInWith(QString(), QString());
    EXPECT_EQ(state.identifierError(), "Enter your email or username");
    EXPECT_EQ(state.passwordError(), "Enter your password");
    EXPECT_TRUE(backend->requests().isEmpty());
    EXPECT_TRUE(notices.isEmpty());

    // Typing clears a shown error.
    state.setIdentifier(QStringLiteral("anna"));
    // Each setter clears the error of its own field; the password's stays until that field is
    // edited as well.
    EXPECT_EQ(state.identifierError(), "");
    EXPECT_EQ(state.passwordError(), "Enter your password");
    state.setPassword(QStringLiteral("x"));
    EXPECT_EQ(state.passwordError(), "");
}

TEST_F(LoginScreen, UserNameKeepsItsCase)
{
    acceptSignIn(QStringLiteral("AnnaX"), QStringLiteral("pw"));
    // Without an "@" the name is trimmed but not lower-cased, as an address would be.
    signInWith(QStringLiteral("  AnnaX "), QStringLiteral("pw"));
    ASSERT_EQ(backend->requestsTo("POST", "/token/create").size(), 1);
    EXPECT_EQ(backend->requestsTo("POST", "/token/create").first().json["userName"], "AnnaX");
    EXPECT_EQ(navigator.routeNames(), QStringList{"/dashboard"});
}

TEST_F(LoginScreen, TickedBoxKeepsCredentialsForTheBiometricRoad)
{
    acceptSignIn(QStringLiteral("anna@x.com"), QStringLiteral("pw 1"));
    // Finds out what the device offers; the sign-in below saves the password only where biometrics
    // are available and the box is ticked.
    runSync(state.initBiometric());
    ASSERT_TRUE(state.biometricsAvailable());
    // A fingerprint reader is not enough: the button also needs saved credentials.
    EXPECT_FALSE(state.showBiometricButton());
    EXPECT_EQ(state.biometricButtonText(), "Sign in with fingerprint");
    state.setRememberMe(true);
    signInWith(QStringLiteral("Anna@x.com"), QStringLiteral("pw 1"));
    EXPECT_EQ(navigator.routeNames(), QStringList{"/dashboard"});
    // Both entries are kept under the user id from the sign-in's answer, and the name is stored in
    // its lower-case form.
    EXPECT_EQ(secureValue("sc_user:u1"), "anna@x.com");
    EXPECT_EQ(secureValue("sc_pass:u1"), "pw 1");

    // A new sign-in screen: the user name is offered, the password is not.
    navigator.pushNamedAndRemoveAll(QStringLiteral("/login"));
    LoginScreenState next;
    runSync(next.initBiometric());
    EXPECT_TRUE(next.showBiometricButton());
    EXPECT_TRUE(next.rememberMe());
    EXPECT_EQ(next.identifier(), "anna@x.com");
    EXPECT_EQ(next.password(), "");

    // Drops the traces of the first sign-in, so the counts below belong to the biometric one.
    backend->clearRequests();
    localAuth->prompts.clear();
    runSync(next.runBiometricLogin());
    ASSERT_EQ(localAuth->prompts.size(), 1);
    EXPECT_TRUE(localAuth->prompts.first().second) << "biometrics only";
    const QList<RecordedRequest> sent = backend->requestsTo("POST", "/token/create");
    ASSERT_EQ(sent.size(), 1);
    // The password field was empty, so this one came from the secure store.
    EXPECT_EQ(sent.first().json["password"], "pw 1");
    EXPECT_EQ(navigator.routeNames(), QStringList{"/dashboard"});
    EXPECT_FALSE(next.busy());
}

TEST_F(LoginScreen, UntickingTheBoxForgetsTheSavedPassword)
{
    acceptSignIn(QStringLiteral("anna@x.com"), QStringLiteral("pw"));
    // The saved password differs from the one typed below, so a kept or an overwritten entry would
    // both show.
    runSync(SecureCredentials::saveForUser(QStringLiteral("u1"), QStringLiteral("anna@x.com"), QStringLiteral("old")));
    // Names "u1" as the stored user with both tokens empty, so there is no session to enter with.
    runSync(AuthStorage::save(QString(), QString(), QStringLiteral("u1")));
    runSync(state.initBiometric());
    // Saved credentials tick the box by themselves; the user has to untick it.
    ASSERT_TRUE(state.rememberMe());
    state.setRememberMe(false);
    signInWith(QStringLiteral("anna@x.com"), QStringLiteral("pw"));
    EXPECT_EQ(navigator.routeNames(), QStringList{"/dashboard"});
    // The entry itself must be gone, not just emptied.
    EXPECT_FALSE(secure().data().contains("sc_pass:u1"));
}

TEST_F(LoginScreen, WithoutLocalAuthenticationNothingIsSavedOrFilledIn)
{
    // A device with no local authentication at all: no support, no biometrics and nothing
    // enrolled.
    localAuth->supported = false;
    localAuth->biometrics = false;
    localAuth->enrolled.clear();
    runSync(SecureCredentials::saveForUser(QStringLiteral("u1"), QStringLiteral("anna@x.com"), QStringLiteral("old")));
    runSync(AuthStorage::save(QString(), QString(), QStringLiteral("u1")));
    state.setPassword(QString());
    runSync(state.initBiometric());
    EXPECT_FALSE(state.biometricsAvailable());
    EXPECT_FALSE(state.showBiometricButton());
    // The credentials are found, yet the button stays hidden because nothing could confirm the
    // user.
    EXPECT_TRUE(state.hasSavedCredentials());
    EXPECT_EQ(state.identifier(), "anna@x.com");
    EXPECT_EQ(state.password(), "") << "a saved password is never put where it can be revealed";

    // Even a ticked box (it is hidden here) saves nothing.
    acceptSignIn(QStringLiteral("anna@x.com"), QStringLiteral("new pw"));
    state.setRememberMe(true);
    signInWith(QStringLiteral("anna@x.com"), QStringLiteral("new pw"));
    EXPECT_EQ(navigator.routeNames(), QStringList{"/dashboard"});
    // Still the old value: the sign-in neither replaced the entry with "new pw" nor removed it.
    EXPECT_EQ(secureValue("sc_pass:u1"), "old");
}

TEST_F(LoginScreen, TypedFieldIsNotOverwrittenBySavedValues)
{
    runSync(SecureCredentials::saveForUser(QStringLiteral("u1"), QStringLiteral("anna@x.com"), QStringLiteral("pw")));
    runSync(AuthStorage::save(QString(), QString(), QStringLiteral("u1")));
    state.setIdentifier(QStringLiteral("bob"));
    runSync(state.initBiometric());
    EXPECT_EQ(state.identifier(), "bob");
}

TEST_F(LoginScreen, RefusedBiometricPromptSendsNothing)
{
    runSync(SecureCredentials::saveForUser(QStringLiteral("u1"), QStringLiteral("anna@x.com"), QStringLiteral("pw")));
    // The prompt is refused, and it comes before the request, so the saved password never leaves
    // for the server.
    localAuth->accept = false;
    runSync(state.runBiometricLogin());
    EXPECT_EQ(notices, QStringList{"Authentication canceled"});
    EXPECT_TRUE(backend->requests().isEmpty());
    EXPECT_FALSE(state.busy());
    EXPECT_EQ(navigator.routeNames(), QStringList{"/login"});
}

TEST_F(LoginScreen, BiometricRoadPicksTheUserOfTheTypedName)
{
    // Answers by the name it was sent, so the two users get different ids and tokens.
    backend->route("POST", "/token/create", [](const RecordedRequest& r) {
        const std::string user = r.json.value("userName", "");
        return FakeResponse::envelope(
            Json{{"token", "t-" + user}, {"refreshToken", "r-" + user}, {"userId", user == "bob@x.com" ? "u2" : "u1"}});
    });
    runSync(SecureCredentials::saveForUser(QStringLiteral("u1"), QStringLiteral("anna@x.com"), QStringLiteral("pa")));
    runSync(SecureCredentials::saveForUser(QStringLiteral("u2"), QStringLiteral("bob@x.com"), QStringLiteral("pb")));
    // Both users are also known accounts, so there are two candidates to choose between.
    runSync(AccountStore::addOrUpdateAccount(SavedAccount{.userId = "u1", .refreshToken = "r"}));
    runSync(AccountStore::addOrUpdateAccount(SavedAccount{.userId = "u2", .refreshToken = "r"}));
    state.setIdentifier(QStringLiteral("  BOB@x.com "));
    runSync(state.runBiometricLogin());
    const QList<RecordedRequest> sent = backend->requestsTo("POST", "/token/create");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().json["userName"], "bob@x.com");
    EXPECT_EQ(sent.first().json["password"], "pb");
}

TEST_F(LoginScreen, SignUpAndForgotPasswordOpenOnTop)
{
    state.openSignup();
    // The sign-in page stays underneath, so going back returns to it.
    EXPECT_EQ(navigator.routeNames(), (QStringList{"/login", "/signup"}));
    navigator.pop();
    state.openForgotPassword();
    EXPECT_EQ(navigator.routeNames(), (QStringList{"/login", "/forgot-password"}));
}

TEST_F(LoginScreen, ForegroundCheckEntersTheDashboardOnlyWithAStoredToken)
{
    // Nothing is stored yet, so the check leaves the page and the busy flag alone.
    runSync(state.checkAuthenticationStatus());
    EXPECT_EQ(navigator.routeNames(), QStringList{"/login"});
    EXPECT_FALSE(state.busy());

    // A browser sign-in stored a session meanwhile.
    runSync(AuthStorage::save(QStringLiteral("tok"), QStringLiteral("ref"), QStringLiteral("u1")));
    runSync(state.checkAuthenticationStatus());
    EXPECT_EQ(navigator.routeNames(), QStringList{"/dashboard"});
    // The account store is brought in line with the stored session as well, and this waits for it.
    runSync(AccountStore::settle());
    EXPECT_EQ(runSync(AccountStore::getActiveUserId()).value_or(QString()), "u1");
}

TEST_F(LoginScreen, StoredCallInviteOpensTheCallConsoleOverTheDashboard)
{
    acceptSignIn(QStringLiteral("anna@x.com"), QStringLiteral("pw"));
    // A call that came in before the sign-in is kept in the preferences as pending.
    runSync(CallPushBridge::handleBackgroundMessage(
        {{"callId", "c1"}, {"callerId", "u9"}, {"callerName", "Bob"}, {"callType", "audio"}}));
    ASSERT_TRUE(prefs().contains(QStringLiteral("casoru:call:pending")));
    signInWith(QStringLiteral("anna@x.com"), QStringLiteral("pw"));
    // Waited for, since the console may open after the sign-in itself has returned.
    ASSERT_TRUE(eventually([&] { return navigator.depth() == 2; }));
    EXPECT_EQ(navigator.routeNames(), (QStringList{"/dashboard", "/dashboard/messages"}));
    // The invite is used up, so it can't open the console a second time.
    EXPECT_FALSE(prefs().contains(QStringLiteral("casoru:call:pending")));
}

TEST_F(LoginScreen, ReturningToTheForegroundLeavesAPasswordSignInAlone)
{
    // The stored session is what the foreground check would enter the dashboard with if it did not
    // notice the running sign-in.
    storePreviousAccountsSession();
    // Leaves 1500 ms in which the focus can come back before the answer does.
    acceptSlowSignIn(1500);
    state.setIdentifier(QStringLiteral("anna@x.com"));
    state.setPassword(QStringLiteral("pw"));
    // Returns at once, unlike the runPasswordLogin() behind signInWith(), so the test can act
    // while the sign-in runs.
    state.login();
    // The return must fall between the request and its answer, so the request is waited for first.
    ASSERT_TRUE(eventually([&] { return backend->requestsTo("POST", "/token/create").size() == 1; }));
    ASSERT_TRUE(state.busy());
    // Alt-tab, or a keyring prompt that took the focus and gave it back.
    returnToForeground();
    EXPECT_TRUE(state.busy()) << "a second sign-in could start";
    EXPECT_EQ(navigator.routeNames(), QStringList{"/login"}) << "entered with the stored session";
    // A second press during the wait is ignored, as the single request below shows.
    state.login();
    ASSERT_TRUE(eventually([&] { return !state.busy(); }));
    EXPECT_EQ(backend->requestsTo("POST", "/token/create").size(), 1);
    EXPECT_EQ(navigator.routeNames(), QStringList{"/dashboard"});
    // The new token has taken the place of "old-access".
    EXPECT_EQ(runSync(AuthStorage::read()).token.value_or(QString()), "access-1");
}

TEST_F(LoginScreen, ReturningFromTheBrowserWaitsForTheNewAccountsSession)
{
    // Records the pages the sign-in asks to open, so the test can count them.
    RecordingUrlOpener browser;
    // A stored token alone does not prove that the browser sign-in worked: here it is still that
    // of "u0".
    storePreviousAccountsSession();
    state.loginWithProvider(QStringLiteral("google"));
    ASSERT_TRUE(eventually([&] { return browser.opened.size() == 1; }));
    // The state stays busy while the user is away in the browser.
    ASSERT_TRUE(state.busy());

    // Back without signing in: the wait ends; the stored session is not taken.
    returnToForeground();
    ASSERT_TRUE(eventually([&] { return !state.busy(); }));
    EXPECT_EQ(navigator.routeNames(), QStringList{"/login"});

    // Back after the browser stored the new account's session.
    state.loginWithProvider(QStringLiteral("google"));
    ASSERT_TRUE(eventually([&] { return browser.opened.size() == 2 && state.busy(); }));
    // Stands for the end of the browser sign-in. The session now differs from the one stored when
    // the wait began, so the return may enter with it.
    runSync(AuthStorage::save(QStringLiteral("access-2"), QStringLiteral("refresh-2"), QStringLiteral("u2")));
    returnToForeground();
    ASSERT_TRUE(eventually([&] { return navigator.routeNames() == QStringList{"/dashboard"}; }));
    runSync(AccountStore::settle());
    EXPECT_EQ(runSync(AccountStore::getActiveUserId()).value_or(QString()), "u2");
}

TEST_F(LoginScreen, SecretsInThePrivateFileAreToldOnceAndNoPasswordIsSaved)
{
    QTemporaryDir dir;
    // Swaps in a store that writes to a plain file and keeps the fixture's store for the end of
    // the test.
    auto previous = SecureStore::setInstance(std::make_unique<FileSecureStore>(dir.filePath("secrets.json")));
    acceptSignIn(QStringLiteral("anna@x.com"), QStringLiteral("pw"));
    runSync(state.initBiometric());
    // Biometrics are there, so it is the file store that rules out remembering the password.
    ASSERT_TRUE(state.biometricsAvailable());
    EXPECT_FALSE(state.canRememberPassword());
    EXPECT_EQ(notices, QStringList{QString::fromUtf8(SecureCredentials::kSecretsInFileNotice)});

    // Even a ticked box saves no password into the file.
    state.setRememberMe(true);
    signInWith(QStringLiteral("anna@x.com"), QStringLiteral("pw"));
    EXPECT_EQ(navigator.routeNames(), QStringList{"/dashboard"});
    // Reads the installed store, the file one, where the tests above look into the fixture's.
    EXPECT_EQ(runSync(SecureStore::instance().read(QStringLiteral("sc_pass:u1"))), std::nullopt);

    // Another sign-in screen says nothing more.
    LoginScreenState next;
    runSync(next.initBiometric());
    EXPECT_FALSE(next.canRememberPassword());
    EXPECT_EQ(notices.size(), 1) << notices.join(" | ").toStdString();
    // Puts the fixture's store back while the temporary directory still exists.
    SecureStore::setInstance(std::move(previous));
}

// The counterpart of the file store: with the fixture's own store the box may be offered, and
// there is no notice to give.
TEST_F(LoginScreen, WithAKeyringThePasswordCanBeRememberedAndNothingIsSaid)
{
    runSync(state.initBiometric());
    EXPECT_TRUE(state.canRememberPassword());
    EXPECT_TRUE(notices.isEmpty()) << notices.join(" | ").toStdString();
}
