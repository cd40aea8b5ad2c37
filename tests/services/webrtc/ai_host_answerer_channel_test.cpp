// This computer as the AI host of a direct path, end to end in one process
// on our WebRTC stack at both ends (loopback only): hosting started for real
// on the fake AI host hub, which relays the signalling between the host and
// a device's client as the backend does, the loopback engines answering the
// turns and the virtual clock.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/core/debug_print.h"
#include "app/features/ai_host/data/ai_host_webrtc_client.h"
#include "app/features/ai_host/data/host_rtc_answerer.h"
#include "app/platform/local_engine_bases.h"
#include "app/services/webrtc/camera_feed.h"
#include "app/services/webrtc/tgowt_peer_factory.h"
#include "tests/features/ai_host/host_jobs_fixture.h"
#include "tests/support/no_camera_provider.h"
#include "tools/devserver/dev_server.h"

namespace casoru {
namespace ai_host_answerer_channel_test {

using testing::FakeEngineReply;
using testing::FakeResponse;
using testing::FakeSignalRHub;
using testing::runSync;
using testing::waitUntil;
using Json = AiHostWebRtcClient::Json;

template <typename T>
std::shared_ptr<testing::detail::RunState<T>> startedNow(QCoro::Task<T> task)
{
    auto state = std::make_shared<testing::detail::RunState<T>>();
    testing::detail::driveShared(std::move(task), state);
    return state;
}

class AiHostAnswererChannel : public testing::HostJobsFixture {
protected:
    void SetUp() override
    {
        peer::TgowtPeerFactory::Options options;
        options.networks = peer::TgowtPeerFactory::Networks::loopbackOnly;
        peers_ = std::make_unique<peer::TgowtPeerFactory>(cameras_, options);
        HostJobsFixture::SetUp();
        ServiceRegistry::current().borrow<peer::PeerFactory>(peers_.get());
        // No servers from the backend and no STUN setting: host candidates.
        backend->route("GET", "/Call/ice-config", FakeResponse::json(200, Json{{"iceServers", Json::array()}}));
        ASSERT_EQ(hostHub().clients().size(), 1);
        hostLink_ = hostHub().clients()[0].connectionId;
        // The backend's relay between a device and the host it names.
        hostHub().onInvoke(QStringLiteral("WebRtcToHost"), [this](const FakeSignalRHub::Invocation& inv) {
            ++relayed_[inv.arguments[1].get<std::string>() + " to host"];
            hostHub().invokeClient(QStringLiteral("WebRtcFromClient"),
                                   Json::array({inv.connectionId.toStdString(), inv.arguments[1], inv.arguments[2]}),
                                   hostLink_);
            return FakeSignalRHub::Reply::none();
        });
        hostHub().onInvoke(QStringLiteral("WebRtcToClient"), [this](const FakeSignalRHub::Invocation& inv) {
            ++relayed_[inv.arguments[1].get<std::string>() + " to device"];
            hostHub().invokeClient(QStringLiteral("WebRtcFromHost"), Json::array({inv.arguments[1], inv.arguments[2]}),
                                   QString::fromStdString(inv.arguments[0].get<std::string>()));
            return FakeSignalRHub::Reply::none();
        });
    }
    void TearDown() override
    {
        if (client_)
            runSync(client_->dispose());
        client_.reset();
        HostJobsFixture::TearDown();
        settle();
        ServiceRegistry::current().borrow<peer::PeerFactory>(nullptr);
        peers_.reset();
    }

    void connectToHost()
    {
        client_ = std::make_unique<AiHostWebRtcClient>(host().session().deviceId(), *peers_);
        ASSERT_TRUE(runSync(client_->connect(), 15000)) << debug_.lines().join('\n').toStdString();
    }
    std::optional<QString> chat(const char* backend, const Json& request)
    {
        return runSync(client_->chat(QString::fromLatin1(backend), request), 15000);
    }

