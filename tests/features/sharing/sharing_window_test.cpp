// The sharing page in the real root window, opened from its route: the
// usage banner, the invite form that a connection chip fills, the devices
// another owner shares with the user, sharing the AI with chosen
// connections, invitation by link shown as not available, and the people
// with access: their cards by group, a save in flight and the device
// question before emergency access.
#include <gtest/gtest.h>

#include <QPointer>
#include <QQuickItem>
#include <QtTest/QTest>

#include <algorithm>
#include <functional>

#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::FakeHold;
using casoru::testing::FakeResponse;
using casoru::testing::Json;

// Serves a small home: one plug with two sockets, one camera, and a garage door that belongs to
// Mia. openPage brings up the page once its load is over; reveal and tap scroll to an item first,
// since a click goes to a place in the window.
class SharingInTheWindow : public casoru::testing::WindowTest {
protected:
    void SetUp() override
    {
        // Runs first, because the lines below already use the backend.
        WindowTest::SetUp();
        // A request without a route of its own gets a successful, empty list, so the sources the
        // tests do not care about come back empty instead of failing.
        backend->setFallback(
            [](const casoru::testing::RecordedRequest&) { return FakeResponse::envelope(Json::array()); });
        // Two sockets are the least that gives the plug's box all its three states: none, one or
        // both ticked.
        backend->route(
            "GET", "/Extension/getByUserId",
            FakeResponse::envelope(Json{{"extensions",
                                         Json::array({{{"deviceId", "p1"},
                                                       {"deviceName", "Desk plug"},
                                                       {"userId", "u1"},
                                                       {"sockets",
                                                        Json::array({{{"id", "s1"}, {"name", "Lamp"}},
                                                                     {{"id", "s2"}, {"name", "Fan"}}})}}})}}));
        // A device without sockets, whose tick stands for itself alone.
        backend->route(
            "GET", "/cameras",
            FakeResponse::envelope(
                Json{{"cameras",
                      Json::array({{{"cameraId", "c1"}, {"name", "Garden"}, {"type", "local"}, {"userId", "u1"}}})}}));
        // The one device whose owner is not the signed-in user. It must show under what others
        // share, and stay out of the lists of devices the user can give away.
        backend->route(
            "GET", "/GarageDoor/getByUserId",
            FakeResponse::envelope(
                Json{{"garageDoors",
                      Json::array({{{"id", "g9"}, {"garageDoorName", "Mia's garage door"}, {"userId", "mia"}}})}}));
        // Gives the e-mail for the owner id mia, which the shared card prints in its "Owner:"
        // line.
        backend->route("GET", "/Sharing/owners",
                       FakeResponse::envelope(Json::array({{{"userId", "mia"}, {"email", "mia@x.test"}}})));
        backend->route("GET", "/Sharing/accessible-device-ids", FakeResponse::envelope(Json::array({"g9"})));
        backend->route("GET", "/Sharing/usage-stats",
                       FakeResponse::envelope(Json{{"shares", {{"used", 1}, {"limit", 3}}}, {"planKey", "free"}}));
        backend->route(
            "GET", "/connections/list",
            FakeResponse::envelope(
                Json{{"data",
                      Json::array({{{"connectionId", "k1"},
                                    {"status", "Accepted"},
                                    {"user", {{"userId", "mia"}, {"email", "mia@x.test"}, {"firstName", "Mia"}}}},
                                   {{"connectionId", "k2"},
                                    {"status", "Accepted"},
                                    {"user", {{"userId", "leo"}, {"email", "leo@x.test"}, {"firstName", "Leo"}}}}})}}));
    }

