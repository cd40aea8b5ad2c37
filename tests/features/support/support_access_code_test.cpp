// The support access code screen: the answers it reads (the first pending
// code, a numeric code, odd expiries, answers of another shape), the
// countdown from the moment the answer came, copying only while time
// remains, and a refresh that fails offline showing no stale code; then
// the screen in the real root window by its route, and on a real X server
// reached from home by mouse, where another program sees the code on the
// clipboard, never in the selection, and sees it leave a minute later.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include "app/core/service_registry.h"
#include "app/features/support/presentation/support_access_code_screen_state.h"
#include "app/platform/secret_clipboard.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"
#include "tests/support/x11_test_client.h"
#include "tests/support/xvfb_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Drives the screen state without a window: the inherited backend plays the server, the inherited
// clock moves the countdown, and shown collects the notices the code raises.
class SupportCode : public AccountFixture {
protected:
    // Wraps the given value under "codes" and sets it as the reply to the pending-code request.
    // Tests call it again to swap the reply, so it must run before the loadNow() that should see
    // it.
    void answer(const Json& codes)
    {
        backend->route("GET", "/support/access/my-pending-code", FakeResponse::envelope(Json{{"codes", codes}}));
    }
    // Both arguments are Json rather than text and number, so a case can send a code as an
    // integer, or an expiry as a string, a fraction or null.
    static Json pending(const Json& code, const Json& expires)
    {
        return Json{
            {"code", code}, {"requestedBy", "CaSORU Support"}, {"reason", "Sync check"}, {"expiresInSeconds", expires}};
    }
};

TEST_F(SupportCode, TheFirstPendingCodeShowsInGroupsWithItsExpiry)
{
    struct Case {
        Json code;
        Json expires;
        const char* shown;
        const char* expiry;
    };
    // Only six digits are split, three and three; five or seven stay whole. Fractions of a second
    // are dropped, so 90.7 gives 90 seconds and reads 1:30, and the string "65" counts as 65
    // seconds, 1:05. Zero, a negative number and null all count as expired, yet the code itself
    // still shows.
    for (const Case& c :
         {Case{"123456", 90.7, "123 456", "Expires in 1:30"}, Case{"12345", 600, "12345", "Expires in 10:00"},
          Case{"1234567", 5, "1234567", "Expires in 0:05"}, Case{123456, "65", "123 456", "Expires in 1:05"},
          Case{"482913", 0, "482 913", "Expired — pull down to refresh"},
          Case{"482913", -30, "482 913", "Expired — pull down to refresh"},
          Case{"482913", nullptr, "482 913", "Expired — pull down to refresh"}}) {
        // The second entry has a different code and a long expiry, so a state that picked the last
        // one or the longest-lived one would show 999 999 and fail.
        answer(Json::array({pending(c.code, c.expires), pending("999999", 600)}));
        // A new state for each case, so nothing loaded for one row can satisfy the next.
        SupportAccessCodeScreenState s;
        runSync(s.loadNow());
        ASSERT_TRUE(s.hasCode()) << c.code.dump();
        EXPECT_EQ(s.groupedCode(), c.shown) << c.code.dump();
        EXPECT_EQ(s.expiryText(), c.expiry) << c.expires.dump();
        // Ties the copy button to the countdown in both directions: true for the rows with time
        // left, false for the three expired ones.
        EXPECT_EQ(s.canCopy(), s.remainingSeconds() > 0);
        EXPECT_EQ(s.requestedBy(), "CaSORU Support");
        EXPECT_EQ(s.reason(), "Sync check");
    }
}

