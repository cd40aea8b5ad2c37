// Two installations in network namespaces of their own, joined by a bridge
// as two computers on one network segment: they find each other by their
// multicast beacons, call each other over the LAN while the backend cannot
// be reached, and the call ends when one of them drops off the network.
// Each installation is the real call engine in an engine host, on its own
// virtual clock. Needs root (network namespaces); fails when it cannot set
// them up.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include "tests/support/async_test.h"
#include "tests/support/engine_host_client.h"

namespace casoru {
namespace {

using casoru::testing::EngineHost;
using casoru::testing::waitUntil;
using Json = nlohmann::ordered_json;

const QString kNamespacesKey = QStringLiteral("MDEyMzQ1Njc4OWFiY2RlZg==");

// Two namespaces, each with one veth link into a bridge in this namespace,
// on a /24 of their own; gone with the object.
class LanNamespaces {
public:
    LanNamespaces()
    {
        const qint64 pid = QCoreApplication::applicationPid();
        const QString tag = QString::number(pid % 100000);
        subnet_ = QStringLiteral("10.231.%1.").arg(pid % 250);
        ns_ = {QStringLiteral("casoru-lan-a-") + tag, QStringLiteral("casoru-lan-b-") + tag};
        bridge_ = QStringLiteral("cbr") + tag;
        links_ = {QStringLiteral("cva") + tag, QStringLiteral("cvb") + tag};
        ok_ = run({"link", "add", bridge_, "type", "bridge", "mcast_snooping", "0"}) &&
            run({"addr", "add", subnet_ + "254/24", "dev", bridge_}) && run({"link", "set", bridge_, "up"});
        for (int i = 0; ok_ && i < 2; ++i) {
            const QString inside = QStringLiteral("eth0");
            ok_ = run({"netns", "add", ns_[i]}) &&
                run({"link", "add", links_[i], "type", "veth", "peer", "name", inside, "netns", ns_[i]}) &&
                run({"link", "set", links_[i], "master", bridge_}) && run({"link", "set", links_[i], "up"}) &&
                run({"-n", ns_[i], "addr", "add", address(i) + "/24", "dev", inside}) &&
                run({"-n", ns_[i], "link", "set", inside, "up"}) && run({"-n", ns_[i], "link", "set", "lo", "up"}) &&
                run({"-n", ns_[i], "route", "add", "224.0.0.0/4", "dev", inside});
        }
    }
    ~LanNamespaces()
    {
        for (const QString& ns : ns_)
            run({"netns", "del", ns}, false);
        run({"link", "del", bridge_}, false);
    }

    bool ok() const { return ok_; }
    const QString& problem() const { return problem_; }
    QString ns(int i) const { return ns_[i]; }
    QString address(int i) const { return subnet_ + QString::number(i + 1); }
    // Nothing answers there: the backend is out of reach.
    QString deadBackend() const { return QStringLiteral("https://") + subnet_ + QStringLiteral("254:9"); }
    bool setLink(int i, bool up) { return run({"-n", ns_[i], "link", "set", "eth0", up ? "up" : "down"}); }

private:
    bool run(const QStringList& args, bool record = true)
    {
        QProcess ip;
        ip.start(QStringLiteral("ip"), args);
        if (!ip.waitForFinished(10000) || ip.exitStatus() != QProcess::NormalExit || ip.exitCode() != 0) {
            if (record && problem_.isEmpty())
                problem_ = QStringLiteral("ip ") + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                    QString::fromLocal8Bit(ip.readAllStandardError()).trimmed() + ip.errorString();
            return false;
        }
        return true;
    }

    QString subnet_;
    QStringList ns_;
    QString bridge_;
    QStringList links_;
    bool ok_ = false;
    QString problem_;
};

class LanCallNamespaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(net.ok()) << "cannot set up the network namespaces: " << net.problem().toStdString();
    }

    std::unique_ptr<EngineHost> host(int i, const QString& user, const QString& peers)
    {
        auto h = std::make_unique<EngineHost>(EngineHost::Options{.apiBase = net.deadBackend(),
                                                                  .peers = peers,
                                                                  .netns = net.ns(i),
                                                                  .listen = net.address(i),
                                                                  .networks = QStringLiteral("outside")});
        EXPECT_TRUE(h->start()) << h->output().toStdString();
        h->signIn(user, QStringLiteral("tok-") + user, QStringLiteral("refresh-") + user);
        h->command(QStringLiteral("lanKey"), Json{{"id", "K1"}, {"psk", kNamespacesKey.toStdString()}});
        return h;
    }
    static std::vector<QString> peersOf(EngineHost& h)
    {
        std::vector<QString> out;
        for (const Json& p : h.state()["lanPeers"])
            out.push_back(QString::fromStdString(p.value("userId", std::string())) + QLatin1Char('@') +
                          QString::fromStdString(p.value("address", std::string())));
        return out;
    }
    // Both clocks move together, a step at a time, while the network answers.
    static void advanceBoth(EngineHost& a, EngineHost& b, qint64 ms, qint64 stepMs = 250)
    {
        for (qint64 t = 0; t < ms; t += stepMs) {
            const int ia = a.send(QStringLiteral("advance"), Json{{"ms", std::min(stepMs, ms - t)}});
            const int ib = b.send(QStringLiteral("advance"), Json{{"ms", std::min(stepMs, ms - t)}});
            waitUntil([&] { return a.reply(ia).has_value() && b.reply(ib).has_value(); }, 10000);
        }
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
    EXPECT_TRUE(waitUntil([&] { return peersOf(*a).size() == 1 && peersOf(*b).size() == 1; }, 3000));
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

TEST_F(LanCallNamespaces, ACallOverTheLanConnectsAndEndsWhenThePeerLeavesTheNetwork)
{
    auto a = host(0, "U1", "real");
    auto b = host(1, "U2", "real");
    a->command(QStringLiteral("lanOn"), Json{{"displayName", "Ada Lane"}});
    b->command(QStringLiteral("lanOn"), Json{{"displayName", "Mia Chen"}});
    advanceBoth(*a, *b, 2000);
    ASSERT_TRUE(waitUntil([&] { return peersOf(*a).size() == 1 && peersOf(*b).size() == 1; }, 3000));
    EXPECT_FALSE(a->state()["hubConnected"].get<bool>());

    a->send(QStringLiteral("startCall"), Json{{"peerId", "U2"}, {"video", false}});
    const auto ringing = [&] {
        advanceBoth(*a, *b, 250);
        return b->state()["pendingFrom"] == "U1";
    };
    ASSERT_TRUE(waitUntil(ringing, 30000)) << a->state().dump() << "\n" << b->state().dump();
    b->send(QStringLiteral("acceptCall"), Json{{"video", false}});
    const auto inCall = [&] {
        advanceBoth(*a, *b, 250);
        return a->phase() == "CallPhase.inCall" && b->phase() == "CallPhase.inCall";
    };
    ASSERT_TRUE(waitUntil(inCall, 60000)) << a->state().dump() << "\n" << b->state().dump();

    // B's link goes: its beacons stop, and A's next candidate finds B gone.
    ASSERT_TRUE(net.setLink(1, false));
    const auto ended = [&] {
        a->advance(500, 250);
        return a->phase() == "CallPhase.idle";
    };
    ASSERT_TRUE(waitUntil(ended, 90000)) << a->state().dump();
    EXPECT_EQ(a->state()["status"], "Peer left the network");
}

}  // namespace
}  // namespace casoru
