// What the reports derive from the loaded lists, in Europe/Berlin: records
// as the backend sends them, the socket and time filters, daily and
// per-socket sums, the disconnection intervals, labels, dropdown entries
// and row texts; and the four charts' geometry and their pixels.
#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <utility>

#include <gtest/gtest.h>

#include "app/features/misc/domain/report_records.h"
#include "app/features/misc/presentation/report_charts.h"

using namespace casoru;
using namespace casoru::reports;

namespace {

// Noon UTC is 14:00 in Berlin on this summer day. The readers get it as the moment of reading, so
// a row with a missing or unreadable time takes a value the tests can compare exactly, whatever
// the real clock shows.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2024-05-01T12:00:00.000Z"), Qt::ISODateWithMs);

// The trailing Z in the text matters: Qt reads ISO text without a zone as local time, which would
// move a value by two hours in a Berlin summer.
qint64 ms(const char* isoUtc)
{
    return QDateTime::fromString(QString::fromLatin1(isoUtc), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// Inverse of ms(). Formatting from a UTC date keeps the milliseconds and the Z, so a bound such as
// from - 1 survives the trip through JSON text and back.
QString isoAt(qint64 epochMs)
{
    return QDateTime::fromMSecsSinceEpoch(epochMs, Qt::UTC).toString(Qt::ISODateWithMs);
}

// Builds the record through actionOf rather than field by field, so the filter tests work on
// records read the same way as backend rows. The status is Json so that a test can pass the text
// "true" as well as a boolean.
ActionRecord actionAt(qint64 epochMs, const char* device = "e1", const char* socket = "s1", Json status = true)
{
    return actionOf(Json{
        {"createdDate", isoAt(epochMs).toStdString()}, {"deviceId", device}, {"socketId", socket}, {"status", status}});
}

// The result of energyLogOf is dereferenced without a check, so both ids must be non-empty: a
// sample without a device or socket is dropped and there would be nothing to dereference.
EnergyLog sampleAt(qint64 epochMs, double usage, const char* device = "e1", const char* socket = "s1")
{
    return *energyLogOf(
        Json{{"deviceId", device}, {"socketId", socket}, {"usage", usage}, {"dateTime", isoAt(epochMs).toStdString()}},
        kNow);
}

// Two plugs that mix the key spellings the reader has to accept. The first has a socket without a
// name, a repeated s1 and an entry that is no map; the second has no plug name. The label and
// dropdown tests below rely on each of these oddities.
const QList<Ext> kPlugs = {
    Ext::fromMap(Json{{"deviceId", "e1"},
                      {"deviceName", "Kitchen plug"},
                      {"sockets",
                       Json::array({{{"id", "s1"}, {"name", "Lamp"}},
                                    {{"socketId", "s2"}},
                                    {{"Id", "s1"}, {"Name", "Lamp again"}},
                                    "junk"})}}),
    Ext::fromMap(Json{{"Id", "e2"}, {"Sockets", Json::array({{{"SocketId", "k"}, {"SocketName", "Kettle"}}})}}),
};

// --- reading ----------------------------------------------------------------------

TEST(ReportRecords, RecordsAreReadAsTheBackendSendsThem)
{
    // Four entries leave three: the text "junk" is dropped, but the repeated s1 stays in the list.
    // Reading does not remove duplicates; dropdownItems and socketLabel deal with them later by
    // taking the first.
    ASSERT_EQ(kPlugs[0].sockets.size(), 3);
    EXPECT_EQ(kPlugs[0].sockets[1].id, "s2");
    EXPECT_FALSE(kPlugs[0].sockets[1].name.has_value());
    EXPECT_EQ(kPlugs[1].id, "e2");
    EXPECT_FALSE(kPlugs[1].deviceName.has_value());
    EXPECT_EQ(kPlugs[1].sockets[0].name, "Kettle");

    // Energy samples: a numeric text counts, anything else drops the sample.
    struct Sample {
        Json row;
        std::optional<double> usage;  // none: dropped
    };
    // Blanks around a number are ignored and an exponent is read, so " 1e2 " gives 100. A decimal
    // comma, blank text and a boolean are not taken as numbers, so none of them slips in as 0 or 1
    // and distorts a sum. A missing or empty id drops the sample too, because it could not be
    // assigned to a socket.
    const std::vector<Sample> samples = {
        {{{"deviceId", "e1"}, {"socketId", "s1"}, {"usage", 2.5}}, 2.5},
        {{{"DeviceId", "e1"}, {"SocketId", "s1"}, {"Usage", " 1e2 "}}, 100},
        {{{"deviceId", "e1"}, {"socketId", "s1"}, {"usage", "12,5"}}, std::nullopt},
        {{{"deviceId", "e1"}, {"socketId", "s1"}, {"usage", " "}}, std::nullopt},
        {{{"deviceId", "e1"}, {"socketId", "s1"}, {"usage", true}}, std::nullopt},
        {{{"deviceId", "e1"}, {"usage", 1}}, std::nullopt},
        {{{"deviceId", ""}, {"socketId", "s1"}, {"usage", 1}}, std::nullopt},
    };
    for (const Sample& s : samples) {
        // These rows carry no time, which alone does not drop a sample: the two valid ones are
        // kept with kNow as their time.
        const std::optional<EnergyLog> log = energyLogOf(s.row, kNow);
        // The assertion stops the test on a mismatch and prints the row, since the same check runs
        // for each row and the position alone would not tell which one failed.
        ASSERT_EQ(log.has_value(), s.usage.has_value()) << s.row.dump();
        if (log) {
            EXPECT_EQ(log->usage, s.usage) << s.row.dump();
        }
    }
    // An unreadable time takes the moment the answer is read, and says so.
    bool defaulted = false;
    // The flag is an optional out-parameter: the calls above leave it out. It lets the caller
    // count undated records, while the sample itself is kept.
    const std::optional<EnergyLog> undated =
        energyLogOf(Json{{"deviceId", "e1"}, {"socketId", "s1"}, {"usage", 1}, {"dateTime", "soon"}}, kNow, &defaulted);
    EXPECT_TRUE(defaulted);
    EXPECT_EQ(undated->ms, kNow.toMSecsSinceEpoch());
    // Local text is Berlin time (summer: UTC+2).
    EXPECT_EQ(energyLogOf(
                  Json{{"deviceId", "e1"}, {"socketId", "s1"}, {"usage", 1}, {"dateTime", "2024-05-01T14:00:00"}}, kNow)
                  ->ms,
              kNow.toMSecsSinceEpoch());

    // Socket actions: ON as the device said it, in any of its forms.
    for (const auto& [status, on] : std::vector<std::pair<Json, bool>>{{true, true},
                                                                       {"true", true},
                                                                       {" On ", true},
                                                                       {1, true},
                                                                       {0, false},
                                                                       {"off", false},
                                                                       {nullptr, false},
                                                                       {false, false}}) {
        // A row with nothing but a status still gives a record, unlike an energy sample without
        // ids. Null counts as OFF, so a missing answer from the device is not shown as switched
        // on.
        EXPECT_EQ(actionOf(Json{{"status", status}}).on, on) << status.dump();
    }
    EXPECT_TRUE(actionOf(Json{{"Status", true}, {"time", "2024-05-01T10:00:00Z"}}).time.has_value());
    // A number under the date key is not taken as an epoch value. The action simply has no time,
    // and unlike an energy sample it gets no substitute, so the range filter can drop it.
    EXPECT_FALSE(actionOf(Json{{"createdDate", 12}}).time.has_value());
    const ConnectionEvent ev = connectionOf(Json{{"DeviceId", "e9"}, {"IsAlive", "true"}, {"Message", "x"}});
    EXPECT_EQ(ev.extensionId, "e9");
    // The text "true" under this spelling does not make the event alive, while the same text makes
    // a socket action ON. The two readers do not share their rules.
    EXPECT_FALSE(ev.alive);
    EXPECT_EQ(ev.message, "");  // "message" is the only key read

    // Schedule runs.
    defaulted = false;
    // Three fallbacks meet in one row: the missing run time takes kNow and sets the flag, the
    // unreadable acknowledgement stays empty without a substitute, and the action is lower-cased.
    const ScheduleLog run = scheduleLogOf(
        Json{{"Action", "OFF"}, {"success", 1}, {"sentAtUtc", "2024-05-01T10:00:00Z"}, {"ackAtUtc", "nope"}}, kNow,
        &defaulted);
    EXPECT_EQ(run.action, "off");
    // The number 1 is not accepted as success here, although a socket action with status 1 is ON.
    EXPECT_FALSE(run.success);
    EXPECT_FALSE(run.ackAtUtc.has_value());
    EXPECT_TRUE(defaulted);  // the run time is missing
    EXPECT_EQ(run.scheduledForUtc.time, kNow);
    // A run that does not name its action counts as "on", so even an empty map gives a complete
    // record.
    EXPECT_EQ(scheduleLogOf(Json::object(), kNow).action, "on");
}

// Three helpers take the list out of an answer with different strictness: socketLogsOf tries
// several places, valueListOf falls back to an empty list, and strictListOf tells an empty list
// from an answer of the wrong shape.
TEST(ReportRecords, EachAnswerUnwrapsItsOwnWay)
{
    const Json a{{"id", 1}};
    const Json b{{"id", 2}};
    // Socket actions: the inner map's list when it holds any, else the outer one.
    EXPECT_EQ(socketLogsOf(Json{{"data", {{"Logs", Json::array({a, 5})}}}, {"logs", Json::array({b})}}).size(), 1);
    // The inner list is there but empty, so the search goes on to the outer map and finds two
    // records under "value".
    EXPECT_EQ(socketLogsOf(Json{{"Data", {{"logs", Json::array()}}}, {"value", Json::array({b, b})}}).size(), 2);
    // The inner "value" is text and not a list, which counts as holding nothing; the outer "Logs"
    // is used instead.
    EXPECT_EQ(socketLogsOf(Json{{"data", {{"value", "x"}}}, {"Logs", Json::array({a})}}).size(), 1);
    // A list directly under "data" is not looked into, because only a map there is searched for
    // its own list.
    EXPECT_TRUE(socketLogsOf(Json{{"data", Json::array({a})}}).isEmpty());
    // Connection events: "value" only.
    EXPECT_EQ(valueListOf(Json{{"value", Json::array({a, "x", b})}}).size(), 2);
    EXPECT_TRUE(valueListOf(Json{{"logs", Json::array({a})}}).isEmpty());
    // Energy and runs: a map without a "value" list is refused.
    EXPECT_EQ(strictListOf(Json{{"value", Json::array({a})}})->size(), 1);
    // No answer at all is an empty list and not a refusal. Only content of the wrong shape gives
    // nullopt, which the caller can turn into an error.
    EXPECT_TRUE(strictListOf(std::nullopt)->isEmpty());
    EXPECT_FALSE(strictListOf(Json{{"samples", Json::array({a})}}).has_value());
    // The key alone is not enough: a single map under "value" is refused rather than wrapped into
    // a list of one.
    EXPECT_FALSE(strictListOf(Json{{"value", a}}).has_value());
}

// --- filters, sums and gaps -------------------------------------------------------------

TEST(ReportFilters, TheSelectionAndRangeNarrowEachList)
{
    const qint64 from = ms("2024-05-01T08:00:00.000Z");
    const qint64 to = ms("2024-05-01T12:00:00.000Z");
    // One record on each side of both bounds, one millisecond apart, shows whether the bounds are
    // inclusive. The others cover a second socket, a second plug and a record without a time.
    const QList<ActionRecord> actions = {actionAt(from - 1),
                                         actionAt(from),
                                         actionAt(to, "e1", "s2"),
                                         actionAt(to + 1),
                                         actionAt(from + 10, "e2", "k"),
                                         actionOf(Json{{"deviceId", "e1"}, {"socketId", "s1"}})};
    // Reads the time without checking that there is one. That holds only for filtered lists, since
    // the filter removes undated records; the raw list above would break it.
    const auto times = [](const QList<ActionRecord>& list) {
        QList<qint64> out;
        for (const ActionRecord& r : list)
            out << r.time->time.toMSecsSinceEpoch();
        return out;
    };
    // Both ends inclusive, newest first; an undated record never passes.
    EXPECT_EQ(times(filterActions(actions, ReportSelection(), from, to)), (QList<qint64>{to, from + 10, from}));
    // Only the record at from remains: the other dated e1:s1 records lie one millisecond outside
    // the range, and the last one has no time.
    EXPECT_EQ(times(filterActions(actions, ReportSelection("e1:s1"), from, to)), (QList<qint64>{from}));
    // An empty socket part selects the whole plug, so the s2 record at to joins the s1 record at
    // from.
    EXPECT_EQ(times(filterActions(actions, ReportSelection("e1:"), from, to)), (QList<qint64>{to, from}));
    // Three parts filter nothing.
    EXPECT_EQ(filterActions(actions, ReportSelection("e1:s1:x"), from, to).size(), 3);
    // "From" after "To": nothing.
    EXPECT_TRUE(filterActions(actions, ReportSelection(), to, from).isEmpty());

    // The plug's id is accepted under "extensionId" as well as "deviceId". The third event lies
    // one millisecond past the end, so two of three remain for the whole range.
    const QList<ConnectionEvent> events = {
        connectionOf(Json{{"extensionId", "e1"}, {"createdDate", isoAt(from).toStdString()}}),
        connectionOf(Json{{"deviceId", "e2"}, {"createdDate", isoAt(to).toStdString()}}),
        connectionOf(Json{{"extensionId", "e1"}, {"createdDate", isoAt(to + 1).toStdString()}}),
    };
    EXPECT_EQ(filterConnections(events, ReportSelection(), from, to).size(), 2);
    // The socket part plays no part.
    EXPECT_EQ(filterConnections(events, ReportSelection("e1:zz"), from, to).size(), 1);
    EXPECT_EQ(filterConnections(events, ReportSelection("e2:"), from, to)[0].extensionId, "e2");

    // Energy: the socket filter alone, whatever the range.
    const QList<EnergyLog> energy = {sampleAt(0, 1), sampleAt(from, 2, "e1", "s2"), sampleAt(to, 3, "e2", "k")};
    // The sample at epoch 0 counts too, although it lies decades before the range used above. The
    // range of the samples is set by the request that loads them, not by this filter.
    EXPECT_EQ(filterEnergy(energy, ReportSelection()).size(), 3);
    EXPECT_EQ(filterEnergy(energy, ReportSelection("e1:")).size(), 2);
    EXPECT_EQ(filterEnergy(energy, ReportSelection("e1:s1")).size(), 1);
    // An empty plug part matches any plug, just as an empty socket part matches any socket.
    EXPECT_EQ(filterEnergy(energy, ReportSelection(":k")).size(), 1);
}

TEST(ReportFilters, DaysAreLocalAndSocketsLargestFirst)
{
    // 23:59 and 00:01 in Berlin (UTC+2).
    const QList<EnergyLog> logs = {
        sampleAt(ms("2024-05-01T21:59:00.000Z"), 1.5), sampleAt(ms("2024-05-01T22:01:00.000Z"), 2, "e1", "s2"),
        sampleAt(ms("2024-04-30T10:00:00.000Z"), 0.25), sampleAt(ms("2024-05-01T23:00:00.000Z"), 4, "e1", "s2")};
    // 22:01 and 23:00 UTC on May 1 are 00:01 and 01:00 on May 2 in Berlin, so 2 and 4 add up to 6
    // on that day, while 21:59 UTC stays on May 1. The days come out in date order although the
    // April sample is third in the input.
    EXPECT_EQ(aggregateDaily(logs), (QList<BarItem>{{"2024-04-30", 0.25}, {"2024-05-01", 1.5}, {"2024-05-02", 6}}));
    // The sums run over all days: 2 + 4 for s2 and 1.5 + 0.25 for s1. The order follows the sum
    // and not the first appearance, or s1 would lead.
    EXPECT_EQ(bySocket(logs), (QList<PieSlice>{{"e1:s2", 6}, {"e1:s1", 1.75}}));
    EXPECT_TRUE(aggregateDaily({}).isEmpty());
    // The pair holds ON first, then OFF. The status given as the text "true" adds to the ON count.
    EXPECT_EQ(countOnOff({actionAt(1), actionAt(2, "e1", "s1", "true"), actionAt(3, "e1", "s1", false)}),
              (std::pair{2, 1}));
}

// A silence is a stretch of more than ten minutes in which neither an action nor an energy sample
// falls. The range's own ends act as events, so a quiet start or end is found as well.
TEST(ReportFilters, SilencesOverTheRangeCountActionsAndEveryLoadedSample)
{
    const qint64 a = ms("2024-05-01T08:00:00.000Z");
    const qint64 b = a + 3'600'000;
    const ReportSelection all;
    // All actions made here belong to e1:s1, so a test only lists times. Energy and selection have
    // defaults, which keeps the table below to the actions alone.
    const auto gaps = [&](const QList<qint64>& actionTimes, const QList<EnergyLog>& energy = {},
                          const ReportSelection& sel = ReportSelection()) {
        QList<ActionRecord> records;
        for (qint64 t : actionTimes)
            records << actionAt(t);
        return gapsUsingUsage(records, energy, sel, a, b);
    };
    // Gap holds doubles because the charts use it with point coordinates. Epoch milliseconds are
    // far below 2^53, so the conversion is exact and comparing with == is valid.
    const auto d = [](qint64 x, qint64 y) { return Gap{static_cast<double>(x), static_cast<double>(y)}; };
    struct Case {
        const char* what;
        QList<qint64> times;
        QList<Gap> expected;
    };
    // The range is one hour, 3 600 000 ms. Exactly 600 000 ms between neighbours is no silence,
    // 600 001 ms is. In the 600 001 ms case six steps give only five silences, because the last
    // one, from a + 3 000 005 to b, lasts 599 995 ms. Events outside the range are ignored and do
    // not shorten the silence at its edges.
    const std::vector<Case> cases = {
        {"nothing happened", {}, {d(a, b)}},
        {"edges exactly ten minutes away", {a + 600'000, b - 600'000}, {d(a + 600'000, b - 600'000)}},
        {"600000 ms apart", {a, a + 600'000, a + 1'200'000, a + 1'800'000, a + 2'400'000, a + 3'000'000, b}, {}},
        {"600001 ms apart",
         {a, a + 600'001, a + 1'200'002, a + 1'800'003, a + 2'400'004, a + 3'000'005, b},
         {d(a, a + 600'001), d(a + 600'001, a + 1'200'002), d(a + 1'200'002, a + 1'800'003),
          d(a + 1'800'003, a + 2'400'004), d(a + 2'400'004, a + 3'000'005)}},
        {"one ms late at the start", {a + 600'001, a + 1'000'000, b - 1}, {d(a, a + 600'001), d(a + 1'000'000, b - 1)}},
        {"outside the range only", {a - 1, b + 1}, {d(a, b)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gaps(c.times), c.expected) << c.what;

    // Every loaded sample of the selection inside the range fills silences.
    QList<EnergyLog> energy;
    // Thirteen samples of e1:s1, five minutes apart and including both ends, so no stretch reaches
    // the limit even without a single action.
    for (qint64 t = a; t <= b; t += 300'000)
        energy << sampleAt(t, 1);
    EXPECT_TRUE(gaps({}, energy).isEmpty());
    EXPECT_TRUE(gaps({}, energy, ReportSelection("e1:")).isEmpty());
    // The samples go through the selection first. Those of s1 say nothing about s2, so the whole
    // hour is silent again.
    EXPECT_EQ(gaps({}, energy, ReportSelection("e1:s2")), (QList<Gap>{d(a, b)}));
    // The socket id alone is not enough: e2:s1 shares "s1" with the samples but names another
    // plug.
    EXPECT_EQ(gaps({}, energy, ReportSelection("e2:s1")).size(), 1);
}

// --- labels and rows ----------------------------------------------------------------------

TEST(ReportLabels, SocketsAreNamedWithTheirPlug)
{
    // The key s1 occurs twice in this plug and the first entry gives the name, not "Lamp again".
    // This label joins its parts with an en dash, selectionLabel below with an em dash.
    EXPECT_EQ(socketLabel("e1:s1", kPlugs), "Lamp \u2013 Kitchen plug");
    EXPECT_EQ(socketLabel("e1:s2", kPlugs), "s2 \u2013 Kitchen plug");
    EXPECT_EQ(socketLabel("e2:k", kPlugs), "Kettle \u2013 e2");
    // A socket that is in no loaded plug is still labelled, by its two ids. A key without a colon
    // cannot be split and is returned unchanged.
    EXPECT_EQ(socketLabel("e9:x", kPlugs), "x \u2013 e9");
    EXPECT_EQ(socketLabel("plain", kPlugs), "plain");

    // The whole selection gives empty text and the others begin with a dash, so the result can be
    // appended to the screen's title without a special case.
    EXPECT_EQ(selectionLabel(ReportSelection("all"), kPlugs), "");
    EXPECT_EQ(selectionLabel(ReportSelection("e1:s1"), kPlugs), " \u2014 Lamp \u2014 Kitchen plug");
    EXPECT_EQ(selectionLabel(ReportSelection("e9:x"), kPlugs), " \u2014 x \u2014 e9");
    EXPECT_EQ(selectionLabel(ReportSelection("e1:"), kPlugs), " \u2014 All sockets \u2014 Kitchen plug");
    // A selection of three parts filters nothing, so it gets no label either, the same as "all".
    EXPECT_EQ(selectionLabel(ReportSelection("e1:s1:x"), kPlugs), "");

    const QList<DropdownItem> base = {{"all", "All Sockets"},
                                      {"e1:s1", "Lamp \u2014 Kitchen plug"},
                                      {"e1:s2", "s2 \u2014 Kitchen plug"},
                                      {"e2:k", "Kettle \u2014 e2"}};
    // The repeated socket keeps its first entry.
    EXPECT_EQ(dropdownItems(kPlugs, "e1:s1"), base);
    QList<DropdownItem> unknown = base;
    // The entry goes in at index 1, right after "All Sockets". Without it the current selection
    // would have no matching entry in the list to show.
    unknown.insert(1, {"e1:zz", "Selected socket"});
    EXPECT_EQ(dropdownItems(kPlugs, "e1:zz"), unknown);
    EXPECT_EQ(dropdownItems(kPlugs, "e1:").value(1), (DropdownItem{"e1:", "All sockets \u2014 Kitchen plug"}));
    // The entry for a whole plug does not depend on the plug being loaded: with no plugs at all
    // the id stands in for the name.
    EXPECT_EQ(dropdownItems({}, "e7:").value(1), (DropdownItem{"e7:", "All sockets \u2014 e7"}));
}

TEST(ReportLabels, RowsTellStateTimeAndAcknowledgement)
{
    EXPECT_EQ(actionTitle(actionOf(Json{{"status", true}, {"message", "Tap"}})), "ON \u2014 Tap");
    EXPECT_EQ(actionTitle(actionOf(Json{{"status", "true"}})), "ON");
    EXPECT_EQ(actionTitle(actionOf(Json{{"status", "false"}})), "OFF");
    EXPECT_EQ(connectionTitle(connectionOf(Json{{"isAlive", true}})), "connection");
    // An empty message counts as none, so the title falls back to the state instead of being
    // blank.
    EXPECT_EQ(connectionTitle(connectionOf(Json{{"isAlive", false}, {"message", ""}})), "disconnection");

    // Starts from a complete, successful run and lays the case's keys over it, so a case states
    // only what differs. The check for a map is needed because runWith({}) passes a null value,
    // and merging null into the row would throw.
    const auto runWith = [](Json extra) {
        Json row{{"deviceId", "e1"},
                 {"scheduledForUtc", "2024-05-01T08:20:00Z"},
                 {"sentAtUtc", "2024-05-01T08:20:00.000Z"},
                 {"success", true}};
        if (extra.is_object())
            row.update(extra);
        return scheduleLogOf(row, kNow);
    };
    struct Case {
        Json extra;
        const char* subtitle;
    };
    // 08:20 UTC shows as 10:20 in Berlin. The acknowledgement is rounded to whole seconds, halves
    // away from zero: 1.5 s gives 2s, 1.4 s gives 1s and -1.5 s gives -2s. The time has three
    // decimals, or six when the text carries more, with the seventh cut off: .1234567 becomes
    // .123456. Empty notes add no separator.
    const std::vector<Case> cases = {
        {{{"ackAtUtc", "2024-05-01T08:20:01.500Z"}}, "2024-05-01 10:20:00.000 \u2022 e1 \u2022 ack: 2s"},
        {{{"ackAtUtc", "2024-05-01T08:20:01.400Z"}, {"socketId", "s1"}},
         "2024-05-01 10:20:00.000 \u2022 e1 \u2022 s1 \u2022 ack: 1s"},
        {{{"notes", "late"}}, "2024-05-01 10:20:00.000 \u2022 e1 \u2022 late"},
        {{{"ackAtUtc", "2024-05-01T08:19:58.500Z"}, {"notes", ""}},
         "2024-05-01 10:20:00.000 \u2022 e1 \u2022 ack: -2s"},
        {{{"scheduledForUtc", "2024-05-01T08:20:00.1234567Z"}}, "2024-05-01 10:20:00.123456 \u2022 e1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runSubtitle(runWith(c.extra)), QString::fromUtf8(c.subtitle)) << c.extra.dump();
    EXPECT_EQ(runTitle(runWith({{"action", "off"}, {"success", false}})), "OFF \u2022 Failed");
    EXPECT_EQ(runTitle(runWith({})), "ON \u2022 Success");
    EXPECT_EQ(rowTime(std::nullopt), "");
}

// --- charts -------------------------------------------------------------------------------

using ReportSeriesEntry = ReportSeries::Entry;
namespace rc = report_chart;

// The keys and labels carry the index, so a test can tell which entry survived. The values should
// be given largest first, the order in which bySocket delivers them.
QList<ReportSeriesEntry> slicesOf(const QList<double>& values)
{
    QList<ReportSeriesEntry> out;
    for (qsizetype i = 0; i < values.size(); ++i)
        out.append({QStringLiteral("e1:s%1").arg(i), QStringLiteral("S%1").arg(i), values[i]});
    return out;
}

TEST(ReportCharts, ColoursGapsAndSlices)
{
    // The index depends on the key alone, so a socket keeps its colour when its rank or the number
    // of slices changes. An empty key is valid and gives the first colour.
    for (const auto& [key, index] :
         std::vector<std::pair<QString, int>>{{"", 0}, {"a", 1}, {"abc", 2}, {"__others__", 3}}) {
        EXPECT_EQ(rc::colorIndexForKey(key), index) << key.toStdString();
    }
    EXPECT_EQ(rc::colorForKey("__others__"), 0xFFF4511Eu);
    // A long key keeps the hash's low 31 bits (a signed 32-bit hash gives 3).
    EXPECT_EQ(rc::colorIndexForKey(QStringLiteral("abcdefghij")), 5);

    EXPECT_TRUE(rc::computeGapsRaw({0, 600'000, 1'200'000}).isEmpty());
    EXPECT_EQ(rc::computeGapsRaw({0, 600'001, 700'000}), (QList<Gap>{{0, 600'001}}));
    // Only the spaces between points are examined. A single point has none, and unlike
    // gapsUsingUsage this function knows no range whose ends could count.
    EXPECT_TRUE(rc::computeGapsRaw({5}).isEmpty());

    // Eight slices as they are; nine: seven and "Others" with the two smallest.
    EXPECT_EQ(rc::shownSlices(slicesOf({8, 7, 6, 5, 4, 3, 2, 1})).size(), 8);
    const QList<ReportSeriesEntry> nine = rc::shownSlices(slicesOf({9, 8, 7, 6, 5, 4, 3, 2, 1}));
    // The entry at index 7 is read next, so a wrong size has to stop the test here. The last slice
    // adds up 2 + 1 = 3 and takes a key of its own, which also fixes its colour.
    ASSERT_EQ(nine.size(), 8);
    EXPECT_EQ(nine[7].key, rc::kOthersKey);
    EXPECT_EQ(nine[7].value, 3);
    EXPECT_EQ(rc::legendText(nine[7]), "Others (3.00)");
    EXPECT_EQ(rc::wedgesOf(nine).size(), 8);
    // The two slices to be merged are both zero, so their sum is 0 and no "Others" appears: seven
    // slices remain instead of eight.
    EXPECT_EQ(rc::shownSlices(slicesOf({9, 8, 7, 6, 5, 4, 3, 0, 0})).size(), 7);
    // All zero: no wedge, the full legend.
    const QList<ReportSeriesEntry> zero = slicesOf({0, 0, 0});
    // With a total of 0 there is no share to compute, so no wedge is made. The legend still lists
    // the sockets with their zero sums.
    EXPECT_TRUE(rc::wedgesOf(zero).isEmpty());
    EXPECT_EQ(rc::legendText(zero[2]), "S2 (0.00)");
    const QList<rc::Wedge> w = rc::wedgesOf(slicesOf({3, 1}));
    // 3 of 4 is three quarters of the circle, 270 degrees, and the next wedge starts where this
    // one ends.
    EXPECT_DOUBLE_EQ(w[0].sweepDeg, 270);
    EXPECT_DOUBLE_EQ(w[1].startDeg, 270);
}

TEST(ReportCharts, SeriesAndBarGeometry)
{
    // One sample: the dot at the bottom left, labels from usage + 1 down.
    const rc::SeriesScale one = *rc::seriesScale({QPointF(1000, 2.5)});
    // The plot leaves 42 pixels on the left, 16 on the right and at the top, and 28 at the bottom:
    // in 600 by 280 it spans x from 42 to 584 and y from 16 to 252.
    EXPECT_EQ(rc::seriesAt(QPointF(1000, 2.5), one, 600, 280), QPointF(42, 252));
    // A single sample has no spread to divide by, so both axes are given a span of 1: usage runs
    // from 2.50 at the bottom line to 3.50 at the top, and time from 1000 to 1001.
    EXPECT_EQ(rc::seriesValueLabel(0, one), "3.50");
    EXPECT_EQ(rc::seriesValueLabel(4, one), "2.50");
    EXPECT_DOUBLE_EQ(rc::seriesTimeAt(4, one), 1001);
    EXPECT_FALSE(rc::seriesScale({}).has_value());
    // Equal usage: a flat line on the bottom line; the axis does not start at 0.
    const rc::SeriesScale flat = *rc::seriesScale({QPointF(0, 5), QPointF(100, 5)});
    EXPECT_DOUBLE_EQ(rc::seriesAt(QPointF(100, 5), flat, 600, 280).y(), 252);
    EXPECT_DOUBLE_EQ(rc::seriesAt(QPointF(100, 5), flat, 600, 280).x(), 584);
    const rc::SeriesScale span = *rc::seriesScale({QPointF(0, 10), QPointF(100, 20)});
    // 15 lies halfway between 10 and 20, so the point sits half the plot height of 236 below the
    // top line at 16.
    EXPECT_DOUBLE_EQ(rc::seriesAt(QPointF(50, 15), span, 600, 280).y(), 16 + 118);

    // Bars: the first on the left edge, the last on the right; one bar on the left.
    EXPECT_DOUBLE_EQ(rc::barX(0, 3, 600), 42);
    EXPECT_DOUBLE_EQ(rc::barX(2, 3, 600), 584);
    // With one bar there is no distance between first and last to divide; it takes the left edge
    // instead of a position computed from 0 / 0.
    EXPECT_DOUBLE_EQ(rc::barX(0, 1, 600), 42);
    EXPECT_DOUBLE_EQ(rc::barTop(4, 4, 220), 16);
    // With a maximum of 0 the bar ends on the base line, 220 - 28 = 192, and has no height.
    EXPECT_DOUBLE_EQ(rc::barTop(0, 0, 220), 192);
    EXPECT_EQ(rc::barValueLabel(0, 0), "0.00");
    EXPECT_EQ(rc::barValueLabel(1, 8), "6.00");
    // The maximum starts from 0, so negative values alone do not turn the scale upside down.
    EXPECT_DOUBLE_EQ(rc::barMaximum({{"a", "a", -3}}), 0);

    // On/off: a band per silence, at least a pixel wide.
    const QList<rc::Band> bands = rc::bandsOf({QPointF(0, 1), QPointF(600'001, 0), QPointF(1'200'001, 1)}, 660);
    // Only the first interval is longer than 600 000 ms; the second is exactly that long and gets
    // no band.
    ASSERT_EQ(bands.size(), 1);
    EXPECT_DOUBLE_EQ(bands[0].x, 30);
    // The margins are 30 pixels on each side, which leaves 600 for 1 200 001 ms. The band of 600
    // 001 ms is therefore a fraction of a pixel wider than 300, hence the tolerance.
    EXPECT_NEAR(bands[0].width, 300, 0.001);
    EXPECT_TRUE(rc::bandsOf({QPointF(0, 1), QPointF(600'000, 0)}, 660).isEmpty());
    // Records as received: unreadable times count as 0, "true" as text is ON.
    const QList<QPointF> pts = rc::scatterPointsOf(
        {Json{{"time", "2024-05-01T10:00:00Z"}, {"status", "true"}}, Json{{"timestamp", "x"}, {"Status", false}}});
    // The points are sorted by time: the record with the unreadable time came second but stands
    // first, at 0.
    EXPECT_EQ(pts, (QList<QPointF>{QPointF(0, 0), QPointF(ms("2024-05-01T10:00:00.000Z"), 1)}));
    EXPECT_DOUBLE_EQ(rc::scatterX(5, 5, 0, 660), 30);
}

// Paints without a window: the chart gets its size and series, then draws straight into an image.
// The white ground makes an untouched pixel recognisable. The painter is ended before the image is
// returned, so that no painter is still active on it when it is read.
QImage paintedBy(ReportChart& chart, ReportSeries* input, int width, int height)
{
    chart.setSize(QSizeF(width, height));
    chart.setInput(input);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    chart.paintInto(&p, width, height);
    p.end();
    return image;
}

TEST(ReportCharts, PaintedPixels)
{
    // The pie: one wedge in its key's colour.
    ReportSeries slices;
    slices.entries = {{"abc", "Lamp", 1}};
    UsagePieChart pie;
    // 412 leaves a square of 240 for the pie, a space of 12 and 160 for the legend. The pixel at
    // (120, 60) lies halfway between the centre and the top edge, well inside the only wedge.
    const QImage pieImage = paintedBy(pie, &slices, 412, 240);
    const QRectF box = rc::pieBox(412, 240);
    EXPECT_EQ(box, QRectF(0, 0, 240, 240));
    EXPECT_EQ(pieImage.pixel(120, 60), rc::colorForKey("abc"));
    EXPECT_EQ(pie.legend(), (QStringList{"Lamp (1.00)"}));
    // Its legend square, right of the pie.
    EXPECT_EQ(pieImage.pixel(412 - 160 + 5, 120), rc::colorForKey("abc"));

    // A band: the yellow at a quarter over white.
    ReportSeries dots;
    // An hour between the two points is one silence over the full width. The pixel read in the
    // middle is far from both dots, which sit in opposite corners.
    dots.points = {QPointF(0, 1), QPointF(3'600'000, 0)};
    OnOffScatterChart scatter;
    const QImage bandImage = paintedBy(scatter, &dots, 400, 300);
    const QColor seen = bandImage.pixelColor(200, 150);
    const QColor yellow = QColor::fromRgba(rc::kBandColor);
    // A quarter of the band's colour over white: a channel of 255 stays 255, one of 0 becomes
    // 191.25. The comparison allows 2 steps for rounding in the blend.
    const auto over = [](int c) { return 255 * 0.75 + c * 0.25; };
    EXPECT_NEAR(seen.red(), over(yellow.red()), 2);
    EXPECT_NEAR(seen.green(), over(yellow.green()), 2);
    EXPECT_NEAR(seen.blue(), over(yellow.blue()), 2);
    // ON lies on the upper line and OFF on the lower one, each 30 pixels from the edge. The first
    // point is at the left end and the last at the right.
    EXPECT_EQ(bandImage.pixel(30, 30), rc::kOnColor);
    EXPECT_EQ(bandImage.pixel(370, 270), rc::kOffColor);

    // One energy sample: its dot at the plot's bottom left.
    ReportSeries one;
    one.points = {QPointF(1000, 2)};
    UsageSeriesChart series;
    const QImage seriesImage = paintedBy(series, &one, 600, 280);
    EXPECT_EQ(seriesImage.pixel(42, 252), rc::kDotColor);

    // A day of usage: one bar on the left edge up to the top line.
    ReportSeries day;
    day.entries = {{"2024-05-01", "2024-05-01", 3}};
    UsageBarChart bars;
    const QImage barImage = paintedBy(bars, &day, 600, 220);
    // The bar is centred on x = 42 and fills the plot from 16 to 192, so 18 and 190 test both ends
    // just inside. At x = 50 the bar is already over, and y = 100 keeps clear of the value lines
    // at 60, 104 and 148.
    EXPECT_EQ(barImage.pixel(42, 18), rc::kBarColor);
    EXPECT_EQ(barImage.pixel(42, 190), rc::kBarColor);
    EXPECT_EQ(barImage.pixel(50, 100), QColor(Qt::white).rgba());

    // Nothing to draw: nothing drawn.
    ReportSeries empty;
    // The chart that has just painted a sample is used again, so a leftover of the earlier series
    // would show. The pixel sits on a value line, which must not be drawn either without data.
    const QImage blank = paintedBy(series, &empty, 600, 280);
    EXPECT_EQ(blank.pixel(300, static_cast<int>(rc::valueLineY(1, 280))), QColor(Qt::white).rgba());
}

// Ink of a value label: the first and last columns of the gutter left of the
// plot (and of the first bar, 6 pixels either side of it) that are not white
// in the rows of value line i.
std::pair<int, int> labelInk(const QImage& image, int line)
{
    // Eight rows either side of the value line are searched, clamped to the image because
    // QImage::pixel does not accept positions outside it.
    const int y = static_cast<int>(rc::valueLineY(line, image.height()));
    int first = -1;
    int last = -1;
    for (int x = 0; x < static_cast<int>(rc::kLeft) - 6; ++x) {
        for (int row = std::max(0, y - 8); row < std::min(image.height(), y + 8); ++row) {
            if (image.pixel(x, row) != QColor(Qt::white).rgba()) {
                if (first < 0)
                    first = x;
                last = x;
                // One inked pixel is enough to count the column, so the scan moves on to the next.
                // If no column has ink, both results stay -1.
                break;
            }
        }
    }
    return {first, last};
}

TEST(ReportCharts, WideValueLabelsShowEveryDigit)
{
    // 67 050.00 is far wider than the gutter at the usual size; cut at the
    // chart's left edge it read as a smaller number.
    ReportSeries day;
    // The maximum of 89400 gives the labels 89400, 67050, 44700, 22350 and 0, so wide and narrow
    // texts are tested on the same axis. The series below gets almost the same top with a lowest
    // value of 3.8.
    day.entries = {{"2024-05-01", "2024-05-01", 89400}, {"2024-05-02", "2024-05-02", 12}};
    ReportSeries samples;
    samples.points = {QPointF(1000, 3.8), QPointF(90'000'000, 89400)};
    UsageBarChart bars;
    UsageSeriesChart series;
    const struct {
        const char* name;
        QImage image;
    } cases[] = {{"bars", paintedBy(bars, &day, 600, 220)}, {"series", paintedBy(series, &samples, 600, 280)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int line = 0; line < 5; ++line) {
            SCOPED_TRACE(line);
            const auto [first, last] = labelInk(c.image, line);
            // Without this check an absent label, reported as -1, would only show up as a failure
            // of the edge test.
            ASSERT_GE(first, 0) << "no label drawn";
            // Ink in column 0 means the text touches or passes the image's edge, where its leading
            // digits would be cut off.
            EXPECT_GT(first, 0) << "the label runs past the left edge";
            EXPECT_GT(last, static_cast<int>(rc::kLeft) - 12) << "the label is not right-aligned";
        }
    }
    // A label that fits is drawn as before, right-aligned in the gutter.
    ReportSeries small;
    small.entries = {{"2024-05-01", "2024-05-01", 4}};
    const QImage plain = paintedBy(bars, &small, 600, 220);
    const auto [first, last] = labelInk(plain, 1);
    // "3.00" is short, so its ink has to start well inside the gutter. A text stretched to the
    // gutter's width or set from the left would begin earlier.
    EXPECT_GT(first, 10);
    EXPECT_GT(last, static_cast<int>(rc::kLeft) - 12);
}

TEST(ReportCharts, AChartRepaintsOnlyForAnotherSeries)
{
    ReportSeries first;
    ReportSeries second;
    UsageBarChart chart;
    chart.setInput(&first);
    // The count after the first input serves as the base, so the test does not depend on how many
    // repaints the construction itself asks for.
    const int once = chart.repaints();
    chart.setInput(&first);
    EXPECT_EQ(chart.repaints(), once);
    chart.setInput(&second);
    // Both series are empty and equal in content, yet the second one repaints: the pointer
    // decides. A series changed in place and set again would therefore not be noticed by setInput.
    EXPECT_EQ(chart.repaints(), once + 1);
}

}  // namespace
