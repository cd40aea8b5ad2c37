// The dashboard page: its figures (greeting, name and initials, the
// header's summary, the stat cards, the rows of cards and tiles), the page's
// form while loading and once the plugs are in, the company switch and its
// saved preference, the company view, and the assistant card with its
// readiness check, the local engine, the cloud room and its failures.
#include <QTimeZone>

#include <gtest/gtest.h>

#include <QPointer>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/dashboard/presentation/dashboard_page_state.h"
#include "app/features/dashboard/presentation/widgets/company_home_view_state.h"
#include "app/features/dashboard/presentation/widgets/dashboard_ai_chat_state.h"
#include "app/observability/crash_reporter.h"
#include "app/platform/preferences_store.h"
#include "app/shared/services/user_service.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/design_fixture.h"
#include "tests/support/fake_crash_ingest.h"
#include "tests/support/scripted_local_engine.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The id goes out as a string and the name is built from it, so socketRow(1, true) gives id "1",
// name "Socket 1" and status true. Ids are unique only within one plug: routeHome uses 1 and 2 on
// both plugs, and the expected total of 6 sockets holds only if those are counted apart.
Json socketRow(int id, bool on)
{
    return Json{{"id", std::to_string(id)}, {"name", "Socket " + std::to_string(id)}, {"status", on}};
}

// isActive is fixed to true and only isAlive varies, so a test with offline plugs changes the
// online state and nothing else about the plug.
Json plugRow(const char* id, const char* name, bool alive, Json sockets)
{
    return Json{{"deviceId", id}, {"deviceName", name}, {"isActive", true}, {"isAlive", alive}, {"sockets", sockets}};
}

