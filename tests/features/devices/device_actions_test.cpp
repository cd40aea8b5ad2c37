// A socket's weekly schedule against the fake backend with the real
// preferences file, in Berlin time: how the service's and the older local
// copy's slots read, the save body and its notices, the every-day groups,
// copy and paste across sockets, clearing, and the real view.
#include <QRegularExpression>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <ctime>

#include "app/features/devices/domain/weekly_schedule.h"
#include "app/features/devices/presentation/device_actions_screen_state.h"
#include "app/platform/preferences_store.h"
#include "app/shared/services/user_data_cleanup.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/design_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The device and socket ids go into the request's query and into the local copy's key, here
// "schedule:e1:s1". The socket name goes into the title. A test that needs a second socket copies
// this map and changes socketId.
const QVariantMap kArgs{{"deviceId", "e1"},
                        {"socketId", "s1"},
                        {"deviceName", "Desk plug"},
                        {"socketName", "Lamp"},
                        {"socketIcon", "lamp-table"}};

// Renders a day in stored order, so a comparison against a list checks the sorting as well as the
// contents. A missing time or action becomes empty text, and a missing "enabled" counts as active.
QStringList slotTexts(const WeeklySchedule& s, const QString& day)
{
    QStringList out;
    for (const Json& slot : s.daySlots(day)) {
        // {"time": "07:00", "action": "off", "enabled": false} becomes "07:00 off inactive". An
        // active slot gets no suffix.
        out << QString::fromStdString(slot.value("time", "")) + " " + QString::fromStdString(slot.value("action", "")) +
                (slot.value("enabled", true) ? "" : " inactive");
    }
    return out;
}

// Both routes look at the members when a request arrives, so a test changes the next reply by
// assigning answer or saveAnswer, without routing again. A test that leaves them alone opens an
// empty week and has its saves accepted.
class Schedule : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        answer = Json::object();
        // Wraps answer at request time. Passing a ready response here would freeze the empty
        // object set just above.
        backend->route("GET", "/schedule/get",
                       [this](const RecordedRequest&) { return FakeResponse::envelope(answer); });
        // Hands back the whole response rather than just a body, so a test can also choose an
        // error status or a reply that is held back.
        backend->route("PUT", "/schedule/upsert", [this](const RecordedRequest&) { return saveAnswer; });
    }
    // Opens a state in a fixed order: the arguments name the socket, then its local copy is read,
    // then the service is asked. The local copy has to come before the service, because an empty
    // answer keeps what is already there. The load has finished when this returns.
    std::unique_ptr<DeviceActionsScreenState> opened(const QVariantMap& args = kArgs)
    {
        auto st = std::make_unique<DeviceActionsScreenState>();
        st->readArguments(args);
        st->loadFromStorage();
        runSync(st->loadFromBackendNow());
        return st;
    }
    // Gives a null Json when nothing was sent, so a missing save shows up as a failed comparison
    // instead of a read past the end of the list.
    Json lastBody() const
    {
        const auto sent = backend->requestsTo("PUT", "/schedule/upsert");
        return sent.isEmpty() ? Json() : sent.last().json;
    }

    // The data part of the next schedule reply. An empty object means the service has nothing to
    // say, and the local copy stays.
    Json answer;
    // Accepts the save with no text of its own, so the "Schedule saved" notice the tests expect is
    // the app's wording and not the reply's.
    FakeResponse saveAnswer = FakeResponse::envelope(Json::object(), true, QString());
};

TEST_F(Schedule, TimesAreWrittenAndReadBack)
{
    EXPECT_EQ(WeeklySchedule::timeText({7, 5}), "07:05");
    struct Case {
        const char* text;
        TimeOfDay time;
    };
    // Hours and minutes are read and limited separately: "25:70" gives 23 and 59, "-3:-1" gives 0
    // and 0. A part that is no number counts as 0 without spoiling the other, so "ab:12" is 00:12.
    // Seconds are dropped.
    for (const Case& c : {Case{"7:5", {7, 5}}, Case{"25:70", {23, 59}}, Case{"08:30:15", {8, 30}}, Case{"", {0, 0}},
                          Case{"ab:12", {0, 12}}, Case{"-3:-1", {0, 0}}}) {
        EXPECT_EQ(WeeklySchedule::parseTimeOfDay(c.text), c.time) << c.text;
    }
}

