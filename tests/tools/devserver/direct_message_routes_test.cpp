// The local backend's direct messages: presence answers on the hub (the
// demo account's connection is online, other known people were seen an
// hour ago, unknown ids are left out) and the conversation list of the
// signed-in user, read through the application's own clients.
#include <gtest/gtest.h>

#include <map>

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "app/features/messages/presentation/conversation_list_model.h"
#include "app/platform/tls_trust.h"
#include "app/shared/services/signalr_hub_client.h"
#include "tests/support/async_test.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::devserver;

namespace {

// Checks presence, the conversation list and stored history, each test with its own server, demo
// account and session token. The list is fetched over HTTP with the token as a bearer header,
// while presence and history go through a hub client that must be started before it is asked
// anything. The demo's contacts and messages appear only after a first request, so the tests make
// one before looking up a contact or counting messages.
TEST(DevPresence, TheDemoConnectionIsOnlineAndOthersWereSeenEarlier)
{
    DevServer server;
    server.log = [](const QString&) {};
    const DemoAccount demo = server.createDemoAccount();
    const QString token = server.store().createSession(demo.userId, "dev-3", "Test").token;

    // The demo account meets its people on its first connections request.
    QNetworkAccessManager http;
    QNetworkRequest req(QUrl(server.baseUrl() + "/connections/list?type=connected"));
    TlsTrust::apply(req);
    req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply* reply = http.get(req);
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return reply->isFinished(); }));
    reply->deleteLater();
    const DevUser* mia = server.store().findByLogin("mia@casoru.test");
    const DevUser* leo = server.store().findByLogin("leo@casoru.test");
    ASSERT_TRUE(mia && leo);

    SignalRHubClient::Options o;
    o.url = QUrl(server.baseUrl() + "/ConnectionsChatHub?userId=" + demo.userId);
    o.accessToken = [token]() -> QCoro::Task<QString> { co_return token; };
    SignalRHubClient client(std::move(o));
    casoru::testing::runSync(client.start());
    // The outer array is the argument list and the inner one its single argument, the list of ids.
    // The last id belongs to nobody.
    const Json answer = casoru::testing::runSync(client.invoke(
        "GetPresence", Json::array({Json::array({mia->id.toStdString(), leo->id.toStdString(), "nobody"})})));
    ASSERT_TRUE(answer.is_array());
    // Three ids are asked for and two answered, because the unknown one is dropped. The rest keep
    // the order of the request, so index 0 is Mia and index 1 is Leo.
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(answer[0]["userId"], mia->id.toStdString());
    EXPECT_EQ(answer[0]["online"], true);
    EXPECT_EQ(answer[1]["online"], false);
    EXPECT_TRUE(answer[1]["lastSeenIso"].is_string());
    // A plain string where the list of ids belongs makes the call fail, instead of giving an empty
    // answer.
    EXPECT_THROW(casoru::testing::runSync(client.invoke("GetPresence", Json::array({"not a list"}))), SignalRHubError);
    casoru::testing::runSync(client.stop());
}

