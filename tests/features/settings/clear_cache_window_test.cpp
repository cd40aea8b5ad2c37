// The "Clear cache" screen in the real root window, opened from the settings
// hub's row: real sizes of this computer's caches, a kind with nothing shown
// as "Empty" and one that cannot be measured as "—", "Clear all cache" only
// after "Clear all", a single kind cleared with its notice, and the models
// section's hint without any model on disk.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QtTest/QTest>

#include "app/core/service_registry.h"
#include "app/features/ai_host/data/edge_inventory_probe.h"
#include "app/features/settings/presentation/clear_cache_screen_state.h"
#include "app/features/settings/presentation/settings_screen_state.h"
#include "app/observability/message_service.h"
#include "app/platform/app_paths.h"
#include "app/shared/services/app_data_cache.h"
#include "app/shared/services/decoded_image_cache.h"
#include "tests/support/async_test.h"
#include "tests/support/qml_input.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using testing::FakeResponse;
using testing::Json;
using testing::runSync;

// Drives the screen by clicks in the real window and checks both what the tiles show and what the
// caches still hold. openFromTheHub returns only a page whose sizes are measured, so a test can
// read the tiles at once. The other helpers find a tile by its kind, tell whether its button can
// be used and answer the confirmation dialog.
class ClearCacheInTheWindow : public testing::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Empty replies are enough for the settings hub to finish loading, which openFromTheHub
        // waits for.
        backend->route("GET", "/Setting/get", FakeResponse::envelope(Json::object()));
        backend->route("GET", "/orgs", FakeResponse::envelope(Json::array()));
    }
    // The hub over the signed-in dashboard, then its cache row.
    QQuickItem* openFromTheHub()
    {
        window().navigator()->pushScreen(QStringLiteral("SettingsScreen"), {});
        // Past the hub's load and its cross-fade.
        const auto hubReady = [&] {
            // Checked first, because until the hub is on top the top screen is another one,
            // without the hub's state.
            if (!topIs("SettingsScreen"))
                return false;
            QQuickItem* hub = window().topScreen();
            auto* hubState = qobject_cast<SettingsScreenState*>(hub->property("screenState").value<QObject*>());
            QQuickItem* spinner = find(hub, QStringLiteral("settingsSpinner"));
            // Both conditions are needed: the phase can leave Loading while the spinner is still
            // fading out over the rows. A spinner that is missing, hidden or without height counts
            // as gone.
            return hubState && hubState->phase() != SettingsScreenState::Loading &&
                !(spinner && spinner->isVisible() && spinner->height() > 0);
        };
        // ASSERT macros work only in functions that return nothing, so a failure is recorded here
        // and a null page returned for the caller to check.
        if (!window().waitFor(hubReady, 4000)) {
            ADD_FAILURE() << "the settings hub did not load";
            return nullptr;
        }
        window().waitForPagesShown();
        QQuickItem* row = find(window().topScreen(), QStringLiteral("settingsClearCache"));
        testing::scrollIntoView(row);
        // A condition that never holds turns waitFor into a plain pause. The scrolling settles in
        // it, so the click lands where the row ends up.
        window().waitFor([] { return false; }, 60);
        click(row);
        if (!window().waitFor([&] { return topIs("ClearCacheScreen"); }, 4000)) {
            ADD_FAILURE() << "the cache row did not open the screen";
            return nullptr;
        }
        QQuickItem* page = window().topScreen();
        // Waits for the measuring, not just for the page, since the tiles are read right after
        // this returns.
        if (!window().waitFor([&] { return !stateOf(page)->loading(); }, 8000)) {
            ADD_FAILURE() << "the sizes were not measured";
            return nullptr;
        }
        window().waitForPagesShown();
        return page;
    }
    static ClearCacheScreenState* stateOf(QQuickItem* page)
    {
        return qobject_cast<ClearCacheScreenState*>(page->property("screenState").value<QObject*>());
    }
    static QQuickItem* tile(QQuickItem* page, CacheKind kind)
    {
        // The tile's object name ends in the number of its enum value, so the numbers of CacheKind
        // and the names in the QML have to agree.
        return find(page, QStringLiteral("cacheTile:%1").arg(int(kind)));
    }
    static bool clearEnabled(QQuickItem* page, CacheKind kind)
    {
        QQuickItem* button = find(tile(page, kind), QStringLiteral("cacheTileClear"));
        // A button that is not found counts as not enabled.
        return button && !button->property("disabled").toBool();
    }
    // Takes the object name of the button to press; null presses Escape instead. It returns once
    // the dialog's title is gone or two seconds have passed, so the next click is not caught by a
    // dialog that is still closing.
    void answerDialog(const char* button)
    {
        QQuickItem* title = nullptr;
        // The condition also stores the title it finds, which the check after it reads.
        ASSERT_TRUE(window().waitFor([&] { return (title = findInScene("dialogTitle")) && title->isVisible(); }));
        EXPECT_EQ(title->property("text").toString(), "Clear all cache?");
        if (button)
            tapInSceneOnceLaidOut(QString::fromLatin1(button));
        else
            QTest::keyClick(window().window(), Qt::Key_Escape);
        window().waitFor([&] { return !findInScene("dialogTitle"); }, 2000);
    }
};

