/*
 * Picks a voice for a text and hands both to SherpaTts, and turns installed voice ids into display
 * records. Without a voice id, speaking goes through the voice list, so the language match works
 * on the locale that describeNeuralVoice derives from each id. A failed listing is logged and
 * becomes an empty list, which makes such a speak answer false instead of throwing. The engine
 * holds only a reference, so the SherpaTts must outlive it and its unfinished coroutines.
 */
#include "app/voice_assist/neural_tts_engine.h"

#include <exception>

#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/voice_assist/sherpa_tts.h"

namespace casoru {
namespace {

struct NeuralVoiceRow {
    const char* id;
    const char* locale;
    const char* gender;  // nullptr: none
    const char* name;
};

constexpr NeuralVoiceRow kNeuralVoiceRows[] = {
    {"sherpa-fa-dune", "fa-IR", "Male", "Dune — Persian (male)"},
    {"sherpa-fa-gyro", "fa-IR", "Male", "Cedar — Persian (male)"},
    {"sherpa-fa-ganji", "fa-IR", "Male", "Harbour — Persian (male)"},
    {"sherpa-en-ryan", "en-US", "Male", "Ryan — English US (male)"},
    {"sherpa-en-amy", "en-US", "Female", "Amy — English US (female)"},
    {"sherpa-en-lessac", "en-US", nullptr, "Onyx — English US (neutral)"},
    {"sherpa-en-cori", "en-GB", "Female", "Cori — English UK (female)"},
};

QCoro::Task<QList<TtsVoice>> neuralListVoices(SherpaTts& voices)
{
    const QStringList ids = co_await voices.listInstalledIds();
    QList<TtsVoice> out;
    out.reserve(ids.size());
    for (const QString& id : ids)
        out << describeNeuralVoice(id);
    co_return out;
}

}  // namespace

TtsVoice describeNeuralVoice(const QString& id)
{
    TtsVoice v;
    v.id = id;
    v.natural = true;
    for (const NeuralVoiceRow& row : kNeuralVoiceRows) {
        if (id == QString::fromUtf8(row.id)) {
            v.name = QString::fromUtf8(row.name);
            v.locale = QString::fromUtf8(row.locale);
            if (row.gender)
                v.gender = QString::fromUtf8(row.gender);
            return v;
        }
    }
    // "sherpa-de-anna-low" gives locale "de" and name "Anna low (neural)". "sherpa-de" has too few
    // parts and "other-de-anna" the wrong first one, so both show the bare id and leave the locale
    // unset.
    const QStringList parts = id.split(QLatin1Char('-'));
    if (parts.size() < 3 || parts.first() != QLatin1String("sherpa")) {
        v.name = id;
        return v;
    }
    v.locale = parts.at(1).toLower();
    QString words = parts.mid(2).join(QLatin1Char(' '));
    // "sherpa-de-" splits into three parts with an empty last one; without this check words.at(0)
    // would read past the end.
    if (words.isEmpty()) {
        v.name = id;
        return v;
    }
    words[0] = words.at(0).toUpper();
    v.name = words + QStringLiteral(" (neural)");
    return v;
}

NeuralTtsEngine::NeuralTtsEngine(SherpaTts& voices, QObject* parent) : TtsEngine(parent), voices_(voices) {}

QCoro::Task<bool> NeuralTtsEngine::speak(QString text, std::optional<QString> voiceId, std::optional<QString> locale)
{
    if (text.trimmed().isEmpty())
        co_return false;
    SherpaTts& voices = voices_;
    std::optional<QString> chosen;
    if (voiceId && !voiceId->isEmpty()) {
        chosen = *voiceId;
    } else {
        const QString key = foldTtsLanguage(locale);
        const QList<TtsVoice> installed = co_await listVoices();
        for (const TtsVoice& v : installed) {
            // An empty key takes the first voice listed. The list keeps the order of
            // listInstalledIds, so that order decides between several voices of one language.
            if (key.isEmpty() || foldTtsLanguage(v.locale) == key) {
                chosen = v.id;
                break;
            }
        }
    }
    if (!chosen)
        co_return false;
    // An id given by the caller is first checked here; if it is not installed the answer is false,
    // with no fallback to another voice.
    const bool installed = co_await voices.isInstalled(*chosen);
    if (!installed)
        co_return false;
    const bool spoke = co_await voices.speak(*chosen, text);
    co_return spoke;
}

QCoro::Task<> NeuralTtsEngine::stop()
{
    co_await voices_.stop();
}

QCoro::Task<QList<TtsVoice>> NeuralTtsEngine::listVoices()
{
    std::exception_ptr failure;
    QList<TtsVoice> out;
    try {
        out = co_await neuralListVoices(voices_);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        debugPrint(QStringLiteral("[NeuralTtsEngine] listVoices failed: ") + describeException(failure));
        co_return QList<TtsVoice>{};
    }
    co_return out;
}

QCoro::Task<> NeuralTtsEngine::dispose()
{
    co_await stop();
}

}  // namespace casoru
