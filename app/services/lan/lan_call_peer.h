#pragma once
// An installation heard on the local network while LAN mode is on: who it
// announced, where its beacon came from and the port of its signalling
// server. Immutable; a newer beacon gives a new record.
// An entry moves to a new address only for the installation it was made for.
//
//   LanCallPeer p{"U2", "Mia Chen", "10.0.0.7", 5001, Clock::instance().now()};
//   p == other;           // same user id and address
//   p.toString();         // "Mia Chen@10.0.0.7:5001" (for logs)

#include <QDateTime>
#include <QHash>
#include <QMetaType>
#include <QString>

#include <vector>

namespace casoru {

struct LanCallPeer {
    QString userId;
    // The announced name, or the user id when none was announced.
    QString name;
    // Dotted IPv4 text of the beacon's source.
    QString address;
    int port = 0;
    QDateTime lastSeen;
    // The installation its beacons are signed by (its public key); empty
    // for an installation whose beacons name none.
    QString installationId;

    bool operator==(const LanCallPeer& o) const { return userId == o.userId && address == o.address; }
    QString toString() const { return name + QLatin1Char('@') + address + QLatin1Char(':') + QString::number(port); }
};

inline size_t qHash(const LanCallPeer& peer, size_t seed = 0)
{
    return qHashMulti(seed, peer.userId, peer.address);
}

}  // namespace casoru

Q_DECLARE_METATYPE(std::vector<casoru::LanCallPeer>)
