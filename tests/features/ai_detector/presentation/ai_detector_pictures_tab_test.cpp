// The AI detector screen's Pictures tab through its QML view on the offscreen
// platform, against the fake backend over HTTPS and a real preferences file:
// label cards with their server pictures (at most 100, fetched once), the
// type lock, deleting a label with the purge of this computer's entries for
// it, the per-label upload and its failure, a redrawn server picture kept as
// a pending update, pictures added from the picture library (and a file that
// is not one) and the camera, and stored drafts that do not read; with
// screenshots in both designs and brightnesses.

#include <QBuffer>
#include <QImage>
#include <QJSValue>
#include <QQuickItem>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "app/features/ai_detector/presentation/ai_detector_screen_state.h"
#include "app/platform/image_picker.h"
#include "app/platform/preferences_store.h"
#include "app/services/faces/picture_drafts.h"
#include "tests/features/devices/device_screen_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Encodes a plain image of one colour as PNG in memory. The default 160 x 120 matches the draw
// size that draft() and handBack() give, so a draft's region and its picture use the same measure.
QByteArray picturesTabPng(QColor colour, QSize size = {160, 120})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The user's picture library: one file, and the quality it was asked in.
class PicturesTabPicker final : public ImagePicker {
public:
    // Read at the moment of each pick, so a test can swap the content between two picks through
    // the pointer it kept.
    QByteArray bytes;
    // Stays -1 until the first pick, which tells "never asked" from any real quality.
    int quality = -1;
    // Grows by one with each pick; a test compares it before and after a step to show that no pick
    // took place.
    int asked = 0;
    // The two size limits are ignored. Nothing is awaited, so the pick is complete without a trip
    // through the event loop.
    QCoro::Task<std::optional<PickedImage>> pickFromLibrary(int, int, int jpegQuality) override
    {
        quality = jpegQuality;
        ++asked;
        PickedImage picked;
        picked.path = QStringLiteral("/pictures/pick.png");
        // The name ends in .png even when the bytes are something else, so a test that expects a
        // refusal shows that the content decides and not the name.
        picked.name = QStringLiteral("pick.png");
        picked.bytes = bytes;
        co_return picked;
    }
};

// One picture as the fake backend holds it. Both GET routes of the fixture are answered from a
// list of these, so the labels and their pictures agree.
struct ServerPicture {
    QString id;
    QString label;
    QString type;
    QByteArray image;  // empty: neither an inline picture nor an address
};

// Plays the server from two lists, which the routes read when a request arrives. Fill them, the
// stored drafts and the picker before openTab(), because the state reads labels and drafts as it
// opens; later changes to the lists show at the next request.
class PicturesTab : public DeviceScreenFixture {
protected:
    void SetUp() override
    {
        // The base class comes first, because the routes below are set on its backend.
        DeviceScreenFixture::SetUp();
        // The editor and the capture page go on the navigator above this one.
        navigator.pushNamed(QStringLiteral("/dashboard"));
        // Names each label and type pair once, in the order the pictures first mention it: 150
        // pictures of Alice as a face give one item. The pairs of emptyLabels follow without a
        // check for repeats.
        backend->route("GET", "/pictures/labelsAndTypes", [this](const RecordedRequest&) {
            Json items = Json::array();
            QSet<QString> seen;
            for (const ServerPicture& p : server) {
                if (seen.contains(p.label + "|||" + p.type))
                    continue;
                seen.insert(p.label + "|||" + p.type);
                items.push_back(Json{{"label", p.label.toStdString()}, {"type", p.type.toStdString()}});
            }
            for (const LabelType& l : emptyLabels)
                items.push_back(Json{{"label", l.label.toStdString()}, {"type", l.type.toStdString()}});
            return FakeResponse::envelope(Json{{"items", items}});
        });
        // Both label and type must match, so Alice the face and Alice the object are separate
        // sets. A pair without pictures gets a successful answer with an empty list, not an error.
        backend->route("GET", "/pictures/byLabelAndType", [this](const RecordedRequest& r) {
            Json list = Json::array();
            for (const ServerPicture& p : server) {
                if (p.label != queryOf(r, "label") || p.type != queryOf(r, "type"))
                    continue;
                Json row{{"id", p.id.toStdString()}, {"label", p.label.toStdString()}, {"type", p.type.toStdString()}};
                // Without bytes the field is left out altogether rather than sent empty, which is
                // the case the card shows as "No image".
                if (!p.image.isEmpty())
                    row["imageBase64"] = "data:image/png;base64," + p.image.toBase64().toStdString();
                // Every row has the same region and no draw size. The editor test builds on both:
                // it expects 224 x 224 as the size and "box" as the shape for a face stored as
                // "region".
                row["boundingBox"] =
                    Json{{"points", Json::array({Json{{"x", 20}, {"y", 20}}, Json{{"x", 100}, {"y", 80}}})},
                         {"shape", "region"},
                         {"color", "#F44336"},
                         {"opacity", 0.4}};
                list.push_back(row);
            }
            return FakeResponse::envelope(Json{{"pictures", list}});
        });
        // These four succeed and change nothing in the lists. A test that needs a refusal or a
        // real removal sets the same method and path again, and that later route takes over.
        backend->route("PUT", "/pictures/boundingBox", FakeResponse::envelope(nullptr));
        backend->route("POST", "/pictures", FakeResponse::envelope(nullptr));
        backend->route("PUT", "/pictures/labelAndType", FakeResponse::envelope(nullptr));
        backend->route("DELETE", "/pictures/deleteByLabelAndType", FakeResponse::envelope(nullptr));
    }
    void TearDown() override
    {
        // Drops the test's picker, so the next test does not start with it. The raw pointer a test
        // kept is dead from here on.
        ImagePicker::setInstance(nullptr);
        DeviceScreenFixture::TearDown();
    }

