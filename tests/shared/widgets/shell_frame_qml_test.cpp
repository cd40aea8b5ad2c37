// The page frame, banner and sheets in a real window: what is drawn for
// each state, presses through the view, and screenshots of the frame in
// two designs (kept under <build>/screenshots).
#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QQuickItem>
#include <QtTest/QTest>

#include "app/observability/message_service.h"
#include "app/services/connectivity_controller.h"
#include "app/shared/navigation/nav_prefs.h"
#include "app/shared/services/unread_service.h"
#include "app/shared/widgets/connection_banner.h"
#include "app/shared/widgets/dashboard_scaffold.h"

#include "tests/support/api_fixture.h"
#include "tests/support/design_fixture.h"
#include "tests/support/fake_network_monitor.h"
#include "tests/support/qml_harness.h"
#include <QSignalSpy>

using namespace casoru;
using namespace casoru::testing;
using casoru::testing::DesignFixture;
using casoru::testing::QmlHarness;

namespace {

// The body hands its list to the frame through the `flickable` property, and the pull test drags
// that list. Thirty rows of 64 with gaps of 10 come to 2210 pixels, far more than the 720 of the
// window, so the list really scrolls.
const QByteArray kFrame = R"(
import QtQuick
import Casoru.Core
import Casoru.Ui
import Casoru.Widgets

DashboardScaffold {
    id: page
    title: "Messages"
    currentRoute: "/dashboard/messages"
    property int refreshes: 0
    body: Item {
        property Flickable flickable: list
        KoConnectionBanner { id: banner; objectName: "banner" }
        ListView {
            id: list
            anchors.top: banner.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            model: 30
            spacing: 10
            topMargin: 12
            delegate: KoSurface {
                required property int index
                x: 16
                width: ListView.view.width - 32
                height: 64
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Conversation " + (index + 1)
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                }
            }
        }
    }
}
)";

// The services used here are process-wide singletons, so the fixture puts them into a known state
// both before and after a test. Otherwise an unread count, a pin or a connection mode set by one
// test would show up in the next.
class ShellFrameTest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // The navigator belongs to the C++ side. Without this mark the QML engine could take
        // ownership of it once a script has touched it, and its garbage collector could delete it
        // under the test.
        QQmlEngine::setObjectOwnership(&navigator, QQmlEngine::CppOwnership);
        NavPrefs::resetForTest();
        UnreadService::instance().reset();
        setMode(ConnMode::online);
        // The service outlives the fixture while `host_` does not, which is why TearDown detaches
        // it again before the member is destroyed.
        MessageService::instance()->attachHost(&host_);
        MessageService::instance()->dismiss();
    }
    void TearDown() override
    {
        MessageService::instance()->dismiss();
        MessageService::instance()->attachHost(nullptr);
        setMode(ConnMode::online);
        // This has to follow setMode, which installs a fresh fake monitor and probe each time.
        // Clearing the sources first would leave those fakes in the singleton after the test.
        ConnectivityController::instance().setSources(nullptr, {});
        UnreadService::instance().reset();
        NavPrefs::resetForTest();
        ApiFixture::TearDown();
    }
    // The application's controller hears the network and the backend's
    // answer that make the mode.
    void setMode(ConnMode m)
    {
        mode = m;
        auto net = std::make_unique<FakeNetworkMonitor>();
        // Two inputs yield three modes: online is Wifi with a backend that answers, localOnly is
        // Wifi with one that does not, and offline is no network and no answer.
        net->set({m == ConnMode::offline ? NetworkType::None : NetworkType::Wifi});
        const bool reachable = m == ConnMode::online;
        auto& controller = ConnectivityController::instance();
        // The lambda captures `reachable` by value because the controller keeps the probe after
        // this function has returned.
        controller.setSources(std::move(net), [reachable]() -> QCoro::Task<bool> { co_return reachable; });
        // The probe is run to its end here, so callers can check the new mode right after setMode,
        // needing just a settle for the view.
        runSync(controller.probeNow());
    }
    // The search starts at the window's content item instead of the page, because drawers and
    // dialogs are not found among the page's own children.
    static QQuickItem* inWindow(QmlHarness& h, const QString& name)
    {
        return QmlHarness::find(h.window().contentItem(), name);
    }

    ConnMode mode = ConnMode::online;
    QObject host_;
};

}  // namespace

