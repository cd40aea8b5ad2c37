#pragma once
// The direct-message hub ("/ConnectionsChatHub") of the signed-in user: one
// connection for the whole application, shared by the start-up warm-up, the
// messages screen, the call overlay, the push acknowledgement and the
// outbox. It keeps no messages: each hub event becomes a JSON object (the
// message maps of the chat code) handed to the handlers registered for it,
// and each hub method is an awaitable call.
//
//   DMSSignalRService::Handlers h;
//   h.onDirectMessage = {this, &MessagesScreenState::onDirectMessage};
//   h.onConnectionState = {this, &MessagesScreenState::onHubState};
//   co_await dms.connect(h);                      // InsecureHubUrlError for a non-HTTPS base
//   co_await dms.sendText(peerId, "hello");       // HubNotConnectedError without a connection
//   std::vector<Json> page = co_await dms.getMessages(peerId);
//
// Handlers stay registered (nothing removes them) but live only as long as
// their context object; the same handler given to several connects is kept
// once. connect while connected tells every state handler yes; overlapping
// connects share one attempt; a start that fails is retried once after a
// quiet token refresh, then the state handlers hear no and connect completes.
//
// Without a connection, sending, editing, deleting, reacting and pinning fail
// with HubNotConnectedError (the outbox must not count a lost message as
// sent); acknowledging, marking read and typing do nothing; the queries
// answer empty lists. On a connection that is not up, or when the hub
// answers with an error, every call fails with SignalRError/SignalRHubError.

#include <QObject>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <array>
#include <memory>
#include <vector>

#include "app/shared/services/hub_handler.h"
#include "app/shared/services/hub_rules.h"
#include "app/shared/services/signalr_hub_client.h"

namespace casoru {

// A send or change while no hub connection is held; what() is "not connected".
class HubNotConnectedError : public SignalRError {
public:
    HubNotConnectedError() : SignalRError("not connected") {}
};

class DMSSignalRService : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    using MessageHandler = HubHandler<const Json&>;
    using StateHandler = HubHandler<bool>;
    static constexpr const char* kPath = "/ConnectionsChatHub";

    // The hub events, in the order of Handlers.
    enum class Event {
        DirectMessageReceived,
        DirectVoiceReceived,
        DirectAttachmentReceived,
        DirectAttachmentSent,
        DirectMessageSent,
        DirectVoiceSent,
        DirectDelivered,
        DirectRead,
        DirectMessageEdited,
        DirectMessageDeleted,
        DirectConversationDeleted,
        DirectReactionChanged,
        DirectMessagePinned,
        DirectTyping,
        PresenceChanged,
        DirectError,
    };
    static constexpr int kEventCount = 16;
    static QString eventName(Event event);

    struct Handlers {
        MessageHandler onDirectMessage;
        MessageHandler onDirectVoice;
        MessageHandler onDirectAttachment;
        MessageHandler onDirectAttachmentSent;
        MessageHandler onDirectMessageSent;
        MessageHandler onDirectVoiceSent;
        MessageHandler onDirectDelivered;
        MessageHandler onDirectRead;
        MessageHandler onDirectMessageEdited;
        MessageHandler onDirectMessageDeleted;
        MessageHandler onDirectConversationDeleted;
        MessageHandler onDirectReactionChanged;
        MessageHandler onDirectMessagePinned;
        MessageHandler onDirectTyping;
        MessageHandler onPresenceChanged;
        MessageHandler onDirectError;
        StateHandler onConnectionState;
    };

    explicit DMSSignalRService(QObject* parent = nullptr);
    ~DMSSignalRService() override;
    // The application's one instance.
    static DMSSignalRService& instance();

    // Registers the given handlers, then makes sure the hub is connected.
    QCoro::Task<> connect(Handlers handlers = {});
    // Registers the given handlers only.
    void addHandlers(Handlers handlers);
    void addDirectMessageHandler(MessageHandler handler);
    void addConnectionStateHandler(StateHandler handler);
    void addHandler(Event event, MessageHandler handler);

    bool isConnected() const { return connection_ && connection_->isConnected(); }
    // How many times connect was called (the warm-up counts too).
    int connectAttempts() const { return attempts_; }

    // Cancels a running connect, stops the connection and forgets it; the
    // state handlers hear no once it closes.
    QCoro::Task<> disconnect();
    QCoro::Task<> dispose() { return disconnect(); }

    QCoro::Task<> sendText(QString recipientId, QString text, QString replyToMessageId = {});
    QCoro::Task<> sendVoice(QString recipientId, QString audioBase64, QString replyToMessageId = {});
    // attachment: the uploaded attachment's record, sent as JSON text.
    QCoro::Task<> sendAttachment(QString recipientId, Json attachment, QString caption = {});
    QCoro::Task<> ackReceived(QString messageId);
    QCoro::Task<> markRead(QString otherUserId);
    QCoro::Task<> editMessage(QString messageId, QString text);
    QCoro::Task<> deleteMessage(QString messageId, bool forEveryone);
    QCoro::Task<> addReaction(QString messageId, QString emoji);
    QCoro::Task<> removeReaction(QString messageId, QString emoji);
    QCoro::Task<> pinMessage(QString messageId, bool pinned);
    QCoro::Task<> sendTyping(QString otherUserId, bool typing);

    static constexpr int kPageSize = 200;
    static constexpr int kOlderPageSize = 100;
    // The newest 200 messages of the conversation with otherUserId.
    QCoro::Task<std::vector<Json>> getMessages(QString otherUserId);
    QCoro::Task<std::vector<Json>> getMessagesSince(QString otherUserId, QString isoTime);
    // 100 messages older than isoTime.
    QCoro::Task<std::vector<Json>> getMessagesBefore(QString otherUserId, QString isoTime);
    QCoro::Task<std::vector<Json>> getPresence(QStringList userIds);

private:
    // The hub-event fuzz target hands payloads to the event readers.
    friend struct HubEventProbe;
    enum class WithoutConnection { Fail, Silent };

    QCoro::Task<> run(quint64 generation);
    void deliver(int event, const Json& arguments);
    void reportState(bool connected);
    void addTo(std::vector<MessageHandler>& list, MessageHandler handler);
    QCoro::Task<Json> call(QString method, Json arguments, WithoutConnection without);
    QCoro::Task<std::vector<Json>> messageQuery(QString method, Json arguments);
    void drop(std::unique_ptr<SignalRHubClient>& connection);

    std::array<std::vector<MessageHandler>, kEventCount> handlers_;
    std::vector<StateHandler> stateHandlers_;
    std::unique_ptr<SignalRHubClient> connection_;
    std::unique_ptr<SignalRHubClient> starting_;
    std::shared_ptr<hubs::SharedAttempt> attempt_;
    quint64 generation_ = 0;
    int attempts_ = 0;
};

// Connects the direct-message hub in the background; returns at once and
// swallows every failure.
class RealtimeWarmup {
public:
    static void warm();
};

}  // namespace casoru
