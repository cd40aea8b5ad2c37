#pragma once
// A microphone that plays known 16 kHz mono 16-bit samples, for recorders
// and recognisers under test: all at once when it starts, or in 100 ms
// chunks, one per event-loop turn, as a live microphone would.
//
//   auto pcm = PcmCapture::wavSamples(sourcePath("/tests/platform/fixtures/turn_off_the_fan.wav"));
//   PcmCapture::install(pcm, PcmCapture::Chunked);   // the root's AudioCaptureMaker makes these

#include <QFile>
#include <QTimer>

#include <memory>

#include "app/core/service_registry.h"
#include "app/platform/audio_capture.h"

namespace casoru::testing {

class PcmCapture final : public AudioCapture {
public:
    enum Pace { AtOnce, Chunked };
    PcmCapture(QByteArray pcm, Pace pace, QString problem = {})
        : pcm_(std::move(pcm)), pace_(pace), problem_(std::move(problem))
    {}

    static void install(QByteArray pcm, Pace pace, QString problem = {})
    {
        ServiceRegistry::current().provide(std::make_unique<AudioCaptureMaker>([pcm, pace, problem] {
            return std::unique_ptr<AudioCapture>(new PcmCapture(pcm, pace, problem));
        }));
    }

    // The samples of a WAV file (everything after its "data" chunk header).
    static QByteArray wavSamples(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray all = f.readAll();
        const qsizetype data = all.indexOf("data");
        return data < 0 ? QByteArray() : all.mid(data + 8);
    }

    QString availability() const override { return problem_; }
    QString start() override
    {
        if (!problem_.isEmpty())
            return problem_;
        running_ = true;
        if (pace_ == AtOnce)
            emit samples(pcm_);
        else
            QTimer::singleShot(0, this, [this] { next(); });
        return {};
    }
    void stop() override { running_ = false; }

private:
    void next()
    {
        if (!running_)
            return;
        if (offset_ >= pcm_.size()) {
            emit ended();
            return;
        }
        const qsizetype chunk = kSampleRate / 10 * 2;
        emit samples(pcm_.mid(offset_, chunk));
        offset_ += chunk;
        QTimer::singleShot(0, this, [this] { next(); });
    }

    QByteArray pcm_;
    Pace pace_;
    QString problem_;
    qsizetype offset_ = 0;
    bool running_ = false;
};

}  // namespace casoru::testing
