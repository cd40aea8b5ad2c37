// The location sharing page in the real root window: reached from the
// settings hub behind its one-time explanation, switched on, a person found
// and granted through the sheet, and revoked through the dialog.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QtTest/QTest>

#include "app/core/clock.h"
#include "app/features/location/presentation/location_sharing_settings_screen_state.h"
#include "app/platform/preferences_store.h"
#include "app/services/user_location_service.h"
#include "tests/support/qml_input.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Each test runs against routes set up here, and checks both what the page shows and which
// requests the backend recorded. The backend keeps no sharing state of its own: a grant, a revoke
// or a switch leaves its state answer as it was. Mia Chen is listed from the start as row 0, so
// granted people appear from row 1 on.
class LocationSharingInTheWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The handler runs once per request and reads enabled_ at that moment, so a test can still
        // set the flag after SetUp. The consumer is listed even while sharing is off.
        backend->route("GET", "/location-share/state", [this](const RecordedRequest&) {
            return FakeResponse::envelope(Json{{"sharingEnabled", enabled_},
                                               {"precision", "exact"},
                                               {"consumers",
                                                Json::array({{{"userId", "u-mia"},
                                                              {"displayName", "Mia Chen"},
                                                              {"precision", "exact"},
                                                              {"expiresAtUtc", inEightHours()}}})}});
        });
        // The empty answer carries no sharing state, and enabled_ stays as it was.
        backend->route("PUT", "/location-share/settings", FakeResponse::envelope(Json::object()));
        // The settings hub lists its rows once the user's settings came.
        backend->route("GET", "/Setting/get", FakeResponse::envelope(Json::object()));
        // Id and precision are echoed from the request, but the name is Noor Haddad for whoever is
        // granted. The expiry comes back null even for a timed grant, so the tests check the hours
        // in the request and not in the row.
        backend->route("POST", "/location-share/grant", [](const RecordedRequest& r) {
            return FakeResponse::envelope(Json{{"userId", r.json.value("targetUserId", std::string())},
                                               {"displayName", "Noor Haddad"},
                                               {"precision", r.json.value("precision", std::string("exact"))},
                                               {"expiresAtUtc", nullptr}});
        });
        backend->route("DELETE", "/location-share/revoke", FakeResponse::envelope(Json::object()));
        // With no connections listed, a typed name has to be found through the search route below.
        backend->route("GET", "/connections/list", FakeResponse::envelope(Json{{"data", Json::array()}}));
        // Only the exact query "noor" has a hit. Anything else, such as "zed", gets a successful
        // answer with an empty list, which is the "No user found" case.
        backend->route("GET", "/connections/search", [](const RecordedRequest& r) {
            Json hits = Json::array();
            if (r.query.queryItemValue("q") == "noor")
                hits.push_back(Json{{"userId", "u-noor"},
                                    {"firstName", "Noor"},
                                    {"lastName", "Haddad"},
                                    {"accountName", "noor"},
                                    {"email", "noor@casoru.test"}});
            return FakeResponse::envelope(Json{{"data", hits}});
        });
    }

    static std::string inEightHours()
    {
        // The extra 90 seconds keep the remaining time above eight full hours while the page
        // loads: 28890 seconds leaves a minute and a half before it drops under 28800 and a label
        // of "8h" could no longer hold.
        return Clock::instance().now().addSecs(8 * 3600 + 90).toString(Qt::ISODateWithMs).toStdString();
    }

    // Pushes the page directly, so neither the hub nor the consent sheet is involved. Every
    // failure returns null, and a caller has to assert on the result before using the page.
    QQuickItem* openPage()
    {
        if (!openSignedIn())
            return nullptr;
        window().navigator()->pushScreen(QStringLiteral("LocationSharingSettingsScreen"));
        if (!window().waitFor([&] { return topIs("LocationSharingSettingsScreen"); }, 4000)) {
            ADD_FAILURE() << "the sharing page did not show";
            return nullptr;
        }
        QQuickItem* page = window().topScreen();
        // Being on top does not mean being loaded: the switch and the rows depend on the state
        // answer, so the page is handed out only once loading has ended.
        if (!window().waitFor([&] { return !stateOf(page)->loading(); }, 4000)) {
            ADD_FAILURE() << "the sharing page did not load";
            return nullptr;
        }
        window().waitForPagesShown();
        return page;
    }
    static LocationSharingSettingsScreenState* stateOf(QQuickItem* page)
    {
        return page->property("screenState").value<LocationSharingSettingsScreenState*>();
    }
    bool shows(QQuickItem* page, const char* name) const
    {
        // An item that does not exist and one that is hidden both give false, so an EXPECT_FALSE
        // on this holds for either.
        QQuickItem* i = find(page, QString::fromLatin1(name));
        return i && i->isVisible();
    }
    void typeTarget(const QString& text)
    {
        QQuickItem* input = find(findInScene("grantTarget"), QStringLiteral("fieldInput"));
        // A fatal assertion in a helper leaves only the helper; the calling test carries on and
        // fails at its next wait.
        ASSERT_NE(input, nullptr);
        // Replaces what is there.
        QMetaObject::invokeMethod(sheetState(), "setText", Q_ARG(QString, QString()));
        typeText(window().window(), input, text);
        // The condition is never true, so this simply lets the window run for 50 ms and take in
        // the typed text before the next tap.
        window().waitFor([] { return false; }, 50);
    }
    QObject* sheetState() const
    {
        // Looked up anew on each call, because the sheet closes after a grant and a later one is
        // opened by "addPerson". Null means that no sheet is open.
        QQuickItem* sheet = findInScene("grantSheet");
        return sheet ? sheet->property("sheetState").value<QObject*>() : nullptr;
    }
    QString confirmation() const
    {
        // Empty both without a sheet and while there is nothing to confirm, so waiting for a
        // non-empty text covers both.
        return sheetState() ? sheetState()->property("confirmation").toString() : QString();
    }
    // In the order they were sent: index 0 is the grant without expiry, index 1 the one for 8
    // hours.
    QList<RecordedRequest> grants() const { return backend->requestsTo("POST", "/location-share/grant"); }

    bool enabled_ = false;
};

