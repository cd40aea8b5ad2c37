// The colour sets against the designers' tables (kept verbatim under data/),
// the colour-text forms, and interpolation between sets.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <stdexcept>

#include "app/design_system/casoru_structure.h"
#include "app/design_system/casoru_tokens.h"
#include "tests/support/test_paths.h"

using namespace casoru;

namespace {

// Returns the lines of a data file that begin with a bar, in file order. A heading or separator
// row would be returned as well, so the tables must hold data rows only; the callers' row counts
// catch a stray one. If the file can't be opened the list is empty, and the same counts stop the
// test.
QStringList readRows(const char* name)
{
    QFile f(casoru::testing::sourcePath("/tests/design_system/data/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    QStringList rows;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.trimmed().startsWith('|'))
            rows << QString::fromUtf8(line);
    }
    return rows;
}

// Splits one table row into trimmed cells. The row must begin and end with a bar: "| a | b |"
// splits into four parts, and dropping the empty first and last leaves "a" and "b".
QStringList cells(const QString& row)
{
    QStringList parts = row.split(QLatin1Char('|'));
    parts.removeFirst();
    parts.removeLast();
    for (QString& p : parts)
        p = p.trimmed();
    return parts;
}

// An independent reading of the table's two colour forms, as #AARRGGBB.
QRgb expected(const QString& text)
{
    // Dropping the five characters of "rgba(" and the closing bracket leaves the four numbers. For
    // rgba(13,62,59,0.55) the alpha is 0.55 × 255 = 140.25, plus 0.5 and rounded down gives 140.
    if (text.startsWith(QLatin1String("rgba("))) {
        const QStringList v = text.mid(5, text.size() - 6).split(QLatin1Char(','));
        const int a = static_cast<int>(std::floor(v[3].toDouble() * 255.0 + 0.5));
        return qRgba(v[0].toInt(), v[1].toInt(), v[2].toInt(), a);
    }
    // The other form is a hash and six hex digits, with no alpha of its own, so full alpha is put
    // in the top byte: #0A7C72 becomes 0xFF0A7C72.
    EXPECT_EQ(text.size(), 7) << text.toStdString();
    return 0xFF000000u | text.mid(1).toUInt(nullptr, 16);
}

// Names one of the ten colour sets: five palettes, each in light and dark.
struct SetKey {
    CasoruPalette palette;
    Brightness brightness;
};

// Turns a colour column, counted from 0 after the token name, into its set. The columns go through
// the palettes in enum order, light before dark: column 5 gives 5 / 2 = 2, which is frost, and
// being odd it is dark. Reordering the enum would break this mapping.
SetKey setOfColumn(int column)
{
    return {static_cast<CasoruPalette>(column / 2), column % 2 ? Brightness::dark : Brightness::light};
}

// Reads a row name made of a palette and a brightness, such as "frost dark". The palette must be a
// known lower-case name, because the optional is dereferenced without a check. Any second word
// other than "dark" counts as light.
SetKey setOfName(const QString& name)
{
    const QStringList words = name.split(QLatin1Char(' '));
    return {*CasoruPaletteMeta::fromName(words[0]),
            words[1] == QLatin1String("dark") ? Brightness::dark : Brightness::light};
}

// Gives a colour as upper-case #AARRGGBB, so that comparisons include the alpha and a failure
// prints readable text.
QString argbText(QColor c)
{
    return c.name(QColor::HexArgb).toUpper();
}

}  // namespace

// The row number doubles as the token's enum value, so the table must list the tokens in enum
// order. The name check stops the test at the first row out of place, before colours are compared
// with the wrong token.
TEST(DesignTokens, EveryTokenOfEverySetMatchesThePaletteTable)
{
    const QStringList rows = readRows("palette_table.md");
    ASSERT_EQ(rows.size(), kTokenCount);
    for (int t = 0; t < kTokenCount; ++t) {
        const QStringList c = cells(rows[t]);
        // One cell for the token name and one for each of the ten sets, which is why the set in
        // column col is found in cell col + 1.
        ASSERT_EQ(c.size(), 11);
        const auto token = static_cast<CasoruToken>(t);
        ASSERT_EQ(QStringLiteral("`%1`").arg(QLatin1String(tokenName(token))), c[0]) << "token order";
        for (int col = 0; col < 10; ++col) {
            const SetKey key = setOfColumn(col);
            const CasoruColors set = CasoruTokens::colors(key.palette, key.brightness);
            // Two separate checks: the stored text must equal the table's, and the parsed colour
            // must equal this test's own reading of that text. The second one finds parsing errors
            // that the first can't see.
            EXPECT_EQ(QString::fromLatin1(CasoruTokens::colorText(key.palette, key.brightness, token)), c[col + 1]);
            EXPECT_EQ(set.token(token).rgba(), expected(c[col + 1]))
                << tokenName(token) << " column " << col << " got " << argbText(set.token(token)).toStdString();
        }
    }
}

TEST(DesignTokens, ShadowsMatchTheShadowTable)
{
    const QStringList rows = readRows("shadow_table.md");
    ASSERT_EQ(rows.size(), 10);
    // Splits a cell such as "rgba(1,2,3,0.5), 24" into the colour and the blur radius. The colour
    // itself contains commas, so the pattern runs to the closing bracket instead of splitting at a
    // comma.
    static const QRegularExpression withBlur(QStringLiteral("^(rgba\\([^)]*\\)), (\\d+)$"));
    for (const QString& row : rows) {
        const QStringList c = cells(row);
        const SetKey key = setOfName(c[0]);
        const CasoruColors set = CasoruTokens::colors(key.palette, key.brightness);
        const bool dark = key.brightness == Brightness::dark;
        // These are assertions that end the test, because the first element of each list is read
        // right after them.
        ASSERT_EQ(set.shadowSm().size(), 1);
        ASSERT_EQ(set.shadowMd().size(), 1);
        ASSERT_EQ(set.shadowLg().size(), 1);
        const CasoruShadow sm = set.shadowSm()[0], md = set.shadowMd()[0], lg = set.shadowLg()[0];
        EXPECT_EQ(sm.color.rgba(), expected(c[1])) << c[0].toStdString();
        // The small shadow has the same offset and blur in all ten sets, so its table cell holds
        // only a colour.
        EXPECT_EQ(sm.offset, QPointF(0, 1));
        EXPECT_EQ(sm.blurRadius, 2);
        const auto m = withBlur.match(c[2]);
        const auto l = withBlur.match(c[3]);
        ASSERT_TRUE(m.hasMatch() && l.hasMatch());
        EXPECT_EQ(md.color.rgba(), expected(m.captured(1))) << c[0].toStdString();
        EXPECT_EQ(md.blurRadius, m.captured(2).toDouble());
        // The table has no offsets. They depend on the brightness alone: 4 or 6 down for the
        // medium shadow, 12 or 16 for the large one.
        EXPECT_EQ(md.offset, QPointF(0, dark ? 6 : 4));
        EXPECT_EQ(lg.color.rgba(), expected(l.captured(1))) << c[0].toStdString();
        EXPECT_EQ(lg.blurRadius, l.captured(2).toDouble());
        EXPECT_EQ(lg.offset, QPointF(0, dark ? 16 : 12));
        for (const CasoruShadow& s : {sm, md, lg})
            EXPECT_EQ(s.spreadRadius, 0);
    }
}

TEST(DesignTokens, ColourTextForms)
{
    struct Case {
        const char* text;
        const char* argb;
    };
    // Alpha is rounded to the nearest of 256 steps, so a very small value can vanish: 0.001 × 255
    // = 0.255 becomes 0, fully transparent.
    const Case cases[] = {
        {"rgba(255,255,255,0.72)", "#B8FFFFFF"},  // 183.6 rounds to 184
        {"rgba(13,62,59,0.55)", "#8C0D3E3B"},     // 140.25 rounds to 140
        {"#0A7C72", "#FF0A7C72"},
        {"rgb(1,2,3)", "#FF010203"},       // three runs only: opaque
        {"#80FFFFFF", "#80FFFFFF"},        // eight digits carry their alpha
        {"  #1F1430 ", "#FF1F1430"},       // trimmed
        {"rgba(256,2,3,1)", "#FF000203"},  // channels keep their low 8 bits
        {"rgba(0,0,0,0.001)", "#00000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(argbText(CasoruTokens::parseColorText(QString::fromLatin1(c.text))), QLatin1String(c.argb)) << c.text;

    // Text that can't be read must throw and not turn into some default colour: too few channels,
    // a channel with a fraction, a letter that is no hex digit, or no text at all.
    for (const char* bad : {"rgb(1,2)", "rgba(1.5,2,3,0.5)", "#GG0000", ""})
        EXPECT_THROW(CasoruTokens::parseColorText(QString::fromLatin1(bad)), std::invalid_argument) << bad;
}

// Without a third argument a set takes the design that belongs to its palette. Passing a design
// changes only the shapes: colours and shadows still come from the palette, as the frost set with
// horizon shapes shows.
TEST(DesignTokens, DesignOfASet)
{
    const CasoruColors frostDark = CasoruTokens::colors(CasoruPalette::frost, Brightness::dark);
    EXPECT_EQ(frostDark.design(), CasoruDesign::frost);
    EXPECT_EQ(CasoruTokens::colors(CasoruPalette::velocity, Brightness::light).design(), CasoruDesign::velocity);

    const CasoruColors horizonShaped =
        CasoruTokens::colors(CasoruPalette::frost, Brightness::dark, CasoruDesign::horizon);
    EXPECT_EQ(horizonShaped.design(), CasoruDesign::horizon);
    EXPECT_EQ(horizonShaped.palette(), CasoruPalette::frost);
    EXPECT_EQ(horizonShaped.tokens(), frostDark.tokens());
    EXPECT_EQ(horizonShaped.shadowMd(), frostDark.shadowMd());
    EXPECT_EQ(horizonShaped.s().design, CasoruDesign::horizon);

    // paletteSet does not take the design from the palette: horizon comes back with tidal.
    EXPECT_EQ(CasoruTokens::paletteSet(CasoruPalette::horizon, Brightness::light).design(), CasoruDesign::tidal);

    // Text on a frost light primary fill is dark, on a danger fill white.
    const CasoruColors frostLight = CasoruTokens::colors(CasoruPalette::frost, Brightness::light);
    EXPECT_EQ(argbText(frostLight.onPrimary()), QLatin1String("#FF1F1430"));
    EXPECT_EQ(argbText(frostLight.onDanger()), QLatin1String("#FFFFFFFF"));
}

TEST(DesignTokens, LerpSwitchesDiscreteFieldsAtHalfway)
{
    const CasoruColors a = CasoruTokens::colors(CasoruPalette::tidal, Brightness::light);
    // The second set differs from the first in palette, brightness and design, so each switch can
    // be seen. Its design is also not the one of its own palette, so a design wrongly derived from
    // the palette would show up as horizon.
    const CasoruColors b = CasoruTokens::colors(CasoruPalette::horizon, Brightness::dark, CasoruDesign::velocity);

    const CasoruColors before = a.lerp(&b, 0.49);
    EXPECT_EQ(before.design(), CasoruDesign::tidal);
    EXPECT_EQ(before.palette(), CasoruPalette::tidal);
    EXPECT_EQ(before.brightness(), Brightness::light);
    EXPECT_EQ(before.shadowLg(), a.shadowLg());

    const CasoruColors after = a.lerp(&b, 0.5);
    EXPECT_EQ(after.design(), CasoruDesign::velocity);
    EXPECT_EQ(after.palette(), CasoruPalette::horizon);
    EXPECT_EQ(after.brightness(), Brightness::dark);
    EXPECT_EQ(after.shadowSm(), b.shadowSm());
    EXPECT_EQ(after.shadowLg(), b.shadowLg());

    // Every ordered comparison with NaN is false, so the way the halfway test is written decides
    // the result. It must end up on the second set; a test for t >= 0.5 choosing that set would
    // fall back to the first.
    const CasoruColors nan = a.lerp(&b, std::nan(""));
    EXPECT_EQ(nan.design(), CasoruDesign::velocity);

    // At both ends the colours must equal the originals exactly, with no rounding left over.
    EXPECT_EQ(a.lerp(&b, 0).tokens(), a.tokens());
    EXPECT_EQ(a.lerp(&b, 1).tokens(), b.tokens());

    // Halfway between #EAF6F5 and #1C0E06, channel by channel.
    const QColor mid = a.lerp(&b, 0.5).bg();
    // 510 is twice 255, so each line takes the mean of two channel bytes and scales it to 0 to 1.
    // For red that is (234 + 28) / 510, about 0.514.
    EXPECT_NEAR(mid.redF(), (0xEA + 0x1C) / 510.0, 1e-3);
    EXPECT_NEAR(mid.greenF(), (0xF6 + 0x0E) / 510.0, 1e-3);
    EXPECT_NEAR(mid.blueF(), (0xF5 + 0x06) / 510.0, 1e-3);
    // Alpha is interpolated too: glass 0.72 light to 0.58 dark.
    EXPECT_NEAR(a.lerp(&b, 0.5).glass().alphaF(), (184 + 148) / 510.0, 1e-3);

    // Out-of-range t stays within the channel range.
    const QColor over = a.lerp(&b, 3).bg();
    EXPECT_GE(over.redF(), 0.0);
    EXPECT_LE(over.redF(), 1.0);

    // Another kind of extension: the receiver unchanged.
    EXPECT_EQ(a.lerp(nullptr, 0.8), a);
}

TEST(DesignTokens, GradientsAndGlow)
{
    const CasoruColors dark = CasoruTokens::colors(CasoruPalette::tidal, Brightness::dark);
    const CasoruGradient g = dark.brandGradient();
    ASSERT_EQ(g.stops.size(), 3);
    EXPECT_EQ(argbText(g.stops[0].second), QLatin1String("#FF5EEAD4"));
    EXPECT_EQ(argbText(g.stops[1].second), QLatin1String("#FF2DD4BF"));
    EXPECT_EQ(argbText(g.stops[2].second), QLatin1String("#FF38BDF8"));
    // Each stop is a position from 0 to 1 paired with a colour, and the middle colour sits exactly
    // half way.
    EXPECT_EQ(g.stops[1].first, 0.5);
    EXPECT_EQ(g.begin, QPointF(-1, 0));
    EXPECT_EQ(g.end, QPointF(1, 0));
    // The diagonal form reuses the same stops and differs only in its direction, from one corner
    // to the opposite one.
    const CasoruGradient d = dark.brandGradientDiag();
    EXPECT_EQ(d.stops, g.stops);
    EXPECT_EQ(d.begin, QPointF(-1, -1));
    EXPECT_EQ(d.end, QPointF(1, 1));

    const CasoruShadowList glow = dark.glow();
    ASSERT_EQ(glow.size(), 1);
    // QColor::rgb() leaves the alpha out, so the glow's alpha is checked on its own. The tolerance
    // leaves room for 8-bit rounding: 0.45 × 255 = 114.75, stored as 115, reads back as about
    // 0.451.
    EXPECT_EQ(glow[0].color.rgb(), dark.primary().rgb());
    EXPECT_NEAR(glow[0].color.alphaF(), 0.45, 0.003);
    EXPECT_EQ(glow[0].offset, QPointF(0, 0));
    EXPECT_EQ(glow[0].blurRadius, 16);
}

// White text on the user's own message bubbles reads at 4.5:1 or better in
// every palette and brightness, with the brand colour shaded no further than
// that asks: the light brand colours of the dark sets gave 1.6:1.
TEST(DesignTokens, OwnBubblesCarryWhiteTextAtFourAndAHalfToOne)
{
    const QColor white(Qt::white);
    // The ratio function is checked on known pairs before the loop relies on it. White on black
    // gives (1 + 0.05) / (0 + 0.05) = 21, the highest ratio possible.
    EXPECT_NEAR(CasoruColors::contrastRatio(white, QColor(Qt::black)), 21.0, 1e-9);
    EXPECT_NEAR(CasoruColors::contrastRatio(white, QColor("#7DD3FC")), 1.67, 0.005);
    for (CasoruPalette palette : kAllPalettes) {
        for (Brightness brightness : {Brightness::light, Brightness::dark}) {
            const CasoruColors c = CasoruTokens::colors(palette, brightness);
            // Each gradient stop is paired with the bubble fill made from it, so the fill can be
            // compared with its own brand colour.
            const std::pair<QColor, QColor> stops[] = {{c.gradientStart(), c.ownBubbleStart()},
                                                       {c.gradientMid(), c.ownBubbleMid()},
                                                       {c.gradientEnd(), c.ownBubbleEnd()}};
            for (const auto& [brand, fill] : stops) {
                const std::string where = CasoruPaletteMeta::label(palette).toStdString() +
                    (brightness == Brightness::dark ? " dark " : " light ") + brand.name().toStdString();
                EXPECT_GE(CasoruColors::contrastRatio(white, fill), 4.5) << where;
                // A brand colour that already reaches 4.5 must come through unchanged. It skips
                // the checks below because its ratio may well be above 5.
                if (CasoruColors::contrastRatio(white, brand) >= 4.5) {
                    EXPECT_EQ(fill.rgb(), brand.rgb()) << where << ": already readable, kept";
                    continue;
                }
                // The same hue, only as much darker as the text needs.
                EXPECT_NEAR(fill.hueF(), brand.hueF(), 0.02) << where;
                // The upper limit keeps the shading small. Plain black would pass the lower limit
                // with 21 but fails here, so a shaded fill has to land between 4.5 and 5.
                EXPECT_LT(CasoruColors::contrastRatio(white, fill), 5.0) << where;
            }
        }
    }
}

TEST(DesignTokens, MetaLabelsAndNames)
{
    const char* labels[] = {"Tidal", "Daylight", "Frost", "Velocity", "Horizon"};
    const char* names[] = {"tidal", "daylight", "frost", "velocity", "horizon"};
    // One index runs through all the lists, so palettes, designs, labels and names must stay in
    // the same order. Adding or moving an entry means changing both arrays here.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(CasoruPaletteMeta::label(kAllPalettes[i]), QLatin1String(labels[i]));
        EXPECT_EQ(CasoruDesignMeta::label(kAllDesigns[i]), QLatin1String(labels[i]));
        EXPECT_EQ(CasoruDesignMeta::name(kAllDesigns[i]), QLatin1String(names[i]));
        EXPECT_EQ(CasoruDesignMeta::defaultPalette(kAllDesigns[i]), kAllPalettes[i]);
        EXPECT_EQ(CasoruPaletteMeta::fromName(QString::fromLatin1(names[i])), kAllPalettes[i]);
    }
    // Names are matched with their case, so the label "Tidal" is not a name. An unknown name gives
    // an empty optional and no default, which leaves the fallback to the caller.
    EXPECT_FALSE(CasoruPaletteMeta::fromName(u"Tidal").has_value());
    EXPECT_FALSE(CasoruDesignMeta::fromName(u"neon").has_value());
}
