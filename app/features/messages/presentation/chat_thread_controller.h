#pragma once
// The open chat of the messages screen: which conversation is open, its
// messages (newest first, as direct-message records), the keys of bubbles
// that enter with an animation and the item keys of built bubbles, its
// pushed thread page, and the scroll rules of its (reversed) message list.
//
//   ChatThreadController thread(session, list);
//   co_await thread.openChat(conversation);   // cache first, then the hub
//   thread.handleMessageScroll(offset, viewportHeight, maxOffset);
//   co_await thread.deltaSyncActiveChat();    // "GetMessagesSince" from the newest record
//
// Opening shows the cached history at once, waits up to 5 s on the app clock
// for the hub, fetches what is newer ("GetMessagesSince") or the newest 200
// ("GetMessages"), acknowledges what the peer's client had not confirmed,
// and replaces the list only when the result differs. Older pages of 100
// come in one at a time as the list nears its top: from the chat cache while
// it holds them, then from the hub. The thread holds a window of about 200
// records: back at the newest end, what was paged in beyond it is let go
// again (it stays in the cache and pages in again on the next scroll up).
//
// Every opening or closing starts a new chat epoch; a step that resumes
// after a wait drops its result unless the controller still exists and the
// epoch is the one it started in, so a slow answer for one peer never lands
// in another peer's list. Cursors go to the hub as instants in UTC.

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

#include "app/features/messages/domain/direct_message_record.h"

namespace casoru {
class Route;
}

namespace casoru::messages {

struct MessagesSession;
class ChatScrollFabController;
class ConversationListModel;

class ChatThreadController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool chatOpen READ chatOpen NOTIFY changed)
    Q_PROPERTY(QString activePeerId READ activePeerId NOTIFY changed)
    Q_PROPERTY(QString activeChatName READ activeChatName NOTIFY changed)
    Q_PROPERTY(bool loadingOlder READ isLoadingOlderMessages NOTIFY changed)
    Q_PROPERTY(QObject* scrollFab READ scrollFabObject CONSTANT)
    // The opening found nothing cached and could not reach the hub: the page
    // says so instead of standing blank.
    Q_PROPERTY(bool historyUnavailable READ historyUnavailable NOTIFY changed)
public:
    using Json = nlohmann::ordered_json;
    using List = DirectMessageRecord::List;

    static constexpr const char* kThreadRoute = "/dashboard/messages/thread";
    static constexpr qint64 kHubWaitMs = 5000;
    static constexpr qint64 kHubPollMs = 200;
    static constexpr double kNearBottomPx = 200;
    static constexpr double kLoadOlderWithinPx = 150;
    static constexpr double kEstimatedBubblePx = 120;
    // The records the thread keeps at its newest end, and the size of a page
    // of older ones.
    static constexpr int kWindowRows = 200;
    static constexpr int kOlderPageRows = 100;

    ChatThreadController(MessagesSession& session, ConversationListModel& list, QObject* parent = nullptr);
    ~ChatThreadController() override;

    bool chatOpen() const { return activeChat_.has_value(); }
    const std::optional<Json>& activeChat() const { return activeChat_; }
    // The open chat's userId text; "" when none is open.
    QString activePeerId() const;
    // The open chat's name as its conversation row shows it; "" when none.
    QString activeChatName() const;
    // Makes the view-model each pushed thread page reads (its "host"); the
    // page's route owns it, so it outlives the screen state while the page
    // is still on screen.
    void setThreadHostFactory(std::function<QObject*()> factory) { threadHostFactory_ = std::move(factory); }
    const List& messages() const { return messages_; }
    const QSet<QString>& entranceKeys() const { return entranceKeys_; }
    // The bubble has played its entrance; nothing is rebuilt for it.
    void entranceFinished(const QString& key) { entranceKeys_.remove(key); }
    MessageItemKeys& itemKeys() { return itemKeys_; }
    quint64 chatEpoch() const { return epoch_; }
    // Older records wait in the cache or on the server.
    bool hasMoreOlderMessages() const { return hasMoreOlder_ || cacheHasOlder_; }
    bool isLoadingOlderMessages() const { return loadingOlder_; }
    std::optional<QString> oldestLoadedAt() const { return oldestLoadedAt_; }
    bool threadRouteOpen() const { return threadRouteOpen_; }
    bool historyUnavailable() const { return historyUnavailable_ && messages_.empty(); }
    ChatScrollFabController& scrollFab() { return *fab_; }
    QObject* scrollFabObject() const;

    // Opens the conversation: its row in the list (count cleared), the
    // thread page, the cache, then the hub.
    QCoro::Task<> openChat(Json conversation);
    void closeActiveChat();
    // The open chat's summary was renamed: the same chat, its new row.
    void repointActiveChat(Json conversation);
    QCoro::Task<List> loadCachedMessages(QString peerId);
    // Only with an open, non-empty chat and a connected hub.
    QCoro::Task<> deltaSyncActiveChat();
    // The next 100 older messages; one page at a time.
    QCoro::Task<> loadOlderMessages();
    // Forgets the peer's cached conversation when none of `messages` is
    // visible.
    QCoro::Task<> purgeConversationIfEmpty(QString peerId, List messages);

    // A record of the open chat, merged in place or put at the newest end;
    // announced as that one row.
    void insertOrUpdateMessage(const Json& record);
    // Changes the first record `match` accepts; its row, or -1.
    int updateFirstMessage(const std::function<bool(const Json&)>& match, const std::function<void(Json&)>& change);
    void updateMessageAt(int row, const std::function<void(Json&)>& change);
    // Changes every record `match` accepts; how many changed.
    int updateMessages(const std::function<bool(const Json&)>& match, const std::function<void(Json&)>& change);
    // Removes every record `match` accepts; how many went.
    int removeMessages(const std::function<bool(const Json&)>& match);
    void syncChatViewState();

    // --- the message list's scrolling (the view reports, the state decides) ---
    // offset: distance from the newest message; maxOffset: the oldest end.
    Q_INVOKABLE void handleMessageScroll(double offset, double viewportHeight, double maxOffset);
    Q_INVOKABLE void scrollToMessage(const QString& id) { scrollToMessageById(id); }
    bool isNearBottom() const { return !hasPosition_ || offset_ <= kNearBottomPx; }
    bool stickToBottom() const { return stickToBottom_; }
    // After the next frame, when the list is still at its bottom.
    void scheduleAutoScroll(bool animate);
    bool scrollToBottom(bool animate);
    void scrollMessagesToBottom();
    // The message's bubble at 0.35 of the viewport: the view places its row
    // (built or not) and aligns it. Without a row finder, the built bubble,
    // else a jump to its estimated position first.
    void scrollToMessageById(const QString& id, bool afterJump = false);
    // The timeline row of a message by any of its ids, when it has one.
    void setRowFinder(std::function<std::optional<int>(const QString& id)> finder) { rowFinder_ = std::move(finder); }

