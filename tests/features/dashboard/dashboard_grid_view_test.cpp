// The device grid's view offscreen: tiles as wide as the design allows and
// wrapping with the gap, a socket awaiting its device showing "…", a live
// reading changing one tile while every delegate stays, and the routes its
// buttons push.
#include <gtest/gtest.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count of the bytes the program holds (its interface
// header does not ship with this compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include <QElapsedTimer>
#include <QJSValue>
#include <QPointer>
#include <QSignalSpy>

#include "app/features/dashboard/presentation/dashboard_grid_model.h"
#include "app/features/dashboard/presentation/dashboard_grid_rows.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/design_fixture.h"
#include "tests/support/frame_counter.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

const QByteArray kGrid = R"(
import QtQuick
import Casoru.Ui
import Casoru.Features
Rectangle {
    color: Ko.bg
    DashboardDeviceGrid { objectName: "grid"; x: 12; y: 12; width: parent.width - 24; height: parent.height - 24 }
}
)";

// A header whose height the test sets: a taller one pushes the rows out of
// the view's reach, where it keeps them for reuse.
const QByteArray kGridUnderHeader = R"(
import QtQuick
import Casoru.Ui
import Casoru.Features
Rectangle {
    color: Ko.bg
    property real headerHeight: 0
    DashboardDeviceGrid {
        id: grid
        objectName: "grid"
        anchors.fill: parent
        header: Item { width: grid.width; height: grid.parent.headerHeight }
    }
}
)";

// What the heap holds now (the sanitizer's count in its builds, where
// freed memory waits in quarantine before it is reused).
std::size_t liveHeapBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

template <typename Kind>
KindedDeviceState<Kind> device(Kind kind, const char* name, Json reading, const QDateTime& at)
{
    KindedDeviceState<Kind> d;
    d.kind = kind;
    d.name = QString::fromUtf8(name);
    d.isAlive = true;
    d.reading = std::move(reading);
    d.lastUpdateUtc = at;
    return d;
}

class DashboardGridView : public AccountFixture {
protected:
    DashboardGridInput demo()
    {
        DashboardGridInput in;
        ExtensionModel p;
        p.deviceId = QStringLiteral("p1");
        p.deviceName = QStringLiteral("Living room plug");
        p.isAlive = true;
        p.sockets = {SocketModel{QStringLiteral("1"), QStringLiteral("Lamp"), true, QStringLiteral("lamp-table")},
                     SocketModel{QStringLiteral("2"), QStringLiteral("Fan"), false, QStringLiteral("fan")}};
        in.extensions = {p};
        in.userId = QStringLiteral("u1");
        TempReading t;
        t.temperatureC = 21.5;
        t.humidityPercent = 45;
        t.isAlive = true;
        t.lastUpdateUtc = clock.now();
        in.temps.insert(QStringLiteral("t1"), t);
        in.tempNames.insert(QStringLiteral("t1"), QStringLiteral("Bedroom climate"));
        in.detectors.insert(QStringLiteral("g1"),
                            device(DetectorKind::gas, "Kitchen gas", {{"lpgPpm", 412.6}}, clock.now()));
        in.sensors.insert(QStringLiteral("s1"),
                          device(SensorKind::presenceSensor, "Front door sensor",
                                 {{"presenceSensorDetected", true}, {"batteryPercent", 87}}, clock.now()));
        in.covers.insert(QStringLiteral("c1"),
                         device(CoverKind::garageDoor, "Garage door",
                                {{"position", 100}, {"state", "open"}, {"obstruction", true}}, clock.now()));
        VoiceHubState hub;
        hub.name = QStringLiteral("Kitchen voice hub");
        hub.isAlive = true;
        hub.reading = {{"state", "listening"}, {"lastTranscript", "lights on"}};
        hub.lastUpdateUtc = clock.now();
        in.voiceHubs.insert(QStringLiteral("v1"), hub);
        in.irDevices = {IrDevice{QStringLiteral("ir1"),
                                 QStringLiteral("Living room TV"),
                                 QStringLiteral("Acme"),
                                 QStringLiteral("tv"),
                                 {},
                                 {}}};
        return in;
    }

