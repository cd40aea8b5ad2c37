#pragma once
// The conversation list of the messages screen: one summary per peer
// (userId, displayName, email, pictureUrl, lastMessage, lastAt, lastOutgoing,
// lastVoice, unread), newest first, and the user's connections by user id,
// which name the rows. A list model with one row per summary for the view.
//
//   ConversationListModel list(session);
//   co_await list.loadCachedConnections();
//   list.setConversations(co_await list.loadCachedConversations(userId));
//
// Loads check that the model still exists after every wait; cache failures
// leave the rows as they were.

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <vector>

namespace casoru::messages {

struct MessagesSession;

class ConversationListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using Json = nlohmann::ordered_json;
    enum Role { UserIdRole = Qt::UserRole + 1, DisplayNameRole, LabelRole, LastMessageRole };

    explicit ConversationListModel(MessagesSession& session, QObject* parent = nullptr);

    int count() const { return int(conversations_.size()); }
    const std::vector<Json>& conversations() const { return conversations_; }
    // Replaces the rows and sorts them by last activity.
    void setConversations(std::vector<Json> conversations);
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

private:
    static QCoro::Task<> doLoadCachedConnections(QPointer<ConversationListModel> self);
    static QCoro::Task<std::vector<Json>> doLoadCachedConversations(QPointer<ConversationListModel> self,
                                                                    QString userId);
    void setConnections(std::vector<Json> people);

    MessagesSession& session_;
    std::vector<Json> conversations_;
    std::vector<Json> connections_;
    QHash<QString, int> peopleById_;
};

}  // namespace casoru::messages
