// Naming a plug's sockets against the fake backend and the fake device hub:
// the plug's maximum and the next pin worked out on opening, a full plug sent
// back to the dashboard, the checks before a socket is added, the request, the
// restart asked over the hub, and the real view in two designs and both
// brightnesses.
#include <gtest/gtest.h>

#include "app/features/devices/presentation/add_socket_screen_state.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/design_fixture.h"
#include "tests/support/fake_signalr_hub.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The routes read the members below at the moment of each request, so a test can change the number
// of sockets, the listed plugs or a failure between two steps without setting the routes again.
class AddSocket : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        backend->route("GET", "/socket/getByExtensionId", [this](const RecordedRequest&) {
            Json rows = Json::array();
            for (int i = 1; i <= existing; ++i)
                rows.push_back(Json{{"id", std::to_string(i)}, {"socketName", "S" + std::to_string(i)}});
            return countFails ? FakeResponse::json(500, Json{{"success", false}})
                              : FakeResponse::envelope(Json{{"sockets", rows}});
        });
        backend->route("GET", "/extension/getByUserId", [this](const RecordedRequest&) {
            return FakeResponse::envelope(Json{{"extensions", plugs}});
        });
        backend->route("POST", "/socket/add", [this](const RecordedRequest&) {
            if (addFails)
                return FakeResponse::json(400, Json{{"success", false}, {"message", "pin taken"}});
            // A successful add raises the count, so when the page counts again it finds the new
            // socket. A refused add returns before this line.
            ++existing;
            return FakeResponse::envelope(nullptr);
        });
        hub = std::make_unique<FakeSignalRHub>(*backend, QStringLiteral("/SignalRConnectionHub"));
        hub->onInvoke("RestartDeviceRequest",
                      [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
        navigator.pushNamed(QStringLiteral("/dashboard"));
        navigator.pushNamed(QStringLiteral("/dashboard/socket/add"));
    }
    void TearDown() override
    {
        // The hub refers to the backend, so it has to go before the base fixture takes the backend
        // down.
        hub.reset();
        AccountFixture::TearDown();
    }
    static QVariantMap args(QVariant expected = {}, const char* name = "Kitchen plug")
    {
        QVariantMap m{{"extensionId", "p1"}, {"deviceName", name}};
        // An invalid variant leaves the key out altogether, which is how the page is opened when
        // the number of sockets is not known.
        if (expected.isValid())
            m.insert("expectedSocketCount", expected);
        return m;
    }
    std::unique_ptr<AddSocketScreenState> opened(const QVariant& arguments)
    {
        auto s = std::make_unique<AddSocketScreenState>();
        runSync(s->openNow(arguments));
        return s;
    }
    static Json plug(Json count)
    {
        return Json{{"deviceId", "p1"}, {"deviceName", "Kitchen plug"}, {"SocketCount", count}};
    }

    int existing = 0;
    bool countFails = false;
    bool addFails = false;
    Json plugs = Json::array();
    std::unique_ptr<FakeSignalRHub> hub;
};

TEST(AddSocketCount, WholeNumbersAboveZeroOnly)
{
    struct Case {
        Json value;
        std::optional<int> count;
    };
    // Numbers are cut to whole ones, so 2.9 gives 2 and 0.5 gives 0, which is no count. Text must
    // be a whole number already: "3" is taken, "2.9" is not. A boolean does not pass for 1.
    for (const Case& c :
         {Case{4, 4}, Case{2.9, 2}, Case{"3", 3}, Case{"0", std::nullopt}, Case{"-1", std::nullopt},
          Case{"2.9", std::nullopt}, Case{"abc", std::nullopt}, Case{0, std::nullopt}, Case{-2, std::nullopt},
          Case{0.5, std::nullopt}, Case{true, std::nullopt}, Case{nullptr, std::nullopt}})
        EXPECT_EQ(AddSocketScreenState::coerceCount(c.value), c.count) << c.value.dump();
}

