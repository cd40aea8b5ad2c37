// The picture editor's page on the offscreen platform: initial points moved
// onto the decoded picture, pointer positions mapped onto the picture shown
// whole, "Face" keeping the shape a box, "Save" sending the region to the
// backend and closing, its failure keeping the drawing, and the draft handed
// back; with screenshots in two designs and both brightnesses.

#include <QBuffer>
#include <QImage>
#include <QQmlContext>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/screen_registry.h"
#include "app/features/ai_detector/presentation/picture_editor_screen_state.h"
#include "app/observability/message_service.h"
#include "tests/support/api_fixture.h"
#include "tests/support/design_fixture.h"
#include "tests/support/qml_harness.h"

using namespace casoru;
using namespace casoru::testing;
using Json = nlohmann::ordered_json;

namespace {

// Tests the picture editor, loaded through a QML Loader, with mouse events on its drawing area and
// a fake backend. A test hands the screen arguments to show and waits until the picture is
// decoded, because a position can be mapped only once the picture's size is known. Presses are
// given in coordinates of the area, while the points are kept in pixels of the picture, so the
// checks compare across that mapping. The editor closes with a result, either a pending draft or
// word that the stored picture was updated, and the tests read it from the screen state.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x3D, 0x85, 0xC6));
    // Paints a lighter block in the middle: at 640 by 480 it covers x from 213 to 425 and y from
    // 120 to 359.
    for (int y = height / 4; y < height * 3 / 4; ++y) {
        for (int x = width / 3; x < width * 2 / 3; ++x)
            image.setPixel(x, y, qRgb(0xE0, 0xC0, 0x9F));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class PictureEditorPage : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn("u1", "access-1", "refresh-1");
        // Notices show once a host (the root screen in the application) is there.
        MessageService::instance()->attachHost(&noticeHost_);
        // Calls the fixture's own connect below, which starts collecting notices.
        connect();
    }
    void TearDown() override
    {
        // Cut first, because the link writes into this fixture's list while the message service
        // lives on.
        QObject::disconnect(noticeLink_);
        harness.reset();
        design.reset();
        ApiFixture::TearDown();
    }
    void connect()
    {
        noticeLink_ = QObject::connect(MessageService::instance(), &MessageService::noticeChanged, [this] {
            const QString text = MessageService::instance()->text();
            // An immediate repeat is not added again, so two refusals with the same text leave one
            // entry.
            if (!text.isEmpty() && (shown.isEmpty() || shown.last() != text))
                shown << text;
        });
    }

    QQuickItem* show(const QVariantMap& args, QSize size = {480, 720})
    {
        design = std::make_unique<DesignFixture>();
        harness = std::make_unique<QmlHarness>();
        // The arguments include picture bytes and sizes that cannot be written into the QML text,
        // so they go in as a context property. It must be set before the Loader runs, which reads
        // it on completion.
        harness->engine().rootContext()->setContextProperty("editorArgs", args);
        const QByteArray qml = "import QtQuick\nLoader { Component.onCompleted: setSource(\"" +
            ScreenRegistry::urlFor("PictureEditorScreen").toString().toUtf8() +
            "\", {route: {screenArgs: editorArgs}}) }";
        QQuickItem* loader = harness->show(qml, size);
        page = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
        if (!page)
            return nullptr;
        page->setSize(QSizeF(size));
        st = page->property("screenState").value<PictureEditorScreenState*>();
        // Settles the page but does not wait for the decoding; the tests wait for imageSize
        // themselves.
        harness->settle();
        return page;
    }
    // Counts by path over all recorded requests, so 0 shows that a refused save sent nothing.
    qsizetype regionUpdates() const
    {
        qsizetype n = 0;
        for (const RecordedRequest& r : backend->requests())
            n += r.path == QLatin1String("/pictures/boundingBox") ? 1 : 0;
        return n;
    }
    QQuickItem* item(const char* name) { return QmlHarness::find(page, QString::fromLatin1(name)); }

    // A position in the drawing area, in the window.
    QPoint inArea(QPointF p) { return item("editorArea")->mapToScene(p).toPoint(); }
    void click(QPointF areaPoint)
    {
        QTest::mouseClick(&harness->window(), Qt::LeftButton, Qt::NoModifier, inArea(areaPoint));
        harness->settle();
    }
    void drag(QPointF from, QPointF to)
    {
        QTest::mousePress(&harness->window(), Qt::LeftButton, Qt::NoModifier, inArea(from));
        // Four even steps in area coordinates: from (100, 250) to (200, 250) the moves land on x
        // 125, 150, 175 and 200.
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(&harness->window(), inArea(from + (to - from) * i / 4.0));
        QTest::mouseRelease(&harness->window(), Qt::LeftButton, Qt::NoModifier, inArea(to));
        harness->settle();
    }
    bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 20000); }
    void screenshots(const QString& prefix)
    {
        for (auto [d, p, mode, name] :
             {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
              std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
            DesignFixture::use(d, p, mode);
            harness->settle();
            harness->saveScreenshot(prefix + QString::fromLatin1(name));
        }
        // Back to tidal light, so the rest of the test does not run in the last look.
        DesignFixture::use(CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light);
    }

    std::unique_ptr<DesignFixture> design;
    std::unique_ptr<QmlHarness> harness;
    // Both pointers belong to the loaded page and end with the harness.
    QQuickItem* page = nullptr;
    PictureEditorScreenState* st = nullptr;
    QStringList shown;

private:
    QMetaObject::Connection noticeLink_;
    QObject noticeHost_;
};

