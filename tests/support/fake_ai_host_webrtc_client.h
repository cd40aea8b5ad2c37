#pragma once
// A scripted direct path to an AI host, for the screens that test one: the
// connect result and the replies come from a script the test keeps, which
// also records every chat and dispose of every client made from it.
//
//   auto script = FakeAiHostWebRtcClient::install();   // the registry's maker makes these now
//   script->connects = true;
//   script->replies["ollama"] = "{\"choices\":[...]}"; // none for a backend: chat answers none
//   ... the screen connects, chats and disposes ...
//   script->chats.size(); script->chats[0].hostId; script->disposes;

#include <QString>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/features/ai_host/data/ai_host_webrtc_client.h"

namespace casoru::testing {

class FakeAiHostWebRtcClient final : public AiHostDirectChannel {
public:
    struct Chat {
        QString hostId;
        QString backend;
        Json request;
    };
    struct Script {
        bool connects = false;
        // A backend's reply text; a backend not listed answers none.
        std::map<QString, QString> replies;
        std::vector<QString> connectsTo;  // the host of every connect, in order
        std::vector<Chat> chats;          // every chat sent (only after a connect said yes)
        int disposes = 0;
        int made = 0;
    };

    FakeAiHostWebRtcClient(QString hostId, std::shared_ptr<Script> script)
        : hostId_(std::move(hostId)), script_(std::move(script))
    {}

    // Makes the current root's maker hand out clients of one script.
    static std::shared_ptr<Script> install();

    QString hostId() const override { return hostId_; }
    QCoro::Task<bool> connect() override;
    QCoro::Task<std::optional<QString>> chat(QString backend, Json request) override;
    QCoro::Task<> dispose() override;

private:
    QString hostId_;
    std::shared_ptr<Script> script_;
    bool open_ = false;
    bool disposed_ = false;
};

}  // namespace casoru::testing
