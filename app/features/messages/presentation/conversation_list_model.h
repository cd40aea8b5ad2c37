#pragma once
// The conversation list of the messages screen: one summary per peer
// (userId, displayName, email, pictureUrl, lastMessage, lastAt, lastOutgoing,
// lastVoice, unread), newest first, the unread count of each peer (their sum
// is the application's unread badge) and the user's connections by user id,
// which name the rows. A list model with one row per summary for the view;
// a changed row is announced alone, a new row is inserted, a row that moves
// is moved.
//
//   ConversationListModel list(session);
//   co_await list.loadCachedConnections();
//   list.setConversations(co_await list.loadCachedConversations(userId));
//   co_await list.loadPreviousChats(true);      // the server's first page of 20
//   list.upsertConversationFromMessage(peer, record);
//
// The cache paints first; the server pages in 20 rows at a time. Loads check
// that the model still exists after every wait; cache failures leave the
// rows as they were, a failed page keeps them and says so.

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

#include "app/features/contacts/data/contacts_service.h"

namespace casoru {
struct ConnectionListItem;
}

namespace casoru::messages {

struct MessagesSession;

class ConversationListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool loading READ isLoadingConversations NOTIFY loadingChanged)
    Q_PROPERTY(bool loadingMore READ isLoadingMoreConversations NOTIFY loadingChanged)
    Q_PROPERTY(bool hasMore READ hasMoreConversations NOTIFY loadingChanged)
public:
    using Json = nlohmann::ordered_json;
    enum Role { UserIdRole = Qt::UserRole + 1, DisplayNameRole, LabelRole, LastMessageRole, UnreadRole };
    enum class Unread { keep, reset };

    static constexpr int kPageSize = 20;
    static constexpr const char* kRefreshFailed = "Unable to refresh conversations. Check your network and try again.";

    explicit ConversationListModel(MessagesSession& session, QObject* parent = nullptr);

    int count() const { return int(conversations_.size()); }
    const std::vector<Json>& conversations() const { return conversations_; }
    // Replaces the rows and sorts them by last activity.
    void setConversations(std::vector<Json> conversations);

    // --- the server's pages ---
    // The first page again with reset, else the next one; one at a time.
    QCoro::Task<> loadPreviousChats(bool reset = false);
    bool isLoadingConversations() const { return loadingFirst_; }
    bool isLoadingMoreConversations() const { return loadingMore_; }
    bool hasMoreConversations() const { return hasMore_; }
    int conversationOffset() const { return offset_; }
    int conversationTotalCount() const { return totalCount_; }
    static Json mapConversation(const Json& row);
    static std::vector<Json> extractConversationPayloadList(const Json& data);

    // --- connections and contacts ---
    QCoro::Task<> loadAllConnections();
    QCoro::Task<> loadUserContacts();
    const QList<Contact>& userContacts() const { return userContacts_; }
    static Json mapConnection(const ConnectionListItem& item);
    static std::optional<Json> connectionToConversation(const Json& person);
    static std::optional<Json> buildConversationEntry(const Json& person, std::optional<QDateTime> lastAt,
                                                      const QString& lastMessage, bool lastOutgoing);

    // --- changes from the chat ---
    // Merges an interaction (an opened chat, a sent or received text, a call)
    // into the peer's row. Only opening and sending reset the peer's count.
    void ensureConversationEntry(const Json& person, std::optional<QDateTime> lastAt = std::nullopt,
                                 const QString& lastMessage = {}, bool lastOutgoing = false,
                                 Unread unread = Unread::keep);
    // The sender's row after a received message (a direct-message record).
    void upsertConversationFromMessage(const QString& peerId, const Json& message);
    void refreshConversationDisplayNames();
    // Removes the peer's row and count (a deleted or purged conversation).
    void removeConversation(const QString& peerId);
    // Puts the summary in place of the peer's row (or adds it) and sorts.
    void replaceConversation(const Json& summary);
    // A conversation was deleted on the server: its total and the paging
    // offset count one row less.
    void forgetServerRow();

    // --- unread counts ---
    int unreadCount(const QString& userId) const { return unreadCounts_.value(userId, 0); }
    void setUnreadCount(const QString& userId, int count);
    // Pushes the sum of the counts to the application's unread badge.
    void updateGlobalUnreadCount();

    // --- search ---
    QString conversationSearchQuery() const { return searchQuery_; }
    void setConversationSearchQuery(const QString& query) { searchQuery_ = query; }
    std::vector<Json> filteredConversations() const;

    void persistConversationList(std::vector<Json> rows);
    void persistConversationEntry(const Json& row);
    void sortConversationsByLastAt();
    // The userId text of every row, in order ("" for a row without one).
    QStringList conversationUserIds() const;
    // The row of that peer, or nullptr.
    const Json* conversationOf(const QString& userId) const;

    // Person records {userId, email, firstName, lastName, pictureUrl, status}.
    const std::vector<Json>& connections() const { return connections_; }
    const Json* personOf(const QString& userId) const;
    const Json* connectionOf(const QString& userId) const { return personOf(userId); }

    // The cached connections of the signed-in user, when there are any.
    QCoro::Task<> loadCachedConnections();
    // The cached rows of userId with their names resolved again; a row with
    // nothing to show and no stored message leaves the cache.
    QCoro::Task<std::vector<Json>> loadCachedConversations(QString userId);

    QString resolveConversationDisplayName(const QString& userId, const QString& fallback) const;
    static QString formatPersonName(const Json* person, const QString& fallback);
    static QString resolvePersonLabel(const QString& email, const QString& displayName);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();
    void loadingChanged();
    // The rows were renamed from the connections; an open chat takes its new row.
    void renamed();

private:
    static QCoro::Task<> doLoadCachedConnections(QPointer<ConversationListModel> self);
    static QCoro::Task<std::vector<Json>> doLoadCachedConversations(QPointer<ConversationListModel> self,
                                                                    QString userId);
    static QCoro::Task<> doLoadPage(QPointer<ConversationListModel> self, bool reset);
    static QCoro::Task<> doLoadConnections(QPointer<ConversationListModel> self);
    static QCoro::Task<> doLoadContacts(QPointer<ConversationListModel> self);
    void setConnections(std::vector<Json> people);
    // The rows become `rows` (sorted by the caller), announced row by row.
    void applyConversations(std::vector<Json> rows);
    // The peer's row becomes `row` (added when it has none) at its place in
    // the order: one insert or move and one change, nothing else read again.
    void placeConversation(Json row, bool lastAmongEqual = false);
    // The row of a peer, through an index rebuilt after a change of many rows.
    int rowOf(const QString& userId) const;
    void reindex(int first, int last);

    mutable QHash<QString, int> rowOfPeer_;
    mutable bool indexStale_ = true;
    void setLoading(bool first, bool more);

    MessagesSession& session_;
    std::vector<Json> conversations_;
    std::vector<Json> connections_;
    QHash<QString, int> peopleById_;
    QList<Contact> userContacts_;
    QHash<QString, int> unreadCounts_;
    bool loadingFirst_ = false;
    bool loadingMore_ = false;
    bool hasMore_ = true;
    int offset_ = 0;
    int totalCount_ = 0;
    // Rows the server has sent since the last reset: the total counts
    // server rows, never rows this screen added for its own interactions.
    int serverRows_ = 0;
    QString searchQuery_;
};

}  // namespace casoru::messages
