// The home page in the real root window with many devices: only the rows of
// tiles in view (and a little beyond) exist, Tab walks the tiles and the page
// scrolls to the one that takes the keyboard, and a width that changes how
// many tiles a row holds keeps the keyboard on its tile.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QtTest/QTest>

#include <functional>

#include "tests/support/fake_signalr_hub.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::FakeResponse;
using casoru::testing::FakeSignalRHub;
using casoru::testing::Json;

// `count` plugs of one socket each: tile keys "socket:p<i>-1".
Json dashboardRowsPlugs(int count)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(Json{{"deviceId", "p" + std::to_string(i)},
                            {"deviceName", "Plug " + std::to_string(i)},
                            {"isAlive", true},
                            {"sockets", Json::array({{{"id", "1"}, {"name", "Lamp"}, {"status", i % 2 == 0}}})}});
    return list;
}

int dashboardRowsCount(QQuickItem* root, const std::function<bool(QQuickItem*)>& pred)
{
    int n = pred(root) ? 1 : 0;
    for (QQuickItem* child : root->childItems())
        n += dashboardRowsCount(child, pred);
    return n;
}

class DashboardRowsInTheWindow : public casoru::testing::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        backend->setFallback(
            [](const casoru::testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
        hub = std::make_unique<FakeSignalRHub>(*backend, QStringLiteral("/SignalRConnectionHub"));
    }
    void TearDown() override
    {
        closeWindow();
        hub.reset();
        WindowTest::TearDown();
    }
    void plugs(int count)
    {
        backend->route("GET", "/extension/getByUserId",
                       FakeResponse::envelope(Json{{"extensions", dashboardRowsPlugs(count)}}));
    }
    // The page's list once the tile of key shows in it.
    QQuickItem* listShowing(const QString& key)
    {
        AppWindow& w = window();
        QQuickItem* list = nullptr;
        const bool ok = w.waitFor(
            [&] {
                list = find(w.topScreen(), QStringLiteral("dashboardList"));
                QQuickItem* tile = list ? find(list, QStringLiteral("deviceTile:") + key) : nullptr;
                return tile && tile->isVisible();
            },
            8000);
        return ok ? list : nullptr;
    }
    // Tiles that exist and show (pooled delegates are hidden).
    static int shownTiles(QQuickItem* list)
    {
        return dashboardRowsCount(list, [](QQuickItem* i) {
            return i->isVisible() && i->objectName().startsWith(QLatin1String("deviceTile:"));
        });
    }
    static bool inView(QQuickItem* list, QQuickItem* item)
    {
        const QRectF r = item->mapRectToItem(list, QRectF(0, 0, item->width(), item->height()));
        return r.top() >= -0.5 && r.bottom() <= list->height() + 0.5;
    }
    // The tile item around the keyboard's item, or null.
    QQuickItem* focusedTile()
    {
        for (QQuickItem* i = window().window()->activeFocusItem(); i; i = i->parentItem())
            if (i->objectName().startsWith(QLatin1String("deviceTile:")))
                return i;
        return nullptr;
    }

    std::unique_ptr<FakeSignalRHub> hub;
};

TEST_F(DashboardRowsInTheWindow, AThousandPlugsBuildOnlyTheRowsInView)
{
    plugs(1000);
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard"), QSize(1000, 720)));
    QQuickItem* list = listShowing(QStringLiteral("socket:p0-1"));
    ASSERT_NE(list, nullptr);
    const int perRow = list->property("model").value<QObject*>()->property("perRow").toInt();
    ASSERT_GE(perRow, 2);
    const int shown = shownTiles(list);
    // A screenful of rows and the cache beyond it, nowhere near a thousand.
    EXPECT_GE(shown, perRow);
    EXPECT_LE(shown, 12 * perRow);

    // Down at the end the last plug shows and the first is gone or pooled.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    ASSERT_TRUE(window().waitFor(
        [&] {
            QQuickItem* last = find(list, QStringLiteral("deviceTile:socket:p999-1"));
            return last && last->isVisible();
        },
        4000));
    QQuickItem* first = find(list, QStringLiteral("deviceTile:socket:p0-1"));
    EXPECT_TRUE(first == nullptr || !first->isVisible() || !inView(list, first));
    EXPECT_LE(shownTiles(list), 12 * perRow);
}

