// The live links of the real root window across renewals of a 60 s access
// token, on virtual time: the backend renews the token and refuses every
// older one, on REST and on both hubs. After a renewal that a request brings
// and one that the hubs force by ending the links of an expired token, a
// message pushed to the open chat still shows in it and a plug's card still
// follows the device hub.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QQuickItem>

#include <algorithm>
#include <functional>
#include <memory>

#include "app/core/service_registry.h"
#include "app/features/dashboard/presentation/dashboard_screen_state.h"
#include "app/features/messages/presentation/unified_messages_screen_state.h"
#include "app/services/cameras/local_camera_host_service.h"
#include "app/services/chat_local_db.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/app_link_service.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/dms_signalr_service.h"
#include "app/shared/services/signalr_service.h"
#include "app/shared/utils/json_read.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::FakeResponse;
using casoru::testing::FakeSignalRHub;
using casoru::testing::Json;
using casoru::testing::RecordedRequest;

constexpr qint64 kTokenLifetimeMs = 60 * 1000;

class LinksAcrossRenewals : public casoru::testing::WindowTest {
protected:
    // Whether an item under root shows text.
    static bool showsText(QQuickItem* root, const QString& text)
    {
        if (!root)
            return false;
        if (root->isVisible() && root->property("text").toString() == text)
            return true;
        for (QQuickItem* child : root->childItems())
            if (showsText(child, text))
                return true;
        return false;
    }
};

