#pragma once
// The forward sheet's rows: the conversations a selection can be forwarded
// to, narrowed by the search text (name or e-mail, any letter case), with
// the people ticked so far. Ticks survive a change of the search and are
// answered in the order they were made.
//
//   ForwardSheetModel sheet;
//   sheet.setConversations(actions.forwardTargets());   // [{userId, displayName, email, label, pictureUrl}]
//   sheet.setMessageCount(2);                            // "Forward 2 messages"
//   sheet.setQuery("mia");  sheet.toggle("p1");         // "Send to 1"
//   sheet.chosenUserIds();                               // ["p1"]

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace casoru::messages {

class ForwardSheetModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int messageCount READ messageCount WRITE setMessageCount NOTIFY messageCountChanged)
    Q_PROPERTY(QString title READ title NOTIFY messageCountChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(QStringList chosenUserIds READ chosenUserIds NOTIFY choiceChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY choiceChanged)
    Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY choiceChanged)
public:
    enum Role { UserIdRole = Qt::UserRole + 1, TitleRole, LabelRole, PictureUrlRole, CheckedRole };

    explicit ForwardSheetModel(QObject* parent = nullptr);

    Q_INVOKABLE void setConversations(const QVariantList& conversations);
    QString query() const { return query_; }
    void setQuery(const QString& query);
    int messageCount() const { return messageCount_; }
    void setMessageCount(int count);
    // "Forward message", or "Forward N messages".
    QString title() const;
    QStringList chosenUserIds() const { return chosen_; }
    bool canSend() const { return !chosen_.isEmpty(); }
    // "Send", or "Send to N".
    QString sendLabel() const;
    Q_INVOKABLE void toggle(const QString& userId);
    Q_INVOKABLE bool isChosen(const QString& userId) const { return chosen_.contains(userId); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void queryChanged();
    void messageCountChanged();
    void countChanged();
    void choiceChanged();

private:
    struct Target {
        QString userId;
        QString displayName;
        QString email;
        QString label;
        QString pictureUrl;
    };
    void refilter();

    std::vector<Target> all_;
    std::vector<int> shown_;
    QString query_;
    int messageCount_ = 1;
    QStringList chosen_;
};

}  // namespace casoru::messages
