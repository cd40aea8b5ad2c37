// The remote-control event's wire form and the state machine on one side,
// with the host's input channel served on a real messenger and the sends
// recorded where the call engine's hub would take them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <vector>

#include "app/core/debug_print.h"
#include "app/services/calls/remote_control_event.h"
#include "app/services/calls/remote_control_service.h"
#include "app/services/calls/remote_input_injector.h"
#include "app/services/calls/shared_screen_info.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "tests/support/async_test.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;
using State = RemoteControlService::State;
using Role = RemoteControlService::Role;

// ---- the event ---------------------------------------------------------------

struct FromJsonCase {
    const char* name;
    const char* json;
    // When false, fromJson must return nothing at all and the check is not run.
    bool isEvent;
    std::function<void(const RemoteControlEvent&)> check;
};

// Two levels of strictness: a wrong "type" or an unknown "k" rejects the whole event, while a
// field of the wrong kind is just left out and the event stands.
TEST(RemoteControlEvent, FromJsonReadsStrictlyAndClamps)
{
    const std::vector<FromJsonCase> cases = {
        {"x above one", R"({"type":"remoteControl","k":"pointerMove","x":1.7,"y":0.5})", true,
         [](const RemoteControlEvent& e) {
             // Positions are fractions of the shared picture, so 1.7 is pulled back to the far
             // edge.
             EXPECT_EQ(e.x(), 1.0);
             EXPECT_EQ(e.y(), 0.5);
         }},
        {"x below zero", R"({"type":"remoteControl","k":"pointerMove","x":-0.2})", true,
         [](const RemoteControlEvent& e) {
             EXPECT_EQ(e.x(), 0.0);
             // A missing coordinate stays missing and is not read as zero, which would be a real
             // place.
             EXPECT_FALSE(e.y());
         }},
        {"x as text", R"({"type":"remoteControl","k":"pointerMove","x":"0.5"})", true,
         [](const RemoteControlEvent& e) { EXPECT_FALSE(e.x()); }},
        {"kc truncated", R"({"type":"remoteControl","k":"keyDown","kc":65.9})", true,
         [](const RemoteControlEvent& e) { EXPECT_EQ(e.keyCode(), 65); }},
        {"kc as text", R"({"type":"remoteControl","k":"keyDown","kc":"65"})", true,
         [](const RemoteControlEvent& e) { EXPECT_FALSE(e.keyCode()); }},
        {"button in capitals", R"({"type":"remoteControl","k":"pointerDown","b":"LEFT"})", true,
         [](const RemoteControlEvent& e) { EXPECT_FALSE(e.button()); }},
        {"button right", R"({"type":"remoteControl","k":"pointerUp","b":"right"})", true,
         [](const RemoteControlEvent& e) { EXPECT_EQ(e.button(), PointerButton::right); }},
        {"dx and dy unclamped", R"({"type":"remoteControl","k":"pointerScroll","dx":-300,"dy":100.5})", true,
         [](const RemoteControlEvent& e) {
             // Scroll amounts are distances and not fractions, so the limits of 0 and 1 do not
             // apply to them.
             EXPECT_EQ(e.dx(), -300.0);
             EXPECT_EQ(e.dy(), 100.5);
         }},
        {"t of any value becomes text", R"({"type":"remoteControl","k":"text","t":12})", true,
         [](const RemoteControlEvent& e) { EXPECT_EQ(e.text(), QStringLiteral("12")); }},
        {"control word", R"({"type":"remoteControl","k":"requestControl"})", true,
         [](const RemoteControlEvent& e) {
             EXPECT_EQ(e.kind(), RemoteControlKind::requestControl);
             // The split between control words and input matters in sendInput, which passes on
             // input only.
             EXPECT_FALSE(e.isInputPlane());
         }},
        {"kind in other case", R"({"type":"remoteControl","k":"RequestControl"})", false, {}},
        {"no type", R"({"k":"requestControl"})", false, {}},
        {"other type", R"({"type":"screenShare","k":"requestControl"})", false, {}},
        {"no kind", R"({"type":"remoteControl"})", false, {}},
        {"not a map", R"(["remoteControl"])", false, {}},
    };
    for (const FromJsonCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto e = RemoteControlEvent::fromJson(Json::parse(c.json));
        ASSERT_EQ(e.has_value(), c.isEvent);
        // Rejected rows hold an empty function, and calling one would throw.
        if (e && c.check)
            c.check(*e);
    }
}

