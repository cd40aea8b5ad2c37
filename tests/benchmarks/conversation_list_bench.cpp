// Times the messages screen's conversation list with 10,000 conversations
// against one of 20: the real screen in an offscreen window (software
// renderer) holds the rows, then 100 live messages arrive through the
// screen's own handler from peers all over the list, each followed by a
// frame, and the delegates the view builds for them are counted. Then the
// server answers a request for the first page of 20 with all 10,000 rows,
// and the merge that follows is timed with its frame. Every other backend
// request is held back. Both sizes alternate in one process; it prints each
// run, the medians and their ratios. Nothing is asserted.
//
//   build/bin/conversation_list_bench [runs]     (default 3 of each)
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "app/core/spawn.h"
#include "app/features/messages/presentation/conversation_list_model.h"
#include "app/features/messages/presentation/dm_event_router.h"
#include "app/features/messages/presentation/unified_messages_screen_state.h"
#include "tests/support/fake_backend.h"
#include "tests/support/page_bench.h"

namespace {

using namespace casoru;
using Json = nlohmann::ordered_json;

const int kSizes[] = {20, 10'000};
constexpr int kLiveMessages = 100;
const QSize kWindow(1280, 760);

const QByteArray kPage = R"(
import QtQuick
import Casoru.Core
Item {
    readonly property var page: loader.item
    Loader {
        id: loader
        anchors.fill: parent
        source: ScreenRegistry.urlFor("UnifiedMessagesScreen")
    }
}
)";

std::vector<Json> conversations(int count)
{
    std::vector<Json> rows;
    rows.reserve(std::size_t(count));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i)
        rows.push_back(Json{{"userId", "peer-" + std::to_string(i)},
                            {"displayName", "Peer " + std::to_string(i)},
                            {"lastMessage", "hello number " + std::to_string(i)},
                            {"lastAt", now.addSecs(-60LL * (i + 1)).toString(Qt::ISODate).toStdString()},
                            {"unread", 0}});
    return rows;
}

bool spin(const std::function<bool()>& done)
{
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
        if (guard.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void frame(QQuickWindow& window)
{
    bool swapped = false;
    const auto c = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { swapped = true; });
    window.update();
    spin([&] { return swapped; });
    QObject::disconnect(c);
}

QQuickItem* findNamed(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* hit = findNamed(child, name))
            return hit;
    return nullptr;
}

struct Run {
    double perMessageMs = 0;
    int delegatesMade = 0;
    double pageMergeMs = 0;
};

Run runOnce(QQmlEngine& engine, casoru::testing::FakeBackend& backend, int size)
{
    Run run;
    QQuickWindow window;
    window.resize(kWindow);
    QQmlComponent component(&engine);
    component.setData(kPage, QUrl());
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    if (!root) {
        std::fprintf(stderr, "page failed: %s\n", qPrintable(component.errorString()));
        std::exit(1);
    }
    root->setParentItem(window.contentItem());
    root->setSize(kWindow);
    window.show();
    QObject* page = nullptr;
    spin([&] { return (page = root->property("page").value<QObject*>()) != nullptr; });
    auto* state = page ? page->property("screenState").value<messages::UnifiedMessagesScreenState*>() : nullptr;
    if (!state) {
        std::fprintf(stderr, "the messages screen has no state\n");
        std::exit(1);
    }
    messages::ConversationListModel& list = state->conversations();
    list.setConversations(conversations(size));
    QQuickItem* view = nullptr;
    if (!spin([&] {
            view = findNamed(window.contentItem(), QStringLiteral("conversationList"));
            return view && view->isVisible() && state->pane().rowCount() == size;
        })) {
        std::fprintf(stderr, "the list did not show %d rows\n", size);
        std::exit(1);
    }
    frame(window);

    // Items the view holds from here on: a live message should make none.
    const int before = int(view->findChildren<QQuickItem*>().size());
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kLiveMessages; ++i) {
        // Peers from every part of the list move to its top.
        const int peer = (i * 7919) % size;
        state->events().handleIncomingMessage(
            Json{{"id", "live-" + std::to_string(i)},
                 {"from", "peer-" + std::to_string(peer)},
                 {"to", "bench"},
                 {"body", "Live message " + std::to_string(i)},
                 {"timestamp", QDateTime::currentDateTimeUtc().addSecs(i).toString(Qt::ISODate).toStdString()}});
        frame(window);
    }
    run.perMessageMs = double(timer.nsecsElapsed()) / 1e6 / kLiveMessages;
    run.delegatesMade = int(view->findChildren<QQuickItem*>().size()) - before;

    // The server answers the first page with every row it has.
    backend.route("GET", "/DirectMessage/conversations", [](const casoru::testing::RecordedRequest&) {
        Json rows = Json::array();
        for (int i = 0; i < 10'000; ++i)
            rows.push_back(Json{{"OtherUserId", "server-" + std::to_string(i)},
                                {"DisplayName", "Server " + std::to_string(i)},
                                {"LastMessageAt", 1'700'000'000'000LL - i * 60'000LL}});
        return casoru::testing::FakeResponse::envelope(Json{{"conversations", rows}, {"total", 10'000}});
    });
    timer.restart();
    QCoro::waitFor(list.loadPreviousChats(true));
    frame(window);
    run.pageMergeMs = double(timer.nsecsElapsed()) / 1e6;
    backend.route("GET", "/DirectMessage/conversations",
                  [](const casoru::testing::RecordedRequest&) { return casoru::testing::FakeResponse{.hang = true}; });
    root.reset();
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    casoru::testing::PageBench bench(argc, argv, QStringLiteral("bench"));
    const int runs = bench.runs(3);
    std::vector<std::vector<double>> perMessage(std::size(kSizes)), merge(std::size(kSizes));
    for (int i = 0; i < runs; ++i) {
        for (std::size_t k = 0; k < std::size(kSizes); ++k) {
            const std::size_t at = i % 2 == 0 ? k : std::size(kSizes) - 1 - k;
            const Run r = runOnce(bench.engine(), bench.backend(), kSizes[at]);
            std::printf("%6d conversations: per live message %7.2f ms (%d items made for %d messages)   "
                        "a 10,000-row answer to a page of 20: %8.1f ms\n",
                        kSizes[at], r.perMessageMs, r.delegatesMade, kLiveMessages, r.pageMergeMs);
            std::fflush(stdout);
            perMessage[at].push_back(r.perMessageMs);
            merge[at].push_back(r.pageMergeMs);
        }
    }
    using casoru::testing::PageBench;
    const double m0 = PageBench::median(perMessage[0]);
    const double g0 = PageBench::median(merge[0]);
    std::printf("medians of %d runs, ratios against %d conversations:\n", runs, kSizes[0]);
    for (std::size_t k = 0; k < std::size(kSizes); ++k) {
        const double m = PageBench::median(perMessage[k]);
        const double g = PageBench::median(merge[k]);
        std::printf("%6d conversations: per live message %7.2f ms (%5.2fx)   page merge %8.1f ms (%5.2fx)\n", kSizes[k],
                    m, m0 > 0 ? m / m0 : 0.0, g, g0 > 0 ? g / g0 : 0.0);
    }
    return 0;
}
