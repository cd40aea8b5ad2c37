// The direct-message hub client against the fake hub over TLS on loopback:
// handlers and their lifetimes, the HTTPS rule, the quiet refresh, the
// shared connect, invocations and the shaping of their answers.

#include "app/shared/services/dms_signalr_service.h"

#include <memory>

#include "app/core/spawn.h"

#include "tests/shared/services/hub_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

using Hub = FakeSignalRHub;
using Dms = DMSSignalRService;

// A screen-like owner of handlers.
class Listener : public QObject {
public:
    explicit Listener(QString name, QStringList* log) : name_(std::move(name)), log_(log) {}
    void onMessage(const Json& payload) { *log_ << name_ + " " + QString::fromStdString(payload.dump()); }
    void onState(bool up) { *log_ << name_ + (up ? " yes" : " no"); }

private:
    QString name_;
    // Borrowed, not owned: the list must outlive the listener. The tests pass the fixture's log.
    QStringList* log_;
};

class DmsTest : public HubFixture {
protected:
    Hub& dm() { return hub(QStringLiteral("/ConnectionsChatHub")); }

    // Fills two slots and leaves the others empty. The listener is the context that ties the
    // handlers to its lifetime, and calling this again for the same listener gives handlers that
    // the service recognises as the ones it already has.
    Dms::Handlers handlersOf(Listener& l)
    {
        Dms::Handlers h;
        h.onDirectMessage = {&l, &Listener::onMessage};
        h.onConnectionState = {&l, &Listener::onState};
        return h;
    }

    void connectService(Dms::Handlers h = {})
    {
        // After the client reports itself connected, the hub's own count is awaited too, so that a
        // push straight afterwards has a socket to go to.
        runSync(service->connect(std::move(h)));
        ASSERT_TRUE(service->isConnected());
        ASSERT_TRUE(waitUntil([&] { return dm().connectedCount() >= 1; }));
    }

    // Pushes an event, then a marker behind it on the same socket.
    void push(const QString& event, const Json& arguments)
    {
        // Messages on one socket arrive in order, so once the marker has been handled, the event
        // ahead of it has been as well. That lets a test check that something was not called
        // without waiting for a fixed time.
        dm().invokeClient(event, arguments);
        dm().invokeClient("DirectError", Json::array({{{"error", "marker"}}}));
        ASSERT_TRUE(waitUntil([&] { return markers == 1; }));
        // Back to zero, so that the next push waits for its own marker and not for this one.
        markers = 0;
    }

    // Gives the text of what the call threw, or "" when it finished without an error.
    QString failureOf(QCoro::Task<> task)
    {
        try {
            runSync(std::move(task));
        } catch (const std::exception& e) {
            return QString::fromStdString(e.what());
        }
        return {};
    }

    void SetUp() override
    {
        HubFixture::SetUp();
        service = std::make_unique<Dms>();
        marker = std::make_unique<QObject>();
        // Registered before any connect, so it is in place whichever test connects first. The text
        // is compared because DirectError is also an event under test, and another error must not
        // end the wait in push.
        service->addHandler(Dms::Event::DirectError, {marker.get(), "marker", [this](const Json& p) {
                                                          if (p.value("error", "") == "marker")
                                                              ++markers;
                                                      }});
    }
    void TearDown() override
    {
        // The service is destroyed before the base fixture is torn down and while the marker
        // object its handler belongs to still exists.
        service.reset();
        HubFixture::TearDown();
    }

    std::unique_ptr<Dms> service;
    std::unique_ptr<QObject> marker;
    int markers = 0;
    QStringList log;
};

