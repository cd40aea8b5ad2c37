// The face model files fetched from pinned addresses on a loopback server,
// and the enrolled faces file.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include "app/core/spawn.h"
#include "app/services/faces/face_embedding_store.h"
#include "app/services/faces/face_model_settings.h"
#include "app/services/faces/face_models_downloader.h"
#include "tests/services/faces/face_fixture.h"
#include "tests/support/fake_backend.h"

namespace {

using casoru::FaceEmbeddingStore;
using casoru::FaceModelsDownloader;
using casoru::testing::FakeBackend;
using casoru::testing::FakeResponse;
using casoru::testing::runSync;
using casoru::testing::waitUntil;

// The archive is built in memory with libarchive, in a buffer of fixed size: 1 << 20 is 1,048,576
// bytes. The archive with its directory has to fit in that, since no return code is checked here.
// The entries of these tests come to a few kilobytes. Entry names are taken as given, backslashes
// included.
QByteArray modelsZip(const QList<QPair<QString, QByteArray>>& entries)
{
    QByteArray out(1 << 20, '\0');
    size_t used = 0;
    struct archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_memory(a, out.data(), static_cast<size_t>(out.size()), &used);
    for (const auto& [name, data] : entries) {
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.toUtf8().constData());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        // The size has to be set before the header is written, because libarchive takes no more
        // body bytes for an entry than its header announced.
        archive_entry_set_size(e, data.size());
        archive_write_header(a, e);
        archive_write_data(a, data.constData(), static_cast<size_t>(data.size()));
        archive_entry_free(e);
    }
    // Closing writes the zip's central directory, so `used` has its final value only after this
    // call. Cutting the buffer earlier would lose the end of the archive.
    archive_write_close(a);
    archive_write_free(a);
    out.truncate(static_cast<qsizetype>(used));
    return out;
}

// Gives the digest as 64 lower-case hex digits, the form in which the pins are installed.
QString modelsHex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Each test gets its own loopback server with a pack of four entries and a detector file, and
// settings whose pins match both. A test then changes one route or one pin and looks at the cache
// folder, the log and the requests.
class FaceModelsDownloaderTest : public casoru::testing::FaceFixture {
protected:
    void SetUp() override
    {
        FaceFixture::SetUp();
        backend = std::make_unique<FakeBackend>();
        // The entries cover the choices made when unpacking: two models in a folder, a text file
        // that must be left out, and a name with backslashes and an upper-case extension that
        // still counts as a model.
        zip = modelsZip({{"buffalo_l/w600k_r50.onnx", recognizer},
                         {"buffalo_l/det_10g.onnx", "det"},
                         {"buffalo_l/readme.txt", "read me"},
                         {"buffalo_l\\sub\\EXTRA.ONNX", "extra"}});
        backend->route("GET", "/models/buffalo_l.zip", FakeResponse::text(200, zip, "application/zip"));
        backend->route("GET", "/models/yunet.onnx", FakeResponse::text(200, detector, "application/octet-stream"));
        // Comes after the server is made, because pin() builds the addresses from its base URL.
        pin(modelsHex(recognizer), modelsHex(detector));
    }
    void TearDown() override
    {
        // The server goes first, then the base class puts back paths, home and settings, the
        // reverse of SetUp.
        backend.reset();
        FaceFixture::TearDown();
    }
    // Installs a whole new settings object, so nothing of an earlier pin() call remains. With
    // withAddresses false, both addresses keep the defaults of a new FaceModelSettings.
    void pin(const QString& recognizerPin, const QString& detectorPin, bool withAddresses = true)
    {
        casoru::FaceModelSettings settings;
        if (withAddresses) {
            settings.packUrl = backend->baseUrl() + "/models/buffalo_l.zip";
            settings.detectorUrl = backend->baseUrl() + "/models/yunet.onnx";
        }
        settings.recognizerSha256 = recognizerPin;
        settings.detectorSha256 = detectorPin;
        casoru::FaceModelSettings::install(settings);
    }
    static QString inCache(const QString& name) { return QDir(FaceModelsDownloader::cacheDir()).filePath(name); }
    int gets(const QString& path) const { return static_cast<int>(backend->requestsTo("GET", path).size()); }

    // The two contents differ in text and length (4114 and 2064 bytes), so neither file can pass
    // under the other's digest.
    const QByteArray recognizer = QByteArray("recognition model ") + QByteArray(4096, 'r');
    const QByteArray detector = QByteArray("detection model ") + QByteArray(2048, 'd');
    QByteArray zip;
    std::unique_ptr<FakeBackend> backend;
};

