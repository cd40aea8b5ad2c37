// The add camera page through its QML view against the fake backend: the IP
// camera form (checks, trimming, the request, the notices, the way back to
// the cameras tab), this computer's webcams (fake webcams) saved, renamed and
// deleted with their notices and failures, and the embedded device form.
#include <gtest/gtest.h>

#include <QSysInfo>
#include <QtTest/QTest>

#include "app/core/service_registry.h"
#include "app/features/cameras/presentation/add_camera_screen_state.h"
#include "app/features/devices/presentation/add_device_screen_state.h"
#include "app/platform/preferences_store.h"
#include "app/platform/webcam_source.h"
#include "tests/features/devices/device_screen_fixture.h"
#include "tests/support/fake_webcam_source.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Puts the page on top of fake webcams and a fake account. A test first fills cams, accountCameras
// and its own write routes, then calls openPage. The list route reads accountCameras and listFails
// anew on each request, so a change made later shows up with the next reload.
class AddCameraScreen : public DeviceScreenFixture {
protected:
    void SetUp() override
    {
        DeviceScreenFixture::SetUp();
        // Done before a page is opened, so that its state finds the fake webcams and not the real
        // ones.
        ServiceRegistry::current().borrow<WebcamSource>(&cams);
        // The account's cameras as the backend keeps them; the routes below
        // change them like the real one.
        backend->route("GET", "/cameras", [this](const RecordedRequest&) {
            return listFails ? FakeResponse::json(500, Json{{"message", "down"}})
                             : FakeResponse::envelope(Json{{"cameras", accountCameras}});
        });
        // Two routes are pushed so that leaving the page can be told from staying: a successful
        // add has to replace the top one and keep "/dashboard" below it.
        navigator.pushNamed(QStringLiteral("/dashboard"));
        navigator.pushNamed(QStringLiteral("/dashboard/cameras/addcamera"));
    }

    // Opens the page, waits for the first load of the webcams and then selects the tab. It returns
    // a value, so it cannot use the fatal ASSERT macros; it returns null instead and the tests
    // assert on that.
    QQuickItem* openPage(int tab = 0)
    {
        QQuickItem* page = openWith(QStringLiteral("AddCameraScreen"), QVariant());
        st = stateOf<AddCameraScreenState>(page);
        EXPECT_NE(st, nullptr);
        if (!page || !st)
            return nullptr;
        EXPECT_TRUE(eventually([&] { return !st->loadingLocal(); }));
        // The page opens on tab 0, this computer's webcams, so that one needs no tap. Tab 1 is the
        // embedded device form and tab 2 the IP camera form.
        if (tab != 0)
            harness().tap(find(page, QStringLiteral("tab:%1").arg(tab)));
        harness().settle();
        return page;
    }

    // Looks up the field by its object name and then the text input inside it. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    void typeInto(QQuickItem* page, const char* field, const QString& text)
    {
        QQuickItem* input = find(find(page, QString::fromLatin1(field)), QStringLiteral("fieldInput"));
        ASSERT_NE(input, nullptr) << field;
        harness().type(input, text);
    }

    // A row as the list route returns it. Its host is "other", so a webcam shown as saved because
    // of it was matched by device id and not by host.
    static Json localCamera(const char* id, const char* deviceId, const char* name)
    {
        return Json{{"cameraId", id},          {"name", name},    {"cameraType", "local"}, {"localDeviceId", deviceId},
                    {"hostDeviceId", "other"}, {"isActive", true}};
    }

    FakeWebcamSource cams;
    Json accountCameras = Json::array();
    bool listFails = false;
    // Null until openPage sets it.
    AddCameraScreenState* st = nullptr;
};

