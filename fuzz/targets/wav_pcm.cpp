// A WAV recording another device sends for transcription. Whatever arrives,
// the reader answers either none or a format it accepts with whole frames
// taken from the input, and the speech samples it gives are 16-bit and as
// long as the clip at 16 kHz.
#include "app/platform/wav_pcm.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(wav_pcm)
{
    casoru::fuzz::Input in(data, size);
    const QByteArray bytes = in.all();
    const std::optional<casoru::WavPcm> clip = casoru::readPcmWav(bytes);
    if (!clip)
        return 0;
    CASORU_FUZZ_CHECK(clip->channels == 1 || clip->channels == 2);
    CASORU_FUZZ_CHECK(clip->bitsPerSample == 8 || clip->bitsPerSample == 16);
    CASORU_FUZZ_CHECK(clip->sampleRate >= 1000 && clip->sampleRate <= 192000);
    const qsizetype frame = qsizetype(clip->channels) * (clip->bitsPerSample / 8);
    CASORU_FUZZ_CHECK(clip->samples.size() % frame == 0);
    CASORU_FUZZ_CHECK(bytes.contains(clip->samples));
    // Keep the resampling bounded for the fuzzer: a short clip is enough.
    if (clip->samples.size() > 64 * 1024)
        return 0;
    const QByteArray speech = casoru::speechPcmOf(*clip);
    const qsizetype frames = clip->samples.size() / frame;
    CASORU_FUZZ_CHECK(speech.size() == 2 * (clip->sampleRate == 16000 ? frames : frames * 16000 / clip->sampleRate));
    return 0;
}
