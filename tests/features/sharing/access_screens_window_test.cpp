// The invitation, access-requests and home screens and the access sheets in
// the real root window, against the fake backend.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQuickItem>

#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::FakeResponse;
using casoru::testing::Json;
using casoru::testing::RecordedRequest;

// Adds the invitation reply and the helpers for finding items and driving sheets to the window
// fixture. A test signs in, pushes a screen, and then may open a sheet, because openSheet passes
// the screen on top as the sheet's context.
class AccessScreensInTheWindow : public casoru::testing::WindowTest {
protected:
    void routeInvitation()
    {
        // The payload sits inside a further data key, the wrapped form that the client has to
        // open. The two device ids produce the "2 devices" text, and no link is given, so the
        // screen must build one from the token. The distant expiry keeps the invitation current
        // whenever the test is run.
        backend->route("GET", "/invitations/demo-invite",
                       FakeResponse::envelope(Json{{"data",
                                                    {{"token", "demo-invite"},
                                                     {"code", "482913"},
                                                     {"proposedAccessLevel", "view"},
                                                     {"deviceIds", Json::array({"d1", "d2"})},
                                                     {"expiresAt", "2999-03-01T10:00:00Z"}}}}));
    }

    bool shows(QQuickItem* page, const char* name)
    {
        // The item is looked up again on each try, because it may not exist until the reply has
        // been drawn. Existing is not enough either: the invitation card is in the page while
        // hidden when the load fails, so visibility is part of the condition. The result is false
        // when the wait runs out.
        return window().waitFor([&] {
            QQuickItem* i = find(page, QString::fromLatin1(name));
            return i && i->isVisible();
        });
    }

    // Runs a function of the sheets' singleton with the screen as context.
    void openSheet(const char* call)
    {
        // Compiles a small QML object around the call text, because the singleton is reached
        // through a QML import. A call such as "showX(context, 'd1')" becomes the body of open as
        // AccessSheets.showX(context, 'd1'), so it may use the name context and must be valid
        // JavaScript.
        QQmlComponent component(window().engine());
        component.setData(QByteArray("import QtQuick\nimport Casoru.Features\nQtObject {\n"
                                     "  function open(context) { AccessSheets.") +
                              call + "}\n}",
                          QUrl());
        // create() hands the object to its caller, and the smart pointer takes it over. Opening
        // another sheet releases the previous caller object. If the QML does not compile, the
        // pointer is null and the component's error text is printed.
        sheetCaller_.reset(component.create());
        ASSERT_NE(sheetCaller_, nullptr) << component.errorString().toStdString();
        // Parameters of a QML function are passed as QVariant, so the screen is wrapped in one;
        // the argument type has to match for the method to be found by name.
        QMetaObject::invokeMethod(sheetCaller_.get(), "open",
                                  Q_ARG(QVariant, QVariant::fromValue<QObject*>(window().topScreen())));
    }

    // Dismisses the open sheet, as Escape does, and waits until it is gone.
    void closeSheet(const char* name)
    {
        // The key goes to the window, not to an item, so the sheet has to handle it as it would a
        // real one. The wait ends when the item can no longer be found in the scene, not merely
        // when it is hidden.
        QTest::keyClick(window().window(), Qt::Key_Escape);
        EXPECT_TRUE(window().waitFor([&] { return findInScene(QString::fromLatin1(name)) == nullptr; }, 3000));
    }

    // The caller object was created with the window's engine, so it is released before the base
    // class tears down. Left to the member's destructor, it would go after that.
    void TearDown() override
    {
        sheetCaller_.reset();
        WindowTest::TearDown();
    }

    // Keeps the calling object alive after openSheet returns, while the sheet it opened is on
    // screen.
    std::unique_ptr<QObject> sheetCaller_;
};

