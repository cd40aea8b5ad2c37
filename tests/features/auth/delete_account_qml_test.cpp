/*
 * Types the confirmation word into the delete-account page and follows it to the code form. The
 * key presses go through the window, while the step to the server is run on the screen's state,
 * and the page is then read to see that it followed. The backend's answer has to be routed before
 * that step, as it decides which form appears and which address is named.
 */
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include <string>

#include "app/features/auth/presentation/delete_account_screen_state.h"
#include "tests/support/api_fixture.h"
#include "tests/support/qml_harness.h"
#include "tests/support/virtual_clock.h"

namespace casoru {
namespace {

using casoru::testing::FakeResponse;
using casoru::testing::runSync;
using casoru::testing::waitUntil;
using testing::QmlHarness;

// Adds nothing to ApiFixture; it gives the test its suite name.
class DeleteAccountView : public casoru::testing::ApiFixture {};

TEST_F(DeleteAccountView, TypingTheWordEnablesContinueAndTheCodeFormFollows)
{
    // The resend countdown must not tick during the test.
    casoru::testing::VirtualClock clock;
    signIn("A", "access-A", "refresh-A");
    backend->route("POST", "/Account/delete/request-code",
                   FakeResponse::envelope({{"codeRequired", true}, {"sentTo", "a@example.com"}}));
    QmlHarness h;
    QQuickItem* page = h.show(R"(
        import QtQuick
        import Casoru.Features
        Loader { sourceComponent: DeleteAccountScreen {} }
    )",
                              {800, 900});
    ASSERT_NE(page, nullptr);
    // The Loader may need a few turns to create the page, so each poll settles the window and
    // looks again.
    ASSERT_TRUE(waitUntil([&] {
        h.settle();
        return QmlHarness::find(page, "DeleteAccountScreen") != nullptr;
    }));
    QQuickItem* screen = QmlHarness::find(page, "DeleteAccountScreen");
    auto* state = screen->property("screenState").value<DeleteAccountScreenState*>();
    ASSERT_NE(state, nullptr);
    QQuickItem* cont = QmlHarness::find(page, "continueButton");
    ASSERT_NE(cont, nullptr);
    EXPECT_TRUE(cont->property("disabled").toBool());

    // Typed as a user does: the field hands each edit to the screen.
    QQuickItem* confirm = QmlHarness::find(QmlHarness::find(page, "confirmField"), "fieldInput");
    ASSERT_NE(confirm, nullptr);
    // Key clicks are sent to the window, which hands them to the item with the focus.
    confirm->forceActiveFocus();
    // Lower case with a blank at each end still counts as the word.
    for (const char c : std::string(" delete "))
        QTest::keyClick(&h.window(), c);
    h.settle();
    EXPECT_TRUE(state->continueEnabled());
    EXPECT_FALSE(cont->property("disabled").toBool());

    // Run directly instead of by a tap, so the reply has been handled when runSync returns.
    runSync(state->continueAsync());
    h.settle();
    EXPECT_TRUE(QmlHarness::find(page, "codeStep")->isVisible());
    EXPECT_FALSE(QmlHarness::find(page, "confirmStep")->isVisible());
    EXPECT_EQ(QmlHarness::find(page, "codeSentText")->property("text").toString(),
              "We emailed a code to a@example.com. It confirms you own this account.");
    EXPECT_EQ(QmlHarness::find(page, "resendButton")->property("label").toString(), "Resend code (60s)");
    h.saveScreenshot("delete_account_code");
}

}  // namespace
}  // namespace casoru
