// Group calls of the engine on the fake WebRTC stack and the fake call hub
// over TLS, on virtual time, as U1: who offers, the room's roster and its
// membership events, invitations with their 60 s window and the member
// limit, the escalation of a one-to-one call on both sides, declining,
// leaving, and the signals of strangers, which open nothing.

#include <QObject>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/observability/message_service.h"
#include "app/services/call_manager.h"
#include "app/services/calls/group_call_session.h"
#include "tests/services/calls/call_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Offering is settled by comparing the two ids character by character, with case kept. Both sides
// run the same comparison with the arguments swapped, so they must get opposite answers: two
// offers would collide, and with none the pair would not connect.
TEST(GroupCallRules, TheIdThatSortsFirstOffers)
{
    struct Case {
        const char* self;
        const char* other;
        bool offers;
    };
    // Each pair stands here in both directions, which proves that exactly one side offers. "Zed"
    // sorts before "ann" because 'Z' (90) is below 'a' (97); a comparison that ignored case would
    // turn both of those rows round.
    const Case cases[] = {
        {"U1", "U2", true},    {"U2", "U1", false}, {"Zed", "ann", true},  // upper case sorts first
        {"ann", "Zed", false}, {"ab", "abc", true}, {"abc", "ab", false},  // a prefix sorts first
    };
    for (const Case& c : cases)
        EXPECT_EQ(GroupCallSession::isOfferer(c.self, c.other), c.offers) << c.self << " vs " << c.other;
}

TEST(GroupCallRules, TheRosterAddsOnlyNewOthersAndPendingListsOnlyNonMembers)
{
    // The arguments are the members already known, the room's roster and the own id. From the
    // roster U1 drops out as oneself, the empty id as nobody, U2 as known and the second U3 as a
    // duplicate, which leaves U3 and U4 in roster order.
    EXPECT_EQ(GroupCallSession::diffRoster({"U2"}, {"U1", "", "U2", "U3", "U3", "U4"}, "U1"),
              (QStringList{"U3", "U4"}));
    // Invitees come first, members second. The empty id and the member U2 fall out, and the rest
    // keep the order they were invited in.
    EXPECT_EQ(CallManager::computeGroupPendingInvitees({"U3", "", "U2", "U4"}, {"U2"}), (QStringList{"U3", "U4"}));
    EXPECT_TRUE(CallManager::computeGroupPendingInvitees({}, {"U2"}).isEmpty());
}

// The entries are read in the order video, isVideo, callType, and the first one present decides,
// even when it says false. A null counts as absent, so the last case falls through to callType.
// Text is compared without regard to case: "TRUE" and "Video" both count.
TEST(GroupCallRules, AnInvitationsVideoFlagReadsTheFirstPresentEntry)
{
    using Json = nlohmann::ordered_json;
    struct Case {
        Json info;
        bool video;
    };
    const Case cases[] = {
        {Json::object(), false},
        {{{"video", true}}, true},
        {{{"video", false}, {"isVideo", true}}, false},
        {{{"isVideo", "TRUE"}}, true},
        {{{"callType", "video"}}, true},
        {{{"callType", "voice"}}, false},
        {{{"video", nullptr}, {"callType", "Video"}}, true},
    };
    for (const Case& c : cases) {
        const IncomingGroupCallInvite invite{"U2", "room", c.info};
        EXPECT_EQ(invite.isVideo(), c.video) << c.info.dump();
    }
}

// The room id a group operation answers, kept once it has.
QCoro::Task<> groupTestStart(CallManager& e, QStringList who, nlohmann::ordered_json info, std::optional<QString>& out,
                             bool& done)
{
    // The lists are taken by value because the coroutine can suspend and run on after the caller's
    // temporaries are gone. The closing false asks for a voice call, which shows up as "video":
    // false in the invitations.
    out = co_await e.startGroupCall(std::move(who), std::move(info), false);
    // Set after the result, so a test that has waited for done can read out. When the call is
    // refused out is empty while done is still true, which tells a refusal from an operation that
    // hangs.
    done = true;
}

