// Frame time of the AI pulse under the software renderer: the emblem must
// leave most of a 60 Hz frame (16.7 ms) to the rest of the screen.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <ctime>

#include <algorithm>
#include <vector>

#include "app/design_system/ai_pulse.h"
#include "tests/support/timing_budget.h"

using namespace casoru;

namespace {

struct Timing {
    double median;
    double worst;
};

// Paints `frames` consecutive frames of the loop at 60 Hz steps into an
// image, as the software scene graph does for a painted item.
Timing measure(CasoruAiPulse& pulse, int side, int frames)
{
    QImage target(side, side, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    for (int f = 0; f < frames; ++f) {
        pulse.setPhase(f / 360.0);
        target.fill(Qt::transparent);
        // CPU time of this thread: what the frame costs, not what other
        // processes on a busy machine take from it.
        timespec a{}, b{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
        {
            QPainter p(&target);
            pulse.paintFrame(&p, QSizeF(side, side));
        }
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
        ms.push_back((b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

}  // namespace

TEST(AiPulsePerf, SoftwareFrameTimeAt150And300)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    for (const char* role : {"server", "sender"}) {
        CasoruAiPulse pulse;
        pulse.setRoleName(QString::fromLatin1(role));
        pulse.setShowCaption(true);
        pulse.setBackdrop(QColor("#0B1220"));
        for (int side : {150, 300}) {
            measure(pulse, side, 5);  // warm caches (fonts, gradients)
            const Timing t = measure(pulse, side, 60);
            std::printf("[perf] ai pulse %s %dpx: median %.2f ms, worst %.2f ms\n", role, side, t.median, t.worst);
            // Well under one frame at 60 Hz on a small machine.
            EXPECT_LT(t.median, casoru::testing::budgetMs(10.0)) << role << " " << side;
        }
    }
}

TEST(AiPulsePerf, OnlyItsOwnSquareIsRepaintedAndTheLoopRuns)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(400, 400);
    CasoruAiPulse pulse(window.contentItem());
    pulse.setSize(QSizeF(150, 150));
    pulse.setPosition(QPointF(20, 20));
    window.show();
    QImage frame = window.grabWindow();
    // The emblem draws into a texture of its own square: light inside it,
    // nothing outside.
    EXPECT_GT(qGray(frame.pixel(95, 95)), 150);
    for (QPoint outside : {QPoint(200, 200), QPoint(10, 10), QPoint(175, 95), QPoint(95, 175), QPoint(390, 390)})
        EXPECT_EQ(frame.pixel(outside), qRgb(0, 0, 0)) << outside.x() << "," << outside.y();
    // First shown: the 6 s loop runs; removed from the window: released.
    QCoreApplication::processEvents();
    EXPECT_TRUE(pulse.running());
    pulse.setParentItem(nullptr);
    EXPECT_FALSE(pulse.running());
}
