#pragma once
// The open chat of the messages screen: which conversation is open, its
// messages (newest first, as direct-message records), the keys of bubbles
// that enter with an animation and the item keys of built bubbles. Opening
// shows the cached history at once; a delta sync after a reconnection or a
// return from the background fetches what the chat missed.
//
//   ChatThreadController thread(session);
//   co_await thread.openChat(conversation);     // cache first
//   co_await thread.deltaSyncActiveChat();      // "GetMessagesSince" from the newest record
//
// Every opening or closing starts a new chat epoch; a step that resumes
// after a wait drops its result unless the controller still exists and the
// epoch is the one it started in, so a slow answer for one peer never lands
// in another peer's list.

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

#include "app/features/messages/domain/direct_message_record.h"

namespace casoru::messages {

struct MessagesSession;

class ChatThreadController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool chatOpen READ chatOpen NOTIFY changed)
    Q_PROPERTY(QString activePeerId READ activePeerId NOTIFY changed)
public:
    using Json = nlohmann::ordered_json;
    using List = DirectMessageRecord::List;

    explicit ChatThreadController(MessagesSession& session, QObject* parent = nullptr);

    bool chatOpen() const { return activeChat_.has_value(); }
    const std::optional<Json>& activeChat() const { return activeChat_; }
    // The open chat's userId text; "" when none is open.
    QString activePeerId() const;
    const List& messages() const { return messages_; }
    const QSet<QString>& entranceKeys() const { return entranceKeys_; }
    MessageItemKeys& itemKeys() { return itemKeys_; }
    quint64 chatEpoch() const { return epoch_; }
    bool hasMoreOlderMessages() const { return hasMoreOlder_; }
    std::optional<QString> oldestLoadedAt() const { return oldestLoadedAt_; }

    // Opens the conversation with its cached messages; queued and failed
    // outbox texts show their state.
    QCoro::Task<> openChat(Json conversation);
    void closeActiveChat();
    // The open chat's summary was renamed: the same chat, its new row.
    void repointActiveChat(Json conversation);
    // The conversation's cached records, newest first, without orphaned
    // local texts and later copies; empty when the chat changed meanwhile.
    QCoro::Task<List> loadCachedMessages(QString peerId);
    // Only with an open, non-empty chat and a connected hub.
    QCoro::Task<> deltaSyncActiveChat();

    // A record of the open chat, merged in place or put at the newest end.
    void insertOrUpdateMessage(const Json& record);
    // Tells the chat view service which conversation is on screen.
    void syncChatViewState();

signals:
    // One state update of the open chat (its view rebuilds).
    void changed();

private:
    static QCoro::Task<> doOpen(QPointer<ChatThreadController> self, quint64 epoch, QString peer);
    static QCoro::Task<List> doLoadCached(QPointer<ChatThreadController> self, quint64 epoch, QString peer);
    static QCoro::Task<> doDeltaSync(QPointer<ChatThreadController> self);
    bool same(quint64 epoch) const { return epoch == epoch_; }
    void resetThread();

    MessagesSession& session_;
    std::optional<Json> activeChat_;
    List messages_;
    QSet<QString> entranceKeys_;
    MessageItemKeys itemKeys_;
    bool hasMoreOlder_ = true;
    std::optional<QString> oldestLoadedAt_;
    quint64 epoch_ = 0;
};

}  // namespace casoru::messages
