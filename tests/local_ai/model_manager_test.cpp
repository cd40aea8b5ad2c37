// The model manager over real folders, the backend's token route on
// loopback, neural voice archives served over TLS and a scripted whisper
// setup: what each kind's install streams, the memory guard and the file
// handling of open, and installs shared between managers.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/local_ai/hf_token_storage.h"
#include "app/local_ai/local_ai_path_provider.h"
#include "app/local_ai/model_manager.h"
#include "app/voice_assist/sherpa_tts.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_neural_tts_runtime.h"
#include "tests/support/small_tmpfs.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/zip_maker.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Drives ModelManager through install, open and delete with real files, a fake backend and a
// scripted whisper setup. Installs report through a ProgressStream, which hear() copies into a
// Heard record that the tests wait on; opens are judged by the text of the exception they end in.
// Models of the on-device runtime, and whisper-cli when opened, end in the same refusal, so the
// log lines and the files left on disk show which steps ran before it. The last tests cover
// installs shared between managers and the stream's own rules.
ModelEntry managerEntry(const QString& id, const QString& url, CatalogModelType type = CatalogModelType::gemmaIt)
{
    ModelEntry e;
    e.id = id;
    e.name = id;
    e.tasks = {ModelTask::chat};
    e.modalities = {ModelModality::text};
    e.url = url;
    e.modelType = type;
    return e;
}

// Everything one stream delivered. An install finishes with either done or an error, and ended()
// recognises an error by its text, so an error with an empty description would not count as an
// end.
struct Heard {
    QList<int> values;
    QString error;
    bool done = false;
    bool ended() const { return done || !error.isEmpty(); }
};

// The three callbacks share ownership of the record, so events may still arrive after the caller
// has dropped its pointer.
std::shared_ptr<Heard> hear(ProgressStream stream)
{
    auto heard = std::make_shared<Heard>();
    stream.listen([heard](int p) { heard->values << p; },
                  [heard](std::exception_ptr e) { heard->error = describeException(e); },
                  [heard] { heard->done = true; });
    return heard;
}

std::shared_ptr<Heard> installAndWait(ModelManager& manager, const ModelEntry& entry)
{
    const std::shared_ptr<Heard> heard = hear(manager.install(entry));
    // The wait only reports a timeout and carries on, so the caller still gets the partial record
    // and its own checks show how far the install came.
    EXPECT_TRUE(waitUntil([&] { return heard->ended(); }, 10000)) << entry.id.toStdString();
    return heard;
}

// Returns the exception's text, or a marker that matches no expected message, so an open that
// wrongly succeeds shows up as a plain text difference.
QString openFailure(ModelManager& manager, const ModelEntry& entry)
{
    try {
        runSync(manager.open(entry), 10000);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(opened)");
}

void writeFile(const QString& path, qint64 bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Growing the file gives it the wanted size without writing any content; the tests using this
    // look only at sizes and places.
    ASSERT_TRUE(f.resize(bytes));
}

const QString kRefusal =
    QStringLiteral("OnDeviceAiUnavailableException: On-device AI now runs on your CaSORU Hub / cloud.");
const QString kVoiceFailed = QStringLiteral("Bad state: Voice download failed — check your connection.");

class ModelManagerTest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
        FakeNeuralTtsRuntime::install();
        // The shared token is set through a static function and so outlives a single test. It is
        // cleared both before and after, or a token left by one test would let another past the
        // gate.
        HfTokenStorage::setRemoteDefault(QString());
    }
    void TearDown() override
    {
        HfTokenStorage::setRemoteDefault(QString());
        ApiFixture::TearDown();
    }
    // A voice archive served behind a hold, pinned in the settings.
    QString serveVoice(std::shared_ptr<FakeHold> hold = {})
    {
        // The model part is 2 MiB of one repeated letter, so the archive stays small to serve
        // while unpacking to a file of real size.
        const QByteArray archive =
            makeTarBz2({{"voice/model.onnx", QByteArray(2 * 1024 * 1024, 'm')}, {"voice/tokens.txt", "a 1\n"}});
        const QString url = backend->baseUrl() + "/voices/amy.tar.bz2";
        FakeResponse body = FakeResponse::text(200, archive, "application/x-bzip2");
        // With a hold the answer is kept back until the test releases it, which gives a test time
        // to act in the middle of a download.
        backend->route("GET", "/voices/amy.tar.bz2", hold ? body.heldBy(hold) : body);
        SherpaTtsSettings settings;
        // The pin is the SHA-256 of the very bytes served, stored under the full address. Changing
        // the archive or the route without the pin would make them disagree.
        settings.pins.insert(
            url, QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex()));
        SherpaTtsSettings::install(settings);
        return url;
    }
    // A whisper setup that runs both stages at half and answers yes.
    static ModelManager::WhisperSetupRun scriptedWhisper(int* runs = nullptr)
    {
        return [runs](std::function<void(const QString&)>, std::function<void(double)> onProgress,
                      std::function<void(const QString&)> onStage) -> QCoro::Task<bool> {
            if (runs)
                ++*runs;
            // Each stage is announced before its progress. The same 0.5 is reported twice, and
            // only the stage tells the manager which half it belongs to.
            onStage(QStringLiteral("Downloading whisper-cli…"));
            onProgress(0.5);
            onStage(QStringLiteral("Downloading model (~140 MB)…"));
            onProgress(0.5);
            co_return true;
        };
    }

    HfTokenStorage tokens;
};

