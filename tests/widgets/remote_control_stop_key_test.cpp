// The desktop-wide way out of remote control against a real X server:
// Ctrl+Alt+Escape, pressed while another program's window has the focus,
// stops control at once; it belongs to no one once control ends.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/core/service_registry.h"
#include "app/platform/global_stop_key.h"
#include "app/services/calls/remote_control_service.h"
#include "app/services/calls/remote_input_injector.h"
#include "app/services/calls/shared_screen_info.h"
#include "app/widgets/remote_control_overlay_state.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "tests/support/async_test.h"
#include "tests/support/x11_test_client.h"
#include "tests/support/xvfb_server.h"

// Xlib last: its macros (Status, Bool, None) would break the Qt headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;
using State = RemoteControlService::State;

// Names peer B alone, the same id that the fixture's call view reports and beControlled() sends
// its request from; change the three together.
class RemoteControlStopKeyShare final : public SharedScreenInfo {
public:
    bool sharingTo(const QString& peerId) const override { return peerId == QLatin1String("B"); }
};

class RemoteControlStopKey : public testing::XvfbTest {
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        // A fatal assertion in the base SetUp() returns only from that function, so without this
        // check the code below would go on with no server to connect to.
        if (HasFatalFailure())
            return;
        display = XOpenDisplay(xvfb_.display().toUtf8().constData());
        ASSERT_NE(display, nullptr);
        ServiceRegistry::current().provide<SharedScreenInfo>(std::make_unique<RemoteControlStopKeyShare>());
        // The host program takes input.
        ServiceRegistry::current().borrow<engine::BinaryMessenger>(&messenger);
        channel.setMethodCallHandler(
            [](const engine::MethodCall&, std::shared_ptr<engine::MethodResult> r) { r->success(true); });
        service().setCallLink(
            [this](QString to, Json payload) { return record(this, std::move(to), std::move(payload)); },
            [] {
                return RemoteControlService::CallView{true, QStringLiteral("B"), false};
            });
    }
    void TearDown() override
    {
        // gtest runs TearDown() even after a fatal failure in SetUp(), so the display may still be
        // null here.
        if (display)
            XCloseDisplay(display);
        XvfbTest::TearDown();
    }
    static RemoteControlService& service() { return RemoteControlService::instance(); }
    // The fixture comes in as a parameter because a coroutine keeps its parameters in its own
    // frame, while the captures of a lambda coroutine die with the lambda object.
    static QCoro::Task<> record(RemoteControlStopKey* self, QString to, Json payload)
    {
        // Each entry is the receiver and the message kind: a stopControl sent to B is kept as
        // "B:stopControl".
        self->sent << to + QLatin1Char(':') + QString::fromStdString(payload["k"].get<std::string>());
        co_return;
    }
    void beControlled(RemoteControlOverlayState& overlay)
    {
        overlay.setShown(true);
        service().handleInbound("B", Json{{"type", "remoteControl"}, {"k", "requestControl"}});
        // Checked without waiting, so the dialog has to open within handleInbound(); the state
        // after the answer may take a while and is polled for.
        ASSERT_TRUE(overlay.dialogOpen());
        overlay.answer(true);
        ASSERT_TRUE(testing::waitUntil([] { return service().state() == State::beingControlled; }));
    }
    // Ctrl+Alt+Escape as a person at this desktop presses it.
    void pressStopKey()
    {
        // Key codes depend on the server's keyboard map, so they are looked up from the key
        // symbols.
        const KeyCode ctrl = XKeysymToKeycode(display, XK_Control_L);
        const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L);
        const KeyCode esc = XKeysymToKeycode(display, XK_Escape);
        // The modifiers go down first and come up last, so Escape is pressed and released with
        // both held.
        for (const KeyCode k : {ctrl, alt, esc})
            XTestFakeKeyEvent(display, k, True, 0);
        for (const KeyCode k : {esc, alt, ctrl})
            XTestFakeKeyEvent(display, k, False, 0);
        // Xlib buffers the fake events; this sends them and waits until the server has processed
        // them.
        XSync(display, False);
    }

    engine::BinaryMessenger messenger;
    // Takes the address of messenger, so it must stay declared after it.
    engine::MethodChannel channel{&messenger, RemoteInputInjector::kChannel};
    Display* display = nullptr;
    QStringList sent;
};

TEST_F(RemoteControlStopKey, TheKeyStopsControlFromAnyWindowAndIsLetGoAfterwards)
{
    // Another program's window has the focus.
    testing::X11TestClient other(xvfb_.display());
    ASSERT_TRUE(other.ok()) << other.error().toStdString();
    ASSERT_TRUE(other.showFocusedWindow(QRect(0, 0, 640, 480))) << other.error().toStdString();

    RemoteControlOverlayState overlay;
    // Shows that the armed key seen later comes from control starting.
    ASSERT_FALSE(overlay.stopKey().armed()) << "armed before anyone controls this desktop";
    beControlled(overlay);
    ASSERT_TRUE(overlay.stopKey().armed());
    pressStopKey();
    ASSERT_TRUE(testing::waitUntil([] { return service().state() == State::idle; }));
    // Only the newest message counts; starting control may have sent others before it.
    EXPECT_EQ(sent.last(), "B:stopControl");
    EXPECT_FALSE(overlay.stopKey().armed());

    // Once let go, the key reaches the focused window again.
    other.clearEvents();
    pressStopKey();
    // Three presses and three releases make six events; a key still held back from the window
    // would leave fewer.
    EXPECT_TRUE(other.waitForEvents([](const auto& e) { return e.size() >= 6; }));
}

TEST_F(RemoteControlStopKey, AKeyHeldByAnotherProgramIsNotArmed)
{
    // Two objects in one process are enough, the first playing the other program.
    GlobalStopKey first;
    ASSERT_TRUE(first.arm());
    GlobalStopKey second;
    EXPECT_FALSE(second.arm());
    first.disarm();
    // The same object that was just refused arms now, so a failed arm() must leave it able to try
    // again.
    EXPECT_TRUE(second.arm());
}

}  // namespace
}  // namespace casoru
