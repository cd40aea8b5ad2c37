/*
 * Turns a keypad key into its tone pair, the pair into 16-bit samples and those into WAV bytes,
 * which DtmfToneCache keeps by key.
 */
#include "app/features/calls/domain/dtmf_tones.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

#include "app/services/calls/call_sounds.h"

namespace casoru {

std::optional<DtmfPair> dtmfPair(const QString& key)
{
    static constexpr int kLows[] = {697, 770, 852, 941};
    static constexpr int kHighs[] = {1209, 1336, 1477};
    // Laid out row by row, three keys to a row, so the position gives both tones. "0" is at 10: 10
    // / 3 = 3 picks 941 and 10 % 3 = 1 picks 1336.
    static const QString kKeys = QStringLiteral("123456789*0#");
    if (key.size() != 1)
        return std::nullopt;
    const qsizetype at = kKeys.indexOf(key.at(0));
    if (at < 0)
        return std::nullopt;
    return DtmfPair{kLows[at / 3], kHighs[at % 3]};
}

std::vector<qint16> synthesizeDtmfSamples(DtmfPair pair)
{
    std::vector<qint16> samples(kDtmfSamples);
    for (int n = 0; n < kDtmfSamples; ++n) {
        const double t = double(n) / kDtmfSampleRate;
        double s = (std::sin(2 * M_PI * pair.low * t) + std::sin(2 * M_PI * pair.high * t)) / 2;
        // The gain climbs from 0 (sample 20 gets 0.5) and falls at the end from 39/40 at sample
        // 1241 to 1/40 at 1279, so the clip has no abrupt edge that would click.
        if (n < kDtmfFadeSamples)
            s *= double(n) / kDtmfFadeSamples;
        else if (n > kDtmfSamples - kDtmfFadeSamples)
            s *= double(kDtmfSamples - n) / kDtmfFadeSamples;
        const double v = std::clamp(s * 0.8 * 32767, -32768.0, 32767.0);
        samples[size_t(n)] = static_cast<qint16>(std::trunc(v));
    }
    return samples;
}

QByteArray synthesizeDtmfWav(DtmfPair pair)
{
    return wrapPcm16Wav(synthesizeDtmfSamples(pair), kDtmfSampleRate);
}

QByteArray DtmfToneCache::clip(const QString& key)
{
    const auto found = clips_.constFind(key);
    if (found != clips_.constEnd())
        return found.value();
    // A key without a pair returns before the insert, so unknown keys never add entries.
    const std::optional<DtmfPair> pair = dtmfPair(key);
    if (!pair)
        return {};
    QByteArray wav = synthesizeDtmfWav(*pair);
    ++syntheses_;
    clips_.insert(key, wav);
    return wav;
}

qint64 DtmfToneCache::bytesHeld() const
{
    qint64 n = 0;
    for (const QByteArray& b : clips_)
        n += b.size();
    return n;
}

}  // namespace casoru
