// The local backend's message actions: a reaction and a pin reach both
// sides; a delete for everyone is the sender's alone and tells the peer; a
// delete for me hides a message (or a whole conversation) from that user
// only. Read through the application's own hub client and plain HTTPS.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "app/platform/tls_trust.h"
#include "app/shared/services/signalr_hub_client.h"
#include "tests/support/async_test.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::devserver;

namespace {

// A Side is one user's live hub connection together with a record of the events pushed to it. The
// test opens one for the demo account and one for Mia, acts through one of them or over HTTPS, and
// then looks at what both received and what history each can still read. Invokes are waited for
// directly, while pushed events arrive on their own, so the test waits for an event before reading
// it. The server must outlive both sides, since closing one stops its client.
struct Side {
    Side(DevServer& server, const QString& userId, const QString& token)
    {
        SignalRHubClient::Options o;
        o.url = QUrl(server.baseUrl() + "/ConnectionsChatHub?userId=" + userId);
        // The token is captured by value because the client may ask for it after the constructor's
        // arguments are gone.
        o.accessToken = [token]() -> QCoro::Task<QString> { co_return token; };
        client = std::make_unique<SignalRHubClient>(std::move(o));
        for (const char* target :
             {"DirectReactionChanged", "DirectMessagePinned", "DirectMessageDeleted", "DirectMessageSent"}) {
            const QString name = QString::fromLatin1(target);
            // Handlers are registered before start, so an event sent right after connecting is not
            // missed. They hold this, so a Side must stay at its address.
            client->on(name, [this, name](const Json& arguments) {
                // Just the first argument is kept; a call without arguments is stored as a null
                // Json, so its arrival still counts.
                events.push_back({name, arguments.is_array() && !arguments.empty() ? arguments[0] : Json()});
            });
        }
        casoru::testing::runSync(client->start());
    }
    ~Side() { casoru::testing::runSync(client->stop()); }
    // Searches from the back, so a repeated event gives its latest payload, and null means it has
    // not come yet. The pointer goes into the vector and may dangle once another event is added:
    // read it at once or copy the value.
    const Json* last(const char* name) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->first == QLatin1String(name))
                return &it->second;
        return nullptr;
    }
    Json history(const std::string& peer) const
    {
        return casoru::testing::runSync(client->invoke("GetMessages", Json::array({peer, 200})));
    }
    std::unique_ptr<SignalRHubClient> client;
    std::vector<std::pair<QString, Json>> events;
};

// Compares by id; an empty history gives false.
bool holds(const Json& history, const Json& id)
{
    for (const Json& m : history)
        if (m["id"] == id)
            return true;
    return false;
}

TEST(DevMessageActions, ReactionsPinsAndDeletesReachTheRightPeople)
{
    DevServer server;
    server.log = [](const QString&) {};
    const DemoAccount demo = server.createDemoAccount();
    const QString token = server.store().createSession(demo.userId, "dev-8", "Test").token;
    // Declared after the server, so it is destroyed first and its stop still finds the server
    // running.
    Side me(server, demo.userId, token);
    // The demo's people and messages are there once the account reads its history.
    me.history("nobody");
    const DevUser* miaUser = server.store().findByLogin("mia@casoru.test");
    ASSERT_NE(miaUser, nullptr);
    const std::string mia = miaUser->id.toStdString();
    const QString miaToken = server.store().createSession(miaUser->id, "dev-9", "Test").token;
    Side her(server, miaUser->id, miaToken);
    QNetworkAccessManager http;
    // Sends a DELETE with the demo account's token and returns the HTTP status. That token stays
    // the same whatever userId the query names, which the last check relies on.
    const auto remove = [&](const QString& path, const QString& query) {
        QNetworkRequest req(QUrl(server.baseUrl() + path + "?" + query));
        TlsTrust::apply(req);
        req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        QNetworkReply* reply = http.deleteResource(req);
        EXPECT_TRUE(casoru::testing::waitUntil([&] { return reply->isFinished(); }));
        // deleteLater frees the reply when control is back in the event loop, so the status can
        // still be read on the next line.
        reply->deleteLater();
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };

    const Json hers = me.history(mia)[0];
    // The steps below need a message the demo account did not write, or the refused delete would
    // prove nothing.
    ASSERT_EQ(hers["from"], mia);
    casoru::testing::runSync(me.client->invoke("AddReaction", Json::array({hers["id"], "👍"})));
    // The two connections deliver independently, so both events are waited for, in whichever order
    // they come.
    ASSERT_TRUE(casoru::testing::waitUntil(
        [&] { return her.last("DirectReactionChanged") && me.last("DirectReactionChanged"); }));
    EXPECT_EQ((*her.last("DirectReactionChanged"))["reactions"][0]["userId"], demo.userId.toStdString());
    casoru::testing::runSync(me.client->invoke("PinMessage", Json::array({hers["id"], true})));
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return her.last("DirectMessagePinned") != nullptr; }));
    EXPECT_EQ((*her.last("DirectMessagePinned"))["pinned"], true);

    // Her message is hers to delete for both; for me it only goes from my side.
    EXPECT_THROW(casoru::testing::runSync(me.client->invoke("DeleteMessage", Json::array({hers["id"], true}))),
                 SignalRHubError);
    casoru::testing::runSync(me.client->invoke("DeleteMessage", Json::array({hers["id"], false})));
    EXPECT_FALSE(holds(me.history(mia), hers["id"]));
    EXPECT_TRUE(holds(her.history(demo.userId.toStdString()), hers["id"]));

    casoru::testing::runSync(me.client->invoke("SendMessage", Json::array({mia, "Typo", ""})));
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return me.last("DirectMessageSent") != nullptr; }));
    // The server's event to the sender carries the new message's id, which the deletes below need.
    const Json mine = (*me.last("DirectMessageSent"))["id"];
    const QString query = "userId=" + demo.userId + "&messageId=" + QString::fromStdString(mine.get<std::string>());
    EXPECT_EQ(remove("/DirectMessage/message", query + "&deleteForEveryone=true"), 200);
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return her.last("DirectMessageDeleted") != nullptr; }));
    EXPECT_EQ((*her.last("DirectMessageDeleted"))["messageId"], mine);
    EXPECT_FALSE(holds(her.history(demo.userId.toStdString()), mine));
    // The first delete removed the message for both sides, so the same request now finds nothing.
    EXPECT_EQ(remove("/DirectMessage/message", query + "&deleteForEveryone=true"), 404);

    EXPECT_EQ(remove("/DirectMessage/conversation",
                     "userId=" + demo.userId + "&otherUserId=" + miaUser->id + "&deleteForEveryone=false"),
              200);
    EXPECT_TRUE(me.history(mia).empty());
    // Mia's history still has messages because the conversation was hidden for the demo account
    // alone.
    EXPECT_FALSE(her.history(demo.userId.toStdString()).empty());
    // The userId in the query is not the token's user, so the request is turned down with 401.
    EXPECT_EQ(remove("/DirectMessage/conversation", "userId=someone&otherUserId=" + miaUser->id), 401);
}

}  // namespace