signals:
    // One state update of the open chat (its view rebuilds).
    void changed();
    // The chat closed; the screen goes back to its messages view.
    void closed();
    // Scrolling the view does: to the newest message, to an offset, to a
    // built bubble placed at `alignment` of the viewport.
    void scrollToBottomRequested(bool animate);
    void scrollToOffsetRequested(double offset, int durationMs);
    void revealRowRequested(int row, double alignment, int durationMs);
    // One record of messages() changed alone: live events never replace the
    // whole list, so a view follows them row by row.
    void messageInserted(int row);
    void messageUpdated(int row);
    void messageRemoved(int row);

private:
    static QCoro::Task<> doOpen(QPointer<ChatThreadController> self, quint64 epoch, QString peer);
    static QCoro::Task<List> doLoadCached(QPointer<ChatThreadController> self, quint64 epoch, QString peer);
    static QCoro::Task<> doDeltaSync(QPointer<ChatThreadController> self);
    static QCoro::Task<> doLoadOlder(QPointer<ChatThreadController> self);
    static QCoro::Task<> doAck(QPointer<ChatThreadController> self, quint64 epoch, QString id);
    bool same(quint64 epoch) const { return epoch == epoch_; }
    void resetThread();
    void pushThreadRoute();
    void dismissThreadRoute();
    void onHubState(bool connected);
    void sendMarkRead();
    // The row of the newest record with that key, or -1.
    int rowOfKey(const QString& key);
    // Back at the newest end: the records paged in beyond the window go.
    void shrinkToWindow();

    MessagesSession& session_;
    ConversationListModel& list_;
    ChatScrollFabController* fab_;
    std::optional<Json> activeChat_;
    List messages_;
    // Each record's key and its place counted from the oldest record, which
    // a live message at the newest end leaves alone; any other change of
    // the list drops it, and the next lookup builds it again.
    QHash<QString, qsizetype> keyRanks_;
    qsizetype keyRanksSize_ = -1;
    QSet<QString> entranceKeys_;
    MessageItemKeys itemKeys_;
    bool hasMoreOlder_ = true;
    // The cache may hold records older than the oldest one held here.
    bool cacheHasOlder_ = false;
    bool loadingOlder_ = false;
    std::optional<QString> oldestLoadedAt_;
    quint64 epoch_ = 0;
    // The opened chat is still unread on the server: "MarkRead" goes once
    // the hub is up.
    bool markReadPending_ = false;
    bool historyUnavailable_ = false;

    bool threadRouteOpen_ = false;
    std::function<QObject*()> threadHostFactory_;
    std::function<std::optional<int>(const QString&)> rowFinder_;
    QPointer<Route> threadRoute_;

    bool hasPosition_ = false;
    double offset_ = 0;
    bool stickToBottom_ = true;
    bool autoScrollScheduled_ = false;
    bool autoScrollAnimate_ = false;
};

}  // namespace casoru::messages