TEST_F(SupportCode, NoPendingCodeAndAnswersOfAnotherShape)
{
    // A missing list, an empty list, a null list and a first entry with an empty code all mean
    // that nobody is asking for access. That is an ordinary answer, so the state must report
    // neither a code nor a failure.
    for (const Json& data : {Json::object(), Json{{"codes", Json::array()}}, Json{{"codes", nullptr}},
                             Json{{"codes", {Json{{"code", ""}}}}}}) {
        backend->route("GET", "/support/access/my-pending-code", FakeResponse::envelope(data));
        SupportAccessCodeScreenState s;
        runSync(s.loadNow());
        EXPECT_FALSE(s.hasCode()) << data.dump();
        EXPECT_FALSE(s.failed()) << data.dump();
    }
    // Here something was sent that can't be read as a code: a string in place of the list, a bare
    // string as entry, a fractional number, an object, a boolean. These must count as failures,
    // unlike the integer 123456, which is accepted as a code.
    for (const Json& data :
         {Json{{"codes", "482913"}}, Json{{"codes", {"482913"}}}, Json{{"codes", {Json{{"code", 4829.13}}}}},
          Json{{"codes", {Json{{"code", {{"a", 1}}}}}}}, Json{{"codes", {Json{{"code", true}}}}}}) {
        backend->route("GET", "/support/access/my-pending-code", FakeResponse::envelope(data));
        SupportAccessCodeScreenState s;
        runSync(s.loadNow());
        EXPECT_FALSE(s.hasCode()) << data.dump();
        EXPECT_TRUE(s.failed()) << data.dump();
        EXPECT_EQ(s.groupedCode(), "");
    }
    backend->route("GET", "/support/access/my-pending-code",
                   FakeResponse::json(500, Json{{"success", false}, {"message", "boom"}}));
    SupportAccessCodeScreenState s;
    runSync(s.loadNow());
    // The error text joins the HTTP status with the message from the reply body.
    EXPECT_EQ(s.error().toStdString(), "ApiException(500): boom");
    // Empty texts hide their lines.
    answer(Json::array({Json{{"code", "123456"}, {"requestedBy", ""}, {"expiresInSeconds", 60}}}));
    // The same state that just failed loads again. An empty requestedBy and a reason left out of
    // the reply must both come back as empty text.
    runSync(s.loadNow());
    EXPECT_EQ(s.requestedBy(), "");
    EXPECT_EQ(s.reason(), "");
}

TEST_F(SupportCode, TheCountdownRunsFromWhenTheAnswerCame)
{
    answer(Json::array({pending("123456", 2.5)}));
    SupportAccessCodeScreenState s;
    runSync(s.loadNow());
    // The half second never shows: 2.5 reads 0:02 at once, 0:01 after 1000 ms, and is expired
    // after 2000 ms, not only at 2500.
    EXPECT_EQ(s.expiryText(), "Expires in 0:02");
    clock.advance(1000);
    EXPECT_EQ(s.expiryText(), "Expires in 0:01");
    ASSERT_TRUE(s.canCopy());
    s.copyCode();
    // The clipboard gets the bare digits, without the space that groupedCode() puts in for
    // reading.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "123456");
    EXPECT_EQ(shown, QStringList{"Code copied"});
    clock.advance(1000);
    EXPECT_EQ(s.expiryText(), "Expired — pull down to refresh");
    EXPECT_FALSE(s.canCopy());
    // Other text goes in first, so that a copy made after expiry would be seen to overwrite it.
    QGuiApplication::clipboard()->setText(QStringLiteral("mine"));
    // Called although canCopy() is false: copyCode() has to refuse by itself, and silently, so the
    // count of notices stays at one.
    s.copyCode();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "mine");
    EXPECT_EQ(shown.size(), 1);
}

TEST_F(SupportCode, OfflineARefreshShowsNoStaleCode)
{
    answer(Json::array({pending("123456", 600)}));
    SupportAccessCodeScreenState s;
    runSync(s.loadNow());
    ASSERT_TRUE(s.hasCode());
    // The loaded code still has its 600 seconds here, so it disappears because the refresh failed
    // and not because it expired.
    backend->stop();
    runSync(s.loadNow());
    EXPECT_FALSE(s.hasCode());
    EXPECT_TRUE(s.failed());
    EXPECT_EQ(s.groupedCode(), "");
    EXPECT_FALSE(s.canCopy());
    ASSERT_TRUE(backend->resume());
    // Never asked of the offline cache, never kept there.
    runSync(s.loadNow());
    EXPECT_TRUE(s.hasCode());
}

TEST(SecretClipboardCopy, ClearsItsOwnTextAfterAMinuteOnly)
{
    // Advancing this clock triggers the timed clear, so the test doesn't wait a real minute.
    // Declared before the clipboard, it also outlives it.
    VirtualClock clock;
    SecretClipboard clipboard;
    QClipboard* system = QGuiApplication::clipboard();
    ASSERT_TRUE(clipboard.copy(QStringLiteral("hubtok-1")));
    EXPECT_EQ(system->text(QClipboard::Clipboard), "hubtok-1");
    // Not every platform has a mouse selection, so this is checked only where Qt reports one.
    if (system->supportsSelection()) {
        EXPECT_NE(system->text(QClipboard::Selection), "hubtok-1");
    }
    // Stops one millisecond short of the limit; the next single millisecond must clear the text.
    // Together the two steps pin the exact moment.
    clock.advance(SecretClipboard::kClearAfterMs - 1);
    EXPECT_EQ(system->text(), "hubtok-1");
    clock.advance(1);
    EXPECT_EQ(system->text(), "");

    ASSERT_TRUE(clipboard.copy(QStringLiteral("hubtok-2")));
    // Replaces the secret before its time is up. When the limit passes, the clear must notice that
    // the clipboard no longer holds its own text and leave it alone.
    system->setText(QStringLiteral("the user's own"));
    clock.advance(SecretClipboard::kClearAfterMs);
    EXPECT_EQ(system->text(), "the user's own");
    // A null string is refused, and the return value says so.
    EXPECT_FALSE(clipboard.copy(QString()));
}

