#include <gtest/gtest.h>

#include "app/core/debug_print.h"
#include "app/main.h"
#include "app/platform/app_config.h"
#include "app/platform/cloud_platform.h"
#include "app/platform/preferences_store.h"
#include "app/services/call_push_bridge.h"
#include "app/services/incoming_call_notification_service.h"
#include "tests/support/async_test.h"
#include "tests/support/core_fixture.h"

namespace casoru {
namespace {

using casoru::testing::runSync;

class PushEntry : public casoru::testing::CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        AppConfig c = AppConfig::builtInDefaults();
        c.cloudProjectId = "casoru-staging-2";
        installAppConfig(c);
        CloudPlatform::instance().resetForTest();
        IncomingCallNotificationService::instance().resetForTest();
        CallPushBridge::resetForTest();
        // A call that is on the surface, to see what ending it does.
        runSync(IncomingCallNotificationService::instance().showIncomingCall(
            IncomingCallData::fromMap({{"call_id", "c1"}, {"caller_id", "u0"}})));
    }
    void TearDown() override
    {
        installAppConfig(AppConfig::builtInDefaults());
        CloudPlatform::instance().resetForTest();
        CoreFixture::TearDown();
    }
    ScopedDebugCapture log;
};

TEST_F(PushEntry, EndedCallIsEndedAndNothingElseHappens)
{
    runSync(firebaseMessagingBackgroundHandler({"m0", {{"type", "call_ended"}, {"call_id", "c1"}}}));
    EXPECT_FALSE(IncomingCallNotificationService::instance().shownCall().has_value());
    EXPECT_FALSE(prefs().contains(CallPushBridge::kPendingKey));
    EXPECT_FALSE(log.contains("[FCM][bg]"));
    EXPECT_TRUE(isStaging());  // the entry chose the environment first
}

TEST_F(PushEntry, CallLikeMessageShowsTheCallThenGoesToTheHandlers)
{
    runSync(firebaseMessagingBackgroundHandler({"m1", {{"callerId", "u"}, {"callerName", "Bea"}}}));
    const auto shown = IncomingCallNotificationService::instance().shownCall();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->callerId, "u");
    EXPECT_EQ(shown->callerName, "Bea");
    EXPECT_EQ(shown->callType, "voice");
    EXPECT_FALSE(shown->callId.isEmpty());                       // a fresh id when the invite has none
    EXPECT_TRUE(prefs().contains(CallPushBridge::kPendingKey));  // kept for the next start
    EXPECT_EQ(log.matching("[FCM][bg] messageId=m1").size(), 1);
}

TEST_F(PushEntry, DirectMessageIsAcknowledgedOnlyOverAConnectedHub)
{
    runSync(firebaseMessagingBackgroundHandler({"m2", {{"type", "dm"}, {"messageId", "x9"}}}));
    EXPECT_TRUE(log.contains("[DmsNotificationService] Acknowledging delivery for message x9"));
    EXPECT_FALSE(log.contains("Successfully acknowledged"));
    EXPECT_EQ(IncomingCallNotificationService::instance().shownCall()->callId, "c1");  // no call shown
    log.clear();
    runSync(firebaseMessagingBackgroundHandler({"m3", {{"type", "dm"}}}));
    EXPECT_TRUE(log.contains("[DmsNotificationService] No messageId in push notification"));
}

TEST(IncomingCallDataMap, SnakeCaseFirstAndOnlyTextCounts)
{
    const IncomingCallData d = IncomingCallData::fromMap(
        {{"call_id", "s"}, {"callId", "c"}, {"callerName", 5}, {"call_type", "video"}, {"timestamp", "1700000000000"}});
    EXPECT_EQ(d.callId, "s");
    EXPECT_EQ(d.callerName, "CaSORU Caller");
    EXPECT_EQ(d.callType, "video");
    EXPECT_EQ(d.timestamp.toMSecsSinceEpoch(), 1700000000000LL);
    EXPECT_FALSE(d.callerAvatarUrl.has_value());
}

}  // namespace
}  // namespace casoru
