// The uploads screen through its QML view on the offscreen platform, against
// the fake backend over HTTPS and a real preferences file: the label list
// merged with the server's, rename, stored pictures re-drawn through the
// editor's hand-back, the canvas with its draft kept across a restart, the
// pending list and its two uploads, a refused picture address and a hung
// upload; with screenshots in both designs and brightnesses.

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <tuple>

#include "app/features/ai_detector/presentation/uploads_screen_state.h"
#include "app/platform/image_picker.h"
#include "app/platform/preferences_store.h"
#include "app/services/faces/picture_drafts.h"
#include "app/services/faces/pictures_service.h"
#include "tests/features/devices/device_screen_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Encodes a plain one-colour picture in memory, so no fixture file is needed. The default 320 by
// 240 equals the drawWidth and drawHeight that draft() sets, so points in such a draft are also
// pixels of its picture.
QByteArray pngOf(QColor colour, QSize size = {320, 240})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The user's picture library: one picture, and the quality it was asked in.
class OnePicturePicker final : public ImagePicker {
public:
    QByteArray bytes;
    // Stays -1 until the screen asks for a picture, so a picker that was not called cannot be
    // mistaken for one asked with a real quality.
    int quality = -1;
    // Ignores the first two arguments and records the third. With no co_await in it, the task has
    // its result without waiting for any event, and the picture travels in bytes; the path is just
    // a name here.
    QCoro::Task<std::optional<PickedImage>> pickFromLibrary(int, int, int jpegQuality) override
    {
        quality = jpegQuality;
        PickedImage picked;
        picked.path = QStringLiteral("/pictures/rex.png");
        picked.name = QStringLiteral("rex.png");
        picked.bytes = bytes;
        co_return picked;
    }
};

// The backend's picture store as the routes answer it.
struct StoredPicture {
    QString id;
    QString label;
    QString type;
    // With this and the address both empty, the row names no picture at all, which is how the
    // tests get a tile that cannot be edited.
    QByteArray inlineImage;  // empty: answered by its address only
    QString address;
};

// The tests fill serverLabels, stored and drafts first and call openScreen() afterwards, because
// the page reads its labels, selection and pictures while it loads. After that they act through
// the page's items and check three places: the state object, the stored drafts and the requests
// the backend recorded.
class UploadsScreen : public DeviceScreenFixture {
protected:
    void SetUp() override
    {
        DeviceScreenFixture::SetUp();
        // The editor and the capture page go on the navigator above this one.
        navigator.pushNamed(QStringLiteral("/dashboard"));
        // The handler runs per request and reads serverLabels at that moment. A test can therefore
        // fill the list after SetUp, and a reload after a rename gets the new names.
        backend->route("GET", "/pictures/labelsAndTypes", [this](const RecordedRequest&) {
            Json items = Json::array();
            for (const LabelType& l : serverLabels)
                items.push_back(Json{{"label", l.label.toStdString()}, {"type", l.type.toStdString()}});
            return FakeResponse::envelope(Json{{"items", items}});
        });
        backend->route("GET", "/pictures/byLabelAndType", [this](const RecordedRequest& r) {
            Json list = Json::array();
            for (const StoredPicture& p : stored) {
                // Label and type must both match exactly, letter case included: a query for "Ann"
                // does not return pictures of "ann", nor those of an "Ann" with another type.
                if (p.label != queryOf(r, "label") || p.type != queryOf(r, "type"))
                    continue;
                Json row{{"id", p.id.toStdString()}, {"label", p.label.toStdString()}, {"type", p.type.toStdString()}};
                if (!p.inlineImage.isEmpty())
                    row["imageBase64"] = "data:image/png;base64," + p.inlineImage.toBase64().toStdString();
                if (!p.address.isEmpty())
                    row["imageUrl"] = p.address.toStdString();
                // Each row gets the same square as a closed outline: five points from (40, 40)
                // around to (180, 180) and back, the first repeated as the last. Tests rely on
                // these numbers when they check the thumbnail's corners and the editor's
                // arguments.
                row["boundingBox"] = Json{
                    {"points",
                     Json::array({Json{{"x", 40}, {"y", 40}}, Json{{"x", 180}, {"y", 40}}, Json{{"x", 180}, {"y", 180}},
                                  Json{{"x", 40}, {"y", 180}}, Json{{"x", 40}, {"y", 40}}})},
                    {"shape", "box"},
                    {"color", "#F44336"},
                    {"opacity", 0.3}};
                list.push_back(row);
            }
            return FakeResponse::envelope(Json{{"pictures", list}});
        });
        // Renames in both lists, so that the label list and the picture query agree afterwards. An
        // entry with the same label but another type keeps its name.
        backend->route("PUT", "/pictures/label", [this](const RecordedRequest& r) {
            for (LabelType& l : serverLabels) {
                if (l.label == queryOf(r, "oldLabel") && l.type == queryOf(r, "type"))
                    l.label = queryOf(r, "newLabel");
            }
            for (StoredPicture& p : stored) {
                if (p.label == queryOf(r, "oldLabel") && p.type == queryOf(r, "type"))
                    p.label = queryOf(r, "newLabel");
            }
            return FakeResponse::envelope(nullptr);
        });
        // The two upload routes only acknowledge; nothing is added to stored. A test that needs
        // another answer registers its own for the route after SetUp, as the hung upload does.
        backend->route("PUT", "/pictures/boundingBox", FakeResponse::envelope(nullptr));
        backend->route("POST", "/pictures", FakeResponse::envelope(nullptr));
    }

