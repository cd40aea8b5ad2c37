// Group calls between three real call engines, one per process (the engine
// host) on the real WebRTC stack over loopback, with the fake call hub over
// TLS keeping the room: U1 < U2 < U3 by id, so of each pair the first offers.

#include "tests/services/calls/call_fixture.h"
#include "tests/support/engine_host_client.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class GroupEngineHosts : public CallFixture {
protected:
    void startHosts()
    {
        const char* users[] = {"U1", "U2", "U3"};
        for (int i = 0; i < 3; ++i) {
            auto h = std::make_unique<EngineHost>(EngineHost::Options{.apiBase = backend->baseUrl()});
            ASSERT_TRUE(h->start()) << h->output().toStdString();
            h->signIn(users[i], QStringLiteral("tok-%1").arg(i + 1), QStringLiteral("refresh-%1").arg(i + 1));
            const Json state = h->command("initialize");
            ASSERT_EQ(state["hubConnected"], true) << state.dump() << h->output().toStdString();
            hosts.push_back(std::move(h));
        }
    }
    EngineHost& a() { return *hosts[0]; }
    EngineHost& b() { return *hosts[1]; }
    EngineHost& c() { return *hosts[2]; }

    // The (sender, target) pairs of the offers the hub carried.
    std::vector<std::pair<QString, QString>> offers()
    {
        std::vector<std::pair<QString, QString>> out;
        for (const auto& inv : callHub().invocations())
            if (inv.target == QLatin1String("SendOffer"))
                out.emplace_back(router->userOf(inv), QString::fromStdString(inv.arguments[0].get<std::string>()));
        return out;
    }
    int count(const char* method, const char* from = nullptr)
    {
        int n = 0;
        for (const auto& inv : callHub().invocations())
            n += inv.target == QLatin1String(method) && (!from || router->userOf(inv) == QLatin1String(from)) ? 1 : 0;
        return n;
    }
    // Each host in the group call with everyone, its members connected and
    // their video arriving.
    static bool fullyConnected(EngineHost& h, int people)
    {
        const Json s = h.state();
        const Json& g = s["group"];
        if (s["phase"] != "CallPhase.inCall" || s["status"] != "Group call" || g["participantCount"] != people)
            return false;
        for (const Json& m : g["members"])
            if (m["connected"] != true || m["videoFrames"].get<int>() < 3)
                return false;
        return true;
    }
    ::testing::AssertionResult allConnected(int people)
    {
        if (waitUntil(
                [&] {
                    return fullyConnected(a(), people) && fullyConnected(b(), people) && fullyConnected(c(), people);
                },
                90000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << a().state().dump() << "\n"
                                             << b().state().dump() << "\n"
                                             << c().state().dump() << "\n"
                                             << c().output().toStdString();
    }

    std::vector<std::unique_ptr<EngineHost>> hosts;
};

TEST_F(GroupEngineHosts, AStartedGroupMeshesWithOffersOnlyFromTheLowerIdAndCarriesVideo)
{
    ASSERT_NO_FATAL_FAILURE(startHosts());
    const Json started = a().command(
        "startGroupCall", Json{{"invitees", {"U2", "U3"}}, {"roomInfo", {{"inviterName", "Ann"}}}, {"video", true}});
    ASSERT_TRUE(started["startedRoom"].is_string()) << started.dump();
    ASSERT_TRUE(
        waitUntil([&] { return b().phase() == "CallPhase.ringing" && c().phase() == "CallPhase.ringing"; }, 20000));
    EXPECT_EQ(c().state()["status"], "Incoming group call from Ann");
    b().command("acceptGroupCall", Json{{"video", true}});
    c().command("acceptGroupCall", Json{{"video", true}});
    ASSERT_TRUE(allConnected(3));

    auto sent = offers();
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::pair<QString, QString>>{{"U1", "U2"}, {"U1", "U3"}, {"U2", "U3"}}));
    EXPECT_TRUE(a().state()["group"]["pending"].empty());

    // C leaves: the others go on as two.
    c().command("endCall");
    ASSERT_TRUE(waitUntil([&] { return a().state()["group"]["participantCount"] == 2; }, 20000));
    EXPECT_EQ(b().phase(), "CallPhase.inCall");
    EXPECT_EQ(count("LeaveCallRoom", "U3"), 1);
    // B leaves too: A is alone, and the call ends without a hang-up.
    b().command("endCall");
    ASSERT_TRUE(waitUntil([&] { return a().phase() == "CallPhase.idle"; }, 20000)) << a().state().dump();
    EXPECT_EQ(a().state()["status"], "Everyone left the call");
    EXPECT_EQ(count("SendHangUp"), 0);
    ASSERT_TRUE(waitUntil([&] { return count("LeaveCallRoom", "U1") == 1; }, 10000));
    a().advance(2000);
    EXPECT_EQ(count("LeaveCallRoom", "U1"), 1);
}

