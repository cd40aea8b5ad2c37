// The phone lines screen in the real root window: only a notice without a
// company (until the flag turns on), the simulated demo lines on this
// desktop, and, with a telephony service served on the program's messenger,
// the offline and ringing tiles and a first load that fails.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "app/core/service_registry.h"
#include "app/features/phone_lines/data/native_phone_line_gateway.h"
#include "app/shared/services/user_service.h"
#include "engine/event_channel.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "tests/support/qml_input.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::FakeResponse;
using casoru::testing::Json;
using engine::Value;
using engine::ValueList;
using engine::ValueMap;

// Fixture that runs the phone lines screen in the program's window against a faked backend and, on
// request, a faked telephony service. What a test wants served has to be set up before the screen
// opens: company(false) to drop the company, serveLines() to replace the demo lines. After that,
// pushEvent() changes a line while the test watches its tile.
class PhoneLinesInTheWindow : public casoru::testing::WindowTest {
protected:
    void SetUp() override
    {
        // The base goes first because company() writes a route into the backend that the base
        // class provides.
        WindowTest::SetUp();
        company(true);
    }
    void TearDown() override
    {
        // The window closes while the messenger is still alive and registered. The registry then
        // forgets it, because the messenger is a member of this fixture and the pointer would
        // otherwise dangle into the next test.
        closeWindow();
        ServiceRegistry::current().borrow<engine::BinaryMessenger>(nullptr);
        WindowTest::TearDown();
    }
    void company(bool member)
    {
        // Answers the organisation list with one entry, or with an empty list for somebody without
        // a company. It changes just the backend's answer, not the CompanyAccess flag, so it has
        // to run before signing in; tests that flip membership later set the flag themselves.
        backend->route("GET", "/orgs",
                       FakeResponse::envelope(member ? Json{{"value",
                                                             Json::array({{{"id", "o1"},
                                                                           {"name", "Acme"},
                                                                           {"planKey", "pro"},
                                                                           {"ownerUserId", "u1"},
                                                                           {"seats", 3}}})}}
                                                     : Json{{"value", Json::array()}}));
    }
    // A telephony service on the program's messenger listing lines.
    void serveLines(ValueList lines)
    {
        // The channel objects are temporaries and the handlers stay behind on the messenger, so
        // the lambda keeps its own copy of the lines. Methods other than "listLines" succeed with
        // an empty value and cause no event.
        engine::MethodChannel(&messenger, NativePhoneLineGateway::kChannel)
            .setMethodCallHandler(
                [this, lines](const engine::MethodCall& call, std::shared_ptr<engine::MethodResult> r) {
                    calls.push_back(call.method);
                    r->success(call.method == "listLines" ? Value(lines) : Value());
                });
        // Accepts the subscription to the event channel. The events themselves travel the other
        // way, through pushEvent().
        engine::MethodChannel(&messenger, NativePhoneLineGateway::kEventChannel)
            .setMethodCallHandler(
                [](const engine::MethodCall&, std::shared_ptr<engine::MethodResult> r) { r->success(); });
        ServiceRegistry::current().borrow<engine::BinaryMessenger>(&messenger);
    }
    void pushEvent(ValueMap event)
    {
        // Sends in the direction of the platform side: an event is a success envelope addressed to
        // the sink of the event channel. Tests wait for the tiles before pushing, so that the
        // screen is listening by then.
        messenger.send(engine::EventChannel::sinkName(NativePhoneLineGateway::kEventChannel),
                       engine::StandardCodec::encodeSuccess(Value(std::move(event))));
    }
    // Returns null when signing in or pushing the screen fails. The ASSERT macros cannot be used
    // in a function that returns a value, so the callers check the pointer before touching the
    // page.
    QQuickItem* openScreen()
    {
        if (!openSignedIn())
            return nullptr;
        return push(QStringLiteral("/dashboard/phone-lines"), QVariant(), "PhoneLinesScreen");
    }
    bool shown(QQuickItem* page, const char* name)
    {
        // isVisible() is the effective visibility, so an item under a hidden parent counts as not
        // shown. An item that does not exist counts as not shown too, which is why tests first
        // wait for something that proves the page has loaded.
        QQuickItem* item = find(page, QString::fromLatin1(name));
        return item && item->isVisible();
    }
    // Reads the button's own "disabled" property, not the enabled state of the Qt item. A null
    // button counts as not enabled.
    bool enabled(QQuickItem* button) { return button && !button->property("disabled").toBool(); }
    // A button that has just come into view, clicked once its column has
    // placed it (positioners lay out on the next frame).
    void clickShown(QQuickItem* button)
    {
        // The condition never holds, so this just lets frames pass for 150 ms before the click
        // position is taken.
        window().waitFor([] { return false; }, 150);
        click(button);
    }
    // Finds a tile whether or not it is visible, so a non-null result says the line is loaded, not
    // that the user can see it.
    QQuickItem* tile(QQuickItem* page, const char* id)
    {
        return find(page, QStringLiteral("phoneLineTile:") + QLatin1String(id));
    }

