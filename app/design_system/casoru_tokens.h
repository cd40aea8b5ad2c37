#pragma once
// The colour layer of the design system: five palettes in two brightnesses,
// each a set of 27 colour tokens and three shadow lists. Sets are plain
// values; every control reads the current one through `ko`.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace casoru {

enum class CasoruPalette { tidal, daylight, frost, velocity, horizon };
enum class CasoruDesign { tidal, daylight, frost, velocity, horizon };
enum class Brightness { light, dark };

inline constexpr std::array<CasoruPalette, 5> kAllPalettes{CasoruPalette::tidal, CasoruPalette::daylight,
                                                           CasoruPalette::frost, CasoruPalette::velocity,
                                                           CasoruPalette::horizon};
inline constexpr std::array<CasoruDesign, 5> kAllDesigns{
    CasoruDesign::tidal, CasoruDesign::daylight, CasoruDesign::frost, CasoruDesign::velocity, CasoruDesign::horizon};

struct CasoruPaletteMeta {
    static QString label(CasoruPalette palette);
    // The enumeration name, as stored in the preferences ("tidal", ...).
    static QString name(CasoruPalette palette);
    // Exact match on the enumeration name; none for anything else.
    static std::optional<CasoruPalette> fromName(QStringView name);
};

struct CasoruDesignMeta {
    static QString label(CasoruDesign design);
    static QString name(CasoruDesign design);
    static std::optional<CasoruDesign> fromName(QStringView name);
    static CasoruPalette defaultPalette(CasoruDesign design);
    // The one-word character the theme picker shows ("Glass", "Flat", ...).
    static QString character(CasoruDesign design);
    // "Poppins" for horizon, "Inter" otherwise.
    static QString headingFont(CasoruDesign design);
};

QString brightnessName(Brightness brightness);

// The tokens in the order of the record; the index of each is its column in
// the palette table.
enum class CasoruToken {
    bg,
    bgSubtle,
    surface,
    surfaceAlt,
    glass,
    border,
    borderStrong,
    text,
    textMuted,
    onDanger,
    onPrimary,
    primary,
    primaryStrong,
    primarySoft,
    secondary,
    accent,
    toggleOn,
    track,
    online,
    offline,
    danger,
    success,
    warning,
    info,
    gradientStart,
    gradientMid,
    gradientEnd,
};
inline constexpr int kTokenCount = 27;
// The token's field name ("bgSubtle"), for tables and QML.
const char* tokenName(CasoruToken token);

struct CasoruShadow {
    QColor color;
    QPointF offset;
    qreal blurRadius = 0;
    qreal spreadRadius = 0;
    bool operator==(const CasoruShadow&) const = default;
};
using CasoruShadowList = QList<CasoruShadow>;

// A linear gradient in alignment coordinates: (-1, -1) is the top-left
// corner of the painted box, (1, 1) the bottom-right one.
struct CasoruGradient {
    QList<QPair<qreal, QColor>> stops;
    QPointF begin;
    QPointF end;
    bool operator==(const CasoruGradient&) const = default;
};

struct CasoruStructure;
struct CasoruThemeData;

class CasoruColors {
public:
    CasoruColors(CasoruDesign design, CasoruPalette palette, Brightness brightness,
                 const std::array<QColor, kTokenCount>& tokens, CasoruShadowList shadowSm, CasoruShadowList shadowMd,
                 CasoruShadowList shadowLg);

