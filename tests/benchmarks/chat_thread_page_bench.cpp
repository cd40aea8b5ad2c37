// Times the pushed thread page on a long conversation against one that starts
// empty: with the real page in an offscreen window (software renderer), 100
// live messages arrive through the screen's own handler one after another,
// each followed by a frame, then the list scrolls up 50 viewport heights in
// tenths of a viewport, a frame each. The 10,000 messages are the history the
// direct-message hub answers when the chat opens (a fake hub over TLS on
// loopback); every other backend request is held back, so nothing else
// arrives. Both runs alternate in one process; it
// prints each phase of each run, the medians and their ratio. Nothing is
// asserted.
//
//   build/bin/chat_thread_page_bench [runs]     (default 3 of each)
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "app/core/navigation/navigator.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/messages/presentation/unified_messages_screen_state.h"
#include "app/shared/services/dms_signalr_service.h"
#include "app/shared/utils/json_read.h"
#include "tests/support/fake_backend.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/page_bench.h"

namespace {

using namespace casoru;
using Json = nlohmann::ordered_json;

constexpr int kLongThread = 10'000;
constexpr int kLiveMessages = 100;
constexpr int kViewports = 50;
constexpr int kStepsPerViewport = 10;
const QSize kWindow(420, 760);
const QString kOwner = QStringLiteral("bench");

const QByteArray kStack = R"(
import QtQuick
import Casoru.Core
NavigatorView { navigator: Navigator }
)";

QString stamp(qint64 secondsAgo)
{
    return QDateTime::currentDateTimeUtc().addSecs(-secondsAgo).toString(Qt::ISODate);
}

