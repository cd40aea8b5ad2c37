#pragma once
// The composer of the open chat: its text, the reply and edit under way,
// and what a send does. A text goes over the direct-message hub (its bubble
// added once the hub took it), into the outbox when the hub is down or
// refuses it (a "queued" bubble that turns "sent" or "failed"), or over the
// LAN while the call layer holds a LAN channel. Edits go over the hub only.
// While the user types the peer hears "Typing": yes at most every 2 s, no
// when the text empties, 5 s after the last keystroke, when the composer
// loses the focus and when the chat changes.
//
//   ComposerController composer(session, list, thread, router, lan, ensureConnected);
//   composer.setText("  hello  ");
//   co_await composer.sendTextMessage();   // "SendMessage"(peer, "hello", "")
//
// A text that cannot go anywhere (the LAN send or the outbox failed) is put
// back into the composer with its reply, so nothing typed is lost. Every
// step that resumes after a wait checks that the composer still exists and
// adds its bubble only while the same chat is open. All timing is on the
// app clock.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "app/features/messages/data/typing_throttle.h"

namespace casoru {
class ClockTimer;
class LanMessaging;
struct ChatOutboxEvent;
struct LanChatMessage;
}  // namespace casoru

namespace casoru::messages {

struct MessagesSession;
class ChatThreadController;
class ConversationListModel;
class DmEventRouter;

class ComposerController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the messages screen owns it")
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool hasText READ hasText NOTIFY hasTextChanged)
    Q_PROPERTY(bool editing READ isEditing NOTIFY editChanged)
    Q_PROPERTY(QString editingMessageId READ editingMessageId NOTIFY editChanged)
    Q_PROPERTY(QString editingMessageText READ editingMessageText NOTIFY editChanged)
    Q_PROPERTY(bool replying READ isReplying NOTIFY replyChanged)
    Q_PROPERTY(QVariantMap replyReference READ replyReferenceMap NOTIFY replyChanged)
public:
    using Json = nlohmann::ordered_json;
    using EnsureConnected = std::function<QCoro::Task<bool>()>;

    static constexpr const char* kQueuedNotice = "No connection — message queued, will send automatically";
    static constexpr const char* kEditFailed = "Failed to edit message: ";
    static constexpr const char* kLanFailed = "Failed to send on local network: ";

    ComposerController(MessagesSession& session, ConversationListModel& list, ChatThreadController& thread,
                       DmEventRouter& router, LanMessaging& lan, EnsureConnected ensureConnected,
                       QObject* parent = nullptr);
    ~ComposerController() override;

    QString text() const { return text_; }
    // The composer's text changed (typed, cleared or filled).
    void setText(const QString& text);
    bool hasText() const { return hasText_; }
    bool isEditing() const { return editing_; }
    QString editingMessageId() const { return editingMessageId_; }
    QString editingMessageText() const { return editingMessageText_; }
    bool isReplying() const { return replyTo_.has_value(); }

    // The send button and Enter.
    QCoro::Task<> sendTextMessage();
    Q_INVOKABLE void send();
    QCoro::Task<> enqueueOfflineText(QString peerId, QString text, Json reply);

    // Edit mode with the message's wording in the composer.
    void startEditMessage(const QString& messageId, const QString& text);
    Q_INVOKABLE void cancelEditMessage();
    void setReplyTo(const Json& message);
    Q_INVOKABLE void cancelReply();
    // {id, from, body, type} of the message replied to; null without one.
    Json buildReplyReference() const;
    QVariantMap replyReferenceMap() const;

    // A queued text that failed goes back to the outbox.
    Q_INVOKABLE void retryOutboxMessage(const QString& localId);
    void handleOutboxEvent(const casoru::ChatOutboxEvent& event);
    void handleLanInbound(const casoru::LanChatMessage& message);

    // The composer gained or lost the keyboard focus.
    Q_INVOKABLE void setFocused(bool focused);
    // "Typing" no to the given peer (else the open chat's) and no idle timer.
    void stopTypingSignal(const QString& toUserId = {});
    bool inLanMode() const;

signals:
    void textChanged();
    void hasTextChanged();
    void editChanged();
    void replyChanged();

private:
    static QCoro::Task<> doSend(QPointer<ComposerController> self);
    static QCoro::Task<> doEnqueue(QPointer<ComposerController> self, QString peer, QString text, Json reply,
                                   quint64 epoch);
    void handleTextChange();
    void armTypingIdleTimer();
    void emitTypingSignal(TypingSignal signal, const QString& toUserId = {});
    QString lanPeerName(const QString& userId) const;
    // The new record in the thread (when `epoch`'s chat is still open), the
    // cache and the peer's row.
    void showSent(Json record, const QString& peer, const QString& text, quint64 epoch, bool outgoing = true);
    void restore(const QString& text, const std::optional<Json>& reply);
    void onThreadChanged();

    MessagesSession& session_;
    ConversationListModel& list_;
    ChatThreadController& thread_;
    DmEventRouter& router_;
    LanMessaging& lan_;
    EnsureConnected ensureConnected_;

    QString text_;
    bool hasText_ = false;
    bool editing_ = false;
    QString editingMessageId_;
    QString editingMessageText_;
    std::optional<Json> replyTo_;
    TypingThrottle throttle_;
    ClockTimer* typingIdleTimer_;
    QString lastPeer_;
};

}  // namespace casoru::messages
