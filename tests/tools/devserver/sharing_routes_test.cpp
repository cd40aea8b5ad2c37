// The local backend's camera and sharing routes answer the application's own
// clients: the demo account's cameras, its share with its connected demo
// person, a share replaced and revoked, and devices of others refused; and
// the sharing page's load, with Mia Chen's shared garage door among the
// account's devices, her as owner and the usage figures; Mia in the group
// "Family" with a set that edits and saves, sockets included; and a share
// with her made with the code the terminal shows, then revoked.
#include <gtest/gtest.h>

#include <QQuickItem>

#include <algorithm>

#include "app/core/debug_print.h"
#include "app/features/connections/data/camera_sharing_api.h"
#include "app/features/sharing/presentation/share_confirm_dialog_state.h"
#include "app/features/sharing/presentation/sharing_screen_state.h"
#include "app/services/cameras/cameras_service.h"
#include "app/shared/services/connections_api.h"
#include "tests/support/api_fixture.h"
#include "tests/support/app_window.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_input.h"
#include "tests/support/window_shots.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Runs the app's sharing clients, the sharing page's state and the real root window against a
// server in the same process, signed in as its demo account. Each test gets a fresh server and
// demo account, so one test's edits and revokes do not reach the next. The tests mostly change
// something through a client or screen state and then read it back with a new request. Mia, the
// demo account's connected person, is the other side of the shares.
class DevServerSharing : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        const devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
    }
    devserver::DevServer server;
    devserver::DemoAccount demo;
};

TEST_F(DevServerSharing, DemoCamerasAndTheShareWithTheConnectedPerson)
{
    const QList<CameraItem> cameras = runSync(CamerasService::list(demo.userId));
    ASSERT_EQ(cameras.size(), 3);
    EXPECT_EQ(cameras[0].cameraType, "iot");
    EXPECT_TRUE(cameras[1].isLocal());
    EXPECT_TRUE(cameras[1].id.startsWith("local_"));
    // The list is asked for by user id, and an id other than the signed-in account's is refused
    // instead of giving an empty list.
    EXPECT_THROW(runSync(CamerasService::list("someone-else")), ApiException);

    const QList<ConnectionListItem> connected = runSync(ConnectionsApi::list("connected"));
    ASSERT_EQ(connected.size(), 1);
    const QString mia = connected[0].user.userId;
    // Lists are compared in order here and below, so the server has to keep the order in which ids
    // were shared.
    EXPECT_EQ(runSync(CameraSharingApi::sharedWith(mia)),
              (QStringList{cameras[0].id, QStringLiteral("demo-plug-") + demo.userId}));

    // The new list replaces the old one whole: cameras[0] drops out because it isn't named again,
    // the plug stays and cameras[1] comes in.
    runSync(CameraSharingApi::setShared(mia, {QStringLiteral("demo-plug-") + demo.userId, cameras[1].id}));
    EXPECT_EQ(runSync(CameraSharingApi::sharedWith(mia)),
              (QStringList{QStringLiteral("demo-plug-") + demo.userId, cameras[1].id}));
    // Each of these two calls has one wrong argument: first a device the account doesn't own,
    // shared with a real person, then an own camera shared with an unknown person.
    EXPECT_THROW(runSync(CameraSharingApi::setShared(mia, {QStringLiteral("not-mine")})), ApiException);
    EXPECT_THROW(runSync(CameraSharingApi::setShared(QStringLiteral("nobody"), {cameras[0].id})), ApiException);

    runSync(CameraSharingApi::revokeAll(mia));
    // With no share left the answer is an empty list, not an error.
    EXPECT_TRUE(runSync(CameraSharingApi::sharedWith(mia)).isEmpty());
}