    QQuickItem* showGrid(const DashboardGridInput& in, QSize size)
    {
        QQuickItem* page = harness().show(kGrid, size);
        grid = page ? find(page, QStringLiteral("grid")) : nullptr;
        model = grid ? grid->property("gridModel").value<DashboardGridModel*>() : nullptr;
        if (!model)
            return nullptr;
        model->setInput(in);
        harness().settle();
        return page;
    }
    QQuickItem* tile(const char* key) { return find(grid, QStringLiteral("deviceTile:") + QLatin1String(key)); }
    QString text(QQuickItem* root, const QString& name)
    {
        QQuickItem* item = root ? find(root, name) : nullptr;
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }

    QQuickItem* grid = nullptr;
    DashboardGridModel* model = nullptr;
};

}  // namespace

TEST_F(DashboardGridView, TilesWrapAtTheDesignsWidthAndALiveReadingChangesOneTile)
{
    DesignFixture design;
    DashboardGridInput in = demo();
    in.pending = {QStringLiteral("p1-2")};
    // Tall enough for all eight rows to be built.
    ASSERT_TRUE(showGrid(in, {354, 2600}));
    ASSERT_EQ(model->rowCount(), 8);

    // 330 wide: tiles of 160 and the second on the next row.
    QQuickItem* lamp = tile("socket:p1-1");
    QQuickItem* fan = tile("socket:p1-2");
    ASSERT_TRUE(lamp && fan);
    EXPECT_EQ(lamp->width(), 160);
    const QPointF lampAt = lamp->mapToItem(grid, QPointF());
    const QPointF fanAt = fan->mapToItem(grid, QPointF());
    EXPECT_EQ(fanAt.x(), lampAt.x());
    EXPECT_GE(fanAt.y(), lampAt.y() + lamp->height() + 12);

    // The socket awaiting its device shows "…"; its badge switches nothing.
    EXPECT_EQ(text(fan, QStringLiteral("statusPill")), QStringLiteral("…"));
    EXPECT_EQ(text(lamp, QStringLiteral("statusPill")), QStringLiteral("On"));
    EXPECT_FALSE(fan->property("iconAction").value<QJSValue>().isCallable());

    QQuickItem* gas = tile("detector:g1");
    ASSERT_TRUE(gas);
    EXPECT_EQ(text(gas, QStringLiteral("chip1")), "LPG: 413 ppm");
    QQuickItem* garage = tile("cover:c1");
    ASSERT_TRUE(garage);
    EXPECT_EQ(text(garage, QStringLiteral("chip0")), QStringLiteral("100%  ·  Open"));
    EXPECT_EQ(text(garage, QStringLiteral("chip1")), "Obstruction");
    QQuickItem* controls = find(garage, QStringLiteral("dashboardCoverControls"));
    ASSERT_TRUE(controls);
    EXPECT_EQ(controls->width(), 160 - 28);
    EXPECT_EQ(controls->property("kind").toString(), "garageDoor");
    EXPECT_EQ(controls->property("deviceId").toString(), "c1");
    EXPECT_EQ(controls->property("userId").toString(), "u1");
    EXPECT_FALSE(find(lamp, QStringLiteral("dashboardCoverControls")));

    // One reading: the gas tile's chip changes, every delegate stays.
    QList<QPointer<QQuickItem>> before;
    for (const char* key : {"socket:p1-1", "socket:p1-2", "temperature:t1", "detector:g1", "sensor:s1", "cover:c1",
                            "voiceHub:v1", "ir:ir1"})
        before << tile(key);
    in.detectors.insert(QStringLiteral("g1"),
                        in.detectors.at(QStringLiteral("g1")).copyWith(true, Json{{"lpgPpm", 980}, {"alarm", true}}));
    model->setInput(in);
    harness().settle();
    int i = 0;
    for (const char* key : {"socket:p1-1", "socket:p1-2", "temperature:t1", "detector:g1", "sensor:s1", "cover:c1",
                            "voiceHub:v1", "ir:ir1"}) {
        EXPECT_EQ(before[i].data(), tile(key)) << key;
        ++i;
    }
    EXPECT_EQ(text(gas, QStringLiteral("chip0")), "ALARM");
    EXPECT_EQ(text(gas, QStringLiteral("chip1")), "LPG: 980 ppm");
    EXPECT_EQ(text(tile("temperature:t1"), QStringLiteral("chip0")), QStringLiteral("21.5 °C"));

    // The confirmation clears the mark.
    in.pending.clear();
    model->setInput(in);
    harness().settle();
    EXPECT_EQ(text(fan, QStringLiteral("statusPill")), "Off");
}

