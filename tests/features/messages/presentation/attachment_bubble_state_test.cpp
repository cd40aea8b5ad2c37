// What an attachment bubble shows and fetches, against the fake backend over
// TLS on loopback and a temporary documents folder: automatic downloads by
// the network's rules, one transfer shared by bubbles of one URL, cancels
// and failures, local copies a peer's map cannot fake, and the texts, icons
// and times the bodies show.

#include "app/features/messages/presentation/attachment_bubble_state.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/features/messages/data/attachment_download_manager.h"
#include "app/features/messages/data/chat_auto_download_settings.h"
#include "app/features/messages/presentation/attachment_players.h"
#include "app/platform/app_paths.h"
#include "app/platform/preferences_store.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_network_monitor.h"

using namespace casoru;
using namespace casoru::messages;
using namespace casoru::testing;

namespace {

// Works out the expected file name apart from the manager, so a change in how copies are named
// shows up as a failure here.
QString sha1(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

class AttachmentBubbleTest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // Built here and not as a plain member because it reads the PreferencesStore, which is
        // used once the base fixture has been set up.
        rules = std::make_unique<ChatAutoDownloadSettings>(PreferencesStore::instance(), &network);
    }
    QString url(const QString& path) const { return backend->baseUrl() + path; }
    QString mediaDir() const { return QDir(AppPaths::supportDir()).filePath("chat_media"); }

    // Sets up a bubble in the order a view would: attachment, owner, then bind(). The signal is
    // connected before bind(), so a path reported during binding is caught as well. Paths from all
    // bubbles of a test land in one list.
    std::unique_ptr<AttachmentBubbleState> bubble(const QVariantMap& attachment, bool mine = false)
    {
        auto b = std::make_unique<AttachmentBubbleState>(media, *rules);
        b->setAttachment(attachment);
        b->setMine(mine);
        QObject::connect(b.get(), &AttachmentBubbleState::localPathReady,
                         [this](const QString& p) { reported.append(p); });
        b->bind();
        return b;
    }

    // The size is just what the message claims; the picture test declares 4 bytes and receives 7,
    // and the download still completes.
    static QVariantMap map(const QString& url, const char* name, const char* kind, qint64 size = 4)
    {
        return {{"url", url}, {"fileName", name}, {"kind", kind}, {"sizeBytes", size}};
    }

    // Members are destroyed in reverse order, so the rules go before the network monitor they
    // point to.
    FakeNetworkMonitor network;
    AttachmentDownloadManager media;
    std::unique_ptr<ChatAutoDownloadSettings> rules;
    QStringList reported;
};

TEST_F(AttachmentBubbleTest, OnWifiAPictureDownloadsByItselfWithoutCredentials)
{
    network.set({NetworkType::Wifi});
    backend->route("GET", "/media/p.png", FakeResponse::text(200, "PNGDATA", "image/png"));
    const QString u = url("/media/p.png");
    auto b = bubble(map(u, "p.png", "image"));
    ASSERT_TRUE(waitUntil([&] { return b->phaseName() == "done"; }));
    // A copy is named by the SHA-1 of the full address plus the extension of the file name, so the
    // same URL leads to the same file.
    const QString expected = QDir(mediaDir()).filePath(sha1(u) + ".png");
    EXPECT_EQ(b->localPath(), expected);
    EXPECT_TRUE(b->hasLocalCopy());
    EXPECT_EQ(reported, QStringList{expected});
    const auto gets = backend->requestsTo("GET", "/media/p.png");
    ASSERT_EQ(gets.size(), 1);
    // Media requests must not carry the user's token, even to the app's own backend.
    EXPECT_EQ(gets[0].header("authorization"), "");

    // A file is not fetched by itself, and the check runs once per URL.
    auto file = bubble(map(url("/media/f.zip"), "f.zip", "file"));
    // A wait on something never true simply runs the event loop for 50 ms, so an unwanted request
    // would have time to reach the backend.
    waitUntil([] { return false; }, 50);
    // The flag says that the rules were asked, not that something was fetched: it is true here
    // while the phase stays idle.
    EXPECT_TRUE(file->autoDownloadTried());
    EXPECT_EQ(file->phaseName(), "idle");
    EXPECT_EQ(file->fileMark(), "download");
    EXPECT_TRUE(backend->requestsTo("GET", "/media/f.zip").isEmpty());
}

