// Fifty call reactions thrown at once onto the one-to-one call view,
// offscreen with the software renderer: the median and worst frame time
// while they float, then, 2.6 s later, how many are still in the overlay's
// live list and how many of their drawn items (each with its animation) are
// still alive; and how many times the sticker counts were read from the
// preferences store for the fifty picks. Prints the figures; nothing is
// asserted.
//
//   build-test/bin/call_reactions_bench [reactions]   (default 50)
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/core/service_registry.h"
#include "app/features/calls/data/sticker_usage_store.h"
#include "app/features/calls/domain/call_stickers.h"
#include "app/features/calls/presentation/call_controls_state.h"
#include "tests/services/calls/call_fixture.h"
#include "tests/support/page_bench.h"
#include "tests/support/qml_harness.h"

namespace {

// Puts the engine into a call through a test probe, loads the call view from inline QML and sends
// the reactions through the view's own controls object. It then alternates event processing and
// window grabs until the reactions' lifetime has passed. Two counts are compared at the end: the
// overlay state's count property, and the items this recursive walk finds in the visual tree by
// the prefix of their object name. Pending deletions must be carried out before that walk, or
// removed items would still be counted.
int callReactionsBenchLiveItems(QQuickItem* item)
{
    int n = item->objectName().startsWith(QLatin1String("big_reaction_")) ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        n += callReactionsBenchLiveItems(child);
    return n;
}

}  // namespace

int main(int argc, char** argv)
{
    casoru::testing::PageBench bench(argc, argv, QStringLiteral("bench"));
    const int reactions = bench.runs(50);
    casoru::CallManager& engine = casoru::ServiceRegistry::current().get<casoru::CallManager>();
    // The call is entered before the view is created, so the view starts out in a running call.
    casoru::CallManagerProbe::enterCall(engine, casoru::CallPhase::inCall, QStringLiteral("peer"));

    QQuickWindow window;
    window.resize(1280, 720);
    QQmlComponent component(&bench.engine());
    component.setData(R"(
        import QtQuick
        import Casoru.Widgets
        import Casoru.Features
        Item {
            CallVideoRenderer { id: l; source: CallVideoRenderer.Local }
            CallVideoRenderer { id: r; source: CallVideoRenderer.Remote }
            WavechatCallView {
                objectName: "view"
                anchors.fill: parent
                localRenderer: l
                remoteRenderer: r
                peerName: "Mia Chen"
            }
        })",
                      QUrl(QStringLiteral("qrc:/call_reactions_bench.qml")));
    auto* root = qobject_cast<QQuickItem*>(component.create());
    if (!root) {
        std::fprintf(stderr, "the view did not load: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    // This sets the visual parent only. The object still belongs to this function, which deletes
    // it at the end.
    root->setParentItem(window.contentItem());
    // The root item has no size of its own, and the view fills it, so without this the view would
    // be laid out at zero size.
    root->setSize(window.size());
    window.show();
    QCoreApplication::processEvents();
    QQuickItem* view = casoru::testing::QmlHarness::find(root, QStringLiteral("view"));
    auto* controls = view ? view->property("controls").value<casoru::CallControlsState*>() : nullptr;
    QQuickItem* overlay = casoru::testing::QmlHarness::find(root, QStringLiteral("callReactionOverlay"));
    QObject* live = overlay ? overlay->property("overlayState").value<QObject*>() : nullptr;
    // A missing view leaves controls null and a missing overlay leaves live null, so this one test
    // covers the failed lookups above as well.
    if (!controls || !live) {
        std::fprintf(stderr, "the view has no controls or no reaction overlay\n");
        return 1;
    }
    // Draws the view once before any timing, so the cost of the first render stays out of the
    // spawn and frame figures.
    window.grabWindow();

    const QStringList& stickers = casoru::callStickers();
    QElapsedTimer spawn;
    spawn.start();
    // The index wraps round the sticker list, so more reactions than stickers repeat them in
    // order. No events are processed by this loop, so the spawn time contains no separate drawing
    // step.
    for (int i = 0; i < reactions; ++i)
        controls->sendReaction(stickers[i % stickers.size()]);
    const double spawnMs = double(spawn.nsecsElapsed()) / 1e6;
    std::printf("%d reactions spawned in %.2f ms, %d live\n", reactions, spawnMs, live->property("count").toInt());

    std::vector<double> frameMs;
    QElapsedTimer floating;
    floating.start();
    // The loop is bounded by time, not by frames, so a slower machine yields fewer samples. The
    // extra 300 ms lets the reactions run out their life before the counts are taken. The
    // condition holds on entry, so frameMs gets at least one value and the maximum below is valid.
    while (floating.elapsed() < casoru::CallReactionOverlayState::kLifeMs + 300) {
        QElapsedTimer t;
        t.start();
        // Timers and animations advance here, and the grab then renders in the same thread; a
        // sample is the sum of both.
        QCoreApplication::processEvents();
        window.grabWindow();
        frameMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // Objects given to deleteLater are normally destroyed by a running event loop, and main never
    // enters one. The deletions are therefore sent by hand, and the pass after them handles
    // whatever they set off.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    std::printf("frames %zu while they floated, median frame %.2f ms, worst %.2f ms\n", frameMs.size(),
                casoru::testing::PageBench::median(frameMs), *std::max_element(frameMs.begin(), frameMs.end()));
    std::printf("after %.1f s: %d in the live list, %d drawn reactions alive\n", floating.elapsed() / 1000.0,
                live->property("count").toInt(), callReactionsBenchLiveItems(window.contentItem()));
    std::printf("sticker counts read from the preferences store: %d time(s) for %d picks\n",
                casoru::ServiceRegistry::current().get<casoru::StickerUsageStore>().storeReads(), reactions);
    // Deleted here while the window and the QML engine still exist.
    delete root;
    return 0;
}