QCoro::Task<> groupTestUpgrade(CallManager& e, QString userId, nlohmann::ordered_json info, std::optional<QString>& out,
                               bool& done)
{
    out = co_await e.upgradeToGroup(std::move(userId), std::move(info));
    done = true;
}

// Each test gets an engine that is already initialized and connected to the hub as U1. Tests push
// hub events in with toMe() and read what the engine sent back with sent() or methods().
class GroupCalls : public CallFixture {
protected:
    void SetUp() override
    {
        // The base comes first: the backend, the network and the hub router used below belong to
        // it.
        CallFixture::SetUp();
        // The registry gets a plain pointer to a member of this fixture, so it has to be in place
        // before the engine looks for a factory, and TearDown has to take it out again.
        ServiceRegistry::current().borrow<peer::PeerFactory>(&peers);
        // Routed before initialize(), so that the profile with the id U1 is there when the engine
        // asks. That id decides who offers in the tests below.
        backend->route("GET", "/User/get",
                       FakeResponse::envelope(Json{{"id", "U1"}, {"firstName", "Ada"}, {"lastName", "Lane"}}));
        // Notices show while a host is attached.
        MessageService::instance()->attachHost(&noticeHost);
        engine = std::make_unique<CallManager>(&network);
        // Initializing waits on timers and the fake network, so the clock is moved while it runs.
        // An empty string means that it finished without a failure.
        EXPECT_EQ(failureWhileAdvancing(engine->initialize(), 4000), "");
        EXPECT_TRUE(engine->hubConnected());
    }
    void TearDown() override
    {
        // The engine goes while the factory is still registered and the fake network still stands,
        // because closing its connections can reach both.
        engine.reset();
        ServiceRegistry::current().forget<peer::PeerFactory>(&peers);
        CallFixture::TearDown();
    }

    // The invocations of one hub method, in order.
    std::vector<Json> sent(const QString& target)
    {
        std::vector<Json> out;
        for (const auto& inv : callHub().invocations())
            if (inv.target == target)
                out.push_back(inv.arguments);
        return out;
    }
    QStringList methods()
    {
        QStringList out;
        for (const auto& inv : callHub().invocations())
            out << inv.target;
        return out;
    }
    // Addresses the hub connection signed in as U1. That stays right in a test that gives the
    // engine another own id, since the connection does not change with it.
    void toMe(const char* event, const Json& arguments) { router->toUser("U1", event, arguments); }
    // Empty once no group is running. A test that needs the room after the call has ended must
    // copy it beforehand.
    std::string room() const { return engine->groupRoomId().value_or(QString()).toStdString(); }
    // Runs a task to its end and returns its failure text, empty when there was none. Finishing
    // says nothing about the effect: an invitation refused for the member limit also settles with
    // "".
    QString settled(QCoro::Task<> task)
    {
        bool done = false;
        QString failure;
        start(std::move(task), done, failure);
        EXPECT_TRUE(waitUntil([&] { return done; })) << "did not finish";
        return failure;
    }
    // Returns the room id, or nothing when the engine refuses. It waits for the operation to end,
    // because the coroutine writes into the two locals by reference.
    std::optional<QString> startGroup(QStringList invitees)
    {
        std::optional<QString> roomId;
        bool done = false;
        spawnGuarded(groupTestStart(*engine, std::move(invitees), Json{{"inviterName", "Ada Lane"}}, roomId, done));
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return roomId;
    }
    // A member joins the room: the hub announces it as the real one would.
    void joins(const char* user)
    {
        toMe("ParticipantJoined", Json::array({room(), user}));
        ASSERT_TRUE(waitUntil([&] { return engine->groupParticipantIds().contains(user); }));
    }
    // A one-to-one call with U2 as the call flow would leave it.
    FakePeerConnection* inOneToOneCallWithU2()
    {
        std::unique_ptr<peer::PeerConnection> pc = CallManagerProbe::connect(*engine);
        // The plain pointer is taken before the move below empties pc.
        auto* fake = static_cast<FakePeerConnection*>(pc.get());
        auto local = std::make_shared<FakeStream>("local");
        local->addTrack(std::make_shared<FakeTrack>("mic", peer::MediaKind::audio));
        CallManagerProbe::enterCall(*engine, CallPhase::inCall, "U2", std::move(pc), local);
        CallManagerProbe::setSelfUserId(*engine, "U1");
        return fake;
    }

