// The LAN call server and client over real loopback sockets: the status of
// each kind of request, what reaches the handlers, and how posts fail.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

#include "app/core/debug_print.h"
#include "app/services/lan/lan_call_discovery.h"
#include "app/services/lan/lan_call_signaling.h"
#include "app/services/lan/lan_http_request.h"
#include "tests/services/lan/lan_call_fixture.h"

namespace casoru {
namespace {

using casoru::testing::runSync;
using casoru::testing::waitUntil;
using Json = nlohmann::ordered_json;

// One handler call as the fixture's recorder saw it. The handler name is the label given when the
// recorder was made, so a call routed to the wrong handler shows up as the wrong name.
struct LanSignalingDispatched {
    QString handler;
    QString from;
    Json payload;
};

// The status line's code of what a raw request got back; 0 when the
// connection closed without an answer.
int lanSignalingExchange(quint16 port, const QByteArray& bytes, QByteArray* answer = nullptr)
{
    // Blocks until the answer's head has arrived, the connection has closed or 3 s have passed. A
    // failed connect gives -1, which no test expects, so it cannot pass for a close without an
    // answer (0).
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000))
        return -1;
    socket.write(bytes);
    QByteArray got;
    waitUntil(
        [&] {
            // The bytes are read before the state is looked at, so an answer followed at once by a
            // close is still collected. The result of the wait is ignored, because the status
            // parsed below decides.
            got += socket.readAll();
            return got.contains("\r\n\r\n") || socket.state() != QAbstractSocket::ConnectedState;
        },
        3000);
    got += socket.readAll();
    if (answer)
        *answer = got;
    const auto status = lanHttpResponseStatus(got);
    return status ? *status : 0;
}

// Builds the whole request as bytes. Content-Length counts the bytes of the body, so "[1]"
// announces 3. Without auth the signature header is left out altogether, and extraHeaders must
// bring its own line ends, as it goes in just before Content-Length.
QByteArray lanSignalingRequest(const QByteArray& method, const QByteArray& path, const QByteArray& body,
                               const std::optional<QString>& auth, const QByteArray& extraHeaders = {})
{
    QByteArray r = method + ' ' + path + " HTTP/1.1\r\nHost: peer\r\nContent-Type: application/json; charset=utf-8\r\n";
    if (auth)
        r += "X-CaSORU-Auth: " + auth->toUtf8() + "\r\n";
    r += extraHeaders;
    r += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return r;
}

// A request on its way, its answer read as it arrives.
class LanPendingExchange {
public:
    // Returns once the request is written, without waiting for an answer. If the connection does
    // not come up within 3 s nothing is sent, and status() then reports 0.
    LanPendingExchange(quint16 port, const QByteArray& bytes)
    {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        if (waitUntil([&] { return socket_.state() == QAbstractSocket::ConnectedState; }, 3000))
            socket_.write(bytes);
    }
    // The answer's status, 0 when the connection closed without one,
    // nothing while it is still open.
    std::optional<int> status()
    {
        // What arrived is kept between calls, so this can be polled while an answer comes in
        // pieces. The status is tried before the socket's state, otherwise a server that answers
        // and then closes would read as 0.
        got_ += socket_.readAll();
        if (const auto s = lanHttpResponseStatus(got_))
            return *s;
        if (socket_.state() != QAbstractSocket::ConnectedState)
            return 0;
        return std::nullopt;
    }

private:
    QTcpSocket socket_;
    QByteArray got_;
};