    // The test's own access to what the screen keeps between runs. Values persisted here before
    // openScreen() are what the page starts from, and loading through it later shows what the page
    // really wrote, not just what it holds in memory.
    PictureDrafts drafts{PictureDrafts::Dialect::uploads};

    // Returns null when the page has no state object, so callers wrap the call in ASSERT_NE. A
    // load that does not finish in time is recorded as a failure, but the page is still returned.
    QQuickItem* openScreen()
    {
        page = openWith(QStringLiteral("UploadsScreen"), QVariant(), {1000, 900});
        st = stateOf<UploadsScreenState>(page);
        // EXPECT and an explicit return, because the ASSERT macros of GoogleTest only compile in
        // functions that return void.
        EXPECT_NE(st, nullptr);
        if (!st)
            return nullptr;
        // Loaded: the label list answered and, with a selection, its pictures.
        EXPECT_TRUE(eventually([&] { return !st->loading() && !st->picturesLoading(); }));
        harness().settle();
        return page;
    }
    // The page goes as when the user leaves it; the preferences stay.
    void closeScreen()
    {
        // The loader has to be fetched before page is cleared. Both pointers are dropped before
        // the loader is switched off, since that destroys the page and would leave them dangling.
        QQuickItem* loader = page->parentItem();
        page = nullptr;
        st = nullptr;
        loader->setProperty("active", false);
        harness().settle();
    }
    void tap(const char* name)
    {
        // A missing item fails the test and leaves this helper, but the ASSERT does not end the
        // calling test; its next lines still run.
        QQuickItem* item = find(page, QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        harness().tap(item);
    }
    // An item of the page's popup (a dialog, a sheet) once it opened.
    QQuickItem* inPopup(const char* popup, const QString& name)
    {
        // A popup's content is not among the page's child items, so find() on the page would miss
        // it. The way in is the page's property that holds the popup, then its contentItem. Null
        // means there is no such popup or it did not open in time.
        auto* p = page->property(popup).value<QObject*>();
        if (!p || !eventually([&] { return p->property("opened").toBool(); }))
            return nullptr;
        harness().settle();
        return find(p->property("contentItem").value<QQuickItem*>(), name);
    }
    // Turns a point of the canvas into window coordinates for QTest's mouse calls. The result
    // holds only for the current scroll position, so scrollTo("canvasArea") comes first.
    QPoint inArea(QPointF p) { return find(page, "canvasArea")->mapToScene(p).toPoint(); }
    void scrollTo(const char* name)
    {
        QQuickItem* item = find(page, QString::fromLatin1(name));
        auto* flick = find(page, "uploadsContent");
        ASSERT_NE(item, nullptr);
        // Measured against the flickable's content, not its visible part, so the position does not
        // depend on how far the page is already scrolled.
        const QPointF at = item->mapToItem(flick->property("contentItem").value<QQuickItem*>(), QPointF(0, 0));
        // The largest offset that still shows content. With content 1500 high in a view of 900 it
        // is 600, so an item at 700 asks for 660 and gets 600. The outer max keeps it at 0 for
        // short content, because std::clamp needs a lower bound no greater than its upper one.
        const double maxY = std::max(0.0, flick->property("contentHeight").toDouble() - flick->height());
        flick->setProperty("contentY", std::clamp(at.y() - 40, 0.0, maxY));
        harness().settle();
    }
    // Collects new pictures and region updates in one list in the order they arrived. Asking for
    // each route separately would lose the order between the two, which the upload tests check.
    QList<RecordedRequest> picturesRequests() const
    {
        QList<RecordedRequest> out;
        for (const RecordedRequest& r : backend->requests()) {
            if ((r.method == "POST" && r.path == "/pictures") || r.path == "/pictures/boundingBox")
                out.append(r);
        }
        return out;
    }
    // The editingId decides what an upload does with the draft: with one, it updates the region of
    // that stored picture; without, it posts a new picture. The two points are opposite corners,
    // as the shape "box" has them.
    PictureDraft draft(const QString& id, const QString& label, const QString& type,
                       std::optional<QString> editingId = std::nullopt)
    {
        PictureDraft d;
        d.id = id;
        d.bytes = pngOf(QColor(0x3D, 0x85, 0xC6));
        d.label = label;
        d.type = type;
        d.points = {{30, 30}, {200, 150}};
        d.drawWidth = 320;
        d.drawHeight = 240;
        d.shape = QStringLiteral("box");
        d.colorHex = QStringLiteral("#2196F3");
        d.editingId = editingId;
        return d;
    }
    // The editor on top answers as its "Save as Draft" does.
    void editorHandsBack(const QVariantMap& pending)
    {
        // Waiting for the editor matters: popping earlier would take away whichever page is on top
        // and give it the result instead.
        ASSERT_TRUE(eventually([&] { return navigator.top()->screen() == "PictureEditorScreen"; }));
        navigator.pop(QVariantMap{{"pending", pending}});
        harness().settle();
    }
    void allShots(const QString& prefix)
    {
        for (auto [d, p, mode, name] :
             {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
              std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
            // The design is switched under the open page, so the page must settle before the
            // picture is taken. File names join prefix and variant, for example
            // "uploads_canvas_tidal_dark".
            DesignFixture::use(d, p, mode);
            harness().settle();
            harness().saveScreenshot(prefix + QString::fromLatin1(name));
        }
        // Puts the light tidal look back, so the steps after the screenshots run in one known
        // design.
        DesignFixture::use(CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light);
    }

    // The fake server's contents. The route handlers refer to these two lists directly, and the
    // rename route changes them.
    QList<LabelType> serverLabels;
    QList<StoredPicture> stored;
    // Neither pointer is owned here. Both are set by openScreen() and are valid until
    // closeScreen() clears them.
    QQuickItem* page = nullptr;
    UploadsScreenState* st = nullptr;
};

TEST_F(UploadsScreen, ServerLabelsMergeOnceLetterCaseCountsAndARenameKeepsTheOldChip)
{
    drafts.persistLabels({{"Ann", "face"}, {"Rex", "object"}});
    drafts.persistSelection({"Ann", "face"});
    serverLabels = {{"Ann", "face"}, {"ann", "face"}, {"Rex", "object"}, {"Bob", "face"}};
    ASSERT_NE(openScreen(), nullptr);
    // The locally kept labels come first in their own order, then the server's that are new. "Ann"
    // and "Rex" are known already and are not repeated; "ann" differs by letter case and counts as
    // a label of its own.
    const QList<LabelType> expected{{"Ann", "face"}, {"Rex", "object"}, {"ann", "face"}, {"Bob", "face"}};
    EXPECT_EQ(st->labelList(), expected);
    // The merged list is also written back, so the next start has it before the server answers.
    EXPECT_EQ(drafts.loadLabels(), expected);
    for (const char* chip : {"labelChip:Ann (face)", "labelChip:ann (face)", "labelChip:Rex (object)"})
        EXPECT_TRUE(isShown(page, chip)) << chip;
    EXPECT_TRUE(find(page, "labelChip:Ann (face)")->property("selected").toBool());
    EXPECT_FALSE(find(page, "labelChip:ann (face)")->property("selected").toBool());
    EXPECT_TRUE(isShown(page, "noPictures"));

    // A rename to the same name (spaces aside) asks nothing of the server.
    tap("editLabel");
    QQuickItem* field = inPopup("renameDialog", "editLabelField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->property("text").toString(), "Ann");
    // The field already holds "Ann" and typing appends, so the text confirmed is "Ann " and equals
    // the old name once trimmed.
    harness().type(find(field, "fieldInput"), " ");
    EXPECT_EQ(inPopup("renameDialog", "editTypeField")->property("text").toString(), "face");
    harness().tap(inPopup("renameDialog", "dialogConfirm"));
    harness().settle();
    EXPECT_TRUE(backend->requestsTo("PUT", "/pictures/label").isEmpty());
    EXPECT_TRUE(shown.isEmpty());

    tap("editLabel");
    field = inPopup("renameDialog", "editLabelField");
    ASSERT_NE(field, nullptr);
    // Typed behind the existing "Ann" this gives "Anna ", and the request below must carry "Anna"
    // without the space.
    harness().type(find(field, "fieldInput"), "a ");
    harness().tap(inPopup("renameDialog", "dialogConfirm"));
    ASSERT_TRUE(eventually([&] { return shown.contains("Updated"); }));
    const auto renames = backend->requestsTo("PUT", "/pictures/label");
    ASSERT_EQ(renames.size(), 1);
    EXPECT_EQ(queryOf(renames[0], "oldLabel"), "Ann");
    EXPECT_EQ(queryOf(renames[0], "newLabel"), "Anna");
    EXPECT_EQ(queryOf(renames[0], "type"), "face");
    EXPECT_EQ(st->selectedLabel(), "Anna");
    harness().settle();
    // The rename adds "Anna" to the list and selects it; "Ann" keeps its chip although the server
    // no longer has that label.
    EXPECT_TRUE(isShown(page, "labelChip:Ann (face)"));
    EXPECT_TRUE(find(page, "labelChip:Anna (face)")->property("selected").toBool());
    EXPECT_EQ(drafts.loadSelection(), (LabelType{"Anna", "face"}));

    // "Set" adds a label once, selects it and clears the field.
    st->setNewLabelType("object");
    // The spaces around the name are not part of the label: the entry checked below is plain
    // "Kettle".
    harness().type(find(find(page, "newLabelField"), "fieldInput"), "  Kettle ");
    tap("setLabel");
    // The second tap must neither add another entry nor move the selection away from "Kettle".
    tap("setLabel");
    EXPECT_EQ(st->labelList().count(LabelType{"Kettle", "object"}), 1);
    EXPECT_EQ(st->selectedLabel(), "Kettle");
    EXPECT_EQ(st->newLabelText(), "");
}

TEST_F(UploadsScreen, RedrawingAStoredPictureTwiceLeavesOnePendingDraftAndARefusedAddressOpensNothing)
{
    drafts.persistSelection({"Ann", "face"});
    serverLabels = {{"Ann", "face"}};
    const QByteArray picture = pngOf(QColor(0xE0, 0xC0, 0x9F));
    // One picture inline; one whose address sends the client on to cleartext;
    // one with neither.
    backend->route("GET", "/media/moved.png", [this](const RecordedRequest&) {
        // The redirect points from the HTTPS backend to a plain http address, which the client has
        // to refuse.
        FakeResponse r = FakeResponse::text(302, "");
        r.headers.insert("Location",
                         QStringLiteral("http://127.0.0.1:%1/media/plain.png").arg(backend->port()).toLatin1());
        return r;
    });
    stored = {{"p1", "Ann", "face", picture, {}},
              {"p2", "Ann", "face", {}, backend->baseUrl() + "/media/moved.png"},
              {"p3", "Ann", "face", {}, {}}};
    ASSERT_NE(openScreen(), nullptr);
    ASSERT_EQ(st->storedCount(), 3) << shown.join("|").toStdString();
    // The stored box arrives as its closed outline; its thumbnail's painter
    // spans two points, so it gets the outline's opposite corners.
    QVariantList corners;
    // Looks the tile up by its id, so the check does not depend on the order of the tiles.
    for (const QVariant& t : st->pictureTiles()) {
        if (t.toMap().value("id").toString() == "p1")
            corners = t.toMap().value("points").toList();
    }
    ASSERT_EQ(corners.size(), 2);
    EXPECT_EQ(corners[0].toMap().value("x").toDouble(), 40);
    EXPECT_EQ(corners[0].toMap().value("y").toDouble(), 40);
    EXPECT_EQ(corners[1].toMap().value("x").toDouble(), 180);
    EXPECT_EQ(corners[1].toMap().value("y").toDouble(), 180);
    QQuickItem* p1 = find(page, "storedTile:p1");
    QQuickItem* p3 = find(page, "storedTile:p3");
    ASSERT_NE(p1, nullptr);
    ASSERT_NE(p3, nullptr);
    // Without a picture there is nothing to draw on, so editing is off, while deleting needs only
    // the id and stays possible.
    EXPECT_FALSE(find(p3, "editRegion")->isEnabled());
    EXPECT_TRUE(find(p3, "deletePicture")->isEnabled());

    for (int round = 0; round < 2; ++round) {
        // "Edit Region" the first time, the picture itself the second.
        QQuickItem* tile = find(page, "storedTile:p1");
        // Both ways into the editor have to lead to the same arguments, so the checks after the
        // tap are shared by the two rounds.
        QQuickItem* target = round == 0 ? find(tile, "editRegion") : find(tile, "storedThumb");
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->isEnabled());
        harness().tap(target);
        ASSERT_TRUE(eventually([&] { return navigator.top()->screen() == "PictureEditorScreen"; }));
        const QVariantMap args = navigator.top()->screenArgs();
        EXPECT_EQ(args.value("editingId"), "p1");
        EXPECT_EQ(args.value("imageBytes").toByteArray(), picture);
        EXPECT_EQ(args.value("shape"), "box");
        // The stored row carries no size, and the size handed over is 224 by 224, not the 320 by
        // 240 pixels of the picture file.
        EXPECT_EQ(args.value("originalSize").toSizeF(), QSizeF(224, 224));
        // The editor gets the full closed outline; the reduction to two corners is for the
        // thumbnail alone.
        EXPECT_EQ(args.value("initialPoints").toList().size(), 5);
        editorHandsBack(
            {{"bytes", picture},
             {"label", "Ann"},
             {"type", "face"},
             {"points", QVariantList{QVariantMap{{"x", 10 + round}, {"y", 10}}, QVariantMap{{"x", 90}, {"y", 90}}}},
             {"drawWidth", 320.0},
             {"drawHeight", 240.0},
             {"shape", "box"},
             {"colorHex", "#FF9800"},
             {"opacity", 0.5},
             {"editingId", "p1"}});
    }
    // A count of one is already true after the first round. The point tells the rounds apart: the
    // first hands back x = 10 and the second x = 11, so (11, 10) proves that the later drawing
    // replaced the earlier one.
    ASSERT_TRUE(eventually([&] {
        return st->drafts().size() == 1 && st->drafts()[0].points.value(0) == Point{11, 10};
    }));
    EXPECT_TRUE(shown.contains("Saved as draft"));
    const QList<PictureDraft> kept = drafts.loadPending();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].editingId, "p1");
    EXPECT_EQ(kept[0].points.first(), (Point{11, 10}));
    EXPECT_EQ(kept[0].colorHex, "#FF9800");
    harness().settle();
    EXPECT_TRUE(find(find(page, "storedTile:p1"), "redrawBadge")->isVisible());
    // A re-draw is not a new picture of the label.
    EXPECT_EQ(find(page, "draftTile:" + kept[0].id), nullptr);
    allShots(QStringLiteral("uploads_pictures_"));