TEST_F(AccessScreensInTheWindow, AnInvitationShowsItsOfferAndDeclineLeavesTheScreen)
{
    routeInvitation();
    backend->route("POST", "/invitations/demo-invite/decline", FakeResponse::envelope(nullptr));
    ASSERT_TRUE(openSignedIn());
    // The token is part of the path here; the next test hands it over as an argument to
    // /dashboard/invite. Both ways must lead to the same screen and the same request.
    QQuickItem* page = push("/dashboard/invite/demo-invite", {}, "InvitationAcceptScreen");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(shows(page, "invitationCard"));
    EXPECT_EQ(textOf(page, "invitationDevices"), "2 devices");
    EXPECT_EQ(textOf(page, "invitationAccess"), "Access: View only");
    EXPECT_EQ(textOf(page, "invitationCode"), "Code: 482913");
    EXPECT_EQ(textOf(page, "invitationLink"), "casoru://invite/demo-invite");
    QQuickItem* accept = find(page, "acceptInvitation");
    ASSERT_NE(accept, nullptr);
    // Accepting is shown but cannot be used, and the note beside it says so. The property is the
    // control's own "disabled", which has to be true, not the item's enabled flag.
    EXPECT_TRUE(accept->property("disabled").toBool());
    EXPECT_EQ(textOf(page, "acceptUnavailable"), "Not available yet");
    casoru::testing::saveWindowShots(window(), "invitation_");

    click(find(page, "declineInvitation"));
    // The notice and the departure are awaited one after the other, since they need not happen in
    // the same moment. On failure all notices seen so far are printed.
    ASSERT_TRUE(window().waitFor([&] { return notices.contains("Invitation declined."); }, 4000))
        << notices.join("|").toStdString();
    EXPECT_TRUE(window().waitFor([&] { return !topIs("InvitationAcceptScreen"); }, 4000));
    // One press must send one decline.
    EXPECT_EQ(backend->requestsTo("POST", "/invitations/demo-invite/decline").size(), 1);
}

TEST_F(AccessScreensInTheWindow, ARefusedDeclineShowsTheServersMessageAndTheScreenStays)
{
    routeInvitation();
    backend->route("POST", "/invitations/demo-invite/decline",
                   FakeResponse::json(409, {{"success", false}, {"message", "Already answered"}}));
    ASSERT_TRUE(openSignedIn());
    QQuickItem* page = push("/dashboard/invite", QString("demo-invite"), "InvitationAcceptScreen");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(shows(page, "invitationCard"));
    click(find(page, "declineInvitation"));
    // The refusal is shown in the server's words, which also marks the moment when the answer has
    // arrived and the checks below make sense.
    ASSERT_TRUE(window().waitFor([&] { return notices.contains("Already answered"); }, 4000));
    // The condition is false on purpose, so the wait uses up its 200 ms. That gives a mistaken
    // departure time to happen; checking at once could pass before the screen had left.
    window().waitFor([] { return false; }, 200);
    EXPECT_TRUE(topIs("InvitationAcceptScreen"));
    // The button must stop loading after a refusal, or the user could not try again.
    EXPECT_FALSE(find(page, "declineInvitation")->property("loading").toBool());
}

TEST_F(AccessScreensInTheWindow, AnInvitationThatDoesNotLoadSaysWhy)
{
    backend->route("GET", "/invitations/*", FakeResponse::json(404, {{"success", false}, {"message", "Gone"}}));
    ASSERT_TRUE(openSignedIn());
    // The token holds a slash and a space and is passed as an argument, so it does not get split
    // by the app's own route.
    QQuickItem* page = push("/dashboard/invite", QString("a/b c"), "InvitationAcceptScreen");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(shows(page, "invitationError"));
    EXPECT_EQ(find(page, "invitationError")->property("subtitle").toString(), "Gone");
    EXPECT_FALSE(find(page, "invitationCard")->isVisible());
    // Requests are looked up by their decoded path, where the token's slash looks like a
    // separator. The raw path then proves that it was sent as one encoded segment.
    ASSERT_EQ(backend->requestsTo("GET", "/invitations/a/b c").size(), 1);
    EXPECT_EQ(backend->requestsTo("GET", "/invitations/a/b c")[0].rawPath, "/invitations/a%2Fb%20c");

    // A second screen is pushed over the first, and the lookups use its own page, so the earlier
    // error cannot be mistaken for this one. The subtitle is the fixed sentence, because no server
    // reply exists for this token.
    QQuickItem* dots = push("/dashboard/invite", QString(".."), "InvitationAcceptScreen");
    ASSERT_NE(dots, nullptr);
    ASSERT_TRUE(shows(dots, "invitationError"));
    EXPECT_EQ(find(dots, "invitationError")->property("subtitle").toString(), "This invitation is no longer valid.");
    casoru::testing::saveWindowShots(window(), "invitation_invalid_");
    // Counts the requests whose path starts with /invitations, whatever follows. One is expected,
    // from the first screen; a second would mean that ".." had been sent.
    int invitationReads = 0;
    for (const RecordedRequest& r : backend->requests())
        invitationReads += r.path.startsWith("/invitations") ? 1 : 0;
    EXPECT_EQ(invitationReads, 1);
}

