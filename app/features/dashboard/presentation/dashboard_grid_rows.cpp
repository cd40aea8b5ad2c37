/*
 * Splits the flat tile list into rows of equal length for a vertical view. DashboardGridRows works
 * out from the width and the tile count how many rows there are and which tiles each starts with
 * and holds. DashboardGridRange is a window of first and count onto the tile model and passes on
 * the changes inside it. Both keep their own row numbers and bring them up to date in a sync
 * method, which the setters and the source's signals call.
 */
#include "app/features/dashboard/presentation/dashboard_grid_rows.h"

#include <QQuickItem>

#include <algorithm>
#include <cmath>

#include "app/features/dashboard/presentation/dashboard_grid.h"
#include "app/features/dashboard/presentation/dashboard_grid_model.h"

namespace casoru {

// Returns at least 1, so sync can divide by it even before a width is known. The negated test also
// catches a tile width that is not a number.
int dashboardTilesPerRow(qreal width, qreal tileWidth)
{
    if (!(tileWidth > 0) || !std::isfinite(width) || width <= 0)
        return 1;
    // n tiles need n * tile + (n - 1) * gap; the tile width is that sum cut
    // into equal parts, so allow for its rounding.
    const qreal n = (width + kTileGap) / (tileWidth + kTileGap);
    // For width 700 and tiles of 166 this is 712 / 178 = 4. The small addition keeps a quotient
    // just under 4 from being cut to 3.
    return std::clamp(static_cast<int>(std::floor(n + 1e-6)), 1, 1000);
}

// --- rows -------------------------------------------------------------------

DashboardGridRows::DashboardGridRows(QObject* parent) : QAbstractListModel(parent) {}

// Moves within the tile model are not listened to, since they leave the number of tiles as it was.
void DashboardGridRows::setTiles(DashboardGridModel* tiles)
{
    if (tiles_ == tiles)
        return;
    if (tiles_)
        disconnect(tiles_, nullptr, this, nullptr);
    tiles_ = tiles;
    if (tiles_) {
        // Only the number of tiles shapes the rows; what a tile shows is its
        // row's range's business.
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(tiles_, signal, this, &DashboardGridRows::sync);
        connect(tiles_, &QAbstractItemModel::modelReset, this, &DashboardGridRows::sync);
        connect(tiles_, &QObject::destroyed, this, &DashboardGridRows::sync);
    }
    sync();
    emit tilesChanged();
}

void DashboardGridRows::setWidth(qreal width)
{
    // qFuzzyCompare compares relatively and is of little use near 0, so both sides are shifted by
    // 1.
    if (qFuzzyCompare(width_ + 1, width + 1))
        return;
    width_ = width;
    sync();
}

void DashboardGridRows::setMinTile(qreal v)
{
    if (qFuzzyCompare(minTile_ + 1, v + 1))
        return;
    minTile_ = v;
    sync();
}

void DashboardGridRows::setMaxTile(qreal v)
{
    if (qFuzzyCompare(maxTile_ + 1, v + 1))
        return;
    maxTile_ = v;
    sync();
}

void DashboardGridRows::setEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    sync();
    emit enabledChanged();
}

// Recomputes the rows and reports the difference. The old values are kept in locals because the
// members change midway, while views may already call data().
void DashboardGridRows::sync()
{
    const qreal tileWidth = dashboardTileWidth(width_, minTile_, maxTile_);
    const int perRow = dashboardTilesPerRow(width_, tileWidth);
    // A disabled grid counts as having no tiles, so its rows are removed by the same path as any
    // others.
    const int tileCount = enabled_ && tiles_ ? tiles_->count() : 0;
    // Rounded up: 10 tiles at 4 a row give 13 / 4 = 3 rows, the last holding 2.
    const int rows = (tileCount + perRow - 1) / perRow;
    const bool geometry = !qFuzzyCompare(tileWidth_ + 1, tileWidth + 1) || perRow != perRow_;
    // Announced only when rows exist before and after; relayoutStarted goes out while the old rows
    // still stand, and relayoutFinished after all other signals.
    const bool relayout = perRow != perRow_ && rowCount_ > 0 && rows > 0;
    if (!geometry && tileCount == tileCount_)
        return;
    if (relayout)
        emit relayoutStarted();
    const int oldRows = rowCount_;
    const int oldPerRow = perRow_;
    const int oldTiles = tileCount_;
    tileWidth_ = tileWidth;
    perRow_ = perRow;
    // Rows that stay and show other tiles than before: all of them when a row
    // holds another number, else the last old row when the count moved.
    int firstChanged = oldRows;
    if (perRow != oldPerRow)
        firstChanged = 0;
    else if (tileCount != oldTiles && oldRows > 0)
        firstChanged = std::min(oldRows - 1, tileCount > 0 ? (std::min(tileCount, oldTiles) - 1) / perRow : 0);
    if (rows < oldRows) {
        beginRemoveRows({}, rows, oldRows - 1);
        tileCount_ = tileCount;
        rowCount_ = rows;
        endRemoveRows();
    } else if (rows > oldRows) {
        beginInsertRows({}, oldRows, rows - 1);
        tileCount_ = tileCount;
        rowCount_ = rows;
        endInsertRows();
    }
    // Needed when the number of rows is unchanged, as from 10 to 11 tiles, where neither branch
    // above has stored the count.
    tileCount_ = tileCount;
    rowCount_ = rows;
    const int lastChanged = std::min(oldRows, rows) - 1;
    if (firstChanged <= lastChanged)
        emit dataChanged(index(firstChanged), index(lastChanged));
    if (geometry)
        emit geometryChanged();
    if (rows != oldRows)
        emit countChanged();
    if (relayout)
        emit relayoutFinished();
}

