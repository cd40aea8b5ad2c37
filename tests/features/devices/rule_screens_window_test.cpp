// The rule screens in the real root window, as a signed-in user reaches
// them: a detector card's route with its kind and id opens that detector's
// rules in the page frame, and the temperature route without arguments
// offers the picker.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QtTest/QTest>

#include "app/features/devices/presentation/rule_list_screen_state.h"
#include "tests/support/qml_input.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;

class RulesInTheWindow : public casoru::testing::WindowTest {};

TEST_F(RulesInTheWindow, ADetectorsRulesAndTheSensorPicker)
{
    // Requests without a route of their own get an empty object, so the test spells out just the
    // answers it checks. The routes are set before openSignedIn, so that reads started by the
    // opening window already find them.
    backend->setFallback([](const casoru::testing::RecordedRequest&) {
        return casoru::testing::FakeResponse::envelope(casoru::testing::Json::object());
    });
    backend->route(
        "GET", "/GasDetector/getByUserId",
        casoru::testing::FakeResponse::envelope(casoru::testing::Json{
            {"gasDetectors", casoru::testing::Json::array({{{"id", "g1"}, {"gasDetectorName", "Boiler room"}}})}}));
    backend->route(
        "GET", "/GasDetector/rules/get",
        casoru::testing::FakeResponse::envelope(casoru::testing::Json{
            {"rules", casoru::testing::Json::array({{{"id", "r1"}, {"name", "CO high"}}})}, {"enabled", true}}));
    backend->route(
        "GET", "/Temperature/getByUserId",
        casoru::testing::FakeResponse::envelope(casoru::testing::Json{
            {"temperatures", casoru::testing::Json::array({{{"id", "t1"}, {"temperatureName", "Bedroom"}}})}}));
    ASSERT_TRUE(openSignedIn());
    AppWindow& w = window();

    // The kind "gas" decides the endpoints and the title, and the deviceId g1 must arrive in the
    // rules request as gasDetectorId.
    w.navigator()->pushNamed(QStringLiteral("/dashboard/detector-actions"),
                             QVariantMap{{"detector", "gas"}, {"deviceId", "g1"}});
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() == "DetectorActionsScreen"; }));
    QQuickItem* detector = w.topScreen();
    QQuickItem* row = nullptr;
    ASSERT_TRUE(w.waitFor([&] { return (row = find(detector, "ruleCard:0")) != nullptr && row->isVisible(); }, 4000));
    ASSERT_TRUE(w.waitFor([&] { return textOf(detector, "ruleDeviceName") == "Boiler room"; }, 4000));
    EXPECT_EQ(textOf(detector, "appBarTitle"), "Gas Detector Actions");
    EXPECT_EQ(textOf(row, "ruleName"), "CO high");
    EXPECT_TRUE(find(detector, "backButton")->isVisible());
    const auto reads = backend->requestsTo("GET", "/GasDetector/rules/get");
    ASSERT_EQ(reads.size(), 1);
    EXPECT_EQ(reads[0].query.queryItemValue("gasDetectorId"), "g1");

    w.navigator()->pushNamed(QStringLiteral("/dashboard/temperature-actions"));
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() == "TemperatureActionsScreen"; }));
    QQuickItem* sensor = w.topScreen();
    QQuickItem* picker = nullptr;
    ASSERT_TRUE(w.waitFor([&] { return (picker = find(sensor, "ruleDevicePicker")) && picker->isVisible(); }));
    EXPECT_EQ(textOf(sensor, "appBarTitle"), "Temperature Actions");
    EXPECT_EQ(picker->property("label").toString(), "Temperature Device");
    // One backend sensor gives one entry: the picker adds no entry of its own for "all" or "none".
    ASSERT_TRUE(w.waitFor([&] { return picker->property("items").toList().size() == 1; }, 4000));
    EXPECT_TRUE(find(sensor, "addRule")->property("disabled").toBool());
    // Warnings gathered while the window ran fail the test even where the expectations above held;
    // their text is printed with the failure.
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