    // Opens the screen and sets page, st and tab, which the other helpers use without checking, so
    // it has to come before them. The checks are EXPECT with a return, since ASSERT cannot be used
    // in a function that returns a value; callers assert on the result instead.
    QQuickItem* openTab()
    {
        page = openWith(QStringLiteral("AiDetectorScreen"), QVariant(), {1000, 900});
        st = stateOf<AiDetectorScreenState>(page);
        EXPECT_NE(st, nullptr);
        if (!st)
            return nullptr;
        // The cards are built from the loaded labels, so looking for them before this could miss
        // them.
        EXPECT_TRUE(eventually([&] { return !st->labelsLoading(); }));
        harness().settle();
        tab = find(page, "picturesTab");
        return tab;
    }
    // Null when there is no such card, which tests also use to show that a label is gone.
    QQuickItem* card(const QString& key) { return find(tab, "labelCard:" + key); }
    // Looks inside one card, because the same object names recur in every card. A missing card
    // gives null instead of a crash.
    QQuickItem* in(const QString& key, const QString& name)
    {
        QQuickItem* c = card(key);
        return c ? find(c, name) : nullptr;
    }
    // Brings an item into the list's view, then taps it. The cards are built
    // anew as they change, so the item is looked up again once things settled.
    void tapItem(const std::function<QQuickItem*()>& item)
    {
        harness().settle();
        QQuickItem* target = item();
        ASSERT_NE(target, nullptr);
        auto* flick = find(tab, "picturesContent");
        // Mapped to the moving content and not to the view, so the position does not depend on how
        // far the list is scrolled now.
        const QPointF at = target->mapToItem(flick->property("contentItem").value<QQuickItem*>(), QPointF(0, 0));
        // The furthest the list can scroll, or 0 when everything fits. With content of 2000 in a
        // view of 700 it is 1300: an item at 1900 asks for 1860 and gets 1300, one at 20 asks for
        // -20 and gets 0.
        const double maxY = std::max(0.0, flick->property("contentHeight").toDouble() - flick->height());
        flick->setProperty("contentY", std::clamp(at.y() - 40, 0.0, maxY));
        harness().settle();
        // Scrolling and settling may have replaced the item, so the pointer from above is not used
        // for the tap.
        target = item();
        ASSERT_NE(target, nullptr);
        harness().tap(target);
        harness().settle();
    }
    // A tap on the row toggles the card, so call this on a closed one; on an open card it would
    // close it.
    void open(const QString& key)
    {
        tapItem([&] { return in(key, "labelRow"); });
        // Both are needed: loading() is also false before a fetch has begun, and the pictures
        // count as ready once they are loaded and the card no longer shows the wait.
        ASSERT_TRUE(eventually([&] { return st->picturesLoaded(key) && !loading(key); }));
        harness().settle();
    }
    // Reads the flag from the data the cards are built from. An unknown key counts as not loading.
    bool loading(const QString& key)
    {
        for (const QVariant& c : st->pictureCards()) {
            if (c.toMap().value("key") == key)
                return c.toMap().value("loading").toBool();
        }
        return false;
    }
    // An item of a popup of the tab once it opened.
    QQuickItem* inPopup(const char* popup, const QString& name)
    {
        // The tab exposes its popups as properties. Qt Quick shows a popup's content in the
        // window's overlay and not below the tab's item, so a search from the tab would miss it;
        // the search starts at the popup's own content.
        auto* p = tab->property(popup).value<QObject*>();
        // "opened" turns true once the opening transition is over, so a tap that follows does not
        // hit a moving popup. Null means no such popup, or one that did not open in time.
        if (!p || !eventually([&] { return p->property("opened").toBool(); }))
            return nullptr;
        harness().settle();
        return find(p->property("contentItem").value<QQuickItem*>(), name);
    }
    // Walks the whole item tree, going on below a match. An item in a hidden parent is not visible
    // to Qt and so does not count. Pass the prefix with its colon: "picture:" leaves out names
    // such as "picturesTab".
    int countNamed(QQuickItem* root, const QString& prefix)
    {
        int n = 0;
        for (QQuickItem* child : root->childItems()) {
            if (child->objectName().startsWith(prefix) && child->isVisible())
                ++n;
            n += countNamed(child, prefix);
        }
        return n;
    }
    // The editor on top answers as its "Save as Draft" does.
    void editorHandsBack(const QVariantMap& pending)
    {
        // Without this wait the pop could remove whatever page is on top before the editor got
        // there.
        ASSERT_TRUE(eventually([&] { return navigator.top()->screen() == "PictureEditorScreen"; }));
        // A drawn region that is yet to be sent comes back under "pending". The other answer,
        // "updated", is popped by the test that needs it.
        navigator.pop(QVariantMap{{"pending", pending}});
        harness().settle();
    }
    // The map the editor returns. Its points differ from those of draft(), so a test can tell a
    // region that was taken over from the one stored before.
    QVariantMap handBack(const QByteArray& bytes, const QString& label, const QString& type,
                         std::optional<QString> editingId = std::nullopt)
    {
        QVariantMap d{{"bytes", bytes},
                      {"label", label},
                      {"type", type},
                      {"points", QVariantList{QVariantMap{{"x", 10}, {"y", 12}}, QVariantMap{{"x", 90}, {"y", 70}}}},
                      {"drawWidth", 160.0},
                      {"drawHeight", 120.0},
                      {"shape", "box"},
                      {"colorHex", "#2196F3"},
                      {"opacity", 0.5}};
        // The key is absent, not null, for a new picture; its presence makes the result an update
        // of that server picture.
        if (editingId)
            d.insert("editingId", *editingId);
        return d;
    }
    // A draft as the tab would keep it. With an editing id it is a changed region for an existing
    // server picture, without one a picture still to be uploaded.
    PictureDraft draft(const QString& label, const QString& type, std::optional<QString> editingId = std::nullopt)
    {
        PictureDraft d;
        d.bytes = picturesTabPng(QColor(0x3D, 0x85, 0xC6));
        d.label = label;
        d.type = type;
        d.points = {{30, 30}, {120, 90}};
        d.drawWidth = 160;
        d.drawHeight = 120;
        d.shape = QStringLiteral("box");
        d.colorHex = QStringLiteral("#2196F3");
        d.editingId = editingId;
        return d;
    }
    // Uploads and region updates together, in the order they arrived, so a test can check which
    // went first. It covers the whole test so far; to look at one step, take the size before it
    // and cut there.
    QList<RecordedRequest> sends() const
    {
        QList<RecordedRequest> out;
        for (const RecordedRequest& r : backend->requests()) {
            if ((r.method == "POST" && r.path == "/pictures") || r.path == "/pictures/boundingBox")
                out.append(r);
        }
        return out;
    }
    // Reads the raw stored JSON past PictureDrafts, so a test also sees records that PictureDrafts
    // does not hand out. An absent key gives no value.
    static std::optional<Json> stored(const char* key)
    {
        const std::optional<QString> text = PreferencesStore::instance().getString(QString::fromLatin1(key));
        if (!text)
            return std::nullopt;
        return Json::parse(text->toStdString());
    }
    // Writes raw JSON, which lets a test store records in forms that persistPending() is not asked
    // for here, such as ones without an id.
    static void store(const char* key, const Json& value)
    {
        PreferencesStore::instance().setString(QString::fromLatin1(key), QString::fromStdString(value.dump()));
    }
    void allShots(const QString& prefix)
    {
        for (auto [d, p, mode, name] :
             {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
              std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
            DesignFixture::use(d, p, mode);
            harness().settle();
            harness().saveScreenshot(prefix + QString::fromLatin1(name));
        }
        // Back to the light tidal look, so the steps after the screenshots run in one known
        // design.
        DesignFixture::use(CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light);
    }

    // The order counts: labels are listed by their first picture, and pictures are returned as
    // they stand here.
    QList<ServerPicture> server;
    // Labels the server knows without having a picture for them.
    QList<LabelType> emptyLabels;
    // A second way into the same preferences, in the dialect of this screen: tests write drafts
    // through it before the tab opens and read back what the tab stored.
    PictureDrafts drafts{PictureDrafts::Dialect::aiDetector};
    // These three are null until openTab() and are not owned here.
    QQuickItem* page = nullptr;
    QQuickItem* tab = nullptr;
    AiDetectorScreenState* st = nullptr;
};

// Keys are label, "|||" and type, the form the state uses for its cards.
const QString kAlice = QStringLiteral("Alice|||face");
const QString kRex = QStringLiteral("Rex|||object");

TEST_F(PicturesTab, ALabelOf150PicturesShows100FetchedOnceAndItsTypeIsFixedOnceAPictureLoaded)
{
    // The first picture has neither an image nor an address.
    server.append({QStringLiteral("a0"), QStringLiteral("Alice"), QStringLiteral("face"), {}});
    const QByteArray face = picturesTabPng(QColor(0xE0, 0xC0, 0x9F));
    // Starts at 1, since a0 is already in the list: a1 to a149 and a0 make 150.
    for (int i = 1; i < 150; ++i)
        server.append({QStringLiteral("a%1").arg(i), QStringLiteral("Alice"), QStringLiteral("face"), face});
    emptyLabels = {{"Rex", "object"}};
    ASSERT_NE(openTab(), nullptr);
    ASSERT_NE(card(kAlice), nullptr);
    ASSERT_NE(card(kRex), nullptr);
    EXPECT_EQ(textOf(card(kAlice), "labelTitle"), "Alice");
    EXPECT_EQ(textOf(card(kAlice), "labelType"), "face");
    // Showing the cards costs no picture request; the pictures wait for the first opening.
    EXPECT_TRUE(backend->requestsTo("GET", "/pictures/byLabelAndType").isEmpty());

    open(kAlice);
    // The state holds all 150 while the card builds 100. Those are a0 to a99, so a100 is the first
    // one that must be missing.
    EXPECT_EQ(st->picturesOf(kAlice).size(), 150);
    EXPECT_EQ(countNamed(card(kAlice), "picture:"), 100);
    EXPECT_EQ(find(card(kAlice), "picture:a100"), nullptr);
    // The data address shows; the picture without one reads "No image" and
    // cannot be edited, but can be deleted.
    EXPECT_FALSE(find(find(card(kAlice), "picture:a1"), "noImage")->isVisible());
    QQuickItem* bare = find(card(kAlice), "picture:a0");
    EXPECT_TRUE(find(bare, "noImage")->isVisible());
    EXPECT_FALSE(find(bare, "editPicture")->property("action").value<QJSValue>().isCallable());
    EXPECT_TRUE(find(find(bare, "deletePicture"), "busyButton")->property("action").value<QJSValue>().isCallable());

    // Closed and opened again: nothing is fetched again.
    tapItem([&] { return in(kAlice, "labelRow"); });
    EXPECT_FALSE(st->isExpanded(kAlice));
    tapItem([&] { return in(kAlice, "labelRow"); });
    EXPECT_TRUE(st->isExpanded(kAlice));
    harness().settle();
    // The one request is that of the first opening; closing and opening again added none.
    EXPECT_EQ(backend->requestsTo("GET", "/pictures/byLabelAndType").size(), 1);

    // Alice's type is fixed now; Rex's, never opened, is not.
    tapItem([&] { return in(kAlice, "labelTune"); });
    QQuickItem* typeField = inPopup("labelDialog", "updateTypeField");
    ASSERT_NE(typeField, nullptr);
    EXPECT_FALSE(typeField->isEnabled());
    EXPECT_DOUBLE_EQ(typeField->opacity(), 0.5);
    harness().tap(inPopup("labelDialog", "dialogCancel"));
    harness().settle();
    // Calls the state directly with another type, past the disabled field. The request still has
    // to carry "face", so the lock is kept by the state as well as by the dialog. The spaces
    // around the new label must go too.
    runSync(st->updateLabelAndTypeNow(kAlice, QStringLiteral(" Alicia "), QStringLiteral("object")));
    ASSERT_EQ(backend->requestsTo("PUT", "/pictures/labelAndType").size(), 1);
    const RecordedRequest renamed = backend->requestsTo("PUT", "/pictures/labelAndType").last();
    EXPECT_EQ(queryOf(renamed, "oldLabel"), "Alice");
    EXPECT_EQ(queryOf(renamed, "newLabel"), "Alicia");
    EXPECT_EQ(queryOf(renamed, "newType"), "face");
    EXPECT_TRUE(shown.contains("Label updated"));

    tapItem([&] { return in(kRex, "labelTune"); });
    typeField = inPopup("labelDialog", "updateTypeField");
    ASSERT_NE(typeField, nullptr);
    EXPECT_TRUE(typeField->isEnabled());
    EXPECT_EQ(textOf(typeField, "dropdownValue"), "Object");
    allShots(QStringLiteral("ai_detector_label_dialog_"));
    harness().tap(inPopup("labelDialog", "dialogCancel"));
    harness().settle();
    // The pictures of Rex were never loaded, so here the new type goes through, in contrast to
    // Alice above.
    runSync(st->updateLabelAndTypeNow(kRex, QStringLiteral("Rex"), QStringLiteral("face")));
    EXPECT_EQ(queryOf(backend->requestsTo("PUT", "/pictures/labelAndType").last(), "newType"), "face");
}

TEST_F(PicturesTab, DeletingALabelAsksThenPurgesOnlyItsEntriesAndAFailureOnTheServerChangesNothing)
{
    server = {{"a1", "Alice", "face", picturesTabPng(Qt::gray)}, {"b1", "Bob", "face", picturesTabPng(Qt::darkGray)}};
    // The third label shares only its name with the one deleted. It must survive, which shows that
    // the purge goes by label and type together.
    store(PictureDrafts::kLabelsKey,
          Json::array({Json{{"label", "Alice"}, {"type", "face"}}, Json{{"label", "Bob"}, {"type", "face"}},
                       Json{{"label", "Alice"}, {"type", "object"}}}));
    // Bob's draft stands between the two of Alice, so the purge has to take entries from both
    // sides of one that stays.
    ASSERT_TRUE(drafts.persistPending({draft("Alice", "face"), draft("Bob", "face"), draft("Alice", "face")}));
    // The unfinished canvas belongs to Alice and must go; the last used label below is Bob's and
    // must stay.
    store(PictureDrafts::kCanvasKey, Json{{"label", "Alice"}, {"type", "face"}, {"points", Json::array()}});
    store(PictureDrafts::kLastKey, Json{{"label", "Bob"}, {"type", "face"}});
    // Taken before the tab opens, so a rewrite of the stored drafts while loading would show in
    // the comparisons too.
    const Json pendingBefore = *stored(PictureDrafts::kPendingKey);
    const QString lastBefore = *PreferencesStore::instance().getString(PictureDrafts::kLastKey);
    ASSERT_NE(openTab(), nullptr);
    ASSERT_EQ(st->draftsOf(kAlice).size(), 2);

    // "Cancel" asks nothing of the server.
    tapItem([&] { return in(kAlice, "labelDelete"); });
    QQuickItem* text = inPopup("confirmDialog", "dialogText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(), "Delete all pictures for label \"Alice\" (face)?");
    EXPECT_EQ(inPopup("confirmDialog", "dialogTitle")->property("text").toString(), "Delete Label");
    harness().tap(inPopup("confirmDialog", "dialogCancel"));
    harness().settle();
    EXPECT_TRUE(backend->requestsTo("DELETE", "/pictures/deleteByLabelAndType").isEmpty());

    // Refused by the server: nothing here changes.
    backend->route("DELETE", "/pictures/deleteByLabelAndType",
                   FakeResponse::json(500, {{"success", false}, {"message", "down"}}));
    tapItem([&] { return in(kAlice, "labelDelete"); });
    harness().tap(inPopup("confirmDialog", "dialogConfirm"));
    ASSERT_TRUE(eventually([&] { return shown.contains("Delete failed"); }));
    EXPECT_EQ(*stored(PictureDrafts::kPendingKey), pendingBefore);
    EXPECT_TRUE(PreferencesStore::instance().contains(PictureDrafts::kCanvasKey));
    EXPECT_EQ(st->draftsOf(kAlice).size(), 2);

    // Really removes the pictures. Otherwise the reload after the delete would list Alice again
    // and her card would come back.
    backend->route("DELETE", "/pictures/deleteByLabelAndType", [this](const RecordedRequest& r) {
        server.removeIf(
            [&](const ServerPicture& p) { return p.label == queryOf(r, "label") && p.type == queryOf(r, "type"); });
        return FakeResponse::envelope(nullptr);
    });
    tapItem([&] { return in(kAlice, "labelDelete"); });
    harness().tap(inPopup("confirmDialog", "dialogConfirm"));
    // The message alone is not enough: the labels must have been read again before the cards are
    // checked.
    ASSERT_TRUE(eventually([&] { return shown.contains("Deleted") && !st->labelsLoading(); }));
    const auto deletes = backend->requestsTo("DELETE", "/pictures/deleteByLabelAndType");
    // The refused delete and the successful one; the cancelled question sent none.
    ASSERT_EQ(deletes.size(), 2);
    EXPECT_EQ(queryOf(deletes.last(), "label"), "Alice");
    EXPECT_EQ(queryOf(deletes.last(), "type"), "face");

    // Alice's entries are gone, everything else is as stored.
    EXPECT_EQ(*stored(PictureDrafts::kLabelsKey),
              Json::array({Json{{"label", "Bob"}, {"type", "face"}}, Json{{"label", "Alice"}, {"type", "object"}}}));
    // The label is enough to sort the records here, since both drafts of Alice are faces.
    Json othersBefore = Json::array();
    for (const Json& record : pendingBefore) {
        if (record["label"] != "Alice")
            othersBefore.push_back(record);
    }
    // Compared as text, so a record that was merely written differently would fail as well.
    EXPECT_EQ(stored(PictureDrafts::kPendingKey)->dump(), othersBefore.dump());
    EXPECT_FALSE(PreferencesStore::instance().contains(PictureDrafts::kCanvasKey));
    EXPECT_EQ(PreferencesStore::instance().getString(PictureDrafts::kLastKey), lastBefore);
    harness().settle();
    EXPECT_EQ(card(kAlice), nullptr);
    EXPECT_TRUE(st->draftsOf(kAlice).isEmpty());
    EXPECT_EQ(st->draftsOf(QStringLiteral("Bob|||face")).size(), 1);
}

TEST_F(PicturesTab, UploadPendingSendsRegionUpdatesThenOneUploadAndAFailureKeepsEveryDraft)
{
    server = {{"p1", "Alice", "face", picturesTabPng(Qt::gray)}};
    // The region update stands second among Alice's drafts but is expected to be sent first. Bob's
    // draft checks that the upload of one card leaves other labels alone.
    ASSERT_TRUE(drafts.persistPending({draft("Alice", "face"), draft("Alice", "face", QStringLiteral("p1")),
                                       draft("Alice", "face"), draft("Bob", "face")}));
    // Only new pictures are refused; region updates still succeed.
    backend->route("POST", "/pictures", FakeResponse::json(500, {{"success", false}, {"message", "full"}}));
    ASSERT_NE(openTab(), nullptr);
    open(kAlice);
    EXPECT_EQ(countNamed(card(kAlice), "draft:"), 3);
    EXPECT_TRUE(in(kAlice, "pendingHeading")->isVisible());
    EXPECT_TRUE(find(tab, "uploadAllPendingAll")->isVisible());

    tapItem([&] { return find(in(kAlice, "uploadPending"), "busyButton"); });
    // The message carries the status and a fixed text, not the "full" the server sent.
    ASSERT_TRUE(eventually([&] { return shown.contains("Upload failed: ApiException(500): Upload failed"); }))
        << shown.join("|").toStdString();
    // All three of Alice remain, the region update among them, although its route answers with
    // success. The store still has four, with Bob's.
    EXPECT_EQ(st->draftsOf(kAlice).size(), 3);
    EXPECT_EQ(drafts.loadPending().size(), 4);
    harness().settle();
    // The button must leave its busy state after a failure, or the user could not try again.
    EXPECT_EQ(find(in(kAlice, "uploadPending"), "busyButton")->property("label").toString(), "Upload Pending");
    EXPECT_TRUE(find(in(kAlice, "uploadPending"), "busyButton")->property("action").value<QJSValue>().isCallable());

    backend->route("POST", "/pictures", FakeResponse::envelope(nullptr));
    // Counted after the failed try, so that its requests do not mix with those of the second one.
    const qsizetype before = sends().size();
    const qsizetype reads = backend->requestsTo("GET", "/pictures/byLabelAndType").size();
    tapItem([&] { return find(in(kAlice, "uploadPending"), "busyButton"); });
    ASSERT_TRUE(eventually([&] { return shown.contains("Uploaded all pending"); }));
    const QList<RecordedRequest> sent = sends().mid(before);
    // One region update and two uploads, one for each new picture.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].path, "/pictures/boundingBox");
    EXPECT_EQ(queryOf(sent[0], "pictureId"), "p1");
    EXPECT_EQ(sent[1].method, "POST");
    EXPECT_EQ(sent[2].method, "POST");
    EXPECT_TRUE(st->draftsOf(kAlice).isEmpty());
    const QList<PictureDraft> left = drafts.loadPending();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].label, "Bob");
    // The card's pictures are fetched again after the upload, since the server now has new ones.
    EXPECT_GT(backend->requestsTo("GET", "/pictures/byLabelAndType").size(), reads);
    harness().settle();
    EXPECT_EQ(countNamed(card(kAlice), "draft:"), 0);
    // Bob's draft still keeps the header's upload of every label, which
    // sends it and goes once nothing is pending.
    ASSERT_TRUE(find(tab, "uploadAllPendingAll")->isVisible());
    tapItem([&] { return find(find(tab, "uploadAllPendingAll"), "busyButton"); });
    // The first upload already left this message in the list, so a mere search for it would
    // succeed at once. The second one is what to wait for.
    ASSERT_TRUE(eventually([&] { return shown.count("Uploaded all pending") == 2; }));
    // Three sends for Alice and one for Bob since the count was taken.
    EXPECT_EQ(sends().size(), before + 4);
    EXPECT_TRUE(sends().last().body.contains("name=\"label\"\r\n\r\nBob"));
    EXPECT_TRUE(drafts.loadPending().isEmpty());
    harness().settle();
    EXPECT_FALSE(find(tab, "uploadAllPendingAll")->isVisible());
}

