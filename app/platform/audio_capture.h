#pragma once
// Sound from the microphone as 16 kHz mono 16-bit samples, the form speech
// recognisers take. Each listener makes its own through the maker the
// application's root provides; tests provide one that plays a file.
//
//   std::unique_ptr<AudioCapture> mic = ServiceRegistry::current().get<AudioCaptureMaker>().make();
//   connect(mic.get(), &AudioCapture::samples, ...);   // little-endian int16 bytes
//   const QString problem = mic->start();              // "" when it runs
//   mic->stop();

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace casoru {

class AudioCapture : public QObject {
    Q_OBJECT
public:
    static constexpr int kSampleRate = 16000;
    using QObject::QObject;

    // Whether there is anything to capture from: "" when there is, else a
    // message for the user.
    virtual QString availability() const = 0;
    virtual QString start() = 0;
    virtual void stop() = 0;

signals:
    void samples(const QByteArray& pcm);
    // The source has nothing more (a file played to its end).
    void ended();
};

class AudioCaptureMaker {
public:
    using Make = std::function<std::unique_ptr<AudioCapture>()>;
    // The system's default microphone.
    AudioCaptureMaker();
    explicit AudioCaptureMaker(Make make) : make_(std::move(make)) {}
    std::unique_ptr<AudioCapture> make() const { return make_(); }

private:
    Make make_;
};

}  // namespace casoru
