#pragma once
// Speech-to-text on this computer through whisper.cpp's `whisper-cli`: the
// engine records the user into a private WAV file and, when recording stops,
// runs the program on it (no shell; the recording's folder as working
// folder) and delivers the whole transcript as one final result. The
// program and model paths come from WhisperCliSetup. A transcription that
// outlasts its time limit is stopped and reported; the recording and both
// transcript files are deleted on every path.
//
//   WhisperCliSttEngine engine;
//   const bool ready = co_await engine.ensureReady(onError);
//   co_await engine.listen(onResult);
//   co_await engine.stop();   // runs whisper-cli; onResult or onError hears the end

#include <QString>

#include <optional>

#include "app/voice_assist/stt_engine.h"

namespace casoru {

class SpeechRecorder;
class WhisperCliSetup;

class WhisperCliSttEngine final : public SttEngine {
    Q_OBJECT
public:
    // The AI host's limit for one transcription.
    static constexpr qint64 kDefaultTimeLimitMs = 120000;

    static QString incompleteText() { return QStringLiteral("Whisper CLI setup is incomplete."); }

    explicit WhisperCliSttEngine(QObject* parent = nullptr);
    ~WhisperCliSttEngine() override;

    void setTimeLimitMs(qint64 ms) { timeLimitMs_ = ms; }

    SttEngineKind kind() const override { return SttEngineKind::whisperCli; }
    bool isReady() const override { return ready_; }
    bool isListening() const override { return recording_; }
    bool isTranscribing() const { return transcribing_; }
    QCoro::Task<bool> ensureReady(TextHandler onError = {}) override;
    QCoro::Task<QList<SttLocale>> locales() override;
    QCoro::Task<> listen(ResultHandler onResult) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> cancel() override;
    QCoro::Task<> dispose() override;

    // The folder a recording's command runs in: the part before the last
    // "/" or "\", or "." when there is none.
    static QString workingFolderOf(const QString& recordingPath);

private:
    QCoro::Task<> transcribeAndEmit(QString path);
    void report(const QString& text) const;
    void cleanupRecording();

    std::unique_ptr<SpeechRecorder> recorder_;
    QString recordingPath_;
    bool ready_ = false;
    bool recording_ = false;
    bool transcribing_ = false;
    std::optional<QString> executable_;
    std::optional<QString> model_;
    ResultHandler onResult_;
    TextHandler onError_;
    qint64 timeLimitMs_ = kDefaultTimeLimitMs;
};

}  // namespace casoru