// Runs one server as user U1 and records its effects in two places: dispatched holds the handler
// calls, log the debug lines. Both keep growing through a test, so loops over several cases clear
// dispatched or compare with an earlier size.
class LanCallSignalingTest : public casoru::testing::LanCallFixture {
protected:
    void SetUp() override
    {
        LanCallFixture::SetUp();
        // The hook writes into a member of this fixture, so TearDown must put the previous one
        // back before the fixture is gone.
        previousLog = setDebugPrintHook([this](const QString& line) { log << line; });
        server = std::make_unique<LanCallSignaling>(QStringLiteral("U1"), QStringLiteral("Alex Kim"));
        // Makes a handler that files its calls under the given name. Just the pointer is captured,
        // which works because the names passed below are string literals.
        const auto record = [this](const char* name) {
            return [this, name](const QString& from, const Json& payload) {
                dispatched.push_back({QString::fromLatin1(name), from, payload});
            };
        };
        // Designated initializers must follow the order in which the fields are declared, so a new
        // handler has to be added at its declared place.
        runSync(server->connect({.onAnswer = record("answer"),
                                 .onDecline = record("decline"),
                                 .onHangUp = record("hangup"),
                                 .onIce = record("ice"),
                                 .onMessage = record("message"),
                                 .onOffer = record("offer")}));
        ASSERT_GT(server->httpPort(), 0);
        // The tests' other installations speak from loopback, which the
        // table would otherwise take for this computer.
        server->discovery()->setOwnAddressesForTest({});
    }
    void TearDown() override
    {
        // ARequestFromAPeerNotYetHeardWaitsForItsBeaconFromThere has already disposed the server
        // when it gets here, so dispose() has to bear a second call. The server goes before the
        // hook is restored, which keeps its last lines in log.
        if (server)
            runSync(server->dispose());
        server.reset();
        setDebugPrintHook(previousLog);
        LanCallFixture::TearDown();
    }

    // U2's beacon, heard from address with its server on port.
    void hearPeer(const QString& uid, const QString& address, int port)
    {
        // The wait is for the list to grow, so this suits a user who is not listed yet. The port
        // may be one where nothing listens, as 5001 in several tests, since hearing a beacon does
        // not need a connection.
        const std::size_t before = server->peers().size();
        server->discovery()->handleDatagram(beacon(uid, uid + " name", port), QHostAddress(address));
        ASSERT_TRUE(waitUntil([&] { return server->peers().size() > before; }));
    }

    // The type stays "offer" unless given, even for posts to other paths: the decline case below
    // is sent with type "offer" and still reaches the decline handler, so the path picks the
    // handler. The ordered JSON keeps the keys as from, type, payload.
    static QByteArray envelope(const char* from, const Json& payload = Json::object(), const char* type = "offer")
    {
        return QByteArray::fromStdString(Json{{"from", from}, {"type", type}, {"payload", payload}}.dump());
    }
    int post(const QByteArray& path, const QByteArray& body, std::optional<QString> auth = std::nullopt)
    {
        // The signature covers the path without its query: "/call/decline?x=1" is signed as
        // "/call/decline". It is made afresh for each call, because a header that was accepted
        // once is refused the second time.
        if (!auth)
            auth = signAs(QString::fromUtf8(body), "POST", QString::fromUtf8(path.split('?').front()));
        return lanSignalingExchange(server->httpPort(), lanSignalingRequest("POST", path, body, auth));
    }

    // Like post(), but returns while the request is still open, so that the test can move the
    // clock in between. The path is signed as it stands, so it should carry no query.
    std::unique_ptr<LanPendingExchange> startPost(const QByteArray& path, const QByteArray& body)
    {
        const QString auth = signAs(QString::fromUtf8(body), "POST", QString::fromUtf8(path));
        return std::make_unique<LanPendingExchange>(server->httpPort(), lanSignalingRequest("POST", path, body, auth));
    }
    // Looks for the server's log line, which tells that the request was read and its wait has
    // begun. The space after the id keeps U1 from matching U10. As log is not cleared between
    // cases, each case needs a sender of its own.
    bool waitsForABeacon(const QString& userId)
    {
        return waitUntil([&] {
            return std::any_of(log.begin(), log.end(), [&](const QString& line) {
                return line.contains(QStringLiteral("waiting for the beacon of ") + userId + QStringLiteral(" "));
            });
        });
    }

    std::unique_ptr<LanCallSignaling> server;
    std::vector<LanSignalingDispatched> dispatched;
    QStringList log;
    DebugPrintHook previousLog;
};

