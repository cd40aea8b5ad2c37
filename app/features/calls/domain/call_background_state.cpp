/*
 * Builds changed copies of a background state and derives what is shown, printed and hashed from
 * it. copyWith carries over whatever a change leaves unset, which is how strength and picture
 * outlive a change of mode.
 */
#include "app/features/calls/domain/call_background_state.h"

#include <QHash>

#include <algorithm>

namespace casoru {

QString callBackgroundModeText(CallBackgroundMode mode)
{
    switch (mode) {
    case CallBackgroundMode::none: return QStringLiteral("CallBackgroundMode.none");
    case CallBackgroundMode::blur: return QStringLiteral("CallBackgroundMode.blur");
    case CallBackgroundMode::image: return QStringLiteral("CallBackgroundMode.image");
    }
    return QStringLiteral("CallBackgroundMode.none");
}

CallBackgroundState CallBackgroundState::copyWith(const Changes& changes) const
{
    CallBackgroundState next = *this;
    if (changes.mode)
        next.mode = *changes.mode;
    if (changes.blurSigma)
        next.blurSigma = *changes.blurSigma;
    // An unset picture means "keep", so it cannot express removal. That is what clearImage is for;
    // it is applied last and wins over a picture given in the same change.
    if (changes.imageAsset)
        next.imageAsset = changes.imageAsset;
    if (changes.clearImage)
        next.imageAsset.reset();
    return next;
}

double CallBackgroundState::effectiveBlurSigma() const
{
    if (mode != CallBackgroundMode::blur)
        return 0;
    // A value that is not a number blurs nothing rather than poisoning the effect.
    if (!(blurSigma == blurSigma))
        return 0;
    // A stored 45 draws as 30 and -5 as 0, while blurSigma itself keeps the value that was set.
    return std::clamp(blurSigma, 0.0, kMaxBlurSigma);
}

QString CallBackgroundState::toString() const
{
    return QStringLiteral("CallBackgroundState(mode: ") + callBackgroundModeText(mode) +
        QStringLiteral(", blurSigma: ") + QString::number(blurSigma) + QStringLiteral(", imageAsset: ") +
        (imageAsset ? *imageAsset : QStringLiteral("null")) + QStringLiteral(")");
}

size_t qHash(const CallBackgroundState& state, size_t seed)
{
    // Whether a picture is set is hashed too, since no picture and an empty path compare as
    // different states.
    return qHashMulti(seed, int(state.mode), state.blurSigma, state.imageAsset.value_or(QString()),
                      state.imageAsset.has_value());
}

}  // namespace casoru
