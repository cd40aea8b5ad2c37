// The voice hub screens against the fake backend: the five voice-hub
// requests, the settings read strictly from the hub's row and saved, the
// spoken test text, the error rule written into the hub's own list, and
// the interaction log with its chooser, cards, filter and loads that meet.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/features/devices/presentation/voicehub_actions_screen_state.h"
#include "app/features/devices/presentation/voicehub_logs_screen_state.h"
#include "app/widgets/logs/log_rows_model.h"
#include "app/widgets/logs/log_time_range.h"
#include "tests/features/devices/device_screen_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Gives the query value as std::string, so that it compares by content with literals and with the
// const char* fields of the case tables.
std::string voiceHubQuery(const RecordedRequest& r, const char* key)
{
    return queryOf(r, key).toStdString();
}

// 13:00 in Berlin, in winter time.
const QDateTime kVoiceHubNow = QDateTime::fromString(QStringLiteral("2025-03-10T12:00:00.000Z"), Qt::ISODateWithMs);

// Holds a signed-in user, a fixed clock and one hub with an empty rule list. A test changes an
// answer by setting the route again before the state that reads it is opened.
class VoiceHub : public DeviceScreenFixture {
protected:
    void SetUp() override
    {
        DeviceScreenFixture::SetUp();
        clock.setNow(kVoiceHubNow);
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"), 24 * 3600 * 1000);
        // The id is a number here while the state reports it as the text "42", and the volume lies
        // between two whole percents, so the tests below also cover the id conversion and the
        // rounding to 83.
        hubs(Json::array({{{"id", 42}, {"voiceHubName", "Kitchen"}, {"wakeWord", "hey kitchen"}, {"volume", 82.5}}}));
        rules(Json{{"enabled", true}, {"rules", Json::array()}});
        // Both writes succeed with null data by default; tests of a refused or slow write replace
        // the route.
        for (const char* path : {"/VoiceHub/update", "/VoiceHub/rules/upsert"})
            backend->route("PUT", path, FakeResponse::envelope(nullptr));
        backend->route("POST", "/VoiceHub/command", FakeResponse::envelope(nullptr));
    }
    // Replaces the whole hub list. The rows go out as given, so a test can use odd key spellings
    // and wrong types.
    void hubs(Json rows)
    {
        backend->route("GET", "/VoiceHub/getByUserId", FakeResponse::envelope(Json{{"voiceHubs", rows}}));
    }
    void rules(Json data) { backend->route("GET", "/VoiceHub/rules/get", FakeResponse::envelope(std::move(data))); }
    // The state opened on a hub, its settings and rules read.
    std::unique_ptr<VoiceHubActionsScreenState> opened(const QVariant& args = QVariantMap{{"voiceHubId", 42}})
    {
        // Waits for both loading flags after openNow, so a test never edits while the first read
        // is still under way. A timeout is recorded as a failure, but the state is still returned.
        auto st = std::make_unique<VoiceHubActionsScreenState>();
        runSync(st->openNow(args));
        EXPECT_TRUE(eventually([&] { return !st->rulesLoading() && !st->settingsLoading(); }));
        return st;
    }
    QList<RecordedRequest> sent(const char* method, const char* path) const
    {
        return backend->requestsTo(method, path);
    }
};

TEST_F(VoiceHub, TheLogsListIsFoundUnderItsKeysAndTheRangeIsSentInUtc)
{
    struct Case {
        const char* name;
        Json data;
        size_t count;
    };
    // Three entries of which the middle one is no object. It is dropped, which is why the cases
    // below expect 2 and not 3.
    const Json two = Json::array({{{"transcript", "a"}}, 5, {{"transcript", "b"}}});
    // The list may be the data itself or stand under one of several keys. A key that is present
    // settles the matter even with a wrong value: "data" holding a text gives 0 entries although
    // "logs" holds a good list. Null data gives an empty list, not an error.
    const Case cases[] = {
        {"a bare list", two, 2},
        {"data", Json{{"data", two}}, 2},
        {"logs", Json{{"logs", two}}, 2},
        {"Logs", Json{{"Logs", two}}, 2},
        {"the first key decides", Json{{"data", "none"}, {"logs", two}}, 0},
        {"not a list", Json{{"value", Json{{"transcript", "a"}}}}, 0},
        {"no data", nullptr, 0},
    };
    const QDateTime from = QDateTime::fromString("2025-03-09T12:00:00.000Z", Qt::ISODateWithMs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend->route("GET", "/VoiceHub/logs", FakeResponse::envelope(c.data));
        const QList<Json> logs = runSync(ApiClient::getVoiceHubLogs(from, kVoiceHubNow, QStringLiteral("h1")));
        EXPECT_EQ(static_cast<size_t>(logs.size()), c.count);
    }
    // The range and hub id were the same for all cases, so looking at the last request is enough.
    const RecordedRequest one = sent("GET", "/VoiceHub/logs").last();
    EXPECT_EQ(voiceHubQuery(one, "from"), "2025-03-09T12:00:00.000Z");
    EXPECT_EQ(voiceHubQuery(one, "to"), "2025-03-10T12:00:00.000Z");
    EXPECT_EQ(voiceHubQuery(one, "voiceHubId"), "h1");
    // No value and a null string must act alike: the parameter is left out altogether instead of
    // being sent empty.
    for (const std::optional<QString>& none : {std::optional<QString>(), std::optional<QString>(QString())}) {
        runSync(ApiClient::getVoiceHubLogs(from, kVoiceHubNow, none));
        EXPECT_FALSE(sent("GET", "/VoiceHub/logs").last().query.hasQueryItem("voiceHubId"));
    }
    // A failure reaches the caller.
    backend->route("GET", "/VoiceHub/logs", FakeResponse::json(500, Json{{"message", "down"}}));
    EXPECT_THROW(runSync(ApiClient::getVoiceHubLogs(from, kVoiceHubNow)), ApiException);
}