// --- install by kind ---

TEST_F(ModelManagerTest, EachKindStreamsItsOwnEnd)
{
    ModelManager manager(tokens);
    const ModelEntry builtIn = managerEntry("system-stt", "", CatalogModelType::platform);
    std::shared_ptr<Heard> heard = installAndWait(manager, builtIn);
    // A built-in engine has nothing to fetch: its address is empty, and the stream goes straight
    // from 0 to 100.
    EXPECT_EQ(heard->values, (QList<int>{0, 100}));
    EXPECT_TRUE(heard->done);
    EXPECT_TRUE(runSync(manager.isInstalled(builtIn)));
    // Deleting a built-in engine must finish without throwing, although it has no files.
    runSync(manager.deleteModel(builtIn));

    const ModelEntry runtime = managerEntry("gemma", "https://models.example/gemma.task");
    heard = installAndWait(manager, runtime);
    // The 0 is sent before the kind of model is refused, so a listener sees a start even when the
    // install cannot succeed.
    EXPECT_EQ(heard->values, QList<int>{0});
    EXPECT_EQ(heard->error, kRefusal);
    EXPECT_FALSE(runSync(manager.isInstalled(runtime)));

    heard = installAndWait(manager, managerEntry("onnxtts-amy", "https://voices.example/amy.onnx"));
    EXPECT_EQ(heard->values, QList<int>{0});
    EXPECT_EQ(heard->error, kVoiceFailed);

    // A voice whose folder cannot be made: one state failure, nothing half written.
    writeFile(SherpaTts::baseDir(), 10);
    heard = installAndWait(manager, managerEntry("sherpa-en-amy", serveVoice()));
    EXPECT_EQ(heard->values, QList<int>{0});
    EXPECT_EQ(heard->error, kVoiceFailed);
    // The file blocking the folder must still be there: a failing install may not clear its own
    // way by removing it.
    EXPECT_TRUE(QFileInfo(SherpaTts::baseDir()).isFile());
}