// One page is taken through badge, pull to refresh, drawer and design change in turn. Each step
// builds on the one before: the wallet page pushed from the drawer, for example, is what makes the
// back button appear afterwards.
TEST_F(ShellFrameTest, FrameInTwoDesignsWithBadgesAndDrawer)
{
    DesignFixture design;
    signIn("me", "t1", "r1");
    // The routes are registered before the frame is shown, so requests made while it loads already
    // find their answers.
    backend->route("GET", "/orgs", FakeResponse::json(200, Json{{"value", Json::array()}}));
    backend->route("GET", "/connections/list", FakeResponse::json(200, Json::array()));
    backend->route("GET", "/User/get",
                   FakeResponse::envelope({{"id", "me"}, {"firstName", "anna"}, {"lastName", "berg"}}));
    QmlHarness h;
    // This is the route the frame names as its `currentRoute`, and it leaves the stack one deep,
    // the state in which no back button is expected.
    navigator.pushNamed("/dashboard/messages");
    DesignFixture::use(CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light);
    QQuickItem* page = h.show(kFrame, {1280, 720});
    ASSERT_NE(page, nullptr);

    // The first page of the navigator: a menu button, no back button.
    EXPECT_FALSE(QmlHarness::find(page, "backButton")->isVisible());
    EXPECT_TRUE(QmlHarness::find(page, "menuButton")->isVisible());
    QQuickItem* badge = QmlHarness::find(page, "unreadBadge");
    ASSERT_NE(badge, nullptr);
    // With a count of zero the label is empty and the badge item is hidden, though the button
    // around it exists.
    EXPECT_EQ(badge->property("label").toString(), "");
    EXPECT_FALSE(QmlHarness::find(badge, "countBadge")->isVisible());
    // 150 lies above the two-digit limit, so the text expected below is "99+" and not the number.
    UnreadService::instance().setDmCount(150);
    h.settle();
    EXPECT_TRUE(QmlHarness::find(badge, "countBadge")->isVisible());
    EXPECT_EQ(QmlHarness::find(badge, "badgeText")->property("text").toString(), "99+");
    // The page's destination is the one marked.
    EXPECT_EQ(QmlHarness::find(page, "dest:/dashboard/messages")->property("selected").toBool(), true);
    EXPECT_EQ(QmlHarness::find(page, "dest:/dashboard")->property("selected").toBool(), false);
    h.saveScreenshot("shell_frame_tidal_light");

    // Pulling the body's list down past the edge refreshes the frame.
    DashboardScaffoldState* frameState =
        qobject_cast<DashboardScaffoldState*>(page->property("frameState").value<QObject*>());
    // The cast gives null if the property holds another type, so the test stops here before the
    // pointer is used.
    ASSERT_NE(frameState, nullptr);
    // The spy is connected before the drag begins, so a refresh that ends quickly is still
    // counted.
    QSignalSpy refreshed(frameState, &DashboardScaffoldState::refreshFinished);
    QTest::mousePress(&h.window(), Qt::LeftButton, {}, QPoint(640, 200));
    // The pointer goes down in 15 steps, from y 210 to 420, for a pull of 220 pixels from the
    // press. A single jump would not look like a drag to the list, and settling after each move
    // lets the view follow the pointer.
    for (int y = 210; y <= 420; y += 15) {
        QTest::mouseMove(&h.window(), QPoint(640, y), 16);
        h.settle();
    }
    h.saveScreenshot("shell_frame_pull");
    QTest::mouseRelease(&h.window(), Qt::LeftButton, {}, QPoint(640, 420), 16);
    h.settle();
    // This is checked straight after the release, while the refresh is still running; the wait
    // below then covers its end.
    EXPECT_TRUE(frameState->refreshing());
    ASSERT_TRUE(waitUntil([&] { return refreshed.count() == 1; }, 2000));

    // The drawer opens on the menu button, without what the bar shows.
    h.tap(QmlHarness::find(page, "menuButton"));
    QObject* drawer = page->property("drawer").value<QObject*>();
    ASSERT_NE(drawer, nullptr);
    // Position 1.0 means fully open. Settling inside the condition keeps the slide moving, and
    // waiting for its end keeps later taps from landing on rows that are still travelling.
    ASSERT_TRUE(waitUntil(
        [&] {
            h.settle();
            return drawer->property("position").toReal() >= 1.0;
        },
        3000));
    // Messages has a place on the bottom bar and is therefore left out of the drawer, while
    // Products is not pinned and is listed.
    EXPECT_EQ(inWindow(h, "item:/dashboard/messages"), nullptr);
    EXPECT_NE(inWindow(h, "item:/dashboard/products"), nullptr);
    h.saveScreenshot("shell_frame_tidal_drawer");
    // Below the account header the list scrolls to reach its last rows.
    QMetaObject::invokeMethod(inWindow(h, "drawerList"), "positionViewAtEnd");
    h.settle();
    h.tap(inWindow(h, "item:/dashboard/wallet"));
    EXPECT_EQ(navigator.routeNames(), (QStringList{"/dashboard/messages", "/dashboard/wallet"}));
    // The `drawer` property is read afresh on each pass. The pointer taken earlier may refer to a
    // drawer that has been destroyed once it has closed.
    ASSERT_TRUE(waitUntil(
        [&] {
            h.settle();
            return page->property("drawer").value<QObject*>() == nullptr;
        },
        3000));
    // Now a page is below: the back button shows.
    EXPECT_TRUE(QmlHarness::find(page, "backButton")->isVisible());

    // Design, palette and mode change while the page is on screen. The `badge` item found earlier
    // is used again below, so the switch must restyle the page without rebuilding it.
    DesignFixture::use(CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark);
    setMode(ConnMode::localOnly);
    UnreadService::instance().setDmCount(7);
    h.settle();
    EXPECT_EQ(QmlHarness::find(badge, "badgeText")->property("text").toString(), "7");
    h.saveScreenshot("shell_frame_horizon_dark");
}

