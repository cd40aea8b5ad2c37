/*
 * Turns a colour set into the complete look of the standard controls. The colour set leads to its
 * design's structure, and the two together decide fills, shapes, borders and fonts, written
 * section by section into one CasoruThemeData. The colour set is stored in the result as well, so
 * that CasoruContext::ko() can later get it back from the theme alone.
 */
#include "app/design_system/casoru_theme.h"

namespace casoru {
namespace {

CasoruTextStyle style(const QString& family, qreal size, int weight, const QColor& color)
{
    CasoruTextStyle t;
    t.family = family;
    t.size = size;
    t.weight = weight;
    t.color = color;
    return t;
}

// Without a border argument the shape has a transparent outline of width 0, so callers can add a
// side later by setting the two border fields.
CasoruShape rounded(qreal radius, const QColor& border = Qt::transparent, qreal borderWidth = 0)
{
    CasoruShape s;
    s.radius = radius;
    s.borderColor = border;
    s.borderWidth = borderWidth;
    return s;
}

// radiusFor() goes by the stadium flag and ignores the 999: a box 40 high gets 20.
CasoruShape stadium(const QColor& border = Qt::transparent, qreal borderWidth = 0)
{
    CasoruShape s;
    s.stadium = true;
    s.radius = 999;
    s.borderColor = border;
    s.borderWidth = borderWidth;
    return s;
}

// The toolkit's default text theme for a scheme that names only a few
// colours: the Material 3 type scale.
CasoruTextTheme defaultTextTheme(const QString& family, const QColor& color)
{
    CasoruTextTheme t;
    t.displayLarge = style(family, 57, 400, color);
    t.displayMedium = style(family, 45, 400, color);
    t.displaySmall = style(family, 36, 400, color);
    t.headlineLarge = style(family, 32, 400, color);
    t.headlineMedium = style(family, 28, 400, color);
    t.headlineSmall = style(family, 24, 400, color);
    t.titleLarge = style(family, 22, 400, color);
    t.titleMedium = style(family, 16, 500, color);
    t.titleSmall = style(family, 14, 500, color);
    t.bodyLarge = style(family, 16, 400, color);
    t.bodyMedium = style(family, 14, 400, color);
    t.bodySmall = style(family, 12, 400, color);
    t.labelLarge = style(family, 14, 500, color);
    t.labelMedium = style(family, 12, 500, color);
    t.labelSmall = style(family, 11, 500, color);
    return t;
}

}  // namespace

CasoruThemeData CasoruTokens::themeFor(CasoruDesign design, CasoruPalette palette, Brightness brightness)
{
    return themeFrom(colors(palette, brightness, design));
}

// The result depends on `c` alone, which is why the theme can be rebuilt from any blended set
// while colours are animating.
CasoruThemeData CasoruTokens::themeFrom(const CasoruColors& c)
{
    const CasoruStructure& s = c.s();
    const QString body = QStringLiteral("Inter");
    const QString heading = CasoruDesignMeta::headingFont(s.design);
    // With the present table only horizon is a pill; tidal, for instance, gets rounded corners of
    // 14. Buttons, chips and segmented controls start from this shape.
    const CasoruShape control = s.pill ? stadium() : rounded(s.controlRadius);
    const CasoruShape cardShape = rounded(s.cardRadius);
    // One colour for the app bar and the bottom navigation, so that both change together between
    // glass and solid designs.
    const QColor bar = s.glass ? c.glass() : c.surface();

    CasoruThemeData t;
    t.material3 = true;

    t.colorScheme.brightness = c.brightness();
    t.colorScheme.primary = c.primary();
    t.colorScheme.onPrimary = c.onPrimary();
    t.colorScheme.secondary = c.secondary();
    t.colorScheme.onSecondary = c.onPrimary();
    t.colorScheme.error = c.danger();
    t.colorScheme.onError = c.onDanger();
    t.colorScheme.surface = c.surface();
    t.colorScheme.onSurface = c.text();

    t.scaffoldBackground = c.bg();
    t.fontFamily = body;
    t.dividerColor = c.border();

    t.appBar.background = bar;
    t.appBar.foreground = c.text();
    t.appBar.elevation = 0;
    t.appBar.iconColor = c.text();
    t.appBar.title = style(heading, 20, 700, c.text());

    t.card.color = c.surface();
    t.card.elevation = 0;
    t.card.shape = rounded(s.cardRadius, c.border(), s.borderWidth);

    t.input.filled = true;
    t.input.fill = c.surface();
    // Inputs take controlRadius directly and do not use the pill shape. Focus shows as a change of
    // colour and as a width of 2 instead of 1.
    t.input.border = rounded(s.controlRadius, c.borderStrong(), 1);
    t.input.enabledBorder = rounded(s.controlRadius, c.borderStrong(), 1);
    t.input.focusedBorder = rounded(s.controlRadius, c.primary(), 2);

    t.bottomNav.background = bar;
    t.bottomNav.selected = c.primary();
    t.bottomNav.unselected = c.textMuted();

    t.textTheme = defaultTextTheme(body, c.text());
    // Only family and weight change here. The size is read back from the default scale, so
    // headlineLarge stays at 32 while its weight goes from 400 to 800; the defaults must therefore
    // be filled in first.
    t.textTheme.headlineLarge = style(heading, t.textTheme.headlineLarge.size, 800, c.text());
    t.textTheme.headlineMedium = style(heading, t.textTheme.headlineMedium.size, 700, c.text());
    t.textTheme.headlineSmall = style(heading, t.textTheme.headlineSmall.size, 700, c.text());
    t.textTheme.titleLarge = style(heading, t.textTheme.titleLarge.size, 700, c.text());
    t.textTheme.titleMedium = style(heading, t.textTheme.titleMedium.size, 600, c.text());

    t.dialog.background = c.surface();
    t.dialog.elevation = 0;
    t.dialog.shape = cardShape;
    t.dialog.title = style(heading, 18, 700, c.text());
    t.dialog.content = style(body, 14, 400, c.text());

    const CasoruTextStyle buttonLabel = style(body, 14, 700, c.onPrimary());
    t.filledButton.background = c.primary();
    t.filledButton.foreground = c.onPrimary();
    t.filledButton.shape = control;
    t.filledButton.label = buttonLabel;
    // A copy of the finished filled button, so this line has to stay below the four assignments
    // above; later changes to one do not reach the other.
    t.elevatedButton = t.filledButton;
    t.elevatedButton.elevation = 0;

    t.outlinedButton.foreground = c.primary();
    t.outlinedButton.shape = control;
    // `shape` is a copy of `control`, so adding a border here leaves the borderless shape of the
    // other buttons alone.
    t.outlinedButton.shape.borderColor = c.border();
    t.outlinedButton.shape.borderWidth = 1;
    t.outlinedButton.label = style(body, 14, 500, c.primary());

    t.textButton.foreground = c.primary();
    t.textButton.shape = control;
    t.textButton.label = style(body, 14, 500, c.primary());

    t.fab.foreground = c.onPrimary();
    t.fab.background = c.primary();
    t.fab.shape = s.pill ? stadium() : rounded(s.controlRadius);
    t.fab.label = style(body, 14, 500, c.onPrimary());

    t.chip.background = c.surfaceAlt();
    t.chip.shape = control;
    t.chip.shape.borderColor = c.border();
    t.chip.shape.borderWidth = 1;
    t.chip.label = style(body, 14, 500, c.text());

    t.popupMenu.background = c.surface();
    t.popupMenu.shape = cardShape;
    t.popupMenu.text = style(body, 14, 400, c.text());

    t.menu.background = c.surface();
    t.menu.shape = cardShape;
    t.menu.text = style(body, 14, 400, c.text());

    t.bottomSheet.background = c.surface();
    t.bottomSheet.shape = rounded(s.cardRadius);
    // A sheet rounds its two upper corners only, with the same radius as a card.
    t.bottomSheet.shape.topOnly = true;

    // Inverted on purpose of contrast: the text colour becomes the fill and the page background
    // becomes the text colour. The tooltip below does the same.
    t.snackBar.background = c.text();
    t.snackBar.content = style(body, 14, 400, c.bg());
    t.snackBar.shape = rounded(s.controlRadius);
    t.snackBar.floating = true;

    t.segmented.foreground = c.textMuted();
    t.segmented.selectedBackground = c.primarySoft();
    t.segmented.selectedForeground = c.primary();
    t.segmented.shape = control;

    t.listTile.shape = rounded(s.controlRadius);
    t.listTile.iconColor = c.textMuted();
    t.listTile.textColor = c.text();

    t.switchTheme.thumbSelected = c.primary();
    t.switchTheme.thumbUnselected = c.textMuted();
    t.switchTheme.trackSelected = c.primarySoft();
    t.switchTheme.trackUnselected = c.surfaceAlt();

    t.divider.color = c.border();
    // Follows the design's border width, so daylight draws dividers of 1.25 and the other designs
    // of 1.
    t.divider.thickness = s.borderWidth;

    t.tooltip.background = c.text();
    t.tooltip.radius = s.controlRadius;
    t.tooltip.text = style(body, 12, 400, c.bg());

    t.pageTransition = PageTransition::instant;
    // Without this, ko() would fall back to the tidal palette and lose the chosen one.
    t.extension = c;
    return t;
}

CasoruColors CasoruContext::ko(const CasoruThemeData& theme)
{
    if (theme.extension)
        return *theme.extension;
    // Only the brightness is taken from the theme here; its other colours are not looked at.
    return CasoruTokens::colors(CasoruPalette::tidal, theme.colorScheme.brightness);
}

}  // namespace casoru
