#pragma once
// The rows the conversation pane shows: the conversation list filtered by
// the search text, each row with what it says (label, preview, kind, meta,
// badge), its avatar's image source and initial, whether the peer is
// online or typing and whether it is the open chat. Rows change with the
// list underneath; presence and typing repaint only their own roles.
//
//   ConversationPaneModel pane(list, avatars);
//   pane.setPeerTests(isOnline, isTyping);
//   pane.setSearchQuery("mia");

#include <QSortFilterProxyModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace casoru::messages {

class AvatarCache;
class ConversationListModel;

class ConversationPaneModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the messages screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        UserIdRole = Qt::UserRole + 100,
        DisplayNameRole,
        LabelRole,
        InitialRole,
        PreviewRole,
        KindRole,
        MetaRole,
        BadgeRole,
        UnreadRole,
        AvatarSourceRole,
        OnlineRole,
        TypingRole,
        SelectedRole,
        DeletingRole,
    };
    using PeerTest = std::function<bool(const QString& userId)>;

    ConversationPaneModel(ConversationListModel& list, AvatarCache& avatars, QObject* parent = nullptr);

    int count() const { return rowCount(); }
    // The list's search text (kept there); filters the rows.
    void setSearchQuery(const QString& query);
    void setPeerTests(PeerTest online, PeerTest typing);
    void setDeletingTest(PeerTest deleting);
    void setActivePeer(const QString& userId);
    // Presence, typing or deletions changed: their roles are read again.
    void refreshPeerRoles();
    // The userId of a shown row; "" out of range.
    QString userIdAt(int row) const;

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    ConversationListModel& list_;
    AvatarCache& avatars_;
    PeerTest online_;
    PeerTest typing_;
    PeerTest deleting_;
    QString activePeer_;
};

}  // namespace casoru::messages