    engine::BinaryMessenger messenger;
    // Method names in the order the service received them, "listLines" included.
    std::vector<std::string> calls;
};

TEST_F(PhoneLinesInTheWindow, WithoutACompanyOnlyTheNoticeShowsUntilTheFlagTurnsOn)
{
    company(false);
    QQuickItem* page = openScreen();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(
        window().waitFor([&] { return CompanyAccess::hasCompany().value() == false && shown(page, "companyOnly"); }));
    // The lines load behind the notice, and nothing of them shows.
    ASSERT_TRUE(window().waitFor([&] { return tile(page, "sim-line-0") != nullptr; }));
    // The tile's existence was awaited first, so these checks cannot pass merely because the lines
    // had not arrived yet.
    EXPECT_FALSE(shown(page, "phoneLinesList"));
    EXPECT_FALSE(shown(page, "simulatedBanner"));
    EXPECT_FALSE(tile(page, "sim-line-0")->isVisible());
    casoru::testing::saveWindowShots(window(), QStringLiteral("phone_lines_no_company_"));

    // Sets the flag directly and leaves the backend's answer alone: the open page has to follow
    // the flag without being opened again.
    CompanyAccess::hasCompany().setValue(true);
    ASSERT_TRUE(window().waitFor([&] { return shown(page, "phoneLinesList"); }));
    EXPECT_FALSE(shown(page, "companyOnly"));
    EXPECT_TRUE(shown(page, "simulatedBanner"));
}

