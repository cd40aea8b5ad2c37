// The AI chat rooms: the readers of both message layouts, and the REST
// client against the fake backend over TLS on loopback (paths, queries,
// provider names, answers that hold no room).

#include "app/features/messages/data/chat_service.h"

#include "tests/support/api_fixture.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The same instant as kIso, parsed for comparing with dates that were read. The two must be
// changed together.
const QDateTime kT = QDateTime::fromString("2024-05-01T10:00:00Z", Qt::ISODate);
constexpr const char* kIso = "2024-05-01T10:00:00Z";

// In the pair layout one entry holds a question and its answer, so a single entry can become two
// messages, one or none.
TEST(ChatRoomReading, ThePairFormGivesTheUserTurnAndTheAnswerAtOneTime)
{
    VirtualClock clock;
    const ChatRoom room = ChatRoom::fromMap(Json{
        {"Id", "r1"},
        {"Messages",
         Json::array({
             {{"sendMessage", "hi"}, {"receivedMessage", "hello"}, {"createdDate", kIso}},
             {{"ReceivedVoiceBase64", "QUFB"}, {"CreatedDate", "2024-05-01T10:01:00Z"}},
             {{"sendMessage", ""}, {"receivedMessage", nullptr}},  // nothing in it
             "not an exchange",
         })},
    });
    EXPECT_EQ(room.id, "r1");
    // The first entry gives two messages and the voice-only one gives one. The third has an empty
    // and a null side and gives none, and the string isn't an object and is skipped.
    ASSERT_EQ(room.messages.size(), 3);
    EXPECT_EQ(room.messages[0].role, "user");
    EXPECT_EQ(room.messages[0].text, "hi");
    EXPECT_EQ(room.messages[0].voice, std::nullopt);
    EXPECT_EQ(room.messages[1].role, "assistant");
    EXPECT_EQ(room.messages[1].text, "hello");
    // Both halves share the entry's only date, so their order comes from their place in the list
    // and not from time.
    EXPECT_EQ(room.messages[0].createdDate, kT);
    EXPECT_EQ(room.messages[1].createdDate, kT);
    EXPECT_EQ(room.messages[2].role, "assistant");
    EXPECT_EQ(room.messages[2].text, "");
    EXPECT_EQ(room.messages[2].voice, QString("QUFB"));
    // Carrying voice data doesn't set isVoice; the answer above has its "QUFB" and still reads
    // false.
    for (const ChatMessage& m : room.messages)
        EXPECT_FALSE(m.isVoice);
}

TEST(ChatRoomReading, RoleMessagesAreReadAndDuplicatesKeptOnce)
{
    VirtualClock clock;
    const Json hi{{"role", "user"}, {"message", "hi"}, {"createdDate", kIso}};
    const ChatRoom room = ChatRoom::fromMap(Json{
        {"messages",
         Json::array({hi,
                      hi,
                      {{"Role", "Assistant"}, {"Message", "hello"}, {"providerName", "P"}, {"createdDate", kIso}},
                      {{"role", "user"},
                       {"message", "again"},
                       {"providerName", "P"},
                       {"sendVoiceBase64", "VVZW"},
                       {"createdDate", "junk"}},
                      {{"role", ""}, {"sendMessage", ""}, {"message", "ignored"}}})},
    });
    // Five entries give four messages, as the second "hi" is identical to the first and is
    // dropped. "Assistant" is read as "assistant", so later comparisons of the role can be exact.
    ASSERT_EQ(room.messages.size(), 4);
    EXPECT_EQ(room.messages[0].text, "hi");
    EXPECT_EQ(room.messages[1].role, "assistant");
    EXPECT_EQ(room.messages[1].resolvedProviderName, QString("P"));
    EXPECT_EQ(room.messages[2].resolvedProviderName, std::nullopt) << "a user message names no provider";
    EXPECT_EQ(room.messages[2].voice, QString("VVZW"));
    // The exact comparison works because the virtual clock stands still between reading the room
    // and this check.
    EXPECT_EQ(room.messages[2].createdDate, clock.now()) << "an unreadable time is the present";
    EXPECT_EQ(room.messages[3].text, "") << "the first key present wins, even when empty";
}

