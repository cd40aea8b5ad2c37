// The local face pictures mirror on a real temporary folder, fed by the
// loopback fake backend.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include "app/core/debug_print.h"
#include "app/services/faces/face_embedding_store.h"
#include "app/services/faces/face_pictures_sync_service.h"
#include "app/services/faces/face_recognition_service.h"
#include "app/shared/services/user_data_cleanup.h"
#include "tests/support/api_fixture.h"

namespace {

using casoru::FacePicturesSyncService;
using casoru::testing::FakeResponse;
using casoru::testing::RecordedRequest;
using casoru::testing::runSync;
using Json = nlohmann::ordered_json;

// The format is named because a buffer has no file extension to take it from. Width and height are
// given by the caller, so tests can check them in the metadata.
QByteArray mirrorPng(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// A file that cannot be opened gives a null JSON value, so callers check is_object() where absence
// is possible. Text that does not parse throws and fails the test.
Json mirrorMetadata(const QString& folder)
{
    QFile f(QDir(folder).filePath("metadata.json"));
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    return Json::parse(f.readAll().toStdString());
}

// Hidden and system entries are included, so the markers and even broken links show up. The sort
// goes by character code: upper case, then the underscore, then lower case, which explains the
// order of the expected lists.
QStringList mirrorEntries(const QString& path)
{
    QStringList names = QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

// Each test signs in as u1 and fills `served`, the pictures the fake server lists for each
// requested label. A sync then writes below `root`, and the test compares the folder with what was
// served.
class FacePicturesSyncTest : public casoru::testing::ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn(QStringLiteral("u1"), QStringLiteral("tok"), QStringLiteral("r1"));
        root = FacePicturesSyncService::getPicturesDirectoryPath();
        // The handler looks into `served` at each request, so a test can change a label's pictures
        // between two syncs without a new route. A label that is not in the map gets an empty
        // list.
        backend->route("GET", "/pictures/byLabelAndType", [this](const RecordedRequest& r) {
            // Decoded fully, so a label such as "a/../../x" finds its key in the map.
            const QString label = r.query.queryItemValue("label", QUrl::FullyDecoded);
            return FakeResponse::envelope(Json{{"pictures", served.value(label, Json::array())}});
        });
    }
    // A label folder as the mirror makes it.
    void ownFolder(const QString& name)
    {
        QDir().mkpath(QDir(root).filePath(name));
        // The marker file is what tells a folder of the mirror from one that somebody else put
        // there; pruning spares folders without it.
        QFile marker(QDir(QDir(root).filePath(name)).filePath(FacePicturesSyncService::kLabelMarker));
        // A failed ASSERT returns from this helper only, which is why it returns void; the calling
        // test goes on.
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    }
    QString folder(const QString& name) const { return QDir(root).filePath(name); }

    QString root;
    QHash<QString, Json> served;
};

TEST_F(FacePicturesSyncTest, PruneKeepsTheAskedLabelsAndWhatIsNotTheMirrors)
{
    // The names cover the pruning cases: "Ann" is asked for, "ann" differs from it in case only,
    // "bob" is asked for with spaces around it, "_x" begins with an underscore, and "Carl" is
    // stale.
    for (const char* name : {"Ann", "ann", "bob", "_x", "Carl"})
        ownFolder(name);
    QDir().mkpath(folder("Docs"));  // not made by the mirror
    QFile loose(folder("notes.txt"));
    ASSERT_TRUE(loose.open(QIODevice::WriteOnly));
    loose.close();

    casoru::ScopedDebugCapture capture;
    // " bob " has to be trimmed before it is compared, or the folder bob would be removed as
    // stale.
    runSync(FacePicturesSyncService::syncAllFacePictures("u1", {"Ann", " bob "}));
    // Only Carl has gone. "ann" stays while "Ann" is asked for, and the folder without a marker
    // and the loose file are left alone.
    EXPECT_EQ(mirrorEntries(root),
              (QStringList{FacePicturesSyncService::kRootMarker, "Ann", "Docs", "_x", "ann", "bob", "notes.txt"}));
    EXPECT_TRUE(capture.contains("[FacePicturesSync] Removed stale label folder: Carl"));
    EXPECT_TRUE(capture.contains("[FacePicturesSync] Starting sync for 2 labels"));
    EXPECT_TRUE(capture.contains("[FacePicturesSync] No pictures found for Ann"));

    // No labels: every folder of the mirror goes but "_x"; the rest stays.
    runSync(FacePicturesSyncService::syncAllFacePictures("u1", {}));
    EXPECT_EQ(mirrorEntries(root), (QStringList{FacePicturesSyncService::kRootMarker, "Docs", "_x", "notes.txt"}));
}

TEST_F(FacePicturesSyncTest, PicturesAndMetadataOfALabel)
{
    // 640 by 480 comes back below as the corner points and as the image size in the metadata.
    const QByteArray png = mirrorPng(640, 480);
    backend->route("GET", "/media/ann-4.png", FakeResponse::text(200, png, "image/png"));
    // The pictures are asked for as "ann" while the server spells the label "Ann". In order: an id
    // with characters unfit for a file name, a blank id with its own points, a dog, another label,
    // a picture by address, bytes that are no image, and an entry without any image.
    served["ann"] = Json::array({
        Json{{"id", "a/b:c"},
             {"label", "Ann"},
             {"type", "face"},
             {"imageBase64", "data:image/png;base64," + png.toBase64().toStdString()}},
        Json{{"id", " "},
             {"label", "Ann"},
             {"type", "Face"},
             {"imageBase64", png.toBase64().toStdString()},
             {"boundingBox", R"({"points": [{"x": 1, "y": 2}, {"x": 30, "y": 40}]})"}},
        Json{{"id", "dog1"}, {"label", "Ann"}, {"type", "dog"}, {"imageBase64", png.toBase64().toStdString()}},
        Json{{"id", "anna1"}, {"label", "Anna"}, {"type", "face"}, {"imageBase64", png.toBase64().toStdString()}},
        Json{{"id", "u4"}, {"label", "Ann"}, {"type", "face"}, {"imageUrl", "http://localhost:5000/media/ann-4.png"}},
        Json{{"id", "junk"},
             {"label", "Ann"},
             {"type", "face"},
             {"imageBase64", QByteArray("not an image").toBase64().toStdString()}},
        Json{{"id", "none"}, {"label", "Ann"}, {"type", "face"}},
    });
    casoru::ScopedDebugCapture capture;
    runSync(FacePicturesSyncService::syncFacePicturesForLabel("u1", "ann"));

    // The folder takes the server's spelling, not the requested one, which is kept as sourceLabel.
    const QString ann = folder("Ann");
    // a/b:c becomes a_b_c, and the blank id gets a name made from the label and a number. The
    // undecodable picture is still saved as a file; the dog, the Anna picture and the one without
    // data leave nothing.
    EXPECT_EQ(mirrorEntries(ann),
              (QStringList{FacePicturesSyncService::kLabelMarker, "Ann_1.jpg", "a_b_c.jpg", "junk.jpg", "metadata.json",
                           "u4.jpg"}));
    QFile saved(QDir(ann).filePath("a_b_c.jpg"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), png);  // the bytes as obtained, whatever the extension

    const Json meta = mirrorMetadata(ann);
    ASSERT_TRUE(meta.is_object());
    const Json& items = meta["items"];
    ASSERT_EQ(items.size(), 3u);  // the undecodable picture without points has no entry
    EXPECT_EQ(items[0]["file"], QDir(ann).filePath("a_b_c.jpg").toStdString());
    // Without a bounding box the points are the four corners of the whole image, clockwise from
    // the top left: (0,0), (640,0), (640,480), (0,480).
    EXPECT_EQ(items[0]["points"],
              Json::parse(R"([{"x":0,"y":0},{"x":640.0,"y":0},{"x":640.0,"y":480.0},{"x":0,"y":480.0}])"));
    EXPECT_EQ(items[0]["label"], "Ann");
    EXPECT_EQ(items[0]["sourceLabel"], "ann");
    // The original id is kept here, since the file name a_b_c.jpg cannot be turned back into it.
    EXPECT_EQ(items[0]["pictureId"], "a/b:c");
    EXPECT_EQ(items[0]["imageWidth"], 640);
    EXPECT_EQ(items[0]["imageHeight"], 480);
    // Points that came with the picture are used as they are: the two stay two and are not widened
    // to four corners.
    EXPECT_EQ(items[1]["points"], Json::parse(R"([{"x":1.0,"y":2.0},{"x":30.0,"y":40.0}])"));
    EXPECT_EQ(items[2]["pictureId"], "u4");
    EXPECT_TRUE(capture.contains("[FacePicturesSync] Skipping non-face picture dog1 type=dog"));
    EXPECT_TRUE(capture.contains("[FacePicturesSync] Skipping label mismatch requested=ann actual=Anna id=anna1"));
    EXPECT_TRUE(capture.contains("[FacePicturesSync] Warning: No usable points for junk; metadata not written"));
    EXPECT_TRUE(capture.contains("[FacePicturesSync] No image data for ann (id=none)"));
    // The image address was fetched without the bearer token.
    const auto fetched = backend->requestsTo("GET", "/media/ann-4.png");
    // The listed address names localhost:5000, yet the request is counted at the fake backend, and
    // once.
    ASSERT_EQ(fetched.size(), 1);
    EXPECT_TRUE(fetched[0].header("authorization").isEmpty());

    // Blank labels do not count, one label without metadata makes the answer false, and an empty
    // list is true.
    EXPECT_TRUE(runSync(FacePicturesSyncService::hasMetadataForLabels({"Ann", "  "})));
    EXPECT_FALSE(runSync(FacePicturesSyncService::hasMetadataForLabels({"Ann", "Bob"})));
    EXPECT_TRUE(runSync(FacePicturesSyncService::hasMetadataForLabels({})));
    // Three of the saved files hold the full PNG. The undecodable picture and the metadata come on
    // top, so the sum is strictly greater.
    EXPECT_GT(FacePicturesSyncService::sizeOfPictures(), 3 * png.size());
}

TEST_F(FacePicturesSyncTest, APictureThatCannotBeHadKeepsItsOlderFileUntilTheServerDropsIt)
{
    const QByteArray png = mirrorPng(64, 48);
    // The handler below reads this by reference at each request, so changing it makes the same
    // address fail or work again.
    int status1 = 200;
    backend->route("GET", "/media/p1.png",
                   [&](const RecordedRequest&) { return FakeResponse::text(status1, png, "image/png"); });
    backend->route("GET", "/media/p2.png", FakeResponse::text(200, png, "image/png"));
    const Json p1{{"id", "p1"},
                  {"label", "Bob"},
                  {"type", "face"},
                  {"imageUrl", backend->baseUrl().toStdString() + "/media/p1.png"}};
    const Json p2{{"id", "p2"},
                  {"label", "Bob"},
                  {"type", "face"},
                  {"imageUrl", backend->baseUrl().toStdString() + "/media/p2.png"}};
    served["Bob"] = Json::array({p1, p2});
    runSync(FacePicturesSyncService::syncFacePicturesForLabel("u1", "Bob"));
    // Both pictures must be there first, or the failure below would have no older file to keep.
    ASSERT_EQ(mirrorMetadata(folder("Bob"))["items"].size(), 2u);

    status1 = 500;
    casoru::ScopedDebugCapture capture;
    runSync(FacePicturesSyncService::syncFacePicturesForLabel("u1", "Bob"));
    EXPECT_TRUE(capture.contains("[FacePicturesSync] Failed to download image for Bob: 500"));
    // The failed download must not cost the copy from the first sync.
    EXPECT_TRUE(QFileInfo::exists(QDir(folder("Bob")).filePath("p1.jpg")));
    const Json meta = mirrorMetadata(folder("Bob"));
    ASSERT_EQ(meta["items"].size(), 2u);
    // p1 keeps its metadata entry as well, now after p2, which was fetched anew and comes first.
    EXPECT_EQ(meta["items"][1]["pictureId"], "p1");

    // Retried at the next sync; a picture the server no longer lists goes.
    status1 = 200;
    // p1 works again and p2 is no longer listed, so p2's file and its entry both have to go.
    served["Bob"] = Json::array({p1});
    runSync(FacePicturesSyncService::syncFacePicturesForLabel("u1", "Bob"));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder("Bob")).filePath("p2.jpg")));
    ASSERT_EQ(mirrorMetadata(folder("Bob"))["items"].size(), 1u);

    // An empty list leaves the folder as it was.
    served["Bob"] = Json::array();
    runSync(FacePicturesSyncService::syncFacePicturesForLabel("u1", "Bob"));
    EXPECT_EQ(mirrorMetadata(folder("Bob"))["items"].size(), 1u);

    // A failed fetch of the list fails the label's sync.
    backend->route("GET", "/pictures/byLabelAndType", FakeResponse::json(500, {{"success", false}}));
    // Unlike a failed image, which is logged and passed over, a failed list reaches the caller as
    // an exception.
    EXPECT_ANY_THROW(runSync(FacePicturesSyncService::syncFacePicturesForLabel("u1", "Bob")));
}

