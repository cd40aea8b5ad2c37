/*
 * Turns the call engine's state, the host's name and picture maps and the window's size into two
 * list models and the values QML binds to. A change to any of these inputs ends in rebuild(),
 * which collects the people, has gridFor() place them, passes the tiles to the tile model and
 * emits changed(). The roster takes another path: openRoster() copies the people once, and
 * rebuild() leaves those rows alone. The controls and the roster sheet share one hide timer, so
 * opening the sheet stops it and closing the sheet starts a full interval.
 */
#include "app/features/calls/presentation/group_call_view_state.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

#include "app/core/clock.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/calls/presentation/wavechat_call_view_state.h"
#include "app/services/calls/group_call_session.h"
#include "app/services/webrtc/peer_connection.h"

namespace casoru {

// --- the models ---------------------------------------------------------------------

int GroupCallTileModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(tiles_.size());
}

QVariant GroupCallTileModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(tiles_.size()))
        return {};
    const Tile& t = tiles_[size_t(index.row())];
    switch (role) {
    case MemberIdRole: return t.memberId;
    case NameRole: return t.name;
    case LocalRole: return t.local;
    case PendingRole: return t.pending;
    case MutedRole: return t.muted;
    case HasVideoRole: return t.hasVideo;
    case InitialRole: return GroupCallViewState::initialOf(t.name);
    case PictureRole: {
        const QString url = t.avatarUrl.trimmed();
        // Only a valid https address is handed out. Anything else, such as an http address or a
        // bare file path, becomes an empty string.
        const QUrl parsed(url, QUrl::StrictMode);
        return parsed.isValid() && parsed.scheme() == QLatin1String("https") ? url : QString();
    }
    case TileXRole: return t.rect.x();
    case TileYRole: return t.rect.y();
    case TileWidthRole: return t.rect.width();
    case TileHeightRole: return t.rect.height();
    case SharingRole: return t.sharing;
    default: return {};
    }
}

QHash<int, QByteArray> GroupCallTileModel::roleNames() const
{
    // These are the names a QML delegate reads. A new role needs an entry here as well as a case
    // in data().
    return {{MemberIdRole, "memberId"}, {NameRole, "name"},           {LocalRole, "local"},
            {PendingRole, "pending"},   {MutedRole, "muted"},         {HasVideoRole, "hasVideo"},
            {InitialRole, "initial"},   {PictureRole, "picture"},     {TileXRole, "tileX"},
            {TileYRole, "tileY"},       {TileWidthRole, "tileWidth"}, {TileHeightRole, "tileHeight"},
            {SharingRole, "sharing"}};
}

void GroupCallTileModel::setTiles(std::vector<Tile> tiles)
{
    // The comparison includes rect, so a resize that moves a tile gets past it, while an engine
    // change that alters nothing in the tiles ends here.
    if (tiles == tiles_)
        return;
    // The same people in the same order: the tiles change in place, so a
    // tile's video surface is not built again.
    const bool samePeople = tiles.size() == tiles_.size() &&
        std::equal(tiles.begin(), tiles.end(), tiles_.begin(),
                   [](const Tile& a, const Tile& b) { return a.memberId == b.memberId && a.local == b.local; });
    if (!samePeople) {
        beginResetModel();
        tiles_ = std::move(tiles);
        endResetModel();
        return;
    }
    tiles_ = std::move(tiles);
    // There is at least one tile here, because two empty lists are equal and have returned above,
    // so the last row is never -1. No roles are named, which makes views reread all of them,
    // geometry included.
    emit dataChanged(index(0), index(int(tiles_.size()) - 1));
}

int GroupCallRosterModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant GroupCallRosterModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(rows_.size()))
        return {};
    const Row& r = rows_[size_t(index.row())];
    switch (role) {
    case NameRole: return r.name;
    case InitialRole: return GroupCallViewState::initialOf(r.name);
    case SubtitleRole: return r.subtitle;
    case WaitingRole: return r.waiting;
    case LocalRole: return r.local;
    case MutedRole: return r.muted;
    default: return {};
    }
}

QHash<int, QByteArray> GroupCallRosterModel::roleNames() const
{
    return {{NameRole, "name"},       {InitialRole, "initial"}, {SubtitleRole, "subtitle"},
            {WaitingRole, "waiting"}, {LocalRole, "local"},     {MutedRole, "muted"}};
}

