// The detector and temperature rule screens against the fake backend on
// loopback and a real preferences file: what they open with and ask for,
// the picker, reading and sending each rule form, duplicates, the save
// checks, the local copy (per account, unsent after a failed save), and
// edits that an answer arriving late must not overwrite.
#include <QJsonDocument>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

#include "app/core/row_list_model.h"
#include "app/features/devices/presentation/detector_actions_screen_state.h"
#include "app/features/devices/presentation/rule_card_state.h"
#include "app/features/devices/presentation/temperature_actions_screen_state.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/design_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

const char* kRuleListUserId = "3f2a9c4e-1b7d-4e8a-9c3f-5d6e7f8a9b0c";

// Gives the value fully decoded, so tests compare with plain text and not percent escapes. A
// missing key gives an empty string, which then fails the comparison.
QString ruleListQuery(const RecordedRequest& r, const char* key)
{
    return r.query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

// Offers two ways in. openWith() loads the real page and lets a test tap and type; opened() makes
// just the state object, for tests about reading, saving and the local copy. Both talk to the same
// fake backend and the same preferences, so a second opening in one test sees what the first one
// left there.
class RuleScreens : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        // Answers every request a test has no route for with a successful, empty envelope. Reads a
        // test does not care about then end as empty lists, and a PUT without its own route counts
        // as accepted.
        backend->setFallback([](const RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
        // The account needs an email and a phone because the save check refuses SMS rules without
        // a valid one. A test that wants that refusal registers this path again with another
        // answer.
        backend->route("GET", "/User/get",
                       FakeResponse::envelope(Json{{"email", "me@example.com"}, {"phone", "+15551234567"}}));
    }

    // The page as the navigator loads it, with these route arguments.
    QQuickItem* openWith(const QString& screen, const QVariant& args, QSize size = {900, 720})
    {
        const QUrl url = ScreenRegistry::urlFor(screen);
        // A screen name the registry does not know would open the placeholder page, and the
        // lookups after it would fail for a misleading reason.
        EXPECT_NE(url, ScreenRegistry::placeholderUrl());
        // Compact JSON is also a valid JavaScript object literal, so it can be pasted into the QML
        // text as it is. An invalid QVariant becomes null, which stands for a route without
        // arguments.
        const QByteArray route =
            QJsonDocument::fromVariant(QVariantMap{{"arguments", args}}).toJson(QJsonDocument::Compact);
        // setSource() hands over the route as an initial property, so the page has it before its
        // own Component.onCompleted runs. Setting it after loading would be too late for a page
        // that reads its arguments there.
        const QByteArray qml = "import QtQuick\nLoader { Component.onCompleted: setSource(\"" +
            url.toString().toUtf8() + "\", {route: " + route + "}) }";
        QQuickItem* loader = harness().show(qml, size);
        if (!loader)
            return nullptr;
        auto* page = loader->property("item").value<QQuickItem*>();
        EXPECT_NE(page, nullptr);
        if (page)
            page->setSize(size);
        harness().settle();
        return page;
    }
    // Gives null for a missing page and also when the page holds a state of another type, so
    // callers assert on the result before they use it.
    template <typename State>
    State* stateOf(QQuickItem* page)
    {
        return page ? qobject_cast<State*>(page->property("screenState").value<QObject*>()) : nullptr;
    }
    // Searches the whole scene, not one page. Dropdown items and dialog buttons are looked up here
    // because they need not be children of the page that opened them; the climb to the topmost
    // parent makes sure their branch is included.
    QQuickItem* sceneFind(const QString& name)
    {
        QQuickItem* root = harness().window().contentItem();
        while (root->parentItem())
            root = root->parentItem();
        return find(root, name);
    }
    // Reads the button's own "disabled" property, not QQuickItem::isEnabled(). A button that was
    // not found counts as not enabled.
    static bool enabled(QQuickItem* button) { return button && !button->property("disabled").toBool(); }
    // Saves the present scene in two looks, for example "detector_rules_list_tidal_light" and
    // "detector_rules_list_horizon_dark". The second look stays in effect afterwards, so the rest
    // of the test runs in it.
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

    // A state made as its screen makes it, opened and settled.
    template <typename State>
    std::unique_ptr<State> opened(const QVariant& args)
    {
        auto st = std::make_unique<State>();
        // The order differs by screen. The temperature state starts first and takes its arguments
        // later, while the detector state needs them before start() because they decide which kind
        // of detector, and so which paths, it reads.
        if constexpr (std::is_same_v<State, TemperatureActionsScreenState>) {
            st->start();
            st->readArguments(args);
        } else {
            st->readArguments(args);
            st->start();
        }
        // An EXPECT, since a function that returns a value cannot use ASSERT. After a timeout the
        // state is still returned and the test goes on with the failure recorded.
        EXPECT_TRUE(eventually([&] { return !st->loading(); }));
        return st;
    }
    // True means that saving has ended, not that it worked. A save refused for want of a signed-in
    // user also returns true here, so callers go on to check error(), dirty() or the requests
    // sent.
    bool saved(RuleListScreenState& st)
    {
        st.save();
        return eventually([&] { return !st.saving(); });
    }
    // Sets what the next read of this path gets, and replaces an earlier answer, so one test can
    // open the same device against a changed backend.
    void rulesAnswer(const QString& path, Json rules, Json enabled = true)
    {
        backend->route("GET", path, FakeResponse::envelope(Json{{"rules", std::move(rules)}, {"enabled", enabled}}));
    }
    // A missing key gives a null Json. contains() is false on null as well, so a test that a field
    // is gone proves more when it also reads another field or checks is_object().
    Json storedCopy(const QString& key)
    {
        const std::optional<QString> text = PreferencesStore::instance().getString(key);
        return text ? Json::parse(text->toStdString()) : Json();
    }
    // The PUTs recorded so far, refused ones included: a save answered with 500 still counts as
    // sent. After a retry the newest is last().
    QList<RecordedRequest> puts(const QString& path) { return backend->requestsTo("PUT", path); }
};

// --- opening ----------------------------------------------------------------------

TEST_F(RuleScreens, RouteArgumentsChooseTheKindAndTheDetector)
{
    // One route and what it must lead to. idKey is the query parameter in which the detector's id
    // has to arrive; it follows the kind that was chosen, not the argument the id came from.
    struct Case {
        QVariant args;
        const char* title;
        const char* path;
        const char* idKey;
        const char* id;
    };
    // Row by row: the kind is trimmed and read without regard to case; the id is found even under
    // another kind's key, so "FLAME" with smokeDetectorId "s9" reads flame detector s9; a null
    // kind falls back to deviceType, and the number 42 becomes the text "42"; an unknown kind such
    // as "co2" becomes flame and keeps its id.
    const Case cases[] = {
        {QVariantMap{{"detector", " GasDetector "}, {"deviceId", "d1"}}, "Gas Detector Actions",
         "/GasDetector/rules/get", "gasDetectorId", "d1"},
        {QVariantMap{{"detector", "FLAME"}, {"smokeDetectorId", "s9"}}, "Flame Detector Actions",
         "/FlameDetector/rules/get", "flameDetectorId", "s9"},
        {QVariantMap{{"detector", QVariant::fromValue(nullptr)}, {"deviceType", "smoke"}, {"deviceId", 42}},
         "Smoke Detector Actions", "/SmokeDetector/rules/get", "smokeDetectorId", "42"},
        {QVariantMap{{"detector", "co2"}, {"gasDetectorId", "g2"}}, "Flame Detector Actions",
         "/FlameDetector/rules/get", "flameDetectorId", "g2"},
    };
    for (const Case& c : cases) {
        // Two of the rows read the same flame path. Without this the later one would count the
        // earlier one's request too and find two reads where one is expected.
        backend->clearRequests();
        auto st = opened<DetectorActionsScreenState>(c.args);
        EXPECT_EQ(st->title(), c.title);
        const auto reads = backend->requestsTo("GET", c.path);
        ASSERT_EQ(reads.size(), 1) << c.title;
        EXPECT_EQ(ruleListQuery(reads[0], "userId"), "u1");
        EXPECT_EQ(ruleListQuery(reads[0], c.idKey), c.id);
    }
    // Not a map: flame, no detector, nothing read.
    backend->clearRequests();
    auto st = opened<DetectorActionsScreenState>(QVariant(QStringLiteral("gas")));
    EXPECT_EQ(st->title(), "Flame Detector Actions");
    // The text names a kind, but outside a map it is ignored. Without an id there is no rule list
    // to ask for, so the request must be left out and not sent with an empty id.
    EXPECT_FALSE(st->deviceChosen());
    EXPECT_TRUE(backend->requestsTo("GET", "/FlameDetector/rules/get").isEmpty());
}

TEST_F(RuleScreens, WithoutArgumentsThePickerChoosesTheDetector)
{
    // Each test that loads a page holds one of these from its first line, so the page and the
    // looks that screenshots() switches between have a design to draw with.
    casoru::testing::DesignFixture design;
    // The second detector gives its id as "Id" and has no name at all, so picking it tests both
    // the other spelling and the fallback for the title.
    backend->route("GET", "/FlameDetector/getByUserId",
                   FakeResponse::envelope(
                       Json{{"flameDetectors",
                             Json::array({{{"id", "f1"}, {"flameDetectorName", "Kitchen flame"}}, {{"Id", "f2"}}})}}));
    // The first name contains markup that must show as typed. The second rule has only an id, so
    // everything else about it comes from the defaults.
    rulesAnswer("/FlameDetector/rules/get",
                Json::array({{{"id", "r1"}, {"name", "Oven <b>watch</b>"}}, {{"id", "r2"}}}));
    QQuickItem* page = openWith("DetectorActionsScreen", QVariant());
    auto* st = stateOf<DetectorActionsScreenState>(page);
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return !st->loading(); }));
    harness().settle();

    EXPECT_EQ(find(page, "appBarTitle")->property("text"), "Flame Detector Actions");
    QQuickItem* picker = find(page, "ruleDevicePicker");
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->property("label"), "Flame Detector");
    EXPECT_FALSE(find(page, "ruleDeviceHeader")->isVisible());
    EXPECT_FALSE(enabled(find(page, "addRule")));
    EXPECT_FALSE(enabled(find(page, "saveRules")));
    EXPECT_FALSE(enabled(find(page, "deleteAllRules")));
    // No detector is chosen yet, so the empty text shows and all three list buttons are off, even
    // though the backend has rules ready for this path.
    EXPECT_TRUE(find(page, "ruleListEmpty")->isVisible());
    EXPECT_EQ(find(page, "ruleListEmpty")->property("text"), "No rules yet. Add an alarm rule.");
    screenshots("detector_rules_picker_");

    harness().tap(find(picker, "dropdownValue"));
    QQuickItem* second = nullptr;
    // The item may appear only some frames after the tap, so the lookup is repeated until it is
    // both there and visible. The assignment inside the lambda keeps the item found for the tap
    // that follows.
    ASSERT_TRUE(eventually([&] {
        harness().settle();
        return (second = sceneFind("dropdownItem1")) != nullptr && second->isVisible();
    }));
    harness().tap(second);
    ASSERT_TRUE(eventually([&] { return st->deviceChosen() && !st->loading(); }));
    harness().settle();
    EXPECT_EQ(st->deviceId(), "f2");
    // value(0) gives a default request when none was recorded, so a missing read shows up as a
    // wrong id and not as a crash.
    EXPECT_EQ(ruleListQuery(backend->requestsTo("GET", "/FlameDetector/rules/get").value(0), "flameDetectorId"), "f2");
    EXPECT_FALSE(picker->isVisible());
    EXPECT_TRUE(find(page, "ruleDeviceHeader")->isVisible());
    EXPECT_EQ(find(page, "ruleDeviceName")->property("text"), "f2") << "the id stands in for a missing name";
    EXPECT_TRUE(enabled(find(page, "addRule")));
    EXPECT_FALSE(enabled(find(page, "saveRules"))) << "nothing changed yet";
    QQuickItem* summary = find(find(page, "ruleCard:0"), "ruleCardSummary");
    // Neither a condition nor actions came with this rule, so the summary shows the defaults: the
    // alarm metric, "is true" and a notification.
    EXPECT_EQ(summary->property("text"), "Oven <b>watch</b>: Alarm is true \u2014 Notify");
    // The name is text from the backend. In a rich or styled format the tags would turn into bold
    // type and vanish from the summary.
    EXPECT_EQ(summary->property("textFormat").toInt(), Qt::PlainText);
    screenshots("detector_rules_list_");

    // Removing a card marks the list changed; "Delete All" asks first.
    harness().tap(find(find(page, "ruleCard:1"), "ruleDelete"));
    EXPECT_EQ(st->ruleCount(), 1);
    EXPECT_TRUE(enabled(find(page, "saveRules")));
    harness().tap(find(page, "deleteAllRules"));
    QQuickItem* confirm = nullptr;
    ASSERT_TRUE(eventually([&] {
        harness().settle();
        return (confirm = sceneFind("dialogConfirm")) != nullptr && confirm->isVisible();
    }));
    EXPECT_EQ(sceneFind("dialogTitle")->property("text"), "Delete all rules?");
    EXPECT_EQ(sceneFind("dialogText")->property("text"), "This will remove all rules and cannot be undone.");
    // Cancel must leave the list as it was: the one remaining rule is still there. Only the second
    // round, which confirms, empties it.
    harness().tap(sceneFind("dialogCancel"));
    EXPECT_EQ(st->ruleCount(), 1);
    harness().tap(find(page, "deleteAllRules"));
    // The visibility check matters on this second round, because a closed dialog's button may
    // still be in the scene while hidden.
    ASSERT_TRUE(eventually([&] {
        harness().settle();
        return (confirm = sceneFind("dialogConfirm")) != nullptr && confirm->isVisible();
    }));
    harness().tap(confirm);
    EXPECT_EQ(st->ruleCount(), 0);
    EXPECT_TRUE(puts("/FlameDetector/rules/upsert").isEmpty()) << "nothing is sent before Save";

    // Save sends the empty list.
    harness().tap(find(page, "saveRules"));
    // dirty() stays set after a save that failed, so waiting for both conditions means the backend
    // has accepted the list, not merely that the request is over.
    ASSERT_TRUE(eventually([&] { return !st->saving() && !st->dirty(); }));
    const auto sent = puts("/FlameDetector/rules/upsert");
    ASSERT_EQ(sent.size(), 1);
    // Compares the whole body, so an extra or missing top-level field fails too. An empty list has
    // to go out as an empty array; leaving "rules" out would not tell the backend to remove
    // anything.
    EXPECT_EQ(sent[0].json, (Json{{"flameDetectorId", "f2"}, {"rules", Json::array()}, {"enabled", true}}));
    EXPECT_TRUE(shown.contains("Rules saved"));
}

