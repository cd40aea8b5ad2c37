// The infrared schedule and the infrared log against the fake backend: the
// device record, composing slots and the times they take, what a save sends
// and when it asks first, and which hub-log records become rows, with what
// summary, in what order and over which range.
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include "app/features/devices/presentation/ir_actions_screen_state.h"
#include "app/features/devices/presentation/ir_logs_screen_state.h"
#include "app/widgets/logs/log_rows_model.h"
#include "tests/features/devices/device_screen_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

std::string sq(const RecordedRequest& r, const char* key)
{
    return queryOf(r, key).toStdString();
}

// 13:00 in Berlin, in winter time.
const QDateTime kIrScheduleNow = QDateTime::fromString(QStringLiteral("2025-03-10T12:00:00.000Z"), Qt::ISODateWithMs);

class IrSchedule : public DeviceScreenFixture {
protected:
    void SetUp() override
    {
        DeviceScreenFixture::SetUp();
        clock.setNow(kIrScheduleNow);
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
        device(Json{{"label", "Living TV"}, {"keys", Json::array({"Power", "Mute"})}});
        backend->route("PUT", "/IRSchedule/upsert", FakeResponse::envelope(nullptr));
    }
    void device(Json data) { backend->route("GET", "/IR/device", FakeResponse::envelope(std::move(data))); }
    std::unique_ptr<IRActionsScreenState> opened(const QVariant& args = QVariantMap{{"irId", "ir1"}})
    {
        auto st = std::make_unique<IRActionsScreenState>();
        runSync(st->openNow(args));
        return st;
    }
    // "08:00 Power" per slot of the day.
    static QStringList slotsOf(const IRActionsScreenState& st, const QString& day)
    {
        QStringList out;
        for (const Json& slot : st.daySlots(day))
            out << QString::fromStdString(slot["time"].get<std::string>() + " " + slot["key"].get<std::string>());
        return out;
    }
    QList<RecordedRequest> saves() const { return backend->requestsTo("PUT", "/IRSchedule/upsert"); }
};

