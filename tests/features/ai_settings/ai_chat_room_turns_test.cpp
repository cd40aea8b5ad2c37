// The AI chat room's turns against the fake backend and the fake chat-room
// hub over TLS on loopback: typed turns by REST and by the hub, short
// commands before the AI, answers from this computer, voice messages, the
// answers the hub pushes, and what a failure tells the user.

#include <QSignalSpy>

#include <memory>
#include <optional>

#include "app/core/service_registry.h"
#include "app/design_system/app_theme.h"
#include "app/features/ai_chat/presentation/ai_chat_room_screen_state.h"
#include "app/platform/preferences_store.h"
#include "app/services/chat_room_name_store.h"
#include "app/services/voice_recorder_service.h"
#include "tests/features/auth/auth_fixture.h"
#include "tests/support/fake_audio.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/scripted_local_engine.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

using Hub = FakeSignalRHub;

// Writes `recording` into the file a stop is asked for.
class ScriptedSpeechRecorder final : public SpeechRecorder {
public:
    // The test and the recorders hold this together. A recorder is made later by the screen's
    // state, and the test can still change the permission or look at the recording through it.
    struct Shared {
        bool permission = true;
        QByteArray recording = QByteArrayLiteral("RIFF....WAVEfmt voice");
        int starts = 0;
    };
    explicit ScriptedSpeechRecorder(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    bool hasPermission() override { return shared_->permission; }
    void start(const QString& path) override
    {
        // Starting only notes the path. The file appears when the recording is stopped, so nothing
        // can be read from it before that.
        ++shared_->starts;
        path_ = path;
    }
    std::optional<QString> stop() override
    {
        // Truncate replaces whatever an earlier recording left at the same path. The path is
        // returned even if the file could not be opened.
        QFile out(path_);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(shared_->recording);
        return path_;
    }

private:
    std::shared_ptr<Shared> shared_;
    QString path_;
};

// A room in the shape the REST answers and the hub's pushes both carry, so the two ways can be
// tested with the same data.
Json roomJson(const QString& id, const Json& messages)
{
    return Json{{"id", id.toStdString()}, {"server", "cloud"}, {"model", "m"}, {"messages", messages}};
}

// The text of a message stands under "message". The date is the same for each one, so a list built
// from these does not differ by time.
Json said(const char* role, const char* text)
{
    return Json{{"role", role}, {"message", text}, {"createdDate", "2026-12-01T10:00:00Z"}};
}

class AiChatRoomTurns : public AuthFixture {
protected:
    void SetUp() override
    {
        AuthFixture::SetUp();
        // The expiry dates lie far ahead, so no turn is mixed with a token refresh.
        runSync(AuthStorage::save(QStringLiteral("access-1"), QStringLiteral("refresh-1"), QStringLiteral("u1"),
                                  {.expireDateUtc = QStringLiteral("2999-01-01T00:00:00Z"),
                                   .refreshExpireDateUtc = QStringLiteral("2999-02-01T00:00:00Z")}));
        // The engine is a member of the fixture and is only lent to the registry; tests script its
        // reply through that member.
        ServiceRegistry::current().borrow<LocalMcpToolLoop>(&engine);
        // The maker holds its own reference to the shared microphone, so each recorder it makes
        // sees the permission and the bytes as they are at that moment.
        ServiceRegistry::current().provide(std::make_unique<SpeechRecorderMaker>(
            [shared = mic] { return std::unique_ptr<SpeechRecorder>(new ScriptedSpeechRecorder(shared)); }));
        players = FakeAudioPlayers::install();
        // With this provider the turns go to the cloud. A test for the user's own computer changes
        // it to "local" before it opens the screen.
        provider("casoru");
        backend->route("GET", "/ChatRoom/r1",
                       FakeResponse::envelope(roomJson("r1", {said("user", "hi"), said("assistant", "hello")})));
    }
    void TearDown() override
    {
        // The state goes first, while the hub it may be connected to still exists; then the hub,
        // before the base takes down the backend it was built on.
        st.reset();
        hub.reset();
        AuthFixture::TearDown();
    }

