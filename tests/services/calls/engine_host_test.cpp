// The call engine as separate processes, one per user (the engine host),
// against the fake call hub over TLS on loopback: each host holds one
// connection of its own user, and a sign-out or a session that ends moves
// the host's socket to the next user.

#include "tests/services/calls/call_fixture.h"
#include "tests/support/engine_host_client.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class EngineHosts : public CallFixture {
protected:
    std::unique_ptr<EngineHost> host(const QString& user, const QString& token)
    {
        auto h = std::make_unique<EngineHost>(EngineHost::Options{.apiBase = backend->baseUrl(), .peers = "fake"});
        EXPECT_TRUE(h->start()) << h->output().toStdString();
        h->signIn(user, token, "refresh-" + user);
        return h;
    }
    // Initialize completes after one connect attempt: the hub is up then.
    static void initialize(EngineHost& h)
    {
        const Json state = h.command("initialize");
        EXPECT_EQ(state["hubConnected"], true) << state.dump() << h.output().toStdString();
    }
    // U1 and U2, each in a host on the real stack, both signed in and on the hub.
    void startRealHosts()
    {
        caller_ = std::make_unique<EngineHost>(EngineHost::Options{.apiBase = backend->baseUrl()});
        callee_ = std::make_unique<EngineHost>(EngineHost::Options{.apiBase = backend->baseUrl()});
        ASSERT_TRUE(caller_->start()) << caller_->output().toStdString();
        ASSERT_TRUE(callee_->start()) << callee_->output().toStdString();
        caller_->signIn("U1", "tok-1", "refresh-1");
        callee_->signIn("U2", "tok-2", "refresh-2");
        initialize(*caller_);
        initialize(*callee_);
    }
    static bool inCall(EngineHost& h)
    {
        const Json s = h.state();
        return s["phase"] == "CallPhase.inCall" && s["status"] == "Connected";
    }
    ::testing::AssertionResult bothInCall()
    {
        if (waitUntil([&] { return inCall(*caller_) && inCall(*callee_); }, 60000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << caller_->state().dump() << callee_->state().dump()
                                             << caller_->output().toStdString() << callee_->output().toStdString();
    }

    std::unique_ptr<EngineHost> caller_;
    std::unique_ptr<EngineHost> callee_;
};

TEST_F(EngineHosts, EachHostHoldsOneConnectionOfItsOwnUser)
{
    auto a = host("U1", "tok-1");
    auto b = host("U2", "tok-2");
    initialize(*a);
    initialize(*b);
    ASSERT_TRUE(waitUntil([&] { return router->liveConnections("U1") == 1 && router->liveConnections("U2") == 1; }));
    EXPECT_EQ(iceRequests(), 2);
    EXPECT_EQ(a->state()["iceConfigLoaded"], true);

    // Five seconds pass on each host's clock: nothing reconnects, nothing doubles.
    a->advance(5000);
    b->advance(5000);
    EXPECT_EQ(callHub().negotiateCount(), 2);
    EXPECT_EQ(callHub().connectedCount(), 2);
}

TEST_F(EngineHosts, ASignOutOrAnEndedSessionMovesTheSocketToTheNextUser)
{
    auto a = host("U1", "tok-1");
    initialize(*a);
    ASSERT_TRUE(waitUntil([&] { return router->liveConnections("U1") == 1; }));

    const Json out = a->command("signOut");
    EXPECT_EQ(out["hubConnected"], false);
    ASSERT_TRUE(waitUntil([&] { return router->liveConnections("U1") == 0; }));
    // Signed out, nobody retries.
    a->advance(12000);
    EXPECT_EQ(callHub().connectedCount(), 0);

    a->signIn("U2", "tok-2");
    initialize(*a);
    ASSERT_TRUE(waitUntil([&] { return router->liveConnections("U2") == 1; }));

    a->command("endSession");
    ASSERT_TRUE(waitUntil([&] { return router->liveConnections("U2") == 0; }));
    EXPECT_EQ(a->state()["hubConnected"], false);

    a->signIn("U3", "tok-3");
    initialize(*a);
    ASSERT_TRUE(waitUntil([&] { return router->liveConnections("U3") == 1; }));
    EXPECT_EQ(callHub().connectedCount(), 1);
}

TEST_F(EngineHosts, AVoiceCallBetweenTwoHostsConnectsOverTheRealStack)
{
    ASSERT_NO_FATAL_FAILURE(startRealHosts());
    auto& a = caller_;
    auto& b = callee_;

    const Json calling = a->command("startCall", Json{{"peerId", "U2"}, {"video", false}});
    EXPECT_EQ(calling["phase"], "CallPhase.calling") << calling.dump();
    ASSERT_TRUE(waitUntil([&] { return b->phase() == "CallPhase.ringing"; }, 20000)) << b->output().toStdString();
    EXPECT_EQ(b->state()["status"], "Incoming voice call from CaSORU Caller");
    ASSERT_TRUE(waitUntil([&] { return a->state()["status"] == "Ringing…"; }, 10000));

    // Pressed twice: one answer.
    const int first = b->send("acceptCall", Json{{"video", false}});
    const int second = b->send("acceptCall", Json{{"video", false}});
    bool firstBack = false, secondBack = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            firstBack = firstBack || b->reply(first).has_value();
            secondBack = secondBack || b->reply(second).has_value();
            return firstBack && secondBack;
        },
        30000))
        << b->output().toStdString();
    ASSERT_TRUE(bothInCall());
    int answers = 0;
    for (const auto& inv : callHub().invocations())
        answers += inv.target == QLatin1String("SendAnswer") ? 1 : 0;
    EXPECT_EQ(answers, 1);

    // The duration counts on the host's clock.
    a->advance(4000);
    EXPECT_GE(a->state()["durationSeconds"].get<int>(), 3);
    b->command("endCall");
    ASSERT_TRUE(waitUntil([&] { return a->phase() == "CallPhase.idle"; }, 10000));
    EXPECT_EQ(a->state()["status"], "Call ended by remote");
}

