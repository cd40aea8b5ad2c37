// Times the pushed thread page on conversations of 1,000, 10,000 and
// 100,000 messages against one that starts empty: with the real page in an
// offscreen window (software renderer), the chat opens (from the real chat
// cache file, which holds the whole conversation, then the direct-message
// hub, a fake over TLS on loopback, for what is newer), 100 live messages
// arrive through the screen's own handler one after another, each followed
// by a frame, then the list scrolls up 50 viewport heights in tenths of a
// viewport, a frame each, older pages coming from the cache (and the hub,
// answering as the server would, once the cache has none). Each run removes
// its live messages from the cache again, so every run opens the same
// thread. Every other backend request is held back. The sizes alternate in one
// process; it prints each phase of each run, the medians per size and their
// ratios to the empty thread. Nothing is asserted.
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
#include <map>
#include <memory>
#include <vector>

#include "app/core/navigation/navigator.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/messages/presentation/unified_messages_screen_state.h"
#include "app/services/chat_local_db.h"
#include "app/shared/services/dms_signalr_service.h"
#include "app/shared/utils/json_read.h"
#include "tests/support/fake_backend.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/page_bench.h"

namespace {

using namespace casoru;
using Json = nlohmann::ordered_json;

const int kSizes[] = {0, 1'000, 10'000, 100'000};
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

QString peerOf(int size)
{
    return QStringLiteral("peer-%1").arg(size);
}

// A conversation of `size` messages, newest first, as the hub answers a
// history: one message every two minutes up to a month ago.
struct History {
    std::vector<Json> rows;
    std::vector<qint64> msAgo;  // ascending
};

History historyOf(int size, const QString& peer)
{
    History h;
    h.rows.reserve(std::size_t(size));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 1; i <= size; ++i) {
        const bool mine = i % 3 == 0;
        const qint64 ago = 60'000LL + i * 120'000LL;
        h.rows.push_back(Json{{"id", peer.toStdString() + "-m" + std::to_string(i)},
                              {"from", mine ? "bench" : peer.toStdString()},
                              {"to", mine ? peer.toStdString() : "bench"},
                              {"body",
                               "Message " + std::to_string(i) +
                                   (i % 5 == 0 ? " with a longer text that wraps over two lines of the bubble" : "")},
                              {"isDelivered", true},
                              {"isRead", i % 2 == 0},
                              {"timestamp", now.addMSecs(-ago).toString(Qt::ISODateWithMs).toStdString()}});
        h.msAgo.push_back(ago);
    }
    return h;
}

QString stamp(qint64 secondsAgo)
{
    return QDateTime::currentDateTimeUtc().addSecs(-secondsAgo).toString(Qt::ISODate);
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
    double openMs = 0;
    double perMessageMs = 0;
    double scrollMs = 0;
    int rows = 0;
};

Run runOnce(QQuickWindow& window, int size)
{
    Run run;
    const QString peer = peerOf(size);
    auto state = std::make_unique<messages::UnifiedMessagesScreenState>();
    state->initState();
    if (!spin([&] { return !state->currentUserId().isEmpty(); })) {
        std::fprintf(stderr, "the screen never read its user\n");
        std::exit(1);
    }
    // The cache's newest page, and the hub's answer (nothing newer) after it.
    const int shown = std::min(size, 200);
    QElapsedTimer timer;
    timer.start();
    spawnGuarded(state->openChat(Json{{"userId", peer.toStdString()}, {"displayName", "Bench Peer"}}),
                 QStringLiteral("bench.open"));
    QQuickItem* list = nullptr;
    if (!spin([&] {
            list = findNamed(window.contentItem(), QStringLiteral("messageList"));
            return list && list->isVisible() && state->timeline().rowCount() == shown &&
                !state->thread().isLoadingOlderMessages();
        })) {
        std::fprintf(stderr, "the thread page did not show %d messages (list %s, %d rows)\n", shown,
                     list ? "built" : "missing", state->timeline().rowCount());
        std::exit(1);
    }
    frame(window);
    run.openMs = double(timer.nsecsElapsed()) / 1e6;

    timer.restart();
    for (int i = 0; i < kLiveMessages; ++i) {
        state->events().handleIncomingMessage(Json{{"id", peer.toStdString() + "-live-" + std::to_string(i)},
                                                   {"from", peer.toStdString()},
                                                   {"to", "bench"},
                                                   {"body", "Live message " + std::to_string(i)},
                                                   {"timestamp", stamp(-i).toStdString()}});
        frame(window);
    }
    run.perMessageMs = double(timer.nsecsElapsed()) / 1e6 / kLiveMessages;

    const double step = list->height() / kStepsPerViewport;
    timer.restart();
    for (int i = 0; i < kViewports * kStepsPerViewport; ++i) {
        const double top = list->property("originY").toDouble() - list->property("topMargin").toDouble();
        list->setProperty("contentY", std::max(top, list->property("contentY").toDouble() - step));
        frame(window);
    }
    run.scrollMs = double(timer.nsecsElapsed()) / 1e6;
    run.rows = state->timeline().rowCount();

    state->closeActiveChat();
    state.reset();
    spin([&] { return NavigatorState::root()->depth() == 1; });
    for (int i = 0; i < 5; ++i)
        frame(window);
    // The cache as the run found it, so every run opens the same thread.
    ChatLocalDb& db = ServiceRegistry::current().get<ChatLocalDb>();
    for (int i = 0; i < kLiveMessages; ++i)
        QCoro::waitFor(db.removeMessageRow(kOwner, peer + QStringLiteral("-live-%1").arg(i)));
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
    // Every conversation whole in the chat cache, as a user who has read it
    // through holds it.
    std::map<QString, History> histories;
    ChatLocalDb& db = ServiceRegistry::current().get<ChatLocalDb>();
    for (const int size : kSizes) {
        const QString peer = peerOf(size);
        History h = historyOf(size, peer);
        for (std::size_t from = 0; from < h.rows.size(); from += 5000) {
            std::vector<Json> batch(h.rows.begin() + std::ptrdiff_t(from),
                                    h.rows.begin() + std::ptrdiff_t(std::min(h.rows.size(), from + 5000)));
            QCoro::waitFor(db.saveMessages(kOwner, peer, std::move(batch)));
        }
        histories.emplace(peer, std::move(h));
    }
    const QDateTime started = QDateTime::currentDateTimeUtc();
    hub.onInvoke("GetMessagesBefore", [&](const FakeSignalRHub::Invocation& call) {
        // The next older page, as the server answers it.
        Json page = Json::array();
        if (call.arguments.size() < 3 || !call.arguments[0].is_string() || !call.arguments[2].is_string())
            return FakeSignalRHub::Reply::value(page);
        const auto it = histories.find(QString::fromStdString(call.arguments[0].get<std::string>()));
        const QDateTime before =
            QDateTime::fromString(QString::fromStdString(call.arguments[2].get<std::string>()), Qt::ISODateWithMs);
        if (it == histories.end() || !before.isValid())
            return FakeSignalRHub::Reply::value(page);
        const qint64 ago = before.msecsTo(started);
        const auto& times = it->second.msAgo;
        auto from = std::upper_bound(times.begin(), times.end(), ago);
        for (int n = 0; n < 100 && from != times.end(); ++n, ++from)
            page.push_back(it->second.rows[std::size_t(from - times.begin())]);
        return FakeSignalRHub::Reply::value(page);
    });
    for (const char* target : {"GetMessages", "GetMessagesSince", "GetPresence"})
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

    std::vector<std::vector<double>> open(std::size(kSizes)), perMessage(std::size(kSizes)), scroll(std::size(kSizes));
    for (int i = 0; i < runs; ++i) {
        for (std::size_t k = 0; k < std::size(kSizes); ++k) {
            // Each round in another order, so no size always follows another.
            const std::size_t at = i % 2 == 0 ? k : std::size(kSizes) - 1 - k;
            const Run r = runOnce(window, kSizes[at]);
            std::printf("%7d messages: open %8.1f ms   per live message %7.2f ms   scroll %d viewports %8.1f ms"
                        "   (%d rows held)\n",
                        kSizes[at], r.openMs, r.perMessageMs, kViewports, r.scrollMs, r.rows);
            std::fflush(stdout);
            open[at].push_back(r.openMs);
            perMessage[at].push_back(r.perMessageMs);
            scroll[at].push_back(r.scrollMs);
        }
    }
    using casoru::testing::PageBench;
    const double o0 = PageBench::median(open[0]);
    const double m0 = PageBench::median(perMessage[0]);
    const double s0 = PageBench::median(scroll[0]);
    std::printf("medians of %d runs, ratios against the empty thread:\n", runs);
    for (std::size_t k = 0; k < std::size(kSizes); ++k) {
        const double o = PageBench::median(open[k]);
        const double m = PageBench::median(perMessage[k]);
        const double sc = PageBench::median(scroll[k]);
        std::printf("%7d messages: open %8.1f ms (%5.2fx)   per message %7.2f ms (%5.2fx)   scroll %8.1f ms (%5.2fx)\n",
                    kSizes[k], o, o0 > 0 ? o / o0 : 0.0, m, m0 > 0 ? m / m0 : 0.0, sc, s0 > 0 ? sc / s0 : 0.0);
    }
    // The per-message cost at the largest size against the smallest filled one.
    const double m1k = PageBench::median(perMessage[1]);
    const double mTop = PageBench::median(perMessage[std::size(kSizes) - 1]);
    std::printf("per live message at %d against %d messages: %5.2fx\n", kSizes[std::size(kSizes) - 1], kSizes[1],
                m1k > 0 ? mTop / m1k : 0.0);
    return 0;
}
