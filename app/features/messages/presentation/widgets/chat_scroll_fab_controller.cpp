/*
 * Derives the button's visibility from the scroll position and keeps the count of unseen messages,
 * which grows with each report and returns to zero near the bottom or on reset().
 */
#include "app/features/messages/presentation/widgets/chat_scroll_fab_controller.h"

namespace casoru::messages {

QString ChatScrollFabController::badgeText() const
{
    if (unseen_ <= 0)
        return {};
    return unseen_ >= 100 ? QStringLiteral("99+") : QString::number(unseen_);
}

void ChatScrollFabController::updateScroll(double offset, double viewportHeight)
{
    // With a 600 px viewport the button shows above 900 px, not at 900 itself; a height of 0 hides
    // it.
    const bool shown = viewportHeight > 0 && offset > kShowAfterViewports * viewportHeight;
    const bool visibilityChanged = shown != visible_;
    visible_ = shown;
    if (offset <= kNearBottomPx && unseen_ != 0) {
        unseen_ = 0;
        emit changed();
    } else if (visibilityChanged) {
        emit changed();
    }
}

void ChatScrollFabController::onNewMessageWhileAway()
{
    ++unseen_;
    emit changed();
}

void ChatScrollFabController::reset()
{
    if (unseen_ == 0 && !visible_)
        return;
    unseen_ = 0;
    visible_ = false;
    emit changed();
}

}  // namespace casoru::messages