TEST_F(DashboardRowsInTheWindow, TabWalksTheTilesInOrderAndThePageFollowsIt)
{
    plugs(60);
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard"), QSize(1000, 720)));
    AppWindow& w = window();
    QQuickItem* list = listShowing(QStringLiteral("socket:p0-1"));
    ASSERT_NE(list, nullptr);
    QQuickItem* firstBadge = find(find(list, QStringLiteral("deviceTile:socket:p0-1")), "iconBadgeFocus");
    ASSERT_NE(firstBadge, nullptr);
    firstBadge->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_EQ(w.window()->activeFocusItem(), firstBadge);

    // Tile after tile, past the rows that existed when the walk began: each
    // tile is the next plug and shows whole in the list.
    int reached = 0;
    for (int stops = 0; stops < 400 && reached < 59; ++stops) {
        QTest::keyClick(w.window(), Qt::Key_Tab);
        w.waitFor([] { return false; }, 5);
        QQuickItem* tile = focusedTile();
        ASSERT_NE(tile, nullptr) << "the keyboard left the tiles after plug " << reached;
        const QString key = tile->objectName();
        const QString expected = QStringLiteral("deviceTile:socket:p%1-1").arg(reached + 1);
        if (key == expected) {
            ++reached;
            EXPECT_TRUE(inView(list, w.window()->activeFocusItem())) << key.toStdString();
        } else {
            ASSERT_EQ(key, QStringLiteral("deviceTile:socket:p%1-1").arg(reached)) << "out of order";
        }
    }
    EXPECT_EQ(reached, 59);
    EXPECT_GT(list->property("contentY").toReal(), list->height());

    // Shift+Tab from the last tile's first stop goes back to the tile before.
    QTest::keyClick(w.window(), Qt::Key_Backtab);
    QQuickItem* back = focusedTile();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->objectName(), QStringLiteral("deviceTile:socket:p58-1"));
}

TEST_F(DashboardRowsInTheWindow, AWidthThatRewrapsTheRowsKeepsTheKeyboardOnItsTile)
{
    plugs(40);
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard"), QSize(1000, 720)));
    AppWindow& w = window();
    QQuickItem* list = listShowing(QStringLiteral("socket:p0-1"));
    ASSERT_NE(list, nullptr);
    QObject* rows = list->property("model").value<QObject*>();
    const int wide = rows->property("perRow").toInt();
    QQuickItem* tile = find(list, QStringLiteral("deviceTile:socket:p5-1"));
    ASSERT_NE(tile, nullptr);
    QQuickItem* badge = find(tile, "iconBadgeFocus");
    ASSERT_NE(badge, nullptr);
    badge->forceActiveFocus(Qt::TabFocusReason);

    for (int width : {560, 1300}) {
        SCOPED_TRACE(width);
        w.window()->resize(width, 720);
        ASSERT_TRUE(w.waitFor([&] { return rows->property("perRow").toInt() != wide || width == 1300; }, 2000));
        ASSERT_TRUE(w.waitFor(
            [&] {
                QQuickItem* t = focusedTile();
                return t && t->objectName() == QLatin1String("deviceTile:socket:p5-1");
            },
            2000))
            << (focusedTile() ? focusedTile()->objectName().toStdString() : std::string("no tile"));
        EXPECT_EQ(w.window()->activeFocusItem()->objectName(), QStringLiteral("iconBadgeFocus"));
        EXPECT_TRUE(inView(list, w.window()->activeFocusItem()));
    }
    EXPECT_NE(rows->property("perRow").toInt(), wide);
}

}  // namespace
}  // namespace casoru
