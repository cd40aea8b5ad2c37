#pragma once
// What one side of a call played out, as the call stack's sound tap hands
// it over (48 kHz mono), with a test for two frequencies in it: a tone, or
// the two of a telephone key.
//
//   TonePlayout heard;
//   options.playoutTap = [&heard](std::span<const std::int16_t> s) { heard.add(s); };
//   heard.hears(770.0, 1336.0, from);      // the key "5", after sample `from`
//
// With a bound, only the newest samples are kept (a long-running program's
// tap stays small); positions still count every sample ever added.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <span>
#include <vector>

namespace casoru::testing {

// Power of one frequency in a block of 48 kHz samples.
inline double goertzel48k(const std::int16_t* samples, std::size_t count, double hz)
{
    const double k = 2.0 * std::cos(2.0 * std::numbers::pi * hz / 48000.0);
    double s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double s0 = samples[i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

class TonePlayout {
public:
    explicit TonePlayout(std::size_t keepAtMost = SIZE_MAX) : keepAtMost_(keepAtMost) {}

    // Called on the stack's audio thread.
    void add(std::span<const std::int16_t> block)
    {
        std::lock_guard lock(mutex_);
        samples_.insert(samples_.end(), block.begin(), block.end());
        // Dropped half a bound at a time, not a block at a time.
        if (samples_.size() > keepAtMost_ && samples_.size() - keepAtMost_ > keepAtMost_ / 2) {
            const std::size_t drop = samples_.size() - keepAtMost_;
            samples_.erase(samples_.begin(), samples_.begin() + std::ptrdiff_t(drop));
            dropped_ += drop;
        }
    }
    // Every sample added so far.
    std::size_t size() const
    {
        std::lock_guard lock(mutex_);
        return dropped_ + samples_.size();
    }
    // Whether, from sample `from` on, 30 ms in a row (two half-overlapping
    // 20 ms windows) carry both frequencies. A jitter buffer concealing lost
    // sound shapes noise after the last tone it played, and such a window can
    // hold any frequency near that tone well above one nobody sends; a key or
    // a tone that was really played holds a good share of the window's energy.
    bool hears(double hzA, double hzB, std::size_t from = 0) const
    {
        std::lock_guard lock(mutex_);
        int run = 0;
        for (std::size_t at = from > dropped_ ? from - dropped_ : 0; at + kWindow <= samples_.size();
             at += kWindow / 2) {
            run = carries(samples_.data() + at, hzA, hzB) ? run + 1 : 0;
            if (run >= 2)
                return true;
        }
        return false;
    }

private:
    static constexpr std::size_t kWindow = 960;

    static bool carries(const std::int16_t* w, double hzA, double hzB)
    {
        double energy = 0;
        for (std::size_t i = 0; i < kWindow; ++i)
            energy += double(w[i]) * w[i];
        const double floor = goertzel48k(w, kWindow, 2950.0) + 1e6;
        const double a = goertzel48k(w, kWindow, hzA);
        const double b = hzB == hzA ? a : goertzel48k(w, kWindow, hzB);
        if (a <= 100 * floor || b <= 100 * floor)
            return false;
        // A tone of amplitude k at exactly hz has a power of (k·N/2)² and an
        // energy of k²·N/2: its share of the window is 2·power / (N·energy).
        // Each of a key's two tones holds about half; a twentieth leaves room
        // for a key heard under another sound.
        const auto share = [&](double power) { return 2.0 * power / (double(kWindow) * energy); };
        return share(a) >= 0.05 && share(b) >= 0.05;
    }

    const std::size_t keepAtMost_;
    mutable std::mutex mutex_;
    std::vector<std::int16_t> samples_;
    std::size_t dropped_ = 0;
};

}  // namespace casoru::testing
