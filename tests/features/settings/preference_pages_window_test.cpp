// The built-in legal documents (also before sign-in), the What's New page,
// and the ringtone, auto-download and bottom-bar pages of the settings, in
// the real root window.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QQuickItem>

#include "app/core/navigation/navigator.h"
#include "app/features/settings/domain/legal_documents.h"
#include "app/observability/message_service.h"
#include "app/platform/preferences_store.h"
#include "app/services/calls/call_sounds.h"
#include "app/shared/navigation/nav_prefs.h"
#include "tests/support/fake_audio.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::FakeAudioPlayer;
using casoru::testing::FakeAudioPlayers;

// Runs the same checks over both documents. The section titles are gathered in order and compared
// as one list, so a missing, extra or swapped section fails, and exactly one section in each
// document may be a bullet list.
TEST(LegalDocuments, TitlesDatesSectionsAndListItemsStandAsPublished)
{
    struct Case {
        const LegalDocument& doc;
        const char* title;
        QStringList sections;
        const char* listSection;
    };
    const Case cases[] = {
        {LegalDocuments::privacyPolicy(), "Privacy Policy",
         {"Our promise", "Who we are", "What data we process", "What leaves my home", "How we use your data",
          "Your UK-GDPR rights", "Data retention & security", "Changes to this policy"},
         "What data we process"},
        {LegalDocuments::terms(), "Terms & Conditions",
         {"Agreement", "Your account", "Acceptable use", "Devices & local operation",
          "No subscription for core control", "Warranties & liability", "Privacy", "Changes & contact"},
         "Acceptable use"},
    };
    for (const Case& c : cases) {
        // Both documents go through the same expectations, so the trace is what tells them apart
        // in a failure message.
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.doc.title, QString::fromUtf8(c.title));
        EXPECT_EQ(c.doc.lastUpdated, "12 June 2026");
        QStringList titles;
        for (const LegalSection& s : c.doc.sections) {
            titles << s.title;
            int items = 0;
            for (const QString& p : s.paragraphs)
                items += LegalDocuments::isListItem(p) ? 1 : 0;
            // Three items among three paragraphs means that the list section is nothing but
            // bullets, with no sentence before or after them. The other sections must have text
            // and no bullet at all.
            if (s.title == QLatin1String(c.listSection)) {
                EXPECT_EQ(items, 3);
                EXPECT_EQ(s.paragraphs.size(), 3);
            } else {
                EXPECT_EQ(items, 0) << s.title.toStdString();
                EXPECT_FALSE(s.paragraphs.isEmpty()) << s.title.toStdString();
            }
            // No address of a deployment is written into the text.
            for (const QString& p : s.paragraphs)
                EXPECT_FALSE(p.contains('@') || p.contains(QLatin1String("http"))) << p.toStdString();
        }
        EXPECT_EQ(titles, c.sections);
    }
}

TEST(LegalDocuments, OnlyABulletAndABlankMakeAListItem)
{
    struct Case {
        const char* paragraph;
        bool item;
        const char* shown;
    };
    for (const Case& c : {Case{"\u2022 one", true, "one"}, Case{"\u2022x", false, "\u2022x"},
                          Case{"plain \u2022 text", false, "plain \u2022 text"}, Case{"\u2022 ", true, ""},
                          Case{"- dash", false, "- dash"}}) {
        const QString p = QString::fromUtf8(c.paragraph);
        EXPECT_EQ(LegalDocuments::isListItem(p), c.item) << c.paragraph;
        EXPECT_EQ(LegalDocuments::itemText(p), QString::fromUtf8(c.shown)) << c.paragraph;
    }
}