// Two plugs with six sockets, two of them on, and three temperature sensors
// (20.0, 23.0 and one without a reading): five devices.
void routeHome(FakeBackend& backend, bool plugsAlive = true)
{
    // The empty object answers the requests that have no route of their own, so the page's other
    // loads succeed with nothing in them. Tests call route again for a path set here to replace
    // its answer, and must do so before the page asks for it.
    backend.setFallback([](const RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
    backend.route("GET", "/User/get",
                  FakeResponse::envelope(Json{{"id", "u1"}, {"firstName", "Ana"}, {"lastName", "Diaz"}}));
    backend.route("GET", "/extension/getByUserId",
                  FakeResponse::envelope(
                      Json{{"extensions",
                            Json::array({plugRow("p1", "Desk", plugsAlive,
                                                 Json::array({socketRow(1, true), socketRow(2, true),
                                                              socketRow(3, false), socketRow(4, false)})),
                                         plugRow("p2", "Hall", plugsAlive,
                                                 Json::array({socketRow(1, false), socketRow(2, false)}))})}}));
    // Sensor t3 has no lastTemperatureC, so it counts as a device but not in the average: (20.0 +
    // 23.0) / 2 = 21.5, the figure the temperature card is checked for.
    backend.route(
        "GET", "/Temperature/getByUserId",
        FakeResponse::envelope(Json{{"temperatures",
                                     Json::array({{{"id", "t1"}, {"isAlive", true}, {"lastTemperatureC", 20.0}},
                                                  {{"id", "t2"}, {"isAlive", true}, {"lastTemperatureC", 23.0}},
                                                  {{"id", "t3"}, {"isAlive", true}}})}}));
}

// Builds the wall clock time in the machine's own zone and hands it over as UTC, so the local hour
// is h wherever the tests run. On a machine two hours ahead of UTC, localAt(18, 0) is 16:00 UTC
// and still reads as evening. The date is fixed, so the result doesn't depend on the day of the
// run.
QDateTime localAt(int h, int m)
{
    return QDateTime(QDate(2024, 3, 4), QTime(h, m), QTimeZone::systemTimeZone()).toUTC();
}

QString textOf(QQuickItem* root, const char* name)
{
    QQuickItem* item = root ? QmlHarness::find(root, QString::fromLatin1(name)) : nullptr;
    return item ? item->property("text").toString() : QStringLiteral("<none>");
}

// A null item counts as not on screen, so a negative check passes both for a part that is hidden
// and for one that was not built. Where the difference matters, a test compares the item with
// nullptr instead. Only visibility up the parent chain is looked at: position, size, opacity and
// clipping play no part.
bool onScreen(QQuickItem* item)
{
    if (!item)
        return false;
    for (QQuickItem* it = item; it; it = it->parentItem()) {
        if (!it->isVisible())
            return false;
    }
    return true;
}

}  // namespace

// --- figures -----------------------------------------------------------------------

TEST(DashboardFigures, GreetingByTheLocalHour)
{
    VirtualClock clock;
    DashboardPageState page;
    for (auto [h, m, text] : {std::tuple{0, 0, "Good morning"}, std::tuple{11, 59, "Good morning"},
                              std::tuple{12, 0, "Good afternoon"}, std::tuple{17, 59, "Good afternoon"},
                              std::tuple{18, 0, "Good evening"}, std::tuple{23, 59, "Good evening"}}) {
        // One page object serves the whole table, so greeting() has to read the clock at each call
        // and not keep an earlier result. The pairs sit on both sides of the limits: 11:59 is
        // still morning and 12:00 afternoon, 17:59 still afternoon and 18:00 evening.
        clock.setNow(localAt(h, m));
        EXPECT_EQ(page.greeting(), text) << h << ":" << m;
    }
}

TEST(DashboardFigures, NameAndInitials)
{
    // userName is optional because a name can be absent in several ways: no value, a null string
    // or only spaces. All three must end in the same fallback name.
    struct Case {
        std::optional<QString> userName;
        const char* name;
        const char* initials;
    };
    // The outer spaces are cut but the double space inside "ann  marie lee" stays. The initials
    // come from the first two words, so "lee" adds nothing, and the double space is not taken for
    // an empty word. The fallback "there" gives no initials, so an avatar never shows a "T" for
    // it.
    for (const Case& c : std::vector<Case>{{QStringLiteral("  ann  marie lee "), "ann  marie lee", "AM"},
                                           {QStringLiteral("bo"), "bo", "B"},
                                           {QStringLiteral("   "), "there", ""},
                                           {QString(), "there", ""},
                                           {std::nullopt, "there", ""}}) {
        const QString name = DashboardPageState::nameOf(c.userName);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(DashboardPageState::initialsOf(name), c.initials) << c.name;
    }
}

TEST(DashboardFigures, HeaderSummary)
{
    // The arguments are the devices, the sockets that are on, all the sockets, and whether the
    // sockets part may be shown because a plug is online. One device takes the singular.
    EXPECT_EQ(DashboardPageState::summaryOf(0, 0, 0, false), "0 devices");
    EXPECT_EQ(DashboardPageState::summaryOf(1, 0, 0, true), "1 device");
    EXPECT_EQ(DashboardPageState::summaryOf(5, 2, 6, true), "5 devices \u00B7 2/6 sockets on");
    // Every plug offline: the sockets part is left out.
    EXPECT_EQ(DashboardPageState::summaryOf(5, 2, 6, false), "5 devices");
    // A total of 0 sockets also drops the sockets part, even with the flag true, so the header
    // never reads "0/0 sockets on".
    EXPECT_EQ(DashboardPageState::summaryOf(3, 0, 0, true), "3 devices");
}

TEST(DashboardFigures, CardsAndTilesARow)
{
    EXPECT_EQ(DashboardPageState::statCardsPerRow(719), 2);
    EXPECT_EQ(DashboardPageState::statCardsPerRow(720), 4);
    // A width of 0, as an item has before its first layout, must still give one tile, since a
    // count of 0 could not be used to divide the row.
    for (auto [width, tiles] : {std::pair{250.0, 1}, std::pair{1000.0, 3}, std::pair{1500.0, 4}, std::pair{0.0, 1}})
        EXPECT_EQ(DashboardPageState::cameraTilesPerRow(width), tiles) << width;
    // Four cards of 171 take 684 of the 720, which leaves 36 for the three gaps between them, 12
    // each.
    EXPECT_DOUBLE_EQ(DashboardPageState::itemWidth(720, 4), 171);
}

TEST(DashboardFigures, CompanyViewTexts)
{
    using V = CompanyHomeViewState;
    // Only the first letter is raised and the rest of the key is kept, underscore included. An
    // empty or blank key reads as the free plan.
    for (auto [key, label] : {std::pair{"pro", "Pro"}, std::pair{"business_plus", "Business_plus"},
                              std::pair{"  ", "Free"}, std::pair{"", "Free"}})
        EXPECT_EQ(V::planLabelOf(QString::fromLatin1(key)), label) << key;
    // A seat count of zero or below is shown as a dash, not as a number. The expected text goes
    // through fromUtf8 because the dash lies outside Latin-1.
    for (auto [seats, text] : {std::pair{0, "\u2014"}, std::pair{-3, "\u2014"}, std::pair{1, "1"}, std::pair{25, "25"}})
        EXPECT_EQ(V::seatsTextOf(seats), QString::fromUtf8(text)) << seats;
    EXPECT_EQ(V::nameOf(QStringLiteral("   ")), "Company");
    EXPECT_EQ(V::nameOf(QStringLiteral(" Acme ")), "Acme");

    // The same object goes through three user ids (none, the owner's, another one), so isOwner()
    // has to follow a user id that arrives or changes after the organisation was set.
    V owner;
    owner.setOrganisation({{QStringLiteral("ownerUserId"), QStringLiteral("u1")}});
    EXPECT_FALSE(owner.isOwner());  // no user id: a member, even of one's own company
    owner.setUserId(QStringLiteral("u1"));
    EXPECT_TRUE(owner.isOwner());
    owner.setUserId(QStringLiteral("u2"));
    EXPECT_FALSE(owner.isOwner());
}

TEST(DashboardFigures, AssistantErrorReplies)
{
    // The reply is chosen from the wording of the error, and the order of the choices matters.
    // "Request timed out while reaching the provider" holds words that lead to the settings reply
    // in "provider down" and "trouble reaching the model", yet it must give the timeout reply. A
    // text that fits nothing, the empty one included, ends in the "try again later" reply.
    const QString credits = QStringLiteral("Your AI credits are used up. Click \u2699 to top up.");
    const QString key = QStringLiteral("AI unavailable \u2014 click \u2699 to check your API key.");
    const QString timeout = QStringLiteral("AI assistant timed out. Please try again.");
    const QString settings = QStringLiteral("AI assistant unavailable. Click \u2699 to check your settings.");
    const QString later = QStringLiteral("AI assistant unavailable. Please try again later.");
    for (auto [text, reply] :
         std::vector<std::pair<const char*, QString>>{{"Token forbidden", credits},
                                                      {"ApiException(402): no CREDITS left", credits},
                                                      {"subscription ended", credits},
                                                      {"Invalid API key", key},
                                                      {"ApiException(401): Unauthorized", key},
                                                      {"Request timed out while reaching the provider", timeout},
                                                      {"socket closed", timeout},
                                                      {"TimeoutException", timeout},
                                                      {"provider down", settings},
                                                      {"trouble reaching the model", settings},
                                                      {"ApiException(500): boom", later},
                                                      {"", later}})
        EXPECT_EQ(DashboardAiChatState::aiErrorMessage(QString::fromLatin1(text)), reply) << text;
}

// --- the page ----------------------------------------------------------------------

class DashboardPage : public AccountFixture {
protected:
    // The base fixture comes first because routeHome needs its backend. The usual home is routed
    // before a test body runs, so a test only has to replace the routes in which it differs,
    // before openPage().
    void SetUp() override
    {
        AccountFixture::SetUp();
        design = std::make_unique<DesignFixture>();
        routeHome(*backend);
    }
    // The design fixture is dropped before the base is torn down, in the reverse of SetUp. Left to
    // the destructor, it would outlive everything AccountFixture::TearDown() clears away.
    void TearDown() override
    {
        design.reset();
        AccountFixture::TearDown();
    }
    // Opens the screen and takes its two state objects from QML properties: st holds the loaded
    // data and the company preference, view the figures and the form derived for the page. When
    // the screen does not open, both keep their earlier value, so a test asserts on the returned
    // page before it uses them. The default width of 1000 is enough for four stat cards in a row.
    QQuickItem* openPage(QSize size = {1000, 900})
    {
        page = open(QStringLiteral("DashboardScreen"), size);
        if (page) {
            st = qobject_cast<DashboardScreenState*>(page->property("screenState").value<QObject*>());
            view = qobject_cast<DashboardPageState*>(page->property("pageState").value<QObject*>());
        }
        return page;
    }
    // Looks the item up anew at each call. The page builds and removes parts as its state changes,
    // so a result should not be kept across a settle() unless the test is about that very item.
    QQuickItem* item(const char* name) { return page ? find(page, QString::fromLatin1(name)) : nullptr; }
    // Waits for the three sensors of routeHome as well as for the end of loading. A test that
    // routes another number of sensors can't use it and needs its own condition, because this one
    // would never become true. Settling inside the loop brings the items up to date with the state
    // before the test looks at them.
    bool loaded()
    {
        return eventually([&] {
            harness().settle();
            return st && !st->loading() && st->temps().size() == 3;
        });
    }
    // The owner is u1, the user the tests run as, so the role reads "Owner". The plan key "pro"
    // becomes "Pro plan" and 0 seats become a dash. The argument is the preference as saved on the
    // server, which decides the view the page starts with.
    void companyOrg(bool showOnDashboard)
    {
        backend->route(
            "GET", "/orgs",
            FakeResponse::envelope(Json{
                {"value",
                 Json::array(
                     {{{"id", "o1"}, {"name", "Acme"}, {"planKey", "pro"}, {"ownerUserId", "u1"}, {"seats", 0}}})}}));
        backend->route("GET", "/Setting/get",
                       FakeResponse::envelope(Json{{"ShowCompanyOnDashboard", showOnDashboard}}));
    }
    std::unique_ptr<DesignFixture> design;
    // Borrowed from the open page, and null until openPage() has run. Only design is owned here.
    QQuickItem* page = nullptr;
    DashboardScreenState* st = nullptr;
    DashboardPageState* view = nullptr;
};

TEST_F(DashboardPage, SpinnerWithNothingKnownThenTheFramedPage)
{
    // The hold keeps the answer back until release(), which freezes the page in its first load.
    // Without it the answer could arrive before the spinner was looked at.
    auto hold = std::make_shared<FakeHold>();
    backend->route(
        "GET", "/extension/getByUserId",
        FakeResponse::envelope(
            Json{{"extensions", Json::array({plugRow("p1", "Desk", true, Json::array({socketRow(1, true)}))})}})
            .heldBy(hold));
    ASSERT_NE(openPage(), nullptr);
    // One waiting request shows that the load has really begun. Checking earlier could find a page
    // that has not yet asked for anything.
    ASSERT_TRUE(eventually([&] { return hold->waiting() == 1; }));
    harness().settle();
    EXPECT_TRUE(onScreen(item("dashboardSpinner")));
    // The bar and the navigation are compared with nullptr because they must not be built at all
    // yet, which is more than being hidden.
    EXPECT_EQ(item("appBar"), nullptr);
    EXPECT_EQ(item("mainBottomNav"), nullptr);

    hold->release();
    ASSERT_TRUE(eventually([&] {
        harness().settle();
        return onScreen(item("appBar"));
    }));
    EXPECT_FALSE(onScreen(item("dashboardSpinner")));
    EXPECT_EQ(textOf(page, "appBarTitle"), "Dashboard");
    EXPECT_TRUE(onScreen(item("menuButton")));
    EXPECT_FALSE(onScreen(item("backButton")));
    EXPECT_TRUE(onScreen(item("mainBottomNav")));
}

TEST_F(DashboardPage, HeaderGreetingAndStatCards)
{
    // The clock is set and the user signed in before the page opens, so the first greeting is
    // already the evening one and the user's name can be loaded.
    clock.setNow(localAt(18, 0));
    signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
    // The stray spaces are there to be cleaned up: the outer ones go, the double space inside the
    // first name stays. The initials AM come from "ann" and "marie", so the last name doesn't
    // reach the avatar.
    backend->route("GET", "/User/get",
                   FakeResponse::envelope(Json{{"id", "u1"}, {"firstName", "  ann  marie"}, {"lastName", "lee "}}));
    ASSERT_NE(openPage(), nullptr);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(textOf(page, "greetingSummary"), "5 devices \u00B7 2/6 sockets on");
    EXPECT_EQ(textOf(page, "greetingText"), "Good evening,");
    const QString name = textOf(page, "greetingName");
    // Only the two ends of the name are checked. How first and last name are joined is left open.
    EXPECT_TRUE(name.startsWith(QLatin1String("ann  marie")) && name.endsWith(QLatin1String("lee")))
        << name.toStdString();
    EXPECT_EQ(textOf(item("greetingAvatar"), "avatarInitials"), "AM");

    struct Card {
        const char* value;
        const char* suffix;
        const char* label;
    };
    // Two plugs and three sensors, all alive, make "5 / 5", and two of the 4 + 2 sockets are on.
    // The unit of the temperature is a text of its own with a leading space, so the value stays a
    // bare "21.5".
    const std::vector<Card> cards = {{"5 / 5", "", "Active devices"},
                                     {"2 / 6", "", "Sockets active"},
                                     {"21.5", " \u00B0C", "Avg. temperature"},
                                     {"Online", "", "Realtime link"}};
    for (size_t i = 0; i < cards.size(); ++i) {
        QQuickItem* card = item(("statCard:" + std::to_string(i)).c_str());
        ASSERT_NE(card, nullptr) << i;
        EXPECT_EQ(textOf(card, "statValue"), QString::fromUtf8(cards[i].value)) << i;
        EXPECT_EQ(textOf(card, "statSuffix"), QString::fromUtf8(cards[i].suffix)) << i;
        EXPECT_EQ(textOf(card, "statLabel"), cards[i].label) << i;
    }
    EXPECT_TRUE(onScreen(find(item("statCard:2"), "statDelta")));
    EXPECT_EQ(textOf(item("statCard:2"), "statDelta"), "feels good");
    // The realtime link is not yet known to be down: "On".
    EXPECT_TRUE(onScreen(find(item("statCard:3"), "statPill")));
    // 1000 wide: one row of four.
    EXPECT_EQ(item("statCard:3")->y(), item("statCard:0")->y());
    EXPECT_TRUE(onScreen(item("koDashboardCharts")));
    EXPECT_TRUE(onScreen(item("koDashboardAiChat")));
    EXPECT_TRUE(onScreen(item("deviceGroupsRow")));
    EXPECT_FALSE(onScreen(item("dashboardModeToggle")));  // no company

    // A reading changes its card in place: the cards are not built again.
    QPointer<QQuickItem> temperatureCard = item("statCard:2");
    QPointer<QQuickItem> socketsCard = item("statCard:1");
    ASSERT_TRUE(temperatureCard && socketsCard);
    // Each sensor with a reading goes up by 3.0: 20.0 to 23.0 and 23.0 to 26.0, which moves the
    // average from 21.5 to 24.5. The sensor without a reading is passed over, as there is nothing
    // to add to.
    for (const QString& id : st->temps().keys()) {
        const TempReading* reading = st->temps().find(id);
        if (reading && reading->temperatureC)
            st->onTemperature(id, *reading->temperatureC + 3.0, std::nullopt);
    }
    harness().settle();
    EXPECT_NE(textOf(temperatureCard, "statValue"), "21.5");
    EXPECT_EQ(item("statCard:2"), temperatureCard.data());
    EXPECT_EQ(item("statCard:1"), socketsCard.data());
    EXPECT_EQ(textOf(socketsCard, "statValue"), "2 / 6");

    for (auto [d, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
          std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
        // The loop expects nothing by itself and only saves pictures. It settles after each change
        // of theme, since a picture taken at once could still show the previous one.
        DesignFixture::use(d, p, mode);
        harness().settle();
        harness().saveScreenshot(QStringLiteral("dashboard_page_") + name);
    }
}

TEST_F(DashboardPage, EveryPlugOfflineLeavesTheSocketsOutOfTheHeader)
{
    // Both routes are replaced before the page opens. With the sensors gone as well, the two
    // offline plugs are the only devices, hence "2 devices" and "0 / 2".
    routeHome(*backend, false);
    backend->route("GET", "/Temperature/getByUserId", FakeResponse::envelope(Json{{"temperatures", Json::array()}}));
    ASSERT_NE(openPage({700, 900}), nullptr);
    // loaded() would wait in vain here because there are no sensors, so the wait is for the plugs
    // themselves.
    ASSERT_TRUE(eventually([&] {
        harness().settle();
        return !st->loading() && st->extensionsLoaded();
    }));
    harness().settle();
    EXPECT_EQ(textOf(page, "greetingSummary"), "2 devices");
    // The card goes on counting the sockets of offline plugs, while the header leaves them out.
    // With no reading at all the temperature card shows a dash, and its remark is hidden because
    // there is no figure to judge.
    EXPECT_EQ(textOf(item("statCard:1"), "statValue"), "2 / 6");
    EXPECT_EQ(textOf(item("statCard:2"), "statValue"), "\u2014");
    EXPECT_FALSE(onScreen(find(item("statCard:2"), "statDelta")));
    EXPECT_EQ(textOf(item("statCard:0"), "statValue"), "0 / 2");
    // 700 wide: two a row.
    EXPECT_GT(item("statCard:2")->y(), item("statCard:0")->y());
    EXPECT_EQ(item("statCard:1")->y(), item("statCard:0")->y());
}

TEST_F(DashboardPage, NoSocketsAtAllReadsZeroOn)
{
    backend->route(
        "GET", "/extension/getByUserId",
        FakeResponse::envelope(Json{{"extensions", Json::array({plugRow("p1", "Bare", true, Json::array())})}}));
    ASSERT_NE(openPage(), nullptr);
    ASSERT_TRUE(loaded());
    // Without sockets the card changes its form and reads "0 on" in place of "0 / 0". The plug is
    // online, but the header has no sockets to name: one plug and three sensors give "4 devices".
    EXPECT_EQ(textOf(item("statCard:1"), "statValue"), "0");
    EXPECT_EQ(textOf(item("statCard:1"), "statSuffix"), " on");
    EXPECT_EQ(textOf(page, "greetingSummary"), "4 devices");
}

TEST_F(DashboardPage, NothingKnownAndAFailedLoadShowsTryAgain)
{
    backend->route("GET", "/extension/getByUserId",
                   FakeResponse::json(500, Json{{"success", false}, {"message", "down"}}));
    // The sensors are emptied too, so that nothing at all is known. The error takes the place of
    // the whole page only in that case.
    backend->route("GET", "/Temperature/getByUserId", FakeResponse::envelope(Json{{"temperatures", Json::array()}}));
    ASSERT_NE(openPage(), nullptr);
    ASSERT_TRUE(eventually([&] {
        harness().settle();
        return onScreen(item("dashboardError"));
    }));
    EXPECT_EQ(textOf(page, "dashboardErrorText"), st->loadError().value_or(QString()));
    // The comparison above would also hold if the state had no error and the label were empty, so
    // the text must be shown to hold something.
    EXPECT_FALSE(textOf(page, "dashboardErrorText").isEmpty());
    EXPECT_FALSE(onScreen(item("koDashboardCharts")));
    EXPECT_FALSE(onScreen(item("dashboardEmpty")));

    // The routes are repaired before the tap, because the retry asks at once. The count is taken
    // first: a higher one afterwards proves that the button led to a new request.
    routeHome(*backend);
    const int before = int(backend->requestsTo("GET", "/extension/getByUserId").size());
    harness().tap(item("tryAgain"));
    ASSERT_TRUE(loaded());
    EXPECT_GT(int(backend->requestsTo("GET", "/extension/getByUserId").size()), before);
    EXPECT_FALSE(onScreen(item("dashboardError")));
    EXPECT_TRUE(onScreen(item("koDashboardCharts")));
}

TEST_F(DashboardPage, CompanySwitchSavesThePreference)
{
    companyOrg(false);
    backend->route("PUT", "/Setting/update-dashboard-company-view-option", FakeResponse::envelope(Json::object()));
    ASSERT_NE(openPage(), nullptr);
    ASSERT_TRUE(loaded());
    // loaded() says nothing about the organisations, and the switch appears only once one is
    // known, so it gets a wait of its own.
    ASSERT_TRUE(eventually([&] {
        harness().settle();
        return onScreen(item("dashboardModeToggle"));
    }));
    EXPECT_FALSE(onScreen(item("companyHomeView")));
    EXPECT_TRUE(onScreen(item("statCards")));

    harness().tap(item("modeCompany"));
    // The view changes before the answer is in, so companyView() alone would be true too early.
    // Waiting for the end of the save as well makes sure that the request is recorded and the
    // choice kept.
    ASSERT_TRUE(eventually([&] { return !st->savingCompanyView() && st->companyView(); }));
    harness().settle();
    const auto puts = backend->requestsTo("PUT", "/Setting/update-dashboard-company-view-option");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts[0].query.queryItemValue("userId"), "u1");
    // The extra parentheses are needed because the preprocessor splits macro arguments at commas
    // inside braces.
    EXPECT_EQ(puts[0].json, (Json{{"ShowCompanyOnDashboard", true}}));
    EXPECT_TRUE(onScreen(item("companyHomeView")));
    EXPECT_FALSE(onScreen(item("statCards")));
    EXPECT_FALSE(onScreen(item("koDashboardAiChat")));
    EXPECT_EQ(textOf(page, "companyName"), "Acme");
    EXPECT_EQ(item("companyRole")->property("label").toString(), "Owner");
    EXPECT_EQ(item("companyPlan")->property("label").toString(), "Pro plan");
    EXPECT_EQ(textOf(item("companySeats"), "detailValue"), "\u2014");
    EXPECT_EQ(textOf(item("companyHosting"), "detailValue"), "Cloud");
    for (auto [d, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"}}) {
        DesignFixture::use(d, p, mode);
        harness().settle();
        harness().saveScreenshot(QStringLiteral("dashboard_company_") + name);
    }

    // "View devices" in the company view brings the device view back.
    harness().tap(item("viewDevices"));
    ASSERT_TRUE(eventually([&] { return !st->savingCompanyView() && !st->companyView(); }));
    harness().settle();
    EXPECT_TRUE(onScreen(item("statCards")));
    EXPECT_FALSE(onScreen(item("companyHomeView")));
    ASSERT_EQ(backend->requestsTo("PUT", "/Setting/update-dashboard-company-view-option").size(), 2);
    EXPECT_EQ(backend->requestsTo("PUT", "/Setting/update-dashboard-company-view-option")[1].json,
              (Json{{"ShowCompanyOnDashboard", false}}));
}

TEST_F(DashboardPage, AFailedSaveRestoresTheViewAndASecondTapWhileSavingDoesNothing)
{
    companyOrg(false);
    auto hold = std::make_shared<FakeHold>();
    // The answer is a failure and is also held back, so the test can look at the page during the
    // save and again after it has failed.
    backend->route("PUT", "/Setting/update-dashboard-company-view-option",
                   FakeResponse::json(500, Json{{"success", false}, {"message", "nope"}}).heldBy(hold));
    ASSERT_NE(openPage(), nullptr);
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(eventually([&] { return st->hasCompany(); }));
    harness().settle();
    harness().tap(item("modeCompany"));
    ASSERT_TRUE(eventually([&] { return hold->waiting() == 1; }));
    EXPECT_TRUE(st->companyView());  // shown at once
    EXPECT_TRUE(st->savingCompanyView());
    harness().settle();
    harness().tap(item("modeDevices"));  // inert while saving
    // The tap above tests the button, this call the state itself. It must return without a second
    // request while the first is still held. Otherwise the two saves could finish in either order
    // and leave the page and the server with different choices.
    runSync(st->setCompanyViewNow(false));
    hold->release();
    ASSERT_TRUE(eventually([&] { return !st->savingCompanyView(); }));
    harness().settle();
    // The choice made at once is taken back after the error. Of the three attempts only the first
    // reached the server.
    EXPECT_FALSE(st->companyView());
    EXPECT_EQ(backend->requestsTo("PUT", "/Setting/update-dashboard-company-view-option").size(), 1);
    EXPECT_TRUE(shown.contains("Could not save your dashboard preference"));
    EXPECT_TRUE(onScreen(item("statCards")));
}

TEST_F(DashboardPage, CompanyChosenButNoOrganisationShowsTheDevices)
{
    companyOrg(true);
    ASSERT_NE(openPage(), nullptr);
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(eventually([&] { return st->companyView(); }));
    harness().settle();
    // companyView() is the user's preference, while showCompany() also needs an organisation to
    // show. The rest of the test takes the organisation away and leaves the preference alone.
    EXPECT_TRUE(view->showCompany());
    CompanyAccess::reset();  // the organisations are gone
    // The signal is raised by hand so that the page works out its form again after the reset.
    emit st->changed();
    harness().settle();
    EXPECT_FALSE(view->showCompany());
    EXPECT_TRUE(onScreen(item("statCards")));
    EXPECT_TRUE(onScreen(item("dashboardModeToggle")));
}

// --- the assistant card ----------------------------------------------------------------

class DashboardAiChat : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        design = std::make_unique<DesignFixture>();
        // The registry only borrows the engine, which stays a member of this fixture. It has to be
        // in place before a card sends anything, so that no turn looks for a real engine.
        ServiceRegistry::current().borrow<LocalMcpToolLoop>(&engine);
        config(Json{{"provider", "casoru"}});
        // Plays the cloud room. A turn without a room id opens one named after the turn count, so
        // the first gets "room-1", and a turn with an id gets the same id back. The flags are read
        // at each request, so a test can change them between turns. The reply is padded with
        // spaces so that the trimming shows.
        backend->route("POST", "/ChatRoom/sendMessage", [this](const RecordedRequest& r) {
            ++turns;
            const std::string room = r.query.queryItemValue("chatRoomId").isEmpty()
                ? "room-" + std::to_string(turns)
                : r.query.queryItemValue("chatRoomId").toStdString();
            Json messages = Json::array({{{"role", "user"}, {"message", r.json.value("message", "")}}});
            if (!silentRoom)
                messages.push_back({{"role", "assistant"}, {"message", "  Sure, done.  "}});
            return FakeResponse::envelope(Json{{"chatRoom", {{"id", room}, {"messages", messages}}},
                                               {"resolvedProviderName", providerName},
                                               {"usedFallback", usedFallback}});
        });
    }
    void TearDown() override
    {
        // The loan is ended before the fixture goes away, or the registry would keep a pointer to
        // a destroyed engine for the next test.
        ServiceRegistry::current().borrow<LocalMcpToolLoop>(nullptr);
        design.reset();
        AccountFixture::TearDown();
    }
    void config(Json data) { backend->route("GET", "/AiProvider/config", FakeResponse::envelope(std::move(data))); }
    // Each call builds a new card and points card and st at it, so a state pointer kept from an
    // earlier call should not be used afterwards.
    QQuickItem* showCard()
    {
        QQuickItem* root = harness().show("import QtQuick\nimport Casoru.Ui\nimport Casoru.Features\n"
                                          "Rectangle { width: 520; height: 420; color: Ko.bg\n"
                                          "  KoDashboardAiChat { objectName: 'card'; x: 20; y: 20; width: 480 } }",
                                          {520, 420});
        card = root ? find(root, QStringLiteral("card")) : nullptr;
        if (card)
            st = qobject_cast<DashboardAiChatState*>(card->property("chatState").value<QObject*>());
        return card;
    }
    // Needed before readiness is tested: providerReady() is true from the start, so reading it too
    // early says nothing about the answer.
    bool checked()
    {
        return eventually([&] {
            harness().settle();
            return st && st->providerChecked();
        });
    }
    // Counts the bubbles of both sides, so one full turn makes 2 and a second one 4. The count
    // alone would not do for an end of turn, which is why sending() must be over too.
    bool answered(int bubbles)
    {
        return eventually([&] {
            harness().settle();
            return st && !st->sending() && st->messageCount() == bubbles;
        });
    }
    // Lists the room id of each turn in the order sent. A turn without one gives an empty string,
    // which is how a new room is recognised.
    QStringList sentRoomIds() const
    {
        QStringList out;
        for (const auto& r : backend->requestsTo("POST", "/ChatRoom/sendMessage"))
            out << r.query.queryItemValue("chatRoomId");
        return out;
    }

    std::unique_ptr<DesignFixture> design;
    ScriptedLocalEngine engine;
    QQuickItem* card = nullptr;
    DashboardAiChatState* st = nullptr;
    int turns = 0;
    bool silentRoom = false;
    bool usedFallback = false;
    std::string providerName;
};

