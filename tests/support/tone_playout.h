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
    // Whether some 20 ms from sample `from` on carries both frequencies well
    // above a frequency that nobody sends.
    bool hears(double hzA, double hzB, std::size_t from = 0) const
    {
        std::lock_guard lock(mutex_);
        constexpr std::size_t kWindow = 960;
        for (std::size_t at = from > dropped_ ? from - dropped_ : 0; at + kWindow <= samples_.size();
             at += kWindow / 2) {
            const std::int16_t* w = samples_.data() + at;
            const double floor = goertzel48k(w, kWindow, 2950.0) + 1e6;
            if (goertzel48k(w, kWindow, hzA) > 100 * floor && goertzel48k(w, kWindow, hzB) > 100 * floor)
                return true;
        }
        return false;
    }

private:
    const std::size_t keepAtMost_;
    mutable std::mutex mutex_;
    std::vector<std::int16_t> samples_;
    std::size_t dropped_ = 0;
};

}  // namespace casoru::testing
