#pragma once
// The keypad's dual tones (DTMF, the standard row and column pairs), made in
// memory as 160 ms WAV clips: 1,280 samples at 8 kHz, the two sines mixed
// at 80 % of full scale with a 5 ms fade at each end, 2,604 bytes in all.
// A cache makes each key's clip once and hands the same bytes on every
// later press.
//
//   std::optional<DtmfPair> p = dtmfPair("5");     // {770, 1336}
//   QByteArray wav = synthesizeDtmfWav(*p);
//   DtmfToneCache cache;
//   cache.clip("5");                               // made once; empty for a key without a pair

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace casoru {

struct DtmfPair {
    int low = 0;
    int high = 0;
};

constexpr int kDtmfSampleRate = 8000;
constexpr int kDtmfSamples = 1280;
constexpr int kDtmfFadeSamples = 40;

// "0".."9", "*" and "#"; none for anything else.
std::optional<DtmfPair> dtmfPair(const QString& key);
std::vector<qint16> synthesizeDtmfSamples(DtmfPair pair);
QByteArray synthesizeDtmfWav(DtmfPair pair);

class DtmfToneCache {
public:
    // The key's WAV bytes, made on first use; empty for a key without a pair.
    QByteArray clip(const QString& key);
    int entries() const { return static_cast<int>(clips_.size()); }
    // How many clips were made (not served from the cache).
    int syntheses() const { return syntheses_; }
    qint64 bytesHeld() const;

private:
    QHash<QString, QByteArray> clips_;
    int syntheses_ = 0;
};

}  // namespace casoru