TEST_F(DashboardAiChat, WithoutAUsableProviderSendingOpensTheSetUp)
{
    // This provider is neither managed nor has a key, and it is not one of those that work without
    // one, so the check must find it unusable.
    config(Json{{"provider", "openai"}, {"hasApiKey", false}, {"managed", false}});
    // Puts a page under the set-up screen, so that the later pop() closes the set-up and goes back
    // to something.
    navigator.pushNamed(QStringLiteral("/dashboard"));
    ASSERT_NE(showCard(), nullptr);
    EXPECT_TRUE(st->providerReady());  // assumed until the check answers
    ASSERT_TRUE(checked());
    EXPECT_FALSE(st->providerReady());
    EXPECT_TRUE(onScreen(find(card, "aiChatSetup")));
    EXPECT_FALSE(onScreen(find(card, "aiChatSuggestions")));
    EXPECT_EQ(find(card, "aiChatInput")->property("hint").toString(), "Connect an AI provider to start");
    harness().saveScreenshot(QStringLiteral("dashboard_ai_setup"));

    st->setInput(QStringLiteral("Turn on the lamp"));
    harness().tap(find(card, "aiChatSend"));
    harness().settle();
    ASSERT_NE(navigator.top(), nullptr);
    EXPECT_EQ(navigator.top()->screen(), "AiProviderScreen");
    // Nothing is lost or sent by the detour: no bubble is made, the text stays in the input and
    // the cloud gets no request.
    EXPECT_EQ(st->messageCount(), 0);
    EXPECT_EQ(st->input(), "Turn on the lamp");
    EXPECT_TRUE(backend->requestsTo("POST", "/ChatRoom/sendMessage").empty());

    // The set-up closes with a key stored: the check runs again.
    config(Json{{"provider", "openai"}, {"hasApiKey", true}});
    navigator.pop();
    ASSERT_TRUE(eventually([&] { return st->providerReady(); }));
    EXPECT_EQ(backend->requestsTo("GET", "/AiProvider/config").size(), 2);
}

