// The structure constants of the five designs and the themes built from a
// design, a palette and a brightness.
#include <gtest/gtest.h>

#include "app/design_system/casoru_structure.h"
#include "app/design_system/casoru_theme.h"

using namespace casoru;

namespace {
// Qt writes the alpha first and the digits in lower case. The upper case form lets the tests
// compare with literals such as "#8F272047".
QString argb(QColor c)
{
    return c.name(QColor::HexArgb).toUpper();
}
}  // namespace

// Each row holds the full set of constants for one design, so a change to a design's structure has
// to be made here too.
TEST(DesignStructure, ConstantsOfEveryDesign)
{
    // The rows are filled by position, so the order of these members matters. Several flags stand
    // side by side, and swapping two of them would still compile.
    struct Row {
        CasoruDesign design;
        qreal card, control, tile;
        bool glass;
        qreal blur;
        bool glow, pill, pressGrow, gradientFills, roundIcons;
        qreal border;
        bool tracked;
        const char* heading;
        const char* character;
    };
    // The values hang together: the blur is above 0 just for the two glass designs, tidal with 16
    // and frost with 24. Horizon, the one pill design, has a control radius of 999 where the
    // others have 10 or 14.
    const Row rows[] = {
        {CasoruDesign::tidal, 20, 14, 20, true, 16, false, false, false, false, false, 1.0, false, "Inter", "Glass"},
        {CasoruDesign::daylight, 16, 10, 16, false, 0, false, false, false, false, false, 1.25, true, "Inter", "Flat"},
        {CasoruDesign::frost, 20, 14, 20, true, 24, false, false, false, false, false, 1.0, false, "Inter", "Frosted"},
        {CasoruDesign::velocity, 14, 10, 14, false, 0, true, false, true, false, true, 1.0, true, "Inter", "Kinetic"},
        {CasoruDesign::horizon, 18, 999, 18, false, 0, false, true, false, true, false, 1.0, false, "Poppins", "Warm"},
    };
    for (const Row& r : rows) {
        // Kept as a reference because the last check of the loop compares addresses: the colour
        // set must lead to this very object, not to an equal copy.
        const CasoruStructure& s = CasoruStructure::of(r.design);
        SCOPED_TRACE(CasoruDesignMeta::name(r.design).toStdString());
        EXPECT_EQ(s.design, r.design);
        EXPECT_EQ(s.cardRadius, r.card);
        EXPECT_EQ(s.controlRadius, r.control);
        EXPECT_EQ(s.tileRadius, r.tile);
        EXPECT_EQ(s.glass, r.glass);
        EXPECT_EQ(s.blurSigma, r.blur);
        EXPECT_EQ(s.glow, r.glow);
        EXPECT_EQ(s.pill, r.pill);
        EXPECT_EQ(s.pressGrow, r.pressGrow);
        EXPECT_EQ(s.gradientFills, r.gradientFills);
        EXPECT_EQ(s.roundIcons, r.roundIcons);
        EXPECT_EQ(s.borderWidth, r.border);
        EXPECT_EQ(s.trackedLabels, r.tracked);
        EXPECT_EQ(s.headingFont(), QLatin1String(r.heading));
        EXPECT_EQ(CasoruDesignMeta::character(r.design), QLatin1String(r.character));
        // A set reaches the constants of its own design.
        EXPECT_EQ(&CasoruTokens::colors(CasoruPalette::tidal, Brightness::dark, r.design).s(), &s);
    }
}

