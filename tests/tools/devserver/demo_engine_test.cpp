// The devserver's demo language-model engine: the run configuration points
// the AI host's discovery at it, "demo2:latest" pulls in about 5 s with
// progress, and its answers come word by word.
#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include "app/features/ai_host/data/host_discovery.h"
#include "app/features/ai_host/domain/local_mcp_tool_loop.h"
#include "app/platform/app_config.h"
#include "app/platform/local_engine_bases.h"
#include "app/platform/secure_store.h"
#include "tests/support/async_test.h"
#include "tests/support/core_fixture.h"
#include "tests/support/engine_exchange.h"
#include "tests/support/virtual_clock.h"
#include "tools/devserver/demo_mcp_server.h"
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace {

using casoru::testing::EngineExchange;
using casoru::testing::runSync;
using casoru::testing::waitUntil;

// Runs the app's engine discovery, its tool loop and plain HTTP exchanges against the demo engine
// of a DevServer that each test owns. The first two tests hand the server's generated
// configuration to the app through global settings (setLocalEngineBases, installAppConfig), which
// have to be put back before another test runs. The last two go past the app and talk to the
// engine through EngineExchange; they create a VirtualClock before the request, so that the test
// steps the engine's pacing by hand.
class DemoEngineTest : public casoru::testing::CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        server.log = [](const QString&) {};
    }
    // Runs after a failed ASSERT too, so the global engine bases never go on pointing at a server
    // that is gone.
    void TearDown() override
    {
        setLocalEngineBases({});
        CoreFixture::TearDown();
    }
    QString base() { return server.engine().baseUrl(); }

    DevServer server;
};

TEST_F(DemoEngineTest, DiscoveryFindsTheDemoEngineThroughTheRunConfiguration)
{
    // The configuration passes through its JSON text, so the keys the server writes have to be the
    // ones the app reads.
    LocalEngineBases bases = readLocalEngineBases(QByteArray::fromStdString(server.appConfig().dump()));
    EXPECT_EQ(bases.ollama, base());
    // Whatever answers at LM Studio's usual port on this machine stays out.
    QTcpServer nothing;
    // Port 0 lets the system pick a free port. It is read before close() and then has no listener,
    // so a probe of it finds no engine.
    ASSERT_TRUE(nothing.listen(QHostAddress::LocalHost, 0));
    bases.lmStudio = QStringLiteral("http://127.0.0.1:%1").arg(nothing.serverPort());
    nothing.close();
    setLocalEngineBases(bases);

    HostDiscovery discovery;
    // This probe gives the ids of the engines that answered; the one below gives the models of a
    // single engine.
    EXPECT_EQ(runSync(discovery.probeLocalEngines()), QStringList{"ollama"});
    const LocalEngine ollama = *HostDiscovery::engine(QStringLiteral("ollama"));
    EXPECT_EQ(runSync(discovery.probe(ollama.id, ollama.probeUrl)), QStringList{"demo:latest"});
}

// The local run as a person meets it: the configuration names the demo MCP
// server as this computer's, and a chat turn asking for the lamp switches
// it through the demo engine's tool call; any other turn of the loop is
// left to the cloud chat.
TEST_F(DemoEngineTest, TheToolLoopSwitchesTheLampThroughTheServerTheRunConfigurationNames)
{
    const DemoAccount demo = server.createDemoAccount();
    // Signs the app in by putting a session's token straight into its store, with no login
    // request.
    secure().data()["auth_token"] = server.store().createSession(demo.userId, "dev-test", "Test").token;
    // Looks the socket up afresh on each call and goes through editDevice, so the result can be
    // written to; null means the account has no such socket.
    auto lamp = [&]() -> DevSocket* {
        for (const DevDevice& d : server.store().devicesOf(demo.userId))
            for (DevSocket& s : server.store().editDevice(d.id)->sockets)
                if (s.name == QLatin1String("Lamp"))
                    return &s;
        return nullptr;
    };
    ASSERT_NE(lamp(), nullptr);
    // Starts the lamp off, so that finding it on later proves the tool call switched it.
    lamp()->status = false;

    // The port is settled before the MCP server starts, because appConfig() below has to name its
    // address; 0 means no port was reserved.
    const quint16 port = reserveDemoMcpPort();
    ASSERT_NE(port, 0);
    server.demoMcpUrl = QStringLiteral("http://127.0.0.1:%1/mcp").arg(port);
    QString endpoint;
    startDemoMcpServer(
        server, [&](const QString& e) { endpoint = e; }, port);
    ASSERT_TRUE(waitUntil([&] { return !endpoint.isEmpty(); }, 15000));
    EXPECT_EQ(endpoint, server.demoMcpUrl);
    QStringList problems;
    installAppConfig(AppConfig::fromJson(QByteArray::fromStdString(server.appConfig().dump()), &problems));
    EXPECT_TRUE(problems.isEmpty()) << problems.join("; ").toStdString();
    EXPECT_EQ(appConfig().localMcp.serverUrl, endpoint);
    QTcpServer nothing;
    ASSERT_TRUE(nothing.listen(QHostAddress::LocalHost, 0));
    setLocalEngineBases({base(), QStringLiteral("http://127.0.0.1:%1").arg(nothing.serverPort())});
    nothing.close();

    LocalMcpToolLoop loop;
    EXPECT_EQ(runSync(loop.tryAsk(QStringLiteral("Turn on the lamp")), 30000), "Done.");
    EXPECT_TRUE(lamp()->status);
    // No tool fits this question, so the loop hands back no answer.
    EXPECT_FALSE(runSync(loop.tryAsk(QStringLiteral("What is the weather like?")), 30000));
    // TearDown resets the engine bases but not this global configuration.
    installAppConfig(AppConfig::builtInDefaults());
}

