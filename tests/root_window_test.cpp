// The real root window as a user meets it: notices at the bottom of the
// window, the keyboard on the sign-in form, and the page frame around every
// page a signed-in user reaches.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QtTest/QTest>

#include <algorithm>
#include <functional>

#include <QDir>
#include <QFile>

#include "app/core/navigation/navigator.h"
#include "app/core/service_registry.h"
#include "app/features/auth/data/auth_session.h"
#include "app/main.h"
#include "app/observability/message_service.h"
#include "app/platform/app_paths.h"
#include "app/platform/preferences_store.h"
#include "app/platform/secure_store.h"
#include "app/platform/storage_recovery.h"
#include "app/services/cameras/local_camera_host_service.h"
#include "app/services/mqtt_service.h"
#include "app/services/webrtc/peer_connection.h"
#include "app/shared/services/app_data_cache.h"
#include "tests/features/auth/auth_fixture.h"
#include "tests/support/app_window.h"
#include "tests/support/frame_counter.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_input.h"
#include "tests/support/test_paths.h"
#include "tests/support/timing_budget.h"
#include "tests/support/ui_stall_probe.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/window_shots.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::QmlHarness;
using casoru::testing::tapItem;

class RootWindow : public casoru::testing::AuthFixture {
protected:
    // The pages of a signed-in user ask the server for the user's data; a
    // request without a session would end at the sign-in page.
    static void signIn()
    {
        casoru::testing::runSync(AuthStorage::save(QStringLiteral("access-1"), QStringLiteral("refresh-1"),
                                                   QStringLiteral("u1"),
                                                   {.expireDateUtc = QStringLiteral("2999-01-01T00:00:00Z"),
                                                    .refreshExpireDateUtc = QStringLiteral("2999-02-01T00:00:00Z")}));
    }
    static QQuickItem* find(QQuickItem* root, const char* name)
    {
        return root ? QmlHarness::find(root, QString::fromLatin1(name)) : nullptr;
    }
    // A signed-in home with nothing to tell: Ana, the platform's assistant
    // and no conversations (a failure's notice would draw frames).
    void signInToAQuietHome()
    {
        using casoru::testing::FakeResponse;
        using casoru::testing::Json;
        backend->route("GET", "/User/get", FakeResponse::envelope(Json{{"id", "u1"}, {"firstName", "Ana"}}));
        backend->route("GET", "/AiProvider/config", FakeResponse::envelope(Json{{"provider", "casoru"}}));
        backend->route("GET", "/DirectMessage/conversations",
                       FakeResponse::envelope(Json{{"total", 0}, {"conversations", Json::array()}}));
        signIn();
    }
    static void type(AppWindow& w, const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(w.window(), c.toLatin1());
    }
    static void press(AppWindow& w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(w.window(), key, modifiers);
    }
    // Opens `route` as the only page and waits until its screen is shown.
    static QQuickItem* openOnly(AppWindow& w, const QString& route)
    {
        w.navigator()->pushNamedAndRemoveAll(route);
        if (!w.waitFor([&] { return w.topScreen() != nullptr && w.topScreen()->isVisible(); }))
            return nullptr;
        w.waitForPagesShown();
        return w.topScreen();
    }
    // Whether every card entrance shown under root has played to its end:
    // a page opened over another brings its cards in one after another,
    // and those frames belong to its coming, not to a page at rest.
    static bool entrancesPlayed(QQuickItem* root)
    {
        if (!root)
            return false;
        if (root->isVisible() && root->property("staggerIndex").isValid() && root->property("progress").toReal() < 1.0)
            return false;
        const QList<QQuickItem*> children = root->childItems();
        return std::all_of(children.begin(), children.end(), [](QQuickItem* c) { return entrancesPlayed(c); });
    }
    static QString screenOf(QQuickItem* item)
    {
        const QString name = item ? item->objectName() : QString();
        return name.startsWith(QLatin1String("placeholder:")) ? name.mid(12) : name;
    }
};

