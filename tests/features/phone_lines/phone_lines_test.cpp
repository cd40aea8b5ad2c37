// Phone lines: the line model, the native gateway's lenient reading of what
// a platform telephony service sends (served here on a real messenger over
// the standard codec), the simulated gateway on virtual time with a seeded
// random source, and the controller's fall-back and event handling.
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>

#include "app/core/service_registry.h"
#include "app/features/phone_lines/data/native_phone_line_gateway.h"
#include "app/features/phone_lines/data/simulated_phone_line_gateway.h"
#include "app/features/phone_lines/domain/phone_lines_controller.h"
#include "engine/event_channel.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "tests/support/async_test.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

using engine::Value;
using engine::ValueList;
using engine::ValueMap;

// Lets tests write nested maps as plain braces. Keys are Values too, so a map can hold a key that
// is not a string, which the lenient reading has to cope with.
Value map(std::initializer_list<std::pair<Value, Value>> entries)
{
    return Value(ValueMap(entries));
}

// A platform telephony service on a messenger: answers "listLines" with
// `lines` (or an error, or nothing), records every call, and pushes events
// to whoever listens.
struct FakeTelephony {
    engine::BinaryMessenger messenger;
    // Unset means "not implemented", which differs from a service that answers with an empty list.
    std::optional<Value> lines;
    // Takes precedence over lines and makes commands fail as well as the listing.
    bool fail = false;
    // Read once, when serve() runs, whereas lines and fail are read on each call and may change
    // afterwards.
    bool serveEvents = true;
    std::vector<engine::MethodCall> calls;
    // Counts "listen" calls and not "cancel", so tests can tell one lasting subscription from
    // repeated ones.
    int listens = 0;

    void serve()
    {
        // The handlers capture this, so the object must stay where it is and outlive whatever uses
        // its messenger. Tests therefore declare it before the gateway or controller, which is
        // then destroyed first.
        engine::MethodChannel(&messenger, NativePhoneLineGateway::kChannel)
            .setMethodCallHandler([this](const engine::MethodCall& call, std::shared_ptr<engine::MethodResult> r) {
                calls.push_back(call);
                if (fail)
                    r->error("ADAPTER", "adapter gone");
                else if (call.method == "listLines" && lines)
                    r->success(*lines);
                else if (call.method == "listLines")
                    r->notImplemented();
                else
                    r->success();
            });
        if (!serveEvents)
            return;
        engine::MethodChannel(&messenger, NativePhoneLineGateway::kEventChannel)
            .setMethodCallHandler([this](const engine::MethodCall& call, std::shared_ptr<engine::MethodResult> r) {
                listens += call.method == "listen" ? 1 : 0;
                r->success();
            });
    }
    void push(const Value& event)
    {
        // Delivers synchronously as far as the tests are concerned: they read the outcome straight
        // after pushing, without waiting.
        messenger.send(engine::EventChannel::sinkName(NativePhoneLineGateway::kEventChannel),
                       engine::StandardCodec::encodeSuccess(event));
    }
    void pushError()
    {
        // An error envelope on the same sink. It reports a fault in the stream without ending it,
        // so later events have to get through.
        messenger.send(engine::EventChannel::sinkName(NativePhoneLineGateway::kEventChannel),
                       engine::StandardCodec::encodeError("E", "glitch", Value()));
    }
};

// --- the model -----------------------------------------------------------------------

