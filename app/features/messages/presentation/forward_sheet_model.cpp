/*
 * Keeps the full list of forward targets in all_ and a separate list of row positions, shown_, so
 * searching rebuilds only the positions and leaves the targets alone. setConversations and
 * setQuery both end in refilter, which resets the model. Ticks live apart in chosen_, keyed by
 * user id, so they do not depend on which rows are visible.
 */
#include "app/features/messages/presentation/forward_sheet_model.h"

#include <QVariantMap>

namespace casoru::messages {

ForwardSheetModel::ForwardSheetModel(QObject* parent) : QAbstractListModel(parent) {}

void ForwardSheetModel::setConversations(const QVariantList& conversations)
{
    // The positions in shown_ refer to the old list from here until refilter rebuilds them, so
    // refilter has to follow every change of all_.
    all_.clear();
    for (const QVariant& v : conversations) {
        const QVariantMap m = v.toMap();
        Target t{m.value(QStringLiteral("userId")).toString(), m.value(QStringLiteral("displayName")).toString(),
                 m.value(QStringLiteral("email")).toString(), m.value(QStringLiteral("label")).toString(),
                 m.value(QStringLiteral("pictureUrl")).toString()};
        // Ticks are keyed by user id, so an entry without one could not be chosen and is dropped.
        if (!t.userId.isEmpty())
            all_.push_back(std::move(t));
    }
    refilter();
}

void ForwardSheetModel::setQuery(const QString& query)
{
    if (query == query_)
        return;
    query_ = query;
    emit queryChanged();
    refilter();
}

void ForwardSheetModel::setMessageCount(int count)
{
    if (count == messageCount_)
        return;
    messageCount_ = count;
    emit messageCountChanged();
}

QString ForwardSheetModel::title() const
{
    return messageCount_ == 1 ? QStringLiteral("Forward message")
                              : QStringLiteral("Forward %1 messages").arg(messageCount_);
}

QString ForwardSheetModel::sendLabel() const
{
    return chosen_.isEmpty() ? QStringLiteral("Send") : QStringLiteral("Send to %1").arg(chosen_.size());
}

void ForwardSheetModel::toggle(const QString& userId)
{
    if (userId.isEmpty())
        return;
    // removeOne answers false when the id was not ticked, and then it is appended. Toggling a, b,
    // a, a gives [a], [a, b], [b], [b, a]: a person ticked again moves to the end.
    if (!chosen_.removeOne(userId))
        chosen_.append(userId);
    // The loop runs on after a match because setConversations does not merge entries with the same
    // user id. A ticked person hidden by the search has no row to refresh.
    for (int row = 0; row < int(shown_.size()); ++row)
        if (all_[std::size_t(shown_[std::size_t(row)])].userId == userId)
            emit dataChanged(index(row), index(row), {CheckedRole});
    emit choiceChanged();
}

void ForwardSheetModel::refilter()
{
    // Surrounding spaces are ignored, so " Mia " searches for "mia", and a query of spaces alone
    // shows everyone.
    const QString needle = query_.trimmed().toLower();
    beginResetModel();
    shown_.clear();
    for (int i = 0; i < int(all_.size()); ++i) {
        const Target& t = all_[std::size_t(i)];
        if (needle.isEmpty() || t.displayName.toLower().contains(needle) || t.email.toLower().contains(needle))
            shown_.push_back(i);
    }
    endResetModel();
    emit countChanged();
}

int ForwardSheetModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(shown_.size());
}

QVariant ForwardSheetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(shown_.size()))
        return {};
    const Target& t = all_[std::size_t(shown_[std::size_t(index.row())])];
    switch (role) {
    case UserIdRole: return t.userId;
    // A blank display name falls back to the e-mail address, so the row still has a title.
    case TitleRole: return t.displayName.trimmed().isEmpty() ? t.email : t.displayName.trimmed();
    case LabelRole: return t.label;
    case PictureUrlRole: return t.pictureUrl;
    case CheckedRole: return chosen_.contains(t.userId);
    default: return {};
    }
}

QHash<int, QByteArray> ForwardSheetModel::roleNames() const
{
    return {{UserIdRole, "userId"},
            {TitleRole, "title"},
            {LabelRole, "label"},
            {PictureUrlRole, "pictureUrl"},
            {CheckedRole, "checked"}};
}

}  // namespace casoru::messages