    QObject noticeHost;
    FakePeerFactory peers;
    std::unique_ptr<CallManager> engine;
};

TEST_F(GroupCalls, StartingJoinsTheRoomInvitesEachAndWaitsForTheFirstMember)
{
    const std::optional<QString> roomId = startGroup({"U2", "U3"});
    ASSERT_TRUE(roomId.has_value());
    EXPECT_EQ(engine->groupRoomId(), roomId);
    // The pattern keeps the hub methods that end in "Room", so this checks the order, join before
    // the invitations, and also that no LeaveCallRoom was sent.
    EXPECT_EQ(methods().filter(QRegularExpression("Room$")),
              (QStringList{"JoinCallRoom", "InviteToCallRoom", "InviteToCallRoom"}));
    const std::vector<Json> invites = sent("InviteToCallRoom");
    EXPECT_EQ(invites[0][1], "U2");
    EXPECT_EQ(invites[1][1], "U3");
    // The room's information starts with the room and the video flag.
    EXPECT_EQ(invites[0][2].dump(),
              (Json{{"roomId", roomId->toStdString()}, {"video", false}, {"inviterName", "Ada Lane"}}).dump());
    EXPECT_EQ(engine->phase(), CallPhase::calling);
    EXPECT_EQ(engine->statusText(), "Starting group call…");
    // The count includes oneself but not people who are merely invited: 1 here with two
    // invitations out, 2 once U2 has joined.
    EXPECT_EQ(engine->participantCount(), 1);
    EXPECT_EQ(engine->groupPendingInviteeIds(), (QStringList{"U2", "U3"}));

    // U2 joins: U1 sorts first and offers; the call runs; U2 is no longer pending.
    joins("U2");
    ASSERT_TRUE(waitUntil([&] { return sent("SendOffer").size() == 1; }));
    const Json offer = sent("SendOffer")[0];
    EXPECT_EQ(offer[0], "U2");
    EXPECT_EQ(offer[1]["roomId"], room());
    EXPECT_EQ(engine->phase(), CallPhase::inCall);
    EXPECT_EQ(engine->statusText(), "Group call");
    EXPECT_EQ(engine->participantCount(), 2);
    EXPECT_EQ(engine->groupPendingInviteeIds(), (QStringList{"U3"}));
    // Being in the room and being connected are separate: U2 is a member as soon as it is
    // announced, but counts as connected when its ICE state says so.
    EXPECT_FALSE(engine->groupPeerConnected("U2"));
    peers.last()->setIceConnectionState(peer::IceConnectionState::connected);
    EXPECT_TRUE(engine->groupPeerConnected("U2"));

    // A second call while this one runs is refused.
    EXPECT_FALSE(startGroup({"U4"}).has_value());
    EXPECT_EQ(MessageService::instance()->text(), "You're already on a call.");
}

TEST_F(GroupCalls, AMemberWhoSortsFirstIsAnsweredOnItsOneConnection)
{
    // Done after SetUp, whose initialize() has already run with the profile of U1. With U3 as the
    // own id, U2 sorts first and the roles are reversed.
    CallManagerProbe::setSelfUserId(*engine, "U3");
    ASSERT_TRUE(startGroup({}).has_value());
    joins("U2");
    // U2 < U3: this side does not offer, it waits.
    EXPECT_TRUE(sent("SendOffer").empty());
    // The connection is made when the member joins, even on the side that waits. The offer that
    // arrives later must use this one, hence the same count after the answer.
    ASSERT_EQ(peers.connections().size(), 1u);
    FakePeerConnection* pc = peers.last();
    toMe("ReceiveOffer", Json::array({"U2", {{"sdp", "v=0\r\nm=audio 9\r\n"}, {"type", "offer"}, {"roomId", room()}}}));
    ASSERT_TRUE(waitUntil([&] { return sent("SendAnswer").size() == 1; }));
    EXPECT_EQ(peers.connections().size(), 1u);
    EXPECT_TRUE(pc->calls().contains("setRemoteDescription:offer"));
    EXPECT_EQ(sent("SendAnswer")[0][0], "U2");
    EXPECT_EQ(sent("SendAnswer")[0][1]["roomId"], room());
    // The group's connection is never renegotiated: it asks, nobody offers.
    pc->observer()->onRenegotiationNeeded();
    // Expecting a wait to fail is how these tests prove an absence: the loop keeps running for the
    // given span, so a late offer would be caught, where a check made at once could pass too
    // early.
    EXPECT_FALSE(waitUntil([&] { return !sent("SendOffer").empty(); }, 200));
}

