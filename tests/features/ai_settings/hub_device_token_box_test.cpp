// The Hub device token box against the fake backend: the first read, a
// token minted for an unnamed Hub and shown once, copying it (and the
// clipboard cleared a minute later unless the user copied something else),
// closing the panel, the revoke that names the Hub, the error panel's
// texts, and a token that reaches no store, notice or log.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "app/core/debug_print.h"
#include "app/features/ai_settings/presentation/hub_device_token_box_state.h"
#include "app/platform/preferences_store.h"
#include "app/platform/secret_clipboard.h"
#include "tests/features/settings/account_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Plays a small token server for the Hub "h1": its three routes share the tokens member, so a POST
// leaves the row that the next GET returns and a DELETE empties the list. Three tests drive the
// box's state object directly, running its calls to their end with runSync and comparing texts,
// requests and the notices collected in shown. The last test loads the box in QML and taps through
// minting, closing and revoking. Time for the clipboard runs on the fixture's clock, which the
// test moves by hand.
class HubTokenBox : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        // The list is read when the request arrives, so a test can change tokens at any point
        // without setting the route again.
        backend->route("GET", "/AiProvider/hosts/h1/device-token", [this](const RecordedRequest&) {
            return FakeResponse::envelope(Json{{"tokens", tokens}});
        });
        backend->route("POST", "/AiProvider/hosts/h1/device-token", [this](const RecordedRequest& r) {
            // The new row replaces the list instead of joining it. It does not carry the token
            // itself, which appears in the POST's reply alone, so a later read cannot bring it
            // back.
            tokens = Json::array({Json{{"sessionId", "s1"},
                                       {"deviceId", "h1"},
                                       {"deviceName", r.json.value("deviceName", "")},
                                       {"expiresAt", "2026-03-07T12:00:00Z"}}});
            return FakeResponse::envelope(Json{{"deviceToken", "hubtok-7f3a9c"}});
        });
        backend->route("DELETE", "/AiProvider/hosts/h1/device-token", [this](const RecordedRequest&) {
            tokens = Json::array();
            return FakeResponse::envelope(Json{{"revoked", true}});
        });
    }
    // Counts from the start of the test or the last clearRequests, including the reads that the
    // box starts by itself.
    int sent(const char* method) const
    {
        return static_cast<int>(
            backend->requestsTo(QString::fromLatin1(method), "/AiProvider/hosts/h1/device-token").size());
    }
    Json tokens = Json::array();
};

TEST_F(HubTokenBox, AMintedTokenIsShownOnceCopiedAndForgotten)
{
    // Declared before the box, so that lines printed while the box is being made are captured too.
    ScopedDebugCapture debug;
    HubDeviceTokenBoxState box;
    EXPECT_FALSE(box.hasHost());
    box.setHostId(QStringLiteral("h1"));  // an unnamed Hub
    // Setting the id starts the first read, and loading is true before control returns; until the
    // answer is in, an empty list must not be reported as "no tokens".
    EXPECT_TRUE(box.loading());
    EXPECT_FALSE(box.showEmpty());  // not while the first read runs
    ASSERT_TRUE(eventually([&] { return !box.loading(); }));
    EXPECT_TRUE(box.showEmpty());
    EXPECT_EQ(box.createLabel(), "Create device token");

    runSync(box.mintNow());
    const auto mints = backend->requestsTo("POST", "/AiProvider/hosts/h1/device-token");
    ASSERT_EQ(mints.size(), 1);
    // No host name was set, so the box sends its default name. The body is compared as exact text,
    // which also shows that nothing else is sent.
    EXPECT_EQ(mints[0].body, R"({"deviceName":"CaSORU Hub"})");
    EXPECT_EQ(box.mintedToken(), "hubtok-7f3a9c");
    // One read came from setHostId, the second from the mint, which fetches the list to show the
    // new row.
    EXPECT_EQ(sent("GET"), 2);
    EXPECT_EQ(box.createLabel(), "Create new (replaces old)");
    ASSERT_EQ(box.tokenModel()->count(), 1);
    EXPECT_EQ(box.tokenModel()->get(0).value("title").toString(), "CaSORU Hub");
    // The last digit of the day is left out because noon UTC on the 7th is already the 8th in a
    // zone 13 hours ahead; the check holds for both.
    EXPECT_TRUE(box.tokenModel()->get(0).value("expires").toString().startsWith("expires 2026-03-0"));

    QClipboard* clipboard = QGuiApplication::clipboard();
    box.copyToken();
    EXPECT_EQ(clipboard->text(), "hubtok-7f3a9c");
    EXPECT_EQ(shown, QStringList{"Device token copied"});
    // Moves the virtual clock right up to the moment of clearing, so nothing has to wait a real
    // minute.
    clock.advance(SecretClipboard::kClearAfterMs);
    EXPECT_EQ(clipboard->text(), "");
    box.copyToken();
    // Replaces the token before the second clearing is due; the clearing then has to leave the
    // clipboard alone, as it no longer holds the token.
    clipboard->setText(QStringLiteral("something of mine"));
    clock.advance(SecretClipboard::kClearAfterMs);
    EXPECT_EQ(clipboard->text(), "something of mine");

    box.closeMinted();
    EXPECT_FALSE(box.hasMinted());
    EXPECT_EQ(box.mintedToken(), "");
    // With the panel closed there is no token to copy, and the call must not overwrite the
    // clipboard with an empty text either.
    box.copyToken();
    EXPECT_EQ(clipboard->text(), "something of mine");

    // Nothing kept it: no preference, secure-store item, debug line or notice.
    EXPECT_FALSE(debug.contains("hubtok"));
    // Every stored value is searched, not just the known keys, and for the start of the token, so
    // a shortened copy would be found as well.
    for (const QString& value : secure->data())
        EXPECT_FALSE(value.contains("hubtok"));
    // A key that yields no string counts as empty text.
    for (const QString& key : PreferencesStore::instance().keys())
        EXPECT_FALSE(PreferencesStore::instance().getString(key).value_or(QString()).contains("hubtok"))
            << key.toStdString();
    for (const QString& notice : shown)
        EXPECT_FALSE(notice.contains("hubtok"));
}

