/*
 * Turns dashboard state into list rows and reports each difference to views as removals, moves,
 * inserts and changed rows. A change of the source passes through inputOf and setInput into
 * rebuild, which builds a fresh tile list at the clock's now and hands it to apply. The age timer
 * leads to the same rebuild, so time passing and new data share one path. armAgeTimer runs after
 * apply because it reads the deadlines of the tiles just stored.
 */
#include "app/features/dashboard/presentation/dashboard_grid_model.h"

#include "app/core/clock.h"
#include "app/features/dashboard/presentation/dashboard_screen_state.h"

namespace casoru {
namespace {

// Each chip becomes a map so that QML can read its fields by name; the keys here are the names a
// delegate has to use.
QVariantList chipList(const QList<DashboardChip>& chips)
{
    QVariantList out;
    out.reserve(chips.size());
    for (const DashboardChip& c : chips)
        out << QVariantMap{{"text", c.text}, {"icon", c.icon}, {"tone", c.tone}, {"status", c.status}};
    return out;
}

QVariantList actionList(const QList<DashboardTileAction>& actions)
{
    QVariantList out;
    out.reserve(actions.size());
    for (const DashboardTileAction& a : actions)
        out << QVariantMap{
            {"icon", a.icon}, {"label", a.label}, {"route", a.target.route}, {"arguments", a.target.arguments}};
    return out;
}

}  // namespace

DashboardGridModel::DashboardGridModel(QObject* parent) : QAbstractListModel(parent), ageTimer_(new ClockTimer(this))
{
    ageTimer_->setSingleShot(true);
    connect(ageTimer_, &ClockTimer::timeout, this, &DashboardGridModel::rebuild);
}

DashboardGridModel::~DashboardGridModel() = default;

void DashboardGridModel::setSource(DashboardScreenState* source)
{
    if (source_ == source)
        return;
    disconnect(sourceConnection_);
    source_ = source;
    if (source_) {
        // The state is read afresh on every change, and setInput runs once at once, so the grid
        // does not wait for the source's first signal. sourceChanged follows last, when the tiles
        // already belong to the new source.
        sourceConnection_ =
            connect(source_, &DashboardScreenState::changed, this, [this] { setInput(inputOf(*source_)); });
        setInput(inputOf(*source_));
    } else {
        setInput({});
    }
    emit sourceChanged();
}

void DashboardGridModel::setActive(bool active)
{
    if (active_ == active)
        return;
    active_ = active;
    if (active_)
        rebuild();  // ages judged at the moment the grid shows again
    else
        ageTimer_->stop();
    emit activeChanged();
}

DashboardGridInput DashboardGridModel::inputOf(const DashboardScreenState& state)
{
    DashboardGridInput in;
    in.extensions = state.extensions();
    in.temps = state.temps();
    in.tempNames = state.tempNames();
    in.detectors = state.detectors();
    in.sensors = state.sensors();
    in.covers = state.covers();
    in.voiceHubs = state.voiceHubs();
    in.irDevices = state.irDevices();
    in.userId = state.userId();
    // Only the keys are taken, since a tile shows whether its socket is pending and nothing more
    // about the confirmation.
    for (const QString& key : state.pendingConfirmations().keys())
        in.pending.insert(key);
    return in;
}

void DashboardGridModel::setInput(DashboardGridInput input)
{
    // Compared before the move below overwrites the old input; the signal waits until the tiles of
    // the new user are in place.
    const bool userChanged = input.userId != input_.userId;
    input_ = std::move(input);
    rebuild();
    if (userChanged)
        emit userIdChanged();
}

void DashboardGridModel::rebuild()
{
    apply(buildDashboardTiles(input_, Clock::instance().now()));
    armAgeTimer();
}

// Arms the single-shot timer for the earliest freshUntil. With tiles that expire in 5 s and 60 s
// it starts at 5000 ms; the rebuild it triggers then arms it for the next one. Without a deadline
// it stays stopped.
void DashboardGridModel::armAgeTimer()
{
    ageTimer_->stop();
    if (!active_)
        return;
    std::optional<QDateTime> first;
    for (const DashboardTile& t : std::as_const(tiles_)) {
        if (t.freshUntil && (!first || *t.freshUntil < *first))
            first = t.freshUntil;
    }
    // A deadline already passed gives a negative span, which is raised to 0 so the rebuild comes
    // at once.
    if (first)
        ageTimer_->start(std::max<qint64>(0, Clock::instance().now().msecsTo(*first)));
}

// Changes tiles_ into next in steps: remove, reorder, insert, update. Each step relies on the one
// before, and tiles are matched by key, so keys must be unique within next.
void DashboardGridModel::apply(QList<DashboardTile> next)
{
    const int before = int(tiles_.size());
    QHash<QString, int> nextIndex;
    nextIndex.reserve(next.size());
    for (int i = 0; i < next.size(); ++i)
        nextIndex.insert(next[i].key, i);

    // Tiles that went leave in runs, from the back: a home that shrinks from
    // a thousand devices to a dozen is a few removals, not a thousand.
    for (int i = int(tiles_.size()) - 1; i >= 0; --i) {
        if (nextIndex.contains(tiles_[i].key))
            continue;
        const int last = i;
        // With A B C D E becoming A E, i starts this run at D and walks back to B, so rows 1 to 3
        // leave in one removal. Going backwards keeps the lower row numbers valid.
        while (i > 0 && !nextIndex.contains(tiles_[i - 1].key))
            --i;
        beginRemoveRows(QModelIndex(), i, last);
        tiles_.remove(i, last - i + 1);
        endRemoveRows();
    }
    // The first build (or one after everything went) inserts all at once,
    // so views lay out once rather than once a tile.
    if (tiles_.isEmpty() && !next.isEmpty()) {
        beginInsertRows(QModelIndex(), 0, int(next.size()) - 1);
        tiles_ = std::move(next);
        endInsertRows();
        emit countChanged();
        return;
    }

    // The tiles that stay, in next's order. A few out of place move; when
    // many are, the grid is laid out afresh instead of row by row.
    bool inOrder = true;
    // Only tiles also found in next are left, so each key has a position there, and the order is
    // right when those positions rise.
    for (int i = 1; i < tiles_.size() && inOrder; ++i)
        inOrder = nextIndex.value(tiles_[i - 1].key) < nextIndex.value(tiles_[i].key);
    if (!inOrder && tiles_.size() > kMaxReorderedTiles) {
        beginResetModel();
        tiles_ = std::move(next);
        endResetModel();
        if (tiles_.size() != before)
            emit countChanged();
        return;
    }
    // A selection sort: the tile that comes earliest in next among the rest moves up to row i. C A
    // B becomes A C B, then A B C, in two moves. The limit above bounds the quadratic search.
    for (int i = 0; !inOrder && i < tiles_.size(); ++i) {
        int wanted = i;
        for (int j = i + 1; j < tiles_.size(); ++j) {
            if (nextIndex.value(tiles_[j].key) < nextIndex.value(tiles_[wanted].key))
                wanted = j;
        }
        if (wanted == i)
            continue;
        beginMoveRows(QModelIndex(), wanted, wanted, QModelIndex(), i);
        tiles_.move(wanted, i);
        endMoveRows();
    }

    // New tiles come in runs between the ones that stay.
    for (int at = 0, i = 0; i < next.size();) {
        // The staying tiles now appear in next's order, so one pass finds the gaps. With A D
        // becoming A B C D E, B and C go in at row 1 as one run, then E at row 4.
        if (at < tiles_.size() && tiles_[at].key == next[i].key) {
            ++at;
            ++i;
            continue;
        }
        int end = i;
        // A null stop means no staying tile follows, so the run reaches the end of next.
        const QString stop = at < tiles_.size() ? tiles_[at].key : QString();
        while (end < next.size() && (stop.isNull() || next[end].key != stop))
            ++end;
        beginInsertRows(QModelIndex(), at, at + (end - i) - 1);
        // Room is made with empty tiles and filled before endInsertRows, because listeners read
        // the new rows as soon as that signal arrives.
        tiles_.insert(at, end - i, DashboardTile{});
        // Copied: next is compared with what the grid holds below.
        for (int k = i; k < end; ++k)
            tiles_[at + (k - i)] = next[k];
        endInsertRows();
        at += end - i;
        i = end;
    }

    // What the staying tiles show, told in runs of changed rows.
    for (int i = 0; i < next.size(); ++i) {
        // Both lists now have the same keys in the same order, so rows compare by position.
        // Freshly inserted tiles are equal and stay silent.
        if (tiles_[i] == next[i])
            continue;
        const int first = i;
        for (; i < next.size() && !(tiles_[i] == next[i]); ++i)
            tiles_[i] = std::move(next[i]);
        emit dataChanged(index(first), index(i - 1));
    }
    if (tiles_.size() != before)
        emit countChanged();
}

qreal DashboardGridModel::tileWidthFor(qreal width, qreal minTile, qreal maxTile) const
{
    return dashboardTileWidth(width, minTile, maxTile);
}

// A valid parent has no rows, as the model is a flat list.
int DashboardGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(tiles_.size());
}

