// The dashboard tab in the real root window: opened while the backend cannot
// be reached it shows its mode at once, a reload keeps the page it built, and
// the charts card is there only for a user with devices, whose failed fetch
// is the card's own and no error of the program.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/dashboard/presentation/dashboard_screen_state.h"
#include "app/features/dashboard/presentation/widgets/dashboard_ai_chat_state.h"
#include "app/platform/app_config.h"
#include "app/platform/local_engine_bases.h"
#include "app/services/camera_frame_service.h"
#include "app/services/cameras/local_camera_host_service.h"
#include "app/services/connectivity_controller.h"
#include "tests/support/fake_engine_server.h"
#include "tests/support/fake_network_monitor.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/frame_counter.h"
#include "tests/support/node_mcp_server.h"
#include "tests/support/scripted_local_engine.h"
#include "tests/support/test_ca.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::FakeHold;
using casoru::testing::FakeResponse;
using casoru::testing::Json;

const Json kDashboardPlug{{"deviceId", "p1"},
                          {"deviceName", "Desk plug"},
                          {"isAlive", true},
                          {"sockets", Json::array({{{"id", "1"}, {"name", "Lamp"}, {"status", true}}})}};

class DashboardInTheWindow : public casoru::testing::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        backend->setFallback(
            [](const casoru::testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
    }
    // The connection as the program finds it when it starts: the network
    // types the system reports and whether the backend answers its probe.
    void startConnection(QList<NetworkType> types, bool reachable)
    {
        auto monitor = std::make_unique<casoru::testing::FakeNetworkMonitor>();
        monitor->set(types);
        ConnectivityController& c = ConnectivityController::instance();
        c.setSources(std::move(monitor), [reachable]() -> QCoro::Task<bool> { co_return reachable; });
        casoru::testing::runSync(c.probeNow());
    }
    void plugs(Json list)
    {
        backend->route("GET", "/extension/getByUserId", FakeResponse::envelope(Json{{"extensions", std::move(list)}}));
    }
    // The dashboard's item once its framed page shows.
    QQuickItem* dashboardShown()
    {
        AppWindow& w = window();
        QQuickItem* dash = nullptr;
        const bool shown = w.waitFor(
            [&] {
                dash = find(w.topScreen(), QStringLiteral("DashboardScreen"));
                QQuickItem* list = find(dash, QStringLiteral("dashboardList"));
                return list && list->isVisible();
            },
            5000);
        return shown ? dash : nullptr;
    }
    static DashboardScreenState* stateOf(QQuickItem* dash)
    {
        return dash ? qobject_cast<DashboardScreenState*>(dash->property("screenState").value<QObject*>()) : nullptr;
    }
    bool shown(QQuickItem* root, const char* name)
    {
        QQuickItem* item = find(root, QString::fromLatin1(name));
        return item && item->isVisible();
    }
};

TEST_F(DashboardInTheWindow, OpenedWithoutTheBackendItShowsItsModeAtOnce)
{
    struct Case {
        const char* name;
        QList<NetworkType> types;
        ConnMode mode;
        const char* text;
        bool pill;
    };
    for (const Case& c : {Case{"offline",
                               {NetworkType::None},
                               ConnMode::offline,
                               "Offline \u2014 showing last known state. Changes will sync when reconnected.",
                               false},
                          Case{"local",
                               {NetworkType::Wifi},
                               ConnMode::localOnly,
                               "Local mode \u2014 no internet. Controlling devices directly on your network.",
                               true}}) {
        SCOPED_TRACE(c.name);
        startConnection(c.types, /*reachable=*/false);
        ASSERT_EQ(ConnectivityController::instance().mode(), c.mode);
        plugs(Json::array({kDashboardPlug}));
        ASSERT_TRUE(openSignedIn());
        QQuickItem* dash = dashboardShown();
        ASSERT_NE(dash, nullptr);
        // No change of mode came after the page was built.
        EXPECT_EQ(stateOf(dash)->lastConnMode(), c.mode);
        EXPECT_TRUE(shown(dash, "localModeBanner"));
        EXPECT_EQ(textOf(dash, "localModeText"), c.text);
        EXPECT_EQ(shown(dash, "greetingPill"), c.pill);
        casoru::testing::saveWindowShots(window(), QStringLiteral("dashboard_%1_").arg(QLatin1String(c.name)));
        closeWindow();
    }
}

