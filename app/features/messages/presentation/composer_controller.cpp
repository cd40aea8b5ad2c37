/*
 * Holds the message field's text, its quote and its edit state, and turns them into typing
 * signals, edits and sent messages. A send goes to the LAN when a LAN channel exists, otherwise to
 * the hub, and falls back to the outbox when the hub does not take it. All three routes build a
 * record and end in showSent(), which updates the thread, the local store and the conversation
 * list. Outbox events later find such a record by its localId. Sending runs as coroutines that may
 * outlive the composer or the open chat, so they hold a guarded pointer and a snapshot taken
 * before the first wait.
 */
#include "app/features/messages/presentation/composer_controller.h"
#include "app/features/messages/presentation/quiet_work.h"

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/features/messages/data/call_source.h"
#include "app/features/messages/data/chat_outbox.h"
#include "app/features/messages/data/dm_message_merge.h"
#include "app/features/messages/data/lan_messaging.h"
#include "app/features/messages/presentation/chat_thread_controller.h"
#include "app/features/messages/presentation/conversation_list_model.h"
#include "app/features/messages/presentation/dm_event_router.h"
#include "app/features/messages/presentation/messages_session.h"
#include "app/observability/message_service.h"
#include "app/shared/services/dms_signalr_service.h"

namespace casoru::messages {
namespace {

using Json = ComposerController::Json;

// Qt writes a local time without an offset, so the text ends like 14:03:07.250 with no zone mark.
QString localIso(const QDateTime& at)
{
    return at.toLocalTime().toString(Qt::ISODateWithMs);
}

// Rethrowing is the way to reach the text inside an exception_ptr. The pointer must not be null,
// and anything not derived from std::exception goes to describeException().
QString reasonOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return describeException(failure);
    }
}

// A record of a text this user sends: the table's common keys.
Json ownText(const QString& me, const QString& peer, const QString& text, const Json& reply)
{
    Json record = Json::object();
    record["from"] = me.toStdString();
    record["to"] = peer.toStdString();
    record["body"] = text.toStdString();
    record["type"] = "text";
    record["isRead"] = false;
    // A null reply leaves the key out altogether, so its absence means that nothing was quoted.
    if (!reply.is_null())
        record["reply"] = reply;
    return record;
}

}  // namespace

ComposerController::ComposerController(MessagesSession& session, ConversationListModel& list,
                                       ChatThreadController& thread, DmEventRouter& router, LanMessaging& lan,
                                       EnsureConnected ensureConnected, QObject* parent)
    : QObject(parent),
      session_(session),
      list_(list),
      thread_(thread),
      router_(router),
      lan_(lan),
      ensureConnected_(std::move(ensureConnected)),
      typingIdleTimer_(new ClockTimer(this))
{
    typingIdleTimer_->setSingleShot(true);
    // The timer fires once per arming. armTypingIdleTimer() sets it again after each text change
    // from the throttle's current deadline.
    connect(typingIdleTimer_, &ClockTimer::timeout, this,
            [this] { emitTypingSignal(throttle_.onIdleTick(Clock::instance().now())); });
    connect(&session_.outbox, &ChatOutbox::events, this, &ComposerController::handleOutboxEvent);
    connect(&lan_, &LanMessaging::inbound, this, &ComposerController::handleLanInbound);
    connect(&thread_, &ChatThreadController::changed, this, &ComposerController::onThreadChanged);
}

ComposerController::~ComposerController() = default;

bool ComposerController::inLanMode() const
{
    return session_.calls.hasLanChannel();
}

// --- the composer's text -----------------------------------------------------------------

void ComposerController::setText(const QString& text)
{
    // Stopping on equal text keeps a field that writes back what it was given from looping, and
    // spares the peer a typing signal for no change.
    if (text == text_)
        return;
    text_ = text;
    emit textChanged();
    handleTextChange();
}

void ComposerController::handleTextChange()
{
    // Spaces alone count as no text. The signal goes out only when the answer flips: typing "a"
    // and then "ab" emits it once.
    const bool has = !text_.trimmed().isEmpty();
    if (has != hasText_) {
        hasText_ = has;
        emit hasTextChanged();
    }
    // Editing an old message tells the peer nothing.
    if (!thread_.chatOpen() || editing_)
        return;
    // The throttle decides whether this change is worth a signal, and may move its deadline, so
    // the timer is armed after it.
    emitTypingSignal(throttle_.onTextChanged(has, Clock::instance().now()));
    armTypingIdleTimer();
}

