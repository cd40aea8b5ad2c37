// The page frame's own rules: the back button, pull-to-refresh, the call
// status action and the account avatar; and the incoming connection request
// count behind the drawer's badge.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/shared/services/connection_notification_service.h"
#include "app/shared/services/unread_service.h"
#include "app/shared/widgets/dashboard_scaffold.h"
#include "tests/support/api_fixture.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

// The rows fix the order of the rules. hideBack wins over everything, showBack then forces the
// button even with nothing to pop, and otherwise canPop alone decides.
TEST(DashboardFrame, BackButtonRules)
{
    struct Case {
        bool hideBack, showBack, canPop, shown;
    };
    for (const Case& c :
         {Case{false, false, false, false}, Case{false, false, true, true}, Case{false, true, false, true},
          Case{true, true, true, false}, Case{true, false, true, false}}) {
        EXPECT_EQ(DashboardScaffoldState::backVisible(c.hideBack, c.showBack, c.canPop), c.shown)
            << c.hideBack << c.showBack << c.canPop;
    }
}

TEST(CallStatusAction, ShownAndIconByPhaseAndOffer)
{
    using P = CallPhase;
    // The first four fields are the inputs and the last two the expected results. Rows are filled
    // by position, so a field added or moved here changes the meaning of every row below.
    struct Case {
        P phase;
        bool offer, offerVideo, videoCall;
        bool shown, video;
    };
    const QList<Case> cases{
        {P::idle, false, false, false, false, false},
        {P::ringing, false, false, false, false, false},  // ringing alone does not count
        {P::ringing, true, true, false, true, true},      // a pending video offer
        {P::idle, true, false, false, true, false},
        {P::calling, false, false, false, true, false},
        {P::connecting, false, false, true, true, true},
        {P::inCall, false, false, false, true, false},  // answered as audio: the handset
        {P::inCall, false, false, true, true, true},
        {P::idle, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CallStatusActionState::shouldShow(c.phase, c.offer), c.shown) << static_cast<int>(c.phase);
        // A pending offer takes its icon from offerVideo, a call from videoCall. The last row
        // leaves videoCall set while idle with no offer and still expects no video icon.
        EXPECT_EQ(CallStatusActionState::showsVideo(c.phase, c.offer, c.offerVideo, c.videoCall), c.video)
            << static_cast<int>(c.phase);
    }
    // The engine of this build is idle: nothing shown.
    CallStatusActionState action;
    EXPECT_FALSE(action.shown());
}

TEST(AccountAvatar, Initials)
{
    // Each name is trimmed, then gives its first letter in upper case, so " anna " and "berg" make
    // AB. The user name counts only when both names are blank: "zed" adds nothing here but gives Z
    // two lines down.
    EXPECT_EQ(AccountAvatarState::initialsFor(" anna ", "berg", "zed"), "AB");
    EXPECT_EQ(AccountAvatarState::initialsFor("anna", "", "zed"), "A");
    EXPECT_EQ(AccountAvatarState::initialsFor("  ", "", "zed"), "Z");
    EXPECT_EQ(AccountAvatarState::initialsFor("", "", ""), "");
}

namespace {

// Serves profiles by user id and resets the process-wide services on both sides of a test, so that
// a count left by one test cannot show up in the next.
class FrameServicesTest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        ConnectionNotificationService::instance().resetForTest();
        UnreadService::instance().reset();
        // The handler reads the map when a request arrives, so a test can fill it after SetUp. An
        // id that is not in the map gets an empty profile in a successful envelope, not an error.
        backend->route("GET", "/User/get", [this](const RecordedRequest& r) {
            const QString id = r.query.queryItemValue("userId");
            return FakeResponse::envelope(profiles.value(id, Json::object()));
        });
    }
    void TearDown() override
    {
        ConnectionNotificationService::instance().resetForTest();
        UnreadService::instance().reset();
        // The active account is reached through a static function, so an id set by a test would
        // outlive it unless cleared here.
        AccountStore::activeChanged().setValue({});
        ApiFixture::TearDown();
    }
    QMap<QString, Json> profiles;
};

}  // namespace

