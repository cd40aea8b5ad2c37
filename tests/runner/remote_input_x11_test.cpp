// The remote-input channel against a real X server: events go in through the
// method channel and are checked where any other program would see them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include "engine/method_channel.h"
#include "runner/platform/x11_input_sink.h"
#include "runner/remote_input_injector.h"
#include "tests/support/x11_test_client.h"
#include "tests/support/xvfb_server.h"

#include <X11/keysym.h>

using casoru::testing::RecordedEvent;
using casoru::testing::X11TestClient;
using engine::MethodResponse;
using engine::Value;
using engine::ValueMap;

namespace {

Value event(std::initializer_list<std::pair<const char*, Value>> entries)
{
    ValueMap m;
    for (const auto& [k, v] : entries)
        m.emplace_back(Value(k), v);
    return Value(std::move(m));
}

using Type = RecordedEvent::Type;

class RemoteInputX11 : public casoru::testing::XvfbTest {
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        if (HasFatalFailure())
            return;
        client_ = std::make_unique<X11TestClient>(xvfb_.display());
        ASSERT_TRUE(client_->ok()) << client_->error().toStdString();
        injector_ = makeInjector();
    }
    virtual std::unique_ptr<runner::RemoteInputInjector> makeInjector()
    {
        return runner::RegisterRemoteInputInjector(&messenger_);
    }
    void TearDown() override
    {
        injector_.reset();
        client_.reset();
        XvfbTest::TearDown();
    }

    MethodResponse call(const std::string& method, const Value& args = {})
    {
        MethodResponse out = MethodResponse::error("no-answer");
        engine::MethodChannel channel(&messenger_, runner::kRemoteControlChannel);
        channel.invokeMethod(method, args, [&](const MethodResponse& r) { out = r; });
        return out;
    }
    void inject(const Value& ev)
    {
        const auto r = call("inject", ev);
        ASSERT_EQ(r.kind, MethodResponse::Kind::Success);
        ASSERT_EQ(r.result, Value(true));
    }
    void showWindow()
    {
        ASSERT_TRUE(client_->showFocusedWindow(QRect(0, 0, 1920, 1080))) << client_->error().toStdString();
    }
    bool waitForPointer(QPoint expected)
    {
        QDeadlineTimer deadline(2000);
        while (client_->pointer() != expected && !deadline.hasExpired())
            QThread::msleep(5);
        return client_->pointer() == expected;
    }

    engine::BinaryMessenger messenger_;
    std::unique_ptr<X11TestClient> client_;
    std::unique_ptr<runner::RemoteInputInjector> injector_;
};

TEST_F(RemoteInputX11, PointerMoveLandsOnTheMatchingPixel)
{
    struct Case {
        Value x, y;
        QPoint pixel;
    };
    const Case cases[] = {
        {Value(0.5), Value(0.25), {960, 270}},
        {Value(0.0), Value(0.0), {0, 0}},
        {Value(1.0), Value(1.0), {1919, 1079}},
        {Value(std::int32_t(1)), Value(0.75), {1919, 810}},  // integers are accepted
        {Value(3.0), Value(-2.0), {1919, 0}},                // clamped
    };
    for (const auto& c : cases) {
        inject(event({{"k", "pointerMove"}, {"x", c.x}, {"y", c.y}}));
        EXPECT_TRUE(waitForPointer(c.pixel)) << "expected " << c.pixel.x() << "," << c.pixel.y() << " got "
                                             << client_->pointer().x() << "," << client_->pointer().y();
    }
    // Missing coordinates count as 0.
    inject(event({{"k", "pointerMove"}, {"x", 0.5}}));
    EXPECT_TRUE(waitForPointer({960, 0}));
}