TEST_F(PicturesTab, APictureGoesOnlyOnceConfirmedAndRedrawsComeBackAsSentRegionsOrChangedDrafts)
{
    server = {{"p1", "Alice", "face", picturesTabPng(Qt::gray)}, {"p2", "Alice", "face", picturesTabPng(Qt::darkGray)}};
    // Removes the picture from the list, so that p1 stays away if the pictures are fetched again.
    backend->route("DELETE", "/pictures/delete", [this](const RecordedRequest& r) {
        server.removeIf([&](const ServerPicture& p) { return p.id == queryOf(r, "pictureId"); });
        return FakeResponse::envelope(nullptr);
    });
    // This draft must outlast the deletion and the region update; it is redrawn at the end.
    ASSERT_TRUE(drafts.persistPending({draft("Alice", "face")}));
    ASSERT_NE(openTab(), nullptr);
    open(kAlice);

    // "Deleting…" from the press on, through the question.
    tapItem([&] { return find(find(find(card(kAlice), "picture:p1"), "deletePicture"), "busyButton"); });
    ASSERT_NE(inPopup("confirmDialog", "dialogText"), nullptr);
    EXPECT_EQ(inPopup("confirmDialog", "dialogTitle")->property("text").toString(), "Delete Picture");
    EXPECT_EQ(inPopup("confirmDialog", "dialogText")->property("text").toString(),
              "Are you sure you want to delete this picture?");
    harness().settle();
    EXPECT_EQ(find(find(find(card(kAlice), "picture:p1"), "deletePicture"), "busyButton")->property("label").toString(),
              "Deleting…");
    harness().tap(inPopup("confirmDialog", "dialogConfirm"));
    ASSERT_TRUE(eventually([&] { return shown.contains("Deleted"); }));
    ASSERT_EQ(backend->requestsTo("DELETE", "/pictures/delete").size(), 1);
    EXPECT_EQ(queryOf(backend->requestsTo("DELETE", "/pictures/delete")[0], "pictureId"), "p1");
    harness().settle();
    EXPECT_EQ(find(card(kAlice), "picture:p1"), nullptr);
    EXPECT_NE(find(card(kAlice), "picture:p2"), nullptr);

    // The editor sent the region itself: the pictures load again.
    const qsizetype reads = backend->requestsTo("GET", "/pictures/byLabelAndType").size();
    tapItem([&] { return find(find(card(kAlice), "picture:p2"), "editPicture"); });
    ASSERT_TRUE(eventually([&] { return navigator.top()->screen() == "PictureEditorScreen"; }));
    // Here the editor has already sent the region, so its answer carries no draft and the tab has
    // nothing to store.
    navigator.pop(QVariantMap{{"updated", true}});
    ASSERT_TRUE(eventually([&] { return shown.contains("Region updated"); }));
    EXPECT_EQ(backend->requestsTo("GET", "/pictures/byLabelAndType").size(), reads + 1);
    EXPECT_TRUE(st->draftsOf(kAlice).size() == 1);

    // A draft redrawn keeps its picture and its place, with the new region.
    const PictureDraft before = st->draftsOf(kAlice).first();
    tapItem([&] { return find(find(card(kAlice), "draft:" + before.id), "editDraft"); });
    ASSERT_TRUE(eventually([&] { return navigator.top()->screen() == "PictureEditorScreen"; }));
    const QVariantMap args = navigator.top()->screenArgs();
    EXPECT_EQ(args.value("originalSize").toSizeF(), QSizeF(160, 120));
    EXPECT_EQ(args.value("shape"), "box");
    // The draft is a new picture and not an update, so the editor gets no picture id.
    EXPECT_FALSE(args.contains("editingId"));
    // Hands back another image, label and type on purpose. The checks below show that just the
    // drawing is taken over and the draft stays Alice's with its own picture.
    QVariantMap redrawn = handBack(picturesTabPng(Qt::red), "Other", "object");
    redrawn["points"] = QVariantList{QVariantMap{{"x", 1}, {"y", 2}}, QVariantMap{{"x", 3}, {"y", 4}}};
    editorHandsBack(redrawn);
    ASSERT_TRUE(eventually([&] { return shown.contains("Draft updated"); }));
    const PictureDraft after = st->draftsOf(kAlice).first();
    EXPECT_EQ(after.id, before.id);
    EXPECT_EQ(after.bytes, before.bytes);
    EXPECT_EQ(after.label, "Alice");
    EXPECT_EQ(after.points, (QList<Point>{{1, 2}, {3, 4}}));
    EXPECT_EQ(after.opacity, 0.5);
    // The change must reach the preferences too, or it would be lost with the screen.
    EXPECT_EQ(drafts.loadPending().first().points, after.points);
}