TEST_F(VoiceHub, TheSettingsAreReadStrictlyFromTheHubsRow)
{
    struct Case {
        const char* name;
        Json row;
        const char* wakeWord;
        const char* volume;
        bool muted;
        const char* voice;
    };
    // Traces the reading rules. A volume is clamped to 0 to 100, so 150 shows 100% and -5 shows
    // 0%, and 82.5 rounds to 83%. A value of the wrong type counts as absent: the text "70" gives
    // the default 80% and "true" leaves muted off. A missing wake word takes the default while an
    // empty one stays empty; an empty voice, though, becomes "default". Capitalised keys are read
    // as well.
    const Case cases[] = {
        {"no wake word, a volume over the top",
         {{"id", "42"}, {"volume", 150}},
         "hey casoru",
         "100%",
         false,
         "default"},
        {"an empty wake word, below zero",
         {{"Id", "42"}, {"WakeWord", ""}, {"Volume", -5}},
         "",
         "0%",
         false,
         "default"},
        {"texts are not numbers or booleans",
         {{"id", "42"}, {"volume", "70"}, {"muted", "true"}, {"voice", ""}},
         "hey casoru",
         "80%",
         false,
         "default"},
        {"between two steps",
         {{"id", 42}, {"volume", 82.5}, {"muted", true}, {"Voice", "warm"}},
         "hey casoru",
         "83%",
         true,
         "warm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Another hub stands first, so a state that simply took the first row would show the wake
        // word "other". The wanted id comes as text in some cases and as a number in one, and both
        // must match the number 42 from the arguments.
        hubs(Json::array({{{"id", "7"}, {"wakeWord", "other"}}, c.row}));
        auto st = opened();
        EXPECT_EQ(st->selectedId(), "42");
        EXPECT_EQ(st->wakeWord(), c.wakeWord);
        EXPECT_EQ(st->volumeText(), c.volume);
        EXPECT_EQ(st->muted(), c.muted);
        EXPECT_EQ(st->voice(), c.voice);
        // Clamped and defaulted values are the starting point for comparison, so opening a hub
        // with odd data does not by itself offer a save.
        EXPECT_FALSE(st->canSaveSettings());
    }
    // A hub that is not in the list keeps the defaults and is named by its id.
    auto missing = opened(QVariantMap{{"voiceHubId", "nope"}});
    EXPECT_EQ(missing->hubName(), "nope");
    EXPECT_EQ(missing->volumeText(), "80%");
    // A failed read says so, and the rules are still read.
    const auto rulesBefore = sent("GET", "/VoiceHub/rules/get").size();
    // From here on the hub list fails. opened() still returns because the loading flag is cleared
    // after a failure too.
    backend->route("GET", "/VoiceHub/getByUserId", FakeResponse::json(500, Json{{"message", "down"}}));
    auto failed = opened();
    EXPECT_TRUE(shown.contains("Failed to load voice hub settings"));
    EXPECT_EQ(sent("GET", "/VoiceHub/rules/get").size(), rulesBefore + 1);
    EXPECT_EQ(voiceHubQuery(sent("GET", "/VoiceHub/rules/get").last(), "voiceHubId"), "42");
}

// Follows the settings card through one good and one refused save, checking the request body, the
// notice and whether the card still counts as changed.
TEST_F(VoiceHub, SaveSendsTheTrimmedSettingsAndStaysOnAfterAFailure)
{
    auto st = opened();
    EXPECT_EQ(st->hubName(), "Kitchen");
    st->editWakeWord("  hi there  ");
    EXPECT_TRUE(st->canSaveSettings());
    runSync(st->saveSettingsNow());
    ASSERT_EQ(sent("PUT", "/VoiceHub/update").size(), 1);
    const RecordedRequest put = sent("PUT", "/VoiceHub/update")[0];
    EXPECT_EQ(voiceHubQuery(put, "userId"), "u1");
    // This request names the hub "deviceId", unlike the command and the rules requests, which use
    // "voiceHubId".
    EXPECT_EQ(voiceHubQuery(put, "deviceId"), "42");
    EXPECT_FALSE(put.query.hasQueryItem("voiceHubId"));
    // The body carries all four settings although only the wake word was edited. The wake word is
    // trimmed and the volume is sent as the whole number 83, not the 82.5 that was read. Comparing
    // the dumped text also pins the key order.
    EXPECT_EQ(put.json.dump(), R"({"WakeWord":"hi there","Voice":"default","Volume":83,"Muted":false})");
    EXPECT_EQ(shown.last(), "Settings saved");
    EXPECT_FALSE(st->canSaveSettings());
    // Trimming applies to what is sent, not to the field. The card must still count as saved,
    // although the field keeps its spaces.
    EXPECT_EQ(st->wakeWord(), "  hi there  ");

    backend->route("PUT", "/VoiceHub/update", FakeResponse::json(500, Json{{"message", "no"}}));
    st->setMuted(true);
    runSync(st->saveSettingsNow());
    EXPECT_EQ(shown.last(), "Could not save settings");
    // A refused write must not move the saved values forward, or the mute would look stored and
    // could not be sent again.
    EXPECT_TRUE(st->canSaveSettings());
    EXPECT_EQ(sent("PUT", "/VoiceHub/update").last().json["Muted"], true);
}

// Covers a sent text, a blank one and a failed one. The field is emptied after success only, so a
// failure does not cost the user the text.
TEST_F(VoiceHub, SayItSendsTheTextOnceAndClearsItOnlyWhenSent)
{
    auto st = opened();
    st->editSayText("  hello ");
    runSync(st->sayNow());
    ASSERT_EQ(sent("POST", "/VoiceHub/command").size(), 1);
    const RecordedRequest post = sent("POST", "/VoiceHub/command")[0];
    EXPECT_EQ(voiceHubQuery(post, "userId"), "u1");
    EXPECT_EQ(voiceHubQuery(post, "voiceHubId"), "42");
    EXPECT_EQ(post.json.dump(), R"({"command":"say","payload":{"text":"hello"}})");
    EXPECT_EQ(shown.last(), "Sent to device");
    EXPECT_EQ(st->sayText(), "");

    // Three spaces trim to nothing, so neither a request nor a notice may follow; both counts are
    // compared with those from before.
    const auto notices = shown.size();
    st->editSayText("   ");
    runSync(st->sayNow());
    EXPECT_EQ(sent("POST", "/VoiceHub/command").size(), 1);
    EXPECT_EQ(shown.size(), notices);

    backend->route("POST", "/VoiceHub/command", FakeResponse::json(500, Json{{"message", "offline"}}));
    st->editSayText("hello again");
    runSync(st->sayNow());
    EXPECT_EQ(shown.last(), "Could not send \"say\" command");
    EXPECT_EQ(st->sayText(), "hello again");
    // The busy flag has to fall after a failure as well, or the card would stay blocked.
    EXPECT_FALSE(st->speaking());
}

TEST_F(VoiceHub, TheErrorRuleIsReadAndWrittenIntoTheHubsOwnList)
{
    // The "extra" key is one the error rule does not have. It is there to show that a foreign rule
    // goes back exactly as it was read, unknown fields included.
    const Json motion{{"id", "m1"},
                      {"name", "Motion"},
                      {"enabled", true},
                      {"condition", {{"metric", "motion"}, {"operator", "isTrue"}}},
                      {"actions", {{"say", "hello"}}},
                      {"extra", 1}};
    // These two differ in key spelling as well as in being on or off, so the metric must be
    // recognised under both "condition" and "Condition".
    const Json erroredOn{{"id", "e1"}, {"condition", {{"metric", "errored"}}}, {"enabled", true}};
    const Json erroredOff{{"id", "e2"}, {"Condition", {{"Metric", "errored"}}}, {"Enabled", false}};
    struct Case {
        const char* name;
        Json answer;
        bool notify;
        bool enabled;
    };
    // Two switches are read from one answer. Notify comes from the last rule with the metric
    // "errored": on followed by off gives false. With no rules at all it is true, but with other
    // rules only it is false. The overall switch is true when absent, while the text "true" is no
    // boolean and gives false.
    const Case reads[] = {
        {"no rules", Json{{"rules", Json::array()}}, true, true},
        {"other metrics only", Json{{"rules", Json::array({motion})}, {"enabled", false}}, false, false},
        {"the last error rule decides", Json{{"Rules", Json::array({erroredOn, erroredOff})}}, false, true},
        {"an error rule enabled unless said otherwise",
         Json{{"rules", Json::array({{{"condition", {{"metric", "errored"}}}}})}, {"enabled", "true"}}, true, false},
    };
    for (const Case& c : reads) {
        SCOPED_TRACE(c.name);
        rules(c.answer);
        auto st = opened();
        EXPECT_EQ(st->notifyOnErrors(), c.notify);
        EXPECT_EQ(st->rulesEnabled(), c.enabled);
        EXPECT_FALSE(st->canSaveRules());
        // Flipping the value just read makes a change whichever way it started, so one line serves
        // all the cases.
        st->setNotifyOnErrors(!c.notify);
        EXPECT_TRUE(st->canSaveRules());
    }

    // Saving keeps the other rules as read and puts the error rule in place.
    rules(Json{{"rules", Json::array({motion, erroredOff, erroredOn})}});
    // The last error rule in the list is on, so the setter below repeats the value already read,
    // and saveRulesNow still sends the request.
    auto st = opened();
    st->setNotifyOnErrors(true);
    runSync(st->saveRulesNow());
    ASSERT_EQ(sent("PUT", "/VoiceHub/rules/upsert").size(), 1);
    const RecordedRequest put = sent("PUT", "/VoiceHub/rules/upsert")[0];
    EXPECT_EQ(voiceHubQuery(put, "userId"), "u1");
    // Two stored error rules, e2 and e1, become a single one with the id "errored-notify", and the
    // motion rule before them is untouched. The hub id goes out as text although the list gave a
    // number. Both sides are dumped from Json, so the order of the keys counts.
    EXPECT_EQ(put.json.dump(),
              Json({{"voiceHubId", "42"},
                    {"rules",
                     Json::array({motion,
                                  {{"id", "errored-notify"},
                                   {"name", "Notify on error"},
                                   {"enabled", true},
                                   {"condition", {{"metric", "errored"}, {"operator", "isTrue"}}},
                                   {"actions", {{"notify", true}}},
                                   {"cooldownSeconds", 300}}})},
                    {"enabled", true}})
                  .dump());
    EXPECT_EQ(shown.last(), "Rules saved");
    EXPECT_FALSE(st->canSaveRules());
    // Without an error rule it is added at the end.
    EXPECT_EQ(VoiceHubActionsScreenState::rulesToWrite({motion}, false),
              (QList<Json>{motion, VoiceHubActionsScreenState::errorRule(false)}));

    // A read of the wrong shape leaves nothing to write over.
    for (const Json& bad : {Json{{"rules", "all"}}, Json{{"rules", Json::array({{{"condition", "errored"}}})}}}) {
        // The two shapes fail at different depths: "rules" is a text in one, and a single rule's
        // condition is a text in the other. One malformed rule is enough to spoil the whole read.
        rules(bad);
        auto unread = opened();
        EXPECT_TRUE(unread->notifyOnErrors());
        unread->setNotifyOnErrors(false);
        EXPECT_FALSE(unread->canSaveRules()) << bad.dump();
        // Called although the card offers no save, to show that the method itself refuses. The
        // request count further down proves that nothing was sent.
        runSync(unread->saveRulesNow());
    }
    backend->route("GET", "/VoiceHub/rules/get", FakeResponse::json(500, Json{{"message", "down"}}));
    auto failed = opened();
    EXPECT_TRUE(failed->rulesReadFailed());
    failed->setRulesEnabled(false);
    EXPECT_FALSE(failed->canSaveRules());
    // Still the one request from the successful save above, so the unread states wrote nothing
    // over the hub's list.
    EXPECT_EQ(sent("PUT", "/VoiceHub/rules/upsert").size(), 1);

    // A refused write keeps the change to save again.
    rules(Json{{"rules", Json::array({motion})}});
    backend->route("PUT", "/VoiceHub/rules/upsert", FakeResponse::json(500, Json{{"message", "no"}}));
    auto refused = opened();
    refused->setRulesEnabled(false);
    runSync(refused->saveRulesNow());
    EXPECT_EQ(shown.last(), "Could not save rules");
    EXPECT_TRUE(refused->canSaveRules());
}

// Holds back the answer to a save, edits again in between, and then expects the card to compare
// with what was sent and not with what is in the fields when the answer comes.
TEST_F(VoiceHub, AnEditMadeWhileACardSavesStaysUnsaved)
{
    struct Card {
        const char* path;
        std::function<void(VoiceHubActionsScreenState&)> edit;
        std::function<void(VoiceHubActionsScreenState&)> save;
        std::function<bool(const VoiceHubActionsScreenState&)> changed;
    };
    // The same edit runs twice for each card. For the switches the second run goes back to the
    // first value: muted goes false, true, false. As true was sent, false is now the unsaved
    // value, and a comparison with the values from before the save would miss it.
    const Card cards[] = {
        {"/VoiceHub/update", [](VoiceHubActionsScreenState& s) { s.setMuted(!s.muted()); },
         [](VoiceHubActionsScreenState& s) { s.saveSettings(); },
         [](const VoiceHubActionsScreenState& s) { return s.settingsChanged(); }},
        {"/VoiceHub/update", [](VoiceHubActionsScreenState& s) { s.editWakeWord(s.wakeWord() + "!"); },
         [](VoiceHubActionsScreenState& s) { s.saveSettings(); },
         [](const VoiceHubActionsScreenState& s) { return s.settingsChanged(); }},
        {"/VoiceHub/rules/upsert", [](VoiceHubActionsScreenState& s) { s.setNotifyOnErrors(!s.notifyOnErrors()); },
         [](VoiceHubActionsScreenState& s) { s.saveRules(); },
         [](const VoiceHubActionsScreenState& s) { return s.rulesChanged(); }},
    };
    for (const Card& c : cards) {
        SCOPED_TRACE(c.path);
        auto st = opened();
        c.edit(*st);
        auto hold = std::make_shared<FakeHold>();
        // The held answer replaces the route before the save starts, since the request has to run
        // into it.
        backend->route("PUT", c.path, FakeResponse::envelope(nullptr).heldBy(hold));
        c.save(*st);
        // Once one request is waiting, its body has already been made, so the next edit cannot get
        // into it.
        ASSERT_TRUE(eventually([&] { return hold->waiting() == 1; }));
        c.edit(*st);
        hold->release();
        // Checks both saving flags because the loop drives either card; the one not in use is
        // simply false.
        ASSERT_TRUE(eventually([&] { return !st->settingsSaving() && !st->rulesSaving(); }));
        EXPECT_TRUE(c.changed(*st)) << "the second edit was never sent";
        // Puts an answer without a hold back before the second save, which should then bring the
        // saved values up to the fields.
        backend->route("PUT", c.path, FakeResponse::envelope(nullptr));
        c.save(*st);
        ASSERT_TRUE(eventually([&] { return !st->settingsSaving() && !st->rulesSaving(); }));
        EXPECT_FALSE(c.changed(*st));
    }
}

// Starts a second read on a state that is already open, edits while the answer is held, and checks
// that the late answer does not overwrite the fields.
TEST_F(VoiceHub, AnEditMadeWhileTheStoredValuesAreReadIsKept)
{
    // The list of hubs arriving after the page opened reads the settings
    // again, and a retry reads the rules again: neither may undo an edit.
    struct Read {
        const char* path;
        std::function<void(VoiceHubActionsScreenState&)> start;
        std::function<void(VoiceHubActionsScreenState&)> edit;
        std::function<bool(const VoiceHubActionsScreenState&)> edited;
        std::function<bool(const VoiceHubActionsScreenState&)> changed;
    };
    // Each edit differs from what the held answer carries: muted on and "hey cook" against a row
    // with "hey kitchen" and no mute, and notify off against an empty rule list, which reads as
    // on. An answer that won over the edit would therefore show.
    const Read reads[] = {
        {"/VoiceHub/getByUserId", [](VoiceHubActionsScreenState& s) { s.loadDevices(); },
         [](VoiceHubActionsScreenState& s) {
             s.setMuted(true);
             s.editWakeWord(QStringLiteral("hey cook"));
         },
         [](const VoiceHubActionsScreenState& s) { return s.muted() && s.wakeWord() == "hey cook"; },
         [](const VoiceHubActionsScreenState& s) { return s.settingsChanged(); }},
        {"/VoiceHub/rules/get", [](VoiceHubActionsScreenState& s) { s.retryRules(); },
         [](VoiceHubActionsScreenState& s) { s.setNotifyOnErrors(false); },
         [](const VoiceHubActionsScreenState& s) { return !s.notifyOnErrors(); },
         [](const VoiceHubActionsScreenState& s) { return s.rulesChanged(); }},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.path);
        auto st = opened();
        // Compares through std::string because two const char* pointers would be compared by
        // address and not by text.
        const Json answer = r.path == std::string("/VoiceHub/rules/get")
            ? Json{{"enabled", true}, {"rules", Json::array()}}
            : Json{{"voiceHubs", Json::array({{{"id", 42}, {"wakeWord", "hey kitchen"}}})}};
        auto hold = std::make_shared<FakeHold>();
        backend->route("GET", r.path, FakeResponse::envelope(answer).heldBy(hold));
        // Comes after opened(), so the first read is complete and the one now held is the repeat.
        r.start(*st);
        ASSERT_TRUE(eventually([&] { return hold->waiting() == 1; }));
        r.edit(*st);
        hold->release();
        ASSERT_TRUE(eventually([&] { return !st->rulesLoading() && !st->settingsLoading(); }));
        EXPECT_TRUE(r.edited(*st));
        // Keeping the edit is not enough; it must also still count as unsaved, or the user could
        // not send it.
        EXPECT_TRUE(r.changed(*st));
    }
}