std::vector<Json> longThread()
{
    std::vector<Json> rows;
    rows.reserve(kLongThread);
    // Newest first, as the hub answers a history.
    for (int i = kLongThread; i >= 1; --i) {
        const bool mine = i % 3 == 0;
        rows.push_back(Json{{"id", "m" + std::to_string(i)},
                            {"from", mine ? "bench" : "peer-long"},
                            {"to", mine ? "peer-long" : "bench"},
                            {"body",
                             "Message " + std::to_string(i) +
                                 (i % 5 == 0 ? " with a longer text that wraps "
                                               "over two lines of the bubble"
                                             : "")},
                            {"isDelivered", true},
                            {"isRead", i % 2 == 0},
                            {"timestamp", stamp(86400LL * 30 - i * 120LL).toStdString()}});
    }
    return rows;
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

// Runs events until `done` holds; false after 20 s.
bool spin(const std::function<bool()>& done)
{
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
        if (guard.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Asks for a frame and waits until it is swapped.
void frame(QQuickWindow& window)
{
    bool swapped = false;
    const auto c = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { swapped = true; });
    window.update();
    spin([&] { return swapped; });
    QObject::disconnect(c);
}

struct Run {
    double appendMs = 0;
    double scrollMs = 0;
    double total() const { return appendMs + scrollMs; }
};

Run runOnce(QQuickWindow& window, const QString& peer)
{
    Run run;
    auto state = std::make_unique<messages::UnifiedMessagesScreenState>();
    state->initState();
    if (!spin([&] { return !state->currentUserId().isEmpty(); })) {
        std::fprintf(stderr, "the screen never read its user\n");
        std::exit(1);
    }
    const int cached = peer == QLatin1String("peer-long") ? kLongThread : 0;
    spawnGuarded(state->openChat(Json{{"userId", peer.toStdString()}, {"displayName", "Bench Peer"}}),
                 QStringLiteral("bench.open"));
    QQuickItem* list = nullptr;
    if (!spin([&] {
            list = findNamed(window.contentItem(), QStringLiteral("messageList"));
            return list && list->isVisible() && state->timeline().rowCount() == cached;
        })) {
        std::fprintf(stderr, "the thread page did not show %d messages (list %s, %d rows)\n", cached,
                     list ? "built" : "missing", state->timeline().rowCount());
        std::exit(1);
    }
    frame(window);

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kLiveMessages; ++i) {
        state->events().handleIncomingMessage(Json{{"id", "live-" + std::to_string(i)},
                                                   {"from", peer.toStdString()},
                                                   {"to", "bench"},
                                                   {"body", "Live message " + std::to_string(i)},
                                                   {"timestamp", stamp(-i).toStdString()}});
        frame(window);
    }
    run.appendMs = double(timer.nsecsElapsed()) / 1e6;

    const double step = list->height() / kStepsPerViewport;
    timer.restart();
    for (int i = 0; i < kViewports * kStepsPerViewport; ++i) {
        const double top = list->property("originY").toDouble() - list->property("topMargin").toDouble();
        list->setProperty("contentY", std::max(top, list->property("contentY").toDouble() - step));
        frame(window);
    }
    run.scrollMs = double(timer.nsecsElapsed()) / 1e6;

    state->closeActiveChat();
    state.reset();
    spin([&] { return NavigatorState::root()->depth() == 1; });
    for (int i = 0; i < 5; ++i)
        frame(window);
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    // The screen reads its user and stops there, every other request being
    // held back, so the open chat gets only its cache and the live messages
    // sent here.
    casoru::testing::PageBench bench(argc, argv, kOwner, QStringLiteral("/bench"));
    const int runs = bench.runs(3);
    casoru::testing::FakeBackend& backend = bench.backend();
    QQmlEngine& engine = bench.engine();

    QQuickWindow window;
    window.resize(kWindow);
    QQmlComponent component(&engine);
    component.setData(kStack, QUrl());
    auto* stack = qobject_cast<QQuickItem*>(component.create());
    if (!stack) {
        std::fprintf(stderr, "navigator view failed: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    stack->setParentItem(window.contentItem());
    stack->setSize(kWindow);
    window.show();

    using casoru::testing::FakeSignalRHub;
    FakeSignalRHub hub(backend, QStringLiteral("/ConnectionsChatHub"));
    const Json history = Json(longThread());
    hub.onInvoke("GetMessages", [&](const FakeSignalRHub::Invocation& call) {
        const bool longOne = !call.arguments.empty() && call.arguments[0] == "peer-long";
        return FakeSignalRHub::Reply::value(longOne ? history : Json::array());
    });
    for (const char* target : {"GetMessagesSince", "GetMessagesBefore", "GetPresence"})
        hub.onInvoke(target,
                     [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::value(Json::array()); });
    for (const char* target : {"MarkRead", "AcknowledgeReceived", "Typing"})
        hub.onInvoke(target, [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
    DMSSignalRService& dms = ServiceRegistry::current().get<DMSSignalRService>();
    QCoro::waitFor(dms.connect());
    if (!dms.isConnected()) {
        std::fprintf(stderr, "the direct-message hub did not connect\n");
        return 1;
    }

    std::vector<double> longTotals, emptyTotals;
    for (int i = 0; i < runs; ++i) {
        for (const bool longFirst : {i % 2 == 0, i % 2 != 0}) {
            const QString peer = longFirst ? QStringLiteral("peer-long") : QStringLiteral("peer-empty");
            const Run r = runOnce(window, peer);
            std::printf("%-22s append %d: %8.1f ms   scroll %d viewports: %8.1f ms\n",
                        longFirst ? "10,000-message thread" : "empty thread", kLiveMessages, r.appendMs, kViewports,
                        r.scrollMs);
            std::fflush(stdout);
            (longFirst ? longTotals : emptyTotals).push_back(r.total());
        }
    }
    const double l = casoru::testing::PageBench::median(longTotals);
    const double e = casoru::testing::PageBench::median(emptyTotals);
    std::printf("median total, 10,000-message thread: %8.1f ms (%d runs)\n", l, runs);
    std::printf("median total, empty thread:          %8.1f ms (%d runs)\n", e, runs);
    std::printf("ratio long / empty: %.2f\n", e > 0 ? l / e : 0.0);
    return 0;
}
