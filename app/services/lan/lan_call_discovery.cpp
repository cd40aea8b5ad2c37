/*
 * Sends signed beacons to a multicast group and turns the beacons it receives into a table of
 * peers. Outgoing, the announce timer runs announce, which first follows address changes, then
 * signs and sends. Incoming, readPending hands each datagram to handleDatagram, whose cheap checks
 * come before accept verifies signatures asynchronously and updates the table. Both coroutines can
 * outlive a stop or the object itself, so after waiting they check alive_ before any member, then
 * socket_ or epoch_. Changes to the peers are reported through emitPeers, which falls silent once
 * disposed_ is set.
 */
#include "app/services/lan/lan_call_discovery.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QPointer>
#include <QUdpSocket>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/services/lan/lan_call_auth.h"
#include "app/services/lan/lan_installation_identity.h"

namespace casoru {

namespace {

using DiscoveryJson = nlohmann::ordered_json;

void discoveryLog(const QString& text)
{
    debugPrint(QStringLiteral("[LanCall][discovery] ") + text);
}

// A number is taken as its JSON text, so a uid of 42 reads as "42". A missing key and any other
// type both give an empty string, which readBeacon treats as absent.
QString discoveryText(const DiscoveryJson& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number())
        return QString::fromStdString(it->dump());
    return {};
}

// The dotted text of an IPv4 address, also when it arrives mapped into IPv6.
QString discoveryIpv4Text(const QHostAddress& address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}

// The interface a test names in place of the route's (per root).
struct LanDiscoveryInterfaceState {
    QString name;
};

// An interface's IPv4 addresses, in a fixed order so that two looks compare.
QList<QHostAddress> discoveryIpv4Of(const QNetworkInterface& iface)
{
    QList<QHostAddress> out;
    for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
            out.append(entry.ip());
    }
    std::sort(out.begin(), out.end(),
              [](const QHostAddress& a, const QHostAddress& b) { return a.toIPv4Address() < b.toIPv4Address(); });
    return out;
}

// Stricter than discoveryText: a number counts as absent here. An empty string counts as present,
// so an empty "iid" still leads accept into the installation check.
std::optional<QString> discoveryOptionalText(const DiscoveryJson& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

}  // namespace

// The timers are only configured here; start() sets them going. The own addresses are read
// already, so handleDatagram can be used without a socket.
LanCallDiscovery::LanCallDiscovery(QString displayName, QString selfId, int httpPort, int interfaceIndex,
                                   QObject* parent)
    : QObject(parent),
      displayName_(std::move(displayName)),
      selfId_(std::move(selfId)),
      httpPort_(httpPort),
      interfaceIndex_(interfaceIndex),
      announceTimer_(new ClockTimer(this)),
      pruneTimer_(new ClockTimer(this)),
      ownAddresses_(localIpv4Addresses()),
      alive_(std::make_shared<bool>(true))
{
    announceTimer_->setInterval(kAnnounceMs);
    pruneTimer_->setInterval(kPruneMs);
    connect(announceTimer_, &ClockTimer::timeout, this,
            [this] { spawnGuarded(announce(), QStringLiteral("lan.discovery.announce")); });
    connect(pruneTimer_, &ClockTimer::timeout, this, &LanCallDiscovery::prune);
}

// disposed_ is set before stop(), so destruction emits no peersChanged. Coroutines still waiting
// notice the end by their weak_ptr expiring when alive_ is released, not by the value it points
// to.
LanCallDiscovery::~LanCallDiscovery()
{
    *alive_ = false;
    disposed_ = true;
    stop();
}

// Kept as dotted text, the form discoveryIpv4Text gives a sender, so that handleDatagram can look
// a source up directly.
QSet<QString> LanCallDiscovery::localIpv4Addresses()
{
    QSet<QString> out;
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            out.insert(a.toString());
    }
    return out;
}

// Sender and receiver each build this text themselves, so it must come out byte for byte the same.
// The ordered JSON type keeps the keys as listed: user "U2", name "Mia" and port 8080 give
// {"t":"casoru-call","uid":"U2","name":"Mia","port":8080}. Reordering keys or adding spaces would
// make every signature fail between differing installations.
QString LanCallDiscovery::signedBeaconText(const QString& userId, const QString& name, int port)
{
    const DiscoveryJson signedPart = {
        {"t", kBeaconType}, {"uid", userId.toStdString()}, {"name", name.toStdString()}, {"port", port}};
    return QString::fromStdString(signedPart.dump());
}