TEST(PhoneLineModel, CopyWithKeepsIdentityAndTheClearFlagWins)
{
    const PhoneLine line{"a", "Desk", "USB", PhoneLineState::idle, std::nullopt};
    // copyWith takes the new state, then an optional number, then a flag that clears the number.
    // Leaving the number out keeps the old one, so the flag is the way to remove it.
    const PhoneLine ringing = line.copyWith(PhoneLineState::ringing, QStringLiteral("+1"));
    EXPECT_EQ(ringing.remoteNumber, "+1");
    EXPECT_TRUE(ringing.isBusy());
    EXPECT_EQ(ringing.copyWith(PhoneLineState::inCall).remoteNumber, "+1") << "the old number stays";
    EXPECT_EQ(ringing.copyWith(PhoneLineState::inCall, QStringLiteral("+2")).remoteNumber, "+2");
    // The number passed along with the flag is ignored: "+2" is given and the result still has
    // none.
    EXPECT_EQ(ringing.copyWith(PhoneLineState::idle, QStringLiteral("+2"), true).remoteNumber, std::nullopt);
    EXPECT_FALSE(line.copyWith(PhoneLineState::offline).isBusy());
    // Going to ringing and back to idle with the number cleared gives a line equal to the first,
    // so id, label and adapter came through both copies.
    EXPECT_EQ(ringing.copyWith(PhoneLineState::idle, std::nullopt, true), line);
    EXPECT_NE(qHash(ringing), qHash(line));
    EXPECT_EQ(ringing.toString(), "PhoneLine(id: a, label: Desk, adapter: USB, state: ringing, remoteNumber: +1)");
    EXPECT_EQ((PhoneLineEvent{PhoneLineEventType::callEnded, line, std::nullopt}).toString(),
              "PhoneLineEvent(type: callEnded, line: a, number: null)");
}

// --- reading the native side ---------------------------------------------------------

TEST(NativePhoneLineParse, LinesAreReadLenientlyAndEntriesWithoutIdAreSkipped)
{
    // Six entries of which three survive. The first has no id, the third is not a map and the
    // fourth has an empty id. The second and fifth are identified by "lineId", the fifth because
    // its "id" is null, and the last has a number for an id.
    const Value answer(ValueList{
        map({{"label", "no id"}}),
        map({{"lineId", std::int64_t(7)}, {"state", "ACTIVE"}}),
        Value("not a map"),
        map({{"id", ""}, {"state", "ringing"}}),
        map({{"id", Value()},
             {"lineId", "x"},
             {"name", "Shop"},
             {"adapterName", "Box"},
             {"state", "Disconnected"},
             {"number", "+3"}}),
        map({{Value(std::int64_t(1)), "ignored"}, {"id", 2.0}, {"label", true}, {"state", "hold"}}),
    });
    const QList<PhoneLine> lines = NativePhoneLineGateway::parseLines(answer);
    ASSERT_EQ(lines.size(), 3);
    // With just an id and a state given, the label falls back to the id and the adapter to a
    // general name. The integer 7 becomes the text "7".
    EXPECT_EQ(lines[0], (PhoneLine{"7", "7", "USB telephony adapter", PhoneLineState::inCall, std::nullopt}));
    EXPECT_EQ(lines[1], (PhoneLine{"x", "Shop", "Box", PhoneLineState::offline, QStringLiteral("+3")}));
    // Scalars are turned into text, so 2.0 keeps its decimal and true becomes "true". The entry's
    // integer key is passed over without spoiling the rest.
    EXPECT_EQ(lines[2].id, "2.0");
    EXPECT_EQ(lines[2].label, "true");
    EXPECT_EQ(lines[2].state, PhoneLineState::idle) << "an unknown state word reads as idle";
    EXPECT_TRUE(NativePhoneLineGateway::parseLines(map({{"id", "a"}})).isEmpty()) << "an answer that is no list";
}

TEST(NativePhoneLineParse, StateWords)
{
    // Case and underscores do not matter, and several words may mean one state. "busy" is unknown
    // here and reads as idle, although the model itself has a notion of a busy line.
    const std::pair<const char*, PhoneLineState> cases[] = {
        {"ringing", PhoneLineState::ringing}, {"InCall", PhoneLineState::inCall},
        {"in_call", PhoneLineState::inCall},  {"active", PhoneLineState::inCall},
        {"OFFLINE", PhoneLineState::offline}, {"disconnected", PhoneLineState::offline},
        {"idle", PhoneLineState::idle},       {"busy", PhoneLineState::idle},
    };
    for (const auto& [word, state] : cases)
        EXPECT_EQ(NativePhoneLineGateway::parseState(Value(word)), state) << word;
    EXPECT_EQ(NativePhoneLineGateway::parseState(Value()), PhoneLineState::idle);
}