TEST_F(DmsTest, AMessageArrivingWithTheHandshakeIsStillAcknowledged)
{
    dm().onInvoke("AcknowledgeReceived", [](const Hub::Invocation&) { return Hub::Reply::none(); });
    // The hub pushes a message the moment the link is up, in the same
    // stream as its handshake answer, before the start's waiter resumes.
    QObject::connect(&dm(), &Hub::clientConnected, marker.get(), [this](const QString&) {
        dm().invokeClient("DirectMessageReceived", Json::array({{{"id", "m1"}, {"from", "p1"}, {"body", "hi"}}}));
    });
    Dms::Handlers h;
    h.onDirectMessage = {marker.get(), "ack", [this](const Json& payload) {
                             // ackReceived returns without an error when no connection is held, so
                             // an acknowledgement sent too early would vanish silently. That is
                             // why the test waits for the invocation to reach the hub and does not
                             // look for a failure here.
                             spawnGuarded(service->ackReceived(QString::fromStdString(payload.value("id", ""))),
                                          "test.ack");
                         }};
    connectService(std::move(h));
    ASSERT_TRUE(waitUntil([&] {
        for (const Hub::Invocation& i : dm().invocations()) {
            if (i.target == "AcknowledgeReceived" && i.arguments == Json::array({"m1"}))
                return true;
        }
        return false;
    }));
}

TEST_F(DmsTest, OneHandlerGivenToThreeConnectsRunsOncePerEvent)
{
    Listener a("a", &log);
    connectService(handlersOf(a));
    connectService(handlersOf(a));
    connectService(handlersOf(a));
    // The first connect builds the link and the other two only report that it is up, hence one
    // negotiation. Were the handler stored again each time, the log would hold 1 + 2 + 3 = 6 lines
    // instead of three.
    EXPECT_EQ(log, (QStringList{"a yes", "a yes", "a yes"}));
    EXPECT_EQ(dm().negotiateCount(), 1);

    log.clear();
    push("DirectMessageReceived", Json::array({{{"id", "m1"}, {"body", "hi"}}}));
    EXPECT_EQ(log, QStringList{R"(a {"id":"m1","body":"hi"})"});
}

TEST_F(DmsTest, AHandlerWhoseContextIsGoneIsNeverCalled)
{
    Listener a("a", &log);
    auto b = std::make_unique<Listener>("b", &log);
    connectService(handlersOf(a));
    // Added while the link is already up, so b would hear the push if it were still alive. It is
    // destroyed first, and a call to it would then use a dead object.
    service->addDirectMessageHandler({b.get(), &Listener::onMessage});
    b.reset();
    log.clear();
    push("DirectMessageReceived", Json::array({{{"id", "m1"}}}));
    EXPECT_EQ(log, QStringList{R"(a {"id":"m1"})"});
}

TEST_F(DmsTest, PayloadsAreObjectsWhateverTheFirstArgumentWas)
{
    Listener a("a", &log);
    connectService(handlersOf(a));
    log.clear();
    // Only the first argument counts. A string is parsed as JSON, so the second message arrives as
    // an object, while 42 and unparsable text become {}. An event without arguments calls nobody.
    const std::vector<std::pair<Json, QStringList>> cases = {
        {Json::array({R"({"id":"m2","text":"t"})"}), {R"(a {"id":"m2","text":"t"})"}},
        {Json::array({42}), {"a {}"}},
        {Json::array({"not json"}), {"a {}"}},
        {Json::array({{{"id", "m3"}}, "ignored"}), {R"(a {"id":"m3"})"}},
        {Json::array(), {}},
    };
    for (const auto& [arguments, expected] : cases) {
        SCOPED_TRACE(arguments.dump());
        log.clear();
        // The marker follows even an empty argument list, so an empty log means that no handler
        // ran, not that the event is still on its way.
        push("DirectMessageReceived", arguments);
        EXPECT_EQ(log, expected);
    }
}