QString LanCallDiscovery::installationSignedText(const QString& userId, const QString& name, int port,
                                                 const QString& installationId, const QString& auth)
{
    const DiscoveryJson signedPart = {{"t", kBeaconType},
                                      {"uid", userId.toStdString()},
                                      {"name", name.toStdString()},
                                      {"port", port},
                                      {"iid", installationId.toStdString()}};
    // Including auth, which carries the time and nonce, ties the installation's signature to one
    // beacon; copied beside another auth it no longer verifies. The compact JSON escapes line
    // feeds inside strings, so the first raw one marks where the JSON ends.
    return QString::fromStdString(signedPart.dump()) + QLatin1Char('\n') + auth;
}

void LanCallDiscovery::setInterfaceForTest(const QString& name)
{
    // An empty name brings back the choice by route.
    ServiceRegistry::current().state<LanDiscoveryInterfaceState>().name = name;
}

std::optional<LanInterface> LanCallDiscovery::announcingInterface()
{
    QNetworkInterface chosen;
    const QString named = ServiceRegistry::current().state<LanDiscoveryInterfaceState>().name;
    if (!named.isEmpty()) {
        chosen = QNetworkInterface::interfaceFromName(named);
    } else {
        // The source address the system picks for the group is on the
        // interface its beacons would leave by; nothing is sent.
        QUdpSocket probe;
        probe.connectToHost(QHostAddress(QString::fromLatin1(kGroup)), kPort);
        // Blocks the calling thread for up to a second.
        if (!probe.waitForConnected(1000)) {
            discoveryLog(QStringLiteral("no route to the beacon group: ") + probe.errorString());
            return std::nullopt;
        }
        // Rebuilt from the 32-bit value so that it compares equal to the plain IPv4 entries of the
        // interfaces.
        const QHostAddress source(probe.localAddress().toIPv4Address());
        for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
            if (discoveryIpv4Of(iface).contains(source))
                chosen = iface;
        }
    }
    // Still invalid when no interface carries the source address or the named one does not exist.
    if (!chosen.isValid())
        return std::nullopt;
    LanInterface out{chosen.index(), chosen.name(), discoveryIpv4Of(chosen)};
    if (out.addresses.isEmpty())
        return std::nullopt;
    return out;
}

// Checks run from the outside in, size, JSON shape, type and then fields, and the first failure
// sets the reason. A beacon without "auth" is still returned; refusing it is left to
// handleDatagram.
std::optional<LanBeacon> LanCallDiscovery::readBeacon(const QByteArray& datagram, QString* why)
{
    const auto fail = [why](const QString& reason) -> std::optional<LanBeacon> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (datagram.size() > kMaxDatagramBytes)
        return fail(QStringLiteral("datagram too large"));
    QString error;
    const DiscoveryJson doc = parseJsonBounded(datagram, &error);
    if (doc.is_discarded() || !doc.is_object())
        return fail(QStringLiteral("not a JSON object"));
    const auto type = doc.find("t");
    if (type == doc.end() || !type->is_string() || type->get<std::string>() != kBeaconType)
        return fail(QStringLiteral("not a call beacon"));
    LanBeacon beacon;
    beacon.userId = discoveryText(doc, "uid");
    if (beacon.userId.isEmpty())
        return fail(QStringLiteral("no user id"));
    beacon.name = discoveryText(doc, "name");
    // The substitute also enters signedText below, so a sender that leaves out the name must have
    // signed its user id in that place.
    if (beacon.name.isEmpty())
        beacon.name = beacon.userId;
    qint64 port = 0;
    const auto portIt = doc.find("port");
    if (portIt != doc.end()) {
        if (portIt->is_number_integer()) {
            // Capped at 1048576 before narrowing: the largest unsigned 64-bit value would
            // otherwise turn into -1. The cap is still above 65535, so such a port is refused as
            // out of range. Negative numbers take the signed branch and end as "no usable port",
            // as do fractions, which enter neither branch and leave 0.
            port = portIt->is_number_unsigned()
                ? qint64(std::min<std::uint64_t>(portIt->get<std::uint64_t>(), 1u << 20))
                : portIt->get<std::int64_t>();
        } else if (portIt->is_string()) {
            bool ok = false;
            port = QString::fromStdString(portIt->get<std::string>()).toLongLong(&ok);
            if (!ok)
                port = 0;
        }
    }
    if (port <= 0)
        return fail(QStringLiteral("no usable port"));
    if (port > 65535)
        return fail(QStringLiteral("port out of range"));
    beacon.port = int(port);
    const auto auth = doc.find("auth");
    if (auth != doc.end() && auth->is_string())
        beacon.auth = QString::fromStdString(auth->get<std::string>());
    // Rebuilt from the values as read, not cut from the datagram, so key order and spacing on the
    // wire do not matter. A uid sent as the number 42 is checked as the string "42".
    beacon.signedText = signedBeaconText(beacon.userId, beacon.name, beacon.port);
    beacon.installationId = discoveryOptionalText(doc, "iid");
    beacon.installationSignature = discoveryOptionalText(doc, "isig");
    return beacon;
}

