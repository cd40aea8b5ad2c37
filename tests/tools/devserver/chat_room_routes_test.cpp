// The local backend's AI rooms and direct-message sends: the demo room, a
// canned answer that names its provider, a room per account, and the
// "DirectMessageSent" echo of a hub send.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QtTest/QTest>

#include "app/features/ai_chat/presentation/ai_chat_room_screen_state.h"
#include "app/features/messages/data/chat_room.h"
#include "app/platform/tls_trust.h"
#include "app/shared/services/signalr_hub_client.h"
#include "tests/support/api_fixture.h"
#include "tests/support/app_window.h"
#include "tests/support/async_test.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_input.h"
#include "tests/support/window_shots.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::devserver;

namespace {

// Runs a DevServer inside the test process and talks to it over real HTTP and SignalR connections.
// The first fixture gives each test its own server, demo account and session token; its send()
// makes one blocking REST exchange, while the hub tests open a SignalRHubClient with the same
// token. Hub events land in local vectors through handlers registered before the client starts,
// and the tests wait for a vector to reach its expected size before reading it. The last fixture
// signs the application itself in and drives the chat screen by taps and keys, using the server's
// log to tell which route a turn took.
class DevChatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        token = server.store().createSession(demo.userId, "dev-2", "Test").token;
    }

    // A status of 0 means no HTTP response came, since the missing attribute converts to 0.
    struct Answer {
        int status = 0;
        Json body;
    };
    // An empty bearer selects the fixture's own token, so a refusal test has to pass a wrong one,
    // such as "forged". A null body goes out as no bytes at all, not as the JSON word null.
    Answer send(const QByteArray& method, const QString& path, const QUrlQuery& query, const Json& body = nullptr,
                const QString& bearer = {})
    {
        QUrl url(server.baseUrl() + path);
        url.setQuery(query);
        QNetworkRequest req(url);
        TlsTrust::apply(req);
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        req.setRawHeader("Authorization", "Bearer " + (bearer.isEmpty() ? token : bearer).toUtf8());
        QNetworkReply* reply =
            http.sendCustomRequest(req, method, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
        // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function
        // that returns a value. After a timeout the test is marked failed and the code below still
        // runs.
        EXPECT_TRUE(casoru::testing::waitUntil([&] { return reply->isFinished(); }));
        Answer a;
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray raw = reply->readAll();
        // With exceptions switched off, a reply that is not JSON gives a discarded value instead
        // of throwing, so status checks still work on such answers.
        a.body = Json::parse(raw.constData(), raw.constData() + raw.size(), nullptr, false);
        reply->deleteLater();
        return a;
    }
    // The account is named in the query, apart from the bearer token, which lets a test make the
    // two disagree.
    QUrlQuery user(const QString& id) const
    {
        QUrlQuery q;
        q.addQueryItem("userId", id);
        return q;
    }

    // Members are destroyed in reverse order, so the network manager goes before the server it
    // talks to.
    DevServer server;
    QNetworkAccessManager http;
    DemoAccount demo;
    QString token;
};

