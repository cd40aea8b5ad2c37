// The temperature log screen: sensors and readings as read, the list with
// its gap rows, the chart's window, pan and geometry, and the screen
// through its real view on the offscreen platform against the fake backend
// on loopback, on the virtual clock and in Europe/Berlin: what it asks for,
// its failures and its two tabs; and the chart painted into an image.
#include <QImage>
#include <QJsonDocument>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

#include "app/core/row_list_model.h"
#include "app/features/devices/presentation/temperature_logs_screen_state.h"
#include "app/features/devices/presentation/temperature_time_series_chart.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/design_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

using State = TemperatureLogsScreenState;
using Chart = TemperatureTimeSeriesChart;

// Noon UTC in winter is 13:00 in Berlin, which is why the expected texts below run one hour ahead
// of the times given.
const QDateTime kTemperatureLogsNow =
    QDateTime::fromString(QStringLiteral("2024-03-05T12:00:00.000Z"), Qt::ISODateWithMs);

State::Reading readingAt(const char* isoUtc, std::optional<double> t, std::optional<double> h = std::nullopt)
{
    return State::Reading{{}, t, h, QDateTime::fromString(QString::fromLatin1(isoUtc), Qt::ISODate)};
}

QStringList titles(const QList<QVariantMap>& rows)
{
    QStringList out;
    for (const QVariantMap& r : rows)
        out << r.value("title").toString();
    return out;
}

TEST(TemperatureLogsReading, SensorsAndReadingsAsTheBackendSendsThem)
{
    using Json = State::Json;
    struct Case {
        Json row;
        bool active;
        const char* name;
    };
    // A sensor is active when isActive is missing or null, and otherwise when it is a JSON true:
    // the number 1 and the text "true" count as inactive. A missing or empty name falls back to
    // the id, as with t2, and both spellings of the keys' first letter are read.
    const std::vector<Case> cases = {
        {{{"id", "t1"}, {"temperatureName", "Bedroom"}}, true, "Bedroom"},
        {{{"Id", "t2"}, {"TemperatureName", ""}, {"isActive", true}}, true, "t2"},
        {{{"id", "t3"}, {"isActive", 1}}, false, "t3"},
        {{{"id", "t4"}, {"isActive", "true"}}, false, "t4"},
        {{{"id", "t5"}, {"IsActive", false}}, false, "t5"},
        {{{"id", "t6"}, {"isActive", nullptr}}, true, "t6"},
    };
    for (const Case& c : cases) {
        const State::Sensor s = State::sensorOf(c.row);
        EXPECT_EQ(s.active, c.active) << c.row.dump();
        EXPECT_EQ(s.name, QString::fromLatin1(c.name)) << c.row.dump();
    }

    // Of the four entries the text "junk" is dropped, which leaves three, sorted newest first:
    // 11:00 UTC, then 10:00 without a zone, read as Berlin time and so 09:00 UTC, then the one
    // whose date is unreadable. The sending order is the reverse.
    const QList<State::Reading> r = State::readingsOf(
        Json{{"logs",
              Json::array({{{"id", 1}, {"temperatureC", "21"}, {"humidityPercent", 40}, {"createdDate", "x"}},
                           {{"TemperatureC", 20}, {"createdDate", "2024-03-05T10:00:00"}},
                           "junk",
                           {{"temperatureC", 22.25}, {"CreatedDate", "2024-03-05T11:00:00Z"}}})}});
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0].temperature, 22.25);
    // Ten o'clock local is nine UTC.
    EXPECT_EQ(r[1].created, QDateTime::fromString("2024-03-05T09:00:00Z", Qt::ISODate));
    // A text is no number; an unreadable date goes last.
    EXPECT_FALSE(r[2].temperature.has_value());
    EXPECT_EQ(r[2].humidity, 40);
    EXPECT_FALSE(r[2].created.has_value());
    EXPECT_EQ(r[2].id, "1");
    EXPECT_TRUE(State::readingsOf(Json{{"value", "none"}}).isEmpty());
}

