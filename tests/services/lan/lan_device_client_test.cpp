/*
 * Checks which hosts count as local and how a switch command is signed, sent to a plug and judged
 * by its answer. The host table needs no network. The other tests send through LanDeviceClient to
 * a fake plug that holds the same key as the signed-in user and can therefore judge the signature
 * itself. Time limits run on the fixture's virtual clock, so a test moves time forward by itself
 * instead of waiting.
 */
#include <gtest/gtest.h>

#include "app/core/spawn.h"
#include "app/services/lan/lan_auth.h"
#include "app/services/lan/lan_device_client.h"
#include "tests/services/lan/lan_fixture.h"
#include "tests/support/fake_lan_device.h"

namespace casoru {
namespace {

using casoru::testing::FakeLanDevice;
using casoru::testing::LanAnswer;
using casoru::testing::runSync;
using casoru::testing::waitUntil;

TEST(LanDeviceClientHostTest, WhatCountsAsALocalHost)
{
    struct Case {
        const char* host;
        bool isPrivate;
    };
    const Case cases[] = {
        {"192.168.1.20", true},
        {"192.168.1.20:8080", true},
        {"10.0.0.1", true},
        {"10.0.0.1 ", true},
        {" 10.0.0.1", true},
        {"127.0.0.1", true},
        {"127.0.0.2:40123", true},
        {"169.254.3.4", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"172.15.0.1", false},
        {"172.32.0.1", false},
        {"localhost", true},
        {"localhost:3000", true},
        {"printer.local", true},
        {"PRINTER.LOCAL", false},
        {"LOCALHOST", false},
        {"[fe80::1]", false},
        {"fd00::1", false},
        {"::1", false},
        {"203.0.113.7", false},
        {"8.8.8.8", false},
        {"0.0.0.0", false},
        {"100.64.0.1", false},
        {"224.0.0.1", false},
        {"256.1.1.1", false},
        {"1.2.3", false},
        {"1.2.3.4.5", false},
        {"01234.1.1.1", false},
        {"1.2.3.a", false},
        {"010.0.0.1", false},
        {"", false},
        {"   ", false},
        {"user@10.0.0.1", false},
        {"10.0.0.1/path", false},
        {"10.0.0.1\\x", false},
        {"10.0.0.1?a=1", false},
        {"10.0.0.1#f", false},
        {"10.0.0 .1", false},
        {"10.0.0.1\t:80", false},
        {"example.com", false},
        {"192.168.1.20.example.com", false},
    };
    // The host is printed in quotes so that blanks and the empty text can be told apart in a
    // failure.
    for (const Case& c : cases)
        EXPECT_EQ(LanDeviceClient::isPrivateHost(QString::fromLatin1(c.host)), c.isPrivate) << '"' << c.host << '"';
    EXPECT_TRUE(LanDeviceClient::isIpv4Literal("255.255.255.255"));
    // Looser than isPrivateHost(), which refuses this same text above: having the form of an IPv4
    // address does not make a host local.
    EXPECT_TRUE(LanDeviceClient::isIpv4Literal("010.0.0.1"));
    EXPECT_FALSE(LanDeviceClient::isIpv4Literal("1..2.3"));
    EXPECT_FALSE(LanDeviceClient::isIpv4Literal("+1.2.3.4"));
}

class LanDeviceClientTest : public casoru::testing::LanFixture {
protected:
    void SetUp() override
    {
        LanFixture::SetUp();
        signInAs("u1");
        storeKey("u1", "K1");
        // The plug gets the same id and key as the user's stored pair. With any other it could not
        // confirm the signature.
        plug.setKey("K1", casoru::testing::kLanKey);
        client = std::make_unique<LanDeviceClient>(*credentials);
    }
    void TearDown() override
    {
        // Must go first: the client was built on *credentials, which LanFixture::TearDown()
        // destroys.
        client.reset();
        LanFixture::TearDown();
    }
    // The device and socket ids are fixed here, and the expected body in the next test repeats
    // them.
    QCoro::Task<bool> toggle(const QString& host, bool status = true)
    {
        return client->toggleSocket(QStringLiteral("plug-1"), host, QStringLiteral("2"), status);
    }