    // The address that leads to cleartext opens no editor.
    const int depth = navigator.depth();
    // The address may have been asked for before the tap, so the test waits for one request more
    // than this count instead of a fixed number.
    const qsizetype asked = backend->requestsTo("GET", "/media/moved.png").size();
    harness().tap(find(find(page, "storedTile:p2"), "editRegion"));
    ASSERT_TRUE(eventually([&] { return backend->requestsTo("GET", "/media/moved.png").size() > asked; }));
    harness().settle();
    // An unchanged depth means no page was pushed. The two checks below add that the redirect was
    // not followed and that the refusal did not end as an uncaught error.
    EXPECT_EQ(navigator.depth(), depth);
    EXPECT_TRUE(backend->requestsTo("GET", "/media/plain.png").isEmpty());
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join("; ").toStdString();
}

TEST_F(UploadsScreen, AddToListNeedsPicturePointsAndSelectionAndABoxTapGivesTwoEqualPoints)
{
    // A canvas draft with a picture but no label selected and no region.
    CanvasDraft canvas;
    // Seeds a picture alone, so that of the three things "Add to list" needs, the region and the
    // selection are missing.
    canvas.image = pngOf(QColor(0x55, 0x8B, 0x6E), {640, 360});
    drafts.saveCanvasDraft(canvas, QSizeF(640, 360));
    drafts.persistLabels({{"Rex", "object"}});
    ASSERT_NE(openScreen(), nullptr);
    ASSERT_TRUE(st->hasCanvasPicture());
    EXPECT_TRUE(isShown(page, "canvasArea"));
    EXPECT_FALSE(st->hasSelection());
    scrollTo("addToList");
    tap("addToList");
    // Comparing the whole list also proves that the message came exactly once and that nothing
    // else was shown.
    EXPECT_EQ(shown, QStringList{"Pick image, draw region, select label/type"});

    scrollTo("labelChip:Rex (object)");
    tap("labelChip:Rex (object)");
    ASSERT_TRUE(st->hasSelection());
    // Set before the click, because the mode decides what the mouse leaves behind: a box always
    // has two corners, even when nothing was dragged.
    st->setDrawMode(QStringLiteral("box"));
    scrollTo("canvasArea");
    // A tap without a drag: the box's two corners are the one point.
    QTest::mouseClick(&harness().window(), Qt::LeftButton, Qt::NoModifier, inArea({120, 80}));
    harness().settle();
    ASSERT_EQ(st->canvas().points.size(), 2);
    EXPECT_EQ(st->canvas().points[0], st->canvas().points[1]);
    scrollTo("addToList");
    tap("addToList");
    ASSERT_EQ(st->drafts().size(), 1) << shown.join("|").toStdString();
    const PictureDraft added = st->drafts().first();
    EXPECT_EQ(added.label, "Rex");
    EXPECT_EQ(added.type, "object");
    EXPECT_EQ(added.shape, "box");
    EXPECT_EQ(added.points.size(), 2);
    // The draft remembers the size of the area it was drawn in; without it the points could not be
    // related to the picture's pixels later.
    EXPECT_EQ(added.drawWidth, st->areaSize().width());
    EXPECT_FALSE(st->hasCanvasPicture());
    EXPECT_EQ(drafts.loadPending().size(), 1);
    // Adding to the list empties the canvas in all three places: the state, the stored canvas
    // draft and its picture file. Otherwise the next start would bring the same picture back.
    EXPECT_FALSE(drafts.loadCanvasDraft(CanvasDraft{}).has_value());
    EXPECT_FALSE(QFile::exists(PictureDrafts::canvasImagePath()));
}