    void provider(const char* name)
    {
        backend->route("GET", "/AiProvider/config", FakeResponse::envelope(Json{{"provider", name}}));
    }
    // Has to run before open(), which looks at `hub` to decide whether to wait for a connection or
    // for the notice that there is none.
    void withHub()
    {
        hub = std::make_unique<Hub>(*backend, QStringLiteral("/ChatHub"));
        for (const char* m : {"SendMessage", "SendVoice", "SetActiveChatRoom", "ClearActiveChatRoom"})
            hub->onInvoke(QString::fromLatin1(m), [](const Hub::Invocation&) { return Hub::Reply::none(); });
    }
    // Opens the screen's state on a room ("" for a new chat) and waits
    // until it has loaded and its hub attempt is over.
    AiChatRoomScreenState& open(const QVariant& roomId = {})
    {
        // The new state is built before the assignment destroys the old one. A test that needs the
        // old one gone first resets it itself.
        st = std::make_unique<AiChatRoomScreenState>();
        QVariantMap args;
        // An invalid QVariant passes no room at all, which is how a new chat is opened.
        if (roomId.isValid())
            args.insert(QStringLiteral("roomId"), roomId);
        runSync(st->openNow(args));
        // Waiting for the outcome of the hub attempt matters in both cases. Without a hub the
        // notice about the failed connection would otherwise turn up later, among the notices a
        // test compares exactly.
        if (hub)
            EXPECT_TRUE(eventually([&] { return st->hubConnected(); }));
        else
            eventually([&] { return notices.contains(QStringLiteral("SignalR connection failed")); });
        return *st;
    }
    void type(const QString& text)
    {
        st->setInput(text);
        // Returns when the turn is over. Tests that look at a turn while it is running call send()
        // instead, which does not wait.
        runSync(st->sendNow());
    }
    // One "role:text" entry for each row, so order, speaker and wording are compared in one go.
    QStringList texts() const
    {
        QStringList out;
        for (const AiChatRow& r : st->messages()->rows())
            out << r.message.role + QLatin1Char(':') + r.message.text;
        return out;
    }
    QList<RecordedRequest> sends() const { return backend->requestsTo("POST", "/ChatRoom/sendMessage"); }
    QList<Hub::Invocation> invoked(const char* target) const
    {
        QList<Hub::Invocation> out;
        for (const Hub::Invocation& i : hub->invocations())
            if (i.target == QLatin1String(target))
                out << i;
        return out;
    }

    ScriptedLocalEngine engine;
    std::shared_ptr<ScriptedSpeechRecorder::Shared> mic = std::make_shared<ScriptedSpeechRecorder::Shared>();
    std::shared_ptr<FakeAudioPlayers> players;
    std::unique_ptr<Hub> hub;
    std::unique_ptr<AiChatRoomScreenState> st;
};

}  // namespace