TEST_F(PicturesTab, ARedrawnServerPictureIsAPendingUpdateAndDraftsOfAnUnknownLabelPutItFirst)
{
    const QByteArray face = picturesTabPng(QColor(0xE0, 0xC0, 0x9F));
    server = {{"p1", "Alice", "face", face}};
    // The server does not know Zed, so its card can come from this draft alone.
    ASSERT_TRUE(drafts.persistPending({draft("Zed", "object")}));
    ASSERT_NE(openTab(), nullptr);
    const QVariantList cards = st->pictureCards();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].toMap().value("key"), "Zed|||object");
    EXPECT_EQ(cards[1].toMap().value("key"), kAlice);

    open(kAlice);
    tapItem([&] { return find(find(card(kAlice), "picture:p1"), "editPicture"); });
    ASSERT_TRUE(eventually([&] { return navigator.top()->screen() == "PictureEditorScreen"; }));
    const QVariantMap args = navigator.top()->screenArgs();
    EXPECT_EQ(args.value("editingId"), "p1");
    EXPECT_EQ(args.value("imageBytes").toByteArray(), face);
    // No stored size: drawn against 224 x 224; the stored "region" of a face opens as a box.
    EXPECT_EQ(args.value("originalSize").toSizeF(), QSizeF(224, 224));
    EXPECT_EQ(args.value("shape"), "box");
    EXPECT_EQ(args.value("strokeWidth").toDouble(), 6);
    // The editing id makes this an update: the message differs from that for a new picture, and
    // the draft keeps "p1" for the later send.
    editorHandsBack(handBack(face, "Alice", "face", QStringLiteral("p1")));
    ASSERT_TRUE(eventually([&] { return st->draftsOf(kAlice).size() == 1; }));
    EXPECT_TRUE(shown.contains("Saved update as draft"));
    const PictureDraft kept = st->draftsOf(kAlice).first();
    EXPECT_EQ(kept.editingId, "p1");
    harness().settle();
    QQuickItem* thumb = find(card(kAlice), "draft:" + kept.id);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(textOf(thumb, "draftBadgeText"), "Pending Update");
    EXPECT_EQ(find(find(thumb, "uploadDraft"), "busyButton")->property("label").toString(), "Update");
    // The contrast to Alice's badge: a draft without an editing id is a plain "Pending".
    EXPECT_EQ(textOf(find(card("Zed|||object"), "draft:" + st->draftsOf("Zed|||object").first().id), "draftBadgeText"),
              "Pending");
    allShots(QStringLiteral("ai_detector_pictures_"));

    // Looked up from the card again instead of using thumb, since the cards may have been rebuilt
    // during the screenshots.
    tapItem([&] { return find(find(find(card(kAlice), "draft:" + kept.id), "uploadDraft"), "busyButton"); });
    ASSERT_TRUE(eventually([&] { return shown.contains("Updated"); }));
    const QList<RecordedRequest> sent = sends();
    // One request in the whole test, and it goes to the region's address: an update does not
    // upload the picture again.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].path, "/pictures/boundingBox");
    EXPECT_EQ(queryOf(sent[0], "pictureId"), "p1");
    EXPECT_TRUE(st->draftsOf(kAlice).isEmpty());
}

