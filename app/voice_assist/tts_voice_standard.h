#pragma once
// The standards of spoken output: the voice the user chose (kept in the
// preferences), the default a fresh engine gets, and how the product's name
// is spelled before it is spoken.
//
//   co_await TtsVoiceStandard::initTts(*engine);      // default, then the saved voice
//   engine->speak(TtsVoiceStandard::normalizeBrand(text));

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

namespace casoru {

class TextToSpeech;

class TtsVoiceStandard {
public:
    static constexpr const char* kUserVoiceNameKey = "tts.userVoice.name";
    static constexpr const char* kUserVoiceLocaleKey = "tts.userVoice.locale";
    static constexpr const char* kNeuralVoiceKey = "tts.neuralVoice.id";
    static constexpr const char* kDefaultLocale = "fa-IR";

    // Every spelling of the product's name, in any case and inside longer
    // words too, as its Persian form when the locale starts with "fa", else
    // as "Casoru".
    static QString normalizeBrand(const QString& text, const QString& locale = QString::fromLatin1(kDefaultLocale));
    // (name, locale) when both are stored and not empty.
    static std::optional<std::pair<QString, QString>> getUserVoice();
    static void setUserVoice(const QString& name, const QString& locale);
    static void clearUserVoice();
    // The saved neural voice's id; none when absent or empty.
    static std::optional<QString> getNeuralVoice();
    // An empty id removes the saved one.
    static void setNeuralVoice(const QString& id);
    // Sets the default language and voice (the configuration's Persian voice;
    // none when it names none, so the engine's own Persian voice speaks),
    // then the saved voice when there is one; only a failure of the default
    // reaches the caller.
    static QCoro::Task<> initTts(TextToSpeech& engine);
};

}  // namespace casoru
