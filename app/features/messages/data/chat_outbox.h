#pragma once
// Direct-message texts that could not go out because the direct-message hub
// was not connected (or the send failed), kept in the chat database's outbox
// table so they survive a restart, and sent later. The messages screen
// queues a text, shows an optimistic bubble under the answered client id and
// turns it into "sent" or "failed" when the outbox says so. Only texts are
// queued.
//
//   ChatOutbox outbox(db, dms);                    // the composition root owns one
//   connect(&outbox, &ChatOutbox::events, screen, &Screen::onOutboxEvent);
//   QString id = co_await outbox.enqueueText(peer, "hi", me);   // "obx-<ms>-<n>", event "queued"
//   co_await outbox.flush(me);                     // sends what is pending, oldest first
//   co_await outbox.retry(id, me);                 // a "failed" text goes back in the queue
//   co_await outbox.cancel(id);                    // its bubble was deleted: never sent
//
// A flush runs only while the hub is connected and never overlaps another
// (a flush asked for meanwhile is dropped). A send that fails counts one
// attempt and stops the flush, leaving that row and the later ones pending;
// the retry timer flushes again after 2, 4, 8 and 16 s, and the fifth failure
// marks the row "failed". A connection lost during a flush counts no attempt:
// the rows stay pending and the next connection flushes them. Rows are sent
// only over the hub of the account that queued them.

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace casoru {

class ChatLocalDb;
class ClockTimer;
class DMSSignalRService;

struct ChatOutboxEvent {
    QString clientMsgId;
    QString toUserId;    // the recipient
    QString sendStatus;  // "queued", "sent" or "failed"
    bool operator==(const ChatOutboxEvent&) const = default;
};

// A text that cannot be queued (no recipient or no sender); nothing was stored.
class ChatOutboxError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class ChatOutbox : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    static constexpr int kMaxAttempts = 5;

    ChatOutbox(ChatLocalDb& db, DMSSignalRService& hub, QObject* parent = nullptr);
    ~ChatOutbox() override;

    // Stores the text as "pending" and answers its client id. Fails with
    // ChatOutboxError for an empty recipient or user id, and with the
    // database's error when it cannot store; no event is published then.
    QCoro::Task<QString> enqueueText(QString toUserId, QString body, QString myUserId, QString replyToMessageId = {});
    // Sends the user's pending texts (myUserId empty: the user seen last).
    // A failure to read the queue reaches the caller.
    QCoro::Task<> flush(QString myUserId = {});
    // Puts a "failed" text back into the queue and flushes.
    QCoro::Task<> retry(QString clientMsgId, QString myUserId);
    // Takes a queued text out of the queue (its bubble was deleted): it is
    // not sent, not even by a flush that has already read it.
    QCoro::Task<> cancel(QString clientMsgId);
    // The queued texts of the conversation with otherUserId: client id ->
    // "queued" or "failed".
    QCoro::Task<QHash<QString, QString>> statesForThread(QString myUserId, QString otherUserId);

    bool isBusy() const { return busy_; }
    bool retryPending() const;
    QString lastUserId() const { return userId_; }

    // The wait before the flush that follows the n-th failed attempt.
    static qint64 retryDelayMs(int attempts);
    // "obx-" + ms since the epoch + "-" + a random positive number.
    static QString newClientMsgId();

signals:
    // Only listeners connected at the time hear an event; nothing is replayed.
    void events(const casoru::ChatOutboxEvent& event);

private:
    enum class RowResult { Sent, Skipped, Stop };
    QCoro::Task<> flushAs(QString userId);
    QCoro::Task<RowResult> sendRow(QString userId, Json row);
    void onHubState(bool connected);
    void scheduleRetry(int attempts);
    void publish(const QString& clientMsgId, const QString& toUserId, const char* status);
    void remember(const QString& userId);

    ChatLocalDb& db_;
    DMSSignalRService& hub_;
    ClockTimer* retryTimer_;
    QString userId_;
    bool busy_ = false;
    bool flushWhenDone_ = false;
    QSet<QString> cancelled_;
};

}  // namespace casoru

Q_DECLARE_METATYPE(casoru::ChatOutboxEvent)