// Shared helpers for the preference pages: one opens a screen by name, the others read what it
// shows from the tree of visual items. The bottom-bar fixture further down builds on them.
class PreferencePagesInTheWindow : public casoru::testing::WindowTest {
protected:
    // The screen name doubles as the object name to wait for. ADD_FAILURE records the problem
    // because the ASSERT macros cannot be used in a function that returns a value; callers then
    // assert on the null.
    QQuickItem* pushPage(const char* screen)
    {
        window().navigator()->pushScreen(QString::fromLatin1(screen));
        if (!window().waitFor([&] { return topIs(screen); }, 4000)) {
            ADD_FAILURE() << screen << " did not show";
            return nullptr;
        }
        window().waitForPagesShown();
        return window().topScreen();
    }
    // Walks depth first, adding each child before its own children. The root itself is not in the
    // result.
    static void collect(QQuickItem* root, QList<QQuickItem*>& out)
    {
        for (QQuickItem* child : root->childItems()) {
            out << child;
            collect(child, out);
        }
    }
    static QList<QQuickItem*> itemsIn(QQuickItem* root)
    {
        QList<QQuickItem*> out;
        collect(root, out);
        return out;
    }
    static QStringList textsIn(QQuickItem* root)
    {
        QStringList texts;
        // The text class is matched by name because QQuickText is not part of Qt's public headers.
        // isVisible() also takes the parents into account, so a text inside a hidden section is
        // left out.
        for (QQuickItem* child : itemsIn(root))
            if (child->inherits("QQuickText") && child->isVisible())
                texts << child->property("text").toString();
        return texts;
    }
    // An absent mark and a hidden one both count as unchecked, so the result does not depend on
    // which of the two the row uses.
    static bool checked(QQuickItem* row)
    {
        QQuickItem* mark = find(row, QStringLiteral("choiceCheck"));
        return mark && mark->isVisible();
    }
    QObject* stateOf(QQuickItem* page) { return page->property("screenState").value<QObject*>(); }
};

TEST_F(PreferencePagesInTheWindow, SignedOutTheLegalDocumentsOpenOnAPlainCentredColumn)
{
    // The test opens a window of its own and never signs in, since the documents must be readable
    // without an account.
    AppWindow w;
    ASSERT_TRUE(w.ok());
    w.window()->resize(1200, 800);
    w.navigator()->pushNamedAndRemoveAll(QStringLiteral("/privacy"));
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() == "PrivacyScreen"; }, 4000));
    QQuickItem* page = w.topScreen();
    w.waitForPagesShown();
    // Without a session the page stands alone, with no bottom bar to lead into the app.
    EXPECT_EQ(find(page, "mainBottomNav"), nullptr);
    EXPECT_EQ(textOf(page, "appBarTitle"), "Privacy Policy");
    EXPECT_EQ(textOf(page, "legalHeading"), "Privacy Policy");
    EXPECT_EQ(textOf(page, "legalUpdated"), "Last updated: 12 June 2026");
    EXPECT_TRUE(find(page, "legalScrollBar")->isVisible());

    QQuickItem* column = find(page, "legalColumn");
    ASSERT_NE(column, nullptr);
    // The resize reaches the page some time after the call, so the column is measured only once
    // the page is 1200 wide.
    ASSERT_TRUE(w.waitFor([&] { return page->width() == 1200; }));
    // On a wide page the column stops at 680 and is centred, so its left edge is at (1200 - 680) /
    // 2 = 260.
    EXPECT_EQ(column->width(), 680);
    EXPECT_EQ(column->x(), (1200 - 680) / 2);
    // The third section holds the list: three items, each beside its bullet.
    QQuickItem* data = find(page, "legalSection2");
    // Sections are numbered from zero, so legalSection2 is the third one, "What data we process",
    // the only list in the policy.
    ASSERT_NE(data, nullptr);
    int items = 0;
    for (QQuickItem* child : itemsIn(data)) {
        if (child->objectName() != "legalListItem")
            continue;
        ++items;
        QQuickItem* bullet = find(child, "legalBullet");
        QQuickItem* text = find(child, "legalText");
        EXPECT_TRUE(bullet->isVisible());
        EXPECT_GT(text->x(), 0);  // the hanging indent
        // The bullet is an item of its own beside the text, so the text must have lost its leading
        // bullet or it would show twice.
        EXPECT_FALSE(text->property("text").toString().startsWith(QString::fromUtf8("\u2022")));
    }
    EXPECT_EQ(items, 3);
    casoru::testing::saveWindowShots(w, QStringLiteral("legal_privacy_wide_"));

    w.window()->resize(500, 800);
    // Below its maximum the column follows the page with 20 on each side: 500 - 2 * 20 = 460,
    // starting at x = 20.
    ASSERT_TRUE(w.waitFor([&] { return column->width() == 460; }));
    EXPECT_EQ(column->x(), 20);

    w.navigator()->pushNamed(QStringLiteral("/terms"));
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() == "TermsScreen"; }, 4000));
    w.waitForPagesShown();
    EXPECT_EQ(textOf(w.topScreen(), "legalHeading"), "Terms & Conditions");
    EXPECT_TRUE(textsIn(w.topScreen()).contains("Acceptable use"));
    casoru::testing::saveWindowShots(w, QStringLiteral("legal_terms_narrow_"));
    // Checked last, once both documents and the resize have been laid out.
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

