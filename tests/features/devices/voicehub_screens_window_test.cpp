// The voice hub screens in the real root window, reached from the voice hub
// tile's routes: the settings of the tile's hub, where muting the
// microphone stops the volume slider, and the hub's interaction log.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QtTest/QTest>

#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::FakeResponse;
using casoru::testing::Json;

// Adds nothing to WindowTest; the separate name groups these tests in the run's output.
class VoiceHubInTheWindow : public casoru::testing::WindowTest {};

// Opens both screens for hub 42 in one signed-in window, one after the other. The routes are set
// before sign-in, so whatever the app asks for while it starts already has its answer.
TEST_F(VoiceHubInTheWindow, TheTilesRoutesOpenTheHubsSettingsAndLog)
{
    // The whole app runs here and may ask for more than the routes below name; such requests get
    // an empty object in a normal envelope instead of an error.
    backend->setFallback(
        [](const casoru::testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
    // The id must equal the voiceHubId pushed below, because the settings page picks its hub by
    // it. The other values come back on screen, with 60 shown as "60%".
    backend->route("GET", "/VoiceHub/getByUserId",
                   FakeResponse::envelope(Json{{"voiceHubs",
                                                Json::array({{{"id", "42"},
                                                              {"voiceHubName", "Kitchen voice hub"},
                                                              {"wakeWord", "hey kitchen"},
                                                              {"volume", 60}}})}}));
    backend->route("GET", "/VoiceHub/rules/get", FakeResponse::envelope(Json{{"rules", Json::array()}}));
    backend->route("GET", "/VoiceHub/logs",
                   FakeResponse::envelope(Json{{"logs",
                                                Json::array({{{"transcript", "Turn on the lamp"},
                                                              {"reply", "The lamp is on."},
                                                              {"durationMs", 1200},
                                                              {"dateTime", "2025-03-10T08:00:00Z"}}})}}));
    // Tall enough that the mute switch sits above the bottom bar even when a
    // connection banner pushes the page down.
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard"), QSize(1000, 1600)));
    AppWindow& w = window();

    QQuickItem* settings =
        push("/dashboard/voicehub-actions", QVariantMap{{"voiceHubId", "42"}}, "VoiceHubActionsScreen");
    ASSERT_NE(settings, nullptr);
    // The volume text is the sign that the hub's data has arrived; once it reads "60%", the name
    // and wake word can be read without a wait of their own.
    ASSERT_TRUE(w.waitFor([&] { return textOf(settings, "volumeText") == "60%"; }, 4000));
    EXPECT_EQ(textOf(settings, "voiceHubName"), "Kitchen voice hub");
    EXPECT_EQ(find(find(settings, "wakeWordField"), "fieldInput")->property("text").toString(), "hey kitchen");
    QQuickItem* slider = find(settings, "volumeSlider");
    ASSERT_NE(slider, nullptr);
    // The slider has to start enabled, or the wait after the click on the mute switch would pass
    // without the switch having done anything.
    EXPECT_TRUE(slider->isEnabled());
    click(find(settings, "muteSwitch"));
    ASSERT_TRUE(w.waitFor([&] { return !slider->isEnabled(); }));
    // Muting turns off the slider alone: the settings can still be saved.
    EXPECT_FALSE(find(settings, "saveSettings")->property("disabled").toBool());

    QQuickItem* logs = push("/dashboard/voicehub-logs", QVariantMap{{"deviceId", "42"}}, "VoiceHubLogsScreen");
    ASSERT_NE(logs, nullptr);
    QQuickItem* card = nullptr;
    // The lambda stores what it finds in card on each poll, so card is set once the wait succeeds.
    // The row may exist before it is shown, hence the test for visibility too.
    ASSERT_TRUE(w.waitFor([&] { return (card = find(logs, "voiceLog:0")) != nullptr && card->isVisible(); }, 4000));
    EXPECT_EQ(textOf(card, "voiceLogTranscript"), "Turn on the lamp");
    EXPECT_EQ(textOf(card, "voiceLogReply"), "The lamp is on.");
    // 1200 ms from the route is shown in seconds with one decimal.
    EXPECT_EQ(textOf(card, "voiceLogDuration"), "1.2 s");
    // The page is given the hub as deviceId but must send it to the backend as voiceHubId.
    EXPECT_EQ(backend->requestsTo("GET", "/VoiceHub/logs").last().query.queryItemValue("voiceHubId"), "42");
    EXPECT_TRUE(find(logs, "mainBottomNav")->isVisible());
    // Warnings gathered while both pages were open fail the test, and their text is printed with
    // the failure.
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

// Follows the rules card from a failed read, where Save stays off even after a change, through
// Retry to a good read, where a change turns Save on.
TEST_F(VoiceHubInTheWindow, AFailedRulesReadSaysWhySaveIsOffAndRetries)
{
    backend->setFallback(
        [](const casoru::testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
    backend->route(
        "GET", "/VoiceHub/getByUserId",
        FakeResponse::envelope(Json{{"voiceHubs", Json::array({{{"id", "42"}, {"voiceHubName", "Hall"}}})}}));
    backend->route("GET", "/VoiceHub/rules/get", FakeResponse::json(500, Json{{"message", "down"}}));
    // Tall enough that the rules card sits above the bottom bar.
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard"), QSize(1000, 1600)));
    AppWindow& w = window();
    QQuickItem* page = push("/dashboard/voicehub-actions", QVariantMap{{"voiceHubId", "42"}}, "VoiceHubActionsScreen");
    ASSERT_NE(page, nullptr);
    // The notice exists while still hidden, so it is looked up once and its visibility is what the
    // waits watch.
    QQuickItem* why = find(page, "rulesReadFailed");
    ASSERT_NE(why, nullptr);
    ASSERT_TRUE(w.waitFor([&] { return why->isVisible(); }, 4000));
    EXPECT_EQ(textOf(page, "rulesReadFailedText"), "The hub's rules could not be loaded, so they cannot be saved yet.");
    // Changing a switch would give Save something to store; it must stay off all the same, since
    // the rules were never read.
    click(find(page, "notifySwitch"));
    EXPECT_TRUE(find(page, "saveRules")->property("disabled").toBool());

    // The page reads the rules again once the list of hubs arrives, which a
    // loaded machine may bring after this point: let the reads come to rest
    // before the retry's own is counted.
    ASSERT_TRUE(w.waitFor([&] { return !backend->requestsTo("GET", "/VoiceHub/getByUserId").isEmpty(); }, 4000));
    // The condition that is never true makes waitFor a plain 800 ms pause. The loop ends at the
    // first pause that brings no new read: with counts of 1, 2 and 2 it goes round once more after
    // the 2 and then stops.
    for (auto seen = backend->requestsTo("GET", "/VoiceHub/rules/get").size();;) {
        w.waitFor([] { return false; }, 800);
        const auto now = backend->requestsTo("GET", "/VoiceHub/rules/get").size();
        if (now == seen)
            break;
        seen = now;
    }
    ASSERT_TRUE(why->isVisible());
    // The good answer must be in place before the click, or Retry would meet the 500 again.
    backend->route("GET", "/VoiceHub/rules/get", FakeResponse::envelope(Json{{"rules", Json::array()}}));
    const auto readsBefore = backend->requestsTo("GET", "/VoiceHub/rules/get").size();
    click(find(page, "retryRules"));
    // Waiting for the spinner as well means the read has ended, not merely that the notice has
    // made way for it.
    ASSERT_TRUE(w.waitFor([&] { return !why->isVisible() && !find(page, "rulesSpinner")->isVisible(); }, 4000));
    // Retry reads once more.
    EXPECT_EQ(backend->requestsTo("GET", "/VoiceHub/rules/get").size(), readsBefore + 1);
    // With the rules read, the same kind of change that left Save off before now turns it on.
    click(find(page, "notifySwitch"));
    ASSERT_TRUE(w.waitFor([&] { return !find(page, "saveRules")->property("disabled").toBool(); }));
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

}  // namespace
}  // namespace casoru