TEST_F(DemoEngineTest, DemoTwoPullsInAboutFiveSecondsWithRisingProgress)
{
    casoru::testing::VirtualClock clock;
    EngineExchange pull(base(), "POST", "/api/pull", {{"name", "demo2:latest"}, {"stream", true}});
    // The first line comes before the clock moves. Waiting for it makes sure the pull has begun,
    // so 4999 + 1 ms below add up to its full five seconds.
    ASSERT_TRUE(waitUntil([&] { return pull.lines().size() == 1; }));
    clock.advance(4999);
    ASSERT_TRUE(waitUntil([&] { return pull.lines().size() > 15; }));
    EXPECT_FALSE(pull.finished);
    // The model is listed once its pull is complete, not while it is loading.
    EXPECT_EQ(server.engine().models, QStringList{"demo:latest"});
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return pull.finished; }));

    // Starting at -1 lets a first line of 0% pass the strict comparison; a repeated percentage
    // fails it.
    int last = -1;
    int progressLines = 0;
    for (const Json& line : pull.stream()) {
        if (!line.contains("completed"))
            continue;
        // Multiplies before the integer division: 1 of 4 gives 100 / 4 = 25, where dividing first
        // would give 0.
        const int pct = static_cast<int>(line["completed"].get<qint64>() * 100 / line["total"].get<qint64>());
        EXPECT_GT(pct, last);
        last = pct;
        ++progressLines;
    }
    EXPECT_EQ(last, 100);
    EXPECT_GE(progressLines, 10);
    EXPECT_EQ(pull.stream().back(), Json::parse(R"({"status":"success"})"));
    EXPECT_EQ(server.engine().models, (QStringList{"demo:latest", "demo2:latest"}));
}

TEST_F(DemoEngineTest, RepliesEchoTheLastUserTextWordByWord)
{
    casoru::testing::VirtualClock clock;
    // The earlier user text and the assistant's answer are there to show that neither is echoed.
    const Json messages =
        Json::array({Json{{"role", "user"}, {"content", "first"}}, Json{{"role", "assistant"}, {"content", "ok"}},
                     Json{{"role", "user"}, {"content", "Hello there"}}});
    EngineExchange chat(base(), "POST", "/v1/chat/completions",
                        {{"model", "demo:latest"}, {"messages", messages}, {"stream", true}});
    // The closing "[DONE]" event is a plain string and is skipped; deltas without content give
    // empty strings, which are dropped so that the size counts words.
    const auto words = [&] {
        QStringList out;
        for (const Json& event : chat.stream()) {
            if (event.is_object())
                out.append(QString::fromStdString(event["choices"][0]["delta"].value("content", "")));
        }
        out.removeAll(QString());
        return out;
    };
    ASSERT_TRUE(waitUntil([&] { return words().size() == 1; }));
    EXPECT_EQ(words(), QStringList{"Demo"});
    clock.advance(server.engine().streamGapMs);
    ASSERT_TRUE(waitUntil([&] { return words().size() == 2; }));
    // Two of the four words are out by now, so ten more gaps are ample for the rest.
    clock.advance(10 * server.engine().streamGapMs);
    ASSERT_TRUE(waitUntil([&] { return chat.finished; }));
    // Joined with nothing between them, the pieces give the whole sentence, so the spaces travel
    // inside the pieces.
    EXPECT_EQ(words().join(QString()), "Demo engine: Hello there");
    EXPECT_EQ(words().size(), 4);
    EXPECT_EQ(chat.stream().back(), "[DONE]");
}

}  // namespace
}  // namespace casoru::devserver