TEST_F(DmsTest, EachOfTheSixteenEventsReachesItsOwnHandlers)
{
    QObject owner;
    QStringList heard;
    Dms::Handlers h;
    // The order must match the Dms::Event values, because slot i is paired with eventName(i)
    // below. A new event needs its entry at the same position here.
    Dms::MessageHandler* targets[] = {
        &h.onDirectMessage,       &h.onDirectVoice,          &h.onDirectAttachment,          &h.onDirectAttachmentSent,
        &h.onDirectMessageSent,   &h.onDirectVoiceSent,      &h.onDirectDelivered,           &h.onDirectRead,
        &h.onDirectMessageEdited, &h.onDirectMessageDeleted, &h.onDirectConversationDeleted, &h.onDirectReactionChanged,
        &h.onDirectMessagePinned, &h.onDirectTyping,         &h.onPresenceChanged,           &h.onDirectError,
    };
    for (int i = 0; i < Dms::kEventCount; ++i) {
        const QString name = Dms::eventName(Dms::Event(i));
        *targets[i] = {&owner, name, [&heard, name](const Json& p) {
                           // The onDirectError slot also hears the marker behind every push;
                           // without this filter each round would log an extra line.
                           if (p.value("error", "") != "marker")
                               heard << name + " " + QString::fromStdString(p.value("id", ""));
                       }};
    }
    connectService(std::move(h));
    // Written out by hand and not taken from eventName: the hub sends this text while the handler
    // logs the service's own name, so a misspelled name on either side shows up.
    const QStringList events = {
        "DirectMessageReceived", "DirectVoiceReceived",  "DirectAttachmentReceived",  "DirectAttachmentSent",
        "DirectMessageSent",     "DirectVoiceSent",      "DirectDelivered",           "DirectRead",
        "DirectMessageEdited",   "DirectMessageDeleted", "DirectConversationDeleted", "DirectReactionChanged",
        "DirectMessagePinned",   "DirectTyping",         "PresenceChanged",           "DirectError"};
    for (const QString& e : events) {
        heard.clear();
        push(e, Json::array({{{"id", e.toStdString()}}}));
        // Exactly one line is expected, so an event that also reached another slot would fail
        // here.
        EXPECT_EQ(heard, QStringList{e + " " + e});
    }
}

TEST_F(DmsTest, ConnectWhileConnectedTellsEveryStateHandlerYesAndBuildsNothing)
{
    Listener a("a", &log), b("b", &log);
    connectService(handlersOf(a));
    service->addConnectionStateHandler({&b, &Listener::onState});
    log.clear();
    // Passing no handlers still tells the ones registered earlier, and the live link is kept: the
    // negotiation count stays at 1.
    runSync(service->connect());
    EXPECT_EQ(log, (QStringList{"a yes", "b yes"}));
    EXPECT_EQ(dm().negotiateCount(), 1);
}

TEST_F(DmsTest, AnInsecureBaseIsRefusedBeforeAnySocketAndCapitalHttpsPasses)
{
    useApiBase("http://api.test");
    Listener a("a", &log);
    // The call throws before any request and before any handler is told, yet it has already stored
    // the handlers, as the last check of this test shows.
    EXPECT_EQ(failureOf(service->connect(handlersOf(a))),
              "Insecure SignalR URL: http://api.test. HTTPS is required for messaging.");
    EXPECT_TRUE(backend->requests().isEmpty());
    EXPECT_TRUE(log.isEmpty());

    QString base = backend->baseUrl();
    ASSERT_TRUE(base.startsWith("https://"));
    useApiBase("HTTPS://" + base.mid(8));
    runSync(service->connect());
    EXPECT_TRUE(service->isConnected());
    // The handlers of the refused call stayed registered.
    EXPECT_EQ(log, QStringList{"a yes"});
}

TEST_F(DmsTest, AQuietRefreshThatFailsMeansNoRetryAndTheHandlersHearNo)
{
    refreshAnswers({}, 503);
    // Only the first negotiation fails, so a retry would have succeeded. Staying disconnected with
    // a count of 1 therefore proves that none was made after the failed refresh.
    dm().failNegotiations(1, 500);
    Listener a("a", &log);
    runSync(service->connect(handlersOf(a)));
    EXPECT_FALSE(service->isConnected());
    EXPECT_EQ(refreshes(), 1);
    EXPECT_EQ(dm().negotiateCount(), 1);
    EXPECT_EQ(log, QStringList{"a no"});
}