TEST(NativePhoneLineParse, EventsReadTheirLineAndDropWhatTheyCannotRead)
{
    // The event map itself stands for the line when "line" is absent.
    const auto ended = NativePhoneLineGateway::parseEvent(map({{"event", "CALL_ended"}, {"id", "a"}}));
    // The result is optional, and the assertion stops the test before an empty one is
    // dereferenced.
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->type, PhoneLineEventType::callEnded);
    EXPECT_EQ(ended->line.id, "a");
    // The event gave no state, and a line without one reads as idle, just what the end of a call
    // needs.
    EXPECT_EQ(ended->line.state, PhoneLineState::idle);

    const auto ringing = NativePhoneLineGateway::parseEvent(
        map({{"type", "ringing"},
             {"event", "callEnded"},
             {"line", map({{"id", "b"}, {"state", "ringing"}, {"remoteNumber", "+9"}})}}));
    ASSERT_TRUE(ringing);
    EXPECT_EQ(ringing->type, PhoneLineEventType::ringing) << "\"type\" wins over \"event\"";
    EXPECT_EQ(ringing->number, "+9") << "the line's number when the event names none";
    const auto started = NativePhoneLineGateway::parseEvent(
        map({{"type", "call_started"}, {"number", "+1"}, {"line", map({{"id", "b"}, {"state", "active"}})}}));
    ASSERT_TRUE(started);
    EXPECT_EQ(started->type, PhoneLineEventType::callStarted);
    // A number on the event itself is used directly; the line's number serves when the event has
    // none.
    EXPECT_EQ(started->number, "+1");

    // An event is dropped when its kind is unknown or absent, when no line id can be read, or when
    // it is not a map. The "connected" case shows that a known kind is not enough without an id.
    EXPECT_FALSE(NativePhoneLineGateway::parseEvent(map({{"type", "hold"}, {"id", "a"}})));
    EXPECT_FALSE(NativePhoneLineGateway::parseEvent(map({{"id", "a"}}))) << "no type";
    EXPECT_FALSE(NativePhoneLineGateway::parseEvent(map({{"type", "ringing"}, {"line", map({{"id", ""}})}})));
    EXPECT_FALSE(NativePhoneLineGateway::parseEvent(map({{"type", "connected"}})));
    EXPECT_FALSE(NativePhoneLineGateway::parseEvent(Value(ValueList{})));
}

// --- the native gateway over a messenger ---------------------------------------------

TEST(NativePhoneLineGateway, WithoutAServiceItListsNothingAndCommandsAreSwallowed)
{
    // With no messenger there is nobody to answer. The commands still have to finish without
    // throwing, since an exception from runSync would fail the test.
    NativePhoneLineGateway gateway(nullptr);
    EXPECT_TRUE(runSync(gateway.listLines()).isEmpty());
    runSync(gateway.dial(QStringLiteral("a"), QStringLiteral("1")));
    runSync(gateway.answer(QStringLiteral("a")));
    runSync(gateway.hangup(QStringLiteral("a")));
    // Asking for the events is what tries to subscribe, so the call is needed before subscribed()
    // says anything.
    gateway.events();
    EXPECT_FALSE(gateway.subscribed()) << "a missing event channel is no error";
    EXPECT_FALSE(gateway.isSimulated());
}