// Runs the settings page in its view: first without a hub, then with one chosen, then muted by a
// tap on the real switch.
TEST_F(VoiceHub, TheViewPicksAHubAndMutingStopsTheSlider)
{
    casoru::testing::DesignFixture design;
    // The second hub uses "Id" and "DeviceName", so the chooser must accept those spellings too.
    hubs(Json::array({{{"id", "h1"}, {"voiceHubName", "Kitchen"}, {"volume", 82.5}},
                      {{"Id", "h2"}, {"DeviceName", "Hall speaker"}}}));
    // Opened without arguments, so no hub is selected and the page shows the chooser.
    QQuickItem* page = openWith("VoiceHubActionsScreen", QVariant(), {900, 1100});
    auto* st = stateOf<VoiceHubActionsScreenState>(page);
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return st->hubs().size() == 2; }));
    harness().settle();
    EXPECT_TRUE(isShown(page, "voiceHubChooser"));
    EXPECT_EQ(textOf(page, "voiceHubNone"), "Select a voice hub to configure.");
    EXPECT_EQ(st->hubs()[1].toMap()["name"].toString(), "Hall speaker");
    // Rules belong to one hub, so none may be requested before a hub is chosen.
    EXPECT_TRUE(sent("GET", "/VoiceHub/rules/get").isEmpty());

    st->selectHub("h1");
    ASSERT_TRUE(eventually([&] { return !st->settingsLoading() && !st->rulesLoading(); }));
    harness().settle();
    EXPECT_FALSE(isShown(page, "voiceHubChooser"));
    EXPECT_EQ(textOf(page, "voiceHubName"), "Kitchen");
    EXPECT_EQ(textOf(page, "volumeText"), "83%");
    // The slider keeps the raw 82.5 while the label rounds it to 83%. If the slider snapped to a
    // step and wrote that back, the card would look edited and the save button checked below would
    // be enabled.
    QQuickItem* slider = find(page, "volumeSlider");
    ASSERT_NE(slider, nullptr);
    // A value read between two steps stays as read.
    EXPECT_DOUBLE_EQ(slider->property("value").toDouble(), 82.5);
    EXPECT_TRUE(slider->isEnabled());
    EXPECT_TRUE(find(page, "saveSettings")->property("disabled").toBool());
    screenshots("voicehub_settings_");

    // Taps the item instead of calling setMuted, so the path from the switch to the state is
    // tested, and the slider and button must follow it.
    harness().tap(find(page, "muteSwitch"));
    EXPECT_TRUE(st->muted());
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_FALSE(find(page, "saveSettings")->property("disabled").toBool());
    // Another hub cannot be chosen now.
    st->selectHub("h2");
    EXPECT_EQ(st->selectedId(), "h1");
}

