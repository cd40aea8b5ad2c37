// The AI chat room's list when a room arrives: the time to apply a room of
// 1,000 messages to an empty list, then the same room with one more message
// (an answer arriving), and what the list's views were told each time. A
// room is replaced whole on every change, so the second figure is what every
// answer costs. No window. Nothing is asserted.
//
//   build/bin/ai_chat_room_bench [rounds]     (default 50)
#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/features/ai_chat/presentation/ai_chat_room_messages.h"

namespace {

QList<casoru::AiChatRow> chatBenchRoom(int count)
{
    QList<casoru::AiChatRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        casoru::ChatMessage m;
        m.role = i % 2 ? QStringLiteral("assistant") : QStringLiteral("user");
        m.text = QStringLiteral("Message %1: could you tell me whether the kitchen plug is still on?").arg(i);
        m.createdDate = QDateTime::fromMSecsSinceEpoch(1700000000000LL + 1000LL * i, Qt::UTC);
        if (i % 2)
            m.resolvedProviderName = QStringLiteral("Casoru");
        rows.append({m, false});
    }
    return rows;
}

double chatBenchMedian(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const QList<casoru::AiChatRow> room = chatBenchRoom(1000);
    const QList<casoru::AiChatRow> longer = chatBenchRoom(1001);
    std::vector<double> first;
    std::vector<double> more;
    int resets = 0;
    int inserted = 0;
    int changed = 0;
    for (int r = 0; r < rounds; ++r) {
        casoru::AiChatRoomMessages model;
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [&](const QModelIndex&, int from, int to) { inserted += to - from + 1; });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changed; });
        QElapsedTimer t;
        t.start();
        model.apply(room, QStringLiteral("room-1"));
        first.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        model.apply(longer, QStringLiteral("room-1"));
        more.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("apply 1,000 messages to an empty list: median %.3f ms\n", chatBenchMedian(first));
    std::printf("apply the same room with one more:     median %.3f ms\n", chatBenchMedian(more));
    std::printf("per round: %d rows inserted, %d resets, %d row updates\n", inserted / rounds, resets / rounds,
                changed / rounds);
    return 0;
}
