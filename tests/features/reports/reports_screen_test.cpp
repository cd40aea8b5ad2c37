// The reports screen through its real view on the offscreen platform,
// against the fake backend on loopback, on the virtual clock and in
// Europe/Berlin: the five requests one after another, what a socket opened
// from the dashboard shows, the filters narrowing what was loaded, the
// Charts and Logs rows, and failures keeping the earlier lists.
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/row_list_model.h"
#include "app/features/misc/presentation/reports_screen_state.h"
#include "app/widgets/logs/log_time_range.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/design_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

using State = ReportsScreenState;

// 14:00 in Berlin. The clock is set to it, so default range, request bounds and row texts can be
// written out as fixed values.
const QDateTime kReportsScreenNow =
    QDateTime::fromString(QStringLiteral("2024-05-01T12:00:00.000Z"), Qt::ISODateWithMs);

// Times in the test data are given as an age in seconds, which makes the spaces between records
// easy to read: 2900 and 60 are 2840 seconds apart.
std::string isoAgo(qint64 secs)
{
    return kReportsScreenNow.addSecs(-secs).toString(Qt::ISODateWithMs).toStdString();
}

// Gives each test a signed-in user and a full answer for the five lists. A test replaces single
// answers before it opens the page or reloads, and then reads either the view by object name or
// the state behind it.
class ReportsView : public AccountFixture {
protected:
    // The base class comes first, since the clock, the sign-in and the backend used below belong
    // to it. The user id "u1" set here is the one the requests must carry.
    void SetUp() override
    {
        AccountFixture::SetUp();
        clock.setNow(kReportsScreenNow);
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
        plugs(FakeResponse::envelope(
            Json{{"extensions",
                  Json::array(
                      {{{"deviceId", "e1"},
                        {"deviceName", "Kitchen plug"},
                        {"sockets", Json::array({{{"id", "s1"}, {"name", "Lamp"}}, {{"id", "s2"}, {"name", "Fan"}}})}},
                       {{"deviceId", "e2"},
                        {"deviceName", "Hall plug"},
                        {"sockets", Json::array({{{"id", "k"}, {"name", "Kettle"}}})}}})}}));
        // Lamp: ON, OFF ("false" as text) and ON with a message, over the last hour.
        actions(FakeResponse::envelope(Json{
            {"data",
             {{"logs",
               Json::array(
                   {{{"deviceId", "e1"}, {"socketId", "s1"}, {"status", true}, {"createdDate", isoAgo(3000)}},
                    {{"deviceId", "e1"}, {"socketId", "s1"}, {"status", "false"}, {"createdDate", isoAgo(2900)}},
                    {{"deviceId", "e1"},
                     {"socketId", "s1"},
                     {"status", true},
                     {"message", "From the app"},
                     {"createdDate", isoAgo(60)}},
                    {{"deviceId", "e2"}, {"socketId", "k"}, {"status", false}, {"createdDate", isoAgo(30)}}})}}}}));
        // Two events of e1 and one of e2. The loss of connection here has no part in the
        // DISCONNECTIONS count, which comes from silences between actions and samples.
        events(FakeResponse::envelope(Json::array(
            {{{"extensionId", "e1"}, {"isAlive", false}, {"createdDate", isoAgo(3300)}},
             {{"extensionId", "e1"}, {"isAlive", true}, {"createdDate", isoAgo(3200)}},
             {{"extensionId", "e2"}, {"isAlive", true}, {"message", "Back"}, {"createdDate", isoAgo(10)}}})));
        // Every ten minutes of the last hour for both of e1's sockets.
        Json samples = Json::array();
        // Seven samples per socket, 14 in all, from an hour ago until now. They sum to 7 x 1.25 =
        // 8.75 for s1 and 7 x 0.5 = 3.50 for s2, whose usage is sent as text. Steps of exactly 600
        // seconds are just short enough to leave no silence.
        for (int i = 0; i <= 6; ++i) {
            samples.push_back({{"deviceId", "e1"}, {"socketId", "s1"}, {"usage", 1.25}, {"dateTime", isoAgo(i * 600)}});
            samples.push_back(
                {{"deviceId", "e1"}, {"socketId", "s2"}, {"usage", "0.5"}, {"dateTime", isoAgo(i * 600)}});
        }
        energy(FakeResponse::envelope(samples));
        // The first run is acknowledged after 1.5 seconds, which the row rounds to 2s. The second
        // has no socket and no acknowledgement, so it covers a failed run of the whole plug.
        runs(FakeResponse::envelope(Json::array(
            {{{"deviceId", "e1"},
              {"socketId", "s1"},
              {"action", "on"},
              {"success", true},
              {"scheduledForUtc", isoAgo(7200)},
              {"sentAtUtc", isoAgo(7200)},
              {"ackAtUtc", kReportsScreenNow.addSecs(-7200).addMSecs(1500).toString(Qt::ISODateWithMs).toStdString()}},
             {{"deviceId", "e1"},
              {"action", "OFF"},
              {"success", false},
              {"scheduledForUtc", isoAgo(600)},
              {"sentAtUtc", isoAgo(600)},
              {"notes", "No answer"}}})));
    }
    // Keeps a copy of the answer besides routing it, so a test that replaces the route by a
    // handler can still send the same content. The copy has to be taken before the answer is moved
    // into the route.
    void put(const QString& path, FakeResponse r)
    {
        saved[path] = r;
        backend->route("GET", path, std::move(r));
    }
    void plugs(FakeResponse r) { put("/extension/getByUserId", std::move(r)); }
    void actions(FakeResponse r) { put("/Socket/getLogs", std::move(r)); }
    void events(FakeResponse r) { put("/ExtensionLogs/get", std::move(r)); }
    void energy(FakeResponse r) { put("/EnergyUsage/get", std::move(r)); }
    void runs(FakeResponse r) { put("/ScheduleRunLog/get", std::move(r)); }

