// The call push bridge: which push data maps are call invites and what they
// carry, the stored invite handed over once at the next start (fresh, missed,
// unreadable, written by an earlier version, for another account), and the
// call console kept on screen (its retries, the minimised window, the
// messages screen already on top).
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "app/core/debug_print.h"
#include "app/core/navigation/navigator.h"
#include "app/core/navigation/route_logging.h"
#include "app/platform/preferences_store.h"
#include "app/services/call_history_store.h"
#include "app/services/call_push_bridge.h"
#include "app/shared/services/auth_storage.h"
#include "tests/support/async_test.h"
#include "tests/support/core_fixture.h"
#include "tests/support/virtual_clock.h"

namespace casoru {
namespace {

using casoru::testing::runSync;

// Two plain tests feed push data maps straight to the parsing functions; the rest go through
// CallPushBridge, whose state is static. There a background message writes the invite under
// kPendingKey, consumeStoredPayload takes it out and makes it the active invite, and
// ensureCallConsoleVisible pushes the messages route while that invite is a reason to show it.
// Time moves on the virtual clock, so ages and retry delays are exact to the millisecond. A
// restore needs frame() as well as its delay, so the tests check the navigator's depth after both.
TEST(CallInviteFromPush, TheTableOfPushData)
{
    // Made before nowMs is read and not advanced afterwards, so an id built from the current time
    // inside the parser equals the one in the table.
    casoru::testing::VirtualClock clock;
    const QString nowMs = QString::number(clock.now().toMSecsSinceEpoch());
    struct Case {
        const char* what;
        QVariantMap data;
        bool looksLikeInvite;
        QString callerId;  // empty: no invite
        QString callId;
        bool video;
    };
    // The two verdicts are separate: a map can look like an invite and still yield none. The lone
    // CALLID row is such a case, because no caller id can be read from it.
    const std::vector<Case> cases = {
        {"a missed call with ids",
         {{"type", "missed_call"}, {"callId", "c1"}, {"callerId", "u1"}},
         false,
         {},
         {},
         false},
        {"handled, although typed a call",
         {{"notification_type", "call_handled"}, {"type", "call"}, {"callerId", "u1"}},
         false,
         {},
         {},
         false},
        {"an ended call by its event", {{"event", "call_ended"}, {"call_id", "c1"}}, false, {}, {}, false},
        {"an invite event in capitals", {{"event", "CALL.INVITE"}, {"fromUserId", "u2"}}, true, "u2", {}, false},
        {"a lone CALLID key", {{"CALLID", "c9"}}, true, {}, {}, false},
        {"a capitalised caller key is not read", {{"CallerId", "u4"}}, true, {}, {}, false},
        {"lower-cased spelling is read", {{"callerid", "u5"}, {"callid", "c5"}}, true, "u5", "c5", false},
        {"a typed call without a call id", {{"type", "call"}, {"callerId", "u3"}}, true, "u3", "u3_" + nowMs, false},
        {"is_video yes in any case", {{"callerId", "u6"}, {"is_video", "YeS"}, {"id", "c6"}}, true, "u6", "c6", true},
        {"call_type video", {{"caller_id", "u7"}, {"call_type", "video"}, {"callId", "c7"}}, true, "u7", "c7", true},
        {"isVideo false", {{"callerId", "u8"}, {"isVideo", "false"}, {"callId", "c8"}}, true, "u8", "c8", false},
        {"an unrelated message", {{"type", "dm"}, {"messageId", "m1"}}, false, {}, {}, false},
        {"nothing at all", {}, false, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(looksLikeCallInvite(c.data), c.looksLikeInvite);
        const std::optional<CallInvite> invite = callInviteFromPushData(c.data);
        // ASSERT ends the whole test at the first row that disagrees, as the lines below read
        // through the optional.
        ASSERT_EQ(invite.has_value(), !c.callerId.isEmpty());
        if (!invite)
            continue;
        EXPECT_EQ(invite->callerId, c.callerId);
        // An empty callId in a row means the id is not checked. The CALL.INVITE row carries no id
        // and leaves it open, while the typed call without one pins the made-up form, caller id,
        // underscore, milliseconds.
        if (!c.callId.isEmpty()) {
            EXPECT_EQ(invite->callId, c.callId);
        }
        EXPECT_EQ(invite->isVideo, c.video);
    }
}

TEST(CallInviteFromPush, OnlyAnIsoSendTimeIsTakenAndTheFormRoundTrips)
{
    casoru::testing::VirtualClock clock;
    // No call id is given here, so the parser makes one up; the round trip below then shows that
    // this same id comes back from the stored form.
    const auto sent = callInviteFromPushData(
        {{"callerId", "u1"}, {"callerName", "Ada"}, {"sentAt", "2026-03-01T10:00:00Z"}, {"video", true}});
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->receivedAt.toUTC(), QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
    // A count of seconds is not taken as the send time: receivedAt falls back to the clock's now.
    const auto seconds = callInviteFromPushData({{"callerId", "u1"}, {"ts", "1700000000"}});
    ASSERT_TRUE(seconds);
    EXPECT_EQ(seconds->receivedAt.toMSecsSinceEpoch(), clock.now().toMSecsSinceEpoch());

    const QJsonObject stored = sent->toJson();
    // QJsonObject returns its keys sorted, hence the alphabetical order. The comparison is exact,
    // so adding a field to the stored form fails here.
    EXPECT_EQ(stored.keys(), (QStringList{"callId", "callerId", "callerName", "isVideo", "receivedAt"}));
    EXPECT_TRUE(stored.value("isVideo").toBool());
    const auto back = CallInvite::fromJson(stored.toVariantMap());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->callId, sent->callId);
    EXPECT_EQ(back->displayLabel(), "Ada");
    EXPECT_TRUE(back->isVideo);
    EXPECT_EQ(back->receivedAt.toMSecsSinceEpoch(), sent->receivedAt.toMSecsSinceEpoch());
    // Without a callerName the label falls back to the caller id, and a video flag stored as the
    // text "1" still counts as true. A map without a caller id gives no invite at all.
    EXPECT_EQ(CallInvite::fromJson({{"callerId", "u2"}, {"isVideo", "1"}})->displayLabel(), "u2");
    EXPECT_TRUE(CallInvite::fromJson({{"callerId", "u2"}, {"isVideo", "1"}})->isVideo);
    EXPECT_FALSE(CallInvite::fromJson({{"callerName", "nobody"}}));
}

// Holds a navigator with "/dashboard" at the bottom, so depth 1 means nothing was pushed and depth
// 2 means the console was opened once.
class CallPushBridgeTest : public casoru::testing::CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        // The bridge and the history are shared by the whole process, so what an earlier test left
        // behind would otherwise show up in this one.
        CallPushBridge::resetForTest();
        CallHistoryStore::instance().reset();
        NavigatorState::setRoot(&nav);
        // Attached before the first push, so the observer is told of the dashboard route too.
        nav.addObserver(&observer);
        nav.pushNamed("/dashboard");
    }
    void TearDown() override
    {
        // The root is a static pointer to this fixture's nav member, so it is cleared before that
        // member is destroyed.
        NavigatorState::setRoot(nullptr);
        LoggingNavigatorObserver::resetCurrentRouteName();
        CallPushBridge::resetForTest();
        CoreFixture::TearDown();
    }
    // Stores the invite at the present time and then lets it age by ageMs. Entries in extra
    // replace the defaults of the same key, since QMap::insert overwrites.
    void storeInvite(qint64 ageMs, QVariantMap extra = {})
    {
        QVariantMap data{{"type", "incoming_call"}, {"callerId", "u7"}, {"callId", "c1"}, {"callerName", "Ada"}};
        data.insert(extra);
        runSync(CallPushBridge::handleBackgroundMessage(data));
        clock.advance(ageMs);
    }
    // Saves a token and the account id: the console is not opened without the token, and the id is
    // what an invite's addressee is compared with.
    void signIn(const QString& userId = QStringLiteral("u1")) { runSync(AuthStorage::save("tok", "ref", userId)); }
    // Lets the end-of-frame restore run.
    void frame() { clock.advance(0); }
    casoru::testing::VirtualClock clock;
    NavigatorState nav;
    LoggingNavigatorObserver observer;
    ScopedDebugCapture log;
};

