// The gate around every page and the lock screen, on the offscreen platform,
// with the lock's rules in virtual time.

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include "app/core/service_registry.h"
#include "app/platform/preferences_store.h"
#include "app/shared/services/app_lock.h"
#include "app/shared/widgets/app_lock_gate_state.h"
#include "app/shared/widgets/app_lock_screen_state.h"
#include "tests/support/async_test.h"
#include "tests/support/design_fixture.h"
#include "tests/support/qml_harness.h"
#include "tests/support/scripted_app_lock_services.h"
#include "tests/support/virtual_clock.h"

namespace casoru {
namespace {

using casoru::testing::waitUntil;

// The virtual clock counts in milliseconds, so 30 * minute is 1,800,000.
constexpr qint64 minute = 60 * 1000;

class AppLockGateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The raw pointer is kept so a test can change the script later. The unique_ptr made from
        // it hands ownership to AppLock, so the fixture must not delete it.
        services_ = new casoru::testing::ScriptedServices;
        services_->accounts = {{"u1", "ana@example.com"}};
        ServiceRegistry::current().provide(std::make_unique<AppLock>(std::unique_ptr<AppLockServices>(services_)));
    }
    // Ends the window and its QML while the clock and the design are still there. With no gate
    // shown harness_ is null and this does nothing, which lets the table test call it between
    // rows.
    void TearDown() override { harness_.reset(); }

    // Returns void because gtest's ASSERT macros need that. Anything a test scripts for the cold
    // start has to be set before this call, since the first frame can already start the check.
    void showGate()
    {
        harness_ = std::make_unique<testing::QmlHarness>();
        root_ = harness_->show(R"(
            import QtQuick
            import Casoru.Widgets
            AppLockGate {
                Rectangle { objectName: "page"; anchors.fill: parent; color: "red" }
            }
        )",
                               {800, 600});
        ASSERT_NE(root_, nullptr);
        // The state object behind the QML gate. Tests use it to report the first frame by hand.
        gate_ = root_->property("gate").value<AppLockGateState*>();
        ASSERT_NE(gate_, nullptr);
    }

    QQuickItem* find(const char* name) const { return testing::QmlHarness::find(root_, QLatin1String(name)); }
    // isVisible() also counts the item's ancestors, so a page inside a hidden parent is not shown.
    // An item that does not exist reads the same as a hidden one.
    bool shown(const char* name) const
    {
        QQuickItem* item = find(name);
        return item && item->isVisible();
    }
    bool pageShown() const { return shown("page"); }
    bool lockScreenShown() const { return shown("AppLockScreen"); }
    bool coverShown() const { return shown("appLockPrivacyCover"); }
    // Null while the tree holds no lock screen, so tests wait for lockScreenShown() before they
    // use it.
    AppLockScreenState* screenState() const
    {
        QQuickItem* screen = find("AppLockScreen");
        return screen ? screen->property("lockState").value<AppLockScreenState*>() : nullptr;
    }

    testing::DesignFixture design_;
    casoru::testing::VirtualClock clock_;
    casoru::testing::ScriptedServices* services_ = nullptr;
    // Declared after the design and the clock, so it is destroyed before them. root_ and gate_
    // only point into what it shows.
    std::unique_ptr<testing::QmlHarness> harness_;
    QQuickItem* root_ = nullptr;
    AppLockGateState* gate_ = nullptr;
};