TEST_F(DashboardAiChat, ReadinessByProvider)
{
    // Being managed or having a key makes any provider ready. Without either, the name decides:
    // "claude" is refused, while an empty name and "Managed" with a capital pass.
    for (auto [managed, key, provider, ready] :
         {std::tuple{false, false, "casoru", true}, std::tuple{false, false, "", true},
          std::tuple{false, false, "Managed", true}, std::tuple{false, false, "shared", true},
          std::tuple{false, false, "local", true}, std::tuple{false, false, "hub", true},
          std::tuple{false, false, "claude", false}, std::tuple{true, false, "claude", true},
          std::tuple{false, true, "claude", true}})
        EXPECT_EQ(DashboardAiChatState::isReady(managed, key, QString::fromLatin1(provider)), ready) << provider;
}

TEST_F(DashboardAiChat, AFailedCheckKeepsTheCardUsable)
{
    // A check that fails says nothing about the provider, so the card stays open for use and the
    // reason for a real problem comes with the answer to a turn.
    backend->route("GET", "/AiProvider/config", FakeResponse::json(500, Json{{"success", false}}));
    ASSERT_NE(showCard(), nullptr);
    ASSERT_TRUE(checked());
    EXPECT_TRUE(st->providerReady());
    EXPECT_TRUE(onScreen(find(card, "aiChatSuggestions")));
    // Suggestions count from 0, so this is the second one. Tapping it sends its text at once,
    // without going through the input.
    harness().tap(find(card, "aiSuggestion:1"));
    ASSERT_TRUE(answered(2));
    EXPECT_EQ(st->messages()[0].text, "Turn everything off");
    EXPECT_EQ(st->messages()[1].text, "Sure, done.");
}

