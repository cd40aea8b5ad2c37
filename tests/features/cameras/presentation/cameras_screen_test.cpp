// The cameras tab through its QML view against the fake backend and fake
// webcams: the cached list painted first (and what of it is kept), the grid
// and its tiles by kind, the empty text, the column count, a webcam that does
// not open, the edit and delete dialogs with their requests and notices.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QVideoFrame>

#include <SQLiteCpp/SQLiteCpp.h>

#include "app/core/service_registry.h"
#include "app/features/cameras/presentation/cameras_screen_state.h"
#include "app/features/cameras/presentation/local_camera_viewer_state.h"
#include "app/platform/app_paths.h"
#include "app/platform/preferences_store.h"
#include "app/services/camera_frame_service.h"
#include "app/services/cameras/webcam_broker.h"
#include "app/shared/services/app_data_cache.h"
#include "tests/features/devices/device_screen_fixture.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_webcam_source.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Written to preferences as device_id in SetUp. A webcam row with this hostDeviceId belongs to the
// computer under test; a row naming another host becomes a remote tile, unless its webcam is
// attached here.
constexpr const char* kThisComputer = "linux_desk_0b6c";

Json ipCamera(const char* id, const char* name)
{
    return Json{{"cameraId", id},      {"name", name},        {"cameraType", "ip"}, {"ip", "10.0.0.9"},
                {"username", "admin"}, {"streamType", "HLS"}, {"isAlive", true}};
}

// A null host leaves hostDeviceId out of the row altogether instead of writing a JSON null, which
// gives the tests a webcam whose owner is not recorded.
Json webcam(const char* id, const char* deviceId, const char* name, const char* host)
{
    Json row{{"cameraId", id}, {"name", name}, {"cameraType", "local"}, {"localDeviceId", deviceId}};
    if (host)
        row["hostDeviceId"] = host;
    return row;
}

// Puts a fake webcam stack in the service registry and a mutable camera list behind GET /cameras,
// then opens the screen on top of both. A test fills cams, accountCameras and the cache first and
// calls openScreen() last, because the first load starts with the screen.
class CamerasScreenView : public DeviceScreenFixture {
protected:
    void SetUp() override
    {
        DeviceScreenFixture::SetUp();
        // The registry only borrows the provider, which stays a member of this fixture, so
        // TearDown has to withdraw it before the member is destroyed.
        ServiceRegistry::current().borrow<peer::CameraProvider>(&provider);
        PreferencesStore::instance().setString(QStringLiteral("device_id"), QString::fromLatin1(kThisComputer));
        // The handler reads accountCameras when a request arrives, not when the route is set, so a
        // test can fill the list after SetUp. A test that needs another answer routes the same
        // path again.
        backend->route("GET", "/cameras", [this](const RecordedRequest&) {
            return FakeResponse::envelope(Json{{"cameras", accountCameras}});
        });
    }
    void TearDown() override
    {
        // The page is dropped first, then the base fixture tears down, and only then is the
        // provider forgotten, so it stays registered while the base cleans up.
        page = nullptr;
        DeviceScreenFixture::TearDown();
        ServiceRegistry::current().forget<peer::CameraProvider>(&provider);
    }

