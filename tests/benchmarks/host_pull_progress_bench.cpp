// Measures what an Ollama pull of many progress lines costs the AI host: a
// simulated pull of a given number of lines (1,000,000 by default), in two
// statuses whose byte counts climb steadily, goes through the pull reader
// line by line as the job reads them. Prints the reports it would send per
// status, the time per line and the resident memory before and after.
// Fails when a status makes more than 102 reports (one per whole percent,
// plus its first) or the memory grows by more than 16 MiB: what a pull
// reports is bounded by its percentages, not by its length.
//
//   ASAN_OPTIONS=quarantine_size_mb=0 build-test/bin/host_pull_progress_bench [lines]
//
// (The sanitized build keeps up to 256 MiB of freed blocks aside unless told
// not to; that figure is the sanitizer's, not the reader's.)
#include <QByteArray>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

#include "app/features/ai_host/data/host_model_jobs.h"
#include "tests/support/generated_file_server.h"

int main(int argc, char** argv)
{
    using casoru::PullLineReader;
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    const long perStatus = lines / 2;
    const long before = casoru::testing::GeneratedFileServer::residentKb();
    PullLineReader reader(QStringLiteral("big:latest"));
    long reports[2] = {0, 0};
    QElapsedTimer timer;
    timer.start();
    for (long i = 0; i < lines; ++i) {
        const int status = i < perStatus ? 0 : 1;
        const long done = status == 0 ? i : i - perStatus;
        const QByteArray line = QByteArray("{\"status\":\"pulling layer ") + QByteArray::number(status) +
            "\",\"completed\":" + QByteArray::number(qint64(done) * 4096) +
            ",\"total\":" + QByteArray::number(qint64(perStatus) * 4096) + "}";
        if (reader.read(line).kind == PullLineReader::Step::Kind::progress)
            ++reports[status];
    }
    const double ns = double(timer.nsecsElapsed()) / double(lines);
    const long after = casoru::testing::GeneratedFileServer::residentKb();
    std::printf("lines: %ld\nreports per status: %ld, %ld\ntime per line: %.0f ns\nresident: %ld KiB before, %ld "
                "KiB after\n",
                lines, reports[0], reports[1], ns, before, after);
    const bool bounded = reports[0] <= 102 && reports[1] <= 102;
    const bool flat = after - before <= 16 * 1024;
    if (!bounded || !flat) {
        std::printf("FAILED: %s\n", !bounded ? "more reports than percentages" : "memory grew");
        return 1;
    }
    return 0;
}