TEST_F(DashboardAiChat, CloudTurnsKeepTheirRoomAndNameTheFallback)
{
    usedFallback = true;
    providerName = "Gemini";
    ASSERT_NE(showCard(), nullptr);
    ASSERT_TRUE(checked());
    // A blank text makes no bubble and is not cleared from the input either, unlike one that is
    // sent.
    st->setInput(QStringLiteral("   "));
    runSync(st->sendNow());
    EXPECT_EQ(st->messageCount(), 0);
    EXPECT_EQ(st->input(), "   ");

    st->setInput(QStringLiteral("  Is the kitchen plug on? "));
    harness().tap(find(card, "aiChatSend"));
    ASSERT_TRUE(answered(2));
    EXPECT_EQ(st->input(), "");
    // The local engine is asked before the cloud, and with the trimmed text. It has no reply set,
    // so it answers none and the turn goes on to the room.
    EXPECT_EQ(engine.asked, QStringList{"Is the kitchen plug on?"});
    EXPECT_EQ(engine.askedLocal, QList<bool>{false});  // any engine here, not the user's local provider
    EXPECT_EQ(st->messages()[1].text, "Sure, done.");
    EXPECT_EQ(st->messages()[1].via, "Gemini");
    EXPECT_TRUE(shown.contains("Answered by Gemini (your default AI was unavailable)"));
    // The list makes the answer's bubble on its next layout, not with the answer.
    EXPECT_TRUE(eventually([&] {
        harness().settle();
        return textOf(find(card, "aiBubble:1"), "aiBubbleVia") == "via Gemini";
    })) << textOf(find(card, "aiBubble:1"), "aiBubbleVia").toStdString();
    const auto sent = backend->requestsTo("POST", "/ChatRoom/sendMessage");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].json.value("message", ""), "Is the kitchen plug on?");
    EXPECT_EQ(sent[0].query.queryItemValue("userId"), "u1");

    // The same answer without a provider name: no notice and no via line.
    shown.clear();
    // usedFallback stays true, so it is the empty name alone that silences the notice and the via
    // line.
    providerName.clear();
    // The room now answers without an assistant message, and the card fills in "Done." so that the
    // turn still gets its bubble.
    silentRoom = true;
    runSync(st->sendNow(QStringLiteral("And the hall?")));
    ASSERT_TRUE(answered(4));
    EXPECT_EQ(st->messages()[3].text, "Done.");
    EXPECT_EQ(st->messages()[3].via, "");
    EXPECT_TRUE(shown.isEmpty()) << shown.join("|").toStdString();
    // The first turn goes out without a room, and the second carries the id the first one brought
    // back.
    EXPECT_EQ(sentRoomIds(), (QStringList{"", "room-1"}));
    EXPECT_EQ(st->chatRoomId(), "room-1");
    harness().settle();
    harness().saveScreenshot(QStringLiteral("dashboard_ai_conversation"));

    // A new card starts a new room.
    ASSERT_NE(showCard(), nullptr);
    runSync(st->sendNow(QStringLiteral("Hello")));
    EXPECT_EQ(sentRoomIds().last(), "");
}

