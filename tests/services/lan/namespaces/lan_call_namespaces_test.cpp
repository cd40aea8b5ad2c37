// Installations in network namespaces of their own, joined by a bridge as
// computers on one network segment: they find each other by their multicast
// beacons while the backend cannot be reached, and lose each other when one
// of them goes quiet; another holder of the LAN key cannot take a user's
// place, while the user itself is followed to a new address. Each
// installation is the real call engine in an engine host, on its own
// virtual clock. Needs root (network namespaces); fails when it cannot set
// them up.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <optional>

#include "tests/support/async_test.h"
#include "tests/support/engine_host_client.h"
#include "tests/support/lan_namespaces.h"

namespace casoru {
namespace {

using casoru::testing::EngineHost;
using casoru::testing::LanNamespaces;
using casoru::testing::waitUntil;
using Json = nlohmann::ordered_json;

const QString kNamespacesKey = QStringLiteral("MDEyMzQ1Njc4OWFiY2RlZg==");

class LanCallNamespaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(net.ok()) << "cannot set up the network namespaces: " << net.problem().toStdString();
    }

    std::unique_ptr<EngineHost> host(int i, const QString& user, const QString& peers,
                                     const QString& apiBase = QString())
    {
        return hostIn(net, i, user, peers, apiBase);
    }
    // A host driven over its namespace's control link when the set has them.
    static std::unique_ptr<EngineHost> hostIn(LanNamespaces& where, int i, const QString& user, const QString& peers,
                                              const QString& apiBase = QString(), bool overControlLink = false)
    {
        auto h = std::make_unique<EngineHost>(
            EngineHost::Options{.apiBase = apiBase.isEmpty() ? where.deadBackend() : apiBase,
                                .peers = peers,
                                .netns = where.ns(i),
                                .listen = overControlLink ? where.controlAddress(i) : where.address(i),
                                .networks = QStringLiteral("outside")});
        EXPECT_TRUE(h->start()) << h->output().toStdString();
        h->signIn(user, QStringLiteral("tok-") + user, QStringLiteral("refresh-") + user);
        h->command(QStringLiteral("lanKey"), Json{{"keyId", "K1"}, {"psk", kNamespacesKey.toStdString()}});
        return h;
    }
    static std::vector<QString> peersOf(EngineHost& h)
    {
        std::vector<QString> out;
        const Json state = h.state();
        for (const Json& p : state["lanPeers"])
            out.push_back(QString::fromStdString(p.value("userId", std::string())) + QLatin1Char('@') +
                          QString::fromStdString(p.value("address", std::string())));
        return out;
    }
    // The clocks move together, a step at a time, while the network answers.
    // A reply can be taken only once: each one that came is kept while the
    // others are awaited (asking for all again each time waited out the
    // whole limit on every step).
    static void advanceAll(std::initializer_list<EngineHost*> hosts, qint64 ms, qint64 stepMs = 250)
    {
        for (qint64 t = 0; t < ms; t += stepMs) {
            struct Sent {
                EngineHost* host;
                int id;
                std::optional<Json> reply;
            };
            std::vector<Sent> sent;
            for (EngineHost* h : hosts)
                sent.push_back({h, h->send(QStringLiteral("advance"), Json{{"ms", std::min(stepMs, ms - t)}}), {}});
            const bool moved = waitUntil(
                [&] {
                    bool all = true;
                    for (Sent& s : sent) {
                        if (!s.reply)
                            s.reply = s.host->reply(s.id);
                        all = all && s.reply.has_value();
                    }
                    return all;
                },
                10000);
            std::string outputs;
            if (!moved) {
                for (const Sent& s : sent)
                    outputs += s.host->output().toStdString() + "\n";
            }
            ASSERT_TRUE(moved) << "a clock did not move: " << outputs;
        }
    }
    static void advanceBoth(EngineHost& a, EngineHost& b, qint64 ms, qint64 stepMs = 250)
    {
        advanceAll({&a, &b}, ms, stepMs);
    }
    static std::vector<Json> lanMessagesOf(EngineHost& h)
    {
        const Json state = h.state();
        return std::vector<Json>(state["lanMessages"].begin(), state["lanMessages"].end());
    }

    LanNamespaces net;
};