TEST_F(IrSchedule, TheDeviceRecordNamesTheScreenAndGivesItsKeys)
{
    struct Case {
        const char* name;
        FakeResponse answer;
        const char* title;
        QStringList keys;
        const char* key;
        const char* error;
    };
    const Case cases[] = {
        {"label and keys",
         FakeResponse::envelope(Json{{"label", "Living TV"}, {"keys", Json::array({"Power", "Mute"})}}),
         "IR Schedule \u2014 Living TV",
         {"Power", "Mute"},
         "Power",
         ""},
        {"capitalised, keys not texts",
         FakeResponse::envelope(Json{{"Label", "Den"}, {"Keys", Json::array({7, "Up"})}}),
         "IR Schedule \u2014 Den",
         {"7", "Up"},
         "7",
         ""},
        {"keys not a list",
         FakeResponse::envelope(Json{{"label", "Den"}, {"keys", "Power"}}),
         "IR Schedule \u2014 Den",
         {},
         "power",
         ""},
        {"no label, no keys", FakeResponse::envelope(nullptr), "IR Schedule \u2014 IR Device", {}, "power", ""},
        {"failure",
         FakeResponse::json(500, Json{{"message", "boom"}}),
         "IR Schedule \u2014 ir1",
         {},
         "power",
         "Failed to load IR device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend->route("GET", "/IR/device", c.answer);
        auto st = opened();
        EXPECT_FALSE(st->loading());
        EXPECT_EQ(st->title(), c.title);
        EXPECT_EQ(st->keys(), c.keys);
        EXPECT_EQ(st->key(), c.key);
        EXPECT_EQ(st->errorText(), c.error);
        EXPECT_EQ(sq(backend->requestsTo("GET", "/IR/device").last(), "id"), "ir1");
    }
    // Without an argument the record is asked for with an empty id.
    auto none = opened(QVariant());
    EXPECT_EQ(sq(backend->requestsTo("GET", "/IR/device").last(), "id"), "");
    EXPECT_EQ(none->irId(), "");
}

TEST_F(IrSchedule, SlotsAreAddedOncePerTimeAndKeyAtAPaddedTime)
{
    auto st = opened();
    st->setTargetChoice("Everyday");
    EXPECT_EQ(st->targetChoice(), "Everyday");
    st->setTime("08:00");
    st->addSlot();
    st->addSlot();
    QSet<QString> ids;
    const QRegularExpression idForm(QStringLiteral("^\\[#[0-9a-f]{5}\\]$"));
    for (const QString& day : IRActionsScreenState::days()) {
        ASSERT_EQ(slotsOf(*st, day), QStringList{"08:00 Power"}) << day.toStdString();
        const QString id = QString::fromStdString(st->daySlots(day)[0]["id"].get<std::string>());
        EXPECT_TRUE(idForm.match(id).hasMatch()) << id.toStdString();
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 7) << "each day's slot has an id of its own";

    // Another key at the same time is a slot of its own; a short hour is padded and sorts by the clock.
    st->setKey("Mute");
    st->addSlot();
    st->setTime("10:00");
    st->addSlot();
    st->setTime(" 9:05");
    st->addSlot();
    EXPECT_EQ(slotsOf(*st, "Sun"), (QStringList{"08:00 Power", "08:00 Mute", "09:05 Mute", "10:00 Mute"}));

    // Back to weekdays: the weekend keeps what it has and receives nothing new.
    st->setTargetChoice("Weekdays");
    EXPECT_EQ(st->targetChoice(), "Weekdays");
    st->setTime("21:15");
    st->addSlot();
    EXPECT_EQ(slotsOf(*st, "Fri").last(), "21:15 Mute");
    EXPECT_EQ(slotsOf(*st, "Sat").size(), 4);

    // An empty time adds nothing and asks nothing.
    st->setTime("");
    st->addSlot();
    EXPECT_EQ(st->timeHint(), "");
    EXPECT_EQ(slotsOf(*st, "Mon").size(), 5);

    for (const char* refused : {"25:99", "abc", "24:00", "12:60", "7:5", "123:00", "12:345", "12.30", "-1:30"}) {
        st->setTime(refused);
        st->addSlot();
        EXPECT_FALSE(st->timeHint().isEmpty()) << refused;
        EXPECT_EQ(slotsOf(*st, "Mon").size(), 5) << refused;
    }
    // Typing again takes the hint away.
    st->setTime("23:59");
    EXPECT_EQ(st->timeHint(), "");
    st->addSlot();
    EXPECT_EQ(slotsOf(*st, "Mon").last(), "23:59 Mute");
}

TEST_F(IrSchedule, ASaveSendsTheWholeScheduleInKeyOrder)
{
    device(Json{{"label", "Living TV"}, {"keys", Json::array()}});
    auto st = opened();
    st->setTargetChoice("Everyday");
    st->setTime("7:30");
    st->addSlot();
    st->setTargetChoice("Weekdays");
    st->setTime("06:45");
    st->addSlot();
    // The bin takes one slot of one day; switches keep the slots and are sent as they are.
    const QString monFirst = QString::fromStdString(st->daySlots("Mon")[0]["id"].get<std::string>());
    st->removeSlot("Mon", monFirst);
    st->setDayEnabled("Tue", false);
    st->setEnabled(false);
    runSync(st->saveNow());

    ASSERT_EQ(saves().size(), 1);
    const RecordedRequest put = saves()[0];
    EXPECT_EQ(sq(put, "userId"), "u1");
    const Json body = put.json;
    std::vector<std::string> keys;
    for (const auto& item : body.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"irDeviceId", "enabled", "dayEnabled", "schedule", "timezone"}));
    EXPECT_EQ(body["irDeviceId"], "ir1");
    EXPECT_EQ(body["enabled"], false);
    EXPECT_EQ(body["dayEnabled"].dump(),
              R"({"Mon":true,"Tue":false,"Wed":true,"Thu":true,"Fri":true,"Sat":true,"Sun":true})");
    EXPECT_EQ(body["timezone"], "Europe/Berlin");
    std::vector<std::string> days;
    for (const auto& item : body["schedule"].items())
        days.push_back(item.key());
    EXPECT_EQ(days, (std::vector<std::string>{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
    const auto sent = [&](const char* day) {
        QStringList out;
        for (const Json& slot : body["schedule"][day]) {
            std::vector<std::string> k;
            for (const auto& item : slot.items())
                k.push_back(item.key());
            EXPECT_EQ(k, (std::vector<std::string>{"id", "time", "key"}));
            out << QString::fromStdString(slot["time"].get<std::string>() + " " + slot["key"].get<std::string>());
        }
        return out;
    };
    EXPECT_EQ(sent("Mon"), QStringList{"07:30 power"});
    EXPECT_EQ(sent("Tue"), (QStringList{"06:45 power", "07:30 power"}));
    EXPECT_EQ(sent("Sun"), QStringList{"07:30 power"});
    EXPECT_EQ(shown, QStringList{"Saved schedule"});
    EXPECT_EQ(st->errorText(), "");

    // A refused save keeps everything for the next press.
    backend->route("PUT", "/IRSchedule/upsert", FakeResponse::json(500, Json{{"message", "no"}}));
    runSync(st->saveNow());
    EXPECT_EQ(st->errorText(), "Failed to save schedule");
    EXPECT_EQ(slotsOf(*st, "Tue").size(), 2);
    runSync(st->saveNow());
    EXPECT_EQ(saves().size(), 3);
    EXPECT_EQ(saves()[2].json["schedule"], body["schedule"]);

    // Signed out: nothing is sent.
    runSync(AuthStorage::clear());
    runSync(st->saveNow());
    EXPECT_EQ(st->errorText(), "Not logged in");
    EXPECT_EQ(saves().size(), 3);
}

TEST_F(IrSchedule, TheSavedScheduleIsShownAndWithoutOneTheFirstSaveAsks)
{
    casoru::testing::DesignFixture design;
    // The service's copy, days out of order and a slot without id.
    device(Json{{"label", "Living TV"},
                {"keys", Json::array({"Power", "Mute"})},
                {"irSchedule",
                 {{"enabled", true},
                  {"dayEnabled", {{"Sat", false}}},
                  {"schedule",
                   {{"Mon",
                     Json::array({{{"id", "[#00002]"}, {"time", "22:00"}, {"key", "Power"}},
                                  {{"id", "[#00001]"}, {"time", "07:00"}, {"key", "Power"}}})},
                    {"Sat", Json::array({{{"time", "09:30"}, {"key", "Mute"}}})}}}}}});
    QQuickItem* page = openWith("IRActionsScreen", QVariantMap{{"irId", "ir1"}}, {900, 900});
    auto* st = stateOf<IRActionsScreenState>(page);
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return !st->loading(); }));
    harness().settle();
    EXPECT_EQ(textOf(page, "appBarTitle"), "IR Schedule \u2014 Living TV");
    QQuickItem* mon = find(page, "irDay:Mon");
    ASSERT_NE(mon, nullptr);
    EXPECT_EQ(textOf(find(mon, "irSlot:0"), "irSlotTime"), "07:00");
    EXPECT_EQ(textOf(find(mon, "irSlot:1"), "irSlotTime"), "22:00");
    EXPECT_EQ(textOf(find(mon, "irSlot:1"), "irSlotKey"), "Power");
    EXPECT_FALSE(find(find(page, "irDay:Sat"), "irDayEnabled")->property("checked").toBool());
    EXPECT_TRUE(isShown(find(page, "irDay:Tue"), "irDayEmpty"));
    EXPECT_TRUE(find(page, "irKey")->isEnabled());
    EXPECT_EQ(textOf(find(page, "irKey"), "dropdownValue"), "Power");
    screenshots("ir_schedule_");

    // Adding through the controls, then saving: no question, the read slots go along.
    QQuickItem* time = find(find(page, "irTime"), "fieldInput");
    time->setProperty("text", QString());
    harness().type(time, QStringLiteral("6:15"));
    harness().tap(find(page, "irAdd"));
    mon = find(page, "irDay:Mon");
    EXPECT_EQ(textOf(find(mon, "irSlot:0"), "irSlotTime"), "06:15");
    harness().tap(find(page, "irScheduleSave"));
    ASSERT_TRUE(eventually([&] { return saves().size() == 1; }));
    EXPECT_EQ(saves()[0].json["schedule"]["Mon"].size(), 3);
    EXPECT_EQ(saves()[0].json["schedule"]["Sat"][0]["key"], "Mute");
    EXPECT_EQ(saves()[0].json["dayEnabled"]["Sat"], false);
    EXPECT_EQ(find(page, "dialogCancel"), nullptr);

    // A record without a saved schedule: the first Save asks, and Cancel sends nothing.
    device(Json{{"label", "Bedroom TV"}, {"keys", Json::array()}});
    page = openWith("IRActionsScreen", QVariantMap{{"irId", "ir2"}}, {900, 900});
    st = stateOf<IRActionsScreenState>(page);
    ASSERT_TRUE(eventually([&] { return st && !st->loading(); }));
    harness().settle();
    EXPECT_FALSE(find(page, "irKey")->isEnabled());
    EXPECT_EQ(textOf(find(page, "irKey"), "dropdownValue"), "");
    // A time the clock never shows is refused under its field.
    QQuickItem* typed = find(find(page, "irTime"), "fieldInput");
    typed->setProperty("text", QString());
    harness().type(typed, QStringLiteral("25:99"));
    harness().tap(find(page, "irAdd"));
    EXPECT_TRUE(isShown(find(page, "irTime"), "fieldNote"));
    EXPECT_TRUE(isShown(find(page, "irDay:Mon"), "irDayEmpty"));
    QQuickItem* scene = harness().window().contentItem();
    harness().tap(find(page, "irScheduleSave"));
    QQuickItem* cancel = nullptr;
    ASSERT_TRUE(eventually([&] { return (cancel = find(scene, "dialogCancel")) != nullptr && cancel->isVisible(); }));
    EXPECT_EQ(textOf(scene, "dialogText"), "Saving replaces the schedule stored for this device.");
    screenshots("ir_schedule_confirm_");
    harness().tap(cancel);
    ASSERT_TRUE(eventually([&] {
        QQuickItem* c = find(scene, "dialogCancel");
        return c == nullptr || !c->isVisible();
    }));
    harness().settle();
    EXPECT_EQ(saves().size(), 1);

    harness().tap(find(page, "irScheduleSave"));
    QQuickItem* confirm = nullptr;
    ASSERT_TRUE(
        eventually([&] { return (confirm = find(scene, "dialogConfirm")) != nullptr && confirm->isVisible(); }));
    harness().tap(confirm);
    ASSERT_TRUE(eventually([&] { return saves().size() == 2; }));
    EXPECT_EQ(saves()[1].json["irDeviceId"], "ir2");
    // Once confirmed it does not ask again.
    ASSERT_TRUE(eventually([&] {
        QQuickItem* c = find(scene, "dialogConfirm");
        return c == nullptr || !c->isVisible();
    }));
    harness().tap(find(page, "irScheduleSave"));
    ASSERT_TRUE(eventually([&] { return saves().size() == 3; }));
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join("\n").toStdString();
}

