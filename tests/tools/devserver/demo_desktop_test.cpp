// The local backend's "demo-desktop": the application's camera host in an
// engine host of its own serves the demo account's office webcam on the
// camera hub, and a viewer of the demo account (another engine host with the
// tests' camera viewer) gets its moving pattern over WebRTC.
#include <gtest/gtest.h>

#include <QSet>

#include "tests/support/async_test.h"
#include "tests/support/engine_host_client.h"
#include "tools/devserver/demo_desktop.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::devserver;
using casoru::testing::EngineHost;
using casoru::testing::waitUntil;

namespace {

TEST(DevDemoDesktop, ServesTheOfficeWebcamWhoseVideoReachesTheAccountsViewer)
{
    DevServer server;
    server.log = [](const QString&) {};
    const DemoAccount demo = server.createDemoAccount();
    ASSERT_TRUE(startDemoDesktop(server));
    // Its camera host is on the hub under its own device id.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& c : server.hub("/CameraStreamHub").clients())
                if (c.query.queryItemValue("deviceId") == QLatin1String(kDemoDesktopDeviceId))
                    return true;
            return false;
        },
        60000));

    const IssuedTokens tokens = server.store().createSession(demo.userId, "dev-9", "Test");
    EngineHost me({.apiBase = server.baseUrl(), .caFile = DevServer::caCertificatePath(), .virtualClock = false});
    ASSERT_TRUE(me.start()) << me.output().toStdString();
    me.command("signIn",
               EngineHost::Json{{"userId", demo.userId.toStdString()},
                                {"token", tokens.token.toStdString()},
                                {"refreshToken", tokens.refreshToken.toStdString()}});
    const std::string office = "local_demo-webcam-" + demo.userId.toStdString();
    me.command("watchCamera", EngineHost::Json{{"cameraId", office}});
    EngineHost::Json seen;
    ASSERT_TRUE(waitUntil(
        [&] {
            seen = me.state()["cameraViewer"];
            return seen["frames"].get<int>() >= 5;
        },
        60000))
        << seen.dump() << me.output().toStdString();
    EXPECT_EQ(seen["accepted"], true);
    EXPECT_EQ(seen["refusal"], nullptr);
    me.quit();
}

// Tokens that live eight seconds: the desktop renews its own before they run
// out and keeps its camera hub link on the renewed one, so the webcam is
// still served once its first token is long gone.
TEST(DevDemoDesktop, TheOfficeWebcamStaysWatchablePastTheDesktopsTokenRenewals)
{
    DevServer server;
    server.log = [](const QString&) {};
    server.store().accessLifetimeSecs = 8;
    const DemoAccount demo = server.createDemoAccount();
    ASSERT_TRUE(startDemoDesktop(server));
    // Each renewal reopens its camera hub link with the new token: past its
    // first token's lifetime, after two renewals.
    const auto tokensSeen = [&] {
        const QStringList& tokens = server.hub("/CameraStreamHub").tokens();
        return QSet<QString>(tokens.begin(), tokens.end()).size();
    };
    ASSERT_TRUE(waitUntil([&] { return tokensSeen() >= 3; }, 30000)) << tokensSeen();
    ASSERT_TRUE(waitUntil([&] { return server.hub("/CameraStreamHub").connectedCount() >= 1; }, 10000));

    const IssuedTokens tokens = server.store().createSession(demo.userId, "dev-9", "Test");
    EngineHost me({.apiBase = server.baseUrl(), .caFile = DevServer::caCertificatePath(), .virtualClock = false});
    ASSERT_TRUE(me.start()) << me.output().toStdString();
    me.command("signIn",
               EngineHost::Json{{"userId", demo.userId.toStdString()},
                                {"token", tokens.token.toStdString()},
                                {"refreshToken", tokens.refreshToken.toStdString()},
                                {"expiresInSeconds", 8}});
    const std::string office = "local_demo-webcam-" + demo.userId.toStdString();
    me.command("watchCamera", EngineHost::Json{{"cameraId", office}});
    EngineHost::Json seen;
    ASSERT_TRUE(waitUntil(
        [&] {
            seen = me.state()["cameraViewer"];
            return seen["frames"].get<int>() >= 5 || !seen["refusal"].is_null();
        },
        60000))
        << seen.dump() << me.output().toStdString();
    EXPECT_EQ(seen["refusal"], nullptr) << seen.dump();
    EXPECT_EQ(seen["accepted"], true);
    me.quit();
}

}  // namespace