TEST_F(RemoteInputX11, PointerButtonsMoveThenPressAndRelease)
{
    showWindow();
    struct Case {
        Value b;
        unsigned button;
    };
    const Case cases[] = {{Value("right"), 3}, {Value("middle"), 2},        {Value("left"), 1},
                          {Value(), 1},        {Value(std::int32_t(3)), 1}, {Value("RIGHT"), 1}};
    for (const auto& c : cases) {
        client_->clearEvents();
        Value down = event({{"k", "pointerDown"}, {"x", 0.5}, {"y", 0.5}});
        Value up = event({{"k", "pointerUp"}, {"x", 0.25}, {"y", 0.5}});
        if (!c.b.isNull()) {
            down.asMap().emplace_back(Value("b"), c.b);
            up.asMap().emplace_back(Value("b"), c.b);
        }
        inject(down);
        ASSERT_TRUE(client_->waitForEvents([](const auto& e) { return !e.empty(); }));
        EXPECT_EQ(client_->pointer(), QPoint(960, 540));
        inject(up);
        ASSERT_TRUE(client_->waitForEvents([](const auto& e) { return e.size() >= 2; }));
        EXPECT_EQ(client_->pointer(), QPoint(480, 540));
        ASSERT_EQ(client_->events().size(), 2u);
        EXPECT_EQ(client_->events()[0].type, Type::ButtonDown);
        EXPECT_EQ(client_->events()[0].detail, c.button);
        EXPECT_EQ(client_->events()[1].type, Type::ButtonUp);
        EXPECT_EQ(client_->events()[1].detail, c.button);
    }
}

TEST_F(RemoteInputX11, ScrollBecomesWheelNotches)
{
    showWindow();
    inject(event({{"k", "pointerMove"}, {"x", 0.5}, {"y", 0.5}}));
    struct Case {
        Value dx, dy;
        std::vector<unsigned> buttons;  // each pressed and released once, in order
    };
    const Case cases[] = {
        {Value(0.0), Value(-50.0), {4}},  // up: away from the user
        {Value(0.0), Value(std::int32_t(100)), {5, 5}},
        {Value(50.0), Value(0.0), {7}},        // right
        {Value(-50.0), Value(-50.0), {4, 6}},  // vertical first
        // X knows whole notches only: half a notch waits for the next half.
        {Value(0.0), Value(25.0), {}},
        {Value(0.0), Value(25.0), {5}},
    };
    for (const auto& c : cases) {
        client_->clearEvents();
        inject(event({{"k", "pointerScroll"}, {"dx", c.dx}, {"dy", c.dy}}));
        const size_t want = c.buttons.size() * 2;
        ASSERT_TRUE(client_->waitForEvents([&](const auto& e) { return e.size() >= want; }));
        client_->drainFor(want ? 30 : 100);
        ASSERT_EQ(client_->events().size(), want);
        for (size_t i = 0; i < c.buttons.size(); ++i) {
            EXPECT_EQ(client_->events()[2 * i].type, Type::ButtonDown);
            EXPECT_EQ(client_->events()[2 * i].detail, c.buttons[i]);
            EXPECT_EQ(client_->events()[2 * i + 1].type, Type::ButtonUp);
            EXPECT_EQ(client_->events()[2 * i + 1].detail, c.buttons[i]);
        }
    }
}

TEST_F(RemoteInputX11, TextReachesTheFocusedWindowAsTypedCharacters)
{
    showWindow();
    inject(event({{"k", "text"}, {"t", "aé€"}}));
    ASSERT_TRUE(client_->waitForEvents([](const auto& e) { return e.size() >= 6; }))
        << client_->typedText().toStdString();
    client_->drainFor(30);
    EXPECT_EQ(client_->typedText(), QStringLiteral("aé€"));

    client_->clearEvents();
    inject(event({{"k", "text"}, {"t", "Zы😀 1\n"}}));
    client_->waitForEvents([](const auto& e) { return e.size() >= 14; });
    client_->drainFor(30);
    EXPECT_EQ(client_->typedText(), QStringLiteral("Zы😀 1\r"));
}

TEST_F(RemoteInputX11, KeyDownAndKeyUpPressTheKeyThatYieldsTheCharacter)
{
    showWindow();
    const unsigned keyA = client_->keycodeFor(XK_a);
    ASSERT_NE(keyA, 0u);
    // 'A' presses the same key: the shift state is the controller's to send.
    for (const Value& code : {Value(std::int32_t(97)), Value(std::int32_t(65)), Value(97.9)}) {
        client_->clearEvents();
        inject(event({{"k", "keyDown"}, {"kc", code}}));
        ASSERT_TRUE(client_->waitForEvents([](const auto& e) { return !e.empty(); }));
        EXPECT_EQ(client_->events()[0].type, Type::KeyDown);
        EXPECT_EQ(client_->events()[0].detail, keyA);
        EXPECT_EQ(client_->events()[0].text, QStringLiteral("a"));
        inject(event({{"k", "keyUp"}, {"kc", code}}));
        ASSERT_TRUE(client_->waitForEvents([](const auto& e) { return e.size() >= 2; }));
        EXPECT_EQ(client_->events()[1].type, Type::KeyUp);
        EXPECT_EQ(client_->events()[1].detail, keyA);
    }
}