// --- the interaction log ---------------------------------------------------------------------

class VoiceHubLogs : public DeviceScreenFixture {
protected:
    void SetUp() override
    {
        DeviceScreenFixture::SetUp();
        clock.setNow(kVoiceHubNow);
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"), 24 * 3600 * 1000);
        // Covers the forms of the active flag: true, absent, false and the text "true". An absent
        // flag counts as active, the text does not. The hub h2 also has an empty name, so it is
        // listed by its id.
        backend->route(
            "GET", "/VoiceHub/getByUserId",
            FakeResponse::envelope(Json{{"voiceHubs",
                                         Json::array({{{"id", "h1"}, {"voiceHubName", "Kitchen"}, {"isActive", true}},
                                                      {{"id", "h2"}, {"voiceHubName", ""}},
                                                      {{"id", "h3"}, {"isActive", false}},
                                                      {{"id", "h4"}, {"isActive", "true"}}})}}));
        backend->route("GET", "/VoiceHub/logs", FakeResponse::envelope(Json{{"logs", kLogs}}));
    }
    // Needs no further wait, because both the hub list and the first log load are done when
    // openNow ends. It would block on a held answer, so the test with a hold uses open() instead.
    std::unique_ptr<VoiceHubLogsScreenState> opened(const QVariant& args)
    {
        auto st = std::make_unique<VoiceHubLogsScreenState>();
        runSync(st->openNow(args));
        return st;
    }
    // Flattens each row into one line of six fields in display order. An empty field leaves its
    // gap between the bars, so a value that slips into the wrong field shows up in the comparison.
    static QStringList cards(const VoiceHubLogsScreenState& st)
    {
        QStringList out;
        for (int i = 0; i < st.rows()->count(); ++i) {
            const QVariantMap r = st.rows()->get(i);
            out << QStringList{r["transcript"].toString(), r["reply"].toString(),
                               r["time"].toString(),       r["language"].toString(),
                               r["duration"].toString(),   r["errored"].toBool() ? "error" : ""}
                       .join(" | ");
        }
        return out;
    }
    QList<RecordedRequest> loads() const { return backend->requestsTo("GET", "/VoiceHub/logs"); }