TEST_F(DmsTest, AQuietRefreshThatWorksIsFollowedByOneRetry)
{
    refreshAnswers("tok-2");
    dm().failNegotiations(1, 500);
    Listener a("a", &log);
    runSync(service->connect(handlersOf(a)));
    EXPECT_TRUE(service->isConnected());
    EXPECT_EQ(dm().negotiateCount(), 2);
    // The failed first try is not reported; the handlers hear only the final outcome.
    EXPECT_EQ(log, QStringList{"a yes"});
    // The retry must carry the refreshed token, not the one it failed with.
    EXPECT_EQ(dm().clients().at(0).token, "tok-2");
}

TEST_F(DmsTest, WithoutAUserConnectRegistersButCallsNobody)
{
    runSync(AuthStorage::clear());
    Listener a("a", &log);
    runSync(service->connect(handlersOf(a)));
    // Lets pending work run, so that a late negotiation or handler call would be seen by the
    // checks below.
    settle();
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(dm().negotiateCount(), 0);
    signIn("U1", "tok-1", "refresh-1");
    // No handlers are passed this time; the "yes" goes to the one kept from the call made while
    // signed out.
    runSync(service->connect());
    EXPECT_EQ(log, QStringList{"a yes"});
}

TEST_F(DmsTest, OverlappingConnectsShareOneAttempt)
{
    Listener a("a", &log);
    int done = 0;
    // The three calls are started without waiting for one another, so the later two meet an
    // attempt still under way. They join it, and the handler hears one "yes", where three connects
    // in a row would give three.
    for (int i = 0; i < 3; ++i)
        spawnGuarded([this, &a, &done]() -> QCoro::Task<> {
            co_await service->connect(handlersOf(a));
            ++done;
        });
    ASSERT_TRUE(waitUntil([&] { return done == 3; }));
    EXPECT_TRUE(service->isConnected());
    EXPECT_EQ(dm().negotiateCount(), 1);
    EXPECT_EQ(dm().connectedCount(), 1);
    EXPECT_EQ(log, QStringList{"a yes"});
}

TEST_F(DmsTest, AConnectionReplacedWhileReconnectingIsStopped)
{
    Listener a("a", &log);
    connectService(handlersOf(a));
    log.clear();
    dm().drop();  // the client waits for its first reconnect turn on the virtual clock
    ASSERT_TRUE(waitUntil([&] { return dm().connectedCount() == 0; }));
    // A lost link is not reported as "no" while the client is still trying to get it back.
    settle();
    EXPECT_TRUE(log.isEmpty()) << "told while reconnecting";

    // A link that is reconnecting does not count as connected, so this builds a new one. The old
    // one must be stopped, or both would end up on the hub and each event would arrive twice.
    connectService();
    EXPECT_EQ(log, QStringList{"a yes"});
    // Past the old connection's first reconnect turns.
    clock.advance(5000);
    // Gives the old connection time to come back if it were still running; the hub would then
    // count 2.
    settle(200);
    EXPECT_EQ(dm().connectedCount(), 1) << "the replaced connection came back too";
    EXPECT_EQ(log, QStringList{"a yes"});
}

TEST_F(DmsTest, DisconnectStopsTheConnectionAndTheHandlersHearNo)
{
    Listener a("a", &log);
    connectService(handlersOf(a));
    log.clear();
    runSync(service->disconnect());
    EXPECT_FALSE(service->isConnected());
    EXPECT_EQ(log, QStringList{"a no"});
    // The hub must receive a proper close message, not just see the socket go away.
    EXPECT_TRUE(waitUntil([&] { return dm().closesReceived() == 1 && dm().connectedCount() == 0; }));
    runSync(service->disconnect());  // nothing held: nothing happens
    EXPECT_EQ(log, QStringList{"a no"});
}