TEST_F(AccessScreensInTheWindow, TheRequestsScreenShowsEveryListThatLoadedAndNoBanner)
{
    backend->route("GET", "/access/requests/incoming",
                   FakeResponse::envelope(Json::array({Json{{"resourceName", "Living room plug"},
                                                            {"requesterEmail", "leo@casoru.test"},
                                                            {"requestedAccess", "view"}}})));
    backend->route("GET", "/access/requests/outgoing",
                   FakeResponse::envelope(Json::array({Json{{"resourceName", "Mia's lamp"}}})));
    backend->route("GET", "/ownership/incoming", FakeResponse::envelope(Json::array()));
    // One of the five sources fails while the others answer, one of them with an empty list. The
    // screen has to show what it got and keep the error banner hidden.
    backend->route("GET", "/ownership/outgoing", FakeResponse::json(500, {{"success", false}, {"message", "Down"}}));
    backend->route("GET", "/access/emergency/active",
                   FakeResponse::envelope(Json::array({Json{{"resourceName", "Kitchen flame sensor"},
                                                            {"granteeEmail", "mia@casoru.test"},
                                                            {"reason", "Away this week"},
                                                            {"expiresAtUtc", "2999-01-02T10:00:00Z"}}})));
    ASSERT_TRUE(openSignedIn());
    QQuickItem* page = push("/dashboard/access-requests", {}, "AccessRequestsScreen");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(shows(page, "incomingRequest:0"));
    ASSERT_TRUE(shows(page, "emergencyGrant:0"));
    // The banner item is expected to exist in the page and be invisible, so it is its visibility
    // that is tested.
    EXPECT_FALSE(find(page, "accessError")->isVisible());
    QQuickItem* request = find(page, "incomingRequest:0");
    // The text is looked up inside the row and not in the page, so a line of the same name in
    // another row cannot answer for it. The raw level view appears as "View only".
    EXPECT_EQ(textOf(request, "recordLine"), "leo@casoru.test asks for View only");
    QQuickItem* approve = find(request, "action:Approve");
    ASSERT_NE(approve, nullptr);
    EXPECT_TRUE(approve->property("disabled").toBool());
    EXPECT_EQ(textOf(request, "notAvailable"), "Not available yet");
    casoru::testing::saveWindowShots(window(), "access_requests_inbox_");

    // Switches to the second segment, counted from zero, which holds the outgoing records.
    click(find(find(page, "accessTabs"), "segment1"));
    ASSERT_TRUE(shows(page, "outgoingRequest:0"));
    // The inbox rows are gone from the page after the switch, not just hidden, so the lookup gives
    // null.
    EXPECT_EQ(find(page, "incomingRequest:0"), nullptr);
    // Checked again here because the source that failed is an outgoing one, so this is the tab
    // where a banner would be most likely to appear.
    EXPECT_FALSE(find(page, "accessError")->isVisible());
    casoru::testing::saveWindowShots(window(), "access_requests_sent_");
}

TEST_F(AccessScreensInTheWindow, HomesShowWithTheUsersRole)
{
    backend->route("GET", "/homes",
                   FakeResponse::envelope(Json::array({Json{{"id", "h1"}, {"name", "Demo Home"}, {"role", "owner"}}})));
    ASSERT_TRUE(openSignedIn());
    QQuickItem* page = push("/dashboard/home-family", {}, "HomeFamilyScreen");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(shows(page, "home:0"));
    // The name is shown as sent, while the role owner is capitalised for display.
    EXPECT_EQ(textOf(page, "homeName"), "Demo Home");
    EXPECT_EQ(textOf(page, "homeRole"), "Owner");
    // Both actions are visible parts of the page but are switched off.
    EXPECT_TRUE(find(page, "createHome")->property("disabled").toBool());
    EXPECT_TRUE(find(page, "addMember")->property("disabled").toBool());
    casoru::testing::saveWindowShots(window(), "home_family_");
}