TEST(NativePhoneLineGateway, SpeaksTheChannelsAndDeliversEventsUntilDisposed)
{
    FakeTelephony phone;
    phone.lines = Value(ValueList{map({{"id", "L1"}, {"label", "Reception"}})});
    phone.serve();
    NativePhoneLineGateway gateway(&phone.messenger);
    const QList<PhoneLine> lines = runSync(gateway.listLines());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].label, "Reception");

    runSync(gateway.dial(QStringLiteral("L1"), QStringLiteral("+44")));
    runSync(gateway.answer(QStringLiteral("L1")));
    // The listing was the first recorded call, so "dial" is at index 1 and "answer" at index 2.
    ASSERT_EQ(phone.calls.size(), 3u);
    EXPECT_EQ(phone.calls[1].method, "dial");
    EXPECT_EQ(phone.calls[1].arguments, map({{"lineId", "L1"}, {"number", "+44"}}));
    EXPECT_EQ(phone.calls[2].arguments, map({{"lineId", "L1"}}));

    // Building the spy calls events() and so opens the subscription. The second call below has to
    // return the same source without listening again.
    QSignalSpy events(&gateway.events(), &PhoneLineGateway::lineEvent);
    gateway.events();
    EXPECT_EQ(phone.listens, 1) << "one subscription, opened on first use";
    // Four messages go out and two signals are expected. The valid event after the two bad ones
    // shows that neither of them closed the stream.
    phone.push(map({{"type", "ringing"}, {"id", "L1"}, {"state", "ringing"}, {"number", "+1"}}));
    phone.pushError();
    phone.push(map({{"type", "hold"}, {"id", "L1"}}));
    phone.push(map({{"type", "callEnded"}, {"id", "L1"}}));
    ASSERT_EQ(events.size(), 2) << "the error and the unknown kind are dropped; the stream stays open";
    EXPECT_EQ(events[0][0].value<PhoneLineEvent>().number, "+1");
    EXPECT_EQ(events[1][0].value<PhoneLineEvent>().type, PhoneLineEventType::callEnded);

    gateway.dispose();
    phone.push(map({{"type", "ringing"}, {"id", "L1"}}));
    EXPECT_EQ(events.size(), 2);
    // After dispose events() can still be called, but it must not subscribe to the platform again.
    gateway.events();
    EXPECT_EQ(phone.listens, 1) << "never again after dispose";
}

TEST(NativePhoneLineGateway, ServiceErrorsListNothingAndAreSwallowedOnCommands)
{
    FakeTelephony phone;
    // An error from the service is treated like a service with nothing to list. That differs from
    // a listing that throws, which the controller reports as a failed load.
    phone.fail = true;
    phone.serve();
    NativePhoneLineGateway gateway(&phone.messenger);
    EXPECT_TRUE(runSync(gateway.listLines()).isEmpty());
    EXPECT_NO_THROW(runSync(gateway.hangup(QStringLiteral("L1"))));
}

// --- the simulated gateway -----------------------------------------------------------

class SimulatedLines : public ::testing::Test {
protected:
    // Timers run on this clock, so minutes of ringing and calling pass at once and expiry can be
    // checked to the millisecond. Time moves when a test calls advance().
    VirtualClock clock;
    std::mt19937 rng{20260417};
    // Scripted draws first, then the seeded generator.
    std::deque<int> script;
    // Stands for a draw from 0 to n - 1. Scripted values are returned without looking at n, so a
    // script has to match the order and range of the gateway's draws. When the script runs out the
    // generator takes over; its results are repeatable, yet tests check ranges for them, because
    // the distribution may differ between standard libraries.
    SimulatedPhoneLineGateway::RandomSource random = [this](int n) {
        if (!script.empty()) {
            const int v = script.front();
            script.pop_front();
            return v;
        }
        return int(std::uniform_int_distribution<int>(0, n - 1)(rng));
    };
};

TEST_F(SimulatedLines, StartsWithTwoIdleDemoLines)
{
    SimulatedPhoneLineGateway sim(nullptr, random);
    const QList<PhoneLine> lines = runSync(sim.listLines());
    ASSERT_EQ(lines.size(), 2);
    // The state and the number are left to their defaults, idle and none.
    EXPECT_EQ(lines[0], (PhoneLine{"sim-line-0", "Front desk", "Simulated USB telephony adapter"}));
    EXPECT_EQ(lines[1], (PhoneLine{"sim-line-1", "Line 2", "Simulated USB telephony adapter"}));
    EXPECT_TRUE(sim.isSimulated());
}

