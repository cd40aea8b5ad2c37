// The AI model detail screen in the real root window, opened from its
// catalog record as the AI Runners tab opens it: the saved assignment fills
// the form, the webcam row carries its badge, and a change saves.
#include <gtest/gtest.h>

#include "app/core/service_registry.h"
#include "app/features/cameras/presentation/ai_model_detail_screen_state.h"
#include "app/platform/local_webcam_lister.h"
#include "app/services/cameras/host_device_identity.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Lists exactly one webcam, with the device id "x". The camera record local_x below carries the
// same id as its localDeviceId, so the lister and the backend describe the same webcam.
class DetailWindowWebcams : public LocalWebcamLister {
public:
    QList<VideoInput> videoInputs() override { return {{"x", "Desk cam"}}; }
};

// Adds only the webcam lister to the window fixture; the backend routes are set up by the test
// itself, because each answer is tied to a value checked at its end.
class AiModelDetailInTheWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The registry receives the address of a fixture member, not an object of its own. The
        // entry therefore has to be withdrawn again in TearDown, before the fixture and its member
        // are destroyed.
        ServiceRegistry::current().borrow<LocalWebcamLister>(&webcams);
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        ServiceRegistry::current().forget<LocalWebcamLister>(&webcams);
    }
    DetailWindowWebcams webcams;
};