TEST_F(ClearCacheInTheWindow, ClearingAllAsksFirstAndEachKindShowsItsOwnSize)
{
    // Something in the scratch folder; the scratch folder of this run cannot
    // be made (its place is taken by a file), so it cannot be measured.
    QDir().mkpath(AppPaths::cacheDir());
    {
        // Has to be in place before the window opens: once a folder stands at this path, no file
        // can be opened there.
        QFile blocker(QDir(AppPaths::cacheDir()).filePath(QStringLiteral("tmp")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    qint64 pictures = 3 * 1024 * 1024;
    // Stands in for the pictures in memory. The variable can be refilled later in the test, and
    // the source reports the new amount because it refers to it.
    const int source = DecodedImageCache::add({[&pictures] { return pictures; }, [&pictures] { pictures = 0; }});
    // A voice of the shipped catalog downloaded to this computer.
    const QString models = EdgeInventoryProbe::candidateDirs().first();
    QDir().mkpath(models);
    {
        // The models list matches files by name, and this one brings up the row sherpa-en-amy. Its
        // 2 MB plus 512 KB is shown as 2.5 MB. The inner block closes the file before the window
        // looks at it.
        QFile voice(QDir(models).filePath(QStringLiteral("vits-piper-en_US-amy-low.tar.bz2")));
        ASSERT_TRUE(voice.open(QIODevice::WriteOnly));
        voice.write(QByteArray(2 * 1024 * 1024 + 512 * 1024, 'v'));
    }
    // Signing in comes before the cached page is written, because cached documents are kept by
    // account.
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard")));
    runSync(AppDataCache::instance().writeJson(QStringLiteral("page:x"), Json{{"rows", std::string(3000, 'r')}}));
    QQuickItem* page = openFromTheHub();
    ASSERT_NE(page, nullptr) << "on top: " << window().topScreen()->objectName().toStdString();
    ClearCacheScreenState* st = stateOf(page);
    EXPECT_GT(st->sizeOf(CacheKind::appData).value_or(0), 3000);

    EXPECT_EQ(textOf(tile(page, CacheKind::images), "cacheTileSize"), "3.0 MB");
    EXPECT_TRUE(clearEnabled(page, CacheKind::images));
    EXPECT_EQ(textOf(tile(page, CacheKind::temp), "cacheTileSize"), "\u2014");
    EXPECT_TRUE(clearEnabled(page, CacheKind::temp)) << "what cannot be measured can still be cleared";
    EXPECT_EQ(textOf(tile(page, CacheKind::facePictures), "cacheTileSize"), "Empty");
    // A measured zero disables the button and labels it "Empty", unlike a size that could not be
    // measured.
    EXPECT_FALSE(clearEnabled(page, CacheKind::facePictures));
    EXPECT_EQ(find(tile(page, CacheKind::facePictures), "cacheTileClear")->property("label"), "Empty");
    // The total adds up what could be measured. The scratch folder has no size and is left out,
    // and the face pictures add 0. App data and chat are taken from the state, since their sizes
    // are not fixed by this test.
    EXPECT_EQ(textOf(page, "allCacheTotal"),
              CacheMaintenanceService::humanSize(st->sizeOf(CacheKind::appData).value_or(0) +
                                                 st->sizeOf(CacheKind::chat).value_or(0) + pictures));
    testing::saveWindowShots(window(), QStringLiteral("clear_cache_"));
    // The models have a phase of their own, apart from the sizes, so the page can be ready before
    // this list is.
    ASSERT_TRUE(window().waitFor([&] { return st->modelsPhase() == "list"; }, 8000)) << st->modelsPhase().toStdString();
    QQuickItem* model = find(page, QStringLiteral("modelTile:sherpa-en-amy"));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(textOf(model, "modelSubtitle"), QStringLiteral("k2-fsa \u00b7 2.5 MB"))
        << "the publisher and the file's size";
    testing::scrollIntoView(model);
    window().waitFor([] { return false; }, 100);
    testing::saveWindowShots(window(), QStringLiteral("clear_cache_models_"));

    // One kind on its own, with its notice and its new size.
    click(find(tile(page, CacheKind::images), QStringLiteral("cacheTileClear")));
    // The tile is read straight after the notice, so the new size has to be in place by the time
    // the notice appears.
    ASSERT_TRUE(window().waitFor([] { return MessageService::instance()->text() == "Images cache cleared."; }, 4000));
    EXPECT_EQ(pictures, 0);
    EXPECT_EQ(textOf(tile(page, CacheKind::images), "cacheTileSize"), "Empty");
    EXPECT_FALSE(clearEnabled(page, CacheKind::images));
    // Gives the next clear something to lose. Left at 0, the checks after "Cancel" and Escape
    // would pass even if the clear had run.
    pictures = 2048;

    // "Cancel", then a dismissal: nothing is cleared.
    for (const char* answer : {"dialogCancel", static_cast<const char*>(nullptr)}) {
        click(find(page, QStringLiteral("clearAllButton")));
        answerDialog(answer);
        // Leaves time for a clear started by mistake to reach the pictures before they are
        // checked.
        window().waitFor([] { return false; }, 150);
        EXPECT_EQ(pictures, 2048);
        EXPECT_FALSE(st->clearingAll());
    }
    click(find(page, QStringLiteral("clearAllButton")));
    answerDialog("dialogConfirm");
    // The text differs from the earlier "Images cache cleared.", so the old notice cannot satisfy
    // the wait. The scratch folder that cannot be made does not keep the whole clear from
    // reporting success.
    ASSERT_TRUE(window().waitFor([] { return MessageService::instance()->text() == "Cache cleared."; }, 8000))
        << MessageService::instance()->text().toStdString();
    EXPECT_EQ(pictures, 0);
    EXPECT_EQ(textOf(tile(page, CacheKind::images), "cacheTileSize"), "Empty");
    EXPECT_FALSE(st->clearingAll());
    EXPECT_FALSE(runSync(AppDataCache::instance().readJson(QStringLiteral("page:x"))));
    // The source refers to a local variable, so it is removed before that variable goes.
    DecodedImageCache::remove(source);
}

}  // namespace
}  // namespace casoru
