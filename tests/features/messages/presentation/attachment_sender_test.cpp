// Sending attachments through the real screen state: uploads to the fake
// backend over TLS on loopback, "SendAttachment" on the fake hub, the real
// chat cache, the virtual clock; the preview driven through its state; local
// copies saved and deleted in a temporary documents folder; opening through
// a recording opener.

#include "app/features/messages/presentation/attachment_sender.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

#include "app/features/messages/data/attachment_download_manager.h"
#include "app/features/messages/data/dm_message_merge.h"
#include "app/platform/app_paths.h"
#include "tests/features/messages/presentation/live_messages_fixture.h"
#include "tests/support/fake_file_picker.h"
#include "tests/support/recording_url_opener.h"

using namespace casoru;
using namespace casoru::messages;
using namespace casoru::testing;

namespace {

const QString kUpload = QStringLiteral("/DirectMessage/attachment");

// Gives an empty string when the key is missing or holds something other than text. The contains()
// test comes first because reading an absent key from a const Json is undefined. A comparison with
// "" therefore cannot tell a missing field from an empty one.
std::string str(const Json& map, const char* key)
{
    return map.is_object() && map.contains(key) && map[key].is_string() ? map[key].get<std::string>() : std::string();
}

// The value of one form field of a multipart body.
QByteArray formField(const RecordedRequest& r, const QString& name)
{
    // The closing quote belongs to the marker; without it a search for "file" would stop at
    // "fileName".
    const QByteArray marker = "name=\"" + name.toUtf8() + "\"";
    const qsizetype at = r.body.indexOf(marker);
    if (at < 0)
        return {};
    // A part's value begins after the blank line that ends its headers, four characters on, and
    // runs to the line break and two hyphens that open the next boundary. Test content must not
    // hold that sequence itself.
    const qsizetype start = r.body.indexOf("\r\n\r\n", at) + 4;
    return r.body.mid(start, r.body.indexOf("\r\n--", start) - start);
}

// Tests here call start(), open a chat, and then send through the screen's own AttachmentSender.
// Results are read in four places: the uploads the backend recorded, the calls the hub received,
// the rows of the thread or cache, and the notices shown.
class AttachmentSenderTest : public LiveMessagesTest {
protected:
    void SetUp() override
    {
        LiveMessagesTest::SetUp();
        ASSERT_TRUE(files.isValid());
        picker = &FakeFilePicker::install();
        int n = 0;
        // The counter lives inside the mutable lambda, so uploads of one test get /media/f1,
        // /media/f2 and so on. The address is relative on purpose; the sender has to complete it
        // with the backend's base URL. Tests that need a failure replace this route.
        backend->route("POST", kUpload, [n](const RecordedRequest&) mutable {
            return FakeResponse::envelope(Json{{"fileUrl", QStringLiteral("/media/f%1").arg(++n).toStdString()}});
        });
        // The hub accepts the call and returns no value, which is enough for a message to read
        // "sent".
        dm().onInvoke("SendAttachment", [](const Hub::Invocation&) { return Hub::Reply::none(); });
    }

    AttachmentSender& sender() { return screen->attachments(); }

    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = files.filePath(name);
        QFile f(path);
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that gives one back. The file is closed when the function ends, so its content
        // is on disk before the path is used.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    void send(MediaSendRequest request)
    {
        // Bodies here reach 10 MB over TLS, hence the long limit. The settle() afterwards lets
        // pending hub and cache work finish before a test looks at the results.
        runSync(sender().sendMediaRequest(std::move(request)), 30000);
        settle();
    }

    static MediaSendRequest requestOf(const std::vector<MediaSendItem>& items, const QString& caption = {})
    {
        return MediaSendRequest{items, caption, ImageSendQuality::standard};
    }

    // The attachment JSON and the caption of every "SendAttachment", in order.
    std::vector<std::pair<Json, std::string>> announced()
    {
        std::vector<std::pair<Json, std::string>> out;
        // Argument 1 is the attachment as JSON text, not as a nested object, so it is parsed here.
        // Argument 2 is the caption; argument 0 is the receiver.
        for (const Hub::Invocation& i : invoked("SendAttachment"))
            out.emplace_back(Json::parse(i.arguments[1].get<std::string>()), i.arguments[2].get<std::string>());
        return out;
    }

