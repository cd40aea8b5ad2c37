#pragma once
// Taking messages and conversations off the messages screen and out of the
// chat cache when they are deleted (by the user or by the peer): one
// message by any of its ids, a conversation's summary recomputed from what
// is left of it, a whole conversation purged. The hub's deletion events and
// the user's delete actions both go through here.
//
//   MessageRemoval removal(session, list, thread);
//   removal.removeMessageFromState(id, peer, "DirectMessageDeleted");
//   co_await removal.purgeConversationLocal(peer);
//
// A message deleted before its server id was known is matched against the
// server's confirmation (of a text, a voice note or an attachment) later: the deleting code installs that match with
// setPendingDeleteHandler, and confirmations are offered to it.
//
// Every step that resumes after a wait checks that the removal (and with it
// the screen) still exists; cache failures are only logged.

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>

namespace casoru::messages {

struct MessagesSession;
class ChatThreadController;
class ConversationListModel;

class MessageRemoval : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    // Answers whether a delete was waiting for this confirmed send (and has
    // now been carried out with its server id). kind: "text", "voice" or
    // "attachment".
    using PendingDeleteHandler = std::function<bool(const QString& kind, const QString& serverId, const QString& to,
                                                    const QString& body, const QDateTime& at)>;

    MessageRemoval(MessagesSession& session, ConversationListModel& list, ChatThreadController& thread,
                   QObject* parent = nullptr);

    // The cached rows and the open thread's records whose id, localId or
    // messageId is `id`; then the peer's summary again, and the open
    // conversation forgotten when nothing visible is left of it.
    void removeMessageFromState(const QString& id, const QString& peer, const QString& source);
    // The peer's summary from its newest visible message (the open thread's,
    // else the cache's); without any the conversation goes.
    QCoro::Task<> refreshConversationAfterDeletion(QString peer);
    // The same after an edit, which never takes a conversation away: a
    // conversation with nothing cached here keeps its row as it is.
    QCoro::Task<> refreshConversationAfterEdit(QString peer);
    // The peer deleted the conversation: its cache, row and count go, and
    // the chat closes when it is open.
    QCoro::Task<> purgeConversationLocal(QString peer);

    void setPendingDeleteHandler(PendingDeleteHandler handler) { pendingDelete_ = std::move(handler); }
    bool offerConfirmedSend(const QString& kind, const QString& serverId, const QString& to, const QString& body,
                            const QDateTime& at);

private:
    static QCoro::Task<> doRefresh(QPointer<MessageRemoval> self, QString peer, bool mayRemove);
    static QCoro::Task<> doPurge(QPointer<MessageRemoval> self, QString peer);

    MessagesSession& session_;
    ConversationListModel& list_;
    ChatThreadController& thread_;
    PendingDeleteHandler pendingDelete_;
};

}  // namespace casoru::messages