TEST_F(ModelManagerTest, AGatedModelAsksTheBackendsTokenOnceAndKeepsItInMemory)
{
    ModelManager manager(tokens);
    ModelEntry gated = managerEntry("gemma-gated", "https://models.example/gemma.task");
    gated.gated = true;

    FakeResponse unreachable;
    unreachable.close = true;
    // Four ways to get no token: an error status, a dropped connection, broken JSON and a
    // well-formed answer without the token key. All must lead to the same advice.
    for (const FakeResponse& answer :
         {FakeResponse::json(404, Json{{"error", "none"}}), unreachable, FakeResponse::text(200, "{oops"),
          FakeResponse::envelope(Json{{"other", "x"}})}) {
        backend->route("GET", "/AiProvider/default-hf-token", answer);
        // Clearing the requests makes the count below apply to one install. The backend is asked
        // again in every round, so a failed lookup is not remembered as an answer.
        backend->clearRequests();
        const std::shared_ptr<Heard> heard = installAndWait(manager, gated);
        // Not even the opening 0 is sent: the token is checked before any progress is reported.
        EXPECT_TRUE(heard->values.isEmpty());
        EXPECT_TRUE(heard->error.startsWith("This model is gated and needs a Hugging Face token"))
            << heard->error.toStdString();
        EXPECT_TRUE(heard->error.endsWith("accept the model licence on " + appConfig().modelHubHostName + "."));
        // A connection closed without an answer may be retried once by the
        // HTTP client itself; an answer is asked for once.
        if (!answer.close) {
            EXPECT_EQ(backend->requestsTo("GET", "/AiProvider/default-hf-token").size(), 1);
        }
    }

    backend->route("GET", "/AiProvider/default-hf-token", FakeResponse::envelope(Json{{"token", "t-shared"}}));
    ScopedDebugCapture log;
    const std::shared_ptr<Heard> heard = installAndWait(manager, gated);
    // With a token the gated model gets exactly as far as an ungated one, to the 0 and the general
    // refusal. That shows the gate was passed.
    EXPECT_EQ(heard->values, QList<int>{0});
    EXPECT_EQ(heard->error, kRefusal);
    EXPECT_EQ(runSync(tokens.read()), std::optional<QString>("t-shared"));
    // The token from the backend can be read but does not count as one the user entered. The loops
    // below check that it reached neither the secure store nor the debug log.
    EXPECT_FALSE(runSync(tokens.hasOverride()));
    for (const QString& value : secure->data())
        EXPECT_FALSE(value.contains("t-shared"));
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains("t-shared")) << line.toStdString();
}

TEST_F(ModelManagerTest, WhisperProgressFillsTwoHalves)
{
    ModelManager manager(tokens, {.freeMemory = {}, .whisperSetup = scriptedWhisper()});
    const ModelEntry whisper = managerEntry("whisper-cli", "https://w.example/ggml-base.en.bin");
    std::shared_ptr<Heard> heard = installAndWait(manager, whisper);
    // Each stage fills half of the bar: 0.5 of the first gives 25, and 0.5 of the second gives 50
    // + 25 = 75. The 100 comes from the successful end, since the script itself never reports a
    // full stage.
    EXPECT_EQ(heard->values, (QList<int>{0, 25, 75, 100}));
    EXPECT_TRUE(heard->done);

    ModelManager failing(tokens,
                         {.freeMemory = {},
                          .whisperSetup = [](std::function<void(const QString&)> onError, std::function<void(double)>,
                                             std::function<void(const QString&)>) -> QCoro::Task<bool> {
                              // The text passed to the error callback becomes the message of the
                              // failure; the false result alone carries no reason.
                              onError(QStringLiteral("whisper-cli was not found"));
                              co_return false;
                          }});
    heard = installAndWait(failing, whisper);
    EXPECT_EQ(heard->values, QList<int>{0});
    EXPECT_EQ(heard->error, "Bad state: whisper-cli was not found");
}

// --- open ---

