// Cloud speech-to-text on the local backend: POST "/Speech/azure/stt" takes
// a 16 kHz mono 16-bit WAV file from a signed-in user and answers
// {"data": {"text": …}} with what the computer's own recogniser (the same
// pocketsphinx model the application listens with) hears in it.
#include <QFile>
#include <QtEndian>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <mutex>

#include "app/platform/speech_recognizer_pocketsphinx.h"
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace speech_routes {

constexpr qsizetype kMaxWav = 8 * 1024 * 1024;

// The samples of a canonical 16 kHz mono 16-bit PCM WAV file; empty when it
// is anything else.
QByteArray pcmOf(const QByteArray& wav)
{
    if (wav.size() < 44 || !wav.startsWith("RIFF") || wav.mid(8, 8) != "WAVEfmt ")
        return {};
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
    if (u16(20) != 1 || u16(22) != 1 || u32(24) != 16000 || u16(34) != 16)
        return {};
    const qsizetype data = wav.indexOf("data", 36);
    if (data < 0 || data + 8 > wav.size())
        return {};
    return wav.mid(data + 8);
}

QString decode(const QByteArray& pcm)
{
    static std::mutex mutex;
    static ps_decoder_t* decoder = nullptr;
    std::lock_guard lock(mutex);
    if (!decoder) {
        err_set_logfp(nullptr);
        const auto model = PocketsphinxRecognizer::defaultModel();
        const QByteArray hmm = QFile::encodeName(model.acoustic);
        const QByteArray lm = QFile::encodeName(model.language);
        const QByteArray dict = QFile::encodeName(model.dictionary);
        cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(),
                                       "-dict", dict.constData(), nullptr);
        if (!config)
            return {};
        decoder = ps_init(config);
        cmd_ln_free_r(config);
        if (!decoder)
            return {};
    }
    if (ps_start_utt(decoder) < 0)
        return {};
    ps_process_raw(decoder, reinterpret_cast<const int16*>(pcm.constData()), size_t(pcm.size() / 2), FALSE, TRUE);
    ps_end_utt(decoder);
    const char* hyp = ps_get_hyp(decoder, nullptr);
    return hyp ? QString::fromUtf8(hyp).trimmed() : QString();
}

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    dev.backend().route("POST", "/Speech/azure/stt", [&dev](const casoru::testing::RecordedRequest& r) {
        if (!dev.authorizedUser(r))
            return DevServer::unauthorized();
        if (!r.header(QStringLiteral("Content-Type")).startsWith(QLatin1String("audio/wav")) ||
            r.body.size() > kMaxWav)
            return DevServer::fail(400, QStringLiteral("Send a WAV file."));
        const QByteArray pcm = pcmOf(r.body);
        if (pcm.isEmpty())
            return DevServer::fail(400, QStringLiteral("Send 16 kHz mono 16-bit PCM."));
        return DevServer::ok(Json{{"text", decode(pcm).toStdString()}});
    });
});

}  // namespace speech_routes
}  // namespace casoru::devserver
