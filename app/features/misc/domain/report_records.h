#pragma once
// What the reports screen reads from the backend and derives from it: the
// user's plugs and sockets, energy samples, schedule runs, socket actions
// and connection events; the socket and time filters, the daily and
// per-socket sums, the on/off counts, the disconnection intervals, and the
// texts of labels, dropdown entries and rows. Everything here is a pure
// function of its arguments, so the screen can derive once per change.
//
//   const ReportSelection sel(QStringLiteral("e1:s1"));
//   QList<EnergyLog> shown = reports::filterEnergy(all, sel);
//   QList<BarItem> days = reports::aggregateDaily(shown);   // local days, oldest first
//
// Times: text without a zone is local time, "Z" or an offset is UTC;
// comparisons use epoch milliseconds.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/widgets/logs/log_dates.h"

namespace casoru {

namespace reports {

using Json = nlohmann::ordered_json;

// Two neighbouring activity instants further apart than this are a silence.
constexpr qint64 kGapMs = 600'000;

struct Sock {
    QString id;
    std::optional<QString> name;
};

// One plug ("extension") of the user's list.
struct Ext {
    QString id;
    std::optional<QString> deviceName;
    QList<Sock> sockets;

    static Ext fromMap(const Json& map);
};

struct EnergyLog {
    QString deviceId;
    QString socketId;
    std::optional<double> usage;
    QDateTime dateTime;  // UTC
    qint64 ms = 0;
};

struct ScheduleLog {
    QString id;
    QString deviceId;
    QString socketId;
    LogTime scheduledForUtc;
    QString action;  // "on" or "off"
    LogTime sentAtUtc;
    std::optional<LogTime> ackAtUtc;
    bool success = false;
    std::optional<QString> notes;
};

// A socket action as received, with what the screen reads of it.
struct ActionRecord {
    Json raw;
    std::optional<LogTime> time;
    bool on = false;
    QString message;
    QString deviceId;
    QString socketId;
};

// A connection event as received, with what the screen reads of it.
struct ConnectionEvent {
    Json raw;
    std::optional<LogTime> time;
    bool alive = false;
    QString message;
    QString extensionId;
};

struct BarItem {
    QString label;
    double value = 0;
    bool operator==(const BarItem&) const = default;
};

struct PieSlice {
    QString key;
    double value = 0;
    bool operator==(const PieSlice&) const = default;
};

// A silence, in epoch milliseconds.
struct Gap {
    double start = 0;
    double end = 0;
    bool operator==(const Gap&) const = default;
};

// The socket filter: "all", "<deviceId>:" or "<deviceId>:<socketId>",
// split at every ":".
class ReportSelection {
public:
    explicit ReportSelection(QString key = QStringLiteral("all"));
    const QString& key() const { return key_; }
    bool isAll() const { return key_ == QLatin1String("all"); }
    const QStringList& parts() const { return parts_; }
    QString devicePart() const { return parts_.value(0); }
    // The second part, empty when there is none.
    QString socketPart() const { return parts_.value(1); }

private:
    QString key_;
    QStringList parts_;
};

// --- reading --------------------------------------------------------------------

// A number, or a text holding a decimal number (trimmed; C locale); else none.
std::optional<double> asDouble(const Json* value);
// A time text parsed; none when absent or unreadable.
std::optional<LogTime> timeOf(const Json& map, std::initializer_list<const char*> keys);

// None when the sample lacks a device id, a socket id or a usage. An
// unreadable time takes `now`; *defaulted is then set.
std::optional<EnergyLog> energyLogOf(const Json& map, const QDateTime& now, bool* defaulted = nullptr);
// Unreadable run and send times take `now`; *defaulted is then set.
ScheduleLog scheduleLogOf(const Json& map, const QDateTime& now, bool* defaulted = nullptr);
ActionRecord actionOf(const Json& map);
ConnectionEvent connectionOf(const Json& map);

// The maps of a list, other elements skipped.
QList<Json> mapsOf(const Json& list);
// The socket actions of "/Socket/getLogs": the data part's inner "data"
// (or "Data") map's "Logs", "logs" or "value" list when it holds any, else
// the data part's own.
QList<Json> socketLogsOf(const Json& data);
// "/ExtensionLogs/get": the data part's "value" list, else nothing.
QList<Json> valueListOf(const Json& data);
// "/EnergyUsage/get" and "/ScheduleRunLog/get": the "value" list; an empty
// list without a data part; none for a data part that has no "value" list.
std::optional<QList<Json>> strictListOf(const std::optional<Json>& data);

// Oldest first (stable).
void sortOldestFirst(QList<EnergyLog>& logs);
// Newest first (stable).
void sortNewestFirst(QList<ScheduleLog>& logs);

// --- filters and sums -------------------------------------------------------------

// The socket filter alone; the samples are those of the last load's range.
QList<EnergyLog> filterEnergy(const QList<EnergyLog>& logs, const ReportSelection& sel);
// Within [fromMs, toMs] and of the selected socket, newest first.
QList<ActionRecord> filterActions(const QList<ActionRecord>& records, const ReportSelection& sel, qint64 fromMs,
                                  qint64 toMs);
// Within [fromMs, toMs] and of the selected plug, newest first.
QList<ConnectionEvent> filterConnections(const QList<ConnectionEvent>& events, const ReportSelection& sel,
                                         qint64 fromMs, qint64 toMs);
// One bar per local calendar day with samples, oldest first.
QList<BarItem> aggregateDaily(const QList<EnergyLog>& logs);
// One slice per "<deviceId>:<socketId>", largest first.
QList<PieSlice> bySocket(const QList<EnergyLog>& logs);
// (ON, OFF): ON is the boolean true only.
std::pair<int, int> countOnOff(const QList<ActionRecord>& records);
// The silences over the range: between the socket actions given and every
// loaded energy sample of the selection inside [fromMs, toMs], including
// the ends of the range; the whole range when nothing happened.
QList<Gap> gapsUsingUsage(const QList<ActionRecord>& records, const QList<EnergyLog>& energy,
                          const ReportSelection& sel, qint64 fromMs, qint64 toMs);

// --- labels and rows --------------------------------------------------------------

// "<socket name> – <device name>" of a "<deviceId>:<socketId>" key.
QString socketLabel(const QString& key, const QList<Ext>& extensions);
// The page-title suffix: "" for all, " — <socket> — <device>" for a socket,
// " — All sockets — <device>" for a whole plug.
QString selectionLabel(const ReportSelection& sel, const QList<Ext>& extensions);

struct DropdownItem {
    QString value;
    QString label;
    bool operator==(const DropdownItem&) const = default;
};
// "All Sockets", then every socket once, and the current selection always
// among them.
QList<DropdownItem> dropdownItems(const QList<Ext>& extensions, const QString& selection);

// "ON" / "OFF" and " — <message>".
QString actionTitle(const ActionRecord& r);
// The message, else "connection" / "disconnection".
QString connectionTitle(const ConnectionEvent& e);
// "ON • Success".
QString runTitle(const ScheduleLog& r);
// Local time, plug, socket, acknowledgement delay and notes.
QString runSubtitle(const ScheduleLog& r);
// (ack − sent) in whole seconds, halves away from zero; none without an ack.
std::optional<qint64> ackSeconds(const ScheduleLog& r);
// The row time: "<YYYY>-<MM>-<DD> <hh>:<mm>:<ss>.<mmm>" local, "" for none.
QString rowTime(const std::optional<LogTime>& t);

}  // namespace reports

}  // namespace casoru