TEST_F(UploadsScreen, UploadAllSendsRegionUpdatesFirstThenOneRequestPerPictureAndThisLabelSendsOnlyItsOwn)
{
    // New pictures and region updates alternate on purpose. The requests must go out as 2, 4, 1,
    // 3: updates first, and the order of the list kept inside each group.
    drafts.persistPending({draft("1", "Ann", "face"), draft("2", "Ann", "face", QStringLiteral("p1")),
                           draft("3", "Rex", "object"), draft("4", "Rex", "object", QStringLiteral("p9"))});
    // "Zed" has no drafts, so uploading for this label has nothing to do although four drafts are
    // pending.
    drafts.persistSelection({"Zed", "face"});
    serverLabels = {{"Ann", "face"}, {"Zed", "face"}};
    ASSERT_NE(openScreen(), nullptr);
    ASSERT_EQ(st->drafts().size(), 4);
    harness().settle();
    allShots(QStringLiteral("uploads_pending_"));

    // Only other labels' drafts: nothing is sent and nothing is said.
    scrollTo("uploadThisLabel");
    tap("uploadThisLabel");
    harness().settle();
    EXPECT_TRUE(picturesRequests().isEmpty());
    EXPECT_TRUE(shown.isEmpty());

    tap("uploadAllLabels");
    ASSERT_TRUE(eventually([&] { return shown.contains("Upload complete"); }));
    const QList<RecordedRequest> sent = picturesRequests();
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent[0].path, "/pictures/boundingBox");
    EXPECT_EQ(queryOf(sent[0], "pictureId"), "p1");
    EXPECT_EQ(sent[1].path, "/pictures/boundingBox");
    EXPECT_EQ(queryOf(sent[1], "pictureId"), "p9");
    EXPECT_EQ(sent[2].method, "POST");
    // In a multipart body a part's value follows its header after an empty line, so this matches
    // "Ann" as the value of the field "label" and not just somewhere in the body.
    EXPECT_TRUE(sent[2].body.contains("name=\"label\"\r\n\r\nAnn"));
    EXPECT_EQ(sent[3].method, "POST");
    EXPECT_TRUE(sent[3].body.contains("name=\"label\"\r\n\r\nRex"));
    EXPECT_TRUE(st->drafts().isEmpty());
    EXPECT_TRUE(drafts.loadPending().isEmpty());
    harness().settle();
    EXPECT_FALSE(isShown(page, "pendingSection"));
}