QCoro::Task<> LanCallDiscovery::start()
{
    if (socket_)
        co_return;
    ownAddresses_ = localIpv4Addresses();
    auto* socket = new QUdpSocket(this);
    // Sharing the address lets other sockets on this computer bind the same port. On failure
    // socket_ has not been set yet, so the object counts as not running and start() can be called
    // again.
    if (!socket->bind(QHostAddress::AnyIPv4, kPort,
                      QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        const QString error = socket->errorString();
        delete socket;
        throw std::runtime_error("LAN discovery cannot bind UDP port 47707: " + error.toStdString());
    }
    // A TTL of 1 keeps beacons on the local segment, since routers do not forward them.
    socket->setSocketOption(QAbstractSocket::MulticastTtlOption, kTtl);
    // Our own beacons are dropped anyway; looping them back costs a verify each.
    socket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 0);
    // Index 0, or an index that no longer exists, gives an invalid interface, and the system then
    // chooses where to send and join.
    const QNetworkInterface iface =
        interfaceIndex_ > 0 ? QNetworkInterface::interfaceFromIndex(interfaceIndex_) : QNetworkInterface();
    if (iface.isValid()) {
        interfaceAddresses_ = discoveryIpv4Of(iface);
        socket->setMulticastInterface(iface);
    }
    const bool joined = iface.isValid() ? socket->joinMulticastGroup(QHostAddress(QString::fromLatin1(kGroup)), iface)
                                        : socket->joinMulticastGroup(QHostAddress(QString::fromLatin1(kGroup)));
    // A failed join is not fatal: this installation still announces itself, though it may hear no
    // one.
    if (!joined)
        discoveryLog(QStringLiteral("could not join the group: ") + socket->errorString());
    // Must be set before announce() runs, which returns at once without a socket.
    socket_ = socket;
    warnedNoKey_ = false;
    warnedSend_ = false;
    table_.clear();
    connect(socket_, &QUdpSocket::readyRead, this, &LanCallDiscovery::readPending);
    announceTimer_->start();
    pruneTimer_->start();
    co_await announce();
}

// Also valid when not running: the table is cleared and, unless disposed, one empty list is
// emitted all the same.
void LanCallDiscovery::stop()
{
    announceTimer_->stop();
    pruneTimer_->stop();
    if (socket_) {
        // Cut off first so that closing the socket cannot call back into readPending.
        socket_->disconnect(this);
        socket_->close();
        delete socket_;
        socket_ = nullptr;
    }
    // Makes a signature check still under way give up its result. One begun at epoch 3 finds 4
    // when it resumes and adds nothing, even if start() has run again in between.
    ++epoch_;
    table_.clear();
    emitPeers();
}

void LanCallDiscovery::dispose()
{
    // The order is the reverse of the destructor's: listeners get a last empty list, and only then
    // does the object fall silent. Nothing sets disposed_ back.
    stop();
    disposed_ = true;
}

std::vector<LanCallPeer> LanCallDiscovery::currentPeers() const
{
    return table_;
}

