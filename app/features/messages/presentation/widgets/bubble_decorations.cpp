/*
 * Maps an animation time to a dot's brightness, and sums drag steps into one clamped offset from
 * which shift, badge opacity and the crossed flag follow. Each setter returns early when its value
 * is unchanged, so bindings on the shared changed() signal are not woken for nothing.
 */
#include "app/features/messages/presentation/widgets/bubble_decorations.h"

#include <algorithm>
#include <cmath>

#include "app/core/service_registry.h"
#include "app/platform/haptics.h"

namespace casoru::messages {

double TypingDotsTimeline::dotOpacity(double t, int index)
{
    double phase = std::fmod(t - double(index) / kDots, 1.0);
    if (phase < 0)
        phase += 1.0;
    // Rises from 0.35 to 1 in the first half cycle and falls back in the second: t 0.25 with index
    // 1 gives phase -0.083, wrapped to 0.917, so 1 - 0.417 * 1.3 = 0.458.
    const double opacity = phase < 0.5 ? phase * 1.3 + 0.35 : 1.0 - (phase - 0.5) * 1.3;
    return std::clamp(opacity, 0.25, 1.0);
}

void SwipeToReplyTracker::setMine(bool mine)
{
    if (mine_ == mine)
        return;
    mine_ = mine;
    emit changed();
}

void SwipeToReplyTracker::setThreshold(double threshold)
{
    // badgeOpacity() divides by the threshold, so zero and negative values are refused.
    if (threshold_ == threshold || threshold <= 0)
        return;
    threshold_ = threshold;
    emit changed();
}

void SwipeToReplyTracker::setEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    if (!enabled_)
        dragCancel();
    emit changed();
}

double SwipeToReplyTracker::badgeOpacity() const
{
    return std::clamp(offset_ / threshold_, 0.0, 1.0);
}

void SwipeToReplyTracker::dragUpdate(double dx)
{
    if (!enabled_)
        return;
    const double next = std::clamp(offset_ + dx * direction(), 0.0, kMaxOffset);
    if (next == offset_)
        return;
    offset_ = next;
    if (offset_ >= threshold_ && !crossed_) {
        crossed_ = true;
        ServiceRegistry::current().get<Haptics>().mediumImpact();
    } else if (offset_ < threshold_ && crossed_) {
        crossed_ = false;
    }
    emit changed();
}

void SwipeToReplyTracker::dragEnd()
{
    if (!enabled_)
        return;
    // The offset is kept aside because the state is cleared first; a replied() handler already
    // finds the bubble at rest.
    const double released = offset_;
    offset_ = 0;
    crossed_ = false;
    emit changed();
    if (released >= threshold_)
        emit replied();
}

void SwipeToReplyTracker::dragCancel()
{
    if (offset_ == 0 && !crossed_)
        return;
    offset_ = 0;
    crossed_ = false;
    emit changed();
}

}  // namespace casoru::messages