TEST_F(EngineHosts, TheInCallKeypadsTonesAreHeardAtTheFarHost)
{
    ASSERT_NO_FATAL_FAILURE(startRealHosts());
    auto& a = caller_;
    auto& b = callee_;
    // Before a call there is nothing to send the tones into.
    EXPECT_EQ(a->command("keypad", Json{{"keys", "5"}})["sent"], Json::array({false}));

    a->command("startCall", Json{{"peerId", "U2"}, {"video", false}});
    ASSERT_TRUE(waitUntil([&] { return b->phase() == "CallPhase.ringing"; }, 20000)) << b->output().toStdString();
    b->command("acceptCall", Json{{"video", false}});
    ASSERT_TRUE(bothInCall());
    // B hears A's tone, and no key yet.
    ASSERT_TRUE(waitUntil([&] { return b->command("hears", Json{{"hzA", 440.0}})["hears"] == true; }, 30000));
    const std::size_t from = b->command("hears", Json{{"hzA", 770.0}})["samples"].get<std::size_t>();
    EXPECT_EQ(b->command("hears", Json{{"hzA", 770.0}, {"hzB", 1336.0}})["hears"], false);

    const Json pressed = a->command("keypad", Json{{"keys", "5#"}});
    EXPECT_EQ(pressed["keypadEnabled"], true);
    EXPECT_EQ(pressed["sent"], Json::array({true, true}));

    // "5" is 770 + 1336 Hz, "#" 941 + 1477 Hz, both played out at B.
    const auto heard = [&](double low, double high) {
        return b->command("hears", Json{{"hzA", low}, {"hzB", high}, {"from", from}})["hears"] == true;
    };
    EXPECT_TRUE(waitUntil([&] { return heard(770.0, 1336.0); }, 30000)) << b->output().toStdString();
    EXPECT_TRUE(waitUntil([&] { return heard(941.0, 1477.0); }, 30000));
    // The B side sent no keys: A hears none.
    EXPECT_EQ(a->command("hears", Json{{"hzA", 770.0}, {"hzB", 1336.0}})["hears"], false);
}