TEST_F(RuleScreens, TemperatureScreenReadsItsSensorAfterTheFirstFrame)
{
    casoru::testing::DesignFixture design;
    backend->route("GET", "/Temperature/getByUserId",
                   FakeResponse::envelope(
                       Json{{"temperatures", Json::array({{{"id", "t1"}, {"temperatureName", "Bedroom climate"}}})}}));
    rulesAnswer("/Temperature/rules/get",
                Json::array({{{"id", "r1"}, {"name", "Too warm"}, {"condition", {{"type", "temp_above"}}}}}));

    // An empty argument map behaves like no arguments: the picker shows and nothing can be added
    // or saved until a sensor is chosen.
    QQuickItem* page = openWith("TemperatureActionsScreen", QVariantMap{});
    auto* st = stateOf<TemperatureActionsScreenState>(page);
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return !st->loading(); }));
    harness().settle();
    EXPECT_EQ(find(page, "appBarTitle")->property("text"), "Temperature Actions");
    EXPECT_EQ(find(page, "ruleDevicePicker")->property("label"), "Temperature Device");
    EXPECT_TRUE(find(page, "ruleDevicePicker")->isVisible());
    EXPECT_FALSE(enabled(find(page, "addRule")));
    EXPECT_FALSE(enabled(find(page, "saveRules")));
    EXPECT_EQ(find(page, "ruleListEmpty")->property("text"), "No rules yet. Add your first rule.");

    // From here page and st refer to the second opening. Items found on the first page must not be
    // used any more.
    page = openWith("TemperatureActionsScreen", QVariantMap{{"temperatureId", "t1"}});
    st = stateOf<TemperatureActionsScreenState>(page);
    ASSERT_NE(st, nullptr);
    // This screen takes its arguments after it has started, so loading() can be false before the
    // sensor is even known. The wait therefore asks for the chosen device and its rule as well,
    // and prints all three values if it times out.
    ASSERT_TRUE(eventually([&] { return st->deviceChosen() && !st->loading() && st->ruleCount() == 1; }))
        << st->deviceChosen() << st->loading() << st->ruleCount();
    harness().settle();
    EXPECT_EQ(find(page, "ruleDeviceName")->property("text"), "Bedroom climate");
    EXPECT_EQ(find(find(page, "ruleCard:0"), "ruleName")->property("text"), "Too warm");
    // The backend sent the condition as {"type": "temp_above"}. Reading turns that form into an
    // operator, so the rest of the code deals with "above" alone.
    EXPECT_EQ(st->ruleList()[0]["condition"]["operator"], "above");
    screenshots("temperature_rules_");
}