TEST_F(LocationSharingInTheWindow, TheSettingsHubExplainsSharingOnceThenOpensThePage)
{
    // Set before the window opens, so that even the first state answer says sharing is on and the
    // consumer row shows without touching the switch.
    enabled_ = true;
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard/settings")));
    ASSERT_TRUE(window().waitFor([&] { return topIs("SettingsScreen"); }, 4000));
    ASSERT_TRUE(window().waitFor([&] { return shows(window().topScreen(), "settingsLocationSharing"); }, 4000));
    // The tap goes to a place in the window, so the row has to be scrolled into view first.
    scrollIntoView(findInScene(QStringLiteral("settingsLocationSharing")));
    tapInSceneOnceLaidOut(QStringLiteral("settingsLocationSharing"));
    ASSERT_TRUE(window().waitFor([&] { return findInScene("consentUnderstood") != nullptr; }, 3000));
    EXPECT_NE(findInScene("consentHowPrecise"), nullptr);
    window().waitForPagesShown();
    saveWindowShots(window(), "location_sharing_consent_");

    // Dismissed without "I understand": it still counts as seen.
    QTest::keyClick(window().window(), Qt::Key_Escape);
    ASSERT_TRUE(window().waitFor([&] { return topIs("LocationSharingSettingsScreen"); }, 4000));
    // The comparison with an optional tells a stored true from a preference that was never
    // written, which a plain bool could not.
    EXPECT_EQ(PreferencesStore::instance().getBool("location_sharing_consent_seen"), std::optional<bool>(true));
    QQuickItem* page = window().topScreen();
    ASSERT_TRUE(window().waitFor([&] { return shows(page, "consumer:0"); }, 4000));
    EXPECT_EQ(find(page, "consumer:0")->property("title").toString(), "Mia Chen");
    EXPECT_EQ(find(page, "consumer:0")->property("subtitle").toString(),
              QString::fromUtf8("Exact location · Expires in 8h"));
    window().waitForPagesShown();
    saveWindowShots(window(), "location_sharing_page_");

    // Second visit: with the preference now stored, the same tap has to lead straight to the page.
    window().navigator()->pop();
    ASSERT_TRUE(window().waitFor([&] { return topIs("SettingsScreen"); }, 4000));
    ASSERT_TRUE(window().waitFor([&] { return shows(window().topScreen(), "settingsLocationSharing"); }, 4000));
    scrollIntoView(findInScene(QStringLiteral("settingsLocationSharing")));
    tapInSceneOnceLaidOut(QStringLiteral("settingsLocationSharing"));
    ASSERT_TRUE(window().waitFor([&] { return topIs("LocationSharingSettingsScreen"); }, 4000));
    // Checked only after the page is on top; earlier, a null could just mean that the explanation
    // had not opened yet.
    EXPECT_EQ(findInScene("consentUnderstood"), nullptr);
}