TEST_F(AiChatRoomTurns, ANewChatsFirstTurnGoesByRestAndOpensTheRoomItNames)
{
    // The answer names room r7 and a provider that stood in for the default one. The same answer
    // is served for the second turn as well.
    backend->route(
        "POST", "/ChatRoom/sendMessage",
        FakeResponse::envelope(Json{{"chatRoom", roomJson("r7", {said("user", "hello"), said("assistant", "Hi!")})},
                                    {"resolvedProviderName", "OpenAI"},
                                    {"usedFallback", true}}));
    open();
    EXPECT_EQ(st->title(), "New AI Chat");
    EXPECT_FALSE(st->showsRoom());

    type(QStringLiteral("  hello "));
    ASSERT_EQ(sends().size(), 1);
    // A new chat has no room yet, so the address has no chatRoomId, and the text in the body has
    // lost its spaces.
    EXPECT_EQ(sends()[0].rawPath, "/ChatRoom/sendMessage?userId=u1");
    EXPECT_EQ(sends()[0].json, (Json{{"message", "hello"}}));
    EXPECT_EQ(st->title(), "AI Chat Room");
    EXPECT_EQ(st->roomId(), QString("r7"));
    EXPECT_EQ(texts(), (QStringList{"user:hello", "assistant:Hi!"}));
    // Row 1 is the answer. The provider stands beside the room in the reply and still ends up on
    // this row.
    EXPECT_EQ(st->messages()->data(st->messages()->index(1), AiChatRoomMessages::ViaRole).toString(), "OpenAI");
    EXPECT_TRUE(notices.contains("Answered by OpenAI (your default AI was unavailable)"));
    EXPECT_FALSE(st->sending());
    EXPECT_TRUE(st->input().isEmpty());
    ChatRoomNameStore names(PreferencesStore::instance());
    // The name is polled for, because saving it is not part of what the turn waits for. It is the
    // first text the user typed.
    EXPECT_TRUE(eventually([&] { return runSync(names.get(QStringLiteral("r7"))) == QString("hello"); }));

    // The next turn names the room; the title is not derived again.
    type(QStringLiteral("and the lights?"));
    ASSERT_EQ(sends().size(), 2);
    EXPECT_EQ(sends()[1].rawPath, "/ChatRoom/sendMessage?userId=u1&chatRoomId=r7");
    // The second text differs, so a name derived again would now read "and the lights?".
    EXPECT_EQ(runSync(names.get(QStringLiteral("r7"))), QString("hello"));
}

TEST_F(AiChatRoomTurns, AnOpenRoomTalksOverTheHubAndTakesOnlyItsOwnAnswers)
{
    withHub();
    open(QStringLiteral("r1"));
    ASSERT_EQ(texts(), (QStringList{"user:hi", "assistant:hello"}));
    // The server must learn which room is on screen, and the call comes after the connection, so
    // it is waited for.
    EXPECT_TRUE(eventually([&] { return invoked("SetActiveChatRoom").size() == 1; }));
    EXPECT_EQ(invoked("SetActiveChatRoom")[0].arguments, Json::array({"r1"}));

    type(QStringLiteral("lights on"));
    ASSERT_EQ(invoked("SendMessage").size(), 1);
    // The hub method takes one object with both fields, not two separate arguments. SendVoice,
    // tested further down, takes its values one by one.
    EXPECT_EQ(invoked("SendMessage")[0].arguments, Json::array({Json{{"message", "lights on"}, {"chatRoomId", "r1"}}}));
    EXPECT_TRUE(sends().isEmpty());
    // The thinking line goes once the hub took the turn, before any answer.
    EXPECT_FALSE(st->sending());
    // The user's line is added on the spot: no answer has come from the hub so far.
    EXPECT_EQ(texts().last(), "user:lights on");

    // The push for the other room goes out first. When the second one has arrived, four rows prove
    // that the first was dropped: two loaded, the typed line and the answer.
    hub->invokeClient("ReceiveMessage", Json::array({Json{{"chatRoomId", "r2"}, {"message", "not yours"}}}));
    hub->invokeClient("ReceiveMessage", Json::array({Json{{"chatRoomId", "r1"}, {"message", "Done, lights on."}}}));
    ASSERT_TRUE(eventually([&] { return texts().size() == 4; }));
    EXPECT_EQ(texts().last(), "assistant:Done, lights on.");

    // A whole room replaces the list; its top-level provider names the answer.
    hub->invokeClient("ReceiveMessage",
                      Json::array({Json{{"chatRoomId", "r1"},
                                        {"message", "x"},
                                        {"chatRoom", roomJson("r1", {said("user", "hi"), said("assistant", "hey")})},
                                        {"resolvedProviderName", "Gemini"}}}));
    // The pushed room has two messages, so the list shrinks from four rows to two: the room
    // replaces the rows and is not added to them.
    ASSERT_TRUE(eventually([&] { return texts().size() == 2; }));
    // The row has no provider text here, unlike the REST turn of a new chat, where the same field
    // of the reply shows up as "OpenAI".
    EXPECT_EQ(st->messages()->data(st->messages()->index(1), AiChatRoomMessages::ViaRole).toString(), "");

    // A voice answer: the room comes again and its last spoken answer plays.
    Json withVoice = said("assistant", "spoken");
    withVoice["receivedVoiceBase64"] = QByteArray("answer-wav").toBase64().toStdString();
    Json older = said("assistant", "older");
    older["receivedVoiceBase64"] = QByteArray("older-wav").toBase64().toStdString();
    // The route is changed before the push, because the push makes the screen load the room again.
    // Two messages in it carry audio, so the choice between them can be seen.
    backend->route("GET", "/ChatRoom/r1",
                   FakeResponse::envelope(roomJson("r1", {older, said("user", "q"), withVoice})));
    hub->invokeClient("ReceiveVoice", Json::array({Json{{"chatRoomId", "r9"}, {"audio", "QUJD"}}}));
    hub->invokeClient("ReceiveVoice", Json::array({Json{{"chatRoomId", "r1"}, {"audio", "QUJD"}}}));
    ASSERT_TRUE(eventually([&] { return !players->all.empty() && players->all.back()->playing; }));
    // Neither the audio inside the push nor that of the older message is played, but the last
    // answer in the reloaded room.
    EXPECT_EQ(players->all.back()->data, "answer-wav");
    // One load when the screen opened and one for the push to r1. The push for r9 caused none.
    EXPECT_EQ(backend->requestsTo("GET", "/ChatRoom/r1").size(), 2);
    EXPECT_TRUE(st->playingKey().startsWith("auto_"));

    // A bubble's play button stops that and plays its own audio under its key.
    st->play(0);
    // Row 0 is the older message. The key on the next line is made of the room id and the row,
    // which tells a bubble's own playback from the automatic one with its "auto_" prefix.
    EXPECT_EQ(players->all.back()->data, "older-wav");
    EXPECT_EQ(st->playingKey(), "r1_0");
    // When the player reaches its end the key is emptied, so no bubble goes on showing that it
    // plays.
    players->all.back()->finish();
    EXPECT_EQ(st->playingKey(), "");

    // Leaving lets go of the active room and of the connection.
    st.reset();
    EXPECT_TRUE(eventually([&] { return !invoked("ClearActiveChatRoom").isEmpty() && hub->connectedCount() == 0; }));
}