TEST_F(PreferencePagesInTheWindow, WhatsNewShowsItsEmptyState)
{
    ASSERT_TRUE(openSignedIn());
    QQuickItem* page = push(QStringLiteral("/dashboard/whats-new"), {}, "WhatsNewScreen");
    ASSERT_NE(page, nullptr);
    window().waitForPagesShown();
    // A page that is not built yet shows up as a "placeholder:" item with its name, so this proves
    // that the real page answered the route.
    EXPECT_EQ(find(page, "placeholder:WhatsNewScreen"), nullptr);
    const QStringList texts = textsIn(page);
    EXPECT_TRUE(texts.contains("What's New"));
    EXPECT_TRUE(texts.contains("Nothing new right now"));
    EXPECT_TRUE(texts.contains("Product updates and release notes will show up here."));
    casoru::testing::saveWindowShots(window(), QStringLiteral("whats_new_"));
}

TEST_F(PreferencePagesInTheWindow, TheRingtoneIsStoredThenPreviewedAndLeavingSilencesIt)
{
    // The fakes are installed before the window opens, so the player that the page makes for its
    // preview is one the test can inspect.
    const auto players = FakeAudioPlayers::install();
    ASSERT_TRUE(openSignedIn());
    QQuickItem* page = pushPage("CallRingtoneScreen");
    ASSERT_NE(page, nullptr);
    // The test has stored no choice, so the CaSORU chime is the one marked at first.
    EXPECT_TRUE(checked(find(page, "tone-casoru")));
    EXPECT_FALSE(checked(find(page, "tone-system")));
    EXPECT_TRUE(textsIn(page).contains(QString::fromUtf8("Your phone\u2019s ringtone on mobile; the CaSORU Chime on desktop and web")));
    casoru::testing::saveWindowShots(window(), QStringLiteral("ringtone_"));

    click(find(page, "tone-system"));
    ASSERT_TRUE(window().waitFor([&] { return checked(find(page, "tone-system")); }));
    EXPECT_FALSE(checked(find(page, "tone-casoru")));
    EXPECT_EQ(PreferencesStore::instance().getString(CallRingtoneSettings::kKey), "system");
    ASSERT_EQ(players->all.size(), 1u);
    // QPointer turns null when the player is deleted. That lets the end of the test see the
    // release without touching a dead object.
    QPointer<FakeAudioPlayer> p = players->all[0];
    EXPECT_EQ(p->objectName(), "callChimePreview");
    // "system" is what gets stored, but the preview here plays the CaSORU motif, in line with the
    // row's text about desktop and web.
    EXPECT_EQ(p->data, CallChimePlayer::buildMotifWav(ChimeTone::casoru));
    EXPECT_EQ(p->memoryPlays, 1);

    // The second tap hits a row that is already chosen and must play again: one play for "system"
    // plus two for "calm" gives 3. All three run on the same player, with its data swapped.
    click(find(page, "tone-calm"));
    click(find(page, "tone-calm"));
    ASSERT_TRUE(window().waitFor([&] { return p->memoryPlays == 3; }));
    EXPECT_EQ(p->data, CallChimePlayer::buildMotifWav(ChimeTone::calm));
    EXPECT_EQ(PreferencesStore::instance().getString(CallRingtoneSettings::kKey), "calm");
    // The motif must still be sounding at this point, or leaving the page would not show that it
    // cuts the sound off.
    EXPECT_TRUE(p->playing);

    // Leaving while the motif sounds releases the player.
    window().navigator()->pop();
    EXPECT_TRUE(window().waitFor(
        [&] {
            // An object passed to deleteLater() goes away only when its DeferredDelete event is
            // delivered, and Qt can hold those events back while a test merely processes events.
            // Sending them by hand lets the pointer turn null within the wait.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return p.isNull();
        },
        3000));
}