// Follows one new room through its life: opened by a turn, continued, listed, deleted, and gone
// afterwards.
TEST_F(DevChatTest, TheDemoAccountHasARoomAndEverySendGetsANamedAnswer)
{
    const Answer list = send("GET", "/ChatRoom/getByUserId", user(demo.userId));
    // Fatal, so that the lines below don't index into the body of an error answer.
    ASSERT_EQ(list.status, 200);
    ASSERT_EQ(list.body["data"].size(), 1u);
    const ChatRoom demoRoom = ChatRoom::fromMap(list.body["data"][0]);
    ASSERT_EQ(demoRoom.messages.size(), 2);
    EXPECT_EQ(demoRoom.messages[1].role, "assistant");
    EXPECT_TRUE(demoRoom.messages[1].resolvedProviderName.has_value());

    // A first message opens a room; the next one continues it.
    const Answer opened = send("POST", "/ChatRoom/sendMessage", user(demo.userId), Json{{"message", "Lights off?"}});
    ASSERT_EQ(opened.status, 200);
    const Json& data = opened.body["data"];
    EXPECT_EQ(data["resolvedProviderName"], "Casoru Demo AI");
    EXPECT_EQ(data["usedFallback"], false);
    const ChatRoom room = ChatRoom::fromMap(data["chatRoom"]);
    ASSERT_EQ(room.messages.size(), 2);
    EXPECT_EQ(room.messages[0].text, "Lights off?");
    EXPECT_TRUE(room.messages[1].text.contains("Casoru Demo AI"));
    // The request named no room, so the turn must not have been added to the demo room.
    EXPECT_NE(room.id, demoRoom.id);
    // The room and the answer also at the top, for askers that read only those.
    EXPECT_EQ(data["chatRoomId"], room.id.toStdString());
    EXPECT_EQ(data["message"], room.messages[1].text.toStdString());

    // With chatRoomId in the query the turn joins that room: 2 messages plus a question and an
    // answer make 4.
    QUrlQuery inRoom = user(demo.userId);
    inRoom.addQueryItem("chatRoomId", room.id);
    const Answer again = send("POST", "/ChatRoom/sendMessage", inRoom, Json{{"message", "And the plug?"}});
    EXPECT_EQ(ChatRoom::fromMap(again.body["data"]["chatRoom"]).messages.size(), 4);
    // Read back with a separate request, which shows that the turn was stored and not merely
    // returned.
    EXPECT_EQ(ChatRoom::fromMap(send("GET", "/ChatRoom/" + room.id, {}).body["data"]).messages.size(), 4);
    QUrlQuery page = user(demo.userId);
    page.addQueryItem("from", "0");
    page.addQueryItem("to", "100");
    const Json latest = send("GET", "/ChatRoom/latest", page).body["data"];
    // The demo room and the opened one; a third would mean that the second turn had opened a room
    // of its own.
    ASSERT_EQ(latest.size(), 2u);
    // This room is both the later opened and the later written to, so the check holds for either
    // sense of newest.
    EXPECT_EQ(latest[0]["id"], room.id.toStdString()) << "newest first";

    EXPECT_EQ(send("DELETE", "/ChatRoom/" + room.id, user(demo.userId)).status, 200);
    EXPECT_EQ(send("GET", "/ChatRoom/" + room.id, {}).status, 404);
    // A text of blanks only counts as empty and is refused.
    EXPECT_EQ(send("POST", "/ChatRoom/sendMessage", user(demo.userId), Json{{"message", " "}}).status, 400);
}

// Covers both mismatches: a valid token with another account's userId, and the right userId with
// an unknown token. Each gives 401.
TEST_F(DevChatTest, RoomsBelongToTheirAccount)
{
    EXPECT_EQ(send("GET", "/ChatRoom/getByUserId", user("someone-else")).status, 401);
    EXPECT_EQ(send("GET", "/ChatRoom/getByUserId", user(demo.userId), nullptr, "forged").status, 401);
    const QString id = QString::fromStdString(
        send("GET", "/ChatRoom/getByUserId", user(demo.userId)).body["data"][0]["id"].get<std::string>());
    // The room id is a real one, so the refusal is due to the account and not to a missing room.
    EXPECT_EQ(send("DELETE", "/ChatRoom/" + id, user("someone-else")).status, 401);
}

TEST_F(DevChatTest, AHubSendIsEchoedToTheSenderAsDirectMessageSent)
{
    SignalRHubClient::Options o;
    o.url = QUrl(server.baseUrl() + "/ConnectionsChatHub?userId=" + demo.userId);
    // A local copy lets the token callback capture a value instead of the fixture.
    const QString t = token;
    o.accessToken = [t]() -> QCoro::Task<QString> { co_return t; };
    SignalRHubClient client(std::move(o));
    std::vector<Json> echoes;
    // The handler gets the event's argument array; its first element is the message itself.
    client.on("DirectMessageSent", [&](const Json& args) { echoes.push_back(args.at(0)); });
    casoru::testing::runSync(client.start());

    // The arguments are recipient, text and the id of the message replied to; the last comes back
    // as reply.id in the echo.
    casoru::testing::runSync(client.invoke("SendMessage", Json::array({"peer-1", "hello", "m-0"})));
    // The echo is an event of its own, not the result of invoke, so it has to be waited for.
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return echoes.size() == 1; }));
    EXPECT_EQ(echoes[0]["from"], demo.userId.toStdString());
    EXPECT_EQ(echoes[0]["to"], "peer-1");
    EXPECT_EQ(echoes[0]["body"], "hello");
    EXPECT_EQ(echoes[0]["reply"]["id"], "m-0");
    EXPECT_FALSE(echoes[0]["id"].get<std::string>().empty());

    // An empty recipient makes the server fail the call, which reaches the caller as an exception
    // from invoke.
    EXPECT_THROW(casoru::testing::runSync(client.invoke("SendMessage", Json::array({"", "hello", ""}))),
                 SignalRHubError);
    // The handler refers to echoes, which is declared after the client and so destroyed before it.
    // Stopping first ends the events while the vector still exists.
    casoru::testing::runSync(client.stop());
}