    // Returns null when the page has no CamerasScreenState, so one ASSERT_NE on the result guards
    // both page and st. EXPECT is used inside because gtest's ASSERT macros need a function
    // returning void.
    QQuickItem* openScreen(QSize size = {950, 760})
    {
        page = openWith(QStringLiteral("CamerasScreen"), QVariant(), size);
        st = stateOf<CamerasScreenState>(page);
        EXPECT_NE(st, nullptr);
        return st ? page : nullptr;
    }
    // The first load has ended and the tabs have faded in.
    bool loaded()
    {
        // The tabs are looked up again on each poll, as they may not exist yet on the first ones.
        // Waiting for an opacity of exactly 1.0 keeps later visibility checks and screenshots from
        // catching the fade half way.
        return eventually([&] {
            QQuickItem* tabs = find(page, QStringLiteral("camerasTabsArea"));
            return st && !st->loading() && tabs && tabs->opacity() == 1.0;
        });
    }
    // Keys join a kind prefix to the camera id, and for an own webcam the device id as well.
    // Camera local_cam-1 on device cam-1 therefore reads local_local_cam-1_cam-1, with "local_"
    // there twice on purpose.
    QStringList tileKeys() const
    {
        QStringList keys;
        for (const CameraTile& t : st->tileModel().tiles())
            keys << t.key;
        return keys;
    }
    // Takes the bare camera id, not the model key: "n1", not "network_n1".
    QQuickItem* tile(const QString& cameraId) { return find(page, QStringLiteral("cameraTile:") + cameraId); }
    // A failed ASSERT in here ends only this helper, not the test that called it; the test goes on
    // with the failure recorded.
    void chooseFromMenu(const QString& cameraId, const char* entry)
    {
        harness().tap(find(page, QStringLiteral("cameraTileMenu:") + cameraId));
        QQuickItem* item = nullptr;
        ASSERT_TRUE(eventually([&] {
            // The entry is searched from the window's content item, not from the page, and must be
            // visible before it is tapped, since the menu opens some time after the first tap.
            item = find(harness().window().contentItem(), QString::fromLatin1(entry));
            return item && item->isVisible();
        }));
        harness().tap(item);
    }
    QQuickItem* overlayItem(const char* name)
    {
        return find(harness().window().contentItem(), QString::fromLatin1(name));
    }
    // The key ends in the signed-in user's id, u1, and the rows sit under "items". runSync waits
    // for the write, so the cache is in place before a screen opened next reads it.
    void writeCache(const Json& items)
    {
        runSync(AppDataCache::instance().writeJson(QStringLiteral("cameras:u1"), Json{{"items", items}}));
    }

    // The order of these three is needed: broker refers to cams and provider to broker, so each is
    // built after what it uses and destroyed before it.
    FakeWebcamSource cams;
    WebcamBroker broker{cams};
    WebcamBrokerProvider provider{broker};
    Json accountCameras = Json::array();
    QQuickItem* page = nullptr;
    // Points into the open page and does not own it. Once the page is unloaded both pointers
    // dangle, so a test that closes the screen itself must null them.
    CamerasScreenState* st = nullptr;
};

TEST_F(CamerasScreenView, WithTheServerUnreachableTheCachedNetworkCamerasShowAndNoWebcam)
{
    // The webcam is attached and its cached row names this computer, so its absence below comes
    // from the cache restore leaving webcams out, not from a missing device.
    cams.add(QStringLiteral("cam-1"), QStringLiteral("Desk camera"));
    writeCache(Json::array({ipCamera("n1", "Porch"), webcam("local_cam-1", "cam-1", "Desk camera", kThisComputer),
                            ipCamera("n2", "Garage")}));
    // Stopped before the screen opens, so that the very first load fails and only the cache can
    // fill the grid.
    backend->stop();
    ASSERT_NE(openScreen(), nullptr);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(tileKeys(), (QStringList{"network_n1", "network_n2"}));
    EXPECT_TRUE(eventually([&] { return shown.contains("Network not connected"); })) << shown.join('|').toStdString();
    // Losing the connection gives its own notice, which takes the place of the general load
    // failure instead of adding to it.
    EXPECT_FALSE(shown.contains("Failed to load cameras"));
    EXPECT_FALSE(st->hasWebcam());
    EXPECT_EQ(cams.opens(QStringLiteral("cam-1")), 0);
    ASSERT_NE(tile("n1"), nullptr);
    EXPECT_TRUE(tile("n1")->isVisible());
    EXPECT_EQ(textOf(tile("n1"), "cameraTileName"), "Porch");
    EXPECT_FALSE(isShown(page, "camerasSpinner"));
    EXPECT_FALSE(isShown(page, "camerasEmpty"));
    // No own webcam: no face-recognition action.
    EXPECT_FALSE(isShown(page, "faceRecognitionAction"));
}

