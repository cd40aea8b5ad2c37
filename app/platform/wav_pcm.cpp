/*
 * Walks the chunks of a WAV file in memory until it reaches the samples, then turns such a clip
 * into the mono stream a recogniser takes. The reader hands back a WavPcm whose format fields
 * describe its sample bytes, and the converter steps through them by those fields alone.
 * Conversion goes through a float buffer with one value per frame, so channels are mixed before
 * the rate changes.
 */
#include "app/platform/wav_pcm.h"

#include <QtEndian>

#include <cmath>
#include <vector>

namespace casoru {

std::optional<WavPcm> readPcmWav(const QByteArray& bytes)
{
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    std::optional<WavPcm> format;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        const qsizetype body = at + 8;
        const qsizetype available = bytes.size() - body;
        if (id == "fmt ") {
            if (size < 16 || available < 16)
                return std::nullopt;
            const char* f = bytes.constData() + body;
            const quint16 kind = qFromLittleEndian<quint16>(f);
            const quint16 channels = qFromLittleEndian<quint16>(f + 2);
            const quint32 rate = qFromLittleEndian<quint32>(f + 4);
            const quint16 bits = qFromLittleEndian<quint16>(f + 14);
            if (kind != 1 || channels < 1 || channels > 2 || rate < 1000 || rate > 192000 || (bits != 8 && bits != 16))
                return std::nullopt;
            format = WavPcm{int(rate), int(channels), int(bits), {}};
        } else if (id == "data") {
            // The frame size comes from the format chunk, so samples that arrive before one cannot
            // be cut into frames.
            if (!format)
                return std::nullopt;
            const qsizetype frame = qsizetype(format->channels) * (format->bitsPerSample / 8);
            // The declared size may exceed what is there. With 16-bit stereo a frame is 4 bytes,
            // so 10 bytes left of a declared 100 keep 8.
            const qsizetype length = qMin<qsizetype>(qsizetype(size), available);
            format->samples = bytes.mid(body, length - length % frame);
            return format;
        }
        // Chunks are padded to an even length.
        at = body + qsizetype(size) + (size & 1);
    }
    return std::nullopt;
}

QByteArray speechPcmOf(const WavPcm& clip)
{
    const int channels = clip.channels;
    const int width = clip.bitsPerSample / 8;
    // A default WavPcm has zeros here, which would divide by zero below.
    if (channels < 1 || width < 1 || clip.sampleRate < 1)
        return {};
    const qsizetype frames = clip.samples.size() / (channels * width);
    const char* in = clip.samples.constData();
    std::vector<float> mono(std::size_t(frames), 0.0f);
    for (qsizetype i = 0; i < frames; ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) {
            const char* p = in + (i * channels + c) * width;
            // Both widths land on the 16-bit scale: an 8-bit 128 is silence and gives 0, while 0
            // gives -32768 and 255 gives 32512.
            sum += width == 2 ? float(qFromLittleEndian<qint16>(p)) : float((int(quint8(*p)) - 128) * 256);
        }
        mono[std::size_t(i)] = sum / float(channels);
    }
    constexpr int kRate = 16000;
    const qsizetype outFrames =
        clip.sampleRate == kRate ? frames : qsizetype(double(frames) * kRate / double(clip.sampleRate));
    QByteArray out(outFrames * 2, Qt::Uninitialized);
    char* o = out.data();
    for (qsizetype j = 0; j < outFrames; ++j) {
        float v;
        if (clip.sampleRate == kRate) {
            v = mono[std::size_t(j)];
        } else {
            // The output frame's place among the input frames. From 44100 Hz, frame 1 falls at
            // 2.75625, so it takes about a quarter of input frame 2 and three quarters of frame 3.
            const double pos = double(j) * double(clip.sampleRate) / kRate;
            const qsizetype i = qsizetype(pos);
            const double t = pos - double(i);
            const float a = mono[std::size_t(i)];
            // The last input frame has no successor and is held; going up from 8000 Hz reaches
            // this case.
            const float b = i + 1 < frames ? mono[std::size_t(i + 1)] : a;
            v = float(a + (b - a) * t);
        }
        qToLittleEndian<qint16>(qint16(std::lround(qBound(-32768.0f, v, 32767.0f))), o + j * 2);
    }
    return out;
}

}  // namespace casoru