TEST_F(AppLockGateTest, ColdStartWithBiometricsLocksAndPromptsWithoutATap)
{
    // Set before the gate is shown. Without biometrics and a stored away time a cold start would
    // not lock at all.
    services_->biometrics = true;
    services_->promptMs = 1000;  // the prompt stays up for a virtual second
    showGate();
    // Until the check has run, the cover hides the page.
    ASSERT_TRUE(waitUntil([&] { return !AppLock::instance().booting(); }, 2000)) << "the first frame starts the check";
    clock_.runDue();
    ASSERT_TRUE(waitUntil([&] { return lockScreenShown(); }));
    EXPECT_FALSE(pageShown());
    EXPECT_FALSE(coverShown());
    EXPECT_EQ(find("appLockTitle")->property("text").toString(), "CaSORU is locked");
    EXPECT_EQ(find("appLockPrompt")->property("text").toString(), "Use Face ID or your device passcode to continue.");
    // The clock gets a turn in each poll, so that work queued on it can run as well as Qt's
    // events. Time itself moves on only with advance(1000) below, which keeps the prompt open for
    // the checks in between.
    ASSERT_TRUE(waitUntil([&] {
        clock_.runDue();
        return services_->prompts == 1;
    })) << "the prompt opens by itself";
    EXPECT_TRUE(lockScreenShown());
    EXPECT_TRUE(screenState()->busy());
    clock_.advance(1000);
    ASSERT_TRUE(waitUntil([&] { return !lockScreenShown(); })) << "its success unlocks";
    EXPECT_TRUE(pageShown());
    // Still one: the unlock must not open a second prompt.
    EXPECT_EQ(services_->prompts, 1);
}

TEST_F(AppLockGateTest, MinimisedWindowIsCoveredAndLocksAfterThirtyMinutes)
{
    showGate();
    // Reports the frame by hand, so that the end of booting does not hang on the platform drawing
    // one.
    gate_->firstFrameShown();
    ASSERT_TRUE(waitUntil([&] { return pageShown(); }));

    QQuickWindow& window = harness_->window();
    window.showMinimized();
    ASSERT_TRUE(waitUntil([&] { return coverShown(); })) << "minimising raises the cover";
    EXPECT_FALSE(pageShown());

    // Exactly 30 minutes, with no millisecond added: the limit itself already locks.
    clock_.advance(30 * minute);
    // Restores and activates, so the test does not depend on which of the two counts as coming
    // back.
    window.showNormal();
    window.requestActivate();
    ASSERT_TRUE(waitUntil([&] { return lockScreenShown(); })) << "back after 30 min: locked";
    EXPECT_FALSE(pageShown());

    AppLockScreenState* state = screenState();
    ASSERT_NE(state, nullptr);
    // The name arrives later than the screen, and the prompt text below contains it.
    ASSERT_TRUE(waitUntil([&] { return state->userName() == "ana@example.com"; }));
    EXPECT_EQ(find("appLockPrompt")->property("text").toString(),
              "Enter the password for ana@example.com to continue.");
    EXPECT_FALSE(shown("appLockBiometricButton"));
    EXPECT_TRUE(shown("appLockPasswordField")) << "no local authentication: the password road";

    // The raw exception text must not reach the user; the screen answers a 401 with its own
    // sentence.
    services_->answer = {AppLockServices::PasswordCheck::Outcome::failed, 401, "ApiException(401): Unauthorized"};
    state->setPassword("wrong");
    state->unlockWithPassword();
    ASSERT_TRUE(waitUntil([&] { return shown("appLockError"); }));
    EXPECT_EQ(find("appLockError")->property("text").toString(), "Incorrect password. Try again.");
    EXPECT_FALSE(state->busy());

    // The password is not set again. An empty field would be refused before any check, so this
    // unlock also shows that a failed try leaves the typed text in place.
    services_->answer = {AppLockServices::PasswordCheck::Outcome::ok, std::nullopt, {}};
    state->unlockWithPassword();
    ASSERT_TRUE(waitUntil([&] { return pageShown(); }));
    EXPECT_FALSE(coverShown()) << "an unlock lowers the cover as well";
}

TEST_F(AppLockGateTest, BootingEndsAfterFiveSecondsEvenWithoutAFrame)
{
    auto* gate = new AppLockGateState;  // no window: no frame will come
    // 4999 + 1 makes the 5000 ms limit: one millisecond short the page is still hidden, and on the
    // limit it is free.
    clock_.advance(4999);
    EXPECT_TRUE(AppLock::instance().booting());
    EXPECT_TRUE(gate->contentHidden());
    clock_.advance(1);
    EXPECT_FALSE(AppLock::instance().booting());
    EXPECT_FALSE(gate->contentHidden());
    // The gate was made here without a parent, so the test deletes it.
    delete gate;
}

