#pragma once
// The rows the conversation pane shows: the conversation list filtered by
// the search text, each row with what it says (label, preview, kind, meta,
// badge), its avatar's image source and initial, whether the peer is
// online or typing and whether it is the open chat. Rows change with the
// list underneath as the list changes them: an insert, a removal, a move or
// one row's change each reach the view as that, never as a new layout, so a
// live message rebuilds no delegate. Presence and typing repaint only their
// own roles.
//
//   ConversationPaneModel pane(list, avatars);
//   pane.setPeerTests(isOnline, isTyping);
//   pane.setSearchQuery("mia");

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

namespace casoru::messages {

class AvatarCache;
class ConversationListModel;

class ConversationPaneModel : public QAbstractListModel {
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

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    bool accepts(int sourceRow) const;
    // The shown row of a list row, or where it would stand.
    int shownRowOf(int sourceRow) const;
    void rebuild();
    void onInserted(int first, int last);
    void onRemoved(int first, int last);
    void onMoved(int from, int to);
    void onChanged(int first, int last);

    // The list row of each shown row, ascending.
    std::vector<int> shown_;
    // The shown row the list is moving, until the list has moved it.
    int movingFrom_ = -1;

    ConversationListModel& list_;
    AvatarCache& avatars_;
    PeerTest online_;
    PeerTest typing_;
    PeerTest deleting_;
    QString activePeer_;
};

}  // namespace casoru::messages
