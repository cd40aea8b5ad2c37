/*
 * Shows a window onto another list model without copying its data: each read is shifted by first_
 * and passed to the source. A new first, a new count and structural source changes meet in
 * follow(), which compares what the window can show now with shown_, the row count views were last
 * told. Value changes take a shorter path through onSourceChanged().
 */
#include "app/features/dashboard/presentation/dashboard_device_grid_row.h"

#include <algorithm>

namespace casoru {

DashboardDeviceGridRow::DashboardDeviceGridRow(QObject* parent) : QAbstractListModel(parent) {}

void DashboardDeviceGridRow::setSource(QAbstractItemModel* source)
{
    if (source_ == source)
        return;
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    beginResetModel();
    source_ = source;
    // Set inside the reset, so views never see the new source with the old row count.
    shown_ = available();
    endResetModel();
    if (source_) {
        connect(source_, &QAbstractItemModel::dataChanged, this, &DashboardDeviceGridRow::onSourceChanged);
        // Rows coming or going shift every later tile: the slice reads its
        // places again.
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(source_, signal, this, &DashboardDeviceGridRow::follow);
        connect(source_, &QAbstractItemModel::rowsMoved, this, &DashboardDeviceGridRow::follow);
        connect(source_, &QAbstractItemModel::modelReset, this, &DashboardDeviceGridRow::follow);
        connect(source_, &QAbstractItemModel::layoutChanged, this, &DashboardDeviceGridRow::follow);
    }
    emit sourceChanged();
}

void DashboardDeviceGridRow::setFirst(int first)
{
    first = std::max(0, first);
    if (first_ == first)
        return;
    first_ = first;
    follow();
    emit firstChanged();
}

void DashboardDeviceGridRow::setCount(int count)
{
    count = std::max(0, count);
    if (count_ == count)
        return;
    count_ = count;
    follow();
    emit countChanged();
}

int DashboardDeviceGridRow::available() const
{
    if (!source_)
        return 0;
    // A window past the end gives a negative difference, held at 0. With 10 source rows and count_
    // 4, first_ 8 gives 2 and first_ 12 gives 0.
    return std::clamp(source_->rowCount() - first_, 0, count_);
}

void DashboardDeviceGridRow::follow()
{
    const int next = available();
    // The tiles that stay keep their delegates and read their new values.
    const int kept = std::min(shown_, next);
    // Rows come and go at the tail, since a row here is a place, not a device. Going from 4 to 2
    // removes rows 2 to 3 and rereads 0 to 1.
    if (next < shown_) {
        beginRemoveRows({}, next, shown_ - 1);
        shown_ = next;
        endRemoveRows();
    } else if (next > shown_) {
        beginInsertRows({}, shown_, next - 1);
        shown_ = next;
        endInsertRows();
    }
    if (kept > 0)
        emit dataChanged(index(0), index(kept - 1));
}

void DashboardDeviceGridRow::onSourceChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                             const QList<int>& roles)
{
    // Cuts the source range to the window. With first_ 4 and shown_ 4, source rows 2 to 5 become 0
    // to 1; rows 0 to 3 give to = -1 and no signal.
    const int from = std::max(topLeft.row(), first_) - first_;
    const int to = std::min(bottomRight.row(), first_ + shown_ - 1) - first_;
    if (from <= to)
        emit dataChanged(index(from), index(to), roles);
}

int DashboardDeviceGridRow::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shown_;
}

QVariant DashboardDeviceGridRow::data(const QModelIndex& index, int role) const
{
    if (!source_ || !index.isValid() || index.row() >= shown_)
        return {};
    return source_->data(source_->index(first_ + index.row(), 0), role);
}

QHash<int, QByteArray> DashboardDeviceGridRow::roleNames() const
{
    return source_ ? source_->roleNames() : QHash<int, QByteArray>();
}

}  // namespace casoru