TEST_F(PreferencePagesInTheWindow, AutoDownloadShowsOnOrManualAndStoresAlwaysOrNever)
{
    // A word that is no rule gives the family its default (videos: manual).
    PreferencesStore::instance().setString(QStringLiteral("casoru:chatAutoDownload:videos:v1"), QStringLiteral("sometimes"));
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard"), QSize(900, 1200)));
    QQuickItem* page = pushPage("ChatAutoDownloadScreen");
    ASSERT_NE(page, nullptr);
    struct Row {
        const char* kind;
        bool on;
    };
    // Looks at both rows of each family and lists those with a mark. A family with two marks or
    // none changes the list, so comparing it with three entries also proves that each family has
    // exactly one choice.
    const auto shown = [&] {
        QStringList marked;
        for (const char* kind : {"photos", "videos", "files"})
            for (bool on : {true, false})
                if (checked(find(page, QStringLiteral("autodl-%1-%2").arg(kind, on ? "on" : "off"))))
                    marked << QStringLiteral("%1-%2").arg(kind, on ? "on" : "off");
        return marked;
    };
    // Photos default to on, videos and files to manual. The stored word "sometimes" must not
    // disturb that.
    EXPECT_EQ(shown(), (QStringList{"photos-on", "videos-off", "files-off"}));
    casoru::testing::saveWindowShots(window(), QStringLiteral("auto_download_"));

    // Photos already stand on by default. The tap still writes "always", which turns the default
    // into a stored choice.
    click(find(page, "autodl-photos-on"));
    // The store is read straight after the tap, without a wait, so the page has to write at once.
    // The marks may follow a little later, which is why they are awaited below.
    EXPECT_EQ(PreferencesStore::instance().getString(QStringLiteral("casoru:chatAutoDownload:photos:v1")), "always");
    click(find(page, "autodl-videos-on"));
    click(find(page, "autodl-files-off"));
    ASSERT_TRUE(window().waitFor([&] { return shown() == QStringList({"photos-on", "videos-on", "files-off"}); }));
    EXPECT_EQ(PreferencesStore::instance().getString(QStringLiteral("casoru:chatAutoDownload:videos:v1")), "always");
    EXPECT_EQ(PreferencesStore::instance().getString(QStringLiteral("casoru:chatAutoDownload:files:v1")), "never");
    click(find(page, "autodl-photos-off"));
    // Only the photos entry may change; the choices made for the other two families stay.
    ASSERT_TRUE(window().waitFor([&] { return shown() == QStringList({"photos-off", "videos-on", "files-off"}); }));
    EXPECT_EQ(PreferencesStore::instance().getString(QStringLiteral("casoru:chatAutoDownload:photos:v1")), "never");
}

// Adds what the bottom-bar page needs. Its rows are named by route, "navpin_" for the switches and
// "navorder_" for the draggable order, so a lookup finds the same shortcut wherever it stands.
class BottomBarPage : public PreferencePagesInTheWindow {
protected:
    QQuickItem* switchOf(QQuickItem* page, const QString& route)
    {
        return find(find(page, QStringLiteral("navpin_") + route), QStringLiteral("navSwitch"));
    }
    bool on(QQuickItem* page, const QString& route) { return switchOf(page, route)->property("value").toBool(); }
    // This is the text the message service holds now, so it must be read before another notice can
    // replace it.
    QString notice() const { return MessageService::instance()->property("text").toString(); }
    QString barTitle(QQuickItem* page)
    {
        // The title is read as the first child of the section, so it has to stay first there.
        return find(page, "navBarSection")->childItems().value(0)->property("text").toString();
    }
    // Presses at the centre of the item, moves in ten steps and releases. The steps use whole
    // numbers: -56 gives -5, -11, -16 and so on, and the tenth lands exactly on dy, where the
    // button is released. A negative dy drags upwards.
    void drag(QQuickItem* handle, int dy)
    {
        // The mouse events are sent to the window, so the point must be in scene coordinates
        // rather than the item's own.
        const QPoint from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        QTest::mousePress(window().window(), Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= 10; ++i)
            QTest::mouseMove(window().window(), from + QPoint(0, dy * i / 10));
        QTest::mouseRelease(window().window(), Qt::LeftButton, Qt::NoModifier, from + QPoint(0, dy));
    }
};