// Two hubs take part in turn: the connections hub, where a note yields an echo and then a reply,
// and the AI hub, where it yields one spoken answer.
TEST_F(DevChatTest, TheDemoConnectionAnswersAVoiceNoteWithOneOfHerOwnAndTheAiRoomSpeaksBack)
{
    const auto hubOf = [&](const char* path) {
        SignalRHubClient::Options o;
        o.url = QUrl(server.baseUrl() + path + "?userId=" + demo.userId);
        const QString t = token;
        o.accessToken = [t]() -> QCoro::Task<QString> { co_return t; };
        return std::make_unique<SignalRHubClient>(std::move(o));
    };
    // Checks the decoded bytes for a RIFF/WAVE file: "RIFF" at offset 0, "WAVE" at offset 8, and
    // more than the 44 bytes of a plain WAV header, so at least one byte follows it.
    const auto isWave = [](const Json& audio) {
        const QByteArray wav = QByteArray::fromBase64(QByteArray::fromStdString(audio.get<std::string>()));
        return wav.size() > 44 && wav.startsWith("RIFF") && wav.mid(8, 4) == "WAVE";
    };
    auto dm = hubOf("/ConnectionsChatHub");
    std::vector<std::pair<QString, Json>> events;
    // One vector serves both event names, so it also records their order. The name is captured by
    // value because the loop variable changes.
    for (const char* name : {"DirectVoiceSent", "DirectVoiceReceived"})
        dm->on(name, [&events, name](const Json& args) { events.push_back({QString::fromLatin1(name), args.at(0)}); });
    casoru::testing::runSync(dm->start());
    // The demo connections come with the account's first history request.
    casoru::testing::runSync(dm->invoke("GetMessages", Json::array({"nobody", 200})));
    // The lookup is dereferenced at once, so the GetMessages call, whose result is ignored, has to
    // come before it.
    const std::string mia = server.store().findByLogin("mia@casoru.test")->id.toStdString();
    // Plain text in base64, not a recording: the echo must return the same string, and only the
    // reply is tested for being a WAV.
    const std::string note = QByteArray("a recorded note").toBase64().toStdString();
    casoru::testing::runSync(dm->invoke("SendVoice", Json::array({mia, note, ""})));
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return events.size() == 2; }, 6000));
    EXPECT_EQ(events[0].first, "DirectVoiceSent");
    EXPECT_EQ(events[0].second["audio"], note);
    EXPECT_EQ(events[0].second["to"], mia);
    EXPECT_EQ(events[1].first, "DirectVoiceReceived");
    EXPECT_EQ(events[1].second["from"], mia);
    EXPECT_EQ(events[1].second["type"], "voice");
    EXPECT_TRUE(isWave(events[1].second["audio"]));
    // These characters are outside the base64 alphabet, so the note cannot be decoded and the call
    // fails.
    EXPECT_THROW(casoru::testing::runSync(dm->invoke("SendVoice", Json::array({mia, "@@", ""}))), SignalRHubError);
    casoru::testing::runSync(dm->stop());

    const std::string room = send("GET", "/ChatRoom/getByUserId", user(demo.userId)).body["data"][0]["id"];
    auto ai = hubOf("/ChatHub");
    std::vector<Json> spoken;
    ai->on("ReceiveVoice", [&](const Json& args) { spoken.push_back(args.at(0)); });
    casoru::testing::runSync(ai->start());
    // Here the audio comes first and the room last, whereas SendVoice on the connections hub
    // starts with the recipient.
    casoru::testing::runSync(ai->invoke("SendVoice", Json::array({note, false, room})));
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return spoken.size() == 1; }, 4000));
    EXPECT_EQ(spoken[0]["chatRoomId"], room);
    EXPECT_TRUE(isWave(spoken[0]["audio"]));
    // Only the caller's own rooms answer.
    EXPECT_THROW(casoru::testing::runSync(ai->invoke("SendVoice", Json::array({note, false, "not-mine"}))),
                 SignalRHubError);
    casoru::testing::runSync(ai->stop());
}