TEST_F(AccessScreensInTheWindow, TheTransferSheetStartsWithThePersonItWasOpenedFor)
{
    // The home screen serves as a host for the sheet, so an empty list is all it needs.
    backend->route("GET", "/homes", FakeResponse::envelope(Json::array()));
    ASSERT_TRUE(openSignedIn());
    ASSERT_NE(push("/dashboard/home-family", {}, "HomeFamilyScreen"), nullptr);
    // The person is given by email, with the last argument left empty. An email alone must be
    // enough for the sheet to name its target.
    openSheet("showTransferOwnershipSheet(context, 'd1', 'Desk lamp', 'mia@casoru.test', '')");
    ASSERT_TRUE(window().waitFor([&] {
        QQuickItem* t = findInScene("transferTarget");
        return t && t->isVisible();
    }));
    EXPECT_EQ(findInScene("transferTarget")->property("text").toString(), "To mia@casoru.test");
    EXPECT_TRUE(findInScene("proposeTransfer")->property("disabled").toBool());
    QQuickItem* sheet = findInScene("transferOwnershipSheet");
    ASSERT_NE(sheet, nullptr);
    // The sheet exposes its state object as a property, so the test can read the acknowledgement
    // directly and not judge it from the look of the checkbox.
    QObject* st = sheet->property("sheetState").value<QObject*>();
    ASSERT_NE(st, nullptr);
    EXPECT_FALSE(st->property("acknowledged").toBool());
    // Waits for the layout before tapping, since a position taken earlier may not be where the
    // item ends up.
    tapInSceneOnceLaidOut("transferAcknowledge");
    EXPECT_TRUE(window().waitFor([&] { return st->property("acknowledged").toBool(); }));
    // No picker request: the person was given.
    EXPECT_TRUE(backend->requestsTo("GET", "/connections/list").isEmpty());
    casoru::testing::saveWindowShots(window(), "transfer_sheet_");
    closeSheet("transferOwnershipSheet");
}

TEST_F(AccessScreensInTheWindow, AccessControlsShowEachDevicesLevelAndWindow)
{
    backend->route("GET", "/homes", FakeResponse::envelope(Json::array()));
    ASSERT_TRUE(openSignedIn());
    ASSERT_NE(push("/dashboard/home-family", {}, "HomeFamilyScreen"), nullptr);
    // The second device has an empty name, and neither has a time window. The person comes with
    // both an email and an id, and the heading uses the email.
    openSheet("showAccessControlsSheet(context, [{deviceId: 'd1', deviceName: 'Desk lamp', level: 'control'},"
              " {deviceId: 'd2', deviceName: '', level: 'view'}], 'mia@casoru.test', 'u2')");
    // Rows are numbered from zero, so finding number 1 means that the second device has been
    // drawn.
    ASSERT_TRUE(window().waitFor([&] { return findInScene("accessDevice:1") != nullptr; }));
    EXPECT_EQ(findInScene("accessControlsPerson")->property("text").toString(), "For mia@casoru.test");
    QQuickItem* lamp = findInScene("accessDevice:0");
    // The selector holds the raw level, control, and not the label shown to the user.
    EXPECT_EQ(find(lamp, "accessLevel")->property("selected").toString(), "control");
    // With no window set the text reads "Always", and the accessPermanent item stays hidden
    // because there is no limit to remove.
    EXPECT_EQ(textOf(lamp, "accessWindow"), "Valid: Always");
    EXPECT_FALSE(find(lamp, "accessPermanent")->isVisible());
    // A device without a name is shown by its id.
    QQuickItem* unnamed = findInScene("accessDevice:1");
    EXPECT_EQ(find(unnamed, "accessLevel")->property("selected").toString(), "view");
    casoru::testing::saveWindowShots(window(), "access_controls_sheet_");
    // Closed before the last check, so that a write made on dismissal would be caught as well as
    // one made on opening.
    closeSheet("accessControlsSheet");
    // Opening the sheet writes nothing.
    EXPECT_TRUE(backend->requestsTo("PUT", "/Sharing/access-level").isEmpty());
}

}  // namespace
}  // namespace casoru
