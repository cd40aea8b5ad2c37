// The live theme: mode resolution against the desktop, the animated change
// between colour sets, and reduced motion.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/design_system/casoru_theme_state.h"
#include "app/platform/desktop_settings.h"

using namespace casoru;

namespace {
using Scheme = DesktopSettings::ColorScheme;
}

TEST(ThemeState, ModeResolvesAgainstTheDesktop)
{
    // The desktop is declared before the state that is given its address, so it is destroyed after
    // it. Keep this order in each of these tests.
    StaticDesktopSettings desktop(Scheme::dark);
    CasoruThemeState state(&desktop);
    state.setChoice(ThemeMode::system, CasoruPalette::tidal, CasoruDesign::tidal);
    // The test reads target(), which is the set being moved to, and not colors(), which may still
    // be part of the way through an animation.
    EXPECT_EQ(state.target().brightness(), Brightness::dark);

    state.setChoice(ThemeMode::light, CasoruPalette::tidal, CasoruDesign::tidal);
    EXPECT_EQ(state.target().brightness(), Brightness::light);

    state.setChoice(ThemeMode::system, CasoruPalette::tidal, CasoruDesign::tidal);
    // From here on only the desktop changes and setChoice is not called again, so the state has to
    // pick up each change by itself. A desktop without a preference counts as light.
    desktop.setColorScheme(Scheme::light);
    EXPECT_EQ(state.target().brightness(), Brightness::light);
    desktop.setColorScheme(Scheme::noPreference);
    EXPECT_EQ(state.target().brightness(), Brightness::light);
    desktop.setColorScheme(Scheme::dark);
    EXPECT_EQ(state.target().brightness(), Brightness::dark);

    // An explicit mode ignores the desktop.
    state.setChoice(ThemeMode::light, CasoruPalette::tidal, CasoruDesign::tidal);
    // The desktop was left dark above, so it goes to light first. The second call is then a real
    // change to dark, and it must not reach the state.
    desktop.setColorScheme(Scheme::light);
    desktop.setColorScheme(Scheme::dark);
    EXPECT_EQ(state.target().brightness(), Brightness::light);
}

// The animation's clock is set by hand at 60, 150 and 300 ms, so the result does not depend on how
// fast the machine runs.
TEST(ThemeState, ChangesAnimateOver300msAndSwitchShapesAtHalfway)
{
    StaticDesktopSettings desktop;
    CasoruThemeState state(&desktop);
    state.setChoice(ThemeMode::light, CasoruPalette::tidal, CasoruDesign::tidal);
    // Ending the first change makes colors() a settled tidal light set. Without this the next
    // change would start from a blend and the halfway sums below would not hold.
    state.finishAnimation();
    const CasoruColors from = state.colors();
    ASSERT_EQ(from, CasoruTokens::colors(CasoruPalette::tidal, Brightness::light));

    // The spy is attached after the first change has ended, so it counts only the signals of the
    // change under test.
    QSignalSpy koChanged(state.ko(), &Ko::changed);
    state.setChoice(ThemeMode::dark, CasoruPalette::horizon, CasoruDesign::horizon);
    const CasoruColors to = CasoruTokens::colors(CasoruPalette::horizon, Brightness::dark);
    EXPECT_TRUE(state.animating());
    EXPECT_EQ(state.target(), to);
    EXPECT_EQ(state.animation().duration(), 300);

    // Early on: still this side of halfway.
    state.animation().setCurrentTime(60);
    // 60 of 300 ms is a linear progress of 0.2, and an ease-in-out curve gives even less. The
    // background has already left its start value while the design has not switched.
    EXPECT_EQ(state.colors().design(), CasoruDesign::tidal);
    EXPECT_NE(state.colors().bg(), from.bg());
    EXPECT_NE(state.colors().bg(), to.bg());

    // The ease-in-out curve is symmetric: at 150 ms the value is 0.5.
    state.animation().setCurrentTime(150);
    // Exactly 0.5 belongs to the new set. Design, brightness and shadows have switched completely,
    // while colours such as bg are only half way.
    EXPECT_EQ(state.colors().design(), CasoruDesign::horizon);
    EXPECT_EQ(state.colors().brightness(), Brightness::dark);
    EXPECT_EQ(state.colors().shadowLg(), to.shadowLg());
    // With a red of 234 in tidal light and 28 in horizon dark, the middle is 131, or about 0.514
    // on the 0 to 1 scale.
    EXPECT_NEAR(state.colors().bg().redF(), (from.bg().redF() + to.bg().redF()) / 2, 0.01);
    EXPECT_TRUE(state.data().appBar.title.family == QLatin1String("Poppins"));

    state.animation().setCurrentTime(300);
    EXPECT_FALSE(state.animating());
    EXPECT_EQ(state.colors(), to);
    EXPECT_EQ(state.data(), CasoruTokens::themeFor(CasoruDesign::horizon, CasoruPalette::horizon, Brightness::dark));
    // One signal is expected for each of the three clock positions. The bound is a minimum because
    // starting the animation may signal as well.
    EXPECT_GE(koChanged.count(), 3);
}