class SupportCodeInTheWindow : public WindowTest {};

TEST_F(SupportCodeInTheWindow, TheRouteShowsTheCodeAndCopiesIt)
{
    // Set before the window opens, because the page is opened directly by its route and needs the
    // reply as it loads.
    backend->route("GET", "/support/access/my-pending-code",
                   FakeResponse::envelope(Json{{"codes",
                                                {Json{{"code", "482913"},
                                                      {"requestedBy", "CaSORU Support"},
                                                      {"reason", "Checking why your Kitchen Hub stopped syncing"},
                                                      {"expiresInSeconds", 600}}}}}));
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard/support-code")));
    QQuickItem* page = nullptr;
    // Looks the page up again on each poll, since neither the screen nor its code item need exist
    // yet. On success page is left pointing at the screen for the checks below.
    ASSERT_TRUE(window().waitFor(
        [&] {
            page = find(window().topScreen(), QStringLiteral("SupportAccessCodeScreen"));
            return page && find(page, "supportCode") && find(page, "supportCode")->isVisible();
        },
        4000));
    EXPECT_EQ(textOf(page, "supportCode"), "482 913");
    EXPECT_EQ(textOf(page, "supportCodeRequestedBy"), "Requested by: CaSORU Support");
    saveWindowShots(window(), "support_access_code_");
    QClipboard* system = QGuiApplication::clipboard();
    // Taken before the click, so the later check proves that copying changed nothing in the
    // selection, whatever it held. It stays empty where there is no selection.
    const QString selectionBefore = system->supportsSelection() ? system->text(QClipboard::Selection) : QString();
    click(find(page, "supportCodeCopy"));
    ASSERT_TRUE(window().waitFor([&] { return system->text() == QLatin1String("482913"); }, 3000));
    EXPECT_TRUE(notices.contains("Code copied"));
    if (system->supportsSelection()) {
        EXPECT_EQ(system->text(QClipboard::Selection), selectionBefore);
    }
}

// The children run the real root window on a private X server, beside a
// plain X client that stands for any other program on the desktop.
class SupportCodeOnX11_Child : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        backend->route("GET", "/support/access/my-pending-code",
                       FakeResponse::envelope(Json{{"codes",
                                                    {Json{{"code", "482913"},
                                                          {"requestedBy", "CaSORU Support"},
                                                          {"reason", "Sync check"},
                                                          {"expiresInSeconds", 600}}}}}));
    }
    // On X11 a paste is answered by the program that owns the selection, which here is this very
    // process. Events must therefore be processed while the other client waits, or its request
    // would get no answer. No owner gives nullopt.
    std::optional<QString> pasted(X11TestClient& other, const char* selection)
    {
        return other.readSelection(selection, [] { QCoreApplication::processEvents(); });
    }
};

TEST_F(SupportCodeOnX11_Child, FromHomeTheCodeReachesTheClipboardOnlyAndLeavesItAMinuteLater)
{
    CASORU_CHILD_ONLY();
    X11TestClient other(qEnvironmentVariable("DISPLAY"));
    ASSERT_TRUE(other.ok()) << other.error().toStdString();
    // What the user last selected elsewhere: it must stay theirs.
    const unsigned long primary = other.takeSelection("PRIMARY");
    // Zero is X11's value for no owner, so it would make the later comparisons of the PRIMARY
    // owner meaningless.
    ASSERT_NE(primary, 0u);
    ASSERT_TRUE(openSignedIn());
    AppWindow& w = window();
    // Starts at the real current time, so the app, already running by now, sees no jump when the
    // clock takes over.
    VirtualClock clock(QDateTime::currentDateTimeUtc());

    QQuickItem* menu = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] {
            menu = find(w.topScreen(), QStringLiteral("menuButton"));
            return menu && menu->isVisible();
        },
        30000));
    click(menu);
    QQuickItem* help = nullptr;
    ASSERT_TRUE(w.waitFor([&] {
        // Searched for in the whole scene, while the menu button was looked up inside the top
        // screen.
        help = findInScene(QStringLiteral("item:/dashboard/support"));
        return help && help->isVisible();
    }));
    // The condition is never true, so this always spends the full 400 ms with events running, and
    // its result is ignored on purpose.
    w.waitFor([] { return false; }, 400);  // the drawer slides in
    click(help);
    ASSERT_TRUE(w.waitFor([&] { return topIs("SupportScreen"); }, 4000));
    // The drawer's closing dim would take the next click.
    ASSERT_TRUE(w.waitFor([&] {
        QQuickItem* drawer = findInScene(QStringLiteral("drawerList"));
        return !drawer || !drawer->isVisible();
    }));
    ASSERT_TRUE(w.waitForPagesShown());
    click(find(w.topScreen(), QStringLiteral("supportCodeAction")));
    QQuickItem* page = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] {
            page = topIs("SupportAccessCodeScreen") ? w.topScreen() : nullptr;
            QQuickItem* code = page ? find(page, QStringLiteral("supportCode")) : nullptr;
            return code && code->isVisible();
        },
        4000));
    EXPECT_EQ(textOf(page, "supportCode"), "482 913");

    click(find(page, QStringLiteral("supportCodeCopy")));
    ASSERT_TRUE(w.waitFor([&] { return notices.contains("Code copied"); }, 3000));
    EXPECT_EQ(pasted(other, "CLIPBOARD"), QStringLiteral("482913"));
    EXPECT_EQ(other.selectionOwner("PRIMARY"), primary);

    // One second before the limit another program can still paste the code; the next 1000 ms reach
    // the limit exactly.
    clock.advance(SecretClipboard::kClearAfterMs - 1000);
    EXPECT_EQ(pasted(other, "CLIPBOARD"), QStringLiteral("482913"));
    clock.advance(1000);
    // Clearing must give up ownership of the clipboard, not merely hold an empty text. The change
    // goes through the X server, hence the wait.
    EXPECT_TRUE(w.waitFor([&] { return other.selectionOwner("CLIPBOARD") == 0; }, 3000));
    EXPECT_EQ(pasted(other, "CLIPBOARD"), std::nullopt);
    EXPECT_EQ(other.selectionOwner("PRIMARY"), primary);
}

