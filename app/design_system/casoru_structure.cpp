/*
 * Keeps one fixed shape record per design and hands out references to it. The table is built on
 * first use from a row of positional values per design, then completed with the tile widths. Rows
 * and widths are both found by the numeric value of CasoruDesign, so their order has to match the
 * enum.
 */
#include "app/design_system/casoru_structure.h"

#include <array>

namespace casoru {
namespace {

// Arguments are positional, and neighbours often share a type, so swapped values still compile;
// check a row against the column header above the table.
CasoruStructure make(CasoruDesign design, qreal card, qreal control, qreal tile, bool glass, qreal blur, bool glow,
                     bool pill, bool pressGrow, bool gradientFills, bool roundIcons, qreal borderWidth,
                     bool trackedLabels, int gridColumnAdjust)
{
    CasoruStructure s;
    s.design = design;
    s.cardRadius = card;
    s.controlRadius = control;
    s.tileRadius = tile;
    s.glass = glass;
    s.blurSigma = blur;
    s.glow = glow;
    s.pill = pill;
    s.pressGrow = pressGrow;
    s.gradientFills = gradientFills;
    s.roundIcons = roundIcons;
    s.borderWidth = borderWidth;
    s.trackedLabels = trackedLabels;
    s.gridColumnAdjust = gridColumnAdjust;
    return s;
}

// Works on its own copy of the array; row i of `widths` belongs to entry i.
std::array<CasoruStructure, 5> withTileWidths(std::array<CasoruStructure, 5> all)
{
    // Device tile widths (minimum, maximum) of tidal, daylight, frost, velocity, horizon.
    constexpr qreal widths[5][2] = {{160, 230}, {150, 220}, {165, 235}, {130, 180}, {178, 250}};
    for (size_t i = 0; i < all.size(); ++i) {
        all[i].minTileWidth = widths[i][0];
        all[i].maxTileWidth = widths[i][1];
    }
    return all;
}

// The local static is initialised once and lives until the program ends, so references into it can
// be kept.
const std::array<CasoruStructure, 5>& structures()
{
    //                                          card ctrl tile glass blur  glow   pill   grow   grad   round  border tracked cols
    static const std::array<CasoruStructure, 5> all = withTileWidths({
        make(CasoruDesign::tidal, 20, 14, 20, true, 16, false, false, false, false, false, 1.0, false, 0),
        make(CasoruDesign::daylight, 16, 10, 16, false, 0, false, false, false, false, false, 1.25, true, 0),
        make(CasoruDesign::frost, 20, 14, 20, true, 24, false, false, false, false, false, 1.0, false, 0),
        make(CasoruDesign::velocity, 14, 10, 14, false, 0, true, false, true, false, true, 1.0, true, 1),
        make(CasoruDesign::horizon, 18, 999, 18, false, 0, false, true, false, true, false, 1.0, false, -1),
    });
    return all;
}

}  // namespace

const CasoruStructure& CasoruStructure::of(CasoruDesign design)
{
    // The enum value is the index itself, so a new design needs a row here first.
    return structures()[static_cast<size_t>(design)];
}

const CasoruStructure& CasoruColors::s() const
{
    return CasoruStructure::of(design_);
}

}  // namespace casoru