TEST_F(FrameServicesTest, AvatarLoadsAndFollowsTheActiveAccount)
{
    profiles["u1"] = {{"id", "u1"}, {"firstName", "anna"}, {"lastName", "berg"}, {"pictureUrl", ""}};
    profiles["u2"] = {{"id", "u2"}, {"userName", "zed"}};
    profiles["u3"] = {{"id", "u3"}};
    signIn("u1", "t1", "r1");
    AccountAvatarState avatar;
    // QML calls this hook for objects it creates. This one is made in C++, so the test calls it by
    // hand to start the first load.
    avatar.componentComplete();
    ASSERT_TRUE(waitUntil([&] { return avatar.loads() == 1; }));
    EXPECT_EQ(avatar.initials(), "AB");
    EXPECT_EQ(avatar.userId(), "u1");

    signIn("u2", "t2", "r2");
    // Setting the value is the announcement that makes the avatar load again. The new account is
    // signed in first, so that it is in place by then.
    AccountStore::activeChanged().setValue("u2");
    ASSERT_TRUE(waitUntil([&] { return avatar.loads() == 2; }));
    // u2 has no first or last name, so the initial comes from the user name "zed".
    EXPECT_EQ(avatar.initials(), "Z");
    // Announcing the account already shown loads nothing.
    AccountStore::activeChanged().setValue(" u2 ");
    // Gives a load started by mistake the chance to send its request before the requests are
    // counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(backend->requestsTo("GET", "/User/get").size(), 2);

    signIn("u3", "t3", "r3");
    AccountStore::activeChanged().setValue("u3");
    ASSERT_TRUE(waitUntil([&] { return avatar.loads() == 3; }));
    EXPECT_EQ(avatar.initials(), "");  // the person icon

    // A failed profile keeps what is shown.
    backend->route("GET", "/User/get", FakeResponse::json(500, {{"success", false}}));
    // Without this, reload could be answered from the cached profile and would never meet the 500.
    UserService::clearCachedProfile();
    avatar.reload();
    // Waits for the request rather than for loads(), which a failure leaves at 3. It is the fourth
    // after one each for u1, u2 and u3.
    ASSERT_TRUE(waitUntil([&] { return backend->requestsTo("GET", "/User/get").size() == 4; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(avatar.loads(), 3);
    EXPECT_EQ(avatar.userId(), "u3");
}

TEST_F(FrameServicesTest, PullToRefreshForgetsTheProfileForAQuarterSecond)
{
    profiles["u1"] = {{"id", "u1"}, {"firstName", "anna"}};
    signIn("u1", "t1", "r1");
    runSync(UserService::getById("u1"));
    runSync(UserService::getById("u1"));
    // Two reads made one request, so the second came from the cache. The second request at the end
    // can therefore only come from refresh dropping the cached profile.
    ASSERT_EQ(backend->requestsTo("GET", "/User/get").size(), 1);

    DashboardScaffoldState frame;
    QSignalSpy finished(&frame, &DashboardScaffoldState::refreshFinished);
    {
        VirtualClock clock;
        frame.refresh();
        EXPECT_TRUE(frame.refreshing());
        // 249 ms is the last moment at which the frame still refreshes; one more makes 250 and
        // ends it with a single refreshFinished.
        clock.advance(249);
        EXPECT_TRUE(frame.refreshing());
        clock.advance(1);
        EXPECT_FALSE(frame.refreshing());
        EXPECT_EQ(finished.count(), 1);
    }
    runSync(UserService::getById("u1"));
    EXPECT_EQ(backend->requestsTo("GET", "/User/get").size(), 2);
}

TEST_F(FrameServicesTest, IncomingRequestCountIsThrottledAndFeedsTheBadge)
{
    int incoming = 2;
    backend->route("GET", "/connections/list", [&](const RecordedRequest& r) {
        // Another type is refused, so the count below proves that the service asked for incoming
        // requests.
        if (r.query.queryItemValue("type") != "incoming")
            return FakeResponse::json(400, {{"success", false}});
        Json list = Json::array();
        // The count is captured by reference, so a change to it takes effect with the next
        // request.
        for (int i = 0; i < incoming; ++i)
            list.push_back({{"connectionId", "c" + std::to_string(i)}});
        return FakeResponse::envelope(Json{{"data", list}});
    });
    ConnectionNotificationService& s = ConnectionNotificationService::instance();

    // Signed out: nothing is asked.
    runSync(ConnectionNotificationService::refreshIncomingCountNow());
    EXPECT_TRUE(backend->requestsTo("GET", "/connections/list").isEmpty());

    signIn("u1", "t1", "r1");
    VirtualClock clock;
    runSync(ConnectionNotificationService::refreshIncomingCountNow());
    EXPECT_EQ(UnreadService::instance().incomingConnCount(), 2);
    EXPECT_TRUE(s.hasNewConnectionEvent());

    incoming = 0;
    // One millisecond short of the 30000 ms interval the call returns without a request. The step
    // of 1 below completes the interval, and the new count of 0 also clears the event flag.
    clock.advance(29999);
    runSync(ConnectionNotificationService::refreshIncomingCountNow());
    EXPECT_EQ(backend->requestsTo("GET", "/connections/list").size(), 1);
    clock.advance(1);
    runSync(ConnectionNotificationService::refreshIncomingCountNow());
    EXPECT_EQ(backend->requestsTo("GET", "/connections/list").size(), 2);
    EXPECT_EQ(UnreadService::instance().incomingConnCount(), 0);
    EXPECT_FALSE(s.hasNewConnectionEvent());

    // A failure changes nothing and is retried at once.
    incoming = 5;
    // Passes a whole interval after the last success, so that the failing request is really sent
    // and not throttled.
    clock.advance(30000);
    backend->route("GET", "/connections/list", FakeResponse::json(500, {{"success", false}}));
    runSync(ConnectionNotificationService::refreshIncomingCountNow());
    EXPECT_EQ(UnreadService::instance().incomingConnCount(), 0);
    // The list is accepted under "Data" as well as "data", and its length is what counts: one
    // empty object without an id makes 1.
    backend->route("GET", "/connections/list", FakeResponse::envelope(Json{{"Data", Json::array({Json::object()})}}));
    // The clock has not moved since the failure, so this request shows that only a success starts
    // the interval.
    runSync(ConnectionNotificationService::refreshIncomingCountNow());
    EXPECT_EQ(UnreadService::instance().incomingConnCount(), 1);
    EXPECT_TRUE(s.hasNewConnectionEvent());
}
