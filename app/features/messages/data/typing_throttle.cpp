/*
 * Tracks whether the other side currently believes this user is typing. onTextChanged enters that
 * state and stop is its one way out, also for onIdleTick.
 */
#include "app/features/messages/data/typing_throttle.h"

namespace casoru::messages {

TypingSignal TypingThrottle::onTextChanged(bool nonEmpty, const QDateTime& now)
{
    if (!nonEmpty)
        return stop();
    // Noted before the throttle check, so a keystroke that sends nothing still postpones the idle
    // deadline.
    lastChangeAt_ = now;
    if (typing_ && lastSentAt_ && lastSentAt_->msecsTo(now) < kSendIntervalMs)
        return TypingSignal::None;
    typing_ = true;
    lastSentAt_ = now;
    return TypingSignal::Yes;
}

TypingSignal TypingThrottle::onIdleTick(const QDateTime& now)
{
    // The time is checked again because a tick may come before the latest deadline.
    if (typing_ && (!lastChangeAt_ || lastChangeAt_->msecsTo(now) >= kIdleTimeoutMs))
        return stop();
    return TypingSignal::None;
}

std::optional<QDateTime> TypingThrottle::idleDeadline() const
{
    if (!typing_ || !lastChangeAt_)
        return std::nullopt;
    return lastChangeAt_->addMSecs(kIdleTimeoutMs);
}

TypingSignal TypingThrottle::stop()
{
    // Repeated stops send a single no.
    if (!typing_)
        return TypingSignal::None;
    typing_ = false;
    lastSentAt_.reset();
    lastChangeAt_.reset();
    return TypingSignal::No;
}

}  // namespace casoru::messages
