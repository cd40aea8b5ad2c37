/*
 * Drives the app's start in a real AppWindow with splash steps swapped through
 * SplashState::setStepsForTesting, then checks the order of the recorded calls and the route the
 * navigator ends on. One fixture also replaces the session read, the grace and the session check,
 * so arguments choose the branch; the other leaves those real against the fake backend. Steps have
 * to be installed before the window is built, because the splash starts with it. The keyring test
 * runs this binary twice as a child process, once to store a session and once to start with the
 * keyring locked.
 */
#include <gtest/gtest.h>

#include <coroutine>

#include "app/core/debug_print.h"
#include "app/platform/secure_store.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/splash.h"
#include "tests/support/api_fixture.h"
#include "tests/support/app_window.h"
#include "tests/support/async_test.h"
#include "tests/support/child_process.h"
#include "tests/support/secret_service_fixture.h"

#include <QTemporaryDir>

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::Gate;

// The steps are recorded; the session store and the backend are real, so a
// session the steps call usable is also one the dashboard can use.
class Splash : public casoru::testing::ApiFixture {
protected:
    // The window goes first, because the steps that its splash runs hold this fixture and read
    // window and calls. Clearing the steps keeps a later test from calling lambdas whose fixture
    // is gone; the backend and stores go last.
    void TearDown() override
    {
        window.reset();
        SplashState::setStepsForTesting(std::nullopt);
        ApiFixture::TearDown();
    }

    // Steps that record their calls; the navigator replacement is the real one.
    SplashSteps recording(SessionRecord session, bool usable, bool storedCall = false)
    {
        SplashSteps s = SplashSteps::defaults();
        s.readSession = [this, session]() -> QCoro::Task<SessionRecord> {
            calls << "readSession";
            co_return session;
        };
        s.registerPush = [this](const QString& uid) { calls << "registerPush:" + uid; };
        s.openGrace = [this] { calls << "openGrace"; };
        s.endGrace = [this] { calls << "endGrace"; };
        s.hasUsableSession = [this, usable]() -> QCoro::Task<bool> {
            calls << "hasUsableSession";
            // With a gate set, the check stays suspended until the test opens it, and the value it
            // is opened with is the answer instead of usable.
            if (usableGate)
                co_return co_await *usableGate;
            co_return usable;
        };
        s.startLocalAiRunner = [this] { calls << "startLocalAiRunner"; };
        s.warmCallerNames = [this] { calls << "warmCallerNames"; };
        s.initCallManager = [this] { calls << "initCallManager"; };
        s.warmRealtime = [this] { calls << "warmRealtime"; };
        s.consumeStoredCallPayload = [this, storedCall]() -> QCoro::Task<bool> {
            calls << "consumeStoredCallPayload";
            co_return storedCall;
        };
        s.ensureCallConsoleVisible = [this]() -> QCoro::Task<> {
            calls << "ensureCallConsoleVisible";
            co_return;
        };
        // Adds the routes on the stack at this moment, so one entry proves both the call and its
        // place in the order: markAppReady:/login means the navigation to /login had already
        // happened.
        s.markAppReady = [this] { calls << "markAppReady:" + window->navigator()->routeNames().join(","); };
        return s;
    }

    // Waits just for the first step. Tests read the whole list right afterwards, which works
    // because the recorded steps finish without suspending unless a gate is set. A failed
    // ASSERT_TRUE leaves this helper, not the test that called it.
    void run(SplashSteps steps)
    {
        SplashState::setStepsForTesting(steps);
        window = std::make_unique<AppWindow>();
        ASSERT_TRUE(window->ok());
        ASSERT_TRUE(window->waitFor([&] { return calls.contains("readSession"); }));
        QCoreApplication::processEvents();
    }

    // Only what the replaced readSession returns; nothing is saved. Tests that reach the dashboard
    // also call signIn() with the same values, so the real store agrees.
    SessionRecord withToken(QString uid = "u1")
    {
        SessionRecord r;
        r.token = "t0k";
        r.refreshToken = "r3f";
        r.userId = uid;
        return r;
    }

    std::unique_ptr<AppWindow> window;
    QStringList calls;
    // Not owned; null lets the session check answer at once.
    Gate* usableGate = nullptr;
};