void GroupCallRosterModel::setRows(std::vector<Row> rows)
{
    // A row carries no id by which old and new could be matched, so each call resets the whole
    // model.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// --- the state ----------------------------------------------------------------------

GroupCallViewState::GroupCallViewState(QObject* parent) : QObject(parent), hideTimer_(new ClockTimer(this))
{
    // Once fired, the timer stays idle until scheduleControlsHide() starts it again.
    hideTimer_->setSingleShot(true);
    hideTimer_->setInterval(kControlsHideMs);
    connect(hideTimer_, &ClockTimer::timeout, this, &GroupCallViewState::controlsHideDue);
    // There may be no registry, or one without a CallManager. The state then runs without an
    // engine until setEngine() supplies one.
    if (ServiceRegistry* registry = ServiceRegistry::currentOrNull())
        setEngine(registry->tryGet<CallManager>());
    scheduleControlsHide();
}

GroupCallViewState::~GroupCallViewState()
{
    // QObject drops its connections only after this class's members are destroyed, so the watch is
    // cut here to keep rebuild() from running on models that are already gone.
    QObject::disconnect(engineWatch_);
    hideTimer_->stop();
}

void GroupCallViewState::setEngine(CallManager* engine)
{
    // The old watch goes first; otherwise a replaced engine would still drive rebuild(). On the
    // first call the handle is empty and disconnecting it does nothing.
    QObject::disconnect(engineWatch_);
    // engine_ is a QPointer and turns null when the engine is destroyed, which is why its users
    // test it each time instead of relying on this call.
    engine_ = engine;
    if (engine_)
        engineWatch_ = connect(engine_, &CallManager::changed, this, &GroupCallViewState::rebuild);
    rebuild();
}

void GroupCallViewState::setShown(bool shown)
{
    if (shown == shown_)
        return;
    shown_ = shown;
    if (!shown_)
        hideTimer_->stop();
    emit changed();
}

void GroupCallViewState::setNames(const QVariantMap& names)
{
    // An equal map is dropped, so a binding that delivers the same names again causes neither a
    // rebuild nor a changed().
    if (names == names_)
        return;
    names_ = names;
    rebuild();
}

void GroupCallViewState::setPictures(const QVariantMap& pictures)
{
    if (pictures == pictures_)
        return;
    pictures_ = pictures;
    rebuild();
}

QString GroupCallViewState::nameFor(const QString& id) const
{
    // A blank entry counts as missing: a name of only spaces falls through to the engine's label.
    const QString given = names_.value(id).toString().trimmed();
    if (!given.isEmpty())
        return given;
    return engine_ ? engine_->displayLabelFor(id) : QString();
}

QString GroupCallViewState::pictureFor(const QString& id) const
{
    return pictures_.value(id).toString();
}

// --- the grid -----------------------------------------------------------------------

int GroupCallViewState::columnsFor(int count, QSizeF size)
{
    // A square window counts as portrait. gridFor() comes here only with seven or more tiles, so
    // there the answer is 2 or 3.
    const bool portrait = size.height() >= size.width();
    if (count <= 1)
        return 1;
    if (count == 2)
        return portrait ? 1 : 2;
    if (count <= 4)
        return 2;
    return portrait ? 2 : 3;
}

QList<int> GroupCallViewState::rowGroups(int count, bool landscape)
{
    // Each list adds up to count, top row first: five tiles in landscape are a row of three above
    // a row of two. Counts outside 1 to 6 give an empty list, and gridFor() must not divide by its
    // size.
    switch (count) {
    case 1: return {1};
    case 2: return landscape ? QList<int>{2} : QList<int>{1, 1};
    case 3: return landscape ? QList<int>{3} : QList<int>{1, 2};
    case 4: return {2, 2};
    case 5: return landscape ? QList<int>{3, 2} : QList<int>{2, 3};
    case 6: return {3, 3};
    default: return {};
    }
}

GroupCallViewState::Grid GroupCallViewState::gridFor(int count, QSizeF area, QSizeF window)
{
    Grid grid;
    // Negative sizes become 0. This matters before the first layout(), when window_ is still
    // QSizeF's default of -1 by -1.
    const double w = std::max(0.0, area.width());
    const double h = std::max(0.0, area.height());
    if (count <= 0)
        return grid;
    if (count < 7) {
        // Orientation comes from the area, not the window. An 800 by 850 window without insets
        // leaves an area of 800 by 754, so small calls use the landscape rows although
        // columnsFor() would call that window portrait.
        const QList<int> rows = rowGroups(count, w > h);
        // Rows share the height equally and each row splits the full width by its own count. Five
        // tiles in 1200 by 600 give rows 300 high, with cells 400 wide in the first and 600 in the
        // second. Half the spacing is taken off each side, so the first tile is 394 by 294 at (3,
        // 3).
        const double rowHeight = h / rows.size();
        for (int r = 0; r < rows.size(); ++r) {
            const double tileWidth = w / rows[r];
            for (int c = 0; c < rows[r]; ++c) {
                const double half = kTileSpacing / 2;
                grid.tiles.emplace_back(c * tileWidth + half, r * rowHeight + half,
                                        std::max(0.0, tileWidth - kTileSpacing),
                                        std::max(0.0, rowHeight - kTileSpacing));
            }
        }
        grid.contentHeight = h;
        return grid;
    }
    const int columns = columnsFor(count, window);
    // Rounds up so that a partly filled last row counts: 7 tiles in 3 columns need (7 + 2) / 3 = 3
    // rows.
    const int rows = (count + columns - 1) / columns;
    // At least 80 px, and no larger than the area; a very small area keeps
    // 80 px tiles and scrolls.
    const auto fit = [](double v, double limit) { return std::max(kMinTileSize, std::min(v, limit)); };
    // The gaps lie only between tiles here, so n columns have n - 1 of them. For 7 tiles in an
    // area of 1280 by 624 with 3 columns, the width is (1280 - 12) / 3, about 422.7, and the
    // height is (624 - 12) / 3 = 204.
    const double tileWidth = fit((w - kTileSpacing * (columns - 1)) / columns, w);
    const double tileHeight = fit((h - kTileSpacing * (rows - 1)) / rows, h);
    for (int i = 0; i < count; ++i) {
        const int r = i / columns;
        const int c = i % columns;
        grid.tiles.emplace_back(c * (tileWidth + kTileSpacing), r * (tileHeight + kTileSpacing), tileWidth, tileHeight);
    }
    grid.contentHeight = rows * tileHeight + kTileSpacing * (rows - 1);
    // The half pixel absorbs rounding, so a grid that just fits does not scroll. With 3 rows in a
    // height of 200 the tiles are held at 80, the content is 3 * 80 + 12 = 252 high, and the grid
    // scrolls.
    grid.scrolls = grid.contentHeight > h + 0.5;
    return grid;
}

void GroupCallViewState::layout(double width, double height, double insetTop, double insetBottom)
{
    // The window size is kept whole because rebuild() needs it twice: less the insets and the
    // control band as the tile area, and as it is for the column count.
    window_ = QSizeF(width, height);
    insetTop_ = insetTop;
    insetBottom_ = insetBottom;
    rebuild();
}

// --- what the view says -----------------------------------------------------------------

QString GroupCallViewState::initialOf(const QString& name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper();
}

QString GroupCallViewState::statusLineFor(CallPhase phase, int participantCount, const QString& statusMessage)
{
    if (phase == CallPhase::inCall)
        return QString::number(participantCount) + QStringLiteral(" in call");
    const QString message = statusMessage.trimmed();
    return message.isEmpty() ? QStringLiteral("Connecting…") : message;
}

QString GroupCallViewState::statusLine() const
{
    if (!engine_)
        return QStringLiteral("Connecting…");
    return statusLineFor(engine_->phase(), engine_->participantCount(), engine_->statusText());
}

// The one-to-one screen's focus rule: while a screen is shared, the cameras step back.
double GroupCallViewState::cameraOpacity() const
{
    if (!engine_)
        return 1.0;
    return WavechatCallViewState::shareFocusCameraOpacity(engine_->remoteScreenSharing(), engine_->isScreenSharing());
}

bool GroupCallViewState::hasEnabledVideo(const std::shared_ptr<peer::MediaStream>& stream)
{
    if (!stream)
        return false;
    // A stream may still carry a track that is switched off, so having a video track is not
    // enough: at least one must be enabled. Null entries are skipped.
    const auto videos = stream->tracksOf(peer::MediaKind::video);
    return std::any_of(videos.begin(), videos.end(), [](const auto& t) { return t && t->enabled(); });
}

void GroupCallViewState::rebuild()
{
    std::vector<GroupCallTileModel::Tile> tiles;
    if (engine_) {
        // The order of the tiles is fixed: the user, then the participants, then the pending
        // invitees. The user's tile has an empty memberId, and the local flag is what marks it.
        GroupCallTileModel::Tile self;
        self.name = QStringLiteral("You");
        self.local = true;
        self.muted = engine_->isMuted();
        self.hasVideo = !engine_->isCameraOff() && hasEnabledVideo(engine_->localStream());
        tiles.push_back(self);
        for (const QString& id : engine_->groupParticipantIds()) {
            GroupCallTileModel::Tile t;
            t.memberId = id;
            t.name = nameFor(id);
            t.pending = !engine_->groupPeerConnected(id);
            t.hasVideo = hasEnabledVideo(engine_->groupRemoteStreamFor(id));
            // The session is tested first, since the engine may have none; the member then counts
            // as not sharing.
            t.sharing = engine_->groupSession() && engine_->groupSession()->peerScreenSharing(id);
            t.avatarUrl = pictureFor(id);
            tiles.push_back(t);
        }
        for (const QString& id : engine_->groupPendingInviteeIds()) {
            GroupCallTileModel::Tile t;
            t.memberId = id;
            t.name = nameFor(id);
            t.pending = true;
            t.avatarUrl = pictureFor(id);
            tiles.push_back(t);
        }
    }
    // A 1280 by 720 window with insets of 24 and 10 leaves 720 - 24 - 10 - 96 = 590 for the tiles.
    // The result stops at 0 when the window is lower than what is taken off.
    const QSizeF area(window_.width(), std::max(0.0, window_.height() - insetTop_ - insetBottom_ - kControlBarBand));
    grid_ = gridFor(int(tiles.size()), area, window_);
    // The rects must be filled in before setTiles(), which compares them to decide whether
    // anything changed.
    for (size_t i = 0; i < tiles.size() && i < grid_.tiles.size(); ++i)
        tiles[i].rect = grid_.tiles[i];
    tiles_.setTiles(std::move(tiles));
    // Sent even when the tiles are equal, because mute, status line and the other engine-backed
    // properties have no signal of their own.
    emit changed();
}

// --- the roster -------------------------------------------------------------------------

void GroupCallViewState::openRoster()
{
    // The controls stay up while the sheet is open; closeRoster() starts the countdown afresh.
    cancelControlsHide();
    std::vector<GroupCallRosterModel::Row> rows;
    // The user's row is added even without an engine, unlike the user's tile. isMuted() then reads
    // false.
    GroupCallRosterModel::Row self;
    self.name = QStringLiteral("You");
    self.local = true;
    self.muted = isMuted();
    rows.push_back(self);
    if (engine_) {
        for (const QString& id : engine_->groupParticipantIds()) {
            const bool up = engine_->groupPeerConnected(id);
            // The aggregate sets only name, subtitle and waiting, so local and muted stay false
            // for everyone but the user.
            rows.push_back({nameFor(id), up ? QStringLiteral("Connected") : QStringLiteral("Connecting…"), !up});
        }
        for (const QString& id : engine_->groupPendingInviteeIds())
            rows.push_back({nameFor(id), QStringLiteral("Ringing…"), true});
    }
    roster_.setRows(std::move(rows));
    emit changed();
}

void GroupCallViewState::closeRoster()
{
    scheduleControlsHide();
}

// --- the controls -------------------------------------------------------------------------

void GroupCallViewState::toggleControls()
{
    // Hiding the controls by hand leaves the timer running; when it fires, controlsHideDue() finds
    // them hidden and does nothing. Showing them again restarts the full interval.
    controlsVisible_ = !controlsVisible_;
    if (controlsVisible_)
        scheduleControlsHide();
    emit changed();
}

void GroupCallViewState::scheduleControlsHide()
{
    hideTimer_->stop();
    hideTimer_->start();
}

void GroupCallViewState::cancelControlsHide()
{
    hideTimer_->stop();
}

bool GroupCallViewState::hideScheduled() const
{
    return hideTimer_->isActive();
}

void GroupCallViewState::controlsHideDue()
{
    // State is checked when the timer fires, not when it starts. The timer is not rearmed here, so
    // if it fires while the call is still connecting, the controls stay up until the next
    // scheduleControlsHide().
    if (!shown_ || !engine_ || engine_->phase() != CallPhase::inCall || !controlsVisible_)
        return;
    controlsVisible_ = false;
    emit changed();
}

// The control bar's hang-up: the user leaves the group; the others go on.
void GroupCallViewState::leave()
{
    // The task is started and not awaited, and no state is changed here: the view follows through
    // the engine's changed().
    if (engine_)
        spawnGuarded(engine_->endCall(), QStringLiteral("calls.group.leave"));
}

}  // namespace casoru