TEST_F(RootWindow, ARefusedSignInShowsItsSentenceAtTheBottomOfTheWindow)
{
    acceptSignIn();
    AppWindow w;
    ASSERT_TRUE(w.ok()) << w.error().toStdString();
    QQuickItem* login = openOnly(w, QStringLiteral("/login"));
    ASSERT_EQ(screenOf(login), "LoginScreen");
    QQuickItem* identifier = find(find(login, "identifierField"), "fieldInput");
    QQuickItem* password = find(find(login, "passwordField"), "fieldInput");
    ASSERT_TRUE(identifier && password);

    // The form opens with the keyboard in its first field; Tab goes on to
    // the password and Enter signs in.
    ASSERT_TRUE(w.waitFor([&] { return identifier->hasActiveFocus(); }));
    type(w, QStringLiteral("anna@x.com"));
    press(w, Qt::Key_Tab);
    EXPECT_TRUE(password->hasActiveFocus());
    type(w, QStringLiteral("wrong"));
    press(w, Qt::Key_Return);

    QQuickItem* notice = find(w.app()->rootItem(), "notice");
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(w.waitFor([&] { return notice->isVisible(); }, 5000));
    EXPECT_EQ(find(notice, "noticeText")->property("text").toString(), "Incorrect email/username or password");
    EXPECT_EQ(backend->requestsTo("POST", "/token/create").size(), 1);
    // Centred at the bottom of the window, above whatever page is there.
    const QRectF box = notice->mapRectToScene(QRectF(0, 0, notice->width(), notice->height()));
    EXPECT_NEAR(box.center().x(), w.window()->width() / 2.0, 1.0);
    EXPECT_GT(box.top(), w.window()->height() * 0.75);
    EXPECT_LT(box.bottom(), w.window()->height());
    const QImage shot = w.window()->grabWindow();
    EXPECT_NE(shot.pixel(box.center().toPoint() + QPoint(0, int(box.height() / 2) - 3)),
              shot.pixel(QPoint(int(box.left()) - 8, int(box.center().y()))))
        << "the notice box is not drawn";
    shot.save(casoru::testing::buildPath("/screenshots/root_notice.png"));

    // A second refusal replaces the first; a notice goes after 4 s.
    {
        casoru::testing::VirtualClock clock;
        MessageService::show(QStringLiteral("Could not switch account."));
        EXPECT_EQ(find(notice, "noticeText")->property("text").toString(), "Could not switch account.");
        clock.advance(MessageService::kNoticeDurationMs - 1);
        EXPECT_TRUE(notice->isVisible());
        clock.advance(1);
        EXPECT_FALSE(notice->isVisible());
    }

    // The right password, and Enter from the password field.
    password->forceActiveFocus();
    for (int i = 0; i < 5; ++i)
        press(w, Qt::Key_Backspace);
    type(w, QStringLiteral("Secret pw "));
    press(w, Qt::Key_Enter);
    EXPECT_TRUE(eventually([&] { return backend->requestsTo("POST", "/token/create").size() == 2; }));
    EXPECT_EQ(backend->requestsTo("POST", "/token/create").last().json.value("password", ""), "Secret pw ");
}

// The root screen and the sign-in page in it make neither the camera host
// nor the call stack (whose making loads the stack's libraries): the
// camera-in-use sign above every page waits for a host, and the floating
// call window has no content without a call.
TEST_F(RootWindow, TheSignInPageMakesNeitherTheCameraHostNorTheCallStack)
{
    AppWindow w;
    ASSERT_TRUE(w.ok()) << w.error().toStdString();
    ASSERT_EQ(screenOf(openOnly(w, QStringLiteral("/login"))), "LoginScreen");

    EXPECT_EQ(ServiceRegistry::current().find<LocalCameraHostService>(), nullptr);
    EXPECT_EQ(ServiceRegistry::current().find<peer::PeerFactory>(), nullptr);
    QQuickItem* strip = find(w.app()->rootItem(), "cameraInUseIndicator");
    ASSERT_NE(strip, nullptr);
    EXPECT_FALSE(strip->isVisible());
    QQuickItem* pipContent = find(w.app()->rootItem(), "pipContentLoader");
    ASSERT_NE(pipContent, nullptr);
    EXPECT_EQ(pipContent->property("item").value<QObject*>(), nullptr);
    casoru::testing::saveWindowShots(w, QStringLiteral("login_page_"));
}

