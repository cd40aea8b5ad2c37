/*
 * Reads JSON rows into typed records and turns those into what a report shows: filtered lists,
 * daily bars, pie slices, gaps and text labels. The readers accept several spellings of a key and
 * differ in strictness: an energy row can be rejected, while the other rows are filled with
 * fallbacks. A ReportSelection key names everything, one plug ("device:") or one socket
 * ("device:socket"), and steers filters and labels alike. Times are compared as epoch
 * milliseconds, and calendar days are taken in local time. No state is held between calls.
 */
#include "app/features/misc/domain/report_records.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

#include "app/shared/models/model_json.h"

namespace casoru::reports {
namespace {

// Null counts as absent, so the search goes on to the next spelling: {"usage": null, "Usage": 3}
// yields 3. The pointer refers into map and is valid only as long as map is.
const Json* present(const Json& map, std::initializer_list<const char*> keys)
{
    if (!map.is_object())
        return nullptr;
    for (const char* key : keys) {
        const auto it = map.find(key);
        if (it != map.end() && !it->is_null())
            return &*it;
    }
    return nullptr;
}

// A missing text becomes empty, which energyLogOf() in turn treats as a missing id.
QString textOr(const Json& map, std::initializer_list<const char*> keys)
{
    return model_json::firstText(map, keys).value_or(QString());
}

// Only the JSON value true counts; 1 and "true" give false.
bool strictTrue(const Json& map, std::initializer_list<const char*> keys)
{
    const Json* v = present(map, keys);
    return v && v->is_boolean() && v->get<bool>();
}

qint64 msOf(const LogTime& t)
{
    return t.time.toMSecsSinceEpoch();
}

// The flag is only ever raised, never lowered, so one bool can collect the result over several
// fields or rows; the caller has to start it at false. It may be null when nobody asks.
LogTime timeOrNow(const Json& map, std::initializer_list<const char*> keys, const QDateTime& now, bool* defaulted)
{
    if (std::optional<LogTime> t = timeOf(map, keys))
        return *t;
    if (defaulted)
        *defaulted = true;
    return LogTime{now.toUTC(), 0};
}

// The first plug with the id wins. The result points into the caller's list, so it must not
// outlive that list or a change to it.
const Ext* extensionOf(const QList<Ext>& extensions, const QString& id)
{
    for (const Ext& e : extensions) {
        if (e.id == id)
            return &e;
    }
    return nullptr;
}

// Accepts the null that extensionOf() gives for an unknown plug, so the two can be chained without
// a test between them.
const Sock* socketOf(const Ext* ext, const QString& id)
{
    if (!ext)
        return nullptr;
    for (const Sock& s : ext->sockets) {
        if (s.id == id)
            return &s;
    }
    return nullptr;
}

// The socket's and the plug's names, each falling back to its id.
std::pair<QString, QString> namesOf(const QList<Ext>& extensions, const QString& deviceId, const QString& socketId)
{
    const Ext* ext = extensionOf(extensions, deviceId);
    const Sock* sock = socketOf(ext, socketId);
    const QString socketName = sock && sock->name ? *sock->name : socketId;
    const QString deviceName = ext && ext->deviceName ? *ext->deviceName : deviceId;
    return {socketName, deviceName};
}

bool inRange(qint64 ms, qint64 fromMs, qint64 toMs)
{
    return ms >= fromMs && ms <= toMs;
}

// Dereferences the time of each element, so records without one must be dropped before the call.
// Being stable, it leaves records of the same millisecond in their incoming order.
template <typename T>
void sortByMsDescending(QList<T>& list)
{
    std::stable_sort(list.begin(), list.end(), [](const T& a, const T& b) { return msOf(*a.time) > msOf(*b.time); });
}

}  // namespace

// The split reads key_, not the parameter that was moved from, so key_ has to be declared ahead of
// parts_ in the class. "dev1:" splits into two parts with an empty second one, "all" into a single
// part.
ReportSelection::ReportSelection(QString key) : key_(std::move(key)), parts_(key_.split(QLatin1Char(':'))) {}

// --- reading --------------------------------------------------------------------

Ext Ext::fromMap(const Json& map)
{
    Ext e;
    e.id = textOr(map, {"deviceId", "id", "DeviceId", "Id"});
    e.deviceName = model_json::firstText(map, {"deviceName", "DeviceName"});
    const Json* sockets = present(map, {"sockets", "Sockets"});
    if (sockets && sockets->is_array()) {
        for (const Json& s : *sockets) {
            if (!s.is_object())
                continue;
            // The name stays optional instead of turning into an empty text, so that labels can
            // fall back to the id when it is missing.
            e.sockets.append(Sock{textOr(s, {"id", "socketId", "Id", "SocketId"}),
                                  model_json::firstText(s, {"name", "Name", "socketName", "SocketName"})});
        }
    }
    return e;
}

std::optional<double> asDouble(const Json* value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number())
        return value->get<double>();
    if (value->is_string()) {
        const QString text = QString::fromStdString(value->get<std::string>()).trimmed();
        bool ok = false;
        const double d = text.toDouble(&ok);  // QString::toDouble reads the C locale
        // The text forms "inf" and "nan" convert without an error, so finiteness is tested
        // separately; one such row would spoil every sum it enters.
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

std::optional<LogTime> timeOf(const Json& map, std::initializer_list<const char*> keys)
{
    // Just one text is tried: if the first one found does not parse, the later keys are not
    // consulted.
    const std::optional<QString> text = model_json::firstText(map, keys);
    if (!text)
        return std::nullopt;
    return LogDates::parseIso(*text);
}

std::optional<EnergyLog> energyLogOf(const Json& map, const QDateTime& now, bool* defaulted)
{
    EnergyLog log;
    log.deviceId = textOr(map, {"deviceId", "DeviceId"});
    log.socketId = textOr(map, {"socketId", "SocketId"});
    log.usage = asDouble(present(map, {"usage", "Usage"}));
    // A row without both ids or a readable usage is rejected. This happens before the time is
    // read, so a rejected row never raises the defaulted flag.
    if (log.deviceId.isEmpty() || log.socketId.isEmpty() || !log.usage)
        return std::nullopt;
    log.dateTime = timeOrNow(map, {"dateTime", "DateTime"}, now, defaulted).time;
    // The moment is stored once as a number, which the sort and the gap search compare directly.
    log.ms = log.dateTime.toMSecsSinceEpoch();
    return log;
}

ScheduleLog scheduleLogOf(const Json& map, const QDateTime& now, bool* defaulted)
{
    ScheduleLog r;
    r.id = textOr(map, {"id", "Id"});
    r.deviceId = textOr(map, {"deviceId", "DeviceId"});
    r.socketId = textOr(map, {"socketId", "SocketId"});
    r.scheduledForUtc = timeOrNow(map, {"scheduledForUtc", "ScheduledForUtc"}, now, defaulted);
    // Everything but "off" in any letter case reads as "on", a missing action included.
    r.action = textOr(map, {"action", "Action"}).toLower() == QLatin1String("off") ? QStringLiteral("off")
                                                                                   : QStringLiteral("on");
    r.sentAtUtc = timeOrNow(map, {"sentAtUtc", "SentAtUtc"}, now, defaulted);
    // No fallback to now here: an absent acknowledgement has to stay absent for ackSeconds() to
    // leave it out.
    r.ackAtUtc = timeOf(map, {"ackAtUtc", "AckAtUtc"});
    r.success = strictTrue(map, {"success", "Success"});
    r.notes = model_json::firstText(map, {"notes", "Notes"});
    return r;
}

ActionRecord actionOf(const Json& map)
{
    ActionRecord r;
    r.raw = map;
    // May stay empty; filterActions() and gapsUsingUsage() pass over such a record, while
    // countOnOff() still counts it.
    r.time = timeOf(map, {"createdDate", "CreatedDate", "timestamp", "time"});
    // The state as the device reports it, in whichever form it comes: a
    // plug that sends "true" or 1 was on, and the chart must say so.
    r.on = model_json::lenientBool(present(map, {"status", "Status"}));
    r.message = textOr(map, {"message", "Message"});
    r.deviceId = textOr(map, {"deviceId", "DeviceId"});
    r.socketId = textOr(map, {"socketId", "SocketId"});
    return r;
}

ConnectionEvent connectionOf(const Json& map)
{
    ConnectionEvent e;
    e.raw = map;
    e.time = timeOf(map, {"createdDate", "CreatedDate"});
    // Read strictly, unlike the state in actionOf(): an "isAlive" of 1 counts as a disconnection.
    e.alive = strictTrue(map, {"isAlive", "IsAlive"});
    e.message = textOr(map, {"message"});
    e.extensionId = textOr(map, {"extensionId", "ExtensionId", "deviceId", "DeviceId"});
    return e;
}

// Entries that are not objects are skipped without an error, and a value that is not an array
// gives an empty list.
QList<Json> mapsOf(const Json& list)
{
    QList<Json> out;
    if (!list.is_array())
        return out;
    for (const Json& e : list) {
        if (e.is_object())
            out.append(e);
    }
    return out;
}

QList<Json> socketLogsOf(const Json& data)
{
    const auto listIn = [](const Json& map) -> const Json* {
        // The first key that is not null decides: if "Logs" holds a text, an array under "logs" is
        // not looked at.
        const Json* list = present(map, {"Logs", "logs", "value"});
        return list && list->is_array() ? list : nullptr;
    };
    if (const Json* inner = present(data, {"data", "Data"}); inner && inner->is_object()) {
        // An empty inner list does not settle the matter: {"data": {"logs": []}, "value": [{"id":
        // 1}]} falls through to the outer "value" and returns its one row.
        if (const Json* list = listIn(*inner); list && !list->empty())
            return mapsOf(*list);
    }
    if (const Json* list = listIn(data))
        return mapsOf(*list);
    return {};
}

// A missing or malformed "value" is simply an empty list here; strictListOf() is the variant that
// tells them apart.
QList<Json> valueListOf(const Json& data)
{
    const Json* list = present(data, {"value"});
    return list && list->is_array() ? mapsOf(*list) : QList<Json>();
}

// No data at all means an empty list, while data without a "value" array gives nullopt, so a
// caller can tell "nothing there" from an answer of the wrong shape.
std::optional<QList<Json>> strictListOf(const std::optional<Json>& data)
{
    if (!data)
        return QList<Json>();
    const Json* list = present(*data, {"value"});
    if (!list || !list->is_array())
        return std::nullopt;
    return mapsOf(*list);
}

void sortOldestFirst(QList<EnergyLog>& logs)
{
    std::stable_sort(logs.begin(), logs.end(), [](const EnergyLog& a, const EnergyLog& b) { return a.ms < b.ms; });
}

void sortNewestFirst(QList<ScheduleLog>& logs)
{
    std::stable_sort(logs.begin(), logs.end(), [](const ScheduleLog& a, const ScheduleLog& b) {
        return msOf(a.scheduledForUtc) > msOf(b.scheduledForUtc);
    });
}

// --- filters and sums -------------------------------------------------------------

QList<EnergyLog> filterEnergy(const QList<EnergyLog>& logs, const ReportSelection& sel)
{
    if (sel.isAll())
        return logs;
    const QString device = sel.devicePart();
    const QString socket = sel.socketPart();
    QList<EnergyLog> out;
    for (const EnergyLog& l : logs) {
        // An empty part matches everything, so "dev1:" keeps all sockets of dev1.
        if ((device.isEmpty() || device == l.deviceId) && (socket.isEmpty() || socket == l.socketId))
            out.append(l);
    }
    return out;
}

QList<ActionRecord> filterActions(const QList<ActionRecord>& records, const ReportSelection& sel, qint64 fromMs,
                                  qint64 toMs)
{
    // Only a key of exactly two parts narrows the records; with any other number of parts the time
    // range alone decides.
    const bool bySocket = !sel.isAll() && sel.parts().size() == 2;
    QList<ActionRecord> out;
    for (const ActionRecord& r : records) {
        if (!r.time || !inRange(msOf(*r.time), fromMs, toMs))
            continue;
        if (bySocket &&
            (r.deviceId != sel.devicePart() || (!sel.socketPart().isEmpty() && r.socketId != sel.socketPart())))
            continue;
        out.append(r);
    }
    sortByMsDescending(out);
    return out;
}

QList<ConnectionEvent> filterConnections(const QList<ConnectionEvent>& events, const ReportSelection& sel,
                                         qint64 fromMs, qint64 toMs)
{
    QList<ConnectionEvent> out;
    for (const ConnectionEvent& e : events) {
        if (!e.time || !inRange(msOf(*e.time), fromMs, toMs))
            continue;
        // Events belong to a plug as a whole, so "dev1:2" and "dev1:" select the same ones.
        if (!sel.isAll() && e.extensionId != sel.devicePart())
            continue;
        out.append(e);
    }
    sortByMsDescending(out);
    return out;
}

QList<BarItem> aggregateDaily(const QList<EnergyLog>& logs)
{
    QHash<QDate, double> sums;
    for (const EnergyLog& l : logs)
        sums[l.dateTime.toLocalTime().date()] += l.usage.value_or(0);
    // A hash has no useful order, so the days are sorted before the bars are built. A day without
    // logs gets no bar, not one of zero.
    QList<QDate> days = sums.keys();
    std::sort(days.begin(), days.end());
    QList<BarItem> out;
    out.reserve(days.size());
    for (const QDate& d : days)
        out.append(BarItem{LogDates::fmtDate(QDateTime(d, QTime(0, 0), Qt::LocalTime)), sums.value(d)});
    return out;
}

QList<PieSlice> bySocket(const QList<EnergyLog>& logs)
{
    QList<PieSlice> out;
    // Maps a key to its index in out. The indexes hold because out only grows at its end during
    // the loop; sorting has to wait until the last lookup is done.
    QHash<QString, qsizetype> at;
    for (const EnergyLog& l : logs) {
        const QString key = l.deviceId + QLatin1Char(':') + l.socketId;
        const auto it = at.constFind(key);
        if (it == at.constEnd()) {
            at.insert(key, out.size());
            out.append(PieSlice{key, l.usage.value_or(0)});
        } else {
            out[*it].value += l.usage.value_or(0);
        }
    }
    // Sockets with equal sums stay in the order in which they were first seen.
    std::stable_sort(out.begin(), out.end(), [](const PieSlice& a, const PieSlice& b) { return a.value > b.value; });
    return out;
}

std::pair<int, int> countOnOff(const QList<ActionRecord>& records)
{
    int on = 0;
    for (const ActionRecord& r : records)
        on += r.on ? 1 : 0;
    return {on, static_cast<int>(records.size()) - on};
}

QList<Gap> gapsUsingUsage(const QList<ActionRecord>& records, const QList<EnergyLog>& energy,
                          const ReportSelection& sel, qint64 fromMs, qint64 toMs)
{
    const bool filtered = !sel.isAll();
    const QString device = sel.devicePart();
    const QString socket = sel.socketPart();
    // An unfiltered selection accepts every row; otherwise the plug must match, and the socket too
    // unless its part is empty.
    const auto matches = [&](const QString& d, const QString& s) {
        return !filtered || (d == device && (socket.isEmpty() || s == socket));
    };
    std::vector<qint64> instants;
    for (const ActionRecord& r : records) {
        if (r.time && inRange(msOf(*r.time), fromMs, toMs) && matches(r.deviceId, r.socketId))
            instants.push_back(msOf(*r.time));
    }
    for (const EnergyLog& l : energy) {
        if (inRange(l.ms, fromMs, toMs) && matches(l.deviceId, l.socketId))
            instants.push_back(l.ms);
    }
    const auto gap = [](qint64 a, qint64 b) { return Gap{static_cast<double>(a), static_cast<double>(b)}; };
    // With no sign of life the whole range is one gap, however short it is. The return also
    // protects front() and back() below, which need at least one element.
    if (instants.empty())
        return {gap(fromMs, toMs)};
    // Records and energy logs were gathered one after the other, so they must be merged into time
    // order before neighbours can be compared.
    std::sort(instants.begin(), instants.end());
    QList<Gap> out;
    // A gap must be strictly longer than kGapMs. Writing G for it, a range of 0 to 5G with
    // instants at G and 4G reports only G to 4G: the stretches at both ends are exactly G long.
    if (instants.front() - fromMs > kGapMs)
        out.append(gap(fromMs, instants.front()));
    for (size_t i = 1; i < instants.size(); ++i) {
        if (instants[i] - instants[i - 1] > kGapMs)
            out.append(gap(instants[i - 1], instants[i]));
    }
    if (toMs - instants.back() > kGapMs)
        out.append(gap(instants.back(), toMs));
    return out;
}

// --- labels and rows --------------------------------------------------------------

QString socketLabel(const QString& key, const QList<Ext>& extensions)
{
    const QStringList parts = key.split(QLatin1Char(':'));
    // A key without a colon names no socket and is returned unchanged; parts after the second are
    // ignored.
    if (parts.size() < 2)
        return key;
    const auto [socketName, deviceName] = namesOf(extensions, parts[0], parts[1]);
    return socketName + QStringLiteral(" \u2013 ") + deviceName;
}

QString selectionLabel(const ReportSelection& sel, const QList<Ext>& extensions)
{
    // Empty for everything, so the label can be appended to a title as it is; the other results
    // bring their own leading dash.
    if (sel.isAll() || sel.parts().size() != 2)
        return {};
    if (sel.socketPart().isEmpty()) {
        const Ext* ext = extensionOf(extensions, sel.devicePart());
        const QString deviceName = ext && ext->deviceName ? *ext->deviceName : sel.devicePart();
        return QStringLiteral(" \u2014 All sockets \u2014 ") + deviceName;
    }
    const auto [socketName, deviceName] = namesOf(extensions, sel.devicePart(), sel.socketPart());
    return QStringLiteral(" \u2014 ") + socketName + QStringLiteral(" \u2014 ") + deviceName;
}

QList<DropdownItem> dropdownItems(const QList<Ext>& extensions, const QString& selection)
{
    QList<DropdownItem> items{{QStringLiteral("all"), QStringLiteral("All Sockets")}};
    // "all" counts as seen from the start, which keeps a selection of "all" from being added a
    // second time below.
    QSet<QString> seen{QStringLiteral("all")};
    for (const Ext& e : extensions) {
        for (const Sock& s : e.sockets) {
            const QString value = e.id + QLatin1Char(':') + s.id;
            if (seen.contains(value))
                continue;
            seen.insert(value);
            items.append({value, s.name.value_or(s.id) + QStringLiteral(" \u2014 ") + e.deviceName.value_or(e.id)});
        }
    }
    // The current selection must be among the items even when its socket is no longer listed, or
    // when it is a whole-plug key such as "dev1:". It goes to index 1, right after "All Sockets".
    if (!seen.contains(selection)) {
        QString label = QStringLiteral("Selected socket");
        if (selection.endsWith(QLatin1Char(':'))) {
            // Without its closing colon the key is the plug's id, which also serves as the label
            // when the plug is unknown or unnamed.
            const QString id = selection.chopped(1);
            const Ext* ext = extensionOf(extensions, id);
            label = QStringLiteral("All sockets \u2014 ") + (ext && ext->deviceName ? *ext->deviceName : id);
        }
        items.insert(1, {selection, label});
    }
    return items;
}

QString actionTitle(const ActionRecord& r)
{
    QString title = r.on ? QStringLiteral("ON") : QStringLiteral("OFF");
    if (!r.message.isEmpty())
        title += QStringLiteral(" \u2014 ") + r.message;
    return title;
}

QString connectionTitle(const ConnectionEvent& e)
{
    if (!e.message.isEmpty())
        return e.message;
    return e.alive ? QStringLiteral("connection") : QStringLiteral("disconnection");
}

QString runTitle(const ScheduleLog& r)
{
    return r.action.toUpper() + QStringLiteral(" \u2022 ") +
        (r.success ? QStringLiteral("Success") : QStringLiteral("Failed"));
}

std::optional<qint64> ackSeconds(const ScheduleLog& r)
{
    if (!r.ackAtUtc)
        return std::nullopt;
    const double ms = static_cast<double>(msOf(*r.ackAtUtc) - msOf(r.sentAtUtc));
    // Rounds to the nearest second, halves away from zero: 1499 ms gives 1 and 1500 ms gives 2.
    // The division is done in double because an integer one would drop the fraction first.
    return static_cast<qint64>(std::round(ms / 1000.0));
}

QString runSubtitle(const ScheduleLog& r)
{
    const QString dot = QStringLiteral(" \u2022 ");
    // Each optional piece brings its own separator in front, so a missing socket, acknowledgement
    // or note leaves no stray bullet behind.
    QString out = rowTime(r.scheduledForUtc) + dot + r.deviceId;
    if (!r.socketId.isEmpty())
        out += dot + r.socketId;
    if (const std::optional<qint64> ack = ackSeconds(r))
        out += dot + QStringLiteral("ack: ") + QString::number(*ack) + QLatin1Char('s');
    if (r.notes && !r.notes->isEmpty())
        out += dot + *r.notes;
    return out;
}

QString rowTime(const std::optional<LogTime>& t)
{
    // A record without a time shows an empty text, so callers can pass the optional on untested.
    return t ? LogDates::formatLocalMillis(*t) : QString();
}

}  // namespace casoru::reports
