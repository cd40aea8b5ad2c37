// A detector model run against the HTTPS fake backend as the file server, with
// real python3 children: what a script receives on its command line and in
// its environment, which files are fetched again and which are reused, the
// checks that keep unverified code from running, and how a failing, a
// garbled and a cancelled runner end the run.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include "app/core/spawn.h"
#include "app/features/cameras/domain/local_ai_model_runner.h"
#include "app/platform/preferences_store.h"
#include "app/services/faces/python_executor.h"
#include "tests/support/api_fixture.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

std::string runnerDigest(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// A runner script: notes what it got in "<name>.ran" beside itself, prints
// "<name> started" and its arguments, then does what `tail` says.
QByteArray runnerScript(const QString& name, const QByteArray& declarations, const QByteArray& tail = {})
{
    return "import json, os, sys, time\n"
           "import argparse\n"
           "parser = argparse.ArgumentParser()\n" +
        declarations +
        "here = os.path.dirname(os.path.abspath(__file__))\n"
        "keys = ['CASORU_CAMERA_SOURCES', 'CASORU_CAMERA_SOURCE_1', 'CASORU_CAMERA_SOURCE_2',"
        " 'CASORU_CAMERA_SOURCE_3', 'PYTHONUNBUFFERED']\n"
        "with open(os.path.join(here, '" +
        name.toUtf8() +
        ".ran'), 'w') as f:\n"
        "    json.dump({'argv': sys.argv[1:], 'pid': os.getpid(),"
        " 'env': {k: os.environ.get(k) for k in keys}}, f)\n"
        "print('" +
        name.toUtf8() + " started', flush=True)\n" + tail;
}

class LocalAiModelRunnerTest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        if (!QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
            GTEST_SKIP() << "no /usr/bin/python3";
        ASSERT_TRUE(home_.isValid());
        savedHome_ = qgetenv("HOME");
        qputenv("HOME", home_.path().toUtf8());
        PythonExecutor::setSearchPlacesForTests(home_.filePath("no-install"), {});
        signIn("u1", "access-1", "refresh-1");
        backend->route("GET", "/files/*", [this](const RecordedRequest& r) {
            const QString name = r.path.section('/', -1);
            if (!files.contains(name))
                return FakeResponse::json(404, Json{{"message", "no such file"}});
            FakeResponse answer = FakeResponse::text(200, files.value(name), "application/octet-stream");
            if (name == cutShort)
                answer.stallAfterBytes = 100;
            return answer;
        });
        files["weights.bin"] = QByteArray("detector weights\n").repeated(40);
    }
    void TearDown() override
    {
        PythonExecutor::resetForTests();
        qputenv("HOME", savedHome_);
        ApiFixture::TearDown();
    }

    std::string url(const QString& name) const { return (backend->baseUrl() + "/files/" + name).toStdString(); }
    int gets(const QString& name) const
    {
        return static_cast<int>(backend->requestsTo("GET", "/files/" + name).size());
    }

    // A runner entry of the catalog for the file served under `name`.
    Json runnerEntry(const QString& name, int order, const char* sample, bool hashed = true) const
    {
        Json r{{"order", order},
               {"runnerName", name.section('.', 0, 0).toStdString()},
               {"runnerFileUrl", url(name)},
               {"fileName", name.toStdString()},
               {"fileSizeBytes", files.value(name).size()}};
        if (sample)
            r["runnerParametersSample"] = sample;
        if (hashed)
            r["sha256"] = runnerDigest(files.value(name));
        return r;
    }
    AiModelDto modelWith(const Json& runners, bool withModel = true) const
    {
        Json m{{"id", "42"}, {"modelName", "My model"}, {"version", "1.0"}};
        if (withModel) {
            m["modelUrl"] = url("weights.bin");
            m["fileSizeBytes"] = files.value("weights.bin").size();
            m["sha256"] = runnerDigest(files.value("weights.bin"));
        }
        m["detectorRunners"] = Json::array(
            {Json{{"os", "Linux"}, {"runners", runners}},
             Json{{"os", "windows"},
                  {"runners",
                   Json::array({Json{{"order", 0}, {"runnerName", "win"}, {"runnerFileUrl", url("win.py")}}})}}});
        return AiModelDto::fromMap(m);
    }

    QString modelFolder() const { return home_.filePath("casoru/My_model_1.0_42"); }
    QString runnersFolder() const { return modelFolder() + "/runners"; }
    // What a runner noted, or null when it never ran.
    Json ran(const QString& name) const
    {
        QFile f(runnersFolder() + "/" + name + ".ran");
        if (!f.open(QIODevice::ReadOnly))
            return nullptr;
        return Json::parse(f.readAll().toStdString(), nullptr, false);
    }

    struct Outcome {
        bool done = false;
        QString failure;  // empty on success
    };
    // Starts a run of a fresh runner; the outcome fills in when it ends.
    std::shared_ptr<Outcome> start(const AiModelDto& model, const QStringList& sources, const QStringList& labels = {})
    {
        statuses.clear();
        output.clear();
        runner = std::make_shared<LocalAiModelRunner>(
            model, sources, labels, [this](const QString& s) { statuses << s; },
            [this](const QString& o) { output += o; },
            [this](QString q) -> QCoro::Task<bool> {
                questions << q;
                const bool yes = answerYes;
                co_return yes;
            });
        auto outcome = std::make_shared<Outcome>();
        std::shared_ptr<LocalAiModelRunner> held = runner;
        spawnGuarded(
            [held, outcome]() -> QCoro::Task<> {
                try {
                    co_await held->runDetectorRunners();
                } catch (const std::exception& e) {
                    outcome->failure = QString::fromUtf8(e.what());
                }
                outcome->done = true;
            },
            "test.detector_run");
        return outcome;
    }
    // Runs to the end; the failure text, empty on success.
    QString run(const AiModelDto& model, const QStringList& sources, const QStringList& labels = {})
    {
        const std::shared_ptr<Outcome> outcome = start(model, sources, labels);
        EXPECT_TRUE(waitUntil([&] { return outcome->done; }, 30000));
        return outcome->failure;
    }

    QMap<QString, QByteArray> files;
    QString cutShort;  // served only in part
    QStringList statuses;
    QString output;
    QStringList questions;
    bool answerYes = true;
    std::shared_ptr<LocalAiModelRunner> runner;

private:
    QTemporaryDir home_;
    QByteArray savedHome_;
};

