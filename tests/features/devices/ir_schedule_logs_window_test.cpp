// The infrared schedule and log in the real root window: a remote's
// "Schedule" in the infrared list opens its schedule with the remote's name
// and keys, a slot added there is saved after the replace question, and the
// drawer's route opens the log of every remote's sends.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QtTest/QTest>

#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::FakeResponse;
using casoru::testing::Json;

class IrScreensInTheWindow : public casoru::testing::WindowTest {};

TEST_F(IrScreensInTheWindow, TheScheduleAndTheLogOpenFromTheirRoutes)
{
    // Requests that have no route of their own below are answered with an empty object, so the
    // rest of the signed-in window gets a reply to whatever else it loads.
    backend->setFallback(
        [](const casoru::testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
    backend->route("GET", "/IR/devices",
                   FakeResponse::envelope(Json::array({{{"id", "ir1"}, {"label", "Living TV"}, {"brand", "Acme"}}})));
    backend->route("GET", "/IR/device",
                   FakeResponse::envelope(Json{{"label", "Living TV"}, {"keys", Json::array({"Power", "Mute"})}}));
    backend->route("PUT", "/IRSchedule/upsert", FakeResponse::envelope(nullptr));
    // The payload is JSON text inside the JSON entry, hence the dump(). It carries the remote's
    // id, brand and type but no label. The second entry is newer and has an empty payload; it is
    // there to be filtered out.
    backend->route(
        "GET", "/Hub/logs",
        FakeResponse::envelope(Json::array(
            {{{"event", "IR_SEND"},
              {"payload",
               Json{{"devId", "ir1"}, {"dev", {{"Brand", "Acme"}, {"DeviceType", "tv"}}}, {"key", "Power"}}.dump()},
              {"dateTime", "2025-03-07T08:00:00Z"}},
             {{"event", "heartbeat"}, {"payload", ""}, {"dateTime", "2025-03-07T09:00:00Z"}}})));
    ASSERT_TRUE(openSignedIn());
    AppWindow& w = window();

    w.navigator()->pushNamed(QStringLiteral("/dashboard/ir"));
    ASSERT_TRUE(w.waitFor([&] { return topIs("IRDevicesScreen"); }, 4000));
    QQuickItem* tile = nullptr;
    ASSERT_TRUE(
        w.waitFor([&] { return (tile = find(w.topScreen(), "irTile:0")) != nullptr && tile->isVisible(); }, 4000));
    // A condition that stays false turns waitFor into a plain 200 ms pause; its false result is
    // expected and ignored.
    w.waitFor([] { return false; }, 200);
    click(find(tile, "irSchedule"));
    ASSERT_TRUE(w.waitFor([&] { return topIs("IRActionsScreen"); }, 4000));
    QQuickItem* schedule = w.topScreen();
    ASSERT_TRUE(w.waitFor(
        [&] { return textOf(schedule, "appBarTitle") == QStringLiteral("IR Schedule \u2014 Living TV"); }, 4000));
    EXPECT_EQ(backend->requestsTo("GET", "/IR/device")[0].query.queryItemValue("id"), "ir1");
    EXPECT_EQ(textOf(find(schedule, "irKey"), "dropdownValue"), "Power");
    EXPECT_EQ(textOf(find(schedule, "irTargetDays"), "dropdownValue"), "Weekdays");
    w.waitFor([] { return false; }, 200);

    click(find(schedule, "irAdd"));
    // The slot goes into the days of the chosen target. With Weekdays, Friday gets 08:00 with the
    // preselected key, Power, while Saturday keeps its empty row.
    ASSERT_TRUE(w.waitFor([&] { return textOf(find(schedule, "irDay:Fri"), "irSlotTime") == "08:00"; }));
    EXPECT_EQ(textOf(find(schedule, "irDay:Fri"), "irSlotKey"), "Power");
    EXPECT_TRUE(find(find(schedule, "irDay:Sat"), "irDayEmpty")->isVisible());

    // No saved schedule came with the record: Save asks before it replaces one.
    click(find(schedule, "irScheduleSave"));
    QQuickItem* confirm = nullptr;
    ASSERT_TRUE(w.waitFor([&] { return (confirm = findInScene("dialogConfirm")) && confirm->isVisible(); }));
    // The question is showing but unanswered here, so a PUT by now would mean the replace went out
    // without the user's consent.
    EXPECT_TRUE(backend->requestsTo("PUT", "/IRSchedule/upsert").isEmpty());
    w.waitFor([] { return false; }, 300);
    click(confirm);
    ASSERT_TRUE(w.waitFor([&] { return backend->requestsTo("PUT", "/IRSchedule/upsert").size() == 1; }, 4000));
    const Json body = backend->requestsTo("PUT", "/IRSchedule/upsert")[0].json;
    // One Add on Weekdays gives Monday one slot and Saturday none. body is const, and nlohmann's
    // const operator[] adds no missing key, so both days must be present in the request, the empty
    // one too.
    EXPECT_EQ(body["schedule"]["Mon"].size(), 1);
    EXPECT_EQ(body["schedule"]["Sat"].size(), 0);
    ASSERT_TRUE(w.waitFor([&] { return notices.contains("Saved schedule"); }));

    // The drawer's "IR Devices Log" route: every remote's sends, nothing else.
    w.navigator()->pushNamed(QStringLiteral("/dashboard/ir-logs"));
    ASSERT_TRUE(w.waitFor([&] { return topIs("IRLogsScreen"); }, 4000));
    QQuickItem* logs = w.topScreen();
    QQuickItem* row = nullptr;
    ASSERT_TRUE(w.waitFor([&] { return (row = find(logs, "irLogRow:0")) != nullptr && row->isVisible(); }, 4000));
    EXPECT_EQ(textOf(logs, "appBarTitle"), "IR Devices Log");
    // The label is not in the log entry: devId ir1 has to be matched to the remote named Living
    // TV.
    EXPECT_EQ(textOf(row, "irLogSummary"), "Living TV \u2014 Power");
    // Times are shown one hour ahead of UTC here, so 08:00Z reads 09:00. The heartbeat's 09:00Z
    // would read 10:00, which tells the two entries apart.
    EXPECT_EQ(textOf(row, "irLogTime"), "2025-03-07 09:00:00");
    EXPECT_EQ(find(logs, "irLogRow:1"), nullptr);
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

}  // namespace
}  // namespace casoru