TEST_F(EngineHosts, ACutPathIsRestartedAndRecoversOrEndsSixtySecondsLaterWithoutHangUp)
{
    ASSERT_NO_FATAL_FAILURE(startRealHosts());
    auto& a = caller_;
    auto& b = callee_;
    a->command("startCall", Json{{"peerId", "U2"}, {"video", false}});
    ASSERT_TRUE(waitUntil([&] { return b->phase() == "CallPhase.ringing"; }, 20000)) << b->output().toStdString();
    b->command("acceptCall", Json{{"video", false}});
    ASSERT_TRUE(bothInCall());
    a->advance(3000);
    const auto offersFromA = [&] {
        std::vector<Json> out;
        for (const auto& inv : callHub().invocations())
            if (inv.target == QLatin1String("SendOffer") && router->userOf(inv) == QLatin1String("U1"))
                out.push_back(inv.arguments);
        return out;
    };
    const auto hangUpsFromA = [&] {
        int n = 0;
        for (const auto& inv : callHub().invocations())
            n += inv.target == QLatin1String("SendHangUp") && router->userOf(inv) == QLatin1String("U1") ? 1 : 0;
        return n;
    };
    const std::size_t offersBefore = offersFromA().size();

    // B's network goes: A's checks go unanswered and the stack says so.
    b->command("cutPath", Json{{"cut", true}});
    ASSERT_TRUE(waitUntil([&] { return a->state()["status"] == "Reconnecting…"; }, 30000)) << a->state().dump();
    // After the first back-off A offers an ICE restart as a renegotiation.
    a->advance(1300);
    ASSERT_TRUE(waitUntil([&] { return offersFromA().size() == offersBefore + 1; }, 10000));
    EXPECT_EQ(offersFromA().back()[1]["renegotiation"], true);
    // Back again: the restarted connection carries the call on, its duration too.
    b->command("cutPath", Json{{"cut", false}});
    ASSERT_TRUE(waitUntil(
        [&] {
            a->advance(100);
            return inCall(*a);
        },
        30000))
        << a->state().dump();
    EXPECT_GE(a->state()["durationSeconds"].get<int>(), 4);
    EXPECT_EQ(a->phase(), "CallPhase.inCall");

    // Gone for good: the call ends 60 s after the drop, and A sends no hang-up.
    b->command("cutPath", Json{{"cut", true}});
    ASSERT_TRUE(waitUntil([&] { return a->state()["status"] != "Connected"; }, 30000)) << a->state().dump();
    a->advance(59000, 500);
    EXPECT_EQ(a->phase(), "CallPhase.inCall");
    a->advance(1500, 500);
    ASSERT_TRUE(waitUntil([&] { return a->phase() == "CallPhase.idle"; }, 10000)) << a->state().dump();
    EXPECT_EQ(hangUpsFromA(), 0);
}

// Tokens as the backend hands them out: each lives two minutes on the
// server's clock and is revoked when its refresh token is used; a hub
// connection belongs to the user of its token only while that token lives.
class RenewingEngineHosts : public EngineHosts {
protected:
    static constexpr qint64 kLifetimeSecs = 120;
    void SetUp() override
    {
        EngineHosts::SetUp();
        router = std::make_unique<FakeCallHub>(callHub(),
                                               [this](const FakeSignalRHub::Client& c) { return liveUser(c.token); });
        callHub().setTokenCheck([this](const QString& token) { return !liveUser(token).isEmpty(); });
        backend->route("POST", "/token/refresh", [this](const RecordedRequest& r) {
            const QString refresh = QString::fromStdString(r.json.value("refreshToken", std::string()));
            const auto it = refreshOwners_.find(refresh);
            if (it == refreshOwners_.end())
                return FakeResponse::json(401, Json{{"success", false}, {"message", "Invalid refresh token."}});
            const QString user = it->second.first;
            access_.erase(it->second.second);
            refreshOwners_.erase(it);
            const Issued next = issue(user);
            ++renewals_[user];
            return FakeResponse::envelope(Json{{"token", next.token.toStdString()},
                                               {"refreshToken", next.refresh.toStdString()},
                                               {"userId", user.toStdString()},
                                               {"expireDate", toIso(next.expires).toStdString()},
                                               {"refreshTokenExpireDate", "2099-01-01T00:00:00.000Z"}});
        });
    }
    struct Issued {
        QString token;
        QString refresh;
        QDateTime expires;
    };
    Issued issue(const QString& user)
    {
        const int n = ++serial_;
        Issued out{QStringLiteral("tok-%1-%2").arg(user).arg(n), QStringLiteral("ref-%1-%2").arg(user).arg(n),
                   clock.now().addSecs(kLifetimeSecs)};
        access_[out.token] = {user, out.expires};
        refreshOwners_[out.refresh] = {user, out.token};
        return out;
    }
    static QString toIso(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }
    QString liveUser(const QString& token) const
    {
        const auto it = access_.find(token);
        return it != access_.end() && it->second.second >= clock.now() ? it->second.first : QString();
    }
    std::unique_ptr<EngineHost> renewingHost(const QString& user)
    {
        auto h = std::make_unique<EngineHost>(EngineHost::Options{.apiBase = backend->baseUrl()});
        EXPECT_TRUE(h->start()) << h->output().toStdString();
        const Issued tokens = issue(user);
        h->command("signIn",
                   Json{{"userId", user.toStdString()},
                        {"token", tokens.token.toStdString()},
                        {"refreshToken", tokens.refresh.toStdString()},
                        {"expiresInSeconds", kLifetimeSecs}});
        return h;
    }
    // Every clock moves on together, the hub pinging as a real one does.
    void advanceAll(qint64 ms)
    {
        for (qint64 t = 0; t < ms; t += 5000) {
            const qint64 chunk = std::min<qint64>(5000, ms - t);
            caller_->advance(chunk);
            callee_->advance(chunk);
            clock.advance(chunk);
            callHub().sendPing();
            waitUntil([] { return false; }, 20);
        }
    }

