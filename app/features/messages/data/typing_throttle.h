#pragma once
// When a composer tells the other user that this user is typing. While the
// user keeps typing, "Typing" yes goes out at most every 2 s; "Typing" no
// follows 5 s after the last keystroke, at once when the text becomes empty,
// and when the conversation closes or the composer loses the focus.
//
//   send(throttle.onTextChanged(!text.trimmed().isEmpty(), clock.now()));
//   idleTimer.cancel();
//   if (auto at = throttle.idleDeadline())            // at once when it has passed
//       idleTimer.arm(*at, [&] { send(throttle.onIdleTick(clock.now())); });
//   ...
//   send(throttle.stop());                              // conversation left, focus lost
//
// Every time is given by the caller (the screen reads the app clock), so the
// throttle itself holds no timer.

#include <QDateTime>

#include <optional>

namespace casoru::messages {

// What to send: "Typing" with yes, with no, or nothing.
enum class TypingSignal { None, Yes, No };

class TypingThrottle {
public:
    static constexpr qint64 kSendIntervalMs = 2000;
    static constexpr qint64 kIdleTimeoutMs = 5000;

    TypingSignal onTextChanged(bool nonEmpty, const QDateTime& now);
    TypingSignal onIdleTick(const QDateTime& now);
    // When typing counts as idle; none while not typing.
    std::optional<QDateTime> idleDeadline() const;
    TypingSignal stop();

    bool isTyping() const { return typing_; }

private:
    bool typing_ = false;
    std::optional<QDateTime> lastSentAt_;
    std::optional<QDateTime> lastChangeAt_;
};

}  // namespace casoru::messages
