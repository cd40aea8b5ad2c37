#pragma once
// A smooth line chart of one or more series over the same band: a grid of
// four lines, each series scaled to its own minimum and maximum and drawn
// as a Catmull-Rom curve through its values (optionally with a fading fill
// beneath), its last point marked, and the first series' maximum and
// minimum printed at the left.
//
//   KoLineChart {
//       series: [{values: [1, 3, 2], color: Ko.warning, fill: true}]
//       gridColor: Ko.border; labelColor: Ko.textMuted
//   }
//
// The geometry is in the static functions, checked without a window.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace casoru {

class KoLineChart : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // [{values: [real], color, fill: bool}], drawn in order.
    Q_PROPERTY(QVariantList series READ series WRITE setSeries NOTIFY changed)
    Q_PROPERTY(QColor gridColor READ gridColor WRITE setGridColor NOTIFY changed)
    Q_PROPERTY(QColor labelColor READ labelColor WRITE setLabelColor NOTIFY changed)
public:
    static constexpr double kTop = 10;
    static constexpr double kBottom = 6;

    struct Series {
        QList<double> values;
        QColor color;
        bool fill = false;
        // Written after its scale labels ("°C", "%").
        QString unit;
    };
    // One cubic segment: two control points and its end.
    using Segment = std::array<QPointF, 3>;

    explicit KoLineChart(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    QVariantList series() const { return seriesList_; }
    void setSeries(const QVariantList& series);
    QColor gridColor() const { return grid_; }
    void setGridColor(const QColor& c);
    QColor labelColor() const { return label_; }
    void setLabelColor(const QColor& c);

    // The values' points in a W × H area: spread evenly from x 0 to W, the
    // largest at 8 % of the band below its top, the smallest at 8 % above
    // its bottom (a flat series at the bottom mark). Empty below 2 values.
    static QList<QPointF> pointsOf(const QList<double>& values, double width, double height);
    // The Catmull-Rom segments through points, neighbours past the ends
    // taken as the ends.
    static QList<Segment> curveThrough(const QList<QPointF>& points);
    // One decimal below 100, none from 100 on.
    static QString scaleLabel(double value);
    // The y of grid line i (0..3).
    static double gridY(int i, double height);

    // Paints into painter over width × height (the item paints itself so).
    static void paintChart(QPainter* painter, double width, double height, const QList<Series>& series,
                           const QColor& grid, const QColor& label);

signals:
    void changed();

private:
    QVariantList seriesList_;
    QList<Series> series_;
    QColor grid_;
    QColor label_;
};

}  // namespace casoru
