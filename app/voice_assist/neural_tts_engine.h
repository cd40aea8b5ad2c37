#pragma once
// The text-to-speech engine of the neural kind: the installed neural voices
// (SherpaTts), one chosen by id or else the first installed one of the
// asked language, in id order.
//
//   NeuralTtsEngine engine(ServiceRegistry::current().get<SherpaTts>());
//   const bool spoke = co_await engine.speak(text, std::nullopt, QStringLiteral("fa-IR"));
//   TtsVoice v = describeNeuralVoice(QStringLiteral("sherpa-en-cori"));   // "Cori — English UK (female)"

#include "app/voice_assist/tts_engine.h"

namespace casoru {

class SherpaTts;

class NeuralTtsEngine final : public TtsEngine {
    Q_OBJECT
public:
    explicit NeuralTtsEngine(SherpaTts& voices, QObject* parent = nullptr);

    bool isAvailable() const override { return true; }
    QCoro::Task<bool> speak(QString text, std::optional<QString> voiceId = std::nullopt,
                            std::optional<QString> locale = std::nullopt) override;
    QCoro::Task<> stop() override;
    QCoro::Task<QList<TtsVoice>> listVoices() override;
    QCoro::Task<> dispose() override;

private:
    SherpaTts& voices_;
};

// The display record of a neural voice id: the known voices by name, any
// other "sherpa-<language>-<words>" as "<Words> (neural)", the id itself
// otherwise.
TtsVoice describeNeuralVoice(const QString& id);

}  // namespace casoru