TEST_F(UploadsScreen, UploadThisLabelSendsTheSelectionsDraftsAndRemovesOnlyThem)
{
    // The draft for "ann" sits between the two for "Ann". It must stay behind, which shows that
    // the label is compared with its letter case and that drafts are removed one by one, not as a
    // range.
    drafts.persistPending({draft("1", "Ann", "face"), draft("2", "ann", "face"), draft("3", "Ann", "face")});
    drafts.persistSelection({"Ann", "face"});
    serverLabels = {{"Ann", "face"}};
    ASSERT_NE(openScreen(), nullptr);
    scrollTo("uploadThisLabel");
    tap("uploadThisLabel");
    ASSERT_TRUE(eventually([&] { return shown.contains("Upload complete for current label"); }))
        << shown.join("|").toStdString();
    EXPECT_EQ(picturesRequests().size(), 2);
    ASSERT_EQ(st->drafts().size(), 1);
    EXPECT_EQ(st->drafts()[0].label, "ann");
    EXPECT_EQ(drafts.loadPending().size(), 1);
}

TEST_F(UploadsScreen, TheCanvasDraftSurvivesARestartWithItsPictureFileAndCancelRemovesIt)
{
    // Kept to compare the picture's bytes after the restart.
    const PictureDraft pendingOne = draft("1", "Rex", "object");
    drafts.persistPending({pendingOne});
    ASSERT_NE(openScreen(), nullptr);
    // Loading a pending draft puts it on the canvas and keeps it pending.
    scrollTo("pending:1");
    harness().tap(find(find(page, "pending:1"), "pendingThumb"));
    ASSERT_TRUE(st->hasCanvasPicture());
    EXPECT_EQ(st->selectedLabel(), "Rex");
    EXPECT_EQ(st->drafts().size(), 1);
    // A drag draws a new outline and keeps the drawing.
    scrollTo("canvasArea");
    // The moves end at (200, 100), where the button is released, with stops on the way such as
    // (80, 60) and (110, 70), so the outline gets points in between.
    QTest::mousePress(&harness().window(), Qt::LeftButton, Qt::NoModifier, inArea({50, 50}));
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(&harness().window(), inArea({50.0 + 30 * i, 50.0 + 10 * i}));
    QTest::mouseRelease(&harness().window(), Qt::LeftButton, Qt::NoModifier, inArea({200, 100}));
    harness().settle();
    const QList<Point> drawn = st->canvas().points;
    // The draft loaded from the list had two points, so three or more show that the drag replaced
    // them.
    ASSERT_GE(drawn.size(), 3);
    EXPECT_EQ(drawn.first(), (Point{50, 50}));
    ASSERT_TRUE(QFile::exists(PictureDrafts::canvasImagePath()));
    allShots(QStringLiteral("uploads_canvas_"));

    // Stands for a restart: the page and its state are gone, and what the reopened page shows can
    // only come from the preferences and the picture file.
    closeScreen();
    ASSERT_NE(openScreen(), nullptr);
    ASSERT_TRUE(st->hasCanvasPicture());
    // Byte for byte the same, so storing the canvas does not encode the picture again.
    EXPECT_EQ(st->canvas().image, pendingOne.bytes);
    EXPECT_EQ(st->canvas().points, drawn);
    EXPECT_EQ(st->selectedLabel(), "Rex");
    // Adding it again leaves the loaded draft and the new one.
    scrollTo("addToList");
    tap("addToList");
    EXPECT_EQ(st->drafts().size(), 2);

    // Adding emptied the canvas, so a pending draft is loaded once more to give "Cancel" something
    // to discard.
    scrollTo("pending:1");
    harness().tap(find(find(page, "pending:1"), "pendingThumb"));
    ASSERT_TRUE(drafts.loadCanvasDraft(CanvasDraft{}).has_value());
    scrollTo("cancelCanvas");
    tap("cancelCanvas");
    EXPECT_FALSE(st->hasCanvasPicture());
    EXPECT_FALSE(drafts.loadCanvasDraft(CanvasDraft{}).has_value());
    EXPECT_FALSE(QFile::exists(PictureDrafts::canvasImagePath()));
}