TEST_F(PicturesTab, PicturesComeFromTheLibraryOrTheCameraAndAFileThatIsNoPictureAddsNothing)
{
    emptyLabels = {{"Rex", "object"}};
    // Ownership passes to ImagePicker below. The raw pointer stays good until TearDown() and
    // serves to change the bytes and read the counters.
    auto* picker = new PicturesTabPicker;
    picker->bytes = picturesTabPng(QColor(0x80, 0x40, 0x20));
    ImagePicker::setInstance(std::unique_ptr<ImagePicker>(picker));
    ASSERT_NE(openTab(), nullptr);
    open(kRex);
    EXPECT_TRUE(in(kRex, "noPicturesYet")->isVisible());

    tapItem([&] { return in(kRex, "addPicture"); });
    QQuickItem* gallery = inPopup("sourceSheet", "pictureSource:gallery");
    ASSERT_NE(gallery, nullptr);
    harness().tap(gallery);
    ASSERT_TRUE(eventually([&] { return navigator.top()->screen() == "PictureEditorScreen"; }));
    EXPECT_EQ(picker->quality, 95);
    const QVariantMap args = navigator.top()->screenArgs();
    EXPECT_EQ(args.value("imageBytes").toByteArray(), picker->bytes);
    // An object starts with "region", while a face opens as "box" in the test above.
    EXPECT_EQ(args.value("shape"), "region");
    EXPECT_EQ(args.value("label"), "Rex");
    EXPECT_FALSE(args.contains("editingId"));
    editorHandsBack(handBack(picker->bytes, "Rex", "object"));
    ASSERT_TRUE(eventually([&] { return shown.contains("Saved as draft"); }));
    ASSERT_EQ(st->draftsOf(kRex).size(), 1);
    EXPECT_EQ(st->draftsOf(kRex).first().bytes, picker->bytes);
    EXPECT_EQ(drafts.loadPending().size(), 1);

    // A file that is not a picture: said so, no editor, nothing added.
    picker->bytes = "%PDF-1.4 not a picture";
    const int depth = navigator.depth();
    // The other button for adding, the one with the label and not the one in the opened card; it
    // leads to the same sheet.
    tapItem([&] { return in(kRex, "labelAddPhoto"); });
    harness().tap(inPopup("sourceSheet", "pictureSource:gallery"));
    ASSERT_TRUE(eventually([&] { return shown.contains("Add picture failed"); }));
    // An unchanged depth shows that no page was pushed for the refused file.
    EXPECT_EQ(navigator.depth(), depth);
    EXPECT_EQ(st->draftsOf(kRex).size(), 1);

    // The sheet's "Cancel" asks no picker.
    const int asked = picker->asked;
    tapItem([&] { return in(kRex, "addPicture"); });
    harness().tap(inPopup("sourceSheet", "pictureSource:cancel"));
    harness().settle();
    EXPECT_EQ(picker->asked, asked);
    EXPECT_EQ(navigator.depth(), depth);

    // The capture page closing without a picture.
    tapItem([&] { return in(kRex, "addPicture"); });
    harness().tap(inPopup("sourceSheet", "pictureSource:camera"));
    ASSERT_TRUE(eventually([&] { return navigator.top()->screen() == "CameraCaptureScreen"; }));
    // Closing without a result stands for a capture page that delivered no picture; the tab then
    // says so and adds no draft.
    navigator.pop();
    ASSERT_TRUE(eventually([&] { return shown.contains("Camera not available"); }));
    EXPECT_EQ(st->draftsOf(kRex).size(), 1);
}

