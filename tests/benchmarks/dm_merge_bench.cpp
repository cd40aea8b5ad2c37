// Times the merge of two message lists as a thread grows: n cached maps
// merged with n from the hub (half of them copies of cached ones, half new),
// for n = 1,000, 10,000 and 100,000, with ISO-8601 times as the hub sends
// them. The time per map should stay about the same from one size to the
// next (one pass with an index, then one sort). Run by hand; nothing is
// asserted.
//
//   build/bin/dm_merge_bench
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <cstdio>
#include <string>
#include <vector>

#include "app/app_services.h"
#include "app/features/messages/data/dm_message_merge.h"

namespace {

using casoru::messages::Json;

Json message(int i, bool fromHub)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL + qint64(i) * 1000, Qt::UTC);
    Json m{{"messageId", "m" + std::to_string(i)},
           {"from", i % 2 ? "owner" : "peer"},
           {"to", i % 2 ? "peer" : "owner"},
           {"body", "message number " + std::to_string(i)},
           {"timestamp", at.toString(Qt::ISODateWithMs).toStdString()},
           {"isRead", fromHub}};
    return m;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    casoru::AppServices services;
    std::printf("%10s %12s %14s\n", "n", "merge ms", "us per map");
    for (int n : {1'000, 10'000, 100'000}) {
        std::vector<Json> cached, page;
        cached.reserve(n);
        page.reserve(n);
        for (int i = 0; i < n; ++i) {
            cached.push_back(message(i, false));
            page.push_back(message(i + n / 2, true));
        }
        QElapsedTimer timer;
        timer.start();
        const std::vector<Json> merged = casoru::messages::dmMergeNewestFirst(cached, page);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        std::printf("%10d %12.1f %14.2f   (%zu maps out)\n", n, ms, ms * 1000.0 / (2.0 * n), merged.size());
    }
    return 0;
}
