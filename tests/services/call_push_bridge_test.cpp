#include <gtest/gtest.h>

#include "app/core/navigation/navigator.h"
#include "app/my_app.h"
#include "app/platform/preferences_store.h"
#include "app/platform/secure_store.h"
#include "app/services/call_history_store.h"
#include "app/services/call_push_bridge.h"
#include "app/shared/services/auth_storage.h"
#include "tests/support/async_test.h"
#include "tests/support/core_fixture.h"
#include "tests/support/virtual_clock.h"

namespace casoru {
namespace {

using casoru::testing::runSync;

class CallPushBridgeTest : public casoru::testing::CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        CallPushBridge::resetForTest();
        CallHistoryStore::instance().reset();
        NavigatorState::setRoot(&nav);
        nav.addObserver(&observer);
        nav.pushNamed("/dashboard");
    }
    void TearDown() override
    {
        NavigatorState::setRoot(nullptr);
        LoggingNavigatorObserver::resetCurrentRouteName();
        CallPushBridge::resetForTest();
        CoreFixture::TearDown();
    }
    void storeInvite(qint64 ageMs)
    {
        runSync(CallPushBridge::handleBackgroundMessage(
            {{"type", "incoming_call"}, {"callerId", "u7"}, {"callId", "c1"}, {"callerName", "Ada"}}));
        clock.advance(ageMs);
    }
    casoru::testing::VirtualClock clock;
    NavigatorState nav;
    LoggingNavigatorObserver observer;
};

TEST_F(CallPushBridgeTest, FreshStoredInviteIsAnsweredOnceAndBecomesActive)
{
    storeInvite(10'000);
    const auto invite = runSync(CallPushBridge::consumeStoredPayload());
    ASSERT_TRUE(invite.has_value());
    EXPECT_EQ(invite->callId, "c1");
    EXPECT_EQ(invite->callerName, "Ada");
    EXPECT_TRUE(CallPushBridge::hasReasonToShowCallConsole());
    EXPECT_FALSE(prefs().contains(CallPushBridge::kPendingKey));
    EXPECT_FALSE(runSync(CallPushBridge::consumeStoredPayload()).has_value());
    // The reason lasts 90 s from the invite's arrival.
    clock.advance(80'000);
    EXPECT_FALSE(CallPushBridge::hasReasonToShowCallConsole());
}

TEST_F(CallPushBridgeTest, MissedStoredInviteIsRecordedNotAnswered)
{
    storeInvite(95'000);
    EXPECT_FALSE(runSync(CallPushBridge::consumeStoredPayload()).has_value());
    ASSERT_EQ(CallHistoryStore::instance().logs().size(), 1);
    EXPECT_EQ(CallHistoryStore::instance().logs().first().outcome, "missed");
    EXPECT_EQ(CallHistoryStore::instance().logs().first().peerId, "u7");
}

TEST_F(CallPushBridgeTest, BrokenStoredValueAnswersNothing)
{
    prefs().setString(CallPushBridge::kPendingKey, "{not json");
    EXPECT_FALSE(runSync(CallPushBridge::consumeStoredPayload()).has_value());
    EXPECT_FALSE(prefs().contains(CallPushBridge::kPendingKey));
}

TEST_F(CallPushBridgeTest, ConsoleOpensTheMessagesTabOnceWhenSignedIn)
{
    storeInvite(1'000);
    ASSERT_TRUE(runSync(CallPushBridge::consumeStoredPayload()).has_value());
    // No token yet: nothing is pushed; it tries again later.
    runSync(CallPushBridge::ensureCallConsoleVisible());
    clock.advance(0);
    EXPECT_EQ(nav.depth(), 1);
    runSync(AuthStorage::save("tok", "ref", "u1"));
    clock.advance(600);
    clock.advance(0);
    ASSERT_EQ(nav.depth(), 2);
    EXPECT_EQ(nav.top()->name(), "/dashboard/messages");
    EXPECT_EQ(nav.top()->arguments().toMap().value("callRestore"), true);
    EXPECT_EQ(nav.top()->fadeInMs(), 0);
    // Already on the messages screen: nothing more.
    runSync(CallPushBridge::ensureCallConsoleVisible());
    clock.advance(0);
    EXPECT_EQ(nav.depth(), 2);
}

}  // namespace
}  // namespace casoru
