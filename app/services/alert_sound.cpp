/*
 * Builds a short two-tone beep in memory as a WAV file and plays it through the platform's audio
 * player. The player is made on the first play and kept, and failures are logged rather than
 * passed on to the caller.
 */
#include "app/services/alert_sound.h"

#include <cmath>
#include <vector>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/platform/audio_player.h"
#include "app/services/calls/call_sounds.h"

namespace casoru {

AlertSound::AlertSound() = default;
AlertSound::~AlertSound() = default;

QByteArray AlertSound::clip()
{
    constexpr int rate = 8000;
    constexpr int tone = rate / 8;  // 125 ms
    constexpr int gap = rate / 25;  // 40 ms
    // Two tones of 1000 samples and a gap of 320 make 2320, or 290 ms. The gap is silent because
    // nothing writes over its zeros.
    std::vector<qint16> samples(std::size_t(2 * tone + gap), 0);
    const auto write = [&](double frequency, int from) {
        for (int i = 0; i < tone; ++i) {
            const double t = double(i) / rate;
            // Short ramps at both ends keep the beep from clicking.
            const double ramp = std::min({1.0, i / 80.0, (tone - i) / 80.0});
            samples[std::size_t(from + i)] = qint16(10000.0 * ramp * std::sin(2.0 * M_PI * frequency * t));
        }
    };
    write(1046.5, 0);
    write(1568.0, tone + gap);
    return wrapPcm16Wav(samples, rate);
}

void AlertSound::play()
{
    try {
        // The handler is connected where the player is made, so replays do not add another. If no
        // player came back, the next call tries again.
        if (!player_) {
            player_ = ServiceRegistry::current().get<AudioPlayerMaker>().make();
            if (player_)
                connect(player_.get(), &AudioPlayer::failed, this,
                        [](const QString& why) { debugPrint(QStringLiteral("[AlertSound] not played: ") + why); });
        }
        if (!player_)
            return;
        // Cuts off a beep still sounding before the new one starts.
        player_->stop();
        player_->playData(clip());
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[AlertSound] not played: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace casoru