// The comparisons are on dumped text, so the order of the keys and the form of the numbers count.
// Fields that a kind does not use are left out instead of being written as null.
TEST(RemoteControlEvent, ToJsonKeepsTheWireOrderAndReals)
{
    EXPECT_EQ(RemoteControlEvent::control(RemoteControlKind::requestControl).toJson().dump(),
              R"({"type":"remoteControl","k":"requestControl"})");
    EXPECT_EQ(RemoteControlEvent::pointerDown(PointerButton::right, 0.25, 0.5).toJson().dump(),
              R"({"type":"remoteControl","k":"pointerDown","x":0.25,"y":0.5,"b":"right"})");
    // Whole numbers passed in are written as 0.0 and 100.0, so the receiver reads reals.
    EXPECT_EQ(RemoteControlEvent::pointerScroll(0, 100).toJson().dump(),
              R"({"type":"remoteControl","k":"pointerScroll","dx":0.0,"dy":100.0})");
    // 0x01000012 is 16777216 plus 18, written in decimal.
    EXPECT_EQ(RemoteControlEvent::keyUp(0x01000012).toJson().dump(),
              R"({"type":"remoteControl","k":"keyUp","kc":16777234})");
    // Building an event clamps just as reading one does: 3 becomes 1.0 and -1 becomes 0.0.
    EXPECT_EQ(RemoteControlEvent::pointerMove(3, -1).toJson().dump(),
              R"({"type":"remoteControl","k":"pointerMove","x":1.0,"y":0.0})");
    const auto text = RemoteControlEvent::textInput(QStringLiteral("héllo"));
    EXPECT_EQ(RemoteControlEvent::fromJson(text.toJson()), text);
    // The log line names the event, never what is typed.
    EXPECT_FALSE(text.toString().contains(QStringLiteral("héllo")));
}

// ---- the state machine -------------------------------------------------------

// What this side shares, as the screen-share engine would answer.
class RemoteControlTestShare final : public SharedScreenInfo {
public:
    // Both must hold, so a share with someone else is no share for the peer that asks.
    bool sharingTo(const QString& peerId) const override { return sharing && peerId == sharedWith; }
    // Independent of the sharing flag, so a test can let the window vanish while the share goes
    // on.
    std::optional<QRectF> sharedRect() const override { return rect; }
    bool sharing = true;
    QString sharedWith = QStringLiteral("B");
    // In fractions of the primary screen. The full square leaves the peer's coordinates as they
    // are.
    std::optional<QRectF> rect = QRectF(0, 0, 1, 1);
};

