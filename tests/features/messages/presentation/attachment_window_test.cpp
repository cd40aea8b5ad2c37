// Attachments in the real root window: the composer's attach button opens
// the sheet, "File / Document" picks a file, the preview page sends it and
// its bubble shows the file tile; a peer's PDF downloads on a tap and opens
// only after the question; a peer's picture fetched by itself shows in its
// bubble; Retry over a picture whose upload failed retries without opening
// the picture. Screenshots of the thread and the preview in two designs and both
// brightnesses.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickItem>

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

#include "app/core/navigation/navigator.h"
#include "app/core/service_registry.h"
#include "app/features/messages/presentation/unified_messages_screen_state.h"
#include "app/platform/network_monitor.h"
#include "app/services/chat_local_db.h"
#include "app/shared/services/dms_signalr_service.h"
#include "tests/support/design_fixture.h"
#include "tests/support/fake_file_picker.h"
#include "tests/support/fake_network_monitor.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_input.h"
#include "tests/support/recording_url_opener.h"
#include "tests/support/test_paths.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::FakeResponse;
using casoru::testing::FakeSignalRHub;
using casoru::testing::Json;
using casoru::testing::QmlHarness;

// Passes a null root through as null, so lookups can be nested: in find(find(page, row), bubble) a
// row that does not exist yields nullptr instead of a search from a null item.
QQuickItem* find(QQuickItem* root, const QString& name)
{
    return root ? QmlHarness::find(root, name) : nullptr;
}

// The first visible item of that name (popups keep hidden ones around).
QQuickItem* findVisible(QQuickItem* root, const QString& name)
{
    // QQuickItem::isVisible() is the effective visibility, which is false when any ancestor is
    // hidden. A hidden item therefore ends the search of its whole branch, and what is returned is
    // really on show.
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    // Depth first in childItems() order: a match deep inside an earlier child wins over a match in
    // a later sibling.
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* hit = findVisible(child, name))
            return hit;
    return nullptr;
}

// For items whose object name carries a varying ending after a fixed start. Unlike findVisible it
// does not look at visibility, so the caller has to check that itself.
QQuickItem* findByPrefix(QQuickItem* root, const QString& prefix)
{
    if (!root)
        return nullptr;
    if (root->objectName().startsWith(prefix))
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* hit = findByPrefix(child, prefix))
            return hit;
    return nullptr;
}

// False for a missing item as well as for a hidden one, so EXPECT_FALSE(shown(...)) holds whether
// the QML leaves the item out or only hides it.
bool shown(QQuickItem* root, const QString& name)
{
    QQuickItem* item = find(root, name);
    return item && item->isVisible();
}

// A single flat colour in a lossless format: the decoded picture has this exact blue at every
// point, so a test can sample any pixel of it. The 320 x 200 size matches the width and height
// given in the messages that carry it.
QByteArray pngBytes()
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor(0x3B, 0x82, 0xF6));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QBuffer writes straight into bytes and has to be open for writing before QImage::save can
    // use it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What the window shows at the middle of an item, as the user sees it.
QColor drawnAtMiddle(AppWindow& w, QQuickItem* item)
{
    // The grabbed image is in device pixels while mapToScene gives logical ones, hence the ratio:
    // at a ratio of 2, a middle of (100, 50) is read at pixel (200, 100).
    const QImage shot = w.window()->grabWindow();
    const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    const qreal ratio = shot.devicePixelRatio();
    return shot.pixelColor(qRound(middle.x() * ratio), qRound(middle.y() * ratio));
}

// Allows each channel to be off by at most 11, which leaves room for scaling and colour rounding.
// Against a red of 0x3B, which is 59, values from 48 to 70 pass; all three channels have to fit.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
        std::abs(a.blue() - b.blue()) < 12;
}

