// The "Run Options" card of the AI model detail screen through its real QML
// view, over the HTTPS fake backend (assignments, stream addresses, model and
// runner files) with real python3 runners: the checks before a run, the
// sources and labels a run gets, and how a failing, a cancelled and a closed
// run end on the card.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include "app/core/service_registry.h"
#include "app/features/cameras/domain/local_ai_model_runner.h"
#include "app/features/cameras/presentation/ai_model_detail_screen_state.h"
#include "app/features/cameras/presentation/detector_run_card_state.h"
#include "app/platform/local_webcam_lister.h"
#include "app/services/cameras/host_device_identity.h"
#include "app/services/faces/python_executor.h"
#include "tests/features/settings/account_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// MD5("local_x") in the 8-4-4-4-12 form, worked out apart from the code.
const char* const kRunCardLocalXHash = "468d748d-f819-9871-026a-0964c706aa97";

// Notes its arguments beside itself, prints a line, then runs `tail`.
QByteArray runCardScript(const QByteArray& tail)
{
    // The arguments are written and the file closed before the line is printed, so whoever has
    // seen the line can read argv.json. The flush matters because Python holds back output to a
    // pipe; without it, a script that goes on to sleep would seem silent. The first argument, the
    // script's own path, is left out.
    return "import json, os, sys, time\n"
           "here = os.path.dirname(os.path.abspath(__file__))\n"
           "with open(os.path.join(here, 'argv.json'), 'w') as f:\n"
           "    json.dump({'argv': sys.argv[1:], 'pid': os.getpid()}, f)\n"
           "print('detector says hello', flush=True)\n" +
        tail;
}

class RunCardWebcams : public LocalWebcamLister {
public:
    // The one webcam has the device id x, the same as localDeviceId of the account's camera
    // local_x, so that camera counts as present on this computer.
    QList<VideoInput> videoInputs() override { return {{"x", "Desk cam"}}; }
};