TEST_F(UploadsScreen, AHungUploadFailsAfterTheTimeOutAndEveryDraftNotSentStays)
{
    drafts.persistPending(
        {draft("1", "Ann", "face", QStringLiteral("p1")), draft("2", "Ann", "face"), draft("3", "Ann", "face")});
    // The answer itself would be a success; with hang set it does not complete, so only the
    // time-out can end the upload.
    FakeResponse hang = FakeResponse::envelope(nullptr);
    hang.hang = true;
    backend->route("POST", "/pictures", hang);
    ASSERT_NE(openScreen(), nullptr);
    scrollTo("uploadAllLabels");
    tap("uploadAllLabels");
    // The clock may move only once the request is under way; advanced earlier, the time would pass
    // before the upload began to wait.
    ASSERT_TRUE(eventually([&] { return backend->requestsTo("POST", "/pictures").size() == 1; }));
    EXPECT_TRUE(st->uploading());
    // Moves the test clock by the full time-out, so nothing waits in real time. The count is taken
    // in milliseconds whatever unit the constant uses.
    clock.advance(std::chrono::milliseconds(PicturesService::kUploadTimeout).count());
    ASSERT_TRUE(eventually([&] { return shown.contains("Upload failed"); }));
    // The region update went through; the two new pictures stay pending.
    ASSERT_EQ(st->drafts().size(), 2);
    // Draft 1 left the list when its own update succeeded, not at the end of the whole run. Draft
    // 2 failed and draft 3 was behind it, so both are kept for another try.
    EXPECT_EQ(st->drafts()[0].id, "2");
    EXPECT_EQ(st->drafts()[1].id, "3");
    EXPECT_EQ(drafts.loadPending().size(), 2);
    EXPECT_FALSE(st->uploading());
}