TEST_F(RulesInTheWindow, AnSmsRuleWarnsOfTheAccountsPhoneAndChecksItsRecipients)
{
    backend->setFallback([](const casoru::testing::RecordedRequest&) {
        return casoru::testing::FakeResponse::envelope(casoru::testing::Json::object());
    });
    // The phone has no leading + and country code, which makes it invalid for SMS, while the email
    // is present. The warning checked below therefore rests on the phone.
    backend->route("GET", "/User/get",
                   casoru::testing::FakeResponse::envelope(
                       casoru::testing::Json{{"email", "me@example.com"}, {"phoneNumber", "1234567"}}));
    // The rule starts with no SMS action, so the warning has to appear through the tap and not at
    // loading.
    backend->route(
        "GET", "/SmokeDetector/rules/get",
        casoru::testing::FakeResponse::envelope(casoru::testing::Json{
            {"rules",
             casoru::testing::Json::array({{{"id", "r1"}, {"name", "Hall"}, {"actions", {{"notify", false}}}}})}}));
    ASSERT_TRUE(openSignedIn());
    AppWindow& w = window();
    w.navigator()->pushNamed(QStringLiteral("/dashboard/detector-actions"),
                             QVariantMap{{"detector", "smoke"}, {"deviceId", "s1"}});
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() == "DetectorActionsScreen"; }));
    QQuickItem* page = w.topScreen();
    QQuickItem* card = nullptr;
    ASSERT_TRUE(w.waitFor([&] { return (card = find(page, "ruleCard:0")) != nullptr && card->isVisible(); }, 4000));
    auto* st = qobject_cast<RuleListScreenState*>(page->property("screenState").value<QObject*>());
    ASSERT_NE(st, nullptr);
    // Without the account's phone the warning could be hidden just because nothing is known yet,
    // and the EXPECT_FALSE below would pass for the wrong reason.
    ASSERT_TRUE(w.waitFor([&] { return !st->loading() && st->account().phone.has_value(); }, 4000));

    QQuickItem* warning = find(card, "accountWarning");
    EXPECT_FALSE(warning->isVisible());
    casoru::testing::tapItem(w.window(), find(card, "actionBox:Text me (SMS)"));
    ASSERT_TRUE(w.waitFor([&] { return warning->isVisible(); }));
    EXPECT_EQ(textOf(card, "accountWarningText"),
              "To use SMS/Email, add a valid phone (with country code, e.g. +15551234567) and email in your "
              "account.");

    // Numbers are checked as they are entered.
    QQuickItem* entry = find(card, "recipientEntry:smsTo");
    QQuickItem* input = find(entry, "fieldInput");
    // Enters a recipient as a user would: typed keys, then Return. The field is cleared first
    // because a refused text stays in it; without that the second call would type +15551234567
    // behind 12345.
    const auto enter = [&](const QString& text) {
        input->setProperty("text", QString());
        casoru::testing::typeText(w.window(), input, text);
        QTest::keyClick(w.window(), Qt::Key_Return);
        // The condition never holds, so waitFor uses up its whole time and the events of the key
        // press are handled before the checks.
        w.waitFor([] { return false; }, 50);
    };
    // A refused number stays in the field for correction, with a note. An accepted one empties the
    // field, clears the note and becomes recipient 0; a repeated one gets a note and no recipient
    // 1.
    enter(QStringLiteral("12345"));
    EXPECT_EQ(input->property("text"), "12345");
    EXPECT_EQ(textOf(entry, "fieldNote"), "Enter the number with its country code, e.g. +15551234567");
    enter(QStringLiteral("+15551234567"));
    EXPECT_EQ(input->property("text"), "");
    EXPECT_EQ(textOf(entry, "fieldNote"), "");
    EXPECT_NE(find(card, "recipient:smsTo:0"), nullptr);
    enter(QStringLiteral("+15551234567"));
    EXPECT_EQ(textOf(entry, "fieldNote"), "Already on the list");
    EXPECT_EQ(find(card, "recipient:smsTo:1"), nullptr);

    // "Go to Account" puts the account screen in the rules screen's place.
    const int depth = w.navigator()->depth();
    QQuickItem* go = find(card, "goToAccount");
    auto* scroller = find(page, "ruleListScroller");
    // Scrolls the button into reach before the tap. Its position is taken in the scroller's
    // content coordinates, and the 100 subtracted leaves it that far below the top edge: a button
    // at y 640 gives contentY 540.
    scroller->setProperty(
        "contentY", go->mapToItem(scroller->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y() - 100);
    w.waitFor([] { return false; }, 50);
    casoru::testing::tapItem(w.window(), go);
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() == "AccountScreen"; }));
    // The same depth shows a replacement: a push would have given depth + 1, and going back from
    // the account would lead to the rules screen again.
    EXPECT_EQ(w.navigator()->depth(), depth);
    EXPECT_EQ(w.navigator()->top()->name(), "/dashboard/account");
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

