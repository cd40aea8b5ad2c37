// The whisper command-line engine and its setup: installing from a release
// server on loopback (a generated zip holding the stand-in program), finding
// an installed program, the model's size rule, and transcriptions by the
// stand-in whisper-cli (tests/helpers/whisper_cli_standin.py), which checks
// its command line and the recording and answers what each case scripts.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "app/core/service_registry.h"
#include "app/platform/pinned_download.h"
#include "app/platform/preferences_store.h"
#include "app/platform/private_audio_files.h"
#include "app/voice_assist/stt_engines.h"
#include "app/voice_assist/whisper_cli_setup.h"
#include "app/voice_assist/whisper_cli_stt_engine.h"
#include "tests/support/api_fixture.h"
#include "tests/support/pcm_capture.h"
#include "tests/support/test_paths.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/zip_maker.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The start of the error sentence each failed setup here reports; tests append the exact cause or
// check only this prefix.
const QString kSetupFailed = QStringLiteral("Whisper setup failed: ");

// Gives the digest as lower-case hex, the form used here both for pins and for comparing a
// recorded digest.
QString whisperHex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QByteArray standinScript()
{
    QFile f(sourcePath("/tests/helpers/whisper_cli_standin.py"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Starts a task without waiting for it, so a test can move the clock or start a second task while
// it runs, then poll done. The state is shared with the driver, so it stays valid whichever side
// lets go first. runSync, by contrast, returns only once the task has ended.
template <typename T>
std::shared_ptr<casoru::testing::detail::RunState<T>> startWhisper(QCoro::Task<T> task)
{
    auto state = std::make_shared<casoru::testing::detail::RunState<T>>();
    casoru::testing::detail::driveShared(std::move(task), state);
    return state;
}

// Gives stop(), which returns nothing, a value so that startWhisper can drive it. Only the pointer
// is kept, so the engine must live until the task is done.
QCoro::Task<bool> stopAndAnswer(WhisperCliSttEngine* engine)
{
    co_await engine->stop();
    co_return true;
}

// Collects what a setup run reports. The callbacks hold this object's address, so it must stay in
// place and outlive the run they are passed to.
struct SetupLog {
    QStringList errors;
    QStringList statuses;
    QList<double> progress;
    // The progress heard since the latest status.
    QList<double> phase;

    WhisperCliSetup::TextCallback onError()
    {
        return [this](const QString& t) { errors << t; };
    }
    WhisperCliSetup::ProgressCallback onProgress()
    {
        return [this](double f) {
            progress << f;
            phase << f;
        };
    }
    WhisperCliSetup::TextCallback onStatus()
    {
        // Each status opens a new stage and empties phase, so after a full run phase holds only
        // the model download's progress while progress holds that of both stages.
        return [this](const QString& t) {
            statuses << t;
            phase.clear();
        };
    }
};

class WhisperCliTest : public ApiFixture {
protected:
    void SetUp() override
    {
        // Comes first because the backend and the service registry used below belong to the base
        // fixture.
        ApiFixture::SetUp();
        ASSERT_TRUE(scratch.isValid());
        // At 65536 bytes the model is far below the size that is kept, so each further setup run
        // fetches it again.
        model = QByteArray(64 * 1024, 'm');
        // The program sits in a subfolder and its name differs in case from the configured
        // "whisper-cli", so finding it needs both the unpacked subfolder entries and a match that
        // ignores case.
        zip =
            makeZip({{"bin/Whisper-CLI", standinScript(), 0755}, {"bin/ggml.so", "library"}, {"README.md", "read me"}});
        backend->route("GET", "/whisper/whisper-bin.zip", FakeResponse::text(200, zip, "application/zip"));
        backend->route("GET", "/whisper/ggml-base.en.bin", FakeResponse::text(200, model, "application/octet-stream"));
        // The pins are computed from the very bytes being served, so downloads pass unless a test
        // configures other pins.
        configure(zipUrl(), whisperHex(zip), whisperHex(model));
        // Without this, a whisper program installed on the machine could be found and change the
        // results.
        setup().discoveryCandidates().clear();
        // The environment belongs to the whole process, so tests that rewrite PATH need the old
        // value put back in TearDown.
        savedPath = qgetenv("PATH");
    }
    void TearDown() override
    {
        qputenv("PATH", savedPath);
        ApiFixture::TearDown();
    }
    // Looked up on each call, so it is the setup service of the registry current at that moment.
    static WhisperCliSetup& setup() { return ServiceRegistry::current().get<WhisperCliSetup>(); }
    QString zipUrl() const { return backend->baseUrl() + "/whisper/whisper-bin.zip"; }
    QString modelUrl() const { return backend->baseUrl() + "/whisper/ggml-base.en.bin"; }
    // Replaces the source for this platform and the model's address and pin, and keeps the other
    // built-in settings. An empty address means there is nothing to download the program from, and
    // an empty pin means the download is refused until the user allows it. The model address is
    // always the loopback server.
    void configure(const QString& releaseUrl, const QString& releasePin, const QString& modelPin)
    {
        WhisperCliSettings s = WhisperCliSettings::builtInDefaults();
        s.sources[WhisperCliSetup::platformKey()] = {releaseUrl, QStringLiteral("whisper-cli"), releasePin};
        s.modelUrl = modelUrl();
        s.modelSha256 = modelPin;
        WhisperCliSettings::install(s);
    }
    static QString base() { return WhisperCliSetup::baseDir(); }
    static QString inBase(const char* name) { return QDir(base()).filePath(QString::fromLatin1(name)); }
    static std::optional<QString> stored(const char* key)
    {
        return PreferencesStore::instance().getString(QString::fromLatin1(key));
    }
    // Counts since the last clearRequests(), or since the start of the test if there was none.
    int requestsFor(const char* path) const
    {
        return int(backend->requestsTo("GET", QString::fromLatin1(path)).size());
    }
    // The stand-in as an installed program of its own, in bin/ of the scratch folder.
    QString installStandin(const char* name = "whisper-cli")
    {
        QDir(scratch.path()).mkpath("bin");
        const QString path = QDir(scratch.path()).filePath(QStringLiteral("bin/") + QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(standinScript());
        // Closed before anyone runs it: the data has to be on disk, and Linux refuses to execute a
        // file that is still open for writing.
        f.close();
        // Without the execute permission the file would not count as a program that can be
        // started.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    // Returns nothing because ASSERT_TRUE leaves the function with a bare return. The file is
    // flushed and closed when f goes out of scope.
    static void writeFile(const QString& path, const QByteArray& data)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    QTemporaryDir scratch;
    QByteArray model;
    QByteArray zip;
    QByteArray savedPath;
};

// --- setup ---------------------------------------------------------------------------------

TEST_F(WhisperCliTest, SetupInstallsTheReleaseFlatAndTheModel)
{
    SetupLog log;
    EXPECT_TRUE(setup().autoDownloadSupported());
    EXPECT_TRUE(runSync(setup().runFullSetup(log.onError(), log.onProgress(), log.onStatus())));

    EXPECT_TRUE(log.errors.isEmpty()) << log.errors.join("\n").toStdString();
    EXPECT_EQ(log.statuses,
              (QStringList{QStringLiteral("Downloading whisper-cli\u2026"),
                           QStringLiteral("Downloading model (~140 MB)\u2026")}));
    ASSERT_GE(log.progress.size(), 3);
    EXPECT_EQ(log.progress.first(), 0.0);
    // The model's status cleared phase, so these two checks cover the second stage alone, from 0
    // to 1.
    EXPECT_EQ(log.phase.first(), 0.0);
    EXPECT_EQ(log.phase.last(), 1.0);
    const QString extracted = inBase("extracted");
    QStringList unpacked = QDir(extracted).entryList(QDir::Files);
    unpacked.sort();
    // All three entries land directly in the folder, with bin/ dropped and the case of the names
    // kept. The sort puts capitals before small letters, hence "ggml.so" last.
    EXPECT_EQ(unpacked, (QStringList{"README.md", "Whisper-CLI", "ggml.so"}));
    EXPECT_EQ(stored(WhisperCliSetup::kBinPathKey), QDir(extracted).filePath("Whisper-CLI"));
    EXPECT_TRUE(QFileInfo(QDir(extracted).filePath("Whisper-CLI")).isExecutable());
    EXPECT_FALSE(QFile::exists(inBase("whisper-bin.zip")));
    // The model is saved under the last part of its address.
    EXPECT_EQ(stored(WhisperCliSetup::kModelPathKey), inBase("ggml-base.en.bin"));
    EXPECT_TRUE(runSync(setup().readStatus()).installed());

    // Installed: a second run asks for the model again (it is small) but not the program.
    EXPECT_TRUE(runSync(setup().runFullSetup({}, {}, {})));
    EXPECT_EQ(requestsFor("/whisper/whisper-bin.zip"), 1);
}

TEST_F(WhisperCliTest, AFailedReleaseEndsInOneSentenceAndLeavesNoArchive)
{
    struct Case {
        const char* name;
        QByteArray archive;
        QString pin;
        int status;
        QString error;  // exact, or a prefix when it ends in "…"
    };
    // A sound archive without the program. Its own digest serves as the pin, so the run gets past
    // the checksum and fails at the search.
    const QByteArray empty = makeZip({{"bin/whisper.dll", "x"}, {"README.md", "r"}});
    const std::vector<Case> cases{
        {"wrong digest", zip, whisperHex("something else"), 200,
         kSetupFailed + "the downloaded archive's checksum does not match its SHA-256 pin."},
        {"no executable", empty, whisperHex(empty), 200,
         kSetupFailed + "whisper-cli executable (whisper-cli) not found inside the downloaded archive."},
        {"not found", zip, whisperHex(zip), 404, kSetupFailed + "Download failed: HTTP 404 from " + zipUrl()},
        {"no pin", zip, QString(), 200, kSetupFailed + "…"},
    };
    for (const Case& c : cases) {
        // Each case has to start as not installed, or setup would skip the download it is meant to
        // test.
        PreferencesStore::instance().remove(QString::fromLatin1(WhisperCliSetup::kBinPathKey));
        backend->route("GET", "/whisper/whisper-bin.zip", FakeResponse::text(c.status, c.archive, "application/zip"));
        // Makes the request counts below belong to this case alone.
        backend->clearRequests();
        configure(zipUrl(), c.pin, whisperHex(model));
        SetupLog log;
        EXPECT_FALSE(runSync(setup().runFullSetup(log.onError(), log.onProgress(), log.onStatus()))) << c.name;
        ASSERT_EQ(log.errors.size(), 1) << c.name;
        // The ellipsis is one UTF-16 unit, so chopping one character leaves exactly the prefix to
        // compare.
        if (c.error.endsWith(QStringLiteral("…")))
            EXPECT_TRUE(log.errors[0].startsWith(c.error.chopped(1))) << c.name << ": " << log.errors[0].toStdString();
        else
            EXPECT_EQ(log.errors[0], c.error) << c.name;
        EXPECT_FALSE(QFile::exists(inBase("whisper-bin.zip"))) << c.name;
        // The partial file has to go too, not just the finished archive.
        EXPECT_FALSE(QFile::exists(inBase("whisper-bin.zip.part"))) << c.name;
        EXPECT_EQ(stored(WhisperCliSetup::kBinPathKey), std::nullopt) << c.name;
        // The program comes first, and its failure ends the run before the model is asked for.
        EXPECT_EQ(requestsFor("/whisper/ggml-base.en.bin"), 0) << c.name;
        // A missing pin is refused before anything is sent. The other cases send one request, so a
        // failure is not retried.
        EXPECT_EQ(requestsFor("/whisper/whisper-bin.zip"), c.pin.isEmpty() ? 0 : 1) << c.name;
    }
    // The unpacked files of the archive without the program stay.
    EXPECT_TRUE(QFile::exists(QDir(inBase("extracted")).filePath("whisper.dll")));
}

TEST_F(WhisperCliTest, AModelWithoutAPinIsRefusedWithoutARequest)
{
    // The program keeps its valid pin, so that stage succeeds and the one error must come from the
    // model.
    configure(zipUrl(), whisperHex(zip), QString());
    SetupLog log;
    EXPECT_FALSE(runSync(setup().runFullSetup(log.onError(), log.onProgress(), log.onStatus())));
    ASSERT_EQ(log.errors.size(), 1);
    EXPECT_TRUE(log.errors[0].startsWith(kSetupFailed)) << log.errors[0].toStdString();
    EXPECT_EQ(requestsFor("/whisper/ggml-base.en.bin"), 0);
    EXPECT_EQ(stored(WhisperCliSetup::kModelPathKey), std::nullopt);

    // Once the user allows the address, it is fetched and its digest recorded.
    PinnedDownload::allowAddress(QUrl(modelUrl()));
    // The same log is reused, so its error list still holds the refusal from the first run and is
    // not checked again.
    EXPECT_TRUE(runSync(setup().runFullSetup(log.onError(), log.onProgress(), log.onStatus())));
    EXPECT_EQ(PinnedDownload::recordedDigest(QUrl(modelUrl())), whisperHex(model));
}

TEST_F(WhisperCliTest, WithoutASourceTheProgramIsLookedForOnThePath)
{
    configure(QString(), QString(), whisperHex(model));
    EXPECT_FALSE(setup().autoDownloadSupported());
    // PATH is pointed at an empty folder, and SetUp has cleared the candidates, so the search has
    // nowhere to succeed.
    const QString emptyBin = QDir(scratch.path()).filePath("nothing");
    QDir().mkpath(emptyBin);
    qputenv("PATH", emptyBin.toUtf8());
    SetupLog log;
    EXPECT_FALSE(runSync(setup().runFullSetup(log.onError(), log.onProgress(), log.onStatus())));
    // One status and no second one: the model stage is not reached when the program is missing.
    EXPECT_EQ(log.statuses, QStringList{QStringLiteral("Locating whisper-cli\u2026")});
    EXPECT_EQ(log.errors, QStringList{WhisperCliSetup::notFoundText()});
    EXPECT_EQ(log.errors[0],
              QStringLiteral("whisper-cli was not found. Use \"Pick whisper-cli\u2026\" to point at an "
                             "existing whisper-cli executable."));
    EXPECT_TRUE(backend->requests().isEmpty());

    const QString installed = installStandin();
    // The empty folder stays in front, so the search has to go on past the first entry.
    qputenv("PATH", (emptyBin + ":" + QFileInfo(installed).path()).toUtf8());
    SetupLog again;
    EXPECT_TRUE(runSync(setup().runFullSetup(again.onError(), again.onProgress(), again.onStatus())));
    EXPECT_EQ(stored(WhisperCliSetup::kBinPathKey), installed);
    EXPECT_EQ(requestsFor("/whisper/whisper-bin.zip"), 0);

    // A candidate folder is the next place after PATH.
    PreferencesStore::instance().remove(QString::fromLatin1(WhisperCliSetup::kBinPathKey));
    qputenv("PATH", emptyBin.toUtf8());
    // The first candidate does not exist, so the second shows that missing ones are passed over.
    setup().discoveryCandidates() = {QDir(scratch.path()).filePath("missing/whisper-cli"), installed};
    EXPECT_EQ(runSync(setup().tryDiscoverBinary()), installed);
}

TEST_F(WhisperCliTest, AModelLargerThan100MiBIsKeptAndOneThatSizeFetchedAgain)
{
    // Tests both sides of the limit: one byte above it is kept, exactly the limit is fetched
    // again. The comparison is strictly "larger than".
    for (const qint64 size : {WhisperCliSetup::kModelKeepAboveBytes + 1, WhisperCliSetup::kModelKeepAboveBytes}) {
        backend->clearRequests();
        QFile existing(inBase("ggml-base.en.bin"));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_TRUE(existing.resize(size));  // sparse: no 100 MiB written
        existing.close();
        // The stored path is set in both cases, including when the file was already there and
        // nothing was downloaded.
        const QString path = runSync(setup().downloadModel({}));
        EXPECT_EQ(path, inBase("ggml-base.en.bin"));
        EXPECT_EQ(stored(WhisperCliSetup::kModelPathKey), path);
        const bool kept = size > WhisperCliSetup::kModelKeepAboveBytes;
        EXPECT_EQ(requestsFor("/whisper/ggml-base.en.bin"), kept ? 0 : 1) << size;
        // The replaced file has the served size, 65536 bytes, so nothing of the old, larger
        // content remains.
        EXPECT_EQ(QFileInfo(path).size(), kept ? size : model.size()) << size;
    }
}

TEST_F(WhisperCliTest, AStalledModelDownloadLeavesNothingAndIsFetchedAgain)
{
    // Has to exist before the download starts, so that the download's timers run on it and not on
    // real time.
    VirtualClock clock;
    FakeResponse stalled = FakeResponse::text(200, model, "application/octet-stream");
    // 65536 * 6 / 10 is 39321 in whole numbers, so the server goes quiet after about 60 percent.
    stalled.stallAfterBytes = model.size() * 6 / 10;
    backend->route("GET", "/whisper/ggml-base.en.bin", stalled);
    double reached = 0;
    auto run = startWhisper(setup().downloadModel([&](double f) { reached = f; }));
    const double stallsAt = double(stalled.stallAfterBytes) / double(model.size());
    // The bytes travel in real time, so the test waits until all of them up to the stall have
    // arrived before it moves the clock. The small tolerance absorbs rounding in the fraction.
    ASSERT_TRUE(waitUntil([&] { return reached >= stallsAt - 1e-9; }));
    // A minute passes at once and ends the stalled download without any real waiting.
    clock.advance(60000);
    ASSERT_TRUE(waitUntil([&] { return run->done; }));
    // The failure is an exception kept in the run's state; it is not thrown here.
    EXPECT_TRUE(run->error);
    EXPECT_FALSE(QFile::exists(inBase("ggml-base.en.bin")));
    EXPECT_FALSE(QFile::exists(inBase("ggml-base.en.bin.part")));
    EXPECT_EQ(stored(WhisperCliSetup::kModelPathKey), std::nullopt);

    backend->route("GET", "/whisper/ggml-base.en.bin", FakeResponse::text(200, model, "application/octet-stream"));
    EXPECT_EQ(runSync(setup().downloadModel({})), inBase("ggml-base.en.bin"));
    // One stalled request and one complete one: the failed attempt left nothing that would spare
    // the second download.
    EXPECT_EQ(requestsFor("/whisper/ggml-base.en.bin"), 2);
}

TEST_F(WhisperCliTest, ASecondSetupJoinsTheRunningOne)
{
    SetupLog first;
    SetupLog second;
    auto a = startWhisper(setup().runFullSetup(first.onError(), first.onProgress(), first.onStatus()));
    // Started while the first run is still under way, so it has to join that run and not begin its
    // own.
    auto b = startWhisper(setup().runFullSetup(second.onError(), second.onProgress(), second.onStatus()));
    ASSERT_TRUE(waitUntil([&] { return a->done && b->done; }));
    EXPECT_TRUE(*a->out);
    EXPECT_TRUE(*b->out);
    EXPECT_EQ(requestsFor("/whisper/whisper-bin.zip"), 1);
    EXPECT_EQ(requestsFor("/whisper/ggml-base.en.bin"), 1);
    // The joined caller's callbacks are served as well: it hears the model stage although it
    // started no download.
    EXPECT_EQ(second.statuses.last(), QStringLiteral("Downloading model (~140 MB)\u2026"));
}

TEST_F(WhisperCliTest, StoredPathsWhoseFilesAreGoneAreForgottenAndClearEmptiesTheFolder)
{
    ASSERT_TRUE(runSync(setup().runFullSetup({}, {}, {})));
    // Deleted behind the setup's back, so the stored path now points at nothing.
    QFile::remove(inBase("ggml-base.en.bin"));
    const WhisperCliStatus status = runSync(setup().readStatus());
    EXPECT_TRUE(status.binaryPath);
    EXPECT_EQ(status.modelPath, std::nullopt);
    // Reading the status also cleans up: it removes the stale key, while the program's path stays
    // because its file exists.
    EXPECT_FALSE(PreferencesStore::instance().contains(QString::fromLatin1(WhisperCliSetup::kModelPathKey)));

    runSync(setup().clear());
    EXPECT_TRUE(QDir(base()).isEmpty());
    EXPECT_FALSE(PreferencesStore::instance().contains(QString::fromLatin1(WhisperCliSetup::kBinPathKey)));
}

TEST(WhisperJson, SegmentsAreJoinedAndAnythingElseFallsBack)
{
    struct Case {
        const char* content;
        const char* text;
    };
    // Texts are joined without a separator and trimmed once at the end: " a" and "b " give " ab ",
    // then "ab". Entries that are not objects or have no string under "text" are skipped. An
    // object whose transcription is missing or null gives an empty text, which lets the engine try
    // the next source. Any other content comes back as it is, trimmed.
    const std::vector<Case> cases{
        {R"({"transcription":[{"text":" Hello"},{"text":" world"}]})", "Hello world"},
        {R"({"transcription":[{"text":" a"},"x",{"text":7},{"text":""},{"t":1},{"text":"b "}]})", "ab"},
        {R"({"result":{"language":"en"}})", ""},
        {R"({"transcription":null})", ""},
        {R"({"transcription":"plain"})", R"({"transcription":"plain"})"},
        {"  not json at all \n", "not json at all"},
        {R"([{"text":"a list"}])", R"([{"text":"a list"}])"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WhisperCliSetup::parseWhisperJson(QString::fromUtf8(c.content)), QString::fromUtf8(c.text))
            << c.content;
}

// --- transcription -------------------------------------------------------------------------

class WhisperCliEngineTest : public WhisperCliTest {
protected:
    void SetUp() override
    {
        WhisperCliTest::SetUp();
        program = installStandin();
        modelFile = QDir(scratch.path()).filePath("ggml-base.en.bin");
        writeFile(modelFile, "model");
        // Stores the paths directly, so these tests need no download.
        runSync(setup().setBinaryPath(program));
        runSync(setup().setModelPath(modelFile));
        // Supplies a fixed recording of 3200 bytes in place of a microphone.
        PcmCapture::install(QByteArray(3200, '\x01'), PcmCapture::AtOnce);
    }
    // The program looks for its script beside itself, under its own path plus a suffix. Writing
    // replaces the previous plan, and it has to happen before stop() starts the program.
    void plan(const nlohmann::ordered_json& p)
    {
        writeFile(program + ".plan.json", QByteArray::fromStdString(p.dump()));
    }
    // Gives null while the program has written no report, and a value that is not an object while
    // the report is half written, because parsing is told not to throw. is_object() is therefore
    // true only for a complete report, which makes it fit for polling.
    nlohmann::ordered_json seen() const
    {
        QFile f(program + ".seen.json");
        if (!f.open(QIODevice::ReadOnly))
            return nullptr;
        return nlohmann::ordered_json::parse(f.readAll().toStdString(), nullptr, false);
    }
    // The recordings currently on disk. An empty list after a run means the engine has deleted its
    // own.
    static QStringList privateFiles() { return QDir(PrivateAudioFiles::folder()).entryList(QDir::Files); }

    struct Heard {
        QStringList results;
        QStringList errors;
    };
    // Records, stops and answers what the engine delivered.
    Heard transcribe(WhisperCliSttEngine& engine)
    {
        // Shared with the callbacks, so they stay valid even if the engine holds on to them after
        // this function returns.
        auto heard = std::make_shared<Heard>();
        // The error callback given here also receives later transcription failures, because
        // listen() takes only a result callback.
        EXPECT_TRUE(runSync(engine.ensureReady([heard](const QString& t) { heard->errors << t; })));
        runSync(engine.listen([heard](const SttResult& r) {
            heard->results << r.text;
            EXPECT_TRUE(r.isFinal);
        }));
        EXPECT_TRUE(engine.isListening());
        // The program runs inside stop(), and its result or error arrives before stop() ends, so
        // this wait has its own time limit.
        runSync(engine.stop(), 10000);
        return *heard;
    }

    QString program;
    QString modelFile;
};

TEST_F(WhisperCliEngineTest, TheStandinGetsTheExactCommandAndItsTranscriptComesBackOnce)
{
    // Both outputs are written, so the result also shows that the JSON is preferred to the text
    // file.
    plan({{"json", {{"transcription", {{{"text", " Hello"}}, {{"text", " world"}}}}}}, {"txt", "ignored"}});
    WhisperCliSttEngine engine;
    const Heard heard = transcribe(engine);
    EXPECT_EQ(heard.results, QStringList{"Hello world"});
    EXPECT_TRUE(heard.errors.isEmpty()) << heard.errors.join("\n").toStdString();

    const nlohmann::ordered_json got = seen();
    ASSERT_TRUE(got.is_object());
    // The recording's name is generated, so it is taken from the arguments, where it follows "-m",
    // the model and "-f", and is put into the expected list.
    const std::string wav = got["argv"][3].get<std::string>();
    EXPECT_EQ(
        got["argv"],
        nlohmann::ordered_json::array({"-m", modelFile.toStdString(), "-f", wav, "-otxt", "-oj", "-nt", "-l", "auto"}));
    EXPECT_TRUE(PrivateAudioFiles::owns(QString::fromStdString(wav))) << wav;
    // Compared by canonical path, because a process may report its folder with symbolic links
    // resolved.
    EXPECT_EQ(QDir(QString::fromStdString(got["cwd"].get<std::string>())).canonicalPath(),
              QDir(PrivateAudioFiles::folder()).canonicalPath());
    // The recording and the files the program wrote beside it are all gone after a successful run.
    EXPECT_TRUE(privateFiles().isEmpty()) << privateFiles().join(", ").toStdString();
    EXPECT_FALSE(engine.isTranscribing());
}

TEST_F(WhisperCliEngineTest, TheTranscriptFallsBackFromJsonToTextToOutput)
{
    struct Case {
        const char* name;
        nlohmann::ordered_json plan;
        QString text;
    };
    // Each case removes or spoils a better source. {"result":1} parses to an empty text, so the
    // text file is used. Broken JSON is not empty: its own trimmed content becomes the transcript.
    // With no files at all, the printed output is used.
    const std::vector<Case> cases{
        {"no json", {{"txt", "  from the text file\n"}}, "from the text file"},
        {"json without a transcription", {{"json", {{"result", 1}}}, {"txt", "text wins"}}, "text wins"},
        {"broken json", {{"json", " {\"transcription\": [ \n"}}, "{\"transcription\": ["},
        {"nothing written", {{"stdout", " printed\n"}}, "printed"},
        {"silence", nlohmann::ordered_json::object(), ""},
    };
    for (const Case& c : cases) {
        plan(c.plan);
        WhisperCliSttEngine engine;
        const Heard heard = transcribe(engine);
        // Silence still delivers one result with an empty text, so the caller learns that the
        // transcription is over.
        EXPECT_EQ(heard.results, QStringList{c.text}) << c.name;
        EXPECT_TRUE(heard.errors.isEmpty()) << c.name;
        EXPECT_TRUE(privateFiles().isEmpty()) << c.name;
    }
}

TEST_F(WhisperCliEngineTest, AFailingProgramIsReportedWithItsErrorOutputAndNoResult)
{
    // A usable JSON transcript is written too, so the missing result shows that the exit code is
    // checked before any output is used.
    plan({{"json", {{"transcription", {{{"text", " never"}}}}}}, {"stderr", "boom \n"}, {"exit", 1}});
    WhisperCliSttEngine engine;
    const Heard heard = transcribe(engine);
    EXPECT_TRUE(heard.results.isEmpty());
    // The error output is trimmed before it is quoted: "boom \n" becomes "boom".
    EXPECT_EQ(heard.errors, QStringList{"whisper-cli exited with code 1. stderr: boom"});
    EXPECT_TRUE(privateFiles().isEmpty()) << privateFiles().join(", ").toStdString();
    EXPECT_FALSE(engine.isTranscribing());
}

TEST_F(WhisperCliEngineTest, AProgramThatNeverEndsIsStoppedAtTheLimit)
{
    // Created before the engine so that the time limit is measured on this clock.
    VirtualClock clock;
    plan({{"sleep", 60}, {"txt", "too late"}});
    WhisperCliSttEngine engine;
    engine.setTimeLimitMs(3000);
    auto heard = std::make_shared<Heard>();
    ASSERT_TRUE(runSync(engine.ensureReady([heard](const QString& t) { heard->errors << t; })));
    runSync(engine.listen([heard](const SttResult& r) { heard->results << r.text; }));
    // Not awaited here: stop() ends only when the limit runs out, and the clock has to be moved by
    // this test in the meantime.
    auto stopped = startWhisper(stopAndAnswer(&engine));
    // Waits for the program's own report, which proves it is running. Moving the clock earlier
    // could miss the limit, because its timer might not have started.
    ASSERT_TRUE(waitUntil([&] { return engine.isTranscribing() && seen().is_object(); }));
    clock.advance(3000);
    ASSERT_TRUE(waitUntil([&] { return stopped->done; }));
    EXPECT_TRUE(heard->results.isEmpty());
    ASSERT_EQ(heard->errors.size(), 1);
    // Only the start is compared; the rest of the message is left open.
    EXPECT_TRUE(heard->errors[0].startsWith(QStringLiteral("Transcription failed: ")))
        << heard->errors[0].toStdString();
    EXPECT_FALSE(engine.isTranscribing());
    // The recording is deleted after a forced end as well.
    EXPECT_TRUE(privateFiles().isEmpty());
}

TEST_F(WhisperCliEngineTest, WithoutSetupTheEngineSaysHowToConfigureIt)
{
    runSync(setup().clear());
    QFile::remove(program);
    // Stores a path whose file has just been deleted, so the engine meets a stale setting and not
    // merely a missing one.
    PreferencesStore::instance().setString(QString::fromLatin1(WhisperCliSetup::kBinPathKey), program);
    std::unique_ptr<SttEngine> engine = buildEngine(SttEngineKind::whisperCli);
    // Checks that building by kind gives this engine before its error text is examined.
    ASSERT_TRUE(dynamic_cast<WhisperCliSttEngine*>(engine.get()));
    QStringList errors;
    EXPECT_FALSE(runSync(engine->ensureReady([&](const QString& t) { errors << t; })));
    EXPECT_EQ(errors,
              QStringList{QStringLiteral("Whisper CLI is not configured yet. Open Voice Settings \u25B8 Whisper "
                                         "(CLI) and run the setup.")});
    // ensureReady() has dropped the stale path, so the next check starts from an unconfigured
    // state.
    EXPECT_FALSE(PreferencesStore::instance().contains(QString::fromLatin1(WhisperCliSetup::kBinPathKey)));
    EXPECT_TRUE(runSync(engine->locales()).isEmpty());
}

TEST_F(WhisperCliEngineTest, CancelDeletesTheRecordingAndStopAfterwardsDoesNothing)
{
    plan({{"txt", "unheard"}});
    WhisperCliSttEngine engine;
    QStringList results;
    ASSERT_TRUE(runSync(engine.ensureReady({})));
    runSync(engine.listen([&](const SttResult& r) { results << r.text; }));
    // The recording is already on disk while the engine listens, so cancel() has something to
    // delete.
    EXPECT_EQ(privateFiles().size(), 1);
    runSync(engine.cancel());
    runSync(engine.stop());
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(privateFiles().isEmpty());
    // No report exists, so the program was not started by cancel() or by the stop() after it.
    EXPECT_FALSE(seen().is_object());
}

TEST(WhisperCliEngine, TheCommandRunsInTheRecordingsFolder)
{
    // Both kinds of separator are understood on any platform, and a bare file name means the
    // current folder.
    EXPECT_EQ(WhisperCliSttEngine::workingFolderOf("/a/b/rec.wav"), "/a/b");
    EXPECT_EQ(WhisperCliSttEngine::workingFolderOf("C:\\tmp\\rec.wav"), "C:\\tmp");
    EXPECT_EQ(WhisperCliSttEngine::workingFolderOf("rec.wav"), ".");
}

}  // namespace