TEST_F(UploadsScreen, AnEditorHandBackOfTheWrongKindAddsNoDraft)
{
    ASSERT_NE(openScreen(), nullptr);
    // One defect per map: a label that is a number, a width that is text, and a missing opacity.
    for (const QVariantMap& bad :
         {QVariantMap{{"label", 5}, {"type", "face"}, {"drawWidth", 1.0}, {"drawHeight", 1.0}, {"opacity", 0.3}},
          QVariantMap{{"label", "A"}, {"type", "face"}, {"drawWidth", "wide"}, {"drawHeight", 1.0}, {"opacity", 0.3}},
          QVariantMap{{"label", "A"}, {"type", "face"}, {"drawWidth", 1.0}, {"drawHeight", 1.0}}})
        EXPECT_FALSE(st->draftFromEditor(bad).has_value());
    // The width is an int and the height a double, and both count as numbers. Shape, colour, id
    // and points are left out: the first two get the defaults checked below, and a fresh id is
    // made.
    const std::optional<PictureDraft> plain = st->draftFromEditor(
        QVariantMap{{"label", "A"}, {"type", "object"}, {"drawWidth", 10}, {"drawHeight", 20.0}, {"opacity", 0.4}});
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->shape, "region");
    EXPECT_EQ(plain->colorHex, "#00FF00");
    EXPECT_FALSE(plain->editingId.has_value());
    EXPECT_FALSE(plain->id.isEmpty());
}