TEST_F(LocationSharingInTheWindow, SwitchingOnRevealsThePeopleAndAGrantGoesOnlyToAPersonFound)
{
    // enabled_ is left false here, so the page starts switched off although the backend already
    // lists a consumer.
    QQuickItem* page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(shows(page, "masterCard"));
    EXPECT_FALSE(shows(page, "precisionRow"));
    EXPECT_FALSE(shows(page, "peopleSection"));
    EXPECT_FALSE(shows(page, "addPerson"));
    EXPECT_EQ(textOf(page, "masterSubtitle"), QString::fromUtf8("Off — your location is not shared with anyone."));
    saveWindowShots(window(), "location_sharing_off_");

    click(find(page, "masterSwitch"));
    ASSERT_TRUE(window().waitFor([&] { return shows(page, "addPerson"); }, 4000));
    EXPECT_TRUE(shows(page, "precisionRow"));
    EXPECT_TRUE(shows(page, "consumer:0"));
    // value(0) yields a default request when none was recorded, so the check fails instead of
    // reading past the end. The body must hold the switch alone, without a precision.
    EXPECT_EQ(backend->requestsTo("PUT", "/location-share/settings").value(0).json, (Json{{"sharingEnabled", true}}));
    // The backend still answers false for the state and nothing for the PUT, so a true here was
    // set by the app itself after the request succeeded.
    EXPECT_TRUE(UserLocationService::instance().sharingState().sharingEnabled);

    click(find(page, "addPerson"));
    ASSERT_TRUE(window().waitFor([&] { return findInScene("grantAccess") != nullptr; }, 3000));
    window().waitForPagesShown();
    EXPECT_EQ(findInScene("grantExpiry")->property("shownText").toString(), "No expiry");
    // The field is still empty at this tap: it must give a notice and leave the sheet open.
    tapInSceneOnceLaidOut(QStringLiteral("grantAccess"));
    ASSERT_TRUE(window().waitFor([&] { return !notices.isEmpty(); }, 3000));
    EXPECT_EQ(notices.last(), "Enter a user ID or username");
    EXPECT_NE(findInScene("grantSheet"), nullptr);

    typeTarget(QStringLiteral("zed"));
    tapInSceneOnceLaidOut(QStringLiteral("grantAccess"));
    // Notices pile up, so the second one is awaited by count; the first is still in the list and
    // would satisfy a check for non-empty at once.
    ASSERT_TRUE(window().waitFor([&] { return notices.size() == 2; }, 3000));
    EXPECT_EQ(notices.last(), "No user found for \"zed\"");
    EXPECT_NE(findInScene("grantSheet"), nullptr);

    typeTarget(QStringLiteral("noor"));
    // The first tap only looks the person up and asks for confirmation. The grant goes out with
    // the second tap on the same button, which is why no grant may be recorded in between.
    tapInSceneOnceLaidOut(QStringLiteral("grantAccess"));
    ASSERT_TRUE(window().waitFor([&] { return !confirmation().isEmpty(); }, 3000));
    EXPECT_EQ(confirmation(), "Share with Noor Haddad (noor@casoru.test)?");
    EXPECT_TRUE(grants().isEmpty());
    saveWindowShots(window(), "location_sharing_grant_sheet_");

    tapInSceneOnceLaidOut(QStringLiteral("grantAccess"));
    ASSERT_TRUE(window().waitFor([&] { return grants().size() == 1 && shows(page, "consumer:1"); }, 4000));
    // The whole body is compared, so "No expiry" must leave expiresAfterHours out altogether; a
    // null there would fail.
    EXPECT_EQ(grants()[0].json, (Json{{"targetUserId", "u-noor"}, {"precision", "exact"}}));
    EXPECT_EQ(findInScene("grantSheet"), nullptr);

    // Again, for 8 hours: a second row of the same person.
    click(find(page, "addPerson"));
    ASSERT_TRUE(window().waitFor([&] { return findInScene("grantAccess") != nullptr; }, 3000));
    window().waitForPagesShown();
    typeTarget(QStringLiteral("noor"));
    // The expiry is set on the sheet's state by its label, without opening a picker. The label "8
    // hours" has to become the number 8 in the request below.
    QMetaObject::invokeMethod(sheetState(), "setExpiryLabel", Q_ARG(QString, QStringLiteral("8 hours")));
    ASSERT_NE(findInScene("grantExpiry"), nullptr);
    EXPECT_EQ(findInScene("grantExpiry")->property("shownText").toString(), "8 hours");
    tapInSceneOnceLaidOut(QStringLiteral("grantAccess"));
    ASSERT_TRUE(window().waitFor([&] { return !confirmation().isEmpty(); }, 3000));
    tapInSceneOnceLaidOut(QStringLiteral("grantAccess"));
    // The repeated grant is not merged: row 0 is Mia, rows 1 and 2 are both Noor.
    ASSERT_TRUE(window().waitFor([&] { return grants().size() == 2 && shows(page, "consumer:2"); }, 4000));
    EXPECT_EQ(grants()[1].json, (Json{{"targetUserId", "u-noor"}, {"precision", "exact"}, {"expiresAfterHours", 8}}));

    // Cancelling the dialog sends nothing; confirming removes both rows.
    click(find(find(page, "consumer:2"), "revoke"));
    ASSERT_TRUE(window().waitFor([&] { return findInScene("dialogCancel") != nullptr; }, 3000));
    EXPECT_EQ(findInScene("dialogTitle")->property("text").toString(), "Stop sharing with Noor Haddad?");
    tapInSceneOnceLaidOut(QStringLiteral("dialogCancel"));
    ASSERT_TRUE(window().waitFor([&] { return findInScene("dialogCancel") == nullptr; }, 3000));
    // Read only after the dialog has gone, when the cancel has taken effect.
    EXPECT_TRUE(backend->requestsTo("DELETE", "/location-share/revoke").isEmpty());

    // The button is searched for inside its row, since other rows have a "revoke" of the same
    // name. This time the earlier of the two rows is used.
    click(find(find(page, "consumer:1"), "revoke"));
    ASSERT_TRUE(window().waitFor([&] { return findInScene("dialogConfirm") != nullptr; }, 3000));
    tapInSceneOnceLaidOut(QStringLiteral("dialogConfirm"));
    // Three rows become one: both of Noor's share the id u-noor and go together, and Mia stays.
    ASSERT_TRUE(window().waitFor([&] { return stateOf(page)->consumersModel()->count() == 1; }, 4000));
    // One request covers both rows; a second would mean that rows are revoked one by one.
    EXPECT_EQ(backend->requestsTo("DELETE", "/location-share/revoke").size(), 1);
    EXPECT_EQ(UserLocationService::instance().sharingState().consumers.size(), 1);
}

}  // namespace
