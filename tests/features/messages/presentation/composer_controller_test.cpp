// The composer of the open chat through the real screen state: texts over
// the fake direct-message hub (bubble once the hub took it, paired with its
// confirmation), into the real outbox when the hub is down or refuses them,
// over the LAN with a fake transport; edits; the typing signal on the
// virtual clock.

#include "app/features/messages/presentation/composer_controller.h"

#include <gtest/gtest.h>

#include "app/features/messages/data/dm_message_merge.h"
#include "tests/features/messages/presentation/live_messages_fixture.h"
#include "tests/support/fake_lan_transport.h"

using namespace casoru;
using namespace casoru::messages;
using namespace casoru::testing;

namespace {

std::string text(const Json& record, const char* key)
{
    return record.contains(key) && record[key].is_string() ? record[key].get<std::string>() : std::string();
}

class ComposerTest : public LiveMessagesTest {
protected:
    void send(const QString& typed)
    {
        composer().setText(typed);
        runSync(composer().sendTextMessage(), 15000);
        settle();
    }
    const Json& newest() { return thread().messages().front(); }
};

TEST_F(ComposerTest, AHubTextShowsOnceTheHubTookItAndTakesTheServerIdFromItsConfirmation)
{
    start();
    open("P1");
    dm().onInvoke("SendMessage", [](const Hub::Invocation&) { return Hub::Reply::later(); });
    composer().setText("  hello  ");
    bool done = false;
    spawnGuarded(
        [&]() -> QCoro::Task<> {
            co_await composer().sendTextMessage();
            done = true;
        },
        "test.send");
    ASSERT_TRUE(waitUntil([&] { return invoked("SendMessage").size() == 1; }));
    EXPECT_EQ(invoked("SendMessage")[0].arguments, Json::array({"P1", "hello", ""}));
    EXPECT_EQ(composer().text(), "");
    EXPECT_TRUE(thread().messages().empty());
    dm().complete(invoked("SendMessage")[0].invocationId, nullptr);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_EQ(thread().messages().size(), 1u);
    EXPECT_EQ(text(newest(), "body"), "hello");
    EXPECT_TRUE(QString::fromStdString(text(newest(), "localId")).startsWith("local-"));
    EXPECT_FALSE(newest().contains("sendStatus"));
    const std::string local = text(newest(), "localId");
    ASSERT_TRUE(waitUntil([&] { return hasRow(cached("P1"), "localId", local.c_str()); }));
    EXPECT_EQ(text(*list().conversationOf("P1"), "lastMessage"), "hello");

    event("DirectMessageSent",
          Json{{"id", "S1"}, {"from", "U1"}, {"to", "P1"}, {"body", "hello"}, {"timestamp", "2024-05-01T10:00:00Z"}});
    ASSERT_TRUE(waitUntil([&] { return text(newest(), "id") == "S1"; }));
    EXPECT_TRUE(newest()["localId"].is_null());
    ASSERT_TRUE(waitUntil([&] {
        const auto rows = cached("P1");
        return hasRow(rows, "messageId", "S1") && !hasRow(rows, "localId", local.c_str());
    }));
}

TEST_F(ComposerTest, AConfirmationThatOvertakesTheHubsAnswerStillFindsItsBubble)
{
    start();
    open("P1");
    dm().onInvoke("SendMessage", [this](const Hub::Invocation&) {
        event("DirectMessageSent", Json{{"id", "S2"}, {"from", "U1"}, {"to", "P1"}, {"body", "quick"}});
        return Hub::Reply::none();
    });
    send("quick");
    ASSERT_EQ(thread().messages().size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return text(newest(), "id") == "S2"; }));
}

TEST_F(ComposerTest, BlankTextSendsNothingAndStaysInTheComposer)
{
    start();
    open("P1");
    send("   ");
    EXPECT_TRUE(invoked("SendMessage").empty());
    EXPECT_EQ(composer().text(), "   ");
    EXPECT_TRUE(thread().messages().empty());
}

TEST_F(ComposerTest, WithTheHubDownTheTextIsQueuedAndGoesOutWhenItReturns)
{
    start();
    open("P1");
    runSync(dms().disconnect());
    dm().failNegotiations(100);
    send("offline hi");
    ASSERT_EQ(thread().messages().size(), 1u);
    EXPECT_EQ(text(newest(), "sendStatus"), "queued");
    EXPECT_TRUE(QString::fromStdString(text(newest(), "localId")).startsWith("obx-"));
    EXPECT_TRUE(notices.contains("No connection — message queued, will send automatically"));
    EXPECT_TRUE(invoked("SendMessage").empty());

    dm().failNegotiations(0);
    runSync(dms().connect());
    ASSERT_TRUE(waitUntil([&] { return text(newest(), "sendStatus") == "sent"; }));
    ASSERT_EQ(invoked("SendMessage").size(), 1u);
    EXPECT_EQ(invoked("SendMessage")[0].arguments[1], "offline hi");
}