TEST(DevConversations, TheDemoAccountTalksWithMiaAndOnlyItsOwnListIsServed)
{
    DevServer server;
    server.log = [](const QString&) {};
    const DemoAccount demo = server.createDemoAccount();
    const QString token = server.store().createSession(demo.userId, "dev-4", "Test").token;
    QNetworkAccessManager http;
    // Returns the HTTP status with the parsed body. Parsing runs with exceptions off, so a refusal
    // whose body is not JSON yields a discarded value and its status can still be checked.
    const auto get = [&](const QString& userId, const QString& range) {
        QNetworkRequest req(QUrl(server.baseUrl() + "/DirectMessage/conversations?userId=" + userId + range));
        TlsTrust::apply(req);
        req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        QNetworkReply* reply = http.get(req);
        EXPECT_TRUE(casoru::testing::waitUntil([&] { return reply->isFinished(); }));
        // Deletion is only scheduled here and waits for the event loop, so the body and status can
        // still be read below.
        reply->deleteLater();
        const QByteArray raw = reply->readAll();
        return std::pair{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                         Json::parse(raw.constData(), raw.constData() + raw.size(), nullptr, false)};
    };
    // Both ends of the range count: 0 to 19 is the first page of twenty, and the next one starts
    // at 20.
    const auto [status, body] = get(demo.userId, "&from=0&to=19");
    ASSERT_EQ(status, 200);
    const Json& data = body["data"];
    EXPECT_EQ(data["total"], 4);
    ASSERT_EQ(data["conversations"].size(), 4u);
    std::map<std::string, Json> byName;
    // Rows are mapped as the application maps them and keyed by display name, so the checks by
    // name do not depend on the order of the list.
    for (const Json& raw : data["conversations"]) {
        const Json row = messages::ConversationListModel::mapConversation(raw);
        byName[row["displayName"].get<std::string>()] = row;
    }
    // Newest first: Leo's unanswered question.
    EXPECT_EQ(messages::ConversationListModel::mapConversation(data["conversations"][0])["displayName"], "Leo Park");
    const Json& mia = byName["Mia Chen"];
    EXPECT_EQ(mia["unread"], 3);
    EXPECT_FALSE(mia["lastMessage"].get<std::string>().empty());
    EXPECT_TRUE(mia["lastAt"].is_string());
    EXPECT_EQ(byName["Leo Park"]["unread"], 1);
    EXPECT_EQ(byName["Ava Rossi"]["lastOutgoing"], true);
    EXPECT_EQ(byName["Sam Okafor"]["lastMessage"], "Missed video call");

    // A page beyond the four conversations is an empty list, not an error.
    EXPECT_EQ(get(demo.userId, "&from=20&to=39").second["data"]["conversations"].size(), 0u);
    // The token belongs to the demo account, so asking for another user's list is refused with
    // 401; a range that ends before it starts gives 400.
    EXPECT_EQ(get("someone-else", "&from=0&to=19").first, 401);
    EXPECT_EQ(get(demo.userId, "&from=5&to=1").first, 400);
}

TEST(DevHistory, TheHubServesTheStoredHistoryAndTakesReadMarks)
{
    DevServer server;
    server.log = [](const QString&) {};
    const DemoAccount demo = server.createDemoAccount();
    const QString token = server.store().createSession(demo.userId, "dev-5", "Test").token;
    SignalRHubClient::Options o;
    o.url = QUrl(server.baseUrl() + "/ConnectionsChatHub?userId=" + demo.userId);
    o.accessToken = [token]() -> QCoro::Task<QString> { co_return token; };
    SignalRHubClient client(std::move(o));
    casoru::testing::runSync(client.start());
    // The history exists once the account has asked for anything of it.
    const Json none = casoru::testing::runSync(client.invoke("GetMessages", Json::array({"nobody", 200})));
    // An unknown partner has an empty history, not an error.
    EXPECT_TRUE(none.empty());
    const QString mia = server.store().findByLogin("mia@casoru.test")->id;
    const Json all = casoru::testing::runSync(client.invoke("GetMessages", Json::array({mia.toStdString(), 200})));
    ASSERT_EQ(all.size(), 32u);
    // Index 0 is the newest message and index 31 the oldest; the index arithmetic below relies on
    // that order.
    EXPECT_GT(all[0]["timestamp"].get<std::string>(), all[31]["timestamp"].get<std::string>());
    // The given timestamp is itself excluded: five messages before number 9 are numbers 10 to 14,
    // so the first one returned is number 10.
    const Json older = casoru::testing::runSync(
        client.invoke("GetMessagesBefore", Json::array({mia.toStdString(), 5, all[9]["timestamp"]})));
    ASSERT_EQ(older.size(), 5u);
    EXPECT_EQ(older[0]["id"], all[10]["id"]);
    // Here too the boundary message is left out: newer than number 2 are just numbers 0 and 1,
    // hence two.
    const Json newer = casoru::testing::runSync(
        client.invoke("GetMessagesSince", Json::array({mia.toStdString(), all[2]["timestamp"]})));
    EXPECT_EQ(newer.size(), 2u);
    int unread = 0;
    // Only messages from Mia count as unread; the account's own texts are skipped whatever their
    // flag says. The three found match the unread figure in the conversation list.
    for (const Json& m : all)
        unread += m["from"] == mia.toStdString() && !m["isRead"].get<bool>() ? 1 : 0;
    EXPECT_EQ(unread, 3);
    casoru::testing::runSync(client.invoke("MarkRead", Json::array({mia.toStdString()})));
    const Json after = casoru::testing::runSync(client.invoke("GetMessages", Json::array({mia.toStdString(), 200})));
    // The whole history is checked, in both directions, so the account's own messages must carry
    // the read flag as well.
    for (const Json& m : after)
        EXPECT_TRUE(m["isRead"].get<bool>());
    casoru::testing::runSync(client.stop());
}

}  // namespace