// The fixture lets a run go through for real: files come from the fake backend, are written under
// a temporary home and are started with the system's Python. Tests shape a run by filling
// detailsOf and replacing script, then call open(), tick cameras and labels by tapping, and wait
// for the closing notice.
class DetectorRunCardTest : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        if (!QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
            GTEST_SKIP() << "no /usr/bin/python3";
        ASSERT_TRUE(home_.isValid());
        // HOME is kept before it is replaced. With the temporary directory in its place, the
        // folders of a run land there, which is where argvSeen() looks.
        savedHome_ = qgetenv("HOME");
        qputenv("HOME", home_.path().toUtf8());
        // Nothing here creates the directory no-install, so the search for an installed Python
        // finds nothing in it.
        PythonExecutor::setSearchPlacesForTests(home_.filePath("no-install"), {});
        ServiceRegistry::current().borrow<LocalWebcamLister>(&webcams);
        const std::string host = HostDeviceIdentity::deviceId().toStdString();
        // One network camera and one webcam of this host. The webcam's localIndex of 2 comes back
        // in the run's arguments as a second source beside its device id.
        backend->route(
            "GET", "/cameras",
            FakeResponse::envelope(Json{{"cameras",
                                         Json::array({Json{{"id", "c1"}, {"name", "Door"}, {"cameraType", "ip"}},
                                                      Json{{"id", "local_x"},
                                                           {"name", "Desk cam"},
                                                           {"cameraType", "local"},
                                                           {"localDeviceId", "x"},
                                                           {"localIndex", 2},
                                                           {"hostDeviceId", host}}})}}));
        backend->route("GET", "/pictures/labelsAndTypes",
                       FakeResponse::envelope(Json{{"items",
                                                    Json::array({Json{{"label", "Alice"}, {"type", "face"}},
                                                                 Json{{"label", "Rex"}, {"type", "object"}}})}}));
        backend->route("GET", "/pictures/byLabelAndType", FakeResponse::envelope(Json{{"pictures", Json::array()}}));
        // Split at the slashes, /api/cameras/c1/ai-models/details has c1 as section 3, counting
        // the empty part before the first slash as 0. Only paths ending in /details look into
        // detailsOf; other paths, and cameras without an entry, get an empty list, which means no
        // assignment.
        backend->route("GET", "/api/cameras/*", [this](const RecordedRequest& r) {
            const std::string camera = r.path.section('/', 3, 3).toStdString();
            const bool details = r.path.endsWith("/details");
            const auto it = details ? detailsOf.find(camera) : detailsOf.end();
            return FakeResponse::envelope(it == detailsOf.end() ? Json::array() : it->second);
        });
        // This address is needed when the assignment on c1 carries an empty streamUrl.
        backend->route("GET", "/cameras/c1/stream-url",
                       FakeResponse::envelope(Json{{"url", "rtsp://10.0.0.5/live?token=abc"}}));
        // The bytes are read from the members at each request, so a test's own script is served
        // without setting the route again.
        backend->route("GET", "/files/*", [this](const RecordedRequest& r) {
            return FakeResponse::text(200, r.path.endsWith(".py") ? script : weights, "application/octet-stream");
        });
    }
    void TearDown() override
    {
        ServiceRegistry::current().forget<LocalWebcamLister>(&webcams);
        PythonExecutor::resetForTests();
        // The process goes back to its former home, since the temporary directory is removed with
        // the fixture and later tests share the same environment.
        qputenv("HOME", savedHome_);
        AccountFixture::TearDown();
    }

    std::string url(const char* name) const { return (backend->baseUrl() + "/files/").toStdString() + name; }
    // Lowercase hex of the SHA-256, used for both the weights and the runner file.
    static std::string digest(const QByteArray& b)
    {
        return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex().toStdString();
    }
    // The digests are taken from weights and script at the time of the call, which is inside
    // open(). A test that wants another script must therefore set it before open(), or the served
    // file would not match its checksum.
    Json modelJson() const
    {
        return Json{{"id", "m1"},
                    {"modelName", "Face Detector"},
                    {"version", "1.2"},
                    {"modelUrl", url("weights.bin")},
                    {"sha256", digest(weights)},
                    {"detectorRunners",
                     Json::array({Json{{"os", "linux"},
                                       {"runners",
                                        Json::array({Json{{"order", 1},
                                                          {"runnerName", "echo"},
                                                          {"runnerFileUrl", url("echo.py")},
                                                          {"sha256", digest(script)}}})}}})}};
    }
    // An assignment of this model on a camera, as the details answer it.
    static Json assignment(const char* camera, const Json& labels, const char* streamUrl = "")
    {
        // Left out, streamUrl is empty, and the run has to ask the backend for the camera's
        // address. The camera argument must be the id used in the request path, which for the
        // webcam is the hashed form.
        return Json{{"id", std::string("a-") + camera},
                    {"camera", Json{{"id", camera}, {"name", ""}, {"streamUrl", streamUrl}}},
                    {"model", Json{{"id", "m1"}, {"modelName", "Face Detector"}}},
                    {"labels", labels}};
    }

    DetectorRunCardState* open()
    {
        // The model goes into the QML as text between single quotes, so its JSON must hold no
        // single quote and no backslash. The values in modelJson() have neither.
        const QByteArray qml = "import Casoru.Features\nAiModelDetailScreen { route: ({screenArgs: {modelJson: '" +
            QByteArray::fromStdString(modelJson().dump()) + "'}}) }";
        screen = harness().show(qml, {900, 1600});
        if (!screen)
            return nullptr;
        // Besides returning the run card's state, open() fills screen and st, which item() and
        // tap() or the tests rely on. It waits until the cameras are loaded and the labels are
        // there, because the taps that follow need their rows.
        st = screen->property("screenState").value<AiModelDetailScreenState*>();
        auto* run = screen->property("runState").value<DetectorRunCardState*>();
        EXPECT_TRUE(waitUntil([&] { return st && !st->camerasLoading() && !st->labelsVariant().isEmpty(); }));
        harness().settle();
        return run;
    }
    // Valid only between open() and the moment the page is replaced, as it searches below the
    // stored screen.
    QQuickItem* item(const QString& name) const { return QmlHarness::find(screen, name); }
    void tap(const QString& name)
    {
        QQuickItem* target = item(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        harness().tap(target);
    }
    bool waitForNotice(const QString& text, int ms = 30000)
    {
        // This matches a notice shown at any time since the list was last cleared, so a test
        // waiting for the same text twice has to clear it in between.
        return waitUntil([&] { return shown.contains(text); }, ms);
    }
    // Model and runner files are both served below /files/, so a count of zero shows that a run
    // stopped before fetching either.
    int fileGets() const
    {
        int n = 0;
        for (const RecordedRequest& r : backend->requests())
            n += r.path.startsWith("/files/") ? 1 : 0;
        return n;
    }
    Json argvSeen() const
    {
        // The script writes its notes beside itself, so the path is that of the runner with the
        // file name exchanged. The folder name joins the model's name, version and id, with the
        // space turned into an underscore; changing one of them in modelJson() moves it.
        QFile f(home_.filePath("casoru/Face_Detector_1.2_m1/runners/echo.py").replace("echo.py", "argv.json"));
        if (!f.open(QIODevice::ReadOnly))
            return nullptr;
        // Parsing without exceptions gives a discarded value for broken text, so a half-made file
        // fails the test's is_object() check instead of throwing.
        return Json::parse(f.readAll().toStdString(), nullptr, false);
    }

    RunCardWebcams webcams;
    // The assignments by camera id as it stands in the request path.
    std::map<std::string, Json> detailsOf;
    QByteArray weights = QByteArray("weights\n").repeated(16);
    // With an empty tail the script prints its line and ends with code 0, which is a completed
    // run.
    QByteArray script = runCardScript({});
    QQuickItem* screen = nullptr;
    AiModelDetailScreenState* st = nullptr;

private:
    QTemporaryDir home_;
    QByteArray savedHome_;
};