TEST_F(Schedule, TheServicesSlotsAndTheOlderLocalCopy)
{
    // Mixes the spellings and shapes a reply may have: capital and small key names, a start or an
    // end in place of a time, a slot without any time, a day that is no list, and switches sent as
    // text.
    answer = Json{{"Schedule",
                   {{"Mon",
                     Json::array({{{"start", "07:30"}},
                                  {{"end", "22:00"}},
                                  {{"Start", "06:00"}, {"End", "23:00"}},
                                  {{"time", "08:00"}, {"action", "OFF"}, {"Id", 7}},
                                  {{"action", "off"}}})},
                    {"Tue", "not a list"}}},
                  {"dayEnabled", {{"Wed", false}, {"Thu", "false"}, {"Fri", true}}},
                  {"enabled", "true"}};
    auto st = opened();
    const auto get = backend->requestsTo("GET", "/schedule/get");
    ASSERT_EQ(get.size(), 1);
    // The device id travels under the name extensionId. The count of one above also shows that
    // opening doesn't ask twice.
    EXPECT_EQ(get[0].rawPath, "/schedule/get?userId=u1&extensionId=e1&socketId=s1");
    const WeeklySchedule& s = st->schedule();
    // A lone start reads as on and a lone end as off. With both, the start gives the time and the
    // action is off, so 23:00 is dropped. "OFF" in capitals isn't matched as off and reads as on.
    // The slot without a time keeps an empty one and therefore sorts first.
    EXPECT_EQ(slotTexts(s, "Mon"), (QStringList{" off", "06:00 off", "07:30 on", "08:00 on", "22:00 off"}));
    // Index 3 is the 08:00 slot after sorting. Its numeric id under the capital key "Id" is found
    // and given as text.
    EXPECT_EQ(WeeklySchedule::idText(s.daySlots("Mon")[3]), "7");
    EXPECT_TRUE(s.daySlots("Tue").isEmpty());
    EXPECT_FALSE(s.dayEnabled("Wed"));
    // For a day switch the text "false" does switch the day off, while a day the reply leaves out,
    // such as Saturday, is on.
    EXPECT_FALSE(s.dayEnabled("Thu"));
    EXPECT_TRUE(s.dayEnabled("Sat"));
    // The text "true" is not true: the schedule reads as switched off.
    EXPECT_FALSE(s.enabled());
    // Rewriting the reply's slots into the common shape isn't an edit, so opening a socket offers
    // nothing to save.
    EXPECT_FALSE(st->dirty());

    // An empty answer leaves the older local copy on screen.
    PreferencesStore::instance().setString(
        "schedule:e1:s1",
        R"({"schedule":{"Mon":[{"action":"off","id":3},{}],"Tue":[{"start":"9:00"},{"start":"10:00"}]},"dayEnabled":{"Sun":false}})");
    answer = Json::object();
    auto local = opened();
    const WeeklySchedule& l = local->schedule();
    // In the local copy a slot without a time gets one from its action: off becomes 18:00, and the
    // empty slot becomes on at 08:00. This differs from the service's slots above, where a missing
    // time stays empty.
    EXPECT_EQ(slotTexts(l, "Mon"), (QStringList{"08:00 on", "18:00 off"}));
    // An older id keeps its JSON type.
    EXPECT_TRUE(l.daySlots("Mon")[1]["id"].is_number());
    // Times sort by their text.
    EXPECT_EQ(slotTexts(l, "Tue"), (QStringList{"10:00 on", "9:00 on"}));
    EXPECT_FALSE(l.dayEnabled("Sun"));
    // The stored text has no "enabled" at all, which reads as switched on.
    EXPECT_TRUE(l.enabled());
    // New ids are "[#" five hex digits "]".
    EXPECT_TRUE(
        QRegularExpression("^\\[#[0-9a-f]{5}\\]$").match(WeeklySchedule::idText(l.daySlots("Mon")[0])).hasMatch());
    // Without a socket nothing is asked.
    backend->clearRequests();
    auto none = opened(QVariantMap{{"deviceId", "e1"}});
    EXPECT_TRUE(backend->requests().isEmpty());
    EXPECT_EQ(none->title(), "Device Schedule");
}