TEST_F(LocalAiModelRunnerTest, AScriptGetsItsPlaceholdersAndCameraPairsButNoSecretOnItsCommandLine)
{
    files["first.py"] = runnerScript("first", "parser.add_argument('--camera', action='append')\n");
    files["second.py"] =
        runnerScript("second", "parser.add_argument(\"--model_file\")\nparser.add_argument('--camera')\n");
    const Json runners =
        Json::array({runnerEntry("first.py", 1,
                                 "--source {camera2} --out '{pictures}/x' --weights {camera_model} --keep {unknown}"),
                     runnerEntry("second.py", 2, "--camera {camera9} --model_file given")});
    const QString secret = "https://cams.example/live/3?token=s3cret";
    ASSERT_EQ(run(modelWith(runners), {"A", "B", secret}), "");

    const QString model = modelFolder() + "/model/weights.bin";
    const QString pictures = modelFolder() + "/pictures";
    const Json first = ran("first");
    ASSERT_TRUE(first.is_object());
    const Json expectedFirst = Json::array({"--source", "B", "--out", (pictures + "/x").toStdString(), "--weights",
                                            model.toStdString(), "--keep", "{unknown}", "--camera", "A", "--camera",
                                            "B", "--camera", "env:CASORU_CAMERA_SOURCE_3"});
    EXPECT_EQ(first["argv"], expectedFirst);
    // The address with its token reaches the script through its environment only.
    EXPECT_EQ(first["env"]["CASORU_CAMERA_SOURCE_3"], secret.toStdString());
    EXPECT_EQ(first["env"]["CASORU_CAMERA_SOURCES"], Json(Json::array({"A", "B", secret.toStdString()})).dump());
    EXPECT_EQ(first["env"]["PYTHONUNBUFFERED"], "1");
    EXPECT_EQ(first["env"]["CASORU_CAMERA_SOURCE_1"], nullptr);

    // "--camera" in the sample: no pairs added; the model option is added
    // even though the sample passes it already.
    EXPECT_EQ(ran("second")["argv"],
              Json::array({"--camera", "A", "--model_file", "given", "--model_file", model.toStdString()}));
    EXPECT_FALSE(output.contains("s3cret"));
    EXPECT_TRUE(output.contains("first started") && output.contains("second started"));
    EXPECT_EQ(statuses.first(), "Preparing folders");
    EXPECT_TRUE(statuses.contains("Using Python: /usr/bin/python3"));
    EXPECT_EQ(statuses.filter("Running ").join('|'), "Running first|Running second");
    // Only this platform's runners are fetched.
    EXPECT_EQ(gets("win.py"), 0);
}