// Gives -1 for an unknown key or while the grid is disabled. Tile 9 at 4 a row is in row 2.
int DashboardGridRows::rowOfTile(const QString& key) const
{
    if (!tiles_ || !enabled_)
        return -1;
    const QList<DashboardTile>& all = tiles_->tiles();
    for (int i = 0; i < all.size(); ++i)
        if (all[i].key == key)
            return i / perRow_;
    return -1;
}

namespace {

// Searches depth first through childItems, the visual tree, and returns the first match, the root
// included.
QQuickItem* dashboardGridRowsFind(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = dashboardGridRowsFind(child, name))
            return found;
    return nullptr;
}

}  // namespace

QObject* DashboardGridRows::findItem(QObject* root, const QString& name) const
{
    return dashboardGridRowsFind(qobject_cast<QQuickItem*>(root), name);
}

// Tab navigation follows the order of sibling items, which need not match the row order in a view
// that creates delegates while scrolling. This restacks them as header, rows by index, footer.
void DashboardGridRows::arrangeTabOrder(QObject* viewObject) const
{
    auto* view = qobject_cast<QQuickItem*>(viewObject);
    auto* content = view ? view->property("contentItem").value<QQuickItem*>() : nullptr;
    if (!content)
        return;
    auto* header = view->property("headerItem").value<QQuickItem*>();
    auto* footer = view->property("footerItem").value<QQuickItem*>();
    QList<QQuickItem*> rows;
    for (QQuickItem* child : content->childItems())
        if (child != header && child != footer && child->property("index").isValid())
            rows << child;
    std::stable_sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->property("index").toInt() < b->property("index").toInt();
    });
    QList<QQuickItem*> order;
    // stackAfter works among siblings only, so a header or footer with another parent is left out.
    if (header && header->parentItem() == content)
        order << header;
    order << rows;
    if (footer && footer->parentItem() == content)
        order << footer;
    // Only what is out of place moves, so a settled view is left alone.
    QList<QQuickItem*> present;
    for (QQuickItem* child : content->childItems())
        if (order.contains(child))
            present << child;
    if (present == order)
        return;
    // The first item is the anchor and each later one is placed behind its predecessor, so
    // children 3, 4, 2 end as 2, 3, 4.
    for (int i = 1; i < order.size(); ++i)
        order[i]->stackAfter(order[i - 1]);
}

int DashboardGridRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rowCount_;
}

QVariant DashboardGridRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount_)
        return {};
    const int first = index.row() * perRow_;
    switch (role) {
    case FirstRole: return first;
    case TileCountRole: return std::min(perRow_, tileCount_ - first);
    default: return {};
    }
}

QHash<int, QByteArray> DashboardGridRows::roleNames() const
{
    return {{FirstRole, "first"}, {TileCountRole, "tileCount"}};
}

// --- one row's tiles --------------------------------------------------------

DashboardGridRange::DashboardGridRange(QObject* parent) : QAbstractListModel(parent) {}