TEST_F(SimulatedLines, ARingComesWithinTwelveToTwentyFiveSecondsAndEndsUnansweredAfterNine)
{
    for (int seed = 0; seed < 8; ++seed) {
        // Reseeding before the gateway is built gives each round its own repeatable run, and the
        // messages name the seed that failed.
        rng.seed(seed);
        SimulatedPhoneLineGateway sim(nullptr, random);
        QSignalSpy events(&sim.events(), &PhoneLineGateway::lineEvent);
        // Ticks until one rings (one tick in four toggles a line instead).
        qint64 waited = 0, since = 0;
        // Runs until the newest event is a ring. Until then each tick gives exactly one event, so
        // the time since the last event is the gap between ticks. The gap is 12 s plus a draw from
        // 0 to 13, hence 12 to 25 s.
        while (events.isEmpty() || events.last()[0].value<PhoneLineEvent>().type != PhoneLineEventType::ringing) {
            const qsizetype before = events.size();
            clock.advance(1000);
            waited += 1000;
            since += 1000;
            if (events.size() != before) {
                EXPECT_GE(since, 12000) << "seed " << seed;
                EXPECT_LE(since, 25000) << "seed " << seed;
                since = 0;
            }
            // Ends the loop if no ring ever comes. Ten minutes hold at least 24 ticks, even with
            // the longest gap of 25 s.
            ASSERT_LT(waited, 600000) << "seed " << seed;
        }
        const PhoneLineEvent ring = events.last()[0].value<PhoneLineEvent>();
        ASSERT_TRUE(ring.number);
        // The local part runs from 7100000 to 7999999, since the digit after the 7 is not zero. A
        // draw of 0 gives 7100000, as a scripted test below shows.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\+44 20 7[1-9]\\d{5}$")).match(*ring.number).hasMatch())
            << ring.number->toStdString();
        EXPECT_EQ(ring.line.state, PhoneLineState::ringing);
        EXPECT_EQ(ring.line.remoteNumber, ring.number);

        // Remembers how many events there were, so that the search for the end looks just at what
        // follows this ring.
        const qsizetype rang = events.size();
        // Stops one millisecond before the 9 s are over and then takes the last one, which pins
        // the end to exactly 9000 ms. The search also compares the line id, so that an event of
        // the other line could not count.
        clock.advance(8999);
        const bool endedEarly = std::any_of(events.begin() + rang, events.end(), [&](const QList<QVariant>& e) {
            const PhoneLineEvent ev = e[0].value<PhoneLineEvent>();
            return ev.line.id == ring.line.id && ev.type == PhoneLineEventType::callEnded;
        });
        EXPECT_FALSE(endedEarly);
        clock.advance(1);
        bool ended = false;
        for (qsizetype i = rang; i < events.size(); ++i) {
            const PhoneLineEvent ev = events[i][0].value<PhoneLineEvent>();
            if (ev.line.id == ring.line.id && ev.type == PhoneLineEventType::callEnded) {
                ended = true;
                EXPECT_EQ(ev.line.state, PhoneLineState::idle);
                // Ending the call has to clear the caller's number as well as the state, or an
                // idle line would still show it.
                EXPECT_EQ(ev.line.remoteNumber, std::nullopt);
            }
        }
        EXPECT_TRUE(ended) << "seed " << seed;
    }
}

TEST_F(SimulatedLines, TheToggleTakesLineTwoOfflineAndBack)
{
    // tick after 12 s, toggle (r(4) == 0); next tick after 12 s, toggle again.
    script = {0, 0, 0, 0, 0};
    // The script is in place before the gateway exists, because its first draw sets the delay to
    // the first tick. The five zeros are used as delay, toggle, delay, toggle, delay.
    SimulatedPhoneLineGateway sim(nullptr, random);
    QSignalSpy events(&sim.events(), &PhoneLineGateway::lineEvent);
    clock.advance(12000);
    ASSERT_EQ(events.size(), 1);
    PhoneLineEvent e = events[0][0].value<PhoneLineEvent>();
    EXPECT_EQ(e.type, PhoneLineEventType::disconnected);
    EXPECT_EQ(e.line.id, "sim-line-1");
    // The gateway's own list has to change along with the event, so that a later listing agrees
    // with what was announced.
    EXPECT_EQ(sim.lines()[1].state, PhoneLineState::offline);
    clock.advance(12000);
    ASSERT_EQ(events.size(), 2);
    e = events[1][0].value<PhoneLineEvent>();
    EXPECT_EQ(e.type, PhoneLineEventType::connected);
    EXPECT_EQ(e.line.state, PhoneLineState::idle);
}

