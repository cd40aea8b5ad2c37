// The local backend's Demo Caller: Mia Chen's own engine host answers a
// video call of the demo account with her test pattern, waves with a call
// sticker a few seconds into it, and rings the demo account when a chat
// message to her says "call me"; on "group call me" she starts a three-way
// call with Leo Park, whose engine host joins it, and both join when the demo
// account turns a call with her into a group call.
#include <gtest/gtest.h>

#include <memory>

#include "app/shared/services/signalr_hub_client.h"
#include "tests/support/async_test.h"
#include "tests/support/engine_host_client.h"
#include "tools/devserver/demo_caller.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::devserver;
using casoru::testing::EngineHost;
using casoru::testing::runSync;
using casoru::testing::waitUntil;

namespace {

// The engine host signed in as userId, its call hub up.
void signInEngine(EngineHost& me, const QString& userId, const IssuedTokens& tokens)
{
    me.command("signIn",
               EngineHost::Json{{"userId", userId.toStdString()},
                                {"token", tokens.token.toStdString()},
                                {"refreshToken", tokens.refreshToken.toStdString()}});
    ASSERT_EQ(me.command("initialize")["hubConnected"], true);
}

// A direct-message hub link of userId's, to talk to the demo people.
std::unique_ptr<SignalRHubClient> chatOf(const DevServer& server, const QString& userId, const QString& token)
{
    SignalRHubClient::Options o;
    o.url = QUrl(server.baseUrl() + "/ConnectionsChatHub?userId=" + userId);
    o.accessToken = [token]() -> QCoro::Task<QString> { co_return token; };
    auto chat = std::make_unique<SignalRHubClient>(std::move(o));
    runSync(chat->start());
    return chat;
}

TEST(DevDemoCaller, AnswersTheDemoAccountsVideoCallWavesAndRingsOnCallMe)
{
    DevServer server;
    server.log = [](const QString&) {};
    const DemoAccount demo = server.createDemoAccount();
    ASSERT_TRUE(startDemoCaller(server));
    const QString mia = server.store().findByLogin("mia@casoru.test")->id;
    // Her engine and Leo's are on the call hub.
    ASSERT_TRUE(waitUntil([&] { return server.hub("/CallHub").connectedCount() == 2; }, 60000));

    const IssuedTokens tokens = server.store().createSession(demo.userId, "dev-9", "Test");
    EngineHost me({.apiBase = server.baseUrl(), .caFile = DevServer::caCertificatePath(), .virtualClock = false});
    ASSERT_TRUE(me.start()) << me.output().toStdString();
    signInEngine(me, demo.userId, tokens);
    if (HasFatalFailure())
        return;

    me.command("startCall", EngineHost::Json{{"peerId", mia.toStdString()}, {"video", true}});
    ASSERT_TRUE(waitUntil(
        [&] {
            const EngineHost::Json s = me.state();
            return s["phase"] == "CallPhase.inCall" && s["remoteVideoFrames"].get<int>() > 5;
        },
        60000))
        << me.state().dump() << me.output().toStdString();
    // A few seconds in, her sticker arrives.
    ASSERT_TRUE(waitUntil([&] { return me.state()["lastReaction"] == "👋"; }, 60000)) << me.state().dump();
    me.command("endCall");

    // A chat message to her asks for a call: she rings the demo account.
    std::unique_ptr<SignalRHubClient> chat = chatOf(server, demo.userId, tokens.token);
    runSync(chat->invoke("SendMessage", Json::array({mia.toStdString(), "Please call me", ""})));
    ASSERT_TRUE(waitUntil(
        [&] {
            const EngineHost::Json s = me.state();
            return s["phase"] == "CallPhase.ringing" && s["pendingFrom"] == mia.toStdString();
        },
        60000))
        << me.state().dump();
    EXPECT_EQ(me.state()["pendingHasVideo"], false);
    runSync(chat->stop());
}

TEST(DevDemoCaller, AsksForControlOnTakeControlOnlyOverAScreenSharedWithHer)
{
    DevServer server;
    QStringList log;
    server.log = [&log](const QString& line) { log << line; };
    const DemoAccount demo = server.createDemoAccount();
    ASSERT_TRUE(startDemoCaller(server));
    const QString mia = server.store().findByLogin("mia@casoru.test")->id;
    ASSERT_TRUE(waitUntil([&] { return server.hub("/CallHub").connectedCount() == 2; }, 60000));

    const IssuedTokens tokens = server.store().createSession(demo.userId, "dev-9", "Test");
    // The demo account shares a generated screen, so no display is needed.
    EngineHost me({.apiBase = server.baseUrl(),
                   .caFile = DevServer::caCertificatePath(),
                   .virtualClock = false,
                   .syntheticScreen = true});
    ASSERT_TRUE(me.start()) << me.output().toStdString();
    signInEngine(me, demo.userId, tokens);
    if (HasFatalFailure())
        return;
    me.command("startCall", EngineHost::Json{{"peerId", mia.toStdString()}, {"video", true}});
    ASSERT_TRUE(waitUntil([&] { return me.state()["phase"] == "CallPhase.inCall"; }, 60000)) << me.state().dump();

    std::unique_ptr<SignalRHubClient> chat = chatOf(server, demo.userId, tokens.token);
    // Nothing is shared with her yet: she does not ask.
    runSync(chat->invoke("SendMessage", Json::array({mia.toStdString(), "take control", ""})));
    ASSERT_TRUE(waitUntil([&] { return !log.filter("asks for control only").isEmpty(); }, 60000))
        << log.join("\n").toStdString();

    // The demo account shares its screen with her.
    ASSERT_EQ(me.command("startScreenShare")["isScreenSharing"], true) << me.state().dump();
    // Her engine sees the share at its next state poll, once it has come over the call.
    ASSERT_TRUE(waitUntil([&] { return !log.filter("Mia sees the screen you share").isEmpty(); }, 60000))
        << log.join("\n").toStdString();
    runSync(chat->invoke("SendMessage", Json::array({mia.toStdString(), "Take control", ""})));
    ASSERT_TRUE(waitUntil([&] { return !log.filter("Mia asks to control your screen").isEmpty(); }, 60000))
        << log.join("\n").toStdString();
    ASSERT_TRUE(waitUntil([&] { return me.state()["remoteControl"]["state"] == "incomingRequest"; }, 60000))
        << me.state().dump();
    EXPECT_EQ(me.state()["remoteControl"]["peerId"], mia.toStdString());
    // Declined: she asks nothing more until told again.
    EXPECT_EQ(me.command("declineControl")["remoteControl"]["state"], "idle");
    runSync(chat->stop());
    // The call is left for the host's exit to end: on a loaded machine her
    // side may hang up at any moment now, and an end asked for then waited
    // a minute for an answer that did not come.
}

class DevDemoGroupCall : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        ASSERT_TRUE(startDemoCaller(server));
        mia = server.store().findByLogin("mia@casoru.test")->id;
        leo = server.store().findByLogin("leo@casoru.test")->id;
        ASSERT_TRUE(waitUntil([&] { return server.hub("/CallHub").connectedCount() == 2; }, 60000));
        tokens = server.store().createSession(demo.userId, "dev-9", "Test");
        ASSERT_TRUE(me.start()) << me.output().toStdString();
        signInEngine(me, demo.userId, tokens);
        if (HasFatalFailure())
            return;
    }
    // The demo account in a group call with both, their video arriving.
    bool threeWay()
    {
        const EngineHost::Json s = me.state();
        if (s["phase"] != "CallPhase.inCall" || s["group"]["participantCount"] != 3)
            return false;
        for (const EngineHost::Json& m : s["group"]["members"])
            if (m["connected"] != true || m["videoFrames"].get<int>() < 3)
                return false;
        return true;
    }

    DevServer server;
    DemoAccount demo;
    QString mia;
    QString leo;
    IssuedTokens tokens;
    EngineHost me{{.apiBase = server.baseUrl(), .caFile = DevServer::caCertificatePath(), .virtualClock = false}};
};

