// The AI chat-room hub client against the fake hub over TLS on loopback:
// which room an answer belongs to, the user's turns, the active room, the
// HTTPS rule and the quiet refresh.

#include "app/shared/services/chat_signalr_service.h"

#include <memory>

#include "tests/shared/services/hub_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

using Hub = FakeSignalRHub;

// Connects a real client to the fake hub and writes each callback as one line of text into lines,
// so a test can compare what was delivered and in which order.
class ChatHubTest : public HubFixture {
protected:
    Hub& rooms() { return hub(QStringLiteral("/ChatHub")); }

    void SetUp() override
    {
        HubFixture::SetUp();
        client = std::make_unique<ChatSignalRService>();
    }
    void TearDown() override
    {
        // The client goes first, while the hub and the rest of the base fixture it talks to still
        // exist.
        client.reset();
        HubFixture::TearDown();
    }

    QCoro::Task<> connectTask()
    {
        return client->connect(
            [this](bool up) { lines << (up ? "state yes" : "state no"); },
            [this](const QString& room, const QString& text, const std::optional<Json>& object) {
                // A missing room object is written as "-", which keeps it apart from an empty one.
                lines << "message " + room + " " + text + " " +
                        (object ? QString::fromStdString(object->dump()) : QStringLiteral("-"));
            },
            [this](const QString& room, const QString& audio) { lines << "voice " + room + " " + audio; });
    }

    void connectClient()
    {
        runSync(connectTask());
        ASSERT_TRUE(client->isConnected());
        // The client can count itself connected before the hub has registered it, and events sent
        // in that gap might be lost, so both sides are waited for. The "state yes" line is then
        // cleared away.
        ASSERT_TRUE(waitUntil([&] { return rooms().connectedCount() == 1; }));
        lines.clear();
    }

    // What one event delivers; a marker follows it on the same socket.
    QStringList deliveredBy(const QString& event, const Json& argument)
    {
        lines.clear();
        rooms().invokeClient(event, Json::array({argument}));
        // An event that is dropped leaves no trace to wait for. Messages on one socket keep their
        // order, so once the marker has arrived, the event before it has been dealt with.
        rooms().invokeClient("ReceiveMessage", Json::array({{{"chatRoomId", "marker"}}}));
        EXPECT_TRUE(waitUntil([&] { return !lines.isEmpty() && lines.last().startsWith("message marker"); }));
        QStringList out = lines;
        // Takes off the marker's own line, leaving an empty list for an event that delivered
        // nothing.
        out.removeLast();
        return out;
    }

    std::unique_ptr<ChatSignalRService> client;
    QStringList lines;
};

TEST_F(ChatHubTest, AnswersAreDeliveredForTheRightRoom)
{
    connectClient();
    const Json room = {{"id", "R-in"}, {"title", "Kitchen"}};
    // For a message "chatRoomId" comes before the id inside "chatRoom", for a voice answer it is
    // the other way round: R-in wins over R-out. Names are accepted with a small or a capital
    // first letter, and an argument that is JSON text is parsed. Without a room nothing is
    // delivered. A message without text still arrives, with empty text, but a voice answer without
    // audio does not.
    const std::vector<std::tuple<const char*, Json, QStringList>> cases = {
        {"ReceiveMessage",
         Json{{"chatRoomId", "R1"}, {"message", "Hello"}, {"chatRoom", room}},
         {"message R1 Hello " + QString::fromStdString(room.dump())}},
        {"ReceiveMessage", Json{{"ChatRoom", {{"Id", "R2"}}}, {"Message", "Hi"}}, {R"(message R2 Hi {"Id":"R2"})"}},
        {"ReceiveMessage", Json{{"id", "R3"}}, {"message R3  -"}},
        {"ReceiveMessage", Json(Json{{"chatRoomId", "R4"}, {"message", "as text"}}.dump()), {"message R4 as text -"}},
        {"ReceiveMessage", Json{{"message", "no room"}}, {}},
        {"ReceiveMessage", Json{{"chatRoomId", "R5"}, {"chatRoom", "not an object"}}, {"message R5  -"}},
        {"ReceiveVoice", Json{{"chatRoomId", "R-out"}, {"chatRoom", room}, {"audio", "QUJD"}}, {"voice R-in QUJD"}},
        {"ReceiveVoice", Json{{"ChatRoomId", "R6"}, {"Audio", "QQ=="}}, {"voice R6 QQ=="}},
        {"ReceiveVoice", Json{{"chatRoomId", "R7"}}, {}},
        {"ReceiveVoice", Json{{"audio", "QUJD"}}, {}},
        {"ReceiveMessageDelta", Json{{"chatRoomId", "R1"}, {"delta", "Hel"}}, {}},
        {"ReceiveMessage", Json(17), {}},
    };
    for (const auto& [event, argument, expected] : cases) {
        SCOPED_TRACE(std::string(event) + " " + argument.dump());
        EXPECT_EQ(deliveredBy(event, argument), expected);
    }
}