TEST(ChatRoomReading, ProviderNamesComeFromTheFirstPresentKey)
{
    struct Case {
        Json map;
        std::optional<QString> name;
    };
    // The keys are tried in a fixed order. A null counts as absent and lets the next key speak,
    // but an empty string counts as present: it ends the search and gives no name, so "C" is not
    // used in the third case.
    const Case cases[] = {
        {{{"ResolvedProviderName", "A"}, {"providerName", "B"}}, QString("A")},
        {{{"resolvedProvider", "C"}}, QString("C")},
        {{{"providerName", ""}, {"resolvedProvider", "C"}}, std::nullopt},
        {{{"providerName", nullptr}, {"resolvedProvider", "C"}}, QString("C")},
        {Json::object(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatMessage::providerNameFromMap(c.map), c.name) << c.map.dump();
}

TEST(ChatRoomReading, CountersAreIntegersOrTheRoomIsRefused)
{
    const ChatRoom room = ChatRoom::fromMap(Json{{"sentTokenCount", 3},
                                                 {"WholeSentTokenCount", 9},
                                                 {"receivedTokenCount", nullptr},
                                                 {"server", "S"},
                                                 {"Model", "M"},
                                                 {"createdDate", kIso}});
    EXPECT_EQ(room.sentTokenCount, 3);
    EXPECT_EQ(room.wholeSentTokenCount, 9);
    // A null counter and a missing one both read as 0. Only a value of the wrong type is an error.
    EXPECT_EQ(room.receivedTokenCount, 0);
    EXPECT_EQ(room.wholeReceivedTokenCount, 0);
    EXPECT_EQ(room.server, "S");
    EXPECT_EQ(room.model, "M");
    EXPECT_EQ(room.createdDate, kT);
    // A fraction isn't rounded and digits in a string aren't parsed; either one refuses the whole
    // room.
    for (const Json& bad : {Json(1.5), Json("12")})
        EXPECT_THROW(ChatRoom::fromMap(Json{{"receivedTokenCount", bad}}), ChatRoomTypeError) << bad.dump();
}

// Signs in before each test, since the ChatService calls are static and take no session of their
// own. The tests set routes on the fake backend, run a call and then inspect the recorded request.
class ChatServiceTest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn("U1", "tok-1", "refresh-1");
    }
    // Needs at least one recorded request, so use it after a call that reached the backend.
    const RecordedRequest& last() { return backend->requests().last(); }
    // Without a provider the key is left out altogether, which makes a message that names none.
    Json assistant(const char* text, std::optional<const char*> provider = std::nullopt)
    {
        Json m{{"role", "assistant"}, {"message", text}, {"createdDate", kIso}};
        if (provider)
            m["providerName"] = *provider;
        return m;
    }
};

