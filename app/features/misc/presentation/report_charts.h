#pragma once
// The four charts of the reports screen, each painting one input list into
// the box it is given: energy use over time, use per day as bars, use per
// socket as a pie with its legend, and the sockets' on/off actions as dots
// with the silences between them as "Disconnected" bands. The screen hands
// each chart a ReportSeries made anew whenever what it shows changes; a
// chart repaints only when it receives another series object.
//
//   UsageSeriesChart { input: st.energySeries; width: parent.width; height: 280 }
//   UsagePieChart { input: st.socketSlices; textColor: Ko.text }
//
// The geometry lives in the static functions of report_chart, checked
// without a window.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>

#include "app/features/misc/domain/report_records.h"

namespace casoru {

// One chart's input, never changed once handed over.
class ReportSeries : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the reports screen makes its series")
    Q_PROPERTY(int count READ count CONSTANT)
public:
    // A label and a value: a day's bar, or a socket's slice with its key.
    struct Entry {
        QString key;
        QString label;
        double value = 0;
    };

    // One socket's own line of the usage chart, its points in time order.
    struct Line {
        QString key;
        QString label;
        QList<QPointF> points;
    };

    explicit ReportSeries(QObject* parent = nullptr) : QObject(parent) {}
    // x: epoch milliseconds; y: the usage, or 1 (ON) / 0 (OFF).
    QList<QPointF> points;
    QList<Entry> entries;
    // Set when several sockets are shown: each is drawn as its own line
    // (points then holds them all, for the common scale).
    QList<Line> lines;

    int count() const { return static_cast<int>(points.isEmpty() ? entries.size() : points.size()); }
};

namespace report_chart {

using Json = nlohmann::ordered_json;

constexpr double kLeft = 42;
constexpr double kTop = 16;
constexpr double kRight = 16;
constexpr double kBottom = 28;
constexpr double kScatterMargin = 30;
constexpr double kLegendWidth = 160;
constexpr double kLegendGap = 12;
constexpr QRgb kGridColor = 0xFFE0E0E0;
constexpr QRgb kLabelColor = 0xFF757575;
constexpr QRgb kLineColor = 0xFF6A1B9A;
constexpr QRgb kDotColor = 0xFF8E24AA;
constexpr QRgb kBarColor = 0xFF1976D2;
constexpr QRgb kAxisColor = 0xFFCCCCCC;
constexpr QRgb kBandColor = 0xFFFFEB3B;
constexpr double kBandOpacity = 0.25;
constexpr QRgb kOnColor = 0xFF2E7D32;
constexpr QRgb kOffColor = 0xFFEF5350;
constexpr QRgb kCaptionColor = 0xDD000000;
constexpr QRgb kPalette[8] = {0xFF1E88E5, 0xFFD81B60, 0xFF43A047, 0xFFF4511E,
                              0xFF6D4C41, 0xFF8E24AA, 0xFF039BE5, 0xFF7CB342};
inline const QString kOthersKey = QStringLiteral("__others__");

// The palette index of a socket key: a 31-bit string hash, modulo 8.
int colorIndexForKey(const QString& key);
QRgb colorForKey(const QString& key);

// The pairs of neighbouring times (sorted) more than ten minutes apart.
QList<reports::Gap> computeGapsRaw(const QList<double>& sortedMs);

// --- the frame of the series and bar charts
double valueLineY(int i, double height);
QString valueText(double v);  // two decimals

// --- energy over time
struct SeriesScale {
    double minX, maxX, minY, maxY;
};
// None for no points. A single time or value widens its span by 1.
std::optional<SeriesScale> seriesScale(const QList<QPointF>& sortedPoints);
QPointF seriesAt(const QPointF& p, const SeriesScale& s, double width, double height);
double seriesTimeAt(int i, const SeriesScale& s);
QString seriesValueLabel(int i, const SeriesScale& s);

// --- use per day
double barMaximum(const QList<ReportSeries::Entry>& items);  // at least 0
double barX(int i, int n, double width);
double barTop(double value, double maxV, double height);
QString barValueLabel(int i, double maxV);

// --- use per socket
// Up to eight as they are; from nine, the first seven and "Others" with the
// rest's sum (left out when that sum is not above 0).
QList<ReportSeries::Entry> shownSlices(const QList<ReportSeries::Entry>& largestFirst);
struct Wedge {
    QString key;
    double startDeg;  // clockwise from twelve o'clock
    double sweepDeg;
};
// No wedge when the total is not above 0.
QList<Wedge> wedgesOf(const QList<ReportSeries::Entry>& slices);
// The pie's square within the box, left of the legend.
QRectF pieBox(double width, double height);
// "<label> (<value>)", the label "Others" for the others key.
QString legendText(const ReportSeries::Entry& slice);

// --- on/off
// (time, 1 for ON / 0 for OFF) of socket action records, time order; an
// unreadable time counts as 0.
QList<QPointF> scatterPointsOf(const QList<Json>& records);
double scatterX(double t, double minX, double span, double width);
struct Band {
    double x;
    double width;
};
QList<Band> bandsOf(const QList<QPointF>& sortedPoints, double width);

}  // namespace report_chart

