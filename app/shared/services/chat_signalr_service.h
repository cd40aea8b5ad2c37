#pragma once
// A client of the AI chat-room hub ("/ChatHub"). Each screen that shows an AI
// room makes its own client: the hub pushes the assistant's answers as text
// or speech and carries the user's turns.
//
//   auto* hub = new ChatSignalRService(this);
//   co_await hub->connect([](bool up) { ... },
//                         [](const QString& roomId, const QString& text, const std::optional<Json>& room) { ... },
//                         [](const QString& roomId, const QString& audioBase64) { ... });
//   co_await hub->setActiveChatRoom(roomId);     // never fails
//   co_await hub->sendMessage(roomId, "Hello");  // SignalRError / SignalRHubError reach the caller
//   co_await hub->disconnect();
//
// connect throws only InsecureHubUrlError (a non-HTTPS API base); a hub that
// cannot be reached is retried once after a quiet token refresh and then
// reported through the state callback. A second connect while the
// connection is up (or reconnecting by itself) keeps it and takes the new
// callbacks. Without a connection every call sends nothing and completes.

#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/shared/services/hub_rules.h"
#include "app/shared/services/signalr_hub_client.h"

namespace casoru {

class ChatSignalRService : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    using StateCallback = std::function<void(bool connected)>;
    using MessageCallback =
        std::function<void(const QString& chatRoomId, const QString& message, const std::optional<Json>& chatRoom)>;
    using VoiceCallback = std::function<void(const QString& chatRoomId, const QString& audioBase64)>;
    static constexpr const char* kPath = "/ChatHub";

    explicit ChatSignalRService(QObject* parent = nullptr);
    ~ChatSignalRService() override;

    QCoro::Task<> connect(StateCallback onConnectionState, MessageCallback onMessage, VoiceCallback onVoice);
    bool isConnected() const { return connection_ && connection_->isConnected(); }

    // "SendMessage" with the object {"message", "chatRoomId"}.
    QCoro::Task<> sendMessage(QString chatRoomId, QString message);
    // "SendVoice" with the audio, the flag and the room id, in that order.
    QCoro::Task<> sendVoice(QString audioBase64, QString chatRoomId, bool flag);
    QCoro::Task<> setActiveChatRoom(QString chatRoomId);
    QCoro::Task<> clearActiveChatRoom(QString chatRoomId);
    // Cancels a running connect, stops the connection and forgets it.
    QCoro::Task<> disconnect();

private:
    // The hub-event fuzz target hands payloads to the event readers.
    friend struct HubEventProbe;
    QCoro::Task<> run(quint64 generation);
    void onReceiveMessage(const Json& arguments);
    void onReceiveVoice(const Json& arguments);
    void reportState(bool connected);
    void drop(std::unique_ptr<SignalRHubClient>& connection);
    QCoro::Task<> quietly(QString method, QString chatRoomId);

    StateCallback onConnectionState_;
    MessageCallback onMessage_;
    VoiceCallback onVoice_;
    std::unique_ptr<SignalRHubClient> connection_;
    std::unique_ptr<SignalRHubClient> starting_;
    std::shared_ptr<hubs::SharedAttempt> attempt_;
    quint64 generation_ = 0;
};

}  // namespace casoru
