// A detector run from the AI model detail screen in the real root window,
// with a real python3 runner and a model file whose catalog entry has no
// checksum: the card asks before the file is used, the answer lets the run
// go on, its output shows, and the run ends as completed.
#include <QCryptographicHash>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/features/cameras/presentation/ai_model_detail_screen_state.h"
#include "app/features/cameras/presentation/detector_run_card_state.h"
#include "app/services/faces/python_executor.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Everything around the run card is the real window, so the test has to sign in, push the screen
// and scroll as well. The files of the run go to a temporary home that lives as long as the
// fixture.
class DetectorRunInTheWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (!QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
            GTEST_SKIP() << "no /usr/bin/python3";
        ASSERT_TRUE(home_.isValid());
        savedHome_ = qgetenv("HOME");
        // Folders made for the model are placed below HOME, so the run leaves nothing in the real
        // one. The old value is kept for TearDown.
        qputenv("HOME", home_.path().toUtf8());
        PythonExecutor::setSearchPlacesForTests(home_.filePath("no-install"), {});
    }
    void TearDown() override
    {
        // The window is taken down before HOME is put back, so while it closes it still sees the
        // temporary home.
        WindowTest::TearDown();
        PythonExecutor::resetForTests();
        qputenv("HOME", savedHome_);
    }

private:
    QTemporaryDir home_;
    QByteArray savedHome_;
};

TEST_F(DetectorRunInTheWindow, AModelWithoutChecksumIsUsedOnceTheUserSaysSo)
{
    const QByteArray weights = QByteArray("weights\n").repeated(8);
    // The script prints its own arguments, so the output shown on the card also tells which source
    // the runner was given.
    const QByteArray script = "import sys\nprint('watching', ' '.join(sys.argv[1:]), flush=True)\n"
                              "print('camera 1: 1 face, Alice 0.91', flush=True)\n";
    backend->route("GET", "/cameras",
                   FakeResponse::envelope(
                       Json{{"cameras", Json::array({Json{{"id", "c1"}, {"name", "Door"}, {"cameraType", "ip"}}})}}));
    backend->route("GET", "/pictures/labelsAndTypes",
                   FakeResponse::envelope(Json{{"items", Json::array({Json{{"label", "Alice"}, {"type", "face"}}})}}));
    backend->route("GET", "/pictures/byLabelAndType", FakeResponse::envelope(Json{{"pictures", Json::array()}}));
    const Json labels = Json::array({Json{{"label", "Alice"}, {"type", "face"}, {"labelId", "face::Alice"}}});
    // Two exact paths are answered for c1: the plain list of assignments, and the details with the
    // stream address that the run uses. Other paths get an empty list. The labels are copied into
    // the handler, which both answers share.
    backend->route("GET", "/api/cameras/*", [labels](const RecordedRequest& r) {
        if (r.path == "/api/cameras/c1/ai-models")
            return FakeResponse::envelope(
                Json::array({Json{{"id", "a1"}, {"modelId", "m1"}, {"executionMode", "local"}, {"labels", labels}}}));
        if (r.path == "/api/cameras/c1/ai-models/details")
            return FakeResponse::envelope(
                Json::array({Json{{"id", "a1"},
                                  {"camera", Json{{"id", "c1"}, {"streamUrl", "rtsp://door"}}},
                                  {"model", Json{{"id", "m1"}}},
                                  {"labels", labels}}}));
        return FakeResponse::envelope(Json::array());
    });
    backend->route("GET", "/files/*", [weights, script](const RecordedRequest& r) {
        return FakeResponse::text(200, r.path.endsWith(".py") ? script : weights, "application/octet-stream");
    });
    // Signing in comes after the routes are set, so requests made on the way already find their
    // answers.
    ASSERT_TRUE(openSignedIn());

    const std::string files = (backend->baseUrl() + "/files/").toStdString();
    // The model's address has no sha256 beside it, which is what raises the question. The runner
    // does carry its digest, so the question is about weights.bin alone.
    const Json model{
        {"id", "m1"},
        {"modelName", "Face Detector"},
        {"version", "1.0.0"},
        {"modelUrl", files + "weights.bin"},
        {"detectorRunners",
         Json::array(
             {Json{{"os", "linux"},
                   {"runners",
                    Json::array({Json{
                        {"order", 1},
                        {"runnerName", "face_runner"},
                        {"runnerFileUrl", files + "face_runner.py"},
                        {"sha256",
                         QCryptographicHash::hash(script, QCryptographicHash::Sha256).toHex().toStdString()}}})}}})}};
    window().navigator()->pushScreen("AiModelDetailScreen", {{"modelJson", QString::fromStdString(model.dump())}});
    ASSERT_TRUE(window().waitFor([&] { return topIs("AiModelDetailScreen"); }, 8000));
    QQuickItem* page = window().topScreen();
    auto* st = page->property("screenState").value<AiModelDetailScreenState*>();
    auto* run = page->property("runState").value<DetectorRunCardState*>();
    ASSERT_NE(st, nullptr);
    ASSERT_NE(run, nullptr);
    // The form must be filled before the run starts, as the test ticks no camera or label itself
    // and relies on those of the stored assignment.
    ASSERT_TRUE(window().waitFor([&] { return st->formPrefilled(); }, 8000));
    // The run card sits below the fold: scrolled to, as a person would.
    QQuickItem* form = find(page, "detailForm");
    // Brings item to the middle of the window.
    const auto reveal = [&](const char* name) {
        // A page still sliding in would give a moving position, so the place is measured only once
        // the pages have settled, and the new scroll position is waited for in turn.
        window().waitForPagesShown();
        QQuickItem* target = find(page, name);
        // The distance from the middle of the window: in a window 800 high, an item at y 900 gives
        // 500, and a contentY of 100 becomes 600. For an item near the top the sum can drop below
        // zero, and the max keeps the form from scrolling above its start.
        const qreal shift = target->mapToScene(QPointF(0, 0)).y() - window().window()->height() / 2.0;
        form->setProperty("contentY", std::max(0.0, form->property("contentY").toReal() + shift));
        window().waitForPagesShown();
    };
    reveal("runNow");

    click(find(page, "runNow"));
    // A question that is not empty means the run is waiting for an answer.
    ASSERT_TRUE(window().waitFor([&] { return !run->question().isEmpty(); }, 30000));
    reveal("runQuestionYes");
    EXPECT_EQ(textOf(page, "runQuestionText"), "Use weights.bin? It comes with no checksum from the catalog.");
    EXPECT_TRUE(find(page, "runQuestion")->isVisible());
    // The status still names the step before the download's use, so the run has not gone on
    // without the answer.
    EXPECT_EQ(textOf(page, "runStatus"), "Preparing folders");
    saveWindowShots(window(), "detector_run_question_");

    click(find(page, "runQuestionYes"));
    // The test waits for the notice because the answer only resumes the run; the download of the
    // runner and the Python process still follow.
    ASSERT_TRUE(window().waitFor([&] { return notices.contains("Detector run completed"); }, 30000));
    reveal("runOutputPanel");
    EXPECT_FALSE(find(page, "runQuestion")->isVisible());
    EXPECT_TRUE(find(page, "runOutputPanel")->isVisible());
    // The first line is the script's greeting with its arguments joined by spaces, so it shows
    // that the address from the details reached the runner. The text must match whole, down to the
    // last line break.
    EXPECT_EQ(textOf(page, "runOutput"), "watching --camera rtsp://door\ncamera 1: 1 face, Alice 0.91\n");
    EXPECT_FALSE(find(page, "runError")->isVisible());
    saveWindowShots(window(), "detector_run_done_");
}

}  // namespace