// The page's top stays in view when what stands above the tiles grows after
// the first picture: a banner arriving, the cards filled in by the load.
TEST_F(DashboardInTheWindow, ThePageStaysAtItsTopWhileItsHeaderGrows)
{
    plugs(Json::array({kDashboardPlug}));
    ASSERT_TRUE(openSignedIn());
    QQuickItem* dash = dashboardShown();
    ASSERT_NE(dash, nullptr);
    ASSERT_TRUE(window().waitFor([&] { return !stateOf(dash)->loading(); }, 4000));
    QQuickItem* list = find(dash, QStringLiteral("dashboardList"));
    ASSERT_NE(list, nullptr);
    const auto atTop = [&] { return list->property("contentY").toReal() <= list->property("originY").toReal() + 0.5; };
    EXPECT_TRUE(atTop());
    const qreal headerBefore = list->property("originY").toReal();

    startConnection({NetworkType::None}, /*reachable=*/false);
    ASSERT_TRUE(window().waitFor([&] { return shown(dash, "localModeBanner"); }, 4000));
    ASSERT_TRUE(window().waitFor([&] { return list->property("originY").toReal() < headerBefore; }, 4000));
    EXPECT_TRUE(atTop()) << "contentY " << list->property("contentY").toReal() << ", originY "
                         << list->property("originY").toReal();
    QQuickItem* banner = find(dash, QStringLiteral("localModeBanner"));
    EXPECT_GE(banner->mapToItem(list, QPointF(0, 0)).y(), 0.0);
}

TEST_F(DashboardInTheWindow, AReloadKeepsThePageAndItsAssistantCard)
{
    // No plug: every load shows the spinner while it runs.
    plugs(Json::array());
    ASSERT_TRUE(openSignedIn());
    QQuickItem* dash = dashboardShown();
    ASSERT_NE(dash, nullptr);
    DashboardScreenState* st = stateOf(dash);
    ASSERT_TRUE(window().waitFor([&] { return !st->loading(); }, 4000));
    const QPointer<QQuickItem> card = find(dash, QStringLiteral("koDashboardAiChat"));
    ASSERT_FALSE(card.isNull());

    auto hold = std::make_shared<FakeHold>();
    backend->route("GET", "/extension/getByUserId",
                   FakeResponse::envelope(Json{{"extensions", Json::array()}}).heldBy(hold));
    st->load();
    ASSERT_TRUE(window().waitFor([&] { return hold->waiting() == 1; }, 4000));
    EXPECT_TRUE(shown(dash, "dashboardSpinner"));
    EXPECT_FALSE(shown(dash, "dashboardList"));
    hold->release();
    ASSERT_TRUE(window().waitFor([&] { return !st->loading(); }, 4000));
    // The same card as before, shown again.
    ASSERT_FALSE(card.isNull());
    EXPECT_EQ(find(dash, QStringLiteral("koDashboardAiChat")), card.data());
    EXPECT_TRUE(card->isVisible());
    EXPECT_FALSE(shown(dash, "dashboardSpinner"));
}