TEST_F(AiChatRoomTurns, ShortCommandsRunHereAndTheTextStillGoesToTheAi)
{
    backend->route("PUT", "/Setting/update-push-notification-option", FakeResponse::envelope(Json{}));
    // The AI is made to fail on purpose: the command must still be confirmed, and the failure must
    // not add a second notice.
    backend->route("POST", "/ChatRoom/sendMessage",
                   FakeResponse::json(500, Json{{"success", false}, {"message", "no provider reachable"}}));
    struct Case {
        const char* typed;
        const char* confirmation;
    };
    for (const Case c : {Case{"dark mode", "Done."}, Case{"turn off notifications", "Notifications turned off."}}) {
        open();
        // Opening without a hub leaves the notice about the failed connection, which would spoil
        // the count of one below.
        notices.clear();
        type(QString::fromUtf8(c.typed));
        EXPECT_TRUE(notices.contains(QString::fromUtf8(c.confirmation)))
            << c.typed << ": " << notices.join(" | ").toStdString();
        // The command is carried out here, yet the typed text is posted word for word as well.
        EXPECT_EQ(sends().last().json, (Json{{"message", c.typed}})) << c.typed;
        // The AI failed, but the command was done: no failure notice.
        EXPECT_EQ(notices.size(), 1) << notices.join(" | ").toStdString();
        EXPECT_FALSE(st->sending());
    }
    // Checked after the loop: "dark mode" changed the theme without a request, and the one PUT
    // belongs to the second command.
    EXPECT_EQ(AppTheme::instance().mode(), ThemeMode::dark);
    ASSERT_EQ(backend->requestsTo("PUT", "/Setting/update-push-notification-option").size(), 1);
    EXPECT_EQ(backend->requestsTo("PUT", "/Setting/update-push-notification-option")[0].json,
              (Json{{"AllowPushNotification", false}}));
}

