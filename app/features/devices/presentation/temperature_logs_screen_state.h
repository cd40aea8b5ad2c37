#pragma once
// The logic of TemperatureLogsScreen.qml: what the user's temperature and
// humidity sensors reported over a time range, as a chart that pans along
// the time axis or as a list in which every silence of more than ten
// minutes shows as a gap row.
//
// Set-up (open, and "Retry"): the active sensors (a 12 s limit on the
// list), the preselected one from the route's "deviceId", then the
// readings. A failed set-up shows the error view without a notice; failed
// readings show it with a notice and keep the previous readings. A load
// asked for while one runs is not lost: one more runs with the latest
// choices when it ends.

#include <QDateTime>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

namespace casoru {

class LogTimeRange;
class RowListModel;

class TemperatureLogsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // [{id, name}] with "All" first.
    Q_PROPERTY(QVariantList devices READ devices NOTIFY changed)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY changed)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY changed)
    Q_PROPERTY(bool onlyGaps READ onlyGaps WRITE setOnlyGaps NOTIFY changed)
    Q_PROPERTY(QString chartType READ chartType WRITE setChartType NOTIFY changed)
    Q_PROPERTY(QString metric READ metric WRITE setMetric NOTIFY changed)
    Q_PROPERTY(QObject* range READ rangeObject CONSTANT)
    // {kind: "gap" or "reading", title, subtitle}, newest first.
    Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    // The chart: whether the metric has points, the points it draws
    // ([Qt.point(ms, value)], time order), the window and its caption.
    Q_PROPERTY(bool hasChartData READ hasChartData NOTIFY changed)
    Q_PROPERTY(QVariantList temperaturePoints READ temperaturePoints NOTIFY changed)
    Q_PROPERTY(QVariantList humidityPoints READ humidityPoints NOTIFY changed)
    Q_PROPERTY(qreal windowStart READ windowStart NOTIFY changed)
    Q_PROPERTY(qreal windowEnd READ windowEnd NOTIFY changed)
    Q_PROPERTY(QString caption READ caption NOTIFY changed)
public:
    using Json = nlohmann::ordered_json;
    static constexpr qint64 kSensorListLimitMs = 12'000;
    static constexpr qint64 kGapMs = 600'000;

    struct Sensor {
        QString id;
        QString name;
        bool active = true;
    };
    struct Reading {
        QString id;
        std::optional<double> temperature;
        std::optional<double> humidity;
        std::optional<QDateTime> created;
    };
    using Points = QList<QPointF>;

    explicit TemperatureLogsScreenState(QObject* parent = nullptr);
    ~TemperatureLogsScreenState() override;

    bool loading() const { return loading_; }
    bool busy() const { return busy_; }
    QString error() const { return error_; }
    QVariantList devices() const;
    QString selectedId() const { return selectedId_; }
    int tab() const { return tab_; }
    void setTab(int tab);
    bool onlyGaps() const { return onlyGaps_; }
    void setOnlyGaps(bool on);
    QString chartType() const { return chartType_; }
    void setChartType(const QString& type);
    QString metric() const { return metric_; }
    void setMetric(const QString& metric);
    LogTimeRange* range() const { return range_; }
    RowListModel* rows() const { return rows_; }
    QObject* rangeObject() const;
    QObject* rowsObject() const;
    QString emptyText() const;
    const QList<Reading>& readings() const { return readings_; }
    std::optional<qint64> viewStartMs() const { return viewStartMs_; }
    std::optional<qint64> viewEndMs() const { return viewEndMs_; }
    bool hasChartData() const;
    QVariantList temperaturePoints() const;
    QVariantList humidityPoints() const;
    qreal windowStart() const;
    qreal windowEnd() const;
    QString caption() const;

    // First show: the route's arguments map; later calls do nothing.
    Q_INVOKABLE void open(const QVariant& arguments);
    Q_INVOKABLE void retry();
    Q_INVOKABLE void selectDevice(const QString& id);
    Q_INVOKABLE void reload();
    // A horizontal drag of dx pixels over a chart `width` wide.
    Q_INVOKABLE void pan(qreal dx, qreal width);
    QCoro::Task<> openNow(QVariant arguments);

    static Sensor sensorOf(const Json& row);
    static Reading readingOf(const Json& row);
    // The readings of an answer's data, newest first, those without a time last.
    static QList<Reading> readingsOf(const Json& data);
    // "21.5 °C", "—, 48%".
    static QString readingTitle(const Reading& r);
    static QList<QVariantMap> rowsOf(const QList<Reading>& newestFirst, bool onlyGaps);
    // The points of the readings with a time and the value, in time order.
    static Points temperatureOf(const QList<Reading>& readings);
    static Points humidityOf(const QList<Reading>& readings);
    // The window a load starts with: the last 24 h of temperature readings.
    static std::optional<std::pair<qint64, qint64>> initialWindow(const QList<Reading>& readings);
    // The window moved by a drag of dx over `width`, kept within min..max.
    static std::pair<qint64, qint64> panned(double start, double end, double minX, double maxX, double dx,
                                            double width);

signals:
    void changed();

private:
    static QCoro::Task<> setUp(QPointer<TemperatureLogsScreenState> self);
    static QCoro::Task<> runLoads(QPointer<TemperatureLogsScreenState> self);
    std::optional<std::pair<double, double>> extent() const;

    QVariant arguments_;
    bool opened_ = false;
    bool loading_ = true;
    bool busy_ = false;
    bool reloadPending_ = false;
    QString error_;
    QList<Sensor> devices_;
    QString selectedId_ = QStringLiteral("all");
    int tab_ = 0;
    bool onlyGaps_ = false;
    QString chartType_ = QStringLiteral("line");
    QString metric_ = QStringLiteral("temp");
    QList<Reading> readings_;
    Points temperature_;
    Points humidity_;
    std::optional<qint64> viewStartMs_;
    std::optional<qint64> viewEndMs_;
    LogTimeRange* range_;
    RowListModel* rows_;
};

}  // namespace casoru
