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
using casoru::testing::lanTestInstallationBeacon;
using casoru::testing::runSync;
using casoru::testing::waitUntil;
using Json = nlohmann::ordered_json;

const QHostAddress kDiscoveryPeerAddress(QStringLiteral("10.77.0.2"));

// Feeds datagrams straight to handleDatagram() and watches three results: the peer table, the
// peersChanged emissions and the log lines. Beacons are signed with the key the base fixture
// stores for U1, so a refusal has to come from what the test varies.
class LanCallDiscoveryTest : public casoru::testing::LanCallFixture {
protected:
    void SetUp() override
    {
        // Has to come first: it signs U1 in, stores the key and registers the credentials that
        // signature checks rely on.
        LanCallFixture::SetUp();
        discovery = std::make_unique<LanCallDiscovery>(QStringLiteral("Alex Kim"), QStringLiteral("U1"), 4100);
        // Beacons from these addresses count as this computer's own; kDiscoveryPeerAddress is
        // deliberately not among them.
        discovery->setOwnAddressesForTest({QStringLiteral("10.77.0.1"), QStringLiteral("127.0.0.1")});
        emitted = std::make_unique<QSignalSpy>(discovery.get(), &LanCallDiscovery::peersChanged);
        previousLog = setDebugPrintHook([this](const QString& line) { log << line; });
    }
    void TearDown() override
    {
        // The hook writes into this fixture's log, so it is taken out before anything is torn
        // down; the spy then goes before the object it watches.
        setDebugPrintHook(previousLog);
        emitted.reset();
        discovery.reset();
        LanCallFixture::TearDown();
    }

    // Hands a datagram over and lets its signature check finish.
    void hear(const QByteArray& datagram, const QHostAddress& from = kDiscoveryPeerAddress)
    {
        // Taken before the datagram is handed over, because the outcome may already be there when
        // handleDatagram() returns. A beacon that causes none of the three changes just runs the
        // wait to its limit, which is not a failure.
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
        // The port the peer must be listed with.
        std::optional<int> port;  // none: dropped
    };
    // Each case has its own user id, since the table carries over from case to case. In "the port
    // as text" the datagram writes "5001" in quotes while the signature covers the number 5001, so
    // it passes only if the port is turned into a number before the check. The clock cases sit
    // around the 30 s window: 31 s is refused either way, 29 s is accepted.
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
        // Parsing without exceptions lets the broken datagrams through: they yield no object, so
        // the id stays empty and no peer matches it.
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
    // Three of the cases make a peer, listed in the order they were first heard; sorting the ids
    // as text would put U12 first.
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
    // Built once and sent twice on purpose: each call of beacon() draws a fresh nonce, so a second
    // call would be a new beacon and not a copy.
    const QByteArray datagram = beacon("U2", "Mia Chen", 5001);
    hear(datagram);
    ASSERT_EQ(emitted->size(), 1);
    clock.advance(500);
    // The copy from a second interface: its nonce was taken.
    hear(datagram);
    EXPECT_EQ(emitted->size(), 1);
    ASSERT_EQ(discovery->currentPeers().size(), 1u);
    // Still the time of the first hearing, 500 ms ago: a refused copy must not keep a peer alive.
    EXPECT_EQ(discovery->currentPeers()[0].lastSeen, clock.now().addMSecs(-500));
}

TEST_F(LanCallDiscoveryTest, APeerIsEmittedWhenItMovesNotWhenItIsOnlyHeardAgain)
{
    hear(beacon("U2", "Mia Chen", 5001));
    ASSERT_EQ(emitted->size(), 1);
    clock.advance(2000);
    // The table takes the new name and time, but address and port are unchanged, so no list goes
    // out.
    hear(beacon("U2", "Mia", 5001));  // a new name only
    EXPECT_EQ(emitted->size(), 1);
    EXPECT_EQ(discovery->currentPeers()[0].name, "Mia");
    EXPECT_EQ(discovery->currentPeers()[0].lastSeen, clock.now());
    hear(beacon("U2", "Mia", 5002));
    ASSERT_EQ(emitted->size(), 2);
    // Every emission carries the whole list, not just the peer that changed.
    const auto list = emitted->at(1).at(0).value<std::vector<LanCallPeer>>();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].address, "10.77.0.2");
    EXPECT_EQ(list[0].port, 5002);

    // Its installation moves: the entry follows.
    const LanInstallationIdentity mias;
    // Both beacons come from the same identity object; that is what allows the change of address
    // below. U4 was heard after U2, hence index 1.
    hear(lanTestInstallationBeacon("U4", "Sam", 5004, mias));
    ASSERT_EQ(emitted->size(), 3);
    hear(lanTestInstallationBeacon("U4", "Sam", 5004, mias), QHostAddress("10.77.0.3"));
    ASSERT_EQ(emitted->size(), 4);
    EXPECT_EQ(emitted->at(3).at(0).value<std::vector<LanCallPeer>>()[1].address, "10.77.0.3");
}