// A row kept for reuse is hidden and its tiles no longer follow the
// readings (each change would redraw the window for nothing seen); brought
// back, it shows the tiles as they are now.
TEST_F(DashboardGridView, ARowKeptForReuseFollowsNoReadingsUntilItShowsAgain)
{
    DesignFixture design;
    DashboardGridInput in = demo();
    QQuickItem* page = harness().show(kGridUnderHeader, {354, 900});
    ASSERT_TRUE(page);
    grid = find(page, QStringLiteral("grid"));
    model = grid ? grid->property("gridModel").value<DashboardGridModel*>() : nullptr;
    ASSERT_TRUE(model);
    model->setInput(in);
    harness().settle();
    QPointer<QQuickItem> gas = tile("detector:g1");
    ASSERT_TRUE(gas && gas->isVisible());
    EXPECT_EQ(text(gas, QStringLiteral("chip1")), "LPG: 413 ppm");

    page->setProperty("headerHeight", 5000);
    harness().settle();
    ASSERT_TRUE(gas) << "the row was destroyed, not kept";
    ASSERT_FALSE(gas->isVisible()) << "the row was not put aside";
    in.detectors.insert(QStringLiteral("g1"),
                        in.detectors.at(QStringLiteral("g1")).copyWith(true, Json{{"lpgPpm", 980}}));
    model->setInput(in);
    harness().settle();
    EXPECT_EQ(text(gas, QStringLiteral("chip1")), "LPG: 413 ppm") << "a hidden row followed a reading";

    page->setProperty("headerHeight", 0);
    harness().settle();
    QQuickItem* shown = tile("detector:g1");
    ASSERT_TRUE(shown && shown->isVisible());
    EXPECT_EQ(text(shown, QStringLiteral("chip1")), "LPG: 980 ppm");
}

// A row the list builds ahead of the view (below it, out of sight) keeps
// its tiles but holds their readings, so a change draws no frame; scrolled
// into sight it shows the reading of now.
TEST_F(DashboardGridView, ARowOutOfSightHoldsItsReadingsUntilItComesIntoSight)
{
    DesignFixture design;
    DashboardGridInput in = demo();
    QQuickItem* page = harness().show(kGridUnderHeader, {354, 900});
    ASSERT_TRUE(page);
    page->setProperty("headerHeight", 950);
    grid = find(page, QStringLiteral("grid"));
    model = grid ? grid->property("gridModel").value<DashboardGridModel*>() : nullptr;
    ASSERT_TRUE(model);
    model->setInput(in);
    harness().settle();
    QPointer<QQuickItem> gas = tile("detector:g1");
    ASSERT_TRUE(gas && gas->isVisible()) << "the row below the view was not built";
    EXPECT_EQ(text(gas, QStringLiteral("chip1")), "LPG: 413 ppm");

    FrameCounter drawn(&harness().window());
    in.detectors.insert(QStringLiteral("g1"),
                        in.detectors.at(QStringLiteral("g1")).copyWith(true, Json{{"lpgPpm", 980}}));
    model->setInput(in);
    harness().settle();
    EXPECT_EQ(text(gas, QStringLiteral("chip1")), "LPG: 413 ppm") << "a row out of sight followed a reading";
    EXPECT_EQ(drawn.frames, 0) << "a reading out of sight drew a frame";

    // Scrolled down to the last row.
    QMetaObject::invokeMethod(grid, "positionViewAtEnd");
    harness().settle();
    ASSERT_TRUE(gas && gas->isVisible());
    EXPECT_EQ(text(gas, QStringLiteral("chip1")), "LPG: 980 ppm");
    EXPECT_GT(drawn.frames, 0) << "the window draws no frames here, so the count above proves nothing";
}

