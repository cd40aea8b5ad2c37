#pragma once
// What the messages screen does with each event of the direct-message hub:
// messages, voice notes and attachments from peers (their conversation row,
// the open thread or the unread count, the cache, "MarkRead" while their
// chat is open, "AcknowledgeReceived" always), the hub's confirmations of
// the user's own sends (paired with the bubble that stood for them),
// delivery and read receipts, edits, deletions, reactions, pins, typing,
// presence and errors.
//
//   DmEventRouter router(session, list, thread, removal, haptics);
//   co_await hub.connect(router.handlers());   // the sixteen handlers, bound to the router
//   router.isPeerTyping(peer);                 // true for 5 s after a typing signal
//
// The handlers live as long as the router (the hub drops a handler with its
// object), so a screen that is gone hears nothing. Every change of the open
// thread is one row: a burst of events never replaces the whole list. Cache
// writes and receipts run in the background; their failures are logged.
//
// A confirmation is paired with its bubble by recipient whether or not its
// chat is open: in the thread when it is, else in the cache, so no
// placeholder row outlives its message.

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/features/messages/data/dm_presence.h"
#include "app/shared/services/dms_signalr_service.h"

namespace casoru {
class ClockTimer;
class Haptics;
}  // namespace casoru

namespace casoru::messages {

struct MessagesSession;
class ChatThreadController;
class ConversationListModel;
class MessageRemoval;

class DmEventRouter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the messages screen owns it")
    Q_PROPERTY(bool voiceNoticeVisible READ voiceNoticeVisible NOTIFY voiceNoticeChanged)
    Q_PROPERTY(QString voiceNoticeName READ voiceNoticeName NOTIFY voiceNoticeChanged)
    Q_PROPERTY(QString voiceNoticeLine READ voiceNoticeLine NOTIFY voiceNoticeChanged)
public:
    using Json = nlohmann::ordered_json;

    static constexpr qint64 kTypingMarkMs = 5000;
    static constexpr qint64 kTypingSweepMs = 1000;
    static constexpr const char* kVoiceNoticeLine = "🎤 Voice message";
    static constexpr const char* kVoiceNoticeAction = "View";
    static constexpr const char* kUnknownSender = "Someone";

    enum class Sent { text, voice, attachment };

    DmEventRouter(MessagesSession& session, ConversationListModel& list, ChatThreadController& thread,
                  MessageRemoval& removal, Haptics& haptics, QObject* parent = nullptr);
    ~DmEventRouter() override;

    // Every hub event's handler, bound to this router.
    DMSSignalRService::Handlers handlers();
    // From hold() to release() the handlers keep the events in their order
    // (at most kMaxHeldEvents) instead of handling them: the screen takes
    // the hub's events from the moment it exists, while what they update
    // (the signed-in user, the cached lists) is still loading.
    void hold() { holding_ = true; }
    void release();
    std::size_t heldEvents() const { return held_.size(); }
    static constexpr std::size_t kMaxHeldEvents = 500;
    // Opens a chat for the voice notice's "View" (the screen's openChat).
    void setChatOpener(std::function<void(Json conversation)> opener) { openChat_ = std::move(opener); }

    void handleIncomingMessage(const Json& event);
    void handleIncomingVoice(const Json& event);
    void handleMessageSent(const Json& event);
    void handleVoiceSent(const Json& event);
    void handleAttachmentSent(const Json& event);
    void handleMessageDelivered(const Json& event);
    void handleMessageRead(const Json& event);
    void handleMessageEdited(const Json& event);
    void handleMessageDeleted(const Json& event);
    void handleConversationDeleted(const Json& event);
    void handleReactionChanged(const Json& event);
    void handleMessagePinned(const Json& event);
    void handleDirectTyping(const Json& event);
    void handlePresenceChanged(const Json& event);
    void handleDirectError(const Json& event);

    // A bubble just added for a hub send takes a confirmation that came
    // before it.
    void adoptEarlyConfirmations();

    // Caches a record of the signed-in user's (a placeholder row under its
    // local id goes first once it has a server id).
    void persistMessageLocally(const Json& message);

    bool isPeerTyping(const QString& userId) const;
    std::optional<DmPresence> presenceOf(const QString& userId) const;
    void recordPresence(const DmPresence& presence);
    int peerActivityTick() const { return peerActivityTick_; }

    // The first unconfirmed bubble of this send in `thread` (newest first):
    // its row, or -1.
    static int findUnconfirmed(const std::vector<Json>& thread, Sent kind, const QString& me, const QString& recipient,
                               const QString& body);

    bool voiceNoticeVisible() const { return voiceNoticeVisible_; }
    QString voiceNoticeName() const { return voiceNoticeName_; }
    QString voiceNoticeLine() const { return voiceNoticeVisible_ ? QString::fromUtf8(kVoiceNoticeLine) : QString(); }
    // "View": the sender's chat, from its row or a minimal one.
    Q_INVOKABLE void openVoiceNotice();
    Q_INVOKABLE void dismissVoiceNotice();

signals:
    // A typing mark or a presence changed (the header and rows follow it).
    void peerActivity();
    void voiceNoticeChanged();

private:
    struct Echo {
        Sent kind;
        QString recipient;
        QString body;
        QString serverId;
        Json event;
        Json confirmed;
    };
    static constexpr std::size_t kMaxUnpairedEchoes = 20;
    bool applyEcho(const Echo& echo);
    void handleSent(const Json& event, Sent kind);
    static QCoro::Task<> pairInCache(QPointer<DmEventRouter> self, Sent kind, QString recipient, QString body,
                                     Json confirmed);
    void acknowledge(const QString& id, bool voice);
    void markRead(const QString& peer);
    void scheduleTypingExpiry();
    void sweepTyping();
    void notifyPeerActivity();
    QString otherParty(const Json& event) const;
    void showVoiceNotice(const QString& sender, const QString& name);
    using EventMethod = void (DmEventRouter::*)(const Json&);
    void take(EventMethod method, const Json& event);
    // A peer's message into the chat that is open on it: kept in view when the
    // reader is at the bottom, counted on the button otherwise, and read.
    void showInOpenThread(const Json& record, const QString& sender, const QString& id);

    MessagesSession& session_;
    ConversationListModel& list_;
    ChatThreadController& thread_;
    MessageRemoval& removal_;
    Haptics& haptics_;
    std::function<void(Json)> openChat_;

    std::vector<Echo> unpairedEchoes_;
    QHash<QString, QDateTime> typingUntil_;
    QHash<QString, DmPresence> presence_;
    ClockTimer* typingTimer_;
    int peerActivityTick_ = 0;

    bool holding_ = false;
    std::vector<std::pair<EventMethod, Json>> held_;

    bool voiceNoticeVisible_ = false;
    QString voiceNoticeName_;
    QString voiceNoticePeer_;
};

}  // namespace casoru::messages