TEST_F(DevServerSharing, TheSharingPageHasDevicesBothWaysMiaAndTheUsage)
{
    const QString mia = server.store().findByLogin("mia@casoru.test")->id;
    // Must exist before the loads to catch their lines. The log is checked beside errorText(), so
    // a source that failed is noticed there too.
    ScopedDebugCapture log;
    SharingScreenState s;
    runSync(s.loadData());
    runSync(s.loadUsage());
    EXPECT_EQ(s.errorText(), "");
    EXPECT_FALSE(log.contains("[Sharing] a source failed")) << log.lines().join('\n').toStdString();

    QStringList types;
    const DeviceItem* garage = nullptr;
    for (const DeviceItem& d : s.devices()) {
        // Keeps each type once, in order of first appearance, so several cameras add a single
        // "camera". The comparison below therefore checks the order of the kinds as well as their
        // presence.
        if (!types.contains(d.type))
            types << d.type;
        if (d.deviceName == "Mia's garage door")
            garage = &d;
    }
    EXPECT_EQ(types,
              (QStringList{"extension", "temperature", "camera", "socket", "ir", "hub", "flamedetector", "gasdetector",
                           "curtain", "garagedoor"}));
    ASSERT_TRUE(garage);
    EXPECT_EQ(garage->ownerUserId, mia);
    EXPECT_EQ(s.accessibleIds(), QStringList{garage->deviceId});
    EXPECT_EQ(s.ownerMap().value(mia), "mia@casoru.test");

    ASSERT_EQ(s.people().size(), 1);
    EXPECT_EQ(s.people()[0].sharedUserId, mia);
    // These figures make up the banner text checked below: used 1, limit 3 and plan "free" read as
    // "1 of 3 people (Free plan)".
    EXPECT_EQ(s.used(), 1);
    EXPECT_EQ(s.limit(), 3);
    EXPECT_EQ(s.planKey(), "free");
    // What the page shows of it: the banner and her door alone under "Shared With Me".
    EXPECT_EQ(s.usageText(), "Sharing with 1 of 3 people (Free plan).");
    const QVariantList cards = s.sharedWithMeCardRows();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0].toMap().value("title").toString(), "Mia's garage door");
    EXPECT_EQ(cards[0].toMap().value("lines").toStringList(), QStringList{"Owner: mia@casoru.test"});

    // Mia's garage door answers the demo account's commands, as a shared device does.
    ApiRequestOptions o;
    o.method = "POST";
    // The user id is the demo account's, while the door belongs to Mia, so the command passes on
    // shared access and not on ownership.
    o.query = {{"userId", demo.userId}, {"garageDoorId", garage->deviceId}};
    EXPECT_NO_THROW(runSync(ApiClient::request("/GarageDoor/open", o)));
}

TEST_F(DevServerSharing, MiaStandsInFamilyAndHerEditedSetSavesWithThePlugsSockets)
{
    SharingScreenState s;
    runSync(s.loadData());
    const QVariantList sections = s.peopleSections();
    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(sections[0].toMap().value("title").toString(), "Family");
    ASSERT_EQ(s.people().size(), 1);
    // Kept as a value and used again after the save and the reload, so a person's key must stay
    // the same across both.
    const QString key = s.people()[0].key();
    const QString plug = QStringLiteral("demo-plug-") + demo.userId;
    // Her whole plug holds its sockets; the card's hub row lists its TV.
    EXPECT_EQ(s.personRowState(key, "plug", plug, plug), 2);
    QStringList hubRows;
    for (const QVariant& g : s.inviteGroups()) {
        // Only the group titled "Hub" is collected; without one the list stays empty and the
        // comparison fails.
        if (g.toMap().value("title") == "Hub") {
            for (const QVariant& r : g.toMap().value("rows").toList())
                hubRows << r.toMap().value("title").toString();
        }
    }
    EXPECT_EQ(hubRows, (QStringList{"Home hub", "Living room TV"}));

    // A socket is named by its number together with its plug's id, while a plain device leaves the
    // last id empty. Both edits stay in the page's state until savePersonNow() sends them.
    s.setPersonRow(key, "socket", "2", plug, false);
    s.setPersonRow(key, "device", QStringLiteral("demo-temp-") + demo.userId, "", true);
    ASSERT_TRUE(s.personChanged(key));
    runSync(s.savePersonNow(key));
    EXPECT_EQ(s.errorText(), "");
    EXPECT_EQ(s.infoText(), "Updated access");

    // Loads again so that the row states below come from the server and not from the edits still
    // held by the page.
    runSync(s.loadData());
    ASSERT_EQ(s.people().size(), 1);
    // The plug's row was 2 when she had all of it; with socket 2 taken away it is 1, a partly
    // shared plug.
    EXPECT_EQ(s.personRowState(key, "plug", plug, plug), 1) << "one socket left";
    EXPECT_EQ(s.personRowState(key, "device", QStringLiteral("demo-temp-") + demo.userId, ""), 2);
    EXPECT_EQ(s.peopleSections()[0].toMap().value("title").toString(), "Family") << "a save keeps her group";
}

