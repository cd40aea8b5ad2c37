/*
 * Plays an AI host's direct channel from a script that install() shares among all clients its
 * maker creates, so a test can change replies and read records while they live.
 */
#include "tests/support/fake_ai_host_webrtc_client.h"

#include "app/core/service_registry.h"

namespace casoru::testing {

std::shared_ptr<FakeAiHostWebRtcClient::Script> FakeAiHostWebRtcClient::install()
{
    auto script = std::make_shared<Script>();
    ServiceRegistry::current().provide(
        std::make_unique<AiHostWebRtcClients>([script](const QString& hostId) -> std::unique_ptr<AiHostDirectChannel> {
            ++script->made;
            return std::make_unique<FakeAiHostWebRtcClient>(hostId, script);
        }));
    return script;
}

QCoro::Task<bool> FakeAiHostWebRtcClient::connect()
{
    script_->connectsTo.push_back(hostId_);
    // A disposed client stays closed, whatever the script says; the attempt is recorded either
    // way.
    open_ = script_->connects && !disposed_;
    co_return open_;
}

QCoro::Task<std::optional<QString>> FakeAiHostWebRtcClient::chat(QString backend, Json request)
{
    // As the real client: without an open path nothing is sent.
    if (!open_ || disposed_)
        co_return std::nullopt;
    // Recorded before the reply is looked up, so a chat to a backend without a reply is listed
    // too.
    script_->chats.push_back({hostId_, backend, std::move(request)});
    const auto reply = script_->replies.find(backend);
    if (reply == script_->replies.end())
        co_return std::nullopt;
    std::optional<QString> text = reply->second;
    co_return text;
}

QCoro::Task<> FakeAiHostWebRtcClient::dispose()
{
    disposed_ = true;
    open_ = false;
    ++script_->disposes;
    co_return;
}

}  // namespace casoru::testing
