// The dashboard's 24-hour card: the hourly energy figures, the temperature
// readings cut to 48, what its fetch asks for and what a failure leaves,
// the card's view with its two pages and where a tap leads; and the line
// chart's geometry and painting.
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "app/features/dashboard/presentation/widgets/ko_dashboard_charts_state.h"
#include "app/features/dashboard/presentation/widgets/ko_line_chart.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/design_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

using State = KoDashboardChartsState;

// The fixed noon, in UTC, that everything here is measured from. The card's fixture sets its clock
// to it, and the literal times in the JSON rows are chosen against it, so moving it shifts the
// expected buckets and query bounds too.
const QDateTime kChartsNow = QDateTime::fromString(QStringLiteral("2024-01-01T12:00:00.000Z"), Qt::ISODateWithMs);

// A positive age lies in the past, a negative one ahead of now. Samples made without a socket name
// share device p1 and socket 1, so they count as one series of reports.
EnergyReading sampleAt(qint64 secsBeforeNow, double watts, QString socket = QStringLiteral("1"))
{
    return EnergyReading{QStringLiteral("p1"), std::move(socket), watts, kChartsNow.addSecs(-secsBeforeNow)};
}

// The temperature equals the index, so a test can tell from the values alone which points were
// kept. Humidity stays unset.
State::TempPoint point(int i)
{
    return State::TempPoint{kChartsNow.addSecs(i * 60), double(i), std::nullopt};
}

// Bucket 23 is the hour ending now and bucket 0 the oldest, so a sample lands in 23 minus its full
// hours of age: 61 minutes gives 22, and 23 h 59 min gives 0. A time less than an hour ahead still
// counts as the current hour; beyond that, or past 24 hours, the sample is dropped.
TEST(DashboardChartsHours, SamplesLandInTheHourOfTheirTime)
{
    struct Case {
        const char* name;
        qint64 secsBeforeNow;
        int bucket;  // -1: none
    };
    const std::vector<Case> cases = {
        {"30 min ahead", -30 * 60, 23}, {"just now", 0, 23},           {"59 min old", 59 * 60, 23},
        {"61 min old", 61 * 60, 22},    {"23 h 59 min old", 86340, 0}, {"24 h 1 min old", 86460, -1},
        {"61 min ahead", -61 * 60, -1},
    };
    for (const Case& c : cases) {
        // A lone sample has no later report to end it and is counted as held for one minute: 600 W
        // / 60 = 10 Wh.
        const QList<double> hours = State::hourlyEnergy({sampleAt(c.secsBeforeNow, 600)}, kChartsNow);
        ASSERT_EQ(hours.size(), 24) << c.name;
        // Every bucket is checked, so energy that also leaked into a neighbouring hour would fail
        // the case.
        for (int i = 0; i < 24; ++i)
            EXPECT_DOUBLE_EQ(hours[i], i == c.bucket ? 10.0 : 0.0) << c.name << " bucket " << i;
    }
}

TEST(DashboardChartsHours, AnHourOfMinuteSamplesIsEnergyNotASumOfWatts)
{
    QList<EnergyReading> samples;
    // The ages run from 10740 s down to 7200 s, that is from 2 h 59 min to exactly 2 h. Each has
    // two full hours in it, so all sixty samples belong to bucket 23 - 2 = 21.
    for (int m = 0; m < 60; ++m)
        samples << sampleAt(2 * 3600 + 3540 - m * 60, 100);  // 10:00 .. 10:59 at a 12:00 now
    const QList<double> hours = State::hourlyEnergy(samples, kChartsNow);
    // Sixty samples held a minute each give 60 * 100 / 60 = 100 Wh, where adding up the watts
    // would give 6000. The next bucket stays at exactly zero, as the last sample's minute is
    // booked in its own hour.
    EXPECT_NEAR(hours[21], 100, 1e-9);
    EXPECT_EQ(hours[22], 0);
    // Two sockets each on their own: a 1 W standby socket adds its own share.
    samples << sampleAt(2 * 3600 + 3540, 1, QStringLiteral("2"));
    // The second socket's only sample has the same time as one of the first socket's. Holding
    // times are worked out per socket, so it neither shortens the other's nor is lost: 1 W for a
    // minute adds 1/60 Wh.
    EXPECT_NEAR(State::hourlyEnergy(samples, kChartsNow)[21], 100 + 1.0 / 60, 1e-9);
}

