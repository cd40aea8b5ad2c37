// The support access code screen: the answers it reads (the first pending
// code, a numeric code, odd expiries, answers of another shape), the
// countdown from the moment the answer came, copying only while time
// remains, and a refresh that fails offline showing no stale code; then
// the screen in the real root window by its route.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "app/core/service_registry.h"
#include "app/features/support/presentation/support_access_code_screen_state.h"
#include "app/platform/secret_clipboard.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class SupportCode : public AccountFixture {
protected:
    void answer(const Json& codes)
    {
        backend->route("GET", "/support/access/my-pending-code", FakeResponse::envelope(Json{{"codes", codes}}));
    }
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
    for (const Case& c :
         {Case{"123456", 90.7, "123 456", "Expires in 1:30"}, Case{"12345", 600, "12345", "Expires in 10:00"},
          Case{"1234567", 5, "1234567", "Expires in 0:05"}, Case{123456, "65", "123 456", "Expires in 1:05"},
          Case{"482913", 0, "482 913", "Expired — pull down to refresh"},
          Case{"482913", -30, "482 913", "Expired — pull down to refresh"},
          Case{"482913", nullptr, "482 913", "Expired — pull down to refresh"}}) {
        answer(Json::array({pending(c.code, c.expires), pending("999999", 600)}));
        SupportAccessCodeScreenState s;
        runSync(s.loadNow());
        ASSERT_TRUE(s.hasCode()) << c.code.dump();
        EXPECT_EQ(s.groupedCode(), c.shown) << c.code.dump();
        EXPECT_EQ(s.expiryText(), c.expiry) << c.expires.dump();
        EXPECT_EQ(s.canCopy(), s.remainingSeconds() > 0);
        EXPECT_EQ(s.requestedBy(), "CaSORU Support");
        EXPECT_EQ(s.reason(), "Sync check");
    }
}

TEST_F(SupportCode, NoPendingCodeAndAnswersOfAnotherShape)
{
    for (const Json& data : {Json::object(), Json{{"codes", Json::array()}}, Json{{"codes", nullptr}},
                             Json{{"codes", {Json{{"code", ""}}}}}}) {
        backend->route("GET", "/support/access/my-pending-code", FakeResponse::envelope(data));
        SupportAccessCodeScreenState s;
        runSync(s.loadNow());
        EXPECT_FALSE(s.hasCode()) << data.dump();
        EXPECT_FALSE(s.failed()) << data.dump();
    }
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
    EXPECT_EQ(s.error().toStdString(), "ApiException(500): boom");
    // Empty texts hide their lines.
    answer(Json::array({Json{{"code", "123456"}, {"requestedBy", ""}, {"expiresInSeconds", 60}}}));
    runSync(s.loadNow());
    EXPECT_EQ(s.requestedBy(), "");
    EXPECT_EQ(s.reason(), "");
}

TEST_F(SupportCode, TheCountdownRunsFromWhenTheAnswerCame)
{
    answer(Json::array({pending("123456", 2.5)}));
    SupportAccessCodeScreenState s;
    runSync(s.loadNow());
    EXPECT_EQ(s.expiryText(), "Expires in 0:02");
    clock.advance(1000);
    EXPECT_EQ(s.expiryText(), "Expires in 0:01");
    ASSERT_TRUE(s.canCopy());
    s.copyCode();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "123456");
    EXPECT_EQ(shown, QStringList{"Code copied"});
    clock.advance(1000);
    EXPECT_EQ(s.expiryText(), "Expired — pull down to refresh");
    EXPECT_FALSE(s.canCopy());
    QGuiApplication::clipboard()->setText(QStringLiteral("mine"));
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
    VirtualClock clock;
    SecretClipboard clipboard;
    QClipboard* system = QGuiApplication::clipboard();
    ASSERT_TRUE(clipboard.copy(QStringLiteral("hubtok-1")));
    EXPECT_EQ(system->text(QClipboard::Clipboard), "hubtok-1");
    if (system->supportsSelection()) {
        EXPECT_NE(system->text(QClipboard::Selection), "hubtok-1");
    }
    clock.advance(SecretClipboard::kClearAfterMs - 1);
    EXPECT_EQ(system->text(), "hubtok-1");
    clock.advance(1);
    EXPECT_EQ(system->text(), "");

    ASSERT_TRUE(clipboard.copy(QStringLiteral("hubtok-2")));
    system->setText(QStringLiteral("the user's own"));
    clock.advance(SecretClipboard::kClearAfterMs);
    EXPECT_EQ(system->text(), "the user's own");
    EXPECT_FALSE(clipboard.copy(QString()));
}

class SupportCodeInTheWindow : public WindowTest {};

TEST_F(SupportCodeInTheWindow, TheRouteShowsTheCodeAndCopiesIt)
{
    backend->route("GET", "/support/access/my-pending-code",
                   FakeResponse::envelope(Json{{"codes",
                                                {Json{{"code", "482913"},
                                                      {"requestedBy", "CaSORU Support"},
                                                      {"reason", "Checking why your Kitchen Hub stopped syncing"},
                                                      {"expiresInSeconds", 600}}}}}));
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard/support-code")));
    QQuickItem* page = nullptr;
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
    const QString selectionBefore = system->supportsSelection() ? system->text(QClipboard::Selection) : QString();
    click(find(page, "supportCodeCopy"));
    ASSERT_TRUE(window().waitFor([&] { return system->text() == QLatin1String("482913"); }, 3000));
    EXPECT_TRUE(notices.contains("Code copied"));
    if (system->supportsSelection()) {
        EXPECT_EQ(system->text(QClipboard::Selection), selectionBefore);
    }
}

}  // namespace
