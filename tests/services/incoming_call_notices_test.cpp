// Notices of calls and messages: the invite's time stamp, and what reaches
// a real notification service over a private D-Bus session bus (one notice
// per call, the resolver's name over a placeholder, the missed-call and
// message texts, the notice of an ended call removed), and a desktop
// without a notification service, where notices are skipped with one line.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/desktop_notifier.h"
#include "app/services/calls/caller_identity.h"
#include "app/services/incoming_call_notification_service.h"
#include "tests/support/async_test.h"
#include "tests/support/core_fixture.h"
#include "tests/support/fake_notification_server.h"
#include "tests/support/virtual_clock.h"

namespace casoru {
namespace {

using casoru::testing::runSync;
using casoru::testing::waitUntil;

TEST(IncomingCallTimestamp, TenDigitsAreSecondsThirteenMillisecondsAndTheRestIsNow)
{
    casoru::testing::VirtualClock clock;
    const qint64 now = clock.now().toMSecsSinceEpoch();
    struct Case {
        QVariant value;
        qint64 ms;
    };
    for (const Case& c :
         {Case{QStringLiteral("1700000123"), 1700000123000LL}, Case{QStringLiteral(" 1700000123456 "), 1700000123456LL},
          Case{QVariant(qint64(1700000123)), 1700000123000LL}, Case{QVariant(qint64(99999999999LL)), 99999999999000LL},
          Case{QVariant(qint64(100000000000LL)), 100000000000LL}, Case{QStringLiteral("0"), now},
          Case{QStringLiteral("-5"), now}, Case{QStringLiteral("x"), now},
          Case{QStringLiteral("2026-01-01T00:00:00Z"), now}, Case{QVariant(), now}}) {
        SCOPED_TRACE(c.value.toString().toStdString());
        const QDateTime t = parseIncomingCallTimestamp(c.value);
        EXPECT_EQ(t.toMSecsSinceEpoch(), c.ms);
        EXPECT_EQ(t.timeSpec(), Qt::LocalTime);
    }
}

TEST(IncomingCallNoticeIds, TheSameKeyReachesTheSameNotice)
{
    EXPECT_EQ(incomingNoticeId("c-1"), incomingNoticeId(QStringLiteral("c-1")));
    EXPECT_NE(incomingNoticeId("c-1"), incomingNoticeId("missed_c-1"));
    EXPECT_GE(incomingNoticeId("dm_u1"), 0);
    // FNV-1a of "a", kept to 31 bits.
    EXPECT_EQ(incomingNoticeId("a"), int(0xe40c292cu & 0x7fffffffu));
}

class IncomingCallNotices : public casoru::testing::CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        ASSERT_TRUE(bus.start()) << bus.error().toStdString();
    }
    void serve()
    {
        ASSERT_TRUE(server.serveOn(bus.address()));
        useNotifier();
    }
    void useNotifier()
    {
        ServiceRegistry::current().provide<DesktopNotifier>(
            std::make_unique<DBusDesktopNotifier>(bus.connect(QStringLiteral("app"))));
    }
    QVariantMap payloadOf(const casoru::testing::ReceivedNotice& n) const
    {
        return QJsonDocument::fromJson(n.hints.value(QStringLiteral("x-casoru-payload")).toString().toUtf8())
            .object()
            .toVariantMap();
    }
    IncomingCallNotificationService& notices() { return IncomingCallNotificationService::instance(); }

    casoru::testing::PrivateSessionBus bus;
    casoru::testing::FakeNotificationServer server;
    ScopedDebugCapture log;
};

