// The beacon table of LAN call discovery: which beacons make a peer, when
// the peer list is emitted, and how peers age out, on virtual time.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/core/debug_print.h"
#include "app/services/lan/lan_call_discovery.h"
#include "tests/services/lan/lan_call_fixture.h"

namespace casoru {
namespace {

using casoru::testing::kLanKey;
using casoru::testing::runSync;
using casoru::testing::waitUntil;
using Json = nlohmann::ordered_json;

const QHostAddress kDiscoveryPeerAddress(QStringLiteral("10.77.0.2"));

class LanCallDiscoveryTest : public casoru::testing::LanCallFixture {
protected:
    void SetUp() override
    {
        LanCallFixture::SetUp();
        discovery = std::make_unique<LanCallDiscovery>(QStringLiteral("Alex Kim"), QStringLiteral("U1"), 4100);
        discovery->setOwnAddressesForTest({QStringLiteral("10.77.0.1"), QStringLiteral("127.0.0.1")});
        emitted = std::make_unique<QSignalSpy>(discovery.get(), &LanCallDiscovery::peersChanged);
        previousLog = setDebugPrintHook([this](const QString& line) { log << line; });
    }
    void TearDown() override
    {
        setDebugPrintHook(previousLog);
        emitted.reset();
        discovery.reset();
        LanCallFixture::TearDown();
    }