TEST_F(Schedule, TheSaveBodyAndItsNotices)
{
    auto st = opened();
    EXPECT_EQ(st->title(), "Lamp \u2014 Schedule");
    // Setting the time and the day only prepares the quick add. The week changes, and the state
    // becomes dirty, with addQuick.
    st->setAddTime(7, 0);
    st->setQuickDay("Tue");
    st->addQuick();
    ASSERT_TRUE(st->dirty());
    // The session is renewed for the moved clock.
    clock.setNow(QDateTime(QDate(2025, 1, 15), QTime(12, 0), Qt::UTC));
    signIn("u1", "access-2", "refresh-2");
    runSync(st->saveNow());
    Json body = lastBody();
    ASSERT_TRUE(body.is_object()) << shown.join(";").toStdString();
    // Collected by walking the object, so the check covers the order of the members as well as
    // their presence. It relies on Json keeping the order of insertion.
    QStringList keys;
    for (auto it = body.begin(); it != body.end(); ++it)
        keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys, (QStringList{"deviceId", "socketId", "enabled", "dayEnabled", "schedule", "timezone"}));
    QStringList days;
    for (auto it = body["schedule"].begin(); it != body["schedule"].end(); ++it)
        days << QString::fromStdString(it.key());
    // Days without slots are sent too, in the order of days(), so the body describes the full week
    // and not just Tuesday.
    EXPECT_EQ(days, WeeklySchedule::days());
    EXPECT_EQ(body["timezone"], "Europe/Berlin");
    EXPECT_EQ(body["schedule"]["Tue"][0]["time"], "07:00");
    QStringList slotKeys;
    for (auto it = body["schedule"]["Tue"][0].begin(); it != body["schedule"]["Tue"][0].end(); ++it)
        slotKeys << QString::fromStdString(it.key());
    EXPECT_EQ(slotKeys, (QStringList{"id", "time", "action", "enabled"}));
    // The user is named in the query. The exact key list above shows that the body doesn't repeat
    // it.
    EXPECT_EQ(backend->requestsTo("PUT", "/schedule/upsert")[0].query.queryItemValue("userId"), "u1");
    // Comparing the whole list also shows that opening and adding gave no notice of their own.
    EXPECT_EQ(shown, QStringList{"Schedule saved"});
    EXPECT_FALSE(st->dirty());

    // Berlin is an hour further from UTC in July than in January, so a zone worked out from the
    // offset or the abbreviation would differ between the two saves.
    clock.setNow(QDateTime(QDate(2025, 7, 15), QTime(12, 0), Qt::UTC));
    signIn("u1", "access-3", "refresh-3");
    saveAnswer = FakeResponse::json(409, Json{{"success", false}, {"message", "Socket offline"}});
    st->setEnabled(false);
    runSync(st->saveNow());
    EXPECT_EQ(lastBody()["timezone"], "Europe/Berlin") << "in summer too";
    EXPECT_EQ(lastBody()["enabled"], false);
    // A refusal that carries a message is shown in the service's words. The edit stays unsaved,
    // and saving() falls back to false so that another try is possible.
    EXPECT_EQ(shown.last(), "Socket offline");
    EXPECT_TRUE(MessageService::instance()->isDanger());
    EXPECT_TRUE(st->dirty());
    EXPECT_FALSE(st->saving());

    // No signed-in user.
    AuthStorage::resetForTest();
    runSync(api_deps::clearSession());
    runSync(st->saveNow());
    // The fake would still answer 409 with "Socket offline". The fixed text shown here means the
    // save failed before that reply could be used.
    EXPECT_EQ(shown.last(), "Failed to save schedule");
    EXPECT_TRUE(MessageService::instance()->isDanger());
}

