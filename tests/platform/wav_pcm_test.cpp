// WAV files from other devices: only integer PCM is read, every length is
// checked against the bytes that are there, and the samples come out as the
// 16 kHz mono 16-bit the recognisers take.
#include <gtest/gtest.h>

#include <QtEndian>

#include "app/platform/wav_pcm.h"

namespace casoru {
namespace {

QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray fmtChunk(quint16 kind, quint16 channels, quint32 rate, quint16 bits)
{
    const quint16 align = quint16(channels * bits / 8);
    return "fmt " + le32(16) + le16(kind) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}
QByteArray riff(const QByteArray& chunks)
{
    return "RIFF" + le32(quint32(4 + chunks.size())) + "WAVE" + chunks;
}
QByteArray samples16(std::initializer_list<qint16> values)
{
    QByteArray out;
    for (qint16 v : values)
        out += le16(quint16(v));
    return out;
}

TEST(WavPcm, OnlyIntegerPcmWithItsFormatFirstIsRead)
{
    const QByteArray data = samples16({1, 2, 3, 4});
    struct Case {
        const char* name;
        QByteArray bytes;
        bool read;
    };
    const std::vector<Case> cases = {
        {"mono 16-bit", riff(fmtChunk(1, 1, 16000, 16) + "data" + le32(8) + data), true},
        {"an odd chunk before fmt, padded",
         riff("LIST" + le32(3) + "abc" + QByteArray(1, '\0') + fmtChunk(1, 1, 16000, 16) + "data" + le32(8) + data),
         true},
        {"float samples", riff(fmtChunk(3, 1, 16000, 32) + "data" + le32(8) + data), false},
        {"three channels", riff(fmtChunk(1, 3, 16000, 16) + "data" + le32(6) + data.left(6)), false},
        {"data before fmt", riff("data" + le32(8) + data + fmtChunk(1, 1, 16000, 16)), false},
        {"fmt cut short", riff(fmtChunk(1, 1, 16000, 16).left(14)), false},
        {"no data", riff(fmtChunk(1, 1, 16000, 16)), false},
        {"not RIFF", "ID3" + data, false},
        {"a chunk claiming 4 GB", riff("junk" + le32(0xFFFFFFFFu) + fmtChunk(1, 1, 16000, 16)), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readPcmWav(c.bytes).has_value(), c.read) << c.name;

    // A data chunk longer than the file keeps the whole frames that are there.
    const std::optional<WavPcm> cut =
        readPcmWav(riff(fmtChunk(1, 2, 16000, 16) + "data" + le32(1000) + data + QByteArray(3, 'x')));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->channels, 2);
    EXPECT_EQ(cut->samples.size(), 8);
}

TEST(WavPcm, SpeechSamplesAreMonoSixteenKilohertzSixteenBit)
{
    // Stereo frames are averaged.
    const WavPcm stereo{16000, 2, 16, samples16({100, 300, -200, -400})};
    EXPECT_EQ(speechPcmOf(stereo), samples16({200, -300}));
    // 8-bit samples are unsigned around 128.
    const WavPcm eight{16000, 1, 8, QByteArray("\x80\xff\x00", 3)};
    EXPECT_EQ(speechPcmOf(eight), samples16({0, 127 * 256, -128 * 256}));
    // 8 kHz doubles, filling in between neighbours; 32 kHz halves.
    const WavPcm slow{8000, 1, 16, samples16({0, 100, 200})};
    EXPECT_EQ(speechPcmOf(slow), samples16({0, 50, 100, 150, 200, 200}));
    const WavPcm fast{32000, 1, 16, samples16({0, 1, 2, 3, 4, 5})};
    EXPECT_EQ(speechPcmOf(fast), samples16({0, 2, 4}));
    EXPECT_TRUE(speechPcmOf(WavPcm{16000, 1, 16, {}}).isEmpty());
}

}  // namespace
}  // namespace casoru