TEST(TemperatureLogsList, SilencesOfMoreThanTenMinutesShowAsGapRows)
{
    // Newest first, 60 and then 5 minutes apart, so one pair makes a gap. A missing temperature
    // shows as a dash, a missing humidity is left out, and 20.04 and 47.5 are rounded to 20.0 and
    // 48.
    const QList<State::Reading> three = {readingAt("2024-03-05T11:00:00Z", 21.5),
                                         readingAt("2024-03-05T10:00:00Z", std::nullopt, 48),
                                         readingAt("2024-03-05T09:55:00Z", 20.04, 47.5)};
    // The second argument asks for the gap rows alone. A gap row stands above the newer of its two
    // readings, not between them: the gap from 10:00 to 11:00 UTC comes before the reading of
    // 11:00.
    const QList<QVariantMap> rows = State::rowsOf(three, false);
    EXPECT_EQ(titles(rows), (QStringList{"Gap of 60 minutes", "21.5 \u00B0C", "\u2014, 48%", "20.0 \u00B0C, 48%"}));
    EXPECT_EQ(rows[0].value("kind"), "gap");
    EXPECT_EQ(rows[0].value("subtitle"), "Between 2024-03-05 11:00:00 and 2024-03-05 12:00:00");
    EXPECT_EQ(rows[1].value("subtitle"), "2024-03-05 12:00:00");
    EXPECT_EQ(titles(State::rowsOf(three, true)), (QStringList{"Gap of 60 minutes"}));

    // Tries the limit to the second against a newer reading at 11:00:00. From 10:49:01 it is 10
    // min 59 s, a gap whose minutes are cut to 10; from 10:49:00 it is 11; from 10:50:00 it is
    // exactly ten minutes and no gap.
    const auto gapTitles = [](const char* older) {
        return titles(State::rowsOf({readingAt("2024-03-05T11:00:00Z", 1), readingAt(older, 1)}, true));
    };
    EXPECT_EQ(gapTitles("2024-03-05T10:49:01Z"), (QStringList{"Gap of 10 minutes"}));
    EXPECT_EQ(gapTitles("2024-03-05T10:49:00Z"), (QStringList{"Gap of 11 minutes"}));
    EXPECT_TRUE(gapTitles("2024-03-05T10:50:00Z").isEmpty());
}