TEST_F(DashboardAiChat, ALocalAnswerNeedsNoCloud)
{
    // A reply from the engine ends the turn there: it is marked "Local AI", brings no notice and
    // leaves the cloud unasked.
    engine.reply = QStringLiteral("The kitchen plug is on.");
    ASSERT_NE(showCard(), nullptr);
    runSync(st->sendNow(QStringLiteral("Is the kitchen plug on?")));
    ASSERT_TRUE(answered(2));
    EXPECT_EQ(st->messages()[1].text, "The kitchen plug is on.");
    EXPECT_EQ(st->messages()[1].via, "Local AI");
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(backend->requestsTo("POST", "/ChatRoom/sendMessage").empty());
}

TEST_F(DashboardAiChat, TheLocalProviderUnavailableFallsBackToTheCloudWithANotice)
{
    // Reports are caught by the same fake backend, so they arrive as requests that the test can
    // search. The reporter is closed at the end, before the ingest it sends to goes out of scope.
    FakeCrashIngest ingest(*backend);
    CrashReporter::instance().init(crashReporterOptionsFor(ingest.dsn(), false));
    // The device id stored here matches the hostDeviceId of the configuration, which makes this
    // computer the host of the local provider, so askLocal is used. The engine has no reply, and
    // that sends the turn to the cloud.
    PreferencesStore::instance().setString(QStringLiteral("ai_host_device_id"), QStringLiteral("this-pc"));
    config(Json{{"provider", "local"}, {"hostDeviceId", "this-pc"}});
    ASSERT_NE(showCard(), nullptr);
    runSync(st->sendNow(QStringLiteral("Turn on the living room")));
    ASSERT_TRUE(answered(2));
    EXPECT_EQ(engine.askedLocal, QList<bool>{true});
    EXPECT_EQ(st->messages()[1].text, "Sure, done.");
    EXPECT_TRUE(shown.contains(QStringLiteral("Your local AI was unavailable \u2014 answered via cloud.")));
    // The report is sent on its own and may arrive after the answer, so it is waited for. Its
    // level is info, as the user did get an answer.
    ASSERT_TRUE(eventually([&] {
        for (const Json& e : ingest.events()) {
            if (e["tags"].value("where", "") == "ai_chat.local_fallback")
                return e.value("level", "") == "info";
        }
        return false;
    }));

    // A local provider on another computer is not asked.
    engine.askedLocal.clear();
    config(Json{{"provider", "local"}, {"hostDeviceId", "other-pc"}});
    ASSERT_NE(showCard(), nullptr);  // a new card; the routing keeps what it read for this user
    runSync(st->sendNow(QStringLiteral("Again")));
    EXPECT_EQ(engine.askedLocal, QList<bool>{true});
    CrashReporter::instance().close();
}