TEST_F(FacePicturesSyncTest, LabelsFromTheServerNeverReachOutsideTheMirror)
{
    const QByteArray png = mirrorPng(32, 32);
    const QString outside = QFileInfo(root).absolutePath();  // the cache folder that holds the mirror
    QFile precious(QDir(outside).filePath("precious.txt"));
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.write("keep");
    precious.close();
    // Nothing of a picture may appear beside the mirror or above it.
    const auto untouched = [&] {
        // Looks in the folder that holds the mirror and in the one above it. Joined unencoded to
        // the root, "a/../../x" would climb out of "a", then out of the root, and end as "x"
        // beside the mirror; ".." would put p.jpg and metadata.json there.
        for (const QString& dir : {outside, QFileInfo(outside).absolutePath()}) {
            for (const char* name : {"x", "p.jpg", "metadata.json", "a"}) {
                if (QFileInfo::exists(QDir(dir).filePath(name)))
                    return false;
            }
        }
        QFile check(QDir(outside).filePath("precious.txt"));
        return check.open(QIODevice::ReadOnly) && check.readAll() == "keep";
    };
    // Checked once before the sync, so a failure further down can only come from what the mirror
    // did.
    ASSERT_TRUE(untouched());

    // A folder planted as a link to somewhere else is neither written nor removed.
    QTemporaryDir elsewhere;
    // Named like a label that is synced below, so a mirror that followed links would write into
    // the other folder.
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder("Eve")));

    // The order matters: the check with mid(0, 3) below takes the first three, which get metadata,
    // and leaves out Eve, which gets none.
    const QStringList labels{"..", ".", "a/../../x", "Eve", "_cache"};
    for (const QString& label : labels)
        served[label] = Json::array({Json{{"id", "p"},
                                          {"label", label.toStdString()},
                                          {"type", "face"},
                                          {"imageBase64", png.toBase64().toStdString()}}});
    casoru::ScopedDebugCapture capture;
    runSync(FacePicturesSyncService::syncAllFacePictures("u1", labels));

    EXPECT_TRUE(untouched());
    // Nothing was written through the link.
    EXPECT_TRUE(mirrorEntries(elsewhere.path()).isEmpty());
    EXPECT_TRUE(QFileInfo(folder("Eve")).isSymLink());
    EXPECT_TRUE(capture.contains("[FacePicturesSync] Skipping label Eve: it maps to no folder the mirror may use"));
    // The other labels live in encoded folders inside the mirror, their real
    // spelling in the metadata.
    for (const QString& label :
         {QStringLiteral(".."), QStringLiteral("."), QStringLiteral("a/../../x"), QStringLiteral("_cache")}) {
        // Names the label in the message of any failure inside the loop.
        SCOPED_TRACE(label.toStdString());
        const std::optional<QString> name = FacePicturesSyncService::folderNameForLabel(label);
        ASSERT_TRUE(name);
        // A slash would lead into another folder. A leading dot would allow "." and "..". A
        // leading underscore marks names that pruning leaves alone, so "_cache" kept as it is
        // would never be removed.
        EXPECT_FALSE(name->contains('/'));
        EXPECT_FALSE(name->startsWith('.'));
        EXPECT_FALSE(name->startsWith('_'));
        const Json meta = mirrorMetadata(folder(*name));
        ASSERT_TRUE(meta.is_object());
        EXPECT_EQ(meta["items"][0]["label"], label.toStdString());
    }
    // Goes by the labels as the server spells them, so the lookup has to apply the same encoding
    // as the sync.
    EXPECT_TRUE(runSync(FacePicturesSyncService::hasMetadataForLabels(labels.mid(0, 3))));

    // Pruning them all removes only the mirror's own folders.
    runSync(FacePicturesSyncService::syncAllFacePictures("u1", {}));
    // The encoded folders are gone, including the one for "_cache", while the link is still there.
    EXPECT_EQ(mirrorEntries(root), (QStringList{FacePicturesSyncService::kRootMarker, "Eve"}));
    EXPECT_TRUE(untouched());
    EXPECT_FALSE(FacePicturesSyncService::folderNameForLabel("   "));
    // 300 characters are more than the 255 bytes that common Linux file systems allow for one
    // name, so there is no folder for this label.
    EXPECT_FALSE(FacePicturesSyncService::folderNameForLabel(QString(300, 'a')));
    // Spaces around the label are trimmed, and letters outside ASCII stay as they are.
    EXPECT_EQ(FacePicturesSyncService::folderNameForLabel(" Zoë "), "Zoë");
}