TEST_F(SupportCodeOnX11_Child, WhatAnotherProgramCopiedMeanwhileStays)
{
    CASORU_CHILD_ONLY();
    X11TestClient other(qEnvironmentVariable("DISPLAY"));
    ASSERT_TRUE(other.ok()) << other.error().toStdString();
    VirtualClock clock;
    SecretClipboard clipboard;
    ASSERT_TRUE(clipboard.copy(QStringLiteral("hubtok-7f3a9c")));
    EXPECT_EQ(pasted(other, "CLIPBOARD"), QStringLiteral("hubtok-7f3a9c"));
    EXPECT_EQ(other.selectionOwner("PRIMARY"), 0u);

    // Unlike setText() in the earlier test, this takes the clipboard from outside the process, so
    // Qt learns of the loss only through an X event.
    const unsigned long mine = other.takeSelection("CLIPBOARD");
    ASSERT_NE(mine, 0u);
    QClipboard* system = QGuiApplication::clipboard();
    // The X server tells us the clipboard went to the other program.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !system->ownsClipboard(); }, 3000));
    clock.advance(SecretClipboard::kClearAfterMs);
    // Lets anything the elapsed limit set off take effect before the owner is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(other.selectionOwner("CLIPBOARD"), mine);
    EXPECT_EQ(other.selectionOwner("PRIMARY"), 0u);
}

// Runs each child test in a process of its own, because Qt picks its platform and display at
// application start and can't switch them later.
class SupportCodeOnX11 : public ::testing::Test {
protected:
    ChildResult runChild(const char* test)
    {
        // EXPECT instead of ASSERT, which can't be used in a function that returns a value.
        // HasFailure() then stops before a child is started without its server or bus; the empty
        // result doesn't matter, as the test has already failed.
        EXPECT_TRUE(xvfb.start()) << xvfb.error().toStdString();
        EXPECT_TRUE(bus.start()) << bus.error().toStdString();
        if (HasFailure())
            return {};
        // Begins with the private bus's environment, then points Qt at the private X server
        // through the xcb platform.
        QProcessEnvironment env = bus.environment();
        env.insert(QStringLiteral("DISPLAY"), xvfb.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The name is plain text that the compiler can't check, so renaming a child test means
        // changing its caller below as well.
        return runSelf(QStringLiteral("SupportCodeOnX11_Child.") + QString::fromLatin1(test), env);
    }
    XvfbServer xvfb;
    PrivateSessionBus bus;
};

TEST_F(SupportCodeOnX11, CopyingFromTheScreenUsesTheClipboardOnlyForAMinute)
{
    const ChildResult r = runChild("FromHomeTheCodeReachesTheClipboardOnlyAndLeavesItAMinuteLater");
    // The child's output goes into the message, since its own failed checks are reported there and
    // not in this process.
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
}

TEST_F(SupportCodeOnX11, AnotherProgramsCopyIsNeverCleared)
{
    const ChildResult r = runChild("WhatAnotherProgramCopiedMeanwhileStays");
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
}

}  // namespace