    // Loads the page that is registered under the screen's name and passes the arguments the way a
    // route does. The state is fetched from the page, so a test works on the same object as the
    // view; st stays null if the page does not load.
    QQuickItem* openWith(const QVariant& args, QSize size = {1000, 900})
    {
        harness();
        const QUrl url = ScreenRegistry::urlFor(QStringLiteral("ReportsScreen"));
        // An unregistered screen would resolve to the placeholder page, and later checks would
        // fail with less telling messages.
        EXPECT_NE(url, ScreenRegistry::placeholderUrl());
        // The route is written into the QML source as compact JSON, which is at the same time a
        // valid JavaScript object literal.
        const QByteArray route =
            QJsonDocument::fromVariant(QVariantMap{{"arguments", args}}).toJson(QJsonDocument::Compact);
        // setSource with a property map sets the route while the page is being created, so it is
        // there before the page's own start-up code runs.
        QQuickItem* loader = harness().show("import QtQuick\nLoader { Component.onCompleted: setSource(\"" +
                                                url.toString().toUtf8() + "\", {route: " + route + "}) }",
                                            size);
        QQuickItem* page = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
        if (page) {
            page->setSize(size);
            st = qobject_cast<State*>(page->property("screenState").value<QObject*>());
        }
        harness().settle();
        return page;
    }
    // True as soon as no load is running, which includes one that failed. Tests that need the data
    // also look at the error or the lists.
    bool loaded()
    {
        return eventually([&] { return st && !st->loading(); });
    }
    QString textOf(QQuickItem* root, const char* name)
    {
        QQuickItem* item = root ? find(root, QString::fromLatin1(name)) : nullptr;
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    // isVisible is also false when a parent is hidden, so a placeholder inside a hidden section
    // does not count as shown.
    bool isShown(QQuickItem* root, const char* name)
    {
        QQuickItem* item = root ? find(root, QString::fromLatin1(name)) : nullptr;
        return item && item->isVisible();
    }
    // The body's cross-fade has ended (for screenshots).
    bool settledFade(QQuickItem* page)
    {
        // The layers that fade into each other are the children of the list's grandparent. If the
        // page's nesting changes, this walk has to change with it.
        QQuickItem* list = find(page, "reportsList");
        QQuickItem* body = list && list->parentItem() ? list->parentItem()->parentItem() : nullptr;
        return body && eventually([&] {
                   // Each poll lets the view move on. The fade is over once no layer is partly
                   // transparent, whichever of them ended up visible.
                   harness().settle();
                   const QList<QQuickItem*> layers = body->childItems();
                   return std::all_of(layers.begin(), layers.end(),
                                      [](QQuickItem* i) { return i->opacity() == 0 || i->opacity() == 1; });
               });
    }
    // Reads the rows from the model and not from the drawn items, since a list view may create
    // items only for the rows near the visible part.
    QStringList rowTitles()
    {
        QStringList out;
        for (const QVariantMap& r : st->rows()->rows())
            out << r.value("title").toString();
        return out;
    }
    State* st = nullptr;
    QMap<QString, FakeResponse> saved;
};

TEST_F(ReportsView, ASocketFromTheDashboardLoadsFiveListsOneAfterAnother)
{
    DesignFixture design;
    // The order in which the screen must ask. The position in this list also picks the hold for
    // the step.
    const QStringList order = {"/Socket/getLogs", "/ExtensionLogs/get", "/extension/getByUserId", "/EnergyUsage/get",
                               "/ScheduleRunLog/get"};
    std::vector<std::shared_ptr<FakeHold>> holds;
    for (const QString& path : order) {
        holds.push_back(std::make_shared<FakeHold>());
        const auto hold = holds.back();
        // The handlers replace the routes from SetUp and must be in place before the page opens,
        // because opening it starts the load. Path and hold are captured by value: the loop
        // variables are gone when a request arrives.
        backend->route("GET", path, [this, path, hold](const RecordedRequest&) {
            // Answer with what SetUp put there, held until the test lets it go.
            return saved.value(path).heldBy(hold);
        });
    }
    QQuickItem* page = openWith(QVariantMap{{"deviceId", "e1"}, {"socketId", "s1"}}, {1000, 1900});
    ASSERT_NE(st, nullptr);
    for (size_t step = 0; step < holds.size(); ++step) {
        // Waiting for the request to reach its hold proves that the step has begun, so the check
        // for later requests does not pass just because nothing has happened yet.
        ASSERT_TRUE(eventually([&] { return holds[step]->waiting() == 1; })) << step;
        // Gives a request sent too early the chance to go out before the later paths are checked.
        harness().settle();
        // Nothing further goes out while a step is in flight.
        for (size_t later = step + 1; later < holds.size(); ++later)
            EXPECT_TRUE(backend->requestsTo("GET", order[static_cast<qsizetype>(later)]).isEmpty()) << step;
        EXPECT_TRUE(st->loading());
        EXPECT_TRUE(isShown(page, "reportsSpinner"));
        // Only this lets the answer go, and with it the next step.
        holds[step]->release();
    }
    ASSERT_TRUE(loaded());
    harness().settle();

    // Actions and connection events are asked for by user alone. That is what lets the dropdown
    // switch to another plug later without a new load.
    for (const char* path : {"/Socket/getLogs", "/ExtensionLogs/get"}) {
        const auto sent = backend->requestsTo("GET", path);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].query.queryItemValue("userId"), "u1");
        EXPECT_FALSE(sent[0].query.hasQueryItem("deviceId")) << path;
    }
    // Energy and runs are asked for by plug, with the socket left out, so the plug's other socket
    // is loaded as well. The bounds are the last 24 hours. They are compared fully decoded because
    // colons may be escaped in the query.
    for (const char* path : {"/EnergyUsage/get", "/ScheduleRunLog/get"}) {
        const auto sent = backend->requestsTo("GET", path);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].query.queryItemValue("deviceId"), "e1") << path;
        EXPECT_FALSE(sent[0].query.hasQueryItem("socketId")) << path;
        EXPECT_EQ(sent[0].query.queryItemValue("from", QUrl::FullyDecoded), "2024-04-30T12:00:00.000Z");
        EXPECT_EQ(sent[0].query.queryItemValue("to", QUrl::FullyDecoded), "2024-05-01T12:00:00.000Z");
    }

    EXPECT_EQ(textOf(page, "appBarTitle"), "Reports \u2014 Lamp \u2014 Kitchen plug");
    EXPECT_EQ(textOf(find(page, "socketChooser"), "dropdownValue"), "Lamp \u2014 Kitchen plug");
    // "All Sockets" and the three sockets of both plugs. The selected one is known, so no extra
    // entry is added.
    EXPECT_EQ(st->socketItems().size(), 4);
    QQuickItem* pie = find(page, "usagePieChart");
    ASSERT_NE(pie, nullptr);
    EXPECT_TRUE(pie->isVisible());
    // The loaded samples hold both sockets of the plug; the selection leaves the Lamp's seven, 7 x
    // 1.25 = 8.75.
    EXPECT_EQ(pie->property("legend").toStringList(), (QStringList{"Lamp \u2013 Kitchen plug (8.75)"}));
    EXPECT_TRUE(isShown(page, "usageSeriesChart"));
    EXPECT_TRUE(isShown(page, "usageBarChart"));
    EXPECT_TRUE(isShown(page, "onOffChart"));
    // Three Lamp actions; the samples every ten minutes of the last hour
    // leave one silence, the day before them.
    EXPECT_EQ(textOf(page, "onOffCounts"), "ON: 2 \u2022 OFF: 1 \u2022 DISCONNECTIONS: 1");
    // Newest first: the failed run is ten minutes old, the other two hours.
    EXPECT_EQ(rowTitles(), (QStringList{"OFF \u2022 Failed", "ON \u2022 Success"}));
    EXPECT_EQ(st->rows()->rows()[1].value("subtitle"), "2024-05-01 12:00:00.000 \u2022 e1 \u2022 s1 \u2022 ack: 2s");
    EXPECT_TRUE(st->range()->selectedChip() == "1d");
    QQuickItem* dayChip = find(page, "rangeChip:Day");
    ASSERT_NE(dayChip, nullptr);
    EXPECT_TRUE(dayChip->property("selected").toBool());

    for (auto [d, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
        DesignFixture::use(d, p, mode);
        ASSERT_TRUE(settledFade(page));
        harness().saveScreenshot(QStringLiteral("reports_charts_") + name);
    }

    // Tabs and views only choose rows: nothing is derived or repainted again.
    const int derived = st->derivations();
    auto* chart = qobject_cast<ReportChart*>(find(page, "usageSeriesChart"));
    ASSERT_NE(chart, nullptr);
    // Taken after the design changes above, so the comparison further down covers only what
    // follows.
    const int painted = chart->repaints();
    st->setTab(1);
    harness().settle();
    // The three Lamp actions, newest first. The message appears behind the state, and the status
    // sent as the text "false" reads OFF.
    EXPECT_EQ(rowTitles(), (QStringList{"ON \u2014 From the app", "OFF", "ON"}));
    st->setView("connections");
    harness().settle();
    // Only the events of e1. The one of e2 is newer and would otherwise lead the list with its
    // message "Back".
    EXPECT_EQ(rowTitles(), (QStringList{"connection", "disconnection"}));
    EXPECT_EQ(st->derivations(), derived);
    for (auto [d, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"}}) {
        DesignFixture::use(d, p, mode);
        ASSERT_TRUE(settledFade(page));
        harness().saveScreenshot(QStringLiteral("reports_logs_") + name);
    }
    st->setTab(0);
    st->setView("actions");
    harness().settle();
    // Neither the two tab changes nor the two design changes in between gave the chart another
    // series, so its count stands still.
    EXPECT_EQ(chart->repaints(), painted);

    // The dropdown narrows what was loaded at once, without a load; the
    // energy charts keep the plug asked for until the next load.
    st->select("all");
    harness().settle();
    EXPECT_EQ(st->derivations(), derived + 1);
    EXPECT_EQ(textOf(page, "appBarTitle"), "Reports");
    // The Kettle's action of 30 seconds ago adds one OFF. It falls into a time the samples already
    // cover, so the single silence before them remains.
    EXPECT_EQ(textOf(page, "onOffCounts"), "ON: 2 \u2022 OFF: 2 \u2022 DISCONNECTIONS: 1");
    // The second socket appears although nothing was loaded: its samples came with the plug's. The
    // Kettle is missing because energy was asked for e1 only.
    EXPECT_EQ(pie->property("legend").toStringList(),
              (QStringList{"Lamp \u2013 Kitchen plug (8.75)", "Fan \u2013 Kitchen plug (3.50)"}));
    EXPECT_GT(chart->repaints(), painted);
    // All of the plug's sockets: one line each, not one line zigzagging
    // between the two sockets' samples.
    ASSERT_NE(st->energySeries(), nullptr);
    // A reference into the state's current series, so it is read only before the next selection
    // replaces what is shown.
    const QList<ReportSeries::Line>& lines = st->energySeries()->lines;
    ASSERT_EQ(lines.size(), 2);
    QStringList lineLabels;
    for (const ReportSeries::Line& line : lines) {
        lineLabels << line.label;
        EXPECT_EQ(line.points.size(), 7) << line.key.toStdString();
        // The backend listed the samples newest first, so the state has to sort them by time for
        // the line to run from left to right.
        EXPECT_TRUE(std::is_sorted(line.points.begin(), line.points.end(),
                                   [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); }));
    }
    // Sorted before comparing, so the test does not depend on which socket comes first. The check
    // below takes the same care: one line starts at 1.25 and the other at 0.5, in either order.
    lineLabels.sort();
    EXPECT_EQ(lineLabels, (QStringList{"Fan \u2013 Kitchen plug", "Lamp \u2013 Kitchen plug"}));
    EXPECT_EQ(lines[0].points.first().y() == 1.25 ? lines[1].points.first().y() : lines[0].points.first().y(), 0.5);
    for (auto [d, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
        DesignFixture::use(d, p, mode);
        ASSERT_TRUE(settledFade(page));
        harness().saveScreenshot(QStringLiteral("reports_all_sockets_") + name);
    }
    st->select("e2:k");
    harness().settle();
    // The Kettle has no samples among those loaded for e1, so the three energy charts give way to
    // their placeholders instead of triggering a load.
    EXPECT_TRUE(isShown(page, "energyPlaceholder"));
    EXPECT_TRUE(isShown(page, "dailyPlaceholder"));
    EXPECT_TRUE(isShown(page, "piePlaceholder"));
    EXPECT_EQ(backend->requestsTo("GET", "/Socket/getLogs").size(), 1);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(ReportsView, UnknownSocketsEmptyListsAndABackwardsRange)
{
    // Replaced before the page opens, so that the first load already brings no samples.
    energy(FakeResponse::envelope(Json::array()));
    QQuickItem* page = openWith(QVariantMap{{"deviceId", "e1"}, {"socketId", "zz"}});
    ASSERT_TRUE(loaded());
    harness().settle();
    // An unknown socket gets a neutral entry in second place. The title shows its id instead, with
    // the plug's name, since the plug itself is known.
    EXPECT_EQ(st->socketItems().value(1).toMap().value("label"), "Selected socket");
    EXPECT_EQ(textOf(find(page, "socketChooser"), "dropdownValue"), "Selected socket");
    EXPECT_EQ(textOf(page, "appBarTitle"), "Reports \u2014 zz \u2014 Kitchen plug");
    EXPECT_EQ(textOf(page, "energyPlaceholder"), "No energy data");
    EXPECT_TRUE(isShown(page, "energyPlaceholder"));
    EXPECT_EQ(textOf(page, "dailyPlaceholder"), "No data");
    EXPECT_TRUE(isShown(page, "dailyPlaceholder"));
    EXPECT_EQ(textOf(page, "piePlaceholder"), "No data");
    EXPECT_TRUE(isShown(page, "piePlaceholder"));
    EXPECT_FALSE(isShown(page, "usagePieChart"));
    // With no action of "zz" and no sample, the whole day is one silence.
    EXPECT_EQ(textOf(page, "onOffCounts"), "ON: 0 \u2022 OFF: 0 \u2022 DISCONNECTIONS: 1");

    // A whole plug: its name in the dropdown and the title.
    State whole;
    // A state without a view is enough here. runSync waits for the load, so the plug names are
    // there when the labels are read.
    runSync(whole.openNow(QVariantMap{{"deviceId", "e2"}, {"socketId", ""}}));
    // The empty socket id keeps the colon, which marks the whole plug. Without the colon it would
    // not be a selection of plug and socket.
    EXPECT_EQ(whole.selection(), "e2:");
    EXPECT_EQ(whole.socketItems().value(1).toMap().value("label"), "All sockets \u2014 Hall plug");
    EXPECT_EQ(whole.title(), "Reports \u2014 All sockets \u2014 Hall plug");
    // Arguments that are not a map are ignored.
    State none;
    runSync(none.openNow(QVariant(QStringLiteral("e1:s1"))));
    // The text looks like a selection but is not read as one, since only a map carries arguments.
    EXPECT_EQ(none.selection(), "all");

    // "From" picked after "To": no action passes, the whole range is one
    // silence and "Day" shows selected; nothing is loaded.
    st->select("all");
    harness().settle();
    // Without samples the four actions alone break the silence: one stretch from yesterday until
    // 3000 seconds ago, and one of 2840 seconds between the actions 2900 and 60 seconds ago. The
    // other spaces are shorter than ten minutes.
    EXPECT_EQ(textOf(page, "onOffCounts"), "ON: 2 \u2022 OFF: 2 \u2022 DISCONNECTIONS: 2");
    st->range()->pickFrom(QStringLiteral("2024-05-03"));
    harness().settle();
    EXPECT_EQ(textOf(page, "onOffCounts"), "ON: 0 \u2022 OFF: 0 \u2022 DISCONNECTIONS: 1");
    EXPECT_EQ(st->gaps().size(), 1);
    // The silence takes the two ends of the range as they are, without ordering them, so a chart
    // that uses it has to cope with a start after the end.
    EXPECT_GT(st->gaps()[0].start, st->gaps()[0].end);
    EXPECT_TRUE(find(page, "rangeChip:Day")->property("selected").toBool());
    EXPECT_EQ(backend->requestsTo("GET", "/Socket/getLogs").size(), 3);  // the page and the two states above
}

TEST_F(ReportsView, PickersNarrowActionsAtOnceButEnergyOnlyWithTheNextLoad)
{
    QQuickItem* page = openWith(QVariantMap{});
    ASSERT_TRUE(loaded());
    harness().settle();
    ASSERT_EQ(st->error(), "");
    // Both sockets of e1 with seven samples each, since an empty argument map selects everything.
    EXPECT_EQ(st->energyLogs().size(), 14);
    const QStringList legend = find(page, "usagePieChart")->property("legend").toStringList();
    // Tomorrow to tomorrow: no action, but the loaded samples stay on the charts.
    st->range()->pickFrom(QStringLiteral("2024-05-02"));
    st->range()->pickTo(QStringLiteral("2024-05-02"));
    harness().settle();
    EXPECT_EQ(textOf(page, "onOffCounts"), "ON: 0 \u2022 OFF: 0 \u2022 DISCONNECTIONS: 1");
    // The energy charts do not apply the range themselves, so the picked day leaves the legend as
    // it was.
    EXPECT_EQ(find(page, "usagePieChart")->property("legend").toStringList(), legend);
    EXPECT_TRUE(isShown(page, "onOffPlaceholder"));
    ASSERT_TRUE(eventually([&] { return isShown(page, "applyFilters"); }));
    // The button starts a new load with the picked range, and that is when the energy request
    // carries it. Tapping needs a visible item, hence the wait before it.
    harness().tap(find(page, "applyFilters"));
    // The count alone would be true while the load is still running, and the loading flag alone
    // before it has begun. Both together mean that the second load has ended.
    ASSERT_TRUE(
        eventually([&] { return backend->requestsTo("GET", "/EnergyUsage/get").size() == 2 && !st->loading(); }));
    // Picking a date changes the day and keeps the time of day, so "From" is May 2 at 14:00 in
    // Berlin, 12:00 UTC.
    EXPECT_EQ(backend->requestsTo("GET", "/EnergyUsage/get")[1].query.queryItemValue("from", QUrl::FullyDecoded),
              "2024-05-02T12:00:00.000Z");

    // A range chip loads the last week.
    ASSERT_TRUE(eventually([&] { return isShown(page, "rangeChip:Week"); }));
    harness().tap(find(page, "rangeChip:Week"));
    ASSERT_TRUE(
        eventually([&] { return backend->requestsTo("GET", "/EnergyUsage/get").size() == 3 && !st->loading(); }));
    // Seven days before the current time. The chip replaces the picked dates instead of counting
    // back from the picked "To".
    EXPECT_EQ(backend->requestsTo("GET", "/EnergyUsage/get")[2].query.queryItemValue("from", QUrl::FullyDecoded),
              "2024-04-24T12:00:00.000Z");
    EXPECT_EQ(st->range()->selectedChip(), "7d");
}

TEST_F(ReportsView, ChartRowsStopAtAHundredAndUndatedRecordsAreToldOnce)
{
    Json many = Json::array();
    // One run a minute, 120 in all and each with a time, so the row limit is exceeded before the
    // undated run is added.
    for (int i = 0; i < 120; ++i)
        many.push_back({{"deviceId", "e1"},
                        {"action", "on"},
                        {"success", true},
                        {"scheduledForUtc", isoAgo(i * 60 + 30)},
                        {"sentAtUtc", isoAgo(i * 60 + 30)}});
    // Only the scheduled time is unreadable; the time of sending is valid. The run must be counted
    // once as undated and is still kept.
    many.push_back({{"deviceId", "e1"}, {"scheduledForUtc", "not a time"}, {"sentAtUtc", isoAgo(1)}});
    runs(FakeResponse::envelope(many));
    Json logs = Json::array();
    // An action every 20 seconds reaches back less than an hour, so the range drops none of the
    // 150.
    for (int i = 0; i < 150; ++i)
        logs.push_back(
            {{"deviceId", "e1"}, {"socketId", "s1"}, {"status", i % 2 == 0}, {"createdDate", isoAgo(i * 20)}});
    actions(FakeResponse::envelope(Json{{"value", logs}}));
    State s;
    runSync(s.openNow(QVariantMap{}));
    const auto told = on(QStringLiteral("anomaly"), QStringLiteral("reports.undatedRecords"));
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].extras.at(QStringLiteral("count")), "1");
    // The undated run took the moment it was read: the newest.
    EXPECT_EQ(s.rows()->count(), State::kChartRowsCap);
    // 14:00 in Berlin is the test's current time, which the undated run received when it was read.
    // It therefore comes before the run of 30 seconds ago.
    EXPECT_TRUE(s.rows()->rows()[0].value("subtitle").toString().startsWith("2024-05-01 14:00:00.000"));
    s.setTab(1);
    // The limit belongs to the Charts tab. The Logs tab lists each action.
    EXPECT_EQ(s.rows()->count(), 150);
}