TEST(ThemeState, ReducedMotionSwitchesAtOnce)
{
    StaticDesktopSettings desktop(Scheme::noPreference, /*reduceMotion=*/true);
    CasoruThemeState state(&desktop);
    EXPECT_TRUE(state.reduceMotion());
    // With reduced motion the new colours are in place when setChoice returns. The design differs
    // from the palette here, so the expected set needs the form of colors() with three arguments.
    state.setChoice(ThemeMode::dark, CasoruPalette::frost, CasoruDesign::velocity);
    EXPECT_FALSE(state.animating());
    EXPECT_EQ(state.colors(), CasoruTokens::colors(CasoruPalette::frost, Brightness::dark, CasoruDesign::velocity));

    // Turning motion back on animates the next change.
    QSignalSpy spy(&state, &CasoruThemeState::reduceMotionChanged);
    desktop.setReduceMotion(false);
    EXPECT_EQ(spy.count(), 1);
    // The brightness goes from dark to light so that there is a difference to animate.
    state.setChoice(ThemeMode::light, CasoruPalette::frost, CasoruDesign::velocity);
    EXPECT_TRUE(state.animating());
}

TEST(ThemeState, TheSameChoiceDoesNotRestyle)
{
    StaticDesktopSettings desktop;
    CasoruThemeState state(&desktop);
    state.setChoice(ThemeMode::light, CasoruPalette::daylight, CasoruDesign::daylight);
    state.finishAnimation();
    // Attached after the first choice has settled, so any signal counted comes from repeating the
    // same mode, palette and design.
    QSignalSpy spy(&state, &CasoruThemeState::dataChanged);
    state.setChoice(ThemeMode::light, CasoruPalette::daylight, CasoruDesign::daylight);
    EXPECT_FALSE(state.animating());
    EXPECT_EQ(spy.count(), 0);
}

TEST(ThemeState, PickerCatalogue)
{
    StaticDesktopSettings desktop;
    CasoruThemeState state(&desktop);
    const char* chips[] = {"Tidal · Glass", "Daylight · Flat", "Frost · Frosted", "Velocity · Kinetic",
                           "Horizon · Warm"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(state.designChipLabel(i), QString::fromUtf8(chips[i]));
    // A swatch shows the dark gradient whatever the brightness.
    state.setChoice(ThemeMode::light, CasoruPalette::tidal, CasoruDesign::tidal);
    // Light mode is chosen on purpose: a swatch that followed the brightness would return other
    // colours here. The shadow's dy tells the two apart too, as the medium shadow uses 6 in dark
    // sets and 4 in light ones.
    const QVariantMap tidal = state.swatch(0);
    EXPECT_EQ(tidal.value("start").value<QColor>(), QColor("#5EEAD4"));
    EXPECT_EQ(tidal.value("mid").value<QColor>(), QColor("#2DD4BF"));
    EXPECT_EQ(tidal.value("end").value<QColor>(), QColor("#38BDF8"));
    EXPECT_EQ(tidal.value("shadow").toMap().value("dy").toReal(), 6);  // the dark medium shadow
}
