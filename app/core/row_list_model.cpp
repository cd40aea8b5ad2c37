/*
 * Holds rows as maps and serves them to a view through one role per field name. setRows compares
 * the key sequences of the old and new rows: if they differ the whole model is reset, otherwise
 * each row is updated in place and only its changed roles are announced.
 */
#include "app/core/row_list_model.h"

namespace casoru {

RowListModel::RowListModel(QStringList roles, QString key, QObject* parent)
    : QAbstractListModel(parent), roles_(std::move(roles)), key_(std::move(key))
{}

void RowListModel::setRows(QList<QVariantMap> rows)
{
    const auto keyOf = [this](const QList<QVariantMap>& list) {
        QList<QVariant> keys;
        // Without a key field the position stands in, so the two lists differ only when their
        // lengths do.
        for (qsizetype i = 0; i < list.size(); ++i)
            keys.append(key_.isEmpty() ? QVariant(i) : list.at(i).value(key_));
        return keys;
    };
    // Order counts too: keys a, b followed by b, a reset the model, as does one added row.
    if (keyOf(rows) != keyOf(rows_)) {
        const bool countChanges = rows.size() != rows_.size();
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        if (countChanges)
            emit countChanged();
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QList<int> changed;
        for (qsizetype r = 0; r < roles_.size(); ++r) {
            if (rows.at(i).value(roles_.at(r)) != rows_.at(i).value(roles_.at(r)))
                changed.append(Qt::UserRole + 1 + static_cast<int>(r));
        }
        // Stored even when no role changed, since a map may hold fields outside roles_ that get()
        // and rows() still hand out.
        rows_[i] = rows.at(i);
        if (!changed.isEmpty())
            emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)), changed);
    }
}

bool RowListModel::moveRowTo(int from, int to)
{
    const int n = count();
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return false;
    // Qt names the destination as the row the moved one goes before, in the
    // list as it stands before the move.
    if (!beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to))
        return false;
    // QList::move takes the final position: moving row 0 to 2 announces destination 3 above but
    // passes 2 here.
    rows_.move(from, to);
    endMoveRows();
    return true;
}

QVariantMap RowListModel::get(int row) const
{
    return row >= 0 && row < rows_.size() ? rows_.at(row) : QVariantMap();
}

int RowListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant RowListModel::data(const QModelIndex& index, int role) const
{
    // Undoes the numbering of roleNames(): Qt::UserRole + 1 is field 0, and built-in roles such as
    // Qt::DisplayRole turn negative and get an empty value.
    const int field = role - Qt::UserRole - 1;
    if (!index.isValid() || index.row() >= rows_.size() || field < 0 || field >= roles_.size())
        return {};
    return rows_.at(index.row()).value(roles_.at(field));
}

QHash<int, QByteArray> RowListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (qsizetype r = 0; r < roles_.size(); ++r)
        names.insert(Qt::UserRole + 1 + static_cast<int>(r), roles_.at(r).toUtf8());
    return names;
}

}  // namespace casoru