// The session check would answer true here, yet it is missing from the calls: without a token it
// is not reached. With no user id, registerPush is missing as well.
TEST_F(Splash, NoTokenGoesToLoginWithoutAGrace)
{
    // Has to exist before run(), since the navigation is logged during it.
    ScopedDebugCapture log;
    run(recording(SessionRecord{}, true));
    EXPECT_EQ(calls, (QStringList{"readSession", "markAppReady:/login"}));
    EXPECT_EQ(window->navigator()->routeNames(), QStringList{"/login"});
    EXPECT_TRUE(log.contains("[Nav] replace -> /login"));
}

// Push registration depends on the user id alone, while the grace and the check need a token.
TEST_F(Splash, UserIdWithoutTokenStillRegistersPush)
{
    SessionRecord r;
    r.userId = "u9";
    run(recording(r, true));
    EXPECT_EQ(calls, (QStringList{"readSession", "registerPush:u9", "markAppReady:/login"}));
}

TEST_F(Splash, UnusableSessionEndsTheGraceAndGoesToLogin)
{
    run(recording(withToken(), false));
    // The whole list is compared, so a service started for a refused session would show up as an
    // extra entry.
    EXPECT_EQ(calls,
              (QStringList{"readSession", "registerPush:u1", "openGrace", "hasUsableSession", "endGrace",
                           "markAppReady:/login"}));
    EXPECT_EQ(window->navigator()->routeNames(), QStringList{"/login"});
}

TEST_F(Splash, UsableSessionStartsItsServicesThenOpensTheDashboard)
{
    signIn("u1", "t0k", "r3f");
    run(recording(withToken(), true));
    // There is no endGrace on this path: the grace is left open when the session is usable.
    EXPECT_EQ(calls,
              (QStringList{"readSession", "registerPush:u1", "openGrace", "hasUsableSession", "startLocalAiRunner",
                           "warmCallerNames", "initCallManager", "warmRealtime", "consumeStoredCallPayload",
                           "markAppReady:/dashboard"}));
    EXPECT_EQ(window->navigator()->routeNames(), QStringList{"/dashboard"});
    EXPECT_EQ(window->navigator()->top()->screen(), "DashboardShell");
    // The first page of the start is there at once: no fade keeps the window
    // drawing while it comes up.
    EXPECT_EQ(window->navigator()->top()->fadeInMs(), 0);
    // And so is what it holds: the page tells its reveals to skip their entrance.
    EXPECT_TRUE(window->navigator()->top()->property("instant").toBool());
    // The route is on the stack before its item has been loaded, so the screen must exist before
    // its parents are read.
    ASSERT_TRUE(window->waitFor([&] { return window->topScreen() != nullptr; }));
    QQuickItem* page = window->topScreen()->parentItem()->parentItem();  // screen → loader → page
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->opacity(), 1.0);
    // A later visit of a tab still fades in.
    Route* later = window->navigator()->pushNamedAndRemoveAll("/dashboard");
    EXPECT_GT(later->fadeInMs(), 0);
    EXPECT_FALSE(later->property("instant").toBool());
}

TEST_F(Splash, StoredCallShowsTheCallConsoleAfterTheDashboard)
{
    signIn("u1", "t0k", "r3f");
    run(recording(withToken(), true, true));
    // Keeps the position given to mid() below from being negative.
    ASSERT_GE(calls.size(), 2);
    EXPECT_EQ(calls.mid(calls.size() - 2), (QStringList{"markAppReady:/dashboard", "ensureCallConsoleVisible"}));
}

// The check answers true after the splash has gone. Even so no service may start and /signup must
// stay, but the grace opened earlier still has to be ended.
TEST_F(Splash, SplashGoneWhileCheckingEndsTheGraceAndNavigatesNowhere)
{
    Gate gate;
    usableGate = &gate;
    run(recording(withToken(), true));
    EXPECT_EQ(calls.last(), "hasUsableSession");
    // Something else takes over the navigator; the splash page goes away.
    window->navigator()->pushNamedAndRemoveAll("/signup");
    ASSERT_TRUE(window->waitFor([&] { return window->topScreen() && window->topScreen()->objectName() != "Splash"; }));
    // Processing events outside a running event loop leaves objects passed to deleteLater() alive,
    // so their deletion is forced here. The splash must be gone before the gate opens, or the test
    // would exercise a live page.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // No events are processed before the next expectation, so it relies on the check resuming
    // inside this call.
    gate.open(true);
    EXPECT_EQ(calls.last(), "endGrace");
    EXPECT_FALSE(calls.contains("startLocalAiRunner"));
    EXPECT_EQ(window->navigator()->routeNames(), QStringList{"/signup"});
}