TEST_F(ModelManagerTest, OpenGuardsMemoryBeforeAnythingElse)
{
    // The manager's source reads this variable by reference, so each case sets the free memory
    // just before its open.
    std::optional<qint64> freeMb;
    int reads = 0;
    ModelManager manager(tokens,
                         {.freeMemory =
                              [&] {
                                  ++reads;
                                  return freeMb;
                              },
                          .whisperSetup = {}});
    ModelEntry big = managerEntry("big", "https://models.example/big.task");
    // The size alone gives an estimate of one and a half times 2000, the 3000 MB in the first
    // message. The second entry states its minimum directly.
    big.sizeMb = 2000;
    ModelEntry needy = managerEntry("needy", "https://models.example/needy.task");
    needy.minRamMb = 2500;
    struct Case {
        std::optional<qint64> free;
        const ModelEntry* entry;
        QString ends;
    };
    // In the second case 3000 MB are free for a need of 2500 and the open is still refused, so the
    // guard keeps a margin above the estimate; 4000 is enough. An unknown amount of free memory
    // does not block the open.
    const QList<Case> cases{
        {900, &big, "Free now: 900 MB, this model needs about ~3000 MB."},
        {3000, &needy, "Free now: 3000 MB, this model needs about ~2500 MB."},
        {4000, &needy, kRefusal},
        {std::nullopt, &big, kRefusal},
    };
    for (const Case& c : cases) {
        freeMb = c.free;
        const QString failure = openFailure(manager, *c.entry);
        EXPECT_TRUE(failure.endsWith(c.ends)) << failure.toStdString();
        // Picks out the cases the guard stops. The other two get past it and end in the general
        // refusal, which has no such opening.
        if (c.free && *c.free < 4000) {
            EXPECT_TRUE(failure.startsWith("Not enough free memory to start loading this model safely."));
        }
    }
    const int before = reads;
    EXPECT_EQ(openFailure(manager, managerEntry("system-tts", "", CatalogModelType::platform)),
              "Bad state: Platform-built-in engines (system-tts) are activated by their own use-case page (STT / "
              "TTS), not through ModelManager.open.");
    // Built-in engines are turned away before the memory is read, so the counter has not moved.
    EXPECT_EQ(reads, before);
}

TEST_F(ModelManagerTest, AFileOnDiskIsOfferedOnlyAboveOneMebibyte)
{
    // An unknown amount of free memory lets the guard pass, so the outcome depends only on the
    // file.
    ModelManager manager(tokens, {.freeMemory = [] { return std::optional<qint64>(); }, .whisperSetup = {}});
    const ModelEntry entry = managerEntry("disk-model", "https://models.example/files/disk.task");
    LocalAiPathProvider::install();
    // The file is looked for under the last part of the model's address, here disk.task.
    const QString onDisk = QDir(LocalAiPathProvider::modelFilesDir()).filePath("local_ai_models/disk.task");
    // Exactly 1 MiB is still too small; the limit has to be exceeded, which the single extra byte
    // further down does.
    writeFile(onDisk, 1048576);
    {
        ScopedDebugCapture log;
        EXPECT_EQ(openFailure(manager, entry), kRefusal);
        EXPECT_FALSE(log.contains("registering on-disk"));
    }
    writeFile(onDisk, 1048577);
    ScopedDebugCapture log;
    // The open ends the same way as before, so only the log tells that the file was tried. A
    // failed registration is logged and does not end the open by itself.
    EXPECT_EQ(openFailure(manager, entry), kRefusal);
    EXPECT_EQ(log.matching("ModelManager: registering on-disk disk-model from " + QFileInfo(onDisk).absoluteFilePath() +
                           " (no re-download)")
                  .size(),
              1);
    EXPECT_TRUE(log.contains("ModelManager: register-from-disk disk-model failed: " + kRefusal));
}

