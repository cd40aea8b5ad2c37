// The local backend's Demo Caller on the local network: Mia Chen's second
// engine host, on another computer of this one's network (a namespace on a
// bridge), holds the demo account's LAN key, and once the backend is out of
// reach the demo account's installation here finds her by her beacons and
// calls her over the LAN. Needs root (network namespaces).
#include <gtest/gtest.h>

#include <QProcess>

#include "tests/support/async_test.h"
#include "tests/support/engine_host_client.h"
#include "tools/devserver/demo_caller.h"
#include "tools/devserver/dev_server.h"
#include "tools/devserver/lan_routes.h"

using namespace casoru;
using namespace casoru::devserver;
using casoru::testing::EngineHost;
using casoru::testing::waitUntil;

namespace {

QString demoLanIpOutput(const QStringList& args)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), args);
    ip.waitForFinished(10000);
    return QString::fromLocal8Bit(ip.readAllStandardOutput());
}

TEST(DevDemoLanCaller, AnswersTheDemoAccountsLanCallWhileTheBackendIsOutOfReach)
{
    std::optional<DevServer> server(std::in_place);
    QStringList lines;
    server->log = [&lines](const QString& line) { lines << line; };
    const DemoAccount demo = server->createDemoAccount();
    ASSERT_TRUE(startDemoLanCaller(*server)) << lines.join('\n').toStdString();
    const QString mia = server->store().findByLogin("mia@casoru.test")->id;
    const Json key = demoLanKey(*server, demo.userId);
    const QString ns = QStringLiteral("casoru-demo-lan-") + QString::number(QCoreApplication::applicationPid());
    ASSERT_TRUE(demoLanIpOutput({"netns", "list"}).contains(ns));

    // The demo account's installation on this computer, with the LAN key it
    // fetched while it was online.
    const IssuedTokens tokens = server->store().createSession(demo.userId, "dev-lan", "Test");
    EngineHost me({.apiBase = server->baseUrl(),
                   .caFile = DevServer::caCertificatePath(),
                   .virtualClock = false,
                   .networks = QStringLiteral("outside")});
    ASSERT_TRUE(me.start()) << me.output().toStdString();
    me.signIn(demo.userId, tokens.token, tokens.refreshToken);
    me.command("lanKey", EngineHost::Json{{"keyId", key["pskId"]}, {"psk", key["psk"]}});
    server->setReachable(false);
    me.command("lanOn", EngineHost::Json{{"displayName", "Demo"}});
    ASSERT_TRUE(waitUntil(
        [&] {
            const EngineHost::Json state = me.state();
            for (const EngineHost::Json& p : state["lanPeers"])
                if (p.value("userId", std::string()) == mia.toStdString())
                    return p.value("name", std::string()) == "Mia Chen";
            return false;
        },
        30000))
        << me.state().dump() << "\n"
        << lines.join('\n').toStdString();

    me.command("startCall", EngineHost::Json{{"peerId", mia.toStdString()}, {"video", false}});
    ASSERT_TRUE(waitUntil([&] { return me.phase() == "CallPhase.inCall"; }, 60000)) << me.state().dump() << "\n"
                                                                                    << me.output().toStdString();
    EXPECT_EQ(me.state()["hubConnected"], false);
    me.command("endCall");

    // The other computer and its network go with the server.
    server.reset();
    EXPECT_FALSE(demoLanIpOutput({"netns", "list"}).contains(ns));
    EXPECT_FALSE(demoLanIpOutput({"-o", "link", "show"})
                     .contains(QStringLiteral("cdlb") + QString::number(QCoreApplication::applicationPid())));
}

}  // namespace
