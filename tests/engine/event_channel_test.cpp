// The event stream of a platform service over one messenger: the listen and
// cancel calls, events, error events and the end of the stream through the
// channel's sink, and a service that is not there.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/event_channel.h"
#include "engine/method_channel.h"

namespace {

using engine::EventChannel;
using engine::MethodResponse;
namespace StandardCodec = engine::StandardCodec;
using engine::Value;

// Both tests declare a Seen before the channel that writes into it, because record() captures it
// by reference and the channel keeps those handlers.
struct Seen {
    std::vector<Value> events;
    std::vector<std::string> errors;
    int ends = 0;
};

// An error is kept by its code alone; the message is dropped, so the checks below cannot notice a
// change in wording.
EventChannel::Handlers record(Seen& seen)
{
    return {.onEvent = [&seen](const Value& v) { seen.events.push_back(v); },
            .onError = [&seen](const std::string& code, const std::string&) { seen.errors.push_back(code); },
            .onEnd = [&seen] { ++seen.ends; }};
}

TEST(EventChannel, EventsErrorsAndTheEndComeThroughTheSink)
{
    engine::BinaryMessenger messenger;
    std::vector<std::string> calls;
    // The channel object is a temporary. Its handler has to go on answering on the messenger after
    // this statement, or listen would come back as NotImplemented.
    engine::MethodChannel(&messenger, "svc/events")
        .setMethodCallHandler([&calls](const engine::MethodCall& call, std::shared_ptr<engine::MethodResult> r) {
            calls.push_back(call.method);
            r->success();
        });
    const std::string sink = EventChannel::sinkName("svc/events");
    Seen seen;
    EventChannel events(&messenger, "svc/events");
    // Empty until a reply comes. The check right after listen passes without running an event
    // loop, so the reply arrives before listen returns.
    std::optional<MethodResponse::Kind> answer;
    events.listen(record(seen), [&answer](const MethodResponse& r) { answer = r.kind; });
    EXPECT_EQ(answer, MethodResponse::Kind::Success);
    EXPECT_TRUE(events.listening());

    messenger.send(sink, StandardCodec::encodeSuccess(Value("one")));
    messenger.send(sink, StandardCodec::encodeError("E", "glitch", Value()));
    // Two bytes that do not decode must surface as the code "malformed-event" and leave the stream
    // open, which the event sent after them shows.
    messenger.send(sink, QByteArray("\xff\xff", 2));
    messenger.send(sink, StandardCodec::encodeSuccess(Value(std::int64_t(2))));
    ASSERT_EQ(seen.events.size(), 2u);
    EXPECT_EQ(seen.events[0], Value("one"));
    EXPECT_EQ(seen.errors, (std::vector<std::string>{"E", "malformed-event"}));

    // An empty message is the end of the stream. The channel takes its sink down by itself and
    // sends the service no cancel: calls still holds the one "listen".
    messenger.send(sink, QByteArray());
    EXPECT_EQ(seen.ends, 1);
    EXPECT_FALSE(events.listening());
    EXPECT_FALSE(messenger.hasHandler(sink));
    EXPECT_EQ(calls, (std::vector<std::string>{"listen"}));

    // The same channel can listen again after an end, and the reply callback may be left out.
    events.listen(record(seen));
    events.cancel();
    EXPECT_EQ(calls, (std::vector<std::string>{"listen", "listen", "cancel"}));
    messenger.send(sink, StandardCodec::encodeSuccess(Value("late")));
    EXPECT_EQ(seen.events.size(), 2u) << "nothing after cancel";
}

TEST(EventChannel, WithoutAServiceTheSinkIsLetGo)
{
    engine::BinaryMessenger messenger;
    Seen seen;
    std::optional<MethodResponse::Kind> answer;
    {
        EventChannel events(&messenger, "none/events");
        events.listen(record(seen), [&answer](const MethodResponse& r) { answer = r.kind; });
        EXPECT_EQ(answer, MethodResponse::Kind::NotImplemented);
        EXPECT_FALSE(events.listening());
        EXPECT_FALSE(messenger.hasHandler(EventChannel::sinkName("none/events")));
    }
    // A channel that goes while listening lets its sink go too.
    engine::MethodChannel(&messenger, "svc/events")
        .setMethodCallHandler([](const engine::MethodCall&, std::shared_ptr<engine::MethodResult> r) { r->success(); });
    {
        EventChannel events(&messenger, "svc/events");
        events.listen(record(seen));
        EXPECT_TRUE(messenger.hasHandler(EventChannel::sinkName("svc/events")));
    }
    // The messenger outlives the channel, so a sink left registered would still be called for a
    // channel that is gone.
    EXPECT_FALSE(messenger.hasHandler(EventChannel::sinkName("svc/events")));
}

}  // namespace