TEST_F(ModelManagerTest, AStrandedFileMovesInAndALinkStays)
{
    // On the virtual clock a watchdog polls only when the test advances time, so its reads can be
    // counted exactly at the end.
    VirtualClock clock;
    int reads = 0;
    ModelManager manager(tokens,
                         {.freeMemory =
                              [&] {
                                  ++reads;
                                  return std::optional<qint64>(64000);
                              },
                          .whisperSetup = scriptedWhisper()});
    ModelEntry whisper = managerEntry("whisper-cli", "https://w.example/ggml-base.en.bin");
    // The file has the name taken from the model's address but lies in the documents folder, while
    // the manager keeps its models in its own folder.
    const QString stranded = QDir(AppPaths::documentsDir()).filePath("ggml-base.en.bin");
    writeFile(stranded, 4096);
    {
        ScopedDebugCapture log;
        // The move happens before the refusal and is not undone by it: the file is in the new
        // folder afterwards and gone from the old one.
        EXPECT_EQ(openFailure(manager, whisper), kRefusal);
        const QString target = QDir(LocalAiPathProvider::modelFilesDir()).filePath("ggml-base.en.bin");
        EXPECT_TRUE(log.contains("LocalAI: relocated whisper-cli " + stranded + " -> " + target));
        EXPECT_TRUE(QFileInfo(target).isFile());
        EXPECT_FALSE(QFileInfo::exists(stranded));
        EXPECT_TRUE(log.contains("LocalAI.diagnose whisper-cli:"));
        EXPECT_TRUE(log.contains("  exists: true, size: 4096 bytes"));
        EXPECT_FALSE(log.contains("GPU activate failed"));
    }

    // A link is not ours to move; a litertlm model tries the GPU first.
    whisper.url = "https://w.example/ggml-small.bin";
    whisper.format = ModelFormat::litertlm;
    const QString link = QDir(AppPaths::documentsDir()).filePath("ggml-small.bin");
    // The link points at a path nobody creates. An exists() check would follow it and report
    // nothing there, so the check below asks whether it is still a link.
    ASSERT_TRUE(QFile::link(stranded + ".elsewhere", link));
    ScopedDebugCapture log;
    EXPECT_EQ(openFailure(manager, whisper), kRefusal);
    EXPECT_FALSE(log.contains("relocated"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // The failed GPU attempt is logged once and the open goes on to the CPU, whose failure is the
    // one the caller receives.
    EXPECT_EQ(
        log.matching("ModelManager.open: GPU activate failed for whisper-cli — " + kRefusal + "\nFalling back to CPU.")
            .size(),
        1);
    // The watchdog of each open stopped with it.
    const int after = reads;
    // At one poll every 500 ms, a watchdog left running would read about ten more times here.
    clock.advance(5000);
    EXPECT_EQ(reads, after);
}

TEST_F(ModelManagerTest, AStrandedFileOnAnotherVolumeIsCopiedAcross)
{
    // Mounting can be refused by the machine running the test, in which case the test is skipped
    // instead of failing. The 8 MiB leave ample room for the 2 MiB file.
    SmallTmpfs disk(8 * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.refusal().toStdString();
    // The user's documents live on the other volume.
    const QString documents = QDir(AppPaths::testRoot()).filePath("documents");
    // The folder has to go first, since a link cannot be made where something already exists.
    QDir(documents).removeRecursively();
    ASSERT_TRUE(QFile::link(disk.path(), documents));
    const QString stranded = QDir(documents).filePath("ggml-base.en.bin");
    writeFile(stranded, 2 * 1024 * 1024);
    ModelManager manager(tokens,
                         {.freeMemory = [] { return std::optional<qint64>(); }, .whisperSetup = scriptedWhisper()});
    ScopedDebugCapture log;
    // A rename cannot cross file systems, so the manager has to copy the file and then remove the
    // original. The log line names this path apart from the plain relocation.
    EXPECT_EQ(openFailure(manager, managerEntry("whisper-cli", "https://w.example/ggml-base.en.bin")), kRefusal);
    const QString target = QDir(LocalAiPathProvider::modelFilesDir()).filePath("ggml-base.en.bin");
    EXPECT_TRUE(log.contains("LocalAI: copied whisper-cli " + stranded + " -> " + target + " (cross-volume)"))
        << log.lines().join('\n').toStdString();
    // The full size shows that the copy was complete, and the missing original that it was removed
    // afterwards.
    EXPECT_EQ(QFileInfo(target).size(), 2 * 1024 * 1024);
    EXPECT_FALSE(QFileInfo::exists(stranded));
}

// --- installs shared by the root ---

TEST_F(ModelManagerTest, TwoInstallsOfOneVoiceShareOneDownload)
{
    auto hold = std::make_shared<FakeHold>();
    const ModelEntry voice = managerEntry("sherpa-en-amy", serveVoice(hold));
    ModelManager first(tokens);
    ModelManager second(tokens);
    const std::shared_ptr<Heard> a = hear(first.install(voice));
    // The second install may start only once the first request is waiting at the backend;
    // otherwise nothing would prove that it joined a download already under way.
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }, 5000));
    // A different manager asks for the same voice, so the running download must be known outside
    // any single manager.
    const std::shared_ptr<Heard> b = hear(second.install(voice));
    hold->release();
    ASSERT_TRUE(waitUntil([&] { return a->ended() && b->ended(); }, 10000));
    EXPECT_TRUE(a->done);
    EXPECT_TRUE(b->done);
    EXPECT_EQ(a->values.first(), 0);
    // The second listener came later but gets the same sequence from the 0 on, so values sent
    // before it joined are passed on to it.
    EXPECT_EQ(a->values, b->values);
    EXPECT_EQ(a->values.last(), 100);
    EXPECT_EQ(backend->requestsTo("GET", "/voices/amy.tar.bz2").size(), 1);
    EXPECT_TRUE(runSync(first.isInstalled(voice)));
}

