#pragma once
// The logic of KoDashboardCharts.qml, the dashboard's card of the last 24
// hours: the user's energy use hour by hour on one page, the temperature
// and humidity readings of the user's sensors on the other. The card
// fetches once, when first shown; a tap opens the screen behind the page
// shown.
//
// An hour's figure is the energy its samples stand for (each socket's
// power held until its next sample, at most five minutes, the last for
// one minute), in Wh, so a socket drawing 100 W all hour reads 100 Wh
// however often it reports.
//
// A failed energy request leaves both pages empty and asks for no
// temperatures; a failed temperature request keeps the energy page.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include "app/features/energy/data/energy_api.h"

namespace casoru {

class KoDashboardChartsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY changed)
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // Page 0: the 24 hourly figures (oldest first) and the current hour's.
    Q_PROPERTY(QVariantList energy READ energyList NOTIFY changed)
    // The energy of the whole 24 hours, as the energy screen sums the same day.
    Q_PROPERTY(QString totalEnergyText READ totalEnergyText NOTIFY changed)
    // Page 1: the kept readings' values, oldest first; "21.5°C", "46%" or
    // empty when there is none.
    Q_PROPERTY(QVariantList temperatures READ temperatureList NOTIFY changed)
    Q_PROPERTY(QVariantList humidities READ humidityList NOTIFY changed)
    Q_PROPERTY(QString currentTemperatureText READ currentTemperatureText NOTIFY changed)
    Q_PROPERTY(QString currentHumidityText READ currentHumidityText NOTIFY changed)
public:
    using Json = nlohmann::ordered_json;
    static constexpr int kHours = 24;
    static constexpr int kMaxReadings = 48;

    struct TempPoint {
        std::optional<QDateTime> time;
        std::optional<double> temperature;
        std::optional<double> humidity;
    };

    explicit KoDashboardChartsState(QObject* parent = nullptr);

    QString userId() const { return userId_; }
    void setUserId(const QString& id);
    int page() const { return page_; }
    void setPage(int page);
    bool loading() const { return loading_; }
    QString title() const;
    const QList<double>& energy() const { return energy_; }
    double totalEnergy() const { return totalEnergy_; }
    const QList<double>& temperatures() const { return temperatures_; }
    const QList<double>& humidities() const { return humidities_; }
    QVariantList energyList() const;
    QVariantList temperatureList() const;
    QVariantList humidityList() const;
    QString totalEnergyText() const;
    QString currentTemperatureText() const;
    QString currentHumidityText() const;

    // The fetch pass, once; later calls do nothing.
    Q_INVOKABLE void start();
    QCoro::Task<> startNow();
    // The tap: the energy screen from page 0, the temperature logs from page 1.
    Q_INVOKABLE void open();

    // The samples of an energy answer's data: none (a failure) when data is
    // present without a list under "value".
    static std::optional<QList<EnergyReading>> energySamplesOf(const std::optional<Json>& data);
    // 24 hourly figures ending with the hour up to now: a sample h whole
    // hours old (truncated, so up to an hour ahead counts as 0) adds its
    // energy to figure 23 − h; older than 23 hours or further ahead, none.
    static QList<double> hourlyEnergy(const QList<EnergyReading>& samples, const QDateTime& now);
    // The readings of a temperature answer's data, those with a time, oldest first.
    static QList<TempPoint> temperaturePointsOf(const std::optional<Json>& data);
    // At most 48, spread evenly from the oldest.
    static QList<TempPoint> downsample(const QList<TempPoint>& points);

signals:
    void changed();

private:
    static QCoro::Task<> fetch(QPointer<KoDashboardChartsState> self);

    QString userId_;
    int page_ = 0;
    bool loading_ = true;
    bool started_ = false;
    QList<double> energy_;
    double totalEnergy_ = 0;
    QList<double> temperatures_;
    QList<double> humidities_;
};

}  // namespace casoru