// --- the infrared log -------------------------------------------------------------------------

class IrLogs : public DeviceScreenFixture {
protected:
    void SetUp() override
    {
        DeviceScreenFixture::SetUp();
        clock.setNow(kIrScheduleNow);
        // The range test moves the clock on by an hour.
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"), 24 * 3600 * 1000);
    }
    static QStringList rowsOf(const IRLogsScreenState& st)
    {
        QStringList out;
        for (int i = 0; i < st.rows()->count(); ++i) {
            const QVariantMap row = st.rows()->get(i);
            out << row.value("summary").toString() + " | " + row.value("dateTime").toString();
        }
        return out;
    }
    std::unique_ptr<IRLogsScreenState> opened(const QVariant& args)
    {
        auto st = std::make_unique<IRLogsScreenState>();
        runSync(st->openNow(args));
        return st;
    }
    QList<RecordedRequest> loads() const { return backend->requestsTo("GET", "/Hub/logs"); }
};

Json payload(Json object)
{
    return Json(object.dump());
}

const Json kRecords = Json::array({
    {{"event", "IR_SEND"},
     {"payload", payload({{"devId", "ir1"}, {"dev", {{"Brand", "LG"}, {"DeviceType", "TV"}}}, {"key", "power"}})},
     {"dateTime", "2025-03-07T08:00:00Z"}},
    {{"Event", "ir_send"},
     {"Payload", payload({{"devId", "ir1"}, {"key", "Mute"}})},
     {"createdDate", "2025-03-07T10:00:00+01:00"}},
    {{"event", "IR_SEND"}, {"payload", "NEC 0x20DF <b>raw</b>"}, {"dateTime", "2025-03-07T09:30:00Z"}},
    {{"event", "heartbeat"},
     {"payload", payload({{"devId", "ir1"}, {"key", "power"}})},
     {"dateTime", "2025-03-07T11:00:00Z"}},
    {{"event", "IR_SEND"},
     {"payload", payload({{"devId", "ir2"}, {"Brand", "Sony"}, {"deviceType", "Soundbar"}, {"Key", "Vol_Up"}})},
     {"dateTime", "yesterday"}},
    {{"event", "IR_SEND"}, {"payload", {{"devId", "ir1"}}}, {"dateTime", "2025-03-07T07:00:00.000Z"}},
    {{"event", "IR_SEND"},
     {"payload", payload({{"devId", "ir1"}, {"dev", "LG"}, {"key", "power"}})},
     {"dateTime", "2025-03-07T06:00:00Z"}},
    {{"event", "IR_SEND"}, {"payload", ""}, {"dateTime", "2025-03-07T05:00:00Z"}},
    5,
});