TEST_F(FacePicturesSyncTest, ClearingAndSignOutLeaveNoFaceData)
{
    const QByteArray png = mirrorPng(32, 32);
    served["Ann"] = Json::array(
        {Json{{"id", "p"}, {"label", "Ann"}, {"type", "face"}, {"imageBase64", png.toBase64().toStdString()}}});
    runSync(FacePicturesSyncService::syncAllFacePictures("u1", {"Ann"}));
    QDir().mkpath(folder("Docs"));
    runSync(FacePicturesSyncService::clearAllPictures());
    // The mirror's label folder and its root marker are both gone.
    EXPECT_EQ(mirrorEntries(root), QStringList{"Docs"});  // the foreign folder keeps the root
    // rmdir removes an empty folder only. With Docs gone, nothing foreign is left to hold the root
    // when the purge runs.
    QDir().rmdir(folder("Docs"));

    // Fills the mirror again, so that the purge has pictures to remove.
    runSync(FacePicturesSyncService::syncAllFacePictures("u1", {"Ann"}));
    const QString model = casoru::FaceRecognitionService::faceModelFile();
    QDir().mkpath(QFileInfo(model).absolutePath());
    // No training runs here, so the model, its two companion files and the embeddings are planted
    // with one byte each. Their existence is all that matters.
    for (const QString& path :
         {model, model + ".sha256", model + ".labels.json", casoru::FaceEmbeddingStore::filePath()}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    runSync(casoru::UserDataCleanup::purge());
    // This time the root itself goes, unlike after the clearing above, where Docs kept it.
    EXPECT_FALSE(QFileInfo::exists(root));
    for (const QString& path :
         {model, model + ".sha256", model + ".labels.json", casoru::FaceEmbeddingStore::filePath()})
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    // A root that does not exist counts as zero bytes and is no error.
    EXPECT_EQ(FacePicturesSyncService::sizeOfPictures(), 0);
}

}  // namespace