TEST_F(PicturesTab, UnreadableStoredDraftsAreKeptAsStoredAndRemoveTakesOnlyItsOwnDraft)
{
    // Two id-less records of the same picture, an uploads-screen record with
    // a null editing id, and one whose points are a text.
    const std::string image = picturesTabPng(Qt::darkCyan).toBase64().toStdString();
    // Points as text and not as a list make this record unreadable. It is kept in a variable to
    // compare with what is stored at the end.
    const Json bad{{"label", "Alice"}, {"type", "face"}, {"image", image}, {"points", "10,10"}};
    store(PictureDrafts::kPendingKey,
          Json::array({Json{{"label", "Alice"}, {"type", "face"}, {"image", image}},
                       Json{{"label", "Alice"}, {"type", "face"}, {"image", image}}, bad,
                       Json{{"id", "u1"},
                            {"label", "Rex"},
                            {"type", "object"},
                            {"image", image},
                            {"color", "#FF0000"},
                            {"editingId", nullptr}}}));
    ASSERT_NE(openTab(), nullptr);
    const QList<PictureDraft> alice = st->draftsOf(kAlice);
    // Two of Alice's three records can be read; the third is left out of the list but not out of
    // the store.
    ASSERT_EQ(alice.size(), 2);
    // The stored records are identical and have no id, so each needs one of its own, or removing
    // one could take both.
    EXPECT_NE(alice[0].id, alice[1].id);
    EXPECT_EQ(alice[0].shape, "box");
    ASSERT_EQ(st->draftsOf(kRex).size(), 1);
    // The stored "color" is not taken as the draft's colour; the draft has "#00FF00" instead.
    EXPECT_EQ(st->draftsOf(kRex).first().colorHex, "#00FF00");
    // A stored null reads as no editing id, so the draft is a new picture and not an update.
    EXPECT_FALSE(st->draftsOf(kRex).first().editingId.has_value());
    // Their labels are unknown to the server: both cards are there.
    ASSERT_NE(card(kAlice), nullptr);
    ASSERT_NE(card(kRex), nullptr);

    open(kAlice);
    tapItem([&] { return find(find(card(kAlice), "draft:" + alice[0].id), "removeDraft"); });
    ASSERT_EQ(st->draftsOf(kAlice).size(), 1);
    EXPECT_EQ(st->draftsOf(kAlice).first().id, alice[1].id);
    const Json after = *stored(PictureDrafts::kPendingKey);
    // Four records less the one removed. Rewriting just the drafts that could be read would leave
    // two.
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after[0]["id"], alice[1].id.toStdString());
    // The record nobody reads is still there, as it was.
    Json withoutId = after[1];
    // The record may have been given an id in the meantime. Apart from that it must equal what was
    // stored, its text points included.
    withoutId.erase("id");
    EXPECT_EQ(withoutId, bad);
    EXPECT_EQ(after[2]["id"], "u1");
}