TEST_F(DmsTest, InvocationsSendTheHubsArgumentsInOrder)
{
    connectService();
    dm().onInvoke("GetMessages", [](const Hub::Invocation&) {
        return Hub::Reply::value(Json::array({{{"id", "m1"}, {"body", "a"}}, {{"id", "m2"}}}));
    });
    dm().onInvoke("GetPresence", [](const Hub::Invocation&) {
        // Entries that are not objects are dropped from a presence answer: three go in and one
        // comes out.
        return Hub::Reply::value(Json::array({{{"userId", "P"}, {"online", true}}, "junk", 3}));
    });
    // These answer without a value, which the two history queries among them must turn into an
    // empty list.
    for (const char* m : {"SendMessage", "SendVoice", "SendAttachment", "AcknowledgeReceived", "MarkRead",
                          "EditMessage", "DeleteMessage", "AddReaction", "RemoveReaction", "PinMessage", "Typing",
                          "GetMessagesSince", "GetMessagesBefore"})
        dm().onInvoke(m, [](const Hub::Invocation&) { return Hub::Reply::none(); });

    runSync(service->sendText("P", "hi", "m0"));
    // Without a third argument an empty string is sent in its place, so the hub always gets the
    // same number of arguments.
    runSync(service->sendText("P", "plain"));
    runSync(service->sendVoice("P", "QUJD"));
    // The attachment's data travels as JSON text inside a string, not as a nested object; the
    // expected list below shows the exact form.
    runSync(service->sendAttachment("P", Json{{"url", "https://cdn/x.png"}, {"fileName", "x.png"}}, "look"));
    runSync(service->ackReceived("m1"));
    runSync(service->markRead("P"));
    runSync(service->editMessage("m1", "new"));
    runSync(service->deleteMessage("m1", true));
    runSync(service->addReaction("m1", "👍"));
    runSync(service->removeReaction("m1", "👍"));
    runSync(service->pinMessage("m1", false));
    runSync(service->sendTyping("P", true));
    const std::vector<Json> page = runSync(service->getMessages("P"));
    EXPECT_TRUE(runSync(service->getMessagesSince("P", "2024-01-01T00:00:00.000Z")).empty());
    // The hub takes the page size of 100 ahead of the time, although the caller passes only the
    // time. getMessages likewise adds its own 200.
    EXPECT_TRUE(runSync(service->getMessagesBefore("P", "2024-01-01T00:00:00.000Z")).empty());
    // The ids go out as one argument that is itself a list: [["P","Q"]], not ["P","Q"].
    const std::vector<Json> presence = runSync(service->getPresence({"P", "Q"}));

    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0], (Json{{"id", "m1"}, {"body", "a"}}));
    ASSERT_EQ(presence.size(), 1u);
    EXPECT_EQ(presence[0]["userId"], "P");

    const std::vector<std::pair<QString, Json>> expected = {
        {"SendMessage", Json::array({"P", "hi", "m0"})},
        {"SendMessage", Json::array({"P", "plain", ""})},
        {"SendVoice", Json::array({"P", "QUJD", ""})},
        {"SendAttachment", Json::array({"P", R"({"url":"https://cdn/x.png","fileName":"x.png"})", "look", ""})},
        {"AcknowledgeReceived", Json::array({"m1"})},
        {"MarkRead", Json::array({"P"})},
        {"EditMessage", Json::array({"m1", "new"})},
        {"DeleteMessage", Json::array({"m1", true})},
        {"AddReaction", Json::array({"m1", "👍"})},
        {"RemoveReaction", Json::array({"m1", "👍"})},
        {"PinMessage", Json::array({"m1", false})},
        {"Typing", Json::array({"P", true})},
        {"GetMessages", Json::array({"P", 200})},
        {"GetMessagesSince", Json::array({"P", "2024-01-01T00:00:00.000Z"})},
        {"GetMessagesBefore", Json::array({"P", 100, "2024-01-01T00:00:00.000Z"})},
        {"GetPresence", Json::array({Json::array({"P", "Q"})})},
    };
    const QList<Hub::Invocation>& sent = dm().invocations();
    ASSERT_EQ(sent.size(), int(expected.size()));
    for (int i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].target, expected[i].first);
        EXPECT_EQ(sent[i].arguments, expected[i].second) << expected[i].first.toStdString();
        // In SignalR an invocation without an id gets no completion, so a non-empty id means that
        // the caller can learn of a failure.
        EXPECT_FALSE(sent[i].invocationId.isEmpty());
    }
}