// Design and palette differ on purpose, which shows what each one supplies: the stadium shapes and
// the Poppins headings come from horizon, the colours from tidal.
TEST(ThemeBuilder, HorizonShapesOnTheTidalPalette)
{
    const CasoruThemeData t = CasoruTokens::themeFor(CasoruDesign::horizon, CasoruPalette::tidal, Brightness::light);
    const CasoruColors c = CasoruTokens::colors(CasoruPalette::tidal, Brightness::light);
    EXPECT_EQ(t.colorScheme.primary, c.primary());
    EXPECT_EQ(t.scaffoldBackground, c.bg());
    EXPECT_TRUE(t.filledButton.shape.stadium);
    EXPECT_TRUE(t.elevatedButton.shape.stadium);
    EXPECT_TRUE(t.chip.shape.stadium);
    EXPECT_TRUE(t.segmented.shape.stadium);
    EXPECT_TRUE(t.fab.shape.stadium);
    // The heading font reaches the app bar title, the large headline and the dialog title, while
    // body text and the theme's default family stay Inter.
    EXPECT_EQ(t.appBar.title.family, QLatin1String("Poppins"));
    EXPECT_EQ(t.appBar.title.size, 20);
    EXPECT_EQ(t.appBar.title.weight, 700);
    EXPECT_EQ(t.textTheme.headlineLarge.family, QLatin1String("Poppins"));
    EXPECT_EQ(t.textTheme.headlineLarge.weight, 800);
    EXPECT_EQ(t.textTheme.titleMedium.weight, 600);
    EXPECT_EQ(t.textTheme.bodyMedium.family, QLatin1String("Inter"));
    EXPECT_EQ(t.dialog.title.family, QLatin1String("Poppins"));
    EXPECT_EQ(t.fontFamily, QLatin1String("Inter"));
    // No glass in horizon: opaque surface bars.
    EXPECT_EQ(t.appBar.background, c.surface());
    EXPECT_EQ(t.bottomNav.background, c.surface());
    // The extension is optional and is read through below, so the test must stop here if it is
    // empty.
    ASSERT_TRUE(t.extension.has_value());
    EXPECT_EQ(t.extension->design(), CasoruDesign::horizon);
    EXPECT_EQ(t.extension->palette(), CasoruPalette::tidal);
}

// Frost is a glass design, so its bars are translucent: 0.56 of 255 rounds to 143, which is 8F in
// front of the colour.
TEST(ThemeBuilder, GlassBarsInFrostDark)
{
    const CasoruThemeData t = CasoruTokens::themeFor(CasoruDesign::frost, CasoruPalette::frost, Brightness::dark);
    EXPECT_EQ(argb(t.appBar.background), QLatin1String("#8F272047"));  // rgba(39,32,71,0.56)
    EXPECT_EQ(t.bottomNav.background, t.appBar.background);
    EXPECT_FALSE(t.filledButton.shape.stadium);
    // Without the stadium shape the button takes frost's control radius, 14 in the table above.
    EXPECT_EQ(t.filledButton.shape.radius, 14);
    EXPECT_TRUE(t.colorScheme.dark());
    EXPECT_EQ(t.textTheme.headlineLarge.family, QLatin1String("Inter"));
}

