#pragma once
// The AI chat room's messages as the list shows them, one row per message
// in the room's order. A new version of the room is applied row by row:
// rows that stayed the same are left alone, changed rows are updated in
// place and the rest inserted or removed, so a room of a thousand messages
// that gains an answer costs the list one new row, not a rebuild.
//
//   messages.apply(room.messages, room.id);
//   messages.append(answer);

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/features/messages/data/chat_room.h"

namespace casoru {

struct AiChatRow {
    ChatMessage message;
    // The room's local voice placeholder, shown until the room comes back.
    bool pending = false;

    bool operator==(const AiChatRow&) const = default;
};

class AiChatRoomMessages : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Roles { MineRole = Qt::UserRole + 1, TextRole, HasAudioRole, PendingRole, ViaRole, KeyRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(rows_.size()); }
    const AiChatRow& at(int row) const { return rows_.at(row); }
    const QList<AiChatRow>& rows() const { return rows_; }

    // The rows become messages; a bubble's key starts with roomKey.
    void apply(const QList<AiChatRow>& rows, const QString& roomKey);
    void append(AiChatRow row);
    // "<room key>_<row>": the key a bubble plays its audio under.
    QString keyOf(int row) const;

signals:
    void countChanged();

private:
    QList<AiChatRow> rows_;
    QString roomKey_ = QStringLiteral("null");
};

}  // namespace casoru
