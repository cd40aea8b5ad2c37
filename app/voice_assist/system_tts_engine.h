#pragma once
// The engine of kind system: the voices of the operating system, through a
// platform text-to-speech instance of its own. It waits for each utterance
// to end before it answers, so the next step of a chain never talks over
// it, and sorts its voices into natural and robotic ones for the picker.
//
//   SystemTtsEngine engine(ServiceRegistry::current().get<TextToSpeechMaker>().make());
//   const bool spoke = co_await engine.speak(text, QStringLiteral("Alan"), std::nullopt);

#include <QVariantMap>

#include <memory>

#include "app/voice_assist/tts_engine.h"

namespace casoru {

class TextToSpeech;

class SystemTtsEngine final : public TtsEngine {
    Q_OBJECT
public:
    explicit SystemTtsEngine(std::unique_ptr<TextToSpeech> plugin, QObject* parent = nullptr);
    ~SystemTtsEngine() override;

    static bool isNaturalVoice(const QVariantMap& voice, const QString& name);
    // "Male", "Female" or none.
    static std::optional<QString> genderOfVoice(const QVariantMap& voice, const QString& name);
    // The platform's list made into voices: merged by name regardless of case
    // (a later natural voice replaces an earlier robotic one in its place),
    // sorted by locale.
    static QList<TtsVoice> voicesFrom(const QList<QVariantMap>& platformVoices);

    bool isAvailable() const override { return true; }
    QCoro::Task<bool> speak(QString text, std::optional<QString> voiceId = std::nullopt,
                            std::optional<QString> locale = std::nullopt) override;
    QCoro::Task<> stop() override;
    QCoro::Task<QList<TtsVoice>> listVoices() override;
    QCoro::Task<> dispose() override;

private:
    QCoro::Task<int> speakOrThrow(QString text, std::optional<QString> voiceId, std::optional<QString> locale);

    std::unique_ptr<TextToSpeech> plugin_;
    bool completionSet_ = false;
    std::optional<QList<TtsVoice>> cachedVoices_;
};

}  // namespace casoru