void LanCallDiscovery::followInterface()
{
    // Without a fixed interface there is no address list to follow.
    if (interfaceIndex_ <= 0 || !socket_)
        return;
    const QNetworkInterface iface = QNetworkInterface::interfaceFromIndex(interfaceIndex_);
    const QList<QHostAddress> now = discoveryIpv4Of(iface);
    // Comparing whole lists works because discoveryIpv4Of sorts them; a mere change of order is no
    // change.
    if (now == interfaceAddresses_)
        return;
    QStringList shown;
    for (const QHostAddress& a : now)
        shown << a.toString();
    discoveryLog(QStringLiteral("the interface's addresses are now ") + shown.join(QStringLiteral(", ")));
    interfaceAddresses_ = now;
    // Refreshed together with the interface's list, or a beacon from this computer's new address
    // would not be recognised as its own.
    ownAddresses_ = localIpv4Addresses();
    // The system picks the beacons' source from the address this was set
    // with, which may have gone.
    if (iface.isValid() && !now.isEmpty())
        socket_->setMulticastInterface(iface);
    // When the interface has gone, the list is empty: the socket keeps its old setting, but
    // listeners are still told. Slots connected directly run inside announce(), before the beacon
    // is signed.
    emit interfaceAddressesChanged(now);
}

QCoro::Task<> LanCallDiscovery::announce()
{
    if (!socket_)
        co_return;
    followInterface();
    const QString text = signedBeaconText(selfId_, displayName_, httpPort_);
    const std::weak_ptr<bool> alive = alive_;
    auto signing = LanCallAuth::signBeacon(text);
    const std::optional<QString> header = co_await signing;
    // alive is tested first because socket_ is a member and may be read only while the object
    // exists. The socket can be gone on its own if stop() ran during signing.
    if (alive.expired() || !socket_)
        co_return;
    if (!header) {
        if (!warnedNoKey_)
            discoveryLog(QStringLiteral("no LAN key: this installation is not announced"));
        warnedNoKey_ = true;
        co_return;
    }
    // Parsing the signed text back keeps its four keys and values exactly as signed; the remaining
    // keys are appended after them.
    DiscoveryJson beacon = DiscoveryJson::parse(text.toStdString());
    const LanInstallationIdentity& me = LanInstallationIdentity::current();
    // Without an identity both "iid" and "isig" are left out. Sending just one of them would make
    // accept drop the beacon.
    if (!me.id().isEmpty())
        beacon["iid"] = me.id().toStdString();
    beacon["auth"] = header->toStdString();
    if (!me.id().isEmpty())
        beacon["isig"] =
            me.sign(installationSignedText(selfId_, displayName_, httpPort_, me.id(), *header)).toStdString();
    const QByteArray bytes = QByteArray::fromStdString(beacon.dump());
    // A failed send is retried by the next announcement.
    if (socket_->writeDatagram(bytes, QHostAddress(QString::fromLatin1(kGroup)), kPort) < 0 && !warnedSend_) {
        discoveryLog(QStringLiteral("beacon not sent: ") + socket_->errorString());
        warnedSend_ = true;
    }
}

void LanCallDiscovery::readPending()
{
    while (socket_ && socket_->hasPendingDatagrams()) {
        // Reading one byte past the limit shows up an oversized datagram: one of 5000 bytes
        // arrives cut to 4097, and readBeacon refuses it by size instead of parsing a fragment.
        const QNetworkDatagram datagram = socket_->receiveDatagram(kMaxDatagramBytes + 1);
        handleDatagram(datagram.data(), datagram.senderAddress());
    }
}

void LanCallDiscovery::handleDatagram(const QByteArray& datagram, const QHostAddress& source)
{
    const QString address = discoveryIpv4Text(source);
    QString why;
    std::optional<LanBeacon> beacon = readBeacon(datagram, &why);
    if (!beacon) {
        discoveryLog(QStringLiteral("dropped a datagram from ") + address + QStringLiteral(": ") + why);
        return;
    }
    if (beacon->userId == selfId_)
        return;  // our own account's beacon, heard through another installation or loop
    if (ownAddresses_.contains(address)) {
        discoveryLog(QStringLiteral("dropped a beacon from this computer (") + address + QStringLiteral(")"));
        return;
    }
    // accept dereferences auth without checking, so nothing unsigned may get past here.
    if (!beacon->auth) {
        discoveryLog(QStringLiteral("dropped an unsigned beacon from ") + address);
        return;
    }
    spawnGuarded(accept(std::move(*beacon), address), QStringLiteral("lan.discovery.accept"));
}