TEST_F(CamerasScreenView, ACacheOfWebcamsOnlyRestoresNothingAndTheSpinnerWaitsForTheServer)
{
    writeCache(Json::array({webcam("local_a", "a", "Old webcam", "elsewhere")}));
    // The hold keeps the server's answer back, which freezes the moment between reading the cache
    // and receiving the list. Without it the spinner could be gone before the checks run.
    auto hold = std::make_shared<FakeHold>();
    accountCameras = Json::array({ipCamera("n1", "Porch")});
    backend->route("GET", "/cameras", FakeResponse::envelope(Json{{"cameras", accountCameras}}).heldBy(hold));
    ASSERT_NE(openScreen(), nullptr);
    // One waiting request proves that the load has reached the server, so the empty grid below is
    // not just a screen that has yet to start.
    ASSERT_TRUE(eventually([&] { return hold->waiting() == 1; }));
    EXPECT_TRUE(st->tileModel().tiles().isEmpty());
    EXPECT_TRUE(isShown(page, "camerasSpinner"));
    hold->release();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(tileKeys(), QStringList{"network_n1"});
    // What is written back holds no tokens and no host.
    ASSERT_TRUE(eventually([&] {
        const auto doc = runSync(AppDataCache::instance().readJson(QStringLiteral("cameras:u1")));
        return doc && (*doc)["items"].size() == 1 && (*doc)["items"][0]["cameraId"] == "n1";
    }));
}

TEST_F(CamerasScreenView, ACacheThatDoesNotReadIsIgnoredAndRowsWithoutAnIdLeaveTheRest)
{
    writeCache(Json::array({ipCamera("old", "Old")}));
    // Drops the cache object that wrote the row, so that the screen reads the altered file through
    // a new one.
    AppDataCache::resetInstance();
    {
        // The user's cache file is named by the first 32 hex digits of the SHA-256 of the user id.
        // A change to that naming must be made here too.
        const QString file =
            QString::fromLatin1(QCryptographicHash::hash("u1", QCryptographicHash::Sha256).toHex().left(32)) + ".db";
        // Opened without the create flag, so a wrong path throws and fails the test instead of
        // quietly making an empty database beside the real one.
        SQLite::Database db(QDir(AppPaths::supportDir()).filePath("app_cache/" + file).toStdString(),
                            SQLite::OPEN_READWRITE);
        db.exec("UPDATE cache SET value = '{not json'");
    }
    // The row without a cameraId sits between two good ones, which shows that it is skipped alone
    // and does not end the parsing of the list.
    accountCameras =
        Json::array({ipCamera("n1", "Porch"), Json{{"name", "No id"}, {"cameraType", "ip"}}, ipCamera("n2", "Garage")});
    ASSERT_NE(openScreen(), nullptr);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(tileKeys(), (QStringList{"network_n1", "network_n2"}));
    // Neither the broken cache nor the dropped row is worth a notice to the user.
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
}

TEST_F(CamerasScreenView, AnEmptyListShowsItsText)
{
    ASSERT_NE(openScreen(), nullptr);
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(eventually([&] { return isShown(page, "camerasEmpty"); }));
    EXPECT_EQ(textOf(page, "camerasEmpty"), "You don't have any cameras.");
    EXPECT_FALSE(isShown(page, "camerasGrid"));
    screenshots(QStringLiteral("cameras_empty_"));
}

