#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/services/connectivity_controller.h"
#include "app/services/lan_call_trigger.h"
#include "tests/support/virtual_clock.h"

namespace casoru {
namespace {

TEST(ConnectivityControllerTest, ProbesAtStartAndEvery12sAndNotifiesOnlyOnChange)
{
    test::VirtualClock clock;
    ConnectivityController controller;
    ConnMode reported = ConnMode::online;
    controller.setModeSource([&] { return reported; });
    QSignalSpy changes(&controller, &ConnectivityController::modeChanged);

    controller.start();
    controller.start();  // a second start does nothing
    EXPECT_EQ(controller.probeCount(), 1);
    clock.advance(11999);
    EXPECT_EQ(controller.probeCount(), 1);
    reported = ConnMode::localOnly;
    clock.advance(1);
    EXPECT_EQ(controller.probeCount(), 2);
    EXPECT_EQ(controller.modeName(), "localOnly");
    clock.advance(12000);  // same mode: no notification
    EXPECT_EQ(controller.probeCount(), 3);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<ConnMode>(), ConnMode::localOnly);
}

TEST(LanCallTriggerTest, WantsTheListenerWhileTheLocalNetworkIsReachable)
{
    ConnectivityController controller;
    ConnMode reported = ConnMode::offline;
    controller.setModeSource([&] { return reported; });
    controller.probe();
    LanCallTrigger trigger;
    trigger.attach(&controller);
    EXPECT_FALSE(trigger.listenerWanted());
    reported = ConnMode::localOnly;
    controller.probe();
    EXPECT_TRUE(trigger.listenerWanted());
    reported = ConnMode::online;
    controller.probe();
    EXPECT_TRUE(trigger.listenerWanted());
    reported = ConnMode::offline;
    controller.probe();
    EXPECT_FALSE(trigger.listenerWanted());
    trigger.attach(&controller);  // once only
    EXPECT_TRUE(trigger.isAttached());
}

}  // namespace
}  // namespace casoru