TEST_F(DashboardGridView, ButtonsAndTapsPushTheirRoutes)
{
    DesignFixture design;
    ASSERT_TRUE(showGrid(demo(), {1000, 900}));
    QQuickItem* garage = tile("cover:c1");
    ASSERT_TRUE(garage);
    harness().tap(find(garage, QStringLiteral("deviceAction1")));
    ASSERT_NE(navigator.top(), nullptr);
    EXPECT_EQ(navigator.top()->name(), "/dashboard/cover-logs");
    EXPECT_EQ(navigator.top()->arguments().toMap(), (QVariantMap{{"cover", "garageDoor"}, {"deviceId", "c1"}}));

    harness().tap(find(tile("socket:p1-1"), QStringLiteral("deviceName")));
    EXPECT_EQ(navigator.top()->name(), "/dashboard/device-config");
    EXPECT_EQ(navigator.top()->arguments().toMap(), (QVariantMap{{"deviceId", "p1"}, {"socketId", "1"}}));

    harness().tap(find(tile("ir:ir1"), QStringLiteral("deviceAction0")));
    EXPECT_EQ(navigator.top()->name(), "/dashboard/ir-actions");
    EXPECT_EQ(navigator.top()->arguments().toMap(), (QVariantMap{{"irId", "ir1"}}));
}

TEST_F(DashboardGridView, LooksRightInTwoDesignsAndBothBrightnesses)
{
    DesignFixture design;
    DashboardGridInput in = demo();
    in.pending = {QStringLiteral("p1-2")};
    ASSERT_TRUE(showGrid(in, {1000, 760}));
    for (auto [d, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
          std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
          std::tuple{CasoruDesign::velocity, CasoruPalette::velocity, ThemeMode::light, "velocity_light"},
          std::tuple{CasoruDesign::velocity, CasoruPalette::velocity, ThemeMode::dark, "velocity_dark"}}) {
        DesignFixture::use(d, p, mode);
        harness().settle();
        // The tile follows the design's own limits: 160 wide in tidal, 130 in velocity.
        const qreal expected =
            d == CasoruDesign::tidal ? dashboardTileWidth(976, 160, 230) : dashboardTileWidth(976, 130, 180);
        EXPECT_NEAR(tile("ir:ir1")->width(), expected, 1e-6) << name;
        harness().saveScreenshot(QStringLiteral("dashboard_grid_") + name);
    }
}

// A cached home of 13 devices replaced by one of 1,000 and back: each way
// the window is free again within a second, and the memory the thousand
// tiles took is given back.
TEST_F(DashboardGridView, AThousandDevicesComeAndGoWithoutStallingTheWindow)
{
    DashboardGridInput small;
    small.userId = QStringLiteral("u1");
    DashboardGridInput large = small;
    for (int i = 0; i < 1000; ++i) {
        DashboardGridInput& into = i < 13 ? small : large;
        const QString id = QStringLiteral("g%1").arg(i, 4, 10, QLatin1Char('0'));
        const auto gas = device(DetectorKind::gas, "Gas", {{"lpgPpm", i}}, clock.now());
        into.detectors.insert(id, gas);
        if (i < 13)
            large.detectors.insert(id, gas);
    }
    ASSERT_TRUE(showGrid(small, {1000, 760}));
    ASSERT_EQ(model->rowCount(), 13);
    // What the heap holds once the view has let go of what it let go of:
    // released items go through several turns of deferred deletes.
    const auto liveHeap = [this] {
        std::size_t bytes = liveHeapBytes();
        for (int round = 0; round < 20; ++round) {
            harness().settle();
            harness().engine().collectGarbage();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const std::size_t now = liveHeapBytes();
            const bool settled = now + bytes / 100 >= bytes;
            bytes = now;
            if (settled)
                break;
        }
        return bytes;
    };
    const std::size_t start = liveHeap();
    for (const DashboardGridInput* next : {&large, &small}) {
        QElapsedTimer took;
        took.start();
        model->setInput(*next);
        harness().settle();
        EXPECT_LT(took.elapsed(), 1000) << next->detectors.size() << " devices";
        EXPECT_EQ(model->rowCount(), int(next->detectors.size()));
    }
    EXPECT_TRUE(tile("detector:g0012"));
    EXPECT_FALSE(tile("detector:g0013"));
    const std::size_t end = liveHeap();
    EXPECT_TRUE(grid->property("reuseItems").toBool()) << "rows on screen are still reused";
    EXPECT_LT(double(end), double(start) * 1.2) << start << " bytes at the start, " << end << " after";
}

