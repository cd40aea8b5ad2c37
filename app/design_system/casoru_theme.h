/*
 * Value types that carry a finished theme from C++ to QML. Each control has a small gadget struct,
 * and CasoruThemeData gathers them; CasoruTokens::themeFrom() fills the whole tree in one go. The
 * properties are constant, so a new look arrives as a new CasoruThemeData and not as a change
 * inside an old one. Equality is defaulted throughout and compares member by member, down to the
 * colour set.
 */
#pragma once
// The application theme built from a design, a palette and a brightness: the
// look of every standard control, which the app's Quick Controls style reads
// (design_system/style), plus the colour set that the `Ko` singleton answers.

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "app/design_system/casoru_structure.h"
#include "app/design_system/casoru_tokens.h"

namespace casoru {

// Outline of a control: how its corners are rounded and what border runs along it. Code that draws
// one should ask radiusFor() and not read `radius`, because a stadium's radius depends on the
// height of the box.
struct CasoruShape {
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(bool stadium MEMBER stadium CONSTANT)
    Q_PROPERTY(qreal radius MEMBER radius CONSTANT)
    Q_PROPERTY(bool topOnly MEMBER topOnly CONSTANT)
    Q_PROPERTY(QColor borderColor MEMBER borderColor CONSTANT)
    Q_PROPERTY(qreal borderWidth MEMBER borderWidth CONSTANT)
public:
    bool stadium = false;  // fully rounded ends
    qreal radius = 0;      // corner radius when not a stadium
    bool topOnly = false;  // only the two top corners are rounded
    QColor borderColor = Qt::transparent;
    // Width 0 and a transparent colour together mean no visible border, which is the default.
    qreal borderWidth = 0;
    // The radius to draw for a box of the given height.
    Q_INVOKABLE qreal radiusFor(qreal height) const { return stadium ? height / 2 : radius; }
    // Compares the stored fields, not the drawn result: two stadiums with different `radius`
    // values are unequal although radiusFor() answers the same for both.
    bool operator==(const CasoruShape&) const = default;
};

// Font and colour of one piece of text. A style that nobody fills in has an empty family, size 14,
// weight 400 and an invalid colour.
struct CasoruTextStyle {
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(QString family MEMBER family CONSTANT)
    Q_PROPERTY(qreal size MEMBER size CONSTANT)
    Q_PROPERTY(int weight MEMBER weight CONSTANT)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
public:
    QString family;
    qreal size = 14;
    int weight = 400;  // CSS weights, as QFont::Weight
    QColor color;
    bool operator==(const CasoruTextStyle&) const = default;
};

// Declares a read-only property backed by the member of the same name, so property and member must
// be renamed together. Gadget types are passed with their casoru:: prefix, since moc records the
// type name as it is written. The macro is undefined again near the end of this header.
#define CASORU_G(type, name) Q_PROPERTY(type name MEMBER name CONSTANT)

// The basic colour roles. QML does not see `brightness` itself, only the `dark` flag derived from
// it.
struct CasoruColorScheme {
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(bool dark READ dark CONSTANT)
    CASORU_G(QColor, primary)
    CASORU_G(QColor, onPrimary)
    CASORU_G(QColor, secondary)
    CASORU_G(QColor, onSecondary)
    CASORU_G(QColor, error)
    CASORU_G(QColor, onError)
    CASORU_G(QColor, surface)
    CASORU_G(QColor, onSurface)
public:
    Brightness brightness = Brightness::light;
    // Invalid colours until a theme is built; each "on" colour is meant for content lying on the
    // colour it names.
    QColor primary, onPrimary, secondary, onSecondary, error, onError, surface, onSurface;
    bool dark() const { return brightness == Brightness::dark; }
    bool operator==(const CasoruColorScheme&) const = default;
};

// Look of the bar at the top of a page. themeFrom() gives it the same background as the bottom
// navigation.
struct CasoruAppBarTheme {
    Q_GADGET
    QML_ANONYMOUS
    CASORU_G(QColor, background)
    CASORU_G(QColor, foreground)
    CASORU_G(qreal, elevation)
    CASORU_G(QColor, surfaceTint)
    CASORU_G(QColor, iconColor)
    CASORU_G(casoru::CasoruTextStyle, title)
public:
    QColor background, foreground;
    qreal elevation = 0;
    // themeFrom() does not set the tint, so it stays transparent; the same holds for the tints of
    // cards, dialogs and menus below.
    QColor surfaceTint = Qt::transparent;
    QColor iconColor;
    CasoruTextStyle title;
    bool operator==(const CasoruAppBarTheme&) const = default;
};

// Look of a card. Its shape carries the design's border, with elevation 0, so the outline and not
// a shadow sets it apart.
struct CasoruCardTheme {
    Q_GADGET
    QML_ANONYMOUS
    CASORU_G(QColor, color)
    CASORU_G(QColor, surfaceTint)
    CASORU_G(qreal, elevation)
    CASORU_G(casoru::CasoruShape, shape)
public:
    QColor color;
    QColor surfaceTint = Qt::transparent;
    qreal elevation = 0;
    CasoruShape shape;
    bool operator==(const CasoruCardTheme&) const = default;
};

// Look of a text field, with one outline for each state.
struct CasoruInputTheme {
    Q_GADGET
    QML_ANONYMOUS
    CASORU_G(bool, filled)
    CASORU_G(QColor, fill)
    CASORU_G(casoru::CasoruShape, border)
    CASORU_G(casoru::CasoruShape, enabledBorder)
    CASORU_G(casoru::CasoruShape, focusedBorder)
public:
    bool filled = true;
    QColor fill;
    // `border` and `enabledBorder` get equal values from themeFrom(); only `focusedBorder`
    // differs, in colour and width.
    CasoruShape border, enabledBorder, focusedBorder;
    bool operator==(const CasoruInputTheme&) const = default;
};

// Colours of the bottom navigation: one background, and the item colours for the chosen entry and
// the others.
struct CasoruBottomNavTheme {
    Q_GADGET
    QML_ANONYMOUS
    CASORU_G(QColor, background)
    CASORU_G(QColor, selected)
    CASORU_G(QColor, unselected)
public:
    QColor background, selected, unselected;
    bool operator==(const CasoruBottomNavTheme&) const = default;
};

// The text roles, from the largest display text to the smallest label. themeFrom() fills them all
// from a default scale and then gives the three headlines, titleLarge and titleMedium the heading
// font; the remaining roles stay in the body font.
struct CasoruTextTheme {
    Q_GADGET
    QML_ANONYMOUS
    CASORU_G(casoru::CasoruTextStyle, displayLarge)
    CASORU_G(casoru::CasoruTextStyle, displayMedium)
    CASORU_G(casoru::CasoruTextStyle, displaySmall)
    CASORU_G(casoru::CasoruTextStyle, headlineLarge)
    CASORU_G(casoru::CasoruTextStyle, headlineMedium)
    CASORU_G(casoru::CasoruTextStyle, headlineSmall)
    CASORU_G(casoru::CasoruTextStyle, titleLarge)
    CASORU_G(casoru::CasoruTextStyle, titleMedium)
    CASORU_G(casoru::CasoruTextStyle, titleSmall)
    CASORU_G(casoru::CasoruTextStyle, bodyLarge)
    CASORU_G(casoru::CasoruTextStyle, bodyMedium)
    CASORU_G(casoru::CasoruTextStyle, bodySmall)
    CASORU_G(casoru::CasoruTextStyle, labelLarge)
    CASORU_G(casoru::CasoruTextStyle, labelMedium)
    CASORU_G(casoru::CasoruTextStyle, labelSmall)
public:
    CasoruTextStyle displayLarge, displayMedium, displaySmall, headlineLarge, headlineMedium, headlineSmall, titleLarge,
        titleMedium, titleSmall, bodyLarge, bodyMedium, bodySmall, labelLarge, labelMedium, labelSmall;
    bool operator==(const CasoruTextTheme&) const = default;
};

// Look of a dialog. The title is set in the design's heading font and the content in the body
// font; the shape is that of a card without its border.
struct CasoruDialogTheme {
    Q_GADGET
    QML_ANONYMOUS
    CASORU_G(QColor, background)
    CASORU_G(qreal, elevation)
    CASORU_G(QColor, surfaceTint)
    CASORU_G(casoru::CasoruShape, shape)
    CASORU_G(casoru::CasoruTextStyle, title)
    CASORU_G(casoru::CasoruTextStyle, content)
public:
    QColor background;
    qreal elevation = 0;
    QColor surfaceTint = Qt::transparent;
    CasoruShape shape;
    CasoruTextStyle title, content;
    bool operator==(const CasoruDialogTheme&) const = default;
};

// Shared by the five kinds of button in CasoruThemeData, which differ only in the values they
// hold.
struct CasoruButtonTheme {
    Q_GADGET
    QML_ANONYMOUS
    CASORU_G(QColor, background)
    CASORU_G(QColor, foreground)
    CASORU_G(qreal, elevation)
    CASORU_G(casoru::CasoruShape, shape)
    CASORU_G(casoru::CasoruTextStyle, label)
public:
    // Outlined and text buttons rely on this default, because themeFrom() sets no background for
    // them.
    QColor background = Qt::transparent;
    QColor foreground;
    qreal elevation = 0;
    CasoruShape shape;  // its border is the button's side
    CasoruTextStyle label;
    bool operator==(const CasoruButtonTheme&) const = default;
};

// Look of a chip: the design's control shape plus a border of width 1.
struct CasoruChipTheme {
    Q_GADGET
    QML_ANONYMOUS
    CASORU_G(QColor, background)
    CASORU_G(casoru::CasoruShape, shape)
    CASORU_G(casoru::CasoruTextStyle, label)
public:
    QColor background;
    CasoruShape shape;  // with the chip's side
    CasoruTextStyle label;
    bool operator==(const CasoruChipTheme&) const = default;
};

// Serves popup menus, menus and the bottom sheet. For the sheet themeFrom() sets background and
// shape only, so its `text` keeps the defaults of CasoruTextStyle.
struct CasoruMenuTheme {
    Q_GADGET
    QML_ANONYMOUS
    CASORU_G(QColor, background)
    CASORU_G(QColor, surfaceTint)
    CASORU_G(casoru::CasoruShape, shape)
    CASORU_G(casoru::CasoruTextStyle, text)
public:
    QColor background;
    QColor surfaceTint = Qt::transparent;
    CasoruShape shape;
    CasoruTextStyle text;
    bool operator==(const CasoruMenuTheme&) const = default;
};

// Look of the short message bar, whose colours themeFrom() inverts against the page.
struct CasoruSnackBarTheme {
    Q_GADGET
    QML_ANONYMOUS
    CASORU_G(QColor, background)
    CASORU_G(casoru::CasoruTextStyle, content)
    CASORU_G(casoru::CasoruShape, shape)
    CASORU_G(bool, floating)
public:
    QColor background;
    CasoruTextStyle content;
    CasoruShape shape;
    bool floating = true;
    bool operator==(const CasoruSnackBarTheme&) const = default;
};

// Look of a row of choices. Only the selected segment has a background of its own; the others have
// just a foreground.
struct CasoruSegmentedTheme {
    Q_GADGET
    QML_ANONYMOUS
    CASORU_G(QColor, foreground)
    CASORU_G(QColor, selectedBackground)
    CASORU_G(QColor, selectedForeground)
    CASORU_G(casoru::CasoruShape, shape)
public:
    QColor foreground, selectedBackground, selectedForeground;
    CasoruShape shape;
    bool operator==(const CasoruSegmentedTheme&) const = default;
};

// Look of a list row. The icon gets the muted text colour and the text the normal one.
struct CasoruListTileTheme {
    Q_GADGET
    QML_ANONYMOUS
    CASORU_G(casoru::CasoruShape, shape)
    CASORU_G(QColor, iconColor)
    CASORU_G(QColor, textColor)
public:
    CasoruShape shape;
    QColor iconColor, textColor;
    bool operator==(const CasoruListTileTheme&) const = default;
};

// Switch colours, one pair for thumb and track when on and one when off.
struct CasoruSwitchTheme {
    Q_GADGET
    QML_ANONYMOUS
    CASORU_G(QColor, thumbSelected)
    CASORU_G(QColor, thumbUnselected)
    CASORU_G(QColor, trackSelected)
    CASORU_G(QColor, trackUnselected)
public:
    QColor thumbSelected, thumbUnselected, trackSelected, trackUnselected;
    bool operator==(const CasoruSwitchTheme&) const = default;
};

// Look of a separating line.
struct CasoruDividerTheme {
    Q_GADGET
    QML_ANONYMOUS
    CASORU_G(QColor, color)
    CASORU_G(qreal, thickness)
public:
    QColor color;
    // Replaced by the design's borderWidth when themeFrom() builds the theme.
    qreal thickness = 1;
    bool operator==(const CasoruDividerTheme&) const = default;
};

// Look of a tooltip. It holds a bare radius and not a CasoruShape, so it can have neither a border
// nor stadium ends.
struct CasoruTooltipTheme {
    Q_GADGET
    QML_ANONYMOUS
    CASORU_G(QColor, background)
    CASORU_G(qreal, radius)
    CASORU_G(casoru::CasoruTextStyle, text)
public:
    QColor background;
    qreal radius = 0;
    CasoruTextStyle text;
    bool operator==(const CasoruTooltipTheme&) const = default;
};

// Not exposed as a property of the theme, so only C++ code can read which one is set.
enum class PageTransition { instant, fade };

// The whole theme as one value. Copying it gives an independent theme, and a default-constructed
// one has mostly invalid colours and no extension, so it should come from themeFrom() or
// themeFor().
struct CasoruThemeData {
    Q_GADGET
    QML_ANONYMOUS
    CASORU_G(bool, material3)
    CASORU_G(casoru::CasoruColorScheme, colorScheme)
    CASORU_G(QColor, scaffoldBackground)
    CASORU_G(QString, fontFamily)
    CASORU_G(QColor, dividerColor)
    CASORU_G(casoru::CasoruAppBarTheme, appBar)
    CASORU_G(casoru::CasoruCardTheme, card)
    CASORU_G(casoru::CasoruInputTheme, input)
    CASORU_G(casoru::CasoruBottomNavTheme, bottomNav)
    CASORU_G(casoru::CasoruTextTheme, textTheme)
    CASORU_G(casoru::CasoruDialogTheme, dialog)
    CASORU_G(casoru::CasoruButtonTheme, filledButton)
    CASORU_G(casoru::CasoruButtonTheme, elevatedButton)
    CASORU_G(casoru::CasoruButtonTheme, outlinedButton)
    CASORU_G(casoru::CasoruButtonTheme, textButton)
    CASORU_G(casoru::CasoruButtonTheme, fab)
    CASORU_G(casoru::CasoruChipTheme, chip)
    CASORU_G(casoru::CasoruMenuTheme, popupMenu)
    CASORU_G(casoru::CasoruMenuTheme, menu)
    CASORU_G(casoru::CasoruMenuTheme, bottomSheet)
    CASORU_G(casoru::CasoruSnackBarTheme, snackBar)
    CASORU_G(casoru::CasoruSegmentedTheme, segmented)
    CASORU_G(casoru::CasoruListTileTheme, listTile)
    CASORU_G(casoru::CasoruSwitchTheme, switchTheme)
    CASORU_G(casoru::CasoruDividerTheme, divider)
    CASORU_G(casoru::CasoruTooltipTheme, tooltip)
    Q_PROPERTY(bool hasExtension READ hasExtension CONSTANT)
public:
    bool material3 = true;
    CasoruColorScheme colorScheme;
    QColor scaffoldBackground;
    QString fontFamily;
    QColor dividerColor;
    CasoruAppBarTheme appBar;
    CasoruCardTheme card;
    CasoruInputTheme input;
    CasoruBottomNavTheme bottomNav;
    CasoruTextTheme textTheme;
    CasoruDialogTheme dialog;
    // Separate values, not views of one another: a change to filledButton after the theme is built
    // does not reach elevatedButton.
    CasoruButtonTheme filledButton, elevatedButton, outlinedButton, textButton, fab;
    CasoruChipTheme chip;
    CasoruMenuTheme popupMenu, menu, bottomSheet;
    CasoruSnackBarTheme snackBar;
    CasoruSegmentedTheme segmented;
    CasoruListTileTheme listTile;
    CasoruSwitchTheme switchTheme;
    CasoruDividerTheme divider;
    CasoruTooltipTheme tooltip;
    // A page pushed through the standard page route appears at once; routes
    // with their own transition (the fading tab roots) keep it.
    PageTransition pageTransition = PageTransition::instant;
    // The colour set `ko` finds; a theme built elsewhere may carry none.
    std::optional<CasoruColors> extension;

    // Tells QML whether a colour set is attached; the set itself is not a property here.
    bool hasExtension() const { return extension.has_value(); }
    // The extension counts too, so a theme with a colour set never equals one without.
    bool operator==(const CasoruThemeData&) const = default;
};

#undef CASORU_G

// Stateless lookup from a theme to its colours; the answer is a copy.
struct CasoruContext {
    // The colour set of a theme: its extension, or the tidal set of the
    // theme's brightness when it carries none.
    static CasoruColors ko(const CasoruThemeData& theme);
};

}  // namespace casoru

// Has to stand at global scope, after the complete type; it lets a theme travel in a QVariant.
Q_DECLARE_METATYPE(casoru::CasoruThemeData)