void ComposerController::armTypingIdleTimer()
{
    typingIdleTimer_->stop();
    const std::optional<QDateTime> deadline = throttle_.idleDeadline();
    if (!deadline)
        return;
    // A deadline already passed gives a negative wait, for example -300 ms, which is raised to 0
    // so the timer fires at once.
    typingIdleTimer_->start(std::max<qint64>(0, Clock::instance().now().msecsTo(*deadline)));
}

void ComposerController::emitTypingSignal(TypingSignal signal, const QString& toUserId)
{
    if (signal == TypingSignal::None)
        return;
    // The caller names the peer when the active one has already changed. Otherwise the signal goes
    // to whoever is open now.
    const QString target = toUserId.isEmpty() ? thread_.activePeerId() : toUserId;
    DMSSignalRService& hub = session_.hub;
    // No typing signal travels over the LAN.
    if (target.isEmpty() || !hub.isConnected() || inLanMode())
        return;
    const bool typing = signal == TypingSignal::Yes;
    // The lambda takes the hub and copies of the values, not the composer, so it does not depend
    // on the composer still existing. Errors are swallowed because a lost typing signal costs the
    // user nothing.
    spawnGuarded(
        [&hub, target, typing]() -> QCoro::Task<> {
            try {
                co_await hub.sendTyping(target, typing);
            } catch (...) {
            }
        },
        QStringLiteral("messages.typing"));
}

void ComposerController::stopTypingSignal(const QString& toUserId)
{
    // The idle timer is stopped first so it cannot fire later for typing that has already been
    // ended.
    typingIdleTimer_->stop();
    emitTypingSignal(throttle_.stop(), toUserId);
}

void ComposerController::setFocused(bool focused)
{
    if (!focused)
        stopTypingSignal();
}

void ComposerController::onThreadChanged()
{
    // A closed chat counts as an empty peer. The thread's change signal also arrives when the peer
    // stays the same, so the comparison with lastPeer_ filters those out.
    const QString peer = thread_.chatOpen() ? thread_.activePeerId() : QString();
    if (peer == lastPeer_)
        return;
    // The chat switched or closed: the peer it was with stops seeing us type.
    if (!lastPeer_.isEmpty())
        stopTypingSignal(lastPeer_);
    lastPeer_ = peer;
    // A quote or an edit belongs to the chat it was started in.
    cancelReply();
    // Cancelling an edit also empties the field, which is why it runs only during an edit: a plain
    // draft stays in the field when the chat changes.
    if (editing_)
        cancelEditMessage();
}

// --- reply and edit ----------------------------------------------------------------------

void ComposerController::startEditMessage(const QString& messageId, const QString& text)
{
    // Set before setText() so that handleTextChange() sees an edit and sends no typing signal for
    // the loaded text.
    editing_ = true;
    editingMessageId_ = messageId;
    editingMessageText_ = text;
    emit editChanged();
    setText(text);
}

void ComposerController::cancelEditMessage()
{
    // Remembers whether there was an edit, so editChanged stays quiet otherwise. The field is
    // emptied in either case.
    const bool was = editing_ || !editingMessageId_.isEmpty();
    editing_ = false;
    editingMessageId_.clear();
    editingMessageText_.clear();
    if (was)
        emit editChanged();
    setText(QString());
}

void ComposerController::setReplyTo(const Json& message)
{
    replyTo_ = message;
    emit replyChanged();
}

void ComposerController::cancelReply()
{
    if (!replyTo_)
        return;
    replyTo_.reset();
    emit replyChanged();
}