TEST_F(GroupCalls, StrangersSignalsOpenNothing)
{
    ASSERT_TRUE(startGroup({"U2"}).has_value());
    joins("U2");
    // Taken after U2 has joined, so that its own connection and media request are part of the
    // baseline and any growth comes from the signals below.
    const std::size_t connections = peers.connections().size();
    const std::size_t streams = peers.requests.size();
    // U3 knows the room id but is not in it; another room is nobody's here.
    toMe("ReceiveOffer", Json::array({"U3", {{"sdp", "v=0\r\nm=audio 9\r\n"}, {"type", "offer"}, {"roomId", room()}}}));
    // Here the sender is a member but the room is wrong, the reverse of the offer before. Testing
    // just one of the two conditions would let one of these offers through.
    toMe("ReceiveOffer",
         Json::array({"U2", {{"sdp", "v=0\r\nm=audio 9\r\n"}, {"type", "offer"}, {"roomId", "another-room"}}}));
    toMe("ReceiveIceCandidate",
         Json::array({"U3", {{"candidate", "candidate:1 1 udp 1 1.2.3.4 9 typ host"}, {"roomId", room()}}}));
    toMe("ReceiveAnswer", Json::array({"U3", {{"sdp", "v=0\r\n"}, {"type", "answer"}, {"roomId", room()}}}));
    EXPECT_FALSE(
        waitUntil([&] { return peers.connections().size() != connections || !sent("SendAnswer").empty(); }, 300));
    EXPECT_EQ(peers.requests.size(), streams);
    EXPECT_EQ(engine->groupParticipantIds(), (QStringList{"U2"}));
    EXPECT_EQ(engine->phase(), CallPhase::inCall);
    // The last connection is U2's. U3's candidate must not end up on it either, which could happen
    // if candidates were matched by room alone.
    EXPECT_TRUE(peers.last()->candidates().empty());

    // Once the room announces U3, its offer is taken.
    toMe("ParticipantJoined", Json::array({room(), "U3"}));
    ASSERT_TRUE(waitUntil([&] { return engine->groupParticipantIds().size() == 2; }));
    // Exactly one more: the announcement creates the connection for U3, and the offer turned away
    // earlier has left none behind.
    EXPECT_EQ(peers.connections().size(), connections + 1);
}

TEST_F(GroupCalls, OneMembersFailedConnectionLeavesTheOthersRunning)
{
    ASSERT_TRUE(startGroup({"U2", "U3"}).has_value());
    joins("U2");
    // last() is the connection made most recently, so it has to be read between the two joins.
    FakePeerConnection* toU2 = peers.last();
    joins("U3");
    FakePeerConnection* toU3 = peers.last();
    toU2->setConnectionState(peer::PeerConnectionState::connected);
    toU3->setConnectionState(peer::PeerConnectionState::connected);
    toU2->setConnectionState(peer::PeerConnectionState::failed);
    EXPECT_FALSE(engine->groupPeerConnected("U2"));
    EXPECT_TRUE(engine->groupPeerConnected("U3"));
    EXPECT_FALSE(toU3->closed());
    EXPECT_EQ(engine->phase(), CallPhase::inCall);
    // A failed connection does not remove its member. U2 still counts until the room reports that
    // it left: U1, U2 and U3 make 3.
    EXPECT_EQ(engine->participantCount(), 3);
}