TEST_F(PictureEditorPage, InitialPointsMoveOntoTheDecodedPictureAndFaceKeepsABox)
{
    ASSERT_NE(show({{"imageBytes", png(1280, 960)},
                    {"initialPoints", QVariantList{QVariantMap{{"x", 112}, {"y", 112}}}},
                    {"originalSize", QSizeF(224, 224)},
                    {"shape", "region"},
                    {"color", "#2196F3"},
                    {"opacity", 0.95},
                    {"strokeWidth", 6},
                    {"label", "Ann"},
                    {"type", "Face"}}),
              nullptr);
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(waitFor([&] { return st->imageSize() == QSizeF(1280, 960); }));
    // The point was set on a picture of 224 by 224, and each axis is scaled on its own: 112 / 224
    // * 1280 = 640 and 112 / 224 * 960 = 480.
    EXPECT_EQ(st->points(), (QList<Point>{{640, 480}}));
    // The type Face overrides the region asked for in the arguments, whatever the capital letter.
    EXPECT_EQ(st->shape(), "box");
    // The 0.95 asked for is held to the upper limit of 0.9.
    EXPECT_EQ(st->fillOpacity(), 0.9);
    EXPECT_EQ(st->colorHex(), "#2196F3");
    EXPECT_EQ(st->title(), "New Picture");
    // Without an editing id there is no stored picture to update, so the direct save is hidden.
    EXPECT_FALSE(item("editorSave")->isVisible());
    // Only "Box" is offered, and asking for a region changes nothing.
    ASSERT_NE(item("segment0"), nullptr);
    EXPECT_EQ(item("segment1"), nullptr);
    st->setShape("region");
    EXPECT_EQ(st->shape(), "box");
    EXPECT_TRUE(item("editorBox")->isVisible());
    EXPECT_FALSE(item("editorRegion")->isVisible());
}

TEST_F(PictureEditorPage, PressesLandOnThePictureShownWholeAndTheDraftGoesBack)
{
    // Sized so the drawing area is 500 x 500.
    ASSERT_NE(show({{"imageBytes", png(1000, 500)},
                    {"shape", "region"},
                    {"label", "Rex"},
                    {"type", "object"},
                    {"editingId", ""}},
                   {524, 760}),
              nullptr);
    QQuickItem* area = item("editorArea");
    ASSERT_NE(area, nullptr);
    // Changes the page's height by what the area lacks: an area 460 high makes the page 40 higher.
    // The assertion below confirms the 500 by 500 on which the numbers in this test rest.
    page->setHeight(page->height() + 500 - area->height());
    harness->settle();
    ASSERT_EQ(area->size(), QSizeF(500, 500));
    ASSERT_TRUE(waitFor([&] { return st->imageSize() == QSizeF(1000, 500); }));
    EXPECT_EQ(st->title(), "Edit Region");
    // An empty editing id counts as none here: no direct save is offered.
    EXPECT_FALSE(item("editorSave")->isVisible());

    // Region: taps add corners; the top margin lands on the picture's top edge.
    click({250, 125});
    click({250, 10});
    // The second press lies 115 above the picture and is moved to y 0. It equals the first corner
    // and is still kept as a point of its own.
    EXPECT_EQ(st->points(), (QList<Point>{{500, 0}, {500, 0}}));
    click({400, 375});
    EXPECT_EQ(st->points().size(), 3);
    // 400 / 0.5 = 800 and (375 - 125) / 0.5 = 500, the picture's bottom edge.
    EXPECT_EQ(st->points().last(), (Point{800, 500}));
    // A drag starts a new outline.
    drag({100, 250}, {200, 250});
    // How many points a drag leaves depends on the moves, so just the first and last are compared
    // exactly.
    ASSERT_GE(st->points().size(), 2);
    EXPECT_EQ(st->points().first(), (Point{200, 250}));
    EXPECT_EQ(st->points().last(), (Point{400, 250}));

    // Box: a tap gives two equal corners, handed back as a draft.
    harness->tap(item("segment1"));
    ASSERT_EQ(st->shape(), "box");
    click({250, 250});
    EXPECT_EQ(st->points(), (QList<Point>{{500, 250}, {500, 250}}));
    harness->tap(item("editorSwatch1"));
    EXPECT_EQ(st->colorHex(), "#F44336");
    harness->tap(item("editorSaveDraft"));
    ASSERT_TRUE(st->closed());
    const QVariantMap d = st->result().toMap().value("pending").toMap();
    EXPECT_EQ(d.value("points").toList().size(), 2);
    EXPECT_EQ(d.value("points").toList().at(0).toMap().value("x").toDouble(), 500);
    // The draft gives the picture's own size, not the 500 by 500 of the area, because its points
    // are in picture pixels.
    EXPECT_EQ(d.value("drawWidth").toDouble(), 1000);
    EXPECT_EQ(d.value("drawHeight").toDouble(), 500);
    EXPECT_EQ(d.value("shape").toString(), "box");
    EXPECT_EQ(d.value("colorHex").toString(), "#F44336");
    EXPECT_EQ(d.value("label").toString(), "Rex");
    // The bytes go back unchanged. Encoding the same picture again gives the same bytes, so a
    // second call serves as the expected value.
    EXPECT_EQ(d.value("bytes").toByteArray(), png(1000, 500));
    // The empty id is left out of the draft altogether, not passed on as an empty text.
    EXPECT_FALSE(d.contains("editingId"));
}