TEST_F(DashboardAiChat, AFailedTurnRepliesWithItsReasonAndIsReported)
{
    FakeCrashIngest ingest(*backend);
    CrashReporter::instance().init(crashReporterOptionsFor(ingest.dsn(), false));
    // The message names the provider as well as the timeout, so it also checks that the timeout
    // reply wins in a real turn.
    backend->route(
        "POST", "/ChatRoom/sendMessage",
        FakeResponse::json(504, Json{{"success", false}, {"message", "Request timed out reaching provider"}}));
    ASSERT_NE(showCard(), nullptr);
    runSync(st->sendNow(QStringLiteral("Hello")));
    // A failed turn still ends with two bubbles, the second being the explanation. No room id is
    // kept, so the next turn would open a new room.
    ASSERT_TRUE(answered(2));
    EXPECT_EQ(st->messages()[1].text, "AI assistant timed out. Please try again.");
    EXPECT_EQ(st->messages()[1].via, "");
    EXPECT_FALSE(st->chatRoomId().has_value());
    ASSERT_TRUE(eventually([&] {
        for (const Json& e : ingest.events()) {
            if (e["tags"].value("where", "") == "ai_chat.send")
                return true;
        }
        return false;
    }));
    CrashReporter::instance().close();
}

TEST_F(DashboardAiChat, ACardClosedDuringATurnGetsNothingButTheRoomDoes)
{
    auto hold = std::make_shared<FakeHold>();
    backend->route(
        "POST", "/ChatRoom/sendMessage",
        FakeResponse::envelope(Json{{"chatRoom", {{"id", "r9"}, {"messages", Json::array()}}}}).heldBy(hold));
    // The state is made without a card, so the test decides when it is destroyed.
    auto chat = std::make_unique<DashboardAiChatState>();
    bool done = false;
    // The coroutine gets a plain pointer because chat is reset while the turn is still under way.
    // After that the pointer must not be used here, and the only thing left to do is to set done.
    spawnGuarded([&, raw = chat.get()]() -> QCoro::Task<> {
        co_await raw->sendNow(QStringLiteral("Turn everything off"));
        done = true;
    });
    ASSERT_TRUE(eventually([&] { return hold->waiting() == 1; }));
    EXPECT_TRUE(chat->sending());
    EXPECT_EQ(chat->messageCount(), 1);
    // A second turn while one is answered does nothing.
    runSync(chat->sendNow(QStringLiteral("And on again")));
    EXPECT_EQ(chat->messageCount(), 1);
    // The state is destroyed while its request is held. When the answer comes, sendNow() has to
    // run to its end without touching the state, and done shows that it did.
    chat.reset();
    hold->release();
    ASSERT_TRUE(eventually([&] { return done; }));
    EXPECT_EQ(backend->requestsTo("POST", "/ChatRoom/sendMessage").size(), 1);
}

