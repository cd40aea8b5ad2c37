// The assistant's glow over a 1280 × 720 window on the software renderer:
// how long each frame takes while the glow fades in (240 ms), how many
// frames the window draws while the assistant is idle (none should be), and
// what one rendering of the blurred glow costs, which the glow pays only
// when its colour, intensity or size change instead of on every frame.
// Nothing is asserted.
//
//   build/bin/vek_ai_glow_bench [runs]     (default 10)
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <vector>

#include "app/features/voice_ai/domain/vek_ai_activity.h"
#include "app/features/voice_ai/presentation/vek_ai_edge_glow.h"
#include "tests/support/page_bench.h"

namespace {

// Keeps the event loop turning for about ms milliseconds, so that animations and repaints go on.
// Without WaitForMoreEvents, processEvents returns as soon as nothing is pending, so this loop
// polls instead of sleeping, and it can overrun by the length of the last event handled.
void glowBenchSpin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

int main(int argc, char** argv)
{
    casoru::testing::PageBench bench(argc, argv, QStringLiteral("bench"));
    const int runs = bench.runs(10);

    QQuickWindow window;
    window.resize(1280, 720);
    QQmlComponent component(&bench.engine());
    component.setData("import QtQuick\nimport Casoru.Features\n"
                      "Rectangle { color: \"#223344\"; VekAiGlowOverlay { anchors.fill: parent } }",
                      QUrl());
    auto* root = qobject_cast<QQuickItem*>(component.create());
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(1280, 720));
    window.show();
    // The window's first frames are drawn here, before the handlers below are connected, so they
    // enter no figure.
    glowBenchSpin(300);

    std::vector<double> frameMs;
    QElapsedTimer frame;
    int frames = 0;
    // Direct connections run the handlers at the moment of the signal. Queued ones would read the
    // clock only when the event loop reached them. The software renderer draws on the GUI thread,
    // so the handlers can write to main's variables without a lock.
    QObject::connect(
        &window, &QQuickWindow::beforeSynchronizing, &window, [&] { frame.start(); }, Qt::DirectConnection);
    QObject::connect(
        &window, &QQuickWindow::afterRendering, &window,
        [&] {
            ++frames;
            frameMs.push_back(double(frame.nsecsElapsed()) / 1e6);
        },
        Qt::DirectConnection);

    auto& activity = casoru::VekAiActivityController::instance();
    std::vector<double> fadeMedian, fadeMax;
    std::vector<int> fadeFrames, idleFrames;
    // Each run first counts the frames of an idle window, then times those of one fade. Both
    // phases share frames and frameMs through the handlers above.
    for (int run = 0; run < runs; ++run) {
        activity.setActivity(casoru::VekAiActivity::idle);
        // Gives the fade left over from the previous run time to end. Its last frames would
        // otherwise be counted as idle ones.
        glowBenchSpin(400);
        frames = 0;
        glowBenchSpin(500);
        idleFrames.push_back(frames);

        frames = 0;
        // The handler also records times during the idle phase, so they are dropped before the
        // fade is timed.
        frameMs.clear();
        // Even runs switch to listening and odd runs to speaking, so the medians over the runs mix
        // both states.
        activity.setActivity(run % 2 ? casoru::VekAiActivity::speaking : casoru::VekAiActivity::listening);
        // Covers the 240 ms fade with 60 ms to spare.
        glowBenchSpin(300);
        fadeFrames.push_back(frames);
        fadeMedian.push_back(casoru::testing::PageBench::median(frameMs));
        // Stays 0 when the run drew no frame.
        double worst = 0;
        for (double v : frameMs)
            worst = std::max(worst, v);
        fadeMax.push_back(worst);
    }
    activity.setActivity(casoru::VekAiActivity::idle);

    std::vector<double> renderMs;
    // Calls the rendering directly, without the window, at intensity 0.55 for even i and 0.9 for
    // odd i. A null image ends the bench with exit code 1, since its time would mean nothing.
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const QImage image = casoru::VekAiEdgeGlow::render(QColor(40, 120, 220), i % 2 ? 0.9 : 0.55, QSizeF(1280, 720));
        renderMs.push_back(double(t.nsecsElapsed()) / 1e6);
        if (image.isNull())
            return 1;
    }
    // When no item has this object name, the count is printed as -1, which cannot be mistaken for
    // zero renderings.
    auto* paint = root->findChild<QQuickItem*>(QStringLiteral("vek-ai-glow-paint"));
    std::printf("runs %d, 1280 x 720, software renderer\n", runs);
    std::printf("fade-in frame (sync + render): median of medians %.2f ms, median of worst %.2f ms, %.0f frames in "
                "300 ms\n",
                casoru::testing::PageBench::median(fadeMedian), casoru::testing::PageBench::median(fadeMax),
                casoru::testing::PageBench::median(std::vector<double>(fadeFrames.begin(), fadeFrames.end())));
    std::printf("idle: %.0f frames drawn in 500 ms (median)\n",
                casoru::testing::PageBench::median(std::vector<double>(idleFrames.begin(), idleFrames.end())));
    std::printf("one glow rendering (outline, blur, colour): median %.2f ms; renderings while benchmarking: %d\n",
                casoru::testing::PageBench::median(renderMs), paint ? paint->property("renderCount").toInt() : -1);
    // setParentItem sets the visual parent and not the owner, so the window does not delete this
    // item.
    delete root;
    return 0;
}
