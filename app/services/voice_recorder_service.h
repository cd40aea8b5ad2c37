#pragma once
// The speech recorder of the AI chat rooms: 16 kHz mono 16-bit WAV from the
// default microphone, handed over as base64 text. Each signed-in user keeps
// its own instance.
//
//   VoiceRecorderService recorder;                 // the root's microphone
//   const bool running = co_await recorder.startRecording();
//   std::optional<QString> wav = co_await recorder.stopRecordingAndEncode();   // file removed
//   co_await recorder.cancelRecording();           // stops and removes the file
//
// Recordings go to the application's private audio folder under random
// names, readable by the user alone.

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace casoru {

class AudioCapture;
class AudioCaptureMaker;

// Writes little-endian 16-bit PCM into a RIFF/WAVE file; the sizes in the
// header are filled in when it finishes.
class WavFileWriter {
public:
    WavFileWriter(int sampleRate, int channels) : sampleRate_(sampleRate), channels_(channels) {}
    bool open(const QString& path);
    bool append(const QByteArray& pcm);
    // Completes the header and closes the file.
    bool finish();
    bool isOpen() const { return file_.isOpen(); }
    static QByteArray header(int sampleRate, int channels, quint32 dataBytes);

private:
    int sampleRate_;
    int channels_;
    QFile file_;
    quint32 dataBytes_ = 0;
};

// What records a WAV file for the service: the microphone through
// AudioCapture by default.
class SpeechRecorder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool hasPermission() = 0;
    // Throws std::runtime_error when the microphone does not start.
    virtual void start(const QString& path) = 0;
    // The same for callers that can wait: a recorder whose device takes a
    // while to open finishes its start here.
    virtual QCoro::Task<> startAsync(QString path)
    {
        start(path);
        co_return;
    }
    // The file written, or none.
    virtual std::optional<QString> stop() = 0;
};

class WavSpeechRecorder final : public SpeechRecorder {
    Q_OBJECT
public:
    static constexpr int kSampleRate = 16000;
    static constexpr int kChannels = 1;
    explicit WavSpeechRecorder(AudioCaptureMaker capture, QObject* parent = nullptr);
    ~WavSpeechRecorder() override;
    bool hasPermission() override;
    void start(const QString& path) override;
    std::optional<QString> stop() override;

private:
    std::unique_ptr<AudioCaptureMaker> maker_;
    std::unique_ptr<AudioCapture> capture_;
    WavFileWriter writer_{kSampleRate, kChannels};
    QString path_;
};

// Makes the WAV recorders of the screens that send spoken turns; the root's
// makes WavSpeechRecorder on the root's microphone. Tests provide their own.
class SpeechRecorderMaker {
public:
    using Make = std::function<std::unique_ptr<SpeechRecorder>()>;
    SpeechRecorderMaker();
    explicit SpeechRecorderMaker(Make make) : make_(std::move(make)) {}
    std::unique_ptr<SpeechRecorder> make() const { return make_(); }

private:
    Make make_;
};

class VoiceRecorderService : public QObject {
    Q_OBJECT
public:
    static constexpr int kFileLooks = 3;
    static constexpr qint64 kFileLookMs = 120;

    // The root's microphone.
    explicit VoiceRecorderService(QObject* parent = nullptr);
    explicit VoiceRecorderService(std::unique_ptr<SpeechRecorder> recorder, QObject* parent = nullptr);
    ~VoiceRecorderService() override;

    bool isRecording() const { return isRecording_; }
    std::optional<QString> currentPath() const { return currentPath_; }

    // True once recording runs; false without a microphone or when it fails.
    QCoro::Task<bool> startRecording();
    // The WAV file as base64 with the file removed; none when nothing usable
    // was recorded.
    QCoro::Task<std::optional<QString>> stopRecordingAndEncode();
    QCoro::Task<> cancelRecording();
    // Releases the recorder; a recording under way is stopped and removed.
    void dispose();

private:
    std::unique_ptr<SpeechRecorder> recorder_;
    bool isRecording_ = false;
    std::optional<QString> currentPath_;
    // The recording held in use in the scratch folder while it is written.
    std::optional<QString> heldPath_;
    void holdFile(const QString& path);
    void releaseFile();
};

}  // namespace casoru
