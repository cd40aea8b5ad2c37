// The direct path to an AI host between our WebRTC stack and an independent
// one (aiortc, in a child process), signalled through the fake AI host hub,
// inside a network namespace of loopback alone that the test makes, so ICE
// never gathers an address of this computer's networks. Chats go to the
// host's scripted engine.
//
// The namespace is the whole process's from then on: these cases run in a
// process of their own (TEST_APART_services_webrtc).
//
// By hand, the time to an open channel and the round trip of 100 KB:
//   build-test/bin/test_services_webrtc --gtest_filter='AiHostPeerChannel*' --gtest_repeat=20 | grep bench

#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <iostream>
#include <sched.h>
#include <unistd.h>

#include "app/features/ai_host/data/ai_host_webrtc_client.h"
#include "app/platform/app_config.h"
#include "app/services/webrtc/camera_feed.h"
#include "app/services/webrtc/tgowt_peer_factory.h"
#include "tests/shared/services/hub_fixture.h"
#include "tests/support/ai_host_peer_process.h"
#include "tests/support/async_test.h"
#include "tests/support/no_camera_provider.h"
#include "tools/devserver/dev_server.h"

namespace casoru {
namespace ai_host_peer_channel_test {

using testing::AiHostPeerProcess;
using testing::FakeResponse;
using testing::runSync;
using testing::waitUntil;
using Json = AiHostWebRtcClient::Json;

// A namespace of its own with only "lo" up, joined by this thread, so the
// stack's threads, the sockets and the children made from here on live in it.
class LoopbackNamespace {
public:
    bool join()
    {
        name_ = QStringLiteral("casoru-aihost-%1").arg(QCoreApplication::applicationPid());
        if (!ip({"netns", "add", name_}) || !ip({"-n", name_, "link", "set", "lo", "up"}))
            return false;
        const int fd = ::open(("/run/netns/" + name_.toStdString()).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return fail(QStringLiteral("cannot open the namespace"));
        const bool joined = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
        return joined || fail(QStringLiteral("setns failed"));
    }
    ~LoopbackNamespace()
    {
        if (!name_.isEmpty())
            ip({"netns", "delete", name_});
    }
    QString problem() const { return problem_; }

private:
    bool ip(const QStringList& arguments)
    {
        QProcess p;
        p.start(QStringLiteral("ip"), arguments);
        if (p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return true;
        return fail(QStringLiteral("ip ") + arguments.join(' ') + QStringLiteral(": ") +
                    QString::fromUtf8(p.readAllStandardError()));
    }
    bool fail(const QString& why)
    {
        problem_ = why;
        return false;
    }
    QString name_;
    QString problem_;
};

QString assistantText(const std::optional<QString>& result)
{
    if (!result)
        return QStringLiteral("<none>");
    const Json completion = Json::parse(result->toStdString(), nullptr, false);
    if (!completion.is_object())
        return QStringLiteral("<not a completion>");
    return QString::fromStdString(completion["choices"][0]["message"].value("content", ""));
}

Json userSays(const std::string& text)
{
    return Json{{"messages", Json::array({Json{{"role", "user"}, {"content", text}}})}};
}

template <typename T>
std::shared_ptr<testing::detail::RunState<T>> started(QCoro::Task<T> task)
{
    auto state = std::make_shared<testing::detail::RunState<T>>();
    testing::detail::driveShared(std::move(task), state);
    return state;
}

class AiHostPeerChannel : public testing::HubFixture {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a network namespace needs root";
        ASSERT_TRUE(network_.join()) << network_.problem().toStdString();
        HubFixture::SetUp();
        AppConfig config = appConfig();
        config.publicStunHost = QStringLiteral("127.0.0.1");
        installAppConfig(config);
        // No ICE servers from the backend: the loopback STUN fallback, which
        // nothing answers, and host candidates.
        backend->route("GET", "/Call/ice-config", FakeResponse::json(500, Json::object()));
        hub(QStringLiteral("/AiHostHub"));
        peer::TgowtPeerFactory::Options options;
        options.networks = peer::TgowtPeerFactory::Networks::loopbackOnly;
        peers_ = std::make_unique<peer::TgowtPeerFactory>(cameras_, options);
    }
    void TearDown() override
    {
        if (!peers_)
            return;
        if (client_)
            runSync(client_->dispose());
        client_.reset();
        host_.reset();
        settle();
        peers_.reset();
        HubFixture::TearDown();
    }

    void startHost(int maxMessageSize = 0)
    {
        host_ = std::make_unique<AiHostPeerProcess>(hub(QStringLiteral("/AiHostHub")),
                                                    AiHostPeerProcess::Options{.hostId = QStringLiteral("desk-1"),
                                                                               .loopback = true,
                                                                               .maxMessageSize = maxMessageSize});
        ASSERT_TRUE(host_->start()) << host_->problem().toStdString();
        host_->serveOnHub();
    }

    // Connected within the client's own limit, in real time.
    void connectToHost()
    {
        client_ = std::make_unique<AiHostWebRtcClient>(QStringLiteral("desk-1"), *peers_);
        QElapsedTimer took;
        took.start();
        const bool open = runSync(client_->connect(), int(AiHostWebRtcClient::kOpenTimeoutMs));
        ASSERT_TRUE(open) << "host log: " << host_->log().toStdString();
        EXPECT_LT(took.elapsed(), AiHostWebRtcClient::kOpenTimeoutMs);
        std::cout << "[bench] channel open after " << took.elapsed() << " ms\n";
    }

    LoopbackNamespace network_;
    casoru::testing::NoCameraProvider cameras_;
    std::unique_ptr<peer::TgowtPeerFactory> peers_;
    std::unique_ptr<AiHostPeerProcess> host_;
    std::unique_ptr<AiHostWebRtcClient> client_;
};

TEST_F(AiHostPeerChannel, ConnectsAndGetsTheHostsAnswersAndRefusals)
{
    startHost();
    connectToHost();
    // The host's own account of the channel comes through its output, which
    // may trail the channel's opening on this side.
    EXPECT_TRUE(waitUntil([&] { return host_->log().contains(QStringLiteral("data channel received: ai")); }, 5000));

    const auto answer = runSync(client_->chat(QStringLiteral("ollama"), userSays("hi")), 10000);
    EXPECT_EQ(assistantText(answer), QStringLiteral("Hello from the demo computer."));

    // Refused by the host: none as soon as the reply is in, long before the
    // request's own limit (which the virtual clock never reaches here).
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(runSync(client_->chat(QStringLiteral("vllm"), userSays("hi")), 10000), std::nullopt);
    EXPECT_LT(took.elapsed(), 5000);
}

TEST_F(AiHostPeerChannel, TwoChatsInFlightEachGetTheirOwnReply)
{
    startHost();
    connectToHost();
    auto slow = started(client_->chat(QStringLiteral("ollama"), userSays("wait 700")));
    auto fast = started(client_->chat(QStringLiteral("ollama"), userSays("echo quick")));
    ASSERT_TRUE(waitUntil([&] { return fast->done || slow->done; }, 15000));
    EXPECT_TRUE(fast->done);
    EXPECT_FALSE(slow->done) << "the host answers the quick turn first";
    ASSERT_TRUE(waitUntil([&] { return fast->done && slow->done; }, 15000));
    EXPECT_EQ(assistantText(*fast->out), QStringLiteral("quick"));
    EXPECT_EQ(assistantText(*slow->out), QStringLiteral("waited 700"));
}

TEST_F(AiHostPeerChannel, ARequestLargerThanTheHostTakesIsRefusedAndTheChannelStays)
{
    startHost();  // advertises its stack's own 64 KiB
    connectToHost();
    EXPECT_EQ(runSync(client_->chat(QStringLiteral("ollama"), userSays("echo " + std::string(70 * 1024, 'x'))), 5000),
              std::nullopt);
    EXPECT_EQ(assistantText(runSync(client_->chat(QStringLiteral("ollama"), userSays("echo still here")), 10000)),
              QStringLiteral("still here"));
}

TEST_F(AiHostPeerChannel, AHundredKilobyteRequestAndReplyGoThroughWhole)
{
    startHost(256 * 1024);
    connectToHost();
    std::string text;
    for (int i = 0; text.size() < 100 * 1000; ++i)
        text += "word" + std::to_string(i) + " \xc3\xa9 ";
    QElapsedTimer took;
    took.start();
    const auto answer = runSync(client_->chat(QStringLiteral("ollama"), userSays("echo " + text)), 20000);
    const qint64 ms = took.elapsed();
    EXPECT_EQ(assistantText(answer), QString::fromStdString(text));
    std::cout << "[bench] 100 KB request and reply over the channel: " << ms << " ms\n";
}

// The local backend's demo computer "Desk", whose signalling it relays to
// its own WebRTC host: what ./scripts/run shows when a direct path to Desk
// is tested.
class AiHostPeerChannelDevServer : public testing::ApiFixture {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a network namespace needs root";
        ASSERT_TRUE(network_.join()) << network_.problem().toStdString();
        ApiFixture::SetUp();
        server_ = std::make_unique<devserver::DevServer>();
        server_->log = [this](const QString& line) { log_ << line; };
        const devserver::DemoAccount demo = server_->createDemoAccount();
        useApiBase(server_->baseUrl());
        const devserver::IssuedTokens tokens = server_->store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, tokens.token, tokens.refreshToken);
        peer::TgowtPeerFactory::Options options;
        options.networks = peer::TgowtPeerFactory::Networks::loopbackOnly;
        peers_ = std::make_unique<peer::TgowtPeerFactory>(cameras_, options);
    }
    void TearDown() override
    {
        if (!peers_)
            return;
        server_.reset();
        waitUntil([] { return false; }, 50);
        peers_.reset();
        ApiFixture::TearDown();
    }

    LoopbackNamespace network_;
    casoru::testing::NoCameraProvider cameras_;
    std::unique_ptr<peer::TgowtPeerFactory> peers_;
    std::unique_ptr<devserver::DevServer> server_;
    QStringList log_;
};

TEST_F(AiHostPeerChannelDevServer, TheDemoComputerDeskAnswersADirectChat)
{
    AiHostWebRtcClient client(QStringLiteral("demo-host-desk"), *peers_);
    // Desk's host starts on the first offer, within the channel's limit.
    ASSERT_TRUE(runSync(client.connect(), 15000)) << log_.join('\n').toStdString();
    EXPECT_EQ(assistantText(runSync(client.chat(QStringLiteral("ollama"), userSays("hi")), 10000)),
              QStringLiteral("Hello from the demo computer."));
    runSync(client.dispose());

    // A host that is not connected refuses the offer at once.
    AiHostWebRtcClient unknown(QStringLiteral("no-such-host"), *peers_);
    EXPECT_FALSE(runSync(unknown.connect(), 15000));
    runSync(unknown.dispose());
}

}  // namespace ai_host_peer_channel_test
}  // namespace casoru
