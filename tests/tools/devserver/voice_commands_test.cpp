// The local backend's demo plug obeys the application's voice commands: the
// engine from the application's root lists the demo account's sockets and
// switches one over its own device-hub connection.
#include <gtest/gtest.h>

#include "app/core/service_registry.h"
#include "app/features/edge_ai/domain/iot_command_service.h"
#include "tests/support/api_fixture.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class DevServerVoice : public ApiFixture {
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
    void TearDown() override
    {
        // Its hub connection goes before the server does.
        ServiceRegistry::current().replace<IotCommandService>(nullptr).reset();
        ApiFixture::TearDown();
    }
    devserver::DevServer server;
    devserver::DemoAccount demo;
};

TEST_F(DevServerVoice, TurnOffAndASocketsNameSwitchesTheDemoPlug)
{
    IotCommandService& voice = ServiceRegistry::current().get<IotCommandService>();
    const QString plugId = QStringLiteral("demo-plug-") + demo.userId;
    ASSERT_TRUE(server.store().editDevice(plugId)->socket("1")->status);

    const IotCommandResult listed = runSync(voice.handleUtterance("What can I control?"), 20000);
    EXPECT_EQ(listed.spoken, "You can control: Lamp, Fan.");
    const IotCommandResult off = runSync(voice.handleUtterance("Turn off the lamp"), 20000);
    EXPECT_EQ(off.spoken, "Turned off Lamp.");
    ASSERT_TRUE(waitUntil([&] { return !server.store().editDevice(plugId)->socket("1")->status; }, 10000));
    const IotCommandResult on = runSync(voice.handleUtterance("switch on the fan please"), 20000);
    EXPECT_EQ(on.spoken, "Turned on Fan.");
    EXPECT_TRUE(waitUntil([&] { return server.store().editDevice(plugId)->socket("2")->status; }, 10000));
}

}  // namespace