TEST_F(SimulatedLines, CommandsFollowTheLineState)
{
    SimulatedPhoneLineGateway sim(nullptr, random);
    QSignalSpy events(&sim.events(), &PhoneLineGateway::lineEvent);
    const QString desk = QStringLiteral("sim-line-0");

    // Four commands that do not fit the state. They are ignored without an event and without an
    // error, so a caller cannot tell from the finished task whether anything happened.
    runSync(sim.dial(desk, QStringLiteral("   ")));
    runSync(sim.dial(QStringLiteral("nope"), QStringLiteral("1")));
    runSync(sim.hangup(desk));
    runSync(sim.answer(desk));
    EXPECT_TRUE(events.isEmpty()) << "blanks, an unknown line, hanging up or answering an idle line";

    script = {0};  // 8 s of call
    runSync(sim.dial(desk, QStringLiteral(" 020 7946 0000 ")));
    // The event comes during dial itself, before the clock moves. The number is trimmed at both
    // ends and keeps its inner spaces.
    ASSERT_EQ(events.size(), 1);
    PhoneLineEvent e = events[0][0].value<PhoneLineEvent>();
    EXPECT_EQ(e.type, PhoneLineEventType::callStarted);
    EXPECT_EQ(e.number, "020 7946 0000");
    EXPECT_EQ(e.line.state, PhoneLineState::inCall);
    runSync(sim.dial(desk, QStringLiteral("1")));
    EXPECT_EQ(events.size(), 1) << "a busy line dials nothing";
    // A call lasts 8 s plus the draw, here 0. The first tick comes after 12 s at the earliest, so
    // the second event can only be the end of this call.
    clock.advance(8000);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[1][0].value<PhoneLineEvent>().type, PhoneLineEventType::callEnded);

    // No draw is scripted for this call, so the generator picks its length. Hanging up ends it at
    // once, before that time is reached.
    runSync(sim.dial(desk, QStringLiteral("5")));
    runSync(sim.hangup(desk));
    ASSERT_EQ(events.size(), 4);
    EXPECT_EQ(events[3][0].value<PhoneLineEvent>().type, PhoneLineEventType::callEnded);
    // The clock now stands at 16 s. A tick may have come since 12 s and added events, so the loop
    // checks their kind and not their count. A ring begun at 12 s would not end before 21 s, so a
    // call end here could only be left over from the hung-up call.
    clock.advance(20000 - 12000);  // the hung-up call's timer went with it
    for (qsizetype i = 4; i < events.size(); ++i)
        EXPECT_NE(events[i][0].value<PhoneLineEvent>().type, PhoneLineEventType::callEnded);
}

