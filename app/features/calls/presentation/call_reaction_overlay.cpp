/*
 * Keeps the reactions now floating on a call screen as rows of a list model, and computes how each
 * is drawn over its life. Stickers come from the engine's signal or through the attached
 * controller, and both ways end in spawn, which adds a row and starts a one-shot timer. When the
 * timer fires, finished removes the row by its id. The controller and the overlay point at each
 * other, so attaching, detaching and destruction have to keep both sides in step.
 */
#include "app/features/calls/presentation/call_reaction_overlay.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

#include "app/core/clock.h"
#include "app/core/service_registry.h"
#include "app/features/calls/domain/call_stickers.h"
#include "app/services/call_manager.h"

namespace casoru {
namespace {

// The ids and places of reactions count on for the whole run, across
// screens and overlays.
struct CallReactionCounterState {
    quint64 next = 0;
};

// Fractional part of the golden ratio: repeated steps of this size, taken modulo 1, spread out
// instead of clustering, so neighbours in time land apart.
constexpr double kReactionGolden = 0.6180339887;

}  // namespace

CallReactionOverlayController::CallReactionOverlayController(QObject* parent) : QObject(parent) {}

void CallReactionOverlayController::play(const QString& sticker)
{
    if (overlay_)
        overlay_->spawn(sticker);
}

CallReactionOverlayState::CallReactionOverlayState(QObject* parent) : QAbstractListModel(parent)
{
    setEngine(ServiceRegistry::current().tryGet<CallManager>());
}

CallReactionOverlayState::~CallReactionOverlayState()
{
    // The controller may have been attached to another overlay since; clearing it without this
    // check would cut that one off.
    if (controller_ && controller_->overlay_ == this)
        controller_->overlay_ = nullptr;
    disconnect(engineWatch_);
    // The live reactions' timers are children and go with the overlay.
}

void CallReactionOverlayState::setEngine(CallManager* engine)
{
    // Dropping the old connection first keeps a replaced engine from spawning here and the same
    // engine from being connected twice. A null engine just leaves the overlay unconnected.
    disconnect(engineWatch_);
    engine_ = engine;
    if (engine)
        engineWatch_ = connect(engine, &CallManager::reactionReceived, this, &CallReactionOverlayState::onReaction);
}

void CallReactionOverlayState::onReaction(const CallReaction& reaction)
{
    spawn(reaction.sticker);
}

void CallReactionOverlayState::setController(CallReactionOverlayController* controller)
{
    if (controller == controller_)
        return;
    if (controller_ && controller_->overlay_ == this)
        controller_->overlay_ = nullptr;
    controller_ = controller;
    if (controller)
        controller->overlay_ = this;
    emit controllerChanged();
}

void CallReactionOverlayState::setShown(bool shown)
{
    if (shown == shown_)
        return;
    shown_ = shown;
    emit shownChanged();
}

double CallReactionOverlayState::xFractionFor(quint64 counterAfter)
{
    // Maps the counter into 0.18 up to 0.82, away from the screen's edges. Counter 1 gives 0.618 *
    // 0.64 + 0.18, about 0.576; counter 2 wraps to 0.236 and gives about 0.331.
    const double turn = std::fmod(double(counterAfter) * kReactionGolden, 1.0);
    return turn * 0.64 + 0.18;
}

void CallReactionOverlayState::spawn(const QString& sticker)
{
    if (!shown_ || !isShowableSticker(sticker))
        return;
    CallReactionCounterState& counter = ServiceRegistry::current().state<CallReactionCounterState>();
    // The id is the counter before the step and the place uses it after, so the first reaction has
    // id 0 and the place for 1.
    Live live{counter.next, sticker, 0};
    counter.next += 1;
    live.xFraction = xFractionFor(counter.next);
    live.timer = new ClockTimer(this);
    live.timer->setSingleShot(true);
    // The timer's slot captures the id, since rows shift and the vector may move its elements
    // before it fires.
    const quint64 id = live.id;
    connect(live.timer, &ClockTimer::timeout, this, [this, id] { finished(id); });
    live.timer->start(kLifeMs);
    const int row = int(live_.size());
    beginInsertRows({}, row, row);
    live_.push_back(live);
    endInsertRows();
    emit countChanged();
}

void CallReactionOverlayState::finished(quint64 id)
{
    for (Live& live : live_) {
        if (live.id != id)
            continue;
        live.done = true;
        // Released once; the timer is inside its own signal here.
        if (live.timer) {
            live.timer->deleteLater();
            live.timer = nullptr;
        }
    }
    // Every finished reaction leaves the list at once.
    bool removed = false;
    // Going from the end keeps the rows still to be visited at their indexes after an erase.
    for (int row = int(live_.size()) - 1; row >= 0; --row) {
        if (!live_[size_t(row)].done)
            continue;
        beginRemoveRows({}, row, row);
        live_.erase(live_.begin() + row);
        endRemoveRows();
        removed = true;
    }
    if (removed)
        emit countChanged();
}

std::vector<double> CallReactionOverlayState::xFractions() const
{
    std::vector<double> out;
    out.reserve(live_.size());
    for (const Live& live : live_)
        out.push_back(live.xFraction);
    return out;
}

double CallReactionOverlayState::scaleAt(double t)
{
    // Grows linearly over the first 18% of the life, then stays full: t = 0.09 gives 0.5.
    return t < 0.18 ? std::max(0.0, t) / 0.18 : 1.0;
}

double CallReactionOverlayState::opacityAt(double t)
{
    if (t < 0.7)
        return 1.0;
    // Fades over the last 30% of the life: t = 0.85 gives 0.5.
    return std::clamp(1.0 - (t - 0.7) / 0.3, 0.0, 1.0);
}

double CallReactionOverlayState::fontSizeAt(double t)
{
    // Runs from 67.2 at t = 0 to the full 96 at t = 0.18.
    return (0.7 + 0.3 * scaleAt(t)) * kFontSize;
}

double CallReactionOverlayState::leftAt(double t, double width, double xFraction)
{
    // Half the font size stands for half the sticker's width, which centres it on its place; the
    // sine sways it by up to 22. Width 400, place 0.5 and t = 0.2 give 200 - 48 + 22 = 174.
    return width * xFraction - fontSizeAt(t) / 2 + 22 * std::sin(2.5 * M_PI * t);
}

double CallReactionOverlayState::bottomAt(double t, double height)
{
    // Rises evenly from 22% to 72% of the height: on 800, from 176 to 576.
    return 0.22 * height + 0.5 * height * t;
}

int CallReactionOverlayState::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children, so a valid parent reports none.
    return parent.isValid() ? 0 : int(live_.size());
}

QVariant CallReactionOverlayState::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(live_.size()))
        return {};
    const Live& live = live_[size_t(index.row())];
    switch (role) {
    case ReactionIdRole: return QVariant::fromValue(live.id);
    case StickerRole: return live.sticker;
    case XFractionRole: return live.xFraction;
    case KeyRole: return QStringLiteral("big_reaction_") + QString::number(live.id);
    default: return {};
    }
}

QHash<int, QByteArray> CallReactionOverlayState::roleNames() const
{
    return {{ReactionIdRole, "reactionId"}, {StickerRole, "sticker"}, {XFractionRole, "xFraction"}, {KeyRole, "key"}};
}

}  // namespace casoru
