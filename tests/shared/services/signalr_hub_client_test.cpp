/*
 * Drives the SignalR client through its whole life against a fake hub in the same process:
 * negotiate, upgrade, handshake, invocations, events, drops, reconnection and stop. Two kinds of
 * time are at work: the client's timers follow a virtual clock that moves only when a test
 * advances it, while sockets need the real event loop, so tests alternate between advancing the
 * clock and waiting for a condition. The fixture collects the client's signals in lists and
 * numbers the tokens it supplies, which lets a test tell from a token which attempt used it. The
 * last test turns the check around and runs the official JavaScript client against the same fake.
 */
#include "app/shared/services/signalr_hub_client.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

#include "app/shared/services/hub_token_renewal.h"
#include "tests/support/async_test.h"
#include "tests/support/deep_json.h"
#include "tests/support/fake_backend.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/test_ca.h"
#include "tests/support/test_paths.h"
#include "tests/support/virtual_clock.h"

namespace casoru::testing {
namespace {

using Hub = FakeSignalRHub;
using State = SignalRHubClient::State;

// done is set last, so the other fields are final once it is true. hubError tells an error the hub
// answered with from one of the link itself, such as a drop or a call made while not connected.
struct Outcome {
    bool done = false;
    Json result;
    QString error;
    bool hubError = false;
};

// Client and out are references and must outlive the task; target and arguments are taken by
// value, because the coroutine goes on after the caller's temporaries are gone. The task starts
// running when it is called, so a call that fails at once has filled out before control returns.
QCoro::Task<> invokeInto(SignalRHubClient& client, QString target, Json arguments, Outcome& out)
{
    try {
        out.result = co_await client.invoke(std::move(target), std::move(arguments));
    } catch (const SignalRHubError& e) {
        out.error = QString::fromStdString(e.what());
        out.hubError = true;
    } catch (const std::exception& e) {
        out.error = QString::fromStdString(e.what());
    }
    out.done = true;
}

// Runs the event loop for a moment; the network needs it, virtual timers do not.
void settle()
{
    // The condition is never true, so the full 50 ms pass. Tests call this before checking that
    // something did not happen: without it the check could pass merely because the network had not
    // been served yet.
    waitUntil([] { return false; }, 50);
}

class SignalRHubClientTest : public ::testing::Test {
protected:
    // The client is made but not started, so a test can register handlers or prepare the hub
    // first.
    void SetUp() override { client = makeClient(hub.url() + "?userId=U1"); }

    // Each client made here reports into the same lists of the fixture. A test that makes several
    // has to clear them itself or count on from what is there.
    std::unique_ptr<SignalRHubClient> makeClient(const QString& url, QSslConfiguration tls = {})
    {
        SignalRHubClient::Options o;
        o.url = QUrl(url);
        o.clock = &clock;
        o.tls = tls;
        // Tokens are numbered by request: the first start uses tok-1, the first reconnection
        // tok-2. The count rises before the failure is thrown, so a refused request for a token is
        // counted as well.
        o.accessToken = [this]() -> QCoro::Task<QString> {
            ++tokensAsked;
            if (tokenFails)
                throw std::runtime_error("refresh refused");
            co_return QStringLiteral("tok-%1").arg(tokensAsked);
        };
        auto c = std::make_unique<SignalRHubClient>(std::move(o));
        QObject::connect(c.get(), &SignalRHubClient::reconnecting, [this](const QString& e) { reconnecting << e; });
        QObject::connect(c.get(), &SignalRHubClient::reconnected, [this](const QString& id) { reconnected << id; });
        QObject::connect(c.get(), &SignalRHubClient::closed, [this](const QString& e) { closed << e; });
        QObject::connect(c.get(), &SignalRHubClient::reconnectAttemptFailed,
                         [this](const QString& e) { attemptFailures << e; });
        return c;
    }

    // Also requires that this is the only link the hub holds; one left open from an earlier client
    // would make the count 2 and fail the wait.
    void connectClient()
    {
        runSync(client->start());
        ASSERT_EQ(client->state(), State::Connected);
        ASSERT_TRUE(waitUntil([&] { return hub.connectedCount() == 1; }));
    }

    // A start that succeeds gives "(started)", which contains none of the error texts looked for,
    // so it cannot pass for an expected failure.
    QString startError()
    {
        try {
            runSync(client->start());
        } catch (const SignalRError& e) {
            return QString::fromStdString(e.what());
        }
        return QStringLiteral("(started)");
    }

