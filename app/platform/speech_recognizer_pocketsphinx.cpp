/*
 * Turns speech into text with a pocketsphinx decoder, either live from an AudioCapture or from one
 * finished recording. Live use needs prepare() first, which loads the decoder off the UI thread;
 * start() then opens an utterance, feed() pushes each block of samples into it, and finish()
 * closes it and emits the final result. The end of speech, the end of the capture and stop() all
 * meet in finish(), with listening_ guarding against a second run. transcribe() shares none of
 * this state and loads a decoder for each call.
 */
#include "app/platform/speech_recognizer_pocketsphinx.h"

#include "app/core/service_registry.h"

#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <pocketsphinx.h>
#include <qcoro/qcorofuture.h>
#include <sphinxbase/err.h>

namespace casoru {
namespace {

// Runs on worker threads for both prepare() and transcribe(), possibly at once; the static
// initialiser below still runs only once. Returns null when the arguments or the model are
// refused, otherwise a decoder the caller must release with ps_free.
ps_decoder_t* loadDecoder(const PocketsphinxRecognizer::Model& model)
{
    // The library logs to standard error unless told once not to; a log file
    // of its own would be closed under a second decoder by the first one's end.
    static const bool quiet = [] {
        err_set_logfp(nullptr);
        return true;
    }();
    Q_UNUSED(quiet);
    // Named so that the pointers passed to cmd_ln_init stay valid during the call.
    const QByteArray hmm = QFile::encodeName(model.acoustic);
    const QByteArray lm = QFile::encodeName(model.language);
    const QByteArray dict = QFile::encodeName(model.dictionary);
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                                   dict.constData(), nullptr);
    if (!config)
        return nullptr;
    ps_decoder_t* decoder = ps_init(config);
    // The decoder holds its own reference to the configuration, so this one is dropped whether or
    // not ps_init succeeded.
    cmd_ln_free_r(config);
    return decoder;
}

}  // namespace

PocketsphinxRecognizer::Model PocketsphinxRecognizer::defaultModel()
{
    const QString base = QStringLiteral("/usr/share/pocketsphinx/model/en-us/");
    return {base + QStringLiteral("en-us"), base + QStringLiteral("en-us.lm.bin"),
            base + QStringLiteral("cmudict-en-us.dict")};
}

QCoro::Task<std::optional<QString>> PocketsphinxRecognizer::transcribe(QByteArray pcm, Model model)
{
    QFuture<std::optional<QString>> decoding =
        QtConcurrent::run([pcm = std::move(pcm), model = std::move(model)]() -> std::optional<QString> {
            if (!QFileInfo(model.acoustic).isDir() || !QFileInfo::exists(model.language) ||
                !QFileInfo::exists(model.dictionary))
                return std::nullopt;
            ps_decoder_t* decoder = loadDecoder(model);
            if (!decoder)
                return std::nullopt;
            // Stays without a value when the utterance cannot start, whereas a recording with no
            // recognised words gives an empty string.
            std::optional<QString> text;
            if (ps_start_utt(decoder) >= 0) {
                // The count is in 16-bit samples, not bytes: 32000 bytes are 16000 samples, one
                // second at 16 kHz, and an odd last byte is dropped. The last TRUE says that this
                // block is the whole utterance.
                ps_process_raw(decoder, reinterpret_cast<const int16*>(pcm.constData()), size_t(pcm.size() / 2), FALSE,
                               TRUE);
                ps_end_utt(decoder);
                const char* hyp = ps_get_hyp(decoder, nullptr);
                // The hypothesis text belongs to the decoder, so it is copied before ps_free.
                text = hyp ? QString::fromUtf8(hyp).trimmed() : QString();
            }
            ps_free(decoder);
            return text;
        });
    std::optional<QString> text = co_await decoding;
    co_return text;
}

PocketsphinxRecognizer::PocketsphinxRecognizer(AudioCaptureMaker capture, Model model)
    : captureMaker_(std::move(capture)), model_(std::move(model))
{}

PocketsphinxRecognizer::~PocketsphinxRecognizer()
{
    // The capture goes first because feed() passes its samples to the decoder freed below.
    capture_.reset();
    if (decoder_)
        ps_free(decoder_);
}

