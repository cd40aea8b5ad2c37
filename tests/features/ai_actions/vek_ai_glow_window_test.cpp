// The assistant's glow: its measures, its strength and colour per state,
// that it is rendered again only when colour, intensity or size change, and
// in the real root window that at idle nothing shows and the page under it
// takes clicks, that it fades in, and that reduced motion shows it at once.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QQuickItem>

#include "app/core/service_registry.h"
#include "app/design_system/casoru_theme_state.h"
#include "app/features/voice_ai/domain/vek_ai_activity.h"
#include "app/features/voice_ai/presentation/vek_ai_edge_glow.h"
#include "app/platform/desktop_settings.h"
#include "tests/support/qml_harness.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

TEST(VekAiGlow, ItsMeasuresFollowTheWindow)
{
    const EdgeGlowGeometry g = EdgeGlowGeometry::of(1280, 720, 0.9);
    EXPECT_NEAR(g.thickness, 32.4, 1e-9);
    EXPECT_NEAR(g.stroke, 29.16, 1e-9);
    EXPECT_NEAR(g.inset, 11.664, 1e-9);
    EXPECT_NEAR(g.radius, 86.4, 1e-9);
    EXPECT_NEAR(g.sigma, 26.244, 1e-9);
    // A small window keeps a stroke of at least ten pixels before intensity.
    const EdgeGlowGeometry small = EdgeGlowGeometry::of(300, 200, 0.55);
    EXPECT_NEAR(small.stroke, 5.5, 1e-9);
    EXPECT_NEAR(small.radius, 24, 1e-9);

    struct Case {
        int position;
        qreal intensity;
        QColor color;
    };
    const QColor primary(200, 0, 0), secondary(0, 0, 200);
    for (const Case& c : {Case{0, 0, primary}, Case{1, 0.55, primary}, Case{2, 0.7, QColor(100, 0, 100)},
                          Case{3, 0.9, secondary}, Case{7, 0.9, secondary}}) {
        EXPECT_DOUBLE_EQ(VekAiActivityController::intensityFor(c.position), c.intensity) << c.position;
        EXPECT_EQ(VekAiActivityController::colorFor(c.position, primary, secondary).rgba(), c.color.rgba())
            << c.position;
    }
}

TEST(VekAiGlow, ThePaintingGlowsAlongTheEdgesOnly)
{
    qreal scale = 0;
    const QImage image = VekAiEdgeGlow::render(QColor(0, 200, 100), 0.9, QSizeF(1280, 720), &scale);
    ASSERT_FALSE(image.isNull());
    ASSERT_GT(scale, 0);
    const auto alphaAt = [&](qreal x, qreal y) { return qAlpha(image.pixel(int(x * scale), int(y * scale))); };
    // Strongest on the outline (inset plus half the stroke), none in the middle.
    const qreal ring = 11.664 + 29.16 / 2;
    EXPECT_GT(alphaAt(640, ring), 50);
    EXPECT_LE(alphaAt(640, ring), int(255 * 0.9) + 1);
    EXPECT_GT(alphaAt(640, ring), alphaAt(640, ring + 60));
    EXPECT_EQ(alphaAt(640, 360), 0);
    const QRgb on = image.pixel(int(640 * scale), int(ring * scale));
    EXPECT_GT(qGreen(on), qBlue(on));
    EXPECT_EQ(qRed(on), 0);
    EXPECT_TRUE(VekAiEdgeGlow::render(QColor(0, 200, 100), 0, QSizeF(1280, 720)).isNull());
}

TEST(VekAiGlow, ItIsRenderedAgainOnlyWhenItsLookChanges)
{
    QmlHarness harness;
    QQuickItem* glow = harness.show(R"(
import QtQuick
import Casoru.Features
VekAiEdgeGlow { color: "#3366ff"; intensity: 0.55 }
)",
                                    {640, 360});
    ASSERT_NE(glow, nullptr);
    harness.settle();
    const auto renders = [&] { return glow->property("renderCount").toInt(); };
    EXPECT_EQ(renders(), 1);
    for (int i = 0; i < 3; ++i) {
        glow->update();
        glow->setOpacity(0.3 + 0.2 * i);
        harness.settle();
    }
    EXPECT_EQ(renders(), 1);
    glow->setProperty("intensity", 0.9);
    harness.settle();
    EXPECT_EQ(renders(), 2);
    glow->setProperty("color", QColor("#ff6633"));
    harness.settle();
    EXPECT_EQ(renders(), 3);
    glow->setSize(QSizeF(500, 300));
    harness.settle();
    EXPECT_EQ(renders(), 4);
    // Back and forth before a frame: one render, of the last look.
    glow->setProperty("intensity", 0.7);
    glow->setProperty("intensity", 0.9);
    harness.settle();
    EXPECT_EQ(renders(), 4);
}

