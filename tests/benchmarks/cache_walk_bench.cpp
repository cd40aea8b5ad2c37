// What the cache cleaning's folder walks cost: measuring and emptying a
// folder of N small files (default 100000), then one of a few large files
// (1 GB in four), each with a link back to its own root (a loop the walk
// must not follow). Printed: wall time of each walk on its worker thread and
// the longest the event loop went without turning meanwhile (a 1 ms timer).
// Run by hand; nothing is asserted.
//
//   build/bin/cache_walk_bench [files, default 100000] [folder, default a temporary one]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

#include "app/features/settings/data/cache_maintenance_service.h"

namespace cache_walk_bench {

using casoru::CacheMaintenanceService;

// Runs work on a worker thread while the event loop turns; answers the wall
// time and the longest gap between two turns, in ms.
template <class Work>
std::pair<double, double> timed(Work work)
{
    QElapsedTimer wall;
    wall.start();
    QElapsedTimer gap;
    gap.start();
    double longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6);
        gap.restart();
    });
    tick.start();
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(work));
    loop.exec();
    return {double(wall.nsecsElapsed()) / 1e6, longest};
}

void fill(const QString& root, int files, qint64 bytesEach)
{
    QDir().mkpath(root);
    const QByteArray chunk(int(std::min<qint64>(bytesEach, 1 << 20)), 'x');
    for (int i = 0; i < files; ++i) {
        const QString sub = QDir(root).filePath(QStringLiteral("d%1").arg(i / 1000));
        if (i % 1000 == 0)
            QDir().mkpath(sub);
        QFile f(QDir(sub).filePath(QStringLiteral("f%1.bin").arg(i)));
        f.open(QIODevice::WriteOnly);
        for (qint64 left = bytesEach; left > 0; left -= chunk.size())
            f.write(chunk.constData(), std::min<qint64>(left, chunk.size()));
    }
    QFile::link(root, QDir(root).filePath(QStringLiteral("loop")));
}

void run(const QString& name, const QString& root)
{
    qint64 bytes = 0;
    const auto [sizeMs, sizeStall] = timed([&] { bytes = CacheMaintenanceService::dirSize(root); });
    const auto [emptyMs, emptyStall] = timed([&] { CacheMaintenanceService::emptyDir(root); });
    std::printf("%s: dirSize %.0f ms (%lld bytes, longest event-loop gap %.1f ms); emptyDir %.0f ms (gap %.1f ms); "
                "left %lld entries\n",
                qPrintable(name), sizeMs, qlonglong(bytes), sizeStall, emptyMs, emptyStall,
                qlonglong(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size()));
}

}  // namespace cache_walk_bench

int main(int argc, char** argv)
{
    using namespace cache_walk_bench;
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir temp(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/cache-walk-XXXXXX")
                                : QDir::tempPath() + QStringLiteral("/cache-walk-XXXXXX"));
    const QString small = temp.filePath(QStringLiteral("small"));
    fill(small, files, 200);
    run(QStringLiteral("%1 files of 200 B").arg(files), small);
    const QString large = temp.filePath(QStringLiteral("large"));
    fill(large, 4, 256LL << 20);
    run(QStringLiteral("4 files of 256 MB"), large);
    return 0;
}