// The assistant card reads the configuration strictly: a key flag sent as
// text is no key, so its link opens the set-up; a usable choice asks the
// routing before each turn, which sends a local provider's turn to the
// engine here first.
TEST_F(DashboardInTheWindow, TheAssistantCardOpensItsSetUpAndAsksTheRoutingBeforeATurn)
{
    casoru::testing::ScriptedLocalEngine engine;
    engine.reply = QStringLiteral("The lamp is on.");
    ServiceRegistry::current().borrow<LocalMcpToolLoop>(&engine);
    struct Unborrow {
        ~Unborrow() { ServiceRegistry::current().borrow<LocalMcpToolLoop>(nullptr); }
    } unborrow;
    backend->route("GET", "/AiProvider/config",
                   FakeResponse::envelope(Json{{"provider", "openai"}, {"hasApiKey", "true"}, {"managed", 1}}));
    // The AI settings follow the user's computers over the chat-room hub.
    casoru::testing::FakeSignalRHub rooms(*backend, QStringLiteral("/ChatHub"));
    plugs(Json::array());
    ASSERT_TRUE(openSignedIn());
    QQuickItem* dash = dashboardShown();
    ASSERT_NE(dash, nullptr);
    QQuickItem* card = find(dash, QStringLiteral("koDashboardAiChat"));
    ASSERT_NE(card, nullptr);
    auto* chat = qobject_cast<DashboardAiChatState*>(card->property("chatState").value<QObject*>());
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(window().waitFor([&] { return chat->providerChecked() && shown(card, "aiChatConnect"); }, 4000));
    EXPECT_FALSE(chat->providerReady());
    casoru::testing::saveWindowShots(window(), QStringLiteral("dashboard_ai_card_setup_"));
    click(find(card, QStringLiteral("aiChatConnect")));
    ASSERT_TRUE(window().waitFor(
        [&] { return window().navigator()->top() && window().navigator()->top()->screen() == "AiProviderScreen"; },
        4000));

    // The set-up closes with the user's computer chosen: the card asks
    // again, and its turn goes to the engine here first.
    backend->route("GET", "/AiProvider/config", FakeResponse::envelope(Json{{"provider", "local"}}));
    window().navigator()->pop();
    ASSERT_TRUE(window().waitFor([&] { return chat->providerReady(); }, 4000));
    chat->setInput(QStringLiteral("Is the lamp on?"));
    ASSERT_TRUE(window().waitFor([&] { return shown(card, "aiChatSend"); }, 4000));
    click(find(card, QStringLiteral("aiChatSend")));
    // A turn that may control devices first asks to set up this
    // computer's MCP server; declined, the turn goes on without it.
    ASSERT_TRUE(window().waitFor(
        [&] {
            QQuickItem* deny = findInScene(QStringLiteral("hostDialogDeny"));
            return deny && deny->isVisible() && deny->width() > 0;
        },
        4000));
    EXPECT_EQ(findInScene(QStringLiteral("hostDialogTitle"))->property("text").toString(),
              "Install the local MCP server on this computer?");
    click(findInScene(QStringLiteral("hostDialogDeny")));
    ASSERT_TRUE(window().waitFor([&] { return chat->messageCount() == 2 && !chat->sending(); }, 4000));
    EXPECT_EQ(engine.askedLocal, QList<bool>{true});
    EXPECT_EQ(engine.deviceTools, QList<bool>{true});
    EXPECT_EQ(chat->messages()[1].text, "The lamp is on.");
    EXPECT_TRUE(backend->requestsTo("POST", "/ChatRoom/sendMessage").empty());
}

// A turn answered on this computer: the engine here calls the MCP server's
// tool, which switches the plug through the backend with the user's own
// token, and the engine's last word is the card's answer.
TEST_F(DashboardInTheWindow, TheAssistantCardSwitchesThePlugThroughTheEngineAndTheMcpServerHere)
{
    casoru::testing::FakeEngineServer engine;
    engine.models = {QStringLiteral("llama3.2:1b")};
    engine.toolRules = {
        {QStringLiteral("turn on the lamp"), QStringLiteral("toggle_socket"), Json{{"id", "Lamp"}, {"on", true}}}};
    engine.answer = [](const Json& messages) {
        return messages.back().value("role", "") == "tool" ? QStringLiteral("Done.") : QString();
    };
    setLocalEngineBases({engine.baseUrl(), QStringLiteral("http://127.0.0.1:9")});
    struct Bases {
        ~Bases() { setLocalEngineBases({}); }
    } bases;
    casoru::testing::NodeMcpServer mcp;
    ASSERT_TRUE(mcp.start({"--token", "access-1", "--api", backend->baseUrl(), "--ca",
                           casoru::testing::TestCa::shared().caCertificatePath()}))
        << mcp.errors().toStdString();
    AppConfig config = appConfig();
    config.localMcp.serverUrl = mcp.endpoint();
    installAppConfig(config);
    backend->route("POST", "/dev/mcp/toggle",
                   FakeResponse::json(200, Json{{"success", true}, {"message", "Turned on Lamp."}}));
    backend->route("GET", "/AiProvider/config",
                   FakeResponse::envelope(Json{{"provider", "openai"}, {"hasApiKey", true}}));
    plugs(Json::array({kDashboardPlug}));

    ASSERT_TRUE(openSignedIn());
    QQuickItem* dash = dashboardShown();
    ASSERT_NE(dash, nullptr);
    QQuickItem* card = find(dash, QStringLiteral("koDashboardAiChat"));
    ASSERT_NE(card, nullptr);
    auto* chat = qobject_cast<DashboardAiChatState*>(card->property("chatState").value<QObject*>());
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(window().waitFor([&] { return chat->providerReady(); }, 4000));
    chat->setInput(QStringLiteral("Turn on the lamp"));
    ASSERT_TRUE(window().waitFor([&] { return shown(card, "aiChatSend"); }, 4000));
    click(find(card, QStringLiteral("aiChatSend")));
    ASSERT_TRUE(window().waitFor([&] { return chat->messageCount() == 2 && !chat->sending(); }, 15000));
    EXPECT_EQ(chat->messages()[1].text, "Done.");
    EXPECT_EQ(chat->messages()[1].via, DashboardAiChatState::kLocalVia);
    const auto toggles = backend->requestsTo("POST", "/dev/mcp/toggle");
    ASSERT_EQ(toggles.size(), 1);
    EXPECT_EQ(toggles[0].json.value("socketId", ""), "Lamp");
    EXPECT_EQ(toggles[0].json.value("on", false), true);
    EXPECT_EQ(toggles[0].headers.value("authorization"), "Bearer access-1");
    // Answered here: the cloud chat never heard of it.
    EXPECT_TRUE(backend->requestsTo("POST", "/ChatRoom/sendMessage").empty());
    casoru::testing::saveWindowShots(window(), QStringLiteral("dashboard_ai_card_local_tools_"));
}