    casoru::testing::NoCameraProvider cameras_;
    std::unique_ptr<peer::TgowtPeerFactory> peers_;
    std::unique_ptr<AiHostWebRtcClient> client_;
    QString hostLink_;
    std::map<std::string, int> relayed_;
    ScopedDebugCapture debug_;
    const Json hi = Json{{"messages", Json::array({Json{{"role", "user"}, {"content", "hi"}}})}};
};

TEST_F(AiHostAnswererChannel, TheHostAnswersTheOfferAndEachTurnOnTheChannel)
{
    const Json body = Json{{"id", "chat-1"}, {"choices", Json::array({Json{{"message", {{"content", "Hello"}}}}})}};
    ollama.script("POST", "/v1/chat/completions", FakeEngineReply::json(200, body));
    ASSERT_TRUE(QDir().mkpath(home_.filePath(QStringLiteral("bin"))));
    {
        QFile codex(home_.filePath(QStringLiteral("bin/codex")));
        ASSERT_TRUE(codex.open(QIODevice::WriteOnly));
        codex.write("#!/bin/sh\nexit 1\n");
        codex.close();
        codex.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ServiceRegistry::current().reset<ExecutableFinder>();
    }

    connectToHost();
    EXPECT_EQ(relayed_["offer to host"], 1);
    EXPECT_EQ(relayed_["answer to device"], 1);
    EXPECT_GE(relayed_["ice to host"], 1);
    EXPECT_GE(relayed_["ice to device"], 1);
    EXPECT_TRUE(waitUntil([&] { return debug_.contains(QStringLiteral("[AiHostRTC] data channel received: ai")); }));
    EXPECT_EQ(host().session().peerCount(), 1);

    EXPECT_EQ(chat("ollama", hi), QString::fromStdString(body.dump()));
    // Refusals come back at once as a reply that is not ok, which the client
    // answers with none.
    EXPECT_EQ(chat("vllm", hi), std::nullopt);
    EXPECT_TRUE(debug_.contains(QStringLiteral("ok=false err=backend_unavailable:vllm")));
    EXPECT_EQ(chat("codex-cli", hi), std::nullopt);
    EXPECT_TRUE(debug_.contains(QStringLiteral("ok=false err=login_required")));
}

TEST_F(AiHostAnswererChannel, AFastTurnIsAnsweredBeforeASlowOneSentFirst)
{
    ollama.scriptNext("POST", "/v1/chat/completions",
                      FakeEngineReply::json(200, Json{{"answer", "slow"}}).delayedBy(3000));
    ollama.scriptNext("POST", "/v1/chat/completions", FakeEngineReply::json(200, Json{{"answer", "fast"}}));
    connectToHost();
    auto slow = startedNow(client_->chat(QStringLiteral("ollama"), hi));
    ASSERT_TRUE(waitUntil([&] { return chats(ollama).size() == 1; }, 10000));
    auto fast = startedNow(client_->chat(QStringLiteral("ollama"), hi));
    ASSERT_TRUE(waitUntil([&] { return fast->done; }, 10000));
    EXPECT_FALSE(slow->done);
    EXPECT_EQ(Json::parse((*fast->out)->toStdString()), (Json{{"answer", "fast"}}));
    advance(3000, 1000);
    ASSERT_TRUE(waitUntil([&] { return slow->done; }, 10000));
    EXPECT_EQ(Json::parse((*slow->out)->toStdString()), (Json{{"answer", "slow"}}));
}

TEST_F(AiHostAnswererChannel, StoppingTheHostEndsThePathAndAFreshOfferIsAnsweredAfterARestart)
{
    connectToHost();
    runSync(host().stop());
    EXPECT_EQ(host().session().peerCount(), 0);
    EXPECT_EQ(host().rtcAnswerer().clientCount(), 0);
    runSync(client_->dispose());

    runSync(host().start());
    ASSERT_TRUE(host().session().hasConnection());
    hostLink_ = hostHub().clients().last().connectionId;
    connectToHost();
    EXPECT_EQ(host().session().peerCount(), 1);
}

// What ./scripts/run shows once this computer hosts: the local backend
// relays a device's direct path to it (printing offer, answer and
// candidates), and the demo engine answers the turn.
class AiHostAnswererDevServer : public testing::ApiFixture {
protected:
    void SetUp() override
    {
        peer::TgowtPeerFactory::Options options;
        options.networks = peer::TgowtPeerFactory::Networks::loopbackOnly;
        peers_ = std::make_unique<peer::TgowtPeerFactory>(cameras_, options);
        ApiFixture::SetUp();
        ServiceRegistry::current().borrow<peer::PeerFactory>(peers_.get());
        server_ = std::make_unique<devserver::DevServer>();
        server_->log = [this](const QString& line) { log_ << line; };
        const devserver::DemoAccount demo = server_->createDemoAccount();
        useApiBase(server_->baseUrl());
        const devserver::IssuedTokens tokens = server_->store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, tokens.token, tokens.refreshToken);
        ServiceRegistry::current().reset<ExecutableFinder>();
        ASSERT_TRUE(home_.isValid());
        savedHome_ = qgetenv("HOME");
        savedPath_ = qgetenv("PATH");
        qputenv("HOME", home_.path().toUtf8());
        qputenv("PATH", home_.filePath(QStringLiteral("bin")).toUtf8());
        setLocalEngineBases({server_->engine().baseUrl(), QStringLiteral("http://127.0.0.1:9")});
        AiHostService::instance().discovery().setPocketsphinxModelDir(home_.filePath(QStringLiteral("none")));
        AiHostService::instance().discovery().setCatalogLoader(
            []() -> QCoro::Task<QList<ModelEntry>> { co_return QList<ModelEntry>(); });
    }
    void TearDown() override
    {
        runSync(AiHostService::instance().stop());
        waitUntil([] { return false; }, 50);
        qputenv("HOME", savedHome_);
        qputenv("PATH", savedPath_);
        setLocalEngineBases({});
        ServiceRegistry::current().reset<ExecutableFinder>();
        server_.reset();
        ApiFixture::TearDown();
        ServiceRegistry::current().borrow<peer::PeerFactory>(nullptr);
        peers_.reset();
    }
    QStringList lines(const QString& part) const { return log_.filter(part); }

