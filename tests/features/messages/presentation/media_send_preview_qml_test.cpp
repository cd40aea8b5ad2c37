// The media send preview's page on the offscreen platform: its title, the
// quality switch shown only with pictures, the strip with its add-more tile,
// taps that select, remove and switch, and the caption that goes out
// trimmed; with screenshots in two designs and both brightnesses.

#include <QColor>
#include <QImage>
#include <QQmlContext>
#include <QQuickItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/core/screen_registry.h"
#include "app/features/messages/presentation/media_send_preview_state.h"
#include "tests/support/core_fixture.h"
#include "tests/support/design_fixture.h"
#include "tests/support/qml_harness.h"

using namespace casoru;
using namespace casoru::messages;
using namespace casoru::testing;

namespace {

// Loads the real page by its registry address and places the test's own state in the QML context,
// so a tap on an item changes a C++ object the test can query directly.
class MediaSendPreviewPage : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        ASSERT_TRUE(files.isValid());
    }
    void TearDown() override
    {
        // The harness with its page goes before the design it was drawn with, and both go before
        // the core fixture.
        harness.reset();
        design.reset();
        CoreFixture::TearDown();
    }

    QString picture(const QString& name, QColor colour)
    {
        QImage image(640, 420, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = files.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    QQuickItem* show(MediaSendPreviewScreenState& state)
    {
        // One design fixture serves the whole test, but each call builds a new harness, which
        // destroys the page of an earlier call; item pointers from that page end with it.
        if (!design)
            design = std::make_unique<DesignFixture>();
        harness = std::make_unique<QmlHarness>();
        // The property must be in the context before the page loads, since onLoaded below reads
        // previewState to build the route.
        harness->engine().rootContext()->setContextProperty("previewState", &state);
        const QByteArray qml = "import QtQuick\nLoader { source: \"" +
            ScreenRegistry::urlFor("MediaSendPreviewScreen").toString().toUtf8() +
            "\"; onLoaded: item.route = ({screenArgs: {state: previewState}}) }";
        QQuickItem* loader = harness->show(qml, {420, 720});
        // The harness returns the Loader; the page is its item property, which is null when the
        // page failed to load. The caller asserts on that.
        QQuickItem* page = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
        if (page)
            page->setSize({420, 720});
        harness->settle();
        return page;
    }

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
    }

    static QString textOf(QQuickItem* page, const char* name)
    {
        QQuickItem* item = QmlHarness::find(page, QString::fromLatin1(name));
        // A marker text tells a missing item from one that is there with an empty text.
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }

    QTemporaryDir files;
    std::unique_ptr<DesignFixture> design;
    std::unique_ptr<QmlHarness> harness;
};

TEST_F(MediaSendPreviewPage, PicturesShowTheQualitySwitchAndTheStripAndTheCaptionGoesOutTrimmed)
{
    // Two pictures and a file: the pictures bring up the quality switch, and three items give the
    // title its count. notes.pdf is just a path here, since no file of that name is written.
    MediaSendPreviewScreenState state(
        {{picture("a.png", QColor(0xE0, 0x7A, 0x5F)), "a.png", ChatAttachmentKind::image},
         {picture("b.png", QColor(0x3D, 0x85, 0xC6)), "b.png", ChatAttachmentKind::image},
         {files.filePath("notes.pdf"), "notes.pdf", ChatAttachmentKind::file}},
        []() -> QCoro::Task<std::vector<MediaSendItem>> { co_return std::vector<MediaSendItem>{}; }, QString());
    QQuickItem* page = show(state);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(textOf(page, "media-preview-title"), "Send 3 items");
    QQuickItem* quality = QmlHarness::find(page, "media-preview-quality");
    ASSERT_NE(quality, nullptr);
    EXPECT_TRUE(quality->isVisible());
    EXPECT_TRUE(QmlHarness::find(page, "media-preview-strip")->isVisible());
    EXPECT_NE(QmlHarness::find(page, "media-preview-add-more"), nullptr);
    screenshots("media_preview_items_");

    harness->tap(quality);
    EXPECT_TRUE(state.originalQuality());
    // Thumbnails are numbered from 0, so this removes notes.pdf and leaves the two pictures, which
    // the result must hold after sending.
    harness->tap(QmlHarness::find(page, "media-thumb-remove-2"));
    EXPECT_EQ(state.count(), 2);
    harness->type(QmlHarness::find(page, "media-preview-caption"), "  two pictures  ");
    harness->tap(QmlHarness::find(page, "media-preview-send"));
    ASSERT_TRUE(state.isClosed());
    ASSERT_TRUE(state.result().has_value());
    EXPECT_EQ(state.result()->caption, "two pictures");
    EXPECT_EQ(state.result()->items.size(), 2u);
    EXPECT_EQ(state.result()->quality, ImageSendQuality::original);
}

TEST(MediaSendPreviewRules, TitlesAndTheOrderOfItems)
{
    EXPECT_EQ(MediaSendPreviewScreenState::titleFor("Mia", 3), "Send to Mia");
    // A name of spaces counts as no name. Without a name, one item gives the plain title and three
    // give the counted one.
    EXPECT_EQ(MediaSendPreviewScreenState::titleFor("  ", 1), "Send media");
    EXPECT_EQ(MediaSendPreviewScreenState::titleFor("", 3), "Send 3 items");

    MediaSendPreviewScreenState state({{"/a", "a", ChatAttachmentKind::file},
                                       {"/b", "b", ChatAttachmentKind::file},
                                       {"/c", "c", ChatAttachmentKind::file}},
                                      {}, {});
    EXPECT_FALSE(state.hasImages());
    EXPECT_TRUE(state.showStrip());
    // Selecting c and removing it leaves a and b, so index 2 is past the end and the selection
    // moves to 1. The reorder then gives b, a with the selection still at index 1.
    state.select(2);
    state.removeAt(2);
    EXPECT_EQ(state.selectedIndex(), 1);
    state.reorder(0, 1);
    EXPECT_EQ(state.items()[1].name, "a");
    EXPECT_EQ(state.selectedIndex(), 1);
    // The strip is hidden with one item left. Removing that one too closes the preview without a
    // result, as opposed to a send.
    state.removeAt(0);
    EXPECT_FALSE(state.showStrip());
    state.removeAt(0);
    EXPECT_TRUE(state.isClosed());
    EXPECT_FALSE(state.result().has_value());
}

}  // namespace