QVariant DashboardGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= tiles_.size())
        return {};
    const DashboardTile& t = tiles_[index.row()];
    switch (role) {
    case KeyRole: return t.key;
    case FamilyRole: return t.family;
    case IconAssetRole: return t.iconAsset;
    case Qt::DisplayRole:
    case TitleRole: return t.title;
    case SubtitleRole: return t.subtitle;
    case OnRole: return t.on;
    case StatusLabelRole: return t.statusLabel;
    case ChipsRole: return chipList(t.chips);
    case ActionsRole: return actionList(t.actions);
    case TapRouteRole: return t.tap.route;
    case TapArgumentsRole: return t.tap.arguments;
    case DeviceIdRole: return t.deviceId;
    case SocketIdRole: return t.socketId;
    case PendingRole: return t.pending;
    case ToggleableRole: return t.toggleable;
    case CoverKindRole: return t.coverKind;
    case CoverPositionRole: return t.coverPosition;
    default: return {};
    }
}

QHash<int, QByteArray> DashboardGridModel::roleNames() const
{
    return roleTable();
}

// Static so that DashboardGridRange can offer the same names without a model at hand. The names
// are what delegates bind to, so renaming one breaks them.
QHash<int, QByteArray> DashboardGridModel::roleTable()
{
    return {{KeyRole, "tileKey"},
            {FamilyRole, "family"},
            {IconAssetRole, "iconAsset"},
            {TitleRole, "title"},
            {SubtitleRole, "subtitle"},
            {OnRole, "isOn"},
            {StatusLabelRole, "statusLabel"},
            {ChipsRole, "chips"},
            {ActionsRole, "tileActions"},
            {TapRouteRole, "tapRoute"},
            {TapArgumentsRole, "tapArguments"},
            {DeviceIdRole, "deviceId"},
            {SocketIdRole, "socketId"},
            {PendingRole, "pending"},
            {ToggleableRole, "toggleable"},
            {CoverKindRole, "coverKind"},
            {CoverPositionRole, "coverPosition"}};
}

}  // namespace casoru