// The base of the four charts: one input series, repainted only when it is
// replaced by another.
class ReportChart : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(casoru::ReportSeries* input READ input WRITE setInput NOTIFY inputChanged)
public:
    explicit ReportChart(QQuickItem* parent = nullptr);
    ReportSeries* input() const { return input_; }
    void setInput(ReportSeries* input);
    // Paintings asked for since the item was made.
    int repaints() const { return repaints_; }
    void paint(QPainter* painter) override;
    // Paints the chart into any painter (an image in the tests).
    virtual void paintInto(QPainter* painter, double width, double height) const;

signals:
    void inputChanged();

protected:
    QPointer<ReportSeries> input_;

private:
    int repaints_ = 0;
};

class UsageSeriesChart : public casoru::ReportChart {
    Q_OBJECT
    QML_ELEMENT
public:
    using ReportChart::ReportChart;
    void paintInto(QPainter* painter, double width, double height) const override;
    static void paintSeries(QPainter* p, const QList<QPointF>& points, double width, double height);
    // Several sockets: one line each in its socket's colour, on the scale of
    // every point, with a legend of their labels.
    static void paintLines(QPainter* p, const QList<ReportSeries::Line>& lines, double width, double height);
};

class UsageBarChart : public casoru::ReportChart {
    Q_OBJECT
    QML_ELEMENT
public:
    using ReportChart::ReportChart;
    void paintInto(QPainter* painter, double width, double height) const override;
    static void paintBars(QPainter* p, const QList<ReportSeries::Entry>& items, double width, double height);
};

class UsagePieChart : public casoru::ReportChart {
    Q_OBJECT
    QML_ELEMENT
    // The legend's lines, in slice order.
    Q_PROPERTY(QStringList legend READ legend NOTIFY inputChanged)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY textColorChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY textColorChanged)
public:
    using ReportChart::ReportChart;
    void paintInto(QPainter* painter, double width, double height) const override;
    QStringList legend() const;
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);
    QString fontFamily() const { return fontFamily_; }
    void setFontFamily(const QString& family);
    static void paintPie(QPainter* p, const QList<ReportSeries::Entry>& shown, const QRectF& box);

signals:
    void textColorChanged();

private:
    QColor textColor_ = QColor(0xFF212121);
    QString fontFamily_;
};

class OnOffScatterChart : public casoru::ReportChart {
    Q_OBJECT
    QML_ELEMENT
public:
    using ReportChart::ReportChart;
    void paintInto(QPainter* painter, double width, double height) const override;
    static void paintScatter(QPainter* p, const QList<QPointF>& sortedPoints, double width, double height);
};

}  // namespace casoru