    std::map<QString, std::pair<QString, QDateTime>> access_;
    std::map<QString, std::pair<QString, QString>> refreshOwners_;
    std::map<QString, int> renewals_;
    int serial_ = 0;
};

TEST_F(RenewingEngineHosts, ACallHeldAcrossATokenRenewalEndsOnBothSidesAndTheNextCallConnects)
{
    caller_ = renewingHost("U1");
    callee_ = renewingHost("U2");
    initialize(*caller_);
    initialize(*callee_);
    auto& a = caller_;
    auto& b = callee_;
    a->command("startCall", Json{{"peerId", "U2"}, {"video", false}});
    ASSERT_TRUE(waitUntil([&] { return b->phase() == "CallPhase.ringing"; }, 20000)) << b->output().toStdString();
    b->command("acceptCall", Json{{"video", false}});
    ASSERT_TRUE(bothInCall());

    // Past each side's renewal and past the first tokens' lifetime: the call
    // goes on as it was, both hubs now on renewed tokens.
    advanceAll(130000);
    EXPECT_GE(renewals_["U1"], 1);
    EXPECT_GE(renewals_["U2"], 1);
    EXPECT_TRUE(inCall(*a)) << a->state().dump();
    EXPECT_TRUE(inCall(*b)) << b->state().dump();

    // The hang-up reaches the peer; both are idle, their hubs up.
    a->command("endCall");
    ASSERT_TRUE(waitUntil([&] { return b->phase() == "CallPhase.idle"; }, 10000))
        << b->state().dump() << b->output().toStdString();
    EXPECT_EQ(b->state()["status"], "Call ended by remote");
    EXPECT_EQ(a->phase(), "CallPhase.idle");
    EXPECT_EQ(a->state()["hubConnected"], true);
    EXPECT_EQ(b->state()["hubConnected"], true);
    EXPECT_EQ(router->liveConnections("U1"), 1);
    EXPECT_EQ(router->liveConnections("U2"), 1);

    // A second call rings and connects.
    a->command("startCall", Json{{"peerId", "U2"}, {"video", false}});
    ASSERT_TRUE(waitUntil([&] { return b->phase() == "CallPhase.ringing"; }, 20000)) << b->output().toStdString();
    b->command("acceptCall", Json{{"video", false}});
    ASSERT_TRUE(bothInCall());
}

TEST_F(EngineHosts, TheControlSocketWantsTheKeyFirst)
{
    auto a = host("U1", "tok-1");
    // Whatever port the host listens on, a stranger without the key is cut off
    // and the host goes on serving its own client.
    const QRegularExpression ready(QStringLiteral("engine_host ready (\\d+) "));
    const QRegularExpressionMatch match = ready.match(a->output());
    ASSERT_TRUE(match.hasMatch());
    QTcpSocket stranger;
    stranger.connectToHost(QHostAddress::LocalHost, quint16(match.captured(1).toUInt()));
    ASSERT_TRUE(waitUntil([&] { return stranger.state() == QAbstractSocket::ConnectedState; }));
    stranger.write("{\"id\": 1, \"cmd\": \"quit\"}\n");
    ASSERT_TRUE(waitUntil([&] { return stranger.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(a->state()["phase"], "CallPhase.idle");
    EXPECT_THROW(a->command("noSuchCommand"), EngineHostError);
}

}  // namespace