TEST_F(PicturesTab, AnEmptyLabelNeedsATextAndGoesFirstOpened)
{
    server = {{"a1", "Alice", "face", picturesTabPng(Qt::gray)}};
    ASSERT_NE(openTab(), nullptr);
    tapItem([&] { return find(tab, "createEmptyLabel"); });
    EXPECT_EQ(shown.last(), "Enter a label");
    EXPECT_EQ(st->pictureCards().size(), 1);

    // Typed with spaces around it; the key below shows that they are cut off.
    harness().type(find(find(tab, "newLabelField"), "fieldInput"), "  Kettle ");
    st->setNewLabelType(QStringLiteral("object"));
    tapItem([&] { return find(tab, "createEmptyLabel"); });
    EXPECT_EQ(shown.last(), "Empty label created");
    EXPECT_EQ(st->newLabelText(), "");
    const QVariantMap first = st->pictureCards().first().toMap();
    EXPECT_EQ(first.value("key"), "Kettle|||object");
    // Open at once, yet without the request that opening a server label makes.
    EXPECT_TRUE(first.value("expanded").toBool());
    // Nothing is asked of the server for it.
    EXPECT_TRUE(backend->requestsTo("GET", "/pictures/byLabelAndType").isEmpty());
    // The field was emptied by the first creation, so a second tap is refused instead of making
    // the label twice.
    tapItem([&] { return find(tab, "createEmptyLabel"); });
    EXPECT_EQ(shown.last(), "Enter a label");
}

}  // namespace