TEST_F(AiChatRoomTurns, ATypedWayToAScreenAsksTheAiOnlyOnceThatScreenIsClosed)
{
    backend->route(
        "POST", "/ChatRoom/sendMessage",
        FakeResponse::envelope(Json{{"chatRoom", roomJson("r7", {said("user", "devices"), said("assistant", "ok")})}}));
    open();
    const int depth = navigator.depth();
    st->setInput(QStringLiteral("devices"));
    // send() and not type(): the turn stays open until the pushed screen is closed, so waiting for
    // its end here would block the test before it reaches the pop.
    st->send();
    ASSERT_TRUE(eventually([&] { return navigator.depth() == depth + 1; }));
    EXPECT_EQ(navigator.top()->name(), "/dashboard/devices");
    // Gives a request that was sent too early the time to arrive. An empty list checked at once
    // would prove little.
    waitUntil([] { return false; }, 200);
    EXPECT_TRUE(sends().isEmpty());
    EXPECT_TRUE(st->sending());
    // Closing the screen is what lets the turn go on to the AI.
    navigator.pop();
    ASSERT_TRUE(eventually([&] { return !st->sending(); }));
    ASSERT_EQ(sends().size(), 1);
    EXPECT_EQ(sends()[0].json, (Json{{"message", "devices"}}));
    EXPECT_TRUE(notices.contains("Done."));
}

TEST_F(AiChatRoomTurns, EnterDuringATurnStartsNoSecondOne)
{
    // The backend holds the answer back until release(), which keeps the first turn under way for
    // as long as the test needs.
    auto hold = std::make_shared<FakeHold>();
    backend->route(
        "POST", "/ChatRoom/sendMessage",
        FakeResponse::envelope(Json{{"chatRoom", roomJson("r7", {said("user", "a"), said("assistant", "b")})}})
            .heldBy(hold));
    open();
    st->setInput(QStringLiteral("first"));
    st->send();
    // The first request has to be at the server before the second text is typed, so that the
    // second attempt really falls into a running turn.
    ASSERT_TRUE(eventually([&] { return hold->waiting() == 1; }));
    EXPECT_TRUE(st->sending());
    st->setInput(QStringLiteral("second"));
    st->send();
    // A tapped suggestion is another way to start a turn and has to be held off like the Enter
    // key.
    st->sendSuggestion(QStringLiteral("Turn everything off"));
    waitUntil([] { return false; }, 200);
    hold->release();
    ASSERT_TRUE(eventually([&] { return !st->sending(); }));
    ASSERT_EQ(sends().size(), 1);
    EXPECT_EQ(sends()[0].json, (Json{{"message", "first"}}));
    // The refused text stays in the input field, and the suggestion has not replaced it, so the
    // user can send it afterwards.
    EXPECT_EQ(st->input(), "second");
}

TEST_F(AiChatRoomTurns, TheUsersOwnComputerAnswersFirstAndTheCloudStandsIn)
{
    // Set before the screen opens, in place of the cloud provider SetUp has chosen.
    provider("local");
    backend->route("POST", "/ChatRoom/sendMessage",
                   FakeResponse::envelope(
                       Json{{"chatRoom", roomJson("r7", {said("user", "again"), said("assistant", "cloud")})}}));
    engine.reply = QStringLiteral("hi from here");
    open();
    type(QStringLiteral("local hi"));
    EXPECT_EQ(engine.asked, QStringList{"local hi"});
    EXPECT_EQ(engine.askedLocal, QList<bool>{true});
    // The engine answered, so nothing goes to the cloud. The reply is shown as "Local AI" in the
    // row.
    EXPECT_TRUE(sends().isEmpty());
    EXPECT_EQ(texts(), (QStringList{"user:local hi", "assistant:hi from here"}));
    EXPECT_EQ(st->messages()->data(st->messages()->index(1), AiChatRoomMessages::ViaRole).toString(), "Local AI");
    // This computer's room has no id: the chat is still new.
    EXPECT_TRUE(st->showsRoom());
    // Rows are on screen, but there is no id a later request could name. Showing a room and having
    // a room id are therefore two separate questions.
    EXPECT_FALSE(st->hasRoomId());
    EXPECT_EQ(st->title(), "New AI Chat");

    // From here the engine fails. The same text goes to the cloud in the same turn, after a notice
    // that tells the user about the change.
    engine.fail = true;
    type(QStringLiteral("again"));
    EXPECT_TRUE(notices.contains(QString::fromUtf8("Your local AI was unavailable \u2014 answering via cloud.")));
    ASSERT_EQ(sends().size(), 1);
    // The room answered by this computer has no id, so the cloud is asked as for a new chat and
    // opens r7.
    EXPECT_EQ(sends()[0].rawPath, "/ChatRoom/sendMessage?userId=u1");
    EXPECT_EQ(st->roomId(), QString("r7"));
}