TEST_F(ChatServiceTest, RoomListsAreReadFromValueOrTheDataItself)
{
    const Json rooms = Json::array({{{"id", "r1"}}, "skip me", {{"id", "r2"}}});
    struct Case {
        const char* why;
        Json body;
        QStringList ids;
    };
    // The list is taken from data.value or from data itself. Under another key, or with no data,
    // the result is an empty list and not an error. "skip me" isn't an object and drops out
    // without affecting its neighbours.
    const Case cases[] = {
        {"under value", Json{{"success", true}, {"data", {{"value", rooms}}}}, {"r1", "r2"}},
        {"bare list as data", Json{{"success", true}, {"data", rooms}}, {"r1", "r2"}},
        {"no list", Json{{"success", true}, {"data", {{"rooms", rooms}}}}, {}},
        {"no data", Json{{"success", true}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        backend->route("GET", "/ChatRoom/getByUserId", FakeResponse::json(200, c.body));
        QStringList ids;
        for (const ChatRoom& r : runSync(ChatService::listRooms("U1")))
            ids << r.id;
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(last().query.queryItemValue("userId"), "U1");
    }

    backend->route("GET", "/ChatRoom/latest", FakeResponse::envelope(rooms));
    EXPECT_EQ(runSync(ChatService::listLatest("U1")).size(), 2);
    // The caller gave only the user; the range from 0 to 100 is the default.
    EXPECT_EQ(last().rawPath, "/ChatRoom/latest?userId=U1&from=0&to=100");
}

TEST_F(ChatServiceTest, ARoomIdIsOnePathSegment)
{
    backend->route("GET", "/ChatRoom/*", [](const RecordedRequest& r) {
        // "/ChatRoom/" is 10 characters long, so mid(10) leaves the id as the backend decoded it.
        // Echoing it back shows that "a/b" survives the round trip.
        return FakeResponse::envelope(Json{{"id", r.path.mid(10).toStdString()}});
    });
    backend->route("DELETE", "/ChatRoom/*", FakeResponse::envelope(true));
    EXPECT_EQ(runSync(ChatService::getRoom("a/b")).id, "a/b");
    // The raw path shows the escaping itself. An unescaped "/" would add a segment, and the "?"
    // and "#" of the next id would begin a query and a fragment, so that the call would name a
    // different room.
    EXPECT_EQ(last().rawPath, "/ChatRoom/a%2Fb");
    EXPECT_TRUE(runSync(ChatService::deleteRoom("x?y#z", "U1")));
    EXPECT_EQ(last().method, "DELETE");
    EXPECT_EQ(last().rawPath, "/ChatRoom/x%3Fy%23z?userId=U1");

    const int before = int(backend->requests().size());
    // Escaping can't help these: an empty id leaves the bare collection path, and "." and ".." are
    // path steps that URL handling may resolve. They're refused before anything is sent, which the
    // unchanged request count proves.
    for (const QString& id : {QString(), QString("."), QString("..")}) {
        EXPECT_THROW(runSync(ChatService::getRoom(id)), ApiException) << id.toStdString();
        EXPECT_THROW(runSync(ChatService::deleteRoom(id, "U1")), ApiException) << id.toStdString();
    }
    EXPECT_EQ(int(backend->requests().size()), before) << "no request for an id that addresses another path";
}

TEST_F(ChatServiceTest, FailuresReachTheCaller)
{
    backend->route("DELETE", "/ChatRoom/*", FakeResponse::json(404, {{"success", false}, {"message", "No room"}}));
    // Caught by hand rather than with EXPECT_THROW, because the status and the server's own
    // message have to be checked as well.
    try {
        runSync(ChatService::deleteRoom("r1", "U1"));
        FAIL() << "a refused delete answered yes";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.status(), 404);
        EXPECT_EQ(e.message(), "No room");
    }
    // The request succeeds here but the room in it is malformed. The reader's error must pass
    // through the client as it is, not turn into an empty room.
    backend->route("GET", "/ChatRoom/*", FakeResponse::envelope(Json{{"id", "r1"}, {"sentTokenCount", 2.5}}));
    EXPECT_THROW(runSync(ChatService::getRoom("r1")), ChatRoomTypeError);
}

TEST_F(ChatServiceTest, ASendGoesWithItsQueryAndBody)
{
    backend->route("POST", "/ChatRoom/sendMessage", FakeResponse::envelope(Json{{"chatRoom", {{"id", "r9"}}}}));
    struct Case {
        QString user;
        QString room;
        QByteArray rawPath;
    };
    // An empty room id leaves chatRoomId out, while an empty user still sends "userId=". The space
    // in "r 1" becomes %20.
    const Case cases[] = {
        {"U1", "", "/ChatRoom/sendMessage?userId=U1"},
        {"U1", "r 1", "/ChatRoom/sendMessage?userId=U1&chatRoomId=r%201"},
        {"", "", "/ChatRoom/sendMessage?userId="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runSync(ChatService::sendMessage("hi", c.user, c.room)).id, "r9");
        EXPECT_EQ(last().rawPath, c.rawPath);
        // The body holds the text alone; both ids travel in the query.
        EXPECT_EQ(last().json, (Json{{"message", "hi"}}));
    }
}

TEST_F(ChatServiceTest, TheAnsweringProviderNamesTheNewestAnswerOnly)
{
    const Json user{{"role", "user"}, {"message", "q"}, {"createdDate", kIso}};
    struct Case {
        const char* why;
        Json data;
        std::vector<std::optional<QString>> providers;  // of the assistant messages, in order
        bool fallback;
    };
    // The answer's provider name only fills a gap in the newest assistant message. In the first
    // case "b" becomes "P" while the older "a" stays unnamed; in the second "b" keeps its own "Q".
    const Case cases[] = {
        {"last answer names none",
         {{"chatRoom", {{"messages", {assistant("a"), user, assistant("b")}}}},
          {"resolvedProviderName", "P"},
          {"usedFallback", true}},
         {std::nullopt, QString("P")},
         true},
        {"last answer names its own",
         {{"ChatRoom", {{"messages", {assistant("a"), assistant("b", "Q")}}}},
          {"ResolvedProviderName", "P"},
          {"usedFallback", "true"}},
         {std::nullopt, QString("Q")},
         false},
        {"the data is the room",
         {{"id", "r1"}, {"messages", {assistant("a")}}, {"UsedFallback", 1}},
         {std::nullopt},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        backend->route("POST", "/ChatRoom/sendMessage", FakeResponse::envelope(c.data));
        const ChatSendResult r = runSync(ChatService::sendMessageMeta("q", "U1", "r1"));
        std::vector<std::optional<QString>> providers;
        for (const ChatMessage& m : r.chatRoom.messages)
            if (m.role == "assistant")
                providers.push_back(m.resolvedProviderName);
        EXPECT_EQ(providers, c.providers);
        EXPECT_EQ(r.usedFallback, c.fallback);
    }
}

TEST_F(ChatServiceTest, AnAnswerWithoutARoomObjectIsRefused)
{
    // All three report success, so it's the shape that is refused: a string, a list and no data at
    // all. A send must yield a room, whereas the room lists above accept missing data as empty.
    for (const Json& body : {Json{{"success", true}, {"data", "ok"}}, Json{{"success", true}, {"data", {1, 2}}},
                             Json{{"success", true}}}) {
        SCOPED_TRACE(body.dump());
        backend->route("POST", "/ChatRoom/sendMessage", FakeResponse::json(200, body));
        try {
            runSync(ChatService::sendMessageMeta("hi", "U1"));
            // Unlike FAIL, this doesn't leave the test, so the remaining bodies are still tried.
            ADD_FAILURE() << "read a room from it";
        } catch (const UnexpectedChatResponse& e) {
            EXPECT_STREQ(e.what(), "Unexpected response payload");
        }
    }
}

}  // namespace