TEST_F(CamerasScreenView, EveryKindOfCameraGetsItsTileAndTheGridHasItsColumns)
{
    cams.add(QStringLiteral("cam-1"), QStringLiteral("Desk camera"));
    cams.add(QStringLiteral("cam-2"), QStringLiteral("Side camera"));
    // Five rows give four tiles. local_nohost counts as this computer's, but no webcam nohost-cam
    // is attached, so it gets none; local_moved names another host, yet cam-2 is attached here, so
    // it becomes an own tile.
    accountCameras = Json::array({
        ipCamera("n1", "Porch"),
        webcam("local_cam-1", "cam-1", "Desk camera", kThisComputer),
        webcam("local_far", "far-cam", "Office webcam", "demo-desktop"),
        // Registered by another computer, but the webcam is attached here.
        webcam("local_moved", "cam-2", "Side camera", "laptop"),
        // No host: this computer's, never a remote tile; no such webcam here.
        webcam("local_nohost", "nohost-cam", "Spare", nullptr),
    });
    ASSERT_NE(openScreen(), nullptr);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(st->currentDeviceId(), kThisComputer);
    // Network and remote first, then this computer's webcams.
    ASSERT_TRUE(eventually([&] { return st->webcams().isOpen(QStringLiteral("cam-2")); }));
    EXPECT_EQ(tileKeys(),
              (QStringList{"network_n1", "remote_local_far", "local_local_cam-1_cam-1", "local_local_moved_cam-2"}));
    QList<int> kinds;
    for (const CameraTile& t : st->tileModel().tiles())
        kinds << t.kind;
    EXPECT_EQ(kinds,
              (QList<int>{CamerasScreenState::NetworkCamera, CamerasScreenState::RemoteWebcam,
                          CamerasScreenState::OwnWebcam, CamerasScreenState::OwnWebcam}));

    // This computer's webcam is live in its tile at 640x480.
    auto* viewer = find(tile("local_cam-1"), QStringLiteral("gridViewer"));
    ASSERT_NE(viewer, nullptr);
    auto* viewerState = viewer->property("viewerState").value<LocalCameraViewerState*>();
    ASSERT_TRUE(eventually([&] { return viewerState->phase() == LocalCameraViewerState::Live; }));
    EXPECT_TRUE(broker.isOpen(QStringLiteral("cam-1")));
    cams.sendFrames(2);
    EXPECT_TRUE(isShown(tile("local_cam-1"), "cameraTileLocalBadge"));
    EXPECT_FALSE(isShown(tile("n1"), "cameraTileLocalBadge"));
    EXPECT_TRUE(isShown(page, "faceRecognitionAction"));

    // The network camera's tile plays what this computer can of it.
    ASSERT_NE(find(tile("n1"), QStringLiteral("gridNetworkViewer")), nullptr);
    // Another computer's webcam gets its live viewer, bound to its host.
    QQuickItem* remote = nullptr;
    // Polled because the remote viewer may appear after its tile; the lambda assigns the item it
    // finds to remote for the checks that follow.
    ASSERT_TRUE(eventually([&] { return (remote = find(tile("local_far"), QStringLiteral("gridRemoteViewer"))); }));
    auto* remoteState = remote->property("viewerState").value<QObject*>();
    ASSERT_NE(remoteState, nullptr);
    EXPECT_EQ(remoteState->property("hostDeviceId").toString(), "demo-desktop");
    EXPECT_EQ(remoteState->property("cameraId").toString(), "local_far");
    // A small JPEG made in memory stands for a camera snapshot. It goes straight to the notifier
    // for n1, so no request for a frame has to be answered.
    QImage frame(64, 48, QImage::Format_RGB32);
    frame.fill(Qt::darkCyan);
    QByteArray jpeg;
    {
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        frame.save(&b, "JPG");
    }
    CameraFrameService::instance().notifierFor(QStringLiteral("n1"))->setFrame(jpeg);
    // No stream plays here, so it draws the camera's snapshot frames.
    ASSERT_TRUE(eventually([&] { return isShown(tile("n1"), "inlineCameraFrame"); }));

    // 950 px: three columns plus the design's adjustment.
    EXPECT_EQ(find(page, QStringLiteral("camerasGrid"))->property("columns").toInt(), 3);
    screenshots(QStringLiteral("cameras_grid_"));
    // The design is switched under the open page, so the same grid lays itself out again. At the
    // same 950 px horizon gives two columns where the first design gave three, which is an
    // adjustment of -1.
    for (auto [d, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"}}) {
        casoru::testing::DesignFixture::use(d, p, mode);
        harness().settle();
        if (d == CasoruDesign::horizon) {
            EXPECT_EQ(find(page, QStringLiteral("camerasGrid"))->property("columns").toInt(), 2);
        }
        harness().saveScreenshot(QStringLiteral("cameras_grid_") + name);
    }
}

TEST(CamerasScreenColumns, FromTheWidthPlusTheDesignsAdjustmentWithinOneToTwelve)
{
    struct Case {
        qreal width;
        int adjust;
        int columns;
    };
    // The steps lie just above 600 and 900: 600 gives one column, 601 two, 900 still two, 901
    // three. The adjustment is added after that and the sum clamped: 400 with -5 would be -4 and
    // becomes 1, 950 with 9 is 3 + 9 = 12 and just fits, and 2000 with 20 is cut to 12.
    for (const Case& c :
         {Case{950, 0, 3}, Case{950, -1, 2}, Case{950, 1, 4}, Case{901, 0, 3}, Case{900, 0, 2}, Case{601, 0, 2},
          Case{600, 0, 1}, Case{400, -1, 1}, Case{400, -5, 1}, Case{950, 9, 12}, Case{2000, 20, 12}})
        EXPECT_EQ(CamerasScreenState::columnsFor(c.width, c.adjust), c.columns) << c.width << " " << c.adjust;
}

TEST_F(CamerasScreenView, AWebcamThatFailsToOpenIsHiddenTheNextStreamsAndTheWatchersFeedKeepsItsFrames)
{
    cams.add(QStringLiteral("cam-1"), QStringLiteral("Front"));
    cams.add(QStringLiteral("cam-2"), QStringLiteral("Back"));
    cams.failOpen(QStringLiteral("cam-1"));
    accountCameras = Json::array({webcam("local_cam-1", "cam-1", "Front", kThisComputer),
                                  webcam("local_cam-2", "cam-2", "Back", kThisComputer)});
    // The face watcher holds the second webcam already.
    std::unique_ptr<peer::CameraFeed> watcher = runSync(broker.open(QStringLiteral("cam-2"), QSize(640, 480)));
    int watcherFrames = 0;
    watcher->onFrame = [&](const QVideoFrame&) { ++watcherFrames; };

    ASSERT_NE(openScreen(), nullptr);
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(eventually([&] { return st->webcams().isOpen(QStringLiteral("cam-2")); }));
    // The row whose webcam failed leaves the grid and its camera id goes to the unavailable list,
    // while the failure does not stop the next webcam from opening.
    EXPECT_EQ(tileKeys(), QStringList{"local_local_cam-2_cam-2"});
    EXPECT_EQ(st->unavailableLocalIds(), QStringList{"local_cam-1"});
    // Two feeds on one webcam: the watcher's and the screen's.
    EXPECT_EQ(broker.feedCount(QStringLiteral("cam-2")), 2);
    auto* viewerState = find(tile("local_cam-2"), QStringLiteral("gridViewer"))
                            ->property("viewerState")
                            .value<LocalCameraViewerState*>();
    ASSERT_TRUE(eventually([&] { return viewerState->phase() == LocalCameraViewerState::Live; }));
    cams.sendFrames(3);
    EXPECT_EQ(watcherFrames, 3);

    // Leaving the screen lets its feed go; the watcher's stays.
    page->parentItem()->setProperty("active", false);
    page = nullptr;
    st = nullptr;
    ASSERT_TRUE(eventually([&] {
        // The unloaded page is destroyed by a deferred delete, and its feed is let go only then.
        // Sending those events on each poll makes that happen inside the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return broker.feedCount(QStringLiteral("cam-2")) == 1;
    }));
    cams.sendFrames(2);
    // The three frames from before plus these two: the watcher missed none while the screen
    // closed.
    EXPECT_EQ(watcherFrames, 5);
}

TEST_F(CamerasScreenView, DeletingAsksFirstThenClearsBothUnavailableSets)
{
    accountCameras = Json::array({ipCamera("n1", "Porch"), ipCamera("n2", "Garage")});
    backend->route("DELETE", "/cameras/delete", FakeResponse::envelope(Json::object()));
    ASSERT_NE(openScreen(), nullptr);
    ASSERT_TRUE(loaded());
    // No stream plays on this computer: each tile marks its camera once.
    ASSERT_TRUE(eventually([&] { return st->unavailableNetworkIds().size() == 2; }));
    st->markCameraUnavailable(QStringLiteral("n1"), false);
    // The tiles' failures come back in either order; each camera is there once.
    QStringList unavailable = st->unavailableNetworkIds();
    unavailable.sort();
    EXPECT_EQ(unavailable, (QStringList{"n1", "n2"}));
    // A failed stream keeps the camera in the grid.
    EXPECT_EQ(tileKeys(), (QStringList{"network_n1", "network_n2"}));
    harness().settle();
    ASSERT_NE(find(tile("n1"), QStringLiteral("gridNetworkViewer")), nullptr);

    chooseFromMenu(QStringLiteral("n1"), "menuDelete");
    QQuickItem* text = nullptr;
    ASSERT_TRUE(eventually([&] {
        text = overlayItem("dialogText");
        return text && text->isVisible();
    }));
    EXPECT_EQ(text->property("text").toString(),
              "This will remove the camera from your account and stop cloud sync. Continue?");
    EXPECT_EQ(overlayItem("dialogTitle")->property("text").toString(), "Delete Camera");
    EXPECT_EQ(overlayItem("dialogConfirm")->property("label").toString(), "Delete");
    // Choosing Delete in the menu sends nothing yet; the request goes out only after the dialog is
    // confirmed.
    EXPECT_TRUE(backend->requestsTo("DELETE", "/cameras/delete").isEmpty());
    screenshots(QStringLiteral("cameras_delete_"));
    harness().tap(overlayItem("dialogConfirm"));
    ASSERT_TRUE(eventually([&] { return shown.contains("Camera deleted"); })) << shown.join('|').toStdString();
    const auto deletes = backend->requestsTo("DELETE", "/cameras/delete");
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(queryOf(deletes[0], "userId"), "u1");
    EXPECT_EQ(queryOf(deletes[0], "cameraId"), "n1");
    EXPECT_EQ(tileKeys(), QStringList{"network_n2"});
    // Both sets were cleared; the tile left may mark its own camera again,
    // as no stream plays here, but the deleted one is gone from them.
    EXPECT_FALSE(st->unavailableNetworkIds().contains(QStringLiteral("n1")));
    EXPECT_TRUE(st->unavailableLocalIds().isEmpty());
}

TEST_F(CamerasScreenView, ADeleteTheServerRefusesKeepsTheCamera)
{
    accountCameras = Json::array({ipCamera("n1", "Porch")});
    backend->route("DELETE", "/cameras/delete", FakeResponse::json(500, Json{{"message", "no"}}));
    ASSERT_NE(openScreen(), nullptr);
    ASSERT_TRUE(loaded());
    // Called on the state directly, past the menu and dialog, as only the handling of the refusal
    // matters here. The notice is awaited first, so the tile is checked after the answer has been
    // dealt with.
    st->deleteCamera(QStringLiteral("n1"));
    ASSERT_TRUE(eventually([&] { return shown.contains("Delete failed"); })) << shown.join('|').toStdString();
    EXPECT_EQ(tileKeys(), QStringList{"network_n1"});
}

TEST_F(CamerasScreenView, EditingAnIpCameraWithNoIpSendsNoIpButAlwaysThePassword)
{
    accountCameras = Json::array({ipCamera("n1", "Porch")});
    // Captured by reference, so one route refuses the first save and accepts the second from the
    // same open form.
    bool refuse = true;
    backend->route("PUT", "/cameras/update", [&](const RecordedRequest& r) {
        if (refuse)
            return FakeResponse::json(500, Json{{"message", "no"}});
        // The answer repeats the name it was sent, so the tile's text at the end shows the trimmed
        // name having gone to the server and back.
        return FakeResponse::envelope(Json{{"cameraId", "n1"}, {"name", r.json["name"]}, {"cameraType", "ip"}});
    });
    ASSERT_NE(openScreen(), nullptr);
    ASSERT_TRUE(loaded());
    chooseFromMenu(QStringLiteral("n1"), "menuEdit");
    ASSERT_TRUE(eventually([&] { return isShown(overlayItem("editCameraForm"), "editIpField"); }));
    EXPECT_EQ(st->property("editIp").toString(), "10.0.0.9");
    EXPECT_EQ(st->editStreamType(), "HLS");
    EXPECT_TRUE(st->property("editPassword").toString().isEmpty());
    // Clears the field before typing, since the form opens filled with the camera's values and the
    // typed text would otherwise be added to them.
    auto typeInto = [&](const char* field, const QString& text) {
        QQuickItem* input =
            find(find(overlayItem("editCameraForm"), QString::fromLatin1(field)), QStringLiteral("fieldInput"));
        ASSERT_NE(input, nullptr) << field;
        input->setProperty("text", QString());
        harness().type(input, text);
    };
    // Both inputs test trimming: "  Front porch " is sent as "Front porch", while three spaces
    // trim to nothing and take the ip key out of the request.
    typeInto("editNameField", QStringLiteral("  Front porch "));
    typeInto("editIpField", QStringLiteral("   "));
    screenshots(QStringLiteral("cameras_edit_"));

    harness().tap(find(overlayItem("editCameraForm"), QStringLiteral("editSave")));
    ASSERT_TRUE(eventually([&] { return shown.contains("Update failed"); })) << shown.join('|').toStdString();
    // A refused save leaves the form open, so the second tap below sends the same input without
    // typing it again.
    EXPECT_TRUE(isShown(harness().window().contentItem(), "editCameraForm"));

    refuse = false;
    harness().tap(find(overlayItem("editCameraForm"), QStringLiteral("editSave")));
    ASSERT_TRUE(eventually([&] { return !isShown(harness().window().contentItem(), "editCameraForm"); }));
    const auto puts = backend->requestsTo("PUT", "/cameras/update");
    ASSERT_EQ(puts.size(), 2);
    EXPECT_EQ(queryOf(puts[1], "cameraId"), "n1");
    // Compares the whole list of keys, so an ip sent as an empty string would fail as well. The
    // untouched username and stream type still go along, and so does the password, though empty.
    EXPECT_EQ(puts[1].jsonKeys(), (QStringList{"name", "username", "password", "streamType"}));
    EXPECT_EQ(puts[1].json["name"], "Front porch");
    EXPECT_EQ(puts[1].json["password"], "");
    EXPECT_EQ(puts[1].json["streamType"], "HLS");
    harness().settle();
    EXPECT_EQ(textOf(tile("n1"), "cameraTileName"), "Front porch");
}

TEST_F(CamerasScreenView, EditingAWebcamSendsItsNameAndAnEmptyPasswordOnly)
{
    cams.add(QStringLiteral("cam-1"), QStringLiteral("Desk camera"));
    accountCameras = Json::array({webcam("local_cam-1", "cam-1", "Desk camera", kThisComputer)});
    // The update succeeds but returns no camera record, so the new name has to come from what was
    // typed.
    backend->route("PUT", "/cameras/update", FakeResponse::envelope(Json::object()));
    ASSERT_NE(openScreen(), nullptr);
    ASSERT_TRUE(loaded());
    st->openEdit(QStringLiteral("local_cam-1"));
    EXPECT_FALSE(st->editIsIp());
    st->setProperty("editName", QStringLiteral(" Desk "));
    st->saveEdit();
    ASSERT_TRUE(eventually([&] { return backend->requestsTo("PUT", "/cameras/update").size() == 1; }));
    const auto put = backend->requestsTo("PUT", "/cameras/update").front();
    // A webcam has no username, stream type or ip to send, yet the empty password is still part of
    // the request, as for an IP camera.
    EXPECT_EQ(put.jsonKeys(), (QStringList{"name", "password"}));
    EXPECT_EQ(put.json["password"], "");
    // An answer without the record keeps the camera with its new name.
    ASSERT_TRUE(eventually([&] { return st->webcamName() == "Desk"; }));
    // The device id survives the edit. If the empty answer replaced the record, the camera would
    // lose its link to the attached webcam.
    EXPECT_EQ(st->localCameras().front().localDeviceId, "cam-1");
}

}  // namespace
