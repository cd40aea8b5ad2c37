/*
 * Runs the choice of a screen or window to share as one awaitable call. show() stores its inputs,
 * subscribes to the desktop capturer, starts a load and then waits on a Completion that finish()
 * completes after choose(), dismiss() or a newer show(). The loader and the capturer's hooks both
 * write sources_, and rebuild() splits that list into the screen and window models. Each finish()
 * raises generation_, which is how a load that outlives its picker is recognised.
 */
#include "app/features/calls/presentation/screen_source_picker_state.h"

#include <QBuffer>

#include <algorithm>

#include "app/core/clock.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/services/webrtc/peer_connection.h"
#include "app/shared/utils/completion.h"

namespace casoru {

namespace screen_source_picker {

QString pickerPictureUrl(const QImage& image)
{
    // Each failure gives an empty string, which HasPictureRole reports as having no picture.
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

QString pickerFailureText(const std::exception_ptr& failure)
{
    // Needs a non-null pointer, since rethrowing a null one is undefined; load() calls this only
    // after catching something. An exception not derived from std::exception gets the fixed text.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown failure");
}

}  // namespace screen_source_picker

// --- the tiles ------------------------------------------------------------------

int ScreenSourceListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(tiles_.size());
}

QVariant ScreenSourceListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(tiles_.size()))
        return {};
    const Tile& t = tiles_[size_t(index.row())];
    switch (role) {
    case IdRole: return t.id;
    case CaptionRole: return t.caption;
    case IsWindowRole: return t.isWindow;
    case IsCurrentRole: return t.isCurrent;
    case PictureRole: return t.picture;
    case HasPictureRole: return !t.picture.isEmpty();
    default: return {};
    }
}

QHash<int, QByteArray> ScreenSourceListModel::roleNames() const
{
    return {{IdRole, "sourceId"},         {CaptionRole, "caption"}, {IsWindowRole, "isWindow"},
            {IsCurrentRole, "isCurrent"}, {PictureRole, "picture"}, {HasPictureRole, "hasPicture"}};
}

void ScreenSourceListModel::setTiles(std::vector<Tile> tiles)
{
    // The same sources in the same order (a new picture every second, a
    // renamed window): the rows change in place, so the tile under a
    // pressed pointer is not rebuilt mid-click.
    const bool sameRows = std::equal(tiles.begin(), tiles.end(), tiles_.begin(), tiles_.end(),
                                     [](const Tile& a, const Tile& b) { return a.id == b.id; });
    if (sameRows) {
        tiles_ = std::move(tiles);
        // Two empty lists also count as the same rows, and index(-1) would be no valid row to
        // announce.
        if (!tiles_.empty())
            emit dataChanged(index(0), index(int(tiles_.size()) - 1));
        return;
    }
    // Compared before the move replaces the old list; the signal waits until after the reset, so
    // listeners read the new count.
    const bool countChanges = tiles.size() != tiles_.size();
    beginResetModel();
    tiles_ = std::move(tiles);
    endResetModel();
    if (countChanges)
        emit countChanged();
}

// --- the picker -------------------------------------------------------------------

ScreenSourcePickerState::ScreenSourcePickerState(QObject* parent)
    : QObject(parent), pollTimer_(new ClockTimer(this)), screens_(this), windows_(this)
{
    pollTimer_->setInterval(kPollMs);
    connect(pollTimer_, &ClockTimer::timeout, this,
            [this] { spawnGuarded(poll(), QStringLiteral("calls.sourcePicker.poll")); });
}

ScreenSourcePickerState::~ScreenSourcePickerState()
{
    // The hooks sit on the capturer, which this object does not own, so they have to be taken off
    // before it goes.
    unsubscribe();
}

QString ScreenSourcePickerState::captionFor(const ScreenSource& source)
{
    // A name of only spaces counts as missing; any other name is returned untrimmed.
    if (!source.name.trimmed().isEmpty())
        return source.name;
    return source.isWindow ? QStringLiteral("Window") : QStringLiteral("Screen");
}

QCoro::Task<std::optional<QString>> ScreenSourcePickerState::show(Loader loadSources,
                                                                  std::optional<QString> currentSourceId, QString title)
{
    // Opening again while shown ends the earlier call with no choice before its state is
    // overwritten.
    if (shown_)
        finish(std::nullopt);
    QPointer<ScreenSourcePickerState> self(this);
    auto done = std::make_shared<Completion>();
    done_ = done;
    answer_.reset();
    loader_ = std::move(loadSources);
    current_ = std::move(currentSourceId);
    title_ = std::move(title);
    sources_.clear();
    error_.clear();
    // Must be set before reload(), which does nothing while the picker is not shown.
    shown_ = true;
    subscribe();
    rebuild();
    reload();
    co_await waitFor(done);
    // The picker may have been destroyed during the wait, so no member may be read before this
    // check.
    if (!self)
        co_return std::nullopt;
    // A later show took over: this one was closed without a choice.
    if (done_ && done_ != done)
        co_return std::nullopt;
    // Takes the answer out, so it is not kept for a later call. A dismissal leaves it empty.
    co_return std::exchange(answer_, std::nullopt);
}

void ScreenSourcePickerState::reload()
{
    if (!shown_)
        return;
    spawnGuarded(load(), QStringLiteral("calls.sourcePicker.load"));
}