TEST_F(GroupCalls, AnInviteeShowsForSixtySecondsAndInvitingAgainRestartsTheWindow)
{
    ASSERT_TRUE(startGroup({"U2", "U3"}).has_value());
    joins("U2");
    // The clock by example: U3 is invited at 0 s and again at 40 s. At 99 s it still shows, as
    // just 59 s of the second window have passed; at 100.1 s it is gone. Without the restart it
    // would have left the list at 60 s.
    advance(40000);
    ASSERT_EQ(settled(engine->inviteToGroup("U3")), "");
    advance(59000);
    EXPECT_EQ(engine->groupPendingInviteeIds(), (QStringList{"U3"}));
    advance(1100);
    EXPECT_TRUE(engine->groupPendingInviteeIds().isEmpty());
    // The call goes on; inviting a member adds nothing.
    EXPECT_EQ(engine->phase(), CallPhase::inCall);
    ASSERT_EQ(settled(engine->inviteToGroup("U2")), "");
    EXPECT_TRUE(engine->groupPendingInviteeIds().isEmpty());
}

TEST_F(GroupCalls, ASeventhPersonIsRefused)
{
    // The limit counts oneself, the members and those still pending: U1, U2 and the invited U3 to
    // U5 make 5. U6 is the sixth and fits; U7 would be the seventh.
    ASSERT_TRUE(startGroup({"U2", "U3", "U4", "U5"}).has_value());
    joins("U2");
    ASSERT_EQ(settled(engine->inviteToGroup("U6")), "");
    EXPECT_EQ(engine->groupPendingInviteeIds(), (QStringList{"U3", "U4", "U5", "U6"}));
    // Five by now, four from the start and one for U6. The refusal of U7 must leave it at five,
    // and the repeated invitation of U6 brings it to six, since that one is sent although the list
    // does not grow.
    const std::size_t invites = sent("InviteToCallRoom").size();
    ASSERT_EQ(settled(engine->inviteToGroup("U7")), "");
    EXPECT_EQ(MessageService::instance()->text(), "Group calls are limited to 6 people");
    EXPECT_EQ(sent("InviteToCallRoom").size(), invites);
    EXPECT_FALSE(engine->groupPendingInviteeIds().contains("U7"));
    // Inviting someone already invited again is no new person.
    ASSERT_EQ(settled(engine->inviteToGroup("U6")), "");
    EXPECT_EQ(sent("InviteToCallRoom").size(), invites + 1);
}

TEST_F(GroupCalls, TheLastMemberLeavingEndsTheCallWithoutHangUp)
{
    ASSERT_TRUE(startGroup({"U2", "U3"}).has_value());
    // Copied now because the engine forgets its room when the call ends, and both the later events
    // and the check of LeaveCallRoom need it.
    const std::string roomId = room();
    joins("U2");
    joins("U3");
    // The record outlives the connection, which goes with its member.
    const std::shared_ptr<const QStringList> toU3 = peers.last()->journal();
    toMe("ParticipantLeft", Json::array({roomId, "U2"}));
    ASSERT_TRUE(waitUntil([&] { return engine->participantCount() == 2; }));
    EXPECT_EQ(engine->phase(), CallPhase::inCall);
    toMe("ParticipantLeft", Json::array({roomId, "U3"}));
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == CallPhase::idle; }));
    EXPECT_EQ(engine->statusText(), "Everyone left the call");
    EXPECT_TRUE(toU3->contains("close"));
    ASSERT_TRUE(waitUntil([&] { return sent("LeaveCallRoom").size() == 1; }));
    EXPECT_EQ(sent("LeaveCallRoom")[0][0], roomId);
    // A hang-up belongs to one-to-one calls. The group ends by leaving the room, and each
    // connection closes along with its member.
    EXPECT_TRUE(sent("SendHangUp").empty());
    EXPECT_FALSE(engine->inGroupCall());
    EXPECT_TRUE(engine->groupPendingInviteeIds().isEmpty());
    EXPECT_EQ(engine->localStream(), nullptr);
    // Ending again sends nothing more.
    ASSERT_EQ(settled(engine->endCall()), "");
    EXPECT_FALSE(waitUntil([&] { return sent("LeaveCallRoom").size() > 1; }, 200));
}