TEST_F(AddCameraScreen, AnIpCameraNeedsANameAndAnAddressAndIsSentTrimmedWithThePasswordAsTyped)
{
    backend->route("POST", "/cameras", FakeResponse::envelope(Json{{"cameraId", "c9"}, {"name", "Garage"}}));
    QQuickItem* page = openPage(2);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(isShown(page, "cameraNameField"));

    // Blanks only in the name: nothing is sent.
    typeInto(page, "cameraNameField", QStringLiteral("   "));
    typeInto(page, "cameraAddressField", QStringLiteral(" 10.0.0.5 "));
    harness().tap(find(page, "addCameraSubmit"));
    ASSERT_TRUE(eventually([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown.last(), "Name and IP are required.");
    // Checked after the notice has appeared, when the tap has already been handled; checked
    // earlier, an empty list would prove nothing.
    EXPECT_TRUE(backend->requestsTo("POST", "/cameras").isEmpty());

    typeInto(page, "cameraNameField", QStringLiteral(" Garage "));
    typeInto(page, "cameraUsernameField", QStringLiteral("   "));
    // The blanks at both ends and in the middle have to survive, since they may be part of the
    // password.
    typeInto(page, "cameraPasswordField", QStringLiteral(" pass word "));
    harness().tap(find(page, "addCameraSubmit"));
    // Notices pile up in this list, so the second one is awaited by count; waiting for a non-empty
    // list would pass at once on the first.
    ASSERT_TRUE(eventually([&] { return shown.size() == 2; }));
    EXPECT_EQ(shown.last(), "Camera added successfully.");

    const auto posts = backend->requestsTo("POST", "/cameras");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].query.queryItemValue("userId"), "u1");
    // No user name: no "username" key at all.
    EXPECT_EQ(posts[0].jsonKeys(), (QStringList{"name", "ip", "password", "streamType"}));
    EXPECT_EQ(posts[0].json["name"], "Garage");
    EXPECT_EQ(posts[0].json["ip"], "10.0.0.5");
    EXPECT_EQ(posts[0].json["password"], " pass word ");
    // No stream type was picked, so this is the form's default.
    EXPECT_EQ(posts[0].json["streamType"], "RTSP");
    // The cameras tab in place of this page.
    EXPECT_EQ(navigator.routeNames(), (QStringList{"/dashboard", "/dashboard/cameras"}));
}

TEST_F(AddCameraScreen, AFailedAddKeepsTheFormAsTypedAndSendsTheUserNameAndStreamTypeChosen)
{
    backend->route("POST", "/cameras", FakeResponse::json(500, Json{{"message", "no"}}));
    QQuickItem* page = openPage(2);
    ASSERT_NE(page, nullptr);
    typeInto(page, "cameraNameField", QStringLiteral("Porch"));
    typeInto(page, "cameraAddressField", QStringLiteral("rtsp://porch"));
    typeInto(page, "cameraUsernameField", QStringLiteral(" admin "));
    // Set on the state and not through the picker; the check below then shows that the picker
    // follows the state.
    st->setStreamType(QStringLiteral("HLS"));
    harness().settle();
    EXPECT_EQ(textOf(find(page, "streamTypePicker"), "dropdownValue"), "HLS");
    harness().tap(find(page, "addCameraSubmit"));
    ASSERT_TRUE(eventually([&] { return !shown.isEmpty(); }));
    // The notice is a fixed text: the backend's own message, "no", is not shown.
    EXPECT_EQ(shown.last(), "Failed to add camera");

    const auto posts = backend->requestsTo("POST", "/cameras");
    ASSERT_EQ(posts.size(), 1);
    // The password was never typed and its key is sent all the same, unlike a blank user name,
    // whose key is left out.
    EXPECT_EQ(posts[0].jsonKeys(), (QStringList{"name", "ip", "username", "password", "streamType"}));
    EXPECT_EQ(posts[0].json["username"], "admin");
    EXPECT_EQ(posts[0].json["streamType"], "HLS");
    // Still here, with what was typed, and the button back to itself.
    EXPECT_EQ(navigator.routeNames(), (QStringList{"/dashboard", "/dashboard/cameras/addcamera"}));
    EXPECT_EQ(textOf(find(page, "cameraNameField"), "fieldInput"), "Porch");
    // Trimming applies to the request only: "admin" was sent, while the field keeps its blanks.
    EXPECT_EQ(textOf(find(page, "cameraUsernameField"), "fieldInput"), " admin ");
    EXPECT_FALSE(st->adding());
    EXPECT_EQ(find(page, "addCameraSubmit")->property("label").toString(), "Add Camera");
    screenshots(QStringLiteral("add_camera_ip_"));
}