TEST_F(BottomBarPage, AFullBarRefusesAFifthPinAndTheLastPinStays)
{
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard"), QSize(900, 1400)));
    QQuickItem* page = pushPage("NavCustomizeScreen");
    ASSERT_NE(page, nullptr);
    // The bar is full from the start, which is what makes the next pin the fifth.
    EXPECT_EQ(barTitle(page), "BOTTOM BAR (4/4)");
    ASSERT_NE(find(page, "dest:/dashboard/cameras"), nullptr);
    EXPECT_TRUE(find(page, "navOrderSection")->isVisible());
    casoru::testing::saveWindowShots(window(), QStringLiteral("bottom_bar_"));

    click(switchOf(page, "/dashboard/reports"));
    EXPECT_EQ(notice(), "The bottom bar is full (4 max). Remove one first.");
    // A refusal must show in both places: the switch does not stay on and the stored pins do not
    // gain the route.
    EXPECT_FALSE(on(page, "/dashboard/reports"));
    EXPECT_FALSE(NavPrefs::isPinned("/dashboard/reports"));

    // Home is always on and takes no flip.
    click(switchOf(page, "home"));
    EXPECT_TRUE(switchOf(page, "home")->property("value").toBool());
    // Home is not one of the four: it is on, yet pinned() does not list it, as the single
    // remaining route below confirms.
    EXPECT_EQ(NavPrefs::pinned().size(), 4);

    // Unpinning three of the four leaves only the devices shortcut, hence "1/4".
    for (const char* route : {"/dashboard/cameras", "/dashboard/messages", "/dashboard/configuration"})
        click(switchOf(page, route));
    ASSERT_TRUE(window().waitFor([&] { return barTitle(page) == "BOTTOM BAR (1/4)"; }));
    EXPECT_EQ(NavPrefs::pinned(), QStringList{"/dashboard/devices"});
    // With one shortcut left there is nothing to put in order, so that section goes away.
    EXPECT_FALSE(find(page, "navOrderSection")->isVisible());
    // The real bottom bar follows.
    EXPECT_EQ(find(page, "dest:/dashboard/cameras"), nullptr);

    click(switchOf(page, "/dashboard/devices"));
    EXPECT_EQ(notice(), "Keep at least one shortcut on the bottom bar.");
    // The tap would have emptied the bar. The switch stays on and the pin stays stored.
    EXPECT_TRUE(on(page, "/dashboard/devices"));
    EXPECT_EQ(NavPrefs::pinned(), QStringList{"/dashboard/devices"});
}

TEST_F(BottomBarPage, DraggingTheSecondRowByItsHandlePutsItFirst)
{
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard"), QSize(900, 1400)));
    QQuickItem* page = pushPage("NavCustomizeScreen");
    ASSERT_NE(page, nullptr);
    const QStringList before = NavPrefs::pinned();
    ASSERT_EQ(before.size(), 4);
    // The row is found by its route, so the pointer is tied to that shortcut and not to the second
    // position.
    QQuickItem* second = find(page, QStringLiteral("navorder_") + before[1]);
    ASSERT_NE(second, nullptr);

    // A drag on the row's label moves nothing.
    drag(find(second, "navorderLabel"), -56);
    EXPECT_EQ(NavPrefs::pinned(), before);

    // Sixty upwards carries the row past exactly one neighbour, so the first two change places and
    // the last two stay.
    drag(find(second, "navorderHandle"), -60);
    const QStringList after{before[1], before[0], before[2], before[3]};
    ASSERT_TRUE(window().waitFor([&] { return NavPrefs::pinned() == after; }));
    // The new order has to reach the preferences store as well, or it would be lost at the next
    // start.
    EXPECT_EQ(PreferencesStore::instance().getStringList(NavPrefs::kKey), after);
    // The row is looked up again on each try because the move may rebuild the rows. Positions
    // shown to the user count from one.
    ASSERT_TRUE(window().waitFor([&] {
        QQuickItem* first = find(page, QStringLiteral("navorder_") + after[0]);
        return first && textOf(first, "navorderPosition") == "1";
    }));
    EXPECT_EQ(textOf(find(page, QStringLiteral("navorder_") + after[1]), "navorderPosition"), "2");
}

TEST_F(BottomBarPage, ACompanyUserSeesConfigurationAsCompany)
{
    // Set before the sign-in so that the first question about organisations already finds one.
    // Here the list sits under a "value" key.
    backend->route("GET", "/orgs",
                   casoru::testing::FakeResponse::envelope(casoru::testing::Json{
                       {"value", casoru::testing::Json::array({{{"id", "o1"},
                                                                {"name", "Acme"},
                                                                {"planKey", "pro"},
                                                                {"ownerUserId", "u1"},
                                                                {"seats", 3}}})}}));
    ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard"), QSize(900, 1400)));
    QQuickItem* page = pushPage("NavCustomizeScreen");
    ASSERT_NE(page, nullptr);
    QQuickItem* row = find(page, "navpin_/dashboard/configuration");
    // The flag may arrive after the page opened; the page follows it.
    ASSERT_TRUE(window().waitFor([&] { return textsIn(row).contains("Configuration / Company"); }, 4000));
    EXPECT_TRUE(textsIn(row).contains("Shows as Company on the bottom bar; Configuration stays in the menu"));
    // The order list uses the short name that the bar itself shows, while the route stays
    // /dashboard/configuration.
    EXPECT_EQ(textOf(find(page, "navorder_/dashboard/configuration"), "navorderLabel"), "Company");
    // A shortcut that has nothing to do with the company keeps its name.
    EXPECT_TRUE(textsIn(find(page, "navpin_/dashboard/devices")).contains("Devices"));
}

}  // namespace
}  // namespace casoru