TEST_F(RemoteInputX11, MalformedEventsInjectNothingAndStillAnswerTrue)
{
    showWindow();
    inject(event({{"k", "pointerMove"}, {"x", 0.5}, {"y", 0.5}}));
    ASSERT_TRUE(waitForPointer({960, 540}));
    const Value cases[] = {
        Value(),
        Value("pointerMove"),
        Value(engine::ValueList{Value("k"), Value("pointerMove")}),
        event({{"x", 0.0}, {"y", 0.0}}),
        event({{"k", std::int32_t(1)}, {"x", 0.0}}),
        event({{"k", "teleport"}, {"x", 0.0}}),
        event({{"k", "keyDown"}}),
        event({{"k", "keyDown"}, {"kc", std::int32_t(0)}}),
        event({{"k", "keyDown"}, {"kc", std::int32_t(0x10000)}}),
        event({{"k", "keyDown"}, {"kc", std::int32_t(-97)}}),
        event({{"k", "keyDown"}, {"kc", "a"}}),
        event({{"k", "keyDown"}, {"kc", std::int32_t(0xE9)}}),  // no key of the layout yields é
        event({{"k", "keyUp"}, {"kc", std::int32_t(0x20AC)}}),
        event({{"k", "text"}}),
        event({{"k", "text"}, {"t", ""}}),
        event({{"k", "text"}, {"t", std::int32_t(5)}}),
        event({{"k", "pointerScroll"}}),
        event({{"k", "pointerScroll"}, {"dx", "50"}, {"dy", "50"}}),
    };
    for (const auto& c : cases)
        inject(c);
    client_->drainFor(100);
    EXPECT_TRUE(client_->events().empty()) << client_->events().size() << " events";
    EXPECT_EQ(client_->pointer(), QPoint(960, 540));
}

TEST_F(RemoteInputX11, ScreenSizeIsThePrimaryScreenInPixelsAsReals)
{
    const auto r = call("screenSize");
    ASSERT_EQ(r.kind, MethodResponse::Kind::Success);
    ASSERT_TRUE(r.result.isMap());
    ASSERT_NE(r.result.find("width"), nullptr);
    ASSERT_NE(r.result.find("height"), nullptr);
    EXPECT_EQ(*r.result.find("width"), Value(1920.0));
    EXPECT_EQ(*r.result.find("height"), Value(1080.0));
}

TEST_F(RemoteInputX11, EnsureReadyAnswersWhetherADisplayIsReachable)
{
    EXPECT_EQ(call("ensureReady").result, Value(true));
    EXPECT_EQ(call("ensureReady", event({{"x", 1.0}})).result, Value(true));

    injector_.reset();
    qunsetenv("DISPLAY");
    injector_ = runner::RegisterRemoteInputInjector(&messenger_);
    const auto r = call("ensureReady");
    EXPECT_EQ(r.kind, MethodResponse::Kind::Success);
    EXPECT_EQ(r.result, Value(false));
    // Nothing to inject into, yet the answer is still true.
    EXPECT_EQ(call("inject", event({{"k", "pointerMove"}, {"x", 0.5}})).result, Value(true));

    injector_.reset();
    qputenv("DISPLAY", ":65000");  // no server there
    injector_ = runner::RegisterRemoteInputInjector(&messenger_);
    EXPECT_EQ(call("ensureReady").result, Value(false));
}

TEST_F(RemoteInputX11, OtherMethodsAreNotImplemented)
{
    for (const char* m : {"injectAll", "", "EnsureReady", "screen_size"})
        EXPECT_EQ(call(m).kind, MethodResponse::Kind::NotImplemented) << m;
}

class RemoteInputX11QuickRestore : public RemoteInputX11 {
protected:
    std::unique_ptr<runner::RemoteInputInjector> makeInjector() override
    {
        return std::make_unique<runner::RemoteInputInjector>(
            &messenger_, std::make_unique<runner::X11InputSink>(std::chrono::milliseconds(150)));
    }
};