TEST_F(Schedule, TheTimezoneIsTheZonesNameWhatEverItsAbbreviation)
{
    // "CST" is both Chicago's and Shanghai's; Istanbul's is the bare "+03".
    auto st = opened();
    // The first letter drives the switch below, which goes on, on, off, on. For Chicago that is no
    // change from a fresh week, yet a body is still expected: saveNow sends without needing an
    // edit.
    for (const char* zone : {"America/Chicago", "Asia/Shanghai", "Europe/Istanbul", "Asia/Kolkata"}) {
        const QByteArray previous = qgetenv("TZ");
        // The C library keeps the zone it read earlier, so the variable takes effect with the
        // tzset call after it. The same pair is needed when the old zone is put back.
        qputenv("TZ", zone);
        ::tzset();
        st->setEnabled(zone[0] == 'A');
        runSync(st->saveNow());
        // The old zone returns before the check, which is fine because the body was recorded
        // during the save. Restoring it in each round keeps the test zones from leaking into later
        // tests.
        qputenv("TZ", previous);
        ::tzset();
        EXPECT_EQ(lastBody()["timezone"], zone);
    }
}

TEST_F(Schedule, AnEditMadeWhileASaveRunsStaysUnsaved)
{
    auto st = opened();
    st->setAddTime(7, 0);
    st->setQuickDay("Tue");
    st->addQuick();
    // Holds the reply back so that the save is still running when the switch is changed.
    auto hold = std::make_shared<FakeHold>();
    saveAnswer = FakeResponse::envelope(Json::object(), true, QString()).heldBy(hold);
    st->save();
    // Once the fake has the request waiting, the body is already built with enabled true. Changing
    // the switch any sooner could slip into that body and prove nothing.
    ASSERT_TRUE(eventually([&] { return hold->waiting() == 1; }));
    st->setEnabled(false);
    hold->release();
    ASSERT_TRUE(eventually([&] { return !st->saving(); }));
    EXPECT_EQ(shown.last(), "Schedule saved");
    EXPECT_EQ(lastBody()["enabled"], true);
    // A successful reply may clear dirty only if the week still equals what was sent. Clearing it
    // regardless would lose the switch change without a word.
    EXPECT_TRUE(st->dirty()) << "the switch was never sent";

    saveAnswer = FakeResponse::envelope(Json::object(), true, QString());
    runSync(st->saveNow());
    EXPECT_EQ(lastBody()["enabled"], false);
    EXPECT_FALSE(st->dirty());
}