TEST_F(IncomingCallNotices, OneCallGivesOneNoticeUnderTheConnectionsName)
{
    serve();
    // Mia is one of the user's connections; her invite came without a name.
    CallerIdentityResolver::instance().rebuildFromCache(nlohmann::ordered_json::parse(
        R"({"connected": [{"user": {"userId": "U-MIA", "firstName": "Mia", "lastName": "Chen",
                                     "pictureUrl": "https://pics.test/mia.jpg"}}]})"));
    const QVariantMap invite{{"call_id", "c-1"},
                             {"caller_id", "u-mia"},
                             {"caller_name", "CaSORU Caller"},
                             {"call_type", "video"},
                             {"timestamp", "1700000000"}};
    runSync(notices().showIncomingCall(IncomingCallData::fromMap(invite)));
    runSync(notices().showIncomingCall(IncomingCallData::fromMap(invite)));
    ASSERT_TRUE(waitUntil([&] { return !server.notices.empty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(server.notices.size(), 1u);
    const auto& n = server.notices[0];
    EXPECT_EQ(n.summary, "CaSORU - Incoming video call");
    EXPECT_EQ(n.body, "Mia Chen is calling you");
    EXPECT_EQ(n.hints.value("urgency").toInt(), 2);
    const QVariantMap payload = payloadOf(n);
    EXPECT_EQ(payload.value("callId"), "c-1");
    EXPECT_EQ(payload.value("callerName"), "Mia Chen");
    EXPECT_EQ(payload.value("callerAvatarUrl"), "https://pics.test/mia.jpg");
    EXPECT_EQ(payload.value("timestamp").toLongLong(), 1700000000000LL);

    // A caller nobody knows keeps the name sent; an invite without an id
    // is a call of its own each time.
    runSync(notices().showIncomingCall(IncomingCallData::fromMap({{"callerName", " Bea "}})));
    runSync(notices().showIncomingCall(IncomingCallData::fromMap({{"callerName", " Bea "}})));
    ASSERT_TRUE(waitUntil([&] { return server.notices.size() == 3; }));
    EXPECT_EQ(server.notices[1].body, "Bea is calling you");
    EXPECT_EQ(server.notices[1].summary, "CaSORU - Incoming voice call");
}

TEST_F(IncomingCallNotices, MissedCallsAndMessagesAreNamedAndAnEndedCallsNoticeGoes)
{
    serve();
    runSync(notices().showIncomingCall(IncomingCallData::fromMap({{"callId", "c-7"}, {"callerName", "Leo"}})));
    ASSERT_TRUE(waitUntil([&] { return server.notices.size() == 1; }));

    // The call's notice goes, whether or not the service had answered yet.
    runSync(notices().showMissedCall("c-7", "u-leo", "  ", false));
    ASSERT_TRUE(waitUntil([&] { return server.notices.size() == 2 && server.closed.size() == 1; }));
    EXPECT_EQ(server.closed, std::vector<uint>{server.notices[0].id});
    EXPECT_EQ(server.notices[1].summary, "Missed voice call");
    EXPECT_EQ(server.notices[1].body, "From CaSORU Caller · tap to call back");
    EXPECT_EQ(payloadOf(server.notices[1]),
              (QVariantMap{{"notification_type", "missed_call"},
                           {"callId", "c-7"},
                           {"callerId", "u-leo"},
                           {"callerName", "CaSORU Caller"},
                           {"callType", "voice"}}));
    // The missed call let go of the id: the same call may ring again.
    runSync(notices().showIncomingCall(IncomingCallData::fromMap({{"callId", "c-7"}, {"callerName", "Leo"}})));
    ASSERT_TRUE(waitUntil([&] { return server.notices.size() == 3; }));

    runSync(notices().showDirectMessage("  see you at 8 ", "u-noor", " "));
    ASSERT_TRUE(waitUntil([&] { return server.notices.size() == 4; }));
    EXPECT_EQ(server.notices[3].summary, "New message");
    EXPECT_EQ(server.notices[3].body, "see you at 8");
    EXPECT_EQ(payloadOf(server.notices[3]),
              (QVariantMap{{"notification_type", "dm"}, {"senderId", "u-noor"}, {"senderName", "New message"}}));
}

TEST_F(IncomingCallNotices, WithoutANotificationServiceNoticesAreSkippedWithOneLine)
{
    useNotifier();  // nobody serves notices on this bus
    runSync(notices().showIncomingCall(IncomingCallData::fromMap({{"callId", "c-9"}})));
    spawnGuarded(notices().showDirectMessage("hi", "u-1", "Mia"), QStringLiteral("test.dm"));
    spawnGuarded(notices().showDirectMessage("again", "u-1", "Mia"), QStringLiteral("test.dm"));
    runSync(notices().showMissedCall("c-9", "u-1", "Mia", true));
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(server.notices.empty());
    EXPECT_EQ(log.matching("no desktop notification service").size(), 1);
    EXPECT_FALSE(log.contains("[Uncaught]"));
    // The call itself is still known to the push path.
    EXPECT_FALSE(notices().shownCall().has_value());  // ended by the missed call
    EXPECT_THROW(runSync(notices().endCall("c-9")), NotificationsUnavailableError);
}

}  // namespace
}  // namespace casoru