    VirtualClock clock;
    FakeBackend backend;
    Hub hub{backend, QStringLiteral("/SignalRConnectionHub")};
    int tokensAsked = 0;
    bool tokenFails = false;
    QStringList reconnecting, reconnected, closed, attemptFailures;
    // Declared last and so destroyed first: the client holds a pointer to the clock, and its
    // signals write to the lists above, so these must still exist while it goes away.
    std::unique_ptr<SignalRHubClient> client;
};

TEST_F(SignalRHubClientTest, InvocationCompletesWhenTheHubCompletesIt)
{
    // The hub takes the call but holds its answer back until complete() is called with the id,
    // which is what makes the time in between observable.
    hub.onInvoke("ChangeSocketStatus", [](const Hub::Invocation&) { return Hub::Reply::later(); });
    connectClient();

    Outcome out;
    const std::string command = R"({"deviceId":"D","socketId":"2","status":true})";
    auto task = invokeInto(*client, "ChangeSocketStatus", Json::array({command}), out);
    ASSERT_TRUE(waitUntil([&] { return hub.invocations().size() == 1; }));
    const Hub::Invocation& inv = hub.invocations().at(0);
    EXPECT_EQ(inv.target, "ChangeSocketStatus");
    EXPECT_EQ(inv.arguments, Json::array({command}));
    EXPECT_FALSE(inv.invocationId.isEmpty());
    settle();
    EXPECT_FALSE(out.done) << "completed before the hub answered";

    hub.complete(inv.invocationId, Json{{"ok", true}});
    ASSERT_TRUE(waitUntil([&] { return out.done; }));
    EXPECT_TRUE(out.error.isEmpty()) << out.error.toStdString();
    EXPECT_EQ(out.result, (Json{{"ok", true}}));
}

// Two calls are open at once and end differently: the hub's error text arrives unchanged and
// marked as the hub's, and a completion without a value is a success with a null result. Distinct
// ids let each answer find its call.
TEST_F(SignalRHubClientTest, ErrorCompletionFailsWithTheHubsText)
{
    hub.onInvoke("ChangeSocketStatus", [](const Hub::Invocation&) { return Hub::Reply::fail("Device D is offline"); });
    hub.onInvoke("Restart", [](const Hub::Invocation&) { return Hub::Reply::none(); });
    connectClient();

    Outcome failed, empty;
    auto a = invokeInto(*client, "ChangeSocketStatus", Json::array({"x"}), failed);
    auto b = invokeInto(*client, "Restart", Json::array(), empty);
    ASSERT_TRUE(waitUntil([&] { return failed.done && empty.done; }));
    EXPECT_TRUE(failed.hubError);
    EXPECT_EQ(failed.error, "Device D is offline");
    EXPECT_TRUE(empty.error.isEmpty());
    EXPECT_TRUE(empty.result.is_null());
    // Two invocations in flight got distinct ids.
    EXPECT_NE(hub.invocations().at(0).invocationId, hub.invocations().at(1).invocationId);
}

TEST_F(SignalRHubClientTest, ServerEventsReachTheirHandlersByTarget)
{
    QList<Json> alive, other;
    client->on("updateExtensionAliveStatusInfo", [&](const Json& args) { alive << args; });
    client->on("somethingElse", [&](const Json& args) { other << args; });
    connectClient();

    hub.invokeClient("updateExtensionAliveStatusInfo", Json::array({R"({"deviceId":"D1","status":true})"}));
    ASSERT_TRUE(waitUntil([&] { return alive.size() == 1; }));
    // The argument is a string that happens to hold JSON; it reaches the handler as that string,
    // and parsing it is left to the handler.
    EXPECT_EQ(alive.at(0), Json::array({R"({"deviceId":"D1","status":true})"}));

    // Several records in one frame, one record over two frames, a target in
    // another letter case, an unknown target and a record that is no message.
    hub.sendRaw(QStringLiteral("{\"type\":1,\"target\":\"UPDATEEXTENSIONALIVESTATUSINFO\",\"arguments\":[1]}\x1e"
                               "{\"type\":1,\"target\":\"nobody\",\"arguments\":[]}\x1e"
                               "not json\x1e"
                               "{\"type\":1,\"target\":\"updateExtension"));
    hub.sendRaw(QStringLiteral("AliveStatusInfo\",\"arguments\":[2]}\x1e"));
    ASSERT_TRUE(waitUntil([&] { return alive.size() == 3; }));
    EXPECT_EQ(alive.at(1), Json::array({1}));
    EXPECT_EQ(alive.at(2), Json::array({2}));
    EXPECT_TRUE(other.isEmpty());
    EXPECT_EQ(client->state(), State::Connected);
}

TEST_F(SignalRHubClientTest, RecordsNestedPastTheLimitAreRefusedAndTheLinkStays)
{
    QList<Json> heard;
    client->on("deep", [&](const Json& args) { heard << args; });
    connectClient();
    for (const DepthCase& c : kDepthCases) {
        heard.clear();
        // The record object is one level, its argument list another.
        const std::string arguments = nestedArrays(c.depth - 1);
        hub.sendRaw(QString::fromStdString(R"({"type":1,"target":"deep","arguments":)" + arguments + "}\x1e"));
        // A marker sent behind the deep record. Events arrive in order, so once the marker is
        // heard, the record before it has been either delivered or dropped, and the count is 2 or
        // 1 without waiting for something that may never come.
        hub.invokeClient("deep", Json::array({"after"}));
        ASSERT_TRUE(waitUntil([&] { return !heard.isEmpty() && heard.last() == Json::array({"after"}); })) << c.depth;
        ASSERT_EQ(heard.size(), c.accepted ? 2 : 1) << c.depth;
        if (c.accepted) {
            EXPECT_EQ(heard.first().dump(), arguments);
        }
        EXPECT_EQ(client->state(), State::Connected) << c.depth;
    }
}

// One token is asked for per attempt and serves both requests of it, hence tok-1 twice. It must
// not appear in a URL, since servers and proxies commonly write URLs to their logs; the id from
// negotiate is what ties the upgrade to it there.
TEST_F(SignalRHubClientTest, TokenTravelsInTheHeaderOfNegotiateAndUpgradeOnly)
{
    connectClient();

    const auto negotiates = backend.requestsTo("POST", "/SignalRConnectionHub/negotiate");
    const auto upgrades = backend.requestsTo("GET", "/SignalRConnectionHub");
    ASSERT_EQ(negotiates.size(), 1);
    ASSERT_EQ(upgrades.size(), 1);
    EXPECT_EQ(negotiates[0].query.queryItemValue("negotiateVersion"), "1");
    EXPECT_EQ(negotiates[0].query.queryItemValue("userId"), "U1");
    EXPECT_EQ(negotiates[0].header("authorization"), "Bearer tok-1");
    EXPECT_EQ(upgrades[0].query.queryItemValue("userId"), "U1");
    EXPECT_FALSE(upgrades[0].query.queryItemValue("id").isEmpty());
    EXPECT_EQ(upgrades[0].header("authorization"), "Bearer tok-1");
    EXPECT_EQ(upgrades[0].header("upgrade").toLower(), "websocket");
    ASSERT_EQ(hub.clients().size(), 1);
    EXPECT_EQ(hub.clients().at(0).token, "tok-1");
    for (const RecordedRequest& r : backend.requests()) {
        EXPECT_FALSE(r.rawPath.contains("tok-")) << r.rawPath.toStdString();
        EXPECT_FALSE(r.rawPath.contains("access_token")) << r.rawPath.toStdString();
    }
}

TEST_F(SignalRHubClientTest, DroppedLinkRetriesAfterTheDelaysWithAFreshTokenThenCloses)
{
    connectClient();
    // Far more failures than the four attempts can use up, so each of them fails.
    hub.failNegotiations(100);
    hub.drop();
    ASSERT_TRUE(waitUntil([&] { return reconnecting.size() == 1; }));
    EXPECT_EQ(client->state(), State::Reconnecting);
    // Still the one token of the start: a new one is fetched when an attempt begins, not when the
    // link drops, so it is not stale after a long delay.
    EXPECT_EQ(tokensAsked, 1);

    const qint64 delays[] = {0, 2000, 10000, 30000};
    for (int i = 0; i < 4; ++i) {
        if (delays[i] > 0) {
            // Stops one millisecond short of the delay to show that nothing happens early; the
            // last millisecond then triggers the attempt. For the second attempt that is 1999 ms
            // with two tokens asked, then 2000 ms with three.
            clock.advance(delays[i] - 1);
            settle();
            EXPECT_EQ(tokensAsked, i + 1) << "attempt " << i + 1 << " came early";
        }
        // An advance by 0 runs timers that are already due, which the first attempt needs because
        // its delay is none. The supplier is asked during the advance itself, so the count is
        // checked without a wait.
        clock.advance(delays[i] > 0 ? 1 : 0);
        EXPECT_EQ(tokensAsked, i + 2) << "the supplier is asked before attempt " << i + 1;
        ASSERT_TRUE(waitUntil([&] { return attemptFailures.size() == i + 1; }));
        // The start made one negotiate request, so after attempt i + 1 there are i + 2.
        EXPECT_EQ(hub.negotiateCount(), i + 2);
    }
    ASSERT_EQ(closed.size(), 1);
    EXPECT_FALSE(closed.at(0).isEmpty());
    EXPECT_EQ(client->state(), State::Disconnected);
    EXPECT_TRUE(reconnected.isEmpty());

    // Longer than the longest delay, so a fifth attempt would have run. The count stays at five:
    // the start and four retries.
    clock.advance(120000);
    settle();
    EXPECT_EQ(hub.negotiateCount(), 5) << "tried again after closing";
    for (const RecordedRequest& r : backend.requests())
        EXPECT_FALSE(r.rawPath.contains("tok-")) << r.rawPath.toStdString();
}

TEST_F(SignalRHubClientTest, AHubThatAcceptsTheThirdAttemptGivesReconnected)
{
    hub.onInvoke("Echo", [](const Hub::Invocation& i) { return Hub::Reply::value(i.arguments); });
    connectClient();
    const QString firstId = client->connectionId();
    // The first two attempts fail, at 0 s and 2 s, and the third, 10 s later, gets through. With
    // the start that makes four tokens, so the open link carries tok-4.
    hub.failNegotiations(2);
    hub.drop();
    ASSERT_TRUE(waitUntil([&] { return reconnecting.size() == 1; }));
    clock.advance(0);
    ASSERT_TRUE(waitUntil([&] { return attemptFailures.size() == 1; }));
    clock.advance(2000);
    ASSERT_TRUE(waitUntil([&] { return attemptFailures.size() == 2; }));
    clock.advance(10000);
    ASSERT_TRUE(waitUntil([&] { return reconnected.size() == 1; }));
    EXPECT_EQ(client->state(), State::Connected);
    EXPECT_EQ(tokensAsked, 4);
    EXPECT_EQ(backend.requestsTo("GET", "/SignalRConnectionHub").last().header("authorization"), "Bearer tok-4");
    EXPECT_FALSE(reconnected.at(0).isEmpty());
    EXPECT_NE(reconnected.at(0), firstId);
    EXPECT_TRUE(closed.isEmpty());

    // A reopened link has a new connection id but must serve the same client object, so an
    // invocation has to work on it again.
    Outcome out;
    auto task = invokeInto(*client, "Echo", Json::array({"after"}), out);
    ASSERT_TRUE(waitUntil([&] { return out.done; }));
    EXPECT_EQ(out.result, Json::array({"after"}));
}

// A renewed session token reaches the open link: it reopens under the new
// token and goes on delivering events; a client without a token is not
// concerned.
TEST_F(SignalRHubClientTest, ARenewedSessionTokenReopensTheLinkWithIt)
{
    QList<Json> heard;
    client->on("event", [&](const Json& args) { heard << args; });
    connectClient();
    // No accessToken supplier is set, so this link opens without a token and must sit through the
    // renewals undisturbed.
    SignalRHubClient::Options plain;
    plain.url = QUrl(hub.url() + "?userId=U2");
    plain.clock = &clock;
    SignalRHubClient tokenless(std::move(plain));
    runSync(tokenless.start());
    ASSERT_TRUE(waitUntil([&] { return hub.connectedCount() == 2; }));

    for (int renewal = 1; renewal <= 2; ++renewal) {
        // A static call: it names no client and reaches the open links by itself.
        SignalRHubClient::sessionTokenRenewed();
        // The reconnection's first delay (none) runs on the virtual clock.
        clock.advance(0);
        ASSERT_TRUE(waitUntil([&] { return client->state() == State::Connected && reconnected.size() == renewal; }))
            << renewal;
        // Two links are expected, the tokenless one and the reopened one; a third would be the old
        // link still open beside its successor, and the event below would be heard twice.
        ASSERT_TRUE(waitUntil([&] { return hub.connectedCount() == 2; })) << "the old link was not closed";
        hub.invokeClient("event", Json::array({renewal}));
        ASSERT_TRUE(waitUntil([&] { return heard.size() == renewal; })) << renewal;
    }
    // Each opening presents its token twice, at negotiate and at the upgrade. The tokenless link
    // appears with one pair of empty entries, which proves that it was not reopened by either
    // renewal.
    EXPECT_EQ(hub.tokens(), (QStringList{"tok-1", "tok-1", "", "", "tok-2", "tok-2", "tok-3", "tok-3"}));
    EXPECT_EQ(tokenless.state(), State::Connected);
    EXPECT_TRUE(closed.isEmpty());
    runSync(tokenless.stop());
}

// A hub that refuses the token (the stored one was revoked before it
// expired) gets one more try with a token renewed for it, on negotiate or on
// the WebSocket upgrade; a renewed token refused too fails the start without
// asking again.
TEST_F(SignalRHubClientTest, ARefusedTokenIsRenewedOnceAndTheLinkOpensWithIt)
{
    struct Row {
        const char* name;
        bool refuseAtUpgradeOnly;
        bool renewedAccepted;
    };
    const Row rows[] = {
        {"refused at negotiate", false, true},
        {"refused at the upgrade", true, true},
        {"renewed token refused too", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int checks = 0;
        // In the second row check 1 (negotiate, tok-1) passes and check 2 (upgrade) is refused;
        // the renewed token then passes both. In the other rows tok-1 already fails at check 1.
        hub.setTokenCheck([&](const QString& token) {
            ++checks;
            if (token.startsWith(QLatin1String("renewed")))
                return row.renewedAccepted;
            // Odd checks are negotiate requests, even ones upgrades.
            return row.refuseAtUpgradeOnly && checks % 2 == 1;
        });
        int renewals = 0;
        // The renewal is one setting shared by the whole process, not a part of the client's
        // options, so it is put back after the loop for the tests that follow.
        setHubTokenRenewal(
            [&renewals]() -> QCoro::Task<QString> { co_return QStringLiteral("renewed-%1").arg(++renewals); });
        SignalRHubClient::Options o;
        o.url = QUrl(hub.url() + "?userId=U1");
        o.clock = &clock;
        o.accessToken = [this]() -> QCoro::Task<QString> { co_return QStringLiteral("tok-%1").arg(++tokensAsked); };
        tokensAsked = 0;
        SignalRHubClient c(std::move(o));
        QString error;
        try {
            runSync(c.start());
        } catch (const SignalRError& e) {
            error = QString::fromStdString(e.what());
        }
        // One renewal and one token from the supplier in each row, also in the last one, where the
        // renewed token fails too: a second round would ask forever against a hub that refuses
        // everything.
        EXPECT_EQ(renewals, 1);
        EXPECT_EQ(tokensAsked, 1);
        if (row.renewedAccepted) {
            EXPECT_EQ(c.state(), State::Connected) << error.toStdString();
            // The last two entries are a negotiate and an upgrade, so even a refusal at the
            // upgrade starts over with a new negotiate instead of repeating the upgrade alone.
            EXPECT_EQ(hub.tokens().mid(hub.tokens().size() - 2), (QStringList{"renewed-1", "renewed-1"}));
            runSync(c.stop());
        } else {
            EXPECT_EQ(c.state(), State::Disconnected);
            EXPECT_TRUE(error.contains("401")) << error.toStdString();
        }
        // The hub is shared by the rows, so the link of this one has to be gone before the next
        // begins.
        ASSERT_TRUE(waitUntil([&] { return hub.connectedCount() == 0; }));
    }
    setHubTokenRenewal([] { return hubs::renewedSessionToken(); });
}

// Without a renewal a refusal fails the attempt, and a link without a token
// supplier never asks for one.
TEST_F(SignalRHubClientTest, WithoutARenewalOrATokenARefusalFailsTheStart)
{
    int renewals = 0;
    hub.requireToken(QStringLiteral("other"));
    // An empty function means that no renewal is available; the 401 then goes straight to the
    // caller of start().
    setHubTokenRenewal({});
    QString error = startError();
    EXPECT_TRUE(error.contains("401")) << error.toStdString();
    EXPECT_EQ(client->state(), State::Disconnected);

    // This renewal would supply the very token the hub wants, so the start would succeed if the
    // tokenless client asked for it. The count of 0 shows that it does not.
    setHubTokenRenewal([&renewals]() -> QCoro::Task<QString> {
        ++renewals;
        co_return QStringLiteral("other");
    });
    SignalRHubClient::Options plain;
    plain.url = QUrl(hub.url() + "?userId=U2");
    plain.clock = &clock;
    SignalRHubClient tokenless(std::move(plain));
    try {
        runSync(tokenless.start());
        error.clear();
    } catch (const SignalRError& e) {
        error = QString::fromStdString(e.what());
    }
    EXPECT_TRUE(error.contains("401")) << error.toStdString();
    EXPECT_EQ(renewals, 0);
    setHubTokenRenewal([] { return hubs::renewedSessionToken(); });
}

TEST_F(SignalRHubClientTest, InvokingWhileNotConnectedFailsAtOnce)
{
    Outcome before;
    auto a = invokeInto(*client, "Echo", Json::array(), before);
    // Nothing has run the event loop since the call, so done can be true only if the call failed
    // immediately.
    EXPECT_TRUE(before.done) << "waited although not connected";
    EXPECT_FALSE(before.hubError);
    EXPECT_TRUE(before.error.contains("Connected")) << before.error.toStdString();
    EXPECT_THROW(runSync(client->send("Echo", Json::array())), SignalRError);

    hub.onInvoke("Slow", [](const Hub::Invocation&) { return Hub::Reply::later(); });
    connectClient();
    // Set before the drop, so that the client cannot get its link back and stays in Reconnecting
    // for the rest of the test.
    hub.failNegotiations(100);
    Outcome pending;
    auto b = invokeInto(*client, "Slow", Json::array(), pending);
    ASSERT_TRUE(waitUntil([&] { return hub.invocations().size() == 1; }));
    hub.drop();
    ASSERT_TRUE(waitUntil([&] { return pending.done; }));
    // A call open at the moment of the drop fails as a link error. Its answer could not arrive on
    // a new connection, and the hub itself said nothing, so hubError stays false.
    EXPECT_FALSE(pending.hubError);
    EXPECT_FALSE(pending.error.isEmpty());

    ASSERT_EQ(client->state(), State::Reconnecting);
    // Calls made while the client reconnects are refused too, not queued until the link is back.
    Outcome during;
    auto c = invokeInto(*client, "Echo", Json::array(), during);
    EXPECT_TRUE(during.done);
    EXPECT_FALSE(during.error.isEmpty());
}

TEST_F(SignalRHubClientTest, CloseMessageEndsOrReconnectsAsTheHubAllows)
{
    struct Row {
        QString error;
        bool allowReconnect;
    };
    // The hub's close message decides: with allowReconnect false the client closes for good and
    // passes on the text, which is empty for an orderly end; with true it goes through the
    // ordinary reconnection, whose first attempt has no delay.
    for (const Row& row : {Row{"Hub shutting down", false}, Row{"", false}, Row{"Rebalancing", true}}) {
        SCOPED_TRACE(row.error.toStdString());
        reconnecting.clear();
        closed.clear();
        client = makeClient(hub.url());
        connectClient();
        hub.close(row.error, row.allowReconnect);
        if (row.allowReconnect) {
            ASSERT_TRUE(waitUntil([&] { return reconnecting.size() == 1; }));
            EXPECT_TRUE(reconnecting.at(0).contains(row.error));
            EXPECT_TRUE(closed.isEmpty());
            clock.advance(0);
            ASSERT_TRUE(waitUntil([&] { return client->state() == State::Connected; }));
        } else {
            ASSERT_TRUE(waitUntil([&] { return closed.size() == 1; }));
            EXPECT_TRUE(reconnecting.isEmpty());
            EXPECT_EQ(client->state(), State::Disconnected);
            if (row.error.isEmpty()) {
                EXPECT_TRUE(closed.at(0).isEmpty());
            } else {
                EXPECT_TRUE(closed.at(0).contains(row.error)) << closed.at(0).toStdString();
            }
        }
        runSync(client->stop());
        ASSERT_TRUE(waitUntil([&] { return hub.connectedCount() == 0; }));
    }
}

TEST_F(SignalRHubClientTest, PingsKeepTheLinkAndServerSilenceCountsAsADrop)
{
    connectClient();
    // The client pings after 15 s: nothing at 14999 ms, one ping at 15000.
    clock.advance(14999);
    settle();
    EXPECT_EQ(hub.pingsReceived(), 0);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return hub.pingsReceived() == 1; }));

