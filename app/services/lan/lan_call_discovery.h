#pragma once
// Finds the other installations on the local network while LAN mode is on:
// announces this one with a signed UDP multicast beacon every 2 s and keeps
// a table of the installations whose beacons verify under the same LAN key,
// pruned every 8 s of peers silent for more than 8 s.
//
//   LanCallDiscovery discovery("Mia Chen", "U2", httpPort);
//   co_await discovery.start();                 // throws when 47707 cannot be bound
//   connect(&discovery, &LanCallDiscovery::peersChanged, ...);
//   discovery.currentPeers();
//   discovery.stop();                           // empty table, one empty list emitted
//
// A beacon is one compact JSON object {"t": "casoru-call", "uid", "name",
// "port", "iid", "auth", "isig"}; "auth" signs the compact text of the first
// four keys in that order with the LAN key, which every installation of the
// key holds. "iid" names this installation (LanInstallationIdentity) and
// "isig" is its own signature over the first five keys and "auth", which no
// other installation can make. Beacons from this computer (any of its own
// addresses) or carrying the own user id are dropped, as are malformed,
// unsigned, stale and replayed ones, each with one log line.
//
// The LAN key proves membership, not identity, so a user id's entry keeps
// to the installation that made it: only that installation's signed beacons
// refresh it or move it to a new address. An entry of a peer whose beacons
// name no installation is refreshed from its own address alone. Any other
// claim on a user id that the table holds is logged and ignored.
//
// Beacons go out on one interface, the one the route to the group takes
// (announcingInterface); its IPv4 addresses are looked at again before every
// beacon, and interfaceAddressesChanged tells when they moved.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

#include "app/services/lan/lan_call_peer.h"

class QUdpSocket;

namespace casoru {

class ClockTimer;

// The fields a beacon datagram carries, read without any check of its signature.
struct LanBeacon {
    QString userId;
    QString name;
    int port = 0;
    std::optional<QString> auth;
    // The compact text that "auth" signs.
    QString signedText;
    std::optional<QString> installationId;
    std::optional<QString> installationSignature;
};

// The network interface LAN mode announces on and serves from.
struct LanInterface {
    int index = 0;
    QString name;
    QList<QHostAddress> addresses;  // IPv4 only
};

class LanCallDiscovery : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kGroup = "239.7.7.7";
    static constexpr quint16 kPort = 47707;
    static constexpr int kTtl = 1;
    static constexpr qint64 kAnnounceMs = 2000;
    static constexpr qint64 kPruneMs = 8000;
    static constexpr qint64 kMaxAgeMs = 8000;
    static constexpr const char* kBeaconType = "casoru-call";
    // No beacon is near this size; larger datagrams are not read.
    static constexpr int kMaxDatagramBytes = 4096;

    // interfaceIndex: the interface to announce on (0: wherever the system sends).
    LanCallDiscovery(QString displayName, QString selfId, int httpPort, int interfaceIndex = 0,
                     QObject* parent = nullptr);
    ~LanCallDiscovery() override;

    // Binds 47707 with address reuse, joins the group, announces at once,
    // then every 2 s, and prunes every 8 s. Does nothing while running.
    // Throws std::runtime_error when the port cannot be bound.
    QCoro::Task<> start();
    void stop();
    void dispose();
    bool isRunning() const { return socket_ != nullptr; }

    std::vector<LanCallPeer> currentPeers() const;
    QString selfId() const { return selfId_; }

    // The compact text a beacon signs.
    static QString signedBeaconText(const QString& userId, const QString& name, int port);
    // What the installation's own signature covers: the compact text of
    // the four keys and "iid", a line feed, and the beacon's "auth".
    static QString installationSignedText(const QString& userId, const QString& name, int port,
                                          const QString& installationId, const QString& auth);
    // The interface the route to the group goes through, with its IPv4
    // addresses; nothing without a network. A test may name one instead
    // (setInterfaceForTest, for the running root).
    static std::optional<LanInterface> announcingInterface();
    static void setInterfaceForTest(const QString& name);
    // The announcing interface's addresses as last looked at.
    QList<QHostAddress> interfaceAddresses() const { return interfaceAddresses_; }
    // Reads a datagram's fields (type, user id, name, port); nullopt, with
    // the reason in *why, for anything that is no beacon.
    static std::optional<LanBeacon> readBeacon(const QByteArray& datagram, QString* why = nullptr);

    // One datagram from source, as the socket hands it over (tests feed
    // datagrams directly). The signature check finishes asynchronously.
    void handleDatagram(const QByteArray& datagram, const QHostAddress& source);
    // Sends one beacon now (the timer does this every 2 s).
    QCoro::Task<> announce();
    void prune();

    // The addresses treated as this computer's (read at construction and at start).
    void setOwnAddressesForTest(QSet<QString> addresses) { ownAddresses_ = std::move(addresses); }

signals:
    // The table's peers after a change, in insertion order.
    void peersChanged(const std::vector<casoru::LanCallPeer>& peers);
    // The announcing interface's IPv4 addresses changed (the computer moved).
    void interfaceAddressesChanged(const QList<QHostAddress>& addresses);

private:
    QCoro::Task<> accept(LanBeacon beacon, QString address);
    void followInterface();
    void emitPeers();
    void readPending();
    static QSet<QString> localIpv4Addresses();

    QString displayName_;
    QString selfId_;
    int httpPort_;
    int interfaceIndex_;
    QList<QHostAddress> interfaceAddresses_;
    QUdpSocket* socket_ = nullptr;
    ClockTimer* announceTimer_;
    ClockTimer* pruneTimer_;
    QSet<QString> ownAddresses_;
    // In insertion order; few peers, so a list.
    std::vector<LanCallPeer> table_;
    bool disposed_ = false;
    // Said once per start.
    bool warnedNoKey_ = false;
    bool warnedSend_ = false;
    // Moves with every stop.
    quint64 epoch_ = 0;
    std::shared_ptr<bool> alive_;
};

}  // namespace casoru