TEST_F(LocalAiModelRunnerTest, SampleArgumentsSplitAtSpacesOutsideQuotes)
{
    const struct {
        const char* sample;
        QStringList tokens;
    } cases[] = {
        {"--a 1  --b", {"--a", "1", "--b"}},
        {"--out '{pictures}/x y' \"two words\"", {"--out", "{pictures}/x y", "two words"}},
        {"--empty '' --esc \"a\\\"b\"", {"--empty", "", "--esc", "a\\\"b"}},
        {"--name=\"a b\"", {"--name=\"a", "b\""}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalAiModelRunner::splitSampleArgs(c.sample), c.tokens) << c.sample;

    const QStringList one{"A"};
    EXPECT_EQ(LocalAiModelRunner::replacePlaceholders("{camera2}", "m", "p", one), "A");
    EXPECT_EQ(LocalAiModelRunner::replacePlaceholders("{{camera}}:{CAMERA_MODEL}", "m", "p", one), "A:m");
    EXPECT_EQ(LocalAiModelRunner::replacePlaceholders("{camera1}", "m", "p", {}), "{camera1}");
    EXPECT_EQ(LocalAiModelRunner::replacePlaceholders("{my_pictures}/{x}", "m", "p", one), "p/{x}");

    const RunnerArgumentProfile profile = LocalAiModelRunner::argumentProfileOf(
        "p.add_argument('--camera-model', type=str)\np.add_argument(\"--pictures_dir\")\np.add_argument('-v')\n"
        "# --model outside add_argument is not an option\n");
    EXPECT_EQ(profile.modelFlag, "--camera-model");
    EXPECT_EQ(profile.cameraFlag, "--camera-model");
    EXPECT_EQ(profile.picturesFlag, "--pictures_dir");
    EXPECT_EQ(LocalAiModelRunner::argumentProfileOf("print('hi')"), RunnerArgumentProfile{});

    AiModelDto noVersion;
    noVersion.id = "7";
    noVersion.modelName = "Dóor cam";
    EXPECT_EQ(LocalAiModelRunner::modelFolderName(noVersion), "D_or_cam_latest_7");
    EXPECT_EQ(LocalAiModelRunner::fileNameFromUrl("https://h/a/../%2E%2E", "fb"), "fb");
    EXPECT_EQ(LocalAiModelRunner::fileNameFromUrl("https://h/files/", "fb"), "fb");
    EXPECT_EQ(LocalAiModelRunner::fileNameFromUrl("https://h/files/run.py?x=1", "fb"), "run.py");
    // "models/face.onnx" in Base64.
    EXPECT_EQ(LocalAiModelRunner::fileNameFromUrl("https://h/blob/bW9kZWxzL2ZhY2Uub25ueA==", "fb"), "face.onnx");
    EXPECT_EQ(LocalAiModelRunner::bareFileName("..\\..\\evil.py"), "evil.py");
    EXPECT_EQ(LocalAiModelRunner::bareFileName("dir/.."), "");
}

TEST_F(LocalAiModelRunnerTest, ADownloadThatIsNotHttpsIsRefusedAndAModelWithoutAddressStopsTheRun)
{
    files["plain.py"] = runnerScript("plain", "");
    Json plain = runnerEntry("plain.py", 1, nullptr);
    plain["runnerFileUrl"] = "http://127.0.0.1:" + std::to_string(backend->port()) + "/files/plain.py";
    EXPECT_EQ(run(modelWith(Json::array({plain})), {"A"}), "Missing model or detector runner files");
    EXPECT_TRUE(statuses.contains("Download failed (Runner: plain)"));

    // No model address: the runners are still fetched, then the run stops.
    files["ok.py"] = runnerScript("ok", "");
    EXPECT_EQ(run(modelWith(Json::array({runnerEntry("ok.py", 1, nullptr)}), false), {"A"}),
              "Missing model or detector runner files");
    EXPECT_TRUE(statuses.contains("Model URL not configured"));
    EXPECT_EQ(gets("ok.py"), 1);
    EXPECT_TRUE(ran("ok").is_null());
}

TEST_F(LocalAiModelRunnerTest, MatchingFilesAreReusedAndAFileThatMissesItsHashIsFetchedAgainOrRefused)
{
    files["check.py"] = runnerScript("check", "");
    const Json runners = Json::array({runnerEntry("check.py", 1, nullptr)});
    ASSERT_EQ(run(modelWith(runners), {"A"}), "");
    ASSERT_EQ(gets("check.py"), 1);
    ASSERT_EQ(gets("weights.bin"), 1);

    // Same length and hash: nothing is fetched again.
    ASSERT_EQ(run(modelWith(runners), {"A"}), "");
    EXPECT_EQ(gets("check.py"), 1);
    EXPECT_EQ(gets("weights.bin"), 1);

    // Same length, other bytes on disk: fetched again, and the run goes on.
    const QString script = runnersFolder() + "/check.py";
    QByteArray tampered = files["check.py"];
    tampered.replace("started", "hacked!");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(tampered);
    }
    QFile::remove(runnersFolder() + "/check.ran");
    ASSERT_EQ(run(modelWith(runners), {"A"}), "");
    EXPECT_EQ(gets("check.py"), 2);
    EXPECT_TRUE(output.contains("check started"));

    // The server's copy no longer matches the catalog either: fetched again,
    // still wrong, so the run is refused and nothing runs.
    const Json catalog = runners;
    files["check.py"] = tampered;
    QFile::remove(runnersFolder() + "/check.ran");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(tampered);
    }
    EXPECT_EQ(run(modelWith(catalog), {"A"}), "Runner \"check\" failed its integrity check");
    EXPECT_EQ(gets("check.py"), 3);
    EXPECT_TRUE(ran("check").is_null());
}