    // A message from the hub restarts the silence count.
    clock.advance(10000);  // 25 s since the handshake
    hub.sendPing();
    // The ping has to be read before the clock moves on, or the silence would still be counted
    // from the handshake and reach 30 s just 5 s into the next advance.
    settle();
    clock.advance(29999);
    settle();
    EXPECT_EQ(client->state(), State::Connected);
    EXPECT_TRUE(reconnecting.isEmpty());
    // Completes 30 s since the hub's ping, 55 s after the handshake. Silence is treated as a drop,
    // so the client reconnects instead of closing.
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return reconnecting.size() == 1; }));
    EXPECT_TRUE(reconnecting.at(0).contains("timeout")) << reconnecting.at(0).toStdString();
}

TEST_F(SignalRHubClientTest, StopSendsACloseMessageAndDoesNotReconnect)
{
    connectClient();
    runSync(client->stop());
    // A stop asked for by the application is no failure: closed comes once, with an empty text,
    // and the hub gets a close message rather than just a lost socket.
    EXPECT_EQ(client->state(), State::Disconnected);
    ASSERT_EQ(closed.size(), 1);
    EXPECT_TRUE(closed.at(0).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return hub.closesReceived() == 1 && hub.connectedCount() == 0; }));
    // Covers the whole series of retry delays, 42 s together, so a reconnection wrongly started by
    // the stop would show in the negotiate count.
    clock.advance(60000);
    settle();
    EXPECT_EQ(hub.negotiateCount(), 1);
    EXPECT_TRUE(reconnecting.isEmpty());

    // A stopped client can start again.
    connectClient();
    EXPECT_EQ(tokensAsked, 2);
}