    // Gives null when signing in, opening the route or the wait fails, so each test checks the
    // result before using it.
    QQuickItem* openPage()
    {
        if (!openSignedIn())
            return nullptr;
        QQuickItem* page = push(QStringLiteral("/dashboard/sharing"), {}, "SharingScreen");
        if (!page)
            return nullptr;
        // Waits for both the card and the end of loading: a visible card alone does not prove that
        // the load has finished.
        const bool shown = window().waitFor(
            [&] {
                QQuickItem* card = find(page, QStringLiteral("sharedCard_g9"));
                return card && card->isVisible() &&
                    !page->property("screenState").value<QObject*>()->property("loading").toBool();
            },
            5000);
        return shown ? page : nullptr;
    }

    // Scrolls the page until item shows, then clicks it.
    void reveal(QQuickItem* page, QQuickItem* item)
    {
        // The fatal assertions return without a value, which is why this helper is void.
        ASSERT_NE(item, nullptr);
        QQuickItem* flick = find(page, QStringLiteral("sharingPage"));
        ASSERT_NE(flick, nullptr);
        QQuickItem* content = flick->property("contentItem").value<QQuickItem*>();
        // Measured in the content item, so the result does not depend on how far the page is
        // scrolled at the moment.
        const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
        // The furthest the page can scroll, or 0 when everything fits in the window.
        const qreal most = std::max<qreal>(0, flick->property("contentHeight").toReal() - flick->height());
        // Leaves 80 above the item where the range allows it. With content 1000 high in a view of
        // 600 the most is 400: an item at 700 asks for 620 and gets 400, one at 50 asks for -30
        // and gets 0.
        flick->setProperty("contentY", std::clamp<qreal>(y - 80, 0, most));
        // Gives the scene a moment to follow the scroll before the caller clicks or takes a
        // picture.
        window().waitFor([] { return false; }, 50);
    }
    // Clicking without the scroll could land outside the visible part of the page.
    void tap(QQuickItem* page, QQuickItem* item)
    {
        reveal(page, item);
        click(item);
    }
    // The state object behind the page. Tests read their expectations from it and set the e-mail
    // through it instead of typing.
    static QObject* stateOf(QQuickItem* page) { return page->property("screenState").value<QObject*>(); }
};

TEST_F(SharingInTheWindow, TheRouteShowsTheBannerWhatOthersShareAndInvitationByLinkAsNotAvailable)
{
    QQuickItem* page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(textOf(page, "appBarTitle"), "Sharing");
    EXPECT_EQ(textOf(page, "usageText"), "Sharing with 1 of 3 people (Free plan).");
    QQuickItem* card = find(page, QStringLiteral("sharedCard_g9"));
    QStringList shown;
    // A std::function, because a lambda held in auto could not call itself by name. It walks the
    // card's whole subtree, so the check does not depend on which child holds which text.
    const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        // An item without a text property gives an invalid QVariant and is passed over. Hidden
        // items are skipped as well, so that only what the user can see counts.
        if (item->isVisible() && item->property("text").isValid())
            shown << item->property("text").toString();
        for (QQuickItem* child : item->childItems())
            collect(child);
    };
    collect(card);
    EXPECT_TRUE(shown.contains("Mia's garage door")) << shown.join("|").toStdString();
    EXPECT_TRUE(shown.contains("Owner: mia@x.test")) << shown.join("|").toStdString();
    EXPECT_FALSE(find(page, QStringLiteral("sharedWithMeEmpty"))->isVisible());
    // Nobody has access yet: the line, and no label at all.
    EXPECT_TRUE(find(page, QStringLiteral("peopleEmpty"))->isVisible());
    // The group label is not created at all, unlike the empty line above, which exists in either
    // case and is only shown or hidden.
    EXPECT_EQ(find(page, QStringLiteral("peopleGroup_Ungrouped")), nullptr);
    // Owned devices never show as shared with the user.
    EXPECT_EQ(find(page, QStringLiteral("sharedCard_p1")), nullptr);

    QQuickItem* create = find(page, QStringLiteral("createInvitation"));
    EXPECT_TRUE(create->property("disabled").toBool());
    // Counts the requests so far, by any method, whose path contains these letters in upper or
    // lower case.
    const auto writes = [this] {
        qsizetype n = 0;
        for (const casoru::testing::RecordedRequest& r : backend->requests())
            n += r.path.contains(QLatin1String("nvit"), Qt::CaseInsensitive);
        return n;
    };
    // Taken before the tap, so a matching request made by the load itself would not count against
    // the button.
    const qsizetype before = writes();
    tap(page, create);
    // That nothing is sent cannot be waited for, so the page gets a fixed time in which a request
    // would show.
    window().waitFor([] { return false; }, 100);
    EXPECT_EQ(writes(), before);
    casoru::testing::saveWindowShots(window(), QStringLiteral("sharing_page_"));
    // Checked last, to cover warnings from the whole test, including the pictures.
    EXPECT_TRUE(window().warnings().isEmpty()) << window().warnings().join("\n").toStdString();
}