TEST_F(HubTokenBox, ARevokeNamesTheHubAndReadsTheListAgain)
{
    // The row says "Kitchen" while the box is told "Kitchen Hub", which shows that the question
    // takes its name from the token's row. The row has no expiry, hence the empty text checked
    // below.
    tokens = Json::array({Json{{"sessionId", "s1"}, {"deviceId", "h1"}, {"deviceName", "Kitchen"}}});
    HubDeviceTokenBoxState box;
    box.setHostName(QStringLiteral("Kitchen Hub"));
    box.setHostId(QStringLiteral("h1"));
    ASSERT_TRUE(eventually([&] { return !box.loading() && box.hasTokens(); }));
    EXPECT_EQ(box.tokenModel()->get(0).value("expires").toString(), "");
    EXPECT_EQ(box.revokeQuestion("s1"),
              "The Hub \"Kitchen\" will no longer be able to refresh its session. It will need a new token to "
              "reconnect. You can create one again at any time.");
    runSync(box.revokeNow("s1"));
    EXPECT_EQ(sent("DELETE"), 1);
    EXPECT_FALSE(box.hasTokens());
    // Empty again once the call has ended; the failed revoke in the next test checks the same.
    EXPECT_EQ(box.revoking(), "");
    EXPECT_EQ(shown, QStringList{"Hub token revoked"});
    EXPECT_TRUE(box.showEmpty());
}

TEST_F(HubTokenBox, FailuresShowTheirSentencesAndKeepTheList)
{
    tokens = Json::array({Json{{"sessionId", "s1"}, {"deviceId", "h1"}}});
    HubDeviceTokenBoxState box;
    box.setHostId(QStringLiteral("h1"));
    ASSERT_TRUE(eventually([&] { return !box.loading(); }));
    // A row without a device name falls back to its device id.
    EXPECT_EQ(box.tokenModel()->get(0).value("title").toString(), "h1");

    backend->route("GET", "/AiProvider/hosts/h1/device-token",
                   FakeResponse::json(500, Json{{"success", false}, {"message", "boom"}}));
    runSync(box.refreshNow());
    EXPECT_EQ(box.error().toStdString(), "Could not load tokens: ApiException(500): boom");
    // A failed read leaves the old rows in place beside the error, while the malformed but
    // successful reply below clears them.
    EXPECT_TRUE(box.hasTokens());
    // A list of another shape holds no token.
    backend->route("GET", "/AiProvider/hosts/h1/device-token", FakeResponse::envelope(Json{{"tokens", "x"}}));
    runSync(box.refreshNow());
    EXPECT_FALSE(box.hasTokens());
    EXPECT_TRUE(box.showEmpty());

    backend->route("POST", "/AiProvider/hosts/h1/device-token", FakeResponse::envelope(Json::object()));
    // The reply succeeds but carries no deviceToken, which counts as a failure with its own
    // sentence.
    runSync(box.mintNow());
    EXPECT_EQ(box.error().toStdString(), "The Hub token could not be created. Try again.");
    // The flag has to fall after a failure too; the next mint does reach the server, as its 403
    // text shows.
    EXPECT_FALSE(box.minting());
    backend->route("POST", "/AiProvider/hosts/h1/device-token",
                   FakeResponse::json(403, Json{{"success", false}, {"message", "no"}}));
    runSync(box.mintNow());
    EXPECT_EQ(box.error().toStdString(), "Could not create token: ApiException(403): no");

    backend->route("DELETE", "/AiProvider/hosts/h1/device-token",
                   FakeResponse::json(500, Json{{"success", false}, {"message", "down"}}));
    // The list is empty by now, yet the DELETE is sent: revokeNow does not look for the row first.
    runSync(box.revokeNow("s1"));
    EXPECT_EQ(box.error().toStdString(), "Revoke failed: ApiException(500): down");
    EXPECT_EQ(box.revoking(), "");

    // Without a Hub nothing is asked, and the error stays.
    backend->clearRequests();
    // An empty id starts no read, and the mint and the refresh after it end before they send
    // anything. The error still standing is the one from the failed revoke.
    box.setHostId(QString());
    runSync(box.mintNow());
    runSync(box.refreshNow());
    EXPECT_TRUE(backend->requests().isEmpty());
    EXPECT_FALSE(box.error().isEmpty());
}