TEST_F(LanCallNamespaces, EachSeesTheOtherWithinTwoSecondsAndASilentPeerGoesAfterEightToSixteen)
{
    auto a = host(0, "U1", "fake");
    auto b = host(1, "U2", "fake");
    a->command(QStringLiteral("lanOn"), Json{{"displayName", "Ada Lane"}});
    b->command(QStringLiteral("lanOn"), Json{{"displayName", "Mia Chen"}});
    advanceBoth(*a, *b, 2000);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return peersOf(*a).size() == 1 && peersOf(*b).size() == 1; }, 3000))
        << a->output().toStdString() << "\n"
        << b->output().toStdString();
    EXPECT_EQ(peersOf(*a), std::vector<QString>{"U2@" + net.address(1)});
    EXPECT_EQ(peersOf(*b), std::vector<QString>{"U1@" + net.address(0)});
    EXPECT_EQ(a->state()["lanPeers"][0]["name"], "Mia Chen");

    // B stops: its last beacon went out at most 2 s ago.
    b->command(QStringLiteral("lanOff"));
    EXPECT_TRUE(b->state()["lanPeers"].empty());
    a->advance(5500, 250);  // at most 7.5 s since its last beacon
    EXPECT_EQ(peersOf(*a).size(), 1u);
    a->advance(11000, 250);  // at least 16.5 s
    EXPECT_TRUE(peersOf(*a).empty());
}

// A backend out of reach the hard way: connections are taken and never
// answered, so whatever waits on it waits until its own time-out.
class LanCallSilentBackend {
public:
    explicit LanCallSilentBackend(const QString& address)
    {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection())
                held_.push_back(s);
        });
        server_.listen(QHostAddress(address), 0);
    }
    bool listening() const { return server_.isListening(); }
    QString base() const
    {
        return QStringLiteral("https://%1:%2").arg(server_.serverAddress().toString()).arg(server_.serverPort());
    }
    int connections() const { return int(held_.size()); }

private:
    QTcpServer server_;
    std::vector<QTcpSocket*> held_;  // children of the server
};

TEST_F(LanCallNamespaces, ACallWithTheBackendOutOfReachReachesInCallAndEndsWhenThePeerLeaves)
{
    LanCallSilentBackend backend(net.bridgeAddress());
    ASSERT_TRUE(backend.listening());
    auto a = host(0, "U1", "real", backend.base());
    auto b = host(1, "U2", "real", backend.base());
    a->command(QStringLiteral("lanOn"), Json{{"displayName", "Ada Lane"}});
    b->command(QStringLiteral("lanOn"), Json{{"displayName", "Mia Chen"}});
    advanceBoth(*a, *b, 2000);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return peersOf(*a).size() == 1 && peersOf(*b).size() == 1; }, 3000));

    // Nothing is waited for on the backend: B rings at once, by A's LAN name.
    const int placed = a->send(QStringLiteral("startCall"), Json{{"peerId", "U2"}, {"video", false}});
    ASSERT_TRUE(waitUntil([&] { return b->phase() == "CallPhase.ringing"; }, 20000))
        << a->output().toStdString() << "\n"
        << b->output().toStdString();
    std::optional<Json> placedReply;
    EXPECT_EQ(b->state()["pendingCallerName"], "Ada Lane");
    ASSERT_TRUE(waitUntil([&] { return (placedReply = a->reply(placed)).has_value(); }, 10000));
    EXPECT_FALSE(placedReply->contains("error")) << placedReply->dump();
    b->command(QStringLiteral("acceptCall"), Json{{"video", false}});
    ASSERT_TRUE(waitUntil([&] { return a->phase() == "CallPhase.inCall" && b->phase() == "CallPhase.inCall"; }, 30000))
        << a->state().dump() << "\n"
        << b->state().dump();
    EXPECT_EQ(a->state()["hubConnected"], false);
    // Both tried the backend beside the call, and are still waiting on it.
    EXPECT_GE(backend.connections(), 2);

    // B drops off the network: A cannot reach it over the LAN, and with no
    // hub to fall back on the call ends.
    // The status is read with the phase that ends the call: the backend's
    // own start gives up in its own time and may say so afterwards.
    ASSERT_TRUE(net.setLink(1, false));
    Json ended;
    ASSERT_TRUE(waitUntil(
        [&] {
            a->advance(500, 250);
            ended = a->state();
            return ended["phase"] == "CallPhase.idle";
        },
        90000))
        << ended.dump() << "\n"
        << a->output().toStdString();
    EXPECT_EQ(ended["status"], "Peer left the network") << a->output().toStdString();
    // Back on the network, B's goodbye reaches A at once instead of waiting
    // out its time-out as B's host ends.
    EXPECT_TRUE(net.setLink(1, true));
}

bool lanCallConnects(const QString& address, int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(address), quint16(port));
    return socket.waitForConnected(3000);
}