TEST_F(FaceModelsDownloaderTest, ThePackLandsFlatAndIsNotFetchedAgain)
{
    const std::optional<QString> folder = runSync(FaceModelsDownloader::ensure(), 15000);
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, FaceModelsDownloader::cacheDir());
    // Hidden files are listed too, so a leftover partial file with a leading dot would fail the
    // comparison below.
    QStringList files = QDir(*folder).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    // The sort goes by character code, which puts the upper-case name first. The folders of the
    // pack are gone, readme.txt is absent, and the detector has a fixed local name instead of the
    // yunet.onnx of its address.
    EXPECT_EQ(files,
              (QStringList{"EXTRA.ONNX", "det_10g.onnx", "face_detection_yunet_2023mar.onnx", "w600k_r50.onnx"}));
    EXPECT_FALSE(logged("[FaceModelsDownloader] models ready at ").isEmpty());
    QFile f(inCache("w600k_r50.onnx"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), recognizer);

    // Forgets the requests of the first run, so the counts from here on show what the later calls
    // fetch.
    backend->clearRequests();
    EXPECT_EQ(runSync(FaceModelsDownloader::ensure(), 15000), folder);
    EXPECT_TRUE(backend->requests().isEmpty());

    // A file altered on disk is no longer taken as present.
    QFile tampered(inCache("face_detection_yunet_2023mar.onnx"));
    // One byte appended is enough to change the digest, while the name stays the same and the size
    // hardly moves.
    ASSERT_TRUE(tampered.open(QIODevice::Append));
    tampered.write("x");
    tampered.close();
    EXPECT_FALSE(runSync(FaceModelsDownloader::present(*folder)));
    // ... and only that one is fetched again.
    EXPECT_EQ(runSync(FaceModelsDownloader::ensure(), 15000), folder);
    EXPECT_EQ(gets("/models/buffalo_l.zip"), 0);
    EXPECT_EQ(gets("/models/yunet.onnx"), 1);
}