// A settings file found damaged at start: the signed-in user stays signed
// in, the old file is kept, and the window says so once, at the bottom.
TEST_F(RootWindow, ADamagedSettingsFileIsToldOnceInTheWindowAndKeepsTheSession)
{
    signIn();
    secure().data()["saved_accounts"] = R"([{"userId":"u1","token":"access-1","refreshToken":"refresh-1"}])";
    secure().data()["saved_accounts_active"] = "u1";
    auto signedInAccountKept = [] {
        const auto session = casoru::testing::runSync(AuthStorage::read());
        const auto accounts = casoru::testing::runSync(AccountStore::listAccounts());
        return session.token == "access-1" && session.refreshToken == "refresh-1" && accounts.size() == 1 &&
            accounts.first().userId == "u1" && casoru::testing::runSync(AccountStore::getActiveUserId()) == "u1";
    };
    PreferencesStore::resetInstance();
    const QString file = AppPaths::supportDir() + "/preferences.db";
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(file + suffix);
    {
        QFile garbage(file);
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(16384, '\x5a'));
    }
    // As at a real start: nothing shows notices until the root screen does.
    MessageService::instance()->attachHost(nullptr);
    showStorageNoticesInWindow();
    struct SinkReset {
        ~SinkReset() { StorageRecovery::setSink({}); }
    } sinkReset;

    AppWindow w(false);
    StartupHooks hooks;
    const StartupHooks real = defaultStartupHooks(w.window(), w.engine(), nullptr);
    hooks.freshInstallGuard = real.freshInstallGuard;
    hooks.pruneUnrestorableAccounts = real.pruneUnrestorableAccounts;
    hooks.startRootScreen = [&w] { w.start(); };
    casoru::testing::runSync(runStartup(hooks, std::make_shared<StartupState>()));
    ASSERT_TRUE(w.ok()) << w.error().toStdString();

    const QStringList kept = QDir(AppPaths::supportDir()).entryList({"preferences.db.damaged-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(QFile(AppPaths::supportDir() + "/" + kept.first()).size(), 16384);
    QQuickItem* notice = find(w.app()->rootItem(), "notice");
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(w.waitFor([&] { return notice->isVisible(); }, 5000));
    const QString text = find(notice, "noticeText")->property("text").toString();
    EXPECT_TRUE(text.startsWith("Your settings file was damaged")) << text.toStdString();
    EXPECT_TRUE(text.contains(kept.first())) << text.toStdString();
    EXPECT_LE(find(notice, "noticeText")->property("lineCount").toInt(), 3) << "the kept file's name is cut off";
    w.waitForPagesShown();
    QDir().mkpath(casoru::testing::buildPath("/screenshots"));
    w.window()->grabWindow().save(casoru::testing::buildPath("/screenshots/root_damaged_settings_notice.png"));
    EXPECT_EQ(notices, QStringList{text});
    EXPECT_TRUE(signedInAccountKept());

    // The next start is an ordinary one: the store opens, nothing is said.
    PreferencesStore::resetInstance();
    hooks.startRootScreen = nullptr;
    casoru::testing::runSync(runStartup(hooks, std::make_shared<StartupState>()));
    EXPECT_TRUE(PreferencesStore::instance().recoveredFrom().isEmpty());
    EXPECT_EQ(QDir(AppPaths::supportDir()).entryList({"preferences.db.damaged-*"}, QDir::Files), kept);
    EXPECT_EQ(notices, QStringList{text});
    EXPECT_TRUE(StorageRecovery::pending().isEmpty());
    EXPECT_TRUE(signedInAccountKept());
}

// The signed-out forms as the keyboard meets them: the first field has the
// keyboard when the form opens, Tab walks on, and Enter in any field sends
// the form with what was typed.
TEST_F(RootWindow, TheSignedOutFormsTakeTheKeyboardAndEnterSendsThem)
{
    casoru::testing::runSync(authsession::saveUnverifiedUser(QStringLiteral("u7")));
    struct Case {
        const char* route;
        const char* firstField;
        QStringList typed;  // one entry per field, Tab between them
        const char* path;
        std::function<void(const casoru::testing::RecordedRequest&)> check;
    };
    const QList<Case> cases{
        {"/signup",
         "firstName",
         {"Anna", "Lee"},
         "/user/add",
         [](const casoru::testing::RecordedRequest& r) {
             EXPECT_EQ(r.json.value("firstName", ""), "Anna");
             EXPECT_EQ(r.json.value("lastName", ""), "Lee");
         }},
        {"/verify-code",
         "code",
         {"123456"},
         "/Verification/verify",
         [](const casoru::testing::RecordedRequest& r) {
             EXPECT_EQ(r.query.queryItemValue("userId"), "u7");
             EXPECT_EQ(r.query.queryItemValue("code"), "123456");
         }},
        {"/forgot-password",
         "email",
         {"anna@x.com"},
         "/Password/ForgetPassword",
         [](const casoru::testing::RecordedRequest& r) { EXPECT_EQ(r.json.value("userName", ""), "anna@x.com"); }},
        {"/reset-password",
         "email",
         {"anna@x.com", "4242", "pw1", "pw1"},
         "/Password/ResetPassword",
         [](const casoru::testing::RecordedRequest& r) {
             EXPECT_EQ(r.json.value("userName", ""), "anna@x.com");
             EXPECT_EQ(r.json.value("code", ""), "4242");
             EXPECT_EQ(r.json.value("newPassword", ""), "pw1");
             EXPECT_EQ(r.json.value("confirmnewPassword", ""), "pw1");
         }},
    };
    AppWindow w;
    ASSERT_TRUE(w.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        QQuickItem* screen = openOnly(w, QString::fromLatin1(c.route));
        ASSERT_NE(screen, nullptr);
        QQuickItem* first = find(find(screen, c.firstField), "fieldInput");
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(w.waitFor([&] { return first->hasActiveFocus(); }));
        for (qsizetype i = 0; i < c.typed.size(); ++i) {
            if (i > 0)
                press(w, Qt::Key_Tab);
            type(w, c.typed.at(i));
        }
        press(w, Qt::Key_Return);
        ASSERT_TRUE(eventually([&] { return backend->requestsTo("POST", QString::fromLatin1(c.path)).size() == 1; }));
        c.check(backend->requestsTo("POST", QString::fromLatin1(c.path)).first());
    }
}

TEST_F(RootWindow, EverySignedInPageSitsInThePageFrame)
{
    signIn();
    AppWindow w;
    ASSERT_TRUE(w.ok());
    // The home tab has its menu, drawer and bottom bar.
    QQuickItem* shell = openOnly(w, QStringLiteral("/dashboard"));
    ASSERT_EQ(screenOf(shell), "DashboardShell");
    QQuickItem* home = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] {
            home = find(shell, "DashboardScreen");
            home = home ? find(home, "dashboardScaffold") : nullptr;
            return home && home->isVisible();
        },
        5000));
    EXPECT_EQ(find(home, "appBarTitle")->property("text").toString(), "Dashboard");
    QQuickItem* menu = find(home, "menuButton");
    ASSERT_TRUE(menu && menu->isVisible());
    EXPECT_FALSE(find(home, "backButton")->isVisible());
    ASSERT_NE(find(home, "mainBottomNav"), nullptr);
    EXPECT_TRUE(find(home, "mainBottomNav")->isVisible());
    tapItem(w.window(), menu);
    // The drawer's enter transition is a smoothed slide: open means in place.
    QPointer<QObject> drawer;
    ASSERT_TRUE(w.waitFor([&] {
        drawer = home->property("drawer").value<QObject*>();
        return drawer && drawer->property("position").toReal() >= 1.0;
    }));
    EXPECT_EQ(drawer->objectName(), "dashboardDrawer");
    press(w, Qt::Key_Escape);  // closes the drawer, and nothing else
    ASSERT_TRUE(w.waitFor([&] { return home->property("drawer").value<QObject*>() == nullptr; }));
    EXPECT_EQ(w.navigator()->depth(), 1);

    // A pushed placeholder: framed, with the way back; Escape takes it.
    w.navigator()->pushNamed(QStringLiteral("/dashboard/wallet/transfer"));
    ASSERT_TRUE(w.waitFor([&] { return screenOf(w.topScreen()) == "WalletTransferScreen"; }));
    QQuickItem* transfer = w.topScreen();
    EXPECT_EQ(find(transfer, "appBarTitle")->property("text").toString(), "Wallet Transfer");
    EXPECT_TRUE(find(transfer, "backButton")->isVisible());
    EXPECT_TRUE(find(transfer, "mainBottomNav")->isVisible());
    w.window()->requestActivate();
    press(w, Qt::Key_Escape);
    EXPECT_EQ(w.navigator()->routeNames(), QStringList{"/dashboard"});

    // Pages of the signed-out user keep their plain page.
    QQuickItem* terms = openOnly(w, QStringLiteral("/terms"));
    ASSERT_EQ(screenOf(terms), "TermsScreen");
    EXPECT_EQ(find(terms, "menuButton"), nullptr);
    EXPECT_EQ(find(terms, "mainBottomNav"), nullptr);
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

