// The energy screen through its real view on the offscreen platform,
// against the fake backend on loopback: the spinner while loading, the
// three cards from the loaded figures, the empty state, the buttons to the
// reports and pull-to-refresh; pictured in two designs in both brightnesses.
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/features/energy/presentation/energy_screen_state.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/design_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Opens the screen and checks what its items show as the state behind it moves from loading to
// figures or to the empty state. SetUp fixes the time and the plug list, while each test scripts
// the usage answer before it calls openScreen, since opening starts the load. openScreen also
// fills st, which the tests poll to learn when loading has ended. After that they settle the
// harness and read texts and visibility by object name. The samples below are dated to fall within
// the 24 hours before this noon.
const QDateTime kEnergyScreenNow = QDateTime::fromString(QStringLiteral("2024-01-01T12:00:00.000Z"), Qt::ISODateWithMs);

Json sample(const char* device, const char* socket, double watts, const char* time)
{
    return Json{{"deviceId", device}, {"socketId", socket}, {"power", watts}, {"dateTime", time}};
}

// Adds screen helpers to the account fixture. The lookups accept a null root, so they can be
// nested: a missing card gives a failed expectation instead of a crash.
class EnergyScreenView : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        // The clock is pinned before a screen opens; otherwise the fixed sample dates would lie
        // outside the last day.
        clock.setNow(kEnergyScreenNow);
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
        // The office plug lists no sockets, so a sample from its socket 9 has no name to show and
        // appears under the id.
        backend->route(
            "GET", "/extension/getByUserId",
            FakeResponse::envelope(Json{
                {"extensions",
                 Json::array(
                     {{{"deviceId", "p1"},
                       {"deviceName", "Living room plug"},
                       {"sockets", Json::array({{{"id", "1"}, {"name", "Lamp"}}, {{"id", "2"}, {"name", "Fan"}}})}},
                      {{"deviceId", "p2"}, {"deviceName", "Office plug"}}})}}));
    }
    // Returns the page and stores its state object in st. If the page does not open, st stays
    // null, which the tests assert on before they use it.
    QQuickItem* openScreen()
    {
        QQuickItem* page = open(QStringLiteral("EnergyScreen"), {1000, 900});
        if (page)
            st = qobject_cast<EnergyScreenState*>(page->property("screenState").value<QObject*>());
        return page;
    }
    // A missing item yields "<no name>" with the name filled in. It cannot be mistaken for an
    // empty text, and the failure message says what was not found.
    QString textOf(QQuickItem* root, const QString& name)
    {
        QQuickItem* item = root ? find(root, name) : nullptr;
        return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(name);
    }
    // A missing item and a hidden one both count as not shown. isVisible also takes the parents
    // into account, so an item inside a hidden group is reported as hidden.
    bool shown(QQuickItem* root, const QString& name)
    {
        QQuickItem* item = root ? find(root, name) : nullptr;
        return item && item->isVisible();
    }
    // Saves four pictures named prefix plus design and brightness, such as
    // "energy_screen_tidal_dark". The design stays on the last entry, so later steps of the test
    // run in dark horizon.
    void screenshots(const QString& prefix)
    {
        for (auto [d, p, mode, name] :
             {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
              std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
            casoru::testing::DesignFixture::use(d, p, mode);
            // The new theme has to reach the items before the picture is taken.
            harness().settle();
            harness().saveScreenshot(prefix + name);
        }
    }

    // The first item under root showing exactly this text.
    static QQuickItem* withText(QQuickItem* root, const QString& text)
    {
        if (!root)
            return nullptr;
        if (root->property("text").toString() == text)
            return root;
        // childItems follows the visual tree depth first, so a parent's match comes before those
        // of its children. This finds texts whose items are not looked up by name.
        for (QQuickItem* child : root->childItems()) {
            if (QQuickItem* hit = withText(child, text))
                return hit;
        }
        return nullptr;
    }

    // Null until openScreen has found the page.
    EnergyScreenState* st = nullptr;
};