// A home that grows from a dozen devices to a thousand, and back: one change
// a run of rows, never one a device, and a row's range hears only of the
// tiles that changed for it.
TEST(DashboardGridChanges, ALargeHomeArrivesAndLeavesInRunsOfRows)
{
    VirtualClock clock;
    DashboardGridModel model;
    DashboardGridInput in;
    ExtensionModel p;
    p.deviceId = QStringLiteral("p1");
    p.deviceName = QStringLiteral("Desk");
    p.isAlive = true;
    p.sockets = {SocketModel{QStringLiteral("1"), QStringLiteral("S1"), true, std::nullopt},
                 SocketModel{QStringLiteral("2"), QStringLiteral("S2"), false, std::nullopt}};
    in.extensions = {p};
    in.detectors.insert(QStringLiteral("d1"), device(DetectorKind::gas, "Kitchen", {{"lpgPpm", 10}}, clock.now()));
    in.covers.insert(QStringLiteral("c1"), device(CoverKind::curtain, "Lounge", {{"position", 20}}, clock.now()));
    model.setInput(in);
    const auto title = [&](int row) { return model.data(model.index(row), DashboardGridModel::TitleRole).toString(); };
    ASSERT_EQ(model.rowCount(), 4);

    DashboardGridRange head;
    head.setSource(&model);
    head.setCount(2);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy headChanged(&head, &QAbstractItemModel::dataChanged);
    DashboardGridInput large = in;
    for (int i = 0; i < 1000; ++i)
        large.detectors.insert(QStringLiteral("g%1").arg(i, 4, 10, QLatin1Char('0')),
                               device(DetectorKind::smoke, "Smoke", {{"smoke", false}}, clock.now()));
    model.setInput(large);
    EXPECT_EQ(model.rowCount(), 1004);
    EXPECT_LE(inserted.size(), 2);
    EXPECT_TRUE(headChanged.isEmpty()) << "the first two tiles stayed where they were";
    EXPECT_EQ(title(0), "S1");
    EXPECT_EQ(title(1003), "Lounge");

    model.setInput(in);
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_LE(removed.size(), 2);
    EXPECT_TRUE(headChanged.isEmpty());
    EXPECT_EQ(title(2), "Kitchen");

    // A tile inserted in the middle changes what a range shows from there on only.
    DashboardGridRange tail;
    tail.setSource(&model);
    tail.setFirst(2);
    tail.setCount(2);
    QSignalSpy tailChanged(&tail, &QAbstractItemModel::dataChanged);
    in.extensions[0].sockets << SocketModel{QStringLiteral("3"), QStringLiteral("S3"), false, std::nullopt};
    model.setInput(in);
    EXPECT_TRUE(headChanged.isEmpty());
    ASSERT_EQ(tailChanged.size(), 1);
    EXPECT_EQ(tailChanged[0][0].value<QModelIndex>().row(), 0);
    EXPECT_EQ(tail.data(tail.index(0), DashboardGridModel::TitleRole).toString(), "S3");
}