TEST(DashboardChartsReadings, EnergyAnswersAndTemperatureReadingsAreReadLeniently)
{
    using Json = State::Json;
    // No data at all is a valid answer with no samples, whereas an object without a list under
    // "value" gives no result. The caller can thus tell an empty day from an answer it cannot
    // read.
    EXPECT_EQ(State::energySamplesOf(std::nullopt)->size(), 0);
    EXPECT_FALSE(State::energySamplesOf(Json{{"items", Json::array()}}).has_value());
    EXPECT_FALSE(State::energySamplesOf(Json{{"value", "none"}}).has_value());
    // Rows one and four are kept: the figure may be called usage or power, with either
    // capitalisation, and may be a number sent as text. Row two has no readable figure and row
    // three no readable time, so both are left out without failing the rest.
    const auto read =
        State::energySamplesOf(Json{{"value",
                                     Json::array({{{"Usage", "12.5"}, {"DateTime", "2024-01-01T11:00:00Z"}},
                                                  {{"usage", "much"}, {"dateTime", "2024-01-01T11:00:00Z"}},
                                                  {{"power", 3}, {"dateTime", "never"}},
                                                  {{"Power", 7}, {"dateTime", "2024-01-01T11:30:00Z"}}})}});
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), 2);
    EXPECT_EQ((*read)[0].watts, 12.5);
    EXPECT_EQ((*read)[1].watts, 7);

    // The rows come out of time order and the result is sorted oldest first: 10:00, 10:30, 11:00.
    // The row without a date is dropped, as it has no place on the time axis.
    const QList<State::TempPoint> points = State::temperaturePointsOf(
        Json{{"logs",
              Json::array({{{"temperatureC", 22.5}, {"createdDate", "2024-01-01T11:00:00Z"}},
                           {{"TemperatureC", "21"}, {"HumidityPercent", 40}, {"CreatedDate", "2024-01-01T10:00:00Z"}},
                           {{"temperatureC", 30}},
                           {{"humidityPercent", "damp"}, {"createdDate", "2024-01-01T10:30:00Z"}}})}});
    ASSERT_EQ(points.size(), 3);
    EXPECT_EQ(points[0].temperature, 21);
    EXPECT_EQ(points[0].humidity, 40);
    // The 10:30 row has a date but no readable figure. It is kept as a point with both values
    // unset, so whoever uses the points must allow for missing values.
    EXPECT_FALSE(points[1].temperature.has_value());
    EXPECT_FALSE(points[1].humidity.has_value());
    EXPECT_EQ(points[2].temperature, 22.5);
    // Unlike the energy reader, this one returns a plain list, so an answer of the wrong shape
    // looks the same as one without readings.
    EXPECT_TRUE(State::temperaturePointsOf(Json{{"value", "x"}}).isEmpty());
    EXPECT_TRUE(State::temperaturePointsOf(Json::array()).isEmpty());
}

// The kept indices match i * n / 48 rounded down. With n = 49 the last pick is 47 * 49 / 48 =
// 47.98, so 47, and index 48 is passed over; with n = 96 it is every second one. Lists of 48 or
// fewer come back whole.
TEST(DashboardChartsReadings, ReadingsAreCutToFortyEightFromTheOldest)
{
    const auto keep = [](int n) {
        QList<State::TempPoint> in;
        for (int i = 0; i < n; ++i)
            in << point(i);
        QList<int> kept;
        // Dereferencing the optional relies on point() setting a temperature for each index.
        for (const State::TempPoint& p : State::downsample(in))
            kept << static_cast<int>(*p.temperature);
        return kept;
    };
    QList<int> first48;
    QList<int> everySecond;
    for (int i = 0; i < 48; ++i) {
        first48 << i;
        everySecond << 2 * i;
    }
    EXPECT_EQ(keep(49), first48);  // the newest one goes
    EXPECT_EQ(keep(48), first48);
    EXPECT_EQ(keep(96), everySecond);
    EXPECT_EQ(keep(3), (QList<int>{0, 1, 2}));
}