// --- the cards ------------------------------------------------------------------------

TEST_F(RuleScreens, EachCardEditsItsOwnRuleAndEveryChangeReachesTheScreen)
{
    casoru::testing::DesignFixture design;
    backend->route("GET", "/GasDetector/getByUserId",
                   FakeResponse::envelope(
                       Json{{"gasDetectors", Json::array({{{"id", "g1"}, {"gasDetectorName", "Boiler room"}}})}}));
    backend->route(
        "GET", "/extension/getByUserId",
        FakeResponse::envelope(Json{{"extensions",
                                     Json::array({{{"deviceId", "p1"},
                                                   {"name", "Hall plug"},
                                                   {"isActive", true},
                                                   {"sockets", Json::array({{{"id", "1"}, {"name", "Lamp"}}})}}})}}));
    // The first rule spells out its metric, operator and number; the other two have just names and
    // rely on defaults. The three names make it visible which rule a card shows after one is
    // deleted.
    rulesAnswer("/GasDetector/rules/get",
                Json::array({{{"id", "r1"},
                              {"name", "First"},
                              {"condition", {{"metric", "coPpm"}, {"operator", "above"}, {"value", 50}}},
                              {"actions", {{"notify", true}}}},
                             {{"id", "r2"}, {"name", "Second"}},
                             {{"id", "r3"}, {"name", "Third"}}}));
    // The window is made tall enough for several full cards, so the taps reach their targets
    // without scrolling.
    QQuickItem* page =
        openWith("DetectorActionsScreen", QVariantMap{{"detector", "gas"}, {"deviceId", "g1"}}, {900, 2400});
    auto* st = stateOf<DetectorActionsScreenState>(page);
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return !st->loading() && st->ruleCount() == 3; }));
    ASSERT_EQ(st->socketOptions().size(), 1);
    harness().settle();
    QQuickItem* first = find(page, "ruleCard:0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(find(first, "ruleCardSummary")->property("text"), "First: CO (ppm) above 50 \u2014 Notify");
    EXPECT_EQ(find(find(first, "conditionThreshold"), "fieldInput")->property("text"), "50");
    int updates = 0;
    QObject::connect(st, &RuleListScreenState::changed, [&] { ++updates; });

    // A yes/no metric picked from the list: one update with the test and no value.
    harness().tap(find(find(first, "conditionMetric"), "dropdownValue"));
    QQuickItem* alarm = nullptr;
    ASSERT_TRUE(eventually([&] {
        harness().settle();
        return (alarm = sceneFind("dropdownItem0")) != nullptr && alarm->isVisible();
    }));
    EXPECT_EQ(alarm->property("text"), "Alarm");
    // Counts from here, so that updates caused by opening the dropdown are not mixed up with the
    // one caused by the choice.
    updates = 0;
    harness().tap(alarm);
    // Metric, operator and value must change in one step. With one signal for each, the screen
    // would in between show a rule such as alarm above 50, which makes no sense.
    EXPECT_EQ(updates, 1);
    // Compared as text, so the order of the fields is fixed too. The old condition was coPpm,
    // above, 50; a yes/no metric takes no number, so the value becomes null and does not keep the
    // 50.
    EXPECT_EQ(st->ruleList()[0]["condition"].dump(),
              R"({"metric":"alarm","operator":"isTrue","value":null,"durationMin":null})");
    EXPECT_FALSE(find(first, "conditionThreshold")->isVisible());
    EXPECT_EQ(find(find(first, "conditionComparison"), "dropdownValue")->property("text"), "Is true");
    EXPECT_EQ(find(first, "conditionComparison")->property("label"), "When");

    // The second goes; the card now second shows the third rule and edits it.
    harness().tap(find(find(page, "ruleCard:1"), "ruleDelete"));
    ASSERT_EQ(st->ruleCount(), 2);
    harness().settle();
    // Cards are named by position, not by rule: with r2 gone, "ruleCard:1" shows r3. The card has
    // to follow its new rule, or the typing below would edit the wrong one.
    QQuickItem* third = find(page, "ruleCard:1");
    QQuickItem* name = find(find(third, "ruleName"), "fieldInput");
    EXPECT_EQ(name->property("text"), "Third");
    harness().type(name, "!");
    EXPECT_EQ(st->ruleList()[1]["name"], "Third!");
    // The other card must not have been touched, neither by the deletion nor by the typing.
    EXPECT_EQ(find(page, "ruleCard:0")->property("card").value<RuleCardState*>()->name(), "First");

    // A socket action picked from the socket list.
    harness().tap(find(third, "actionBox:Perform device action"));
    // Ticking the action is not enough, as it needs a socket. The hint stays until one is picked,
    // and saving in that condition is refused with "Pick a socket and action".
    EXPECT_TRUE(find(third, "selectSocketHint")->isVisible());
    harness().tap(find(find(third, "socketPicker"), "dropdownValue"));
    QQuickItem* socket = nullptr;
    ASSERT_TRUE(eventually([&] {
        harness().settle();
        return (socket = sceneFind("dropdownItem0")) != nullptr && socket->isVisible();
    }));
    EXPECT_NE(find(socket, "socketIconPicture"), nullptr) << "each socket shows its icon";
    harness().tap(socket);
    EXPECT_FALSE(find(third, "selectSocketHint")->isVisible());
    // A newly picked socket is switched ON by default, and it is named by its plug and its own
    // name, here "Hall plug" and "Lamp".
    EXPECT_EQ(find(third, "ruleCardSummary")->property("text"),
              "Third!: Alarm is true \u2014 Notify, ON Hall plug \u2014 Lamp");
    screenshots("detector_rule_cards_");

    ASSERT_TRUE(saved(*st));
    const auto sent = puts("/GasDetector/rules/upsert");
    ASSERT_EQ(sent.size(), 1);
    const Json& rules = sent[0].json["rules"];
    // The deleted r2 is simply absent from the list sent, and the two others keep the ids the
    // backend gave them, so it can tell an edited rule from a new one.
    ASSERT_EQ(rules.size(), 2);
    EXPECT_EQ(rules[0]["id"], "r1");
    EXPECT_EQ(rules[0]["condition"]["operator"], "isTrue");
    EXPECT_TRUE(rules[0]["condition"]["value"].is_null());
    EXPECT_EQ(rules[1]["id"], "r3");
    EXPECT_EQ(rules[1]["name"], "Third!");
    // The key joins the plug's deviceId and the socket's id with a colon: "p1" and "1" give
    // "p1:1".
    EXPECT_EQ(rules[1]["actions"]["deviceAction"]["key"], "p1:1");
}