    FakeLanDevice plug;
    std::unique_ptr<LanDeviceClient> client;
};

TEST_F(LanDeviceClientTest, PostsTheSignedCommandToThePlug)
{
    ASSERT_TRUE(plug.isListening());
    EXPECT_TRUE(runSync(toggle(plug.host())));
    ASSERT_EQ(plug.requests().size(), 1);
    const casoru::testing::LanRequest& r = plug.requests().at(0);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/status");
    // Compared as raw text, so the order of the fields, the lack of blanks and the socket id being
    // a string are all part of the check.
    EXPECT_EQ(r.body, R"({"deviceId":"plug-1","socketId":"2","status":true})");
    EXPECT_EQ(r.header("content-type"), "application/json");
    EXPECT_TRUE(r.authorized);
    const auto header = LanAuth::parse(r.header("x-casoru-auth"));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->keyId, "K1");
    EXPECT_EQ(header->nonce.size(), 12);
    // One second of slack: a command signed at 100 and checked at 101 still passes.
    EXPECT_LE(qAbs(header->ts - LanAuth::nowSecs()), 1);
    // A replay of the captured request is refused by the plug.
    EXPECT_FALSE(plug.verify(r));
}

TEST_F(LanDeviceClientTest, OnlyATwoHundredAnswerCounts)
{
    struct Case {
        LanAnswer answer;
        bool acknowledged;
    };
    // 204 without a body and 299 with one both count, so neither the exact code nor the body
    // matters within the 2xx range. A redirect is a failure, and so is a dropped connection, which
    // has no answer at all.
    const Case cases[] = {
        {LanAnswer::withStatus(200), true},
        {LanAnswer::withStatus(204), true},
        {LanAnswer::withStatus(299, "{}"), true},
        {LanAnswer::withStatus(301), false},
        {LanAnswer::withStatus(401), false},
        {LanAnswer::withStatus(500), false},
        {LanAnswer::dropped(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.status);
        plug.setAnswer(c.answer);
        EXPECT_EQ(runSync(toggle(plug.host(), false)), c.acknowledged);
    }
}

TEST_F(LanDeviceClientTest, APlugThatDoesNotAnswerInTwoSecondsIsFalse)
{
    plug.setAnswer(LanAnswer::hanging());
    // Stays empty until the command has finished, which keeps "no result yet" apart from a result
    // of false.
    std::optional<bool> result;
    spawnGuarded(
        [&]() -> QCoro::Task<> {
            const bool ok = co_await toggle(plug.host());
            result = ok;
        },
        QStringLiteral("test.lan"));
    ASSERT_TRUE(waitUntil([&] { return plug.requests().size() == 1; }));
    // One millisecond short of the limit. The next check asks whether there is a result at all,
    // not whether it is false.
    clock.advance(LanDeviceClient::kTimeoutMs - 1);
    EXPECT_FALSE(result);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    // A command that timed out is not sent a second time.
    EXPECT_EQ(plug.connectionCount(), 1);
}

TEST_F(LanDeviceClientTest, NothingGoesToAPublicHostOrWithoutAKey)
{
    EXPECT_FALSE(runSync(toggle(QStringLiteral("203.0.113.7"))));
    // The address behind the @ is the plug's own and would be local by itself, so it is the user
    // part that gets the host refused.
    EXPECT_FALSE(runSync(toggle(QStringLiteral("user@") + plug.host())));
    // Counts connections, not requests: the plug was not even contacted.
    EXPECT_EQ(plug.connectionCount(), 0);

    // Without the account's key the command is not sent unsigned; the
    // backend is asked for the key once first.
    secure->data().clear();
    signInAs("u2");
    EXPECT_FALSE(runSync(toggle(plug.host())));
    EXPECT_EQ(keyRequests(), 1);
    EXPECT_EQ(plug.connectionCount(), 0);
    // Once the backend has a key, the next switch after the pause goes out signed.
    serveKey("K1");
    // The failed attempt above started the pause between key requests. Without this step the
    // client would not ask again and the command would stay unsent.
    clock.advance(LanCredentials::kRefreshSpacingMs);
    EXPECT_TRUE(runSync(toggle(plug.host())));
    // The only request the plug has seen is the signed one, so the refused attempts left nothing
    // behind to be sent later.
    ASSERT_EQ(plug.requests().size(), 1);
    EXPECT_TRUE(plug.requests().at(0).authorized);
}

}  // namespace
}  // namespace casoru