TEST_F(DetectorRunCardTest, ARunNeedsACameraAndALabelAndOnlySaysSo)
{
    DetectorRunCardState* run = open();
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(QmlHarness::find(item("runCard"), "cardTitle")->property("text").toString(), "Run Options");
    EXPECT_FALSE(run->canRun());
    EXPECT_TRUE(item("runNow")->property("disabled").toBool());
    // Called directly because the button is disabled and a tap would not get through. The check
    // for a camera must therefore sit in runNow() too, not just in the button.
    run->runNow();
    ASSERT_TRUE(waitForNotice("Select at least one camera to run", 5000));

    tap("camera:c1");
    // A ticked camera alone enables the button; a missing label is reported only when the run is
    // asked for.
    EXPECT_TRUE(run->canRun());
    EXPECT_FALSE(item("runNow")->property("disabled").toBool());
    tap("runNow");
    ASSERT_TRUE(waitForNotice("Select at least one label to run the detector", 5000));
    EXPECT_FALSE(run->running());
    EXPECT_FALSE(item("runError")->isVisible());
}

TEST_F(DetectorRunCardTest, ANetworkCameraWithoutThisModelFailsBeforeAnythingIsFetched)
{
    DetectorRunCardState* run = open();
    ASSERT_NE(run, nullptr);
    tap("camera:c1");
    // Both cameras are ticked while detailsOf is empty, so neither has the model. The error names
    // Door, the network camera.
    tap("camera:local_x");
    tap("label:face::Alice");
    tap("runNow");
    ASSERT_TRUE(waitForNotice("Detector run failed"));
    harness().settle();
    const QString expected = "Exception: Model \"Face Detector\" is not assigned to Door";
    // The same message shows up three ways: error() holds it bare, while the error line and the
    // output panel put "Error: " before it.
    EXPECT_EQ(run->error(), expected);
    EXPECT_EQ(item("runError")->property("text").toString(), "Error: " + expected);
    EXPECT_TRUE(item("runError")->isVisible());
    EXPECT_EQ(run->output(), "Error: " + expected);
    EXPECT_TRUE(item("runOutputPanel")->isVisible());
    EXPECT_FALSE(run->running());
    // The assignment is checked before the downloads, so no file has been asked for.
    EXPECT_EQ(fileGets(), 0);
}

TEST_F(DetectorRunCardTest, TheRunGetsEachCamerasSourceAndTheTickedAssignedLabels)
{
    // The door has both labels assigned but no stream address, so its source must come from the
    // stream-url route.
    detailsOf["c1"] = Json::array({assignment(
        "c1", Json::array({Json{{"label", "Alice"}, {"type", "face"}}, Json{{"label", "Rex"}, {"type", "object"}}}))});
    // The webcam's details are asked for under the hashed id, not under local_x. Its label is
    // given only as a labelId, so the run has to match face::Alice against the label and type form
    // used on the door as well.
    detailsOf[kRunCardLocalXHash] =
        Json::array({assignment(kRunCardLocalXHash, Json::array({Json{{"labelId", "face::Alice"}}}))});
    DetectorRunCardState* run = open();
    ASSERT_NE(run, nullptr);
    tap("camera:c1");
    tap("camera:local_x");
    tap("label:face::Alice");
    tap("runNow");
    ASSERT_TRUE(waitForNotice("Detector run completed"));
    harness().settle();
    EXPECT_EQ(run->status(), "Detector run completed");
    EXPECT_FALSE(item("runStatus")->isVisible()) << "the status line shows while a run goes";
    EXPECT_TRUE(run->output().contains("detector says hello"));
    EXPECT_EQ(item("runOutput")->property("text").toString(), run->output());
    EXPECT_TRUE(run->error().isEmpty());

    // The door's stream address (its token kept off the command line), the
    // webcam's device id from its assignment, then its index.
    const Json seen = argvSeen();
    ASSERT_TRUE(seen.is_object());
    // Two ticked cameras make three sources: one for the door and two for the webcam, in the order
    // the cameras are listed.
    EXPECT_EQ(seen["argv"], Json::array({"--camera", "env:CASORU_CAMERA_SOURCE_1", "--camera", "x", "--camera", "2"}));
    // Only the ticked one of the assigned labels.
    QStringList asked;
    for (const RecordedRequest& r : backend->requestsTo("GET", "/pictures/byLabelAndType"))
        asked << r.query.queryItemValue("type") + "::" + r.query.queryItemValue("label");
    // Rex is assigned to the door but not ticked, so his pictures are never asked for. Alice is
    // assigned on both cameras and still asked for only once.
    EXPECT_EQ(asked, QStringList{"face::Alice"});
}