TEST_F(AiChatRoomTurns, AFailedTurnSaysWhatWentWrong)
{
    // Words in the server's message choose the notice: credits, a 401, a timeout or a missing
    // provider. A message that matches none of these, here "x", gets the general text.
    const std::pair<const char*, const char*> cases[] = {
        {"no credits left", "Your AI credits are used up. Top up in Settings \u2192 AI Provider."},
        {"upstream said 401",
         "AI assistant unavailable \u2014 please check your API key in Settings \u2192 AI Provider."},
        {"the model timed out", "AI assistant timed out. Please try again later."},
        {"no provider",
         "AI assistant unavailable. Please check your settings (Settings \u2192 AI Provider) or try again later."},
        {"x", "AI assistant unavailable. Please try again later."},
    };
    open();
    for (const auto& [failure, notice] : cases) {
        backend->route("POST", "/ChatRoom/sendMessage",
                       FakeResponse::json(500, Json{{"success", false}, {"message", failure}}));
        // The list is compared as a whole below, so the notices of opening and of the previous row
        // have to go first.
        notices.clear();
        // The text must not be one of the short commands: once a command is done, a failure of the
        // AI gives no notice.
        type(QStringLiteral("what is on?"));
        EXPECT_EQ(notices, QStringList{QString::fromUtf8(notice)}) << failure;
        EXPECT_FALSE(st->sending());
    }
}

TEST_F(AiChatRoomTurns, AVoiceMessageOfANewChatOpensARoomByRest)
{
    const QString wav = QString::fromLatin1(mic->recording.toBase64());
    // The request succeeds, but the answer names no room. That is the case the first half of this
    // test is about.
    backend->route("POST", "/VoiceChat/processJson", FakeResponse::envelope(Json{{"message", "ok"}}));
    open();
    runSync(st->startRecordingNow());
    EXPECT_TRUE(st->recording());
    EXPECT_EQ(st->hint(), "Recording...");
    st->setInput(QStringLiteral("typed while held"));
    // There is text in the field, so it is the running recording that blocks sending.
    EXPECT_FALSE(st->canSend());
    runSync(st->stopRecordingAndSendNow());
    auto posted = backend->requestsTo("POST", "/VoiceChat/processJson");
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].rawPath, "/VoiceChat/processJson?userId=u1");
    // For a new chat the room id is sent as an empty string and not left out.
    EXPECT_EQ(posted[0].json, (Json{{"audioBase64", wav.toStdString()}, {"remember", false}, {"chatRoomId", ""}}));
    // Without a room id there is nothing to open, so the answer counts as a failure although the
    // status was good.
    EXPECT_TRUE(notices.contains("Failed to send voice message.")) << notices.join(" | ").toStdString();
    EXPECT_FALSE(st->processingVoice());
    EXPECT_FALSE(st->showsRoom());

    // This time the key starts with a capital and the id is a number. Both are accepted, and the
    // room is then loaded as /ChatRoom/1.
    backend->route("POST", "/VoiceChat/processJson", FakeResponse::envelope(Json{{"ChatRoomId", 1}}));
    backend->route("GET", "/ChatRoom/1",
                   FakeResponse::envelope(roomJson("1", {said("user", "spoken"), said("assistant", "ok")})));
    runSync(st->startRecordingNow());
    runSync(st->stopRecordingAndSendNow());
    EXPECT_EQ(st->roomId(), QString("1"));
    // The rows come from the room loaded afterwards, since the voice answer itself holds no
    // messages.
    EXPECT_EQ(texts(), (QStringList{"user:spoken", "assistant:ok"}));
}