class RemoteControlMachine : public ::testing::Test {
public:
    void SetUp() override
    {
        serveHost(true);
        // The first function takes what the service sends, and the second reads the call view when
        // it is asked, so a test can change the view between two steps.
        service.setCallLink(
            [this](QString to, Json payload) -> QCoro::Task<> {
                return recordSend(this, std::move(to), std::move(payload));
            },
            [this] { return call; });
    }
    // A coroutine keeps copies of its parameters but not of a lambda's captures. The lambda above
    // therefore hands everything over as arguments to this static function.
    static QCoro::Task<> recordSend(RemoteControlMachine* self, QString to, Json payload)
    {
        // Recorded as recipient and kind, such as "B:grantControl", which is the form the table's
        // expected sends use.
        self->sent.push_back(to + QLatin1Char(':') + QString::fromStdString(payload["k"].get<std::string>()));
        co_return;
    }
    // The host's channel: answers "ensureReady" with `ready` and records
    // every "inject" argument.
    void serveHost(std::optional<bool> ready, bool fail = false)
    {
        // Replaces the handler set before, and the two flags are copied into it, so a test can
        // change the host's behaviour in the middle of a state.
        channel.setMethodCallHandler(
            [this, ready, fail](const engine::MethodCall& c, std::shared_ptr<engine::MethodResult> r) {
                // Checked first, so with fail set each method gets an error, whatever the
                // readiness says.
                if (fail) {
                    r->error("host", "no display");
                } else if (c.method == "ensureReady") {
                    // Without a value the host answers success with nothing in it, which is a
                    // different reply from false.
                    if (ready)
                        r->success(*ready);
                    else
                        r->success();
                } else if (c.method == "inject") {
                    injected.push_back(c.arguments);
                    r->success(true);
                } else if (c.method == "releaseHeld") {
                    ++releases;
                    r->success(true);
                } else {
                    r->notImplemented();
                }
            });
    }
    QStringList injectedKinds() const
    {
        QStringList out;
        for (const engine::Value& v : injected)
            out << QString::fromStdString(v.find("k")->asString());
        return out;
    }
    Json inbound(const char* k) { return Json{{"type", "remoteControl"}, {"k", k}}; }

    // Brings the service to `state` with peer B, then forgets what that sent.
    void bring(State state)
    {
        // Goes through the service's own calls, so it works only from idle; from other states a
        // new request would be ignored. Callers reset the service or end control first.
        switch (state) {
        case State::idle: break;
        case State::requesting: service.requestControl("B"); break;
        case State::controlling:
            service.requestControl("B");
            service.handleInbound("B", inbound("grantControl"));
            break;
        case State::incomingRequest: service.handleInbound("B", inbound("requestControl")); break;
        case State::beingControlled:
            service.handleInbound("B", inbound("requestControl"));
            // Accepting asks the host whether it is ready, so it has to be run to its end before
            // the state is checked.
            testing::runSync(service.acceptIncomingAsync());
            break;
        }
        ASSERT_EQ(service.state(), state);
        // Rows then list just what their own trigger sends, not the request or grant that led
        // there.
        sent.clear();
    }

    engine::BinaryMessenger messenger;
    engine::MethodChannel channel{&messenger, RemoteInputInjector::kChannel};
    // The order of the members matters: the channel and the injector take the messenger's address,
    // and the service refers to the injector and the share. Each is built after what it needs and
    // destroyed before it.
    RemoteInputInjector injector{&messenger};
    RemoteControlTestShare share;
    RemoteControlService service{injector, share};
    // In a call, with B, and no group session: the one situation in which a request is taken.
    RemoteControlService::CallView call{true, QStringLiteral("B"), false};
    QStringList sent;
    std::vector<engine::Value> injected;
    int releases = 0;
};

struct MachineRow {
    // Shown with a failed check, since all rows run in one test.
    const char* name;
    State from;
    std::function<void(RemoteControlMachine&)> trigger;
    State to;
    Role role;
    // Empty when idle, because ending control forgets the peer as well.
    std::optional<QString> peer;
    QStringList sends;
};

