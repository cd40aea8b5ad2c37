// The cover, detector and hub log screens through their real views on the
// offscreen platform, against the fake backend on loopback, on the virtual
// clock and in Europe/Berlin: what each opens with, what it asks for, what
// its rows read, and a load asked for while another runs.
#include <QJsonDocument>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/features/devices/presentation/cover_logs_screen_state.h"
#include "app/features/devices/presentation/detector_logs_screen_state.h"
#include "app/features/devices/presentation/hub_logs_screen_state.h"
#include "app/widgets/logs/log_rows_model.h"
#include "app/widgets/logs/log_time_range.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/design_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// A key that is not in the query reads as an empty string, so an expected "" also covers an id
// that was never sent.
QString qv(const RecordedRequest& r, const char* key)
{
    return r.query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

// 08:04:09 in UTC is 09:04:09 in Berlin at this time of year. Queries are expected in UTC and row
// times in local time, so the two differ by one hour throughout.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2024-03-05T08:04:09.000Z"), Qt::ISODateWithMs);

// Tests either load a page with openWith and read its items, or build a screen state directly and
// run its openNow or loadNow to the end without a view. Both ways share the backend and the list
// of uncaught errors.
class LogScreens : public AccountFixture {
protected:
    void SetUp() override
    {
        // Runs first, because the lines after it already use the base fixture's clock and backend.
        AccountFixture::SetUp();
        // Set before anything is opened: the default range is reckoned back from this moment, and
        // the expected query values are written out in full.
        clock.setNow(kNow);
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
        // A request without a route of its own gets an empty object, so a test need only set up
        // the answers it is about.
        backend->setFallback([](const RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
        // The hook holds this fixture's address, so it must be taken out again before the fixture
        // goes away; TearDown does that before the base is torn down.
        previousHook = setErrorGuardHook([this](const UncaughtError& e) { uncaught << e.message; });
    }
    void TearDown() override
    {
        setErrorGuardHook(previousHook);
        AccountFixture::TearDown();
    }

    // Loads the screen's page as the navigator does, with these route arguments.
    QQuickItem* openWith(const QString& screen, const QVariantMap& args, QSize size = {1000, 720})
    {
        const QUrl url = ScreenRegistry::urlFor(screen);
        EXPECT_NE(url, ScreenRegistry::placeholderUrl());
        // JSON in compact form is also a valid JavaScript object literal, so it can be pasted into
        // the QML text below as the value of the route property.
        const QByteArray route =
            QJsonDocument::fromVariant(QVariantMap{{"arguments", args}}).toJson(QJsonDocument::Compact);
        // setSource hands the route over as an initial property, so the page has its arguments
        // while it is being created. Setting them afterwards would let the screen start loading
        // without them.
        const QByteArray qml = "import QtQuick\nLoader { Component.onCompleted: setSource(\"" +
            url.toString().toUtf8() + "\", {route: " + route + "}) }";
        QQuickItem* loader = harness().show(qml, size);
        if (!loader)
            return nullptr;
        // The Loader is synchronous by default, so a page that could be built is already there. A
        // null item means the QML failed to load.
        auto* page = loader->property("item").value<QQuickItem*>();
        EXPECT_NE(page, nullptr);
        if (page)
            page->setSize(size);
        harness().settle();
        return page;
    }
    // A missing item gives a text such as "<no hubRowId>", which names the item in the failure
    // message and cannot be mistaken for an item whose text is empty.
    QString textOf(QQuickItem* root, const QString& name)
    {
        QQuickItem* item = root ? find(root, name) : nullptr;
        return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(name);
    }
    // A row that does not exist makes find return null, which textOf turns into its "<no ...>"
    // text, so asking for a row too many fails the comparison and not the process.
    QString rowText(QQuickItem* page, int row, const char* part)
    {
        return textOf(find(page, QStringLiteral("logRow:%1").arg(row)), QString::fromLatin1(part));
    }
    // The second design stays in use on return, so whatever a test checks after its screenshots is
    // checked in the dark horizon design.
    void screenshots(const QString& prefix)
    {
        for (auto [d, p, mode, name] :
             {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
            casoru::testing::DesignFixture::use(d, p, mode);
            harness().settle();
            harness().saveScreenshot(prefix + name);
        }
    }
    // Builds only the object that holds the list under its key; the caller still wraps it with
    // FakeResponse::envelope.
    static Json envelopeOf(const char* listKey, Json rows) { return Json{{listKey, std::move(rows)}}; }

    // Messages of errors that reached the guard, in order of arrival. Tests that expect none check
    // at their end that it is empty.
    QStringList uncaught;
    ErrorGuardHook previousHook;
};

// --- covers -------------------------------------------------------------------

TEST_F(LogScreens, GarageDoorLogsOfOneDoorThroughTheView)
{
    casoru::testing::DesignFixture design;
    // Three ways to state activity: true, the text "true", and nothing at all. A door without the
    // field counts as active, which is why g3 is offered.
    backend->route("GET", "/GarageDoor/getByUserId",
                   FakeResponse::envelope(
                       envelopeOf("garageDoors",
                                  Json::array({{{"id", "g1"}, {"garageDoorName", "Front garage"}, {"isActive", true}},
                                               {{"id", "g2"}, {"garageDoorName", "Old door"}, {"isActive", "true"}},
                                               {{"Id", "g3"}}}))));
    // The entries are deliberately out of order, and the last object has neither date nor
    // position. This checks the sorting, the dropping of the string, and a row with nothing to
    // read.
    backend->route(
        "GET", "/GarageDoor/logs",
        FakeResponse::envelope(
            Json{{"logs",
                  Json::array(
                      {{{"position", 100}, {"createdDate", "2024-03-05T06:00:00Z"}},
                       {{"position", 42.6},
                        {"moving", true},
                        {"state", "opening"},
                        {"createdDate", "2024-03-05T07:30:00.1234567Z"}},
                       {{"position", 0}, {"target", 0}, {"obstruction", true}, {"createdDate", "2024-03-04T22:00:00Z"}},
                       "not an entry",
                       {{"state", ""}}})}}));
    QQuickItem* page = openWith("CoverLogsScreen", {{"cover", "garageDoor"}, {"deviceId", "g1"}});
    ASSERT_NE(page, nullptr);
    auto* st = qobject_cast<CoverLogsScreenState*>(page->property("screenState").value<QObject*>());
    ASSERT_NE(st, nullptr);
    // The load runs on the event loop after the page is up, so the rows and requests may only be
    // checked once the state says it has ended.
    ASSERT_TRUE(eventually([&] { return !st->loadingDevices(); }));
    harness().settle();

    EXPECT_EQ(textOf(page, "appBarTitle"), "Garage Door Logs");
    const auto logs = backend->requestsTo("GET", "/GarageDoor/logs");
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(qv(logs[0], "garageDoorId"), "g1");
    // The default range is the 24 hours up to the clock's time, sent in UTC with milliseconds.
    EXPECT_EQ(qv(logs[0], "from"), "2024-03-04T08:04:09.000Z");
    EXPECT_EQ(qv(logs[0], "to"), "2024-03-05T08:04:09.000Z");
    EXPECT_EQ(qv(backend->requestsTo("GET", "/GarageDoor/getByUserId")[0], "userId"), "u1");

    // The chooser: "All", the active door, and the nameless one by its id;
    // "isActive": "true" as text is not active.
    QStringList names;
    for (const QVariant& d : st->devices())
        names << d.toMap().value("name").toString();
    EXPECT_EQ(names, (QStringList{"All", "Front garage", "g3"}));
    EXPECT_EQ(textOf(find(page, "deviceChooser"), "dropdownValue"), "Front garage");
    EXPECT_EQ(find(page, "rangeFrom")->property("label").toString(), "From: 2024-03-04");
    EXPECT_EQ(find(page, "rangeTo")->property("label").toString(), "To: 2024-03-05");
    EXPECT_EQ(textOf(find(page, "rangePresets"), "dropdownValue"), "Last day");

    // Newest first; the element that is no object is dropped.
    ASSERT_EQ(st->rows()->count(), 4);
    // The 07:30 entry comes first although it was sent second. Its position 42.6 rounds to 43, and
    // 07:30 UTC reads 08:30 in Berlin with the fraction of the second cut off.
    EXPECT_EQ(rowText(page, 0, "logPillText"), "OPENING");
    EXPECT_EQ(rowText(page, 0, "logRowTitle"), "Position: 43%");
    EXPECT_EQ(rowText(page, 0, "logRowSubtitle"), "2024-03-05 08:30:00");
    EXPECT_EQ(st->rows()->get(0).value("tone"), "info");
    // Without a state the pill follows the position: 100 reads OPEN and 0 reads CLOSED.
    EXPECT_EQ(rowText(page, 1, "logPillText"), "OPEN");
    EXPECT_EQ(st->rows()->get(1).value("tone"), "online");
    EXPECT_EQ(rowText(page, 2, "logPillText"), "CLOSED");
    // Zero is a value and not a gap, so a position and a target of 0 are both written out.
    EXPECT_EQ(rowText(page, 2, "logRowTitle"), "Position: 0%  \u00B7  Target: 0%  \u00B7  Obstruction");
    // An empty state and no position leave nothing to go by. The entry has no date either, so it
    // sorts last and its subtitle is empty.
    EXPECT_EQ(rowText(page, 3, "logPillText"), "UNKNOWN");
    EXPECT_EQ(rowText(page, 3, "logRowTitle"), "\u2014");
    EXPECT_EQ(rowText(page, 3, "logRowSubtitle"), "");
    screenshots("cover_logs_");

    // Moves only narrows the list without a request, and says so when empty.
    backend->clearRequests();
    // Of the four rows only the 07:30 entry has "moving" set, so one is left.
    harness().tap(find(page, "onlySwitch"));
    EXPECT_EQ(st->rows()->count(), 1);
    // The filter goes off before the reload because the old list also counts one row while
    // filtered, and the wait below could then end before the new answer is in. Unfiltered, the
    // count goes from 4 to 1.
    st->setOnlyFilter(false);
    // This entry is not moving, so the filter leaves nothing of it and the empty text must appear.
    backend->route("GET", "/GarageDoor/logs", FakeResponse::envelope(Json{{"logs", Json::array({{{"position", 3}}})}}));
    st->reload();
    ASSERT_TRUE(eventually([&] { return !st->loadingLogs() && st->rows()->count() == 1; }));
    harness().tap(find(page, "onlySwitch"));
    EXPECT_EQ(st->rows()->count(), 0);
    EXPECT_EQ(textOf(page, "logEmpty"), "No movements in range");
    EXPECT_TRUE(find(page, "logEmpty")->isVisible());
    EXPECT_EQ(backend->requestsTo("GET", "/GarageDoor/logs").size(), 1);
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join("\n").toStdString();
}

TEST_F(LogScreens, CoverKindAndSelectionFromTheArguments)
{
    backend->route("GET", "/Curtain/getByUserId",
                   FakeResponse::envelope(envelopeOf(
                       "curtains", Json::array({{{"id", "c1"}, {"curtainName", "Lounge"}, {"isActive", false}}}))));
    // The arguments to open with, the cover kind they should lead to, and the path on which that
    // kind's logs are asked for.
    struct Case {
        QVariantMap args;
        CoverKind kind;
        const char* listPath;
    };
    // "Garage" is enough for the garage door, and case and outer spaces do not matter. When
    // "cover" is given it decides alone: the unknown "shutter" falls back to curtain, and the
    // "blind" beside it is not consulted.
    const Case cases[] = {
        {{{"deviceType", "Garage"}}, CoverKind::garageDoor, "/GarageDoor/logs"},
        {{{"cover", "shutter"}, {"deviceType", "blind"}}, CoverKind::curtain, "/Curtain/logs"},
        {{}, CoverKind::curtain, "/Curtain/logs"},
        // A preselected cover that is not active falls back to "All".
        {{{"cover", "curtain"}, {"deviceId", "c1"}}, CoverKind::curtain, "/Curtain/logs"},
        {{{"cover", " DoorRail "}}, CoverKind::doorRail, "/DoorRail/logs"},
    };
    for (const Case& c : cases) {
        // Without this the requests of the earlier cases would be counted too; the two middle
        // cases and the curtain with an id share one path.
        backend->clearRequests();
        CoverLogsScreenState st;
        // Runs the opening to its end before returning, so the checks below need no waiting.
        runSync(st.openNow(c.args));
        EXPECT_EQ(st.kind(), c.kind);
        EXPECT_EQ(st.selectedId(), "all");
        const auto logs = backend->requestsTo("GET", c.listPath);
        ASSERT_EQ(logs.size(), 1) << c.listPath;
        // "all" is never sent as an id. Choosing everything means leaving the id out, so a third
        // item here would be a selection that leaked into the query.
        EXPECT_EQ(logs[0].query.queryItems().size(), 2);  // from and to only
        EXPECT_FALSE(st.loadingDevices());
    }
}

TEST_F(LogScreens, CoverRowsReadTheirStatesAndPositions)
{
    // The pill and its tone are worked out from the entry alone; the kind matters only for the
    // details line.
    struct Case {
        CoverKind kind;
        Json entry;
        const char* pill;
        const char* tone;
        const char* details;
    };
    // A known state wins over the position, and an unknown one such as "Jammed" reads UNKNOWN even
    // with a position present. Moving, also as the text "TRUE", changes the tone to info but not
    // the pill. Numbers may come as text: "12.5" rounds up to 13, and 150 is held to 100.
    // "lastTarget" stands in for the target, and an obstruction is mentioned for garage doors but
    // not for curtains.
    const Case cases[] = {
        {CoverKind::curtain, {{"position", 100}}, "OPEN", "online", "Position: 100%"},
        {CoverKind::curtain, {{"position", 0}}, "CLOSED", "offline", "Position: 0%"},
        {CoverKind::curtain, {{"position", 55}}, "STOPPED", "warning", "Position: 55%"},
        {CoverKind::curtain, Json::object(), "UNKNOWN", "warning", "\u2014"},
        {CoverKind::curtain, {{"moving", "TRUE"}, {"state", "closed"}}, "CLOSED", "info", "\u2014"},
        {CoverKind::curtain,
         {{"Position", "12.5"}, {"lastTarget", 80}},
         "STOPPED",
         "warning",
         "Position: 13%  \u00B7  Target: 80%"},
        {CoverKind::curtain, {{"obstruction", true}}, "UNKNOWN", "warning", "\u2014"},
        {CoverKind::garageDoor, {{"Obstruction", "true"}}, "UNKNOWN", "warning", "Obstruction"},
        {CoverKind::blind, {{"state", "Jammed"}, {"position", 150}}, "UNKNOWN", "warning", "Position: 100%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CoverLogsScreenState::pillText(c.entry), c.pill) << c.entry.dump();
        EXPECT_EQ(CoverLogsScreenState::pillTone(c.entry), c.tone) << c.entry.dump();
        EXPECT_EQ(CoverLogsScreenState::details(c.kind, c.entry), QString::fromUtf8(c.details)) << c.entry.dump();
    }
}

// --- detectors ------------------------------------------------------------------

TEST_F(LogScreens, GasDetectorLogsThroughTheView)
{
    casoru::testing::DesignFixture design;
    // Neither name field is required: the first detector has the kind's own name key, the second
    // only "deviceName", and its "IsActive" is written with a capital.
    backend->route("GET", "/GasDetector/getByUserId",
                   FakeResponse::envelope(
                       envelopeOf("gasDetectors",
                                  Json::array({{{"id", "d7"}, {"gasDetectorName", "Kitchen gas"}},
                                               {{"id", "d8"}, {"deviceName", "Boiler room"}, {"IsActive", true}}}))));
    // The list sits under "value" here and under "logs" in the garage door test, and the rows are
    // found under either key.
    backend->route(
        "GET", "/GasDetector/logs",
        FakeResponse::envelope(
            Json{{"value",
                  Json::array(
                      {{{"lpgPpm", 150.7}, {"coPpm", "12"}, {"valve", false}, {"createdDate", "2024-03-05T08:00:00Z"}},
                       {{"tempC", 30}, {"alarm", 1}, {"createdDate", "2024-03-05T07:00:00Z"}}})}}));
    QQuickItem* page = openWith("DetectorLogsScreen", {{"detector", "gas"}, {"deviceId", "d7"}}, {1000, 600});
    ASSERT_NE(page, nullptr);
    auto* st = qobject_cast<DetectorLogsScreenState*>(page->property("screenState").value<QObject*>());
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return !st->loadingDevices(); }));
    harness().settle();

    EXPECT_EQ(textOf(page, "appBarTitle"), "Gas Detector Logs");
    const auto logs = backend->requestsTo("GET", "/GasDetector/logs");
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(qv(logs[0], "gasDetectorId"), "d7");
    EXPECT_EQ(textOf(find(page, "deviceChooser"), "dropdownValue"), "Kitchen gas");
    // 150.7 rounds to 151, the text "12" is read as a number, and a valve that is false is still
    // listed, as "No".
    EXPECT_EQ(rowText(page, 0, "logRowTitle"), "LPG: 151 ppm  \u00B7  CO: 12 ppm  \u00B7  Valve: No");
    EXPECT_EQ(rowText(page, 0, "logPillText"), "Normal");
    EXPECT_EQ(rowText(page, 0, "logRowSubtitle"), "2024-03-05 09:00:00");
    // A gas entry with flame readings only; "alarm": 1 is no alarm.
    EXPECT_EQ(rowText(page, 1, "logRowTitle"), "\u2014");
    EXPECT_EQ(rowText(page, 1, "logPillText"), "Normal");
    screenshots("detector_logs_");

    // Neither entry is an alarm, so the filter empties the list. Switching it off brings both rows
    // back from what is already loaded, as the unchanged request count shows.
    harness().tap(find(page, "onlySwitch"));
    EXPECT_EQ(textOf(page, "logEmpty"), "No alarms in range");
    EXPECT_TRUE(find(page, "logEmpty")->isVisible());
    harness().tap(find(page, "onlySwitch"));
    EXPECT_EQ(st->rows()->count(), 2);
    EXPECT_EQ(backend->requestsTo("GET", "/GasDetector/logs").size(), 1);

    // Picking a day moves the button's date and loads nothing; "Apply" loads.
    harness().tap(find(page, "rangeFrom"));
    QQuickItem* day = nullptr;
    // The picker needs a few rounds of the event loop to appear, and it may lie outside the page's
    // own item tree. So each try settles first and then searches from the topmost parent of the
    // scene. The range starts on 4 March, so the 1st is found without changing the month.
    ASSERT_TRUE(eventually([&] {
        harness().settle();
        QQuickItem* root = harness().window().contentItem();
        while (root->parentItem())
            root = root->parentItem();
        return (day = find(root, "datePickerDay:2024-03-01")) != nullptr && day->isVisible();
    }));
    screenshots("detector_logs_picker_");
    harness().tap(day);
    QQuickItem* root = harness().window().contentItem();
    while (root->parentItem())
        root = root->parentItem();
    harness().tap(find(root, "datePickerConfirm"));
    EXPECT_EQ(st->range()->fromText(), "From: 2024-03-01");
    EXPECT_EQ(find(page, "rangeFrom")->property("label").toString(), "From: 2024-03-01");
    EXPECT_EQ(backend->requestsTo("GET", "/GasDetector/logs").size(), 1);
    harness().tap(find(page, "rangeApply"));
    ASSERT_TRUE(eventually([&] { return backend->requestsTo("GET", "/GasDetector/logs").size() == 2; }));
    // Only the day was picked. The hour and minute of the old start are kept and its seconds are
    // dropped, so 08:04:09 becomes 08:04:00.
    EXPECT_EQ(qv(backend->requestsTo("GET", "/GasDetector/logs")[1], "from"), "2024-03-01T08:04:00.000Z");
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join("\n").toStdString();
}

TEST_F(LogScreens, DetectorReadingsOfEachKind)
{
    struct Case {
        DetectorKind kind;
        Json entry;
        const char* readings;
    };
    // Decimals show one place and a half rounds up: 21.456 gives 21.5 and 0.25 gives 0.3, while
    // the IR level 512.5 becomes the whole number 513. A switch is "Yes" for true or the text
    // "true" in any case, and the number 1 is "No". Fields of another kind are left out, a text
    // that is no number is shown as it stands, and a null "hush" gives way to "Hush".
    const Case cases[] = {
        {DetectorKind::flame,
         {{"tempC", 21.456}, {"flameDetected", "TRUE"}, {"alarm", true}},
         "Temp: 21.5 °C  \u00B7  Flame: Yes"},
        {DetectorKind::flame,
         {{"IrLevel", 512.5}, {"riseCPerMin", 0.25}, {"buzzer", 1}, {"Relay", true}},
         "IR level: 513  \u00B7  Rise: 0.3 °C/min  \u00B7  Buzzer: No  \u00B7  Relay: Yes"},
        {DetectorKind::gas,
         {{"lpgPpm", 150.7}, {"coPpm", "12"}, {"valve", false}},
         "LPG: 151 ppm  \u00B7  CO: 12 ppm  \u00B7  Valve: No"},
        {DetectorKind::gas, {{"tempC", 20}, {"flameDetected", true}}, "\u2014"},
        {DetectorKind::smoke, {{"SmokePctObsc", 2}}, "Obscuration: 2.0 %/ft"},
        {DetectorKind::smoke,
         {{"smokePctObsc", "n/a"}, {"hush", nullptr}, {"Hush", "true"}},
         "Obscuration: n/a  \u00B7  Hush: Yes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DetectorLogsScreenState::readings(c.kind, c.entry), QString::fromUtf8(c.readings)) << c.entry.dump();

    // "True" in any case is an alarm; 1 is not.
    DetectorLogsScreenState st;
    // The entries go straight into the rows model, with no request. None has a date, and they keep
    // the order given, so the indexes below match this list.
    st.rows()->setEntries({Json{{"alarm", "True"}}, Json{{"alarm", 1}}, Json{{"Alarm", true}}});
    EXPECT_EQ(st.rows()->get(0).value("pill"), "ALARM");
    EXPECT_EQ(st.rows()->get(0).value("tone"), "danger");
    EXPECT_EQ(st.rows()->get(1).value("pill"), "Normal");
    EXPECT_EQ(st.rows()->get(1).value("tone"), "online");
    EXPECT_EQ(st.rows()->get(2).value("pill"), "ALARM");
}

TEST_F(LogScreens, ChoicesMadeDuringALoadRunOnceMoreWhenItEnds)
{
    backend->route("GET", "/SmokeDetector/getByUserId",
                   FakeResponse::envelope(envelopeOf("smokeDetectors", Json::array({{{"id", "s1"}}, {{"id", "s2"}}}))));
    // The reading depends on the id asked for, 2.0 for s2 and 1.0 otherwise, so the row shown at
    // the end tells which of the two answers it came from.
    const auto answer = [](const RecordedRequest& r) {
        const QString id = qv(r, "smokeDetectorId");
        return FakeResponse::envelope(
            Json{{"logs",
                  Json::array({{{"smokePctObsc", id == "s2" ? 2.0 : 1.0}, {"createdDate", "2024-03-05T08:00:00Z"}}})}});
    };
    backend->route("GET", "/SmokeDetector/logs", answer);
    DetectorLogsScreenState st;
    runSync(st.openNow(QVariantMap{{"deviceType", " SmokeDetector "}}));
    ASSERT_EQ(st.kind(), DetectorKind::smoke);
    ASSERT_EQ(st.rows()->count(), 1);

    auto hold = std::make_shared<FakeHold>();
    // From here on an answer is kept back until the hold is released, which keeps the load running
    // for as long as the test needs.
    backend->route("GET", "/SmokeDetector/logs", [&](const RecordedRequest& r) { return answer(r).heldBy(hold); });
    backend->clearRequests();
    st.range()->apply();
    // Waits until the request has really arrived at the backend. Choices made earlier might still
    // have been part of the first load.
    ASSERT_TRUE(eventually([&] { return hold->waiting() == 1; }));
    EXPECT_TRUE(st.loadingLogs());
    // Two changes during one load must lead to one further load that carries both, not to one load
    // for each.
    st.selectDevice("s2");
    st.range()->preset(7);
    EXPECT_EQ(st.selectedId(), "s2");
    // Nothing more goes out while the first answer is held.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(backend->requestsTo("GET", "/SmokeDetector/logs").size(), 1);

    hold->release();
    // The state stays loading through the follow-up as well, so once this wait ends both requests
    // have been made and the second answer is in the rows.
    ASSERT_TRUE(eventually([&] { return !st.loadingLogs(); }));
    const auto logs = backend->requestsTo("GET", "/SmokeDetector/logs");
    ASSERT_EQ(logs.size(), 2);
    // The held request went out before s2 was chosen, so it carries no id.
    EXPECT_EQ(qv(logs[0], "smokeDetectorId"), "");
    EXPECT_EQ(qv(logs[1], "smokeDetectorId"), "s2");
    // Seven days back from 5 March in a leap year is 27 February, at the same time of day.
    EXPECT_EQ(qv(logs[1], "from"), "2024-02-27T08:04:09.000Z");
    ASSERT_EQ(st.rows()->count(), 1);
    EXPECT_EQ(st.rows()->get(0).value("title"), "Obscuration: 2.0 %/ft");
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join("\n").toStdString();
}

TEST_F(LogScreens, FailuresGoToTheGuardAndKeepWhatWasShown)
{
    // The device list itself fails here. The logs are then not asked for, and the chooser stays
    // empty, without even its "All" entry.
    backend->route("GET", "/FlameDetector/getByUserId",
                   FakeResponse::json(500, Json{{"success", false}, {"message", "down"}}));
    DetectorLogsScreenState failed;
    runSync(failed.openNow(QVariant()));
    EXPECT_EQ(failed.kind(), DetectorKind::flame);
    EXPECT_FALSE(failed.loadingDevices());
    EXPECT_TRUE(failed.devices().isEmpty());
    EXPECT_EQ(failed.emptyText(), "No logs");
    EXPECT_TRUE(backend->requestsTo("GET", "/FlameDetector/logs").isEmpty());
    ASSERT_EQ(uncaught.size(), 1);
    EXPECT_TRUE(uncaught[0].contains("down")) << uncaught[0].toStdString();
    // The error goes to the guard alone; no notice is put before the user.
    EXPECT_TRUE(shown.isEmpty()) << shown.join("\n").toStdString();

    // Setting a route again replaces its answer. An account without detectors still loads logs,
    // for "all".
    backend->route("GET", "/FlameDetector/getByUserId",
                   FakeResponse::envelope(Json{{"flameDetectors", Json::array()}}));
    backend->route("GET", "/FlameDetector/logs",
                   FakeResponse::envelope(Json{{"logs", Json::array({{{"alarm", true}}})}}));
    DetectorLogsScreenState st;
    runSync(st.openNow(QVariant()));
    ASSERT_EQ(st.rows()->count(), 1);
    backend->route("GET", "/FlameDetector/logs", FakeResponse::json(503, Json{{"success", false}}));
    st.reload();
    // The first failure is already in the list, so the second one makes it two.
    ASSERT_TRUE(eventually([&] { return uncaught.size() == 2; }));
    EXPECT_FALSE(st.loadingLogs());
    EXPECT_EQ(st.rows()->count(), 1);
    // An answer without a list is an empty list.
    backend->route("GET", "/FlameDetector/logs", FakeResponse::envelope(Json{{"logs", "none"}}));
    st.reload();
    // The row from the earlier load is still shown until this answer is taken in, so a count of
    // zero shows that it was.
    ASSERT_TRUE(eventually([&] { return st.rows()->count() == 0; }));
    EXPECT_TRUE(shown.isEmpty()) << shown.join("\n").toStdString();
}

// --- hubs -----------------------------------------------------------------------

TEST_F(LogScreens, HubLogsThroughTheView)
{
    casoru::testing::DesignFixture design;
    // Keys appear with a small and with a capital first letter, one id is a number, and the entry
    // without a readable time comes first, so both the reading of the keys and the sorting are put
    // to the test.
    backend->route(
        "GET", "/Hub/logs",
        FakeResponse::envelope(Json{{"items",
                                     Json::array({{{"hubId", "h1"}, {"createdDate", "n/a"}, {"event", "boot"}},
                                                  {{"HubId", 12},
                                                   {"TemperatureC", 21.26},
                                                   {"HumidityPercent", 45.5},
                                                   {"CreatedDate", "2024-03-05T08:04:09Z"}},
                                                  {{"hubId", "h1"},
                                                   {"temperatureC", 19},
                                                   {"humidityPercent", 44.5},
                                                   {"createdDate", "2024-03-05T09:00:00.1234567Z"}},
                                                  {{"hubId", "h2"},
                                                   {"temperatureC", "warm"},
                                                   {"humidityPercent", 50},
                                                   {"createdDate", "2024-03-04T09:00:00Z"}}})}}));
    QQuickItem* page = openWith("HubLogsScreen", {}, {800, 640});
    ASSERT_NE(page, nullptr);
    auto* st = qobject_cast<HubLogsScreenState*>(page->property("screenState").value<QObject*>());
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return !st->loading(); }));
    harness().settle();
    EXPECT_EQ(textOf(page, "appBarTitle"), "Hub Logs");
    ASSERT_EQ(backend->requestsTo("GET", "/Hub/logs").size(), 1);
    // With no filter the query is empty: unlike the other two screens, this one sends no time
    // range.
    EXPECT_TRUE(backend->requestsTo("GET", "/Hub/logs")[0].query.isEmpty());

    const auto row = [&](int i, const char* part) {
        return textOf(find(page, QStringLiteral("hubRow:%1").arg(i)), part);
    };
    EXPECT_EQ(row(0, "hubRowId"), "ID: h1");
    // 44.5 becomes 45, so a half rounds up and not to the nearest even number. The temperature
    // keeps one place, also when it is whole.
    EXPECT_EQ(row(0, "hubRowReading"), "19.0 °C  45%");
    // Berlin is one hour ahead, and of the seven digits after the second six are kept. A time
    // without a fraction is shown with three zeros, as in the next row.
    EXPECT_EQ(row(0, "hubRowTime"), "2024-03-05 10:00:00.123456");
    EXPECT_EQ(row(1, "hubRowId"), "ID: 12");
    EXPECT_EQ(row(1, "hubRowReading"), "21.3 °C  46%");
    // An entry that names no event is shown as a "reading".
    EXPECT_EQ(row(1, "hubRowEvent"), "Event: reading");
    EXPECT_EQ(row(1, "hubRowTime"), "2024-03-05 09:04:09.000");
    EXPECT_EQ(row(2, "hubRowReading"), "  50%");  // a temperature that is no number
    EXPECT_EQ(row(3, "hubRowTime"), "n/a");       // no readable time: last
    EXPECT_EQ(row(3, "hubRowEvent"), "Event: boot");
    // With both values missing only the two spaces between them remain.
    EXPECT_EQ(row(3, "hubRowReading"), "  ");
    // Normalising turns the id into text, fills missing fields with null or an empty text and
    // drops unknown keys. The comparison is on the dumped text, so it fixes the order of the
    // fields too.
    EXPECT_EQ(HubLogsScreenState::normalise(Json{{"HubId", 12}, {"extra", 1}}).dump(),
              R"({"hubId":"12","temperatureC":null,"humidityPercent":null,"createdDate":"","event":""})");
    screenshots("hub_logs_");

    // The filter is trimmed; Enter in the field loads nothing, "Load" does.
    QQuickItem* field = find(page, "hubFilter");
    // The tap gives the field the focus; the keys below are sent to the window and would otherwise
    // go elsewhere.
    harness().tap(field);
    for (const QChar c : QStringLiteral(" hub-7 "))
        QTest::keyClick(&harness().window(), c.toLatin1());
    QTest::keyClick(&harness().window(), Qt::Key_Return);
    harness().settle();
    // The state keeps the text as typed, spaces included. Trimming happens only when a load builds
    // its query.
    EXPECT_EQ(st->filter(), " hub-7 ");
    EXPECT_EQ(backend->requestsTo("GET", "/Hub/logs").size(), 1);
    harness().tap(find(page, "hubLoad"));
    ASSERT_TRUE(eventually([&] { return backend->requestsTo("GET", "/Hub/logs").size() == 2 && !st->loading(); }));
    EXPECT_EQ(qv(backend->requestsTo("GET", "/Hub/logs")[1], "deviceId"), "hub-7");

    // A number in the list fails the load; the entries shown stay.
    backend->route("GET", "/Hub/logs", FakeResponse::envelope(Json{{"items", Json::array({{{"hubId", "x"}}, 5})}}));
    harness().tap(find(page, "hubLoad"));
    ASSERT_TRUE(eventually([&] { return backend->requestsTo("GET", "/Hub/logs").size() == 3 && !st->loading(); }));
    harness().settle();
    EXPECT_EQ(textOf(page, "hubError"), "Failed to load logs");
    EXPECT_TRUE(find(page, "hubError")->isVisible());
    EXPECT_EQ(st->rows()->count(), 4);
    screenshots("hub_logs_failed_");
    // The failed load has its own text on the page, so it must not reach the guard as well.
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join("\n").toStdString();
}

TEST_F(LogScreens, HubFilterReachesTheServerAsOneValue)
{
    // An answer whose content is null counts as an empty list and not as an error, which the
    // checks at the end of the loop rely on.
    backend->route("GET", "/Hub/logs", FakeResponse::envelope(nullptr));
    HubLogsScreenState st;
    struct Case {
        QString filter;
        // Empty when no "deviceId" may be sent at all, as opposed to one sent with an empty value.
        std::optional<QString> sent;
    };
    // Spaces alone count as no filter. In "a+b&c=d" the signs must be escaped, or the "&" would
    // split it into two query items. Trimming takes the outer spaces only, so " h 1 " is sent as
    // "h 1".
    const Case cases[] = {{"", std::nullopt}, {"   ", std::nullopt}, {"a+b&c=d", "a+b&c=d"}, {" h 1 ", "h 1"}};
    for (const Case& c : cases) {
        backend->clearRequests();
        st.setFilter(c.filter);
        runSync(st.loadNow());
        ASSERT_EQ(backend->requests().size(), 1);
        const QUrlQuery q = backend->requests()[0].query;
        EXPECT_EQ(q.queryItems().size(), c.sent ? 1 : 0) << c.filter.toStdString();
        if (c.sent) {
            EXPECT_EQ(q.queryItemValue("deviceId", QUrl::FullyDecoded), *c.sent);
        }
        EXPECT_EQ(st.errorText(), "");
        EXPECT_EQ(st.rows()->count(), 0);
    }
}

}  // namespace