TEST_F(RulesInTheWindow, RulesASaveCouldNotSendAreOfferedBackAtTheNextOpening)
{
    using casoru::testing::FakeResponse;
    using casoru::testing::Json;
    backend->setFallback(
        [](const casoru::testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
    backend->route("GET", "/FlameDetector/rules/get",
                   FakeResponse::envelope(Json{{"rules", Json::array({{{"id", "r1"}, {"name", "Kitchen"}}})}}));
    // Each save in this test fails with a 500, which is what leaves changes behind to be offered
    // later.
    backend->route("PUT", "/FlameDetector/rules/upsert", FakeResponse::json(500, Json{{"message", "down"}}));
    ASSERT_TRUE(openSignedIn());
    AppWindow& w = window();
    const QVariantMap args{{"detector", "flame"}, {"deviceId", "f1"}};

    QQuickItem* page = push("/dashboard/detector-actions", args, "DetectorActionsScreen");
    ASSERT_NE(page, nullptr);
    QQuickItem* save = find(page, "saveRules");
    ASSERT_TRUE(w.waitFor([&] { return find(page, "ruleCard:0") != nullptr; }, 4000));
    click(find(page, "addRule"));
    // The added rule makes the list differ from the saved one, which enables the button. A click
    // while it is still disabled would not save.
    ASSERT_TRUE(w.waitFor([&] { return !save->property("disabled").toBool(); }, 4000));
    click(save);
    ASSERT_TRUE(w.waitFor([&] { return textOf(page, "ruleListError") == "Failed to save rules"; }, 4000));
    w.navigator()->pop();

    page = push("/dashboard/detector-actions", args, "DetectorActionsScreen");
    ASSERT_NE(page, nullptr);
    QQuickItem* offer = find(page, "unsentOffer");
    ASSERT_TRUE(w.waitFor([&] { return offer->isVisible(); }, 4000));
    EXPECT_EQ(textOf(page, "unsentOfferText"),
              "Your last changes did not reach the server. The saved rules are shown.");
    auto* st = qobject_cast<RuleListScreenState*>(page->property("screenState").value<QObject*>());
    ASSERT_NE(st, nullptr);
    // The unsent rule is not mixed in unasked: the list holds r1, as the server sent it, and with
    // no difference to save the button stays disabled.
    EXPECT_EQ(st->ruleCount(), 1) << "the backend's list shows";
    EXPECT_TRUE(find(page, "saveRules")->property("disabled").toBool());
    click(find(page, "restoreUnsent"));
    // One rule from the server plus the one added before the failed save makes two, and the offer
    // goes away once it is taken.
    ASSERT_TRUE(w.waitFor([&] { return !offer->isVisible() && st->ruleCount() == 2; }));
    EXPECT_FALSE(find(page, "saveRules")->property("disabled").toBool());
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

}  // namespace
}  // namespace casoru