TEST_F(RuleScreens, ALockedCardStillTakesActiveItsNameAndDelete)
{
    casoru::testing::DesignFixture design;
    rulesAnswer(
        "/Temperature/rules/get",
        Json::array(
            {{{"id", "r1"}, {"name", "Off"}, {"enabled", false}},
             {{"id", "r2"}, {"name", "On"}, {"actions", {{"sms", true}, {"smsTo", Json::array({"+15551234567"})}}}}}));
    QQuickItem* page = openWith("TemperatureActionsScreen", QVariantMap{{"temperatureId", "t1"}}, {900, 2400});
    auto* st = stateOf<TemperatureActionsScreenState>(page);
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return st->deviceChosen() && !st->loading() && st->ruleCount() == 2; }));
    harness().settle();
    QQuickItem* off = find(page, "ruleCard:0");
    QQuickItem* on = find(page, "ruleCard:1");
    // Six flags in a fixed order: metric, threshold, sustain, notify, SMS and the SMS recipient
    // entry. A card without that entry counts as enabled there, so a match with "none" also proves
    // that the entry exists and is locked.
    const auto inputs = [this](QQuickItem* card) {
        return std::vector<bool>{find(card, "conditionMetric")->isEnabled(),
                                 find(card, "conditionThreshold")->isEnabled(),
                                 find(card, "conditionSustain")->isEnabled(),
                                 find(card, "actionBox:Notify me")->isEnabled(),
                                 find(card, "actionBox:Text me (SMS)")->isEnabled(),
                                 find(card, "recipientEntry:smsTo") == nullptr ||
                                     find(card, "recipientEntry:smsTo")->isEnabled()};
    };
    const std::vector<bool> none(6, false);
    const std::vector<bool> all(6, true);
    // These three stay usable on a locked card. If Active were locked along with the rest, a rule
    // that is switched off could not be switched on again.
    const auto usable = [this](QQuickItem* card) {
        return find(card, "ruleActive")->isEnabled() && find(card, "ruleName")->isEnabled() &&
            !find(card, "ruleDelete")->property("disabled").toBool();
    };
    EXPECT_EQ(find(off, "ruleCardPill")->property("text"), "Disabled");
    EXPECT_EQ(inputs(off), none);
    EXPECT_TRUE(usable(off));
    EXPECT_EQ(inputs(on), all);
    EXPECT_EQ(find(on, "recipient:smsTo:0")->property("icon"), "assets/icons/ui/close.svg");

    // Ticking Active unlocks at once.
    harness().tap(find(off, "ruleActive"));
    EXPECT_EQ(st->ruleList()[0]["enabled"], true);
    EXPECT_EQ(find(off, "ruleCardPill")->property("text"), "Enabled");
    // Checked straight after the tap, without a wait, so the inputs must follow the rule's state
    // directly.
    EXPECT_EQ(inputs(off), all);

    // With the list switched off every card is locked, its pill unchanged;
    // chips lose their delete buttons.
    harness().tap(find(page, "enableRulesSwitch"));
    ASSERT_FALSE(st->listEnabled());
    EXPECT_EQ(inputs(off), none);
    EXPECT_EQ(inputs(on), none);
    // The pill tells the rule's own setting. The switch for the whole list locks the inputs but
    // does not change any rule's "enabled", so turning the list on again brings each card back as
    // it was.
    EXPECT_EQ(find(on, "ruleCardPill")->property("text"), "Enabled");
    EXPECT_EQ(find(on, "recipient:smsTo:0")->property("icon"), "");
    EXPECT_TRUE(usable(on));
    // A tap on a chip would normally remove the recipient. On a locked card it must do nothing, so
    // the one number is still there.
    harness().tap(find(on, "recipient:smsTo:0"));
    EXPECT_EQ(st->ruleList()[1]["actions"]["smsTo"].size(), 1);
    screenshots("temperature_rule_cards_locked_");
    harness().type(find(find(on, "ruleName"), "fieldInput"), "!");
    EXPECT_EQ(st->ruleList()[1]["name"], "On!");

    // A typed 30 is a real number, so a new rule is no duplicate of it.
    harness().tap(find(page, "enableRulesSwitch"));
    harness().tap(find(page, "addRule"));
    ASSERT_EQ(st->ruleCount(), 3);
    harness().settle();
    QQuickItem* added = find(page, "ruleCard:2");
    QQuickItem* threshold = find(find(added, "conditionThreshold"), "fieldInput");
    EXPECT_EQ(threshold->property("text"), "30");
    EXPECT_EQ(find(added, "conditionThreshold")->property("label"), "Threshold \u00B0C");
    // Clears the field and types the same digits again, so the value stays equal and just its form
    // changes: the default whole number 30 becomes the real number 30.0, as the summary shows.
    threshold->setProperty("text", "");
    harness().type(threshold, "30");
    EXPECT_EQ(find(added, "ruleCardSummary")->property("text"), "Temperature above 30.0\u00B0C \u2014 Notify");
    // The second new rule holds the whole number 30 and the edited one 30.0. The duplicate check
    // tells them apart, so the count goes from 3 to 4; two untouched new rules in a row would have
    // been one too many.
    harness().tap(find(page, "addRule"));
    EXPECT_EQ(st->ruleCount(), 4);
    EXPECT_FALSE(shown.contains("Duplicate rule ignored"));
    screenshots("temperature_rule_cards_");
}