TEST_F(LinksAcrossRenewals, AfterTwoRenewalsOfAMinuteTokenTheOpenChatAndAPlugCardStayLive)
{
    casoru::testing::VirtualClock clock;
    QString current = QStringLiteral("access-1");
    int issued = 1;
    backend->setFallback([](const RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
    backend->route("POST", "/token/refresh", [&](const RecordedRequest&) {
        current = QStringLiteral("access-%1").arg(++issued);
        return FakeResponse::envelope(
            Json{{"token", current.toStdString()},
                 {"refreshToken", "refresh-1"},
                 {"userId", "u1"},
                 {"expireDate", toIsoUtc(clock.now().addMSecs(kTokenLifetimeMs)).toStdString()},
                 {"refreshTokenExpireDate", "2999-02-01T00:00:00Z"}});
    });
    backend->route(
        "GET", "/extension/getByUserId",
        FakeResponse::envelope(
            Json{{"extensions",
                  Json::array({{{"deviceId", "A1"},
                                {"deviceName", "Desk plug"},
                                {"isAlive", true},
                                {"sockets", Json::array({{{"id", "1"}, {"name", "Lamp"}, {"status", false}}})}}})}}));
    backend->route("GET", "/DirectMessage/conversations",
                   FakeResponse::envelope(Json{{"conversations",
                                                Json::array({{{"userId", "p1"},
                                                              {"displayName", "Mia Chen"},
                                                              {"lastMessage", "Hi"},
                                                              {"lastAt", "2024-05-01T10:05:00.000"}}})}}));
    // A revoked token is refused: only the newest one opens a link.
    FakeSignalRHub dm(*backend, QStringLiteral("/ConnectionsChatHub"));
    FakeSignalRHub devices(*backend, QString::fromLatin1(SignalRService::kPath));
    // The camera host the dashboard starts stays on its hub too.
    FakeSignalRHub cameras(*backend, QStringLiteral("/CameraStreamHub"));
    for (FakeSignalRHub* hub : {&dm, &devices, &cameras})
        hub->setTokenCheck([&](const QString& token) { return token == current; });
    for (const char* target : {"GetPresence", "GetMessages", "GetMessagesSince", "GetMessagesBefore"})
        dm.onInvoke(target,
                    [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::value(Json::array()); });
    for (const char* target : {"AcknowledgeReceived", "MarkRead", "Typing"})
        dm.onInvoke(target, [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
    casoru::testing::runSync(
        ServiceRegistry::current().get<ChatLocalDb>().saveConversations("u1",
                                                                        {Json{{"userId", "p1"},
                                                                              {"displayName", "Mia Chen"},
                                                                              {"lastMessage", "Hi"},
                                                                              {"lastAt", "2024-05-01T10:05:00.000"}}}));

    casoru::testing::runSync(AuthStorage::save(QStringLiteral("access-1"), QStringLiteral("refresh-1"),
                                               QStringLiteral("u1"),
                                               {.expireDateUtc = toIsoUtc(clock.now().addMSecs(kTokenLifetimeMs)),
                                                .refreshExpireDateUtc = QStringLiteral("2999-02-01T00:00:00Z")}));
    {
        auto window = std::make_unique<AppWindow>();
        ASSERT_TRUE(window->ok()) << window->error().toStdString();
        AppWindow& w = *window;
        w.navigator()->pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
        // That push stands in for the splash's hand-over: the messages hub
        // links from here, before the messages tab is shown.
        AppLinkService::instance().markAppReady();
        QQuickItem* root = w.window()->contentItem();
        // Virtual time moves only when told; while the window waits it keeps
        // pace with real time (stepping it per poll raced it far ahead of
        // the links, and a slow handshake timed out on it).
        const auto waitLive = [&](const std::function<bool()>& pred) {
            QElapsedTimer real;
            real.start();
            qint64 moved = 0;
            return w.waitFor(
                [&] {
                    const qint64 due = real.elapsed();
                    if (due > moved) {
                        clock.advance(due - moved);
                        moved = due;
                    }
                    return pred();
                },
                8000);
        };
        const auto bothLinked = [&](const QString& token) {
            return dm.connectedCount() == 1 && devices.connectedCount() == 1 && !dm.tokens().isEmpty() &&
                dm.tokens().last() == token && devices.tokens().last() == token;
        };
        // Time passes with the hubs speaking now and then, as a server's
        // keep-alive does, so no link ends for silence.
        const auto pass = [&](qint64 ms) {
            for (qint64 done = 0; done < ms; done += 5000) {
                clock.advance(std::min<qint64>(5000, ms - done));
                dm.sendPing();
                devices.sendPing();
                // A renewal on the way reconnects every link: the next step
                // of time waits until they are back, as real time would.
                w.waitFor([&] { return bothLinked(current); }, 3000);
            }
        };
        // The stored token has only its minute left, so the start renews it
        // once; the links open under the renewed one.
        ASSERT_TRUE(waitLive([&] { return bothLinked("access-2"); }))
            << "messages hub " << dm.connectedCount() << " " << dm.tokens().join(",").toStdString() << ", device hub "
            << devices.connectedCount() << " " << devices.tokens().join(",").toStdString();
        QQuickItem* dash = find(root, QStringLiteral("DashboardScreen"));
        auto* board =
            dash ? qobject_cast<DashboardScreenState*>(dash->property("screenState").value<QObject*>()) : nullptr;
        ASSERT_NE(board, nullptr);
        ASSERT_TRUE(waitLive([&] { return board->extensions().size() == 1 && board->hubConnected(); }));
        // The messages tab is built on its first visit.
        QQuickItem* shell = find(root, QStringLiteral("DashboardShell"));
        ASSERT_NE(shell, nullptr);
        QMetaObject::invokeMethod(shell->property("shellState").value<QObject*>(), "selectRoute",
                                  Q_ARG(QString, QStringLiteral("/dashboard/messages")));
        QQuickItem* messages = nullptr;
        ASSERT_TRUE(waitLive([&] {
            messages = find(root, QStringLiteral("UnifiedMessagesScreen"));
            return messages != nullptr;
        }));
        auto* screen =
            messages ? messages->property("screenState").value<messages::UnifiedMessagesScreenState*>() : nullptr;
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(waitLive([&] { return screen->conversations().count() == 1; }));
        screen->openConversation(QStringLiteral("p1"));
        ASSERT_TRUE(waitLive([&] { return w.topScreen() && w.topScreen()->objectName() == "ChatThreadScreen"; }));
        QQuickItem* page = w.topScreen();

        // Past half its life the token is renewed by the next request; the old
        // one is revoked and both links come back under the new one.
        pass(kTokenLifetimeMs / 2 + 1000);
        casoru::testing::runSync(ApiClient::request(QStringLiteral("/user/get")));
        ASSERT_EQ(current, "access-3");
        ASSERT_TRUE(waitLive([&] { return bothLinked("access-3"); }));
        const int renewalsBefore = issued;

        // At its end the hubs close the links of the expired token; the
        // reconnection renews it and opens them under the third.
        pass(kTokenLifetimeMs + 1000);
        dm.drop();
        devices.drop();
        ASSERT_TRUE(waitLive([&] { return issued > renewalsBefore && bothLinked(current); }))
            << current.toStdString() << " messages hub " << dm.connectedCount() << " "
            << dm.tokens().join(",").toStdString() << ", device hub " << devices.connectedCount() << " "
            << devices.tokens().join(",").toStdString();

        dm.invokeClient("DirectMessageReceived",
                        Json::array({{{"id", "m9"},
                                      {"from", "p1"},
                                      {"to", "u1"},
                                      {"body", "Still here?"},
                                      {"timestamp", "2024-05-01T11:00:00Z"}}}));
        EXPECT_TRUE(waitLive([&] { return showsText(find(page, QStringLiteral("messageList")), "Still here?"); }));

        devices.invokeClient("updateSocketStatusInfo",
                             Json::array({{{"deviceId", "A1"}, {"socketId", "1"}, {"status", true}}}));
        ASSERT_TRUE(waitLive([&] {
            QQuickItem* tile = find(dash, QStringLiteral("deviceTile:socket:A1-1"));
            return tile && tile->property("statusLabel").toString() == "On";
        }));
        EXPECT_TRUE(board->extensions().at(0).isAlive);
        EXPECT_TRUE(board->hubConnected());
        EXPECT_FALSE(board->liveProblem());
        window.reset();
    }
    casoru::testing::runSync(LocalCameraHostService::instance().dispose());
    casoru::testing::runSync(ServiceRegistry::current().get<DMSSignalRService>().disconnect());
}

}  // namespace
}  // namespace casoru