// Stored at 0 s and read at 30 s, the invite is checked again at 90 s, where it still counts, and
// 1 ms later, where it does not. Being stale does not clear the active invite; clearActivePayload
// does.
TEST_F(CallPushBridgeTest, AFreshStoredInviteIsHandedOverOnceAndStaysAReasonFor90Seconds)
{
    storeInvite(30'000);
    // Read straight from the preferences, before consuming removes it, to show that the invite's
    // own fields sit at the top level and not inside a "data" object.
    const QJsonObject stored =
        QJsonDocument::fromJson(prefs().getString(CallPushBridge::kPendingKey)->toUtf8()).object();
    EXPECT_EQ(stored.value("callerId").toString(), "u7");
    EXPECT_FALSE(stored.value("isVideo").toBool());
    const auto invite = runSync(CallPushBridge::consumeStoredPayload());
    ASSERT_TRUE(invite.has_value());
    EXPECT_EQ(invite->callId, "c1");
    EXPECT_EQ(invite->callerName, "Ada");
    ASSERT_TRUE(CallPushBridge::activeInvite());
    EXPECT_EQ(CallPushBridge::activeInvite()->callId, "c1");
    EXPECT_TRUE(CallPushBridge::hasReasonToShowCallConsole());
    EXPECT_FALSE(prefs().contains(CallPushBridge::kPendingKey));
    EXPECT_FALSE(runSync(CallPushBridge::consumeStoredPayload()).has_value());
    // Exactly 90 s after it was sent is still fresh; a moment later it is not.
    clock.advance(60'000);
    EXPECT_TRUE(CallPushBridge::hasReasonToShowCallConsole());
    clock.advance(1);
    EXPECT_FALSE(CallPushBridge::hasReasonToShowCallConsole());
    EXPECT_TRUE(CallPushBridge::activeInvite()) << "held until cleared";
    runSync(CallPushBridge::clearActivePayload());
    EXPECT_FALSE(CallPushBridge::activeInvite());
}

// One second past the limit the invite is not handed over but written to the call history, with
// its caller, name and video flag kept. The key goes as well, so a later start finds nothing to
// record again.
TEST_F(CallPushBridgeTest, AnInviteStored91SecondsAgoIsAMissedCall)
{
    storeInvite(91'000, {{"isVideo", "true"}});
    EXPECT_FALSE(runSync(CallPushBridge::consumeStoredPayload()).has_value());
    EXPECT_FALSE(CallPushBridge::activeInvite());
    ASSERT_EQ(CallHistoryStore::instance().logs().size(), 1);
    const auto entry = CallHistoryStore::instance().logs().first();
    EXPECT_EQ(entry.outcome, "missed");
    EXPECT_EQ(entry.peerId, "u7");
    EXPECT_TRUE(entry.isVideo);
    EXPECT_EQ(entry.peerLabel, "Ada");
    EXPECT_FALSE(prefs().contains(CallPushBridge::kPendingKey));
    EXPECT_FALSE(CallPushBridge::hasReasonToShowCallConsole());
}

TEST_F(CallPushBridgeTest, AStoredValueThatDoesNotReadIsRemovedAndLoggedOnce)
{
    // The values fail at different stages: text that is not JSON, JSON that is not an object, an
    // object without a caller id, and a wrapped push map that is a missed call and so no invite.
    for (const char* value : {"{not json", "[1, 2]", R"({"callId":"c1","callerName":"no caller"})",
                              R"({"data":{"type":"missed_call","callerId":"u1"}})"}) {
        SCOPED_TRACE(value);
        // Cleared for each value so that the count below covers this value's log lines alone.
        log.clear();
        prefs().setString(CallPushBridge::kPendingKey, value);
        EXPECT_FALSE(runSync(CallPushBridge::consumeStoredPayload()).has_value());
        EXPECT_FALSE(prefs().contains(CallPushBridge::kPendingKey));
        EXPECT_EQ(log.matching("[CallPushBridge] consume failed: ").size(), 1) << log.lines().join('\n').toStdString();
        EXPECT_FALSE(CallPushBridge::activeInvite());
    }
}

TEST_F(CallPushBridgeTest, AValueInTheEarlierDataFormIsReadOnceWithItsTime)
{
    // The earlier form keeps the raw push map under "data" and the time beside it, so the map goes
    // through the push parsing again, here with callType giving the video flag.
    const QJsonObject legacy{
        {"data", QJsonObject{{"type", "incoming_call"}, {"callerId", "u9"}, {"callId", "c9"}, {"callType", "video"}}},
        {"receivedAt", clock.now().addSecs(-20).toString(Qt::ISODateWithMs)}};
    prefs().setString(CallPushBridge::kPendingKey, QString::fromUtf8(QJsonDocument(legacy).toJson()));
    const auto invite = runSync(CallPushBridge::consumeStoredPayload());
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->callId, "c9");
    EXPECT_TRUE(invite->isVideo);
    // The stored time lies 20 s back, and 20 s plus 70.001 s is just past the 90 s limit. Counted
    // from the reading, the invite would still be fresh.
    clock.advance(70'001);
    EXPECT_FALSE(CallPushBridge::hasReasonToShowCallConsole()) << "fresh from the stored time, not the reading";
    EXPECT_FALSE(runSync(CallPushBridge::consumeStoredPayload()));
}

TEST_F(CallPushBridgeTest, AnInviteAddressedToAnotherAccountIsDropped)
{
    // Somebody has to be signed in for the addressee to be compared with; toUserId and recipientId
    // are both read as that addressee.
    signIn("u1");
    storeInvite(1'000, {{"toUserId", "u2"}});
    EXPECT_FALSE(runSync(CallPushBridge::consumeStoredPayload()).has_value());
    EXPECT_TRUE(log.contains("[CallPushBridge] consume dropped: "));
    EXPECT_FALSE(prefs().contains(CallPushBridge::kPendingKey));
    // A dropped invite leaves no missed call either, as it belongs to another account's history.
    EXPECT_TRUE(CallHistoryStore::instance().logs().isEmpty());
    // Addressed to the account that is signed in: handed over.
    storeInvite(1'000, {{"recipientId", "u1"}});
    EXPECT_TRUE(runSync(CallPushBridge::consumeStoredPayload()).has_value());
}

TEST_F(CallPushBridgeTest, TheConsoleOpensOnceWhenSignedInRetryingEvery600Ms)
{
    // The invite has to be consumed first: that makes it active, which is the reason for the
    // console to open.
    storeInvite(1'000);
    ASSERT_TRUE(runSync(CallPushBridge::consumeStoredPayload()).has_value());
    // No token yet: nothing is pushed; it tries again every 600 ms.
    runSync(CallPushBridge::ensureCallConsoleVisible());
    frame();
    EXPECT_EQ(nav.depth(), 1);
    clock.advance(599);
    frame();
    EXPECT_EQ(nav.depth(), 1);
    // The token arrives 599 ms into the wait, and the push comes with the timer at 600 ms.
    signIn();
    clock.advance(1);
    frame();
    ASSERT_EQ(nav.depth(), 2);
    EXPECT_EQ(nav.top()->name(), "/dashboard/messages");
    // The callRestore argument goes along with the route, which sets this push apart from a plain
    // visit to the messages screen.
    EXPECT_EQ(nav.top()->arguments().toMap().value("callRestore"), true);
    // Already on the messages screen: nothing more.
    runSync(CallPushBridge::ensureCallConsoleVisible());
    frame();
    EXPECT_EQ(nav.depth(), 2);
}

TEST_F(CallPushBridgeTest, WithoutANavigatorItRetriesEvery350Ms)
{
    // Signed in beforehand, so the missing navigator is the one obstacle and its shorter delay is
    // measured, not the 600 ms one for a missing token.
    signIn();
    storeInvite(1'000);
    ASSERT_TRUE(runSync(CallPushBridge::consumeStoredPayload()).has_value());
    NavigatorState::setRoot(nullptr);
    runSync(CallPushBridge::ensureCallConsoleVisible());
    // Many calls while a retry waits: still one retry, one push.
    runSync(CallPushBridge::ensureCallConsoleVisible());
    clock.advance(349);
    // The navigator is back 1 ms before the retry is due. The frame that follows pushes nothing,
    // so the retry waits for its timer.
    NavigatorState::setRoot(&nav);
    frame();
    EXPECT_EQ(nav.depth(), 1);
    clock.advance(1);
    frame();
    ASSERT_EQ(nav.depth(), 2);
    EXPECT_EQ(nav.top()->name(), "/dashboard/messages");
}

TEST_F(CallPushBridgeTest, MinimisedNothingBringsTheConsoleBackUntilExpanded)
{
    signIn();
    storeInvite(1'000);
    ASSERT_TRUE(runSync(CallPushBridge::consumeStoredPayload()).has_value());
    int minimisedSignals = 0;
    QObject::connect(&callPushSignals(), &CallPushSignals::minimizedChanged, [&](bool) { ++minimisedSignals; });
    CallPushBridge::markCallPageVisible(true);
    // Minimising also ends the page's visible state, without waiting for the page to report that
    // it has gone.
    CallPushBridge::minimizeCall();
    EXPECT_TRUE(CallPushBridge::isMinimised());
    EXPECT_FALSE(CallPushBridge::isCallPageVisible());
    // Hiding the page normally brings the console back, as the later part of this test shows;
    // while minimised, neither this nor a direct request does.
    CallPushBridge::markCallPageVisible(false);
    runSync(CallPushBridge::ensureCallConsoleVisible());
    frame();
    EXPECT_EQ(nav.depth(), 1);
    CallPushBridge::expandCall();
    EXPECT_FALSE(CallPushBridge::isMinimised());
    frame();
    frame();
    ASSERT_EQ(nav.depth(), 2);
    // One signal for minimising and one for expanding; the page's visibility reports and the
    // refused request in between add none.
    EXPECT_EQ(minimisedSignals, 2);
    // Leaving the call page brings it back; showing it ends a minimised state.
    nav.pop();
    // The pop has put the navigator back at depth 1, so reaching depth 2 again proves a new push
    // after the page was hidden.
    CallPushBridge::markCallPageVisible(true);
    CallPushBridge::markCallPageVisible(false);
    frame();
    frame();
    EXPECT_EQ(nav.depth(), 2);
    CallPushBridge::minimizeCall();
    CallPushBridge::markCallPageVisible(true);
    EXPECT_FALSE(CallPushBridge::isMinimised());
    // The incoming-call page request is a mark the messages screen clears.
    EXPECT_TRUE(CallPushBridge::requestIncomingCallPage());
    EXPECT_TRUE(CallPushBridge::incomingCallPageRequested());
    EXPECT_FALSE(CallPushBridge::clearIncomingCallPageRequest());
    EXPECT_FALSE(CallPushBridge::incomingCallPageRequested());
}

}  // namespace
}  // namespace casoru