// --- reading and sending ------------------------------------------------------------

TEST_F(RuleScreens, APascalCaseRuleIsSentBackInBothFormsAndKeptLocally)
{
    // Field names begin with capitals and the value is the text "12.5". Reading must accept both
    // and turn the value into a number.
    const Json pascal = Json::parse(std::string(R"({"Id": "r1", "Name": "CO high",
        "Condition": {"Metric": "coPpm", "Operator": "above", "Value": "12.5"},
        "Actions": {"Notify": true, "NotifyUserIds": [")") +
                                    kRuleListUserId + R"("], "NotifyEmails": ["a@b.co"]}})");
    rulesAnswer("/GasDetector/rules/get", Json::array({pascal}), false);
    auto st = opened<DetectorActionsScreenState>(QVariantMap{{"detector", "gas"}, {"deviceId", "d1"}});
    ASSERT_EQ(st->ruleCount(), 1);
    EXPECT_FALSE(st->listEnabled());
    // Rewriting the rule into the app's own form while reading is not an edit by the user, so it
    // must not enable Save.
    EXPECT_FALSE(st->dirty());
    // The read list is the local copy now.
    EXPECT_EQ(storedCopy("GasDetectorRules:u1:d1")["rules"][0]["condition"]["value"], 12.5);

    // A copy to work on: the change takes effect when replaceRule() puts the whole rule back under
    // its id.
    Json edited = st->ruleList()[0];
    edited["name"] = "CO very high";
    st->replaceRule("r1", edited);
    st->setListEnabled(true);
    ASSERT_TRUE(saved(*st));
    EXPECT_EQ(st->error(), "");

    const auto sent = puts("/GasDetector/rules/upsert");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(ruleListQuery(sent[0], "userId"), "u1");
    const Json& body = sent[0].json;
    EXPECT_EQ(body["gasDetectorId"], "d1");
    EXPECT_EQ(body["enabled"], true);
    const Json& rule = body["rules"][0];
    // Each rule goes out in both spellings, so a backend that reads "id" and one that reads "Id"
    // both find it.
    EXPECT_EQ(rule["id"], "r1");
    EXPECT_EQ(rule["Id"], "r1");
    EXPECT_EQ(rule["name"], "CO very high");
    EXPECT_TRUE(rule["condition"]["value"].is_number_float());
    EXPECT_EQ(rule["condition"]["value"], 12.5);
    // In the app all recipients are one list, user id first and then the address, as they were
    // read. For sending, that list is also split by sort into the two fields checked next.
    EXPECT_EQ(rule["actions"]["notifyUsers"], Json::array({kRuleListUserId, "a@b.co"}));
    EXPECT_EQ(rule["actions"]["notifyUserIds"], Json::array({kRuleListUserId}));
    EXPECT_EQ(rule["actions"]["notifyEmails"], Json::array({"a@b.co"}));
    EXPECT_TRUE(shown.contains("Rules saved"));
    EXPECT_FALSE(st->dirty());

    const Json copy = storedCopy("GasDetectorRules:u1:d1");
    ASSERT_TRUE(copy.is_object());
    // Exactly "rules" and "enabled". After a save that went through there must be no "unsent"
    // mark, or the next opening would offer a list the backend already has.
    EXPECT_EQ(copy.size(), 2);
    EXPECT_EQ(copy["enabled"], true);
    EXPECT_EQ(copy["rules"][0]["actions"]["notifyUsers"], Json::array({kRuleListUserId, "a@b.co"}));
    // The split fields are made for the request alone. The copy keeps the single notifyUsers list,
    // so there are no two versions of the recipients to fall out of step.
    EXPECT_FALSE(copy["rules"][0]["actions"].contains("notifyUserIds"));
}

TEST_F(RuleScreens, AnOlderBareListCopyShowsWhileTheBackendFails)
{
    backend->route("GET", "/SmokeDetector/rules/get", FakeResponse::json(500, Json{{"message", "down"}}));
    // A bare array has no place for the list's own switch, so the list counts as enabled, while
    // the rule's own "enabled": false is kept.
    PreferencesStore::instance().setString("SmokeDetectorRules:u1:s1", R"([{"id": "r1", "enabled": false}])");
    auto st = opened<DetectorActionsScreenState>(QVariantMap{{"detector", "smoke"}, {"deviceId", "s1"}});
    ASSERT_EQ(st->ruleCount(), 1);
    EXPECT_TRUE(st->listEnabled());
    EXPECT_EQ(st->ruleList()[0]["enabled"], false);
    // The copy has no "unsent" mark, so it is shown as the last known state and not as the user's
    // open changes.
    EXPECT_FALSE(st->dirty());
    EXPECT_EQ(PreferencesStore::instance().getString("SmokeDetectorRules:u1:s1"), R"([{"id": "r1", "enabled": false}])")
        << "a failed read leaves the copy alone";
}

TEST_F(RuleScreens, ARecipientThatReachesNobodyStopsTheSave)
{
    // The last recipient is neither a user id nor an address, so no field of the request could
    // carry it. The save names it and stops, since dropping it silently would leave someone
    // without alarms.
    rulesAnswer("/GasDetector/rules/get",
                Json::array({{{"id", "r1"}, {"actions", {{"notifyUsers", {kRuleListUserId, "a@b.co", "Alice"}}}}}}));
    auto st = opened<DetectorActionsScreenState>(QVariantMap{{"detector", "gas"}, {"deviceId", "d1"}});
    st->setListEnabled(true);
    ASSERT_TRUE(saved(*st));
    EXPECT_TRUE(st->error().contains("Alice")) << st->error().toStdString();
    EXPECT_TRUE(puts("/GasDetector/rules/upsert").isEmpty());
    EXPECT_TRUE(st->canSave());

    // Takes out the one bad entry. The next save must go through and clear the old error text.
    Json rule = st->ruleList()[0];
    rule["actions"]["notifyUsers"] = {kRuleListUserId, "a@b.co"};
    st->replaceRule("r1", rule);
    ASSERT_TRUE(saved(*st));
    EXPECT_EQ(st->error(), "");
    const auto sent = puts("/GasDetector/rules/upsert");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].json["rules"][0]["actions"]["notifyUserIds"], Json::array({kRuleListUserId}));
    EXPECT_EQ(sent[0].json["rules"][0]["actions"]["notifyEmails"], Json::array({"a@b.co"}));
}