// --- the card ----------------------------------------------------------------------

class DashboardChartsCard : public AccountFixture {
protected:
    // The base fixture goes first, since the clock and the sign-in used here come from it. The
    // clock is pinned before a card exists because the card derives the bounds of its request from
    // the current time.
    void SetUp() override
    {
        AccountFixture::SetUp();
        clock.setNow(kChartsNow);
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
    }
    // Set the routes before showCard(): the card starts its fetch by itself once it is shown.
    void energy(Json data) { backend->route("GET", "/EnergyUsage/get", FakeResponse::envelope(std::move(data))); }
    void temperatures(Json data)
    {
        backend->route("GET", "/Temperature/logs", FakeResponse::envelope(std::move(data)));
    }
    // Shows the card for the user signed in by SetUp() and picks up its state object through the
    // chartsState property. If the card is not found it returns null and st keeps its former
    // value, which is why the tests assert st before using it.
    QQuickItem* showCard()
    {
        harness();
        QQuickItem* card =
            harness().show("import QtQuick\nimport Casoru.Ui\nimport Casoru.Features\nRectangle { width: 520; height: "
                           "240; color: Ko.bg\n"
                           "  KoDashboardCharts { objectName: 'card'; x: 20; y: 20; width: 480; userId: 'u1' } }",
                           {520, 240});
        QQuickItem* c = card ? find(card, "card") : nullptr;
        if (c)
            st = qobject_cast<State*>(c->property("chartsState").value<QObject*>());
        return c;
    }
    QString textOf(QQuickItem* root, const char* name)
    {
        QQuickItem* item = root ? find(root, QString::fromLatin1(name)) : nullptr;
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    bool shown(QQuickItem* root, const char* name)
    {
        QQuickItem* item = root ? find(root, QString::fromLatin1(name)) : nullptr;
        return item && item->isVisible();
    }
    // Borrowed from the card that showCard() put up, and null until then; the tests must not
    // delete it.
    State* st = nullptr;
};

// Follows one card from loading through both pages, so the steps build on each other: the page
// changes made by code have to come before the first tap, which turns on the sliding for good in
// this test.
TEST_F(DashboardChartsCard, BothPagesFromOneFetchPass)
{
    casoru::testing::DesignFixture design;
    // The two late samples are five minutes apart, which is how long the first one is held. The
    // 03:00 sample is followed only 8 h 50 min later, yet counts for just five minutes: a long gap
    // is not taken as steady use.
    energy(Json::array({{{"deviceId", "p1"}, {"socketId", "1"}, {"power", 120}, {"dateTime", "2024-01-01T11:50:00Z"}},
                        {{"deviceId", "p1"}, {"socketId", "1"}, {"power", 120}, {"dateTime", "2024-01-01T11:55:00Z"}},
                        {{"deviceId", "p1"}, {"socketId", "1"}, {"power", 30}, {"dateTime", "2024-01-01T03:00:00Z"}}}));
    Json logs = Json::array();
    // Thirty readings 40 minutes apart, starting 24 hours ago. The last, i = 29, has 20 + 2.9 =
    // 22.9 degrees and 50 - 7.25 = 42.75 % humidity, the figures the chips show further down.
    for (int i = 0; i < 30; ++i)
        logs.push_back(
            {{"temperatureC", 20 + i * 0.1},
             {"humidityPercent", 50 - i * 0.25},
             {"createdDate", kChartsNow.addSecs(-3600 * 24 + i * 2400).toString(Qt::ISODate).toStdString()}});
    temperatures(Json{{"logs", logs}});
    QQuickItem* card = showCard();
    ASSERT_NE(st, nullptr);
    EXPECT_TRUE(shown(card, "chartsLoading"));
    ASSERT_TRUE(eventually([&] { return !st->loading(); }));
    harness().settle();

    // Both requests must cover the same 24 hours up to the pinned clock, in UTC with milliseconds,
    // and each is sent once although two pages use the answers.
    for (const char* path : {"/EnergyUsage/get", "/Temperature/logs"}) {
        const auto sent = backend->requestsTo("GET", path);
        ASSERT_EQ(sent.size(), 1) << path;
        EXPECT_EQ(sent[0].query.queryItemValue("userId"), "u1");
        EXPECT_EQ(sent[0].query.queryItemValue("from", QUrl::FullyDecoded), "2023-12-31T12:00:00.000Z");
        EXPECT_EQ(sent[0].query.queryItemValue("to", QUrl::FullyDecoded), "2024-01-01T12:00:00.000Z");
    }
    // The whole day, as the energy screen sums it: the current hour's 120 W
    // held 5 min, then 1 min (12 Wh), and 30 W nine hours ago (2.5 Wh).
    EXPECT_EQ(textOf(card, "chartsTitle"), "Energy usage \u00B7 24h");
    // The label rounds to whole watt-hours, 14.5 up to 15, so the exact sum is checked on the
    // state as well.
    EXPECT_EQ(textOf(card, "chartsTotalEnergy"), "15 Wh");
    EXPECT_NEAR(st->totalEnergy(), 14.5, 1e-9);
    // 120 * 5 / 60 = 10 Wh plus 120 / 60 = 2 Wh. The 03:00 sample is nine full hours old and so
    // belongs to bucket 23 - 9 = 14.
    EXPECT_NEAR(st->energy()[23], 12.0, 1e-9);
    // Nine hours old, held five minutes until the socket's next report.
    EXPECT_NEAR(st->energy()[14], 30.0 * 5 / 60, 1e-9);
    EXPECT_TRUE(shown(card, "energyLineChart"));
    EXPECT_FALSE(shown(card, "chartsLoading"));
    // The dot of the current page is the wide one; its width is how the test sees which page is
    // marked.
    EXPECT_EQ(find(card, "pageDot:0")->width(), 16);
    for (auto [d, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
        casoru::testing::DesignFixture::use(d, p, mode);
        harness().settle();
        harness().saveScreenshot(QStringLiteral("dashboard_charts_energy_") + name);
    }

    // Until the user pages, a page change is there at once: no slide, no
    // growing dot.
    st->setPage(1);
    QQuickItem* pager = find(card, "chartsPager");
    harness().settle();
    // The pages lie side by side, each as wide as the pager, so page 1 is fully in view when
    // contentX equals that width.
    EXPECT_NEAR(pager->property("contentX").toReal(), pager->width(), 0.5);
    EXPECT_EQ(find(card, "pageDot:1")->width(), 16);
    EXPECT_FALSE(card->property("paged").toBool());
    EXPECT_EQ(textOf(card, "chartsTitle"), "Temperature & Humidity \u00B7 24h");
    // Thirty readings are under the limit of 48, so none is cut.
    EXPECT_EQ(st->temperatures().size(), 30);
    EXPECT_EQ(textOf(find(card, "chartsTemperatureChip"), "chipText"), "22.9\u00B0C");
    EXPECT_EQ(textOf(find(card, "chartsHumidityChip"), "chipText"), "43%");
    // Two series, temperature and humidity, must have reached the visible chart before the
    // pictures are taken.
    ASSERT_TRUE(eventually([&] {
        harness().settle();
        QQuickItem* chart = find(card, "temperatureLineChart");
        return chart && chart->isVisible() && chart->property("series").toList().size() == 2;
    }));
    for (auto [d, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"}}) {
        casoru::testing::DesignFixture::use(d, p, mode);
        harness().settle();
        harness().saveScreenshot(QStringLiteral("dashboard_charts_temperature_") + name);
    }

    // A dot the user taps slides the pages back.
    harness().tap(find(card, "pageDot:0"));
    // Only the user's tap sets this flag; the setPage() call above left it false. From here on a
    // change made by code slides as well, so the next checks wait for contentX to arrive.
    EXPECT_TRUE(card->property("paged").toBool());
    ASSERT_TRUE(eventually([&] {
        harness().settle();
        return pager->property("contentX").toReal() <= 0.5;
    }));
    st->setPage(1);
    ASSERT_TRUE(eventually([&] {
        harness().settle();
        return pager->property("contentX").toReal() >= pager->width() - 0.5;
    }));

    // A tap opens the screen behind the page shown.
    harness().tap(card);
    ASSERT_NE(navigator.top(), nullptr);
    EXPECT_EQ(navigator.top()->name(), "/dashboard/temperature-logs");
    st->setPage(0);
    // Calling open() directly shows that the target follows the current page, not the place that
    // was tapped.
    st->open();
    EXPECT_EQ(navigator.top()->name(), "/dashboard/energy");
}

// The energy request comes first and its failure ends the pass, so the temperatures are never
// asked for.
TEST_F(DashboardChartsCard, AFailedEnergyRequestLeavesBothPagesEmptyAndAsksNoTemperatures)
{
    casoru::testing::DesignFixture design;
    backend->route("GET", "/EnergyUsage/get", FakeResponse::json(500, {{"success", false}, {"message", "down"}}));
    // A good temperature answer is on offer, so the missing request can only come from the card
    // stopping early.
    temperatures(Json{{"logs", Json::array({{{"temperatureC", 21}, {"createdDate", "2024-01-01T11:00:00Z"}}})}});
    QStringList uncaught;
    const ErrorGuardHook previous = setErrorGuardHook([&](const UncaughtError& e) { uncaught << e.message; });
    QQuickItem* card = showCard();
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return !st->loading(); }));
    harness().settle();
    setErrorGuardHook(previous);
    EXPECT_TRUE(backend->requestsTo("GET", "/Temperature/logs").isEmpty());
    // A failure leaves an empty list and not 24 zero hours, which keeps it apart from a day
    // without use.
    EXPECT_TRUE(st->energy().isEmpty());
    EXPECT_TRUE(shown(card, "noEnergyText"));
    EXPECT_EQ(textOf(card, "noEnergyText"), "No energy data yet");
    // The card's own failure: no crash record of the program.
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join("; ").toStdString();
    // Other notices may appear; only one that mentions energy would mean the card's failure had
    // been announced to the user.
    EXPECT_TRUE(notices().isEmpty() || !notices().join(" ").contains("energy"));
}