// Again a mixed pair: the sizes are daylight's (card radius 16, control radius 10, border 1.25)
// and the colours are those of the velocity palette in light.
TEST(ThemeBuilder, ComponentRolesFollowTheTokens)
{
    const CasoruThemeData t =
        CasoruTokens::themeFor(CasoruDesign::daylight, CasoruPalette::velocity, Brightness::light);
    const CasoruColors c = CasoruTokens::colors(CasoruPalette::velocity, Brightness::light, CasoruDesign::daylight);
    // Daylight's hairlines are 1.25 wide.
    EXPECT_EQ(t.divider.thickness, 1.25);
    EXPECT_EQ(t.card.shape.borderWidth, 1.25);
    EXPECT_EQ(t.card.shape.borderColor, c.border());
    EXPECT_EQ(t.card.shape.radius, 16);
    // The snack bar and the tooltip are the inverse of the page.
    EXPECT_EQ(t.snackBar.background, c.text());
    EXPECT_EQ(t.snackBar.content.color, c.bg());
    EXPECT_TRUE(t.snackBar.floating);
    EXPECT_EQ(t.tooltip.background, c.text());
    EXPECT_EQ(t.tooltip.text.color, c.bg());
    // The tooltip is rounded like a control, with daylight's 10, and not like a card.
    EXPECT_EQ(t.tooltip.radius, 10);
    // Inputs.
    EXPECT_EQ(t.input.fill, c.surface());
    EXPECT_EQ(t.input.enabledBorder.borderColor, c.borderStrong());
    // Input borders keep widths of their own, 1 at rest and 2 with the focus, and do not follow
    // the design's 1.25.
    EXPECT_EQ(t.input.enabledBorder.borderWidth, 1);
    EXPECT_EQ(t.input.focusedBorder.borderColor, c.primary());
    EXPECT_EQ(t.input.focusedBorder.borderWidth, 2);
    EXPECT_EQ(t.input.focusedBorder.radius, 10);
    // Colour scheme.
    EXPECT_EQ(t.colorScheme.onSecondary, c.onPrimary());
    EXPECT_EQ(t.colorScheme.error, c.danger());
    EXPECT_EQ(t.colorScheme.onError, c.onDanger());
    EXPECT_EQ(t.colorScheme.onSurface, c.text());
    // Switches, segments, lists, chips.
    EXPECT_EQ(t.switchTheme.thumbSelected, c.primary());
    EXPECT_EQ(t.switchTheme.thumbUnselected, c.textMuted());
    EXPECT_EQ(t.switchTheme.trackSelected, c.primarySoft());
    EXPECT_EQ(t.switchTheme.trackUnselected, c.surfaceAlt());
    EXPECT_EQ(t.segmented.selectedBackground, c.primarySoft());
    EXPECT_EQ(t.segmented.selectedForeground, c.primary());
    EXPECT_EQ(t.listTile.iconColor, c.textMuted());
    EXPECT_EQ(t.chip.background, c.surfaceAlt());
    EXPECT_EQ(t.chip.shape.borderColor, c.border());
    EXPECT_EQ(t.outlinedButton.shape.borderColor, c.border());
    EXPECT_EQ(t.outlinedButton.foreground, c.primary());
    // Sheets round only their top corners.
    EXPECT_TRUE(t.bottomSheet.shape.topOnly);
    // A sheet takes the card radius, 16 in daylight.
    EXPECT_EQ(t.bottomSheet.shape.radius, 16);
    // Tinted surfaces keep their token colour.
    EXPECT_EQ(t.appBar.surfaceTint.alpha(), 0);
    EXPECT_EQ(t.dialog.surfaceTint.alpha(), 0);
    EXPECT_EQ(t.pageTransition, PageTransition::instant);
}

// Building a theme twice from the same three inputs must give equal values. Changing just the
// palette must then leave radii, line widths and fonts as they were.
TEST(ThemeBuilder, PureAndPaletteChangesOnlyColours)
{
    const auto a = CasoruTokens::themeFor(CasoruDesign::velocity, CasoruPalette::horizon, Brightness::dark);
    const auto b = CasoruTokens::themeFor(CasoruDesign::velocity, CasoruPalette::horizon, Brightness::dark);
    EXPECT_EQ(a, b);
    const auto other = CasoruTokens::themeFor(CasoruDesign::velocity, CasoruPalette::frost, Brightness::dark);
    // The whole themes are compared first; the next line then shows that the primary colour is
    // part of the difference.
    EXPECT_NE(a, other);
    EXPECT_NE(a.colorScheme.primary, other.colorScheme.primary);
    EXPECT_EQ(a.filledButton.shape.radius, other.filledButton.shape.radius);
    EXPECT_EQ(a.filledButton.shape.stadium, other.filledButton.shape.stadium);
    EXPECT_EQ(a.card.shape.radius, other.card.shape.radius);
    EXPECT_EQ(a.divider.thickness, other.divider.thickness);
    EXPECT_EQ(a.appBar.title.family, other.appBar.title.family);
}

TEST(ThemeBuilder, KoFallsBackToTheTidalSetOfTheThemesBrightness)
{
    // Not const, because the test takes the extension away further down. Horizon and velocity are
    // both unlike the tidal fallback, so the two cases cannot be confused.
    CasoruThemeData bare = CasoruTokens::themeFor(CasoruDesign::horizon, CasoruPalette::velocity, Brightness::dark);
    EXPECT_EQ(CasoruContext::ko(bare).palette(), CasoruPalette::velocity);
    // The rest of the theme stays in place, so the dark brightness must still be found without the
    // extension.
    bare.extension.reset();
    const CasoruColors fallback = CasoruContext::ko(bare);
    EXPECT_EQ(fallback, CasoruTokens::colors(CasoruPalette::tidal, Brightness::dark));
    // The fallback replaces the design as well as the palette, although the theme was built for
    // horizon.
    EXPECT_EQ(fallback.design(), CasoruDesign::tidal);
    // Asking for the colours must not put an extension back into the theme.
    EXPECT_FALSE(bare.hasExtension());
}