TEST_F(FaceModelsDownloaderTest, ARefusedDownloadIsLoggedAndWritesNothing)
{
    // Takes the place of the good pack route from SetUp.
    backend->route("GET", "/models/buffalo_l.zip", FakeResponse::json(404, {{"message", "gone"}}));
    EXPECT_FALSE(runSync(FaceModelsDownloader::ensure(), 15000));
    EXPECT_EQ(logged("[FaceModelsDownloader] HTTP 404 from " + backend->baseUrl() + "/models/buffalo_l.zip").size(), 1);
    EXPECT_FALSE(QFileInfo::exists(inCache("w600k_r50.onnx")));
    // The pack is fetched first, and its failure ends the run before the detector is asked for.
    EXPECT_EQ(gets("/models/yunet.onnx"), 0);
    EXPECT_TRUE(QDir(FaceModelsDownloader::cacheDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(FaceModelsDownloaderTest, AFileThatDoesNotMatchItsPinIsRefused)
{
    // The pack itself arrives, but its recogniser does not match. None of its files may land then,
    // not even det_10g.onnx, which has no pin of its own.
    pin(modelsHex("something else"), modelsHex(detector));
    EXPECT_FALSE(runSync(FaceModelsDownloader::ensure(), 15000));
    EXPECT_FALSE(logged("SHA-256").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(inCache("w600k_r50.onnx")));
    EXPECT_FALSE(QFileInfo::exists(inCache("det_10g.onnx")));

    // Now the pack is right and the detector wrong: the call still fails, but the recogniser
    // already checked stays in the cache.
    pin(modelsHex(recognizer), modelsHex("another detector"));
    EXPECT_FALSE(runSync(FaceModelsDownloader::ensure(), 15000));
    EXPECT_TRUE(QFileInfo::exists(inCache("w600k_r50.onnx")));
    EXPECT_FALSE(QFileInfo::exists(inCache("face_detection_yunet_2023mar.onnx")));
}

TEST_F(FaceModelsDownloaderTest, ConcurrentCallsShareOneRun)
{
    // Sized beforehand, so each coroutine writes its own slot. The index is captured by value,
    // because the loop variable changes while the coroutines are still waiting.
    std::vector<std::optional<QString>> answers(2);
    int done = 0;
    for (int i = 0; i < 2; ++i) {
        casoru::spawnGuarded([&, i]() -> QCoro::Task<> {
            answers[i] = co_await FaceModelsDownloader::ensure();
            ++done;
        });
    }
    ASSERT_TRUE(waitUntil([&] { return done == 2; }, 15000));
    EXPECT_EQ(answers[0], FaceModelsDownloader::cacheDir());
    EXPECT_EQ(answers[1], answers[0]);
    // Two callers and one request for each file: the second call joined the run of the first.
    EXPECT_EQ(gets("/models/buffalo_l.zip"), 1);
    EXPECT_EQ(gets("/models/yunet.onnx"), 1);
}

TEST_F(FaceModelsDownloaderTest, WithoutAPinNothingIsDownloaded)
{
    // Addresses without digests: the refusal must come before any request.
    pin({}, {});
    EXPECT_FALSE(runSync(FaceModelsDownloader::ensure(), 15000));
    EXPECT_TRUE(backend->requests().isEmpty());
    EXPECT_FALSE(logged("no pinned address for w600k_r50.onnx").isEmpty());
    // The other half: digests without addresses of the test's own.
    pin(modelsHex(recognizer), modelsHex(detector), false);
    EXPECT_FALSE(runSync(FaceModelsDownloader::ensure(), 15000));
    EXPECT_TRUE(backend->requests().isEmpty());
}

TEST_F(FaceModelsDownloaderTest, EmbeddingsAreReadOnceAndLeniently)
{
    const QString path = FaceEmbeddingStore::filePath();
    EXPECT_TRUE(runSync(FaceEmbeddingStore::instance().load()).isEmpty());
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"Ann": [[1, 0.5], [0.25, 2]]})");
    f.close();
    // Written after the first load: this run keeps the empty answer.
    EXPECT_TRUE(runSync(FaceEmbeddingStore::instance().load()).isEmpty());

    // Drops the kept answer, so the next load reads the file.
    FaceEmbeddingStore::instance().reset();
    const casoru::FaceEmbeddings read = runSync(FaceEmbeddingStore::instance().load());
    ASSERT_EQ(read.size(), 1);
    ASSERT_EQ(read["Ann"].size(), 2);
    // All four numbers are exact in binary, so comparing floats for equality holds here.
    EXPECT_EQ(read["Ann"][0], (QVector<float>{1.0f, 0.5f}));
    EXPECT_EQ(read["Ann"][1], (QVector<float>{0.25f, 2.0f}));

    // One value that is no number empties the whole answer, as do a label without a list and text
    // that is not complete JSON. None of them throws.
    EXPECT_TRUE(FaceEmbeddingStore::parse(R"({"Ann": [[1, "x"]]})").isEmpty());
    EXPECT_TRUE(FaceEmbeddingStore::parse(R"({"Ann": 3})").isEmpty());
    EXPECT_TRUE(FaceEmbeddingStore::parse("[[[[").isEmpty());
}

}  // namespace

namespace {

TEST(FaceModelSettingsTest, ConfigurationEntriesAreCheckedOneByOne)
{
    QStringList problems;
    // The pieces join into one JSON text, with 64 letters A as the recogniser digest. Two entries
    // are good and three are bad, each in its own way.
    const casoru::FaceModelSettings s = casoru::FaceModelSettings::fromConfigJson(
        R"({"faceModels": {"packUrl": "https://models.example.com/pack.zip", "recognizerSha256": ")" +
            QByteArray(64, 'A') + R"(", "detectorUrl": "http://plain.example.com/d.onnx", "detectorSha256": "abc",
            "cascadeFile": "relative.xml"}})",
        &problems);
    EXPECT_EQ(s.packUrl, "https://models.example.com/pack.zip");
    // An upper-case digest is accepted and stored in lower case.
    EXPECT_EQ(s.recognizerSha256, QString(64, 'a'));
    EXPECT_TRUE(s.detectorUrl.isEmpty());     // not https
    EXPECT_TRUE(s.detectorSha256.isEmpty());  // not a digest
    EXPECT_EQ(s.cascadeFile, casoru::FaceModelSettings().cascadeFile);
    // One problem for each of detectorUrl, detectorSha256 and cascadeFile. The upper-case digest
    // is not counted.
    EXPECT_EQ(problems.size(), 3);
    // The problem list may be left out, and an entry that is absent keeps its default.
    EXPECT_EQ(casoru::FaceModelSettings::fromConfigJson("{}").cascadeSha256, casoru::FaceModelSettings().cascadeSha256);
}

}  // namespace