TEST_F(Schedule, EveryDayGroupsInTheFlattenedView)
{
    WeeklySchedule s;
    // Two slots are duplicates when both time and action match. 07:00 on is refused the second
    // time, but 07:00 off beside it is accepted.
    EXPECT_TRUE(s.addSlotWith("Tue", {7, 0}, "on"));
    EXPECT_FALSE(s.addSlotWith("Tue", {7, 0}, "on"));
    EXPECT_TRUE(s.addSlotWith("Tue", {7, 0}, "off"));
    s.removeSlot("Tue", WeeklySchedule::idText(s.daySlots("Tue")[1]));
    // Tuesday already has this slot and is passed over. The call still returns true because the
    // other days gained one, and the loop below finds exactly one slot per day.
    EXPECT_TRUE(s.addSlotForDay("Everyday", {7, 0}, "on"));
    for (const QString& day : WeeklySchedule::days())
        EXPECT_EQ(slotTexts(s, day), QStringList{"07:00 on"}) << day.toStdString();
    // Wednesday's action differs, so neither on nor off at 09:00 is present on all seven days.
    // These slots must stay single rows.
    for (const QString& day : WeeklySchedule::days())
        s.addSlotWith(day, {9, 0}, day == "Wed" ? "off" : "on");
    s.addSlotWith("Fri", {6, 0}, "on");
    s.addSlotWith("Mon", {5, 0}, "off");

    QStringList rows;
    for (const WeeklySchedule::Row& r : s.flattened())
        rows << r.day + " " + QString::fromStdString(r.slot.value("time", ""));
    // The group comes first and its members aren't repeated below. Single rows follow by the day's
    // name as text, Fri before Mon, and then by time. That makes ten: one group, seven at 09:00,
    // and the two early ones.
    EXPECT_EQ(rows,
              (QStringList{"Everyday 07:00", "Fri 06:00", "Fri 09:00", "Mon 05:00", "Mon 09:00", "Sat 09:00",
                           "Sun 09:00", "Thu 09:00", "Tue 09:00", "Wed 09:00"}));
    // The group row's own id is "everyday-" before the key. The group calls below take the bare
    // key, "07:00|on".
    EXPECT_EQ(s.flattened()[0].slot.value("id", ""), "everyday-07:00|on");

    // One member inactive: mixed; a tap on mixed turns all off, on empty all on.
    s.updateSlot("Sat", WeeklySchedule::idText(s.daySlots("Sat")[0]), Json{{"enabled", false}});
    // Whether a slot is active plays no part in grouping. Saturday's inactive slot still belongs
    // to the group and merely makes its state mixed.
    EXPECT_EQ(s.groupState("07:00|on"), WeeklySchedule::GroupState::some);
    s.toggleGroup("07:00|on");
    EXPECT_EQ(s.groupState("07:00|on"), WeeklySchedule::GroupState::none);
    s.toggleGroup("07:00|on");
    EXPECT_EQ(s.groupState("07:00|on"), WeeklySchedule::GroupState::all);

    // Editing the group onto a time Monday already holds.
    WeeklySchedule g;
    g.addSlotForDay("Everyday", {7, 0}, "on");
    g.addSlotWith("Mon", {8, 0}, "on");
    // Taken before the edit, to show afterwards that the slot was moved in place and not replaced
    // by a new one.
    const QString tueId = WeeklySchedule::idText(g.daySlots("Tue")[0]);
    EXPECT_FALSE(g.editGroup("07:00|on", {7, 0}, "on"));
    // Monday's 07:00 would become a second 08:00 on, so the two end up as one. The other days
    // simply move. The edit before this one changed nothing and therefore returned false.
    EXPECT_TRUE(g.editGroup("07:00|on", {8, 0}, "on"));
    EXPECT_EQ(slotTexts(g, "Mon"), QStringList{"08:00 on"});
    EXPECT_EQ(slotTexts(g, "Tue"), QStringList{"08:00 on"});
    EXPECT_EQ(WeeklySchedule::idText(g.daySlots("Tue")[0]), tueId);
    // The key follows the edit: after the move the group is found under "08:00|on" and no longer
    // under the old time.
    g.removeGroup("08:00|on");
    for (const QString& day : WeeklySchedule::days())
        EXPECT_TRUE(g.daySlots(day).isEmpty());

    // Switched off: adds, changes and removals of single slots do nothing.
    s.setEnabled(false);
    EXPECT_FALSE(s.addSlotForDay("Everyday", {10, 0}, "on"));
    EXPECT_FALSE(s.addSlot({"Mon"}, {10, 0}, "on"));
    EXPECT_FALSE(s.removeSlot("Fri", WeeklySchedule::idText(s.daySlots("Fri")[0])));
    // 06:00, 07:00 and 09:00 are all still there, so the refused removal left no trace.
    EXPECT_EQ(s.daySlots("Fri").size(), 3);
}

