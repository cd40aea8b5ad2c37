// The local backend's live direct messages: the demo account's connection
// takes a text (delivered, read), types and answers within a few seconds;
// typing reaches the other user; only the sender may edit a message.
#include <gtest/gtest.h>

#include "app/shared/services/signalr_hub_client.h"
#include "tests/support/async_test.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::devserver;

namespace {

// Runs a whole direct message exchange against an in-process backend over one hub connection:
// history, sending, receipts, typing, the answer and edits. The connection helper records six
// kinds of server event in arrival order, and the test invokes a hub method, then polls that list
// until the event it expects is there. The server is created before the connection, so it is
// destroyed after it.
struct Live {
    explicit Live(DevServer& server, const QString& userId, const QString& token)
    {
        SignalRHubClient::Options o;
        o.url = QUrl(server.baseUrl() + "/ConnectionsChatHub?userId=" + userId);
        // The provider keeps its own copy of the token, so it does not depend on the constructor's
        // argument still existing when the client asks for it.
        o.accessToken = [token]() -> QCoro::Task<QString> { co_return token; };
        client = std::make_unique<SignalRHubClient>(std::move(o));
        for (const char* target : {"DirectMessageSent", "DirectDelivered", "DirectRead", "DirectTyping",
                                   "DirectMessageReceived", "DirectMessageEdited"}) {
            const QString name = QString::fromLatin1(target);
            // Handlers are registered before the connection starts, so an event sent right after
            // connecting is recorded too.
            client->on(name, [this, name](const Json& arguments) {
                // Just the first argument is kept; a call without arguments is recorded with a
                // null payload.
                events.push_back({name, arguments.is_array() && !arguments.empty() ? arguments[0] : Json()});
            });
        }
        casoru::testing::runSync(client->start());
    }
    // Members are destroyed in reverse order, the event list before the client, so the connection
    // is stopped here while the list its handlers append to still exists.
    ~Live() { casoru::testing::runSync(client->stop()); }
    // Gives the earliest event of that name, so a later one with the same name is not seen through
    // it. Null means none has arrived yet, which is what the waits poll for.
    const Json* first(const char* name) const
    {
        for (const auto& [n, payload] : events)
            if (n == QLatin1String(name))
                return &payload;
        return nullptr;
    }
    std::unique_ptr<SignalRHubClient> client;
    std::vector<std::pair<QString, Json>> events;
};

TEST(DevLiveMessages, TheDemoConnectionReadsTypesAndAnswersAText)
{
    DevServer server;
    server.log = [](const QString&) {};
    const DemoAccount demo = server.createDemoAccount();
    const QString token = server.store().createSession(demo.userId, "dev-7", "Test").token;
    Live me(server, demo.userId, token);
    casoru::testing::runSync(me.client->invoke("GetMessages", Json::array({"nobody", 200})));
    const std::string mia = server.store().findByLogin("mia@casoru.test")->id.toStdString();

    casoru::testing::runSync(me.client->invoke("SendMessage", Json::array({mia, "Dinner at 8?", ""})));
    // The answer is the last step of the exchange, so once it is here the receipts and the typing
    // event are checked without further waiting.
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return me.first("DirectMessageReceived") != nullptr; }, 6000));
    const Json* sent = me.first("DirectMessageSent");
    const Json* delivered = me.first("DirectDelivered");
    ASSERT_TRUE(sent && delivered && me.first("DirectRead"));
    EXPECT_EQ((*delivered)["messageId"], (*sent)["id"]);
    EXPECT_EQ((*me.first("DirectRead"))["reader"], mia);
    const Json* typing = me.first("DirectTyping");
    ASSERT_TRUE(typing);
    EXPECT_EQ((*typing)["from"], mia);
    EXPECT_EQ((*typing)["isTyping"], true);
    const Json& answer = *me.first("DirectMessageReceived");
    EXPECT_EQ(answer["from"], mia);
    EXPECT_EQ(answer["to"], demo.userId.toStdString());
    EXPECT_FALSE(answer["body"].get<std::string>().empty());
    // The answer is part of the history.
    const Json history = casoru::testing::runSync(me.client->invoke("GetMessages", Json::array({mia, 200})));
    // Histories come newest first, so the answer sits at index 0, ahead of the text it replies to.
    EXPECT_EQ(history[0]["id"], answer["id"]);

    // Only the sender changes the wording.
    EXPECT_THROW(casoru::testing::runSync(me.client->invoke("EditMessage", Json::array({answer["id"], "mine now"}))),
                 SignalRHubError);
    casoru::testing::runSync(me.client->invoke("EditMessage", Json::array({(*sent)["id"], "Dinner at 9?"})));
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return me.first("DirectMessageEdited") != nullptr; }));
    EXPECT_EQ((*me.first("DirectMessageEdited"))["text"], "Dinner at 9?");
    casoru::testing::runSync(me.client->invoke("Typing", Json::array({mia, true})));
}

}  // namespace