TEST_F(DashboardChartsCard, AFailedTemperatureRequestKeepsTheEnergyPage)
{
    // The row names neither device nor socket and still counts: 60 W for one minute is 1 Wh.
    energy(Json::array({{{"power", 60}, {"dateTime", "2024-01-01T11:59:00Z"}}}));
    backend->route("GET", "/Temperature/logs", FakeResponse::json(500, {{"success", false}, {"message", "down"}}));
    // The state runs here without a view, so the test awaits startNow() itself and needs no window
    // to start the fetch.
    State s;
    s.setUserId(QStringLiteral("u1"));
    int uncaught = 0;
    const ErrorGuardHook previous = setErrorGuardHook([&](const UncaughtError&) { ++uncaught; });
    runSync(s.startNow());
    runSync(s.startNow());  // once only
    setErrorGuardHook(previous);
    EXPECT_EQ(uncaught, 0);
    EXPECT_FALSE(s.loading());
    EXPECT_EQ(s.totalEnergyText(), "1 Wh");
    EXPECT_TRUE(s.temperatures().isEmpty());
    // Without readings the text is empty, not a zero that could be taken for a measurement.
    EXPECT_EQ(s.currentTemperatureText(), "");
    EXPECT_EQ(backend->requestsTo("GET", "/EnergyUsage/get").size(), 1);
}