    CasoruDesign design() const { return design_; }
    CasoruPalette palette() const { return palette_; }
    Brightness brightness() const { return brightness_; }
    QColor token(CasoruToken token) const { return tokens_[static_cast<size_t>(token)]; }
    const std::array<QColor, kTokenCount>& tokens() const { return tokens_; }

#define CASORU_TOKEN_GETTER(n)                                                                                         \
    QColor n() const                                                                                                   \
    {                                                                                                                  \
        return token(CasoruToken::n);                                                                                  \
    }
    CASORU_TOKEN_GETTER(bg)
    CASORU_TOKEN_GETTER(bgSubtle)
    CASORU_TOKEN_GETTER(surface)
    CASORU_TOKEN_GETTER(surfaceAlt)
    CASORU_TOKEN_GETTER(glass)
    CASORU_TOKEN_GETTER(border)
    CASORU_TOKEN_GETTER(borderStrong)
    CASORU_TOKEN_GETTER(text)
    CASORU_TOKEN_GETTER(textMuted)
    CASORU_TOKEN_GETTER(onDanger)
    CASORU_TOKEN_GETTER(onPrimary)
    CASORU_TOKEN_GETTER(primary)
    CASORU_TOKEN_GETTER(primaryStrong)
    CASORU_TOKEN_GETTER(primarySoft)
    CASORU_TOKEN_GETTER(secondary)
    CASORU_TOKEN_GETTER(accent)
    CASORU_TOKEN_GETTER(toggleOn)
    CASORU_TOKEN_GETTER(track)
    CASORU_TOKEN_GETTER(online)
    CASORU_TOKEN_GETTER(offline)
    CASORU_TOKEN_GETTER(danger)
    CASORU_TOKEN_GETTER(success)
    CASORU_TOKEN_GETTER(warning)
    CASORU_TOKEN_GETTER(info)
    CASORU_TOKEN_GETTER(gradientStart)
    CASORU_TOKEN_GETTER(gradientMid)
    CASORU_TOKEN_GETTER(gradientEnd)
#undef CASORU_TOKEN_GETTER

    const CasoruShadowList& shadowSm() const
    {
        return shadowSm_;
    }
    const CasoruShadowList& shadowMd() const
    {
        return shadowMd_;
    }
    const CasoruShadowList& shadowLg() const
    {
        return shadowLg_;
    }

    // The same set under another design.
    CasoruColors copy(CasoruDesign design) const;
    // Interpolation for animated theme changes. A null `other` stands for a
    // theme extension of another type: the receiver is answered unchanged.
    // Design, palette, brightness and shadows switch at t = 0.5.
    CasoruColors lerp(const CasoruColors* other, double t) const;

    CasoruGradient brandGradient() const;
    CasoruGradient brandGradientDiag() const;
    // The brand colours shaded just enough for white text on them to read
    // at 4.5:1: the fill of the user's own message bubbles, whose text is
    // white whatever the palette (several brand colours are light).
    QColor ownBubbleStart() const
    {
        return shadedForWhiteText(gradientStart());
    }
    QColor ownBubbleMid() const
    {
        return shadedForWhiteText(gradientMid());
    }
    QColor ownBubbleEnd() const
    {
        return shadedForWhiteText(gradientEnd());
    }
    // The contrast of two opaque colours as the web's accessibility rules
    // define it: 1 (none) to 21 (black on white).
    static double contrastRatio(const QColor& a, const QColor& b);
    // `colour` moved toward black until white on it reaches minRatio.
    static QColor shadedForWhiteText(const QColor& colour, double minRatio = 4.5);
    CasoruShadowList glow() const;
    const CasoruStructure& s() const;

    bool operator==(const CasoruColors&) const = default;

private:
    CasoruDesign design_;
    CasoruPalette palette_;
    Brightness brightness_;
    std::array<QColor, kTokenCount> tokens_;
    CasoruShadowList shadowSm_;
    CasoruShadowList shadowMd_;
    CasoruShadowList shadowLg_;
};

struct CasoruTokens {
    // The set of `palette` and `brightness`; its design is `design`, or the
    // palette's same-named design when none is given.
    static CasoruColors colors(CasoruPalette palette, Brightness brightness,
                               std::optional<CasoruDesign> design = std::nullopt);
    // The set as the table holds it, with design tidal.
    static CasoruColors paletteSet(CasoruPalette palette, Brightness brightness);
    // The colour text of one cell of the palette table.
    static const char* colorText(CasoruPalette palette, Brightness brightness, CasoruToken token);
    // Parses "#RRGGBB", "#AARRGGBB", "rgb(r,g,b)" and "rgba(r,g,b,a)". Only
    // ever given the table's constants; throws std::invalid_argument on a
    // malformed text.
    static QColor parseColorText(QStringView text);
    // The whole application theme of a design, palette and brightness. Pure:
    // equal arguments give equal themes (casoru_theme.h).
    static CasoruThemeData themeFor(CasoruDesign design, CasoruPalette palette, Brightness brightness);
    // The same rules applied to a given set, also an interpolated one.
    static CasoruThemeData themeFrom(const CasoruColors& colors);
};

}  // namespace casoru