TEST_F(ComposerTest, ATextTheHubRefusesIsQueuedOnceAndAFailedOneGoesBackToTheQueueOnRetry)
{
    start();
    open("P1");
    bool refuse = true;
    dm().onInvoke("SendMessage",
                  [&](const Hub::Invocation&) { return refuse ? Hub::Reply::fail("busy") : Hub::Reply::none(); });
    send("stubborn");
    ASSERT_EQ(thread().messages().size(), 1u);
    EXPECT_EQ(text(newest(), "sendStatus"), "queued");
    // The outbox gives up after its fifth attempt.
    for (qint64 wait : {2000, 4000, 8000, 16000}) {
        settle(200);
        clock.advance(wait);
    }
    ASSERT_TRUE(waitUntil([&] { return text(newest(), "sendStatus") == "failed"; }));

    refuse = false;
    composer().retryOutboxMessage(QString::fromStdString(text(newest(), "localId")));
    EXPECT_EQ(text(newest(), "sendStatus"), "queued");
    ASSERT_TRUE(waitUntil([&] { return text(newest(), "sendStatus") == "sent"; }));
    EXPECT_EQ(thread().messages().size(), 1u);
}

TEST_F(ComposerTest, TypingSignalsFollowTheThrottleOnTheAppClock)
{
    start();
    open("P1");
    std::vector<std::pair<qint64, bool>> seen;
    const qint64 t0 = clock.nowMs();
    QObject::connect(&dm(), &FakeSignalRHub::invoked, [&](const FakeSignalRHub::Invocation& i) {
        if (i.target == "Typing")
            seen.push_back({clock.nowMs() - t0, i.arguments[1].get<bool>()});
    });
    QString typed;
    for (int i = 0; i < 14; ++i) {
        typed += 'a';
        composer().setText(typed);
        settle(40);
        clock.advance(500);
    }
    for (int i = 0; i < 10; ++i) {
        settle(40);
        clock.advance(500);
    }
    settle();
    using Signal = std::pair<qint64, bool>;
    EXPECT_EQ(seen, (std::vector<Signal>{{0, true}, {2000, true}, {4000, true}, {6000, true}, {11500, false}}));

    seen.clear();
    composer().setText("x");
    composer().setText("");
    composer().setText("  ");
    settle(200);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].second);
    EXPECT_FALSE(seen[1].second);

    seen.clear();
    composer().setText("y");
    composer().setFocused(false);
    settle(200);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[1].second);
}

TEST_F(ComposerTest, AnEditGoesOutTrimmedAndWithoutAConnectionFailsAndStaysInEditMode)
{
    start();
    open("P1");
    composer().startEditMessage("S1", "old words");
    send("  new words ");
    ASSERT_EQ(invoked("EditMessage").size(), 1u);
    EXPECT_EQ(invoked("EditMessage")[0].arguments, Json::array({"S1", "new words"}));
    EXPECT_FALSE(composer().isEditing());
    EXPECT_EQ(composer().text(), "");
    EXPECT_TRUE(invoked("Typing").empty());

    composer().startEditMessage("S1", "new words");
    runSync(dms().disconnect());
    send("newer words");
    EXPECT_EQ(notices.back(), "Failed to edit message: not connected");
    EXPECT_TRUE(composer().isEditing());
    EXPECT_EQ(composer().text(), "newer words");
    EXPECT_EQ(invoked("EditMessage").size(), 1u);
    EXPECT_TRUE(thread().messages().empty());
}

TEST_F(ComposerTest, InLanModeTextsGoOverTheLanWithoutTypingAndAFailedOneStaysInTheComposer)
{
    calls->lan_ = true;
    auto transport = std::make_shared<FakeLanTransport>();
    lan().bind("U1", transport);
    start();
    open("P1");
    send("over the lan");
    ASSERT_EQ(transport->sent().size(), 1u);
    EXPECT_EQ(transport->sent()[0].toUserId, "P1");
    ASSERT_EQ(thread().messages().size(), 1u);
    EXPECT_EQ(text(newest(), "transport"), "lan");
    EXPECT_EQ(newest()["isDelivered"], true);
    EXPECT_TRUE(invoked("SendMessage").empty());
    EXPECT_TRUE(invoked("Typing").empty());

    composer().setReplyTo(Json{{"id", "m3"}, {"from", "P1"}, {"body", "quoted"}});
    transport->failWith("peer unreachable");
    send("again");
    EXPECT_EQ(notices.back(), "Failed to send on local network: peer unreachable");
    EXPECT_EQ(composer().text(), "again");
    EXPECT_TRUE(composer().isReplying());
    EXPECT_EQ(thread().messages().size(), 1u);
    lan().unbind();
}

TEST_F(ComposerTest, LanTextsFromAClosedChatCountAndOnesForAnotherUserAreIgnored)
{
    auto transport = std::make_shared<FakeLanTransport>();
    lan().bind("U1", transport);
    start();
    open("P1");
    const qint64 now = clock.nowMs();
    for (int i = 0; i < 3; ++i)
        runSync(lan().handleInbound("P3",
                                    Json{{"text", "ping"},
                                         {"to", "U1"},
                                         {"clientMsgId", QStringLiteral("c%1").arg(i).toStdString()},
                                         {"sentAt", now}}));
    composer().handleLanInbound(LanChatMessage{"P3", "U9", "not for me", "c9", now});
    settle();
    EXPECT_EQ(list().unreadCount("P3"), 3);
    EXPECT_EQ(text(*list().conversationOf("P3"), "lastMessage"), "ping");

    // A peer's clock ahead of ours dates nothing in the future.
    runSync(lan().handleInbound(
        "P1", Json{{"text", "from the future"}, {"to", "U1"}, {"clientMsgId", "c10"}, {"sentAt", now + 3600 * 1000}}));
    ASSERT_TRUE(waitUntil([&] { return thread().messages().size() == 1; }));
    EXPECT_EQ(text(newest(), "transport"), "lan");
    EXPECT_LE(dmMessageTimestampMs(newest()["timestamp"]), clock.nowMs());
    lan().unbind();
}

}  // namespace