TEST_F(LanCallNamespaces, AnotherKeyHolderCannotTakeAUsersPlaceButTheUserIsFollowedToItsNewAddress)
{
    // Each host is driven over a link of its own, so that moving an
    // address leaves the test's hold on it alone.
    LanNamespaces lan(3, true);
    ASSERT_TRUE(lan.ok()) << lan.problem().toStdString();
    auto ada = hostIn(lan, 0, "U1", "fake", {}, true);
    auto mia = hostIn(lan, 1, "U2", "fake", {}, true);
    ada->command(QStringLiteral("lanOn"), Json{{"displayName", "Ada Lane"}});
    mia->command(QStringLiteral("lanOn"), Json{{"displayName", "Mia Chen"}});
    advanceBoth(*ada, *mia, 2000, 1000);
    ASSERT_TRUE(waitUntil([&] { return peersOf(*ada).size() == 1 && peersOf(*mia).size() == 1; }, 3000))
        << ada->output().toStdString();
    const std::vector<QString> miaAtHome{"U2@" + lan.address(1)};
    ASSERT_EQ(peersOf(*ada), miaAtHome);
    const std::string miasInstallation = ada->state()["lanPeers"][0]["installationId"];
    EXPECT_EQ(miasInstallation.size(), 43u) << "her beacons name her installation";
    // Her LAN server answers where her beacons come from, and on no other
    // network of her computer.
    const int miasPort = ada->state()["lanPeers"][0]["port"];
    EXPECT_TRUE(lanCallConnects(lan.address(1), miasPort));
    EXPECT_FALSE(lanCallConnects(lan.controlAddress(1), miasPort));

    // A third computer holds the same LAN key and announces Mia's user id
    // from its own address, for as long as it likes.
    auto eve = hostIn(lan, 2, "U2", "fake", {}, true);
    eve->command(QStringLiteral("lanOn"), Json{{"displayName", "Mia Chen"}});
    advanceAll({ada.get(), mia.get(), eve.get()}, 6000, 1000);
    ASSERT_TRUE(waitUntil([&] { return peersOf(*eve).size() == 1; }, 3000)) << eve->output().toStdString();
    EXPECT_EQ(peersOf(*ada), miaAtHome) << ada->output().toStdString();
    EXPECT_TRUE(ada->output().contains("ignored a claim on U2 from " + lan.address(2))) << ada->output().toStdString();

    // What it posts as Mia is refused once Ada has waited the time a beacon
    // of Mia's from there would take; what Mia posts arrives.
    const int posted = eve->send(QStringLiteral("lanMessage"), Json{{"toUserId", "U1"}, {"text", "from eve"}});
    ASSERT_TRUE(
        waitUntil([&] { return ada->output().contains("waiting for the beacon of U2 from " + lan.address(2)); }, 5000))
        << ada->output().toStdString();
    ada->advance(3000, 250);
    std::optional<Json> refused;
    ASSERT_TRUE(waitUntil([&] { return (refused = eve->reply(posted)).has_value(); }, 5000));
    EXPECT_EQ(refused->value("error", std::string()), "LAN peer rejected the request") << refused->dump();
    EXPECT_EQ(mia->command(QStringLiteral("lanMessage"), Json{{"toUserId", "U1"}, {"text", "from mia"}}), Json(true));
    std::vector<Json> heard;
    ASSERT_TRUE(waitUntil([&] { return (heard = lanMessagesOf(*ada)).size() == 1; }, 5000));
    EXPECT_EQ(heard[0]["from"], "U2");
    EXPECT_EQ(heard[0]["payload"]["text"], "from mia");

    // Mia's computer gets a new address: its own signed beacons move her
    // entry there, and its server follows.
    ASSERT_TRUE(lan.moveTo(1, 9));
    const std::vector<QString> miaMoved{"U2@" + lan.address(1)};
    // Within a few beacons (virtual time: the hosts may be slow to answer).
    bool followed = false;
    for (int s = 0; s < 12 && !followed; ++s) {
        advanceAll({ada.get(), mia.get(), eve.get()}, 1000, 1000);
        followed = peersOf(*ada) == miaMoved;
    }
    ASSERT_TRUE(followed) << ada->output().toStdString() << "\n" << mia->output().toStdString();
    EXPECT_EQ(mia->command(QStringLiteral("lanMessage"), Json{{"toUserId", "U1"}, {"text", "moved"}}), Json(true));
    ASSERT_TRUE(waitUntil([&] { return (heard = lanMessagesOf(*ada)).size() == 2; }, 5000))
        << ada->output().toStdString();
    EXPECT_EQ(heard[1]["payload"]["text"], "moved");
    advanceAll({ada.get(), mia.get(), eve.get()}, 4000, 1000);
    EXPECT_EQ(peersOf(*ada), miaMoved);
    EXPECT_EQ(ada->state()["lanPeers"][0]["installationId"], miasInstallation);
}

}  // namespace
}  // namespace casoru