TEST_F(RemoteControlMachine, EveryRowOfTheTable)
{
    using M = RemoteControlMachine;
    // Builds a trigger for a message from the given user, with a kind and no other fields.
    const auto in = [](const char* from, const char* k) {
        return [from, k](M& m) { m.service.handleInbound(from, m.inbound(k)); };
    };
    const QString B = QStringLiteral("B");
    const std::vector<MachineRow> rows = {
        {"ask",
         State::idle,
         [](M& m) { m.service.requestControl("B"); },
         State::requesting,
         Role::controller,
         B,
         {"B:requestControl"}},
        {"asked by the peer", State::idle, in("B", "requestControl"), State::incomingRequest, Role::controlled, B, {}},
        {"asked again while asked",
         State::incomingRequest,
         in("B", "requestControl"),
         State::incomingRequest,
         Role::controlled,
         B,
         {}},
        {"asked while asking",
         State::requesting,
         in("B", "requestControl"),
         State::requesting,
         Role::controller,
         B,
         {}},
        {"asked while controlling",
         State::controlling,
         in("B", "requestControl"),
         State::controlling,
         Role::controller,
         B,
         {}},
        {"asked while controlled",
         State::beingControlled,
         in("B", "requestControl"),
         State::beingControlled,
         Role::controlled,
         B,
         {}},
        {"ask twice",
         State::requesting,
         [](M& m) { m.service.requestControl("C"); },
         State::requesting,
         Role::controller,
         B,
         {}},
        {"granted", State::requesting, in("B", "grantControl"), State::controlling, Role::controller, B, {}},
        {"granted by another user",
         State::requesting,
         in("C", "grantControl"),
         State::requesting,
         Role::controller,
         B,
         {}},
        {"granted unasked", State::idle, in("B", "grantControl"), State::idle, Role::none, std::nullopt, {}},
        {"granted after stopping",
         State::requesting,
         [](M& m) {
             m.service.stop();
             // The stop has already withdrawn the request, so this late grant is as good as
             // unasked, and the one message sent is the stop.
             m.service.handleInbound("B", m.inbound("grantControl"));
         },
         State::idle,
         Role::none,
         std::nullopt,
         {"B:stopControl"}},
        {"denied while asking", State::requesting, in("B", "denyControl"), State::idle, Role::none, std::nullopt, {}},
        {"denied while controlling",
         State::controlling,
         in("B", "denyControl"),
         State::idle,
         Role::none,
         std::nullopt,
         {}},
        {"denied by another user",
         State::controlling,
         in("C", "denyControl"),
         State::controlling,
         Role::controller,
         B,
         {}},
        {"denied while controlled",
         State::beingControlled,
         in("B", "denyControl"),
         State::beingControlled,
         Role::controlled,
         B,
         {}},
        {"denied while asked",
         State::incomingRequest,
         in("B", "denyControl"),
         State::incomingRequest,
         Role::controlled,
         B,
         {}},
        {"stopped by the controller",
         State::beingControlled,
         in("B", "stopControl"),
         State::idle,
         Role::none,
         std::nullopt,
         {}},
        {"stopped by the controlled side",
         State::controlling,
         in("B", "stopControl"),
         State::idle,
         Role::none,
         std::nullopt,
         {}},
        {"request withdrawn",
         State::incomingRequest,
         in("B", "stopControl"),
         State::idle,
         Role::none,
         std::nullopt,
         {}},
        {"stopped by another user",
         State::beingControlled,
         in("C", "stopControl"),
         State::beingControlled,
         Role::controlled,
         B,
         {}},
        {"allowed",
         State::incomingRequest,
         [](M& m) { testing::runSync(m.service.acceptIncomingAsync()); },
         State::beingControlled,
         Role::controlled,
         B,
         {"B:grantControl"}},
        {"allowed without a display",
         State::incomingRequest,
         [](M& m) {
             // Changed after the request came in but before it is accepted, because readiness is
             // asked at the moment of consent.
             m.serveHost(false);
             testing::runSync(m.service.acceptIncomingAsync());
         },
         State::idle,
         Role::none,
         std::nullopt,
         {"B:denyControl"}},
        {"allowed, the host answers nothing",
         State::incomingRequest,
         [](M& m) {
             // A reply without a value is not a yes, so the peer is denied as if the host had said
             // false.
             m.serveHost(std::nullopt);
             testing::runSync(m.service.acceptIncomingAsync());
         },
         State::idle,
         Role::none,
         std::nullopt,
         {"B:denyControl"}},
        {"allowed, the host fails",
         State::incomingRequest,
         [](M& m) {
             // The readiness of true never gets out, since the failure comes first. An error must
             // end in a denial and not leave the request hanging.
             m.serveHost(true, true);
             testing::runSync(m.service.acceptIncomingAsync());
         },
         State::idle,
         Role::none,
         std::nullopt,
         {"B:denyControl"}},
        {"allowed, nobody serves the channel",
         State::incomingRequest,
         [](M& m) {
             // With no handler there is no host at all, and the peer still gets its denial.
             m.channel.setMethodCallHandler({});
             testing::runSync(m.service.acceptIncomingAsync());
         },
         State::idle,
         Role::none,
         std::nullopt,
         {"B:denyControl"}},
        {"allowed when nothing is asked",
         State::idle,
         [](M& m) { testing::runSync(m.service.acceptIncomingAsync()); },
         State::idle,
         Role::none,
         std::nullopt,
         {}},
        {"denied",
         State::incomingRequest,
         [](M& m) { m.service.declineIncoming(); },
         State::idle,
         Role::none,
         std::nullopt,
         {"B:denyControl"}},
        {"denied when nothing is asked",
         State::controlling,
         [](M& m) { m.service.declineIncoming(); },
         State::controlling,
         Role::controller,
         B,
         {}},
        {"stop while controlling",
         State::controlling,
         [](M& m) { m.service.stop(); },
         State::idle,
         Role::none,
         std::nullopt,
         {"B:stopControl"}},
        {"stop while controlled",
         State::beingControlled,
         [](M& m) { m.service.stop(); },
         State::idle,
         Role::none,
         std::nullopt,
         {"B:stopControl"}},
        {"stop while idle", State::idle, [](M& m) { m.service.stop(); }, State::idle, Role::none, std::nullopt, {}},
        {"input while controlling",
         State::controlling,
         [](M& m) { m.service.sendInput(RemoteControlEvent::pointerMove(0.5, 0.5)); },
         State::controlling,
         Role::controller,
         B,
         {"B:pointerMove"}},
        {"input while asking",
         State::requesting,
         [](M& m) { m.service.sendInput(RemoteControlEvent::pointerMove(0.5, 0.5)); },
         State::requesting,
         Role::controller,
         B,
         {}},
        {"a control word is no input",
         State::controlling,
         [](M& m) { m.service.sendInput(RemoteControlEvent::control(RemoteControlKind::grantControl)); },
         State::controlling,
         Role::controller,
         B,
         {}},
        {"reset while controlled",
         State::beingControlled,
         [](M& m) { m.service.reset(); },
         State::idle,
         Role::none,
         std::nullopt,
         {}},
        {"reset while asking",
         State::requesting,
         [](M& m) { m.service.reset(); },
         State::idle,
         Role::none,
         std::nullopt,
         {}},
    };
    for (const MachineRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Brings every row back to idle, as bring needs. The working host is put back too, because
        // some rows replace it with a failing one or remove it.
        service.reset();
        serveHost(true);
        injected.clear();
        bring(row.from);
        row.trigger(*this);
        EXPECT_EQ(service.state(), row.to);
        EXPECT_EQ(service.role(), row.role);
        EXPECT_EQ(service.peerId(), row.peer);
        // The exact list, so an extra message fails the row just as a missing one does.
        EXPECT_EQ(sent, row.sends);
        // No row injects anything: control words stay in the service, and input this side sends
        // goes to the peer and not to its own host.
        EXPECT_TRUE(injected.empty());
        injected.clear();
    }
}