TEST_F(ChatHubTest, TurnsGoToTheHubAsItExpectsThem)
{
    connectClient();
    rooms().onInvoke("SendMessage", [](const Hub::Invocation&) { return Hub::Reply::none(); });
    rooms().onInvoke("SendVoice", [](const Hub::Invocation&) { return Hub::Reply::none(); });
    rooms().onInvoke("SetActiveChatRoom", [](const Hub::Invocation&) { return Hub::Reply::fail("No such room"); });
    // "ClearActiveChatRoom" has no handler at the hub: it answers with an error too.

    runSync(client->sendMessage("R1", "Turn the lights off"));
    runSync(client->sendVoice("QUJD", "R1", true));
    // The hub answers this and the next call with an error. runSync would rethrow it, so passing
    // this point shows that the client keeps such errors to itself.
    runSync(client->setActiveChatRoom("R1"));
    runSync(client->clearActiveChatRoom("R1"));

    const QList<Hub::Invocation>& sent = rooms().invocations();
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent[0].target, "SendMessage");
    EXPECT_EQ(sent[0].arguments, Json::array({{{"message", "Turn the lights off"}, {"chatRoomId", "R1"}}}));
    EXPECT_EQ(sent[1].target, "SendVoice");
    // The hub takes the audio, the flag and then the room, while sendVoice() takes the room
    // second.
    EXPECT_EQ(sent[1].arguments, Json::array({"QUJD", true, "R1"}));
    EXPECT_EQ(sent[2].target, "SetActiveChatRoom");
    EXPECT_EQ(sent[2].arguments, Json::array({"R1"}));
    EXPECT_EQ(sent[3].target, "ClearActiveChatRoom");
}

TEST_F(ChatHubTest, SendFailuresReachTheCallerAndAnIdleClientSendsNothing)
{
    // A client that was never connected ignores the calls without an error and does not open a
    // connection for them.
    runSync(client->sendMessage("R1", "hello"));
    runSync(client->sendVoice("QUJD", "R1", false));
    runSync(client->setActiveChatRoom("R1"));
    EXPECT_EQ(rooms().negotiateCount(), 0);
    EXPECT_TRUE(rooms().invocations().isEmpty());

    connectClient();
    rooms().onInvoke("SendMessage", [](const Hub::Invocation&) { return Hub::Reply::fail("Room is closed"); });
    EXPECT_THROW(runSync(client->sendMessage("R1", "hello")), SignalRHubError);
    rooms().drop();
    ASSERT_TRUE(waitUntil([&] { return !client->isConnected(); }));
    // After a lost connection the send throws instead of being ignored, so a turn is not lost
    // unnoticed.
    EXPECT_THROW(runSync(client->sendVoice("QUJD", "R1", false)), SignalRError);
}

TEST_F(ChatHubTest, OnlyAnHttpsBaseIsAccepted)
{
    useApiBase("http://api.test");
    try {
        runSync(connectTask());
        // Reached only when connecting did not throw, which would otherwise pass unnoticed.
        ADD_FAILURE() << "connected over plain HTTP";
    } catch (const InsecureHubUrlError& e) {
        EXPECT_STREQ(e.what(), "Insecure SignalR URL: http://api.test. HTTPS is required for messaging.");
    }
    // The address is refused before any request goes out and before a state is reported.
    EXPECT_TRUE(backend->requests().isEmpty());
    EXPECT_TRUE(lines.isEmpty());

    useApiBase("HTTPS://" + backend->baseUrl().mid(8));
    runSync(connectTask());
    EXPECT_TRUE(client->isConnected());
    EXPECT_EQ(lines, QStringList{"state yes"});
}

TEST_F(ChatHubTest, AFailedStartIsRetriedOnlyAfterAQuietRefreshSucceeded)
{
    refreshAnswers({}, 503);
    rooms().failNegotiations(1, 500);
    runSync(connectTask());
    EXPECT_FALSE(client->isConnected());
    // The refresh failed too, so there is no second attempt, and the caller hears "no" once.
    EXPECT_EQ(rooms().negotiateCount(), 1);
    EXPECT_EQ(lines, QStringList{"state no"});

    lines.clear();
    refreshAnswers("tok-2");
    rooms().failNegotiations(1, 500);
    runSync(connectTask());
    EXPECT_TRUE(client->isConnected());
    // One negotiation from the first part, one that fails here and one after the refresh make
    // three. The failure in between is not reported.
    EXPECT_EQ(rooms().negotiateCount(), 3);
    EXPECT_EQ(lines, QStringList{"state yes"});
}

TEST_F(ChatHubTest, TheConnectionReportsItsReturnButNotItsLoss)
{
    connectClient();
    rooms().drop();
    ASSERT_TRUE(waitUntil([&] { return !client->isConnected(); }));
    // Leaves time for a "state no" line that should not come.
    settle();
    EXPECT_TRUE(lines.isEmpty());
    // The reconnect waits on the virtual clock, so it starts only when the due timers are run.
    clock.runDue();
    ASSERT_TRUE(waitUntil([&] { return client->isConnected(); }));
    EXPECT_EQ(lines, QStringList{"state yes"});

    runSync(client->disconnect());
    EXPECT_FALSE(client->isConnected());
    // Only the deliberate disconnect sends a close message; the dropped connection did not, so the
    // count is one.
    EXPECT_TRUE(waitUntil([&] { return rooms().connectedCount() == 0 && rooms().closesReceived() == 1; }));
}

}  // namespace