// Takes its own copies, since the caller's beacon and address are gone by the time the check
// completes.
QCoro::Task<> LanCallDiscovery::accept(LanBeacon beacon, QString address)
{
    const std::weak_ptr<bool> alive = alive_;
    const quint64 epoch = epoch_;
    auto checking = LanCallAuth::verifyBeacon(*beacon.auth, beacon.signedText);
    const bool verified = co_await checking;
    // A stop while the check ran leaves the table empty.
    if (alive.expired() || disposed_ || epoch != epoch_)
        co_return;
    if (!verified) {
        discoveryLog(QStringLiteral("dropped a beacon from ") + address +
                     QStringLiteral(": signature, time or nonce refused"));
        co_return;
    }
    QString installation;
    // Naming an installation is optional but all or nothing: a beacon with only an id or only a
    // signature is dropped, while one with neither goes on with an empty installation.
    if (beacon.installationId || beacon.installationSignature) {
        const bool signedByIt = beacon.installationId && beacon.installationSignature &&
            LanInstallationIdentity::verify(*beacon.installationId,
                                            installationSignedText(beacon.userId, beacon.name, beacon.port,
                                                                   *beacon.installationId, *beacon.auth),
                                            *beacon.installationSignature);
        if (!signedByIt) {
            discoveryLog(QStringLiteral("dropped a beacon from ") + address +
                         QStringLiteral(": the installation's signature is refused"));
            co_return;
        }
        installation = *beacon.installationId;
    }
    // The time is that of acceptance, after the checks, and it is what prune measures from.
    LanCallPeer peer{beacon.userId, beacon.name, address, beacon.port, Clock::instance().now(), installation};
    // The table holds at most one entry per user id: a match always ends in co_return, and only an
    // unknown id reaches the push_back.
    for (LanCallPeer& existing : table_) {
        if (existing.userId != peer.userId)
            continue;
        // Another key holder may claim the user id; the entry stays with the
        // installation that made it (or, for one naming none, its address).
        const bool sameInstallation = !existing.installationId.isEmpty() && existing.installationId == installation;
        // Suppose U2 is held by installation A. A beacon from A is taken at any address; one from
        // B, or one naming none, is ignored even from A's address. If the entry is unnamed, its
        // address alone decides, and a beacon from there that names B refreshes it but leaves it
        // unnamed.
        const bool sameUnnamedHost = existing.installationId.isEmpty() && existing.address == address;
        if (!sameInstallation && !sameUnnamedHost) {
            discoveryLog(QStringLiteral("ignored a claim on ") + peer.userId + QStringLiteral(" from ") + address +
                         QStringLiteral(": its entry belongs to another installation at ") + existing.address);
            co_return;
        }
        // An unnamed entry never takes on an id from a datagram whose
        // source address anyone on the segment can write.
        peer.installationId = existing.installationId;
        // Worked out before the entry is overwritten. Only a new address or port is signalled; a
        // plain refresh or a new name is stored without a signal.
        const bool moved = existing.address != peer.address || existing.port != peer.port;
        if (existing.address != peer.address)
            discoveryLog(QStringLiteral("peer moved: ") + existing.toString() + QStringLiteral(" is now at ") +
                         peer.address);
        // Assigning in place keeps the peer's position in the list and renews lastSeen.
        existing = peer;
        if (moved)
            emitPeers();
        co_return;
    }
    discoveryLog(QStringLiteral("peer joined: ") + peer.toString());
    table_.push_back(peer);
    emitPeers();
}

void LanCallDiscovery::prune()
{
    const QDateTime now = Clock::instance().now();
    const std::size_t before = table_.size();
    // A peer silent for exactly 8000 ms stays. As the check itself runs only every 8 s, one last
    // heard at second 1 survives the check at second 8 and goes at second 16. Once an entry is
    // gone, its user id is free for whichever installation is accepted next.
    std::erase_if(table_, [&now](const LanCallPeer& p) { return p.lastSeen.msecsTo(now) > kMaxAgeMs; });
    if (table_.size() != before)
        emitPeers();
}

void LanCallDiscovery::emitPeers()
{
    // The one gate for peersChanged, which is why setting disposed_ is enough to silence stop()
    // and prune().
    if (disposed_)
        return;
    emit peersChanged(table_);
}

}  // namespace casoru
