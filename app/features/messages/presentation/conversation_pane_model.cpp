#include "app/features/messages/presentation/conversation_pane_model.h"

#include <algorithm>

#include "app/features/messages/data/dm_message_merge.h"
#include "app/features/messages/presentation/avatar_cache.h"
#include "app/features/messages/presentation/conversation_list_model.h"
#include "app/features/messages/presentation/conversation_row_text.h"

namespace casoru::messages {
namespace {

using Json = nlohmann::ordered_json;

bool matches(const Json& row, const QString& query)
{
    return textOf(row, "displayName").toLower().contains(query) || textOf(row, "email").toLower().contains(query) ||
        textOf(row, "userId").toLower().contains(query);
}

}  // namespace

ConversationPaneModel::ConversationPaneModel(ConversationListModel& list, AvatarCache& avatars, QObject* parent)
    : QAbstractListModel(parent), list_(list), avatars_(avatars)
{
    rebuild();
    connect(&list, &QAbstractItemModel::modelReset, this, [this] {
        beginResetModel();
        rebuild();
        endResetModel();
        emit countChanged();
    });
    connect(&list, &QAbstractItemModel::layoutChanged, this, [this] {
        beginResetModel();
        rebuild();
        endResetModel();
        emit countChanged();
    });
    connect(&list, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { onInserted(first, last); });
    connect(&list, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { onRemoved(first, last); });
    // The list moves one row at a time; the shown row moves before the list's
    // rows are read again, so both sides agree at every signal.
    connect(&list, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this](const QModelIndex&, int first, int last, const QModelIndex&, int dest) {
                if (first == last)
                    onMoved(first, dest > first ? dest - 1 : dest);
            });
    connect(&list, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int first, int last, const QModelIndex&, int) {
                if (first != last) {
                    beginResetModel();
                    rebuild();
                    endResetModel();
                    emit countChanged();
                    return;
                }
                if (movingFrom_ >= 0)
                    endMoveRows();
                movingFrom_ = -1;
            });
    // Every role of this model derives from the row, so a changed row is
    // read whole again (and may join or leave the search's rows).
    connect(&list, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last) { onChanged(first.row(), last.row()); });
}

bool ConversationPaneModel::accepts(int sourceRow) const
{
    const QString query = list_.conversationSearchQuery().trimmed().toLower();
    if (query.isEmpty())
        return true;
    const std::vector<Json>& rows = list_.conversations();
    return sourceRow >= 0 && sourceRow < int(rows.size()) && matches(rows[std::size_t(sourceRow)], query);
}

int ConversationPaneModel::shownRowOf(int sourceRow) const
{
    return int(std::lower_bound(shown_.begin(), shown_.end(), sourceRow) - shown_.begin());
}

void ConversationPaneModel::rebuild()
{
    shown_.clear();
    const int n = list_.count();
    shown_.reserve(std::size_t(n));
    for (int r = 0; r < n; ++r)
        if (accepts(r))
            shown_.push_back(r);
}

void ConversationPaneModel::onInserted(int first, int last)
{
    const int n = last - first + 1;
    const int at = shownRowOf(first);
    for (std::size_t i = std::size_t(at); i < shown_.size(); ++i)
        shown_[i] += n;
    std::vector<int> added;
    for (int r = first; r <= last; ++r)
        if (accepts(r))
            added.push_back(r);
    if (added.empty())
        return;
    beginInsertRows({}, at, at + int(added.size()) - 1);
    shown_.insert(shown_.begin() + at, added.begin(), added.end());
    endInsertRows();
    emit countChanged();
}

void ConversationPaneModel::onRemoved(int first, int last)
{
    const int n = last - first + 1;
    const int from = shownRowOf(first);
    const int to = shownRowOf(last + 1);
    if (to > from) {
        beginRemoveRows({}, from, to - 1);
        shown_.erase(shown_.begin() + from, shown_.begin() + to);
        endRemoveRows();
    }
    for (std::size_t i = std::size_t(from); i < shown_.size(); ++i)
        shown_[i] -= n;
    if (to > from)
        emit countChanged();
}

