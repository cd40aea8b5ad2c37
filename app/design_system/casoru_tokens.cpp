/*
 * Turns constant colour texts into the colour sets the theme shows, and derives further values
 * from those sets. A request enters at CasoruTokens::colors, which parses a palette and brightness
 * once through paletteSet, keeps the result in a function-local cache and hands out a copy
 * carrying the wanted design. setIndex ties the colour table, the shadow table and that cache
 * together, so all three share one row order. Gradients, glow and contrast shading are computed
 * from a set's tokens when asked, so they also work on a set produced by lerp.
 */
#include "app/design_system/casoru_tokens.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace casoru {
namespace {

// Five palettes times two brightnesses: the row count of both tables and of the cache in
// CasoruTokens::colors.
constexpr int kSetCount = 10;

// Rows go in pairs, light before dark, in the order of the CasoruPalette enumerators: velocity
// dark is 3 * 2 + 1 = 7. Reordering the enumeration without moving the table rows would give
// palettes each other's colours.
int setIndex(CasoruPalette palette, Brightness brightness)
{
    return static_cast<int>(palette) * 2 + (brightness == Brightness::dark ? 1 : 0);
}

// The colour texts of every set, in token order, exactly as designed.
const std::array<std::array<const char*, kTokenCount>, kSetCount> kPaletteTable{{
    // tidal light
    {{"#EAF6F5", "#DCEEEC", "#FFFFFF", "#F1FAF9", "rgba(255,255,255,0.72)",
      "#C2DEDB", "#9CC8C3", "#06302E", "#3F6360", "#FFFFFF",
      "#FFFFFF", "#0A7C72", "#095E58", "#D5EEEC", "#1E6F8C",
      "#13B7A6", "#0E8C82", "#9CC8C3", "#16A34A", "#94A3B8",
      "#DC2626", "#16A34A", "#D97706", "#1E6F8C", "#13B7A6",
      "#0E8C82", "#1E6F8C"}},
    // tidal dark
    {{"#04201E", "#062B29", "#0A3331", "#0E3F3C", "rgba(13,62,59,0.55)",
      "#15514C", "#1E6B64", "#E6FBF8", "#8FC4BE", "#04201E",
      "#03201D", "#2DD4BF", "#14B8A6", "#0E3F3C", "#38BDF8",
      "#5EEAD4", "#2DD4BF", "#15514C", "#22C55E", "#64748B",
      "#F87171", "#22C55E", "#FBBF24", "#38BDF8", "#5EEAD4",
      "#2DD4BF", "#38BDF8"}},
    // daylight light
    {{"#F6F9FE", "#ECF2FC", "#FFFFFF", "#F4F8FF", "rgba(255,255,255,0.78)",
      "#D6E2F5", "#B4CBEE", "#0F1F3D", "#4B607F", "#FFFFFF",
      "#FFFFFF", "#2563EB", "#1A45B5", "#DCE8FD", "#0EA5E9",
      "#6366F1", "#2563EB", "#B4CBEE", "#16A34A", "#94A3B8",
      "#DC2626", "#16A34A", "#D97706", "#0EA5E9", "#38BDF8",
      "#2563EB", "#6366F1"}},
    // daylight dark
    {{"#0A1428", "#0E1B36", "#122242", "#172B52", "rgba(18,34,66,0.58)",
      "#22386A", "#2E4A8A", "#E8F0FF", "#93A9D4", "#0A1428",
      "#0A1428", "#60A5FA", "#3B82F6", "#172B52", "#38BDF8",
      "#818CF8", "#60A5FA", "#22386A", "#22C55E", "#64748B",
      "#F87171", "#22C55E", "#FBBF24", "#38BDF8", "#7DD3FC",
      "#60A5FA", "#818CF8"}},
    // frost light
    {{"#F7F6FD", "#EFEDFA", "#FFFFFF", "#F8F7FE", "rgba(255,255,255,0.74)",
      "#E2DDF4", "#C9C0EC", "#241B3D", "#5E5379", "#FFFFFF",
      "#1F1430", "#8B7CF0", "#6451D6", "#E8E3FC", "#5EC9C0",
      "#F0A9D4", "#8B7CF0", "#C9C0EC", "#34D399", "#A8B0C2",
      "#F472B6", "#34D399", "#FBBF24", "#5EC9C0", "#F0A9D4",
      "#8B7CF0", "#5EC9C0"}},
    // frost dark
    {{"#171428", "#1F1A38", "#272047", "#2F2856", "rgba(39,32,71,0.56)",
      "#3A3168", "#4B4088", "#EFEAFC", "#B0A6D6", "#171428",
      "#1A1330", "#B3A4FF", "#9B87F5", "#2F2856", "#7EE0D6",
      "#F6B9DE", "#B3A4FF", "#3A3168", "#34D399", "#6B7280",
      "#FB7AB5", "#34D399", "#FBBF24", "#7EE0D6", "#F6B9DE",
      "#B3A4FF", "#7EE0D6"}},
    // velocity light
    {{"#FAF6FE", "#F3EAFC", "#FFFFFF", "#FBF6FF", "rgba(255,255,255,0.72)",
      "#EAD8F8", "#D8B8F0", "#2A0A45", "#6A4585", "#FFFFFF",
      "#FFFFFF", "#9333EA", "#6B1FB0", "#F0DDFB", "#EC4899",
      "#06B6D4", "#9333EA", "#D8B8F0", "#10B981", "#9CA3AF",
      "#F43F5E", "#10B981", "#F59E0B", "#06B6D4", "#06B6D4",
      "#9333EA", "#EC4899"}},
    // velocity dark
    {{"#100620", "#190A2E", "#21103C", "#2A164B", "rgba(33,16,60,0.58)",
      "#3A1F60", "#4F2B80", "#F4E9FF", "#BBA0DE", "#100620",
      "#16082B", "#C084FC", "#A855F7", "#2A164B", "#F472B6",
      "#22D3EE", "#C084FC", "#3A1F60", "#34D399", "#6B7280",
      "#FB7185", "#34D399", "#FBBF24", "#22D3EE", "#22D3EE",
      "#C084FC", "#F472B6"}},
    // horizon light
    {{"#FFF8F2", "#FDEEE2", "#FFFFFF", "#FFF6EE", "rgba(255,255,255,0.76)",
      "#F6DCC6", "#EEC19E", "#3D1B07", "#7A4F33", "#FFFFFF",
      "#FFFFFF", "#C2470A", "#B23C06", "#FCE2CE", "#E11D48",
      "#F59E0B", "#EA580C", "#EEC19E", "#16A34A", "#A8A29E",
      "#DC2626", "#16A34A", "#D97706", "#0EA5E9", "#F59E0B",
      "#EA580C", "#E11D48"}},
    // horizon dark
    {{"#1C0E06", "#28140A", "#321B0E", "#3D2213", "rgba(50,27,14,0.58)",
      "#4C2D18", "#653C20", "#FCEDE0", "#D4A983", "#1C0E06",
      "#1C0E06", "#FB923C", "#F97316", "#3D2213", "#FB7185",
      "#FBBF24", "#FB923C", "#4C2D18", "#22C55E", "#78716C",
      "#F87171", "#22C55E", "#FBBF24", "#38BDF8", "#FBBF24",
      "#FB923C", "#FB7185"}},
}};

// The parts of a set's shadows that vary by row. The small shadow's blur and all the offsets are
// not here, since paletteSet supplies them.
struct ShadowTexts {
    const char* sm;
    const char* md;
    qreal mdBlur;
    const char* lg;
    qreal lgBlur;
};

// Indexed by setIndex, so the rows must stay in step with kPaletteTable.
const std::array<ShadowTexts, kSetCount> kShadowTable{{
    {"rgba(6,48,46,0.06)", "rgba(6,48,46,0.10)", 14, "rgba(6,48,46,0.16)", 32},         // tidal light
    {"rgba(0,0,0,0.40)", "rgba(0,0,0,0.50)", 18, "rgba(0,0,0,0.60)", 40},               // tidal dark
    {"rgba(15,31,61,0.06)", "rgba(15,31,61,0.10)", 14, "rgba(15,31,61,0.16)", 32},      // daylight light
    {"rgba(0,0,0,0.40)", "rgba(0,0,0,0.50)", 18, "rgba(0,0,0,0.60)", 40},               // daylight dark
    {"rgba(36,27,61,0.05)", "rgba(36,27,61,0.09)", 16, "rgba(36,27,61,0.14)", 34},      // frost light
    {"rgba(0,0,0,0.38)", "rgba(0,0,0,0.48)", 18, "rgba(0,0,0,0.58)", 40},               // frost dark
    {"rgba(42,10,69,0.06)", "rgba(147,51,234,0.16)", 16, "rgba(147,51,234,0.24)", 34},  // velocity light
    {"rgba(0,0,0,0.45)", "rgba(192,132,252,0.22)", 22, "rgba(192,132,252,0.30)", 44},   // velocity dark
    {"rgba(61,27,7,0.06)", "rgba(234,88,12,0.14)", 16, "rgba(234,88,12,0.20)", 34},     // horizon light
    {"rgba(0,0,0,0.45)", "rgba(0,0,0,0.52)", 20, "rgba(0,0,0,0.62)", 42},               // horizon dark
}};

// Same order as CasoruToken, because tokenName indexes it with the enumerator's value.
const char* const kTokenNames[kTokenCount] = {
    "bg",        "bgSubtle",  "surface",  "surfaceAlt",    "glass",       "border",        "borderStrong",
    "text",      "textMuted", "onDanger", "onPrimary",     "primary",     "primaryStrong", "primarySoft",
    "secondary", "accent",    "toggleOn", "track",         "online",      "offline",       "danger",
    "success",   "warning",   "info",     "gradientStart", "gradientMid", "gradientEnd",
};

// One list serves palettes and designs alike, which works because both enumerations have the same
// five names in the same order. The labels and characters below are indexed the same way.
const char* const kNames[5] = {"tidal", "daylight", "frost", "velocity", "horizon"};
const char* const kLabels[5] = {"Tidal", "Daylight", "Frost", "Velocity", "Horizon"};
const char* const kCharacters[5] = {"Glass", "Flat", "Frosted", "Kinetic", "Warm"};

// The position of the match becomes the enumerator, so "frost" gives value 2. The comparison is
// case-sensitive: "Frost", a label, finds nothing, and neither does an empty name.
template <typename E>
std::optional<E> enumFromName(QStringView name)
{
    for (int i = 0; i < 5; ++i) {
        if (name == QLatin1String(kNames[i]))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// NaN needs its own test, since every comparison with it is false and std::clamp would pass it
// through.
qreal clamp01(qreal v)
{
    if (std::isnan(v))
        return 0;
    return std::clamp(v, 0.0, 1.0);
}

// Blends each channel, alpha included, on its own. A t outside 0 to 1 overshoots, for instance
// black to white at 1.2 gives 1.2, and the clamp brings it back to the range fromRgbF accepts.
QColor lerpColor(const QColor& a, const QColor& b, double t)
{
    auto mix = [t](float x, float y) { return clamp01(x + (y - x) * t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

}  // namespace

QString CasoruPaletteMeta::label(CasoruPalette palette)
{
    return QString::fromLatin1(kLabels[static_cast<int>(palette)]);
}
QString CasoruPaletteMeta::name(CasoruPalette palette)
{
    return QString::fromLatin1(kNames[static_cast<int>(palette)]);
}
std::optional<CasoruPalette> CasoruPaletteMeta::fromName(QStringView name)
{
    return enumFromName<CasoruPalette>(name);
}

QString CasoruDesignMeta::label(CasoruDesign design)
{
    return QString::fromLatin1(kLabels[static_cast<int>(design)]);
}
QString CasoruDesignMeta::name(CasoruDesign design)
{
    return QString::fromLatin1(kNames[static_cast<int>(design)]);
}
std::optional<CasoruDesign> CasoruDesignMeta::fromName(QStringView name)
{
    return enumFromName<CasoruDesign>(name);
}
// Converts by number, so it holds only while both enumerations list their names in the same order.
CasoruPalette CasoruDesignMeta::defaultPalette(CasoruDesign design)
{
    return static_cast<CasoruPalette>(static_cast<int>(design));
}
QString CasoruDesignMeta::character(CasoruDesign design)
{
    return QString::fromLatin1(kCharacters[static_cast<int>(design)]);
}
QString CasoruDesignMeta::headingFont(CasoruDesign design)
{
    return design == CasoruDesign::horizon ? QStringLiteral("Poppins") : QStringLiteral("Inter");
}

QString brightnessName(Brightness brightness)
{
    return brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

const char* tokenName(CasoruToken token)
{
    return kTokenNames[static_cast<int>(token)];
}

// The tokens must arrive in CasoruToken order, because the getters index the array by enumerator.
// The shadow lists are taken by value and moved into place.
CasoruColors::CasoruColors(CasoruDesign design, CasoruPalette palette, Brightness brightness,
                           const std::array<QColor, kTokenCount>& tokens, CasoruShadowList shadowSm,
                           CasoruShadowList shadowMd, CasoruShadowList shadowLg)
    : design_(design),
      palette_(palette),
      brightness_(brightness),
      tokens_(tokens),
      shadowSm_(std::move(shadowSm)),
      shadowMd_(std::move(shadowMd)),
      shadowLg_(std::move(shadowLg))
{}

// Only the design field changes. Colours and shadows stay those of the palette, while whatever is
// looked up by design, such as the heading font, follows the new one.
CasoruColors CasoruColors::copy(CasoruDesign design) const
{
    CasoruColors c = *this;
    c.design_ = design;
    return c;
}

CasoruColors CasoruColors::lerp(const CasoruColors* other, double t) const
{
    if (!other)
        return *this;
    // NaN compares false, so a t that is not a number takes the other set's
    // discrete fields, as t >= 0.5 does.
    const bool mine = t < 0.5;
    // Fields that have no halfway value come whole from one set: at t = 0.4 from the receiver, at
    // 0.5 from `other`.
    const CasoruColors& discrete = mine ? *this : *other;
    std::array<QColor, kTokenCount> mixed;
    // Keeps the colours in line with the discrete fields: both then come from `other`. Without it
    // clamp01 would turn each NaN channel into 0, a fully transparent black.
    const double tt = std::isnan(t) ? 1.0 : t;
    for (int i = 0; i < kTokenCount; ++i)
        mixed[i] = lerpColor(tokens_[i], other->tokens_[i], tt);
    return CasoruColors(discrete.design_, discrete.palette_, discrete.brightness_, mixed, discrete.shadowSm_,
                        discrete.shadowMd_, discrete.shadowLg_);
}

// Runs from the middle of the left edge to the middle of the right edge, with the mid colour
// halfway.
CasoruGradient CasoruColors::brandGradient() const
{
    return {{{0.0, gradientStart()}, {0.5, gradientMid()}, {1.0, gradientEnd()}}, QPointF(-1, 0), QPointF(1, 0)};
}

CasoruGradient CasoruColors::brandGradientDiag() const
{
    return {{{0.0, gradientStart()}, {0.5, gradientMid()}, {1.0, gradientEnd()}}, QPointF(-1, -1), QPointF(1, 1)};
}

namespace {

// Undoes the sRGB transfer curve per channel, then weighs the linear values by how bright the eye
// finds them. The weights add up to 1, so white gives 1 and black 0. Alpha plays no part.
double relativeLuminanceOf(const QColor& colour)
{
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

}  // namespace

double CasoruColors::contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminanceOf(a);
    const double lb = relativeLuminanceOf(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// At the default ratio the loop ends once the luminance is at most 1.05 / 4.5 - 0.05, about 0.183.
// A colour already that dark comes back without shading. Step 50 reaches black, so the loop is
// bounded even for a ratio above 21, which no colour can meet.
QColor CasoruColors::shadedForWhiteText(const QColor& colour, double minRatio)
{
    const QColor white(Qt::white);
    const QColor rgb = colour.toRgb();
    QColor shaded = rgb;
    // In steps of 2 %, so the hue stays and the shade goes no further than it must.
    for (int step = 0; step <= 50 && contrastRatio(white, shaded) < minRatio; ++step) {
        // Scales the original colour rather than the last shade, so the steps don't compound: step
        // 10 keeps 80 % of each channel. One common factor preserves the proportions between the
        // channels, and alpha is left alone.
        const double keep = 1.0 - step * 0.02;
        shaded = QColor::fromRgbF(float(rgb.redF() * keep), float(rgb.greenF() * keep), float(rgb.blueF() * keep),
                                  rgb.alphaF());
    }
    return shaded;
}

// Derived from the primary colour instead of stored, so during an animated change it blends with
// the tokens while the three stored shadows switch at the halfway point. With no offset it spreads
// evenly on all sides.
CasoruShadowList CasoruColors::glow() const
{
    QColor c = primary();
    c.setAlphaF(0.45f);
    return {CasoruShadow{c, QPointF(0, 0), 16, 0}};
}

QColor CasoruTokens::parseColorText(QStringView input)
{
    const QString text = input.trimmed().toString();
    if (text.startsWith(QLatin1String("rgb"))) {  // covers "rgba" too
        // Collects runs of digits and dots, so brackets, commas and spaces need no handling:
        // "rgba(6,48,46,0.72)" yields 6, 48, 46 and 0.72. Being static, the expression is built
        // once.
        static const QRegularExpression runs(QStringLiteral("[\\d.]+"));
        QStringList parts;
        for (auto it = runs.globalMatch(text); it.hasNext();)
            parts << it.next().captured();
        if (parts.size() < 3)
            throw std::invalid_argument("colour text has fewer than three channels");
        int channels[3];
        for (int i = 0; i < 3; ++i) {
            bool ok = false;
            const qlonglong v = parts[i].toLongLong(&ok, 10);
            if (!ok)
                throw std::invalid_argument("colour channel is not a whole number");
            // Keeps the low eight bits, so the value handed to QColor lies in 0 to 255.
            channels[i] = static_cast<int>(v & 0xFF);
        }
        // Opaque unless a fourth number is present, which is how the "rgb" form gets its alpha.
        int alpha = 255;
        if (parts.size() >= 4) {
            bool ok = false;
            const double a = parts[3].toDouble(&ok);
            if (!ok)
                throw std::invalid_argument("colour alpha is not a number");
            // The text gives alpha as a fraction and QColor takes 0 to 255: 0.72 * 255 = 183.6
            // becomes 184.
            alpha = static_cast<int>(std::llround(a * 255.0) & 0xFF);
        }
        return QColor(channels[0], channels[1], channels[2], alpha);
    }
    QString hex = text;
    hex.remove(QLatin1Char('#'));
    // Six digits carry no alpha, so an opaque one is put in front and both hexadecimal forms
    // unpack alike below.
    if (hex.size() == 6)
        hex.prepend(QLatin1String("FF"));
    bool ok = false;
    const qulonglong v = hex.toULongLong(&ok, 16);
    if (!ok || hex.isEmpty())
        throw std::invalid_argument("colour text is not hexadecimal");
    // Alpha sits in the top byte but is QColor's last argument. "#0A7C72" has become FF0A7C72 and
    // gives red 10, green 124, blue 114, alpha 255.
    return QColor(static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF),
                  static_cast<int>((v >> 24) & 0xFF));
}

const char* CasoruTokens::colorText(CasoruPalette palette, Brightness brightness, CasoruToken token)
{
    return kPaletteTable[setIndex(palette, brightness)][static_cast<size_t>(token)];
}

// Parses the whole row anew on each call and throws if a text is malformed; colors() is the cached
// way in.
CasoruColors CasoruTokens::paletteSet(CasoruPalette palette, Brightness brightness)
{
    const int index = setIndex(palette, brightness);
    std::array<QColor, kTokenCount> tokens;
    for (int i = 0; i < kTokenCount; ++i)
        tokens[i] = parseColorText(QString::fromLatin1(kPaletteTable[index][i]));
    const ShadowTexts& sh = kShadowTable[index];
    const bool dark = brightness == Brightness::dark;
    const CasoruShadowList sm{CasoruShadow{parseColorText(QString::fromLatin1(sh.sm)), QPointF(0, 1), 2, 0}};
    // Dark sets drop their medium and large shadows further, by 6 and 16 instead of 4 and 12,
    // while the small one stays at 1. Tidal dark thus gets a medium shadow 6 down with blur 18.
    const CasoruShadowList md{
        CasoruShadow{parseColorText(QString::fromLatin1(sh.md)), QPointF(0, dark ? 6 : 4), sh.mdBlur, 0}};
    const CasoruShadowList lg{
        CasoruShadow{parseColorText(QString::fromLatin1(sh.lg)), QPointF(0, dark ? 16 : 12), sh.lgBlur, 0}};
    return CasoruColors(CasoruDesign::tidal, palette, brightness, tokens, sm, md, lg);
}

CasoruColors CasoruTokens::colors(CasoruPalette palette, Brightness brightness, std::optional<CasoruDesign> design)
{
    // Sets are values, so one parsed copy per palette and brightness serves
    // every request.
    static std::array<std::optional<CasoruColors>, kSetCount> cache;
    auto& slot = cache[setIndex(palette, brightness)];
    // Filled on first use. If parsing throws, the slot stays empty and the next request tries
    // again.
    if (!slot)
        slot = paletteSet(palette, brightness);
    // The cached set itself keeps design tidal, as copy() changes only the returned value, so one
    // slot serves every design. With none given the palette's number is reused: velocity, 3, gets
    // design velocity.
    return slot->copy(design.value_or(static_cast<CasoruDesign>(static_cast<int>(palette))));
}

}  // namespace casoru