TEST_F(GroupCalls, AnInvitationRingsAndADeclineNamesRoomAndInviter)
{
    // The room id sits at the top of the payload, while the inviter's name and the video flag are
    // nested in roomInfo. The status text and isVideoCall() are read from there.
    toMe("IncomingGroupCall",
         Json::array({"U2", {{"roomId", "room-9"}, {"roomInfo", {{"inviterName", "Bo Reed"}, {"video", true}}}}}));
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == CallPhase::ringing; }));
    EXPECT_EQ(engine->statusText(), "Incoming group call from Bo Reed");
    EXPECT_TRUE(engine->isVideoCall());
    ASSERT_TRUE(engine->incomingGroupInvite().has_value());
    // Without a room the invitation is nothing.
    toMe("IncomingGroupCall", Json::array({"U3", {{"roomInfo", {{"inviterName", "Cy"}}}}}));
    // The invitation from U2 must stay in place: if the one without a room replaced it, the
    // decline below would name the wrong inviter.
    EXPECT_FALSE(waitUntil([&] { return engine->incomingGroupInvite()->inviterId != "U2"; }, 200));

    ASSERT_EQ(settled(engine->declineGroupCall()), "");
    EXPECT_EQ(engine->phase(), CallPhase::idle);
    EXPECT_EQ(engine->statusText(), "Group call declined");
    ASSERT_TRUE(waitUntil([&] { return sent("DeclineGroupInvite").size() == 1; }));
    EXPECT_EQ(sent("DeclineGroupInvite")[0], Json::array({"room-9", "U2"}));
    // Nothing waits: a second decline sends nothing.
    ASSERT_EQ(settled(engine->declineGroupCall()), "");
    EXPECT_FALSE(waitUntil([&] { return sent("DeclineGroupInvite").size() > 1; }, 200));
}

TEST_F(GroupCalls, AcceptingJoinsTheRoomAndOffersToMembersWhoSortAfter)
{
    // U0 and U2 are in the room; U1 joins last.
    toMe("IncomingGroupCall", Json::array({"U2", {{"roomId", "room-7"}, {"roomInfo", {{"inviterName", "Bo"}}}}}));
    ASSERT_TRUE(waitUntil([&] { return engine->phase() == CallPhase::ringing; }));
    // Set before accepting, since the answer to JoinCallRoom is the list of people already in the
    // room. That reply, not a ParticipantJoined event, is how a late joiner learns of U0 and U2.
    callHub().onInvoke("JoinCallRoom", [](const FakeSignalRHub::Invocation&) {
        return FakeSignalRHub::Reply::value(Json::array({"U0", "U2"}));
    });
    ASSERT_EQ(settled(engine->acceptGroupCall(false)), "");
    ASSERT_TRUE(waitUntil([&] { return engine->groupParticipantIds().size() == 2; }));
    EXPECT_EQ(engine->phase(), CallPhase::inCall);
    EXPECT_FALSE(engine->incomingGroupInvite().has_value());
    ASSERT_TRUE(waitUntil([&] { return sent("SendOffer").size() == 1; }));
    // Two members, one offer: U1 sorts before U2 and offers to it, but after U0, whose offer it
    // waits for.
    EXPECT_EQ(sent("SendOffer")[0][0], "U2");
}

TEST_F(GroupCalls, AnInvitationFromTheCurrentPeerEscalatesWithoutRinging)
{
    const std::shared_ptr<const QStringList> oneToOne = inOneToOneCallWithU2()->journal();
    // From someone else during the call: ignored.
    toMe("IncomingGroupCall", Json::array({"U3", {{"roomId", "room-x"}}}));
    EXPECT_FALSE(waitUntil([&] { return engine->incomingGroupInvite().has_value() || engine->inGroupCall(); }, 200));

    toMe("IncomingGroupCall", Json::array({"U2", {{"roomId", "room-1"}, {"roomInfo", {{"inviterName", "Bo"}}}}}));
    // The test sends no ParticipantJoined for U2. The former peer enters the roster through the
    // escalation itself, so the call does not look empty in between.
    ASSERT_TRUE(waitUntil([&] { return engine->groupParticipantIds() == QStringList{"U2"}; }));
    EXPECT_EQ(engine->phase(), CallPhase::inCall);
    EXPECT_EQ(engine->statusText(), "Group call");
    EXPECT_FALSE(engine->incomingGroupInvite().has_value());
    EXPECT_EQ(engine->groupRoomId(), "room-1");
    EXPECT_TRUE(oneToOne->contains("close"));
    // With the one-to-one peer cleared, U2 is reached solely through the group's connection, the
    // one whose signals carry the room id.
    EXPECT_FALSE(engine->activePeerId().has_value());
    // The microphone stays open for the group.
    EXPECT_NE(engine->localStream(), nullptr);
    EXPECT_EQ(sent("JoinCallRoom")[0][0], "room-1");
    // U1 sorts before U2: the new connection offers.
    ASSERT_TRUE(waitUntil([&] { return sent("SendOffer").size() == 1; }));
    EXPECT_EQ(sent("SendOffer")[0][1]["roomId"], "room-1");
}

