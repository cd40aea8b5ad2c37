/*
 * Loads the AccountHeader component in a test window and checks what it shows for two saved
 * accounts, A being active and B having no name. The test reaches the C++ state behind the header
 * through the `headerState` property, waits for it to load, then finds items by name. The switcher
 * is opened through that same state object.
 */
#include <gtest/gtest.h>

#include <QQuickItem>

#include "app/shared/widgets/account_header.h"
#include "tests/support/api_fixture.h"
#include "tests/support/qml_harness.h"

namespace casoru {
namespace {

using casoru::testing::runSync;
using casoru::testing::waitUntil;
using testing::QmlHarness;

class AccountHeaderView : public casoru::testing::ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // The hook is set through a static call and would outlast the test, so TearDown replaces
        // it with an empty one.
        AccountStore::setPushReRegistrationHook([](const QString&) {});
        add("A", "Ann Example", "ann@example.com");
        add("B", "", "bob@example.com");
        ASSERT_TRUE(runSync(AccountStore::setActive("A")));
    }
    void TearDown() override
    {
        AccountStore::setPushReRegistrationHook({});
        ApiFixture::TearDown();
    }
    void add(const QString& id, const QString& name, const QString& email)
    {
        SavedAccount a;
        a.userId = id;
        a.displayName = name;
        a.email = email;
        a.avatarUrl = "https://cdn.example.com/" + id + ".png";
        a.token = "access-" + id;
        a.refreshToken = "refresh-" + id;
        runSync(AccountStore::addOrUpdateAccount(a));
    }
    QQuickItem* find(QmlHarness& h, const QString& name) { return QmlHarness::find(h.window().contentItem(), name); }
};

TEST_F(AccountHeaderView, TheHeaderShowsTheActiveAccountAndTheSheetListsEverySavedAccount)
{
    QmlHarness h;
    QQuickItem* header = h.show("import QtQuick\nimport Casoru.Widgets\nAccountHeader { width: 304 }", {640, 600});
    ASSERT_NE(header, nullptr);
    auto* state = header->property("headerState").value<AccountHeaderState*>();
    ASSERT_NE(state, nullptr);
    // The state loads asynchronously, so its name is awaited before the item's text is read.
    ASSERT_TRUE(waitUntil([&] { return state->name() == "Ann Example"; }));
    h.settle();
    QQuickItem* name = find(h, "accountHeaderName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->property("text").toString(), "Ann Example");
    EXPECT_TRUE(find(h, "accountHeaderEmail")->isVisible());

    state->openSwitcher();
    // The rows may not exist right after the call, so each poll settles the window and looks
    // again.
    ASSERT_TRUE(waitUntil([&] {
        h.settle();
        return find(h, "accountRow:B") != nullptr;
    }));
    EXPECT_NE(find(h, "accountRow:A"), nullptr);
    // The remove button of the active account exists but is hidden, which is why visibility is
    // checked and not absence.
    EXPECT_FALSE(find(h, "removeAccount:A")->isVisible());
    EXPECT_TRUE(find(h, "removeAccount:B")->isVisible());
    EXPECT_EQ(find(h, "removeAccount:B")->property("tooltip").toString(), "Remove from this device");
    EXPECT_NE(find(h, "addAccountRow"), nullptr);
    EXPECT_FALSE(find(h, "accountsEmpty")->isVisible());
    h.saveScreenshot("account_switcher");
}

}  // namespace
}  // namespace casoru