// Each row breaks one stage of the start, and each must end with its own error text, the state
// Disconnected and no retry: reconnection is for links that were once open. Rows with advanceMs
// wait for a limit on the virtual clock, 2 s for a silent negotiate and 15 s for a silent
// handshake.
TEST_F(SignalRHubClientTest, StartFailsWithoutReconnecting)
{
    struct Row {
        const char* name;
        std::function<void()> arrange;
        qint64 advanceMs;  // virtual time to let pass while starting
        const char* expected;
    };
    const Row rows[] = {
        {"hub down", [&] { hub.failNegotiations(1, 500); }, 0, "status 500"},
        {"no token", [&] { tokenFails = true; }, 0, "refresh refused"},
        {"no websockets",
         [&] {
             // The negotiate answer is valid but offers long polling alone, while the client needs
             // WebSockets.
             hub.setNegotiateHandler([](const RecordedRequest&) {
                 return FakeResponse::json(
                     200,
                     Json{{"connectionId", "c"},
                          {"connectionToken", "t"},
                          {"negotiateVersion", 1},
                          {"availableTransports", {{{"transport", "LongPolling"}, {"transferFormats", {"Text"}}}}}});
             });
         },
         0, "WebSocket"},
        {"redirect to http",
         [&] {
             hub.setNegotiateHandler([](const RecordedRequest&) {
                 // A redirect to plain http is turned down before anything is sent there, since
                 // the token would travel unencrypted.
                 return FakeResponse::json(200, Json{{"url", "http://localhost:1/hub"}, {"accessToken", "x"}});
             });
         },
         0, "not https"},
        {"negotiate error",
         [&] {
             hub.setNegotiateHandler([](const RecordedRequest&) {
                 return FakeResponse::json(200, Json{{"error", "Hub is full"}});
             });
         },
         0, "Hub is full"},
        {"negotiate silent",
         [&] {
             hub.setNegotiateHandler([](const RecordedRequest&) {
                 FakeResponse r;
                 r.hang = true;
                 return r;
             });
         },
         2000, "timed out"},
        {"handshake refused", [&] { hub.setHandshake(Hub::Handshake::Refuse, "Protocol not allowed"); }, 0,
         "Protocol not allowed"},
        {"handshake silent", [&] { hub.setHandshake(Hub::Handshake::Silent); }, 15000, "handshake"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Undoes what the previous row arranged; the hub and tokenFails outlive the loop body.
        hub.setNegotiateHandler({});
        hub.setHandshake(Hub::Handshake::Accept);
        tokenFails = false;
        row.arrange();
        const int negotiatesBefore = hub.negotiateCount();
        client = makeClient(hub.url());
        QString error;
        bool done = false;
        // Captures nothing and takes its state by reference as parameters, because a coroutine
        // does not copy a lambda's captures into its frame. The referenced variables live until
        // the wait for done below.
        auto run = [](SignalRHubClient& c, QString& e, bool& d) -> QCoro::Task<> {
            try {
                co_await c.start();
                e = "(started)";
            } catch (const SignalRError& ex) {
                e = QString::fromStdString(ex.what());
            }
            d = true;
        };
        auto task = run(*client, error, done);
        if (row.advanceMs > 0) {
            // The clock may move only after the request has reached the hub, or the time would
            // pass before the limit had begun to count. The start must then still be waiting one
            // millisecond before the limit and give up on it.
            ASSERT_TRUE(waitUntil([&] { return hub.negotiateCount() > negotiatesBefore; }));
            settle();
            clock.advance(row.advanceMs - 1);
            settle();
            EXPECT_FALSE(done) << "gave up early";
            clock.advance(1);
        }
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_TRUE(error.contains(row.expected)) << error.toStdString();
        EXPECT_EQ(client->state(), State::Disconnected);
        const int negotiatesAfter = hub.negotiateCount();
        clock.advance(60000);
        settle();
        EXPECT_EQ(hub.negotiateCount(), negotiatesAfter) << "a failed start reconnected";
        EXPECT_TRUE(reconnecting.isEmpty());
    }
}

TEST_F(SignalRHubClientTest, NegotiateRedirectIsFollowedWithItsOwnToken)
{
    Hub target(backend, QStringLiteral("/Elsewhere"));
    target.onInvoke("Echo", [](const Hub::Invocation& i) { return Hub::Reply::value(i.arguments); });
    // The plus sign must reach the target as it is; an address taken apart and put together again
    // on the way could turn it into a space or an escape.
    const QString targetUrl = target.url() + "?tenant=a+b";
    hub.setNegotiateHandler([targetUrl](const RecordedRequest&) {
        return FakeResponse::json(200, Json{{"url", targetUrl.toStdString()}, {"accessToken", "redirected"}});
    });
    runSync(client->start());
    ASSERT_TRUE(waitUntil([&] { return target.connectedCount() == 1; }));
    EXPECT_EQ(hub.connectedCount(), 0);
    const auto upgrades = backend.requestsTo("GET", "/Elsewhere");
    ASSERT_EQ(upgrades.size(), 1);
    EXPECT_EQ(upgrades[0].query.queryItemValue("tenant"), "a+b");
    EXPECT_EQ(upgrades[0].header("authorization"), "Bearer redirected");
    // The token from the redirect replaces the session's for both requests to the target, and the
    // first hub saw tok-1 once, for the negotiate that redirected.
    EXPECT_EQ(target.tokens(), (QStringList{"redirected", "redirected"}));
    EXPECT_EQ(hub.tokens(), (QStringList{"tok-1"}));
    // The target hub is local to this test, while the client belongs to the fixture and would
    // outlive it, so the link is ended first.
    client.reset();
}

// The session's bearer token belongs to the API's own origin: a redirect
// elsewhere that names no token of its own gets none.
TEST_F(SignalRHubClientTest, NegotiateRedirectToAnotherOriginDoesNotCarryTheSessionToken)
{
    // A second backend listens on another port, and a different port makes a different origin even
    // on the same host. The assertion below guards that premise.
    FakeBackend elsewhere;
    Hub target(elsewhere, QStringLiteral("/Elsewhere"));
    const QString targetUrl = target.url();
    ASSERT_NE(QUrl(targetUrl).port(), QUrl(hub.url()).port());
    hub.setNegotiateHandler([targetUrl](const RecordedRequest&) {
        return FakeResponse::json(200, Json{{"url", targetUrl.toStdString()}});
    });
    runSync(client->start());
    ASSERT_TRUE(waitUntil([&] { return target.connectedCount() == 1; }));
    EXPECT_EQ(hub.tokens(), (QStringList{"tok-1"}));
    // Both requests arrive without a token: the address came out of a server's answer, and
    // following it must not hand the session's token to another origin.
    EXPECT_EQ(target.tokens(), (QStringList{"", ""}));
    for (const RecordedRequest& r : elsewhere.requests())
        EXPECT_TRUE(r.header("authorization").isEmpty()) << r.path.toStdString();
    client.reset();

    // The API's own origin under another path keeps it.
    Hub sibling(backend, QStringLiteral("/Sibling"));
    const QString siblingUrl = sibling.url();
    hub.setNegotiateHandler([siblingUrl](const RecordedRequest&) {
        return FakeResponse::json(200, Json{{"url", siblingUrl.toStdString()}});
    });
    client = makeClient(hub.url() + "?userId=U1");
    runSync(client->start());
    ASSERT_TRUE(waitUntil([&] { return sibling.connectedCount() == 1; }));
    // Same scheme, host and port, other path: the session token goes along. It is tok-2 because
    // the fixture's counter runs on from the first client.
    EXPECT_EQ(sibling.tokens(), (QStringList{"tok-2", "tok-2"}));
    client.reset();
}

TEST_F(SignalRHubClientTest, AServerCertificateFromAnotherAuthorityIsRefused)
{
    TestCa other;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the list of accepted authorities, so the one behind the fake hub's certificate is
    // no longer among them.
    tls.setCaCertificates({other.caCertificate()});
    client = makeClient(hub.url(), tls);
    EXPECT_FALSE(startError().isEmpty());
    EXPECT_EQ(client->state(), State::Disconnected);
    // The TLS handshake fails before HTTP begins, so no request and no token reached the hub.
    EXPECT_EQ(hub.negotiateCount(), 0);
}

// The official JavaScript client against the fake hub, so that the fake and
// our client cannot share one misreading of the protocol.
TEST(FakeSignalRHubInterop, OfficialClientTalksToTheFake)
{
    const QString nodeDir = casoru::testing::sourcePath("/tests/support/node");
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    ASSERT_FALSE(node.isEmpty()) << "node is missing; scripts/deps installs it";
    ASSERT_TRUE(QFile::exists(nodeDir + "/node_modules/@microsoft/signalr/package.json"))
        << "npm packages are missing; scripts/deps installs them";

    FakeBackend backend;
    FakeSignalRHub hub(backend, QStringLiteral("/InteropHub"));
    hub.requireToken(QStringLiteral("node-token"));
    hub.onInvoke("Echo",
                 [](const FakeSignalRHub::Invocation& i) { return FakeSignalRHub::Reply::value(i.arguments.at(0)); });
    hub.onInvoke("Fail", [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::fail("Nope: denied"); });

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Node has its own list of authorities and would turn down the fake's certificate without
    // this.
    env.insert(QStringLiteral("NODE_EXTRA_CA_CERTS"), TestCa::shared().caCertificatePath());
    env.insert(QStringLiteral("NODE_PATH"), nodeDir + "/node_modules");
    process.setProcessEnvironment(env);
    // Errors written by the script land in the same output, which each failure message below
    // prints.
    process.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray output;
    QObject::connect(&process, &QProcess::readyRead, [&] { output += process.readAll(); });
    process.start(node, {nodeDir + "/signalr_interop.js", hub.url() + "?userId=N1", "node-token"});
    ASSERT_TRUE(process.waitForStarted(10000));

    // The script waits for the event, then invokes Echo and Fail.
    ASSERT_TRUE(waitUntil([&] { return output.contains("connected"); }, 20000)) << output.toStdString();
    hub.invokeClient("serverEvent", Json::array({"hello", 42}));
    // The hub answers from this process, so the event loop has to keep turning until the script
    // ends; a blocking wait for the process would leave Echo and Fail unanswered.
    ASSERT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 20000)) << output.toStdString();
    output += process.readAll();

    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(R"(event ["hello",42])")) << output.toStdString();
    EXPECT_TRUE(output.contains(R"(echo {"n":1,"s":"x"})")) << output.toStdString();
    EXPECT_TRUE(output.contains("error Nope: denied")) << output.toStdString();
    ASSERT_EQ(hub.invocations().size(), 2);
    EXPECT_EQ(hub.invocations().at(0).target, "Echo");
    EXPECT_EQ(hub.invocations().at(0).arguments, Json::array({Json{{"n", 1}, {"s", "x"}}}));
    // The first two tokens belong to negotiate and upgrade, as with our own client, so the fake
    // reads the token where the official client puts it.
    EXPECT_EQ(hub.tokens().value(0), "node-token");
    EXPECT_EQ(hub.tokens().value(1), "node-token");
    // stop() ends the link with a close message.
    EXPECT_TRUE(waitUntil([&] { return hub.closesReceived() == 1 && hub.connectedCount() == 0; }));
}

}  // namespace
}  // namespace casoru::testing
