// The local backend's support-access code: the demo account's pending code
// counts down from the run's first read and is gone after ten minutes.
#include <gtest/gtest.h>

#include "app/features/support/presentation/support_access_code_screen_state.h"
#include "tests/support/api_fixture.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Drives the application's support-code screen state against a local server whose store clock the
// test controls, so ten minutes pass without waiting. The fixture saves a session for the demo
// account, and the test then loads the state at 0, 200 and 600 seconds on that clock.
class DevServerSupportCode : public ApiFixture {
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
        // The test's clock refers to a local variable that is gone by now, so a real one replaces
        // it before the base teardown runs.
        server.store().now = [] { return QDateTime::currentDateTimeUtc(); };
        ApiFixture::TearDown();
    }
    devserver::DevServer server;
    devserver::DemoAccount demo;
};

TEST_F(DevServerSupportCode, TheDemoCodeCountsDownAndExpires)
{
    const QDateTime start = QDateTime::currentDateTimeUtc();
    QDateTime now = start;
    server.store().now = [&now] { return now; };
    SupportAccessCodeScreenState s;
    runSync(s.loadNow());
    ASSERT_TRUE(s.hasCode());
    EXPECT_EQ(s.groupedCode(), "482 913");
    EXPECT_EQ(s.requestedBy(), "CaSORU Support");
    EXPECT_FALSE(s.reason().isEmpty());

    now = start.addSecs(200);
    runSync(s.loadNow());
    // 600 - 200 leaves 400 seconds; one second less is accepted too.
    EXPECT_LE(s.remainingSeconds(), 400);
    EXPECT_GE(s.remainingSeconds(), 399);
    now = start.addSecs(600);
    runSync(s.loadNow());
    EXPECT_FALSE(s.hasCode());
    // An expired code is a normal empty answer, not a failed load.
    EXPECT_FALSE(s.failed());
}

}  // namespace