TEST_F(ModelManagerTest, ADeleteDuringTheDownloadWaitsAndLeavesNoVoice)
{
    auto hold = std::make_shared<FakeHold>();
    const ModelEntry voice = managerEntry("sherpa-en-amy", serveVoice(hold));
    ModelManager manager(tokens);
    const std::shared_ptr<Heard> heard = hear(manager.install(voice));
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }, 5000));
    bool deleted = false;
    // The delete runs as its own task, because waiting for it here would block the test before it
    // could release the download. The lambda refers to local variables, so the test must stay in
    // scope until the task has finished.
    spawnGuarded(
        [&]() -> QCoro::Task<> {
            co_await manager.deleteModel(voice);
            deleted = true;
        },
        "test.delete");
    // The condition has to stay false for the full 200 ms: the delete may not finish while the
    // archive is still held back.
    EXPECT_FALSE(waitUntil([&] { return deleted; }, 200));
    hold->release();
    ASSERT_TRUE(waitUntil([&] { return deleted; }, 10000));
    // The install is not cut short by the delete. It completes normally, and only then is the
    // voice folder removed.
    EXPECT_TRUE(heard->done);
    EXPECT_FALSE(QFileInfo::exists(QDir(SherpaTts::baseDir()).filePath("sherpa-en-amy")));
    EXPECT_FALSE(runSync(manager.isInstalled(voice)));
}

TEST_F(ModelManagerTest, HeldEventsReachALateListenerAndCancellingOnlyDetaches)
{
    ModelManager manager(tokens);
    ProgressStream stream = manager.install(managerEntry("system-stt", "", CatalogModelType::platform));
    // The built-in engine's events are all out before anyone listens.
    ASSERT_TRUE(waitUntil([&] { return ServiceRegistry::current().find<SherpaTts>() == nullptr; }, 50));
    const std::shared_ptr<Heard> late = hear(stream);
    // There is no wait between listening and this check, so the held events are delivered within
    // listen() itself.
    EXPECT_EQ(late->values, (QList<int>{0, 100}));
    EXPECT_TRUE(late->done);
    // A stream takes one listener only; a second call throws even after the stream has ended.
    EXPECT_THROW(stream.listen({}), std::logic_error);

    // A bare pair of stream and sink, without a manager, shows the rules on their own.
    auto [fresh, sink] = ProgressStream::make();
    QList<int> seen;
    // No event loop runs before the final check, so the 10 has to reach the listener inside add().
    fresh.listen([&](int p) { seen << p; });
    sink->add(10);
    // Cancelling removes the listener but does not stop the producer: the sink still accepts the
    // 20 and the close without throwing. A value added after the close is ignored, so an install
    // need not ask whether anyone still listens.
    fresh.cancel();
    sink->add(20);
    sink->close();
    sink->add(30);
    EXPECT_EQ(seen, QList<int>{10});
    EXPECT_TRUE(sink->isClosed());
}

}  // namespace