// --- the local engine's loop ---------------------------------------------------------

class LocalEngineLoop : public AccountFixture {};

TEST_F(LocalEngineLoop, NoEngineHereAnswersNone)
{
    // No engine is an expected case and not an error: both ways of asking return an empty
    // optional, which is what sends the card to the cloud.
    LocalMcpToolLoop loop;
    EXPECT_FALSE(runSync(loop.tryAsk(QStringLiteral("Turn on the lamp"))).has_value());
    EXPECT_FALSE(runSync(loop.askLocal(QStringLiteral("Turn on the lamp"))).has_value());
}

TEST_F(LocalEngineLoop, EmptyTextsFailuresAndTheTimeLimitAnswerNone)
{
    FakeCrashIngest ingest(*backend);
    CrashReporter::instance().init(crashReporterOptionsFor(ingest.dsn(), false));
    ScriptedLocalEngine engine;
    engine.reply.emplace(QStringLiteral("ok"));
    EXPECT_EQ(runSync(engine.tryAsk(QStringLiteral("hi"))), "ok");
    EXPECT_FALSE(runSync(engine.tryAsk(QStringLiteral("  "))).has_value());
    EXPECT_EQ(engine.asked, QStringList{"hi"});  // an empty text never reaches the engine

    // Reports go out on the test's clock: each is awaited before the clock moves on.
    const auto reportedAt = [&](const char* where) {
        // Looks for a warning with the given place in its tags. The place tells a failure in
        // askLocal from a timeout in tryAsk.
        return eventually([&] {
            for (const Json& e : ingest.events()) {
                if (e.value("level", "") == "warning" && e["tags"].value("where", "") == where)
                    return true;
            }
            return false;
        });
    };
    // An engine that fails must come out as no answer plus a report, without the error reaching
    // the caller.
    engine.fail = true;
    EXPECT_FALSE(runSync(engine.askLocal(QStringLiteral("hi"))).has_value());
    EXPECT_TRUE(reportedAt("local_mcp.askLocal"));
    engine.fail = false;

    // The engine's answer is set 60000 ms past the limit, so the limit has to end the wait.
    engine.delayMs = LocalMcpToolLoop::kTimeoutMs + 60000;
    // The outer optional tells whether the call has returned, the inner one whether it brought an
    // answer. With a single one, "still waiting" and "gave up" would look the same.
    std::optional<std::optional<QString>> answer;
    spawnGuarded([&]() -> QCoro::Task<> { answer = co_await engine.tryAsk(QStringLiteral("slow")); });
    // One millisecond short of the limit the call must still be waiting, and the next one ends it.
    // This pins the limit exactly.
    clock.advance(LocalMcpToolLoop::kTimeoutMs - 1);
    EXPECT_FALSE(answer.has_value());
    clock.advance(1);
    ASSERT_TRUE(eventually([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value());
    EXPECT_TRUE(reportedAt("local_mcp.tryAsk"));
    // The clock has now moved kTimeoutMs + 60000 in all, which is the engine's delay, so its
    // answer falls due here. The events are processed while the engine and answer still exist.
    clock.advance(60000);  // the engine's own late answer is dropped
    QCoreApplication::processEvents();
    CrashReporter::instance().close();
}