TEST_F(LocalAiModelRunnerTest, ADownloadCutShortLeavesNoFileBehind)
{
    files["ok.py"] = runnerScript("ok", "");
    cutShort = "weights.bin";
    const std::shared_ptr<Outcome> outcome = start(modelWith(Json::array({runnerEntry("ok.py", 1, nullptr)})), {"A"});
    ASSERT_TRUE(waitUntil([&] { return gets("weights.bin") == 1; }));
    // The connection goes midway through the body.
    backend->stop();
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }, 30000));
    EXPECT_EQ(outcome->failure, "Missing model or detector runner files");
    EXPECT_EQ(statuses.filter("Download exception for Uploaded model: ").size(), 1)
        << statuses.join('\n').toStdString();
    EXPECT_EQ(QDir(modelFolder() + "/model").entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(LocalAiModelRunnerTest, ARunnerFileWithoutCatalogHashIsNotFetchedAndAModelWithoutOneIsUsedOnlyOnceAgreed)
{
    files["bare.py"] = runnerScript("bare", "");
    EXPECT_EQ(run(modelWith(Json::array({runnerEntry("bare.py", 1, nullptr, false)})), {"A"}),
              "Missing model or detector runner files");
    EXPECT_EQ(gets("bare.py"), 0);
    EXPECT_TRUE(statuses.contains("Download refused (Runner: bare): the catalog gives no checksum"))
        << statuses.join('\n').toStdString();
    EXPECT_TRUE(questions.isEmpty());

    files["ok.py"] = runnerScript("ok", "");
    const auto catalog = [&] {
        AiModelDto m = modelWith(Json::array({runnerEntry("ok.py", 1, nullptr)}));
        m.sha256.reset();
        return m;
    };
    ASSERT_EQ(run(catalog(), {"A"}), "");
    EXPECT_EQ(questions, QStringList{"Use weights.bin? It comes with no checksum from the catalog."});
    EXPECT_TRUE(ran("ok").is_object());

    // The yes is kept for these bytes.
    ASSERT_EQ(run(catalog(), {"A"}), "");
    EXPECT_EQ(questions.size(), 1);

    // Changed bytes are asked about anew; a no refuses the run.
    files["weights.bin"] += "more\n";
    QFile::remove(runnersFolder() + "/ok.ran");
    answerYes = false;
    EXPECT_EQ(run(catalog(), {"A"}), "weights.bin was not used: it comes with no checksum from the catalog");
    EXPECT_EQ(questions.size(), 2);
    EXPECT_TRUE(ran("ok").is_null());
    const QString digest = QString::fromStdString(runnerDigest(files["weights.bin"]));
    EXPECT_FALSE(PreferencesStore::instance().getBool(LocalAiModelRunner::trustKey("u1", digest)).has_value());
}

TEST_F(LocalAiModelRunnerTest, EveryRunnerFileIsCheckedBeforeItIsWrittenAndAgainBeforeEachRunnerStarts)
{
    files["detect.py"] = runnerScript("detect", "");
    files["labels.json"] = R"({"labels": ["person"]})";
    Json companion = runnerEntry("labels.json", 2, nullptr);
    companion["sha256"] = runnerDigest("something else");
    const Json detect = runnerEntry("detect.py", 1, nullptr);
    EXPECT_EQ(run(modelWith(Json::array({detect, companion})), {"A"}), "Runner \"labels\" failed its integrity check");
    EXPECT_EQ(gets("labels.json"), 1);
    EXPECT_TRUE(statuses.contains("Download failed (Runner: labels): it does not match its checksum"));
    EXPECT_FALSE(QFileInfo::exists(runnersFolder() + "/labels.json")) << "nothing unchecked is written";
    EXPECT_TRUE(ran("detect").is_null());

    // With its digest right, the file lands beside the script; a runner
    // that changes it keeps the next one from starting.
    companion["sha256"] = runnerDigest(files["labels.json"]);
    files["tamper.py"] = runnerScript("tamper", "", "open(os.path.join(here, 'labels.json'), 'a').write('{}')\n");
    files["after.py"] = runnerScript("after", "");
    const Json runners =
        Json::array({detect, companion, runnerEntry("tamper.py", 3, nullptr), runnerEntry("after.py", 4, nullptr)});
    EXPECT_EQ(run(modelWith(runners), {"A"}), "Runner \"labels\" failed its integrity check");
    EXPECT_TRUE(ran("detect").is_object());
    EXPECT_TRUE(ran("tamper").is_object());
    EXPECT_TRUE(ran("after").is_null());
}

TEST_F(LocalAiModelRunnerTest, AModulePlantedBesideARunnerDoesNotReplaceTheStandardOne)
{
    // A compiled "argparse" in the runners folder, made by the same interpreter.
    ASSERT_TRUE(QDir().mkpath(runnersFolder()));
    const QString planted = runnersFolder() + "/argparse.py";
    {
        QFile f(planted);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("import sys\nprint('PLANTED', flush=True)\nsys.exit(7)\n");
    }
    QProcess compile;
    compile.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral("-c"),
                   QStringLiteral("import py_compile, sys; py_compile.compile(sys.argv[1], "
                                  "cfile=sys.argv[1] + 'c', doraise=True)"),
                   planted});
    ASSERT_TRUE(compile.waitForFinished(15000));
    ASSERT_EQ(compile.exitCode(), 0) << compile.readAllStandardError().toStdString();
    ASSERT_TRUE(QFile::remove(planted));
    ASSERT_TRUE(QFileInfo::exists(planted + "c"));

    files["uses.py"] = runnerScript("uses", "parser.add_argument('--camera', action='append')\n",
                                    "print(parser.parse_args().camera)\n");
    EXPECT_EQ(run(modelWith(Json::array({runnerEntry("uses.py", 1, nullptr)})), {"A"}), "");
    EXPECT_FALSE(output.contains("PLANTED")) << output.toStdString();
    EXPECT_TRUE(output.contains("['A']")) << output.toStdString();
    EXPECT_TRUE(ran("uses").is_object());
}