TEST_F(GroupEngineHosts, AnUpgradedCallTakesTheFormerPeerInWithoutRingingAndRingsTheNewPerson)
{
    ASSERT_NO_FATAL_FAILURE(startHosts());
    a().command("startCall", Json{{"peerId", "U2"}, {"video", true}});
    ASSERT_TRUE(waitUntil([&] { return b().phase() == "CallPhase.ringing"; }, 20000)) << b().output().toStdString();
    b().command("acceptCall", Json{{"video", true}});
    ASSERT_TRUE(
        waitUntil([&] { return a().state()["status"] == "Connected" && b().state()["status"] == "Connected"; }, 60000));
    const qsizetype before = callHub().invocations().size();

    const Json upgraded = a().command("upgradeToGroup", Json{{"userId", "U3"}, {"roomInfo", {{"inviterName", "Ann"}}}});
    ASSERT_TRUE(upgraded["startedRoom"].is_string()) << upgraded.dump();
    QStringList roomCalls;
    const auto invocations = callHub().invocations();
    for (qsizetype i = before; i < invocations.size(); ++i) {
        const auto& inv = invocations[i];
        if (router->userOf(inv) != QLatin1String("U1"))
            continue;
        if (inv.target == QLatin1String("JoinCallRoom"))
            roomCalls << "JoinCallRoom";
        else if (inv.target == QLatin1String("InviteToCallRoom"))
            roomCalls << "InviteToCallRoom:" + QString::fromStdString(inv.arguments[1].get<std::string>());
    }
    EXPECT_EQ(roomCalls, (QStringList{"JoinCallRoom", "InviteToCallRoom:U2", "InviteToCallRoom:U3"}));
    EXPECT_EQ(upgraded["group"]["pending"], Json::array({"U3"}));

    // B joins through the escalation without ringing; C rings.
    ASSERT_TRUE(waitUntil([&] { return c().phase() == "CallPhase.ringing"; }, 20000));
    EXPECT_EQ(c().state()["status"], "Incoming group call from Ann");
    EXPECT_NE(b().phase(), "CallPhase.ringing");
    ASSERT_TRUE(waitUntil([&] { return b().state()["group"]["roomId"] == upgraded["startedRoom"]; }, 20000));
    c().command("acceptGroupCall", Json{{"video", true}});
    ASSERT_TRUE(allConnected(3));
    EXPECT_EQ(count("SendHangUp"), 0);
}

TEST_F(GroupEngineHosts, AnInviteeWhoNeverAnswersLeavesThePendingListAfterSixtySeconds)
{
    ASSERT_NO_FATAL_FAILURE(startHosts());
    a().command("startGroupCall", Json{{"invitees", {"U2", "U3"}}, {"video", false}});
    ASSERT_TRUE(waitUntil([&] { return b().phase() == "CallPhase.ringing"; }, 20000));
    b().command("acceptGroupCall", Json{{"video", false}});
    ASSERT_TRUE(waitUntil([&] { return a().state()["group"]["pending"] == Json::array({"U3"}); }, 30000));
    // B's connection is up before A's clock runs on: on a loaded machine a
    // connection still forming would meet its give-up time first.
    ASSERT_TRUE(waitUntil(
        [&] {
            const Json state = a().state();
            for (const Json& m : state["group"]["members"])
                if (m.value("id", std::string()) == "U2")
                    return m.value("connected", false);
            return false;
        },
        30000));
    // Invited again 20 s in, the window starts over: at 79 s the invitee
    // still waits, at 80.5 s it has gone.
    a().advance(20000, 1000);
    a().command("inviteToGroup", Json{{"userId", "U3"}});
    a().advance(59000, 1000);
    EXPECT_EQ(a().state()["group"]["pending"], Json::array({"U3"}));
    a().advance(1500, 500);
    EXPECT_TRUE(a().state()["group"]["pending"].empty());
    EXPECT_EQ(a().phase(), "CallPhase.inCall");
    // C declines at last: the hub hears the room and the inviter.
    ASSERT_EQ(c().phase(), "CallPhase.ringing");
    c().command("declineGroupCall");
    ASSERT_TRUE(waitUntil([&] { return count("DeclineGroupInvite", "U3") == 1; }, 10000));
}

}  // namespace