// The decision against the fake backend: the real session store, cold-start
// grace and session check; the services started afterwards are recorded.
class SplashAgainstBackend : public casoru::testing::ApiFixture {
protected:
    void TearDown() override
    {
        window.reset();
        SplashState::setStepsForTesting(std::nullopt);
        ApiFixture::TearDown();
    }
    // The real readSession, openGrace and hasUsableSession leave no entry in calls, which is why
    // the lists expected here are shorter than those of the Splash tests.
    void run()
    {
        SplashSteps s = SplashSteps::defaults();
        // The lambda keeps the pointer, not the text, so name must outlive the steps; the string
        // literals passed below do.
        const auto record = [this](const char* name) { return [this, name] { calls << name; }; };
        s.registerPush = [this](const QString& uid) { calls << "registerPush:" + uid; };
        s.startLocalAiRunner = record("startLocalAiRunner");
        s.warmCallerNames = record("warmCallerNames");
        s.initCallManager = record("initCallManager");
        s.warmRealtime = record("warmRealtime");
        s.consumeStoredCallPayload = [this]() -> QCoro::Task<bool> {
            calls << "consumeStoredCallPayload";
            co_return false;
        };
        // Copied before the member is replaced, so that the recorder calls the real step and not
        // itself. Without that call inColdStartGrace() would not turn false after a refused
        // session.
        const auto endGrace = s.endGrace;
        s.endGrace = [this, endGrace] {
            calls << "endGrace";
            endGrace();
        };
        s.markAppReady = [this] { calls << "markAppReady:" + window->navigator()->routeNames().join(","); };
        SplashState::setStepsForTesting(s);
        window = std::make_unique<AppWindow>();
        ASSERT_TRUE(window->ok());
        // Marking the app ready comes last in these scenarios, so its entry means the decision has
        // been made. Backend requests and the delayed keyring prompt have to fit into the 5000 ms.
        ASSERT_TRUE(window->waitFor([&] { return calls.filter("markAppReady").size() == 1; }, 5000))
            << calls.join(",").toStdString();
    }
    std::unique_ptr<AppWindow> window;
    QStringList calls;
};

TEST_F(SplashAgainstBackend, NoTokenGoesToLoginWithoutGraceOrRequests)
{
    run();
    EXPECT_EQ(calls, QStringList{"markAppReady:/login"});
    EXPECT_FALSE(ApiClient::inColdStartGrace());
    EXPECT_TRUE(backend->requests().isEmpty());
}

TEST_F(SplashAgainstBackend, RefusedRefreshEndsTheGraceAndGoesToLogin)
{
    // An expiry of -1000 ms puts the access token one second in the past, so the session is usable
    // only if the refresh succeeds.
    signIn("u1", "expired", "r1", -1000);
    backend->route("POST", "/token/refresh",
                   casoru::testing::FakeResponse::json(401, casoru::testing::Json{{"success", false}}));
    run();
    EXPECT_EQ(calls, (QStringList{"registerPush:u1", "endGrace", "markAppReady:/login"}));
    EXPECT_FALSE(ApiClient::inColdStartGrace());
    // Exactly one request: a 401 on the refresh is not tried again.
    EXPECT_EQ(backend->requestsTo("POST", "/token/refresh").size(), 1);
    EXPECT_EQ(window->navigator()->routeNames(), QStringList{"/login"});
    EXPECT_FALSE(session().token);  // the refused session is gone
}