// --- the line chart ------------------------------------------------------------------

TEST(LineChartGeometry, PointsSpanTheBandAndTheCurvePassesThroughThem)
{
    // W 300, H 116: band 10..110, 100 high.
    const QList<QPointF> p = KoLineChart::pointsOf({0, 10, 5}, 300, 116);
    // The values are scaled to lie between 8 % and 92 % of the band's height, and y grows
    // downwards: 0 lands at y 102, 10 at y 18 and 5 midway at y 60. The x positions spread evenly
    // over the width: 0, 150, 300.
    ASSERT_EQ(p.size(), 3);
    EXPECT_EQ(p[0], QPointF(0, 10 + 100 * (1 - 0.08)));
    EXPECT_EQ(p[1], QPointF(150, 10 + 100 * (1 - 0.92)));
    EXPECT_NEAR(p[2].y(), 10 + 100 * (1 - 0.5), 1e-9);
    // A flat series sits at 8 % above the bottom of the band.
    for (const QPointF& q : KoLineChart::pointsOf({4, 4, 4}, 300, 116))
        EXPECT_DOUBLE_EQ(q.y(), 10 + 100 * 0.92);
    // One value gives no points, as a line needs two.
    EXPECT_TRUE(KoLineChart::pointsOf({4}, 300, 116).isEmpty());

    const QList<QPointF> pts = {{0, 0}, {10, 20}, {20, 0}, {30, 40}};
    const QList<KoLineChart::Segment> curve = KoLineChart::curveThrough(pts);
    // Four points make three segments. Each holds two control points and its end; its start is the
    // end of the segment before.
    ASSERT_EQ(curve.size(), 3);
    // p(j) + (p(j+1) − p(j−1))/6 and p(j+1) − (p(j+2) − p(j))/6, the ends repeated.
    EXPECT_EQ(curve[0][0], pts[0] + (pts[1] - pts[0]) / 6.0);
    // (10,20) - (20,0) / 6 is about (6.67, 20), and the next segment's first control point is
    // about (13.33, 20). Both lie level with the shared point (10,20), so the curve passes through
    // it without a corner.
    EXPECT_EQ(curve[0][1], pts[1] - (pts[2] - pts[0]) / 6.0);
    EXPECT_EQ(curve[1][0], pts[1] + (pts[2] - pts[0]) / 6.0);
    EXPECT_EQ(curve[1][1], pts[2] - (pts[3] - pts[1]) / 6.0);
    // The last point has no successor and stands in for it, as the first point does for its
    // missing predecessor.
    EXPECT_EQ(curve[2][1], pts[3] - (pts[3] - pts[2]) / 6.0);
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(curve[j][2], pts[j + 1]);

    // Below 100 there is one decimal, from 100 on none. The choice is made on the value before
    // rounding, so 99.96 becomes "100.0" while 100 becomes "100".
    for (auto [value, text] : {std::pair{99.96, "100.0"}, std::pair{100.0, "100"}, std::pair{12.34, "12.3"},
                               std::pair{0.0, "0.0"}, std::pair{1234.5, "1235"}})
        EXPECT_EQ(KoLineChart::scaleLabel(value), QString::fromLatin1(text)) << value;
    EXPECT_DOUBLE_EQ(KoLineChart::gridY(3, 116), 110);
}