TEST_F(GroupCalls, UpgradingJoinsInvitesTheFormerPeerThenTheNewPersonAndKeepsTheMicrophone)
{
    const std::shared_ptr<const QStringList> oneToOne = inOneToOneCallWithU2()->journal();
    // Held to compare identity further down: the group must go on with the very same stream
    // object, not with a microphone opened a second time.
    const auto local = engine->localStream();
    std::optional<QString> roomId;
    bool done = false;
    spawnGuarded(groupTestUpgrade(*engine, "U3", Json{{"inviterName", "Ada"}}, roomId, done));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(roomId.has_value());
    EXPECT_EQ(methods().filter(QRegularExpression("Room$")),
              (QStringList{"JoinCallRoom", "InviteToCallRoom", "InviteToCallRoom"}));
    EXPECT_EQ(sent("InviteToCallRoom")[0][1], "U2");
    EXPECT_EQ(sent("InviteToCallRoom")[1][1], "U3");
    EXPECT_TRUE(oneToOne->contains("close"));
    EXPECT_EQ(engine->localStream(), local);
    // Both were invited, yet they are listed differently: U2, from the running call, counts as a
    // member at once, while U3 stays pending until it joins.
    EXPECT_EQ(engine->groupParticipantIds(), (QStringList{"U2"}));
    EXPECT_EQ(engine->groupPendingInviteeIds(), (QStringList{"U3"}));
    EXPECT_EQ(engine->phase(), CallPhase::inCall);
    EXPECT_TRUE(sent("SendHangUp").empty());

    // Without a call there is nothing to upgrade.
    ASSERT_EQ(settled(engine->endCall()), "");
    // Without this reset the wait below would return at once on the old value. roomId still holds
    // the first room too, so finding it empty afterwards proves that the second attempt answered
    // with nothing.
    done = false;
    spawnGuarded(groupTestUpgrade(*engine, "U3", Json::object(), roomId, done));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(roomId.has_value());
    EXPECT_EQ(MessageService::instance()->text(), "Start a call first, then add people");
}

// The screen-share messages of the hub: {target, sharing} in order.
std::vector<std::pair<std::string, bool>> groupTestShareMessages(const std::vector<Json>& reactions)
{
    std::vector<std::pair<std::string, bool>> out;
    for (const Json& r : reactions)
        if (r.size() >= 2 && r[0].is_string() && r[1].is_object() && r[1].value("type", "") == "screenShare")
            out.emplace_back(r[0].get<std::string>(), r[1].value("sharing", false));
    return out;
}