    QTemporaryDir files;
    FakeFilePicker* picker = nullptr;
};

TEST_F(AttachmentSenderTest, ItemsUploadOneAfterTheOtherAndOnlyTheLastCarriesTheCaption)
{
    start();
    open("P1");
    std::vector<double> progress;
    // Collects the progress that the thread shows, which is what a bubble would draw. Rows without
    // the field are skipped, since other updates raise the same signal.
    QObject::connect(&thread(), &ChatThreadController::messageUpdated, [&](int row) {
        const Json& m = thread().messages()[std::size_t(row)];
        if (m.contains("uploadProgress"))
            progress.push_back(m["uploadProgress"].get<double>());
    });
    // Large enough for the upload to report progress in several steps.
    const QString a = writeFile("a.txt", QByteArray(600'000, 'a'));
    const QString b = writeFile("b.pdf", "%PDF-1.4 b");
    // Neither an extension nor readable content, so the type has to fall back to
    // application/octet-stream. The length is given because the data starts with a zero byte, at
    // which a plain string would end.
    const QString c = writeFile("c", QByteArray("\x00\x01\x02\xff", 4));
    send(requestOf({{a, "a.txt", ChatAttachmentKind::file},
                    {b, "b.pdf", ChatAttachmentKind::file},
                    {c, "c", ChatAttachmentKind::file}},
                   "see these"));

    const auto posts = backend->requestsTo("POST", kUpload);
    ASSERT_EQ(posts.size(), 3);
    EXPECT_EQ(formField(posts[0], "userId"), "P1");
    EXPECT_EQ(formField(posts[0], "fileName"), "a.txt");
    EXPECT_EQ(formField(posts[0], "kind"), "file");
    // The full size shows that the body arrived whole, not cut at some buffer's end.
    EXPECT_EQ(formField(posts[0], "file").size(), 600'000);
    EXPECT_EQ(formField(posts[1], "fileName"), "b.pdf");

    const auto sent = announced();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(invoked("SendAttachment")[0].arguments[0], "P1");
    EXPECT_EQ(invoked("SendAttachment")[0].arguments[3], "");
    EXPECT_EQ(sent[0].second, "");
    EXPECT_EQ(sent[1].second, "");
    EXPECT_EQ(sent[2].second, "see these");
    // What leaves the computer: the public fields, never the path.
    for (const auto& [json, caption] : sent) {
        EXPECT_FALSE(json.contains("localPath")) << json.dump();
        EXPECT_TRUE(QString::fromStdString(json.dump()).indexOf(files.path()) < 0) << json.dump();
        // The server's answer was "/media/f1" and so on; the receiver needs the full address.
        EXPECT_EQ(QString::fromStdString(str(json, "url")).startsWith(backend->baseUrl() + "/media/f"), true);
    }
    EXPECT_EQ(str(sent[1].first, "mimeType"), "application/pdf");
    // An unknown type still goes out as an ordinary file attachment.
    EXPECT_EQ(str(sent[2].first, "mimeType"), "application/octet-stream");
    EXPECT_EQ(str(sent[2].first, "kind"), "file");

    // Three bubbles, sent, with their own ids although made in one millisecond.
    ASSERT_EQ(thread().messages().size(), 3u);
    std::set<std::string> ids;
    for (const Json& m : thread().messages()) {
        EXPECT_EQ(str(m, "sendStatus"), "sent");
        // The field must be removed when the upload is done, or a sent bubble would go on showing
        // a bar.
        EXPECT_FALSE(m.contains("uploadProgress"));
        ids.insert(str(m, "localId"));
    }
    EXPECT_EQ(ids.size(), 3u);
    // The thread lists the newest first: index 0 is "c", sent last and carrying the caption, and
    // index 2 is "a.txt".
    EXPECT_EQ(str(thread().messages()[0], "body"), "see these");
    EXPECT_EQ(str(thread().messages()[2], "body"), "");
    // The picked file stays this bubble's local copy.
    EXPECT_EQ(str(thread().messages()[2]["attachment"], "localPath"), a.toStdString());

    ASSERT_GE(progress.size(), 2u);
    // Updates are thinned out to steps of at least two points, so a fast upload does not redraw
    // the thread at every chunk. The step to 1.0 may be smaller, such as 0.99 to 1.0, and a fall
    // marks the start of the next file. The 1e-9 allows for rounding.
    for (std::size_t i = 1; i < progress.size(); ++i) {
        if (progress[i] > progress[i - 1] && progress[i] < 1.0) {
            EXPECT_GE(progress[i] - progress[i - 1], 0.02 - 1e-9);
        }
    }
    // The chat list shows the summary of the last file sent.
    EXPECT_EQ(list().conversationOf("P1")->value("lastMessage", Json("")), "📎 c");
}

TEST_F(AttachmentSenderTest, TheSizeLimitIsTenMegabytesOfWhatIsSent)
{
    start();
    open("P1");
    // The limit is 10 × 1024 × 1024 = 10,485,760 bytes, and a file of exactly that size still
    // goes. One byte more is refused before a bubble is made or a request sent, so there is
    // nothing to clean up.
    const QString exact = writeFile("exact.bin", QByteArray(10'485'760, 'x'));
    const QString over = writeFile("over.bin", QByteArray(10'485'761, 'x'));
    send(requestOf({{over, "over.bin", ChatAttachmentKind::file}}));
    EXPECT_EQ(notices, QStringList{"File too large — max 10 MB"});
    EXPECT_TRUE(thread().messages().empty());
    EXPECT_TRUE(backend->requestsTo("POST", kUpload).isEmpty());

    send(requestOf({{exact, "exact.bin", ChatAttachmentKind::file}}));
    ASSERT_EQ(backend->requestsTo("POST", kUpload).size(), 1);
    ASSERT_EQ(announced().size(), 1u);
    EXPECT_EQ(announced()[0].first["sizeBytes"], 10'485'760);
}

TEST_F(AttachmentSenderTest, ALargePhotoThatShrinksGoesAsAJpegOfAtMost1600Pixels)
{
    start();
    open("P1");
    // Random pixels in an uncompressed BMP take at least three bytes each, about 18 MB for 3000 ×
    // 2000, which puts the picked file well over the limit.
    QImage noise(3000, 2000, QImage::Format_RGB32);
    auto* gen = QRandomGenerator::global();
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = gen->generate() | 0xff000000u;
    }
    const QString path = files.filePath("photo.bmp");
    ASSERT_TRUE(noise.save(path, "BMP"));
    // Without this check a smaller file would let the test pass without showing that the limit
    // applies after shrinking.
    ASSERT_GT(QFileInfo(path).size(), 10'485'760);
    send(requestOf({{path, "photo.bmp", ChatAttachmentKind::image}}));

    const auto sent = announced();
    ASSERT_EQ(sent.size(), 1u) << notices.join("|").toStdString();
    const Json& json = sent[0].first;
    EXPECT_EQ(str(json, "mimeType"), "image/jpeg");
    // The longer side becomes 1600 and the other follows: 2000 × 1600 / 3000 is about 1067.
    EXPECT_EQ(json["width"], 1600);
    EXPECT_LE(json["height"].get<int>(), 1600);
    // The uploaded bytes are decoded as well, since the announced width alone would not prove that
    // the smaller picture was the one sent.
    const QByteArray uploaded = formField(backend->requestsTo("POST", kUpload)[0], "file");
    EXPECT_EQ(QImage::fromData(uploaded).width(), 1600);
}

// Stopping a running upload, by its cancel or by deleting its message,
// leaves nothing behind.
class StoppedUpload : public AttachmentSenderTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StoppedUpload, LeavesNothingBehind)
{
    // The parameter chooses the way to stop: false cancels the upload, true deletes its message.
    const bool byDelete = GetParam();
    start();
    open("P1");
    // Below the size limit, yet big enough that progress is reported while most of the body is
    // still to be sent.
    const QString big = writeFile("big.txt", QByteArray(8 * 1024 * 1024, 'b'));
    bool cancelled = false;
    QObject::connect(&thread(), &ChatThreadController::messageUpdated, [&](int row) {
        // A copy, not a reference: stopping the upload removes this row from the thread while m is
        // still in use.
        const Json m = thread().messages()[std::size_t(row)];
        // The flag lets the handler act once, and it is set before stopping, because stopping
        // changes the thread and may raise this signal again from within. Progress above zero
        // means that the upload has really begun.
        if (!cancelled && m.contains("uploadProgress") && m["uploadProgress"].get<double>() > 0) {
            cancelled = true;
            const QString localId = QString::fromStdString(str(m, "localId"));
            EXPECT_TRUE(sender().isUploading(localId));
            if (byDelete)
                screen->actions().deleteMessage(dmMessageKey(m), false);
            else
                sender().cancelUpload(localId);
        }
    });
    send(requestOf({{big, "big.txt", ChatAttachmentKind::file}}));
    // Leaves time for a late bubble, cache row or hub call to show itself before the checks that
    // there is none.
    settle(200);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(thread().messages().empty());
    EXPECT_TRUE(cached("P1").empty());
    // Stopping is the user's own choice, so it must not be reported as a failed upload.
    EXPECT_TRUE(notices.isEmpty()) << notices.join("|").toStdString();
    // The server never got the whole body: the connection was closed.
    EXPECT_TRUE(backend->requestsTo("POST", kUpload).isEmpty());
    EXPECT_TRUE(invoked("SendAttachment").empty());
}
INSTANTIATE_TEST_SUITE_P(ByCancelOrDelete, StoppedUpload, ::testing::Bool());

TEST_F(AttachmentSenderTest, AFailedUploadReadsFailedInTheThreadAndTheCacheAndRetriesUnderANewId)
{
    start();
    open("P1");
    // The message in the server's reply has to reach the user, so the notice below ends in "Disk
    // full".
    backend->route("POST", kUpload, FakeResponse::json(500, Json{{"message", "Disk full"}}));
    const QString doc = writeFile("doc.txt", "text");
    send(requestOf({{doc, "doc.txt", ChatAttachmentKind::file}}, "hello"));
    ASSERT_EQ(thread().messages().size(), 1u);
    // Copied because the retry replaces this row, and the old one is compared with the new and put
    // back further down.
    const Json failed = thread().messages()[0];
    EXPECT_EQ(str(failed, "sendStatus"), "failed");
    EXPECT_EQ(notices, QStringList{"Failed to send attachment: Disk full"});
    ASSERT_TRUE(hasRow(cached("P1"), "localId", str(failed, "localId").c_str()));
    // Read back after reopening, it is still a failed upload with its retry.
    thread().closeActiveChat();
    // Opening again reads the row from the cache, which is why the failure had to be written there
    // and not just shown.
    open("P1");
    ASSERT_EQ(thread().messages().size(), 1u);
    EXPECT_EQ(str(thread().messages()[0], "sendStatus"), "failed");

    backend->route("POST", kUpload, FakeResponse::envelope(Json{{"fileUrl", "/media/ok"}}));
    sender().retryUpload(QString::fromStdString(str(failed, "localId")));
    // retryUpload returns nothing to wait on, so the test waits for the hub call that ends a
    // successful upload.
    ASSERT_TRUE(waitUntil([&] { return announced().size() == 1; }));
    settle();
    // Still one bubble: the retry takes the place of the failed one, in the thread and, as checked
    // below, in the cache.
    ASSERT_EQ(thread().messages().size(), 1u);
    const Json& retried = thread().messages()[0];
    EXPECT_NE(str(retried, "localId"), str(failed, "localId"));
    EXPECT_TRUE(QString::fromStdString(str(retried, "localId")).startsWith("attach-"));
    EXPECT_EQ(str(retried, "sendStatus"), "sent");
    // The caption typed for the first try is sent along with the retry.
    EXPECT_EQ(announced()[0].second, "hello");
    // The backend recorded the failed post too, so the retry's is the last one.
    EXPECT_EQ(formField(backend->requestsTo("POST", kUpload).back(), "file"), "text");
    EXPECT_FALSE(hasRow(cached("P1"), "localId", str(failed, "localId").c_str()));

    // A failed bubble whose file has gone cannot be retried.
    notices.clear();
    QFile::remove(doc);
    // The failed row was replaced by the retry, so it is put back to have something to retry. The
    // missing file is noticed at once, and the notice is there without a wait.
    thread().insertOrUpdateMessage(failed);
    sender().retryUpload(QString::fromStdString(str(failed, "localId")));
    EXPECT_EQ(notices, QStringList{"Cannot retry — original file is no longer available"});
}

TEST_F(AttachmentSenderTest, ASendingRowWithNoUploadRunningReadsFailedOnReopening)
{
    start();
    const QString doc = writeFile("left.txt", "x");
    // Written straight into the cache, this is the row that an app closed at 40 percent would
    // leave. No running upload has its id, so opening the chat must turn it into a failed one;
    // otherwise it would read "sending" for good.
    runSync(db().saveMessage(
        "U1",
        Json{{"localId", "attach-1-0"},
             {"from", "U1"},
             {"to", "P1"},
             {"body", ""},
             {"type", "attachment"},
             {"timestamp", "2024-05-01T10:00:00Z"},
             {"sendStatus", "sending"},
             {"uploadProgress", 0.4},
             {"attachment",
              Json{{"url", ""}, {"fileName", "left.txt"}, {"kind", "file"}, {"localPath", doc.toStdString()}}}}));
    open("P1");
    ASSERT_EQ(thread().messages().size(), 1u);
    EXPECT_EQ(str(thread().messages()[0], "sendStatus"), "failed");
    EXPECT_FALSE(thread().messages()[0].contains("uploadProgress"));
    // Its retry uploads the file it names.
    sender().retryUpload("attach-1-0");
    ASSERT_TRUE(waitUntil([&] { return announced().size() == 1; }));
    EXPECT_EQ(str(announced()[0].first, "fileName"), "left.txt");
}

TEST_F(AttachmentSenderTest, ThePreviewDecidesWhatIsSentAndInWhichOrder)
{
    start();
    // Opened with a display name, because the preview's title is made from it.
    runSync(screen->openChat(Json{{"userId", "P1"}, {"displayName", "Mia Rossi"}}));
    settle();
    // The screens belong to the sender, which may destroy them on closing. A QPointer turns null
    // then instead of dangling.
    std::vector<QPointer<MediaSendPreviewScreenState>> previews;
    QObject::connect(&sender(), &AttachmentSender::previewOpened,
                     [&](MediaSendPreviewScreenState* p) { previews.emplace_back(p); });
    const QString one = writeFile("one.txt", "1");
    const QString two = writeFile("two.txt", "2");
    const QString three = writeFile("three.txt", "3");

    // Removing the only item closes the preview and sends nothing.
    picker->answers.push_back(QStringList{one});
    sender().pick("file");
    ASSERT_TRUE(waitUntil([&] { return previews.size() == 1; }));
    EXPECT_EQ(previews[0]->title(), "Send to Mia Rossi");
    // Adding more is offered for photos, as checked below, but not for files.
    EXPECT_FALSE(previews[0]->canAddMore());
    previews[0]->removeAt(0);
    settle();
    EXPECT_TRUE(thread().messages().empty());
    EXPECT_TRUE(backend->requestsTo("POST", kUpload).isEmpty());

    // Photos from the library: the second of three moved last is sent last.
    picker->answers.push_back(QStringList{one, two, three});
    sender().pick("photo");
    ASSERT_TRUE(waitUntil([&] { return previews.size() == 2; }));
    MediaSendPreviewScreenState& p = *previews[1];
    EXPECT_TRUE(p.canAddMore());
    EXPECT_EQ(picker->asked.back().filters.front().mimeTypes, QStringList{"image/*"});
    EXPECT_TRUE(picker->asked.back().multiple);
    // The target is the place after the move: one, two, three becomes one, three, two. The
    // selection goes along with the moved item and ends at 2.
    p.reorder(1, 2);
    EXPECT_EQ(p.selectedIndex(), 2);
    // The caption is trimmed, and it goes with whatever item is last after the reordering, here
    // two.txt.
    p.setCaption(" last ");
    p.send();
    ASSERT_TRUE(waitUntil([&] { return announced().size() == 3; }, 30000));
    std::vector<std::string> order;
    // The order is read from what the hub received, not from the preview, so it is the order of
    // sending that is checked.
    for (const auto& [json, caption] : announced())
        order.push_back(str(json, "fileName"));
    EXPECT_EQ(order, (std::vector<std::string>{"one.txt", "three.txt", "two.txt"}));
    EXPECT_EQ(announced()[2].second, "last");
}

TEST_F(AttachmentSenderTest, PickerFailuresAndCancelsAndAMissingCamera)
{
    start();
    open("P1");
    // The picker's own reason is added to the notice, and the first part names what was being
    // picked.
    picker->answers.push_back(FakeFilePicker::Failure{"no portal"});
    sender().pick("file");
    picker->answers.push_back(FakeFilePicker::Failure{"no portal"});
    sender().pick("video");
    // An empty optional stands for a dialog that the user closed. It gives no notice, yet the
    // picker was asked, so the count below is three and the notices are two.
    picker->answers.push_back(std::optional<QStringList>());
    sender().pick("audio");
    settle();
    EXPECT_EQ(notices, (QStringList{"Could not pick file: no portal", "Could not pick video: no portal"}));
    ASSERT_EQ(picker->asked.size(), 3u);
    EXPECT_EQ(picker->asked[2].filters.front().mimeTypes, QStringList{"audio/*"});

    // This machine has no camera.
    notices.clear();
    sender().pick("camera");
    settle();
    EXPECT_EQ(notices, QStringList{"Could not pick image: no camera found"});

    // Without an open chat there is no sheet.
    int sheets = 0;
    // The first call comes with a chat open and raises the signal; the second comes after closing
    // it and must not, so the count stays at one.
    QObject::connect(&sender(), &AttachmentSender::sheetRequested, [&] { ++sheets; });
    sender().showAttachmentSheet();
    thread().closeActiveChat();
    sender().showAttachmentSheet();
    EXPECT_EQ(sheets, 1);
}

TEST(AttachmentSenderRules, SummariesAndTheOutgoingWhitelist)
{
    // Media kinds ignore the file name; for a file the name is shown, and a general word when it
    // is empty.
    EXPECT_EQ(AttachmentSender::attachmentSummary(ChatAttachmentKind::image, "x"), "📷 Photo");
    EXPECT_EQ(AttachmentSender::attachmentSummary(ChatAttachmentKind::video, "x"), "🎬 Video");
    EXPECT_EQ(AttachmentSender::attachmentSummary(ChatAttachmentKind::audio, "x"), "🎵 Audio");
    EXPECT_EQ(AttachmentSender::attachmentSummary(ChatAttachmentKind::file, "a.pdf"), "📎 a.pdf");
    EXPECT_EQ(AttachmentSender::attachmentSummary(ChatAttachmentKind::file, ""), "📎 File");

    ChatAttachment a;
    a.url = "https://h/f";
    // A full path is given as the name on purpose: just its last part, "plan.pdf", may leave the
    // computer.
    a.fileName = "/home/me/secret/plan.pdf";
    a.mimeType = "application/pdf";
    a.sizeBytes = 7;
    a.localPath = "/home/me/secret/plan.pdf";
    a.durationMs = 1200;
    // The whole object is compared, so a field added to the outgoing JSON fails this test until it
    // is listed here. localPath is left out, and so are fields that were not set, such as the
    // width and height.
    const Json out = AttachmentSender::outgoingAttachmentJson(a);
    EXPECT_EQ(out,
              (Json{{"url", "https://h/f"},
                    {"fileName", "plan.pdf"},
                    {"mimeType", "application/pdf"},
                    {"sizeBytes", 7},
                    {"kind", "file"},
                    {"durationMs", 1200}}));
}

// --- local copies and opening --------------------------------------------------------

class AttachmentCopiesTest : public AttachmentSenderTest {
protected:
    QString mediaDir() const { return QDir(AppPaths::supportDir()).filePath("chat_media"); }
    // A file message from the peer, as it looks before a download: it has an address but no
    // localPath. Messages made here share one timestamp and differ by id.
    Json received(const char* id, const QString& url, const char* name)
    {
        return Json{
            {"id", id},
            {"messageId", id},
            {"from", "P1"},
            {"to", "U1"},
            {"body", ""},
            {"type", "attachment"},
            {"timestamp", "2024-05-01T10:00:00Z"},
            {"attachment", Json{{"url", url.toStdString()}, {"fileName", name}, {"kind", "file"}, {"sizeBytes", 4}}}};
    }
    // The manager from the registry is the one the sender uses, so its state can be read here
    // directly.
    AttachmentDownloadManager& media() { return ServiceRegistry::current().get<AttachmentDownloadManager>(); }
};

TEST_F(AttachmentCopiesTest, SaveRecordsTheCopyAndDeletingItTurnsEveryMessageOfTheUrlBack)
{
    backend->route("GET", "/media/doc.pdf", FakeResponse::text(200, "%PDF", "application/pdf"));
    start();
    open("P1");
    const QString url = backend->baseUrl() + "/media/doc.pdf";
    // Two messages with one address: the download belongs to the URL, while the saved path is
    // recorded in a message. The checks below keep the two apart.
    thread().insertOrUpdateMessage(received("m1", url, "doc.pdf"));
    thread().insertOrUpdateMessage(received("m2", url, "doc.pdf"));

    runSync(sender().saveAttachment(thread().messages()[1]), 15000);
    settle();
    EXPECT_EQ(notices, (QStringList{"Downloading…", "Saved"}));
    const QString path = media().stateFor(url)->localPath();
    EXPECT_TRUE(path.startsWith(mediaDir()));
    // Searches the live thread on each call, so it sees later changes. "?" stands for a message
    // that is not there, which an empty path could not be told from.
    const auto pathOf = [&](const char* id) {
        for (const Json& m : thread().messages())
            if (str(m, "id") == id)
                return str(m["attachment"], "localPath");
        return std::string("?");
    };
    EXPECT_EQ(pathOf("m1"), path.toStdString());
    // Just the saved message notes the path, although m2 points to the same file.
    EXPECT_EQ(pathOf("m2"), "");
    // Saving again reuses the copy.
    notices.clear();
    runSync(sender().saveAttachment(thread().messages()[1]), 15000);
    EXPECT_EQ(notices, (QStringList{"Downloading…", "Saved"}));
    // Still the one request from the first save, even though the notices are the same as before.
    EXPECT_EQ(backend->requestsTo("GET", "/media/doc.pdf").size(), 1);

    notices.clear();
    Json noUrl = received("m3", "", "x.pdf");
    // A local file without an address is an attachment whose upload is not finished. There is
    // nothing to download, and the path alone does not count as a saved copy.
    noUrl["attachment"]["localPath"] = "/tmp/x.pdf";
    runSync(sender().saveAttachment(noUrl));
    EXPECT_EQ(notices, QStringList{"Attachment has no remote copy yet"});

    runSync(sender().deleteDownloadedCopy(thread().messages()[1]));
    settle();
    // Deleting has to undo three things together: the file, the state kept for the URL, and the
    // path in the message. A path left behind would make the bubble offer a file that is gone.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(media().stateFor(url)->phase(), AttachmentDownloadPhase::idle);
    EXPECT_EQ(pathOf("m1"), "");
}

TEST_F(AttachmentCopiesTest, RunnableFilesAreOnlyShownInTheirFolderAndOthersOpenAfterTheQuestion)
{
    start();
    // Takes the place of the desktop's opener while it exists, so nothing is really launched and
    // the addresses can be checked.
    RecordingUrlOpener opener;
    // Nothing has been downloaded in this test, so the folder may not exist yet.
    QDir().mkpath(mediaDir());
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        const QString p = QDir(mediaDir()).filePath(name);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return p;
    };
    const QString script = put("0a1b.sh", "#!/bin/sh\necho hi\n");
    const QString pdf = put("2c3d.pdf", "%PDF-1.4\n%âãÏÓ\n1 0 obj\n<<>>\nendobj\n");
    // Called .txt, but it begins with "#!", so a check of the name alone would take it for plain
    // text.
    const QString disguised = put("4e5f.txt", "#!/bin/sh\nrm -rf ~\n");

    std::vector<std::pair<QString, bool>> asked;
    // The question carries the verdict, so a view can offer the folder instead of opening the
    // file. The signals are counted without a wait, because askToOpen raises them before it
    // returns.
    QObject::connect(&sender(), &AttachmentSender::openQuestion,
                     [&](const QString& path, const QString&, bool runnable) { asked.emplace_back(path, runnable); });
    sender().askToOpen(script, "tool.sh");
    sender().askToOpen(pdf, "report.pdf");
    sender().askToOpen(disguised, "notes.txt");
    // The content is a PDF and the stored name ends in .pdf; the name the message gives is enough
    // to make it runnable. Content and both names are looked at, and one bad sign decides.
    sender().askToOpen(pdf, "report.pdf.desktop");
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_TRUE(asked[0].second);
    EXPECT_FALSE(asked[1].second);
    EXPECT_TRUE(asked[2].second);
    EXPECT_TRUE(asked[3].second);

    // openLocalFile decides again by itself, so a caller that skips the question still cannot
    // start a runnable file. It returns false and the opener receives nothing.
    EXPECT_FALSE(sender().openLocalFile(script, "tool.sh"));
    EXPECT_FALSE(sender().openLocalFile(disguised, "notes.txt"));
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_TRUE(sender().showInFolder(script));
    EXPECT_TRUE(sender().openLocalFile(pdf, "report.pdf"));
    ASSERT_EQ(opener.opened.size(), 2);
    // showInFolder opens the folder that holds the script, never the script's own address.
    EXPECT_EQ(opener.opened[0], QUrl::fromLocalFile(QFileInfo(mediaDir()).absoluteFilePath()));
    EXPECT_EQ(opener.opened[1], QUrl::fromLocalFile(pdf));
}

}  // namespace
