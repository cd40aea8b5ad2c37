#pragma once
// What a car companion shows and reads out of the home: the climate
// sensors' readings, the overview (rows, alerts and one sentence), the
// shorter summary, and the connection mode every such answer carries.
//
//   Json climate = co_await overview.loadClimate();      // never fails
//   CarHomeOverview::build(1, 3, climate, 5).spoken;     // "3 of 5 sockets on, ..."
//
// Everything is JSON made of texts, numbers and booleans, ready to cross
// the car channel. "sockets" is the wording even for counts of one in the
// overview; the summary says "socket" for a home with a single one.

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

#include "app/platform/conn_mode.h"

namespace casoru {

class IotCommandService;

class CarHomeOverview {
public:
    using Json = nlohmann::ordered_json;

    struct Overview {
        Json rows = Json::array();  // {"title", "detail"}
        QStringList alerts;
        QString spoken;
        Json toJson() const;
    };

    explicit CarHomeOverview(IotCommandService& devices) : devices_(devices) {}

    // "online", "lan" or "offline".
    static QString connModeText(ConnMode mode);
    static QString connMode();

    // One climate entry of a temperature-sensor record from the server.
    static Json climateEntry(const Json& record);
    // "smoke", "co2", "gas", "air", "humidity" or "temperature".
    static QString sensorKind(const Json& recordOrEntry);
    // A JSON number as a real; anything else (a number sent as text too) none.
    static std::optional<double> asDouble(const Json& value);
    static QString sensorDetail(const Json& entry);
    static std::optional<double> averageTemp(const Json& climate);
    static Overview build(int offline, int on, const Json& climate, int total);
    static Json summary(int on, int total, const Json& climate, const QString& mode);

    // The signed-in user's sensors; an empty list on any failure.
    QCoro::Task<Json> loadClimate();
    // The overview with "connectivity"; loads the plugs afresh.
    QCoro::Task<Json> overview();
    QCoro::Task<Json> homeSummary();

private:
    IotCommandService& devices_;
};

}  // namespace casoru
