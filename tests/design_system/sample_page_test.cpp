// A page of standard controls restyles from the tokens: designs, palettes,
// the animated change and reduced motion; screenshots are kept under
// <build>/screenshots.
#include <gtest/gtest.h>

#include <QFile>

#include "tests/support/design_fixture.h"
#include "tests/support/qml_harness.h"
#include "tests/support/test_paths.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Uses an expectation because a GoogleTest assertion that returns early cannot stand in a function
// with a result. If the file does not open, the failure is recorded and the page source comes back
// empty.
QByteArray samplePage()
{
    QFile f(casoru::testing::sourcePath("/tests/design_system/qml/SamplePage.qml"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Without a background item this returns an invalid colour, so the comparison in the test fails
// instead of following a null pointer.
QColor pageColor(QQuickItem* page)
{
    auto* background = page->property("background").value<QQuickItem*>();
    return background ? background->property("color").value<QColor>() : QColor();
}

// Both the button and its background may be missing, and each is checked before it is read.
QColor buttonFill(QQuickItem* page)
{
    QQuickItem* button = QmlHarness::find(page, "primaryButton");
    auto* background = button ? button->property("background").value<QQuickItem*>() : nullptr;
    return background ? background->property("color").value<QColor>() : QColor();
}

}  // namespace

// The page is shown once and restyled in place. The button and background found under tidal are
// read again under horizon, so the test covers items that already exist taking the new tokens.
TEST(SamplePage, RestylesFromTheTokensInEveryDesign)
{
    DesignFixture fixture;
    QmlHarness h;
    DesignFixture::use(CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light);
    QQuickItem* page = h.show(samplePage(), {420, 520});
    ASSERT_TRUE(page);
    EXPECT_EQ(pageColor(page), CasoruTokens::colors(CasoruPalette::tidal, Brightness::light).bg());
    EXPECT_EQ(buttonFill(page), CasoruTokens::colors(CasoruPalette::tidal, Brightness::light).primary());
    QQuickItem* button = QmlHarness::find(page, "primaryButton");
    auto* bg = button->property("background").value<QQuickItem*>();
    EXPECT_EQ(bg->property("radius").toReal(), 14);  // controlRadius, not a pill
    h.saveScreenshot("sample_tidal_light");

    DesignFixture::use(CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark);
    const CasoruColors horizonDark = CasoruTokens::colors(CasoruPalette::horizon, Brightness::dark);
    EXPECT_EQ(pageColor(page), horizonDark.bg());
    EXPECT_EQ(buttonFill(page), horizonDark.primary());
    EXPECT_EQ(bg->property("radius").toReal(), bg->height() / 2);  // a stadium
    EXPECT_EQ(button->property("font").value<QFont>().family(), QStringLiteral("Inter"));
    h.saveScreenshot("sample_horizon_dark");

    DesignFixture::use(CasoruDesign::frost, CasoruPalette::frost, ThemeMode::dark);
    auto* header = page->property("header").value<QQuickItem*>();
    auto* bar = header->property("background").value<QQuickItem*>();
    // The alpha comes first in this form: 8f is 143 of 255, about 0.56, so the bar is translucent.
    EXPECT_EQ(bar->property("color").value<QColor>().name(QColor::HexArgb), QStringLiteral("#8f272047"));
    h.saveScreenshot("sample_frost_dark");
}

TEST(SamplePage, PaletteChangeAnimatesUnlessMotionIsReduced)
{
    DesignFixture fixture;
    QmlHarness h;
    DesignFixture::use(CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light);
    QQuickItem* page = h.show(samplePage(), {420, 520});
    ASSERT_TRUE(page);
    const QColor from = CasoruTokens::colors(CasoruPalette::tidal, Brightness::light).bg();
    const QColor to = CasoruTokens::colors(CasoruPalette::velocity, Brightness::light).bg();

    // Motion has to be allowed explicitly, since the palette change below must start an animation.
    fixture.desktop().setReduceMotion(false);
    AppTheme::setPalette(CasoruPalette::velocity);
    CasoruThemeState& state = CasoruThemeState::instance();
    ASSERT_TRUE(state.animating());
    // Sets the animation's clock by hand instead of waiting, so the blend is read at a known
    // point. The checks below expect the halfway colour there.
    state.animation().setCurrentTime(150);
    h.settle();
    const QColor mid = pageColor(page);
    EXPECT_NE(mid, from);
    EXPECT_NE(mid, to);
    // The channels run from 0 to 1, so 0.01 allows about two and a half steps of 255 for rounding.
    EXPECT_NEAR(mid.redF(), (from.redF() + to.redF()) / 2, 0.01);
    EXPECT_NEAR(mid.blueF(), (from.blueF() + to.blueF()) / 2, 0.01);
    // Ends the change at once, after which the page must show exactly the new palette's colour.
    state.finishAnimation();
    h.settle();
    EXPECT_EQ(pageColor(page), to);

    fixture.desktop().setReduceMotion(true);
    AppTheme::setPalette(CasoruPalette::daylight);
    // With reduced motion no animation may be running right after the change, and the page reaches
    // the new colour without a call to finish it.
    EXPECT_FALSE(state.animating());
    h.settle();
    EXPECT_EQ(pageColor(page), CasoruTokens::colors(CasoruPalette::daylight, Brightness::light).bg());
}