QCoro::Task<> ScreenSourcePickerState::load()
{
    QPointer<ScreenSourcePickerState> self(this);
    // If this reads 4 and the picker is closed and reopened during the load, generation_ is 5
    // afterwards and the late list is dropped instead of filling the new picker.
    const quint64 generation = generation_;
    loading_ = true;
    error_.clear();
    emit changed();
    std::vector<ScreenSource> listed;
    std::exception_ptr failure;
    try {
        // An empty loader takes the same path as a failing one and ends up as error text.
        if (!loader_)
            throw std::runtime_error("no source list");
        listed = co_await loader_();
    } catch (...) {
        // Only kept for now: the picker may be gone, so its members wait for the check below.
        failure = std::current_exception();
    }
    if (!self || !shown_ || generation != generation_)
        co_return;
    loading_ = false;
    if (failure) {
        // The tiles stay as they were under the error.
        error_ = screen_source_picker::pickerFailureText(failure);
    } else {
        sources_ = std::move(listed);
    }
    rebuild();
}

void ScreenSourcePickerState::choose(const QString& sourceId)
{
    if (!shown_)
        return;
    finish(sourceId);
}

void ScreenSourcePickerState::dismiss()
{
    if (shown_)
        finish(std::nullopt);
}

void ScreenSourcePickerState::finish(std::optional<QString> chosen)
{
    // The hooks go first and the answer is stored before the completion, since show() reads
    // answer_ once it resumes.
    unsubscribe();
    ++generation_;
    shown_ = false;
    loading_ = false;
    answer_ = std::move(chosen);
    // A handler of changed() may open a new show, which replaces done_. The local copy still
    // completes the one being closed.
    std::shared_ptr<Completion> done = done_;
    emit changed();
    if (done)
        done->finish();
}

void ScreenSourcePickerState::subscribe()
{
    unsubscribe();
    peer::PeerFactory* factory = ServiceRegistry::current().tryGet<peer::PeerFactory>();
    // Without a factory there are no hooks and no polling; the list then comes from the loader
    // alone.
    if (!factory)
        return;
    try {
        desktop_ = &factory->desktopCapturer();
    } catch (...) {
        // The picker works without live updates then.
        desktop_ = nullptr;
        return;
    }
    QPointer<ScreenSourcePickerState> self(this);
    const QSize size = CallManager::kDefaultThumbnailSize;
    // Each hook tests self before any member, because the captured this may no longer exist.
    desktop_->onAdded = [self, this, size](const peer::DesktopSource& s) {
        if (self && shown_ && desktop_)
            store({s.id, s.name, s.isWindow, desktop_->thumbnail(s.id, size)});
    };
    desktop_->onNameChanged = [self, this](const peer::DesktopSource& s) {
        if (!self || !shown_)
            return;
        auto it = std::find_if(sources_.begin(), sources_.end(), [&](const ScreenSource& o) { return o.id == s.id; });
        // Copying the known entry keeps its thumbnail. An id not seen before is added without one.
        ScreenSource next = it != sources_.end() ? *it : ScreenSource{s.id, s.name, s.isWindow, {}};
        next.name = s.name;
        store(next);
    };
    desktop_->onThumbnailChanged = [self, this, size](const QString& id) {
        if (!self || !shown_ || !desktop_)
            return;
        auto it = std::find_if(sources_.begin(), sources_.end(), [&](const ScreenSource& o) { return o.id == id; });
        // An id alone gives neither name nor kind, so an unknown source cannot be added here.
        if (it == sources_.end())
            return;
        ScreenSource next = *it;
        next.thumbnail = desktop_->thumbnail(id, size);
        store(next);
    };
    desktop_->onRemoved = [self, this](const QString& id) {
        if (!self || !shown_)
            return;
        const auto before = sources_.size();
        std::erase_if(sources_, [&](const ScreenSource& s) { return s.id == id; });
        if (sources_.size() != before)
            rebuild();
    };
    pollTimer_->start();
}

void ScreenSourcePickerState::unsubscribe()
{
    // May be called repeatedly: subscribe(), finish() and the destructor all do so. The timer
    // stops even when there is no capturer.
    pollTimer_->stop();
    if (!desktop_)
        return;
    desktop_->onAdded = nullptr;
    desktop_->onRemoved = nullptr;
    desktop_->onNameChanged = nullptr;
    desktop_->onThumbnailChanged = nullptr;
    desktop_ = nullptr;
}

void ScreenSourcePickerState::store(const ScreenSource& source)
{
    // A known source is replaced where it stands, which keeps the order and lets the models update
    // rows in place.
    auto it = std::find_if(sources_.begin(), sources_.end(), [&](const ScreenSource& s) { return s.id == source.id; });
    if (it == sources_.end())
        sources_.push_back(source);
    else
        *it = source;
    rebuild();
}

void ScreenSourcePickerState::rebuild()
{
    std::vector<ScreenSourceListModel::Tile> screens;
    std::vector<ScreenSourceListModel::Tile> windows;
    for (const ScreenSource& s : sources_) {
        ScreenSourceListModel::Tile tile{s.id, captionFor(s), s.isWindow, current_ && *current_ == s.id,
                                         screen_source_picker::pickerPictureUrl(s.thumbnail)};
        (s.isWindow ? windows : screens).push_back(std::move(tile));
    }
    screens_.setTiles(std::move(screens));
    windows_.setTiles(std::move(windows));
    emit changed();
}

QCoro::Task<> ScreenSourcePickerState::poll()
{
    // Skips the tick while an earlier refresh is still running, so a refresh slower than the
    // interval does not pile up.
    if (polling_ || !desktop_ || !shown_)
        co_return;
    QPointer<ScreenSourcePickerState> self(this);
    polling_ = true;
    peer::DesktopCapturer* desktop = desktop_;
    try {
        // Nothing is returned to use here; changes come in through the hooks set in subscribe(). A
        // failed refresh is dropped and the next tick tries again.
        co_await desktop->refresh();
    } catch (...) {
    }
    if (self)
        polling_ = false;
}

}  // namespace casoru
