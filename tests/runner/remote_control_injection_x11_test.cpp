// Remote control end to end on the controlled side against a real X server:
// the peer's events pass the remote-control service, which maps them into
// the shared window and keeps each typed character single, then the host's
// channel, and are checked where the shared window sees them.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QThread>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "app/core/debug_print.h"
#include "app/services/calls/remote_control_event.h"
#include "app/services/calls/remote_control_service.h"
#include "app/services/calls/remote_input_injector.h"
#include "app/services/calls/shared_screen_info.h"
#include "runner/remote_input_injector.h"
#include "tests/support/async_test.h"
#include "tests/support/x11_test_client.h"
#include "tests/support/xvfb_server.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;
using Type = testing::RecordedEvent::Type;
using Event = RemoteControlEvent;

constexpr unsigned long kInjectionKeysymReturn = 0xff0d;
constexpr unsigned long kInjectionKeysymBackSpace = 0xff08;

// The window this side shares: the middle quarter of the 1920 × 1080 screen.
class RemoteControlInjectionShare final : public SharedScreenInfo {
public:
    bool sharingTo(const QString& peerId) const override { return peerId == QLatin1String("B"); }
    std::optional<QRectF> sharedRect() const override { return QRectF(0.25, 0.25, 0.5, 0.5); }
};

class RemoteControlInjectionX11 : public testing::XvfbTest {
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        if (HasFatalFailure())
            return;
        client = std::make_unique<testing::X11TestClient>(xvfb_.display());
        ASSERT_TRUE(client->ok()) << client->error().toStdString();
        host = runner::RegisterRemoteInputInjector(&messenger);
        injector = std::make_unique<RemoteInputInjector>(&messenger);
        service = std::make_unique<RemoteControlService>(*injector, share);
        service->setCallLink([](QString, Json) -> QCoro::Task<> { return noSend(); },
                             [] {
                                 return RemoteControlService::CallView{true, QStringLiteral("B"), false};
                             });
        ASSERT_TRUE(client->showFocusedWindow(QRect(480, 270, 960, 540))) << client->error().toStdString();
        service->handleInbound("B", Event::control(RemoteControlKind::requestControl).toJson());
        testing::runSync(service->acceptIncomingAsync());
        ASSERT_EQ(service->state(), RemoteControlService::State::beingControlled);
    }
    static QCoro::Task<> noSend() { co_return; }
    void TearDown() override
    {
        service.reset();
        injector.reset();
        host.reset();
        client.reset();
        XvfbTest::TearDown();
    }
    void fromPeer(const Event& e) { service->handleInbound("B", e.toJson()); }
    bool waitForPointer(QPoint expected)
    {
        QDeadlineTimer deadline(2000);
        while ((client->pointer() - expected).manhattanLength() > 1 && !deadline.hasExpired())
            QThread::msleep(5);
        return (client->pointer() - expected).manhattanLength() <= 1;
    }

    engine::BinaryMessenger messenger;
    std::unique_ptr<testing::X11TestClient> client;
    std::unique_ptr<runner::RemoteInputInjector> host;
    std::unique_ptr<RemoteInputInjector> injector;
    RemoteControlInjectionShare share;
    std::unique_ptr<RemoteControlService> service;
};

TEST_F(RemoteControlInjectionX11, PointerLandsInTheSharedWindowWithItsButtonAndWheel)
{
    // (0.25, 0.5) of the shared window is 480 + 240, 270 + 270 on the screen.
    fromPeer(Event::pointerMove(0.25, 0.5));
    EXPECT_TRUE(waitForPointer({720, 540})) << client->pointer().x() << "," << client->pointer().y();

    fromPeer(Event::pointerDown(PointerButton::right, 0.5, 0.5));
    fromPeer(Event::pointerUp(PointerButton::right, 0.5, 0.5));
    ASSERT_TRUE(client->waitForEvents([](const auto& e) { return e.size() >= 2; }));
    EXPECT_EQ(client->events()[0].type, Type::ButtonDown);
    EXPECT_EQ(client->events()[0].detail, 3u);
    EXPECT_EQ(client->events()[1].type, Type::ButtonUp);
    EXPECT_EQ(client->events()[1].detail, 3u);

    client->clearEvents();
    fromPeer(Event::pointerScroll(0, 100));
    ASSERT_TRUE(client->waitForEvents([](const auto& e) { return e.size() >= 4; }));
    client->drainFor(30);
    ASSERT_EQ(client->events().size(), 4u);
    for (const auto& e : client->events())
        EXPECT_EQ(e.detail, 5u) << "wheel down";
}