    // Hands a datagram over and lets its signature check finish.
    void hear(const QByteArray& datagram, const QHostAddress& from = kDiscoveryPeerAddress)
    {
        const qsizetype before = log.size();
        const std::size_t peers = discovery->currentPeers().size();
        const qsizetype emits = emitted->size();
        discovery->handleDatagram(datagram, from);
        // Settled once the table changed, the list went out or a line was logged.
        waitUntil(
            [&] { return log.size() > before || discovery->currentPeers().size() != peers || emitted->size() > emits; },
            500);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<LanCallDiscovery> discovery;
    std::unique_ptr<QSignalSpy> emitted;
    QStringList log;
    DebugPrintHook previousLog;
};

TEST_F(LanCallDiscoveryTest, BeaconsThatMakeAPeerAndBeaconsThatAreDropped)
{
    struct Case {
        const char* name;
        QByteArray datagram;
        QHostAddress from;
        std::optional<int> port;  // none: dropped
    };
    const Case cases[] = {
        {"an integer port", beacon("U2", "Mia Chen", 5001), kDiscoveryPeerAddress, 5001},
        {"the port as text", beacon("U3", "Sam", "5001", 0, kLanKey, 5001), kDiscoveryPeerAddress, 5001},
        {"port 0", beacon("U4", "Sam", 0), kDiscoveryPeerAddress, std::nullopt},
        {"a negative port", beacon("U5", "Sam", -1), kDiscoveryPeerAddress, std::nullopt},
        {"a port that is no number", beacon("U6", "Sam", "abc"), kDiscoveryPeerAddress, std::nullopt},
        {"a port past 65535", beacon("U7", "Sam", 70000), kDiscoveryPeerAddress, std::nullopt},
        {"the own user id", beacon("U1", "Alex Kim", 5001), kDiscoveryPeerAddress, std::nullopt},
        {"from this computer", beacon("U8", "Other account", 5001), QHostAddress("10.77.0.1"), std::nullopt},
        {"another key", beacon("U9", "Eve", 5001, 0, QStringLiteral("b3RoZXJrZXlvdGhlcmtleQ==")), kDiscoveryPeerAddress,
         std::nullopt},
        {"a clock 31 s ahead", beacon("U10", "Late", 5001, 31), kDiscoveryPeerAddress, std::nullopt},
        {"a clock 31 s behind", beacon("U11", "Early", 5001, -31), kDiscoveryPeerAddress, std::nullopt},
        {"a clock 29 s behind", beacon("U12", "Close", 5001, -29), kDiscoveryPeerAddress, 5001},
        {"unsigned", R"({"t":"casoru-call","uid":"U13","name":"N","port":5001})", kDiscoveryPeerAddress, std::nullopt},
        {"another type", R"({"t":"other","uid":"U14","name":"N","port":5001,"auth":"K1:1:n:m"})", kDiscoveryPeerAddress,
         std::nullopt},
        {"not JSON", "casoru-call U15", kDiscoveryPeerAddress, std::nullopt},
        {"a JSON list", "[1,2]", kDiscoveryPeerAddress, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json sent = Json::parse(c.datagram.toStdString(), nullptr, false);
        const QString uid = sent.is_object() && sent.contains("uid") ? QString::fromStdString(sent["uid"]) : QString();
        const qsizetype lines = log.size();
        hear(c.datagram, c.from);
        std::optional<int> port;
        for (const LanCallPeer& p : discovery->currentPeers()) {
            if (p.userId == uid)
                port = p.port;
        }
        EXPECT_EQ(port, c.port);
        // A dropped beacon leaves one line (the own id aside: that is no fault).
        if (!c.port && uid != QLatin1String("U1")) {
            EXPECT_EQ(log.size(), lines + 1);
        }
    }
    const std::vector<LanCallPeer> peers = discovery->currentPeers();
    ASSERT_EQ(peers.size(), 3u);
    EXPECT_EQ(peers[0].userId, "U2");
    EXPECT_EQ(peers[0].name, "Mia Chen");
    EXPECT_EQ(peers[0].address, "10.77.0.2");
    EXPECT_EQ(peers[0].lastSeen, clock.now());
    EXPECT_EQ(peers[1].userId, "U3");
    EXPECT_EQ(peers[2].userId, "U12");
}

TEST_F(LanCallDiscoveryTest, TheSameDatagramTwiceCountsOnce)
{
    const QByteArray datagram = beacon("U2", "Mia Chen", 5001);
    hear(datagram);
    ASSERT_EQ(emitted->size(), 1);
    clock.advance(500);
    // The copy from a second interface: its nonce was taken.
    hear(datagram);
    EXPECT_EQ(emitted->size(), 1);
    ASSERT_EQ(discovery->currentPeers().size(), 1u);
    EXPECT_EQ(discovery->currentPeers()[0].lastSeen, clock.now().addMSecs(-500));
}

TEST_F(LanCallDiscoveryTest, APeerIsEmittedWhenItMovesNotWhenItIsOnlyHeardAgain)
{
    hear(beacon("U2", "Mia Chen", 5001));
    ASSERT_EQ(emitted->size(), 1);
    clock.advance(2000);
    hear(beacon("U2", "Mia", 5001));  // a new name only
    EXPECT_EQ(emitted->size(), 1);
    EXPECT_EQ(discovery->currentPeers()[0].name, "Mia");
    EXPECT_EQ(discovery->currentPeers()[0].lastSeen, clock.now());
    hear(beacon("U2", "Mia", 5002));
    EXPECT_EQ(emitted->size(), 2);
    hear(beacon("U2", "Mia", 5002), QHostAddress("10.77.0.3"));
    ASSERT_EQ(emitted->size(), 3);
    const auto list = emitted->at(2).at(0).value<std::vector<LanCallPeer>>();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].address, "10.77.0.3");
    EXPECT_EQ(list[0].port, 5002);
}

TEST_F(LanCallDiscoveryTest, ASilentPeerGoesBetweenEightAndSixteenSecondsAfterItsLastBeacon)
{
    runSync(discovery->start());
    clock.advance(1000);
    hear(beacon("U2", "Mia Chen", 5001));  // heard at 1 s
    ASSERT_EQ(discovery->currentPeers().size(), 1u);
    clock.advance(7000);  // the prune at 8 s: 7 s old
    EXPECT_EQ(discovery->currentPeers().size(), 1u);
    clock.advance(8000);  // the prune at 16 s: 15 s old
    EXPECT_TRUE(discovery->currentPeers().empty());
    EXPECT_TRUE(emitted->back().at(0).value<std::vector<LanCallPeer>>().empty());

    hear(beacon("U3", "Sam", 5003));
    ASSERT_EQ(discovery->currentPeers().size(), 1u);
    const qsizetype before = emitted->size();
    discovery->stop();
    EXPECT_FALSE(discovery->isRunning());
    EXPECT_TRUE(discovery->currentPeers().empty());
    ASSERT_EQ(emitted->size(), before + 1);
    EXPECT_TRUE(emitted->back().at(0).value<std::vector<LanCallPeer>>().empty());
}

TEST_F(LanCallDiscoveryTest, BeaconsAreReadAsTheWireHasThem)
{
    EXPECT_EQ(LanCallDiscovery::signedBeaconText("U1", "Alex Kim", 4100),
              R"({"t":"casoru-call","uid":"U1","name":"Alex Kim","port":4100})");
    const auto read = LanCallDiscovery::readBeacon(R"({"t":"casoru-call","uid":"U2","port":"7","auth":"a"})");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "U2");  // no name: the user id
    EXPECT_EQ(read->port, 7);
    EXPECT_EQ(read->auth, "a");
    EXPECT_EQ(read->signedText, R"({"t":"casoru-call","uid":"U2","name":"U2","port":7})");
    EXPECT_FALSE(LanCallDiscovery::readBeacon(R"({"t":"casoru-call","port":7})"));
    EXPECT_FALSE(LanCallDiscovery::readBeacon(QByteArray(5000, ' ') + "{}"));
}

TEST_F(LanCallDiscoveryTest, WithoutAKeyNothingIsAccepted)
{
    secure->data().remove(LanCredentials::pskKeyFor(QStringLiteral("U1")));
    credentials = std::make_unique<LanCredentials>();
    ServiceRegistry::current().borrow<LanCredentials>(credentials.get());
    hear(beacon("U2", "Mia Chen", 5001));
    EXPECT_TRUE(discovery->currentPeers().empty());
    EXPECT_EQ(emitted->size(), 0);
}

}  // namespace
}  // namespace casoru