TEST_F(DmsTest, QueryAnswersAreShaped)
{
    connectService();
    Json answer = Json{{"not", "a list"}};
    // The answer is captured by reference, so each assignment below changes what the hub replies
    // to the next call.
    dm().onInvoke("GetMessages", [&answer](const Hub::Invocation&) { return Hub::Reply::value(answer); });
    EXPECT_TRUE(runSync(service->getMessages("P")).empty());
    answer = nullptr;
    EXPECT_TRUE(runSync(service->getMessages("P")).empty());
    answer = Json::array({{{"id", "m1"}}, "not a message"});
    // A stray entry fails the whole message page, unlike a presence answer, where it is dropped.
    EXPECT_THROW(runSync(service->getMessages("P")), SignalRError);

    EXPECT_TRUE(runSync(service->getPresence({})).empty());
    // The three invocations are the getMessages calls above; the empty presence query was answered
    // without asking the hub.
    EXPECT_EQ(dm().invocations().size(), 3) << "an empty id list reached the hub";
}

TEST_F(DmsTest, WithoutAConnectionChangesFailButReceiptsAndQueriesDoNot)
{
    // Each call is wrapped in a function so that it starts only when its turn comes in the loop.
    const std::vector<std::pair<const char*, std::function<QCoro::Task<>()>>> changes = {
        {"sendText", [this] { return service->sendText("P", "hi"); }},
        {"sendVoice", [this] { return service->sendVoice("P", "QUJD"); }},
        {"sendAttachment", [this] { return service->sendAttachment("P", Json::object()); }},
        {"editMessage", [this] { return service->editMessage("m1", "x"); }},
        {"deleteMessage", [this] { return service->deleteMessage("m1", false); }},
        {"addReaction", [this] { return service->addReaction("m1", "x"); }},
        {"removeReaction", [this] { return service->removeReaction("m1", "x"); }},
        {"pinMessage", [this] { return service->pinMessage("m1", true); }},
    };
    for (const auto& [name, run] : changes)
        EXPECT_EQ(failureOf(run()), "not connected") << name;

    // Receipts and typing signals end quietly without a connection, and queries give an empty
    // list, while the changes above must tell the user's side that nothing was sent.
    EXPECT_EQ(failureOf(service->ackReceived("m1")), "");
    EXPECT_EQ(failureOf(service->markRead("P")), "");
    EXPECT_EQ(failureOf(service->sendTyping("P", true)), "");
    EXPECT_TRUE(runSync(service->getMessages("P")).empty());
    EXPECT_TRUE(runSync(service->getPresence({"P"})).empty());
    // None of these calls opens a connection by itself; that is left to connect.
    EXPECT_EQ(dm().negotiateCount(), 0);
}

TEST_F(DmsTest, OnAConnectionThatIsDownEveryCallFails)
{
    Listener a("a", &log);
    connectService(handlersOf(a));
    dm().drop();
    // Waits until the client has noticed the drop; before that, a call could still be made on a
    // link that looks open. The service still holds its connection here, so even receipts and
    // queries fail, unlike when it never had one.
    ASSERT_TRUE(waitUntil([&] { return !service->isConnected(); }));
    EXPECT_FALSE(failureOf(service->ackReceived("m1")).isEmpty());
    EXPECT_THROW(runSync(service->getMessages("P")), SignalRError);
    EXPECT_NE(failureOf(service->sendText("P", "hi")), "");
}

TEST_F(DmsTest, AHubErrorReachesTheCaller)
{
    connectService();
    dm().onInvoke("SendMessage", [](const Hub::Invocation&) { return Hub::Reply::fail("You are blocked"); });
    // The hub's text arrives unchanged, with nothing put in front of it.
    EXPECT_EQ(failureOf(service->sendText("P", "hi")), "You are blocked");
}

}  // namespace