TEST_F(IrLogs, OnlyInfraredSendsBecomeRowsNewestFirst)
{
    backend->route("GET", "/Hub/logs", FakeResponse::envelope(kRecords));
    auto all = opened(QVariant());
    EXPECT_EQ(all->errorText(), "");
    const QString devLg =
        QString::fromStdString(payload({{"devId", "ir1"}, {"dev", "LG"}, {"key", "power"}}).get<std::string>());
    EXPECT_EQ(rowsOf(*all),
              (QStringList{
                  "NEC 0x20DF <b>raw</b> | 2025-03-07 10:30:00",
                  " \u2014 Mute | 2025-03-07 10:00:00",
                  "LG TV \u2014 power | 2025-03-07 09:00:00",
                  R"({"devId":"ir1"} | 2025-03-07 08:00:00)",
                  devLg + " | 2025-03-07 07:00:00",
                  " | 2025-03-07 06:00:00",
                  "Sony Soundbar \u2014 Vol_Up | yesterday",
              }));
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join("\n").toStdString();

    // One device: only its sends with a readable payload; the list may sit under "data".
    backend->route("GET", "/Hub/logs", FakeResponse::envelope(Json{{"data", kRecords}}));
    auto one = opened(QVariantMap{{"irId", "ir1"}});
    EXPECT_EQ(rowsOf(*one),
              (QStringList{
                  " \u2014 Mute | 2025-03-07 10:00:00",
                  "LG TV \u2014 power | 2025-03-07 09:00:00",
                  devLg + " | 2025-03-07 07:00:00",
              }));
    // Only the range is asked for.
    QStringList asked;
    for (const auto& item : loads().last().query.queryItems())
        asked << item.first;
    EXPECT_EQ(asked, (QStringList{"from", "to"}));
}