QCoro::Task<QString> PocketsphinxRecognizer::prepare()
{
    if (!decoder_) {
        if (!QFileInfo(model_.acoustic).isDir() || !QFileInfo::exists(model_.language) ||
            !QFileInfo::exists(model_.dictionary))
            co_return QStringLiteral("The English speech model is not installed.");
        QPointer<PocketsphinxRecognizer> self(this);
        // Loading the model takes a moment: off the UI thread. The future is
        // named first: a capturing temporary inside a co_await expression is
        // destroyed twice by GCC 12.
        const Model model = model_;
        // The worker gets a copy of the model, as this object may be destroyed while loading goes
        // on.
        QFuture<ps_decoder_t*> loading = QtConcurrent::run([model] { return loadDecoder(model); });
        ps_decoder_t* loaded = co_await loading;
        // With the recogniser gone no member may be touched, and the loaded decoder has no other
        // owner to free it.
        if (!self) {
            if (loaded)
                ps_free(loaded);
            co_return QStringLiteral("Speech recognition stopped.");
        }
        if (!loaded)
            co_return QStringLiteral("The English speech model could not be loaded.");
        // Two overlapping prepare() calls can both load; the later one discards its decoder, since
        // the first may already be in use.
        if (decoder_)
            ps_free(loaded);
        else
            decoder_ = loaded;
    }
    const std::unique_ptr<AudioCapture> probe = captureMaker_.make();
    co_return probe->availability();
}

QCoro::Task<bool> PocketsphinxRecognizer::start(QString localeTag)
{
    Q_UNUSED(localeTag);  // the one model there is is US English
    if (!decoder_ || listening_)
        co_return false;
    capture_ = captureMaker_.make();
    connect(capture_.get(), &AudioCapture::samples, this, &PocketsphinxRecognizer::feed);
    connect(capture_.get(), &AudioCapture::ended, this, [this] {
        if (listening_)
            finish();
    });
    if (ps_start_utt(decoder_) < 0) {
        capture_.reset();
        co_return false;
    }
    // Set before the capture starts, or feed() would drop samples delivered during
    // capture_->start().
    listening_ = true;
    heardSpeech_ = false;
    lastPartial_.clear();
    const QString problem = capture_->start();
    if (!problem.isEmpty()) {
        // Unlike finish(), this path emits no final result; the caller learns of the failure from
        // false.
        listening_ = false;
        ps_end_utt(decoder_);
        capture_.reset();
        co_return false;
    }
    co_return true;
}

void PocketsphinxRecognizer::feed(const QByteArray& pcm)
{
    if (!listening_ || pcm.size() < 2)
        return;
    ps_process_raw(decoder_, reinterpret_cast<const int16*>(pcm.constData()), size_t(pcm.size() / 2), FALSE, FALSE);
    const bool inSpeech = ps_get_in_speech(decoder_) != 0;
    // Stays true once speech was heard, so silence before the first word does not end the
    // utterance: with inSpeech false, true, false, only the third block leads to finish().
    heardSpeech_ = heardSpeech_ || inSpeech;
    const char* hyp = ps_get_hyp(decoder_, nullptr);
    const QString partial = hyp ? QString::fromUtf8(hyp).trimmed() : QString();
    if (!partial.isEmpty() && partial != lastPartial_) {
        lastPartial_ = partial;
        emit recognized(partial, false);
    }
    // Speech began and has stopped: the utterance is complete.
    if (heardSpeech_ && !inSpeech)
        finish();
}

void PocketsphinxRecognizer::finish()
{
    // Cleared first, so that an ended signal raised by capture_->stop() does not enter finish()
    // again.
    listening_ = false;
    if (capture_) {
        capture_->stop();
        // The capture may be the sender of this call: it goes later.
        capture_.release()->deleteLater();
    }
    // The utterance must be closed before the hypothesis is read, for the text to be final.
    ps_end_utt(decoder_);
    const char* hyp = ps_get_hyp(decoder_, nullptr);
    // Emitted last and even when empty: listeners get an end for the utterance, and a handler may
    // call start() again because the state is already reset.
    emit recognized(hyp ? QString::fromUtf8(hyp).trimmed() : QString(), true);
}

QCoro::Task<> PocketsphinxRecognizer::stop()
{
    if (listening_)
        finish();
    co_return;
}

// Recognition stays on this computer: pocketsphinx with its US English model,
// listening to the default microphone.
SpeechRecognizerMaker::SpeechRecognizerMaker()
    : make_([] {
          std::vector<std::unique_ptr<SpeechRecognizer>> engines;
          engines.push_back(
              std::make_unique<PocketsphinxRecognizer>(ServiceRegistry::current().get<AudioCaptureMaker>()));
          return engines;
      })
{}

}  // namespace casoru