// The chart paints straight into an image, so single pixels can be checked without a window. The
// white ground makes any tint measurable.
TEST(LineChartPainting, TheLineTheFillTheGridAndTheLastPointMark)
{
    const QColor line("#e08a00");
    const QColor grid("#000000");
    KoLineChart chart;
    chart.setSize(QSizeF(300, 116));
    chart.setGridColor(grid);
    chart.setLabelColor(Qt::blue);
    // A flat series: the line lies at 8 % above the band's bottom, y 102.
    chart.setSeries({QVariantMap{{"values", QVariantList{5, 5, 5}}, {"color", line}, {"fill", true}}});
    QImage image(300, 116, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    chart.paint(&p);
    p.end();

    // Column 40 lies well away from the points at x 0, 150 and 300, so only the line itself is
    // measured.
    EXPECT_EQ(image.pixelColor(40, 102).rgb(), line.rgb());
    // The last point (300, 102): a white centre inside a dot of the line's colour.
    EXPECT_EQ(image.pixelColor(299, 102).rgb(), QColor(Qt::white).rgb());
    // The mark is centred on the right edge, so only its left half is in the image, whose last
    // column is 299. Column 298 one row down is already outside the white centre and inside the
    // coloured dot.
    EXPECT_EQ(image.pixelColor(298, 103).rgb(), line.rgb());
    // Below the line the fill tints the white towards the line's colour.
    const QColor filled = image.pixelColor(40, 112);
    // Row 112 is below the band's bottom at 110, so the fill has to reach past the lowest grid
    // line.
    EXPECT_NE(filled.rgb(), QColor(Qt::white).rgb());
    // The line colour has much red and no blue, so a tint of it takes more blue than red out of
    // the white.
    EXPECT_GT(filled.red(), filled.blue());
    // Above the line, a grey grid line (35 % of black, shared by two rows).
    const QColor gridLine = image.pixelColor(60, static_cast<int>(KoLineChart::gridY(1, 116)));
    // The bounds are wide because the line's ink is split between two pixel rows: it must be
    // visibly darker than white, yet lighter than the full grid colour. Equal red and blue below
    // show that no fill reaches above the line.
    EXPECT_LT(gridLine.red(), 245);
    EXPECT_GT(gridLine.red(), 255 * 0.6);
    EXPECT_EQ(gridLine.red(), gridLine.blue());
}

// Temperature and humidity each on their own scale: the first is labelled
// on the left in the label colour, the humidity on the right in its own
// colour, both with their units.
TEST(LineChartPainting, HumidityHasItsOwnScaleOnTheRight)
{
    const QColor humidity("#0077ff");
    // Counts the pixels of an area that satisfy pick. The loops include bottom() and right(),
    // since QRect counts those as its last row and column.
    auto inked = [](const QImage& image, QRect area, auto pick) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += pick(image.pixelColor(x, y)) ? 1 : 0;
        return n;
    };
    // The run without humidity is the counter-check: the right side must then stay free of its
    // colour.
    for (bool both : {true, false}) {
        KoLineChart chart;
        chart.setSize(QSizeF(300, 116));
        chart.setLabelColor(Qt::black);
        QVariantList series{
            QVariantMap{{"values", QVariantList{20.5, 22}}, {"color", QColor(Qt::red)}, {"unit", "\u00B0C"}}};
        if (both)
            series.append(QVariantMap{{"values", QVariantList{40, 60}}, {"color", humidity}, {"unit", "%"}});
        chart.setSeries(series);
        QImage image(300, 116, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        chart.paint(&p);
        p.end();
        // Smoothed text blends into the white ground, so the tests take ranges, not exact colours.
        // White fails the red limit of the first and the red line fails both, so neither is
        // counted as label ink.
        const auto bluish = [](const QColor& c) { return c.blue() > 150 && c.red() < 120; };
        const auto dark = [](const QColor& c) { return c.red() < 90 && c.green() < 90 && c.blue() < 90; };
        // The right-hand labels, clear of the lines' last-point marks.
        EXPECT_EQ(inked(image, QRect(240, 0, 50, 9), bluish) > 0, both);
        // The left labels must be there in both runs, so the second scale adds to the first and
        // does not replace it.
        EXPECT_GT(inked(image, QRect(0, 0, 50, 12), dark), 0);
    }
}

}  // namespace