TEST_F(PictureEditorPage, SaveSendsTheRegionOfTheStoredPictureAndClosesUpdated)
{
    backend->route("PUT", "/pictures/boundingBox", FakeResponse::envelope(nullptr));
    ASSERT_NE(show({{"imageBytes", png(640, 480)},
                    {"shape", "box"},
                    {"label", "Rex"},
                    {"type", "object"},
                    {"editingId", "p 1"},
                    {"opacity", 0.4}}),
              nullptr);
    ASSERT_TRUE(waitFor([&] { return st->imageSize() == QSizeF(640, 480); }));
    const QSizeF area = item("editorArea")->size();
    drag({area.width() * 0.3, area.height() * 0.3}, {area.width() * 0.6, area.height() * 0.7});
    ASSERT_EQ(st->points().size(), 2);
    ASSERT_TRUE(item("editorSave")->isVisible());
    screenshots("picture_editor_box_");

    harness->tap(item("editorSave"));
    ASSERT_TRUE(waitFor([&] { return st->closed(); }));
    // The result says just that the picture was updated. There is no pending draft in it, as the
    // region is already stored.
    EXPECT_EQ(st->result().toMap(), (QVariantMap{{"updated", true}}));
    ASSERT_EQ(regionUpdates(), 1);
    const RecordedRequest& r = backend->requests().last();
    EXPECT_EQ(r.method, "PUT");
    // The id holds a space, so this also checks that it survives being encoded into the query and
    // decoded again.
    EXPECT_EQ(r.query.queryItemValue("pictureId", QUrl::FullyDecoded), "p 1");
    EXPECT_EQ(r.query.queryItemValue("userId"), "u1");
    // The body is a JSON string whose content is itself JSON, so it is taken out as text and
    // parsed a second time.
    const Json region = Json::parse(r.json.get<std::string>());
    EXPECT_EQ(region["shape"], "box");
    // The two corners drawn are sent as five points.
    EXPECT_EQ(region["points"].size(), 5u);
    EXPECT_TRUE(shown.isEmpty()) << shown.join(", ").toStdString();
}

TEST_F(PictureEditorPage, AFailedUpdateKeepsTheDrawingAndNothingDrawnIsRefused)
{
    backend->route("PUT", "/pictures/boundingBox", FakeResponse::json(500, {{"success", false}, {"message", "down"}}));
    ASSERT_NE(show({{"imageBytes", png(640, 480)},
                    {"shape", "region"},
                    {"label", "Rex"},
                    {"type", "object"},
                    {"editingId", "p1"}}),
              nullptr);
    ASSERT_TRUE(waitFor([&] { return st->imageSize() == QSizeF(640, 480); }));

    harness->tap(item("editorSave"));
    harness->tap(item("editorSaveDraft"));
    // Both buttons refuse with the same text, which is collected once as a repeat.
    EXPECT_EQ(shown, (QStringList{"Draw a region first"}));
    EXPECT_EQ(MessageService::instance()->text(), "Draw a region first");
    EXPECT_FALSE(st->closed());
    EXPECT_EQ(regionUpdates(), 0);

    const QSizeF area = item("editorArea")->size();
    click({area.width() * 0.2, area.height() * 0.2});
    click({area.width() * 0.8, area.height() * 0.2});
    click({area.width() * 0.5, area.height() * 0.8});
    // A copy taken before the save, to compare with the points after the failure.
    const QList<Point> drawn = st->points();
    ASSERT_EQ(drawn.size(), 3);
    screenshots("picture_editor_region_");
    harness->tap(item("editorSave"));
    // The notice and the end of saving are both waited for, so the checks and the next tap meet an
    // editor at rest.
    ASSERT_TRUE(waitFor([&] { return shown.contains("Update failed") && !st->saving(); }));
    EXPECT_FALSE(st->closed());
    EXPECT_EQ(st->points(), drawn);
    // The one request is the failed save; the refused taps before it added none.
    EXPECT_EQ(regionUpdates(), 1);
    // The drawing can still go back as a draft, with its editing id.
    harness->tap(item("editorSaveDraft"));
    ASSERT_TRUE(st->closed());
    EXPECT_EQ(st->result().toMap().value("pending").toMap().value("editingId").toString(), "p1");
}

}  // namespace
