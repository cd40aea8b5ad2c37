// Measures the memory the whisper setup takes while it fetches its speech
// model: a loopback HTTPS server generates a model of the given size (300 MiB
// by default) as it sends it, and WhisperCliSetup::downloadModel streams it
// to "<model>.part", hashes it on a worker and renames it. Prints the
// resident memory before, its peak while the body streams in (sampled every
// 20 ms) and after, the transfer rate and how often progress was reported.
// Fails when the peak grows by more than 64 MiB: streamed to its file, the
// peak stays near the starting figure whatever the size.
//
//   ASAN_OPTIONS=quarantine_size_mb=0 build-test/bin/whisper_model_download_bench [MiB]   (default 300)
//
// (The sanitized build keeps up to 256 MiB of freed blocks aside unless told
// not to; that figure is the sanitizer's, not the download's.)
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <cstdio>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/pinned_download.h"
#include "app/voice_assist/whisper_cli_setup.h"
#include "tests/support/generated_file_server.h"
#include "tests/support/page_bench.h"

int main(int argc, char** argv)
{
    using casoru::testing::GeneratedFileServer;
    casoru::testing::PageBench bench(argc, argv, QStringLiteral("bench-user"));
    const qint64 mib = bench.runs(300);
    const qint64 size = mib * 1024 * 1024;
    GeneratedFileServer server(size);

    casoru::WhisperCliSettings settings = casoru::WhisperCliSettings::builtInDefaults();
    settings.modelUrl = QStringLiteral("https://localhost:%1/ggml-base.en.bin").arg(server.port());
    casoru::WhisperCliSettings::install(settings);
    // The generated model has no pin: the user allowed its address.
    casoru::PinnedDownload::allowAddress(QUrl(settings.modelUrl));

    const long before = GeneratedFileServer::residentKb();
    long peak = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, GeneratedFileServer::residentKb()); });
    sampler.start(20);

    casoru::WhisperCliSetup& setup = casoru::ServiceRegistry::current().get<casoru::WhisperCliSetup>();
    int reports = 0;
    bool done = false;
    QString model;
    QString failure;
    QElapsedTimer clock;
    clock.start();
    casoru::spawnGuarded(
        [&setup, &reports, &done, &model, &failure]() -> QCoro::Task<> {
            const casoru::WhisperCliSetup::ProgressCallback onProgress = [&reports](double) { ++reports; };
            try {
                model = co_await setup.downloadModel(onProgress);
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            }
            done = true;
        },
        QStringLiteral("bench.whisper_model"));
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    sampler.stop();
    peak = std::max(peak, GeneratedFileServer::residentKb());

    const qint64 got = model.isEmpty() ? 0 : QFileInfo(model).size();
    std::printf("model %lld MiB, received %lld bytes in %.1f s (%.0f MiB/s), %d progress reports\n",
                static_cast<long long>(mib), static_cast<long long>(got), seconds,
                seconds > 0 ? static_cast<double>(got) / 1048576.0 / seconds : 0, reports);
    std::printf("resident memory: before %.1f MiB, peak %.1f MiB (+%.1f), after %.1f MiB\n", before / 1024.0,
                peak / 1024.0, (peak - before) / 1024.0, GeneratedFileServer::residentKb() / 1024.0);
    if (!failure.isEmpty())
        std::printf("download failed: %s\n", qPrintable(failure));
    const bool flat = peak - before <= 64 * 1024;
    return got == size && flat ? 0 : 1;
}