TEST_F(RemoteControlMachine, ARequestIsOnlyTakenFromTheSharedToPeerOfAOneToOneCall)
{
    struct Gate {
        const char* name;
        std::function<void(RemoteControlMachine&)> arrange;
        const char* from;
        bool asks;
    };
    // The first row is the good case and the others each break it. In "another user" the share
    // does go to C, but the call is with B, so being shown the screen is not enough.
    const std::vector<Gate> gates = {
        {"the peer, sharing to it", [](RemoteControlMachine&) {}, "B", true},
        {"not sharing", [](RemoteControlMachine& m) { m.share.sharing = false; }, "B", false},
        {"sharing to someone else", [](RemoteControlMachine& m) { m.share.sharedWith = "C"; }, "B", false},
        {"another user", [](RemoteControlMachine& m) { m.share.sharedWith = "C"; }, "C", false},
        {"a group session", [](RemoteControlMachine& m) { m.call.groupSession = true; }, "B", false},
        {"still calling", [](RemoteControlMachine& m) { m.call.inCall = false; }, "B", false},
        {"no call", [](RemoteControlMachine& m) { m.call = {}; }, "B", false},
    };
    for (const Gate& g : gates) {
        SCOPED_TRACE(g.name);
        // Assigned in place, because the service refers to this very object.
        share = RemoteControlTestShare();
        call = {true, QStringLiteral("B"), false};
        service.reset();
        g.arrange(*this);
        // True means the payload was a remote-control event, not that it was obeyed: refused
        // requests answer true as well.
        EXPECT_TRUE(service.handleInbound(g.from, inbound("requestControl")));
        EXPECT_EQ(service.state(), g.asks ? State::incomingRequest : State::idle);
    }
}