// Saves four pictures per call, named prefix plus design and brightness. The last pass selects
// dark horizon and nothing here switches back, so the steps after a call run in that look.
void screenshots(AppWindow& w, const QString& prefix)
{
    const QString dir = casoru::testing::buildPath("/screenshots");
    QDir().mkpath(dir);
    for (auto [d, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
          std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
        casoru::testing::DesignFixture::use(d, p, mode);
        // A condition that is never true turns waitFor into a plain pause, here 150 ms for the new
        // theme to reach the screen before the grab. The tests below use the same idiom with other
        // lengths.
        w.waitFor([] { return false; }, 150);
        // EXPECT rather than ASSERT: one picture that cannot be saved is reported, and the
        // remaining designs are still taken.
        EXPECT_TRUE(w.window()->grabWindow().save(dir + "/" + prefix + name + ".png"));
    }
}

class AttachmentsInTheWindow : public casoru::testing::WindowTest {};

TEST_F(AttachmentsInTheWindow, APickedFileGoesOutThroughThePreviewAndAPeersPdfOpensAfterTheQuestion)
{
    // Requests without a route of their own get an empty object in a success envelope, so the
    // window's other calls do not fail for want of an answer.
    backend->setFallback(
        [](const casoru::testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
    // Has to be in place before the window opens, because whether a picture is fetched by itself
    // depends on the kind of network reported.
    ServiceRegistry::current().provide<NetworkMonitor>(std::make_unique<casoru::testing::FakeNetworkMonitor>());
    // The fake picker hands out what is queued in its answers, so each answer below is pushed
    // before the tap that leads to the picker. The opener next to it records URLs in opened, which
    // the test reads to see what would have been launched.
    auto& picker = casoru::testing::FakeFilePicker::install();
    casoru::testing::RecordingUrlOpener opener;
    QTemporaryDir files;
    const QString picked = files.filePath("floor-plan.txt");
    {
        // The inner block closes the file, which flushes the text to disk before the upload reads
        // it. The temporary directory removes the file when the test ends.
        QFile f(picked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the plan");
    }
    // Serves the upload of the text file only; further down the same path gets a new handler that
    // fails once.
    backend->route("POST", "/DirectMessage/attachment", FakeResponse::envelope(Json{{"fileUrl", "/media/up.txt"}}));
    // The body is 16 bytes, 9 for the first line and 7 for the second with their newlines, which
    // agrees with the sizeBytes of 16 in the message for menu.pdf.
    backend->route("GET", "/media/menu.pdf", FakeResponse::text(200, "%PDF-1.4\n% menu\n", "application/pdf"));
    backend->route("GET", "/media/view.png", FakeResponse::text(200, pngBytes(), "image/png"));
    const QString base = backend->baseUrl();
    FakeSignalRHub hub(*backend, QStringLiteral("/ConnectionsChatHub"));
    // The thread's history: two attachments from the peer, newest first. The base address is
    // captured by value because the handler runs later, when the app asks. The URLs are absolute
    // and lead back to the routes of the fake backend.
    hub.onInvoke("GetMessages", [base](const FakeSignalRHub::Invocation&) {
        const auto at = [](int minute) {
            // Counts minutes from one hour ago, so a higher number is a later message: at(2) is
            // 3600 - 120 = 3480 seconds before now, at(1) is 3540.
            return QDateTime::currentDateTimeUtc().addSecs(-3600 + minute * 60).toString(Qt::ISODate).toStdString();
        };
        return FakeSignalRHub::Reply::value(Json::array({Json{{"id", "m2"},
                                                              {"from", "p1"},
                                                              {"to", "u1"},
                                                              {"body", ""},
                                                              {"type", "attachment"},
                                                              {"timestamp", at(2)},
                                                              {"attachment",
                                                               Json{{"url", (base + "/media/menu.pdf").toStdString()},
                                                                    {"fileName", "menu.pdf"},
                                                                    {"mimeType", "application/pdf"},
                                                                    {"sizeBytes", 16},
                                                                    {"kind", "file"}}}},
                                                         Json{{"id", "m1"},
                                                              {"from", "p1"},
                                                              {"to", "u1"},
                                                              {"body", "The view from here"},
                                                              {"type", "attachment"},
                                                              {"timestamp", at(1)},
                                                              {"attachment",
                                                               Json{{"url", (base + "/media/view.png").toStdString()},
                                                                    {"fileName", "view.png"},
                                                                    {"mimeType", "image/png"},
                                                                    {"sizeBytes", 2048},
                                                                    {"kind", "image"},
                                                                    {"width", 320},
                                                                    {"height", 200}}}}}));
    });
    // Empty lists: nobody's presence is reported and no message comes on top of the two from
    // GetMessages.
    for (const char* target : {"GetPresence", "GetMessagesSince"})
        hub.onInvoke(target,
                     [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::value(Json::array()); });
    // These calls are answered without a value. The hub still records them, which is how the test
    // later finds SendAttachment among its invocations.
    for (const char* target : {"AcknowledgeReceived", "SendAttachment", "Typing", "MarkRead"})
        hub.onInvoke(target, [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
    ChatLocalDb& db = ServiceRegistry::current().get<ChatLocalDb>();
    // Waits for the write to finish, so the row is in the cache before the window reads it. Its
    // display name is the one expected in the title of the preview page.
    casoru::testing::runSync(
        db.saveConversations("u1",
                             {Json{{"userId", "p1"},
                                   {"displayName", "Mia Chen"},
                                   {"lastMessage", "menu.pdf"},
                                   {"lastAt", QDateTime::currentDateTime().toString(Qt::ISODate).toStdString()}}}));
    // The server's page of conversations waits, so the cached row stays put.
    auto hold = std::make_shared<casoru::testing::FakeHold>();
    backend->route("GET", "/DirectMessage/conversations",
                   FakeResponse::envelope(Json{{"conversations", Json::array()}}).heldBy(hold));
    {
        // Opened last, once routes, hub answers and cached rows are ready, since the window starts
        // asking for them straight away. The item pointers taken in this block are valid only
        // until closeWindow() at its end.
        const OpenedChat chat = openFirstChat(hub);
        ASSERT_NE(chat.page, nullptr);
        AppWindow& w = window();
        QQuickItem* page = chat.page;

        // The peer's picture came by itself (not mobile data); the PDF waits for a tap.
        QQuickItem* picture = nullptr;
        // Demands both a decoded image and a source on disk. toLocalFile() is empty for an http
        // URL, so a picture loaded directly from the server would not pass.
        ASSERT_TRUE(w.waitFor(
            [&] {
                picture = find(page, "attachment-image-local");
                return picture && picture->property("status").toInt() == 1 /* Image.Ready */ &&
                    picture->property("source").toUrl().toLocalFile().contains("/chat_media/");
            },
            6000));
        // The downloaded picture itself is drawn, not an empty frame.
        QColor drawn;
        // The grab is repeated inside the wait because an image can be ready a frame before it is
        // painted. The last colour read stays in drawn and is printed if the check fails.
        EXPECT_TRUE(w.waitFor([&] { return near(drawn = drawnAtMiddle(w, picture), QColor(0x3B, 0x82, 0xF6)); }, 4000))
            << drawn.name().toStdString();
        QQuickItem* pdf = nullptr;
        ASSERT_TRUE(w.waitFor([&] { return (pdf = find(page, "attachment-file-mark-download")) != nullptr; }, 4000));
        // Checked only after the download mark has appeared, so the tile is known to be up and
        // still no request for the PDF has gone out.
        EXPECT_TRUE(backend->requestsTo("GET", "/media/menu.pdf").isEmpty());
        screenshots(w, "chat_attachments_");
        // The first tap only fetches the file; the change from the download mark to the open mark
        // tells that it has arrived. The second tap, on the same tile, is the one that brings up
        // the question.
        casoru::testing::tapItem(w.window(), find(page, "attachment-file-tile"));
        QQuickItem* open = nullptr;
        ASSERT_TRUE(w.waitFor([&] { return (open = find(page, "attachment-file-mark-open")) != nullptr; }, 6000));
        casoru::testing::tapItem(w.window(), find(page, "attachment-file-tile"));
        QQuickItem* confirm = nullptr;
        // Searches from the window's content item, not from the page, because the dialog is not
        // looked for among the thread's own items.
        ASSERT_TRUE(w.waitFor(
            [&] { return (confirm = findVisible(w.window()->contentItem(), "dialogConfirm")) != nullptr; }, 4000));
        EXPECT_EQ(findVisible(w.window()->contentItem(), "dialogTitle")->property("text").toString(), "Open menu.pdf?");
        // With the question on screen nothing has been opened yet, so the tap on the tile alone
        // does not launch the file.
        EXPECT_TRUE(opener.opened.isEmpty());
        // Gives the dialog time to settle: a tap aimed at a button that is still moving could miss
        // it.
        w.waitFor([] { return false; }, 250);
        EXPECT_EQ(confirm->property("label").toString(), "Open");
        casoru::testing::tapItem(w.window(), confirm);
        ASSERT_TRUE(w.waitFor([&] { return opener.opened.size() == 1; }, 4000));
        // What gets opened is the downloaded copy in the chat's media folder, not the address on
        // the server.
        EXPECT_TRUE(opener.opened[0].toLocalFile().contains("/chat_media/"));

        // The attach button, "File / Document", the preview, the send.
        picker.answers.push_back(QStringList{picked});
        casoru::testing::tapItem(w.window(), find(page, "composer-attach"));
        QQuickItem* entry = nullptr;
        ASSERT_TRUE(w.waitFor(
            [&] { return (entry = findVisible(w.window()->contentItem(), "attach-file")) != nullptr; }, 4000));
        w.waitFor([] { return false; }, 250);
        // The tap leads to the picker, which returns the path queued above. The answer has to be
        // there first, as no real dialog waits for a user.
        casoru::testing::tapItem(w.window(), entry);
        QQuickItem* preview = nullptr;
        ASSERT_TRUE(w.waitFor(
            [&] {
                return (preview = w.topScreen()) && preview->objectName() == "MediaSendPreviewScreen" &&
                    preview->isVisible();
            },
            4000));
        // The preview can be the top screen while its page is still coming in, so the title check
        // and the tap on Send wait until it is shown.
        w.waitForPagesShown();
        EXPECT_EQ(find(preview, "media-preview-title")->property("text").toString(), "Send to Mia Chen");
        // A single text file offers neither a choice of picture quality nor a strip of several
        // items.
        EXPECT_FALSE(shown(preview, "media-preview-quality"));
        EXPECT_FALSE(shown(preview, "media-preview-strip"));
        screenshots(w, "media_preview_");
        casoru::testing::tapItem(w.window(), find(preview, "media-preview-send"));
        ASSERT_TRUE(
            w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() == "ChatThreadScreen"; }, 4000));
        // Being back on the thread does not mean the file is sent: the upload goes over HTTP, and
        // the message follows through the hub. The list also holds other calls, so it is searched
        // by target instead of by position or count.
        ASSERT_TRUE(w.waitFor(
            [&] {
                return std::any_of(hub.invocations().begin(), hub.invocations().end(),
                                   [](const auto& i) { return i.target == "SendAttachment"; });
            },
            6000));
        QQuickItem* mine = nullptr;
        // Row 0 is the newest message, here the one just sent. The tile is looked up inside that
        // row because the peer's PDF has a tile of the same name on this page. The wait ends when
        // the progress display is gone too.
        ASSERT_TRUE(w.waitFor(
            [&] {
                mine = find(page, "messageRow:0");
                return mine && find(mine, "attachment-file-tile") && !shown(mine, "attachment-upload-progress");
            },
            4000));
        EXPECT_EQ(find(mine, "attachment-file-name")->property("text").toString(), "floor-plan.txt");

        // A picture whose upload fails offers Retry over it; the tap retries
        // and leaves the picture closed.
        const QString photo = files.filePath("lamp.png");
        // Writes a real, decodable picture; the .png ending selects the format.
        ASSERT_TRUE(QImage::fromData(pngBytes()).save(photo));
        int uploads = 0;
        // Takes over the upload path from the earlier route. The first call gets a 500 and any
        // later one succeeds, so uploads reads 1 after the failure and 2 after one retry.
        backend->route("POST", "/DirectMessage/attachment", [&uploads](const casoru::testing::RecordedRequest&) {
            return ++uploads == 1 ? FakeResponse::json(500, Json{{"message", "disk full"}})
                                  : FakeResponse::envelope(Json{{"fileUrl", "/media/lamp.png"}});
        });
        picker.answers.push_back(QStringList{photo});
        casoru::testing::tapItem(w.window(), find(page, "composer-attach"));
        ASSERT_TRUE(w.waitFor(
            [&] { return (entry = findVisible(w.window()->contentItem(), "attach-photo")) != nullptr; }, 4000));
        w.waitFor([] { return false; }, 250);
        casoru::testing::tapItem(w.window(), entry);
        ASSERT_TRUE(w.waitFor(
            [&] {
                return (preview = w.topScreen()) && preview->objectName() == "MediaSendPreviewScreen" &&
                    preview->isVisible();
            },
            4000));
        w.waitForPagesShown();
        casoru::testing::tapItem(w.window(), find(preview, "media-preview-send"));
        QQuickItem* retry = nullptr;
        // Both conditions are needed: the thread is on top again, and the Retry item in it is
        // visible, which happens only after the failed answer has come back.
        ASSERT_TRUE(w.waitFor(
            [&] {
                return w.topScreen() && w.topScreen()->objectName() == "ChatThreadScreen" &&
                    (retry = findVisible(page, "attachment-upload-retry")) != nullptr;
            },
            6000));
        w.waitFor([] { return false; }, 250);
        casoru::testing::tapItem(w.window(), retry);
        // Exactly two uploads: the tap led to one more request and not to several. Retry also has
        // to disappear, which shows that the second answer was taken in.
        ASSERT_TRUE(w.waitFor([&] { return uploads == 2 && !findVisible(page, "attachment-upload-retry"); }, 6000));
        // A picture opened by the same tap would need a moment to become the top screen. Without
        // this pause the next check could pass too early.
        w.waitFor([] { return false; }, 250);
        EXPECT_EQ(w.topScreen()->objectName().toStdString(), "ChatThreadScreen");
        // Any warning the window collected during the whole run fails the test, and the joined
        // text shows which one.
        EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
        closeWindow();
    }
    // Released only after the window is closed, so the empty list of conversations cannot replace
    // the cached row while the thread is in use. The hub is declared outside the block and is
    // therefore still alive while the service disconnects.
    hold->release();
    casoru::testing::runSync(ServiceRegistry::current().get<DMSSignalRService>().disconnect());
}

// What an earlier run left in the chat cache, opened in a new window: the
// peer's photo shows its inline thumbnail (its provider is there before the
// first bubble asks), and a photo sent here, cached both as its upload's row
// and as the server's copy, shows once.
TEST_F(AttachmentsInTheWindow, AfterARestartAPhotoShowsItsThumbnailAndASentPhotoShowsOnce)
{
    backend->setFallback(
        [](const casoru::testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
    ServiceRegistry::current().provide<NetworkMonitor>(std::make_unique<casoru::testing::FakeNetworkMonitor>());
    // The full pictures never arrive: only the thumbnail can show.
    backend->route("GET", "/media/*", FakeResponse::json(404, Json::object()));
    const QString base = backend->baseUrl();
    // Holds PNG bytes, in line with the image/png of the data URL built from them.
    QByteArray jpeg;
    {
        // One flat green, different from the blue of pngBytes(). Scaling 8 x 6 pixels up to the
        // size of a bubble keeps the colour the same away from the edges, so one sampled point is
        // enough.
        QImage tiny(8, 6, QImage::Format_RGB32);
        tiny.fill(QColor(0x22, 0xC5, 0x5E));
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        tiny.save(&buffer, "PNG");
    }
    // The picture travels inside the cached row itself, so showing it needs no request and the 404
    // for everything under /media/ does not touch it.
    const std::string thumb = "data:image/png;base64," + jpeg.toBase64().toStdString();
    const auto at = [](int minute) {
        return QDateTime::currentDateTimeUtc().addSecs(-3600 + minute * 60).toString(Qt::ISODate).toStdString();
    };
    const std::string sentUrl = (base + "/media/sent.png").toStdString();
    // Shared by the two cached rows of the sent photo, which so have the same URL. Their ids and
    // times differ: one has the id s1 at minute 3, the other an empty id with localId local-7 at
    // minute 2. The id alone cannot tell that they belong together.
    const Json photo{{"url", sentUrl},    {"fileName", "sent.png"}, {"mimeType", "image/png"},
                     {"sizeBytes", 2048}, {"kind", "image"},        {"width", 320},
                     {"height", 200}};
    ChatLocalDb& db = ServiceRegistry::current().get<ChatLocalDb>();
    // Three rows that should give two bubbles: the peer's photo with its thumbnail, and the sent
    // photo in both of its forms. The write is finished before the window opens, as in a start
    // with a filled cache.
    casoru::testing::runSync(db.saveMessages("u1", "p1",
                                             {Json{{"id", "m1"},
                                                   {"from", "p1"},
                                                   {"to", "u1"},
                                                   {"body", ""},
                                                   {"type", "attachment"},
                                                   {"timestamp", at(1)},
                                                   {"attachment",
                                                    Json{{"url", (base + "/media/view.png").toStdString()},
                                                         {"fileName", "view.png"},
                                                         {"mimeType", "image/png"},
                                                         {"sizeBytes", 18740},
                                                         {"kind", "image"},
                                                         {"thumbnailUrl", thumb}}}},
                                              Json{{"id", "s1"},
                                                   {"messageId", "s1"},
                                                   {"from", "u1"},
                                                   {"to", "p1"},
                                                   {"body", ""},
                                                   {"type", "attachment"},
                                                   {"timestamp", at(3)},
                                                   {"attachment", photo}},
                                              Json{{"id", ""},
                                                   {"localId", "local-7"},
                                                   {"from", "u1"},
                                                   {"to", "p1"},
                                                   {"body", ""},
                                                   {"type", "attachment"},
                                                   {"timestamp", at(2)},
                                                   {"sendStatus", "sent"},
                                                   {"attachment", photo}}}));
    casoru::testing::runSync(
        db.saveConversations("u1",
                             {Json{{"userId", "p1"},
                                   {"displayName", "Mia Chen"},
                                   {"lastMessage", "📷 Photo"},
                                   {"lastAt", QDateTime::currentDateTime().toString(Qt::ISODate).toStdString()}}}));
    auto hold = std::make_shared<casoru::testing::FakeHold>();
    backend->route("GET", "/DirectMessage/conversations",
                   FakeResponse::envelope(Json{{"conversations", Json::array()}}).heldBy(hold));
    FakeSignalRHub hub(*backend, QStringLiteral("/ConnectionsChatHub"));
    // Empty answers add no message, neither newer nor older than the cached ones.
    for (const char* target : {"GetPresence", "GetMessagesSince", "GetMessagesBefore"})
        hub.onInvoke(target,
                     [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::value(Json::array()); });
    for (const char* target : {"AcknowledgeReceived", "Typing", "MarkRead"})
        hub.onInvoke(target, [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
    {
        const OpenedChat chat = openFirstChat(hub);
        ASSERT_NE(chat.page, nullptr);
        AppWindow& w = window();
        QQuickItem* thumbnail = nullptr;
        ASSERT_TRUE(w.waitFor(
            [&] {
                // Cleared on every poll, so an item found in an earlier round is not kept when its
                // row has since been rebuilt or removed.
                thumbnail = nullptr;
                // Looks through rows 0 to 5 without relying on an order; rows that do not exist
                // come back as null from find and are passed over. The isMine property then picks
                // out the peer's bubble, as the sent photo uses the same kind.
                for (int row = 0; row < 6 && !thumbnail; ++row) {
                    QQuickItem* bubble =
                        find(find(chat.page, QStringLiteral("messageRow:%1").arg(row)), "chatAttachmentBubble");
                    if (bubble && !bubble->property("isMine").toBool())
                        thumbnail = find(bubble, "attachment-image-thumbnail");
                }
                return thumbnail && thumbnail->isVisible() &&
                    thumbnail->property("status").toInt() == 1 /* Image.Ready */;
            },
            6000));
        // The thumbnail itself is drawn (away from the badge at its middle).
        QColor drawn;
        // Samples 15 percent in from the top left corner: for a thumbnail of 200 x 100 that is the
        // point (30, 15). The ratio converts to device pixels as in drawnAtMiddle.
        const auto drawnNearCorner = [&] {
            const QImage shot = w.window()->grabWindow();
            const QPointF at = thumbnail->mapToScene(QPointF(thumbnail->width() * 0.15, thumbnail->height() * 0.15));
            const qreal ratio = shot.devicePixelRatio();
            return shot.pixelColor(qRound(at.x() * ratio), qRound(at.y() * ratio));
        };
        EXPECT_TRUE(w.waitFor([&] { return near(drawn = drawnNearCorner(), QColor(0x22, 0xC5, 0x5E)); }, 4000))
            << drawn.name().toStdString();

        int ownPhotos = 0;
        // A second copy of the sent photo might turn up a little later than the first. Counting at
        // once could then find one bubble and pass wrongly.
        w.waitFor([] { return false; }, 300);
        for (int row = 0; row < 6; ++row) {
            QQuickItem* item = find(chat.page, QStringLiteral("messageRow:%1").arg(row));
            if (!item)
                continue;
            QQuickItem* bubble = find(item, "chatAttachmentBubble");
            if (!bubble || !bubble->property("isMine").toBool())
                continue;
            ++ownPhotos;
            // Without a thumbnail: the picture icon stands above the badge
            // with the size, not under it.
            QQuickItem* icon = find(bubble, "attachment-image-placeholder");
            QQuickItem* badge = findByPrefix(bubble, "attachment-download-badge-");
            // ASSERT stops the test here when an item is missing, before the lines below use the
            // pointers. The visibility of the badge is checked as well, because findByPrefix does
            // not do so.
            ASSERT_TRUE(icon && icon->isVisible());
            ASSERT_TRUE(badge && badge->isVisible());
            // Both rectangles are brought into scene coordinates, since the icon and the badge can
            // have different parents and their own positions would not compare.
            const QRectF iconRect = icon->mapRectToScene(QRectF(0, 0, icon->width(), icon->height()));
            const QRectF badgeRect = badge->mapRectToScene(QRectF(0, 0, badge->width(), badge->height()));
            EXPECT_FALSE(iconRect.intersects(badgeRect));
            // Scene y grows downwards, so the icon has to end before the badge begins: a bottom of
            // 90 against a top of 96 passes. No overlap alone would also allow the icon below or
            // beside it.
            EXPECT_LT(iconRect.bottom(), badgeRect.top());
        }
        // Two cached rows, one bubble: 2 would mean the copies were not brought together, 0 that
        // the sent photo is not shown at all.
        EXPECT_EQ(ownPhotos, 1);
        // Looks only at warnings containing "image provider", which would point to a thumbnail
        // asked for before its provider was registered. Other warnings do not fail this test, in
        // contrast to the first one.
        EXPECT_TRUE(w.warnings().filter("image provider").isEmpty()) << w.warnings().join("\n").toStdString();
        closeWindow();
    }
    // Same order as in the first test: window closed, held answer let go, then the disconnect
    // while the hub still exists.
    hold->release();
    casoru::testing::runSync(ServiceRegistry::current().get<DMSSignalRService>().disconnect());
}

}  // namespace
}  // namespace casoru