// The banner is checked on its own in a column, where the item under it reveals how much room the
// banner takes.
TEST_F(ShellFrameTest, BannerFollowsTheConnectionMode)
{
    DesignFixture design;
    QmlHarness h;
    QQuickItem* root = h.show(R"(
import QtQuick
import Casoru.Core
import Casoru.Ui
import Casoru.Widgets
Column {
    width: 600
    KoConnectionBanner { objectName: "banner" }
    Rectangle { objectName: "below"; width: 600; height: 40; color: "grey" }
}
)",
                              {600, 200});
    ASSERT_NE(root, nullptr);
    QQuickItem* banner = QmlHarness::find(root, "banner");
    QQuickItem* below = QmlHarness::find(root, "below");
    // Online: no space at all.
    EXPECT_EQ(banner->height(), 0);
    // The column has no spacing, so the y of `below` equals the banner's height. Zero proves that
    // a hidden banner leaves no gap.
    EXPECT_EQ(below->y(), 0);

    struct Case {
        ConnMode mode;
        const char* text;
        const char* icon;
    };
    // Offline comes last on purpose: the screenshot after the loop shows whatever mode the final
    // case has left.
    for (const Case& c :
         {Case{ConnMode::localOnly, "Local mode — no internet. Controlling devices directly on your network.",
               "wifi_tethering"},
          Case{ConnMode::offline, "Offline — showing last known state. Changes will sync when reconnected.",
               "cloud_off"}}) {
        setMode(c.mode);
        h.settle();
        EXPECT_TRUE(banner->isVisible());
        EXPECT_GT(banner->height(), 30);
        EXPECT_EQ(below->y(), banner->height());
        // The expected sentences contain a dash outside ASCII, so they are decoded as UTF-8 before
        // the comparison.
        EXPECT_EQ(QmlHarness::find(banner, "bannerText")->property("text").toString(), QString::fromUtf8(c.text));
        EXPECT_EQ(QmlHarness::find(banner, "bannerIcon")->property("name").toString(), c.icon);
    }
    h.saveScreenshot("shell_banner_offline");

    // Going online first removes the mode's own reason to show the banner, so what appears next is
    // due to the `reconnecting` flag alone.
    setMode(ConnMode::online);
    banner->setProperty("reconnectingMessage", "Reconnecting to live updates…");
    banner->setProperty("reconnecting", true);
    h.settle();
    EXPECT_EQ(QmlHarness::find(banner, "bannerText")->property("text").toString(),
              QStringLiteral("Reconnecting to live updates…"));
    EXPECT_EQ(QmlHarness::find(banner, "bannerIcon")->property("name").toString(), "sync_problem");
    banner->setProperty("reconnecting", false);
    h.settle();
    EXPECT_EQ(banner->height(), 0);
}