TEST_F(RemoteControlMachine, OnlyTheControllersInputIsInjectedAndOnlyAfterConsent)
{
    const Json move = RemoteControlEvent::pointerMove(0.5, 0.25).toJson();
    bring(State::incomingRequest);
    // The right peer at the wrong time: a pending request gives no right to send input yet.
    service.handleInbound("B", move);
    EXPECT_TRUE(injected.empty()) << "input before consent";
    testing::runSync(service.acceptIncomingAsync());
    // Consent was given to B alone, so the same event from C is dropped even while control is on.
    service.handleInbound("C", move);
    EXPECT_TRUE(injected.empty()) << "input from another user";
    service.handleInbound("B", move);
    ASSERT_TRUE(testing::waitUntil([&] { return injected.size() == 1; }));
    EXPECT_EQ(injected[0].find("type")->asString(), "remoteControl");
    EXPECT_EQ(injected[0].find("x")->asReal(), 0.5);
    // A payload that is no event answers false; a broken host changes nothing.
    EXPECT_FALSE(service.handleInbound("B", Json{{"type", "remoteControl"}, {"k", "teleport"}}));
    // The handler now fails without recording, so the next move leaves no trace in the list, and
    // the state must survive the error.
    serveHost(true, true);
    service.handleInbound("B", move);
    EXPECT_EQ(service.state(), State::beingControlled);
    // Stop halts injection before the controller hears of it.
    serveHost(true);
    service.stop();
    service.handleInbound("B", move);
    // One injection in the whole test: those before consent, from C, to the broken host and after
    // the stop are all missing.
    EXPECT_EQ(injected.size(), 1u);
}

// Control rides on the share: once this side stops sharing, even a key
// (which needs no place on the screen) is not injected, and control ends.
TEST_F(RemoteControlMachine, WhenTheShareStopsInputIsDroppedAndControlEnds)
{
    bring(State::beingControlled);
    // Nothing tells the service about the change; it finds out when the next input arrives and
    // asks the share again.
    share.sharing = false;
    service.handleInbound("B", RemoteControlEvent::textInput(QStringLiteral("rm -rf")).toJson());
    // Runs the event loop for a moment, so an injection still on its way would show before the
    // check.
    testing::waitUntil([] { return false; }, 50);
    EXPECT_TRUE(injected.empty());
    EXPECT_EQ(service.state(), State::idle);
    // Ending this way tells the peer, unlike the end of the call, which is silent.
    EXPECT_EQ(sent, QStringList{"B:stopControl"});
}

