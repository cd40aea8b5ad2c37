#pragma once
// Reads uncompressed PCM out of a RIFF/WAVE file held in memory, and brings
// it to the form speech recognisers take (16 kHz, mono, 16-bit). The bytes
// come from anywhere (another device's recording, a file), so every length
// is checked against what is there.
//
//   const std::optional<WavPcm> clip = readPcmWav(bytes);   // none: not 8/16-bit PCM WAV
//   const QByteArray speech = speechPcmOf(*clip);           // 16 kHz mono int16

#include <QByteArray>

#include <optional>

namespace casoru {

struct WavPcm {
    int sampleRate = 0;
    int channels = 0;       // 1 or 2
    int bitsPerSample = 0;  // 8 (unsigned) or 16 (signed, little-endian)
    QByteArray samples;     // whole frames only
};

// None for anything but 8 or 16 bit integer PCM with one or two channels at
// 1 to 192 kHz; a data chunk cut short keeps the frames that are there.
std::optional<WavPcm> readPcmWav(const QByteArray& bytes);

// The clip as 16 kHz mono 16-bit little-endian samples: channels averaged,
// 8-bit widened, other rates resampled linearly.
QByteArray speechPcmOf(const WavPcm& clip);

}  // namespace casoru
