/*
 * Sets the page's notice when it opens; opening again emits no second change.
 */
#include "app/features/voice_ai/presentation/live_vision_screen_state.h"

namespace casoru {

void LiveVisionScreenState::open()
{
    const QString text = QString::fromUtf8(kNotice);
    if (notice_ == text)
        return;
    notice_ = text;
    emit noticeChanged();
}

}  // namespace casoru
