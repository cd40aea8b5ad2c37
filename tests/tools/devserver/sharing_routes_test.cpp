// The local backend's camera and sharing routes answer the application's own
// clients: the demo account's cameras, its share with its connected demo
// person, a share replaced and revoked, and devices of others refused.
#include <gtest/gtest.h>

#include "app/features/connections/data/camera_sharing_api.h"
#include "app/services/cameras/cameras_service.h"
#include "app/shared/services/connections_api.h"
#include "tests/support/api_fixture.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class DevServerSharing : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        const devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
    }
    devserver::DevServer server;
    devserver::DemoAccount demo;
};

TEST_F(DevServerSharing, DemoCamerasAndTheShareWithTheConnectedPerson)
{
    const QList<CameraItem> cameras = runSync(CamerasService::list(demo.userId));
    ASSERT_EQ(cameras.size(), 3);
    EXPECT_EQ(cameras[0].cameraType, "iot");
    EXPECT_TRUE(cameras[1].isLocal());
    EXPECT_TRUE(cameras[1].id.startsWith("local_"));
    EXPECT_THROW(runSync(CamerasService::list("someone-else")), ApiException);

    const QList<ConnectionListItem> connected = runSync(ConnectionsApi::list("connected"));
    ASSERT_EQ(connected.size(), 1);
    const QString mia = connected[0].user.userId;
    EXPECT_EQ(runSync(CameraSharingApi::sharedWith(mia)),
              (QStringList{cameras[0].id, QStringLiteral("demo-plug-") + demo.userId}));

    runSync(CameraSharingApi::setShared(mia, {QStringLiteral("demo-plug-") + demo.userId, cameras[1].id}));
    EXPECT_EQ(runSync(CameraSharingApi::sharedWith(mia)),
              (QStringList{QStringLiteral("demo-plug-") + demo.userId, cameras[1].id}));
    EXPECT_THROW(runSync(CameraSharingApi::setShared(mia, {QStringLiteral("not-mine")})), ApiException);
    EXPECT_THROW(runSync(CameraSharingApi::setShared(QStringLiteral("nobody"), {cameras[0].id})), ApiException);

    runSync(CameraSharingApi::revokeAll(mia));
    EXPECT_TRUE(runSync(CameraSharingApi::sharedWith(mia)).isEmpty());
}

}  // namespace
