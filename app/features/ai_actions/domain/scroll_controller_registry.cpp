/*
 * Carries out scroll requests on the most recently offered view that is still shown, and lets QML
 * objects offer views and anchors for as long as they live. A request picks the view, reads its
 * range from its properties, clamps the target into that range and hands it to animateTo, which
 * starts the frame timer and suspends the coroutine. Each tick then moves the view by elapsed time
 * until endAnimation stops the timer and releases the waiting request. One animation runs at a
 * time, and its state is shared by animateTo, tick and endAnimation.
 */
#include "app/features/ai_actions/domain/scroll_controller_registry.h"

#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/core/clock.h"
#include "app/core/service_registry.h"
#include "app/shared/utils/completion.h"

namespace casoru {

ScrollControllerRegistry& ScrollControllerRegistry::instance()
{
    return ServiceRegistry::current().get<ScrollControllerRegistry>();
}

ScrollControllerRegistry::ScrollControllerRegistry(QObject* parent) : QObject(parent) {}

ScrollControllerRegistry::~ScrollControllerRegistry()
{
    // A request still waiting answers as the view stands.
    endAnimation();
}

void ScrollControllerRegistry::addController(QQuickItem* flickable)
{
    if (!flickable)
        return;
    // Removing first keeps each view in the list once and puts a view added again at the end,
    // where active() looks first.
    removeController(flickable);
    controllers_.append(QPointer<QQuickItem>(flickable));
}

void ScrollControllerRegistry::removeController(QQuickItem* flickable)
{
    // Entries whose item has been destroyed are dropped in the same pass, so the list doesn't fill
    // with null pointers.
    controllers_.removeIf([flickable](const QPointer<QQuickItem>& c) { return c.isNull() || c.data() == flickable; });
    // A view withdrawn in mid-run must not be moved again, and the request waiting on it has to be
    // released.
    if (flickable && moving_.data() == flickable)
        endAnimation();
}

void ScrollControllerRegistry::setAnchor(const QString& key, qreal offset)
{
    // Anchors are not tied to a view: a key holds one offset, and setting it again replaces the
    // earlier one.
    anchors_.insert(key, offset);
}

void ScrollControllerRegistry::removeAnchor(const QString& key)
{
    anchors_.remove(key);
}

QQuickItem* ScrollControllerRegistry::active() const
{
    for (auto it = controllers_.crbegin(); it != controllers_.crend(); ++it) {
        QQuickItem* item = it->data();
        if (item && item->window() && item->isVisible())
            return item;
    }
    return nullptr;
}

qreal ScrollControllerRegistry::stepFactor(const QString& amount)
{
    if (amount == QLatin1String("small"))
        return 0.33;
    if (amount == QLatin1String("large"))
        return 1.5;
    // An empty or unknown amount lands here too. For a viewport of 600 the step is 510, which
    // leaves 90 of the old page in sight; "small" gives 198 and "large" 900.
    return 0.85;
}

qreal ScrollControllerRegistry::easedOffset(qreal from, qreal to, qint64 elapsedMs)
{
    // The clamp holds a late frame at the target. From 0 to 100 at 140 ms, t is 0.5 and rest cubed
    // is 0.125, so the offset is already 87.5.
    const qreal t = std::clamp(qreal(elapsedMs) / qreal(kDurationMs), qreal(0), qreal(1));
    const qreal rest = 1 - t;
    return from + (to - from) * (1 - rest * rest * rest);
}

bool ScrollControllerRegistry::animating() const
{
    return running_ != nullptr;
}

bool ScrollControllerRegistry::horizontal(const QQuickItem* flickable)
{
    // A ListView says so by its orientation; a plain Flickable by its direction.
    const QVariant orientation = flickable->property("orientation");
    // An item without this property gives an invalid QVariant, which is what separates a plain
    // Flickable from a ListView here.
    if (orientation.isValid())
        return orientation.toInt() == Qt::Horizontal;
    constexpr int kHorizontalFlickOnly = 1;
    return flickable->property("flickableDirection").toInt() == kHorizontalFlickOnly;
}

ScrollControllerRegistry::Extent ScrollControllerRegistry::extentOf(const QQuickItem* f)
{
    const bool h = horizontal(f);
    const auto num = [f](const char* name) { return f->property(name).toReal(); };
    // The origin of a ListView can move away from 0 as its content is laid out, so the range is
    // measured from it.
    const qreal origin = num(h ? "originX" : "originY");
    const qreal content = num(h ? "contentWidth" : "contentHeight");
    const qreal before = num(h ? "leftMargin" : "topMargin");
    const qreal after = num(h ? "rightMargin" : "bottomMargin");
    Extent e;
    e.viewport = h ? f->width() : f->height();
    e.offset = num(h ? "contentX" : "contentY");
    e.min = origin - before;
    // Content shorter than the viewport would put the end before the start, and std::clamp needs
    // min <= max. With origin 0, margins of 10 and a viewport of 600, content of 1000 gives -10 to
    // 410, while content of 300 gives -10 to -10.
    e.max = std::max(e.min, origin + content + after - e.viewport);
    return e;
}

void ScrollControllerRegistry::moveTo(QQuickItem* flickable, qreal offset)
{
    flickable->setProperty(horizontal(flickable) ? "contentX" : "contentY", offset);
}

QCoro::Task<bool> ScrollControllerRegistry::scrollActive(QString direction, QString amount)
{
    QQuickItem* view = active();
    if (!view)
        co_return false;
    const Extent e = extentOf(view);
    qreal target = 0;
    if (direction == QLatin1String("top"))
        target = e.min;
    else if (direction == QLatin1String("bottom"))
        target = e.max;
    else if (direction == QLatin1String("up"))
        target = e.offset - e.viewport * stepFactor(amount);
    else if (direction == QLatin1String("down"))
        target = e.offset + e.viewport * stepFactor(amount);
    else
        co_return false;
    // A step may aim past either end; the clamp shortens it to what is left.
    const bool moved = co_await animateTo(view, std::clamp(target, e.min, e.max));
    co_return moved;
}

QCoro::Task<bool> ScrollControllerRegistry::scrollToAnchor(QString section)
{
    QQuickItem* view = active();
    const auto anchor = anchors_.constFind(section);
    if (!view || anchor == anchors_.constEnd())
        co_return false;
    const Extent e = extentOf(view);
    const bool moved = co_await animateTo(view, std::clamp(*anchor, e.min, e.max));
    co_return moved;
}

QCoro::Task<bool> ScrollControllerRegistry::animateTo(QQuickItem* flickable, qreal target)
{
    // The earlier request ends where the view is; this one takes over from there.
    endAnimation();
    // Set only after endAnimation, which clears the previous run's view.
    moving_ = flickable;
    from_ = extentOf(flickable).offset;
    to_ = target;
    startedMs_ = Clock::instance().monotonicMs();
    running_ = std::make_shared<Completion>();
    // One timer serves every run, so tick is connected once and not again for each request.
    if (!timer_) {
        timer_ = new ClockTimer(this);
        connect(timer_, &ClockTimer::timeout, this, &ScrollControllerRegistry::tick);
    }
    timer_->start(kFrameMs);
    // endAnimation empties running_ while this coroutine is suspended, so it waits on a reference
    // of its own.
    const std::shared_ptr<Completion> mine = running_;
    co_await waitFor(mine);
    // Also reached when a later request or the removal of the view cut the run short. No member is
    // used after the wait, because the destructor can end it too.
    co_return true;
}

void ScrollControllerRegistry::tick()
{
    // Null when the item was destroyed without being removed from the registry first.
    QQuickItem* view = moving_.data();
    if (!view) {
        endAnimation();
        return;
    }
    const qint64 elapsed = Clock::instance().monotonicMs() - startedMs_;
    moveTo(view, easedOffset(from_, to_, elapsed));
    if (elapsed >= kDurationMs) {
        endAnimation();
        return;
    }
    // The last frame lands on the end of the run, not up to a frame past it.
    const qint64 left = kDurationMs - elapsed;
    // A tick at 272 ms leaves 8 ms, so the next one is set for 8 instead of 16.
    if (left < kFrameMs)
        timer_->start(left);
}

void ScrollControllerRegistry::endAnimation()
{
    if (timer_)
        timer_->stop();
    moving_.clear();
    // running_ is emptied before finish(), so code resumed by it can start a new run without
    // having that run cleared here. A second call finds null and does nothing.
    if (auto done = std::exchange(running_, nullptr))
        done->finish();
}

AssistantScrollable::AssistantScrollable(QObject* parent) : QObject(parent) {}

AssistantScrollable::~AssistantScrollable()
{
    // The services may be gone before a QML object is destroyed, so the registry is looked up with
    // null checks and not through instance().
    if (auto* registry =
            ServiceRegistry::currentOrNull() ? ServiceRegistry::current().find<ScrollControllerRegistry>() : nullptr) {
        if (flickable_)
            registry->removeController(flickable_.data());
        for (auto it = sections_.cbegin(); it != sections_.cend(); ++it)
            registry->removeAnchor(it.key());
    }
}

void AssistantScrollable::setFlickable(QQuickItem* flickable)
{
    if (flickable_.data() == flickable)
        return;
    ScrollControllerRegistry& registry = ScrollControllerRegistry::instance();
    if (flickable_)
        registry.removeController(flickable_.data());
    flickable_ = flickable;
    if (flickable)
        registry.addController(flickable);
    emit flickableChanged();
}

void AssistantScrollable::dropSections()
{
    ScrollControllerRegistry& registry = ScrollControllerRegistry::instance();
    for (auto it = sections_.cbegin(); it != sections_.cend(); ++it)
        registry.removeAnchor(it.key());
}

void AssistantScrollable::setSections(const QVariantMap& sections)
{
    // Must come before the assignment, since dropSections reads the old keys from sections_.
    dropSections();
    sections_ = sections;
    ScrollControllerRegistry& registry = ScrollControllerRegistry::instance();
    // A value that can't be converted to a number becomes offset 0.
    for (auto it = sections_.cbegin(); it != sections_.cend(); ++it)
        registry.setAnchor(it.key(), it.value().toReal());
    emit sectionsChanged();
}

}  // namespace casoru
