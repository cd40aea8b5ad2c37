// Measures the local AI runner's log under a flood: a stand-in runner (a real
// Python child) prints 10,000 lines a second for 10 seconds while the AI
// detector screen shows its "AI Runner" tab in an offscreen window (software
// renderer). Prints the process CPU time over the flood, the time the
// service alone takes to turn as many lines into its log (no view), the
// frame times of the log view, and how late a 10 ms timer ran
// (whether the window stays responsive). Nothing is asserted.
//
//   build/bin/local_ai_runner_bench [seconds]     (default 10)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/core/screen_registry.h"
#include "app/platform/app_paths.h"
#include "app/platform/secure_store.h"
#include "app/services/local_ai_runner_service.h"
#include "app/services/subscription_token_service.h"
#include "app/shared/utils/json_read.h"
#include "tests/support/page_bench.h"

namespace {

constexpr int kLinesPerSecond = 10000;

double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

QString floodScript(int seconds)
{
    return QStringLiteral(
               "import sys, time\n"
               "rate = %1\n"
               "end = time.time() + %2\n"
               "n = 0\n"
               "while time.time() < end:\n"
               "    tick = time.time()\n"
               "    sys.stdout.write(''.join('line %d of the flood\\n' % (n + i) for i in range(rate // 100)))\n"
               "    sys.stdout.flush()\n"
               "    n += rate // 100\n"
               "    time.sleep(max(0, 0.01 - (time.time() - tick)))\n"
               "print('flood done %d' % n, flush=True)\n")
        .arg(kLinesPerSecond)
        .arg(seconds);
}

}  // namespace

int main(int argc, char** argv)
{
    casoru::testing::PageBench bench(argc, argv, QStringLiteral("bench-user"));
    const int seconds = bench.runs(10);
    casoru::LocalAiRunnerService& runner = casoru::LocalAiRunnerService::instance();

    // A service token that is still valid, so the start sends nothing.
    casoru::SecureStore& store = casoru::SecureStore::instance();
    QCoro::waitFor(store.write(QString::fromLatin1(casoru::SubscriptionTokenService::kTokenKey), "bench-svc"));
    QCoro::waitFor(store.write(QString::fromLatin1(casoru::SubscriptionTokenService::kExpiresAtKey),
                               casoru::toIsoUtc(QDateTime::currentDateTimeUtc().addSecs(3600))));
    const QString script = QDir(casoru::AppPaths::temporaryDir()).filePath("flood_runner.py");
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly) || f.write(floodScript(seconds).toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(script));
        return 1;
    }
    f.close();
    runner.setScriptSourceForTests(script);

    QQuickWindow window;
    window.resize(900, 700);
    QQmlComponent component(&bench.engine());
    component.setData("import QtQuick\nLoader { Component.onCompleted: setSource(\"" +
                          casoru::ScreenRegistry::urlFor("AiDetectorScreen").toString().toUtf8() +
                          "\", {route: {}, initialIndex: 2}) }",
                      QUrl());
    auto* loader = qobject_cast<QQuickItem*>(component.create());
    if (!loader) {
        std::fprintf(stderr, "screen failed: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    loader->setParentItem(window.contentItem());
    loader->setSize(QSizeF(900, 700));
    window.show();

    std::vector<double> frames;
    QElapsedTimer frameClock;
    frameClock.start();
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        frames.push_back(static_cast<double>(frameClock.nsecsElapsed()) / 1e6);
        frameClock.restart();
    });
    double logWorkMs = 0;
    long logChanges = 0;
    QElapsedTimer work;
    QObject::connect(&runner, &casoru::LocalAiRunnerService::logsChanged, &runner, [&] { ++logChanges; });
    // Responsiveness: how late a 10 ms timer fires.
    std::vector<double> lateness;
    QElapsedTimer tickClock;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (tickClock.isValid())
            lateness.push_back(std::max(0.0, static_cast<double>(tickClock.nsecsElapsed()) / 1e6 - 10.0));
        tickClock.restart();
    });

    const double cpuBefore = cpuMs();
    QElapsedTimer wall;
    wall.start();
    tick.start();
    bool done = false;
    auto start = [&]() -> QCoro::Task<> {
        co_await runner.startIfNeeded();
        done = true;
    };
    QCoro::Task<> run = start();
    while (!done && wall.elapsed() < (seconds + 30) * 1000LL)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    tick.stop();
    const double cpu = cpuMs() - cpuBefore;

    // The appending alone, without a view: the same number of lines.
    casoru::LocalAiRunnerService alone;
    const int total = kLinesPerSecond * seconds;
    work.start();
    for (int i = 0; i < total; ++i)
        alone.handleOutputChunk(QStringLiteral("line %1 of the flood\n").arg(i));
    logWorkMs = static_cast<double>(work.nsecsElapsed()) / 1e6;

    std::printf("flood: %d lines/s for %d s, status %s, %ld log changes, %lld lines kept\n", kLinesPerSecond, seconds,
                qPrintable(runner.status()), logChanges, static_cast<long long>(runner.logs().size()));
    std::printf("wall %.0f ms, process CPU %.0f ms (%.0f%% of one core)\n", static_cast<double>(wall.elapsed()), cpu,
                100.0 * cpu / std::max<qint64>(1, wall.elapsed()));
    std::printf("appending %d lines without a view: %.1f ms (%.2f us a line)\n", total, logWorkMs,
                1000.0 * logWorkMs / total);
    std::printf("frames %zu: median %.1f ms, p95 %.1f ms, worst %.1f ms\n", frames.size(), percentile(frames, 0.5),
                percentile(frames, 0.95), percentile(frames, 1.0));
    std::printf("10 ms timer lateness: median %.1f ms, p95 %.1f ms, worst %.1f ms\n", percentile(lateness, 0.5),
                percentile(lateness, 0.95), percentile(lateness, 1.0));
    runner.stop();
    return 0;
}