// Text turns go over the hub; the first voice message goes by REST, yet its spoken answer must
// arrive on the open hub connection too.
TEST_F(DevChatTest, TheAiRoomHubAnswersTurnsAndAFirstVoiceMessageOpensARoom)
{
    SignalRHubClient::Options o;
    o.url = QUrl(server.baseUrl() + "/ChatHub?userId=" + demo.userId);
    const QString t = token;
    o.accessToken = [t]() -> QCoro::Task<QString> { co_return t; };
    SignalRHubClient ai(std::move(o));
    std::vector<Json> answers;
    std::vector<Json> spoken;
    ai.on("ReceiveMessage", [&](const Json& args) { answers.push_back(args.at(0)); });
    ai.on("ReceiveVoice", [&](const Json& args) { spoken.push_back(args.at(0)); });
    casoru::testing::runSync(ai.start());

    const std::string room = send("GET", "/ChatRoom/getByUserId", user(demo.userId)).body["data"][0]["id"];
    casoru::testing::runSync(ai.invoke("SetActiveChatRoom", Json::array({room})));
    // This hub's SendMessage takes a single object, hence the array with one element; the
    // connections hub takes its values by position.
    casoru::testing::runSync(
        ai.invoke("SendMessage", Json::array({Json{{"message", "Is the lamp on?"}, {"chatRoomId", room}}})));
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return answers.size() == 1; }, 4000));
    EXPECT_EQ(answers[0]["chatRoomId"], room);
    const ChatRoom answered = ChatRoom::fromMap(answers[0]["chatRoom"]);
    // The seeded room holds 2 messages, so the new question is at index 2 and its answer at index
    // 3.
    ASSERT_EQ(answered.messages.size(), 4);
    EXPECT_EQ(answered.messages[2].text, "Is the lamp on?");
    EXPECT_EQ(answered.messages[3].text.toStdString(), answers[0]["message"].get<std::string>());
    EXPECT_THROW(casoru::testing::runSync(
                     ai.invoke("SendMessage", Json::array({Json{{"message", "hi"}, {"chatRoomId", "not-mine"}}}))),
                 SignalRHubError);

    // A first voice message: a room holding the spoken turn and a spoken answer.
    const std::string note = QByteArray("RIFF a recorded question").toBase64().toStdString();
    // Two refusals with different causes: audio that cannot be decoded gives 400, and valid audio
    // sent for another account gives 401.
    EXPECT_EQ(send("POST", "/VoiceChat/processJson", user(demo.userId),
                   Json{{"audioBase64", "not base64!"}, {"remember", false}, {"chatRoomId", ""}})
                  .status,
              400);
    EXPECT_EQ(send("POST", "/VoiceChat/processJson", user("someone-else"), Json{{"audioBase64", note}}).status, 401);
    // An empty chatRoomId asks for a new room, whose id is known only from the answer.
    const Answer opened = send("POST", "/VoiceChat/processJson", user(demo.userId),
                               Json{{"audioBase64", note}, {"remember", false}, {"chatRoomId", ""}});
    ASSERT_EQ(opened.status, 200);
    const QString newRoom = QString::fromStdString(opened.body["data"]["chatRoomId"].get<std::string>());
    ASSERT_FALSE(newRoom.isEmpty());
    const ChatRoom voiced = ChatRoom::fromMap(send("GET", "/ChatRoom/" + newRoom, {}).body["data"]);
    ASSERT_EQ(voiced.messages.size(), 2);
    // The fallback turns a missing recording into a failed comparison instead of a read of an
    // empty optional.
    EXPECT_EQ(voiced.messages[0].voice.value_or(QString()).toStdString(), note);
    EXPECT_EQ(voiced.messages[1].role, "assistant");
    EXPECT_TRUE(voiced.messages[1].voice.has_value());
    // The active room was set to the demo room, yet the answer for the new room arrives: this
    // event is not limited to the active room.
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return spoken.size() == 1; }, 4000));
    EXPECT_EQ(spoken[0]["chatRoomId"].get<std::string>(), newRoom.toStdString());
    casoru::testing::runSync(ai.stop());
}