void ConversationPaneModel::onMoved(int from, int to)
{
    // The list's row `from` ends at `to`; those between shift by one.
    const int at = shownRowOf(from);
    const bool isShown = at < int(shown_.size()) && shown_[std::size_t(at)] == from;
    const int lo = std::min(from, to);
    const int hi = std::max(from, to);
    const int step = to > from ? -1 : 1;
    const auto shift = [&] {
        for (int& r : shown_)
            if (r >= lo && r <= hi && r != from)
                r += step;
    };
    if (!isShown) {
        shift();
        return;
    }
    // Where it lands among the other shown rows, worked out before anything
    // changes, so the view hears of the move while both sides are as before.
    const int target = to > from ? int(std::upper_bound(shown_.begin(), shown_.end(), to) - shown_.begin()) - 1
                                 : int(std::lower_bound(shown_.begin(), shown_.end(), to) - shown_.begin());
    if (target != at) {
        movingFrom_ = at;
        // Qt's destination is the row before which it lands, in the old rows.
        beginMoveRows({}, at, at, {}, target > at ? target + 1 : target);
    }
    shown_.erase(shown_.begin() + at);
    shift();
    shown_.insert(shown_.begin() + target, to);
}

void ConversationPaneModel::onChanged(int first, int last)
{
    for (int r = first; r <= last; ++r) {
        const int at = shownRowOf(r);
        const bool isShown = at < int(shown_.size()) && shown_[std::size_t(at)] == r;
        const bool wanted = accepts(r);
        if (isShown && !wanted) {
            beginRemoveRows({}, at, at);
            shown_.erase(shown_.begin() + at);
            endRemoveRows();
            emit countChanged();
        } else if (!isShown && wanted) {
            beginInsertRows({}, at, at);
            shown_.insert(shown_.begin() + at, r);
            endInsertRows();
            emit countChanged();
        } else if (isShown) {
            emit dataChanged(index(at, 0), index(at, 0));
        }
    }
}

void ConversationPaneModel::setSearchQuery(const QString& query)
{
    if (list_.conversationSearchQuery() == query)
        return;
    list_.setConversationSearchQuery(query);
    beginResetModel();
    rebuild();
    endResetModel();
    emit countChanged();
}

void ConversationPaneModel::setPeerTests(PeerTest online, PeerTest typing)
{
    online_ = std::move(online);
    typing_ = std::move(typing);
    refreshPeerRoles();
}

void ConversationPaneModel::setDeletingTest(PeerTest deleting)
{
    deleting_ = std::move(deleting);
    refreshPeerRoles();
}

void ConversationPaneModel::setActivePeer(const QString& userId)
{
    if (activePeer_ == userId)
        return;
    activePeer_ = userId;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {SelectedRole});
}

void ConversationPaneModel::refreshPeerRoles()
{
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {OnlineRole, TypingRole, DeletingRole});
}

QString ConversationPaneModel::userIdAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return data(index(row, 0), UserIdRole).toString();
}

int ConversationPaneModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(shown_.size());
}

QVariant ConversationPaneModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(shown_.size()))
        return {};
    const int source = shown_[std::size_t(index.row())];
    const std::vector<Json>& rows = list_.conversations();
    if (source < 0 || source >= int(rows.size()))
        return {};
    if (role < UserIdRole)
        return list_.data(list_.index(source), role);
    const Json& row = rows[std::size_t(source)];
    const QString peer = textOf(row, "userId");
    switch (role) {
    case UserIdRole: return peer;
    case DisplayNameRole: return textOf(row, "displayName");
    case AvatarSourceRole: return avatars_.imageSource(textOf(row, "pictureUrl"));
    case OnlineRole: return bool(online_ && online_(peer));
    case TypingRole: return bool(typing_ && typing_(peer));
    case SelectedRole: return !peer.isEmpty() && peer == activePeer_;
    case DeletingRole: return bool(deleting_ && deleting_(peer));
    case UnreadRole: return list_.unreadCount(peer);
    default: break;
    }
    const ConversationRowText t = conversationRowText(row, list_.unreadCount(peer));
    switch (role) {
    case LabelRole: return t.label;
    case InitialRole: return t.initial;
    case PreviewRole: return t.preview;
    case KindRole: return t.kind;
    case MetaRole: return t.meta;
    case BadgeRole: return t.badge;
    default: return {};
    }
}

QHash<int, QByteArray> ConversationPaneModel::roleNames() const
{
    return {{UserIdRole, "userId"},     {DisplayNameRole, "displayName"},
            {LabelRole, "label"},       {InitialRole, "initial"},
            {PreviewRole, "preview"},   {KindRole, "kind"},
            {MetaRole, "meta"},         {BadgeRole, "badge"},
            {UnreadRole, "unread"},     {AvatarSourceRole, "avatarSource"},
            {OnlineRole, "online"},     {TypingRole, "typing"},
            {SelectedRole, "selected"}, {DeletingRole, "deleting"}};
}

}  // namespace casoru::messages