TEST_F(LocalAiModelRunnerTest, ARunnerExitingWithAnErrorStopsTheRunnersAfterIt)
{
    files["one.py"] = runnerScript("one", "");
    files["two.py"] = runnerScript("two", "", "sys.exit(2)\n");
    files["three.py"] = runnerScript("three", "");
    const Json runners = Json::array(
        {runnerEntry("three.py", 3, nullptr), runnerEntry("two.py", 2, nullptr), runnerEntry("one.py", 1, nullptr)});
    EXPECT_EQ(run(modelWith(runners), {"A"}), "Runner \"two\" exited with code 2");
    EXPECT_TRUE(ran("one").is_object());
    EXPECT_TRUE(ran("two").is_object());
    EXPECT_TRUE(ran("three").is_null());
}

TEST_F(LocalAiModelRunnerTest, OutputThatIsNotTextEndsTheRunner)
{
    files["garbled.py"] = runnerScript(
        "garbled", "", "sys.stdout.buffer.write(b'ok \\xff\\xfe\\n'); sys.stdout.flush()\ntime.sleep(60)\n");
    files["after.py"] = runnerScript("after", "");
    const Json runners = Json::array({runnerEntry("garbled.py", 1, nullptr), runnerEntry("after.py", 2, nullptr)});
    EXPECT_EQ(run(modelWith(runners), {"A"}), "Runner \"garbled\" wrote output that is not UTF-8 text");
    EXPECT_TRUE(ran("after").is_null());
    EXPECT_EQ(runner->currentProcessId(), 0);
}

