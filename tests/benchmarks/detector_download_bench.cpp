// Measures the memory a detector run takes while it fetches a large model:
// a loopback HTTPS server generates a model of the given size (1 GiB by
// default) as it sends it, and a LocalAiModelRunner downloads it into a
// temporary home. Prints the resident memory before, its peak while the
// body streams in (sampled every 20 ms), after, and the transfer rate.
// Streamed to its file, the peak should stay near the starting figure
// whatever the size. Nothing is asserted.
//
//   ASAN_OPTIONS=quarantine_size_mb=0 build-test/bin/detector_download_bench [MiB]   (default 1024)
//
// (The sanitized build keeps up to 256 MiB of freed blocks aside unless told
// not to; that figure is the sanitizer's, not the download's.)
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/core/spawn.h"
#include "app/features/cameras/domain/local_ai_model_runner.h"
#include "tests/support/generated_file_server.h"
#include "tests/support/page_bench.h"

namespace {

using casoru::testing::GeneratedFileServer;

long detectorBenchRssKb()
{
    return GeneratedFileServer::residentKb();
}

}  // namespace

int main(int argc, char** argv)
{
    casoru::testing::PageBench bench(argc, argv, QStringLiteral("bench-user"));
    const qint64 mib = bench.runs(1024);
    const qint64 size = mib * 1024 * 1024;

    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    GeneratedFileServer server(size);

    casoru::AiModelDto model;
    model.id = QStringLiteral("bench");
    model.modelName = QStringLiteral("Large model");
    model.version = QStringLiteral("1");
    model.modelUrl = QStringLiteral("https://localhost:%1/large.bin").arg(server.port());
    model.fileSizeBytes = size;

    const long before = detectorBenchRssKb();
    long peak = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, detectorBenchRssKb()); });
    sampler.start(20);

    QStringList statuses;
    auto runner = std::make_shared<casoru::LocalAiModelRunner>(
        model, QStringList{QStringLiteral("0")}, QStringList{}, [&](const QString& s) { statuses << s; },
        [](const QString&) {});
    bool done = false;
    QString failure;
    QElapsedTimer clock;
    clock.start();
    casoru::spawnGuarded(
        [runner, &done, &failure]() -> QCoro::Task<> {
            try {
                co_await runner->runDetectorRunners();
            } catch (const std::exception& e) {
                // No runner is published: the run ends once the model is in.
                failure = QString::fromUtf8(e.what());
            }
            done = true;
        },
        QStringLiteral("bench.detector_download"));
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    sampler.stop();
    peak = std::max(peak, detectorBenchRssKb());

    const QString file = QDir(home.path()).filePath(QStringLiteral("casoru/Large_model_1_bench/model/large.bin"));
    const qint64 got = QFileInfo(file).size();
    std::printf("model %lld MiB, received %lld bytes in %.1f s (%.0f MiB/s)\n", static_cast<long long>(mib),
                static_cast<long long>(got), seconds, seconds > 0 ? static_cast<double>(got) / 1048576.0 / seconds : 0);
    std::printf("resident memory: before %.1f MiB, peak %.1f MiB (+%.1f), after %.1f MiB\n", before / 1024.0,
                peak / 1024.0, (peak - before) / 1024.0, detectorBenchRssKb() / 1024.0);
    std::printf("run ended with: %s\n", failure.isEmpty() ? "success" : qPrintable(failure));
    for (const QString& s : statuses)
        std::printf("  status: %s\n", qPrintable(s));
    return got == size ? 0 : 1;
}