// Returns null when nothing is quoted or the quoted message has no id, and callers take null as
// "no reply".
Json ComposerController::buildReplyReference() const
{
    if (!replyTo_)
        return nullptr;
    const QString id = textOf(*replyTo_, "id").trimmed();
    if (id.isEmpty())
        return nullptr;
    QString type = textOf(*replyTo_, "type").toLower();
    if (type.isEmpty())
        type = QStringLiteral("text");
    QString body = textOf(*replyTo_, "body");
    // A quote needs something to show: an empty voice message reads "Voice message", and any other
    // type without a body reads "Message".
    if (body.isEmpty())
        body = type == QLatin1String("voice") ? QStringLiteral("Voice message") : QStringLiteral("Message");
    return Json{{"id", id.toStdString()},
                {"from", textOf(*replyTo_, "from").toStdString()},
                {"body", body.toStdString()},
                {"type", type.toStdString()}};
}

QVariantMap ComposerController::replyReferenceMap() const
{
    const Json reference = buildReplyReference();
    if (reference.is_null())
        return {};
    QVariantMap map;
    for (auto it = reference.begin(); it != reference.end(); ++it)
        map.insert(QString::fromStdString(it.key()), textOf(reference, it.key().c_str()));
    return map;
}

// Puts back a failed send without overwriting newer input. Text typed during the wait wins over
// the old text, and a newly chosen quote wins over the old one.
void ComposerController::restore(const QString& text, const std::optional<Json>& reply)
{
    if (text_.trimmed().isEmpty())
        setText(text);
    if (reply && !replyTo_) {
        replyTo_ = reply;
        emit replyChanged();
    }
}

// --- sending -----------------------------------------------------------------------------

void ComposerController::send()
{
    spawnGuarded(sendTextMessage(), QStringLiteral("messages.send"));
}

QCoro::Task<> ComposerController::sendTextMessage()
{
    return doSend(QPointer(this));
}