TEST_F(SharingInTheWindow, AChipFillsTheFormWhoseShareNeedsATickAndANonBlankEmail)
{
    QQuickItem* page = openPage();
    ASSERT_NE(page, nullptr);
    QObject* st = stateOf(page);
    QQuickItem* form = find(page, QStringLiteral("inviteForm"));
    EXPECT_FALSE(form->isVisible());
    QQuickItem* chip = find(page, QStringLiteral("connection_mia@x.test"));
    EXPECT_FALSE(chip->property("selected").toBool());
    // One tap on the chip does two things: it opens the form and puts the connection's e-mail in
    // it.
    tap(page, chip);
    ASSERT_TRUE(window().waitFor([&] { return form->isVisible(); }));
    EXPECT_EQ(st->property("email").toString(), "mia@x.test");
    EXPECT_EQ(find(page, QStringLiteral("inviteToggle"))->property("label").toString(), "Hide");
    EXPECT_TRUE(chip->property("selected").toBool());

    QQuickItem* share = find(page, QStringLiteral("inviteShare"));
    EXPECT_TRUE(share->property("disabled").toBool()) << "nothing ticked yet";
    // The plug's box is three-state: a tap ticks it with both sockets, a
    // second tap on the fully ticked plug clears all three. A tick keeps the
    // rows themselves, so the keyboard focus stays where it was.
    const auto row = [&](const char* id) { return find(page, QString::fromLatin1("invite_") + QLatin1String(id)); };
    // A missing row gives -1, which equals none of the check states, so the waits below cannot
    // pass on a row that is not there.
    const auto plugState = [&] { return row("p1") ? row("p1")->property("checkState").toInt() : -1; };
    // A QPointer turns null when its item is destroyed. If a tick rebuilt the rows, the comparison
    // further down would meet null instead of the new row.
    const QPointer<QQuickItem> firstPlug = row("p1");
    ASSERT_NE(firstPlug, nullptr);
    tap(page, row("p1"));
    // Waiting on s2 shows that the tap on the plug reached its sockets.
    ASSERT_TRUE(window().waitFor([&] { return row("s2") && row("s2")->property("checked").toBool(); }));
    EXPECT_EQ(plugState(), Qt::Checked);
    EXPECT_FALSE(share->property("disabled").toBool());
    // Unticks one of two sockets, which leaves the plug partly ticked.
    tap(page, row("s1"));
    ASSERT_TRUE(window().waitFor([&] { return plugState() == Qt::PartiallyChecked; }));
    // From partly ticked, a tap fills up rather than clears; it takes a second one, on the full
    // plug, to clear all three.
    tap(page, row("p1"));
    ASSERT_TRUE(window().waitFor([&] { return plugState() == Qt::Checked; }));
    tap(page, row("p1"));
    ASSERT_TRUE(window().waitFor([&] { return plugState() == Qt::Unchecked; }));
    EXPECT_FALSE(row("s1")->property("checked").toBool());
    EXPECT_TRUE(share->property("disabled").toBool());
    EXPECT_EQ(row("p1"), firstPlug.data());
    // Ticked only so that the picture shows a partly ticked plug.
    tap(page, row("s1"));
    casoru::testing::saveWindowShots(window(), QStringLiteral("sharing_invite_"));
    // Taken off again, because the request at the end must name c1 alone.
    tap(page, row("s1"));

    // Ticked, but an e-mail of blanks: "Share" stays off and Enter sends nothing.
    tap(page, row("c1"));
    // With c1 certainly ticked, the disabled button below can only be due to the blank e-mail.
    ASSERT_TRUE(window().waitFor([&] { return row("c1")->property("checked").toBool(); }));
    st->setProperty("email", QStringLiteral("   "));
    ASSERT_TRUE(window().waitFor([&] { return share->property("disabled").toBool(); }));
    QQuickItem* email = find(page, QStringLiteral("inviteEmail"));
    // The field wraps an inner editor, and that is the item which has to hold the keyboard focus
    // for Enter to count.
    QQuickItem* editor = email->property("editor").value<QQuickItem*>();
    reveal(page, editor);
    editor->forceActiveFocus();
    QTest::keyClick(window().window(), Qt::Key_Return);
    // Time for a request that must not come.
    window().waitFor([] { return false; }, 100);
    EXPECT_TRUE(backend->requestsTo("POST", "/Sharing/share/request-code").isEmpty());

    // With an e-mail, Enter asks for the confirmation code.
    backend->route("POST", "/Sharing/share/request-code",
                   FakeResponse::envelope(Json{{"confirmationId", "cf1"}, {"sentTo", "demo@x.test"}}));
    st->setProperty("email", QStringLiteral("leo@x.test"));
    editor->forceActiveFocus();
    QTest::keyClick(window().window(), Qt::Key_Return);
    // None had been sent before this key press, so the first one recorded is the one it caused.
    ASSERT_TRUE(
        window().waitFor([&] { return !backend->requestsTo("POST", "/Sharing/share/request-code").isEmpty(); }));
    const Json body = backend->requestsTo("POST", "/Sharing/share/request-code")[0].json;
    EXPECT_EQ(body["sharedEmail"], "leo@x.test") << body.dump();
    EXPECT_EQ(body["deviceIds"], Json::array({"c1"})) << body.dump();
}