    casoru::testing::NoCameraProvider cameras_;
    std::unique_ptr<peer::TgowtPeerFactory> peers_;
    std::unique_ptr<devserver::DevServer> server_;
    QTemporaryDir home_;
    QByteArray savedHome_, savedPath_;
    QStringList log_;
};

TEST_F(AiHostAnswererDevServer, ADeviceOfTheAccountGetsTheDemoEnginesAnswerFromThisComputer)
{
    AiHostService& host = AiHostService::instance();
    runSync(host.start());
    ASSERT_TRUE(host.status().connected) << log_.join('\n').toStdString();
    AiHostWebRtcClient client(host.currentDeviceId(), *peers_);
    ASSERT_TRUE(runSync(client.connect(), 15000)) << log_.join('\n').toStdString();
    const std::optional<QString> answer =
        runSync(client.chat(QStringLiteral("ollama"),
                            Json{{"messages", Json::array({Json{{"role", "user"}, {"content", "hello there"}}})}}),
                15000);
    ASSERT_TRUE(answer);
    const Json completion = Json::parse(answer->toStdString(), nullptr, false);
    ASSERT_TRUE(completion.is_object()) << answer->toStdString();
    EXPECT_EQ(completion["choices"][0]["message"].value("content", ""), "Demo engine: hello there");
    runSync(client.dispose());

    EXPECT_EQ(lines(QStringLiteral("offer from ")).size(), 1) << log_.join('\n').toStdString();
    EXPECT_EQ(lines(QStringLiteral("answer from host ")).size(), 1);
    EXPECT_FALSE(lines(QStringLiteral("ICE candidate from host ")).isEmpty());
    EXPECT_FALSE(lines(QStringLiteral("ICE candidate from ")).filter(QStringLiteral("relayed to host")).isEmpty());
}

}  // namespace ai_host_answerer_channel_test
}  // namespace casoru
