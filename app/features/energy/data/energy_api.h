#pragma once
// The energy figures the backend keeps: power samples of the user's plug
// sockets over a time window, and the plug and socket names they are shown
// under.
//
//   QList<EnergyReading> r = EnergyApi::samplesOf(answer.dataOrEmpty());
//   std::optional<EnergyReading> s = EnergyApi::sampleOf(row);   // ids may be empty
//
// A sample's time is ISO-8601 text; without a zone it is local time, and it
// is kept in UTC. Its power is the first of "power", "Power", "usage",
// "Usage": a number as it stands, a text parsed as a decimal number.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

namespace casoru {

struct EnergyReading {
    QString deviceId;
    QString socketId;
    double watts = 0;
    QDateTime dateTime;  // UTC
};

// Display names: devices by id, sockets by "<device id>:<socket id>".
struct EnergyNames {
    QHash<QString, QString> devices;
    QHash<QString, QString> sockets;
};

class EnergyApi {
public:
    using Json = nlohmann::ordered_json;

    // One sample row read leniently; none without a readable time or power.
    // The ids are taken as they come, empty when missing.
    static std::optional<EnergyReading> sampleOf(const Json& row);
    // The readable samples of a "/EnergyUsage/get" answer's data (its list
    // under "value") that name both a device and a socket; none for any
    // other shape.
    static QList<EnergyReading> samplesOf(const Json& data);
    // The names found in plug rows (what getExtensionsByUser lists). A row
    // whose sockets are not a list ends the reading with what was found.
    static EnergyNames namesOf(const QList<Json>& plugRows);

    // GET "/EnergyUsage/get" with userId, from and to (UTC, milliseconds,
    // "Z"). A failed request is raised.
    static QCoro::Task<QList<EnergyReading>> fetchSamples(QString userId, QDateTime from, QDateTime to);
    // The plug names of the user; a failed listing is raised.
    static QCoro::Task<EnergyNames> fetchNames(QString userId);
};

}  // namespace casoru