TEST_F(ReportsView, FailuresShowTheErrorAndKeepTheEarlierLists)
{
    DesignFixture design;
    QQuickItem* page = openWith(QVariantMap{{"deviceId", "e1"}, {"socketId", "s1"}});
    ASSERT_TRUE(loaded());
    // All four actions are kept in the state and not only the Lamp's three, because the selection
    // is applied afterwards. The later checks use this number to see that the list survived.
    ASSERT_EQ(st->socketLogs().size(), 4);

    // Refused.
    actions(FakeResponse::json(500, {{"success", false}, {"message", "down"}}));
    st->load();
    ASSERT_TRUE(
        eventually([&] { return backend->requestsTo("GET", "/Socket/getLogs").size() == 2 && !st->loading(); }));
    harness().settle();
    EXPECT_EQ(textOf(page, "reportsErrorText"), "ApiException(500): down");
    EXPECT_TRUE(isShown(page, "reportsRetry"));
    EXPECT_EQ(st->socketLogs().size(), 4);
    // Still the one request of the first load: a failed step ends the load and the following lists
    // are not asked for.
    EXPECT_EQ(backend->requestsTo("GET", "/ExtensionLogs/get").size(), 1);
    ASSERT_TRUE(settledFade(page));
    harness().saveScreenshot(QStringLiteral("reports_error"));

    // Silent: 15 s of virtual time, renewal and repetition included, then the bound.
    FakeResponse silent = FakeResponse::envelope(Json::object());
    // The request is accepted and gets no answer, so only the time limit can end the step.
    silent.hang = true;
    actions(silent);
    ASSERT_TRUE(eventually([&] { return isShown(page, "reportsRetry"); }));
    harness().tap(find(page, "reportsRetry"));
    // The request must be out before the virtual clock moves, or the time advanced would not count
    // towards its limit.
    ASSERT_TRUE(eventually([&] { return backend->requestsTo("GET", "/Socket/getLogs").size() == 3; }));
    clock.advance(14'900);
    harness().settle();
    // 14.9 seconds have passed and the load is still waiting; the next 200 ms go beyond the limit
    // of 15.
    EXPECT_TRUE(st->loading());
    clock.advance(200);
    ASSERT_TRUE(eventually([&] { return !st->loading(); }));
    harness().settle();
    EXPECT_EQ(textOf(page, "reportsErrorText"), "ApiException(0): Request timed out");
    EXPECT_EQ(st->socketLogs().size(), 4);
    EXPECT_EQ(st->energyLogs().size(), 14);

    // A later step's answer that is not a list.
    actions(FakeResponse::envelope(Json{{"logs", Json::array()}}));
    // The answer succeeds but holds a map without a "value" list, which strictListOf refuses. The
    // message names the path, so it is clear which step failed.
    energy(FakeResponse::envelope(Json{{"samples", Json::array()}}));
    st->load();
    ASSERT_TRUE(
        eventually([&] { return backend->requestsTo("GET", "/EnergyUsage/get").size() == 2 && !st->loading(); }));
    EXPECT_EQ(st->error(), "Unexpected answer from /EnergyUsage/get");
    // The first step of this load brought an empty list, yet the four earlier actions are still
    // there. New lists replace the old ones only when the load as a whole succeeds.
    EXPECT_EQ(st->socketLogs().size(), 4);
    EXPECT_TRUE(backend->requestsTo("GET", "/ScheduleRunLog/get").size() == 1);

    // Retry after the backend is back: the content again.
    energy(FakeResponse::envelope(Json::array()));
    harness().settle();
    harness().tap(find(page, "reportsRetry"));
    ASSERT_TRUE(
        eventually([&] { return backend->requestsTo("GET", "/EnergyUsage/get").size() == 3 && !st->loading(); }));
    harness().settle();
    EXPECT_EQ(st->error(), "");
    // Now the empty list from the same route is taken over, since this load went through to the
    // end.
    EXPECT_TRUE(st->socketLogs().isEmpty());
    EXPECT_TRUE(isShown(page, "reportsList"));
    // The retry button still exists as an item after the content has returned, so it must be
    // disabled to take no taps or focus.
    EXPECT_FALSE(find(page, "reportsRetry")->isEnabled());
}

TEST_F(ReportsView, TheBoundOfTheSocketActionsCoversRenewalAndRepetition)
{
    // Refused once, renewed at once, then the repeated request never answers.
    int asked = 0;
    // The handler counts its calls: the first gets a 401, the next one stays unanswered. The
    // counter is captured by reference and tells the test when the repeated request has arrived.
    backend->route("GET", "/Socket/getLogs", [&](const RecordedRequest&) {
        if (++asked == 1)
            return FakeResponse::json(401, Json{{"success", false}, {"message", "unauthorized"}});
        FakeResponse silent = FakeResponse::envelope(Json::object());
        silent.hang = true;
        return silent;
    });
    backend->route("POST", "/token/refresh",
                   FakeResponse::envelope(Json{{"token", "access-2"},
                                               {"refreshToken", "refresh-2"},
                                               {"expireDate", isoIn(3600 * 1000).toStdString()}}));
    State s;
    s.load();
    // The second request proves that the renewal is done and the call was repeated. The virtual
    // clock has not moved until here, so the 14.9 seconds below follow both.
    ASSERT_TRUE(eventually([&] { return asked == 2; }));
    clock.advance(14'900);
    // There is no view here whose settling would run the event loop, so pending events are
    // processed directly before the state is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.loading());
    clock.advance(200);
    ASSERT_TRUE(eventually([&] { return !s.loading(); }));
    EXPECT_EQ(s.error(), "ApiException(0): Request timed out");
    // The timeout ends the load like any other failure, so the second list is not requested.
    EXPECT_TRUE(backend->requestsTo("GET", "/ExtensionLogs/get").isEmpty());
}

}  // namespace