TEST_F(SplashAgainstBackend, UsableSessionOpensTheDashboardAfterItsServices)
{
    signIn("u1", "expired", "r1", -1000);
    // The new token is good for 3600 * 1000 ms, one hour, and must replace the expired one in the
    // store, as checked below.
    backend->route("POST", "/token/refresh",
                   casoru::testing::FakeResponse::envelope(casoru::testing::Json{
                       {"token", "fresh"}, {"refreshToken", "r2"}, {"expireDate", isoIn(3600 * 1000).toStdString()}}));
    run();
    EXPECT_EQ(calls,
              (QStringList{"registerPush:u1", "startLocalAiRunner", "warmCallerNames", "initCallManager",
                           "warmRealtime", "consumeStoredCallPayload", "markAppReady:/dashboard"}));
    EXPECT_EQ(backend->requestsTo("POST", "/token/refresh").size(), 1);
    EXPECT_EQ(session().token, "fresh");
    EXPECT_TRUE(ApiClient::inColdStartGrace());  // it runs out by itself
    EXPECT_EQ(window->navigator()->routeNames(), QStringList{"/dashboard"});
}

// A start with the keyring locked, through the real Secret Service: the
// session stored in it is not taken for missing. The service's own unlock
// prompt opens (answered after a moment by the test's prompter), and the
// window goes on from the splash to the home, signed in.
TEST(KeyringSplash_Child, StoreSession)
{
    CASORU_CHILD_ONLY();
    SecureStore::setInstance(std::make_unique<SecretServiceStore>());
    // Both expiry dates lie far ahead, so the second child can use the token without a refresh and
    // needs no route for one.
    runSync(AuthStorage::save(QStringLiteral("access-1"), QStringLiteral("refresh-1"), QStringLiteral("u1"),
                              {.expireDateUtc = QStringLiteral("2999-01-01T00:00:00Z"),
                               .refreshExpireDateUtc = QStringLiteral("2999-02-01T00:00:00Z")}));
}

TEST_F(SplashAgainstBackend, KeyringSplash_ChildOpensTheHomeOnceTheKeyringIsUnlocked)
{
    CASORU_CHILD_ONLY();
    // SetUp() installed an in-memory store; the one holding the first child's session must take
    // its place before run() reads it.
    SecureStore::setInstance(std::make_unique<SecretServiceStore>());
    AuthStorage::simulateRestartForTest();
    int promptsSeen = 0;
    // Ends the connection when the test returns. It is declared after promptsSeen and so destroyed
    // before it, which keeps the lambda's reference valid.
    QObject watch;
    QObject::connect(&SecureStoreUnlockPrompt::current(), &SecureStoreUnlockPrompt::changed, &watch, [&] {
        // Changes that leave the prompt closed are not counted.
        if (SecureStoreUnlockPrompt::current().isOpen())
            ++promptsSeen;
    });
    run();
    EXPECT_EQ(promptsSeen, 1);
    EXPECT_FALSE(SecureStoreUnlockPrompt::current().isOpen());
    EXPECT_EQ(calls.last(), "markAppReady:/dashboard") << calls.join(",").toStdString();
    EXPECT_EQ(window->navigator()->routeNames(), QStringList{"/dashboard"});
}

TEST(SplashWithALockedKeyring, TheUnlockPromptOpensAndTheHomeOpensSignedIn)
{
    casoru::testing::PrivateSecretService keyring;
    ASSERT_TRUE(keyring.start()) << keyring.error().toStdString();
    // Both children get this one root through the environment, so it has to outlive them.
    QTemporaryDir root;
    QProcessEnvironment env = keyring.environment();
    env.insert("CASORU_TEST_APP_ROOT", root.path());
    auto r = casoru::testing::runSelf("KeyringSplash_Child.StoreSession", env);
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();

    // The session was stored while the keyring was open; after this restart it is still there but
    // locked.
    ASSERT_TRUE(keyring.restartLocked()) << keyring.error().toStdString();
    // Arranged before the child starts, because runSelf() hands back the child's exit code and the
    // prompt appears while it is still running. The answer comes after 800 ms.
    keyring.answerNextPrompt(casoru::testing::PrivateSecretService::password(), 800);
    r = casoru::testing::runSelf("SplashAgainstBackend.KeyringSplash_ChildOpensTheHomeOnceTheKeyringIsUnlocked", env);
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    // The child counted the prompt on its own side; this confirms that the prompter opened too.
    EXPECT_TRUE(keyring.prompterLines().contains("opened")) << keyring.prompterLines().join("|").toStdString();
}

}  // namespace
}  // namespace casoru