TEST_F(IrLogs, TheRangeIsTypedInLocalTimeAndFallsBackUnchanged)
{
    backend->route("GET", "/Hub/logs", FakeResponse::envelope(Json::array()));
    auto st = opened(QVariant());
    // Seven days back to now, local time to the minute.
    EXPECT_EQ(st->fromText(), "2025-03-03T13:00");
    EXPECT_EQ(st->toText(), "2025-03-10T13:00");
    ASSERT_EQ(loads().size(), 1);
    EXPECT_EQ(sq(loads()[0], "from"), "2025-03-03T12:00:00.000Z");
    EXPECT_EQ(sq(loads()[0], "to"), "2025-03-10T12:00:00.000Z");

    struct Case {
        const char* from;
        const char* to;
        const char* sentFrom;
        const char* sentTo;
    };
    clock.advance(3600 * 1000);
    const Case cases[] = {
        // A space for the "T"; summer time in the To.
        {"2025-03-07 08:30", "2025-04-01T10:15", "2025-03-07T07:30:00.000Z", "2025-04-01T08:15:00.000Z"},
        {"2025-03-07T08:30Z", "2025-03-08T10:00:00.250+02:00", "2025-03-07T08:30:00.000Z", "2025-03-08T08:00:00.250Z"},
        {"2025-03-07", "2025-03-07T08:30:00.123456", "2025-03-06T23:00:00.000Z", "2025-03-07T07:30:00.123456Z"},
        // Unreadable texts: a week back from this load, and its moment.
        {"", "soon", "2025-03-03T13:00:00.000Z", "2025-03-10T13:00:00.000Z"},
        {"2025-02-30T10:00", "2025-03-07T25:00", "2025-03-03T13:00:00.000Z", "2025-03-10T13:00:00.000Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        st->setFromText(c.from);
        st->setToText(c.to);
        runSync(st->loadNow());
        EXPECT_EQ(sq(loads().last(), "from"), c.sentFrom);
        EXPECT_EQ(sq(loads().last(), "to"), c.sentTo);
        EXPECT_EQ(st->fromText(), c.from);
        EXPECT_EQ(st->toText(), c.to);
    }
}

// A remote the user named shows by that name, not by its maker and kind;
// one the device list does not know keeps its brand and type, and a list
// that fails to load leaves every send by brand and type.
TEST_F(IrLogs, SendsShowTheRemotesOwnNameInLocalTime)
{
    backend->route("GET", "/Hub/logs", FakeResponse::envelope(kRecords));
    backend->route("GET", "/IR/devices",
                   FakeResponse::envelope(Json::array({{{"id", "ir1"}, {"label", "Lounge TV"}, {"brand", "LG"}}})));
    auto named = opened(QVariant());
    const QStringList rows = rowsOf(*named);
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[1], "Lounge TV \u2014 Mute | 2025-03-07 10:00:00");
    EXPECT_EQ(rows[2], "Lounge TV \u2014 power | 2025-03-07 09:00:00");
    EXPECT_EQ(rows[6], "Sony Soundbar \u2014 Vol_Up | yesterday");

    backend->route("GET", "/IR/devices", FakeResponse::json(500, Json{{"message", "down"}}));
    auto unnamed = opened(QVariant());
    ASSERT_EQ(rowsOf(*unnamed).size(), 7);
    EXPECT_EQ(rowsOf(*unnamed)[2], "LG TV \u2014 power | 2025-03-07 09:00:00");
    EXPECT_EQ(unnamed->errorText(), "");
}

