// The local backend's location sharing answers the application's own client:
// the demo account shares with Mia Chen for 8 hours, a grant replaces the
// person's earlier one, revoke and the master switch last, and each user
// keeps a state of their own.
#include <gtest/gtest.h>

#include "app/features/location/domain/location_share_target.h"
#include "app/services/location_share.h"
#include "tests/support/api_fixture.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// This fixed instant replaces the server's clock, which lets the tests compare an expiry exactly
// instead of within a margin. The fixture creates the demo account under that clock and signs it
// in. The tests then call the application's LocationShareApi and read the state back after a
// change, so they check what the server kept and not just what a call returned. Calls act for the
// signed-in user, so signInAs decides whose state is read.
const QDateTime kLocationShareDemoNow =
    QDateTime::fromString(QStringLiteral("2026-06-01T09:00:00.000Z"), Qt::ISODateWithMs);

class DevServerLocationShare : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [](const QString&) {};
        // The clock is set before the demo account is created, so times stamped while creating it
        // already use the fixed instant.
        server.store().now = [] { return kLocationShareDemoNow; };
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        signInAs(demo.userId);
    }
    void signInAs(const QString& userId)
    {
        const devserver::IssuedTokens t = server.store().createSession(userId, "dev-test", "Test");
        signIn(userId, t.token, t.refreshToken);
    }
    devserver::DevServer server;
    devserver::DemoAccount demo;
};

TEST_F(DevServerLocationShare, TheDemoSharesWithMiaAndEditsLast)
{
    const LocationSharingState first = runSync(LocationShareApi::getState());
    EXPECT_TRUE(first.sharingEnabled);
    ASSERT_EQ(first.consumers.size(), 1);
    const LocationShareConsumer mia = first.consumers[0];
    EXPECT_EQ(mia.displayName, "Mia Chen");
    EXPECT_EQ(mia.precision, LocationSharingPrecision::exact);
    // 8 * 3600 is 28800 seconds, so a grant made at 09:00 UTC ends at 17:00 UTC the same day.
    EXPECT_EQ(mia.expiresAt, kLocationShareDemoNow.addSecs(8 * 3600));
    // The active list is asked for at the fixed instant too; with the machine's own clock the
    // result would depend on the day the test runs.
    EXPECT_EQ(first.activeConsumers(kLocationShareDemoNow).size(), 1);

    // By e-mail: the same person, so her grant is replaced, not doubled.
    const LocationShareConsumer regranted =
        runSync(LocationShareApi::grant("mia@casoru.test", LocationSharingPrecision::approximate));
    EXPECT_EQ(regranted.userId, mia.userId);
    // No duration was passed, so the new grant has no end; the eight hours of the one it replaced
    // are not carried over.
    EXPECT_FALSE(regranted.expiresAt.has_value());
    runSync(LocationShareApi::setSharingEnabled(false, LocationSharingPrecision::approximate));
    const LocationSharingState edited = runSync(LocationShareApi::getState());
    EXPECT_FALSE(edited.sharingEnabled);
    EXPECT_EQ(edited.precision, LocationSharingPrecision::approximate);
    // Turning sharing off keeps the grants: Mia is still listed, now with the precision of her
    // second grant.
    ASSERT_EQ(edited.consumers.size(), 1);
    EXPECT_EQ(edited.consumers[0].precision, LocationSharingPrecision::approximate);

    runSync(LocationShareApi::revoke(mia.userId));
    EXPECT_TRUE(runSync(LocationShareApi::getState()).consumers.isEmpty());
    // The grant is already gone, so a second revoke is an error and not a silent success.
    EXPECT_THROW(runSync(LocationShareApi::revoke(mia.userId)), ApiException);
    EXPECT_THROW(runSync(LocationShareApi::grant("nobody@casoru.test", LocationSharingPrecision::exact)), ApiException);
    EXPECT_THROW(runSync(LocationShareApi::grant(demo.userId, LocationSharingPrecision::exact)), ApiException);
    // A duration of 0 hours is refused and does not mean "no end"; leaving the argument out does,
    // as the second grant above shows.
    EXPECT_THROW(runSync(LocationShareApi::grant(mia.userId, LocationSharingPrecision::exact, 0)), ApiException);

    // Mia has a state of her own, and it starts empty.
    signInAs(mia.userId);
    // A default state is the expected value, so being on the receiving end of a grant has left
    // nothing in Mia's own state.
    EXPECT_EQ(runSync(LocationShareApi::getState()), LocationSharingState{});
}

TEST_F(DevServerLocationShare, NoorIsFoundByTheUserSearchAndGrantedByHerId)
{
    const LocationShareTarget noor = runSync(resolveLocationShareTarget(QStringLiteral("noor")));
    ASSERT_EQ(noor.outcome, LocationShareTarget::Outcome::found);
    EXPECT_EQ(noor.confirmation(), "Share with Noor Haddad (noor@casoru.test)?");
    // The id found by the search goes straight into the grant, which ties the two calls to the
    // same person.
    const LocationShareConsumer granted =
        runSync(LocationShareApi::grant(noor.targetUserId, LocationSharingPrecision::exact, 8));
    EXPECT_EQ(granted.userId, noor.targetUserId);
    EXPECT_EQ(granted.displayName, "Noor Haddad");
    // Mia, a connection, is found without the search.
    EXPECT_EQ(runSync(resolveLocationShareTarget(QStringLiteral("mia"))).confirmation(),
              "Share with Mia Chen (mia@casoru.test)?");
    // A name without a match comes back as an outcome, not as an exception, so there is nothing to
    // catch here.
    EXPECT_EQ(runSync(resolveLocationShareTarget(QStringLiteral("nobody-here"))).outcome,
              LocationShareTarget::Outcome::notFound);
}

}  // namespace