TEST_F(RemoteControlMachine, InjectionMapsIntoTheSharedSourceAndTypesEachCharacterOnce)
{
    // The source covers the right half of the screen and the middle half of its height.
    share.rect = QRectF(0.5, 0.25, 0.5, 0.5);
    bring(State::beingControlled);
    ScopedDebugCapture log;
    const std::vector<RemoteControlEvent> events = {
        RemoteControlEvent::pointerDown(PointerButton::right, 0.5, 1.0),
        RemoteControlEvent::keyDown('a'),
        RemoteControlEvent::textInput(QStringLiteral("a")),
        RemoteControlEvent::keyUp('a'),
        RemoteControlEvent::keyDown(0x0D),
        RemoteControlEvent::keyUp(0x0D),
        RemoteControlEvent::keyDown(0x08),
        RemoteControlEvent::keyDown(0x01000012),  // an arrow key
        RemoteControlEvent::keyUp(0x01000012),
        RemoteControlEvent::pointerScroll(0, 100),
    };
    for (const RemoteControlEvent& e : events)
        service.handleInbound("B", e.toJson());
    // Ten events go in and six come out. The key events for 'a' are dropped because the text event
    // types it, and both events of the key 0x01000012 are dropped. The rest are passed on.
    ASSERT_TRUE(testing::waitUntil([&] { return injected.size() == 6; })) << injectedKinds().join(",").toStdString();
    EXPECT_EQ(injectedKinds(), (QStringList{"pointerDown", "text", "keyDown", "keyUp", "keyDown", "pointerScroll"}));
    // Across, 0.5 plus half of the width 0.5 is 0.75; down, 0.25 plus all of the height 0.5 is
    // 0.75 too.
    EXPECT_DOUBLE_EQ(injected[0].find("x")->asReal(), 0.75);
    EXPECT_DOUBLE_EQ(injected[0].find("y")->asReal(), 0.75);
    EXPECT_EQ(injected[0].find("b")->asString(), "right");
    EXPECT_EQ(injected[2].find("kc")->asInt(), 0x0D);
    EXPECT_EQ(injected[4].find("kc")->asInt(), 0x08);
    // The dropped key is logged once, although both its press and its release came in.
    EXPECT_EQ(log.matching(QStringLiteral("16777234")).size(), 1);

    // Where the shared picture reaches beyond the primary screen, its pointer is not pinned to the edge.
    const auto beyond =
        RemoteControlService::prepareForInjection(RemoteControlEvent::pointerMove(0.9, 0.5), 0.5, 0.25, 0.75, 0.5);
    // 0.5 plus 0.9 times 0.75 is 1.175, beyond the screen. The event is refused, since moving it
    // to the edge would place the pointer where the peer did not point.
    EXPECT_FALSE(beyond.has_value());
    // 0.3 plus 0.7 is 1 and 0.1 plus 0.9 is 1: landing exactly on the edge still counts as inside.
    const auto edge =
        RemoteControlService::prepareForInjection(RemoteControlEvent::pointerMove(1.0, 1.0), 0.3, 0.1, 0.7, 0.9);
    ASSERT_TRUE(edge.has_value()) << "the far corner of a source that ends at the screen's edge";
    EXPECT_DOUBLE_EQ(*edge->x(), 1.0);

    // The shared window has gone: a pointer has nowhere to land, typing goes on.
    share.rect.reset();
    service.handleInbound("B", RemoteControlEvent::pointerDown(PointerButton::left, 0.5, 0.5).toJson());
    service.handleInbound("B", RemoteControlEvent::textInput(QStringLiteral("b")).toJson());
    // Seven or more, so a pointer that wrongly got through would not hang the wait but show up at
    // the next check.
    ASSERT_TRUE(testing::waitUntil([&] { return injected.size() >= 7; }));
    // Injection keeps the order of arrival: the text is next, the pointer never came.
    EXPECT_EQ(injectedKinds()[6], "text");
}

