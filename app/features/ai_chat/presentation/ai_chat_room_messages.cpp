/*
 * A list model is brought from one version of a room to the next with the smallest set of change
 * signals it can work out by position. The incoming rows are compared from the top, the differing
 * part that both versions share is overwritten, and the tail is inserted or removed. Bubble keys
 * are computed from the room key and the row number, so a new room key touches rows whose content
 * stayed the same.
 */
#include "app/features/ai_chat/presentation/ai_chat_room_messages.h"

#include <algorithm>

namespace casoru {

int AiChatRoomMessages::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant AiChatRoomMessages::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const AiChatRow& r = rows_.at(index.row());
    switch (role) {
    case MineRole: return r.message.role == QLatin1String("user");
    case TextRole: return r.message.text;
    case HasAudioRole: return r.message.voice.has_value() && !r.message.voice->isEmpty();
    case PendingRole: return r.pending;
    case ViaRole:
        // The user's own turns never carry a caption.
        if (r.message.role == QLatin1String("user"))
            return QString();
        return r.message.resolvedProviderName.value_or(QString()).trimmed();
    case KeyRole: return keyOf(index.row());
    default: return {};
    }
}

QHash<int, QByteArray> AiChatRoomMessages::roleNames() const
{
    return {{MineRole, "mine"},       {TextRole, "text"}, {HasAudioRole, "hasAudio"},
            {PendingRole, "pending"}, {ViaRole, "via"},   {KeyRole, "key"}};
}

QString AiChatRoomMessages::keyOf(int row) const
{
    return roomKey_ + QLatin1Char('_') + QString::number(row);
}

void AiChatRoomMessages::apply(const QList<AiChatRow>& rows, const QString& roomKey)
{
    const qsizetype before = rows_.size();
    const qsizetype overlap = std::min(before, rows.size());
    const bool rekeyed = roomKey != roomKey_;
    roomKey_ = roomKey;

    // With 3 old and 5 new rows of which the first 2 are equal, same is 2 and overlap 3: row 2 is
    // updated and rows 3 to 4 are inserted.
    qsizetype same = 0;
    while (same < overlap && rows_.at(same) == rows.at(same))
        ++same;
    // Rows past the common start that both versions hold change in place.
    if (same < overlap) {
        for (qsizetype i = same; i < overlap; ++i)
            rows_[i] = rows.at(i);
        emit dataChanged(index(int(same)), index(int(overlap - 1)));
    }
    // Rows from same onwards were already announced with every role, so just the equal rows before
    // them need their key refreshed.
    if (rekeyed && same > 0)
        emit dataChanged(index(0), index(int(same - 1)), {KeyRole});

    if (rows.size() > before) {
        beginInsertRows({}, int(before), int(rows.size() - 1));
        for (qsizetype i = before; i < rows.size(); ++i)
            rows_.append(rows.at(i));
        endInsertRows();
    } else if (rows.size() < before) {
        // The model must announce a removal before the rows go: from 5 rows to 3, rows 3 to 4 are
        // announced, then cut.
        beginRemoveRows({}, int(rows.size()), int(before - 1));
        rows_.resize(rows.size());
        endRemoveRows();
    }
    if (rows_.size() != before)
        emit countChanged();
}

void AiChatRoomMessages::append(AiChatRow row)
{
    const int at = int(rows_.size());
    beginInsertRows({}, at, at);
    rows_.append(std::move(row));
    endInsertRows();
    emit countChanged();
}

}  // namespace casoru