TEST_F(LanCallSignalingTest, EachKindOfRequestGetsItsStatus)
{
    hearPeer("U2", "127.0.0.1", 5001);
    hearPeer("U3", "10.77.0.3", 5003);
    const QByteArray offer = envelope("U2", Json{{"sdp", "v=0"}, {"type", "offer"}});
    // Signed once and used in three rows. The row that sends it to /call/answer is refused and
    // does not use it up, so the valid offer after it still gets 200, and the repeat after that
    // gets 401.
    const QString offerAuth = signAs(QString::fromUtf8(offer), "POST", "/call/offer");
    // Same body and path as offerAuth with a different key, so the key alone makes the difference.
    const QString wrong = signAs(QString::fromUtf8(offer), "POST", "/call/offer", 0, "b3RoZXJrZXlvdGhlcmtleQ==");
    struct Case {
        const char* name;
        QByteArray bytes;
        int status;
    };
    // The rows run in this order against one server, and the replay row depends on the row before
    // it. They also pin the order of the checks: a wrong method gets 405 before any body is read,
    // a body announced as 1048576 bytes gets 413 without being sent, and a bad signature gets 401
    // before the body is parsed. So "[1]" is 400 when signed and 401 when not.
    const Case cases[] = {
        {"a GET, its body never sent", "GET /call/offer HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n", 405},
        {"a GET without a head yet", "GET ", 405},
        {"no signature", lanSignalingRequest("POST", "/call/offer", offer, std::nullopt), 401},
        {"another key's signature", lanSignalingRequest("POST", "/call/offer", offer, wrong), 401},
        {"signed for another path", lanSignalingRequest("POST", "/call/answer", offer, offerAuth), 401},
        {"a valid offer", lanSignalingRequest("POST", "/call/offer", offer, offerAuth), 200},
        {"the same header again", lanSignalingRequest("POST", "/call/offer", offer, offerAuth), 401},
        {"a clock 31 s off",
         lanSignalingRequest("POST", "/call/offer", offer, signAs(QString::fromUtf8(offer), "POST", "/call/offer", 31)),
         401},
        {"the list [1]", lanSignalingRequest("POST", "/call/hangup", "[1]", signAs("[1]", "POST", "/call/hangup")),
         400},
        {"the list [1] unsigned", lanSignalingRequest("POST", "/call/hangup", "[1]", std::nullopt), 401},
        {"no JSON", lanSignalingRequest("POST", "/call/hangup", "hang up", signAs("hang up", "POST", "/call/hangup")),
         500},
        {"no JSON, wrongly signed", lanSignalingRequest("POST", "/call/hangup", "hang up", wrong), 401},
        {"not UTF-8",
         lanSignalingRequest("POST", "/call/ice", "\xff\xfe",
                             signAs(QString::fromUtf8("\xff\xfe"), "POST", "/call/ice")),
         500},
        {"the signature twice",
         lanSignalingRequest("POST", "/call/offer", offer, signAs(QString::fromUtf8(offer), "POST", "/call/offer"),
                             "X-CaSORU-Auth: " + signAs(QString::fromUtf8(offer), "POST", "/call/offer").toUtf8() +
                                 "\r\n"),
         500},
        {"a body of 1 MiB announced", "POST /call/offer HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n", 413},
        {"chunked", "POST /call/offer HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 500},
        {"not HTTP", "{\"hello\": 1}\r\n\r\n", 500},
        {"another method word", "hello there\r\n\r\n", 405},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the exchange, so that the check below counts just the lines this row adds.
        const qsizetype lines = log.size();
        EXPECT_EQ(lanSignalingExchange(server->httpPort(), c.bytes), c.status);
        // Every refusal says why, once.
        if (c.status != 200) {
            EXPECT_EQ(log.size(), lines + 1);
        }
    }
    // One entry for the whole table: the accepted offer. A replay or a refused row that reached a
    // handler would add another.
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0].handler, "offer");
    EXPECT_EQ(dispatched[0].from, "U2");
    // The handler gets the inner payload object, without the from and type of the envelope around
    // it.
    EXPECT_EQ(dispatched[0].payload, (Json{{"sdp", "v=0"}, {"type", "offer"}}));
}

