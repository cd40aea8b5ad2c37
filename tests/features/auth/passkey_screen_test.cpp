// The passkey screen's QML over its state, on the offscreen platform.

#include <QQuickItem>

#include <gtest/gtest.h>

#include "app/app_qml.h"
#include "app/features/auth/presentation/passkey_screen_state.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_fido_authenticator.h"
#include "tests/support/fake_passkey_server.h"
#include "tests/support/qml_harness.h"

namespace casoru {
namespace {

using casoru::testing::waitUntil;

// Shows the real PasskeyScreen in a QML harness and drives it by object name, while state_ gives
// the tests the state object behind the screen.
class PasskeyScreenTest : public casoru::testing::ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        installAppQml();
        server_ = std::make_unique<casoru::testing::FakePasskeyServer>(*backend);
        signIn("u-passkey", "token-1", "refresh-1");
    }
    void TearDown() override
    {
        // The screen goes first, then the fake server it talks to, and last the backend in the
        // base fixture.
        harness_.reset();
        server_.reset();
        ApiFixture::TearDown();
    }
    // Waits until the first load has ended, so tests arrange key_, the credentials or a failing
    // route before they call this.
    void show()
    {
        harness_ = std::make_unique<testing::QmlHarness>();
        root_ = harness_->show(R"(
            import QtQuick
            import Casoru.Features
            PasskeyScreen {}
        )",
                               {800, 700});
        ASSERT_NE(root_, nullptr);
        state_ = root_->property("passkeys").value<PasskeyScreenState*>();
        ASSERT_NE(state_, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !state_->loading(); }));
        harness_->settle();
    }
    // On an empty list value(0) yields an invalid variant and the result is an empty string, not
    // an out-of-range access.
    QString firstId() const { return state_->items().value(0).toMap().value("credentialId").toString(); }
    QQuickItem* find(const QString& name) const { return testing::QmlHarness::find(root_, name); }
    // Dialogs are popups and not QQuickItems, so they are looked up as plain objects.
    QObject* findObject(const QString& name) const { return root_->findChild<QObject*>(name); }
    // A missing item counts as not shown, so false does not tell a hidden item from an absent one.
    bool shown(const QString& name) const
    {
        QQuickItem* item = find(name);
        return item && item->isVisible();
    }

    casoru::testing::ScopedFakeFido key_;
    std::unique_ptr<casoru::testing::FakePasskeyServer> server_;
    std::unique_ptr<testing::QmlHarness> harness_;
    // Both pointers are set by show() and not owned here; they are valid only as long as harness_
    // keeps the screen.
    QQuickItem* root_ = nullptr;
    PasskeyScreenState* state_ = nullptr;
};

TEST_F(PasskeyScreenTest, WithoutASecurityKeyTheWarningShowsAndAddingIsOff)
{
    key_->present = false;
    server_->credentials = {{"k1", "u-passkey", "Office PC", "2025-02-03T12:00:00Z", {}}};
    show();
    EXPECT_EQ(find("passkeysTitle")->property("text").toString(), "Passkeys");
    EXPECT_TRUE(shown("passkeysUnsupported"));
    EXPECT_EQ(find("passkeysUnsupportedText")->property("text").toString(),
              "Passkeys are not supported on this device. Requires iOS 16+ or Android 9+.");
    ASSERT_EQ(state_->items().size(), 1);
    EXPECT_TRUE(shown("passkeyRow_" + firstId())) << "the list comes from the service either way";
    EXPECT_FALSE(find("passkeysAdd")->isEnabled());
}

TEST_F(PasskeyScreenTest, RemoveGoesThroughTheDialog)
{
    server_->credentials = {{"k1", "u-passkey", "Office PC", "2025-02-03T12:00:00Z", {}}};
    show();
    EXPECT_FALSE(shown("passkeysUnsupported"));
    EXPECT_TRUE(find("passkeysAdd")->isEnabled());
    // Emits the button's signal directly, so the test does not depend on where the row is laid
    // out.
    QMetaObject::invokeMethod(find("passkeyRemove_" + firstId()), "clicked");
    QObject* dialog = findObject("passkeysRemoveDialog");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
    EXPECT_EQ(dialog->property("title").toString(), "Remove passkey");
    EXPECT_EQ(findObject("passkeysRemoveQuestion")->property("text").toString(),
              "Remove the passkey for \"Office PC\"? You'll need your password to sign in from this device.");

    QMetaObject::invokeMethod(dialog, "reject");
    // Waits on visible, not opened, because opened already turns false while the closing
    // transition runs. The dialog must be fully gone before it is opened a second time.
    ASSERT_TRUE(waitUntil([&] { return !dialog->property("visible").toBool(); }));
    harness_->settle();
    // Looks at the method of every request, so a removal sent to any path would be caught.
    for (const auto& r : backend->requests())
        EXPECT_NE(r.method, "DELETE") << "Cancel removes nothing";

    QMetaObject::invokeMethod(find("passkeyRemove_" + firstId()), "clicked");
    ASSERT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
    QMetaObject::invokeMethod(dialog, "accept");
    harness_->settle();
    // The list must be empty and no load may be running, as the row could otherwise be judged in
    // the middle of a refresh.
    ASSERT_TRUE(waitUntil([&] { return state_->items().isEmpty() && !state_->loading(); }));
    EXPECT_TRUE(server_->credentials.isEmpty());
}

TEST_F(PasskeyScreenTest, LoadErrorShowsRetry)
{
    // Replaces the list answer before the screen exists, so that its first load already fails.
    backend->route("GET", "/Passkey/list",
                   casoru::testing::FakeResponse::json(500, {{"success", false}, {"message", "Down"}}));
    show();
    EXPECT_TRUE(shown("passkeysLoadError"));
    EXPECT_FALSE(shown("passkeysBody"));
    // A new fake server on the same backend takes the place of the failing route, so the retry
    // gets a proper list.
    server_ = std::make_unique<casoru::testing::FakePasskeyServer>(*backend);
    QMetaObject::invokeMethod(find("passkeysRetry"), "clicked");
    ASSERT_TRUE(waitUntil([&] { return !state_->loading() && state_->loadError().isEmpty(); }));
    harness_->settle();
    EXPECT_TRUE(shown("passkeysBody"));
}

}  // namespace
}  // namespace casoru
