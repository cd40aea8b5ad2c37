/*
 * Measures a recording from its start; an invalid start or one after now counts as too short.
 */
#include "app/features/messages/data/voice_recording_rules.h"

namespace casoru::messages {

bool isVoiceRecordingTooShort(const std::optional<QDateTime>& startedAt, const QDateTime& now)
{
    if (!startedAt || !startedAt->isValid())
        return true;
    return startedAt->msecsTo(now) < kMinVoiceRecordingMs;
}

}  // namespace casoru::messages
