// The controlled side's consent dialog, banner and Stop window in the real
// root window, driven through the remote-control service as the peer's
// messages would drive it.

#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QScreen>

#include <nlohmann/json.hpp>

#include "app/core/service_registry.h"
#include "app/services/calls/remote_control_service.h"
#include "app/services/calls/remote_input_injector.h"
#include "app/services/calls/shared_screen_info.h"
#include "app/widgets/remote_control_overlay_state.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;
using State = RemoteControlService::State;
using casoru::testing::FakeResponse;

// The peer of the call, with whom this side shares its screen.
QString& remoteControlOverlayPeer()
{
    static QString peer;
    return peer;
}

class RemoteControlOverlayShare final : public SharedScreenInfo {
public:
    bool sharingTo(const QString& peerId) const override { return peerId == remoteControlOverlayPeer(); }
};

class RemoteControlOverlayInTheWindow : public casoru::testing::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        remoteControlOverlayPeer() = QStringLiteral("u2");
        // This side shares its screen with u2, and the host takes input.
        ServiceRegistry::current().provide<SharedScreenInfo>(std::make_unique<RemoteControlOverlayShare>());
        ServiceRegistry::current().borrow<engine::BinaryMessenger>(&messenger);
        channel.setMethodCallHandler([this](const engine::MethodCall& c, std::shared_ptr<engine::MethodResult> r) {
            if (c.method == "inject")
                ++injected;
            r->success(true);
        });
        Json user{{"userId", "u2"}, {"firstName", "Mia"}, {"lastName", "Chen"}};
        Json row{{"connectionId", "c-u2"}, {"status", "Accepted"}, {"user", user}};
        backend->route("GET", "/connections/list", FakeResponse::envelope(Json{{"data", Json::array({row})}}));
    }
    void TearDown() override
    {
        channel.setMethodCallHandler({});
        WindowTest::TearDown();
    }
    RemoteControlService& service()
    {
        RemoteControlService& s = RemoteControlService::instance();
        if (!linked) {
            linked = true;
            s.setCallLink([this](QString to, Json payload) { return record(this, std::move(to), std::move(payload)); },
                          [] {
                              return RemoteControlService::CallView{true, remoteControlOverlayPeer(), false};
                          });
        }
        return s;
    }
    static QCoro::Task<> record(RemoteControlOverlayInTheWindow* self, QString to, Json payload)
    {
        self->sent << to + QLatin1Char(':') + QString::fromStdString(payload["k"].get<std::string>());
        co_return;
    }
    void ask(const char* from = "u2")
    {
        service().handleInbound(from, Json{{"type", "remoteControl"}, {"k", "requestControl"}});
    }
    QQuickItem* visibleInScene(const char* name)
    {
        QQuickItem* found = nullptr;
        window().waitFor([&] {
            found = findInScene(QString::fromLatin1(name));
            return found && found->isVisible();
        });
        return found && found->isVisible() ? found : nullptr;
    }
    QQuickWindow* stopWindow() const
    {
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->objectName() == QLatin1String("remoteControlStopWindow"))
                return qobject_cast<QQuickWindow*>(w);
        return nullptr;
    }

    // The Stop window is a window of its own, outside the root window's shots.
    void saveStopWindowShots()
    {
        using casoru::testing::DesignFixture;
        const QString dir = casoru::testing::buildPath("/screenshots");
        for (auto [d, p, mode, name] :
             {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
              std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
            DesignFixture::use(d, p, mode);
            window().waitFor([] { return false; }, 150);
            EXPECT_TRUE(stopWindow()->grabWindow().save(dir + QStringLiteral("/remote_control_stop_window_") +
                                                        QLatin1String(name) + QStringLiteral(".png")));
        }
        DesignFixture::use(CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light);
    }

    engine::BinaryMessenger messenger;
    engine::MethodChannel channel{&messenger, RemoteInputInjector::kChannel};
    bool linked = false;
    QStringList sent;
    int injected = 0;
};