TEST(TemperatureLogsChart, WindowAndPanStayWithinTheReadings)
{
    // Three days, one reading an hour.
    QList<State::Reading> readings;
    for (int h = 0; h < 72; ++h)
        readings.append(State::Reading{{}, 20.0 + h % 5, std::nullopt, kTemperatureLogsNow.addSecs(-h * 3600)});
    const auto window = State::initialWindow(readings);
    ASSERT_TRUE(window.has_value());
    const qint64 newest = kTemperatureLogsNow.toMSecsSinceEpoch();
    const qint64 oldest = kTemperatureLogsNow.addSecs(-71 * 3600).toMSecsSinceEpoch();
    EXPECT_EQ(window->second, newest);
    // 86'400'000 ms is 24 hours: of readings that cover more than a day, the window takes the last
    // one.
    EXPECT_EQ(window->first, newest - 86'400'000);

    // +dx moves earlier by dx · span / (width − 64).
    const double span = 86'400'000;
    // With a width of 864 the plot is 800 wide, so 100 moves the window by 100 · 86,400,000 / 800
    // = 10,800,000 ms, or three hours, and its span stays a day.
    const auto moved = State::panned(window->first, window->second, oldest, newest, 100, 864);
    EXPECT_EQ(moved.first, static_cast<qint64>(window->first - 100 * span / 800));
    EXPECT_EQ(moved.second - moved.first, 86'400'000);
    // Never before the oldest nor after the newest.
    EXPECT_EQ(State::panned(window->first, window->second, oldest, newest, 1e6, 864).first, oldest);
    EXPECT_EQ(State::panned(window->first, window->second, oldest, newest, -50, 864).second, newest);
    // A window wider than the readings ends at the newest.
    const auto wide = State::panned(0, 10'000, 2'000, 5'000, 0, 864);
    EXPECT_EQ(wide.second, 5'000);

    // Geometry: one reading sits at the plot's left edge; equal values lie on
    // the lowest line with five equal labels.
    EXPECT_DOUBLE_EQ(Chart::xOf(1000, 1000, 1000, 600), 42);
    EXPECT_DOUBLE_EQ(Chart::yOf(21, 21, 21, 280), Chart::valueLineY(4, 280));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Chart::valueLabel(i, 21, 21), "21.0");
    EXPECT_EQ(Chart::valueLabel(0, 20, 24.05), "24.1");
    EXPECT_EQ(Chart::valueLabel(2, 20, 24), "22.0");
    const Chart::Points sorted = {{10, 1}, {20, 2}, {30, 3}, {40, 4}};
    EXPECT_EQ(Chart::visible(sorted, 20, 30), (Chart::Points{{20, 2}, {30, 3}}));
    EXPECT_TRUE(Chart::visible(sorted, 41, 50).isEmpty());
    EXPECT_EQ(Chart::valueRange({{1, 5}}, {{2, 40}, {3, -1}}), (std::pair{-1.0, 40.0}));
}

TEST(TemperatureLogsChart, PaintsTheTemperatureLineAndTheGrid)
{
    Chart chart;
    chart.setSize(QSizeF(400, 280));
    chart.setTemperature({QPointF(0, 20), QPointF(1000, 20)});
    chart.setViewStart(0);
    chart.setViewEnd(1000);
    QImage image(400, 280, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    chart.paint(&p);
    // A paint device takes one active painter at a time, and p lives to the end of the test;
    // without end() the painter q below could not begin on the same image.
    p.end();
    // Equal values: the line lies on the lowest value line (y 252).
    EXPECT_EQ(image.pixel(200, 252), Chart::kTemperatureColor);
    EXPECT_EQ(image.pixel(200, static_cast<int>(Chart::valueLineY(1, 280))), Chart::kGridColor);
    // Nothing inside the window: not even the grid.
    chart.setViewStart(5000);
    chart.setViewEnd(6000);
    // Without the refill the grid of the first painting would still be there and the check for
    // white would fail.
    image.fill(Qt::white);
    QPainter q(&image);
    chart.paint(&q);
    q.end();
    EXPECT_EQ(image.pixel(200, static_cast<int>(Chart::valueLineY(1, 280))), QColor(Qt::white).rgba());
    // A setter given the value already held must not ask for a repaint: "line" is the starting
    // type and 6000 was set above. Changing to "area" adds exactly one.
    const int before = chart.repaints();
    chart.setChartType("line");
    chart.setViewEnd(6000);
    EXPECT_EQ(chart.repaints(), before);
    chart.setChartType("area");
    EXPECT_EQ(chart.repaints(), before + 1);
}

// --- the screen ------------------------------------------------------------------

class TemperatureLogsView : public AccountFixture {
protected:
    // Stands the backend ready with a default sensor list and readings; a test that needs other
    // answers calls sensors() or readings() again, which replaces the route. The clock is set
    // before a screen opens, as the requested time range is counted from it.
    void SetUp() override
    {
        AccountFixture::SetUp();
        clock.setNow(kTemperatureLogsNow);
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
        sensors(FakeResponse::envelope(
            Json{{"temperatures",
                  Json::array({{{"id", "t1"}, {"temperatureName", "Bedroom"}, {"isActive", true}},
                               {{"id", "t2"}, {"temperatureName", "Cellar"}, {"isActive", "true"}}})}}));
        Json logs = Json::array();
        // Three days every 5 minutes, with humidity, silent for an hour
        // ten minutes before now.
        for (int i = 0; i < 3 * 288; ++i) {
            const QDateTime at = kTemperatureLogsNow.addSecs(-i * 300);
            // Leaves out i = 3 to 14. The neighbours are i = 2 at 11:50 and i = 15 at 10:45 UTC,
            // which makes a gap of 65 minutes.
            if (i >= 3 && i <= 14)
                continue;
            logs.push_back({{"temperatureC", 20 + (i % 7) * 0.5},
                            {"humidityPercent", 45 + i % 3},
                            {"createdDate", at.toString(Qt::ISODate).toStdString()}});
        }
        readings(FakeResponse::envelope(Json{{"logs", logs}}));
    }
    void sensors(FakeResponse r) { backend->route("GET", "/Temperature/getByUserId", std::move(r)); }
    void readings(FakeResponse r) { backend->route("GET", "/Temperature/logs", std::move(r)); }
    // Opens the screen by its registered address inside a Loader and returns its page, or null
    // when loading failed. In that case st stays null as well, which is why the tests check st
    // before using it.
    QQuickItem* openWith(const QVariantMap& args)
    {
        harness();
        const QUrl url = ScreenRegistry::urlFor(QStringLiteral("TemperatureLogsScreen"));
        EXPECT_NE(url, ScreenRegistry::placeholderUrl());
        // Compact JSON is also a valid JavaScript object, so the route can be pasted into the QML
        // source. Passing it through setSource gives the page its route as an initial property,
        // before its completion handlers run.
        const QByteArray route =
            QJsonDocument::fromVariant(QVariantMap{{"arguments", args}}).toJson(QJsonDocument::Compact);
        QQuickItem* loader = harness().show("import QtQuick\nLoader { Component.onCompleted: setSource(\"" +
                                                url.toString().toUtf8() + "\", {route: " + route + "}) }",
                                            {1000, 760});
        QQuickItem* page = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
        if (page) {
            page->setSize({1000, 760});
            st = qobject_cast<State*>(page->property("screenState").value<QObject*>());
        }
        harness().settle();
        return page;
    }
    QString textOf(QQuickItem* root, const char* name)
    {
        QQuickItem* item = root ? find(root, QString::fromLatin1(name)) : nullptr;
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    bool isShown(QQuickItem* root, const char* name)
    {
        QQuickItem* item = root ? find(root, QString::fromLatin1(name)) : nullptr;
        return item && item->isVisible();
    }
    State* st = nullptr;
};

TEST_F(TemperatureLogsView, APreselectedSensorsDayOnTheChartAndInTheList)
{
    casoru::testing::DesignFixture design;
    QQuickItem* page = openWith({{"deviceId", "t1"}});
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return !st->loading(); }));
    harness().settle();
    EXPECT_EQ(textOf(page, "appBarTitle"), "Temperature Logs");
    // The fake sends all three days whatever range is asked for, so the 24 hours are checked in
    // the query here and in the chart's window below.
    const auto sent = backend->requestsTo("GET", "/Temperature/logs");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].query.queryItemValue("temperatureId"), "t1");
    EXPECT_EQ(sent[0].query.queryItemValue("from", QUrl::FullyDecoded), "2024-03-04T12:00:00.000Z");
    EXPECT_EQ(sent[0].query.queryItemValue("to", QUrl::FullyDecoded), "2024-03-05T12:00:00.000Z");
    // The inactive sensor ("true" as text) is not offered.
    EXPECT_EQ(st->devices().size(), 2);
    EXPECT_EQ(textOf(find(page, "sensorChooser"), "dropdownValue"), "Bedroom");

    // The window: the last 24 h of the readings, in Berlin time.
    EXPECT_EQ(textOf(page, "chartCaption"), "03-04 13:00  \u2192  03-05 13:00");
    EXPECT_TRUE(isShown(page, "temperatureChart"));
    st->pan(100, 864);
    EXPECT_EQ(*st->viewEndMs(), kTemperatureLogsNow.toMSecsSinceEpoch() - 100LL * 86'400'000 / 800);
    for (auto [d, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
        casoru::testing::DesignFixture::use(d, p, mode);
        harness().settle();
        harness().saveScreenshot(QStringLiteral("temperature_logs_chart_") + name);
    }

    st->setMetric("humid");
    st->setChartType("area");
    harness().settle();
    EXPECT_TRUE(isShown(page, "temperatureChart"));
    st->setTab(1);
    harness().settle();
    EXPECT_EQ(textOf(find(page, "temperatureRow:0"), "rowTitle"), "20.0 \u00B0C, 45%");
    // The gap lies between the readings of i = 2 and 15 and stands above the newer one: i = 0 is
    // row 0, i = 1 is row 1, the gap is row 2.
    EXPECT_EQ(textOf(find(page, "temperatureRow:2"), "rowTitle"), "Gap of 65 minutes");
    for (auto [d, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"}}) {
        casoru::testing::DesignFixture::use(d, p, mode);
        harness().settle();
        harness().saveScreenshot(QStringLiteral("temperature_logs_list_") + name);
    }
    // Only the disconnections: one load more, one row.
    harness().tap(find(page, "onlyGapsSwitch"));
    // The count includes the read of the opening, so 2 means the switch has asked the backend
    // again; waiting for busy to end keeps the row count from being read too early.
    ASSERT_TRUE(eventually([&] { return backend->requestsTo("GET", "/Temperature/logs").size() == 2 && !st->busy(); }));
    harness().settle();
    EXPECT_EQ(st->rows()->count(), 1);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(TemperatureLogsView, WithoutAChosenSensorAllAreAskedForAndHumidityAloneIsNoTemperatureChart)
{
    casoru::testing::DesignFixture design;
    readings(FakeResponse::envelope(
        Json{{"value",
              Json::array({{{"humidityPercent", 50}, {"createdDate", "2024-03-05T11:00:00Z"}},
                           {{"humidityPercent", 52}, {"createdDate", "2024-03-05T08:00:00Z"}}})}}));
    // No argument, "all" and the inactive t2 end alike in the choice "all"; a request for every
    // sensor leaves temperatureId out.
    for (const QVariantMap& args : {QVariantMap{}, QVariantMap{{"deviceId", "all"}}, QVariantMap{{"deviceId", "t2"}}}) {
        backend->clearRequests();
        State s;
        runSync(s.openNow(args));
        const auto sent = backend->requestsTo("GET", "/Temperature/logs");
        ASSERT_EQ(sent.size(), 1);
        EXPECT_FALSE(sent[0].query.hasQueryItem("temperatureId"));
        EXPECT_EQ(s.selectedId(), "all");
    }
    QQuickItem* page = openWith({});
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return !st->loading(); }));
    harness().settle();
    EXPECT_TRUE(isShown(page, "noChartData"));
    EXPECT_FALSE(isShown(page, "temperatureChart"));
    st->setMetric("humid");
    EXPECT_TRUE(st->hasChartData());
    // The readings cover three hours, less than a day, so the window begins at the oldest one and
    // not 24 hours before the newest.
    EXPECT_EQ(st->windowStart(), QDateTime::fromString("2024-03-05T08:00:00Z", Qt::ISODate).toMSecsSinceEpoch());
    EXPECT_EQ(st->windowEnd(), QDateTime::fromString("2024-03-05T11:00:00Z", Qt::ISODate).toMSecsSinceEpoch());
}