TEST_F(DashboardInTheWindow, TheChartsCardIsOnlyForAUserWithDevicesAndItsFailureIsItsOwn)
{
    QStringList uncaught;
    const ErrorGuardHook previous = setErrorGuardHook([&](const UncaughtError& e) { uncaught << e.message; });
    backend->route("GET", "/EnergyUsage/get", FakeResponse::json(500, {{"success", false}, {"message", "down"}}));
    // The camera host the dashboard starts joins its hub, which is there.
    casoru::testing::FakeSignalRHub cameraHub(*backend, QStringLiteral("/CameraStreamHub"));

    // No devices: no card and no fetch.
    plugs(Json::array());
    ASSERT_TRUE(openSignedIn());
    QQuickItem* dash = dashboardShown();
    ASSERT_NE(dash, nullptr);
    ASSERT_TRUE(window().waitFor([&] { return !stateOf(dash)->loading(); }, 4000));
    EXPECT_TRUE(shown(dash, "dashboardEmpty"));
    EXPECT_EQ(find(dash, QStringLiteral("koDashboardCharts")), nullptr);
    EXPECT_TRUE(backend->requestsTo("GET", "/EnergyUsage/get").isEmpty());
    closeWindow();

    // A plug: the card shows, fetches once, and its failure leaves its empty page.
    plugs(Json::array({kDashboardPlug}));
    ASSERT_TRUE(openSignedIn());
    dash = dashboardShown();
    ASSERT_NE(dash, nullptr);
    QQuickItem* card = nullptr;
    ASSERT_TRUE(window().waitFor(
        [&] {
            card = find(dash, QStringLiteral("koDashboardCharts"));
            return card && card->isVisible() && shown(card, "noEnergyText");
        },
        5000));
    EXPECT_EQ(backend->requestsTo("GET", "/EnergyUsage/get").size(), 1);
    closeWindow();
    casoru::testing::runSync(LocalCameraHostService::instance().dispose());
    setErrorGuardHook(previous);
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join("; ").toStdString();
}

// A camera of the account going offline is said in the window's notice, once,
// and its return likewise: the dashboard's camera list starts the frame feed
// on the device hub, whose alive reports carry the camera's id.
TEST_F(DashboardInTheWindow, ACameraGoingOfflineAndBackIsSaidInTheNotice)
{
    casoru::testing::FakeSignalRHub hub(*backend, QStringLiteral("/SignalRConnectionHub"));
    backend->route("GET", "/cameras",
                   FakeResponse::envelope(Json{{"cameras",
                                                Json::array({{{"cameraId", "Porch"},
                                                              {"name", "Porch"},
                                                              {"cameraType", "ip"},
                                                              {"ip", "192.168.1.20"},
                                                              {"isAlive", true}}})}}));
    plugs(Json::array({kDashboardPlug}));
    ASSERT_TRUE(openSignedIn());
    AppWindow& w = window();
    ASSERT_NE(dashboardShown(), nullptr);
    ASSERT_TRUE(w.waitFor([] { return CameraFrameService::instance().isConnected(); }, 10000));

    QQuickItem* notice = find(w.app()->rootItem(), "notice");
    ASSERT_NE(notice, nullptr);
    const auto says = [&](const QString& text) {
        return w.waitFor(
            [&] { return notice->isVisible() && find(notice, "noticeText")->property("text").toString() == text; },
            5000);
    };
    hub.invokeClient("updateCameraAliveStatusInfo", Json::array({Json{{"cameraId", "Porch"}, {"status", false}}}));
    EXPECT_TRUE(says("Camera Porch went offline"));
    hub.invokeClient("updateCameraAliveStatusInfo", Json::array({Json{{"cameraId", "Porch"}, {"status", true}}}));
    EXPECT_TRUE(says("Camera Porch is back online"));

    // The feed belongs to the root, which outlives this window and the hub.
    closeWindow();
    casoru::testing::runSync(CameraFrameService::instance().disconnect());
}

