// Times what the location map works out from its fixes: the track (segments
// and connectors), the heat cells and the tile-layer path of the track, for
// n = 1,000, 10,000 and 100,000 fixes of a walk with a gap every 200 fixes;
// and the merge of one live fix (the newest, as the hub sends them) into a
// list of 50,000. The time per fix should stay about the same from one size
// to the next, and a merge well under a millisecond. Run by hand; nothing is
// asserted.
//
//   build/bin/location_map_bench
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

#include "app/features/location/domain/location_map_layers.h"
#include "app/services/map/map_projection.h"

namespace {

using casoru::UserLocation;

QList<UserLocation> walk(int n)
{
    const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL, Qt::UTC);
    QList<UserLocation> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        UserLocation f;
        f.id = QStringLiteral("f%1").arg(i);
        f.latitude = 51.5 + 0.00005 * (i % 997);
        f.longitude = -0.12 + 0.00007 * (i % 1009);
        f.reportedAtUtc = t0.addSecs(qint64(i) * 20 + (i / 200) * 600);
        out.append(f);
    }
    return out;
}

double msSince(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    for (const int n : {1000, 10000, 100000}) {
        const QList<UserLocation> fixes = walk(n);
        QElapsedTimer t;
        t.start();
        const casoru::TrackLayout track = casoru::buildTrack(fixes);
        const double trackMs = msSince(t);
        t.restart();
        const QList<casoru::HeatVisit> heat = casoru::heatVisits(fixes, fixes.last());
        const double heatMs = msSince(t);
        t.restart();
        qsizetype points = 0;
        for (const auto& s : track.segments)
            for (const auto& p : s) {
                const QPointF w = casoru::MapProjection::worldPixel(p.latitude, p.longitude, 15);
                points += w.x() > 0;
            }
        const double projectMs = msSince(t);
        std::printf("%6d fixes: track %.2f ms (%lld segments), heat %.2f ms (%lld cells), projection %.2f ms\n", n,
                    trackMs, qlonglong(track.segments.size()), heatMs, qlonglong(heat.size()), projectMs);
    }
    QList<UserLocation> list = walk(50000);
    const QDateTime last = list.last().reportedAtUtc;
    QElapsedTimer t;
    t.start();
    constexpr int kMerges = 1000;
    for (int i = 0; i < kMerges; ++i) {
        UserLocation f;
        f.id = QStringLiteral("live-%1").arg(i);
        f.latitude = 51.6;
        f.longitude = -0.1;
        f.reportedAtUtc = last.addSecs(i + 1);
        casoru::mergeFix(list, f, std::nullopt, std::nullopt);
    }
    std::printf("merge into 50,000: %.3f ms per fix\n", msSince(t) / kMerges);
    return 0;
}