TEST_F(IrLogs, AFailedLoadEmptiesTheListAndShowsItsLine)
{
    backend->route("GET", "/Hub/logs", FakeResponse::envelope(kRecords));
    auto st = opened(QVariant());
    ASSERT_GT(st->rows()->count(), 0);
    backend->route("GET", "/Hub/logs", FakeResponse::json(500, Json{{"message", "down"}}));
    runSync(st->loadNow());
    EXPECT_EQ(st->errorText(), "Failed to load logs");
    EXPECT_EQ(st->rows()->count(), 0);
    EXPECT_FALSE(st->loading());
    // The next load clears the line.
    backend->route("GET", "/Hub/logs", FakeResponse::envelope(kRecords));
    runSync(st->loadNow());
    EXPECT_EQ(st->errorText(), "");
    EXPECT_EQ(st->rows()->count(), 7);
}

TEST_F(IrLogs, TheViewListsTheRowsAsPlainText)
{
    casoru::testing::DesignFixture design;
    backend->route("GET", "/Hub/logs", FakeResponse::envelope(kRecords));
    QQuickItem* page = openWith("IRLogsScreen", QVariantMap{{"irId", ""}}, {900, 700});
    auto* st = stateOf<IRLogsScreenState>(page);
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return !st->loading() && st->rows()->count() == 7; }));
    harness().settle();
    EXPECT_EQ(textOf(page, "appBarTitle"), "IR Devices Log");
    EXPECT_EQ(find(find(page, "irFrom"), "fieldInput")->property("text").toString(), "2025-03-03T13:00");
    QQuickItem* row = find(page, "irLogRow:0");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(textOf(row, "irLogSummary"), "NEC 0x20DF <b>raw</b>");
    EXPECT_EQ(find(row, "irLogSummary")->property("textFormat").toInt(), Qt::PlainText);
    EXPECT_EQ(textOf(row, "irLogTime"), "2025-03-07 10:30:00");
    screenshots("ir_logs_");

    // Typed range, then Refresh.
    QQuickItem* from = find(find(page, "irFrom"), "fieldInput");
    harness().tap(from);
    from->setProperty("text", QString());
    harness().type(from, QStringLiteral("2025-03-07 08:30"));
    harness().tap(find(page, "irRefresh"));
    ASSERT_TRUE(eventually([&] { return backend->requestsTo("GET", "/Hub/logs").size() == 2 && !st->loading(); }));
    EXPECT_EQ(sq(backend->requestsTo("GET", "/Hub/logs")[1], "from"), "2025-03-07T07:30:00.000Z");
}

}  // namespace
