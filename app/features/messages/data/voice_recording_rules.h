#pragma once
// A voice note shorter than a second is a slip of the finger: the composer
// deletes its file and sends nothing.

#include <QDateTime>

#include <optional>

namespace casoru::messages {

inline constexpr qint64 kMinVoiceRecordingMs = 1000;

// Yes without a start time or when fewer than 1000 whole milliseconds have
// passed since it; a recording of exactly one second is sent.
bool isVoiceRecordingTooShort(const std::optional<QDateTime>& startedAt, const QDateTime& now);

}  // namespace casoru::messages