TEST_F(AiChatRoomTurns, AVoiceMessageOfARoomWaitsInTheListWithoutTheHub)
{
    open(QStringLiteral("r1"));
    runSync(st->startRecordingNow());
    runSync(st->stopRecordingAndSendNow());
    EXPECT_TRUE(notices.contains("Not connected to chat server"));
    // Two loaded messages and the placeholder. It stays in the list, marked as pending, even
    // though the recording could not be sent.
    ASSERT_EQ(st->messages()->count(), 3);
    const AiChatRow& placeholder = st->messages()->at(2);
    EXPECT_TRUE(placeholder.pending);
    EXPECT_EQ(placeholder.message.text, QString::fromUtf8("\U0001F3A4 Voice message..."));
    // The failed attempt must not leave the screen in its processing state.
    EXPECT_FALSE(st->processingVoice());

    // With the hub the recording goes as "SendVoice" (audio, false, room).
    st.reset();
    // The hub is added after the old state is gone, so the connection and the calls it records
    // belong to the state opened next.
    withHub();
    open(QStringLiteral("r1"));
    runSync(st->startRecordingNow());
    runSync(st->stopRecordingAndSendNow());
    ASSERT_EQ(invoked("SendVoice").size(), 1);
    // The audio is the file's content in base64, so this also shows that the recording was read
    // back after the stop.
    EXPECT_EQ(invoked("SendVoice")[0].arguments, Json::array({mic->recording.toBase64().toStdString(), false, "r1"}));

    // No microphone: nothing records.
    mic->permission = false;
    // The change reaches the recorder through the shared object; the screen does not have to be
    // opened again.
    runSync(st->startRecordingNow());
    EXPECT_FALSE(st->recording());
    EXPECT_TRUE(notices.contains("Microphone permission required"));
}

