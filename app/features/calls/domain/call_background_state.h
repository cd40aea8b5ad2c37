#pragma once
// The effect drawn behind the own camera picture on this side of a call:
// none, a blur of a chosen strength, or a picture. The blur strength and the
// picture are kept while another mode is active, so a later choice of blur
// or picture finds them again. An immutable value; copyWith makes the next one.
//
//   CallBackgroundState s;                                   // none, 12.0, no picture
//   s = s.copyWith({.mode = CallBackgroundMode::blur});
//   s.effectiveBlurSigma();                                  // 12.0 (held within 0 … 30)

#include <QString>
#include <QtGlobal>

#include <optional>

namespace casoru {

enum class CallBackgroundMode { none, blur, image };

// "CallBackgroundMode.blur" ...
QString callBackgroundModeText(CallBackgroundMode mode);

struct CallBackgroundState {
    static constexpr double kInitialBlurSigma = 12.0;
    static constexpr double kMaxBlurSigma = 30.0;

    CallBackgroundMode mode = CallBackgroundMode::none;
    double blurSigma = kInitialBlurSigma;
    // An application asset ("assets/…") or a file on this computer.
    std::optional<QString> imageAsset;

    struct Changes {
        std::optional<CallBackgroundMode> mode;
        std::optional<double> blurSigma;
        std::optional<QString> imageAsset;
        bool clearImage = false;
    };
    CallBackgroundState copyWith(const Changes& changes) const;

    // 0 unless blurring; the chosen strength held within 0 … 30.
    double effectiveBlurSigma() const;
    QString toString() const;

    bool operator==(const CallBackgroundState& other) const
    {
        return mode == other.mode && blurSigma == other.blurSigma && imageAsset == other.imageAsset;
    }
};

size_t qHash(const CallBackgroundState& state, size_t seed = 0);

}  // namespace casoru
