#pragma once
// Listening through the computer's own recogniser: partial results while
// the user speaks, a final one at the end of each utterance, and listening
// until stop, cancel or dispose. Every system engine of the application
// shares the one recogniser, and its results go only to the engine whose
// listen started it last. On Linux the recogniser is the root's
// SpeechRecognizerMaker's first engine (pocketsphinx).

#include <QPointer>
#include <QVariant>

#include "app/voice_assist/stt_engine.h"

namespace casoru {

class SpeechRecognizer;

class SystemSttEngine final : public SttEngine {
    Q_OBJECT
public:
    using SttEngine::SttEngine;
    ~SystemSttEngine() override;

    // Said when the recogniser refuses without a message of its own.
    static QString setUpText();

    // The event rule: the words trimmed, dropped when nothing is left.
    static std::optional<SttResult> recognitionEvent(const QString& words, bool isFinal);
    // The recogniser's "textRecognition" message (a JSON text holding
    // "recognizedWords" and "finalResult"): final only for exactly true;
    // none for another method, an argument that is not such a text, or no
    // words.
    static std::optional<SttResult> textRecognitionEvent(const QString& method, const QVariant& argument);

    SttEngineKind kind() const override { return SttEngineKind::system; }
    bool isReady() const override { return initialised_; }
    bool isListening() const override { return listening_; }
    QCoro::Task<bool> ensureReady(TextHandler onError = {}) override;
    QCoro::Task<QList<SttLocale>> locales() override;
    QCoro::Task<> listen(ResultHandler onResult) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> cancel() override;
    QCoro::Task<> dispose() override;

    // Hands an event to the engine that started the recogniser last, if it
    // is still there and not disposed; dropped otherwise.
    static void deliver(const SttResult& result);

private:
    static SpeechRecognizer* sharedRecognizer();
    bool isStarter() const;
    void releaseStarter();

    bool initialised_ = false;
    bool listening_ = false;
    ResultHandler onResult_;
};

}  // namespace casoru