TEST_F(AiModelDetailInTheWindow, TheSavedAssignmentFillsTheFormAndAChangeSaves)
{
    // The id is read at run time, so the local_x record belongs to whichever computer runs the
    // test. A fixed text here would turn the webcam into one served by another host.
    const std::string host = HostDeviceIdentity::deviceId().toStdString();
    // Each record has a part to play: c1 holds the saved assignment, c2 is passed to the screen as
    // unavailable, and local_x is the webcam of this computer.
    backend->route(
        "GET", "/cameras",
        FakeResponse::envelope(Json{{"cameras",
                                     Json::array({Json{{"id", "c1"}, {"name", "Front door"}, {"cameraType", "ip"}},
                                                  Json{{"id", "c2"}, {"name", "Garden"}, {"cameraType", "ip"}},
                                                  Json{{"id", "local_x"},
                                                       {"name", "Desk cam"},
                                                       {"cameraType", "local"},
                                                       {"localDeviceId", "x"},
                                                       {"localLabel", "Desk cam"},
                                                       {"hostDeviceId", host}}})}}));
    backend->route("GET", "/Hub/getByUserId",
                   FakeResponse::envelope(
                       Json{{"Hubs", Json::array({Json{{"deviceId", "h1"}, {"deviceName", "Living room hub"}}})}}));
    // Two face labels are offered but the saved assignment uses only Alice. Bob stays free for the
    // change made later.
    backend->route("GET", "/pictures/labelsAndTypes",
                   FakeResponse::envelope(Json{{"items",
                                                Json::array({Json{{"label", "Alice"}, {"type", "face"}},
                                                             Json{{"label", "Bob"}, {"type", "face"}}})}}));
    backend->route(
        "GET", "/connections/list",
        FakeResponse::envelope(
            Json{{"data",
                  Json::array({Json{{"connectionId", "k1"},
                                    {"user", Json{{"userId", "u2"}, {"firstName", "Bea"}, {"lastName", "Lind"}}}}})}}));
    // Every value set here comes back in a later check: hub h1 as the mode, Alice as the chosen
    // label, email as a channel, u2 as the recipient and 600 as the cooldown text.
    const Json saved = Json::parse(R"([{"id": "a1", "modelId": "m1", "executionMode": "hub:h1",
        "labels": [{"label": "Alice", "type": "face", "labelId": "face::Alice"}],
        "notificationChannels": {"push": true, "email": true, "sms": false},
        "notificationRecipients": ["u2"], "notificationCooldownSeconds": 600}])");
    // The wildcard answers for whichever camera is asked about, but only c1 gets the saved list;
    // the others get an empty one. That gives hub h1 a single assignment, which the mode text
    // later shows as 1/5.
    backend->route("GET", "/api/cameras/*", [saved](const RecordedRequest& r) {
        return FakeResponse::envelope(r.path == "/api/cameras/c1/ai-models" ? saved : Json::array());
    });
    backend->route("PUT", "/api/cameras/*", FakeResponse::envelope(nullptr));
    ASSERT_TRUE(openSignedIn());

    const Json model{{"id", "m1"},
                     {"modelName", "Face Detector"},
                     {"version", "1.0.0"},
                     {"modelType", "face"},
                     {"note", "Finds the faces of your labelled people."},
                     {"detectorRunners",
                      Json::array({Json{{"os", "linux"}, {"runners", Json::array({Json{{"runnerName", "face"}}})}}})}};
    // The model travels as JSON text and the unavailable cameras as a list of ids, so the route
    // arguments hold plain Qt values and no application type.
    window().navigator()->pushScreen(
        "AiModelDetailScreen",
        {{"modelJson", QString::fromStdString(model.dump())}, {"unavailableCameraIds", QStringList{"c2"}}});
    ASSERT_TRUE(window().waitFor([&] { return topIs("AiModelDetailScreen"); }, 8000));
    QQuickItem* page = window().topScreen();
    // The cast gives a null pointer when the property holds another type, so the check has to come
    // before the first use of st.
    auto* st = page->property("screenState").value<AiModelDetailScreenState*>();
    ASSERT_NE(st, nullptr);
    // The form and the connections load separately. Both must be finished before the checks below,
    // since the recipient row for u2 comes from the connections list and its selection from the
    // saved assignment.
    ASSERT_TRUE(window().waitFor([&] { return st->formPrefilled() && !st->connectionsLoading(); }, 8000));
    window().waitForPagesShown();

    EXPECT_EQ(textOf(page, "modeValue"), "Hub: Living room hub (1/5)");
    EXPECT_EQ(textOf(page, "modeHint"), "Hub limit is 5 assignments per hub.");
    EXPECT_TRUE(find(page, "camera:c1")->property("checked").toBool());
    EXPECT_FALSE(find(page, "camera:c2")->isEnabled());
    // A label row is named by type and label joined with "::", the same form as the labelId in the
    // saved record.
    EXPECT_TRUE(find(page, "label:face::Alice")->property("selected").toBool());
    EXPECT_TRUE(find(page, "recipient:u2")->property("selected").toBool());
    EXPECT_TRUE(find(page, "channelEmail")->property("selected").toBool());
    EXPECT_EQ(find(page, "cooldownField")->property("text").toString(), "600");
    saveWindowShots(window(), "ai_model_detail_window_");

    // This adds a second label to the one already selected, so the saved request must hold two.
    click(find(page, "label:face::Bob"));
    // The button sits below the fold: scrolled to, as a person would.
    QQuickItem* form = find(page, "detailForm");
    // The largest scroll offset is the content height less the visible height. With a content of
    // 1400 and a form of 600, for example, contentY becomes 800 and the last row touches the lower
    // edge.
    form->setProperty("contentY", form->property("contentHeight").toReal() - form->height());
    window().waitForPagesShown();
    saveWindowShots(window(), "ai_model_detail_window_bottom_");
    click(find(page, "updateAssignment"));
    // The notice marks the end of saving, so the requests are counted only after it has appeared.
    ASSERT_TRUE(window().waitFor([&] { return notices.contains("Assignments updated"); }, 8000));
    QList<RecordedRequest> puts;
    // The backend records the loading requests as well, so the list is narrowed to PUT before it
    // is counted.
    for (const RecordedRequest& r : backend->requests()) {
        if (r.method == "PUT")
            puts << r;
    }
    // One changed assignment gives one request, addressed to assignment a1 of camera c1. A second
    // PUT would mean that a camera without this assignment was written too.
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts[0].path, "/api/cameras/c1/ai-models/a1");
    EXPECT_EQ(puts[0].json["labels"].size(), 2u);
    // The mode was not touched in the form, so the request must carry the loaded value on and not
    // drop or reset it.
    EXPECT_EQ(puts[0].json["executionMode"], "hub:h1");
}

}  // namespace