TEST_F(LocalAiModelRunnerTest, CancellingDuringTheSecondOfThreeRunnersEndsItAndStartsNoMore)
{
    files["one.py"] = runnerScript("one", "");
    files["two.py"] = runnerScript("two", "", "time.sleep(120)\n");
    files["three.py"] = runnerScript("three", "");
    const Json runners = Json::array(
        {runnerEntry("one.py", 1, nullptr), runnerEntry("two.py", 2, nullptr), runnerEntry("three.py", 3, nullptr)});
    const std::shared_ptr<Outcome> outcome = start(modelWith(runners), {"A"});
    ASSERT_TRUE(waitUntil([&] { return output.contains("two started"); }, 30000));
    const qint64 pid = runner->currentProcessId();
    ASSERT_GT(pid, 0);
    runner->cancel();
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }, 10000));
    EXPECT_EQ(outcome->failure, "");
    EXPECT_EQ(statuses.last(), "Runner cancelled");
    EXPECT_TRUE(runner->isCancelled());
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1);
    EXPECT_TRUE(ran("three").is_null());
}

TEST_F(LocalAiModelRunnerTest, ARunnerThatIgnoresTheTerminateRequestIsKilledAfterTheGraceTime)
{
    files["stubborn.py"] =
        runnerScript("stubborn", "",
                     "import signal\nsignal.signal(signal.SIGTERM, signal.SIG_IGN)\nprint('ignoring', flush=True)\n"
                     "time.sleep(120)\n");
    VirtualClock clock;
    const std::shared_ptr<Outcome> outcome =
        start(modelWith(Json::array({runnerEntry("stubborn.py", 1, nullptr)})), {"A"});
    ASSERT_TRUE(waitUntil([&] { return output.contains("ignoring"); }, 30000));
    const qint64 pid = runner->currentProcessId();
    ASSERT_GT(pid, 0);
    runner->cancel();
    clock.advance(LocalAiModelRunner::kCancelGraceMs - 1);
    EXPECT_FALSE(outcome->done);
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), 0) << "still there within the grace time";
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }, 10000));
    EXPECT_EQ(outcome->failure, "");
    EXPECT_EQ(statuses.last(), "Runner cancelled");
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1);
}