// Holds the usage answer back so that the spinner can be seen, then releases it and checks the
// three cards against figures worked out by hand from the samples.
TEST_F(EnergyScreenView, TheThreeCardsShowTheLastDay)
{
    casoru::testing::DesignFixture design;
    auto hold = std::make_shared<FakeHold>();
    backend->route("GET", "/EnergyUsage/get",
                   FakeResponse::envelope(Json::array({
                                              // The lamp: 60 W for an hour, every five minutes.
                                              sample("p1", "1", 60, "2024-01-01T10:00:00Z"),
                                              sample("p1", "1", 60, "2024-01-01T10:05:00Z"),
                                              sample("p1", "1", 60, "2024-01-01T10:10:00Z"),
                                              // The fan idles.
                                              sample("p1", "2", 1.5, "2024-01-01T10:00:00Z"),
                                              sample("p1", "2", 1.5, "2024-01-01T10:05:00Z"),
                                              // The office plug draws 1.2 kW now.
                                              sample("p2", "9", 1200, "2024-01-01T11:59:00Z"),
                                          }))
                       .heldBy(hold));
    QQuickItem* page = openScreen();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(st, nullptr);
    EXPECT_TRUE(st->loading());
    EXPECT_TRUE(shown(page, "energySpinner"));
    EXPECT_FALSE(shown(page, "energyEmpty"));
    // Waits until the request has reached the backend, so that there is an answer to release.
    ASSERT_TRUE(eventually([&] { return hold->waiting() == 1; }));
    hold->release();
    ASSERT_TRUE(eventually([&] { return !st->loading(); }));
    harness().settle();

    EXPECT_EQ(textOf(page, "appBarTitle"), "Energy");
    EXPECT_TRUE(shown(page, "backButton"));
    EXPECT_FALSE(shown(page, "energySpinner"));
    EXPECT_TRUE(shown(page, "energyFigures"));
    EXPECT_EQ(textOf(find(page, "donutCard"), "cardTitle"), "Whole-home energy");
    EXPECT_EQ(textOf(find(page, "barsCard"), "cardSubtitle"), "Active vs standby / phantom energy (last 24h)");
    EXPECT_EQ(textOf(find(page, "liveCard"), "cardTitle"), "Live power by plug");

    // Lamp 60·(5+5+1)/60 = 11 Wh, fan 1.5·6/60 = 0.15 Wh, office 20 Wh.
    EXPECT_EQ(textOf(page, "donutTotal"), "31 Wh");
    EXPECT_EQ(textOf(find(page, "donutLegendRow:0"), "legendLabel"), "Office plug");
    // The exact total is 31.15 Wh, of which the office plug has 20: 64.2%, shown as 64%. The
    // living room plug has the lamp's and the fan's 11.15 Wh together.
    EXPECT_EQ(textOf(find(page, "donutLegendRow:0"), "legendShare"), "64%");
    EXPECT_EQ(textOf(find(page, "donutLegendRow:1"), "legendLabel"), "Living room plug");
    // Bars run from the largest total down, so the office socket with 20 Wh takes row 0 and the
    // lamp is in row 1.
    EXPECT_EQ(textOf(find(page, "socketBar:1"), "socketBarLabel"), "Lamp");
    EXPECT_EQ(textOf(find(page, "socketBar:1"), "socketBarTotal"), "11 Wh");
    EXPECT_EQ(textOf(find(page, "socketBar:2"), "socketBarLabel"), "Fan");
    // The fan's 1.5 W counts wholly as standby, which leaves no active part in its bar.
    EXPECT_EQ(find(find(page, "socketBar:2"), "socketStackedBar")->property("active").toDouble(), 0);
    // Live rows are ordered by draw: 1200 W, then the lamp's 60 W, then the fan.
    EXPECT_EQ(textOf(find(page, "livePowerRow:0"), "liveLabel"), "9");
    EXPECT_EQ(textOf(find(page, "livePowerRow:0"), "liveWatts"), "1.2 kW");
    // Whole watts are shown here, so 1.5 W reads as "2 W".
    EXPECT_EQ(textOf(find(page, "livePowerRow:2"), "liveWatts"), "2 W");
    // Two devices fit in the legend, so there is no remainder to mention.
    EXPECT_FALSE(shown(page, "donutMore"));

    screenshots(QStringLiteral("energy_screen_"));

    // The button sits below the cards: scroll to it first.
    QQuickItem* figures = find(page, "energyFigures");
    // The furthest scroll position is the content height less the visible height. The lower bound
    // of 0 covers a window tall enough to show everything.
    figures->setProperty("contentY", std::max(0.0, figures->property("contentHeight").toReal() - figures->height()));
    // The scroll must take effect before the tap, because the tap needs the button at its new
    // place on screen.
    harness().settle();
    harness().tap(find(page, "detailedLogsButton"));
    ASSERT_NE(navigator.top(), nullptr);
    EXPECT_EQ(navigator.top()->name(), "/dashboard/reports");
}