TEST_F(TemperatureLogsView, FailuresShowTheErrorViewAndRetryStartsAgain)
{
    casoru::testing::DesignFixture design;
    const QString failure = "Unable to load temperature logs. Please check your connection and try again.";

    // A sensor list that never comes: after 12 s of virtual time, no notice.
    FakeResponse hanging = FakeResponse::envelope(Json::object());
    hanging.hang = true;
    sensors(hanging);
    QQuickItem* page = openWith({});
    ASSERT_NE(st, nullptr);
    // The clock moves on after the request has arrived; advanced earlier, the time might pass
    // before the time-out had started to count.
    ASSERT_TRUE(eventually([&] { return !backend->requestsTo("GET", "/Temperature/getByUserId").isEmpty(); }));
    clock.advance(11'000);
    harness().settle();
    EXPECT_TRUE(st->loading());
    clock.advance(1'500);
    ASSERT_TRUE(eventually([&] { return !st->loading(); }));
    harness().settle();
    EXPECT_EQ(textOf(page, "temperatureErrorText"), failure);
    EXPECT_TRUE(isShown(page, "temperatureRetry"));
    // The screen adds no notice (the REST client may tell its own time-out).
    EXPECT_FALSE(shown.contains(failure));

    // Refused readings: the error view and the notice.
    sensors(FakeResponse::envelope(Json{{"temperatures", Json::array()}}));
    readings(FakeResponse::json(500, {{"success", false}, {"message", "down"}}));
    harness().tap(find(page, "temperatureRetry"));
    // Loading is also false before the retry begins, so the wait asks for the readings request as
    // well.
    ASSERT_TRUE(
        eventually([&] { return !backend->requestsTo("GET", "/Temperature/logs").isEmpty() && !st->loading(); }));
    harness().settle();
    EXPECT_EQ(textOf(page, "temperatureErrorText"), failure);
    EXPECT_EQ(shown.count(failure), 1);

    // A refused sensor list: the error view, no further notice.
    sensors(FakeResponse::json(500, {{"success", false}, {"message", "down"}}));
    st->retry();
    // Three sensor requests: the one left hanging, the one of the tapped retry and this one.
    ASSERT_TRUE(eventually(
        [&] { return backend->requestsTo("GET", "/Temperature/getByUserId").size() == 3 && !st->loading(); }));
    EXPECT_EQ(st->error(), failure);
    EXPECT_EQ(shown.count(failure), 1);
}

TEST_F(TemperatureLogsView, AReloadThatSucceedsDropsTheErrorOfTheReadBeforeIt)
{
    casoru::testing::DesignFixture design;
    auto hold = std::make_shared<FakeHold>();
    int asked = 0;
    backend->route("GET", "/Temperature/logs", [&](const RecordedRequest&) {
        // asked++ compares the old count: the first request is refused and held, later ones
        // succeed.
        if (asked++ == 0)
            return FakeResponse::json(500, {{"success", false}, {"message", "down"}}).heldBy(hold);
        return FakeResponse::envelope(
            Json{{"logs",
                  Json::array({{{"temperatureC", 21.5},
                                {"createdDate", kTemperatureLogsNow.toString(Qt::ISODate).toStdString()}}})}});
    });
    QQuickItem* page = openWith({});
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return hold->waiting() == 1; }));
    // A reload asked while the first read runs follows it.
    st->reload();
    hold->release();
    // asked == 2 shows that the reload was kept and sent after the first read; the failed read's
    // error must then be gone.
    ASSERT_TRUE(eventually([&] { return asked == 2 && !st->busy() && !st->loading(); }));
    harness().settle();
    EXPECT_EQ(st->error(), "");
    EXPECT_FALSE(isShown(page, "temperatureError"));
    EXPECT_EQ(st->readings().size(), 1);
}

}  // namespace