// All of these beacons carry a valid signature of the shared key, so that key alone cannot decide
// who owns an entry. An entry that names an installation follows that installation to any address;
// an entry without one is tied to the address it was first heard from.
TEST_F(LanCallDiscoveryTest, AUserIdsEntryKeepsToTheInstallationThatMadeIt)
{
    const LanInstallationIdentity mia;
    const LanInstallationIdentity eve;
    const QHostAddress home("10.77.0.2");
    const QHostAddress elsewhere("10.77.0.3");
    // Mia's entry, made by her installation; Sam's, by one that names none.
    hear(lanTestInstallationBeacon("U2", "Mia", 5002, mia), home);
    hear(beacon("U3", "Sam", 5003), home);
    ASSERT_EQ(discovery->currentPeers().size(), 2u);
    ASSERT_EQ(discovery->currentPeers()[0].installationId, mia.id());
    ASSERT_TRUE(discovery->currentPeers()[1].installationId.isEmpty());

    struct Case {
        const char* what;
        QByteArray datagram;
        QHostAddress from;
        const char* address;  // the entry's address afterwards
        int port;
        // Text the newest log line must contain; null leaves the log unchecked.
        const char* logged;
    };
    const Case cases[] = {
        {"another installation, from its own address", lanTestInstallationBeacon("U2", "Mia", 6000, eve), elsewhere,
         "10.77.0.2", 5002, "ignored a claim on U2 from 10.77.0.3"},
        {"another installation, from Mia's address", lanTestInstallationBeacon("U2", "Mia", 6000, eve), home,
         "10.77.0.2", 5002, "ignored a claim on U2 from 10.77.0.2"},
        {"a beacon naming no installation", beacon("U2", "Mia", 6000), home, "10.77.0.2", 5002,
         "ignored a claim on U2"},
        {"Mia's id, signed by another", lanTestInstallationBeacon("U2", "Mia", 6000, eve, mia.id()), elsewhere,
         "10.77.0.2", 5002, "installation's signature is refused"},
        {"Mia's installation, moved", lanTestInstallationBeacon("U2", "Mia", 5012, mia), elsewhere, "10.77.0.3", 5012,
         "peer moved"},
        {"Sam from elsewhere", beacon("U3", "Sam", 6000), elsewhere, "10.77.0.2", 5003, "ignored a claim on U3"},
        {"an installation claiming Sam's entry", lanTestInstallationBeacon("U3", "Sam", 6000, eve), elsewhere,
         "10.77.0.2", 5003, "ignored a claim on U3"},
        {"Sam from his address, on a new port", beacon("U3", "Sam", 5013), home, "10.77.0.2", 5013, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype lines = log.size();
        // The datagrams were all signed when the array was built; eight steps of 100 ms keep the
        // last one well inside the 30 s window.
        clock.advance(100);
        hear(c.datagram, c.from);
        const QString uid = QString::fromStdString(Json::parse(c.datagram.toStdString())["uid"]);
        std::optional<LanCallPeer> entry;
        for (const LanCallPeer& p : discovery->currentPeers())
            if (p.userId == uid)
                entry = p;
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->address, c.address);
        EXPECT_EQ(entry->port, c.port);
        if (c.logged) {
            ASSERT_GT(log.size(), lines);
            EXPECT_TRUE(log.back().contains(QLatin1String(c.logged))) << log.back().toStdString();
        }
    }
    // An unnamed entry never takes on an id from a datagram: the
    // installation that refreshed it from its address cannot move it either.
    hear(lanTestInstallationBeacon("U3", "Sam", 5013, eve), home);
    // Had the beacon before this one put eve's id on Sam's entry, this one would count as an
    // installation moving and change the address.
    hear(lanTestInstallationBeacon("U3", "Sam", 5013, eve), elsewhere);
    EXPECT_EQ(discovery->currentPeers()[1].address, "10.77.0.2");
    EXPECT_TRUE(discovery->currentPeers()[1].installationId.isEmpty());
}

// Peers are pruned on ticks 8 s apart, so how long a silent one lasts depends on where its last
// beacon fell between two ticks. Heard at 1 s, it survives the tick at 8 s and goes at 16 s.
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
    // A peer is present again, so stop() has something to clear; it must announce the empty list
    // exactly once.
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
    // A sparse beacon: no name, and the port as text.
    const auto read = LanCallDiscovery::readBeacon(R"({"t":"casoru-call","uid":"U2","port":"7","auth":"a"})");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "U2");  // no name: the user id
    EXPECT_EQ(read->port, 7);
    EXPECT_EQ(read->auth, "a");
    // The signed text is rebuilt from the values read, with the name filled in and the port as a
    // number, rather than cut out of the datagram. Sender and receiver must therefore agree on key
    // order and spacing.
    EXPECT_EQ(read->signedText, R"({"t":"casoru-call","uid":"U2","name":"U2","port":7})");
    EXPECT_FALSE(LanCallDiscovery::readBeacon(R"({"t":"casoru-call","port":7})"));
    EXPECT_FALSE(LanCallDiscovery::readBeacon(QByteArray(5000, ' ') + "{}"));
}

TEST_F(LanCallDiscoveryTest, WithoutAKeyNothingIsAccepted)
{
    secure->data().remove(LanCredentials::pskKeyFor(QStringLiteral("U1")));
    credentials = std::make_unique<LanCredentials>();
    // The assignment above destroyed the object the registry had borrowed, so the new one must be
    // registered before anything looks the credentials up.
    ServiceRegistry::current().borrow<LanCredentials>(credentials.get());
    // This beacon is correctly signed; it is refused because there is no local key to check it
    // with.
    hear(beacon("U2", "Mia Chen", 5001));
    EXPECT_TRUE(discovery->currentPeers().empty());
    EXPECT_EQ(emitted->size(), 0);
}

}  // namespace
}  // namespace casoru