TEST_F(PhoneLinesInTheWindow, OnThisDesktopTheDemoLinesShowUnderTheSimulatedBanner)
{
    QQuickItem* page = openScreen();
    ASSERT_NE(page, nullptr);
    // Waits for the second demo line, so that both tiles exist before they are read.
    ASSERT_TRUE(window().waitFor([&] { return shown(page, "phoneLinesList") && tile(page, "sim-line-1"); }, 4000));
    EXPECT_TRUE(shown(page, "simulatedBanner"));
    EXPECT_FALSE(shown(page, "loadErrorBanner"));
    EXPECT_FALSE(shown(page, "noPhoneLines"));
    QQuickItem* desk = tile(page, "sim-line-0");
    QQuickItem* two = tile(page, "sim-line-1");
    ASSERT_TRUE(desk && two);
    EXPECT_EQ(textOf(desk, "lineLabel"), "Front desk");
    EXPECT_EQ(textOf(two, "lineLabel"), "Line 2");
    EXPECT_EQ(textOf(desk, "lineAdapter"), "Simulated USB telephony adapter");
    EXPECT_EQ(find(desk, QStringLiteral("lineStatus"))->property("label").toString(), "Ready");
    EXPECT_EQ(find(two, QStringLiteral("lineStatus"))->property("label").toString(), "Ready");
    EXPECT_EQ(find(desk, QStringLiteral("lineNumber"))->property("hint").toString(), "Number to call");
    EXPECT_FALSE(enabled(find(desk, QStringLiteral("lineCall")))) << "nothing typed";

    // Blanks keep "Call" disabled; a number enables it, and the call
    // replaces the field by "Hang up".
    QQuickItem* field = find(desk, QStringLiteral("lineNumber"));
    casoru::testing::typeText(window().window(), field, QStringLiteral("   "));
    EXPECT_FALSE(enabled(find(desk, QStringLiteral("lineCall"))));
    // With no field given, the text goes on from where the last typing left off, so the field now
    // holds three blanks followed by "0207". The call detail below shows the number trimmed, while
    // the field keeps its text as typed.
    casoru::testing::typeText(window().window(), nullptr, QStringLiteral("0207"));
    ASSERT_TRUE(window().waitFor([&] { return enabled(find(desk, QStringLiteral("lineCall"))); }));
    casoru::testing::saveWindowShots(window(), QStringLiteral("phone_lines_simulated_"));
    clickShown(find(desk, QStringLiteral("lineCall")));
    ASSERT_TRUE(window().waitFor([&] { return shown(desk, "lineHangUp"); }));
    EXPECT_EQ(textOf(desk, "lineDetail"), "In call with 0207");
    EXPECT_EQ(find(desk, QStringLiteral("lineStatus"))->property("label").toString(), "In call");
    clickShown(find(desk, QStringLiteral("lineHangUp")));
    ASSERT_TRUE(window().waitFor([&] { return shown(desk, "lineNumber"); }));
    // Compares pointers: a line that changes state has to update its existing tile. A rebuilt tile
    // would lose the typed text and leave desk pointing at a deleted item.
    EXPECT_EQ(tile(page, "sim-line-0"), desk) << "the line kept its tile";
    EXPECT_EQ(desk->property("typed").toString(), "   0207") << "the typed number stays";
}

TEST_F(PhoneLinesInTheWindow, AnOfflineLineCannotCallAndARingingLineOffersAnswerAndDecline)
{
    // L1 names no state and so reads as idle, while L2 starts offline.
    serveLines({Value(ValueMap{{"id", "L1"}, {"label", "Reception"}}),
                Value(ValueMap{{"id", "L2"}, {"label", "Back office"}, {"state", "offline"}})});
    QQuickItem* page = openScreen();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(window().waitFor([&] { return shown(page, "phoneLinesList") && tile(page, "L2"); }, 4000));
    EXPECT_FALSE(shown(page, "simulatedBanner")) << "real lines";

    QQuickItem* office = tile(page, "L2");
    EXPECT_EQ(find(office, QStringLiteral("lineStatus"))->property("label").toString(), "Offline");
    EXPECT_EQ(find(office, QStringLiteral("lineNumber"))->property("hint").toString(), "Line offline");
    casoru::testing::typeText(window().window(), find(office, QStringLiteral("lineNumber")), QStringLiteral("123"));
    EXPECT_FALSE(enabled(find(office, QStringLiteral("lineCall")))) << "even with a number typed";

    QQuickItem* reception = tile(page, "L1");
    // The icon is checked before the event as well, so that the later change to the call icon can
    // be put down to the ringing.
    EXPECT_TRUE(find(reception, QStringLiteral("lineIcon"))->property("source").toString().endsWith("device.svg"));
    // There is no "line" entry, so the event map itself describes the line and has to carry its
    // id, label and state beside the event type. The id matches a listed line, so that line is
    // replaced and the reception tile stays valid.
    pushEvent({{"type", "ringing"},
               {"id", "L1"},
               {"label", "Reception"},
               {"state", "ringing"},
               {"number", "+44 20 7123456"}});
    ASSERT_TRUE(window().waitFor([&] { return shown(reception, "lineAnswer"); }));
    EXPECT_TRUE(shown(reception, "lineDecline"));
    EXPECT_FALSE(shown(reception, "lineNumber"));
    EXPECT_EQ(textOf(reception, "lineDetail"), "Incoming call from +44 20 7123456");
    EXPECT_EQ(find(reception, QStringLiteral("lineStatus"))->property("label").toString(), "Ringing");
    EXPECT_TRUE(find(reception, QStringLiteral("lineIcon"))->property("source").toString().endsWith("call.svg"));
    casoru::testing::saveWindowShots(window(), QStringLiteral("phone_lines_ringing_"));

    clickShown(find(reception, QStringLiteral("lineAnswer")));
    // The fake service sends no event after "answer", so the recorded call is what shows that the
    // button reached it. The empty check guards back().
    ASSERT_TRUE(window().waitFor([&] { return !calls.empty() && calls.back() == "answer"; }));
}