TEST_F(UploadsScreen, AGalleryPictureGoesToTheEditorForTheSelectionAndItsDraftJoinsThePendingList)
{
    drafts.persistSelection({"Rex", "object"});
    // The raw pointer stays usable for the checks after ownership has passed to ImagePicker, but
    // only until the instance is replaced at the end of the test.
    auto* picker = new OnePicturePicker;
    picker->bytes = pngOf(QColor(0x80, 0x40, 0x20));
    ImagePicker::setInstance(std::unique_ptr<ImagePicker>(picker));
    ASSERT_NE(openScreen(), nullptr);
    tap("addPhoto");
    QQuickItem* gallery = inPopup("photoSheet", "photoSource:gallery");
    ASSERT_NE(gallery, nullptr);
    harness().tap(gallery);
    ASSERT_TRUE(eventually([&] { return navigator.top()->screen() == "PictureEditorScreen"; }));
    EXPECT_EQ(picker->quality, 95);
    const QVariantMap args = navigator.top()->screenArgs();
    EXPECT_EQ(args.value("imageBytes").toByteArray(), picker->bytes);
    EXPECT_EQ(args.value("label"), "Rex");
    EXPECT_EQ(args.value("type"), "object");
    EXPECT_EQ(args.value("shape"), "region");
    // Without an editingId the result counts as a new picture, so its draft gets a tile in the
    // pending list and will be posted, not sent as a region update.
    EXPECT_FALSE(args.contains("editingId"));
    editorHandsBack({{"bytes", picker->bytes},
                     {"label", "Rex"},
                     {"type", "object"},
                     {"points",
                      QVariantList{QVariantMap{{"x", 5}, {"y", 5}}, QVariantMap{{"x", 50}, {"y", 5}},
                                   QVariantMap{{"x", 30}, {"y", 40}}}},
                     {"drawWidth", 320.0},
                     {"drawHeight", 240.0},
                     {"shape", "region"},
                     {"colorHex", "#2196F3"},
                     {"opacity", 0.3}});
    ASSERT_TRUE(eventually([&] { return st->drafts().size() == 1; }));
    EXPECT_FALSE(st->drafts()[0].editingId.has_value());
    EXPECT_EQ(drafts.loadPending().size(), 1);
    harness().settle();
    EXPECT_TRUE(isShown(page, "pending:" + st->drafts()[0].id));
    // The instance is shared by the whole program, so it is taken out again to keep it from
    // reaching later tests. From here on picker must not be used.
    ImagePicker::setInstance(nullptr);
}

}  // namespace