TEST_F(Schedule, CopyPasteAcrossSocketsClearAllAndSignOut)
{
    answer = Json{{"schedule",
                   {{"Mon",
                     Json::array({{{"id", "a"}, {"time", "06:00"}, {"action", "on"}},
                                  {{"id", "b"}, {"time", "07:00"}, {"action", "off"}, {"enabled", false}}})}}}};
    auto first = opened();
    // The clipboard is kept in the preferences under "scheduleClipboard", not in this state, which
    // is why another socket's state can paste from it.
    first->copyDay("Mon");
    EXPECT_FALSE(first->dirty());
    answer = Json{{"schedule", {{"Wed", Json::array({{{"id", "w"}, {"time", "20:00"}, {"action", "on"}}})}}}};
    QVariantMap other = kArgs;
    other["socketId"] = "s2";
    auto second = opened(other);
    second->pasteDay("Wed");
    EXPECT_TRUE(second->dirty());
    // Pasting replaces the day: the 20:00 slot is gone. The inactive mark comes along with the
    // copied slot.
    EXPECT_EQ(slotTexts(second->schedule(), "Wed"), (QStringList{"06:00 on", "07:00 off inactive"}));
    // Pasted slots get fresh ids, so no id is shared between the two sockets or carried over from
    // the replaced slot.
    for (const Json& slot : second->schedule().daySlots("Wed"))
        EXPECT_TRUE(slot["id"] != "a" && slot["id"] != "b" && slot["id"] != "w");

    // Clear all: the local copy goes at once; Save sends the empty week.
    PreferencesStore::instance().setString("schedule:e1:s2", "{}");
    // Switched off first to show two things: clearing works in that state, and it leaves the main
    // switch as it was, which the saved body confirms.
    second->setEnabled(false);
    second->clearAll();
    EXPECT_FALSE(PreferencesStore::instance().contains("schedule:e1:s2"));
    runSync(second->saveNow());
    const Json body = lastBody();
    for (const QString& day : WeeklySchedule::days()) {
        // Each day is sent as an empty list rather than left out, so the service is told that the
        // day has no slots.
        EXPECT_EQ(body["schedule"][day.toStdString()], Json::array());
        EXPECT_EQ(body["dayEnabled"][day.toStdString()], true);
    }
    EXPECT_EQ(body["enabled"], false);

    // Signing out takes the clipboard and every local copy.
    PreferencesStore::instance().setString("schedule:x:y", "{}");
    // The planted key belongs to a device this test never opened, so the purge has to go by
    // prefix. "scheduleClipboard" lacks the colon and falls outside "schedule:", hence its own
    // check.
    runSync(UserDataCleanup::purge());
    EXPECT_FALSE(PreferencesStore::instance().contains("scheduleClipboard"));
    EXPECT_TRUE(PreferencesStore::instance().keysWithPrefix("schedule:").isEmpty());
}