TEST_F(GroupCalls, AVoiceGroupSharesOnEveryMembersVideoTransceiverWithoutRenegotiating)
{
    // The source has to exist before the share starts, as startScreenShare() is given its id.
    peers.fakeDesktop().sources_ = {{QStringLiteral("window:11"), QStringLiteral("Notes"), true}};
    ASSERT_TRUE(startGroup({"U2", "U3"}).has_value());
    joins("U2");
    joins("U3");
    const std::vector<FakePeerConnection*> pcs = peers.connections();
    ASSERT_EQ(pcs.size(), 2u);
    // A voice call's connections only receive video, on a transceiver of their own.
    for (FakePeerConnection* pc : pcs) {
        // A voice call begins with no video sender. The receive-only transceiver added here gives
        // the share a sender to put its track on without a new offer.
        ASSERT_EQ(pc->videoSender(), nullptr);
        pc->addTransceiver(peer::MediaKind::video, QStringLiteral("recvonly"));
    }
    // A baseline rather than zero, because U1 sorts first and has already offered to U2 and U3
    // when they joined.
    const int offersBefore = pcs[0]->offers() + pcs[1]->offers();
    EXPECT_TRUE(engine->canShareScreen());

    ASSERT_EQ(settled(engine->startScreenShare(QStringLiteral("window:11"))), "");
    ASSERT_TRUE(engine->isScreenSharing());
    const auto screen = engine->localStream()->tracksOf(peer::MediaKind::video).front();
    // The same track object has to be on every connection: one capture feeds all members.
    for (FakePeerConnection* pc : pcs)
        EXPECT_EQ(pc->transceivers().back()->sender()->track(), screen);
    EXPECT_EQ(pcs[0]->offers() + pcs[1]->offers(), offersBefore) << "group connections are not renegotiated";
    const std::vector<std::pair<std::string, bool>> started{{"U2", true}, {"U3", true}};
    ASSERT_TRUE(waitUntil([&] { return groupTestShareMessages(sent("SendReaction")) == started; }));

    ASSERT_EQ(settled(engine->stopScreenShare()), "");
    EXPECT_FALSE(engine->isScreenSharing());
    for (FakePeerConnection* pc : pcs)
        EXPECT_EQ(pc->transceivers().back()->sender()->track(), nullptr) << "no camera to go back to";
    EXPECT_TRUE(engine->isCameraOff());
    EXPECT_EQ(engine->statusText(), "Screen sharing stopped");
    // The record keeps growing, so the two messages of the start come first and those of the stop
    // follow. Comparing the whole list also shows that no member was told twice.
    const std::vector<std::pair<std::string, bool>> stopped{{"U2", true}, {"U3", true}, {"U2", false}, {"U3", false}};
    EXPECT_TRUE(waitUntil([&] { return groupTestShareMessages(sent("SendReaction")) == stopped; }));
}

TEST_F(GroupCalls, AMembersShareTakesTheFocusUntilNoMemberSharesOrTheSharerLeaves)
{
    ASSERT_TRUE(startGroup({"U2", "U3", "U4"}).has_value());
    // Kept as a copy for the ParticipantLeft event at the end.
    const std::string roomId = room();
    joins("U2");
    joins("U3");
    joins("U4");
    const auto shares = [&](const char* from, bool on) {
        toMe("ReceiveReaction", Json::array({from, {{"type", "screenShare"}, {"sharing", on}}}));
    };
    // U9 is not in the roster, so its message must not set the flag. The wait that follows gives
    // it time to arrive.
    shares("U9", true);  // not in the room
    EXPECT_FALSE(waitUntil([&] { return engine->remoteScreenSharing(); }, 300));

    shares("U2", true);
    ASSERT_TRUE(waitUntil([&] { return engine->remoteScreenSharing(); }));
    // Sharing is recorded for each member, and remoteScreenSharing() is true while at least one of
    // them shares. That is why U2 stopping does not clear it as long as U3 goes on.
    EXPECT_TRUE(engine->groupSession()->peerScreenSharing("U2"));
    EXPECT_FALSE(engine->groupSession()->peerScreenSharing("U3"));
    // U3 shares too; U2 stopping leaves U3's share in focus.
    shares("U3", true);
    ASSERT_TRUE(waitUntil([&] { return engine->groupSession()->peerScreenSharing("U3"); }));
    shares("U2", false);
    ASSERT_TRUE(waitUntil([&] { return !engine->groupSession()->peerScreenSharing("U2"); }));
    EXPECT_TRUE(engine->remoteScreenSharing());
    // The sharer leaves without a word: nobody shares any more.
    toMe("ParticipantLeft", Json::array({roomId, "U3"}));
    // Four people become three: U1, U2 and U4. No "sharing": false came from U3, so its share has
    // to be dropped together with the member, or the focus would stay on somebody who is gone.
    ASSERT_TRUE(waitUntil([&] { return engine->participantCount() == 3; }));
    EXPECT_FALSE(engine->remoteScreenSharing());
    EXPECT_EQ(engine->phase(), CallPhase::inCall);
}

}  // namespace
