/*
 * Feeds a list view from loaded entries through two parallel vectors: one holds the indices of the
 * entries that pass the filter, the other a slot for each one's finished row. Every setter ends in
 * the same rebuild, which resets the model and empties the slots. Reads check the row range, then
 * build a row on first use and keep it until the next rebuild.
 */
#include "app/widgets/logs/log_rows_model.h"

#include <utility>

namespace casoru {

LogRowsModel::LogRowsModel(QStringList roles, QObject* parent) : QAbstractListModel(parent), roles_(std::move(roles)) {}

void LogRowsModel::setFormatter(Formatter formatter)
{
    formatter_ = std::move(formatter);
    refresh();
}

void LogRowsModel::setEntries(QList<Json> entries)
{
    entries_ = std::move(entries);
    rebuild();
}

void LogRowsModel::setFilter(Filter filter)
{
    filter_ = std::move(filter);
    rebuild();
}

void LogRowsModel::refresh()
{
    rebuild();
}

void LogRowsModel::rebuild()
{
    const int before = count();
    beginResetModel();
    shown_.clear();
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (!filter_ || filter_(entries_[i]))
            shown_.push_back(i);
    }
    cache_.assign(shown_.size(), std::nullopt);
    endResetModel();
    if (count() != before)
        emit countChanged();
}

const QVariantMap& LogRowsModel::rowAt(int row) const
{
    // Callers must have checked the range. A row built without a formatter is an empty map and is
    // cached like the others.
    std::optional<QVariantMap>& slot = cache_[static_cast<size_t>(row)];
    if (!slot)
        slot = formatter_ ? formatter_(entries_[shown_[static_cast<size_t>(row)]]) : QVariantMap{};
    return *slot;
}

QVariantMap LogRowsModel::get(int row) const
{
    if (row < 0 || row >= count())
        return {};
    return rowAt(row);
}

int LogRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant LogRowsModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    // Undoes the numbering of roleNames(): Qt::UserRole + 1 is field 0, while Qt::DisplayRole
    // comes out negative and gets an empty value.
    const int field = role - Qt::UserRole - 1;
    if (!index.isValid() || row < 0 || row >= count() || field < 0 || field >= roles_.size())
        return {};
    return rowAt(row).value(roles_[field]);
}

QHash<int, QByteArray> LogRowsModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < roles_.size(); ++i)
        names.insert(Qt::UserRole + 1 + i, roles_[i].toUtf8());
    return names;
}

}  // namespace casoru