TEST_F(Schedule, TheViewWithTheScheduleSwitchedOff)
{
    casoru::testing::DesignFixture design;
    // 07:00 on is present on all seven days with Saturday inactive, which gives one mixed group
    // row. Monday's 21:00 off remains a single row.
    answer = Json{{"enabled", false},
                  {"schedule",
                   {{"Mon",
                     Json::array({{{"id", "m1"}, {"time", "07:00"}, {"action", "on"}},
                                  {{"id", "m2"}, {"time", "21:00"}, {"action", "off"}}})},
                    {"Tue", Json::array({{{"id", "t1"}, {"time", "07:00"}, {"action", "on"}}})},
                    {"Wed", Json::array({{{"id", "w1"}, {"time", "07:00"}, {"action", "on"}}})},
                    {"Thu", Json::array({{{"id", "h1"}, {"time", "07:00"}, {"action", "on"}}})},
                    {"Fri", Json::array({{{"id", "f1"}, {"time", "07:00"}, {"action", "on"}}})},
                    {"Sat", Json::array({{{"id", "a1"}, {"time", "07:00"}, {"action", "on"}, {"enabled", false}}})},
                    {"Sun", Json::array({{{"id", "u1"}, {"time", "07:00"}, {"action", "on"}}})}}}};
    harness();
    QQuickItem* page = harness().show(
        "import QtQuick\nimport Casoru.Features\nDeviceActionsScreen { route: ({ arguments: { deviceId: \"e1\", "
        "socketId: \"s1\", deviceName: \"Desk plug\", socketName: \"Lamp\", socketIcon: \"lamp-table\" } }) }",
        {900, 900});
    ASSERT_NE(page, nullptr);
    auto* st = page->property("screenState").value<DeviceActionsScreenState*>();
    ASSERT_TRUE(eventually([&] { return !st->rows().isEmpty(); }));
    harness().settle();
    EXPECT_EQ(find(page, "appBarTitle")->property("text").toString(), "Lamp \u2014 Schedule");
    EXPECT_EQ(find(page, "socketLabel")->property("text").toString(), "Lamp");
    // Rows are named by day and key. For the group that is "Everyday" and the bare key, for a
    // single row the day and the slot's id.
    QQuickItem* group = find(page, "slot:Everyday:07:00|on");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(find(group, "slotActive")->property("state").toString(), "some");
    EXPECT_TRUE(find(group, "dayChip")->isVisible());
    QQuickItem* single = find(page, "slot:Mon:m2");
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(find(single, "slotText")->property("text").toString(), "21:00 \u2022 OFF");
    // With the schedule switched off a single row's controls are shown inactive. The taps further
    // down check that the state ignores them too.
    EXPECT_FALSE(find(single, "slotDelete")->property("active").toBool());
    EXPECT_FALSE(find(single, "slotEdit")->property("active").toBool());
    EXPECT_FALSE(find(single, "slotActive")->property("active").toBool());
    for (auto [d, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
        casoru::testing::DesignFixture::use(d, p, mode);
        harness().settle();
        harness().saveScreenshot(QStringLiteral("schedule_simple_") + name);
    }

    // Switched off: single rows and Add do nothing; the group still does.
    harness().tap(find(single, "slotDelete"));
    harness().tap(find(page, "quickAddButton"));
    EXPECT_EQ(st->schedule().daySlots("Mon").size(), 2);
    EXPECT_FALSE(st->dirty());
    // The mixed group turns all off, Saturday included, and this counts as an edit even though the
    // schedule itself is off.
    harness().tap(find(group, "slotActive"));
    EXPECT_EQ(st->schedule().groupState("07:00|on"), WeeklySchedule::GroupState::none);
    EXPECT_TRUE(st->dirty());

    // Switched on: "Tue" and a picked time add to Tuesday only.
    harness().tap(find(page, "scheduleEnabled"));
    // Stops here if the switch didn't take, since adds are refused while the schedule is off and
    // the checks below would fail for a misleading reason.
    ASSERT_TRUE(st->enabled());
    st->setQuickDay("Tue");
    harness().tap(find(page, "quickTime"));
    // Climbs to the topmost item because the picker isn't part of the page, so a search from the
    // page wouldn't reach it.
    QQuickItem* top = harness().window().contentItem();
    while (top->parentItem())
        top = top->parentItem();
    // The button may not exist yet, so the search result is tested before its visibility is asked
    // for.
    ASSERT_TRUE(eventually([&] { return find(top, "timePickerOk") && find(top, "timePickerOk")->isVisible(); }));
    harness().settle();
    // It opens at the quick add's time.
    EXPECT_EQ(find(top, "timePickerHours")->property("currentIndex").toInt(), 8);
    EXPECT_EQ(find(top, "timePickerMinutes")->property("currentIndex").toInt(), 0);
    // Sets the wheels' positions directly instead of dragging them. Nothing is taken over until OK
    // is tapped.
    find(top, "timePickerHours")->setProperty("currentIndex", 18);
    find(top, "timePickerMinutes")->setProperty("currentIndex", 45);
    harness().settle();
    harness().saveScreenshot("schedule_time_picker");
    harness().tap(find(top, "timePickerOk"));
    EXPECT_EQ(st->addTimeText(), DeviceActionsScreenState::timeLabel(18, 45));
    harness().tap(find(page, "quickAddButton"));
    for (const QString& day : WeeklySchedule::days()) {
        const bool has = slotTexts(st->schedule(), day).contains("18:45 on");
        EXPECT_EQ(has, day == "Tue") << day.toStdString();
    }

    // The Advanced tab: seven day cards; paste and day switches work.
    page->setProperty("tab", "advanced");
    harness().settle();
    for (const QString& day : WeeklySchedule::days())
        EXPECT_NE(find(page, "dayCard:" + day), nullptr) << day.toStdString();
    harness().saveScreenshot("schedule_advanced");
    QQuickItem* list = find(page, "scheduleList");
    QQuickItem* wed = find(page, "dayCard:Wed");
    // Scrolls Wednesday's card to the top of the list, so that the tap lands on a switch that is
    // really on screen.
    list->setProperty("contentY",
                      wed->mapToItem(list->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y());
    harness().settle();
    harness().tap(find(wed, "dayEnabled"));
    EXPECT_FALSE(st->schedule().dayEnabled("Wed"));
}

}  // namespace
