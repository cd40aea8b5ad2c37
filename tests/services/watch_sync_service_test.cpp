#include <gtest/gtest.h>

#include "app/core/debug_print.h"
#include "app/core/navigation/navigator.h"
#include "app/services/camera_frame_service.h"
#include "app/services/watch_sync_service.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"

namespace casoru {
namespace {

class WatchRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        NavigatorState::setRoot(&nav);
        nav.pushNamed("/dashboard");
        installWatchRequestHandler();
        WatchSyncService::instance().setFrameSinkForTesting(
            [this](const QString& id, const QString& b64) { relayed << id + "=" + b64; });
    }
    void TearDown() override
    {
        WatchSyncService::instance().stopRelay();
        WatchSyncService::instance().setFrameSinkForTesting({});
        NavigatorState::setRoot(nullptr);
    }
    NavigatorState nav;
    QStringList relayed;
};

TEST_F(WatchRequests, OpenCameraTakesTheIdFromDataAsText)
{
    WatchSyncService::instance().handleWatchRequest("openCamera", {{"data", QVariantMap{{"cameraId", 7.0}}}});
    ASSERT_EQ(nav.depth(), 2);
    EXPECT_EQ(nav.top()->name(), "/dashboard/camera");
    EXPECT_EQ(nav.top()->arguments(), QVariant(QVariantMap{{"cameraId", "7"}}));
    EXPECT_EQ(nav.top()->screen(), "CameraViewerScreen");
}

TEST_F(WatchRequests, EmptyIdDoesNothing)
{
    WatchSyncService::instance().handleWatchRequest("openCamera", {{"cameraId", ""}});
    WatchSyncService::instance().handleWatchRequest("watchStreamCamera", {{"data", "c1"}});
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_FALSE(WatchSyncService::instance().isRelaying());
}

TEST_F(WatchRequests, StreamingASecondCameraStopsTheFirstRelay)
{
    auto& frames = CameraFrameService::instance();
    WatchSyncService::instance().handleWatchRequest("watchStreamCamera", {{"cameraId", "a"}});
    frames.notifierFor("a")->setFrame("AB");
    frames.notifierFor("a")->setFrame(QByteArray());  // empty frames are not relayed
    WatchSyncService::instance().handleWatchRequest("watchStreamCamera", {{"cameraId", "b"}});
    frames.notifierFor("a")->setFrame("CD");
    frames.notifierFor("b")->setFrame("EF");
    EXPECT_EQ(relayed, (QStringList{"a=QUI=", "b=RUY="}));
    EXPECT_EQ(WatchSyncService::instance().relayedCameraId(), "b");
    WatchSyncService::instance().handleWatchRequest("watchStopCamera", {{"cameraId", "b"}});
    frames.notifierFor("b")->setFrame("GH");
    EXPECT_EQ(relayed.size(), 2);
    EXPECT_TRUE(WatchSyncService::instance().relayedCameraId().isEmpty());
}

}  // namespace
}  // namespace casoru
