// The AI detector screen in the real root window, opened by its route: the
// "Train Model" tab lists the backend's catalog, "Start Training" submits the
// chosen label and the success banner and notice appear; the "AI Runner" tab
// shows the runner's log.

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/features/ai_detector/presentation/ai_detector_screen_state.h"
#include "app/observability/message_service.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Trains a label from end to end in the root window: the page is opened by its route, its tabs are
// clicked, and the request the backend recorded is checked beside the banner and the notice. The
// routes are set before signing in, so they are ready when the page loads its labels and catalog.
// Neither a label nor a model is clicked, as the page selects the first of each by itself and the
// start button sends those. On the runner tab no run is started.
class AiDetectorInTheWindow : public WindowTest {};

TEST_F(AiDetectorInTheWindow, OpenedByItsRouteItTrainsTheChosenLabelAndSaysSo)
{
    backend->route("GET", "/pictures/labelsAndTypes",
                   FakeResponse::envelope(Json{{"items", Json::array({Json{{"label", "Alice"}, {"type", "face"}}})}}));
    backend->route("GET", "/ai-models/catalog",
                   FakeResponse::envelope(Json{{"value",
                                                Json::array({Json{{"id", "m1"},
                                                                  {"model", "Person detector"},
                                                                  {"modelVersion", "8n"},
                                                                  {"description", "Finds people"}}})}}));
    backend->route("POST", "/ai-training/runs", FakeResponse::envelope(Json{{"runId", "r1"}}));
    ASSERT_TRUE(openSignedIn());
    QQuickItem* page = push("/dashboard/ai-detector", QVariant(), "AiDetectorScreen");
    ASSERT_NE(page, nullptr);
    window().waitForPagesShown();
    auto* st = page->property("screenState").value<AiDetectorScreenState*>();
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->currentTab(), 0);

    saveWindowShots(window(), "ai_detector_window_pictures_");
    click(find(page, "aiDetectorTab:1"));
    ASSERT_TRUE(window().waitFor([&] { return find(page, "trainModelTab")->isVisible(); }, 4000))
        << "on tab " << st->currentTab();
    // The title appears once the catalog is loaded and its model selected. Clicking the start
    // button earlier could meet a page with no model.
    ASSERT_TRUE(window().waitFor([&] { return textOf(page, "modelDetailsTitle") == "Person detector (8n)"; }, 8000));
    saveWindowShots(window(), "ai_detector_window_train_");

    click(find(page, "startTraining"));
    ASSERT_TRUE(window().waitFor([&] { return find(page, "trainingStatusBanner")->isVisible(); }, 8000));
    EXPECT_EQ(find(page, "trainingStatusBanner")->property("text").toString(), "Training started. Run ID: r1");
    // The notice is waited for separately from the banner, as the two need not appear at the same
    // moment.
    EXPECT_TRUE(
        window().waitFor([] { return MessageService::instance()->text() == "Training request submitted"; }, 4000));
    const QList<RecordedRequest> sent = backend->requestsTo("POST", "/ai-training/runs");
    // Asserted and not just expected, because the next line reads the first element.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].json["labels"], Json::array({"Alice"}));
    saveWindowShots(window(), "ai_detector_window_trained_");

    click(find(page, "aiDetectorTab:2"));
    ASSERT_TRUE(window().waitFor([&] { return find(page, "aiRunnerTab")->isVisible(); }, 4000));
    // Checks the beginning alone, so the test does not depend on the state the runner reports.
    EXPECT_TRUE(textOf(page, "runnerStatus").startsWith("Status: "));
    saveWindowShots(window(), "ai_detector_window_runner_");
}

}  // namespace