// --- duplicates and checks --------------------------------------------------------

TEST_F(RuleScreens, DuplicateRulesAreRefused)
{
    auto st = opened<DetectorActionsScreenState>(QVariantMap{{"detector", "gas"}, {"deviceId", "d1"}});
    // Nothing is routed for this detector, so the list starts empty. Two new rules differ in their
    // ids alone, which do not count, so the second is refused at once.
    st->addRule();
    st->addRule();
    EXPECT_EQ(st->ruleCount(), 1);
    EXPECT_EQ(shown, QStringList{"Duplicate rule ignored"});

    // Rules that differ only in name, or in the order of their SMS recipients.
    for (const auto& [a, b] : {std::pair{Json{{"id", "a"}, {"name", "One"}}, Json{{"id", "b"}, {"name", "Two"}}},
                               std::pair{Json{{"id", "a"}, {"actions", {{"smsTo", {"+15550001", "+15550002"}}}}},
                                         Json{{"id", "b"}, {"actions", {{"smsTo", {"+15550002", "+15550001"}}}}}}}) {
        rulesAnswer("/GasDetector/rules/get", Json::array({a, b}));
        auto twin = opened<DetectorActionsScreenState>(QVariantMap{{"detector", "gas"}, {"deviceId", "d2"}});
        // Reading keeps both rules, although adding a twin by hand is refused. It is the save that
        // turns the list down, so the user can see the two and choose which to delete.
        ASSERT_EQ(twin->ruleCount(), 2);
        // The check also applies when the whole list is being switched off.
        twin->setListEnabled(false);
        ASSERT_TRUE(saved(*twin));
        EXPECT_EQ(twin->error(), "Duplicate rules are not allowed. Remove duplicates.");
        EXPECT_TRUE(twin->canSave());
    }
    EXPECT_TRUE(puts("/GasDetector/rules/upsert").isEmpty());
}

TEST_F(RuleScreens, AFailedCheckShowsItsMessageAndSendsNothing)
{
    // A phone number is present here but does not pass as valid, which is what makes the SMS row
    // fail. The capitalised field names are read as well.
    backend->route("GET", "/User/get", FakeResponse::envelope(Json{{"Email", "me@example.com"}, {"Phone", "+12345"}}));
    struct Case {
        bool temperature;
        Json rule;
        const char* message;
    };
    // Each rule breaks one check. A comparison needs a number; SMS needs a usable phone; a device
    // action needs a socket; min must be below max, so 20 and 20 fails; humidity must lie in 0 to
    // 100, so both 101 and a range from -5 are refused.
    const Case cases[] = {
        {false, {{"id", "r"}, {"condition", {{"metric", "coPpm"}, {"operator", "above"}}}}, "Enter a threshold value"},
        {false, {{"id", "r"}, {"actions", {{"sms", true}}}}, "Add valid phone/email in account to use SMS/Email"},
        {false, {{"id", "r"}, {"actions", {{"deviceAction", {{"enabled", true}}}}}}, "Pick a socket and action"},
        {true,
         {{"id", "r"}, {"condition", {{"metric", "temperature"}, {"operator", "outside"}, {"min", 20}, {"max", 20}}}},
         "Check min/max for outside range"},
        {true,
         {{"id", "r"}, {"condition", {{"metric", "humidity"}, {"operator", "above"}, {"value", 101}}}},
         "Humidity must be 0-100%"},
        {true,
         {{"id", "r"}, {"condition", {{"metric", "humidity"}, {"operator", "outside"}, {"min", -5}, {"max", 50}}}},
         "Humidity range must be 0-100%"},
    };
    for (const Case& c : cases) {
        // Held by the common base, because the save checks and their results are reached the same
        // way on both screens.
        std::unique_ptr<RuleListScreenState> st;
        if (c.temperature) {
            rulesAnswer("/Temperature/rules/get", Json::array({c.rule}));
            st = opened<TemperatureActionsScreenState>(QVariantMap{{"temperatureId", "t1"}});
        } else {
            rulesAnswer("/GasDetector/rules/get", Json::array({c.rule}));
            st = opened<DetectorActionsScreenState>(QVariantMap{{"detector", "gas"}, {"deviceId", "d1"}});
        }
        ASSERT_EQ(st->ruleCount(), 1) << c.message;
        // The list was already read as enabled. Setting the same value still marks it as changed,
        // and the dirty() check at the end of the loop relies on that.
        st->setListEnabled(true);
        ASSERT_TRUE(saved(*st));
        EXPECT_EQ(st->error(), c.message);
        // After a refusal the list stays changed and Save stays available, so the user can correct
        // the rule and try again.
        EXPECT_TRUE(st->canSave()) << c.message;
        EXPECT_TRUE(st->dirty());
    }
    EXPECT_TRUE(puts("/GasDetector/rules/upsert").isEmpty());
    EXPECT_TRUE(puts("/Temperature/rules/upsert").isEmpty());
    EXPECT_FALSE(shown.contains("Rules saved"));
}

// --- sockets ----------------------------------------------------------------------

TEST_F(RuleScreens, TemperatureSocketsComeFromTheSecondReadsAndOnePlugMayFail)
{
    // The regular list is empty, which sends the temperature screen on to its second read. The two
    // paths differ only in the case of one letter, so the second is registered by exact case to
    // keep the answers apart.
    backend->route("GET", "/extension/getByUserId", FakeResponse::envelope(Json{{"extensions", Json::array()}}));
    backend->routeExactCase(
        "GET", "/Extension/getByUserId",
        FakeResponse::envelope(Json{{"Extensions",
                                     Json::array({{{"deviceId", "p1"}, {"deviceName", "Hall plug"}, {"isActive", true}},
                                                  {{"deviceId", "p2"}, {"isAlive", true}},
                                                  {{"deviceId", "p3"}, {"isActive", false}}})}}));
    // The sockets of p2 fail and those of p1 arrive. One unreachable plug must cost its own
    // sockets and not the whole list.
    backend->route("GET", "/socket/getByExtensionId", [](const RecordedRequest& r) {
        if (ruleListQuery(r, "extensionId") == "p2")
            return FakeResponse::json(500, Json{{"message", "plug offline"}});
        return FakeResponse::envelope(Json{
            {"Sockets",
             Json::array({{{"socketId", "1"}, {"socketName", "Lamp"}, {"icon", "lamp-table"}}, {{"pinNumber", 13}}})}});
    });
    auto st = opened<TemperatureActionsScreenState>(QVariantMap{{"temperatureId", "t1"}});
    const QList<SocketOption>& options = st->socketOptions();
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options[0].deviceId, "p1");
    EXPECT_EQ(options[0].deviceName, "Hall plug");
    EXPECT_EQ(options[0].socketName, "Lamp");
    // This socket came without an id or a name. Its pin number serves as the id, as text, and its
    // place in the list gives the name: the second one is "Socket 2".
    EXPECT_EQ(options[1].socketId, "13");
    EXPECT_EQ(options[1].socketName, "Socket 2");
    EXPECT_EQ(options[1].icon, "icon_default");
    const auto reads = backend->requestsTo("GET", "/socket/getByExtensionId");
    ASSERT_EQ(reads.size(), 2) << "an inactive plug is not read";
    EXPECT_EQ(ruleListQuery(reads[0], "userId"), "u1");
    EXPECT_EQ(st->account().email, "me@example.com");
    EXPECT_EQ(st->account().phone, "+15551234567");

    // The detector screen takes the regular list only, with the plugs' own sockets.
    backend->route(
        "GET", "/extension/getByUserId",
        FakeResponse::envelope(
            Json{{"extensions",
                  Json::array({{{"deviceId", "p9"}, {"isActive", true}, {"sockets", Json::array({{{"id", "a"}}})}},
                               {{"deviceId", "p8"}, {"isActive", true}}})}}));
    backend->clearRequests();
    auto detector = opened<DetectorActionsScreenState>(QVariantMap{{"deviceId", "f1"}});
    // The plug p9 brings its socket along. p8 has none, and this screen does not go on to ask for
    // them separately, so one option remains.
    ASSERT_EQ(detector->socketOptions().size(), 1);
    EXPECT_EQ(detector->socketOptions()[0].deviceName, "Device");
    EXPECT_TRUE(backend->requestsTo("GET", "/socket/getByExtensionId").isEmpty());
}

