// The devserver's demo language-model engine: the run configuration points
// the AI host's discovery at it, "demo2:latest" pulls in about 5 s with
// progress, and its answers come word by word.
#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include "app/features/ai_host/data/host_discovery.h"
#include "app/platform/local_engine_bases.h"
#include "tests/support/async_test.h"
#include "tests/support/core_fixture.h"
#include "tests/support/engine_exchange.h"
#include "tests/support/virtual_clock.h"
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace {

using casoru::testing::EngineExchange;
using casoru::testing::runSync;
using casoru::testing::waitUntil;

class DemoEngineTest : public casoru::testing::CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        server.log = [](const QString&) {};
    }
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
    LocalEngineBases bases = readLocalEngineBases(QByteArray::fromStdString(server.appConfig().dump()));
    EXPECT_EQ(bases.ollama, base());
    // Whatever answers at LM Studio's usual port on this machine stays out.
    QTcpServer nothing;
    ASSERT_TRUE(nothing.listen(QHostAddress::LocalHost, 0));
    bases.lmStudio = QStringLiteral("http://127.0.0.1:%1").arg(nothing.serverPort());
    nothing.close();
    setLocalEngineBases(bases);

    HostDiscovery discovery;
    EXPECT_EQ(runSync(discovery.probeLocalEngines()), QStringList{"ollama"});
    const LocalEngine ollama = *HostDiscovery::engine(QStringLiteral("ollama"));
    EXPECT_EQ(runSync(discovery.probe(ollama.id, ollama.probeUrl)), QStringList{"demo:latest"});
}

TEST_F(DemoEngineTest, DemoTwoPullsInAboutFiveSecondsWithRisingProgress)
{
    casoru::testing::VirtualClock clock;
    EngineExchange pull(base(), "POST", "/api/pull", {{"name", "demo2:latest"}, {"stream", true}});
    ASSERT_TRUE(waitUntil([&] { return pull.lines().size() == 1; }));
    clock.advance(4999);
    ASSERT_TRUE(waitUntil([&] { return pull.lines().size() > 15; }));
    EXPECT_FALSE(pull.finished);
    EXPECT_EQ(server.engine().models, QStringList{"demo:latest"});
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return pull.finished; }));

    int last = -1;
    int progressLines = 0;
    for (const Json& line : pull.stream()) {
        if (!line.contains("completed"))
            continue;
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
    const Json messages =
        Json::array({Json{{"role", "user"}, {"content", "first"}}, Json{{"role", "assistant"}, {"content", "ok"}},
                     Json{{"role", "user"}, {"content", "Hello there"}}});
    EngineExchange chat(base(), "POST", "/v1/chat/completions",
                        {{"model", "demo:latest"}, {"messages", messages}, {"stream", true}});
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
    clock.advance(10 * server.engine().streamGapMs);
    ASSERT_TRUE(waitUntil([&] { return chat.finished; }));
    EXPECT_EQ(words().join(QString()), "Demo engine: Hello there");
    EXPECT_EQ(words().size(), 4);
    EXPECT_EQ(chat.stream().back(), "[DONE]");
}

}  // namespace
}  // namespace casoru::devserver
