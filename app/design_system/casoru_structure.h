#pragma once
// The shape language of a design: radii, glass, glows, pills, gradients and
// letter spacing. One constant per design, reached through CasoruColors::s().

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/design_system/casoru_tokens.h"

namespace casoru {

struct CasoruStructure {
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(int design READ designIndex CONSTANT)
    Q_PROPERTY(QString designName READ designName CONSTANT)
    Q_PROPERTY(qreal cardRadius MEMBER cardRadius CONSTANT)
    Q_PROPERTY(qreal controlRadius MEMBER controlRadius CONSTANT)
    Q_PROPERTY(qreal tileRadius MEMBER tileRadius CONSTANT)
    Q_PROPERTY(bool glass MEMBER glass CONSTANT)
    Q_PROPERTY(qreal blurSigma MEMBER blurSigma CONSTANT)
    Q_PROPERTY(bool glow MEMBER glow CONSTANT)
    Q_PROPERTY(bool pill MEMBER pill CONSTANT)
    Q_PROPERTY(bool pressGrow MEMBER pressGrow CONSTANT)
    Q_PROPERTY(bool gradientFills MEMBER gradientFills CONSTANT)
    Q_PROPERTY(bool roundIcons MEMBER roundIcons CONSTANT)
    Q_PROPERTY(qreal borderWidth MEMBER borderWidth CONSTANT)
    Q_PROPERTY(bool trackedLabels MEMBER trackedLabels CONSTANT)
    Q_PROPERTY(QString headingFont READ headingFont CONSTANT)
    Q_PROPERTY(int gridColumnAdjust MEMBER gridColumnAdjust CONSTANT)
    Q_PROPERTY(qreal minTileWidth MEMBER minTileWidth CONSTANT)
    Q_PROPERTY(qreal maxTileWidth MEMBER maxTileWidth CONSTANT)
public:
    CasoruDesign design = CasoruDesign::tidal;
    qreal cardRadius = 20;
    qreal controlRadius = 14;
    qreal tileRadius = 20;
    bool glass = true;
    qreal blurSigma = 16;
    bool glow = false;
    bool pill = false;
    bool pressGrow = false;
    bool gradientFills = false;
    bool roundIcons = false;
    qreal borderWidth = 1.0;
    bool trackedLabels = false;
    // Added to a grid's base number of columns: -1 for designs with large
    // tiles, +1 for compact ones.
    int gridColumnAdjust = 0;
    // The narrowest and widest a device tile of the dashboard's grid gets.
    qreal minTileWidth = 160;
    qreal maxTileWidth = 230;

    int designIndex() const { return static_cast<int>(design); }
    QString designName() const { return CasoruDesignMeta::name(design); }
    QString headingFont() const { return CasoruDesignMeta::headingFont(design); }

    static const CasoruStructure& of(CasoruDesign design);
    bool operator==(const CasoruStructure&) const = default;
};

}  // namespace casoru

Q_DECLARE_METATYPE(casoru::CasoruStructure)