// --- the local copy and unsaved work ------------------------------------------------

TEST_F(RuleScreens, AFailedSaveIsOfferedBackBesideTheBackendsList)
{
    rulesAnswer("/Temperature/rules/get", Json::array({{{"id", "old"}, {"name", "Old"}}}));
    backend->route("PUT", "/Temperature/rules/upsert", FakeResponse::json(500, Json{{"message", "boom"}}));
    auto st = opened<TemperatureActionsScreenState>(QVariantMap{{"temperatureId", "t1"}});
    ASSERT_EQ(st->ruleCount(), 1);
    // Swaps the backend's rule for a new one, so the list that fails to save and the backend's
    // list have no rule in common and cannot be mistaken for each other below.
    st->removeRule("old");
    st->addRule();
    ASSERT_TRUE(saved(*st));
    EXPECT_EQ(st->error(), "Failed to save rules");
    EXPECT_TRUE(st->dirty());
    EXPECT_FALSE(shown.contains("Rules saved"));
    ASSERT_EQ(puts("/Temperature/rules/upsert").size(), 1);
    // The id was made up when the rule was added. It is kept here because the state is destroyed
    // next, and it identifies this rule in the later openings.
    const std::string added = st->ruleList()[0]["id"].get<std::string>();

    // Opened again: the backend's list, unchanged, with the unsent one on offer.
    st.reset();
    // A new state object knows of the failed save only through the preferences. It shows the
    // backend's list, as that is what is in force, and merely offers the other one.
    auto again = opened<TemperatureActionsScreenState>(QVariantMap{{"temperatureId", "t1"}});
    ASSERT_EQ(again->ruleCount(), 1);
    EXPECT_EQ(again->ruleList()[0]["id"], "old");
    EXPECT_FALSE(again->dirty());
    EXPECT_TRUE(again->unsentOffered());
    EXPECT_EQ(storedCopy("tempRules:u1:t1")["unsent"], true) << "the offer outlives this opening";
    again.reset();
    // Neither opening the screen nor reading the backend's list may wipe the unsent one; it waits
    // until the user restores or discards it.
    auto third = opened<TemperatureActionsScreenState>(QVariantMap{{"temperatureId", "t1"}});
    EXPECT_TRUE(third->unsentOffered());

    // Restored, it is the changed list; once it goes through, the offer ends.
    third->restoreUnsent();
    // Restoring puts the unsent list in place of the backend's and marks it as changed, so it can
    // be saved without another edit.
    EXPECT_FALSE(third->unsentOffered());
    ASSERT_EQ(third->ruleCount(), 1);
    EXPECT_EQ(third->ruleList()[0]["id"], added);
    EXPECT_TRUE(third->canSave());
    backend->route("PUT", "/Temperature/rules/upsert", FakeResponse::envelope(nullptr));
    ASSERT_TRUE(saved(*third));
    EXPECT_FALSE(third->dirty());
    // Uses last(), because the failed attempt from the first opening was recorded as well.
    EXPECT_EQ(puts("/Temperature/rules/upsert").last().json["rules"][0]["id"], added);
    EXPECT_FALSE(storedCopy("tempRules:u1:t1").contains("unsent"));
    third.reset();
    rulesAnswer("/Temperature/rules/get", Json::array({{{"id", added}}}));
    auto fourth = opened<TemperatureActionsScreenState>(QVariantMap{{"temperatureId", "t1"}});
    EXPECT_FALSE(fourth->unsentOffered());
    EXPECT_FALSE(fourth->dirty());
}

TEST_F(RuleScreens, ADiscardedUnsentListIsNotOfferedAgainAndAnOfflineOpeningShowsIt)
{
    // The last argument marks the copy as unsent, as a failed save would leave it.
    PreferencesStore::instance().setString("GasDetectorRules:u1:d1",
                                           AlarmRule::copyText({Json{{"id", "mine"}, {"name", "Mine"}}}, false, true));
    backend->route("GET", "/GasDetector/rules/get", FakeResponse::json(500, Json{{"message", "down"}}));
    auto offline = opened<DetectorActionsScreenState>(QVariantMap{{"detector", "gas"}, {"deviceId", "d1"}});
    ASSERT_EQ(offline->ruleCount(), 1);
    EXPECT_EQ(offline->ruleList()[0]["id"], "mine") << "without an answer the unsent list shows, changed";
    // With no backend list to set against it, the unsent list is shown directly as open changes.
    // There is nothing to choose between, so no offer is made.
    EXPECT_TRUE(offline->dirty());
    EXPECT_FALSE(offline->unsentOffered());
    offline.reset();

    rulesAnswer("/GasDetector/rules/get", Json::array({{{"id", "server"}}}));
    auto st = opened<DetectorActionsScreenState>(QVariantMap{{"detector", "gas"}, {"deviceId", "d1"}});
    ASSERT_TRUE(st->unsentOffered());
    // Discarding also writes the backend's list over the copy. Clearing just the offer on screen
    // would bring it back at the next opening.
    st->discardUnsent();
    EXPECT_FALSE(st->unsentOffered());
    EXPECT_EQ(st->ruleList()[0]["id"], "server");
    EXPECT_FALSE(storedCopy("GasDetectorRules:u1:d1").contains("unsent"));
    EXPECT_EQ(storedCopy("GasDetectorRules:u1:d1")["rules"][0]["id"], "server");
}