// The demo account's sharing page in the real root window: Mia's card under
// "Family", opened on her devices.
TEST_F(DevServerSharing, TheRootWindowShowsMiasCardUnderFamily)
{
    AppWindow w;
    ASSERT_TRUE(w.ok()) << w.error().toStdString();
    w.navigator()->pushNamedAndRemoveAll(QStringLiteral("/dashboard/sharing"));
    // Both pointers are looked up anew on every poll, because the items may not exist yet when the
    // wait begins. Once the wait has succeeded, both are set.
    QQuickItem* page = nullptr;
    QQuickItem* card = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] {
            page = QmlHarness::find(w.topScreen(), QStringLiteral("SharingScreen"));
            QQuickItem* family = page ? QmlHarness::find(page, QStringLiteral("peopleGroup_Family")) : nullptr;
            // Searched inside the "Family" group only, so a card standing under another group
            // would not satisfy the wait.
            card = family
                ? QmlHarness::find(family,
                                   QStringLiteral("personCard_") + server.store().findByLogin("mia@casoru.test")->id)
                : nullptr;
            return card && card->isVisible();
        },
        8000));
    w.waitForPagesShown();
    QQuickItem* label = QmlHarness::find(card, QStringLiteral("personLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->property("text").toString(), "mia@casoru.test");
    QQuickItem* flick = QmlHarness::find(page, QStringLiteral("sharingPage"));
    ASSERT_NE(flick, nullptr);
    // The tap lands at a place in the window, so the card must be scrolled into view first.
    // Mapping to the content item gives a position that doesn't depend on the current scroll: a
    // card at 900 sets contentY to 800 and stands 100 below the top.
    flick->setProperty("contentY",
                       card->mapToItem(flick->property("contentItem").value<QQuickItem*>(), QPointF()).y() - 100);
    // The condition never holds, so this is simply a pause of 100 ms that keeps events running;
    // its result is not used.
    w.waitFor([] { return false; }, 100);
    tapItem(w.window(), label);
    QQuickItem* body = QmlHarness::find(card, QStringLiteral("personBody"));
    // The height is checked as well as the visibility, so the card has to have really opened
    // before its position is measured again.
    ASSERT_TRUE(w.waitFor([&] { return body && body->isVisible() && body->height() > 0; }, 3000));
    // The open card at the top of the view.
    const qreal most = std::max<qreal>(0, flick->property("contentHeight").toReal() - flick->height());
    const qreal top = card->mapToItem(flick->property("contentItem").value<QQuickItem*>(), QPointF()).y() - 40;
    // With content 1500 high in a view of 700 the limit is 800, so a wanted position of 860
    // becomes 800 and the page does not scroll past its end.
    flick->setProperty("contentY", std::clamp<qreal>(top, 0, most));
    w.waitFor([] { return false; }, 100);
    casoru::testing::saveWindowShots(w, QStringLiteral("sharing_demo_"));
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

TEST_F(DevServerSharing, TheDemoAccountSharesWithMiaByCodeAndRevokesHer)
{
    QStringList printed;
    // Replaces the silent log from SetUp() before the invite is sent, since the code is read from
    // these lines.
    server.log = [&](const QString& line) { printed << line; };
    const QString mia = server.store().findByLogin("mia@casoru.test")->id;
    // The demo account starts out sharing with her, so that share is removed first; the person
    // found at the end must then come from the invite.
    runSync(CameraSharingApi::revokeAll(mia));
    SharingScreenState s;
    runSync(s.loadData());
    ASSERT_TRUE(s.people().isEmpty());
    const QString plug = QStringLiteral("demo-plug-") + demo.userId;
    s.setEmail("mia@casoru.test");
    s.setGroupName("Family");
    s.setInviteTicked(plug, true);
    s.invite();
    // The invite only leads to the dialog; the share itself waits for the right code.
    ASSERT_TRUE(waitUntil([&] { return s.confirmDialog() != nullptr; }, 5000));
    ShareConfirmDialogState* d = s.confirmDialog();
    EXPECT_TRUE(d->message().startsWith("Enter the code we sent to " + demo.email + " to share 1 device ("));

    // The code as the run terminal shows it.
    QString code;
    // There is no early exit, so the last matching line wins. The section after the final ": " is
    // the code itself: a line ending in "confirmation code for" the address, then ": 123456",
    // gives "123456".
    for (const QString& line : printed) {
        if (line.contains("share confirmation code for " + demo.email + ": "))
            code = line.section(": ", -1);
    }
    // Also catches the case where no line matched, since the code is then empty; the printed lines
    // are shown to help find out why.
    ASSERT_EQ(code.size(), 6) << printed.join('\n').toStdString();
    // Picks a code certain to be wrong: "000000", or "111111" if the real code happens to be
    // "000000".
    d->setCode("000000" == code ? "111111" : "000000");
    runSync(d->confirmNow());
    EXPECT_EQ(d->errorText(), "That code is not valid or has expired.");
    // The same dialog takes the right code after the wrong one, so a single failed try must
    // neither close it nor use up the code.
    d->setCode(code);
    runSync(d->confirmNow());
    // Waits for the person to appear and for the page to be neither busy nor loading, so the
    // checks below don't read a list that is still being renewed.
    ASSERT_TRUE(waitUntil([&] { return s.people().size() == 1 && !s.busy() && !s.loading(); }, 5000));
    EXPECT_EQ(s.people()[0].sharedUserId, mia);
    EXPECT_EQ(s.people()[0].sharedEmail, "mia@casoru.test");
    EXPECT_TRUE(s.people()[0].deviceIds.contains(plug));
    ASSERT_EQ(s.people()[0].groups.size(), 1);
    EXPECT_EQ(s.people()[0].groups[0].groupName, "Family");

    // Revokes by the page's key for the person, not by user id as the client call above does, and
    // the list must be empty afterwards without a separate load here.
    runSync(s.revokeAllNow(s.people()[0].key()));
    EXPECT_EQ(s.errorText(), "");
    EXPECT_TRUE(s.people().isEmpty());
}

}  // namespace