TEST_F(SimulatedLines, AnAnsweredRingRunsItsCallAndARingThatStoppedCannotBeAnswered)
{
    // Tick at 12 s rings the first idle line (r(4) = 1, pick 0, number 0);
    // the next tick is 25 s later.
    script = {0, 1, 0, 0, 13};
    SimulatedPhoneLineGateway sim(nullptr, random);
    QSignalSpy events(&sim.events(), &PhoneLineGateway::lineEvent);
    clock.advance(12000);
    ASSERT_EQ(events.size(), 1);
    const PhoneLineEvent ring = events[0][0].value<PhoneLineEvent>();
    EXPECT_EQ(ring.number, "+44 20 7100000");
    // The tick used up the first script, so this zero is the next draw and sets the length of the
    // answered call.
    script = {0};  // the answered call lasts 10 s
    clock.advance(100);
    // Answered at 12.1 s. The call keeps the number that was ringing, as the event below shows.
    runSync(sim.answer(ring.line.id));
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[1][0].value<PhoneLineEvent>().type, PhoneLineEventType::callStarted);
    EXPECT_EQ(events[1][0].value<PhoneLineEvent>().number, "+44 20 7100000");
    // Brings the clock to 21.1 s, past the 21 s at which the unanswered ring would have ended.
    clock.advance(9000);
    EXPECT_EQ(events.size(), 2) << "the unanswered end was cancelled";
    // At 22.1 s the call has run its 10 s. The next tick is due at 37 s, so it cannot disturb the
    // count.
    clock.advance(1000);
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[2][0].value<PhoneLineEvent>().type, PhoneLineEventType::callEnded);
    // The line is idle again, so answering it has no effect.
    runSync(sim.answer(ring.line.id));
    EXPECT_EQ(events.size(), 3);
}