TEST_F(DetectorRunCardTest, AFailingRunnerKeepsItsOutputAndAddsTheErrorLine)
{
    // Exit code 2 comes after the greeting, so there is output to keep when the run fails.
    script = runCardScript("sys.exit(2)\n");
    detailsOf["c1"] =
        Json::array({assignment("c1", Json::array({Json{{"label", "Alice"}, {"type", "face"}}}), "rtsp://door")});
    DetectorRunCardState* run = open();
    ASSERT_NE(run, nullptr);
    tap("camera:c1");
    tap("label:face::Alice");
    tap("runNow");
    ASSERT_TRUE(waitForNotice("Detector run failed"));
    harness().settle();
    EXPECT_EQ(run->error(), "Runner \"echo\" exited with code 2");
    // The error is added below what the runner printed, while error() holds the message alone.
    EXPECT_EQ(run->output(), "detector says hello\nError: Runner \"echo\" exited with code 2");
    EXPECT_EQ(item("runError")->property("text").toString(), "Error: Runner \"echo\" exited with code 2");
    EXPECT_FALSE(run->running());
    EXPECT_FALSE(item("cancelRun")->isVisible());
    // An address given in the assignment goes to the runner as it is, unlike the one from the
    // stream-url route, which is passed through an environment variable.
    EXPECT_EQ(argvSeen()["argv"], Json::array({"--camera", "rtsp://door"}));
    harness().saveScreenshot("detector_run_failed");
}

TEST_F(DetectorRunCardTest, ACancelledRunEndsAsCancelledAndClosingTheScreenEndsTheRunner)
{
    // Two minutes is longer than the waits used here, so a run that ends has been ended by the
    // cancel and not by the script.
    script = runCardScript("time.sleep(120)\n");
    detailsOf["c1"] =
        Json::array({assignment("c1", Json::array({Json{{"label", "Alice"}, {"type", "face"}}}), "rtsp://door")});
    DetectorRunCardState* run = open();
    ASSERT_NE(run, nullptr);
    tap("camera:c1");
    tap("label:face::Alice");
    tap("runNow");
    // The greeting proves that the process is up, which the process id below needs.
    ASSERT_TRUE(waitUntil([&] { return run->output().contains("detector says hello"); }, 30000));
    harness().settle();
    EXPECT_TRUE(item("runStatus")->isVisible());
    EXPECT_EQ(item("runStatus")->property("text").toString(), "Running echo");
    ASSERT_NE(run->activeRunner(), nullptr);
    // The id is kept before the cancel, as the runner may be gone afterwards.
    const qint64 pid = run->activeRunner()->currentProcessId();
    ASSERT_GT(pid, 0);
    ASSERT_FALSE(item("cancelRun")->property("disabled").toBool());
    // Pressed as the button's action does; looked at before the loop runs again.
    run->cancelRun();
    EXPECT_EQ(run->status(), "Cancellation requested");
    EXPECT_TRUE(run->cancelling());
    EXPECT_TRUE(item("cancelRun")->property("disabled").toBool());
    ASSERT_TRUE(waitForNotice("Detector run cancelled"));
    EXPECT_FALSE(shown.contains("Detector run completed"));
    // Signal 0 sends nothing and only asks whether the process exists. An ended child that nobody
    // has waited for would still count as existing, so -1 means it was also collected.
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1);
    EXPECT_FALSE(run->running());

    // A second run, then the screen closes under it.
    shown.clear();
    // The notices were cleared first, because the cancel notice of the first run would otherwise
    // satisfy the wait further down at once.
    tap("runNow");
    ASSERT_TRUE(waitUntil([&] { return run->activeRunner() && run->activeRunner()->currentProcessId() > 0; }, 30000));
    // Copied now because run is destroyed together with the screen and must not be used after the
    // page changes.
    const qint64 second = run->activeRunner()->currentProcessId();
    // Another page takes the window's place: the screen is destroyed.
    harness().show("import QtQuick\nItem {}", {100, 100});
    // The old page no longer exists, so the pointer is cleared to keep item() and tap() off it.
    screen = nullptr;
    ASSERT_TRUE(waitForNotice("Detector run cancelled"));
    // Polled instead of checked once, since the process may take a moment longer to go than the
    // notice to appear.
    EXPECT_TRUE(waitUntil([&] { return ::kill(static_cast<pid_t>(second), 0) == -1; }));
}

}  // namespace