TEST_F(LanCallSignalingTest, OnlyARequestFromTheSendersOwnAddressIsDispatched)
{
    hearPeer("U2", "127.0.0.1", 5001);
    hearPeer("U3", "10.77.0.3", 5003);
    struct Case {
        const char* name;
        QByteArray path;
        QByteArray body;
        int status;
        std::optional<LanSignalingDispatched> expected;
    };
    // A status of 200 here does not mean that a handler ran. A request without a sender, or for an
    // unknown path, is answered 200 and dropped. The unknown path from U9, who was never heard, is
    // answered without the clock being moved, so it does not wait for a beacon. A payload that is
    // a list arrives as an empty object.
    const Case cases[] = {
        {"an empty from", "/call/offer", envelope(""), 200, std::nullopt},
        {"no from at all", "/call/offer", R"({"type":"offer","payload":{}})", 200, std::nullopt},
        {"an unknown path", "/call/transfer", envelope("U2"), 200, std::nullopt},
        {"an unknown path from a stranger", "/call/transfer", envelope("U9"), 200, std::nullopt},
        {"a list as payload", "/call/ice", R"({"from":"U2","type":"ice","payload":[1,2]})", 200,
         LanSignalingDispatched{"ice", "U2", Json::object()}},
        {"a query is ignored", "/call/decline?x=1", envelope("U2", Json{{"reason", "busy"}}), 200,
         LanSignalingDispatched{"decline", "U2", Json{{"reason", "busy"}}}},
        {"a chat text", "/lan/message", envelope("U2", Json{{"text", "hi"}}, "message"), 200,
         LanSignalingDispatched{"message", "U2", Json{{"text", "hi"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dispatched.clear();
        EXPECT_EQ(post(c.path, c.body), c.status);
        // Lets a handler that is queued behind the answer run, so that an empty list means no call
        // was made rather than one still to come.
        QCoreApplication::processEvents();
        if (c.expected) {
            ASSERT_EQ(dispatched.size(), 1u);
            EXPECT_EQ(dispatched[0].handler, c.expected->handler);
            EXPECT_EQ(dispatched[0].from, c.expected->from);
            EXPECT_EQ(dispatched[0].payload, c.expected->payload);
        } else {
            EXPECT_TRUE(dispatched.empty());
        }
    }
}

// A peer posts as soon as it hears this installation, which may be before
// its own beacon is heard here: a signed request from a user not yet at its
// address waits for that beacon, on the clock, and is refused if none comes.
TEST_F(LanCallSignalingTest, ARequestFromAPeerNotYetHeardWaitsForItsBeaconFromThere)
{
    // U3 is known, but at another address than the loopback its request will come from, which is
    // the starting point of the last case.
    hearPeer("U3", "10.77.0.3", 5003);
    const QString loopback = QStringLiteral("127.0.0.1");
    struct Case {
        const char* name;
        const char* from;
        // The beacon heard while the request waits, if any: whose, and from where.
        std::optional<std::pair<QString, QString>> heard;
        int status;
    };
    const Case cases[] = {
        {"its beacon comes", "U4", std::pair{QStringLiteral("U4"), loopback}, 200},
        {"no beacon comes", "U5", std::nullopt, 401},
        {"only another user's beacon comes from its address", "U6", std::pair{QStringLiteral("U7"), loopback}, 401},
        {"its beacon comes from another address", "U8", std::pair{QStringLiteral("U8"), QStringLiteral("10.77.0.8")},
         401},
        {"a user heard elsewhere, who does not move", "U3", std::nullopt, 401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dispatched.clear();
        const auto exchange = startPost("/call/offer", envelope(c.from, Json{{"sdp", "v=0"}}));
        // The clock may move only once the wait has begun. Advanced earlier, the step would not
        // count towards the deadline and the checks below would be off.
        ASSERT_TRUE(waitsForABeacon(QString::fromLatin1(c.from)));
        // Stops one millisecond short of the deadline. A beacon that is heard now still counts,
        // and the refusals need the last millisecond.
        clock.advance(LanCallSignaling::kSenderBeaconWaitMs - 1);
        QCoreApplication::processEvents();
        EXPECT_FALSE(exchange->status()) << "answered before the wait ran out";
        if (c.heard)
            server->discovery()->handleDatagram(beacon(c.heard->first, "someone", 5100), QHostAddress(c.heard->second));
        // An accepted request is answered by the beacon itself, with no further time passing. For
        // the others the beacon of another user, or from another address, must leave the request
        // waiting until the clock reaches the deadline.
        if (c.status == 200) {
            ASSERT_TRUE(waitUntil([&] { return exchange->status().has_value(); }));
        } else {
            QCoreApplication::processEvents();
            EXPECT_FALSE(exchange->status());
            clock.advance(1);
            ASSERT_TRUE(waitUntil([&] { return exchange->status().has_value(); }));
        }
        EXPECT_EQ(exchange->status(), c.status);
        QCoreApplication::processEvents();
        if (c.status == 200) {
            ASSERT_EQ(dispatched.size(), 1u);
            EXPECT_EQ(dispatched[0].from, c.from);
            EXPECT_EQ(dispatched[0].payload, (Json{{"sdp", "v=0"}}));
        } else {
            EXPECT_TRUE(dispatched.empty());
        }
    }

    // Closing while a request waits ends the wait: no answer, nothing runs.
    dispatched.clear();
    const auto exchange = startPost("/call/offer", envelope("U9"));
    ASSERT_TRUE(waitsForABeacon(QStringLiteral("U9")));
    runSync(server->dispose());
    ASSERT_TRUE(waitUntil([&] { return exchange->status().has_value(); }));
    // 0 is a connection closed without a status, which sets this apart from the 401 of a wait that
    // ran out.
    EXPECT_EQ(exchange->status(), 0);
    EXPECT_TRUE(dispatched.empty());
}

TEST_F(LanCallSignalingTest, AConnectionThatNeverFinishesItsRequestIsCut)
{
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, server->httpPort());
    ASSERT_TRUE(waitUntil([&] { return slow.state() == QAbstractSocket::ConnectedState; }));
    // The head is complete but the body is not: 10 bytes are announced and 3 are sent, so the
    // server has to keep waiting for 7 more.
    slow.write("POST /call/offer HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
    // The bytes must have left the client, and the server had a turn to read them, before the time
    // is moved.
    ASSERT_TRUE(waitUntil([&] { return slow.bytesToWrite() == 0; }));
    QCoreApplication::processEvents();
    // One millisecond before the deadline the connection must still stand, and the next one cuts
    // it. The pair of checks fixes the limit exactly.
    clock.advance(LanCallSignaling::kReadDeadlineMs - 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(slow.state(), QAbstractSocket::ConnectedState);
    clock.advance(1);
    EXPECT_TRUE(waitUntil([&] { return slow.state() == QAbstractSocket::UnconnectedState; }));
}

// A stranger needs no key to open connections: the ones it leaves idle are
// cut after the read deadline, and one address holds only a few, so the
// peers' signed posts still get through.
TEST_F(LanCallSignalingTest, AStrangersIdleConnectionsNeitherStayNorCrowdOutPeers)
{
    hearPeer("U2", "127.0.0.1", 5001);
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < LanCallSignaling::kMaxConnections; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        // Binding before connecting sets the source address, here a loopback address other than
        // U2's 127.0.0.1. The limit per address then counts these sockets apart from the peer's.
        // Port 0 takes any free one.
        ASSERT_TRUE(socket->bind(QHostAddress(QStringLiteral("127.0.0.5")), 0));
        socket->connectToHost(QHostAddress::LocalHost, server->httpPort());
        idle.push_back(std::move(socket));
    }
    // Counts at the client's end, where a connection the server closed drops out once the event
    // loop has seen it.
    const auto open = [&] {
        return std::count_if(idle.begin(), idle.end(),
                             [](const auto& s) { return s->state() == QAbstractSocket::ConnectedState; });
    };
    // The server answers 503 and closes all but the first few.
    ASSERT_TRUE(waitUntil([&] { return open() == LanCallSignaling::kMaxUnfinishedPerSource; }, 3000)) << open();
    // Sent while the stranger still holds its full share of connections. A limit that ignored the
    // source would refuse this post.
    EXPECT_EQ(post("/call/hangup", envelope("U2", Json{{"reason", "hangup"}})), 200);

    clock.advance(LanCallSignaling::kReadDeadlineMs);
    EXPECT_TRUE(waitUntil([&] { return open() == 0; }));
    // The same address connects again after the cut. Had the closed connections kept their places,
    // this one would be turned away too.
    QTcpSocket again;
    ASSERT_TRUE(again.bind(QHostAddress(QStringLiteral("127.0.0.5")), 0));
    again.connectToHost(QHostAddress::LocalHost, server->httpPort());
    ASSERT_TRUE(waitUntil([&] { return again.state() == QAbstractSocket::ConnectedState; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(again.state(), QAbstractSocket::ConnectedState) << "the cut connections no longer count";
}

// Feeds the reader directly, without a server. The query is dropped, percent codes are decoded
// ("/a%20b" reads as "/a b"), and a leading "//" stays part of the path instead of being taken for
// a host name.
TEST(LanHttpRequestReaderTest, ARequestTargetReadsAsItsPath)
{
    struct Case {
        const char* target;
        const char* path;
    };
    const Case cases[] = {
        {"/call/offer", "/call/offer"},   {"/call/decline?x=1", "/call/decline"},
        {"//call/offer", "//call/offer"}, {"//", "//"},
        {"//peer:80/x", "//peer:80/x"},   {"/a%20b", "/a b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        LanHttpRequestReader reader;
        const QByteArray bytes = "POST " + QByteArray(c.target) + " HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}";
        // The whole request goes in at once, and the announced length of 2 matches "{}", so a
        // single feed must complete it.
        ASSERT_EQ(reader.feed(bytes), LanHttpRequestReader::State::complete);
        EXPECT_EQ(reader.request().path, QString::fromLatin1(c.path));
    }
}

// A second installation, U2, on this machine: each hears the other's beacon
// from loopback and posts to the other's server.
TEST_F(LanCallSignalingTest, TwoInstallationsDeliverEachOthersPosts)
{
    // Declared before u2, whose handler holds a reference to it, so it outlives the server that
    // writes to it.
    std::vector<LanSignalingDispatched> atU2;
    LanCallSignaling u2(QStringLiteral("U2"), QStringLiteral("Mia Chen"));
    LanCallSignaling::Handlers handlers;
    handlers.onOffer = [&](const QString& from, const Json& payload) { atU2.push_back({"offer", from, payload}); };
    runSync(u2.connect(handlers));
    u2.discovery()->setOwnAddressesForTest({});
    // The port travels in the beacon and exists only after connect(), so both servers must be up
    // before either one is introduced to the other.
    hearPeer("U2", "127.0.0.1", u2.httpPort());
    u2.discovery()->handleDatagram(beacon("U1", "Alex Kim", server->httpPort()), QHostAddress::LocalHost);
    ASSERT_TRUE(waitUntil([&] { return u2.peers().size() == 1; }));

    const Json offer = {{"sdp", "v=0\r\n"}, {"type", "offer"}, {"callId", "c-1"}};
    runSync(server->sendOffer("U2", offer));
    ASSERT_TRUE(waitUntil([&] { return atU2.size() == 1; }));
    EXPECT_EQ(atU2[0].from, "U1");
    EXPECT_EQ(atU2[0].payload, offer);

    // U2 has no answer handler: delivered all the same, nothing runs.
    runSync(server->sendAnswer("U2", Json{{"sdp", "v=0"}}));
    // U2 answers in kind.
    runSync(u2.sendHangUp("U1", Json{{"reason", "hangup"}}));
    ASSERT_TRUE(waitUntil([&] { return !dispatched.empty(); }));
    EXPECT_EQ(dispatched[0].handler, "hangup");
    EXPECT_EQ(dispatched[0].from, "U2");
    // The offer and the answer. The hang up was opened by u2 and counts there, not here.
    EXPECT_EQ(server->postsOpened(), 2);

    runSync(u2.dispose());
    EXPECT_EQ(u2.httpPort(), 0);
    EXPECT_TRUE(u2.peers().empty());
}

TEST_F(LanCallSignalingTest, PostsFailForAnUnknownPeerAMissingKeyOrARefusal)
{
    EXPECT_THROW(
        {
            try {
                runSync(server->sendOffer("U9", Json::object()));
            } catch (const LanPeerUnreachable& e) {
                EXPECT_STREQ(e.what(), "LanPeerUnreachable: LAN peer U9 not reachable");
                EXPECT_EQ(e.userId(), "U9");
                // Thrown on so that EXPECT_THROW sees it. Without this the checks above could pass
                // and the test would still fail.
                throw;
            }
        },
        LanPeerUnreachable);
    // An unknown peer is refused before any connection is opened.
    EXPECT_EQ(server->postsOpened(), 0);

    // A peer that answers as the test says.
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    // The three variables from here on steer the peer, because its callbacks hold them by
    // reference. Changing answer or answers affects the next request it reads.
    QByteArray answer = "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n";
    bool answers = true;
    QByteArray received;
    QObject::connect(&peer, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = peer.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [&, s] {
            // Collects over all connections, so it is cleared before each further post. Left-over
            // bytes would contain an end of head, and the peer would reply to the first piece of
            // the next request.
            received += s->readAll();
            if (answers && received.contains("\r\n\r\n"))
                s->write(answer);
        });
    });
    hearPeer("U2", "127.0.0.1", peer.serverPort());

    try {
        runSync(server->sendIceCandidate("U2", Json{{"candidate", "c"}}));
        ADD_FAILURE() << "a 401 counted as delivered";
    } catch (const LanSignalingRejected& e) {
        EXPECT_EQ(e.status(), 401);
        EXPECT_STREQ(e.what(), "LAN peer rejected the request");
    }
    EXPECT_TRUE(received.startsWith("POST /call/ice HTTP/1.1\r\n"));
    EXPECT_TRUE(received.contains("\r\nContent-Type: application/json; charset=utf-8\r\n"));
    // The header's value begins with the id of the key, here K1, followed by a colon.
    EXPECT_TRUE(received.contains("\r\nX-CaSORU-Auth: K1:"));
    EXPECT_TRUE(received.endsWith(R"({"from":"U1","type":"ice","payload":{"candidate":"c"}})"));

    answer = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n";
    received.clear();
    EXPECT_THROW(runSync(server->sendMessage("U2", Json{{"text", "hi"}})), LanSignalingRejected);
    answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    received.clear();
    runSync(server->sendMessage("U2", Json{{"text", "hi"}}));

    // A peer that takes the request and never answers: 4 s on our clock.
    answers = false;
    received.clear();
    // Three states: unset while the post is running, an empty string when it was delivered, the
    // error's text when it failed.
    std::optional<QString> failure;
    // Started in the background instead of with runSync, because the test has to move the clock
    // while the post is still waiting.
    spawnGuarded(
        [&]() -> QCoro::Task<> {
            try {
                co_await server->sendHangUp("U2", Json::object());
                failure = QString();
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            }
        },
        "test.stalled");
    // The request has reached the peer, so what remains is the wait for its answer, which the
    // clock now drives up to and over the limit.
    ASSERT_TRUE(waitUntil([&] { return received.contains("\r\n\r\n"); }));
    clock.advance(LanCallSignaling::kResponseTimeoutMs - 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(failure);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return failure.has_value(); }));
    EXPECT_EQ(*failure, "LAN peer did not answer within 4 s");

    // Without a stored key nothing is signed, nothing is sent.
    secure->data().remove(LanCredentials::pskKeyFor(QStringLiteral("U1")));
    // The new object starts from the storage without the key. The assignment destroys the old one,
    // and the registry was handed a plain pointer, so it must be given the new one before anything
    // asks for it.
    credentials = std::make_unique<LanCredentials>();
    ServiceRegistry::current().borrow<LanCredentials>(credentials.get());
    const int opened = server->postsOpened();
    try {
        runSync(server->sendOffer("U2", Json::object()));
        ADD_FAILURE() << "posted without a key";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "LAN signaling not authorized (no account PSK cached)");
    }
    // Compared with the count taken just before, which shows that the missing key stops the post
    // ahead of any connection.
    EXPECT_EQ(server->postsOpened(), opened);
}

}  // namespace
}  // namespace casoru
