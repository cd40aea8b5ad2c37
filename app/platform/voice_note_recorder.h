#pragma once
// The microphone recording of a voice note: AAC-LC in an MPEG-4 file
// (.m4a), 44.1 kHz, two channels, 128 kbit/s, from the system's default
// input, with no gain control, echo cancellation or noise suppression. Each
// messages screen makes its own through the maker the application's root
// provides; tests provide one that hands over a known file.
//
//   std::unique_ptr<VoiceNoteRecorder> rec = ServiceRegistry::current().get<VoiceNoteRecorderMaker>().make();
//   const bool allowed = co_await rec->hasPermission();
//   co_await rec->start(path);                       // throws VoiceRecorderError
//   std::optional<QString> file = co_await rec->stop();

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace casoru {

class VoiceRecorderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class VoiceNoteRecorder : public QObject {
    Q_OBJECT
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;
    static constexpr int kBitRate = 128000;
    using QObject::QObject;

    // Whether the microphone may be used. This desktop has no permission
    // prompt: an input device that opens counts as permission.
    virtual QCoro::Task<bool> hasPermission() = 0;
    // Starts recording into path (an existing file is replaced); completes
    // once recording runs.
    virtual QCoro::Task<> start(QString path) = 0;
    // Stops; the file written, or none when nothing was recorded.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    virtual bool isRecording() const = 0;
};

class VoiceNoteRecorderMaker {
public:
    using Make = std::function<std::unique_ptr<VoiceNoteRecorder>()>;
    // Qt Multimedia on the default microphone.
    VoiceNoteRecorderMaker();
    explicit VoiceNoteRecorderMaker(Make make) : make_(std::move(make)) {}
    std::unique_ptr<VoiceNoteRecorder> make() const { return make_(); }

private:
    Make make_;
};

}  // namespace casoru