// The composer can be destroyed during any co_await, so self is checked after each one before it
// is used again.
QCoro::Task<> ComposerController::doSend(QPointer<ComposerController> self)
{
    if (!self)
        co_return;
    const QString text = self->text_.trimmed();
    if (text.isEmpty() || !self->thread_.chatOpen())
        co_return;
    DMSSignalRService& hub = self->session_.hub;

    if (self->editing_ && !self->editingMessageId_.isEmpty()) {
        const QString id = self->editingMessageId_;
        std::exception_ptr failure;
        try {
            // Without a connection the edit would go nowhere; it must not
            // look delivered.
            if (!hub.isConnected())
                throw HubNotConnectedError();
            co_await hub.editMessage(id, text);
        } catch (...) {
            // The failure is kept and handled below, after the check that the composer still
            // exists.
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure) {
            // The edit stays open with its text in the field, so the user can try again. Only a
            // successful edit reaches cancelEditMessage().
            MessageService::show(QString::fromLatin1(kEditFailed) + reasonOf(failure));
            co_return;
        }
        self->cancelEditMessage();
        co_return;
    }

    // Peer, epoch and quote are fixed before the first wait, since the user may open another chat
    // meanwhile and the message must still go to this one.
    const QString peer = self->thread_.activePeerId();
    const quint64 epoch = self->thread_.chatEpoch();
    const Json reply = self->buildReplyReference();
    const std::optional<Json> replyTarget = self->replyTo_;
    const QString replyId = reply.is_null() ? QString() : textOf(reply, "id");
    // Emptying the field right away means a second press during the wait finds no text and returns
    // early.
    self->setText(QString());
    const QString localId = QStringLiteral("local-") + QString::number(Clock::instance().nowMs());
    const QString me = self->session_.currentUserId;

    if (!self->inLanMode()) {
        // Without an ensureConnected_ callback this stays false, and the text goes straight to the
        // outbox.
        bool connected = false;
        if (self->ensureConnected_)
            connected = co_await self->ensureConnected_();
        if (!self)
            co_return;
        bool sent = false;
        if (connected) {
            std::exception_ptr failure;
            try {
                co_await hub.sendText(peer, text, replyId);
                sent = true;
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self)
                co_return;
            if (failure)
                logFailure(QStringLiteral("Send failed, text queued offline"), failure);
        }
        // The fallback is awaited here rather than in the handler above because C++ forbids
        // co_await inside a catch block.
        if (!sent) {
            // Only a send the hub did not take is queued: a text it took is
            // never queued a second time.
            std::exception_ptr failure;
            try {
                co_await doEnqueue(self, peer, text, reply, epoch);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self)
                co_return;
            if (failure) {
                logFailure(QStringLiteral("Could not queue the text"), failure);
                self->restore(text, replyTarget);
                // The text and quote are back in the field by now. The error is passed on so that
                // whoever runs the task learns of it.
                std::rethrow_exception(failure);
            }
            self->cancelReply();
            co_return;
        }
        Json record = ownText(me, peer, text, reply);
        record["localId"] = localId.toStdString();
        record["timestamp"] = localIso(Clock::instance().now()).toStdString();
        record["isDelivered"] = false;
        self->showSent(std::move(record), peer, text, epoch);
        // A confirmation may arrive while sendText() is still being awaited, so early ones are
        // adopted only after showSent() has put the record in place.
        self->router_.adoptEarlyConfirmations();
        // The quote is dropped only once the text is sent or queued. Until then it stays visible.
        self->cancelReply();
        co_return;
    }

    LanMessaging& lan = self->lan_;
    QString clientId;
    std::exception_ptr failure;
    try {
        clientId = co_await lan.sendText(localId, text, peer);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A failed LAN send is not queued: the user sees the reason and gets the text back to send
    // again.
    if (failure) {
        MessageService::show(QString::fromLatin1(kLanFailed) + reasonOf(failure));
        self->restore(text, replyTarget);
        co_return;
    }
    Json record = ownText(me, peer, text, reply);
    // The id returned by the LAN send is recorded, not the localId passed in.
    record["localId"] = clientId.toStdString();
    record["timestamp"] = localIso(Clock::instance().now()).toStdString();
    // A LAN send that returns without an error is marked as delivered at once, whereas a hub send
    // starts as false.
    record["isDelivered"] = true;
    record["transport"] = "lan";
    self->showSent(std::move(record), peer, text, epoch);
    self->cancelReply();
}

QCoro::Task<> ComposerController::enqueueOfflineText(QString peerId, QString text, Json reply)
{
    // The epoch is read at the moment of the call, so a chat change during the enqueue is noticed
    // by showSent().
    return doEnqueue(QPointer(this), std::move(peerId), std::move(text), std::move(reply), thread_.chatEpoch());
}

QCoro::Task<> ComposerController::doEnqueue(QPointer<ComposerController> self, QString peer, QString text, Json reply,
                                            quint64 epoch)
{
    if (!self)
        co_return;
    ChatOutbox& outbox = self->session_.outbox;
    const QString me = self->session_.currentUserId;
    const QString replyId = reply.is_null() ? QString() : textOf(reply, "id");
    const QString clientId = co_await outbox.enqueueText(peer, text, me, replyId);
    if (!self)
        co_return;
    Json record = ownText(me, peer, text, reply);
    // The outbox's own id becomes the localId. handleOutboxEvent() compares against it, so another
    // id here would leave the message showing "queued".
    record["localId"] = clientId.toStdString();
    record["timestamp"] = localIso(Clock::instance().now()).toStdString();
    record["isDelivered"] = false;
    record["sendStatus"] = "queued";
    self->showSent(std::move(record), peer, text, epoch);
    MessageService::show(QString::fromUtf8(kQueuedNotice));
    // The hub may have come up meanwhile.
    spawnGuarded(
        [&outbox, me]() -> QCoro::Task<> {
            std::exception_ptr failure;
            try {
                co_await outbox.flush(me);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure)
                logFailure(QStringLiteral("Outbox flush failed"), failure);
        },
        QStringLiteral("messages.outbox"));
}

void ComposerController::showSent(Json record, const QString& peer, const QString& text, quint64 epoch, bool outgoing)
{
    // The record enters the thread only if the same chat session is still open. Sent at epoch 4
    // and finished at epoch 5, it is saved and listed but not inserted, even for the same peer.
    if (thread_.chatOpen() && thread_.chatEpoch() == epoch && thread_.activePeerId() == peer)
        thread_.insertOrUpdateMessage(record);
    router_.persistMessageLocally(record);
    const bool shown = thread_.chatOpen() && thread_.activePeerId() == peer && thread_.activeChat();
    // The list entry uses the fullest data at hand: the open chat, else the peer's existing row,
    // else the user id alone.
    Json person{{"userId", peer.toStdString()}};
    if (shown)
        person = *thread_.activeChat();
    else if (const Json* row = list_.conversationOf(peer))
        person = *row;
    list_.ensureConversationEntry(person, Clock::instance().now().toLocalTime(), text, outgoing,
                                  ConversationListModel::Unread::reset);
    if (thread_.chatOpen() && thread_.activePeerId() == peer)
        thread_.scrollMessagesToBottom();
}

// --- the outbox and the LAN --------------------------------------------------------------

void ComposerController::handleOutboxEvent(const ChatOutboxEvent& event)
{
    // Only the open thread is updated here, so events for other peers are ignored.
    if (!thread_.chatOpen() || thread_.activePeerId() != event.toUserId)
        return;
    const std::string status = event.sendStatus.toStdString();
    thread_.updateFirstMessage([&event](const Json& m) { return textOf(m, "localId") == event.clientMsgId; },
                               [&status](Json& m) { m["sendStatus"] = status; });
}

void ComposerController::retryOutboxMessage(const QString& localId)
{
    const QString id = localId.trimmed();
    if (id.isEmpty())
        return;
    // The message shows "queued" at once, before the outbox has answered. Later events overwrite
    // this status.
    thread_.updateFirstMessage([&id](const Json& m) { return textOf(m, "localId") == id; },
                               [](Json& m) { m["sendStatus"] = "queued"; });
    ChatOutbox& outbox = session_.outbox;
    const QString me = session_.currentUserId;
    spawnGuarded(
        [&outbox, id, me]() -> QCoro::Task<> {
            std::exception_ptr failure;
            try {
                co_await outbox.retry(id, me);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure)
                logFailure(QStringLiteral("Outbox retry failed"), failure);
        },
        QStringLiteral("messages.outbox"));
}

QString ComposerController::lanPeerName(const QString& userId) const
{
    for (const LanCallPeerInfo& peer : session_.calls.lanPeers()) {
        if (peer.userId == userId && !peer.name.isEmpty())
            return peer.name;
    }
    // A peer that is not in the LAN list, or has no name there, is shown by user id.
    return userId;
}

void ComposerController::handleLanInbound(const LanChatMessage& message)
{
    // Only texts for the signed-in user, and never dated ahead of their arrival.
    const QString me = session_.currentUserId;
    if (message.from.isEmpty() || me.isEmpty() || message.to != me)
        return;
    const QDateTime now = Clock::instance().now();
    // The earlier of the two times is taken: sent at 12000 by the peer's clock and received at
    // 10000 by ours, the message is dated 10000.
    const QDateTime sentAt = QDateTime::fromMSecsSinceEpoch(std::min(message.sentAt, now.toMSecsSinceEpoch()), Qt::UTC);
    Json record = Json::object();
    record["localId"] = message.clientMsgId.toStdString();
    record["from"] = message.from.toStdString();
    record["to"] = message.to.toStdString();
    record["body"] = message.text.toStdString();
    record["type"] = "text";
    record["timestamp"] = localIso(sentAt).toStdString();
    record["isDelivered"] = true;
    record["isRead"] = false;
    record["transport"] = "lan";
    const Json* row = list_.conversationOf(message.from);
    // A copy of the row is changed, not the list's own. Its name is replaced by the LAN name,
    // while a known email and picture are kept and a new person gets empty ones.
    Json person = row ? *row : Json::object();
    person["userId"] = message.from.toStdString();
    person["displayName"] = lanPeerName(message.from).toStdString();
    if (!row) {
        person["email"] = "";
        person["pictureUrl"] = "";
    }
    list_.ensureConversationEntry(person, sentAt.toLocalTime(), message.text, false);
    if (thread_.chatOpen() && thread_.activePeerId() == message.from) {
        // Measured before the insert, because the new message can change the answer. A reader who
        // has scrolled up is not pulled down.
        const bool nearBottom = thread_.isNearBottom();
        thread_.insertOrUpdateMessage(record);
        if (nearBottom)
            thread_.scheduleAutoScroll(true);
        // A message shown in the open chat does not add to the unread count.
        return;
    }
    // The peer's count goes up by one, from 2 to 3 for example, before the global count is
    // updated, so the total can take it in.
    list_.setUnreadCount(message.from, list_.unreadCount(message.from) + 1);
    list_.updateGlobalUnreadCount();
}

}  // namespace casoru::messages