TEST_F(HubTokenBox, TheBoxShowsTheTokenOnceAndAsksBeforeARevoke)
{
    // The host name is set here, so the new row reads "Kitchen Hub" instead of the default name in
    // the first test.
    QQuickItem* page = harness().show(R"(
import QtQuick
import Casoru.Ui
import Casoru.Features
Rectangle {
    color: Ko.bg
    Column { x: 16; y: 16; width: 488; HubDeviceTokenBox { hostId: "h1"; hostName: "Kitchen Hub" } }
}
)",
                                      {520, 760});
    ASSERT_NE(page, nullptr);
    QQuickItem* box = find(page, "HubDeviceTokenBox");
    ASSERT_TRUE(eventually([&] {
        harness().settle();
        return find(box, "hubTokenEmpty")->isVisible();
    }));
    EXPECT_EQ(find(box, "hubTokenCreate")->property("label").toString(), "Create device token");

    harness().tap(find(box, "hubTokenCreate"));
    ASSERT_TRUE(eventually([&] {
        harness().settle();
        // Rows exist only once the list has them, so the test looks for the item itself; the empty
        // text is there from the start and merely changes its visibility.
        return find(box, "hubTokenRow:0") != nullptr;
    }));
    EXPECT_TRUE(find(box, "hubTokenMinted")->isVisible());
    EXPECT_EQ(find(box, "hubTokenValue")->property("text").toString(), "hubtok-7f3a9c");
    EXPECT_EQ(find(box, "hubTokenCreate")->property("label").toString(), "Create new (replaces old)");
    EXPECT_EQ(find(find(box, "hubTokenRow:0"), "hubTokenTitle")->property("text").toString(), "Kitchen Hub");
    harness().saveScreenshot(QStringLiteral("hub_device_token_minted"));
    harness().tap(find(box, "hubTokenMintedClose"));
    EXPECT_FALSE(find(box, "hubTokenMinted")->isVisible());
    // The text item outlives the closing, so hiding the panel is not enough: its text has to be
    // emptied as well.
    EXPECT_EQ(find(box, "hubTokenValue")->property("text").toString(), "");

    // Cancel sends nothing; Revoke sends the Hub's DELETE.
    QQuickItem* scene = harness().window().contentItem();
    harness().tap(find(find(box, "hubTokenRow:0"), "hubTokenRevoke"));
    ASSERT_TRUE(eventually([&] {
        harness().settle();
        return find(scene, "dialogCancel") != nullptr;
    }));
    // Dialog items are looked up from the window's root item, because the dialog opens over the
    // page and not inside the box.
    EXPECT_EQ(find(scene, "dialogTitle")->property("text").toString(), "Revoke Hub token?");
    harness().tap(find(scene, "dialogCancel"));
    // The cancelled dialog has to be gone before the next one opens, or the later lookups could
    // find its buttons.
    ASSERT_TRUE(eventually([&] {
        harness().settle();
        return find(scene, "dialogCancel") == nullptr;
    }));
    EXPECT_EQ(sent("DELETE"), 0);
    harness().tap(find(find(box, "hubTokenRow:0"), "hubTokenRevoke"));
    ASSERT_TRUE(eventually([&] {
        harness().settle();
        return find(scene, "dialogConfirm") != nullptr;
    }));
    harness().tap(find(scene, "dialogConfirm"));
    ASSERT_TRUE(eventually([&] {
        harness().settle();
        // The request is counted before its answer has been handled, so the wait also needs the
        // empty text to come back.
        return sent("DELETE") == 1 && find(box, "hubTokenEmpty")->isVisible();
    }));
    EXPECT_TRUE(shown.contains("Hub token revoked"));
}

}  // namespace