// A camera tile scrolled out of the view leaves the camera's frames
// undecoded, so the window draws nothing for them; scrolled into view it
// shows the newest frame at once, and then each new one.
TEST_F(DashboardInTheWindow, ACameraOutOfViewDrawsNoFramesAndShowsTheNewestInView)
{
    casoru::testing::FakeSignalRHub hub(*backend, QStringLiteral("/SignalRConnectionHub"));
    backend->route("GET", "/cameras",
                   FakeResponse::envelope(Json{{"cameras",
                                                Json::array({{{"cameraId", "Porch"},
                                                              {"name", "Porch"},
                                                              {"cameraType", "ip"},
                                                              {"ip", "192.168.1.20"},
                                                              {"isAlive", true}}})}}));
    // Enough tiles to push the cameras below the window's height.
    Json many = Json::array();
    for (int i = 0; i < 40; ++i) {
        Json plug = kDashboardPlug;
        plug["deviceId"] = "p" + std::to_string(i);
        many.push_back(plug);
    }
    plugs(many);
    ASSERT_TRUE(openSignedIn());
    AppWindow& w = window();
    QQuickItem* dash = dashboardShown();
    ASSERT_NE(dash, nullptr);
    ASSERT_TRUE(w.waitFor([] { return CameraFrameService::instance().isConnected(); }, 10000));
    QQuickItem* tile = nullptr;
    ASSERT_TRUE(w.waitFor([&] { return (tile = find(dash, QStringLiteral("cameraTile:0"))) != nullptr; }, 5000));
    QQuickItem* list = find(dash, QStringLiteral("dashboardList"));
    ASSERT_NE(list, nullptr);
    ASSERT_GT(tile->mapToItem(list, QPointF(0, 0)).y(), list->height()) << "the camera tile is in view";
    EXPECT_FALSE(tile->property("inView").toBool());
    QQuickItem* pictures[] = {find(tile, QStringLiteral("cameraPictureA")),
                              find(tile, QStringLiteral("cameraPictureB"))};
    ASSERT_TRUE(pictures[0] && pictures[1]);

    const auto frameText = [](QColor colour) {
        QImage image(64, 36, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        return QString::fromLatin1(bytes.toBase64());
    };
    const auto sendFrame = [&](const QString& text) {
        hub.invokeClient("updateCameraFrame",
                         Json::array({Json{{"cameraId", "Porch"},
                                           {"frameData", ("data:image/jpeg;base64," + text).toStdString()},
                                           {"format", "jpeg"}}}));
    };
    casoru::testing::FrameCounter drawn(w.window());
    // The page's own start first: until it has drawn its last change.
    w.waitFor([&] { return drawn.quietMs() >= 500; }, 5000);
    drawn.frames = 0;
    FrameNotifier* feed = CameraFrameService::instance().notifierFor(QStringLiteral("Porch"));
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (const QColor& colour : colours) {
        const QByteArray before = feed->frame();
        sendFrame(frameText(colour));
        ASSERT_TRUE(w.waitFor([&] { return feed->frame() != before; }, 5000));
        w.waitFor([] { return false; }, 300);
    }
    EXPECT_EQ(drawn.frames, 0);
    for (QQuickItem* picture : pictures)
        EXPECT_TRUE(picture->property("source").toUrl().isEmpty());

    // Scrolled to the end: the newest frame, shown in front.
    const QString newest = QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(feed->frame().toBase64());
    const auto showing = [&](const QString& url) {
        for (QQuickItem* picture : pictures) {
            if (picture->isVisible() && picture->property("source").toUrl() == QUrl(url) &&
                picture->property("status").toInt() == 1 /* Image.Ready */)
                return true;
        }
        return false;
    };
    // The rows above are built as the view passes them, which moves the end.
    ASSERT_TRUE(w.waitFor(
        [&] {
            QMetaObject::invokeMethod(list, "positionViewAtEnd");
            return tile->property("inView").toBool();
        },
        5000));
    EXPECT_TRUE(w.waitFor([&] { return showing(newest); }, 5000));
    EXPECT_GT(drawn.frames, 0);
    // In view, every new frame shows.
    const QString next = frameText(Qt::yellow);
    sendFrame(next);
    EXPECT_TRUE(w.waitFor([&] { return showing(QStringLiteral("data:image/jpeg;base64,") + next); }, 5000));
    casoru::testing::saveWindowShots(w, QStringLiteral("dashboard_camera_in_view_"));

    closeWindow();
    casoru::testing::runSync(CameraFrameService::instance().disconnect());
}

}  // namespace
}  // namespace casoru