TEST_F(AddCameraScreen, SavingAWebcamRegistersItUnderTheHostIdAlreadyStored)
{
    cams.add(QStringLiteral("cam-1"), QStringLiteral("Front camera"));
    cams.add(QStringLiteral("cam-2"), QString());
    // The same webcam listed twice: the later record is the one that counts.
    accountCameras.push_back(localCamera("old", "cam-1", "Old name"));
    accountCameras.push_back(localCamera("l1", "cam-1", "Desk cam"));
    // An IP camera shares the account's list with the local ones and must not disturb the matching
    // of webcams.
    accountCameras.push_back(Json{{"cameraId", "ip1"}, {"name", "Garden"}, {"cameraType", "ip"}, {"ip", "x"}});
    // Written by the cameras screen before this page ever ran.
    PreferencesStore::instance().setString(QStringLiteral("device_id"), QStringLiteral("linux_desk"));
    // Stores what was sent as a new row "l2" in the account's list, so that the next load finds
    // "cam-2" there and its state can turn to "Saved".
    backend->route("POST", "/cameras/local/upsert", [this](const RecordedRequest& r) {
        for (const auto& cam : r.json["cameras"]) {
            Json row = cam;
            row["cameraId"] = "l2";
            accountCameras.push_back(row);
        }
        // The answer carries no camera, so the new id can reach the page only through the list.
        return FakeResponse::envelope(nullptr);
    });

    QQuickItem* page = openPage();
    ASSERT_NE(page, nullptr);
    QQuickItem* first = find(page, "localCamera:0");
    QQuickItem* second = find(page, "localCamera:1");
    ASSERT_TRUE(first && second);
    // The row shows the webcam's own label; the name it was saved under is kept apart and read
    // through savedName.
    EXPECT_EQ(textOf(first, "localCameraName"), "Front camera");
    EXPECT_EQ(textOf(first, "localCameraState"), "Saved");
    EXPECT_TRUE(isShown(first, "renameLocal"));
    EXPECT_TRUE(isShown(first, "deleteLocal"));
    EXPECT_FALSE(isShown(first, "saveLocal"));
    // From record "l1", the later of the two for "cam-1"; the earlier one would give "Old name".
    EXPECT_EQ(st->savedName(QStringLiteral("cam-1")), "Desk cam");
    // A webcam without a label is named by its place.
    EXPECT_EQ(textOf(second, "localCameraName"), "Camera 2");
    EXPECT_EQ(textOf(second, "localCameraState"), "Not saved");
    // A webcam that is not saved offers only saving, and a saved one only renaming and deleting.
    EXPECT_FALSE(isShown(second, "renameLocal"));
    EXPECT_FALSE(isShown(second, "deleteLocal"));
    EXPECT_TRUE(isShown(second, "saveLocal"));
    screenshots(QStringLiteral("add_camera_local_"));

    harness().tap(find(second, "saveLocal"));
    ASSERT_TRUE(eventually([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown.last(), "Local camera saved");
    const auto upserts = backend->requestsTo("POST", "/cameras/local/upsert");
    ASSERT_EQ(upserts.size(), 1);
    EXPECT_EQ(upserts[0].query.queryItemValue("userId"), "u1");
    const Json& sent = upserts[0].json["cameras"];
    ASSERT_EQ(sent.size(), 1u);
    // The keys are collected in the order they were sent. Only the first eight are compared, so
    // the order of these is fixed while further keys may follow.
    QStringList keys;
    for (auto it = sent[0].begin(); it != sent[0].end(); ++it)
        keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys.mid(0, 8),
              (QStringList{"localDeviceId", "name", "localLabel", "localIndex", "localVendor", "localModel",
                           "hostDeviceId", "hostDeviceName"}));
    EXPECT_EQ(sent[0]["localDeviceId"], "cam-2");
    EXPECT_EQ(sent[0]["name"], "Camera 2");
    // The index counts from zero and the name from one, so the second webcam is "Camera 2" with
    // index 1.
    EXPECT_EQ(sent[0]["localIndex"], 1);
    // The id stored beforehand is used as it is; the check on the preferences below makes sure
    // that saving did not replace it.
    EXPECT_EQ(sent[0]["hostDeviceId"], "linux_desk");
    // The second half is read from the machine that runs the test, so no host name has to be
    // written down here.
    EXPECT_EQ(sent[0]["hostDeviceName"], ("linux - " + QSysInfo::machineHostName()).toStdString());
    EXPECT_EQ(PreferencesStore::instance().getString(QStringLiteral("device_id")), "linux_desk");
    // Reloaded: now saved.
    ASSERT_TRUE(eventually([&] { return textOf(find(page, "localCamera:1"), "localCameraState") == "Saved"; }));
}

TEST_F(AddCameraScreen, RenameWithABlankNameSendsTheOldNameAndDeleteAndItsFailuresTellTheUser)
{
    cams.add(QStringLiteral("cam-1"), QStringLiteral("Front camera"));
    accountCameras.push_back(localCamera("l1", "cam-1", "Desk cam"));
    backend->route("PUT", "/cameras/update", FakeResponse::envelope(Json{{"cameraId", "l1"}, {"name", "Desk cam"}}));
    // Read by the route on each request, so changing it later turns the same route from failing to
    // succeeding.
    bool deleteFails = true;
    backend->route("DELETE", "/cameras/delete", [&](const RecordedRequest&) {
        if (deleteFails)
            return FakeResponse::json(500, Json{{"message", "busy"}});
        // Emptying the account's list is what lets the row go back to "Not saved" after the
        // reload.
        accountCameras = Json::array();
        return FakeResponse::envelope(nullptr);
    });
    QQuickItem* page = openPage();
    ASSERT_NE(page, nullptr);

    harness().tap(find(find(page, "localCamera:0"), "renameLocal"));
    // The content of a Qt Quick popup is placed in the window's overlay and not under the page, so
    // the dialog is reached through a property and searched from its contentItem.
    auto* dialog = page->property("renameDialog").value<QObject*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(eventually([&] { return dialog->property("opened").toBool(); }));
    QQuickItem* popup = dialog->property("contentItem").value<QQuickItem*>();
    EXPECT_EQ(textOf(popup, "dialogTitle"), "Rename Local Camera");
    QQuickItem* field = find(popup, "renameField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->property("label").toString(), "Name");
    // Starts from the saved name, not from the webcam's label "Front camera".
    EXPECT_EQ(textOf(field, "fieldInput"), "Desk cam");
    // Everything typed over with blanks.
    QQuickItem* input = find(field, "fieldInput");
    // Key events go to the item with focus. Selecting everything first makes the blanks replace
    // "Desk cam"; added to it, they would leave a name that is not blank.
    input->forceActiveFocus();
    QTest::keyClick(&harness().window(), Qt::Key_A, Qt::ControlModifier);
    harness().type(input, QStringLiteral("   "));
    harness().tap(find(popup, "dialogConfirm"));
    ASSERT_TRUE(eventually([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown.last(), "Local camera updated");
    const auto puts = backend->requestsTo("PUT", "/cameras/update");
    ASSERT_EQ(puts.size(), 1);
    // Compared as raw text: the blank entry fell back to the old name, and the body holds nothing
    // but the name. The camera is given in the query, by its account id "l1" and not by "cam-1".
    EXPECT_EQ(puts[0].body, R"({"name":"Desk cam"})");
    EXPECT_EQ(puts[0].query.queryItemValue("cameraId"), "l1");

    harness().tap(find(find(page, "localCamera:0"), "deleteLocal"));
    ASSERT_TRUE(eventually([&] { return shown.size() == 2; }));
    EXPECT_EQ(shown.last(), "Delete failed");
    // A failed delete leaves the row as it was, so the same button can be tapped again below.
    EXPECT_EQ(textOf(find(page, "localCamera:0"), "localCameraState"), "Saved");

    deleteFails = false;
    harness().tap(find(find(page, "localCamera:0"), "deleteLocal"));
    ASSERT_TRUE(eventually([&] { return shown.size() == 3; }));
    EXPECT_EQ(shown.last(), "Local camera deleted");
    const auto deletes = backend->requestsTo("DELETE", "/cameras/delete");
    // The refused attempt counts too, so the successful request is the second one, at index 1.
    ASSERT_EQ(deletes.size(), 2);
    EXPECT_EQ(deletes[1].query.queryItemValue("cameraId"), "l1");
    EXPECT_EQ(deletes[1].query.queryItemValue("userId"), "u1");
    ASSERT_TRUE(eventually([&] { return textOf(find(page, "localCamera:0"), "localCameraState") == "Not saved"; }));
}

TEST_F(AddCameraScreen, FailuresOfSaveAndRenameAndOfTheListAreShown)
{
    cams.add(QStringLiteral("cam-1"), QStringLiteral("Front camera"));
    cams.add(QStringLiteral("cam-2"), QStringLiteral("Side camera"));
    // Only "cam-1" is saved, so it serves for the rename, while "cam-2" still has its save button.
    accountCameras.push_back(localCamera("l1", "cam-1", "Desk cam"));
    backend->route("POST", "/cameras/local/upsert",
                   FakeResponse::json(500, Json{{"success", false}, {"message", "Host unknown"}}));
    backend->route("PUT", "/cameras/update", FakeResponse::json(404, Json{{"message", "gone"}}));
    QQuickItem* page = openPage();
    ASSERT_NE(page, nullptr);

    harness().tap(find(find(page, "localCamera:1"), "saveLocal"));
    ASSERT_TRUE(eventually([&] { return !shown.isEmpty(); }));
    // Unlike the failed rename below, a failed save passes on the status and the backend's
    // message.
    EXPECT_EQ(shown.last().toStdString(), "Failed to save local camera: ApiException(500): Host unknown");

    // Called on the state directly, past the dialog. It takes the webcam's device id, not the
    // account's camera id "l1".
    runSync(st->renameNow(QStringLiteral("cam-1"), QStringLiteral("New")));
    EXPECT_EQ(shown.last(), "Update failed");
    EXPECT_EQ(backend->requestsTo("PUT", "/cameras/update")[0].body, R"({"name":"New"})");

    // Without the account's list no webcam is offered.
    listFails = true;
    // Both webcams are still attached and the first load succeeded, so the empty page comes from
    // the failed list alone.
    runSync(st->reloadNow());
    harness().settle();
    EXPECT_TRUE(isShown(page, "noLocalCameras"));
    EXPECT_EQ(textOf(page, "noLocalCameras"), "No local cameras detected.");
}

TEST_F(AddCameraScreen, TheSystemsOwnCameraTabIsTheDeviceFormFixedToCameras)
{
    QQuickItem* page = openPage(1);
    ASSERT_NE(page, nullptr);
    QQuickItem* form = find(page, "AddDeviceScreen");
    ASSERT_NE(form, nullptr);
    // The embedded form has a state of its own, apart from the one openPage stored.
    auto* device = stateOf<AddDeviceScreenState>(form);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->type(), DeviceType::Camera);
    EXPECT_TRUE(device->typeLocked());
    // The lock is checked twice, in the state and in the view, since a locked type with a picker
    // that can still be used would mislead the user.
    EXPECT_FALSE(find(form, "deviceTypePicker")->isEnabled());
    // Inside this page's frame, not a frame of its own.
    EXPECT_EQ(find(form, "dashboardScaffold"), nullptr);
    EXPECT_TRUE(isShown(form, "addDeviceForm"));
    screenshots(QStringLiteral("add_camera_device_"));
}

}  // namespace