TEST_F(SharingInTheWindow, SharingTheAiSendsTheTickedConnectionsAndARefusalKeepsThem)
{
    // Keeps the answer back so that the busy state can be looked at; without it the label could
    // change back before the test reads it.
    auto hold = std::make_shared<FakeHold>();
    backend->route("POST", "/AiProvider/share", FakeResponse::envelope(Json{{"id", "sh1"}}).heldBy(hold));
    QQuickItem* page = openPage();
    ASSERT_NE(page, nullptr);
    QObject* st = stateOf(page);
    tap(page, find(page, QStringLiteral("shareAiToggle")));
    QQuickItem* button = find(page, QStringLiteral("shareAiButton"));
    ASSERT_TRUE(window().waitFor([&] { return button->isVisible(); }));
    EXPECT_TRUE(button->property("disabled").toBool());
    tap(page, find(page, QStringLiteral("shareAi_mia@x.test")));
    tap(page, find(page, QStringLiteral("shareAi_leo@x.test")));
    // The label counts the ticks, so it also shows that both taps have arrived.
    ASSERT_TRUE(
        window().waitFor([&] { return button->property("label").toString() == "Share my AI with 2 selected"; }));
    tap(page, button);
    // The request has reached the backend and is not answered yet.
    ASSERT_TRUE(window().waitFor([&] { return hold->waiting() == 1; }));
    EXPECT_EQ(button->property("label").toString(), "Sharing...");
    hold->release();
    ASSERT_TRUE(window().waitFor([&] { return !st->property("shareAiBusy").toBool(); }));
    const Json body = backend->requestsTo("POST", "/AiProvider/share")[0].json;
    // Compared as a whole, so the body may hold nothing beyond the scope and the ticked e-mails.
    EXPECT_EQ(body, (Json{{"scope", "users"}, {"emails", Json::array({"mia@x.test", "leo@x.test"})}}));
    EXPECT_EQ(textOf(page, "sharingInfo"), "Your AI is shared with 2 people.");

    // Takes the place of the held route above, so the next share is refused at once.
    backend->route("POST", "/AiProvider/share",
                   FakeResponse::json(400, Json{{"success", false}, {"message", "Set up an AI provider first."}}));
    // Works only because the successful share cleared the ticks. Had they stayed, this tap would
    // untick Leo and leave Mia, and the list below would not be Leo alone.
    tap(page, find(page, QStringLiteral("shareAi_leo@x.test")));
    ASSERT_TRUE(window().waitFor([&] { return !button->property("disabled").toBool(); }));
    tap(page, button);
    // The backend's own message is shown as it came.
    ASSERT_TRUE(window().waitFor([&] { return textOf(page, "sharingError") == "Set up an AI provider first."; }));
    EXPECT_EQ(st->property("shareAiEmails").toStringList(), QStringList{"leo@x.test"});
    EXPECT_TRUE(find(page, QStringLiteral("shareAi_leo@x.test"))->property("checked").toBool());
}