TEST_F(AddSocket, TheMaximumAndTheNextPinOnOpening)
{
    struct Case {
        QVariant expected;
        Json recorded;  // null: the plug is not listed
        int existing;
        const char* progress;
        const char* pin;
    };
    // The maximum is the larger of the expected and the recorded count: 2 and 4 give 4, 6 and 4
    // give 6. If neither can be used it is 2. The next pin is one more than the sockets that
    // exist, so 1 existing gives pin 2.
    const Case cases[] = {
        {4, nullptr, 0, "0/4 configured", "1"},  {{}, "3", 1, "1/3 configured", "2"},
        {{}, nullptr, 0, "0/2 configured", "1"}, {2, 4, 1, "1/4 configured", "2"},
        {6, 4, 1, "1/6 configured", "2"},        {2.9, nullptr, 1, "1/2 configured", "2"},
        {"abc", "x", 1, "1/2 configured", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        existing = c.existing;
        plugs = c.recorded.is_null() ? Json::array() : Json::array({plug(c.recorded)});
        auto s = opened(args(c.expected));
        EXPECT_EQ(s->progressText(), c.progress);
        EXPECT_EQ(s->pinText(), c.pin);
        EXPECT_FALSE(s->loading());
        EXPECT_TRUE(s->canSubmit());
    }
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(backend->requestsTo("GET", "/socket/getByExtensionId")[0].rawPath,
              "/socket/getByExtensionId?userId=u1&extensionId=p1");
}

TEST_F(AddSocket, AFullPlugGoesBackToTheDashboard)
{
    // No count is expected or recorded here, so the maximum starts at 2. It is raised to the
    // sockets found, which is why 3 existing sockets are reported as a maximum of 3.
    for (const auto& [count, notice] :
         {std::pair{2, "Maximum of 2 sockets reached"}, std::pair{4, "Maximum of 4 sockets reached"},
          std::pair{3, "Maximum of 3 sockets reached"}}) {
        // The round before ended on the dashboard, so the page is put back on the stack. In the
        // first round it is there twice with the one from SetUp, and both must go.
        navigator.pushNamed(QStringLiteral("/dashboard/socket/add"));
        existing = count;
        auto s = opened(args());
        EXPECT_EQ(shown.last(), notice);
        EXPECT_EQ(navigator.routeNames(), QStringList{"/dashboard"});
        EXPECT_FALSE(s->canSubmit());
    }

    // Without a plug id nothing is asked; a failed count keeps the start values.
    backend->clearRequests();
    auto none = opened(QVariantMap{{"deviceName", "X"}});
    EXPECT_TRUE(backend->requests().isEmpty());
    EXPECT_EQ(none->pinText(), "1");
    EXPECT_EQ(none->pinHint(), "Auto-assigned");
    countFails = true;
    auto failed = opened(args(4));
    // The expected maximum of 4 is kept and shown in the pin hint, but without a count there is no
    // progress to show.
    EXPECT_EQ(failed->progressText(), "");
    EXPECT_EQ(failed->pinHint(), "Max sockets: 4 (auto-assigned)");
    EXPECT_FALSE(failed->loading());
}

TEST_F(AddSocket, ChecksBeforeAdding)
{
    auto s = opened(args(4));
    struct Case {
        const char* name;
        const char* pin;
        const char* notice;
    };
    // The first case has a valid pin and fails on its blank name; the others have a name and fail
    // on the pin, with 4 as the upper limit from the arguments.
    for (const Case& c :
         {Case{"  ", "1", "Enter a socket name"}, Case{"Lamp", "5", "Pin must be between 1 and 4"},
          Case{"Lamp", "0", "Pin must be between 1 and 4"}, Case{"Lamp", "two", "Pin must be between 1 and 4"}}) {
        s->setSocketName(c.name);
        s->setPinText(c.pin);
        runSync(s->submitNow());
        EXPECT_EQ(shown.last(), c.notice) << c.pin;
        EXPECT_EQ(s->pinText(), c.pin) << "the fields stay as typed";
    }
    EXPECT_TRUE(backend->requestsTo("POST", "/socket/add").isEmpty());

    // Without a known maximum the pin still has to be a whole number.
    countFails = true;
    auto unknown = opened(args());
    unknown->setSocketName("Lamp");
    unknown->setPinText("x");
    runSync(unknown->submitNow());
    EXPECT_EQ(shown.last(), "Pin must be a whole number of 1 or more");
    EXPECT_TRUE(backend->requestsTo("POST", "/socket/add").isEmpty());
}

TEST_F(AddSocket, AddsTheSocketAndAsksThePlugToRestart)
{
    auto s = opened(args(4));
    s->setSocketName("  Desk lamp ");
    // A blank pin is not an error: the next one is used, which is 1 on an empty plug. The name is
    // trimmed before it is sent.
    s->setPinText(" ");
    s->setIconKey("lamp-table");
    runSync(s->submitNow());
    const auto adds = backend->requestsTo("POST", "/socket/add");
    ASSERT_EQ(adds.size(), 1);
    EXPECT_EQ(adds[0].rawPath, "/socket/add?userId=u1&extensionId=p1");
    EXPECT_EQ(adds[0].body, R"({"PinNumber":"1","SocketName":"Desk lamp","Icon":"lamp-table","Status":true})");
    // The restart request may reach the hub after submitNow has finished, so it is awaited.
    ASSERT_TRUE(eventually([&] { return !hub->invocations().isEmpty(); }));
    EXPECT_EQ(hub->invocations()[0].target, "RestartDeviceRequest");
    // The hub method takes one string holding JSON text, not a JSON object.
    EXPECT_EQ(hub->invocations()[0].arguments.at(0).get<std::string>(), R"({"deviceId":"p1"})");
    EXPECT_EQ(shown.last(), "Socket added. Add the next one.");
    EXPECT_EQ(s->socketName(), "");
    // The form is ready for the next socket: the name is emptied, the count goes from 0 to 1 and
    // the pin from 1 to 2.
    EXPECT_EQ(s->pinText(), "2");
    EXPECT_EQ(s->progressText(), "1/4 configured");

    // A refused add keeps everything.
    addFails = true;
    s->setSocketName("Fan");
    runSync(s->submitNow());
    // The backend's own message, "pin taken", is not shown; the notice is a general one.
    EXPECT_EQ(shown.last(), "Add socket failed");
    EXPECT_EQ(s->socketName(), "Fan");
    EXPECT_EQ(s->progressText(), "1/4 configured");
    EXPECT_FALSE(s->submitting());
}

TEST_F(AddSocket, TheLastSocketEndsOnTheDashboard)
{
    // One socket of two exists, so this add takes pin 2 and brings the count to the maximum, which
    // closes the page.
    existing = 1;
    auto s = opened(args(2));
    s->setSocketName("Heater");
    runSync(s->submitNow());
    EXPECT_EQ(shown.last(), "All sockets configured");
    EXPECT_EQ(navigator.routeNames(), QStringList{"/dashboard"});

    // Without a hub the socket is still added; a failed recount counts it anyway.
    hub.reset();
    countFails = false;
    navigator.pushNamed(QStringLiteral("/dashboard/socket/add"));
    existing = 0;
    auto next = opened(args(3));
    // Set only after opening, so the first count succeeds with 0 and just the recount after the
    // add fails. The page then adds one itself: 0 + 1 configured, next pin 2.
    countFails = true;
    next->setSocketName("Radio");
    runSync(next->submitNow());
    EXPECT_EQ(shown.last(), "Socket added. Add the next one.");
    EXPECT_EQ(next->configured(), 1);
    EXPECT_EQ(next->pinText(), "2");
}

TEST_F(AddSocket, TheViewInTwoDesignsAndBothBrightnesses)
{
    casoru::testing::DesignFixture design;
    QQuickItem* page = open(QStringLiteral("AddSocketScreen"), {800, 760});
    ASSERT_NE(page, nullptr);
    auto* st = page->property("screenState").value<AddSocketScreenState*>();
    ASSERT_NE(st, nullptr);
    existing = 1;
    // The page was opened without a plug, so it is opened again through its state with one. The
    // number of existing sockets must be set before this call, which counts them.
    runSync(st->openNow(args(4)));
    harness().settle();
    EXPECT_EQ(find(page, "appBarTitle")->property("text").toString(), QStringLiteral("Add Socket \u2013 Kitchen plug"));
    EXPECT_EQ(find(page, "addSocketProgress")->property("text").toString(), "1/4 configured");
    EXPECT_TRUE(find(page, "iconTile:icon_default")->property("chosen").toBool());
    harness().tap(find(page, "iconTile:kettle"));
    EXPECT_EQ(st->iconKey(), "kettle");
    EXPECT_FALSE(find(page, "iconTile:icon_default")->property("chosen").toBool());
    // The key "default" belongs to the tile named icon_default, so choosing it through the state
    // must mark that tile again.
    st->setIconKey("default");
    harness().settle();
    EXPECT_TRUE(find(page, "iconTile:icon_default")->property("chosen").toBool());
    st->setIconKey("kettle");
    st->setSocketName("Kettle");
    harness().settle();
    for (auto [d, p, mode, look] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
          std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
        casoru::testing::DesignFixture::use(d, p, mode);
        harness().settle();
        harness().saveScreenshot(QStringLiteral("add_socket_") + QString::fromLatin1(look));
    }
    harness().tap(find(page, "addSocketSubmit"));
    ASSERT_TRUE(eventually([&] { return shown.contains("Socket added. Add the next one."); }));
    // Pin 2 follows from the one existing socket, and the icon is the key chosen last.
    EXPECT_EQ(backend->requestsTo("POST", "/socket/add")[0].body,
              R"({"PinNumber":"2","SocketName":"Kettle","Icon":"kettle","Status":true})");
}

}  // namespace
