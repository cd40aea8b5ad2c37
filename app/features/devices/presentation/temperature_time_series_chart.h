#pragma once
// The chart of the temperature log screen: temperature and humidity over
// one time window on a shared value axis, drawn as a line, an area or
// scattered dots, with five value and five time grid lines and their
// labels. The window comes from the screen (a drag pans it); only the
// points inside it are drawn and scaled.
//
//   TemperatureTimeSeriesChart {
//       temperature: st.temperaturePoints   // [Qt.point(ms, °C)], time order
//       humidity: st.humidityPoints
//       viewStart: st.windowStart; viewEnd: st.windowEnd
//       chartType: "line"                   // "area", "scatter"
//   }
//
// The geometry is in the static functions, checked without a window.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>

namespace casoru {

class TemperatureTimeSeriesChart : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList temperature READ temperature WRITE setTemperature NOTIFY changed)
    Q_PROPERTY(QVariantList humidity READ humidity WRITE setHumidity NOTIFY changed)
    Q_PROPERTY(qreal viewStart READ viewStart WRITE setViewStart NOTIFY changed)
    Q_PROPERTY(qreal viewEnd READ viewEnd WRITE setViewEnd NOTIFY changed)
    Q_PROPERTY(QString chartType READ chartType WRITE setChartType NOTIFY changed)
public:
    static constexpr double kLeft = 42;
    static constexpr double kTop = 16;
    static constexpr double kRight = 16;
    static constexpr double kBottom = 28;
    static constexpr QRgb kTemperatureColor = 0xFF1976D2;
    static constexpr QRgb kHumidityColor = 0xFF2E7D32;
    static constexpr QRgb kGridColor = 0xFFE0E0E0;
    static constexpr QRgb kLabelColor = 0xFF757575;

    // x: milliseconds since the epoch; y: the value.
    using Points = QList<QPointF>;

    explicit TemperatureTimeSeriesChart(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    QVariantList temperature() const;
    void setTemperature(const QVariantList& points);
    QVariantList humidity() const;
    void setHumidity(const QVariantList& points);
    qreal viewStart() const { return viewStart_; }
    void setViewStart(qreal v);
    qreal viewEnd() const { return viewEnd_; }
    void setViewEnd(qreal v);
    QString chartType() const { return chartType_; }
    void setChartType(const QString& type);
    // Paintings asked for since the item was made.
    int repaints() const { return repaints_; }

    // The points of a time-ordered list with start ≤ x ≤ end (binary search).
    static Points visible(const Points& sorted, double start, double end);
    // The smallest and largest value over both lists; none when both are empty.
    static std::optional<std::pair<double, double>> valueRange(const Points& a, const Points& b);
    static double xOf(double t, double start, double end, double width);
    static double yOf(double v, double minY, double maxY, double height);
    // Grid line i (0..4): its y, its value label ("21.5"), its time.
    static double valueLineY(int i, double height);
    static QString valueLabel(int i, double minY, double maxY);
    static double timeAt(int i, double start, double end);

    static void paintChart(QPainter* painter, double width, double height, const Points& temperature,
                           const Points& humidity, double start, double end, const QString& type);

signals:
    void changed();

private:
    void repaint();

    Points temperature_;
    Points humidity_;
    qreal viewStart_ = 0;
    qreal viewEnd_ = 0;
    QString chartType_ = QStringLiteral("line");
    int repaints_ = 0;
};

}  // namespace casoru