// A successful answer without a list is treated as a day without samples, so the screen shows its
// empty state and not an error.
TEST_F(EnergyScreenView, WithoutSamplesTheEmptyStateLeadsToTheDeviceLogs)
{
    casoru::testing::DesignFixture design;
    // Data without a "value" list: no samples.
    backend->route("GET", "/EnergyUsage/get", FakeResponse::envelope(Json{{"total", 3}}));
    QQuickItem* page = openScreen();
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return !st->loading(); }));
    harness().settle();
    EXPECT_FALSE(st->hasData());
    EXPECT_TRUE(shown(page, "energyEmpty"));
    EXPECT_FALSE(shown(page, "energyFigures"));
    // These texts are searched for by their exact wording, so a change of the wording on the
    // screen has to be made here as well.
    EXPECT_TRUE(withText(page, "No energy data yet") != nullptr);
    EXPECT_TRUE(withText(page,
                         "Once your plugs report usage, your live power, per-socket breakdown and "
                         "whole-home energy will appear here.") != nullptr);
    screenshots(QStringLiteral("energy_empty_"));

    harness().tap(find(page, "viewDeviceLogsButton"));
    ASSERT_NE(navigator.top(), nullptr);
    EXPECT_EQ(navigator.top()->name(), "/dashboard/reports");
}

// The first answer is empty and the second has one sample, so a switch from the empty state to the
// figures proves that the data was fetched again.
TEST_F(EnergyScreenView, PullingDownLoadsTheDayAgain)
{
    casoru::testing::DesignFixture design;
    backend->route("GET", "/EnergyUsage/get", FakeResponse::envelope(Json::array()));
    QQuickItem* page = openScreen();
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return !st->loading(); }));
    EXPECT_TRUE(shown(page, "energyEmpty"));
    // The new answer must be in place before the refresh starts, or the second request would get
    // the empty list again.
    backend->route("GET", "/EnergyUsage/get",
                   FakeResponse::envelope(Json::array({sample("p1", "1", 80, "2024-01-01T11:00:00Z")})));
    QObject* frame = find(page, "dashboardScaffold")->property("frameState").value<QObject*>();
    ASSERT_NE(frame, nullptr);
    // The frame is known here only as a QObject, so refresh is called by name and must stay
    // invokable through the meta-object system.
    QMetaObject::invokeMethod(frame, "refresh");
    clock.advance(5000);  // the frame's refresh spinner turns, then asks the page
    // Loading is already false before the reload begins, so that condition alone could pass too
    // early. The count of two requests ties the wait to the second load.
    ASSERT_TRUE(
        eventually([&] { return backend->requestsTo("GET", "/EnergyUsage/get").size() == 2 && !st->loading(); }));
    harness().settle();
    EXPECT_TRUE(shown(page, "energyFigures"));
    EXPECT_EQ(textOf(find(page, "livePowerRow:0"), "liveLabel"), "Lamp");
}

}  // namespace
