#pragma once
// The support assistant by voice: one spoken message is recorded as a
// 16 kHz mono WAV file, sent to the support service (AppConfig::
// supportBaseUrl) as one multipart turn, and answered with what the service
// heard, its reply as text, the language it detected and usually the reply
// as speech. The service keeps the voice conversation's id between turns
// and closes that conversation on hang-up. Each screen makes its own.
//
//   SupportVoiceService voice;
//   if (voice.hasPermission()) co_await voice.startRecording();        // or SupportVoiceException
//   std::optional<SupportVoiceReply> r = co_await voice.stopAndSend();   // plays the reply
//   co_await voice.hangUp();                                            // closes the conversation
//
// Recordings and replies live in the private audio folder. With automatic
// playback the recording goes once its turn ends and the reply once it has
// played; without it the caller may still play both, and they go at
// dispose. A failed turn's recording goes at once.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace casoru {

class AudioPlayer;
class SpeechRecorder;

struct SupportVoiceReply {
    QString transcript;        // what the service heard; may be empty
    QString replyText;         // may be empty
    QString detectedLanguage;  // a short code; may be empty
    QString recordingPath;
    std::optional<QString> replyAudioPath;  // none when the answer had no audio
};

class SupportVoiceException : public std::runtime_error {
public:
    explicit SupportVoiceException(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message)
    {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// A voice turn's answer as the service sent it.
struct SupportVoiceAnswer {
    std::optional<QString> conversationId;
    QByteArray audio;  // decoded WAV bytes; empty when none came
    QString transcript;
    QString replyText;
    QString detectedLanguage;
    QString gateAction;
};

class SupportVoiceService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kTurnTimeoutMs = 150000;
    static constexpr qint64 kCloseTimeoutMs = 10000;
    static constexpr qint64 kMaxAnswerBytes = 32 * 1024 * 1024;

    // Records from the root's microphone and plays through the root's output
    // (opened on the first play).
    explicit SupportVoiceService(QObject* parent = nullptr);
    SupportVoiceService(std::unique_ptr<SpeechRecorder> recorder, QObject* parent = nullptr);
    ~SupportVoiceService() override;

    bool hasPermission();
    // Starts recording into a new private file. Fails with
    // SupportVoiceException when signed out, when no support address is
    // set, or when the microphone does not start; nothing records then.
    QCoro::Task<> startRecording();
    bool isRecording() const { return recording_.has_value(); }
    // Stops the recording and sends it as one turn; none when nothing was
    // recording. Fails with SupportVoiceException.
    QCoro::Task<std::optional<SupportVoiceReply>> stopAndSend(bool autoPlayReply = true);
    // Stops a recording without sending it; the file goes.
    void cancelRecording();
    // Plays a file; a failure is ignored.
    void play(const QString& path);
    // Stops a recording without sending it, stops playback and closes the
    // voice conversation (bounded at 10 s); never fails.
    QCoro::Task<> hangUp();
    // Releases the recorder and the player and removes the files it made;
    // the conversation stays open on the service.
    void dispose();

    std::optional<QString> conversationId() const { return conversationId_; }

    // The reader of a turn's answer; SupportAnswerError for a body that is
    // not a JSON object, a listed key that is not a text, or audio that is
    // not Base64.
    static SupportVoiceAnswer readTurnAnswer(const QByteArray& body);
    // The user's sentence for a turn not answered 200.
    static QString voiceUserMessageFor(int status, const QString& body);

private:
    AudioPlayer* player();
    void forget(const QString& path);
    void removeAfterPlayback(const QString& path);

    std::unique_ptr<SpeechRecorder> recorder_;
    std::unique_ptr<AudioPlayer> player_;
    std::optional<QString> recording_;
    std::optional<QString> conversationId_;
    QString playing_;
    // Files this service made that still exist, and those that go once played.
    QStringList files_;
    QStringList afterPlayback_;
    bool disposed_ = false;
};

}  // namespace casoru