TEST_F(RootWindow, TheAvatarOnTheAccountPageOpensNoSecondAccountPage)
{
    backend->route("GET", "/user/get",
                   casoru::testing::FakeResponse::envelope(casoru::testing::Json{{"firstName", "Anna"}}));
    signIn();
    AppWindow w;
    ASSERT_TRUE(w.ok());
    openOnly(w, QStringLiteral("/dashboard"));
    w.navigator()->pushNamed(QStringLiteral("/dashboard/account"));
    ASSERT_TRUE(w.waitFor([&] { return screenOf(w.topScreen()) == "AccountScreen"; }));
    QQuickItem* avatar = find(w.topScreen(), "accountAvatarAction");
    ASSERT_NE(avatar, nullptr);
    w.waitFor([] { return false; }, 100);  // the page's fade-in ends
    tapItem(w.window(), avatar);
    tapItem(w.window(), avatar);
    w.waitFor([] { return false; }, 100);
    EXPECT_EQ(w.navigator()->routeNames(), (QStringList{"/dashboard", "/dashboard/account"}));
}

TEST_F(RootWindow, TheContactsRouteShowsTheAddressBook)
{
    backend->route(
        "GET", "/contacts",
        casoru::testing::FakeResponse::envelope(casoru::testing::Json{
            {"total", 1},
            {"items", casoru::testing::Json::array({{{"id", "c1"}, {"name", "Ann Lee"}, {"phone", 447700}}})}}));
    signIn();
    AppWindow w;
    ASSERT_TRUE(w.ok());
    openOnly(w, QStringLiteral("/dashboard"));
    w.navigator()->pushNamed(QStringLiteral("/dashboard/contacts"));
    ASSERT_TRUE(w.waitFor([&] { return screenOf(w.topScreen()) == "ContactsScreen"; }));
    QQuickItem* page = w.topScreen();
    EXPECT_FALSE(page->objectName().startsWith(QLatin1String("placeholder:")));
    QQuickItem* row = nullptr;
    ASSERT_TRUE(w.waitFor([&] { return (row = find(page, "contactRow:0")) != nullptr && row->isVisible(); }, 5000));
    EXPECT_EQ(find(row, "contactName")->property("text").toString(), "Ann Lee");
    EXPECT_EQ(find(row, "contactDetails")->property("text").toString(), "447700");
    EXPECT_EQ(find(page, "appBarTitle")->property("text").toString(), "Contacts");
    EXPECT_TRUE(find(page, "backButton")->isVisible());
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

TEST_F(RootWindow, TheConnectionsRouteShowsTheConnectionsAndTheirTabs)
{
    backend->route("GET", "/connections/list", [](const casoru::testing::RecordedRequest& r) {
        casoru::testing::Json rows = casoru::testing::Json::array();
        if (r.query.queryItemValue("type") == "connected")
            rows.push_back(
                {{"connectionId", "c1"}, {"status", "Accepted"}, {"user", {{"userId", "m1"}, {"firstName", "Mia"}}}});
        return casoru::testing::FakeResponse::envelope(casoru::testing::Json{{"data", rows}});
    });
    backend->route("GET", "/Setting/get",
                   casoru::testing::FakeResponse::envelope(casoru::testing::Json{{"AllowSearch", true}}));
    backend->route(
        "GET", "/cameras",
        casoru::testing::FakeResponse::envelope(casoru::testing::Json{{"cameras", casoru::testing::Json::array()}}));
    signIn();
    AppWindow w;
    ASSERT_TRUE(w.ok());
    openOnly(w, QStringLiteral("/dashboard"));
    w.navigator()->pushNamed(QStringLiteral("/dashboard/connections"));
    ASSERT_TRUE(w.waitFor([&] { return screenOf(w.topScreen()) == "ConnectionsScreen"; }));
    QQuickItem* page = w.topScreen();
    EXPECT_FALSE(page->objectName().startsWith(QLatin1String("placeholder:")));
    QQuickItem* row = nullptr;
    ASSERT_TRUE(
        w.waitFor([&] { return (row = find(page, "connectionRow:0:0")) != nullptr && row->isVisible(); }, 5000));
    EXPECT_EQ(find(row, "connectionName")->property("text").toString(), "Mia");
    EXPECT_EQ(find(page, "appBarTitle")->property("text").toString(), "Connections");
    for (const char* tab : {"tab:0", "tab:1", "tab:2", "tab:3"})
        EXPECT_TRUE(find(page, tab)->isVisible()) << tab;
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

TEST_F(RootWindow, TheHomeTabShowsTheAccountsDashboard)
{
    using casoru::testing::FakeResponse;
    using casoru::testing::Json;
    backend->route("GET", "/User/get", FakeResponse::envelope(Json{{"id", "u1"}, {"firstName", "Ana"}}));
    backend->route(
        "GET", "/extension/getByUserId",
        FakeResponse::envelope(Json{
            {"extensions",
             Json::array(
                 {{{"deviceId", "p1"},
                   {"deviceName", "Desk"},
                   {"isAlive", true},
                   {"sockets", Json::array({{{"id", "1"}, {"status", true}}, {{"id", "2"}, {"status", false}}})}}})}}));
    backend->route(
        "GET", "/Temperature/getByUserId",
        FakeResponse::envelope(Json{{"temperatures", Json::array({{{"id", "t1"}, {"lastTemperatureC", 21}}})}}));
    backend->route("GET", "/AiProvider/config", FakeResponse::envelope(Json{{"provider", "casoru"}}));
    signIn();
    AppWindow w;
    ASSERT_TRUE(w.ok());
    QQuickItem* shell = openOnly(w, QStringLiteral("/dashboard"));
    QQuickItem* summary = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] {
            summary = find(find(shell, "DashboardScreen"), "greetingSummary");
            return summary && summary->isVisible() &&
                summary->property("text").toString() == QStringLiteral("2 devices \u00B7 1/2 sockets on");
        },
        8000))
        << (summary ? summary->property("text").toString().toStdString() : "no summary");
    QQuickItem* home = find(shell, "DashboardScreen");
    EXPECT_EQ(find(home, "greetingName")->property("text").toString(), "Ana");
    EXPECT_EQ(find(find(home, "statCard:2"), "statValue")->property("text").toString(), "21.0");
    EXPECT_TRUE(find(home, "koDashboardAiChat")->isVisible());
    EXPECT_TRUE(find(home, "koDashboardCharts")->isVisible());
    // The groups row opens the groups page over the tab.
    tapItem(w.window(), find(home, "deviceGroupsRow"));
    ASSERT_TRUE(w.waitFor([&] { return screenOf(w.topScreen()) == "DeviceGroupsScreen"; }));
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