class GlowInTheWindow : public WindowTest {
protected:
    void TearDown() override
    {
        VekAiActivityController::instance().setActivity(VekAiActivity::idle);
        CasoruThemeState::instance().setDesktop(&DesktopSettings::instance());
        WindowTest::TearDown();
    }
    QQuickItem* overlay() { return findInScene(QStringLiteral("vek-ai-glow-paint"))->parentItem(); }
    QQuickItem* paint() { return findInScene(QStringLiteral("vek-ai-glow-paint")); }
    QQuickItem* hidden() { return findInScene(QStringLiteral("vek-ai-glow-hidden")); }
};

TEST_F(GlowInTheWindow, AtIdleNothingShowsAndThePageTakesClicks)
{
    ASSERT_TRUE(openSignedIn());
    QQuickItem* page = push(QStringLiteral("/dashboard/settings"), QVariant(), "SettingsScreen");
    ASSERT_NE(page, nullptr);
    window().waitForPagesShown();
    ASSERT_NE(hidden(), nullptr);
    EXPECT_TRUE(hidden()->isVisible());
    EXPECT_FALSE(paint()->isVisible());
    EXPECT_DOUBLE_EQ(overlay()->opacity(), 0);
    click(find(page, QStringLiteral("backButton")));
    EXPECT_TRUE(window().waitFor([&] { return window().navigator()->depth() == 1; }, 4000));
}

TEST_F(GlowInTheWindow, TheGlowFadesInAndStillLetsClicksThrough)
{
    ASSERT_TRUE(openSignedIn());
    QQuickItem* page = push(QStringLiteral("/dashboard/settings"), QVariant(), "SettingsScreen");
    ASSERT_NE(page, nullptr);
    window().waitForPagesShown();
    QElapsedTimer fading;
    fading.start();
    VekAiActivityController::instance().setActivity(VekAiActivity::listening);
    EXPECT_LT(overlay()->opacity(), 0.55);
    EXPECT_TRUE(paint()->isVisible());
    EXPECT_FALSE(hidden()->isVisible());
    EXPECT_EQ(paint()->property("color").value<QColor>(), CasoruThemeState::instance().data().colorScheme.primary);
    ASSERT_TRUE(window().waitFor([&] { return qFuzzyCompare(overlay()->opacity(), 0.55); }, 2000));
    // The fade runs on time: however busy the machine, it ends no sooner.
    EXPECT_GE(fading.elapsed(), 200);
    VekAiActivityController::instance().setActivity(VekAiActivity::speaking);
    ASSERT_TRUE(window().waitFor([&] { return qFuzzyCompare(overlay()->opacity(), 0.9); }, 2000));
    EXPECT_DOUBLE_EQ(paint()->property("intensity").toReal(), 0.9);
    saveWindowShots(window(), QStringLiteral("vek_ai_glow_speaking_"));

    click(find(page, QStringLiteral("backButton")));
    EXPECT_TRUE(window().waitFor([&] { return window().navigator()->depth() == 1; }, 4000));

    // Back to idle: the glow fades out, then only the empty box is left.
    VekAiActivityController::instance().setActivity(VekAiActivity::idle);
    EXPECT_TRUE(hidden()->isVisible());
    ASSERT_TRUE(window().waitFor([&] { return !paint()->isVisible(); }, 2000));
    EXPECT_DOUBLE_EQ(overlay()->opacity(), 0);
}

TEST_F(GlowInTheWindow, ReducedMotionShowsTheGlowAtOnce)
{
    StaticDesktopSettings still(DesktopSettings::ColorScheme::light, /*reduceMotion=*/true);
    CasoruThemeState::instance().setDesktop(&still);
    ASSERT_TRUE(openSignedIn());
    VekAiActivityController::instance().setActivity(VekAiActivity::thinking);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(overlay()->opacity(), 0.7);
    EXPECT_TRUE(paint()->isVisible());
    VekAiActivityController::instance().setActivity(VekAiActivity::idle);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(overlay()->opacity(), 0);
    EXPECT_FALSE(paint()->isVisible());
}

}  // namespace
