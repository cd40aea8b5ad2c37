/*
 * Serves the conversation to a QML list by role name, from one vector that append() extends at its
 * end and at() reads with a bounds check.
 */
#include "app/features/support/presentation/support_entries_model.h"

namespace casoru {

int SupportEntriesModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant SupportEntriesModel::data(const QModelIndex& index, int role) const
{
    const SupportEntry* e = at(index.row());
    if (!e)
        return {};
    switch (role) {
    case TextRole: return e->text;
    case IsUserRole: return e->isUser;
    case IsVoiceRole: return e->isVoice;
    case HasAudioRole: return e->audioPath.has_value() && !e->audioPath->isEmpty();
    default: return {};
    }
}

QHash<int, QByteArray> SupportEntriesModel::roleNames() const
{
    return {{TextRole, "text"}, {IsUserRole, "isUser"}, {IsVoiceRole, "isVoice"}, {HasAudioRole, "hasAudio"}};
}

void SupportEntriesModel::append(SupportEntry entry)
{
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    entries_.push_back(std::move(entry));
    endInsertRows();
    emit countChanged();
}

const SupportEntry* SupportEntriesModel::at(int row) const
{
    // The pointer lasts until the next append(), which may move the vector's storage.
    return row >= 0 && row < count() ? &entries_[std::size_t(row)] : nullptr;
}

}  // namespace casoru