TEST_F(RemoteControlOverlayInTheWindow, AsksNamingThePeerThenShowsTheBannerAndStopsFromEitherStop)
{
    ASSERT_TRUE(openSignedIn());
    ask();
    QQuickItem* text = visibleInScene("remoteControlConsentText");
    ASSERT_NE(text, nullptr) << "no consent dialog";
    EXPECT_EQ(findInScene("remoteControlConsentTitle")->property("text").toString(), "Allow remote control?");
    // The name arrives from the connections list; the id stays beside it.
    window().waitFor([&] { return text->property("text").toString().startsWith("Mia Chen"); }, 3000);
    EXPECT_EQ(text->property("text").toString(),
              "Mia Chen (u2) wants to control this device — moving the pointer, clicking and typing on your screen. "
              "You can stop at any time.");
    saveWindowShots(window(), "remote_control_consent_");

    // The window at the top of the screen, centred: its banner is where a
    // window at the screen's top centre would go.
    QQuickWindow* root = window().window();
    const QRect screen = root->screen()->geometry();
    root->setPosition(screen.center().x() - root->width() / 2, screen.top());
    click(findInScene("remoteControlAllow"));
    ASSERT_TRUE(window().waitFor([&] { return service().state() == State::beingControlled; }));
    EXPECT_EQ(sent, QStringList{"u2:grantControl"});
    QQuickItem* banner = visibleInScene("remoteControlBanner");
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(textOf(banner, "remoteControlBannerText"), "Mia Chen is controlling your screen");
    ASSERT_TRUE(window().waitFor([&] { return stopWindow() && stopWindow()->isVisible(); }));
    EXPECT_TRUE(stopWindow()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_NE(stopWindow(), window().window());
    // The window stays clear of the banner and its Stop, on the screen.
    const QRectF bannerOnDesktop(banner->mapToGlobal(QPointF(0, 0)), QSizeF(banner->width(), banner->height()));
    EXPECT_FALSE(QRectF(stopWindow()->geometry()).intersects(bannerOnDesktop))
        << "stop window at " << stopWindow()->x() << "," << stopWindow()->y() << ", banner at " << bannerOnDesktop.x()
        << "," << bannerOnDesktop.y();
    EXPECT_TRUE(stopWindow()->screen()->geometry().contains(stopWindow()->geometry()));
    saveWindowShots(window(), "remote_control_banner_");
    saveStopWindowShots();

    service().handleInbound("u2", Json{{"type", "remoteControl"}, {"k", "pointerMove"}, {"x", 0.5}, {"y", 0.5}});
    ASSERT_TRUE(window().waitFor([&] { return injected == 1; }));

    click(find(banner, "remoteControlStop"));
    ASSERT_TRUE(window().waitFor([&] { return service().state() == State::idle; }));
    EXPECT_EQ(sent.last(), "u2:stopControl");
    EXPECT_TRUE(window().waitFor([&] { return !banner->isVisible() && !stopWindow()->isVisible(); }));
    service().handleInbound("u2", Json{{"type", "remoteControl"}, {"k", "pointerMove"}, {"x", 0.5}, {"y", 0.5}});

    // A later request asks again: nothing remembers the Allow.
    ask();
    ASSERT_NE(visibleInScene("remoteControlConsentText"), nullptr) << "no second consent dialog";
    click(findInScene("remoteControlAllow"));
    ASSERT_TRUE(window().waitFor([&] { return stopWindow() && stopWindow()->isVisible(); }));
    // The always-on-top window's Stop ends control too.
    QQuickItem* windowStop =
        casoru::testing::QmlHarness::find(stopWindow()->contentItem(), QStringLiteral("remoteControlStopWindowButton"));
    ASSERT_NE(windowStop, nullptr);
    QTest::mouseClick(stopWindow(), Qt::LeftButton, {},
                      windowStop->mapToScene(QPointF(windowStop->width() / 2, windowStop->height() / 2)).toPoint());
    ASSERT_TRUE(window().waitFor([&] { return service().state() == State::idle; }));
    EXPECT_EQ(injected, 1) << "input after Stop was injected";
}

TEST(RemoteControlStopWindowPlace, StaysClearOfTheBannerAndOnTheScreen)
{
    const QSizeF size(120, 44);
    struct Case {
        const char* what;
        QRectF screen;
        QRectF banner;
        QPointF expected;
    } cases[] = {
        {"a window lower on the screen: the screen's top centre", {0, 0, 1920, 1080}, {800, 300, 320, 44}, {900, 8}},
        {"a banner at the top centre: beside it", {0, 0, 1920, 1080}, {800, 8, 320, 44}, {1128, 8}},
        {"no room on the right: on its left", {0, 0, 1300, 800}, {500, 8, 790, 44}, {372, 8}},
        {"no room on either side: below it", {0, 0, 400, 800}, {20, 8, 360, 44}, {140, 60}},
    };
    for (const Case& c : cases) {
        const QPointF at = RemoteControlOverlayState::stopWindowPlace(c.screen, c.banner, size);
        EXPECT_EQ(at, c.expected) << c.what;
        EXPECT_FALSE(QRectF(at, size).intersects(c.banner)) << c.what;
        EXPECT_TRUE(c.screen.contains(QRectF(at, size))) << c.what;
    }
}

TEST_F(RemoteControlOverlayInTheWindow, DenyAndAnAnswerAfterTheRequestEndedSendOnlyWhatIsDue)
{
    ASSERT_TRUE(openSignedIn());
    ask();
    ASSERT_NE(visibleInScene("remoteControlDeny"), nullptr);
    click(findInScene("remoteControlDeny"));
    ASSERT_TRUE(window().waitFor([&] { return !sent.isEmpty(); }));
    EXPECT_EQ(sent, QStringList{"u2:denyControl"});
    EXPECT_EQ(service().state(), State::idle);

    // The requester gives up while the dialog is open: it stays until
    // answered, and the answer then sends nothing.
    sent.clear();
    ask();
    ASSERT_NE(visibleInScene("remoteControlAllow"), nullptr);
    service().handleInbound("u2", Json{{"type", "remoteControl"}, {"k", "stopControl"}});
    EXPECT_NE(visibleInScene("remoteControlAllow"), nullptr);
    click(findInScene("remoteControlAllow"));
    window().waitFor([] { return false; }, 200);
    EXPECT_EQ(service().state(), State::idle);
    EXPECT_TRUE(sent.isEmpty()) << sent.join(",").toStdString();
}

// A dialog left open after its request ended is taken over by the next
// request, which it then names: an Allow meant for one peer never grants
// another (here the next call's peer, u3).
TEST_F(RemoteControlOverlayInTheWindow, ADialogLeftOpenNamesTheNextRequestBeforeItsAllowGrantsIt)
{
    ASSERT_TRUE(openSignedIn());
    ask();
    QQuickItem* text = visibleInScene("remoteControlConsentText");
    ASSERT_NE(text, nullptr);
    service().handleInbound("u2", Json{{"type", "remoteControl"}, {"k", "stopControl"}});
    ASSERT_EQ(service().state(), State::idle);
    remoteControlOverlayPeer() = QStringLiteral("u3");
    ask("u3");
    ASSERT_EQ(service().state(), State::incomingRequest);
    ASSERT_TRUE(window().waitFor([&] { return text->property("text").toString().startsWith("u3 wants"); }, 3000))
        << text->property("text").toString().toStdString();
    EXPECT_FALSE(text->property("text").toString().contains("u2"));
    click(findInScene("remoteControlAllow"));
    ASSERT_TRUE(window().waitFor([&] { return service().state() == State::beingControlled; }));
    EXPECT_EQ(sent, QStringList{"u3:grantControl"});
    service().stop();
}

}  // namespace
}  // namespace casoru
