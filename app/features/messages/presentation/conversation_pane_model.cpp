#include "app/features/messages/presentation/conversation_pane_model.h"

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
    : QSortFilterProxyModel(parent), list_(list), avatars_(avatars)
{
    setSourceModel(&list);
    setDynamicSortFilter(true);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(this, signal, this, &ConversationPaneModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &ConversationPaneModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &ConversationPaneModel::countChanged);
    // The list names its own roles when a count changes; every role of
    // this model derives from the row, so such a row is read whole again.
    connect(&list, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                if (roles.isEmpty())
                    return;
                for (int r = first.row(); r <= last.row(); ++r) {
                    const QModelIndex shown = mapFromSource(sourceModel()->index(r, 0));
                    if (shown.isValid())
                        emit dataChanged(shown, shown);
                }
            });
}

void ConversationPaneModel::setSearchQuery(const QString& query)
{
    if (list_.conversationSearchQuery() == query)
        return;
    list_.setConversationSearchQuery(query);
    invalidateFilter();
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

bool ConversationPaneModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const QString query = list_.conversationSearchQuery().trimmed().toLower();
    if (query.isEmpty())
        return true;
    const std::vector<Json>& rows = list_.conversations();
    return sourceRow >= 0 && sourceRow < int(rows.size()) && matches(rows[std::size_t(sourceRow)], query);
}

QVariant ConversationPaneModel::data(const QModelIndex& index, int role) const
{
    if (role < UserIdRole)
        return QSortFilterProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    const std::vector<Json>& rows = list_.conversations();
    if (!source.isValid() || source.row() >= int(rows.size()))
        return {};
    const Json& row = rows[std::size_t(source.row())];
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
