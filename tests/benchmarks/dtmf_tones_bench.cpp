// The dial pad's tones: how long one synthesis of each of the twelve key
// tones takes, and how many syntheses five minutes of key presses cost a
// panel (one press every 200 ms, 1,500 in all, in a fixed pseudo-random
// order): twelve, one per key, with every later press served from the
// panel's cache. Run by hand; nothing is asserted.
//
//   build/bin/dtmf_tones_bench
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>
#include <random>

#include "app/app_services.h"
#include "app/core/service_registry.h"
#include "app/features/calls/domain/dtmf_tones.h"
#include "app/features/calls/presentation/call_dialpad_state.h"
#include "app/platform/audio_player.h"

namespace {

// Takes the clips and plays nothing, so only the panel's own work is timed.
class SilentPlayer final : public casoru::AudioPlayer {
public:
    void playFile(const QString&) override {}
    void playData(const QByteArray& bytes) override { bytes_ += bytes.size(); }
    void stop() override {}
    void setVolume(double) override {}
    qint64 bytes_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    casoru::AppServices services;
    casoru::ServiceRegistry::current().provide(std::make_unique<casoru::AudioPlayerMaker>(
        [] { return std::unique_ptr<casoru::AudioPlayer>(std::make_unique<SilentPlayer>()); }));

    std::printf("%4s %10s %10s\n", "key", "synth us", "bytes");
    for (const QString& key : casoru::CallDialpadState::keys()) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray wav = casoru::synthesizeDtmfWav(*casoru::dtmfPair(key));
        std::printf("%4s %10.1f %10lld\n", qPrintable(key), double(timer.nsecsElapsed()) / 1e3,
                    static_cast<long long>(wav.size()));
    }

    casoru::CallDialpadState pad;
    std::mt19937 order(42);
    const QStringList& keys = casoru::CallDialpadState::keys();
    constexpr int kPresses = 5 * 60 * 1000 / 200;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kPresses; ++i) {
        pad.press(keys.at(int(order() % keys.size())));
        if (pad.number().size() > 20)
            pad.backspace();
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    std::printf("\n%d presses in %.1f ms: %d syntheses, %d clips held, %lld bytes held\n", kPresses, ms,
                pad.tones().syntheses(), pad.tones().entries(), static_cast<long long>(pad.tones().bytesHeld()));
    return 0;
}