TEST_F(RuleScreens, AnEditMadeWhileTheListLoadsIsNotOverwritten)
{
    // Edits before the answer, and before a detector is even chosen: both
    // they and the stored rules reach the backend at the next Save.
    auto hold = std::make_shared<FakeHold>();
    // The stored rule tests another metric than the "alarm" of a new rule. If the two were alike,
    // the duplicate check would refuse the save at the end.
    backend->route(
        "GET", "/GasDetector/rules/get",
        FakeResponse::envelope(
            Json{{"rules",
                  Json::array({{{"id", "server"}, {"name", "Stored"}, {"condition", {{"metric", "gasDetected"}}}}})},
                 {"enabled", true}})
            .heldBy(hold));
    backend->route("PUT", "/GasDetector/rules/upsert", FakeResponse::envelope(nullptr));
    // Made by hand and not through opened(), which waits for loading to end; that cannot happen
    // while the answer is held.
    auto st = std::make_unique<DetectorActionsScreenState>();
    st->readArguments(QVariantMap{{"detector", "gas"}});
    st->start();
    // Switched off before a detector is chosen. The backend will answer with "enabled": true, and
    // the user's choice has to win.
    st->setListEnabled(false);
    st->pickDevice("d1");
    // Makes sure the read is really under way, so the rule is added while the answer is pending
    // and not before the request went out.
    ASSERT_TRUE(eventually([&] { return hold->waiting() == 1; }));
    st->addRule();
    EXPECT_FALSE(st->canSave()) << "a Save now would send a list without the stored rules";
    hold->release();
    ASSERT_TRUE(eventually([&] { return !st->loading(); }));
    // Stored rules come first and the user's additions after them: one from the backend and one
    // added make two.
    ASSERT_EQ(st->ruleCount(), 2);
    EXPECT_EQ(st->ruleList()[0]["id"], "server");
    EXPECT_EQ(st->ruleList()[0]["name"], "Stored");
    EXPECT_NE(st->ruleList()[1]["id"], "server");
    EXPECT_FALSE(st->listEnabled());
    EXPECT_TRUE(st->dirty());

    ASSERT_TRUE(saved(*st));
    ASSERT_EQ(puts("/GasDetector/rules/upsert").size(), 1);
    // A copy on purpose: puts() returns a temporary list, and a reference into it would be left
    // hanging after this line.
    const Json body = puts("/GasDetector/rules/upsert")[0].json;
    ASSERT_EQ(body["rules"].size(), 2u);
    EXPECT_EQ(body["rules"][0]["id"], "server");
    EXPECT_EQ(body["rules"][1]["condition"]["metric"], "alarm");
    EXPECT_EQ(body["enabled"], false);
    EXPECT_FALSE(st->dirty());
}

TEST_F(RuleScreens, EditsOnTheLocalCopyAreReplayedOntoTheArrivingList)
{
    // The copy holds r1 and r2; before the answer the user renames r1,
    // removes r2 and adds a rule; the backend meanwhile holds r3 as well.
    PreferencesStore::instance().setString(
        "FlameDetectorRules:u1:f1",
        AlarmRule::copyText({Json{{"id", "r1"}, {"name", "One"}}, Json{{"id", "r2"}, {"name", "Two"}}}, true, false));
    auto hold = std::make_shared<FakeHold>();
    backend->route("GET", "/FlameDetector/rules/get",
                   FakeResponse::envelope(Json{{"rules",
                                                Json::array({{{"id", "r1"}, {"name", "One"}},
                                                             {{"id", "r2"}, {"name", "Two"}},
                                                             {{"id", "r3"}, {"name", "Three"}}})}})
                       .heldBy(hold));
    auto st = std::make_unique<DetectorActionsScreenState>();
    st->readArguments(QVariantMap{{"deviceId", "f1"}});
    st->start();
    // Waits for both, as the edits must be made on the two rules of the local copy while the
    // backend's answer is still held back.
    ASSERT_TRUE(eventually([&] { return hold->waiting() == 1 && st->ruleCount() == 2; }));
    Json renamed = st->ruleList()[0];
    renamed["name"] = "Renamed";
    st->replaceRule("r1", renamed);
    st->removeRule("r2");
    st->addRule();
    // With r2 removed the list is the renamed r1 and then the new rule, so the new one is at index
    // 1.
    Json added = st->ruleList()[1];
    added["name"] = "Added";
    st->replaceRule(QString::fromStdString(added["id"].get<std::string>()), added);
    hold->release();
    ASSERT_TRUE(eventually([&] { return !st->loading(); }));

    QStringList names;
    QSet<QString> ids;
    for (const Json& r : st->ruleList()) {
        names << QString::fromStdString(r["name"].get<std::string>());
        ids.insert(QString::fromStdString(r["id"].get<std::string>()));
    }
    // The edits are applied to the backend's list and do not replace it: One, Two, Three becomes
    // Renamed, Three, Added. r3, which the user never saw, survives; taking over the edited copy
    // as it stood would have deleted it.
    EXPECT_EQ(names, (QStringList{"Renamed", "Three", "Added"}));
    // Three different ids, so no rule was merged in twice and the added one did not take an id
    // that was already in use.
    EXPECT_EQ(ids.size(), 3);
    EXPECT_TRUE(st->dirty());
}

TEST_F(RuleScreens, CopiesBelongToTheAccountThatSavedThem)
{
    auto st = opened<DetectorActionsScreenState>(QVariantMap{{"detector", "gas"}, {"deviceId", "d1"}});
    st->addRule();
    Json rule = st->ruleList()[0];
    // The first user's rule carries a phone number, which another account on the same device must
    // not get to see.
    rule["actions"]["smsTo"] = {"+15550001"};
    st->replaceRule(QString::fromStdString(rule["id"].get<std::string>()), rule);
    ASSERT_TRUE(saved(*st));
    ASSERT_TRUE(PreferencesStore::instance().contains("GasDetectorRules:u1:d1"));
    st.reset();

    signIn(QStringLiteral("u2"), QStringLiteral("access-2"), QStringLiteral("refresh-2"));
    // The read fails, so a rule could appear only from a local copy. The key contains the user id,
    // so the copy of u1 is not found for u2 and the list stays empty.
    backend->route("GET", "/GasDetector/rules/get", FakeResponse::json(500, Json{{"message", "no"}}));
    auto other = opened<DetectorActionsScreenState>(QVariantMap{{"detector", "gas"}, {"deviceId", "d1"}});
    EXPECT_EQ(other->ruleCount(), 0);
    EXPECT_EQ(ruleListQuery(backend->requestsTo("GET", "/GasDetector/rules/get").last(), "userId"), "u2");
}

TEST_F(RuleScreens, WithoutASignedInUserNothingIsSaved)
{
    auto st = opened<DetectorActionsScreenState>(QVariantMap{{"detector", "gas"}, {"deviceId", "d1"}});
    st->addRule();
    // Signs out after the list was read and edited, so the screen still holds a change that could
    // be sent.
    runSync(AuthStorage::clear());
    ASSERT_TRUE(saved(*st));
    EXPECT_EQ(st->error(), "Not logged in");
    // The added rule stays in the list as an open change, so it is not lost with the refused save.
    EXPECT_TRUE(st->dirty());
    EXPECT_FALSE(shown.contains("Rules saved"));
    EXPECT_TRUE(puts("/GasDetector/rules/upsert").isEmpty());
    // The empty answer was stored as no rules, enabled. A save refused for this reason writes no
    // copy either, as there is no account it could belong to.
    EXPECT_EQ(storedCopy("GasDetectorRules:u1:d1"), (Json{{"rules", Json::array()}, {"enabled", true}}))
        << "the copy is still the one the read wrote";
}

}  // namespace
