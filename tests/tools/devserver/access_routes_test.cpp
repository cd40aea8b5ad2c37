// The local backend's access records and MCP switches, read and written by
// the application's own screens' states: the demo account's request,
// transfer, emergency grant, home and invitation, and the AI access
// switches, which stay as they were set.
#include <gtest/gtest.h>

#include "app/features/settings/presentation/mcp_access_screen_state.h"
#include "app/features/sharing/presentation/access_requests_screen_state.h"
#include "app/features/sharing/presentation/home_family_screen_state.h"
#include "app/features/sharing/presentation/invitation_accept_screen_state.h"
#include "app/shared/services/connections_api.h"
#include "tests/support/api_fixture.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Signs the application in to a local backend as the demo account, so that the screen states under
// test load their data through real requests.
class DevServerAccess : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        // The session is made directly in the server's store, so no sign-in request is needed;
        // signIn then gives the application the same user and tokens.
        const devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
        // The demo people are met on the first connections request.
        runSync(ConnectionsApi::list(QStringLiteral("connected")));
    }
    devserver::DevServer server;
    devserver::DemoAccount demo;
};

TEST_F(DevServerAccess, TheDemoAccountsRecordsFillTheAccessScreens)
{
    AccessRequestsScreenState requests;
    runSync(requests.loadNow());
    EXPECT_EQ(requests.error(), "");
    // Asserted rather than expected, since the lines below index the list and must not run on an
    // empty one.
    ASSERT_EQ(requests.incomingRequests().size(), 1);
    EXPECT_EQ(requests.incomingRequests()[0].resourceName, "Living room plug");
    EXPECT_EQ(requests.incomingRequests()[0].requestedAccess, "view");
    ASSERT_EQ(requests.outgoingTransfers().size(), 1);
    EXPECT_EQ(requests.outgoingTransfers()[0].toEmail, "mia@casoru.test");
    ASSERT_EQ(requests.activeEmergency().size(), 1);
    EXPECT_TRUE(requests.activeEmergency()[0].expiresAt.has_value());

    HomeFamilyScreenState homes;
    runSync(homes.loadNow());
    ASSERT_EQ(homes.homes().size(), 1);
    EXPECT_EQ(homes.homes()[0].name, "Demo Home");
    EXPECT_EQ(homes.homes()[0].role, "owner");
}

// Loads the invitation, declines it and loads it again with the same token.
TEST_F(DevServerAccess, TheDemoInvitationPreviewsUntilDeclined)
{
    InvitationAcceptScreenState invite;
    invite.setToken(QStringLiteral("demo-invite"));
    runSync(invite.loadNow());
    ASSERT_TRUE(invite.hasInvitation());
    EXPECT_EQ(invite.accessLabel(), "View only");
    EXPECT_EQ(invite.devicesText(), "1 device");
    runSync(invite.declineNow());

    // A fresh state holds nothing from the first one, so what it reports after loading comes from
    // the backend and shows that the decline was stored there.
    InvitationAcceptScreenState again;
    again.setToken(QStringLiteral("demo-invite"));
    runSync(again.loadNow());
    EXPECT_FALSE(again.hasInvitation());
    // A used-up invitation has to be reported as an error, not just shown as an empty screen.
    EXPECT_FALSE(again.error().isEmpty());
}

TEST_F(DevServerAccess, AiAccessSwitchesStayAsSet)
{
    McpAccessScreenState first;
    runSync(first.loadNow());
    EXPECT_EQ(first.error(), "");
    // The sizes checked here guard the fixed positions used below: resource rows 0 and 2, own rows
    // 0 and 1, and share row 0.
    ASSERT_EQ(first.resourceRows().size(), 3);
    EXPECT_TRUE(first.resourceRows()[0].supportsWrite);
    EXPECT_FALSE(first.resourceRows()[2].supportsWrite);
    ASSERT_EQ(first.ownRows().size(), 2);
    EXPECT_TRUE(first.ownRows()[0].enabled);
    EXPECT_FALSE(first.ownRows()[1].enabled);
    ASSERT_EQ(first.shareRows().size(), 1);
    EXPECT_EQ(first.shareRows()[0].sharedEmail, "mia@casoru.test");

    // Row 1 is the device whose access starts switched off, so switching it on is a visible
    // change.
    const QString sensor = first.ownRows()[1].device.id;
    first.toggleOwn(sensor, false, true);
    first.toggleResource(QStringLiteral("messages"), true, true);
    // The toggles return before their writes have finished. Loading the second state any earlier
    // could read the old switches.
    ASSERT_TRUE(waitUntil([&] { return !first.writing(); }, 5000));

    McpAccessScreenState reopened;
    runSync(reopened.loadNow());
    ASSERT_EQ(reopened.ownRows().size(), 2);
    EXPECT_TRUE(reopened.ownRows()[1].enabled);
    // Only access was switched on for the sensor, so its write switch must still be off; for the
    // first resource it is the write switch that was turned on.
    EXPECT_FALSE(reopened.ownRows()[1].canWrite);
    EXPECT_TRUE(reopened.resourceRows()[0].canWrite);
}

}  // namespace
