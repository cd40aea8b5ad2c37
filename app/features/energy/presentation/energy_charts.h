#pragma once
// The energy charts' colours and geometry, kept apart from the painting so
// they can be checked without a window, and the values the chart controls
// (EnergyDonutGauge, EnergySocketBars, EnergyLivePowerList) show.
//
// Item i of the donut, its legend and the live list takes palette colour
// i mod 7, so a device keeps its colour in the donut and in its legend row.
// Angles are radians on the screen, 0 at three o'clock and growing
// clockwise, so the top is -π/2.

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "app/features/energy/domain/energy_analytics.h"

namespace casoru {

class CasoruColors;

// Seven distinct token colours of the set, always in the same order, none
// of them the track colour.
QList<QColor> energySegmentColors(const CasoruColors& colors);
// The subdued colour under every chart.
QColor energyTrackColor(const CasoruColors& colors);

namespace energy_chart {

inline constexpr int kPaletteSize = 7;
inline constexpr int kDonutLegendRows = 6;
inline constexpr int kSocketBarRows = 8;
inline constexpr int kLivePowerRows = 10;
inline constexpr double kArcGap = 0.02;

struct Arc {
    double start = 0;
    double sweep = 0;
    int colorIndex = 0;
    bool operator==(const Arc&) const = default;
};

// The share of value in total, limited to 0..1; 0 when total is not above 0.
double share(double value, double total);
// "60%": the share as a whole percentage, halves away from zero.
QString percentText(double value, double total);
// "+3 more" and the like when count exceeds shown; empty otherwise.
QString moreText(qsizetype count, qsizetype shown, const QString& noun);

// The donut's arcs in list order: a segment without share is skipped and
// leaves no gap; each arc starts 0.02 after its slot and is 0.04 shorter.
QList<Arc> donutArcs(const QList<double>& values);

// The ring of a badge: from the top, clockwise, fraction (limited to 0..1)
// of a turn; no arc for 0.
std::optional<Arc> ringArc(double fraction);

// A stacked bar's filled widths within `width`.
struct BarFill {
    double active = 0;
    double standby = 0;
    bool operator==(const BarFill&) const = default;
};
BarFill stackedBarFill(double active, double standby, double scale, double width);

// The stroke of a ring drawn in a square of side `side`, and the circle's
// box inset by half of it.
inline double donutStroke(double side)
{
    return 0.13 * side;
}
inline double ringStroke(double side)
{
    return 0.16 * side;
}

}  // namespace energy_chart

// What the chart controls show, for QML: lists of maps, built from the
// screen's chart inputs.
class EnergyCharts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static QString formatEnergy(double wattHours);
    Q_INVOKABLE static QString formatWatts(double watts);

    // segments [{label, value}] →
    // {total: "1.0 kWh", rows: [{label, share, colorIndex}], more: "+3 more"}
    Q_INVOKABLE static QVariantMap donutLegend(const QVariantList& segments);
    // bars [{label, total, standby}] →
    // {scale, rows: [{label, totalText, active, standby}], more: "+1 more sockets"}
    Q_INVOKABLE static QVariantMap socketRows(const QVariantList& bars);
    // items [{label, watts}] →
    // {rows: [{label, wattsText, fraction, colorIndex}], more: "+2 more plugs"}
    Q_INVOKABLE static QVariantMap liveRows(const QVariantList& items);

    static QVariantList segmentsList(const QList<EnergySegment>& segments);
    static QVariantList barsList(const QList<SocketBar>& bars);
    static QVariantList liveList(const QList<LivePower>& items);
};

}  // namespace casoru
