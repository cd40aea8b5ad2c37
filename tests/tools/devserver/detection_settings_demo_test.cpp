// The cameras screen's detection settings against the local backend's demo
// account: the "AI Config" tab has the demo people's labels to pick, Mia
// Chen to alert and the signed-in user's own row.
#include <gtest/gtest.h>

#include "app/features/cameras/domain/detection_settings.h"
#include "tests/support/api_fixture.h"
#include "tools/devserver/dev_server.h"

namespace {

using casoru::DetectionSettings;
using casoru::testing::runSync;

class DevServerDetectionSettings : public casoru::testing::ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        const casoru::devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
    }
    casoru::devserver::DevServer server;
    casoru::devserver::DemoAccount demo;
};

TEST_F(DevServerDetectionSettings, TheDemoAccountHasLabelsAndPeopleToPick)
{
    DetectionSettings settings;
    QPointer<DetectionSettings> p(&settings);
    runSync(DetectionSettings::loadAvailableLabels(p));
    runSync(DetectionSettings::loadConnections(p));
    runSync(DetectionSettings::loadCurrentUser(p));
    EXPECT_EQ(settings.availableLabels(), (QStringList{"Alice", "Bob"}));
    QStringList people;
    for (const casoru::ConnectionListItem& c : settings.connections())
        people << c.user.displayName();
    EXPECT_EQ(people, QStringList{"Mia Chen"});
    EXPECT_EQ(settings.currentUserId(), demo.userId);
    EXPECT_EQ(settings.currentUserName(), "Demo User");
    EXPECT_EQ(settings.currentUserEmail(), demo.email);
}

}  // namespace
