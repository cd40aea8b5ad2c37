/*
 * Sends calls from a client channel to a server channel of the same name over one in-process
 * messenger and checks the replies. A call is encoded, handed to the server's handler, and
 * answered through a MethodResult whose reply comes back decoded as a MethodResponse. The two
 * channels share nothing but the messenger and the name. The tests cover the three kinds of
 * answer, a name without a handler, bytes that do not decode, and an answer given after the
 * handler has returned.
 */
#include <gtest/gtest.h>

#include "engine/method_channel.h"

using engine::MethodResponse;
using engine::Value;

namespace {

// Works for handlers that answer before invokeMethod returns, since the callback writes to a
// local. Starting from "no-answer" keeps a missing reply from passing as a success.
MethodResponse call(engine::MethodChannel& ch, const std::string& method, const Value& args = {})
{
    MethodResponse out = MethodResponse::error("no-answer");
    ch.invokeMethod(method, args, [&](const MethodResponse& r) { out = r; });
    return out;
}

TEST(MethodChannel, AnswersSuccessErrorAndNotImplemented)
{
    engine::BinaryMessenger messenger;
    engine::MethodChannel server(&messenger, "test/channel");
    server.setMethodCallHandler([](const engine::MethodCall& c, std::shared_ptr<engine::MethodResult> r) {
        if (c.method == "echo")
            r->success(c.arguments);
        else if (c.method == "fail")
            r->error("E42", "it failed", Value("why"));
        else
            r->notImplemented();
    });
    engine::MethodChannel client(&messenger, "test/channel");

    const auto echo = call(client, "echo", Value("héllo"));
    EXPECT_EQ(echo.kind, MethodResponse::Kind::Success);
    EXPECT_EQ(echo.result, Value("héllo"));

    const auto fail = call(client, "fail");
    EXPECT_EQ(fail.kind, MethodResponse::Kind::Error);
    EXPECT_EQ(fail.code, "E42");
    EXPECT_EQ(fail.message, "it failed");
    EXPECT_EQ(fail.details, Value("why"));

    EXPECT_EQ(call(client, "other").kind, MethodResponse::Kind::NotImplemented);
}

TEST(MethodChannel, ChannelWithoutHandlerIsNotImplemented)
{
    engine::BinaryMessenger messenger;
    engine::MethodChannel client(&messenger, "nobody/home");
    EXPECT_EQ(call(client, "anything").kind, MethodResponse::Kind::NotImplemented);
}

TEST(MethodChannel, MalformedMessageGetsAnErrorNotACrash)
{
    engine::BinaryMessenger messenger;
    engine::MethodChannel server(&messenger, "test/channel");
    bool handlerRan = false;
    server.setMethodCallHandler([&](const engine::MethodCall&, std::shared_ptr<engine::MethodResult> r) {
        handlerRan = true;
        r->success();
    });
    QByteArray reply;
    // Raw bytes go past the client channel's encoding. The literal is split because a and b are
    // hex digits and would otherwise be read as part of the \x09 escape.
    messenger.send("test/channel",
                   QByteArray("\x07\x09"
                              "ab",
                              4),
                   [&](const QByteArray& r) { reply = r; });
    EXPECT_FALSE(handlerRan);
    const auto decoded = engine::StandardCodec::decodeReply(reply);
    EXPECT_EQ(decoded.kind, MethodResponse::Kind::Error);
    EXPECT_EQ(decoded.code, "malformed");
}

TEST(MethodChannel, EachSideHoldsItsOwnCopyAndOnlyTheFirstAnswerCounts)
{
    engine::BinaryMessenger messenger;
    engine::MethodChannel server(&messenger, "test/channel");
    // Keeping the shared pointer lets the call be answered after its handler has returned.
    std::shared_ptr<engine::MethodResult> held;
    Value seen;
    server.setMethodCallHandler([&](const engine::MethodCall& c, std::shared_ptr<engine::MethodResult> r) {
        seen = c.arguments;
        held = r;
    });
    engine::MethodChannel client(&messenger, "test/channel");
    int answers = 0;
    Value args(engine::ValueList{Value("a")});
    MethodResponse got;
    client.invokeMethod("later", args, [&](const MethodResponse& r) {
        ++answers;
        got = r;
    });
    args.asList().push_back(Value("b"));  // the caller changes its copy afterwards
    EXPECT_EQ(seen.asList().size(), 1u);
    EXPECT_EQ(answers, 0);  // answered later, not at once
    // The first answer, 1, is delivered; the second, 2, is dropped without running the callback,
    // so answers stays at 1.
    held->success(Value(std::int32_t(1)));
    held->success(Value(std::int32_t(2)));
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(got.result, Value(std::int32_t(1)));
}

}  // namespace
