/*
 * Keeps a list of the network kinds in use and tells listeners when it differs from the last one.
 * makeDefault() tries the sources from most to least detailed and builds one of three monitors.
 * The two that can change work alike: the constructor connects to the source's change signals and
 * then reads a first list, and a signal makes refresh() read the whole state again, compare it
 * with types_ and emit changed() on a difference. current() answers from that stored list without
 * asking the source. For NetworkManager, a read is a chain of blocking D-Bus calls on the
 * monitor's thread.
 */
#include "app/platform/network_monitor.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QNetworkInformation>

#include <algorithm>

namespace casoru {

namespace {

const QString kNmService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNmPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kNmInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString kActiveInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Brings a list into one fixed form: no None beside real kinds, enum order, no duplicates, never
// empty. {Vpn, Wifi, Wifi} becomes {Wifi, Vpn}, and {} becomes {None}. refresh() compares lists
// with ==, so without this the same connections reported in another order would count as a change.
QList<NetworkType> normalised(QList<NetworkType> types)
{
    types.removeAll(NetworkType::None);
    std::sort(types.begin(), types.end());
    // std::unique only drops neighbours that are equal, so the sort has to come first.
    types.erase(std::unique(types.begin(), types.end()), types.end());
    if (types.isEmpty())
        types << NetworkType::None;
    return types;
}

// NetworkManager: the types of its active connections, read again whenever
// its properties change.
class NetworkManagerMonitor final : public NetworkMonitor {
    Q_OBJECT
public:
    explicit NetworkManagerMonitor(QDBusConnection bus) : bus_(std::move(bus))
    {
        // The signals are connected before the first read, so a change that falls between the two
        // still leads to a refresh. One event may raise both signals; the second refresh then
        // usually finds the same list and stays silent.
        bus_.connect(kNmService, kNmPath, kProperties, QStringLiteral("PropertiesChanged"), this, SLOT(refresh()));
        bus_.connect(kNmService, kNmPath, kNmInterface, QStringLiteral("StateChanged"), this, SLOT(refresh()));
        types_ = read();
    }

    QList<NetworkType> current() const override { return types_; }

private slots:
    void refresh()
    {
        const QList<NetworkType> now = read();
        if (now == types_)
            return;
        // Stored before the signal goes out, so that a slot calling current() already gets the new
        // list.
        types_ = now;
        emit changed(types_);
    }

private:
    // Reads one D-Bus property and waits at most 2000 ms for it. An error reply, a timeout or an
    // empty answer gives an invalid QVariant, which callers see as an empty string or an empty
    // list.
    QVariant property(const QString& path, const QString& interface, const QString& name) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kNmService, path, kProperties, QStringLiteral("Get"));
        call << interface << name;
        const QDBusMessage reply = bus_.call(call, QDBus::Block, 2000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        // Properties.Get wraps its value in a D-Bus variant, so the value has to be unwrapped once
        // more.
        return reply.arguments().constFirst().value<QDBusVariant>().variant();
    }

    // Asks for the active connections' object paths, then for the type of each one. This costs one
    // call plus one per connection: three connections make four calls, each with its own time
    // limit.
    QList<NetworkType> read() const
    {
        QList<NetworkType> types;
        const QVariant active = property(kNmPath, kNmInterface, QStringLiteral("ActiveConnections"));
        QList<QDBusObjectPath> paths;
        // The array of paths may arrive still marshalled as a QDBusArgument or already as a list;
        // both forms are accepted.
        if (active.canConvert<QDBusArgument>())
            active.value<QDBusArgument>() >> paths;
        else
            paths = qdbus_cast<QList<QDBusObjectPath>>(active);
        for (const QDBusObjectPath& path : paths) {
            const QString type = property(path.path(), kActiveInterface, QStringLiteral("Type")).toString();
            // A connection that went away since the list was read answers with an error, so its
            // type is empty and it is skipped. Loopback would otherwise map to Other and make an
            // unconnected machine look online.
            if (!type.isEmpty() && type != QLatin1String("loopback"))
                types << NetworkMonitor::fromNetworkManagerType(type);
        }
        return normalised(types);
    }

