// Opening a push message (tapping its notification) on a platform with push:
// the camera action opens the viewer for the camera the data names, read as
// a watch request reads it; everything else leaves the navigator alone.
#include <gtest/gtest.h>

#include "app/core/navigation/navigator.h"
#include "app/main.h"
#include "tests/support/delivering_push_service.h"

namespace casoru {
namespace {

using casoru::testing::DeliveringPushService;

class OpenedPushMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root is process-wide. With the dashboard pushed, the depth starts at 1, so an opened
        // viewer shows as depth 2.
        NavigatorState::setRoot(&nav);
        nav.pushNamed("/dashboard");
        push = DeliveringPushService::install();
    }
    // nav is a member of the fixture, so the static root pointer must be cleared before it is
    // destroyed.
    void TearDown() override { NavigatorState::setRoot(nullptr); }

    NavigatorState nav;
    DeliveringPushService* push = nullptr;
};

TEST_F(OpenedPushMessages, CameraActionOpensTheViewerForTheNamedCamera)
{
    struct Case {
        const char* what;
        QVariantMap data;
        QString opened;  // empty: nothing is pushed
    };
    // "action" is read before "type", and a top-level cameraId before the one inside data. So an
    // openChat action opens nothing even when type says openCamera. The number 7.0 becomes the
    // text "7", and data that is a plain string yields no id.
    const Case cases[] = {
        {"id at the top level", {{"action", "openCamera"}, {"cameraId", "c1"}}, "c1"},
        {"id inside data, as a number", {{"action", "openCamera"}, {"data", QVariantMap{{"cameraId", 7.0}}}}, "7"},
        {"action named by type", {{"type", "openCamera"}, {"cameraId", "c2"}}, "c2"},
        {"top level before data",
         {{"action", "openCamera"}, {"cameraId", "c3"}, {"data", QVariantMap{{"cameraId", "c4"}}}},
         "c3"},
        {"empty id", {{"action", "openCamera"}, {"cameraId", ""}}, {}},
        {"no id", {{"action", "openCamera"}, {"data", "c5"}}, {}},
        {"another action", {{"action", "openChat"}, {"cameraId", "c6"}}, {}},
        {"action before type", {{"action", "openChat"}, {"type", "openCamera"}, {"cameraId", "c7"}}, {}},
        {"no action", {{"cameraId", "c8"}}, {}},
    };
    installOpenedPushHandler();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        push->open(c.data);
        // The comparison with 1 relies on each earlier case having popped its viewer.
        if (c.opened.isEmpty()) {
            EXPECT_EQ(nav.depth(), 1);
            continue;
        }
        // Stops the test here if nothing was pushed; otherwise the checks below would examine the
        // dashboard.
        ASSERT_EQ(nav.depth(), 2);
        EXPECT_EQ(nav.top()->name(), "/dashboard/camera");
        EXPECT_EQ(nav.top()->arguments(), QVariant(QVariantMap{{"cameraId", c.opened}}));
        EXPECT_EQ(nav.top()->screen(), "CameraViewerScreen");
        nav.pop();
    }
}

TEST_F(OpenedPushMessages, StartUpInstallsTheHandlerBesideTheWatchHandler)
{
    // The same message is sent before and after the start-up hook. Only the second may open the
    // viewer, which ties the effect to registerChannels and not to the fixture.
    push->open({{"action", "openCamera"}, {"cameraId", "c1"}});
    EXPECT_EQ(nav.depth(), 1) << "no handler before start-up installs it";

    defaultStartupHooks(nullptr, nullptr, nullptr).registerChannels();
    push->open({{"action", "openCamera"}, {"cameraId", "c1"}});
    ASSERT_EQ(nav.depth(), 2);
    EXPECT_EQ(nav.top()->arguments(), QVariant(QVariantMap{{"cameraId", "c1"}}));
}

}  // namespace
}  // namespace casoru
