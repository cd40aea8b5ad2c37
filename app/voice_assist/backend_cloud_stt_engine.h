#pragma once
// Speech-to-text on the backend: the engine records the user into a private
// WAV file and, when recording stops, posts it to "/Speech/azure/stt" with
// the user's bearer token; the transcript comes back as one final result.
// The recording is deleted on every path.
//
//   BackendCloudSttEngine::refreshSignedIn();              // the cached flag
//   const QString text = co_await BackendCloudSttEngine::transcribeWavBytes(wav);   // throws CloudSttError

#include <QByteArray>
#include <QPointer>

#include <optional>
#include <stdexcept>

#include "app/voice_assist/stt_engine.h"

namespace casoru {

class SpeechRecorder;
struct HttpResponse;

// A failed cloud transcription; message() is a sentence for the user.
class CloudSttError : public std::runtime_error {
public:
    explicit CloudSttError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message)
    {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

class BackendCloudSttEngine final : public SttEngine {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 60000;
    static constexpr qint64 kMaxAnswerBytes = 1024 * 1024;

    using TokenReader = std::function<QCoro::Task<std::optional<QString>>()>;
    using FreshTokenReader = std::function<QCoro::Task<QString>()>;

    static QString signInText();
    static QString unavailableText();
    static QString shapeText();

    // The stored session's token (replaceable; the stored session by default).
    static TokenReader& tokenReader();
    // A token fit for a request (replaceable; ApiClient::freshAccessToken by default).
    static FreshTokenReader& freshTokenReader();
    // Yes when a session token is stored; the answer is cached.
    static QCoro::Task<bool> refreshSignedIn();
    static bool cachedSignedIn();

    // The transcript of a WAV file; throws CloudSttError.
    static QCoro::Task<QString> transcribeWavBytes(QByteArray wav);
    // The transcript of a 200 answer: {"data":{"text":…}} or {"text":…}
    // ("Text" too); throws CloudSttError for any other body.
    static QString parseTranscript(const QByteArray& body);

    explicit BackendCloudSttEngine(QObject* parent = nullptr);
    ~BackendCloudSttEngine() override;

    SttEngineKind kind() const override { return SttEngineKind::backendCloud; }
    bool isReady() const override { return ready_; }
    bool isListening() const override { return recording_; }
    bool isTranscribing() const { return transcribing_; }
    QCoro::Task<bool> ensureReady(TextHandler onError = {}) override;
    QCoro::Task<QList<SttLocale>> locales() override;
    QCoro::Task<> listen(ResultHandler onResult) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> cancel() override;
    QCoro::Task<> dispose() override;

private:
    static QCoro::Task<HttpResponse> postWav(QByteArray wav, QString token);
    QCoro::Task<> transcribeAndEmit(QString path);
    void report(const QString& text) const;
    void forgetRecording();

    std::unique_ptr<SpeechRecorder> recorder_;
    QString recordingPath_;
    bool ready_ = false;
    bool recording_ = false;
    bool transcribing_ = false;
    ResultHandler onResult_;
    TextHandler onError_;
};

}  // namespace casoru
