#pragma once
// Speech recognition on this computer with pocketsphinx and its US English
// model, listening through an AudioCapture. An utterance ends when the
// decoder hears speech stop, when the capture ends, or on stop(); its text
// then comes as the final result, what was heard so far as partial ones.

#include <QString>

#include <QByteArray>

#include <memory>
#include <optional>

#include "app/platform/audio_capture.h"
#include "app/platform/speech_recognizer.h"

struct ps_decoder_s;

namespace casoru {

class PocketsphinxRecognizer final : public SpeechRecognizer {
    Q_OBJECT
public:
    struct Model {
        QString acoustic;    // folder
        QString language;    // .lm.bin
        QString dictionary;  // .dict
    };
    // Debian's pocketsphinx-en-us.
    static Model defaultModel();

    explicit PocketsphinxRecognizer(AudioCaptureMaker capture, Model model = defaultModel());

    // Decodes a whole recording (16 kHz mono 16-bit samples) as one
    // utterance, on a worker thread with a decoder of its own; none when the
    // model is missing or cannot be loaded.
    static QCoro::Task<std::optional<QString>> transcribe(QByteArray pcm, Model model = defaultModel());
    ~PocketsphinxRecognizer() override;

    QString kind() const override { return QStringLiteral("pocketsphinx"); }
    QCoro::Task<QString> prepare() override;
    QCoro::Task<bool> start(QString localeTag) override;
    QCoro::Task<> stop() override;
    bool isListening() const override { return listening_; }
    QStringList locales() const override { return {QStringLiteral("en-US")}; }

private:
    void feed(const QByteArray& pcm);
    void finish();

    AudioCaptureMaker captureMaker_;
    Model model_;
    ps_decoder_s* decoder_ = nullptr;
    std::unique_ptr<AudioCapture> capture_;
    bool listening_ = false;
    bool heardSpeech_ = false;
    QString lastPartial_;
};

}  // namespace casoru