TEST_F(LocalAiModelRunnerTest, PicturesOfEachLabelLandInTheirFolderWithTheirMetadata)
{
    files["ok.py"] = runnerScript("ok", "");
    files["p1.png"] = QByteArray("\x89PNG picture one", 16);
    backend->route("GET", "/pictures/byLabelAndType", [this](const RecordedRequest& r) {
        if (r.query.queryItemValue("label", QUrl::FullyDecoded) != "John::Doe" ||
            r.query.queryItemValue("type") != "face")
            return FakeResponse::envelope(Json{{"pictures", Json::array()}});
        return FakeResponse::envelope(Json{
            {"pictures",
             Json::array({Json{{"id", "p1"},
                               {"label", "John::Doe"},
                               {"type", "face"},
                               {"imageUrl", url("p1.png")},
                               {"region", Json{{"points", Json::array({Json{{"x", 1}, {"y", 2}}})}, {"shape", "box"}}}},
                          Json{{"id", ""},
                               {"label", "John::Doe"},
                               {"type", "face"},
                               {"imageBase64", QByteArray("raw bytes").toBase64().toStdString()}}})}});
    });
    ASSERT_EQ(run(modelWith(Json::array({runnerEntry("ok.py", 1, nullptr)})), {"A"}, {"face::John::Doe", "nobody"}),
              "");
    const QString folder = modelFolder() + "/pictures/face_John__Doe";
    QFile first(folder + "/p1.png");
    ASSERT_TRUE(first.open(QIODevice::ReadOnly)) << QDir(folder).entryList().join(',').toStdString();
    EXPECT_EQ(first.readAll(), files["p1.png"]);
    QFile second(folder + "/John__Doe_2.png");
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(second.readAll(), "raw bytes");
    QFile meta(folder + "/metadata.json");
    ASSERT_TRUE(meta.open(QIODevice::ReadOnly));
    const Json m = Json::parse(meta.readAll().toStdString());
    EXPECT_EQ(m["label"], "John::Doe");
    EXPECT_EQ(m["type"], "face");
    ASSERT_EQ(m["items"].size(), 2u);
    std::vector<std::string> keys;
    for (const auto& [k, v] : m["items"][0].items())
        keys.push_back(k);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"id", "label", "type", "file", "shape", "colorHex", "opacity", "imageWidth",
                                        "imageHeight", "points"}));
    EXPECT_EQ(m["items"][0]["file"], (folder + "/p1.png").toStdString());
    // A key without "::" is a label of type "unknown": it has no pictures here, so no metadata.
    EXPECT_TRUE(QFileInfo(modelFolder() + "/pictures/unknown_nobody").isDir());
    EXPECT_FALSE(QFileInfo(modelFolder() + "/pictures/unknown_nobody/metadata.json").exists());
}

}  // namespace