// Once the home page shows its final picture the window draws nothing more:
// nothing on it moves, so no animation, invisible or not, may keep the
// render loop drawing. The frames are counted over 2 s of real time, as the
// render loop runs on it; the few frames of one late change are allowed, the
// steady drawing of an idle animation (a frame every vsync, over a hundred in
// two seconds) is not.
TEST_F(RootWindow, TheSettledHomePageDrawsNoMoreFrames)
{
    using casoru::testing::FakeResponse;
    using casoru::testing::Json;
    backend->route(
        "GET", "/extension/getByUserId",
        FakeResponse::envelope(Json{{"extensions",
                                     Json::array({{{"deviceId", "p1"},
                                                   {"deviceName", "Desk"},
                                                   {"isAlive", true},
                                                   {"sockets", Json::array({{{"id", "1"}, {"status", true}}})}}})}}));
    signInToAQuietHome();
    AppWindow w;
    ASSERT_TRUE(w.ok());
    casoru::testing::FrameCounter drawn(w.window());
    QQuickItem* shell = openOnly(w, QStringLiteral("/dashboard"));
    QQuickItem* home = nullptr;
    // Final: the devices counted and the charts card past its loading text.
    ASSERT_TRUE(w.waitFor(
        [&] {
            home = find(shell, "DashboardScreen");
            QQuickItem* summary = find(home, "greetingSummary");
            QQuickItem* pager = find(home, "chartsPager");
            return summary && summary->isVisible() && summary->property("text").toString().startsWith("1 device") &&
                pager && pager->isVisible() && entrancesPlayed(home);
        },
        10000));
    // The frames that draw that last change, until 300 ms pass without one;
    // on a loaded machine they come later. A steady animation never goes
    // quiet, and the count below then catches it.
    w.waitFor([&] { return drawn.quietMs() >= 300; }, 3000);
    drawn.frames = 0;
    w.waitFor([] { return false; }, 2000);
    // The live pill's one change to "Connecting" (this backend has no live
    // link) may land inside the count and draws a frame or two.
    EXPECT_LE(drawn.frames, 4);
    casoru::testing::saveWindowShots(w, QStringLiteral("home_settled_"));
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

// From the window's start to the settled home, the device channel's first
// attempt and the offline copies of the home's answers never hold the UI
// thread: an event-loop probe samples what holds it whenever it is late, and
// only the time that MQTT or the cache is seen holding it counts (loading
// the pages holds it for longer, and is not what this looks at).
TEST_F(RootWindow, StartingToTheSettledHomeTheDeviceChannelAndTheCacheNeverHoldTheUiThread)
{
    using casoru::testing::FakeResponse;
    using casoru::testing::Json;
    backend->route(
        "GET", "/extension/getByUserId",
        FakeResponse::envelope(Json{{"extensions",
                                     Json::array({{{"deviceId", "p1"},
                                                   {"deviceName", "Desk"},
                                                   {"isAlive", true},
                                                   {"sockets", Json::array({{{"id", "1"}, {"status", true}}})}}})}}));
    signInToAQuietHome();
    casoru::testing::UiStallProbe probe;
    AppWindow w;
    ASSERT_TRUE(w.ok());
    QQuickItem* shell = openOnly(w, QStringLiteral("/dashboard"));
    ASSERT_TRUE(w.waitFor(
        [&] {
            QQuickItem* summary = find(find(shell, "DashboardScreen"), "greetingSummary");
            return summary && summary->isVisible() && summary->property("text").toString().startsWith("1 device");
        },
        10000));
    // The channel tried the broker (none listens here) and waits to try again.
    MqttService& mqtt = MqttService::instance();
    ASSERT_TRUE(
        w.waitFor([&] { return mqtt.lastBind() == MqttConnectBind::bind && mqtt.pendingRetryDelayMs() >= 0; }, 10000));
    // Its snapshot, asked for before the channel's attempt, reads back.
    EXPECT_TRUE(
        casoru::testing::runSync(AppDataCache::instance().readJson(QStringLiteral("dashboard:u1"))).has_value());
    probe.stop();
    const casoru::testing::UiStallProbe::Held held =
        probe.longestHeldBy({"casoru::MqttClient", "casoru::MqttService", "casoru::AppDataCache",
                             "casoru::ApiClient::writeCache", "casoru::ApiClient::readCache"});
    EXPECT_LT(held.ms, casoru::testing::budgetMs(50)) << casoru::testing::UiStallProbe::describe(held).toStdString();
}

// A new window size draws the page's new layout and then nothing more: no
// glide of something not on screen (the call window without a call follows
// the size too) keeps drawing after the page stands at its new size.
TEST_F(RootWindow, ResizingTheSettledHomePageDrawsOnlyItsNewLayout)
{
    signInToAQuietHome();
    AppWindow w;
    ASSERT_TRUE(w.ok());
    casoru::testing::FrameCounter drawn(w.window());
    QQuickItem* shell = openOnly(w, QStringLiteral("/dashboard"));
    ASSERT_TRUE(w.waitFor(
        [&] {
            QQuickItem* home = find(shell, "DashboardScreen");
            QQuickItem* summary = find(home, "greetingSummary");
            return summary && summary->isVisible() && !summary->property("text").toString().isEmpty() &&
                entrancesPlayed(home);
        },
        10000));
    ASSERT_TRUE(w.waitFor([&] { return drawn.quietMs() >= 300; }, 5000)) << "the home page never went quiet";
    QQuickItem* pip = find(w.app()->rootItem(), "pipWindow");
    ASSERT_TRUE(pip && !pip->isVisible());

    drawn.frames = 0;
    const qreal pipX = pip->x();
    w.window()->resize(w.window()->width() + 120, w.window()->height());
    ASSERT_TRUE(w.waitFor([&] { return drawn.frames > 0; }, 3000)) << "the new size was never drawn";
    EXPECT_NE(pip->x(), pipX) << "the call window without a call did not take its new place at once";
    drawn.frames = 0;
    w.waitFor([&] { return drawn.quietMs() >= 300; }, 2000);
    // A glide draws a frame every few milliseconds for a third of a second;
    // the new layout itself takes a frame or two.
    EXPECT_LE(drawn.frames, 4);
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

TEST(NavigatorOpenNamed, PushesOnlyWhatIsNotAlreadyOnTop)
{
    NavigatorState nav;
    Route* home = nav.openNamed(QStringLiteral("/dashboard"));
    Route* account = nav.openNamed(QStringLiteral("/dashboard/account"));
    EXPECT_NE(home, account);
    EXPECT_EQ(nav.openNamed(QStringLiteral("/dashboard/account")), account);
    nav.pushScreen(QStringLiteral("TwoFactorScreen"));  // a page without a name
    nav.openNamed(QStringLiteral("/dashboard/account"));
    EXPECT_EQ(nav.routeNames(), (QStringList{"/dashboard", "/dashboard/account", "", "/dashboard/account"}));
}

}  // namespace
}  // namespace casoru
