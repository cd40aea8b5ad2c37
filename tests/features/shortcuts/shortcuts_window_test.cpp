// The shortcuts screen and its editor in the real root window, as a
// signed-in user reaches them: a drag stores the new order, a reorder and a
// delete right after it both last, the delete dialog deletes only on its
// button, a tap switches the plug, and a new shortcut needs a name and a step
// before it can be saved. Also the screens in both designs and brightnesses.
#include <gtest/gtest.h>

#include <QDir>
#include <QQuickItem>
#include <QtTest/QTest>

#include "app/core/navigation/navigator.h"
#include "app/core/screen_registry.h"
#include "app/core/service_registry.h"
#include "app/features/edge_ai/domain/iot_command_service.h"
#include "app/features/shortcuts/data/shortcut_store.h"
#include "app/features/shortcuts/presentation/shortcut_editor_state.h"
#include "app/observability/message_service.h"
#include "app/platform/preferences_store.h"
#include "app/shared/services/app_data_cache.h"
#include "app/shared/services/signalr_service.h"
#include "tests/features/auth/auth_fixture.h"
#include "tests/support/app_window.h"
#include "tests/support/design_fixture.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_input.h"
#include "tests/support/test_paths.h"

namespace casoru {
namespace {

using testing::AppWindow;
using testing::FakeResponse;
using testing::FakeSignalRHub;
using testing::Json;
using testing::QmlHarness;
using testing::runSync;

// The step points at the plug and socket the fixture's backend reports, so running it finds a real
// target. desired isn't set and stays off, which gives the summary "Turn off Lamp on Desk lamp".
UserShortcut stored(const char* id, const char* name, bool big = false)
{
    UserShortcut s;
    s.id = QString::fromLatin1(id);
    s.name = QString::fromUtf8(name);
    s.accessible = big;
    ShortcutAction a;
    a.type = ShortcutActionType::toggleSocket;
    a.deviceId = "D1";
    a.deviceName = "Desk lamp";
    a.socketId = "1";
    a.socketName = "Lamp";
    s.actions = {a};
    return s;
}

// Sets up a signed-in user with one plug before any window is made, then gives the tests ways to
// find items by object name and drive them with real mouse and key events.
class ShortcutsInTheWindow : public testing::AuthFixture {
protected:
    void SetUp() override
    {
        AuthFixture::SetUp();
        // The window asks for more than these tests care about; requests without a route get an
        // envelope around an empty object.
        backend->setFallback([](const testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
        backend->route(
            "GET", "/extension/getByUserId",
            FakeResponse::envelope(Json{
                {"extensions",
                 Json::array({{{"deviceId", "D1"},
                               {"deviceName", "Desk lamp"},
                               {"isAlive", true},
                               {"sockets", Json::array({{{"id", "1"}, {"name", "Lamp"}, {"status", true}}})}}})}}));
        hub = std::make_unique<FakeSignalRHub>(*backend, QString::fromLatin1(SignalRService::kPath));
        hub->onInvoke("ChangeSocketStatus",
                      [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::value(true); });
        // The session is saved before a window opens, and both expiry dates lie far ahead so that
        // neither token counts as expired during a run.
        runSync(AuthStorage::save(QStringLiteral("access-1"), QStringLiteral("refresh-1"), QStringLiteral("u1"),
                                  {.expireDateUtc = QStringLiteral("2999-01-01T00:00:00Z"),
                                   .refreshExpireDateUtc = QStringLiteral("2999-02-01T00:00:00Z")}));
    }
    void TearDown() override
    {
        // Teardown runs from the outside in: the window goes first, while what its screens use
        // still stands, then the command service, then the hub, which was built on the backend and
        // so goes before the base fixture's teardown.
        window.reset();
        ServiceRegistry::current().replace<IotCommandService>(nullptr).reset();
        hub.reset();
        AuthFixture::TearDown();
    }

    void store(QList<UserShortcut> list) { runSync(ShortcutStore::instance().reorder(std::move(list))); }
    // The order in the cache file, read by a cache that opens it afresh.
    QStringList storedIds()
    {
        // A new cache object has nothing in memory, so the ids it returns come from the file and
        // not from the store's own list.
        AppDataCache::resetInstance();
        const std::optional<AppDataCache::Json> doc =
            runSync(AppDataCache::instance().readJson(ShortcutStore::cacheKey("u1")));
        QStringList out;
        if (doc) {
            for (const auto& item : doc->at("items"))
                out << QString::fromStdString(item.value("id", ""));
        }
        return out;
    }

    // Resets the stack to the dashboard before pushing the route, so going back behaves as it does
    // for a user. The checks are EXPECTs because a fatal assertion can't be used in a function
    // that returns a value. The window owns the returned item, so the pointer is good only while
    // that screen exists.
    QQuickItem* open(const QString& route, const char* screen)
    {
        window = std::make_unique<AppWindow>();
        EXPECT_TRUE(window->ok()) << window->error().toStdString();
        window->navigator()->pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
        window->navigator()->pushNamed(route);
        EXPECT_TRUE(window->waitFor(
            [&] { return window->topScreen() && window->topScreen()->objectName() == QLatin1String(screen); }, 4000));
        window->waitForPagesShown();
        return window->topScreen();
    }
    // Searches from the window's root content and not from the top screen, so drawers, sheets and
    // dialogs are found too. The result is null when nothing has that name.
    QQuickItem* find(const char* name) const
    {
        return QmlHarness::find(window->window()->contentItem(), QString::fromLatin1(name));
    }
    QQuickItem* waitFind(const char* name)
    {
        // The lookup is repeated at each try, since the item may not exist yet when the wait
        // starts. If time runs out, the last result is returned as it is: null, or an item that is
        // still hidden.
        QQuickItem* item = nullptr;
        window->waitFor([&] { return (item = find(name)) && item->isVisible(); }, 10000);
        return item;
    }
    // Test mouse events take window coordinates, so the item's own centre is mapped to the scene.
    // The point holds only until the item moves or its page scrolls.
    QPoint centre(QQuickItem* item) const
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    void click(QQuickItem* item)
    {
        // On a null item this returns from the helper alone; the test is marked failed but goes on
        // with its next line.
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(window->window(), Qt::LeftButton, Qt::NoModifier, centre(item));
    }
    void drag(QQuickItem* handle, int dy)
    {
        // The start is read once, before the press, because the handle may move along with the
        // drag and would shift later points.
        const QPoint from = centre(handle);
        QTest::mousePress(window->window(), Qt::LeftButton, Qt::NoModifier, from);
        // The way is split into ten moves so that the drag is seen as a movement and not as a
        // jump. With dy = 205 the offsets are 20, 41, 61 and so on up to 205.
        for (int i = 1; i <= 10; ++i)
            QTest::mouseMove(window->window(), from + QPoint(0, dy * i / 10));
        QTest::mouseRelease(window->window(), Qt::LeftButton, Qt::NoModifier, from + QPoint(0, dy));
    }
    QObject* screenState(QQuickItem* screen) { return screen->property("screenState").value<QObject*>(); }

    std::unique_ptr<FakeSignalRHub> hub;
    std::unique_ptr<AppWindow> window;
};

TEST_F(ShortcutsInTheWindow, TheScreenIsReachedFromTheDrawerThroughSettings)
{
    window = std::make_unique<AppWindow>();
    ASSERT_TRUE(window->ok()) << window->error().toStdString();
    // A window tall enough to show the whole drawer.
    window->window()->resize(1280, 1100);
    window->navigator()->pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
    window->waitForPagesShown();
    QQuickItem* menu = waitFind("menuButton");
    ASSERT_NE(menu, nullptr);
    // The page frame that owns the menu button holds the drawer once open.
    QQuickItem* frame = menu;
    // Climbs from the button to the nearest ancestor that declares a drawer property. It ends at
    // null if there is none, which the assertion after it catches.
    while (frame && frame->metaObject()->indexOfProperty("drawer") < 0)
        frame = frame->parentItem();
    ASSERT_NE(frame, nullptr);
    click(menu);
    // A drawer's position goes from 0 to 1, so 1.0 means it is fully open. A click before that
    // would aim at rows that are still sliding.
    ASSERT_TRUE(window->waitFor(
        [&] {
            QObject* drawer = frame->property("drawer").value<QObject*>();
            return drawer && drawer->property("position").toReal() >= 1.0;
        },
        10000));
    QQuickItem* settings = find("item:/dashboard/settings");
    // The settings row may sit inside a closed group. The group is clicked only when the row can't
    // be seen, as a click on an open group could close it.
    if (!settings || !settings->isVisible()) {
        click(find("group:account"));
        ASSERT_TRUE(window->waitFor(
            [&] {
                // The row is looked up again each time and must also have a height, because a row
                // of zero height has no place to click.
                settings = find("item:/dashboard/settings");
                return settings && settings->isVisible() && settings->height() > 0;
            },
            10000));
        // The condition never holds, so this is a plain pause with the event loop running, giving
        // the rows time to come to rest before the next click works out its point.
        window->waitFor([] { return false; }, 300);
    }
    click(find("item:/dashboard/settings"));
    ASSERT_TRUE(window->waitFor([&] { return find("SettingsScreen"); }, 10000))
        << window->navigator()->routeNames().join(",").toStdString() << " "
        << window->topScreen()->objectName().toStdString();
    QQuickItem* shortcutsRow = waitFind("settingsShortcuts");
    // The row may lie below the visible part of the page. It is scrolled into view first, and the
    // short pause after it lets the new position take effect before the click reads it.
    testing::scrollIntoView(shortcutsRow);
    window->waitFor([] { return false; }, 60);
    click(shortcutsRow);
    ASSERT_TRUE(window->waitFor([&] { return window->topScreen()->objectName() == "ShortcutsScreen"; }, 10000));
    QQuickItem* empty = waitFind("shortcutsEmpty");
    ASSERT_NE(empty, nullptr);
    // Warnings are checked at the end, so those from every page opened on the way are included.
    EXPECT_TRUE(window->warnings().isEmpty()) << window->warnings().join("\n").toStdString();
}

TEST_F(ShortcutsInTheWindow, DraggingTheFirstOfThreeToTheEndStoresTheNewOrder)
{
    store({stored("sc_1", "One"), stored("sc_2", "Two"), stored("sc_3", "Three")});
    QQuickItem* screen = open("/dashboard/shortcuts", "ShortcutsScreen");
    QQuickItem* handle = waitFind("shortcutHandle:sc_1");
    ASSERT_NE(handle, nullptr);
    QQuickItem* last = find("shortcutRow:sc_3");
    // The distance runs from the middle of the first handle to the bottom edge of the third row,
    // plus 4 to end just past it, which makes the last place the only sensible target.
    drag(handle, int(last->mapToScene(QPointF(0, last->height())).y() - centre(handle).y()) + 4);
    // The wait is on the store, not on the rows. value(2) gives an empty shortcut while the list
    // is shorter, so the condition is simply false and nothing is read out of range.
    ASSERT_TRUE(window->waitFor([&] { return ShortcutStore::instance().shortcuts().value(2).id == "sc_1"; }));
    EXPECT_EQ(storedIds(), (QStringList{"sc_2", "sc_3", "sc_1"}));

    // A reorder not waited for, then a delete at once: both land.
    QObject* st = screenState(screen);
    // The list is sc_2, sc_3, sc_1 here. The move takes sc_2 past sc_3 and the delete drops sc_1,
    // leaving sc_3, sc_2. A lost move would leave sc_2, sc_3, and a lost delete would leave three
    // entries.
    QMetaObject::invokeMethod(st, "move", Q_ARG(int, 0), Q_ARG(int, 2));
    QMetaObject::invokeMethod(st, "remove", Q_ARG(QString, QStringLiteral("sc_1")));
    ASSERT_TRUE(window->waitFor([&] { return ShortcutStore::instance().shortcuts().size() == 2; }));
    // The extra time lets a late write reach the file, so that one which undid the delete would be
    // seen in the check below.
    window->waitFor([] { return false; }, 200);
    EXPECT_EQ(storedIds(), (QStringList{"sc_3", "sc_2"}));
}

TEST_F(ShortcutsInTheWindow, DeleteAsksAndOnlyTheDeleteButtonRemoves)
{
    store({stored("sc_1", "Night"), stored("sc_2", "Morning")});
    open("/dashboard/shortcuts", "ShortcutsScreen");
    // The dismissed pass has to come first: it leaves sc_1 in place for the second pass, which
    // deletes it.
    for (const bool confirm : {false, true}) {
        click(waitFind("shortcutOptions:sc_1"));
        click(waitFind("menuDelete"));
        QQuickItem* title = waitFind("dialogTitle");
        ASSERT_NE(title, nullptr);
        // The title names the shortcut, which also proves the options button opened the menu of
        // the right row.
        EXPECT_EQ(title->property("text").toString(), "Delete \"Night\"?");
        if (confirm) {
            click(waitFind("dialogConfirm"));
        } else {
            // Escape dismisses the dialog.
            QTest::keyClick(window->window(), Qt::Key_Escape);
        }
        window->waitFor([&] { return !find("dialogTitle"); }, 2000);
        // Gives a delete that should not have happened time to reach the file before the order is
        // read.
        window->waitFor([] { return false; }, 200);
        // After the dismissal sc_1 must still be stored, and after the button it must be gone.
        EXPECT_EQ(storedIds().contains("sc_1"), !confirm);
    }
}

TEST_F(ShortcutsInTheWindow, ATapRunsTheShortcutOnThePlugAndSaysSo)
{
    store({stored("sc_1", "Lamp off")});
    open("/dashboard/shortcuts", "ShortcutsScreen");
    click(waitFind("shortcutRun:sc_1"));
    // The wait ends only on the exact notice, so the run has finished when the hub is looked at. A
    // longer delay shows the text that was there instead.
    ASSERT_TRUE(window->waitFor([&] { return MessageService::instance()->text() == "Turned off Lamp."; }, 10000))
        << MessageService::instance()->text().toStdString();
    // One tap must give one command: a second call would mean the tap ran the shortcut twice.
    EXPECT_EQ(hub->invocations().size(), 1);
}

TEST_F(ShortcutsInTheWindow, ANewShortcutNeedsANameAndAStepBeforeSaveAndGoesLast)
{
    store({stored("sc_1", "Night")});
    open("/dashboard/shortcuts", "ShortcutsScreen");
    click(waitFind("newShortcut"));
    ASSERT_TRUE(window->waitFor([&] { return window->topScreen()->objectName() == "ShortcutEditor"; }, 3000));
    QQuickItem* editor = window->topScreen();
    QObject* st = editor->property("editorState").value<QObject*>();
    QQuickItem* save = waitFind("saveShortcut");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(QmlHarness::find(editor, "appBarTitle")->property("text").toString(), "New shortcut");
    // With neither a name nor a step, saving is off from the start; the steps below add one half
    // at a time.
    EXPECT_FALSE(st->property("canSave").toBool());
    // The location sharing page exists, so the card that leads to it shows.
    QQuickItem* location = QmlHarness::find(editor, "locationCard");
    ASSERT_NE(location, nullptr);
    EXPECT_TRUE(location->isVisible());

    QQuickItem* name = waitFind("shortcutNameField");
    click(name);
    // Three spaces make the name non-empty but blank. The state keeps them as typed, and canSave
    // must still refuse them.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(window->window(), Qt::Key_Space);
    window->waitFor([] { return false; }, 50);
    EXPECT_EQ(st->property("name").toString(), "   ");
    EXPECT_FALSE(st->property("canSave").toBool());

    click(waitFind("addAction"));
    click(waitFind("actionType:askLocalAi"));
    ASSERT_TRUE(window->waitFor([&] { return find("action:0"); }));
    EXPECT_EQ(QmlHarness::find(find("action:0"), "actionSummary")->property("text").toString(), "Open on-device AI");
    // A step is now present and the name is still blank, so a step alone isn't enough either.
    EXPECT_FALSE(st->property("canSave").toBool());
    // Once the sheet has gone, a click puts the caret back in the name.
    ASSERT_TRUE(window->waitFor([&] {
        // The click is part of the condition and is repeated until the field has focus, because a
        // sheet that is still closing can take the first one.
        click(name);
        return name->property("focused").toBool();
    }));
    // The letters join the three spaces already in the field. The saved name checked below is
    // plain "Movie", so the spaces around it are trimmed on the way to the store.
    for (const char c : std::string("Movie"))
        QTest::keyClick(window->window(), c);
    ASSERT_TRUE(window->waitFor([&] { return st->property("canSave").toBool(); }))
        << st->property("name").toString().toStdString();
    click(save);
    ASSERT_TRUE(window->waitFor([&] { return window->topScreen()->objectName() == "ShortcutsScreen"; }, 10000));
    // One shortcut was stored, so the next free id is sc_2, and a new shortcut is appended after
    // the others.
    EXPECT_EQ(storedIds(), (QStringList{"sc_1", "sc_2"}));
    EXPECT_EQ(ShortcutStore::instance().shortcuts().last().name, "Movie");
    EXPECT_TRUE(waitFind("shortcutRow:sc_2"));
    EXPECT_TRUE(window->warnings().isEmpty()) << window->warnings().join("\n").toStdString();
}

TEST_F(ShortcutsInTheWindow, TheDeviceSheetStartsOnThePlugAndBuildsTheStep)
{
    open("/dashboard/shortcuts", "ShortcutsScreen");
    click(waitFind("newShortcut"));
    ASSERT_TRUE(window->waitFor([&] { return window->topScreen()->objectName() == "ShortcutEditor"; }, 3000));
    click(waitFind("addAction"));
    click(waitFind("actionType:toggleSocket"));
    QQuickItem* device = waitFind("deviceChoice");
    ASSERT_NE(device, nullptr);
    // Nothing has been chosen yet: the sheet starts on the only plug and its only socket, so both
    // lists already show a value.
    EXPECT_EQ(QmlHarness::find(device, "dropdownValue")->property("text").toString(), "Desk lamp");
    QQuickItem* socket = waitFind("socketChoice");
    ASSERT_NE(socket, nullptr);
    EXPECT_EQ(QmlHarness::find(socket, "dropdownValue")->property("text").toString(), "Lamp");
    // The switch starts at off, so one click sets the step to on, which is why the summary says
    // "Turn on".
    click(waitFind("desiredSwitch"));
    click(waitFind("deviceDone"));
    // Steps are numbered from zero, so action:0 is the first one. Its row appears only after the
    // sheet has handed the step over.
    ASSERT_TRUE(window->waitFor([&] { return find("action:0"); }));
    EXPECT_EQ(QmlHarness::find(find("action:0"), "actionSummary")->property("text").toString(),
              "Turn on Lamp on Desk lamp");
}

// Whether an item under root shows text, visible or not yet.
bool showsTextUnder(QQuickItem* root, const QString& text)
{
    // Allows a null root, so a caller can pass the result of a failed search and simply get false.
    if (!root)
        return false;
    // An item without such a property gives an invalid value, which turns into an empty string.
    // The text looked for must therefore not be empty, or nearly any item would match.
    if (root->property("text").toString() == text || root->property("label").toString() == text)
        return true;
    // Goes down through the child items and stops at the first match. Hidden items are not
    // skipped, so a false result means the text is nowhere in the tree.
    for (QQuickItem* child : root->childItems())
        if (showsTextUnder(child, text))
            return true;
    return false;
}

// The message step names its field in words, not as a raw key.
TEST_F(ShortcutsInTheWindow, TheMessageSheetAsksForTheRecipientInPlainWords)
{
    open("/dashboard/shortcuts", "ShortcutsScreen");
    click(waitFind("newShortcut"));
    ASSERT_TRUE(window->waitFor([&] { return window->topScreen()->objectName() == "ShortcutEditor"; }, 3000));
    click(waitFind("addAction"));
    click(waitFind("actionType:sendMessage"));
    QQuickItem* recipient = waitFind("recipientField");
    ASSERT_NE(recipient, nullptr);
    EXPECT_EQ(recipient->property("label").toString(), "Recipient");
    EXPECT_FALSE(showsTextUnder(window->window()->contentItem(), "Recipient user ID"));
    // Nothing was filled in, yet the step is still added. Its summary names neither recipient nor
    // text, so it reads the same as that of a complete message.
    click(waitFind("messageDone"));
    ASSERT_TRUE(window->waitFor([&] { return find("action:0"); }));
    EXPECT_EQ(QmlHarness::find(find("action:0"), "actionSummary")->property("text").toString(), "Send a message");
}

TEST_F(ShortcutsInTheWindow, TheLocationLineCountsOnlyGrantsStillRunning)
{
    // Consent is stored before the screen opens, since without tracking the line reads as off
    // whatever the sharing reply holds.
    PreferencesStore::instance().setBool("location_tracking_consent", true);
    // One grant ends in 2999 and the other ended in 2001, so of two entries only one is still
    // running and the line says "1 recipient". The expired one also has no precision, which must
    // not upset the reading.
    backend->route("GET", "/location-share/state",
                   FakeResponse::envelope(Json{{"sharingEnabled", true},
                                               {"consumers",
                                                Json::array({{{"userId", "u-mia"},
                                                              {"displayName", "Mia Chen"},
                                                              {"precision", "exact"},
                                                              {"expiresAtUtc", "2999-01-01T08:00:00Z"}},
                                                             {{"userId", "u-leo"},
                                                              {"displayName", "Leo Park"},
                                                              {"expiresAtUtc", "2001-01-01T00:00:00Z"}}})}}));
    open("/dashboard/shortcuts", "ShortcutsScreen");
    click(waitFind("newShortcut"));
    ASSERT_TRUE(window->waitFor([&] { return window->topScreen()->objectName() == "ShortcutEditor"; }, 3000));
    QObject* st = window->topScreen()->property("editorState").value<QObject*>();
    const QString line = QString::fromUtf8("Tracking on · sharing with 1 recipient");
    // The line changes once the sharing reply has arrived, so it is waited for; a failure prints
    // the line last shown.
    EXPECT_TRUE(window->waitFor([&] { return st->property("locationLine").toString() == line; }, 5000))
        << st->property("locationLine").toString().toStdString();
    // The editor asks for the sharing state once, and a second request would show here.
    EXPECT_EQ(backend->requestsTo("GET", "/location-share/state").size(), 1);
}

TEST(ShortcutLocationCard, TheLineFollowsTrackingAndSharing)
{
    const QString off =
        QString::fromUtf8("Location tracking is off — location-triggered shortcuts will not fire. Enable "
                          "tracking in Privacy settings.");
    // Tracking being off wins over any count. With tracking on, no value means the count isn't
    // known yet, which differs from a known zero. One and two are both listed because the word
    // changes from "recipient" to "recipients".
    const std::vector<std::tuple<bool, std::optional<int>, QString>> cases{
        {false, 3, off},
        {false, std::nullopt, off},
        {true, std::nullopt, QString::fromUtf8("Tracking on · checking sharing…")},
        {true, 0,
         QString::fromUtf8(
             "Tracking on · no sharing grants (location-aware automations will only run on this device)")},
        {true, 1, QString::fromUtf8("Tracking on · sharing with 1 recipient")},
        {true, 2, QString::fromUtf8("Tracking on · sharing with 2 recipients")},
    };
    for (const auto& [tracking, count, line] : cases)
        EXPECT_EQ(ShortcutEditorState::locationLineFor(tracking, count), line);
}

// The pictures are saved for looking at and aren't compared with anything. What can fail here is a
// screen that doesn't appear, a picture that can't be saved, or one of the texts checked along the
// way.
TEST_F(ShortcutsInTheWindow, TheScreensInBothDesignsAndBrightnesses)
{
    testing::DesignFixture design;
    // The three rows differ on purpose: one with two steps, one in the large accessible form, and
    // one without any step, so each picture shows all three kinds.
    UserShortcut empty = stored("sc_3", "Nothing yet");
    empty.actions.clear();
    UserShortcut big = stored("sc_2", "Good night", true);
    big.colorKey = "accent";
    big.iconKey = "bed";
    UserShortcut message = stored("sc_1", "Lamp and a message");
    ShortcutAction send;
    send.type = ShortcutActionType::sendMessage;
    send.recipientUserId = "U9";
    send.text = "Home soon";
    message.actions << send;
    message.colorKey = "success";
    store({message, big, empty});
    QQuickItem* screen = open("/dashboard/shortcuts", "ShortcutsScreen");
    ASSERT_TRUE(waitFind("shortcutRow:sc_3"));
    const QString dir = casoru::testing::buildPath("/screenshots");
    // Saving an image doesn't create missing folders, so the directory has to exist before the
    // first picture.
    QDir().mkpath(dir);
    auto shoot = [&](const QString& prefix) {
        // Four pictures are taken per screen. The file name joins prefix and look: "shortcuts_"
        // with "tidal_dark" gives shortcuts_tidal_dark.png.
        for (auto [d, p, mode, name] :
             {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
              std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
            testing::DesignFixture::use(d, p, mode);
            // The theme is switched in the open window, so the pause gives it time to repaint; a
            // picture taken at once could still show the look before.
            window->waitFor([] { return false; }, 150);
            EXPECT_TRUE(window->window()->grabWindow().save(dir + "/" + prefix + name + ".png"));
        }
    };
    shoot("shortcuts_");
    // The search gives the first row's summary, that of the shortcut with two steps. Their
    // summaries are joined in step order with a middle dot.
    EXPECT_EQ(QmlHarness::find(screen, "shortcutSummary")->property("text").toString(),
              "Turn off Lamp on Desk lamp · Send a message");

    // The id passed along makes the editor open that stored shortcut, hence "Edit shortcut" as the
    // title and not "New shortcut". Waiting for action:1, its second step, makes sure the stored
    // steps are on screen before the picture.
    window->navigator()->pushScreen(QStringLiteral("ShortcutEditor"), {{"shortcutId", "sc_1"}});
    ASSERT_TRUE(window->waitFor([&] { return window->topScreen()->objectName() == "ShortcutEditor"; }, 3000));
    ASSERT_TRUE(waitFind("action:1"));
    EXPECT_EQ(QmlHarness::find(window->topScreen(), "appBarTitle")->property("text").toString(), "Edit shortcut");
    shoot("shortcut_editor_");

    window->navigator()->pushNamed(QStringLiteral("/dashboard/settings"));
    ASSERT_TRUE(waitFind("settingsShortcuts"));
    shoot("settings_");
}

}  // namespace
}  // namespace casoru