TEST_F(PhoneLinesInTheWindow, AFailedFirstLoadShowsWhyAndRetryLoadsAgain)
{
    bool broken = true;
    // A raw message handler is used because an error reply from a method handler is swallowed by
    // the gateway and gives an empty list. An exception thrown here reaches the load instead. Once
    // broken is false, the empty reply means that the channel has no implementation.
    messenger.setMessageHandler(NativePhoneLineGateway::kChannel,
                                [&broken](const QByteArray&, engine::BinaryReply reply) {
                                    if (broken)
                                        throw std::runtime_error("telephony driver crashed");
                                    reply(QByteArray());
                                });
    ServiceRegistry::current().borrow<engine::BinaryMessenger>(&messenger);
    QQuickItem* page = openScreen();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(window().waitFor([&] { return shown(page, "loadErrorBanner"); }, 4000));
    // The banner follows the absence of an active gateway, not the presence of demo lines: it
    // shows here although the list is empty.
    EXPECT_TRUE(shown(page, "simulatedBanner")) << "no gateway is active yet";
    EXPECT_TRUE(shown(page, "noPhoneLines"));
    EXPECT_TRUE(shown(page, "phoneLinesScanAgain"));
    QQuickItem* errorBanner = find(page, QStringLiteral("loadErrorBanner"));
    EXPECT_EQ(errorBanner->property("text").toString(), "telephony driver crashed");
    EXPECT_LT(errorBanner->y(), find(page, QStringLiteral("noPhoneLines"))->y());
    casoru::testing::saveWindowShots(window(), QStringLiteral("phone_lines_load_failed_"));

    broken = false;  // nobody serves the lines now: the demo lines come
    clickShown(find(page, QStringLiteral("phoneLinesRetry")));
    // Both conditions are awaited together, since a retry has to bring lines and also clear the
    // earlier error.
    ASSERT_TRUE(window().waitFor([&] { return tile(page, "sim-line-0") && !shown(page, "loadErrorBanner"); }, 4000));
    EXPECT_FALSE(shown(page, "noPhoneLines"));
}

}  // namespace
}  // namespace casoru

namespace casoru {
namespace {

TEST_F(PhoneLinesInTheWindow, TheSettingsHubOffersThePhoneLinesOnlyToACompanyMember)
{
    company(false);
    // The settings page gets an empty object for its own request, which is enough for its entries
    // to appear.
    backend->route("GET", "/Setting/get", FakeResponse::envelope(Json::object()));
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard/settings")));
    QQuickItem* hub = window().topScreen();
    ASSERT_TRUE(window().waitFor([&] { return shown(hub, "settingsSecurity"); }, 4000));
    // An entry that stays away cannot be waited for, so the hub gets another 200 ms in which a
    // wrongly shown entry could turn up.
    window().waitFor([] { return false; }, 200);
    EXPECT_FALSE(shown(hub, "settingsPhoneLines"));

    CompanyAccess::hasCompany().setValue(true);
    ASSERT_TRUE(window().waitFor([&] { return shown(hub, "settingsPhoneLines"); }));
    // The entry is clicked as well, to prove that it leads to the phone lines screen and is not
    // just visible.
    clickShown(find(hub, QStringLiteral("settingsPhoneLines")));
    ASSERT_TRUE(window().waitFor([&] { return topIs("PhoneLinesScreen"); }, 4000));
}

}  // namespace
}  // namespace casoru