TEST_F(DevDemoGroupCall, GroupCallMeRingsTheDemoAccountIntoAThreeWayCall)
{
    std::unique_ptr<SignalRHubClient> chat = chatOf(server, demo.userId, tokens.token);
    runSync(chat->invoke("SendMessage", Json::array({mia.toStdString(), "group call me", ""})));
    ASSERT_TRUE(waitUntil([&] { return me.state()["group"]["inviterId"] == mia.toStdString(); }, 30000))
        << me.state().dump();
    EXPECT_EQ(me.state()["status"], "Incoming group call from Mia Chen");
    me.command("acceptGroupCall", EngineHost::Json{{"video", true}});
    ASSERT_TRUE(waitUntil([&] { return threeWay(); }, 90000)) << me.state().dump();
    runSync(chat->stop());

    // The demo account leaves: Mia and Leo end the call between them, so a
    // call to her afterwards rings her instead of meeting a busy line.
    me.command("endCall");
    const auto leaves = [&] {
        int n = 0;
        for (const auto& inv : server.hub("/CallHub").invocations())
            n += inv.target == QLatin1String("LeaveCallRoom") ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(waitUntil([&] { return leaves() == 3; }, 20000)) << leaves();
    me.command("startCall", EngineHost::Json{{"peerId", mia.toStdString()}, {"video", false}});
    ASSERT_TRUE(waitUntil([&] { return me.state()["phase"] == "CallPhase.inCall"; }, 60000))
        << me.state().dump() << me.output().toStdString();
    EXPECT_EQ(me.state()["status"], "Connected");
    me.command("endCall");
}

TEST_F(DevDemoGroupCall, AnUpgradedCallWithMiaBringsInLeo)
{
    me.command("startCall", EngineHost::Json{{"peerId", mia.toStdString()}, {"video", true}});
    ASSERT_TRUE(waitUntil([&] { return me.state()["remoteVideoFrames"].get<int>() > 3; }, 60000)) << me.state().dump();
    me.command("upgradeToGroup", EngineHost::Json{{"userId", leo.toStdString()}});
    ASSERT_TRUE(waitUntil([&] { return threeWay(); }, 90000)) << me.state().dump();
}

}  // namespace
