// The local backend's part in this computer's camera sharing: the webcams
// the camera host registers for the demo account are shared with Mia Chen,
// and "show me your camera" sent to her makes her engine host (the Demo
// Caller) ask the host with its camera viewer; the host lets her in by that
// share and names her, and the log reports what her viewer got. (The host
// here runs on scripted connections, so her viewer stops at its offer; the
// picture itself is the media tests' part.)
#include <gtest/gtest.h>

#include "app/core/service_registry.h"
#include "app/services/cameras/local_camera_host_service.h"
#include "app/services/cameras/webcam_broker.h"
#include "app/shared/services/connections_api.h"
#include "app/shared/services/hub_rules.h"
#include "app/shared/services/signalr_hub_client.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_peer_factory.h"
#include "tests/support/fake_webcam_source.h"
#include "tools/devserver/demo_caller.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class DevServerCameraHost : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server = std::make_unique<devserver::DevServer>();
        server->log = [this](const QString& line) { log << line; };
        demo = server->createDemoAccount();
        useApiBase(server->baseUrl());
        tokens = server->store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, tokens.token, tokens.refreshToken);
        cams.add(QStringLiteral("video0"), QStringLiteral("Desk camera"));
        peers.devices.push_back(
            {QStringLiteral("video0"), QStringLiteral("Desk camera"), QStringLiteral("videoinput")});
        peers.cameras = &broker;
        ServiceRegistry::current().borrow<peer::PeerFactory>(&peers);
        host = std::make_unique<LocalCameraHostService>(nullptr);
    }
    void TearDown() override
    {
        runSync(host->dispose());
        host.reset();
        dms.reset();
        ServiceRegistry::current().borrow<peer::PeerFactory>(nullptr);
        server.reset();
        ApiFixture::TearDown();
    }
    // Whom the demo account shares what with.
    Json shares()
    {
        ApiResponse r = runSync(ApiClient::request(QStringLiteral("/Sharing/my-shares")));
        return r.data ? (*r.data)["value"] : Json();
    }

    FakeWebcamSource cams;
    WebcamBroker broker{cams};
    FakePeerFactory peers;
    std::unique_ptr<devserver::DevServer> server;
    devserver::DemoAccount demo;
    devserver::IssuedTokens tokens;
    std::unique_ptr<LocalCameraHostService> host;
    std::unique_ptr<SignalRHubClient> dms;
    QStringList log;
};

TEST_F(DevServerCameraHost, MiaAsksForTheRegisteredWebcamAndIsLetInByItsShare)
{
    // Mia Chen is met on the first connections request.
    const QList<ConnectionListItem> connected = runSync(ConnectionsApi::list(QStringLiteral("connected")));
    QString mia;
    for (const ConnectionListItem& c : connected)
        if (c.user.firstName == QStringLiteral("Mia"))
            mia = c.user.userId;
    ASSERT_FALSE(mia.isEmpty());

    // Her engine host is signed in once it is on the call hub.
    ASSERT_TRUE(devserver::startDemoCaller(*server));
    // Her engine and Leo's are on the call hub.
    ASSERT_TRUE(waitUntil([&] { return server->hub("/CallHub").connectedCount() == 2; }, 60000))
        << log.join("\n").toStdString();

    runSync(host->initialize(QStringLiteral("linux_demo_pc"), QStringLiteral("linux - demo"), demo.userId));
    ASSERT_EQ(host->cameras().size(), 1);
    const QString cameraId = host->cameras()[0].id;
    EXPECT_TRUE(cameraId.startsWith("local-")) << "the backend's record replaced the one made here";

    bool sharedWithMia = false;
    for (const Json& s : shares())
        if (s["sharedUserId"] == mia.toStdString())
            for (const Json& id : s["deviceIds"])
                sharedWithMia = sharedWithMia || id == cameraId.toStdString();
    EXPECT_TRUE(sharedWithMia);

    SignalRHubClient::Options o =
        hubs::connectionOptions(hubs::hubAddress(server->baseUrl(), "/ConnectionsChatHub", demo.userId), true);
    dms = std::make_unique<SignalRHubClient>(std::move(o));
    runSync(dms->start());
    // The hub may refuse the message's shape; the ask is heard as it arrives.
    try {
        runSync(dms->invoke(QStringLiteral("SendMessage"),
                            Json::array({mia.toStdString(), "Hi! Show me your camera, please"})));
    } catch (const std::exception&) {
    }

    ASSERT_TRUE(waitUntil([&] { return host->activeStreams().count(mia + "-" + cameraId) == 1; }, 20000))
        << log.join("\n").toStdString();
    ASSERT_TRUE(waitUntil([&] { return host->inUseText() == "Camera in use by Mia Chen"; }, 10000))
        << host->inUseText().toStdString();
    EXPECT_TRUE(cams.openNow("video0"));
    ASSERT_TRUE(waitUntil([&] { return log.join("\n").contains("Mia asks for camera " + cameraId); }, 1000));
    // The report comes from her engine host's viewer, which the host accepted.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QString& line : log)
                if (line.contains("Mia's camera viewer:") && line.contains("accepted"))
                    return true;
            return false;
        },
        20000))
        << log.join("\n").toStdString();
}

TEST_F(DevServerCameraHost, AnAskWithNoWebcamOnTheHubIsLoggedAndNothingIsWatched)
{
    ASSERT_TRUE(devserver::startDemoCaller(*server));
    // Her engine and Leo's are on the call hub.
    ASSERT_TRUE(waitUntil([&] { return server->hub("/CallHub").connectedCount() == 2; }, 60000))
        << log.join("\n").toStdString();
    const QString mia = server->store().findByLogin("mia@casoru.test")->id;
    SignalRHubClient::Options o =
        hubs::connectionOptions(hubs::hubAddress(server->baseUrl(), "/ConnectionsChatHub", demo.userId), true);
    dms = std::make_unique<SignalRHubClient>(std::move(o));
    runSync(dms->start());
    try {
        runSync(dms->invoke(QStringLiteral("SendMessage"), Json::array({mia.toStdString(), "show me your camera"})));
    } catch (const std::exception&) {
    }
    ASSERT_TRUE(waitUntil([&] { return log.join("\n").contains("no webcam of " + demo.userId); }, 10000))
        << log.join("\n").toStdString();
    EXPECT_FALSE(log.join("\n").contains("Mia asks for camera"));
    EXPECT_TRUE(server->hub("/CameraStreamHub").clients().empty());
}

}  // namespace