TEST_F(RemoteInputX11QuickRestore, BorrowedKeysAreHandedBackOnceTypingPauses)
{
    showWindow();
    const auto before = client_->keyboardMapping();
    inject(event({{"k", "text"}, {"t", "é€"}}));
    ASSERT_TRUE(client_->waitForEvents([](const auto& e) { return e.size() >= 4; }));
    // Each character had a key of its own, still mapped right after typing.
    EXPECT_EQ(client_->typedText(), QStringLiteral("é€"));
    const unsigned keyE = client_->events()[0].detail;
    const unsigned keyEuro = client_->events()[2].detail;
    EXPECT_NE(keyE, keyEuro);
    EXPECT_NE(client_->keyboardMapping(), before);
    // A borrowed key is no key of the layout: a key event for its
    // character presses nothing (and so cannot stay stuck once handed back).
    client_->clearEvents();
    inject(event({{"k", "keyDown"}, {"kc", std::int32_t(0xE9)}}));
    client_->drainFor(30);
    EXPECT_TRUE(client_->events().empty());

    QDeadlineTimer deadline(3000);
    while (client_->keyboardMapping() != before && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    EXPECT_EQ(client_->keyboardMapping(), before);
}

TEST_F(RemoteInputX11, ClosingTheInjectorHandsBorrowedKeysBack)
{
    showWindow();
    const auto before = client_->keyboardMapping();
    inject(event({{"k", "text"}, {"t", "ыé"}}));
    ASSERT_TRUE(client_->waitForEvents([](const auto& e) { return e.size() >= 4; }));
    EXPECT_NE(client_->keyboardMapping(), before);
    injector_.reset();
    EXPECT_EQ(client_->keyboardMapping(), before);
}

TEST_F(RemoteInputX11, KeysOfTheLayoutAreUsedForCharactersTheyYield)
{
    showWindow();
    // A layout key that yields ы (as a Cyrillic layout carries it: the legacy keysym).
    unsigned keyYeru = 8;
    while (keyYeru < 255 && !client_->keysymsOf(keyYeru).empty())
        ++keyYeru;
    ASSERT_LT(keyYeru, 255u) << "no free keycode";
    client_->setKeysyms(keyYeru, {XK_Cyrillic_yeru, XK_Cyrillic_YERU});

    inject(event({{"k", "keyDown"}, {"kc", std::int32_t(0x44B)}}));
    inject(event({{"k", "keyUp"}, {"kc", std::int32_t(0x42B)}}));  // Ы: same key
    ASSERT_TRUE(client_->waitForEvents([](const auto& e) { return e.size() >= 2; }));
    EXPECT_EQ(client_->events()[0].type, Type::KeyDown);
    EXPECT_EQ(client_->events()[0].detail, keyYeru);
    EXPECT_EQ(client_->events()[0].text, QStringLiteral("ы"));
    EXPECT_EQ(client_->events()[1].type, Type::KeyUp);
    EXPECT_EQ(client_->events()[1].detail, keyYeru);

    client_->clearEvents();
    inject(event({{"k", "text"}, {"t", "ы"}}));
    ASSERT_TRUE(client_->waitForEvents([](const auto& e) { return e.size() >= 2; }));
    EXPECT_EQ(client_->events()[0].detail, keyYeru);
    EXPECT_EQ(client_->typedText(), QStringLiteral("ы"));
}

TEST_F(RemoteInputX11, PositionsAndSizeFollowThePrimaryMonitor)
{
    // Two monitors side by side; the right one is primary.
    client_->addMonitor("LEFT", QRect(0, 0, 960, 1080), false);
    client_->addMonitor("RIGHT", QRect(960, 0, 960, 600), true);

    const auto size = call("screenSize");
    ASSERT_TRUE(size.result.isMap());
    EXPECT_EQ(*size.result.find("width"), Value(960.0));
    EXPECT_EQ(*size.result.find("height"), Value(600.0));
    inject(event({{"k", "pointerMove"}, {"x", 0.5}, {"y", 0.25}}));
    EXPECT_TRUE(waitForPointer({960 + 480, 150}));
    inject(event({{"k", "pointerMove"}, {"x", 1.0}, {"y", 1.0}}));
    EXPECT_TRUE(waitForPointer({1919, 599}));
}

}  // namespace