    QDBusConnection bus_;
    QList<NetworkType> types_;
};

// Qt's network information: one medium, and none when it says offline.
class QtNetworkMonitor final : public NetworkMonitor {
public:
    explicit QtNetworkMonitor(QNetworkInformation* info) : info_(info)
    {
        connect(info_, &QNetworkInformation::reachabilityChanged, this, [this] { refresh(); });
        connect(info_, &QNetworkInformation::transportMediumChanged, this, [this] { refresh(); });
        types_ = read();
    }

    QList<NetworkType> current() const override { return types_; }

private:
    void refresh()
    {
        const QList<NetworkType> now = read();
        if (now == types_)
            return;
        types_ = now;
        emit changed(types_);
    }

    QList<NetworkType> read() const
    {
        const auto reach = info_->reachability();
        // Only Disconnected counts as no network. Local, site and unknown reachability go on to
        // the medium below, so they are reported as online.
        if (reach == QNetworkInformation::Reachability::Disconnected)
            return {NetworkType::None};
        switch (info_->transportMedium()) {
        case QNetworkInformation::TransportMedium::Ethernet: return {NetworkType::Ethernet};
        case QNetworkInformation::TransportMedium::Cellular: return {NetworkType::Mobile};
        case QNetworkInformation::TransportMedium::WiFi: return {NetworkType::Wifi};
        case QNetworkInformation::TransportMedium::Bluetooth: return {NetworkType::Bluetooth};
        default: return {NetworkType::Other};
        }
    }

    // Qt's own single instance, not owned here.
    QNetworkInformation* info_;
    QList<NetworkType> types_;
};

// Nothing to ask: the machine is taken to be on some network, and nothing changes.
class StaticNetworkMonitor final : public NetworkMonitor {
public:
    QList<NetworkType> current() const override { return {NetworkType::Other}; }
};

}  // namespace

NetworkMonitor::~NetworkMonitor() = default;

std::unique_ptr<NetworkMonitor> NetworkMonitor::makeDefault()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // A failed registration query yields false here, so it leads on to Qt's backend in the same
    // way as a missing service.
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kNmService).value())
        return std::make_unique<NetworkManagerMonitor>(bus);
    if (QNetworkInformation::loadDefaultBackend() && QNetworkInformation::instance())
        return std::make_unique<QtNetworkMonitor>(QNetworkInformation::instance());
    return std::make_unique<StaticNetworkMonitor>();
}

// The strings are NetworkManager's own type names. A type not listed here, such as a bridge,
// becomes Other and so still counts as online.
NetworkType NetworkMonitor::fromNetworkManagerType(const QString& type)
{
    if (type == QLatin1String("802-11-wireless") || type == QLatin1String("wifi-p2p"))
        return NetworkType::Wifi;
    if (type == QLatin1String("802-3-ethernet") || type == QLatin1String("pppoe"))
        return NetworkType::Ethernet;
    if (type == QLatin1String("vpn") || type == QLatin1String("wireguard") || type == QLatin1String("tun"))
        return NetworkType::Vpn;
    if (type == QLatin1String("gsm") || type == QLatin1String("cdma"))
        return NetworkType::Mobile;
    if (type == QLatin1String("bluetooth"))
        return NetworkType::Bluetooth;
    return NetworkType::Other;
}

bool NetworkMonitor::isOnline(const QList<NetworkType>& types)
{
    // An empty list gives false, the same as {None}.
    return std::any_of(types.begin(), types.end(), [](NetworkType t) { return t != NetworkType::None; });
}

QString NetworkMonitor::name(NetworkType type)
{
    // There is no default case, so a compiler can warn when a new kind has no name here; the
    // return below covers values outside the enum.
    switch (type) {
    case NetworkType::Wifi: return QStringLiteral("wifi");
    case NetworkType::Ethernet: return QStringLiteral("ethernet");
    case NetworkType::Vpn: return QStringLiteral("vpn");
    case NetworkType::Mobile: return QStringLiteral("mobile");
    case NetworkType::Bluetooth: return QStringLiteral("bluetooth");
    case NetworkType::Other: return QStringLiteral("other");
    case NetworkType::None: return QStringLiteral("none");
    }
    return QStringLiteral("other");
}

}  // namespace casoru

#include "network_monitor.moc"