TEST_F(AttachmentBubbleTest, TwoBubblesOfOneUrlShareOneDownloadItsCancelAndItsFailure)
{
    // The reply is held back so that both bubbles can be looked at while the transfer runs.
    auto hold = std::make_shared<FakeHold>();
    backend->route("GET", "/media/doc.pdf",
                   FakeResponse::text(200, QByteArray(300'000, 'p'), "application/pdf").heldBy(hold));
    const QString u = url("/media/doc.pdf");
    auto a = bubble(map(u, "doc.pdf", "file", 300'000));
    auto b = bubble(map(u, "doc.pdf", "file", 300'000));
    waitUntil([] { return false; }, 30);

    // Tapped in a alone; b follows because the state belongs to the URL, not to the bubble.
    a->tapDownload();
    EXPECT_EQ(a->phaseName(), "downloading");
    EXPECT_EQ(b->phaseName(), "downloading");
    EXPECT_EQ(b->fileMark(), "progress");
    EXPECT_EQ(b->fileStatusLine(), "Downloading… 0%");
    // Cancelling in either cancels for both, and leaves no partial file.
    b->tapDownload();
    EXPECT_EQ(a->phaseName(), "idle");
    waitUntil([] { return false; }, 50);
    EXPECT_TRUE(QDir(mediaDir()).entryList({"*.part"}, QDir::Files).isEmpty());

    hold->release();
    b->tapDownload();
    ASSERT_TRUE(waitUntil([&] { return a->phaseName() == "done"; }));
    EXPECT_EQ(b->phaseName(), "done");
    EXPECT_TRUE(a->hasLocalCopy() && b->hasLocalCopy());
    EXPECT_EQ(a->fileMark(), "open");
    // One path from each bubble for the single shared transfer. The cancelled attempt reported
    // none, or there would be more than two.
    EXPECT_EQ(reported.size(), 2);
    EXPECT_EQ(reported[0], reported[1]);

    // Deleting the copy turns both back.
    media.deleteLocalCopy(u);
    EXPECT_EQ(a->fileMark(), "download");
    EXPECT_EQ(b->fileMark(), "download");

    backend->route("GET", "/media/gone.pdf", FakeResponse::text(404, "no"));
    auto gone = bubble(map(url("/media/gone.pdf"), "gone.pdf", "file"));
    gone->tapDownload();
    ASSERT_TRUE(waitUntil([&] { return gone->phaseName() == "failed"; }));
    EXPECT_EQ(gone->fileMark(), "failed");
}

TEST_F(AttachmentBubbleTest, APeersPathCountsOnlyInsideTheMediaFolderAndOwnUploadsFetchNothing)
{
    network.set({NetworkType::Wifi});
    QTemporaryDir elsewhere;
    // The file really exists, so it can be refused only for where it lies and not for being
    // missing.
    const QString outside = elsewhere.filePath("secret.png");
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    QVariantMap peer = map(url("/media/x.png"), "x.png", "image");
    peer["localPath"] = outside;
    backend->route("GET", "/media/x.png", FakeResponse::text(200, "x", "image/png"));
    auto theirs = bubble(peer, false);
    EXPECT_FALSE(theirs->hasLocalCopy());
    // The same map is accepted here because the user picked the file on this computer; the owner
    // flag alone makes the difference.
    auto mine = bubble(peer, true);
    EXPECT_TRUE(mine->hasLocalCopy());
    EXPECT_EQ(mine->localPath(), outside);
    // The peer's bubble downloads as for any remote attachment.
    ASSERT_TRUE(waitUntil([&] { return theirs->phaseName() == "done"; }));
    EXPECT_TRUE(theirs->localPath().startsWith(mediaDir()));

    // An upload in progress: no address yet, nothing bound, no taps.
    QVariantMap uploading{{"url", ""}, {"fileName", "up.png"}, {"kind", "image"}, {"localPath", outside}};
    // Built by hand because setUploading must come before bind(), which the helper calls at once.
    auto up = std::make_unique<AttachmentBubbleState>(media, *rules);
    up->setAttachment(uploading);
    up->setMine(true);
    up->setUploading(true);
    up->bind();
    up->tapDownload();
    waitUntil([] { return false; }, 30);
    EXPECT_EQ(up->phaseName(), "idle");
    EXPECT_FALSE(up->autoDownloadTried());
    // Once the upload is done the bubble binds to its address but keeps the
    // picked file and downloads nothing.
    uploading["url"] = url("/media/up.png");
    // The flag is cleared before the address arrives, and bind() is not called again: setting the
    // attachment is enough to bind the bubble.
    up->setUploading(false);
    up->setAttachment(uploading);
    waitUntil([] { return false; }, 30);
    EXPECT_TRUE(up->autoDownloadTried());
    // On Wi-Fi a picture would be fetched by itself, as the peer's was above, so the empty list
    // shows that the picked file held the download back.
    EXPECT_TRUE(backend->requestsTo("GET", "/media/up.png").isEmpty());
    EXPECT_EQ(up->localPath(), outside);
}

TEST(AttachmentBubbleRules, IconsTitlesSizesAndThumbnails)
{
    struct Case {
        const char* name;
        const char* icon;
    };
    // Case does not matter, and just the last extension counts: "archive.tar.gz" is looked up as
    // "gz", which has no icon of its own and gets the general one, like an empty name.
    const Case cases[] = {{"Report.PDF", "picture_as_pdf"},
                          {"a.docx", "description"},
                          {"b.csv", "table_chart"},
                          {"c.pptx", "slideshow"},
                          {"d.7z", "folder_zip"},
                          {"e.txt", "article"},
                          {"archive.tar.gz", "insert_drive_file"},
                          {"", "insert_drive_file"}};
    for (const Case& c : cases)
        EXPECT_EQ(AttachmentBubbleState::iconForFile(c.name), QString("assets/icons/ui/%1.svg").arg(c.icon)) << c.name;

    // An empty result means that there is no thumbnail to draw. Usable data turns into an image
    // provider address instead of being handed to the view as it came.
    EXPECT_EQ(AttachmentBubbleState::thumbnailSourceFor(""), "");
    EXPECT_EQ(AttachmentBubbleState::thumbnailSourceFor("data:image/jpeg;base64,%%%not base64"), "");
    EXPECT_TRUE(
        AttachmentBubbleState::thumbnailSourceFor("data:image/jpeg;base64,/9j/4AAQ").startsWith("image://chatthumb/"));
    // A thumbnail address on a host attachments do not come from is not fetched.
    EXPECT_EQ(AttachmentBubbleState::thumbnailSourceFor("http://127.0.0.1:8081/t.png"), "");
    EXPECT_EQ(AttachmentBubbleState::thumbnailSourceFor("https://elsewhere.example/t.png"), "");
}

TEST_F(AttachmentBubbleTest, TheFileTileReadsItsNameAndSize)
{
    // Neither a name nor a size is given, so the title falls back to a fixed word and the status
    // line stays empty instead of reading "0 B".
    auto unnamed = bubble({{"url", url("/media/n")}, {"kind", "file"}});
    EXPECT_EQ(unnamed->fileTitle(), "Attachment");
    EXPECT_EQ(unnamed->sizeText(), "");
    EXPECT_EQ(unnamed->fileStatusLine(), "");
    // Sizes count in steps of 1024: 1536 / 1024 = 1.5.
    auto sized = bubble(map(url("/media/s.txt"), "s.txt", "file", 1536));
    EXPECT_EQ(sized->fileStatusLine(), "1.5 KB");
    // A name that reorders itself when drawn shows its marks instead.
    auto disguised = bubble(QVariantMap{{"url", url("/media/i.exe")},
                                        {"fileName", QString::fromUtf16(u"invoice\u202Efdp.exe")},
                                        {"kind", "file"},
                                        {"sizeBytes", 10}});
    EXPECT_EQ(disguised->fileTitle(), "invoice[U+202E]fdp.exe");
}

TEST(AudioAttachmentPlayerRules, TimesAndTheBar)
{
    // Minutes are padded to two digits, and hours appear, unpadded, once there is one: 425,000 ms
    // is 07:05 and 3,725,000 ms is 1:02:05.
    EXPECT_EQ(AudioAttachmentPlayer::formatTime(0), "00:00");
    EXPECT_EQ(AudioAttachmentPlayer::formatTime(7 * 60'000 + 5'000), "07:05");
    EXPECT_EQ(AudioAttachmentPlayer::formatTime(3'600'000 + 2 * 60'000 + 5'000), "1:02:05");

    AudioAttachmentPlayer player;
    player.setAttachment({{"url", "https://h/a.m4a"}, {"kind", "audio"}});
    EXPECT_EQ(player.title(), "Audio");
    // Until a length is known the second half shows dashes, so it cannot be mistaken for a sound
    // of no length.
    EXPECT_EQ(player.timeText(), "00:00 / --:--");
    EXPECT_EQ(player.source(), QUrl("https://h/a.m4a"));
    // The test calls the player's handlers directly, so the times can be checked without real
    // playback. 65,000 ms is 01:05, and 7 of 65 seconds fill the bar to about 0.108.
    player.onDuration(65'000);
    player.onPosition(7'000);
    EXPECT_EQ(player.timeText(), "00:07 / 01:05");
    EXPECT_NEAR(player.fraction(), 7.0 / 65.0, 1e-9);
    player.onPlaying(true);
    // Completion stops playback and puts the position back to zero but keeps the length, ready to
    // be played again.
    player.onCompleted();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.timeText(), "00:00 / 01:05");

    AudioAttachmentPlayer known;
    // The length from the message is shown before the player has reported one. The file address is
    // not taken as a source: a peer's map must not make the player open local files.
    known.setAttachment({{"url", "file:///etc/passwd"}, {"kind", "audio"}, {"durationMs", 3000}});
    EXPECT_EQ(known.timeText(), "00:00 / 00:03");
    EXPECT_TRUE(known.source().isEmpty());
}

}  // namespace