void DashboardGridRange::setSource(DashboardGridModel* source)
{
    if (source_ == source)
        return;
    for (const auto& c : std::as_const(connections_))
        disconnect(c);
    connections_.clear();
    source_ = source;
    if (source_) {
        connections_ << connect(
            source_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                if (!active_)
                    return;
                // Translates source rows to the range's own and clips them. With first_ 8 and 4
                // rows shown, source rows 6 to 9 become 0 to 1; a change wholly outside leaves
                // from above to.
                const int from = std::max(topLeft.row(), first_) - first_;
                const int to = std::min(bottomRight.row(), first_ + shown_ - 1) - first_;
                if (from > to)
                    return;
                if (!following_) {
                    // While not following, changes merge into one span that setFollowing reports
                    // later; rows lying between two changes are reported with them.
                    heldFrom_ = heldFrom_ < 0 ? from : std::min(heldFrom_, from);
                    heldTo_ = std::max(heldTo_, to);
                    return;
                }
                emit dataChanged(index(from), index(to), roles);
            });
        // A tile that comes, goes or moves shifts what the range holds from
        // that tile on; the rows before it show what they showed.
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connections_ << connect(source_, signal, this, [this](const QModelIndex&, int first, int) { sync(first); });
        connections_ << connect(
            source_, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int, const QModelIndex&, int row) { sync(std::min(start, row)); });
        connections_ << connect(source_, &QAbstractItemModel::modelReset, this, [this] { sync(); });
        connections_ << connect(source_, &QAbstractItemModel::layoutChanged, this, [this] { sync(); });
    }
    sync();
    emit sourceChanged();
}

void DashboardGridRange::setFirst(int first)
{
    first = std::max(0, first);
    if (first_ == first)
        return;
    first_ = first;
    sync();
    emit rangeChanged();
}

void DashboardGridRange::setCount(int count)
{
    count = std::max(0, count);
    if (count_ == count)
        return;
    count_ = count;
    sync();
    emit rangeChanged();
}

void DashboardGridRange::setActive(bool active)
{
    if (active_ == active)
        return;
    // Set before sync, which returns at once while the range is inactive.
    active_ = active;
    // What changed meanwhile shows at once: every row that stays reports
    // its values as changed.
    sync();
    emit activeChanged();
}

void DashboardGridRange::setFollowing(bool following)
{
    if (following_ == following)
        return;
    following_ = following;
    if (following_ && active_ && heldFrom_ >= 0) {
        // The range may have shrunk since the span was noted, so its end is cut to the rows still
        // shown.
        const int to = std::min(heldTo_, shown_ - 1);
        if (heldFrom_ <= to)
            emit dataChanged(index(heldFrom_), index(to));
    }
    // Cleared even when inactive, as activation reports every staying row anyway.
    if (following_)
        heldFrom_ = heldTo_ = -1;
    emit followingChanged();
}

// Fits the window to the source and reports staying rows from fromSourceRow on. Removal comes
// first and insertion last, so the changed rows reported between them exist both before and after.
void DashboardGridRange::sync(int fromSourceRow)
{
    if (!active_)
        return;
    // Every row that stays is told below, so nothing is held any longer.
    if (fromSourceRow <= first_)
        heldFrom_ = heldTo_ = -1;
    const int available = source_ ? source_->rowCount() : 0;
    // A window starting past the source's end gives a negative number, raised to 0. The setter
    // keeps count_ from being negative, which clamp needs for its bounds.
    const int next = std::clamp(available - first_, 0, count_);
    const int stay = std::min(shown_, next);
    if (next < shown_) {
        beginRemoveRows({}, next, shown_ - 1);
        shown_ = next;
        endRemoveRows();
    }
    // With first_ 4 and a source row removed at 5, row 0 keeps its tile and reporting starts at
    // row 1.
    const int firstChanged = std::max(0, fromSourceRow - first_);
    if (firstChanged < stay)
        emit dataChanged(index(firstChanged), index(stay - 1));
    if (next > shown_) {
        beginInsertRows({}, shown_, next - 1);
        shown_ = next;
        endInsertRows();
    }
}

int DashboardGridRange::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shown_;
}

QVariant DashboardGridRange::data(const QModelIndex& index, int role) const
{
    if (!source_ || !index.isValid() || index.row() < 0 || index.row() >= shown_)
        return {};
    // Nothing is cached, so values are the source's current ones even while changes are held back
    // or the range is inactive. If the source has shrunk and sync has not run yet, index() is
    // invalid and the source answers with an empty value.
    return source_->data(source_->index(first_ + index.row()), role);
}

QHash<int, QByteArray> DashboardGridRange::roleNames() const
{
    // Fixed, so a view that asks before the source is set sees every role.
    return DashboardGridModel::roleTable();
}

}  // namespace casoru