// Each sheet is opened from a QML function that clears `answer`, and the promise fills it in when
// the sheet closes. The C++ side waits for that value and then looks at what the backend received.
TEST_F(ShellFrameTest, SheetsThroughTheView)
{
    signIn("me", "t1", "r1");
    backend->route("POST", "/Report/block", FakeResponse::envelope(Json::object()));
    backend->route("POST", "/Report", FakeResponse::envelope(Json::object()));
    backend->route("POST", "/phone/verify/confirm", FakeResponse::envelope(Json::object()));
    DesignFixture design;
    QmlHarness h;
    QQuickItem* screen = h.show(R"(
import QtQuick
import Casoru.Core
import Casoru.Ui
import Casoru.Widgets
Rectangle {
    id: screen
    color: Ko.bg
    property var answer: undefined
    function block(name) { answer = undefined; Moderation.confirmBlockUser(screen, name, "u1").then(function (a) { answer = a }) }
    function report() { answer = undefined; Moderation.showReportSheet(screen, "Anna", "user", "u1").then(function (a) { answer = a }) }
    function phone() { answer = undefined; Moderation.showPhoneVerifySheet(screen, "+15550100").then(function (a) { answer = a }) }
}
)",
                                {800, 700});
    ASSERT_NE(screen, nullptr);
    // An undefined QML value arrives as an invalid QVariant, so isValid() separates "no answer
    // yet" from an answer of false. This works for repeated sheets because each opening resets the
    // property.
    auto answer = [&] { return screen->property("answer"); };

    // Block: cancel sends nothing; Block sends and tells.
    QMetaObject::invokeMethod(screen, "block", Q_ARG(QVariant, QString()));
    h.settle();
    // An empty name selects the general wording; the second round passes "Anna" and expects the
    // name in the title.
    EXPECT_EQ(inWindow(h, "dialogTitle")->property("text").toString(), "Block this user?");
    h.tap(inWindow(h, "blockCancel"));
    ASSERT_TRUE(waitUntil([&] {
        h.settle();
        return answer().isValid();
    }));
    EXPECT_FALSE(answer().toBool());
    QMetaObject::invokeMethod(screen, "block", Q_ARG(QVariant, QStringLiteral("Anna")));
    h.settle();
    EXPECT_EQ(inWindow(h, "dialogTitle")->property("text").toString(), "Block Anna?");
    h.saveScreenshot("shell_block_dialog");
    h.tap(inWindow(h, "blockConfirm"));
    ASSERT_TRUE(waitUntil([&] {
        h.settle();
        return answer().isValid();
    }));
    EXPECT_TRUE(answer().toBool());
    // One request after two rounds shows both things at once: the cancelled dialog sent none and
    // the confirmed one sent exactly one.
    EXPECT_EQ(backend->requestsTo("POST", "/Report/block").size(), 1);
    EXPECT_EQ(MessageService::instance()->text(), "User blocked.");

    // Report: submitting at once sends "harmful".
    QMetaObject::invokeMethod(screen, "report");
    h.settle();
    h.saveScreenshot("shell_report_sheet");
    h.tap(inWindow(h, "reportSubmit"));
    ASSERT_TRUE(waitUntil([&] {
        h.settle();
        return answer().isValid();
    }));
    EXPECT_TRUE(answer().toBool());
    const auto reports = backend->requestsTo("POST", "/Report");
    // The earlier block request went to "/Report/block" and is not counted here, so the list holds
    // just the submitted report.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].json.value("reason", ""), "harmful");
    EXPECT_EQ(MessageService::instance()->text(), "Thanks — your report was submitted for review.");

    // Phone: typing the sixth digit verifies without pressing Verify.
    QMetaObject::invokeMethod(screen, "phone");
    h.settle();
    QQuickItem* code = inWindow(h, "phoneCode");
    ASSERT_NE(code, nullptr);
    // The key clicks below go to the window and reach whichever item has the focus, so the first
    // box must be tapped before typing.
    h.tap(QmlHarness::find(code, "otpBox0"));
    for (char d : QByteArray("12345"))
        QTest::keyClick(&h.window(), d);
    h.settle();
    h.saveScreenshot("shell_phone_sheet");
    // Five digits are not yet a full code, so nothing may have been sent. This makes the sixth key
    // the proven trigger of the request.
    EXPECT_EQ(backend->requestsTo("POST", "/phone/verify/confirm").size(), 0);
    QTest::keyClick(&h.window(), '6');
    ASSERT_TRUE(waitUntil([&] {
        h.settle();
        return answer().isValid();
    }));
    EXPECT_TRUE(answer().toBool());
    const auto confirms = backend->requestsTo("POST", "/phone/verify/confirm");
    ASSERT_EQ(confirms.size(), 1);
    // Comparing the whole body checks that the digits were joined in typing order, and that the
    // phone number is the one given to the sheet.
    EXPECT_EQ(confirms[0].json.dump(), Json({{"phone", "+15550100"}, {"code", "123456"}}).dump());

    // Verify later answers no.
    QMetaObject::invokeMethod(screen, "phone");
    h.settle();
    // The routes would accept a code, so the false answer comes from the button and not from a
    // failed request.
    h.tap(inWindow(h, "phoneLater"));
    ASSERT_TRUE(waitUntil([&] {
        h.settle();
        return answer().isValid();
    }));
    EXPECT_FALSE(answer().toBool());
}