TEST_F(AiChatRoomTurns, AnswersOfAnotherShapeAreDroppedAndTheRoomStaysUsable)
{
    withHub();
    open(QStringLiteral("r1"));
    // Clears what opening may have left, because the notices are compared as a whole list below.
    notices.clear();
    // A counter the room reader cannot take, and a room-less credit failure.
    hub->invokeClient(
        "ReceiveMessage",
        Json::array({Json{{"chatRoomId", "r1"}, {"chatRoom", Json{{"id", "r1"}, {"sentTokenCount", "many"}}}}}));
    // The text has spaces around it and is still recognised as the credit failure. It becomes a
    // notice, not a chat line.
    hub->invokeClient("ReceiveMessage",
                      Json::array({Json{{"chatRoomId", "r1"}, {"message", " Failed to process audio "}}}));
    ASSERT_TRUE(eventually([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices, QStringList{"Your subscription credit is finished. Please top up to continue voice messages."});
    // Neither push touched the list. The unreadable room was sent first, so it had been dealt with
    // when the notice for the second appeared.
    EXPECT_EQ(texts(), (QStringList{"user:hi", "assistant:hello"}));

    // A spoken answer that is not base64 plays nothing.
    Json broken = said("assistant", "spoken");
    // The text is no base64, so it cannot be turned into sound. The push itself is well formed and
    // still makes the room load again.
    broken["receivedVoiceBase64"] = "not base64 at all!";
    backend->route("GET", "/ChatRoom/r1", FakeResponse::envelope(roomJson("r1", {said("user", "hi"), broken})));
    hub->invokeClient("ReceiveVoice", Json::array({Json{{"chatRoomId", "r1"}, {"audio", "QUJD"}}}));
    ASSERT_TRUE(eventually([&] { return notices.contains("Failed to play audio"); }));
    EXPECT_EQ(players->playingCount(), 0);
    // The key is emptied after the failure too; otherwise a message would look as if it were
    // playing.
    EXPECT_EQ(st->playingKey(), "");

    // The room still takes a turn.
    type(QStringLiteral("still there?"));
    // A push that could not be read must not break the connection or block the next turn.
    EXPECT_EQ(invoked("SendMessage").size(), 1);
}

TEST_F(AiChatRoomTurns, ARoomIsLoadedByTheTextOfItsIdAndAFailedLoadLeavesANewChat)
{
    backend->route("GET", "/ChatRoom/42",
                   FakeResponse::envelope(roomJson("42", {said("user", "q"), said("assistant", "a")})));
    // The room id is passed as a number here and as a string elsewhere. Both become the text used
    // in the address.
    open(42);
    EXPECT_EQ(backend->requestsTo("GET", "/ChatRoom/42").size(), 1);
    EXPECT_TRUE(st->openedOnRoom());
    EXPECT_EQ(st->title(), "AI Chat Room");

    backend->route("GET", "/ChatRoom/gone", FakeResponse::json(404, Json{{"success", false}, {"message", "nope"}}));
    open(QStringLiteral("gone"));
    // The failed load ends in the same state as a new chat, with loading finished and no room
    // shown, and not in an empty room called "gone".
    EXPECT_TRUE(notices.contains("Failed to load room"));
    EXPECT_FALSE(st->loading());
    EXPECT_FALSE(st->showsRoom());
    EXPECT_EQ(st->title(), "New AI Chat");

    // "New chat" empties the screen and stops the thinking line.
    open(QStringLiteral("r1"));
    // Starts from an opened room with two messages, so that there is something to remove.
    st->newChat();
    EXPECT_FALSE(st->showsRoom());
    EXPECT_EQ(st->messages()->count(), 0);
    EXPECT_EQ(st->title(), "New AI Chat");
}

TEST(AiChatRoomMessageRows, ANewVersionOfTheRoomChangesOnlyTheRowsThatDiffer)
{
    // Role, text and time follow from the index, so rows built twice from the same index are equal
    // and count as unchanged.
    auto message = [](int i) {
        ChatMessage m;
        m.role = i % 2 ? QStringLiteral("assistant") : QStringLiteral("user");
        m.text = QStringLiteral("message %1").arg(i);
        m.createdDate = QDateTime::fromMSecsSinceEpoch(1000LL * i, Qt::UTC);
        return AiChatRow{m, false};
    };
    QList<AiChatRow> rows;
    for (int i = 0; i < 1000; ++i)
        rows << message(i);
    AiChatRoomMessages model;
    // A reset would make a view drop its rows and build them anew, losing its scroll position. The
    // model must get by with inserted, changed and removed rows.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // The first 1,000 rows arrive in an empty model as one insertion, with a single signal for the
    // whole block.
    model.apply(rows, QStringLiteral("r1"));
    rows << message(1000);
    model.apply(rows, QStringLiteral("r1"));
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(inserted.count(), 2);
    // The arguments of rowsInserted are parent, first and last. First and last are both 1000, so
    // only the new row was announced.
    EXPECT_EQ(inserted[1][1].toInt(), 1000);
    EXPECT_EQ(inserted[1][2].toInt(), 1000);
    EXPECT_EQ(changed.count(), 0);

    // The pending voice message comes back as the server's: one row changes.
    rows[1000].pending = true;
    model.apply(rows, QStringLiteral("r1"));
    ASSERT_EQ(changed.count(), 1);
    // dataChanged names the first and the last changed index. Both point to row 1000, so the other
    // 1,000 rows are not redrawn.
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1000);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 1000);

    // Another room id renames every key; a shorter room drops its tail.
    rows.resize(10);
    model.apply(rows, QStringLiteral("r2"));
    EXPECT_EQ(model.count(), 10);
    // The list goes from 1,001 rows to 10, and the 991 at the end leave in one step.
    EXPECT_EQ(removed.count(), 1);
    // The key joins room id and row number. Row 9 kept its content, but its key now belongs to the
    // other room, so playback of the old room cannot match it.
    EXPECT_EQ(model.data(model.index(9), AiChatRoomMessages::KeyRole).toString(), "r2_9");
    EXPECT_EQ(resets.count(), 0);
}
