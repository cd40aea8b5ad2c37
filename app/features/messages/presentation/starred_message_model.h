#pragma once
// The signed-in user's starred messages, newest first, as the conversation
// pane's "Starred" list shows them: the message's preview, the other
// party's name and when it was starred. Read from the chat cache when the
// list opens and whenever the stars change; a failed read ends the wait
// with an empty list (the pane then shows its empty text).
//
//   StarredMessageModel starred(session, conversations);
//   starred.reload();                  // "Starred" chosen, or a star changed
//   co_await starred.unstar(row);      // the store first, then the list

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <vector>

namespace casoru::messages {

struct MessagesSession;
class ConversationListModel;

class StarredMessageModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the messages screen")
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using Json = nlohmann::ordered_json;
    enum Role { MessageIdRole = Qt::UserRole + 1, OtherUserIdRole, TitleRole, SubtitleRole };

    StarredMessageModel(MessagesSession& session, ConversationListModel& names, QObject* parent = nullptr);

    // False until the first read has ended (its spinner shows meanwhile).
    bool loaded() const { return loaded_; }
    int count() const { return int(entries_.size()); }
    const std::vector<Json>& entries() const { return entries_; }

    // Reads the stars again; a read still under way gives way to the newer.
    void reload();
    QCoro::Task<> load();
    // Removes the star in the store; the rows follow on success.
    QCoro::Task<bool> unstar(int row);

    // The title and subtitle of one stored entry.
    QString titleOf(const Json& entry) const;
    QString subtitleOf(const Json& entry) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void loadedChanged();
    void countChanged();

private:
    static QCoro::Task<> doLoad(QPointer<StarredMessageModel> self, quint64 generation);
    static QCoro::Task<bool> doUnstar(QPointer<StarredMessageModel> self, QString messageId);

    MessagesSession& session_;
    ConversationListModel& names_;
    std::vector<Json> entries_;
    bool loaded_ = false;
    quint64 generation_ = 0;
};

}  // namespace casoru::messages
