/*
 * Feeds links to the one AppLinkService instance and checks what comes out: the route stack, the
 * notice text, the debug log or the calls made to the hooks. The fixture starts signed in with the
 * settings screen on a real navigator, so a refused link leaves that entry alone. Open and invite
 * links are queued until markAppReady, and route changes are finished by later frames, so the
 * virtual clock has to move before the stack is read. Links that need a confirmation suspend until
 * the prompt is answered; those tests spawn the handling and answer it from outside.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/core/debug_print.h"
#include "app/core/navigation/navigator.h"
#include "app/core/spawn.h"
#include "app/observability/message_service.h"
#include "app/platform/app_config.h"
#include "app/platform/deep_link_source.h"
#include "app/platform/preferences_store.h"
#include "app/platform/secure_store.h"
#include "app/route_table.h"
#include "app/shared/services/app_link_service.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/oauth_pkce.h"
#include "app/shared/widgets/link_confirm_prompt.h"
#include "tests/support/async_test.h"
#include "tests/support/link_test_env.h"
#include "tests/support/virtual_clock.h"

namespace casoru {
namespace {

using casoru::testing::runSync;

class AppLinkServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env_.start();
        // Names go through the application's own route table, so the stacks compared below hold
        // real routes.
        nav_.setResolver([](const QString& name, const QVariant& args) { return RouteTable::resolve(name, args); });
        // Registered as a raw pointer to a fixture member; TearDown has to clear it before nav_ is
        // destroyed.
        NavigatorState::setRoot(&nav_);
        nav_.pushNamed("/dashboard/settings");
        // Without a session every open or invite link would end at /login, as the signed-out test
        // shows.
        runSync(AuthStorage::save("t1", "r1", "u1"));
    }
    void TearDown() override
    {
        NavigatorState::setRoot(nullptr);
        env_.stop();
    }

    static AppLinkService& service() { return AppLinkService::instance(); }

    // Handles a link and lets the frame-delayed steps run.
    void deliver(const QString& link)
    {
        // Suits only links whose handling ends by itself. With a host attached, a call or shortcut
        // link waits for the prompt's answer, and runSync would wait along with it.
        runSync(service().handleLink(QUrl(link)));
        settle();
    }
    void settle()
    {
        // Five separate steps, 80 ms in all, leave room for work that one frame puts off to the
        // next. These 80 ms also count towards the three-second window for repeated links.
        for (int i = 0; i < 5; ++i)
            env_.clock().advance(16);
    }
    QStringList stack() const { return nav_.routeNames(); }
    // The text outlives the link that caused it, so a test expecting the same notice twice
    // dismisses it in between.
    QString notice() const { return MessageService::instance()->text(); }

    casoru::testing::LinkTestEnv env_;
    NavigatorState nav_;
};

// Checks which paths may open and how they land on the stack. A bare open and the cameras path
// replace the whole stack, while reports and a wallet currency are pushed on top of settings.
TEST_F(AppLinkServiceTest, OpenLinksFollowTheWhitelistAndThePattern)
{
    struct Case {
        const char* link;
        // The whole stack, bottom entry first. Only the settings route means that the link was
        // refused.
        QStringList expected;
    };
    const QString web = env_.webHost();
    // The encoded cameras path is decoded and loses its trailing slash. "usd" passes and "usdt"
    // does not, so the last segment is held to a pattern. "%252e%252e" is still "%2e%2e" after one
    // decoding and is refused in that form too.
    const std::vector<Case> cases = {
        {"casoru://open?path=%2Fdashboard%2Fcameras%2F", {"/dashboard/cameras"}},
        {"casoru://open", {"/dashboard"}},
        {"casoru://open?path=/dashboard/logout", {"/dashboard/settings"}},
        {"casoru://open?path=/dashboard/wallet/usd", {"/dashboard/settings", "/dashboard/wallet/usd"}},
        {"casoru://open?path=/dashboard/wallet/usdt", {"/dashboard/settings"}},
        {"casoru://open?path=/dashboard/camera/%252e%252e", {"/dashboard/settings"}},
        {"casoru://open?path=/dashboard/reports", {"/dashboard/settings", "/dashboard/reports"}},
    };
    for (const Case& c : cases) {
        nav_.pushNamedAndRemoveAll("/dashboard/settings");
        // Each row starts from a reset service; markAppReady comes after the reset so that the
        // link is acted on instead of queued.
        service().reset();
        service().markAppReady();
        deliver(QString::fromUtf8(c.link));
        EXPECT_EQ(stack(), c.expected) << c.link;
    }

    // Web links to the service's own site: the path names the screen.
    nav_.pushNamedAndRemoveAll("/dashboard/settings");
    service().markAppReady();
    // The query and the fragment do not become part of the route: only /dashboard/camera/cam-7 is
    // pushed.
    deliver("https://" + web + "/dashboard/camera/cam-7?x=1#y");
    EXPECT_EQ(stack(), (QStringList{"/dashboard/settings", "/dashboard/camera/cam-7"}));
    // None of these four links may change the stack: an encoded space in the camera id, an encoded
    // "..", a foreign host and plain http. The comparison after them covers all four.
    deliver("https://www." + web.toUpper() + "/dashboard/camera/a%20b");
    deliver("https://" + web + "/dashboard/camera/%2e%2e");
    deliver("https://elsewhere.example/dashboard/devices");
    deliver("http://" + web + "/dashboard/devices");
    EXPECT_EQ(stack(), (QStringList{"/dashboard/settings", "/dashboard/camera/cam-7"}));
    // The staging site counts as the service's own too. With no path it behaves like a bare open
    // link and replaces the stack with /dashboard.
    deliver("https://" + env_.stagingWebHost());
    EXPECT_EQ(stack(), QStringList{"/dashboard"});
}

// The window runs from the delivery that opened the screen, not from the last repeat. With 80 ms
// per deliver, the repeats arrive at 80 ms and 2960 ms and are dropped; the last arrives at 3240
// ms and opens. Had the repeat at 2960 ms restarted the window, only 280 ms would have passed.
TEST_F(AppLinkServiceTest, SameLinkWithinThreeSecondsOpensOnce)
{
    service().markAppReady();
    deliver("casoru://open?path=/dashboard/reports");
    deliver("casoru://open?path=/dashboard/reports");
    EXPECT_EQ(stack().count("/dashboard/reports"), 1);
    env_.clock().advance(2800);
    deliver("casoru://open?path=/dashboard/reports");
    EXPECT_EQ(stack().count("/dashboard/reports"), 1);
    env_.clock().advance(200);
    deliver("casoru://open?path=/dashboard/reports");
    // Opening again pushes a second entry, even though the same route is already on top.
    EXPECT_EQ(stack().count("/dashboard/reports"), 2);
}

TEST_F(AppLinkServiceTest, SignedOutEveryOpenLeadsToLogin)
{
    runSync(AuthStorage::clear());
    service().markAppReady();
    deliver("casoru://open?path=/dashboard/reports");
    EXPECT_EQ(stack(), QStringList{"/login"});
    // A different link, so the window for repeats cannot be what keeps the stack unchanged.
    deliver("casoru://invite/tok1");
    EXPECT_EQ(stack(), QStringList{"/login"});
}

// markAppReady is held back here, so links are stored instead of opened. There is room for one:
// the invite overwrites the reports path, which is never shown.
TEST_F(AppLinkServiceTest, LinksDuringTheSplashWaitAndOnlyTheLastOpens)
{
    ScopedDebugCapture log;
    deliver("casoru://open?path=/dashboard/reports");
    deliver("casoru://invite/abc");
    EXPECT_EQ(stack(), QStringList{"/dashboard/settings"});
    // The queue holds the resolved route, not the link text.
    EXPECT_EQ(service().queuedPath(), QStringLiteral("/dashboard/invite/abc"));
    EXPECT_TRUE(log.contains("[AppLink] open: app not ready — queued /dashboard/reports"));
    EXPECT_TRUE(log.contains("[AppLink] invite: app not ready — queued"));

    // Stands for the splash handing over to the first screen. The queued route must land on top of
    // it, so this comes before markAppReady.
    nav_.pushNamedAndRemoveAll("/dashboard");
    service().markAppReady();
    EXPECT_EQ(stack(), QStringList{"/dashboard"});  // after the next frame
    settle();
    EXPECT_EQ(stack(), (QStringList{"/dashboard", "/dashboard/invite/abc"}));
    EXPECT_FALSE(service().queuedPath().has_value());
}

TEST_F(AppLinkServiceTest, NavigatorNotThereYetRetriesOnTheNextFrame)
{
    service().markAppReady();
    NavigatorState::setRoot(nullptr);
    // deliver runs five frames with no navigator registered, so the service must still be trying
    // after all of them. The route is pushed, once, in the settle that follows the registration.
    deliver("casoru://open?path=/dashboard/reports");
    NavigatorState::setRoot(&nav_);
    settle();
    EXPECT_EQ(stack(), (QStringList{"/dashboard/settings", "/dashboard/reports"}));
}

// A token may come as a path segment or as the token parameter, and both forms are checked after
// decoding: ".." and "a/b" are refused. Dots and hyphens inside a token are fine, as T-1.x shows.
TEST_F(AppLinkServiceTest, UnsafeInviteTokensAreRefused)
{
    service().markAppReady();
    deliver("casoru://invite/%2e%2e");
    deliver("casoru://invite?token=a%2Fb");
    EXPECT_EQ(stack(), QStringList{"/dashboard/settings"});
    deliver("casoru://invite?token=T-1.x");
    EXPECT_EQ(stack(), (QStringList{"/dashboard/settings", "/dashboard/invite/T-1.x"}));
}

TEST_F(AppLinkServiceTest, LaunchLinkIsNotActedOnAgainAfterARestart)
{
    QTemporaryDir dir;
    // Plays the operating system's part: it hands over a launch link and delivers nothing later.
    struct Source : DeepLinkSource {
        std::optional<QUrl> link;
        std::optional<QUrl> initialLink() const override { return link; }
        void start() override {}
    };
    Source source;
    source.link = QUrl("casoru://open?path=/dashboard/reports");
    service().markAppReady();
    service().initialize(&source);
    settle();
    EXPECT_EQ(stack(), (QStringList{"/dashboard/settings", "/dashboard/reports"}));
    // The acted-on link is written to the preferences, which survive reset(). That record is what
    // the second start compares with.
    EXPECT_EQ(PreferencesStore::instance().getString(AppLinkService::kInitialLinkKey),
              QStringLiteral("casoru://open?path=/dashboard/reports"));

    // A new process, the same launch link: skipped.
    ScopedDebugCapture log;
    service().reset();
    // Five seconds are more than the window for repeats, so the skip below comes from the stored
    // record.
    env_.clock().advance(5000);
    service().markAppReady();
    service().initialize(&source);
    settle();
    EXPECT_EQ(stack().count("/dashboard/reports"), 1);
    EXPECT_TRUE(log.contains("[AppLink] initial link is a stale OEM replay — skipped"));

    // An authorisation redirect is handled every time, and never recorded.
    source.link = QUrl("casoru://auth?state=x");
    // The same redirect twice must give the notice twice; dismissing it first keeps the old text
    // from passing for a new one.
    for (int run = 0; run < 2; ++run) {
        service().reset();
        MessageService::instance()->dismiss();
        service().initialize(&source);
        settle();
        EXPECT_EQ(notice(), "Login failed");
    }
    // Still the earlier open link: the redirects did not overwrite the record.
    EXPECT_EQ(PreferencesStore::instance().getString(AppLinkService::kInitialLinkKey),
              QStringLiteral("casoru://open?path=/dashboard/reports"));
}

TEST_F(AppLinkServiceTest, CallLinkAsksFirstAndCancelStartsNothing)
{
    QObject host;
    // The prompt needs a host to appear. Without one the request counts as declined.
    LinkConfirmPrompt::instance()->attachHost(&host);
    QList<std::pair<QString, bool>> calls;
    service().hooks().startCall = [&](QString target, bool video) -> QCoro::Task<> {
        calls.append({target, video});
        co_return;
    };
    auto* prompt = LinkConfirmPrompt::instance();

    bool done = false;
    // The text is taken by value and the link lives in the coroutine frame, so both last while
    // handleLink is suspended. The captures live in the lambda object instead, so run must stay in
    // scope until the coroutine ends.
    auto run = [&](QString text) -> QCoro::Task<> {
        const QUrl link(text);
        co_await service().handleLink(link);
        done = true;
    };
    // Spawned, not run with runSync, because the answer it waits for is given further down in this
    // same test.
    spawnGuarded(run("casoru://call/u42?video=true"));
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return prompt->isVisible(); }));
    EXPECT_EQ(prompt->title(), "Start a video call?");
    EXPECT_EQ(prompt->text(),
              QString::fromUtf8("A link is asking CaSORU to call “u42”. Only continue if you requested this."));
    EXPECT_EQ(prompt->cancelLabel(), "Cancel");
    EXPECT_EQ(prompt->confirmLabel(), "Call");
    EXPECT_EQ(prompt->icon(), "videocam");
    prompt->answer(false);
    // A refusal still lets handleLink finish normally; only the hook is left out.
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return done; }));
    EXPECT_TRUE(calls.isEmpty());

    done = false;
    // The user id may also come as a parameter. With no video parameter the title, the icon and
    // the flag passed to the hook are those of a plain call.
    spawnGuarded(run("casoru://call?userId=u7"));
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return prompt->isVisible(); }));
    EXPECT_EQ(prompt->title(), "Start a call?");
    EXPECT_EQ(prompt->icon(), "phone");
    prompt->answer(true);
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return done; }));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.at(0), std::make_pair(QStringLiteral("u7"), false));

    // A failing start is told to the user.
    service().hooks().startCall = [](QString, bool) -> QCoro::Task<> {
        // The co_return after the throw makes this lambda a coroutine, so the exception is stored
        // in the task and surfaces where the task is awaited, not at the call.
        throw std::runtime_error("no media");
        co_return;
    };
    done = false;
    spawnGuarded(run("casoru://call/u8"));
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return prompt->isVisible(); }));
    prompt->answer(true);
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return done; }));
    EXPECT_EQ(notice(), "Could not start the call.");
    // host is a local object; the prompt singleton must let go of it before the test returns.
    LinkConfirmPrompt::instance()->attachHost(nullptr);
}

TEST_F(AppLinkServiceTest, CallLinkWithoutAWindowToAskOnStartsNothing)
{
    LinkConfirmPrompt::instance()->attachHost(nullptr);
    int calls = 0;
    service().hooks().startCall = [&](QString, bool) -> QCoro::Task<> {
        ++calls;
        co_return;
    };
    ScopedDebugCapture log;
    // deliver can be used here: with nobody to ask, the handling ends at once as a refusal.
    deliver("casoru://call/u42");
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(log.contains("[AppLink] call request declined by user"));
}

TEST_F(AppLinkServiceTest, ShortcutLinkRunsOnlyAfterTheUserConfirms)
{
    QObject host;
    auto* prompt = LinkConfirmPrompt::instance();
    prompt->attachHost(&host);
    QStringList ran;
    // The prompt shows this name instead of the id from the link. An empty string stands for an id
    // that is not known.
    service().hooks().shortcutName = [](QString id) { return id == "s1" ? QStringLiteral("Close garage") : QString(); };
    service().hooks().runShortcut = [&](QString id) -> QCoro::Task<> {
        ran << id;
        co_return;
    };
    bool done = false;
    auto run = [&](QString text) -> QCoro::Task<> {
        const QUrl link(text);
        co_await service().handleLink(link);
        done = true;
    };
    spawnGuarded(run("casoru://shortcut/run?id=s1"));
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return prompt->isVisible(); }));
    EXPECT_EQ(prompt->text(),
              QString::fromUtf8(
                  "A link is asking CaSORU to run the shortcut “Close garage”. Only continue if you requested this."));
    EXPECT_EQ(prompt->confirmLabel(), "Run");
    prompt->answer(false);
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return done; }));
    EXPECT_TRUE(ran.isEmpty());

    done = false;
    // A refusal does not block the link: the same one asks again, without the test moving the
    // clock in between.
    spawnGuarded(run("casoru://shortcut/run?id=s1"));
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return prompt->isVisible(); }));
    prompt->answer(true);
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return done; }));
    EXPECT_EQ(ran, QStringList{"s1"});
    prompt->attachHost(nullptr);

    // With no run part the link only opens the list of shortcuts, so no prompt is needed and the
    // host can already be gone.
    deliver("casoru://shortcut");
    EXPECT_EQ(stack().last(), "/dashboard/shortcuts");
}

TEST_F(AppLinkServiceTest, WalletLinkAnnouncesSuccessOnlyForASuccessStatus)
{
    struct Case {
        const char* link;
        const char* notice;
    };
    // The status is compared without regard to case. A missing or unknown status claims neither
    // success nor failure, and the reference is shown for a success but left out for a failure.
    const Case cases[] = {
        {"casoru://wallet?status=cancelled", "Top up was cancelled."},
        {"casoru://wallet?status=success&reference=R-9", "Top up successful — your wallet has been updated (ref R-9)."},
        {"casoru://wallet?status=SUCCESS", "Top up successful — your wallet has been updated."},
        {"casoru://wallet?status=failed&reference=R-9", "Top up failed — your wallet was not updated."},
        {"casoru://wallet", "Top up not confirmed — check your wallet balance."},
        {"casoru://wallet?status=pending", "Top up not confirmed — check your wallet balance."},
    };
    for (const Case& c : cases) {
        // Three entries to begin with: the wallet must replace settings and account but keep
        // /dashboard beneath it.
        nav_.pushNamedAndRemoveAll("/dashboard");
        nav_.pushNamed("/dashboard/settings");
        nav_.pushNamed("/dashboard/account");
        deliver(c.link);
        EXPECT_EQ(notice(), QString::fromUtf8(c.notice)) << c.link;
        EXPECT_EQ(stack(), (QStringList{"/dashboard", "/dashboard/wallet"})) << c.link;
    }
}

}  // namespace
}  // namespace casoru