// Whatever ends control of this desktop, the host lets go of what the peer
// still holds; ending anything else asks it nothing.
TEST_F(RemoteControlMachine, EveryEndOfBeingControlledReleasesWhatThePeerHolds)
{
    struct Ending {
        const char* what;
        State from;
        std::function<void(RemoteControlMachine&)> end;
        // How often the host must be told to let go: once when this desktop was controlled,
        // otherwise not at all.
        int releases;
    };
    const Ending endings[] = {
        {"this side's stop", State::beingControlled, [](RemoteControlMachine& m) { m.service.stop(); }, 1},
        {"the peer's stop", State::beingControlled,
         [](RemoteControlMachine& m) { m.service.handleInbound("B", m.inbound("stopControl")); }, 1},
        {"the call's end", State::beingControlled, [](RemoteControlMachine& m) { m.service.reset(); }, 1},
        {"the share gone at the next input", State::beingControlled,
         [](RemoteControlMachine& m) {
             m.share.sharing = false;
             // A key needs no place on the screen, so what ends control here is the missing share
             // and not the mapping of a pointer.
             m.service.handleInbound("B", RemoteControlEvent::keyDown(0x08).toJson());
         },
         1},
        {"a declined request", State::incomingRequest, [](RemoteControlMachine& m) { m.service.declineIncoming(); }, 0},
        {"this side's control of the peer", State::controlling, [](RemoteControlMachine& m) { m.service.stop(); }, 0},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.what);
        // An earlier ending may have switched the share off, and a request would then be ignored.
        // No reset is needed, since each ending is checked to leave the service idle.
        share.sharing = true;
        bring(e.from);
        // Cleared after the state is reached, so only the ending itself is counted.
        releases = 0;
        e.end(*this);
        EXPECT_EQ(service.state(), State::idle);
        // Checked without waiting: the host has been told by the time the ending returns.
        EXPECT_EQ(releases, e.releases);
    }
}

TEST_F(RemoteControlMachine, ThePeersTextTypesNoControlCharactersAndAtMostAThousandOfThem)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units, one character
    struct Case {
        const char* what;
        QString text;
        // Empty when nothing is left to type, in which case no event is injected at all.
        std::optional<QString> typed;
    };
    // Only the control characters go, not the printable text after them: of the escape sequence,
    // "[2J" stays. In the last case 999 letters and one emoji make 1000 characters but 1001 units,
    // so the first emoji is kept whole and the second is cut.
    const Case cases[] = {
        {"plain text", QStringLiteral("héllo"), QStringLiteral("héllo")},
        {"tab and newline stay", QStringLiteral("a\tb\nc"), QStringLiteral("a\tb\nc")},
        {"other control characters go",
         QStringLiteral("a\x1b[2Jb\rc\x7f") + QChar(0x03) + QStringLiteral("d") + QChar(0x9b) + QStringLiteral("e"),
         QStringLiteral("a[2Jbcde")},
        {"nothing left", QStringLiteral("\x1b\x08\x7f"), std::nullopt},
        {"a long paste is cut", QString(1500, QLatin1Char('x')), QString(1000, QLatin1Char('x'))},
        {"characters, not units, are counted", QString(999, QLatin1Char('x')) + emoji + emoji,
         QString(999, QLatin1Char('x')) + emoji},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The full square as the shared area; text has no position, so the mapping plays no part
        // here.
        const auto ready = RemoteControlService::prepareForInjection(RemoteControlEvent::textInput(c.text), 0, 0, 1, 1);
        if (!c.typed) {
            EXPECT_FALSE(ready.has_value());
            // There is no event to look into, so the checks below must be skipped.
            continue;
        }
        ASSERT_TRUE(ready.has_value());
        EXPECT_EQ(ready->text(), c.typed);
    }
    // On the way in, the event the host gets carries the cleaned text.
    bring(State::beingControlled);
    // The same cleaning seen from the outside, to show that handleInbound goes through it and does
    // not pass the peer's text on as it came.
    service.handleInbound("B", RemoteControlEvent::textInput(QStringLiteral("ok\x1b")).toJson());
    ASSERT_TRUE(testing::waitUntil([&] { return injected.size() == 1; }));
    EXPECT_EQ(injected[0].find("t")->asString(), "ok");
}

}  // namespace
}  // namespace casoru