TEST_F(AppLockGateTest, BootingHidesThePageOnlyWhileTheLockIsSwitchedOn)
{
    struct Case {
        const char* name;
        std::optional<bool> stored;
        bool hides;
    };
    const Case table[] = {
        {"nothing stored: the lock is on", std::nullopt, true},
        {"switched on", true, true},
        {"switched off: nothing to hide", false, false},
    };
    for (const Case& c : table) {
        // Booting ends once for each AppLock, so every row needs a new one, which SetUp provides.
        // The row with nothing stored comes first, because the loop never removes the key that the
        // later rows write.
        TearDown();
        SetUp();
        if (c.stored)
            PreferencesStore::instance().setBool(AppLock::enabledKey, *c.stored);
        auto gate = std::make_unique<AppLockGateState>();  // no window: booting lasts its 5 s
        // All rows must start in booting. Otherwise the row with the lock off could pass just
        // because booting was already over.
        ASSERT_TRUE(AppLock::instance().booting()) << c.name;
        EXPECT_EQ(gate->contentHidden(), c.hides) << c.name;
        EXPECT_EQ(gate->coverShown(), c.hides) << c.name;
        clock_.advance(AppLockGateState::bootingLimitMs);
        EXPECT_FALSE(gate->contentHidden()) << c.name;
        EXPECT_FALSE(gate->coverShown()) << c.name;
    }
}

TEST_F(AppLockGateTest, WithTheLockOnTheCoverStaysUntilTheColdStartCheckHasAnswered)
{
    services_->biometricCheckMs = 800;
    showGate();
    gate_->firstFrameShown();
    // Qt's events are worked off here but the clock stands still, so the 800 ms check cannot have
    // answered yet.
    harness_->settle();
    EXPECT_TRUE(AppLock::instance().booting());
    EXPECT_TRUE(coverShown()) << "whether it locks is not known yet";
    EXPECT_FALSE(pageShown());
    clock_.advance(800);
    ASSERT_TRUE(waitUntil([&] { return pageShown(); }));
    EXPECT_FALSE(coverShown());
    EXPECT_FALSE(lockScreenShown()) << "no biometrics and no stored away time: no lock";
}

TEST_F(AppLockGateTest, LockScreenPasswordToggleAndRefusedPrompt)
{
    services_->biometrics = true;
    services_->accept = false;
    showGate();
    gate_->firstFrameShown();
    ASSERT_TRUE(waitUntil([&] { return lockScreenShown(); }));
    AppLockScreenState* state = screenState();
    ASSERT_NE(state, nullptr);
    // Both halves are needed: the screen is also not busy before the prompt has opened, and the
    // count tells that apart from a prompt already refused.
    ASSERT_TRUE(waitUntil([&] {
        clock_.runDue();
        return services_->prompts == 1 && !state->busy();
    }));
    EXPECT_TRUE(lockScreenShown()) << "a refused prompt keeps the lock";
    EXPECT_TRUE(state->errorText().isEmpty()) << "and shows no error";
    EXPECT_TRUE(shown("appLockBiometricButton"));
    EXPECT_FALSE(shown("appLockPasswordField"));
    EXPECT_EQ(find("appLockPasswordToggle")->property("text").toString(), "Use account password instead");

    state->togglePasswordField();
    harness_->settle();
    EXPECT_TRUE(shown("appLockPasswordField"));
    EXPECT_EQ(find("appLockPasswordToggle")->property("text").toString(), "Hide account password");
    EXPECT_EQ(find("appLockPasswordField")->property("echoMode").toInt(), 2 /* Password */);
    state->toggleObscured();
    harness_->settle();
    EXPECT_EQ(find("appLockPasswordField")->property("echoMode").toInt(), 0 /* Normal */);

    state->unlockWithPassword();  // empty field
    ASSERT_TRUE(waitUntil([&] { return state->errorText() == "Enter your password."; }));
    // The empty field is turned down before the services are asked.
    EXPECT_TRUE(services_->passwordChecks.isEmpty());
}

}  // namespace
}  // namespace casoru