// The demo account in the real root window: the AI tab's chat, a first turn
// answered by the demo AI over REST, the next one over the room's hub.
class DevServerAiRoom : public casoru::testing::ApiFixture {
protected:
    // The session is taken straight from the server's store, so the window opens signed in and no
    // login screen is passed. The API base is set before the window exists.
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [this](const QString& line) { logged << line; };
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        const devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
    }
    devserver::DevServer server;
    devserver::DemoAccount demo;
    QStringList logged;
};

TEST_F(DevServerAiRoom, TheDemoAiAnswersInTheChatRoomByRestThenOverTheHub)
{
    using casoru::testing::QmlHarness;
    casoru::testing::AppWindow w;
    ASSERT_TRUE(w.ok()) << w.error().toStdString();
    w.navigator()->pushNamedAndRemoveAll(QStringLiteral("/dashboard/ai"));
    w.waitForPagesShown();
    QQuickItem* tile = nullptr;
    // The tile can be found before it is shown, so the wait also asks for visibility before the
    // tap.
    ASSERT_TRUE(
        w.waitFor([&] { return (tile = QmlHarness::find(w.topScreen(), "aiHubChat")) && tile->isVisible(); }, 8000));
    casoru::testing::tapItem(w.window(), tile);
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() == "AiChatRoomScreen"; }, 4000));
    QQuickItem* screen = w.topScreen();
    // The cast gives null if the property holds another type, which the assertion catches before
    // the first use.
    auto* st = qobject_cast<AiChatRoomScreenState*>(screen->property("screenState").value<QObject*>());
    ASSERT_NE(st, nullptr);
    // The second turn relies on the hub, so its connection is awaited here together with the first
    // load.
    ASSERT_TRUE(w.waitFor([&] { return !st->loading() && st->hubConnected(); }, 6000));

    QQuickItem* field = QmlHarness::find(QmlHarness::find(screen, "aiRoomInput"), "fieldInput");
    ASSERT_NE(field, nullptr);
    casoru::testing::typeText(w.window(), field, QStringLiteral("Is the kitchen plug on?"));
    QTest::keyClick(w.window(), Qt::Key_Return);
    // Not sending is also true before the Return key has been handled; the room id, which exists
    // only after the first turn, marks the answer's arrival.
    ASSERT_TRUE(w.waitFor([&] { return st->hasRoomId() && !st->sending(); }, 6000));
    ASSERT_EQ(st->messages()->count(), 2);
    EXPECT_EQ(st->messages()->data(st->messages()->index(1), AiChatRoomMessages::ViaRole).toString(), "Casoru Demo AI");

    // The room exists now: the next turn goes over the hub and its answer comes back there.
    casoru::testing::typeText(w.window(), field, QStringLiteral("And the lamp?"));
    QTest::keyClick(w.window(), Qt::Key_Return);
    ASSERT_TRUE(w.waitFor([&] { return st->messages()->count() == 4; }, 6000));
    EXPECT_EQ(st->messages()->at(2).message.text, "And the lamp?");
    EXPECT_EQ(st->messages()->at(3).message.role, "assistant");
    // Exactly one such line in the log: the second turn used the hub and the first did not.
    EXPECT_EQ(logged.filter("canned answer over the hub").size(), 1) << logged.join("\n").toStdString();
    // The condition is never true, so this just keeps the event loop running for 400 ms before the
    // window is captured.
    w.waitFor([] { return false; }, 400);
    casoru::testing::saveWindowShots(w, QStringLiteral("ai_chat_room_demo_"));
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

}  // namespace
