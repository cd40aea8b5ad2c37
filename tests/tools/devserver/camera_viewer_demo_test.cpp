// The camera viewer against the local backend's demo cameras: the front
// door's hardware camera and the garden's network camera have no host on the
// camera hub and no stream this computer can play, so the viewer ends at
// their snapshot frames, which keep coming over the device hub.
#include <gtest/gtest.h>

#include "app/features/cameras/presentation/camera_viewer_screen_state.h"
#include "app/services/camera_frame_service.h"
#include "tests/support/api_fixture.h"
#include "tests/support/virtual_clock.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class DevServerCameraViewer : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server = std::make_unique<devserver::DevServer>();
        server->log = [](const QString&) {};
        demo = server->createDemoAccount();
        useApiBase(server->baseUrl());
        const devserver::IssuedTokens t = server->store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
    }
    void TearDown() override
    {
        runSync(CameraFrameService::instance().disconnect());
        server.reset();
        ApiFixture::TearDown();
    }
    VirtualClock clock{QDateTime::fromString(QStringLiteral("2026-03-01T08:00:00.000Z"), Qt::ISODateWithMs)};
    std::unique_ptr<devserver::DevServer> server;
    devserver::DemoAccount demo;
};

TEST_F(DevServerCameraViewer, TheFrontDoorAndTheGardenEndAtTheirSnapshotFrames)
{
    for (const QString& id :
         {QStringLiteral("demo-cam-front-") + demo.userId, QStringLiteral("demo-cam-garden-") + demo.userId}) {
        SCOPED_TRACE(id.toStdString());
        CameraViewerScreenState st;
        st.setArguments(QVariantMap{{"cameraId", id}});
        st.open();
        st.load();
        ASSERT_TRUE(waitUntil([&] { return st.body() == CameraViewerScreenState::Frames; }, 20000)) << st.body();
        EXPECT_EQ(st.httpPathRuns(), 1);
        EXPECT_EQ(st.session().state(), CameraStreamState::error) << "no host answers for it";
        ASSERT_TRUE(waitUntil([] { return CameraFrameService::instance().isConnected(); }, 20000));
        clock.advance(3000);
        ASSERT_TRUE(waitUntil([&] { return !st.frameNotifier()->frame().isEmpty(); }));
        st.close();
    }
}

}  // namespace