// Adds two people who both hold c1: Mia with a user id, a group and a level, Leo with nothing but
// an e-mail. Together they cover the named and the ungrouped label and both ways of naming a card.
class PeopleInTheWindow : public SharingInTheWindow {
protected:
    void SetUp() override
    {
        // Must run first for the shared routes. There my-shares falls to the empty fallback, which
        // is why the other tests see nobody with access.
        SharingInTheWindow::SetUp();
        backend->route(
            "GET", "/Sharing/my-shares",
            FakeResponse::envelope(Json::array({{{"sharedUserId", "mia"},
                                                 {"sharedEmail", "mia@x.test"},
                                                 {"deviceIds", {"c1"}},
                                                 {"devices", {{{"deviceId", "c1"}, {"accessLevel", "view"}}}},
                                                 {"groups", {{{"groupName", "Family"}}}}},
                                                {{"sharedEmail", "leo@x.test"}, {"deviceIds", {"c1"}}}})));
    }
};

TEST_F(PeopleInTheWindow, ACardOpensAndEditsAndWhileItSavesOnlyItsRowsStayLive)
{
    auto hold = std::make_shared<FakeHold>();
    // Held, so that the page can be examined while the save is under way.
    backend->route("PUT", "/Sharing/share", FakeResponse::envelope(nullptr).heldBy(hold));
    QQuickItem* page = openPage();
    ASSERT_NE(page, nullptr);
    QQuickItem* family = find(page, QStringLiteral("peopleGroup_Family"));
    QQuickItem* ungrouped = find(page, QStringLiteral("peopleGroup_Ungrouped"));
    ASSERT_NE(family, nullptr);
    ASSERT_NE(ungrouped, nullptr);
    EXPECT_LT(family->y(), ungrouped->y()) << "the named label comes first";
    EXPECT_FALSE(find(page, QStringLiteral("peopleEmpty"))->isVisible());
    // Searched inside the Family label rather than the page, which proves that the card sits in
    // its group.
    QQuickItem* card = find(family, QStringLiteral("personCard_mia"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(textOf(card, "personLabel"), "mia@x.test");
    QQuickItem* save = find(card, QStringLiteral("personSave"));
    EXPECT_TRUE(save->property("disabled").toBool());
    EXPECT_FALSE(find(card, QStringLiteral("personBody"))->isVisible());

    // The card starts closed, and a tap on its label opens it.
    tap(page, find(card, QStringLiteral("personLabel")));
    ASSERT_TRUE(window().waitFor([&] { return find(card, QStringLiteral("personBody"))->isVisible(); }));
    const auto row = [&](const char* id) { return find(card, QString::fromLatin1("person_mia_") + QLatin1String(id)); };
    // Has to be fatal, since the row is read right after.
    ASSERT_NE(row("c1"), nullptr);
    EXPECT_TRUE(row("c1")->property("checked").toBool());
    EXPECT_FALSE(row("p1")->property("checked").toBool());
    // Leo's card is closed and stays as it was.
    EXPECT_FALSE(find(find(page, QStringLiteral("personCard_leo@x.test")), QStringLiteral("personBody"))->isVisible());

    tap(page, row("p1"));
    // Ticking the plug takes its sockets along here too, which is why the saved ids below include
    // s1 and s2.
    ASSERT_TRUE(window().waitFor([&] { return row("s2") && row("s2")->property("checked").toBool(); }));
    EXPECT_EQ(row("p1")->property("checkState").toInt(), Qt::Checked);
    EXPECT_FALSE(save->property("disabled").toBool());
    EXPECT_TRUE(find(page, QStringLiteral("unsavedWarning"))->isVisible());
    // Scrolls back to the card, as the tap had moved the page to one of its rows.
    reveal(page, card);
    casoru::testing::saveWindowShots(window(), QStringLiteral("sharing_people_"));

    tap(page, save);
    // From here until the release the save is in flight, and the checks between show which
    // controls it locks.
    ASSERT_TRUE(window().waitFor([&] { return hold->waiting() == 1; }));
    for (const char* name : {"personRevoke", "personAccess", "personMore"})
        EXPECT_FALSE(find(card, QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_TRUE(save->property("disabled").toBool());
    EXPECT_TRUE(save->property("loading").toBool());
    QQuickItem* leo = find(page, QStringLiteral("personCard_leo@x.test"));
    // Leo's controls are locked as well, but the sign of a running save belongs to Mia's card
    // alone.
    EXPECT_FALSE(find(leo, QStringLiteral("personSave"))->property("loading").toBool());
    EXPECT_FALSE(find(leo, QStringLiteral("personRevoke"))->isEnabled()) << "no card starts a second request";
    casoru::testing::saveWindowShots(window(), QStringLiteral("sharing_people_saving_"));
    // Unticks s1 after the request has gone out, so the ticks on the page and the ids being saved
    // now differ.
    tap(page, row("s1"));
    ASSERT_TRUE(window().waitFor([&] { return row("p1")->property("checkState").toInt() == Qt::PartiallyChecked; }))
        << "the rows stay live while the save runs";
    hold->release();
    ASSERT_TRUE(window().waitFor([&] { return textOf(page, "sharingInfo") == "Updated access"; }));
    const Json body = backend->requestsTo("PUT", "/Sharing/share")[0].json;
    // s1 is still in the body: it holds the ticks as they were when Save was tapped, not the later
    // change.
    EXPECT_EQ(body, (Json{{"sharedUserId", "mia"}, {"deviceIds", {"c1", "p1", "s1", "s2"}}})) << body.dump();
    // What changed during the save is still to be saved.
    EXPECT_FALSE(save->property("disabled").toBool());
    EXPECT_TRUE(find(card, QStringLiteral("personRevoke"))->isEnabled());

    backend->route("DELETE", "/Sharing/share", FakeResponse::envelope(nullptr));
    tap(page, find(card, QStringLiteral("personRevoke")));
    // One tap is enough to send the request, and the edit that is still unsaved does not hold it
    // back.
    ASSERT_TRUE(window().waitFor([&] { return !backend->requestsTo("DELETE", "/Sharing/share").isEmpty(); }));
    // Only the user id goes out, with no device ids, so the removal is for the person as a whole.
    EXPECT_EQ(backend->requestsTo("DELETE", "/Sharing/share")[0].json, (Json{{"sharedUserId", "mia"}}));
    EXPECT_TRUE(window().warnings().isEmpty()) << window().warnings().join("\n").toStdString();
}

TEST_F(PeopleInTheWindow, EmergencyAccessAsksWhichDeviceThenOpensItsSheetForThePerson)
{
    QQuickItem* page = openPage();
    ASSERT_NE(page, nullptr);
    QQuickItem* card = find(page, QStringLiteral("personCard_mia"));
    ASSERT_NE(card, nullptr);
    tap(page, find(card, QStringLiteral("personMore")));
    // The menu's entries are looked for in the whole scene, as are the sheets below, and not
    // inside the card.
    tapInSceneOnceLaidOut(QStringLiteral("personEmergency"));
    ASSERT_TRUE(window().waitFor([&] { return findInScene(QStringLiteral("pickDevice_c1")) != nullptr; }, 3000));
    // Mia does not hold p1, yet it is offered: the question lists the user's own devices, not just
    // those already shared with her.
    EXPECT_NE(findInScene(QStringLiteral("pickDevice_p1")), nullptr);
    EXPECT_EQ(findInScene(QStringLiteral("pickDevice_g9")), nullptr) << "Mia's garage door is hers";
    window().waitFor([] { return false; }, 300);
    casoru::testing::saveWindowShots(window(), QStringLiteral("sharing_device_pick_"));
    tapInSceneOnceLaidOut(QStringLiteral("pickDevice_c1"));
    ASSERT_TRUE(window().waitFor([&] { return findInScene(QStringLiteral("emergencyAccessSheet")) != nullptr; }, 3000));
    // The question has closed by the time the sheet it leads to is there.
    EXPECT_EQ(findInScene(QStringLiteral("devicePickSheet")), nullptr);
    QQuickItem* target = findInScene(QStringLiteral("emergencyTarget"));
    ASSERT_NE(target, nullptr);
    // The person whose menu was opened is carried through the question to the sheet.
    EXPECT_EQ(target->property("text").toString(), "For mia@x.test");
    QTest::keyClick(window().window(), Qt::Key_Escape);
    // Waits until the sheet is gone, so that it does not cover the card for the next tap.
    EXPECT_TRUE(window().waitFor([&] { return findInScene(QStringLiteral("emergencyAccessSheet")) == nullptr; }, 3000));

    // "Access & schedule" opens the person's devices with their levels.
    tap(page, find(card, QStringLiteral("personAccess")));
    ASSERT_TRUE(window().waitFor([&] { return findInScene(QStringLiteral("accessDevice:0")) != nullptr; }, 3000));
    EXPECT_EQ(findInScene(QStringLiteral("accessControlsPerson"))->property("text").toString(), "For mia@x.test");
    // Rows are numbered from 0, and c1 is the one device Mia holds, so there is no second row.
    EXPECT_EQ(findInScene(QStringLiteral("accessDevice:1")), nullptr);
    // "view" is the level that my-shares gave for c1.
    EXPECT_EQ(find(findInScene(QStringLiteral("accessDevice:0")), QStringLiteral("accessLevel"))
                  ->property("selected")
                  .toString(),
              "view");
    QTest::keyClick(window().window(), Qt::Key_Escape);
    ASSERT_TRUE(window().waitFor([&] { return findInScene(QStringLiteral("accessControlsSheet")) == nullptr; }, 3000));

    // Dismissing the question opens nothing.
    tap(page, find(card, QStringLiteral("personMore")));
    // Transferring ownership goes through the same device question, this time answered with
    // Escape.
    tapInSceneOnceLaidOut(QStringLiteral("personTransfer"));
    ASSERT_TRUE(window().waitFor([&] { return findInScene(QStringLiteral("devicePickSheet")) != nullptr; }, 3000));
    QTest::keyClick(window().window(), Qt::Key_Escape);
    ASSERT_TRUE(window().waitFor([&] { return findInScene(QStringLiteral("devicePickSheet")) == nullptr; }, 3000));
    // Leaves time for the transfer sheet to appear by mistake, since its absence right after
    // closing would prove little.
    window().waitFor([] { return false; }, 200);
    EXPECT_EQ(findInScene(QStringLiteral("transferOwnershipSheet")), nullptr);
    EXPECT_TRUE(window().warnings().isEmpty()) << window().warnings().join("\n").toStdString();
}

}  // namespace
}  // namespace casoru