TEST_F(RemoteControlInjectionX11, EachTypedCharacterAppearsOnceAndEditingKeysArePressed)
{
    // What the controller sends for a press of "a": the key, its text, the release.
    fromPeer(Event::keyDown('a'));
    fromPeer(Event::textInput(QStringLiteral("a")));
    fromPeer(Event::keyUp('a'));
    fromPeer(Event::textInput(QStringLiteral("héllo")));
    client->waitForEvents([](const auto& e) { return e.size() >= 12; });
    client->drainFor(50);
    EXPECT_EQ(client->typedText(), QStringLiteral("ahéllo"));

    client->clearEvents();
    ScopedDebugCapture log;
    for (const std::int64_t code : {std::int64_t(0x0D), std::int64_t(0x08)}) {
        fromPeer(Event::keyDown(code));
        fromPeer(Event::keyUp(code));
    }
    fromPeer(Event::keyDown(0x01000012));  // an arrow key: nothing to press on this side
    fromPeer(Event::keyUp(0x01000012));
    ASSERT_TRUE(client->waitForEvents([](const auto& e) { return e.size() >= 4; }));
    client->drainFor(50);
    ASSERT_EQ(client->events().size(), 4u);
    EXPECT_EQ(client->events()[0].type, Type::KeyDown);
    EXPECT_EQ(client->events()[0].detail, client->keycodeFor(kInjectionKeysymReturn));
    EXPECT_EQ(client->events()[2].type, Type::KeyDown);
    EXPECT_EQ(client->events()[2].detail, client->keycodeFor(kInjectionKeysymBackSpace));
    EXPECT_EQ(log.matching(QStringLiteral("16777234")).size(), 1);
}

TEST_F(RemoteControlInjectionX11, NothingIsInjectedOnceTheCallEnds)
{
    service->reset();  // what the engine does when it lets the call go
    fromPeer(Event::pointerMove(0.9, 0.9));
    fromPeer(Event::textInput(QStringLiteral("x")));
    client->drainFor(100);
    EXPECT_TRUE(client->events().empty());
    EXPECT_GT((client->pointer() - QPoint(480 + 864, 270 + 486)).manhattanLength(), 1);
}

TEST_F(RemoteControlInjectionX11, WhatThePeerStillHoldsWhenControlEndsIsLetGoLastPressedFirst)
{
    const unsigned backspace = client->keycodeFor(kInjectionKeysymBackSpace);
    fromPeer(Event::keyDown(0x08));
    fromPeer(Event::pointerDown(PointerButton::left, 0.5, 0.5));
    ASSERT_TRUE(client->waitForEvents([](const auto& e) { return e.size() >= 2; }));
    ASSERT_EQ(client->keysDown(), std::vector<unsigned>{backspace});
    ASSERT_NE(client->buttonsDown(), 0u);

    client->clearEvents();
    service->stop();
    ASSERT_TRUE(client->waitForEvents(
        [&](const auto& e) { return !e.empty() && e.back().type == Type::KeyUp && e.back().detail == backspace; }));
    client->drainFor(50);
    // The button went down last, so it comes up first.
    const auto& events = client->events();
    const auto buttonUp = std::find_if(events.begin(), events.end(),
                                       [](const auto& e) { return e.type == Type::ButtonUp && e.detail == 1u; });
    ASSERT_NE(buttonUp, events.end());
    EXPECT_EQ(events.back().type, Type::KeyUp);
    EXPECT_EQ(events.back().detail, backspace);
    EXPECT_TRUE(client->keysDown().empty());
    EXPECT_EQ(client->buttonsDown(), 0u);

    // Nothing is left to let go of a second time.
    const std::size_t seen = events.size();
    testing::runSync(injector->releaseHeld());
    client->drainFor(50);
    EXPECT_EQ(client->events().size(), seen);
}

}  // namespace
}  // namespace casoru