// Covers the optional arguments of the frame, with overriding flags switched on at the end while
// the page is showing.
TEST_F(ShellFrameTest, FrameArgumentsAndFocusDismissal)
{
    DesignFixture design;
    QmlHarness h;
    navigator.pushNamed("/dashboard/settings");
    QQuickItem* page = h.show(R"(
import QtQuick
import Casoru.Core
import Casoru.Ui
import Casoru.Widgets
DashboardScaffold {
    title: "Settings"
    currentRoute: "/dashboard/settings"
    showBack: true
    hideBottomNav: true
    property int backs: 0
    onBack: function () { backs += 1 }
    actions: [
        Rectangle { objectName: "firstAction"; width: 30; height: 30; color: "red" },
        Rectangle { objectName: "secondAction"; width: 30; height: 30; color: "blue" }
    ]
    floatingActionButton: Rectangle { objectName: "fab"; width: 56; height: 56; radius: 28; color: Ko.primary }
    body: Item {
        Rectangle {
            objectName: "fieldBox"
            x: 40; y: 40; width: 300; height: 40
            border.color: "grey"
            TextInput { objectName: "field"; anchors.fill: parent; anchors.margins: 8 }
        }
    }
}
)",
                              {900, 600});
    ASSERT_NE(page, nullptr);
    // showBack on the first page; onBack replaces the pop.
    QQuickItem* back = QmlHarness::find(page, "backButton");
    ASSERT_TRUE(back->isVisible());
    EXPECT_FALSE(QmlHarness::find(page, "menuButton")->isVisible());
    h.tap(back);
    EXPECT_EQ(page->property("backs").toInt(), 1);
    // The depth was 1 before the tap and stays 1: the handler ran and the navigator was left
    // alone.
    EXPECT_EQ(navigator.depth(), 1);
    // No bottom bar: the body reaches the bottom edge.
    EXPECT_EQ(QmlHarness::find(page, "mainBottomNav"), nullptr);
    QQuickItem* body = QmlHarness::find(page, "bodySlot");
    // The window is 600 high, so the lower edge of the body slot, mapped to the scene, must be
    // exactly 600.
    EXPECT_EQ(body->mapToScene(QPointF(0, body->height())).y(), 600);
    // The page's actions in order, then the avatar, the call status last.
    QQuickItem* first = QmlHarness::find(page, "firstAction");
    QQuickItem* second = QmlHarness::find(page, "secondAction");
    QQuickItem* avatar = QmlHarness::find(page, "accountAvatarAction");
    ASSERT_TRUE(first && second && avatar);
    EXPECT_LT(first->mapToScene({0, 0}).x(), second->mapToScene({0, 0}).x());
    EXPECT_LT(second->mapToScene({0, 0}).x(), avatar->mapToScene({0, 0}).x());
    // In a window 900 wide, an x above 800 places the button at the right edge.
    EXPECT_GT(QmlHarness::find(page, "fab")->mapToScene({0, 0}).x(), 800);

    // A press on the body takes the focus from the input; a press into the
    // input still focuses it.
    QQuickItem* field = QmlHarness::find(page, "field");
    // The input fills the box except for a margin of 8, so a tap inside the box lands on it.
    h.tap(QmlHarness::find(page, "fieldBox"));
    EXPECT_TRUE(field->hasActiveFocus());
    // The box ends at x 340 within the body and the floating button starts beyond 800, so this
    // point hits empty body.
    QTest::mouseClick(&h.window(), Qt::LeftButton, {}, QPoint(600, 400));
    h.settle();
    EXPECT_FALSE(field->hasActiveFocus());

    // `showBack` is still true here, so this shows that `hideBack` wins over it and that the menu
    // button takes the free place.
    page->setProperty("hideBack", true);
    h.settle();
    EXPECT_FALSE(back->isVisible());
    EXPECT_TRUE(QmlHarness::find(page, "menuButton")->isVisible());
    // With both flags set, neither button is left at the start of the bar.
    page->setProperty("hideDrawer", true);
    h.settle();
    EXPECT_FALSE(QmlHarness::find(page, "menuButton")->isVisible());
}