    // The entries are listed oldest first and mix key spellings, wrong types, a time without a
    // zone and a time that cannot be parsed. Tests refer to them by index, so their order matters.
    const Json kLogs = Json::array({
        {{"transcript", "Lights on"},
         {"reply", "Done"},
         {"language", "en-US"},
         {"durationMs", 1500},
         {"dateTime", "2025-03-10T08:00:00Z"}},
        {{"Transcript", ""}, {"durationMs", 1500.9}, {"errored", true}, {"DateTime", "2025-03-10T09:00:00Z"}},
        {{"transcript", "What time is it"},
         {"durationMs", "1500"},
         {"errored", "true"},
         {"createdDate", "2025-03-10T10:30:00"}},
        {{"transcript", 7}, {"durationMs", 2000}, {"dateTime", "soon"}, {"createdDate", "2025-03-10T11:00:00Z"}},
    });
};

TEST_F(VoiceHubLogs, TheChooserTakesActiveHubsAndPreselectsOnlyThem)
{
    struct Case {
        QVariant args;
        const char* selected;
    };
    // Only h1 is both known and active. An inactive hub, one with a text as its flag, an unknown
    // id, a null id and no arguments all fall back to "all".
    const Case cases[] = {
        {QVariantMap{{"deviceId", "h1"}}, "h1"},        {QVariantMap{{"deviceId", "h3"}}, "all"},
        {QVariantMap{{"deviceId", "h4"}}, "all"},       {QVariantMap{{"deviceId", "nope"}}, "all"},
        {QVariantMap{{"deviceId", QVariant()}}, "all"}, {QVariant(), "all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        auto st = opened(c.args);
        EXPECT_EQ(st->selectedId(), c.selected);
        EXPECT_FALSE(st->loadingDevices());
        const RecordedRequest last = loads().last();
        // "all" is an entry of the chooser, not a hub id, so the parameter must be missing from
        // the request. QLatin1String makes this a comparison of text, not of pointers.
        if (QLatin1String(c.selected) == QLatin1String("all"))
            EXPECT_FALSE(last.query.hasQueryItem("voiceHubId"));
        else
            EXPECT_EQ(voiceHubQuery(last, "voiceHubId"), c.selected);
        // Without a choice of range the log reaches back one day from the fixed clock.
        EXPECT_EQ(voiceHubQuery(last, "from"), "2025-03-09T12:00:00.000Z");
        QStringList names;
        for (const QVariant& d : st->devices())
            names << d.toMap()["name"].toString();
        EXPECT_EQ(names, (QStringList{"All", "Kitchen", "h2"}));
    }
}

TEST_F(VoiceHubLogs, CardsShowWhatWasHeardNewestFirstAndErrorsOnlyFilters)
{
    auto st = opened(QVariant());
    // Times with a Z move to Berlin time, so 08:00 shows as 09:00, while 10:30 without a zone is
    // taken as local and stays. The text "soon" in dateTime is not replaced by the valid
    // createdDate, so that card has no time and comes last. A duration of 1500.9 ms shows as 1.5
    // s, and one given as text is left blank.
    EXPECT_EQ(cards(*st),
              (QStringList{
                  "What time is it |  | 2025-03-10 10:30:00 |  |  | ",
                  "(no speech recognized) |  | 2025-03-10 10:00:00 |  | 1.5 s | error",
                  "Lights on | Done | 2025-03-10 09:00:00 | en-US | 1.5 s | ",
                  "7 |  |  |  | 2.0 s | ",
              }));
    // Remembered to show that the filter works on the rows already loaded and asks the backend for
    // nothing.
    const auto requests = loads().size();
    st->setErrorsOnly(true);
    // Only the entry with a real true is left; the one whose "errored" is the text "true" does not
    // count.
    EXPECT_EQ(st->rows()->count(), 1);
    EXPECT_EQ(st->emptyText(), "No errored interactions");
    st->setErrorsOnly(false);
    EXPECT_EQ(st->rows()->count(), 4);
    EXPECT_EQ(loads().size(), requests);

    // Leaves one entry without an error, so the filter now hides the whole list while the log
    // itself is not empty.
    backend->route("GET", "/VoiceHub/logs", FakeResponse::envelope(Json{{"logs", Json::array({kLogs[0]})}}));
    runSync(st->reloadNow());
    st->setErrorsOnly(true);
    EXPECT_EQ(st->rows()->count(), 0);
    EXPECT_EQ(st->emptyText(), "No errored interactions");
    st->setErrorsOnly(false);
    EXPECT_EQ(st->emptyText(), "No conversations");
}

// Two changes of the query arrive while the first load is held. They must not start loads of their
// own, but be served by one more load when the first ends.
TEST_F(VoiceHubLogs, AHubChosenDuringALoadIsLoadedWhenItEnds)
{
    auto hold = std::make_shared<FakeHold>();
    backend->route("GET", "/VoiceHub/logs",
                   FakeResponse::envelope(Json{{"logs", Json::array({kLogs[0]})}}).heldBy(hold));
    auto st = std::make_unique<VoiceHubLogsScreenState>();
    st->open(QVariant());
    ASSERT_TRUE(eventually([&] { return hold->waiting() == 1; }));
    st->selectDevice("h1");
    // Seven days back from the fixed clock gives the start 2025-03-03T12:00 that the second
    // request must carry, together with the hub chosen just before.
    st->range()->preset(7);
    EXPECT_EQ(st->selectedId(), "h1");
    // The first request already hangs on the held answer with one row, so this answer with two
    // rows goes to the follow-up load. The row count then tells which answer is shown.
    backend->route("GET", "/VoiceHub/logs", FakeResponse::envelope(Json{{"logs", Json::array({kLogs[1], kLogs[2]})}}));
    hold->release();
    ASSERT_TRUE(eventually([&] { return !st->loadingDevices() && !st->loadingLogs(); }));
    // Stops the test on a wrong count, because the checks below index the second request.
    ASSERT_EQ(loads().size(), 2) << "two asks during the load make one more";
    EXPECT_EQ(voiceHubQuery(loads()[1], "voiceHubId"), "h1");
    EXPECT_EQ(voiceHubQuery(loads()[1], "from"), "2025-03-03T12:00:00.000Z");
    EXPECT_EQ(st->rows()->count(), 2);

    // A failed load keeps the list and goes to the guard.
    backend->route("GET", "/VoiceHub/logs", FakeResponse::json(500, Json{{"message", "down"}}));
    // The failure does not come out of reloadNow, the two rows stay, and the loading flag falls so
    // that later loads can run.
    runSync(st->reloadNow());
    EXPECT_EQ(st->rows()->count(), 2);
    EXPECT_FALSE(st->loadingLogs());
}

TEST_F(VoiceHubLogs, TheViewShowsCardsAsPlainText)
{
    casoru::testing::DesignFixture design;
    QQuickItem* page = openWith("VoiceHubLogsScreen", QVariantMap{{"deviceId", "h1"}}, {1000, 760});
    auto* st = stateOf<VoiceHubLogsScreenState>(page);
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(eventually([&] { return !st->loadingDevices() && st->rows()->count() == 4; }));
    harness().settle();
    EXPECT_EQ(textOf(find(page, "hubChooser"), "dropdownValue"), "Kitchen");
    // Cards are numbered by their sorted position, so index 1 is the 10:00 entry that has an error
    // and no reply, and index 2 is "Lights on" with the reply "Done".
    QQuickItem* errored = find(page, "voiceLog:1");
    ASSERT_NE(errored, nullptr);
    EXPECT_EQ(textOf(errored, "voiceLogTranscript"), "(no speech recognized)");
    EXPECT_TRUE(isShown(errored, "voiceLogError"));
    EXPECT_FALSE(isShown(errored, "voiceLogReply"));
    EXPECT_TRUE(isShown(find(page, "voiceLog:2"), "voiceLogReply"));
    // Qt's text item may render markup by default. With plain text, speech or replies that contain
    // tags appear as written.
    EXPECT_EQ(find(errored, "voiceLogTranscript")->property("textFormat").toInt(), Qt::PlainText);
    screenshots("voicehub_logs_");

    harness().tap(find(page, "errorsOnlySwitch"));
    EXPECT_TRUE(st->errorsOnly());
    harness().settle();
    EXPECT_EQ(st->rows()->count(), 1);
    // The errored card has moved from position 1 to 0, so it is looked up again instead of using
    // the earlier pointer, whose item may be gone once the rows have changed.
    EXPECT_EQ(textOf(find(page, "voiceLog:0"), "voiceLogTranscript"), "(no speech recognized)");
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join("\n").toStdString();
}

}  // namespace