TEST_F(SimulatedLines, NothingFiresAfterDispose)
{
    SimulatedPhoneLineGateway sim(nullptr, random);
    QSignalSpy events(&sim.events(), &PhoneLineGateway::lineEvent);
    runSync(sim.dial(QStringLiteral("sim-line-0"), QStringLiteral("1")));
    // One timer is for the next tick and one for the end of the call just dialled.
    EXPECT_EQ(sim.activeTimers(), 2);
    sim.dispose();
    EXPECT_EQ(sim.activeTimers(), 0);
    const qsizetype before = events.size();
    // Ten minutes are many times the longest gap between ticks, so a surviving timer would show up
    // as an event. The dial that follows checks that commands are dead too.
    clock.advance(10 * 60 * 1000);
    runSync(sim.dial(QStringLiteral("sim-line-1"), QStringLiteral("1")));
    EXPECT_EQ(events.size(), before);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

// --- the controller ------------------------------------------------------------------

TEST_F(SimulatedLines, WithoutNativeLinesTheControllerShowsTheSimulatedOnes)
{
    // Built with its default gateways and no messenger registered: the native one lists nothing
    // and the controller turns to the simulated one. The fixture's scripted source is not passed
    // on, so the test relies on no drawn value.
    PhoneLinesController c;
    EXPECT_TRUE(c.loading());
    EXPECT_TRUE(c.usingSimulated()) << "no gateway is active yet";
    QSignalSpy changed(&c, &PhoneLinesController::changed);
    runSync(c.load());
    EXPECT_FALSE(c.loading());
    EXPECT_EQ(c.error(), std::nullopt);
    ASSERT_EQ(c.lines().size(), 2);
    EXPECT_EQ(c.lines()[0].label, "Front desk");
    EXPECT_TRUE(c.usingSimulated());
    // One load tells its listeners twice. A change to this count means additional or lost redraws
    // for whoever listens.
    EXPECT_EQ(changed.size(), 2);

    runSync(c.dial(QStringLiteral("sim-line-1"), QStringLiteral("  ")));
    EXPECT_EQ(c.lines()[1].state, PhoneLineState::idle) << "blanks do nothing";
    runSync(c.dial(QStringLiteral("sim-line-1"), QStringLiteral(" 123 ")));
    // The state comes back as an event: the gateway announces the call and the controller replaces
    // the line in its list. The clock does not move between these commands, so no tick can
    // interfere.
    EXPECT_EQ(c.lines()[1].state, PhoneLineState::inCall);
    EXPECT_EQ(c.lines()[1].remoteNumber, "123");
    runSync(c.hangup(QStringLiteral("sim-line-1")));
    EXPECT_EQ(c.lines()[1].state, PhoneLineState::idle);

    // Disposing the controller has to dispose its gateways too, otherwise the simulated tick would
    // keep running on the clock.
    c.dispose();
    const int told = int(changed.size());
    clock.advance(10 * 60 * 1000);
    EXPECT_EQ(changed.size(), told) << "no simulated timer fires after dispose";
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(SimulatedLines, NativeLinesWinAndTheirEventsReplaceOrAppend)
{
    FakeTelephony phone;
    phone.lines = Value(ValueList{map({{"id", "L1"}})});
    phone.serve();
    // Registered before the controller is built, so that its native gateway can find the service.
    ServiceRegistry::current().borrow<engine::BinaryMessenger>(&phone.messenger);
    PhoneLinesController c;
    runSync(c.load());
    ASSERT_EQ(c.lines().size(), 1);
    EXPECT_FALSE(c.usingSimulated());

    // The first event names a listed line and replaces it in place; the second names an unknown
    // one, which is added at the end. The indexes below depend on that order.
    phone.push(map({{"type", "ringing"}, {"id", "L1"}, {"state", "ringing"}, {"number", "+5"}}));
    phone.push(map({{"type", "connected"}, {"id", "L9"}, {"label", "New"}}));
    ASSERT_EQ(c.lines().size(), 2);
    EXPECT_EQ(c.lines()[0].state, PhoneLineState::ringing);
    EXPECT_EQ(c.lines()[1].label, "New");

    runSync(c.answer(QStringLiteral("L1")));
    EXPECT_EQ(phone.calls.back().method, "answer");

    // Another load listens anew, once: the platform subscription stays the first one.
    runSync(c.load());
    EXPECT_EQ(phone.listens, 1);
    // Set up after the second load, so it counts just the event that follows. Had the second load
    // connected another listener beside the first, one push would be told twice.
    QSignalSpy changed(&c, &PhoneLinesController::changed);
    phone.push(map({{"type", "callEnded"}, {"id", "L1"}}));
    EXPECT_EQ(c.lines()[0].state, PhoneLineState::idle);
    EXPECT_EQ(changed.size(), 1);
    // The messenger belongs to a local object, so the registry has to let go of it before the test
    // ends.
    ServiceRegistry::current().borrow<engine::BinaryMessenger>(nullptr);
}

// A gateway whose listing throws, for the load failure path.
class BrokenGateway final : public PhoneLineGateway {
public:
    QCoro::Task<QList<PhoneLine>> listLines() override
    {
        throw std::runtime_error("telephony driver crashed");
        // This line is not reached, but it makes the function a coroutine. The exception is
        // therefore kept in the task and comes out where the controller awaits it, not at the
        // plain call.
        co_return QList<PhoneLine>{};
    }
    QCoro::Task<> dial(QString, QString) override { co_return; }
    QCoro::Task<> answer(QString) override { co_return; }
    QCoro::Task<> hangup(QString) override { co_return; }
    void dispose() override {}
    bool isSimulated() const override { return false; }
};

TEST_F(SimulatedLines, AFailedFirstLoadKeepsNoGatewayAndTellsWhy)
{
    // The controller takes ownership of both gateways. The simulated one is there and could list
    // lines, which shows that a failure is not covered up by demo lines the way an empty native
    // list is.
    PhoneLinesController c(std::make_unique<BrokenGateway>(),
                           std::make_unique<SimulatedPhoneLineGateway>(nullptr, random));
    runSync(c.load());
    EXPECT_FALSE(c.loading());
    EXPECT_EQ(c.error(), "telephony driver crashed");
    EXPECT_TRUE(c.lines().isEmpty());
    // True because no gateway is active, not because the simulated one was chosen.
    EXPECT_TRUE(c.usingSimulated());
    EXPECT_EQ(c.activeGateway(), nullptr);
    // With no active gateway the command finishes quietly, even though the id belongs to a demo
    // line.
    runSync(c.dial(QStringLiteral("sim-line-0"), QStringLiteral("1")));
    // The cast holds because the test itself passed in a gateway of this type. It gives access to
    // the gateway's own list, since the controller's is empty.
    EXPECT_TRUE(static_cast<SimulatedPhoneLineGateway&>(c.simulatedGateway()).lines()[0].state == PhoneLineState::idle)
        << "with no gateway active nothing is dialled";
}

}  // namespace
