/*
 * Asks NetworkManager over D-Bus for the active connections and names the first Wi-Fi one that
 * yields a name. Each answer is fetched afresh through one blocking property read, and a failed
 * read comes back as an empty value that is treated as nothing found. The factory looks for the
 * service once and picks either this reader or an object that knows nothing, so the choice holds
 * for the object's life.
 */
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QVariant>

#include "app/platform/wifi_info.h"

namespace casoru {
namespace {

const QString kWifiNmService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kWifiNmPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kWifiNmInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString kWifiActiveInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString kWifiAccessPointInterface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
const QString kWifiProperties = QStringLiteral("org.freedesktop.DBus.Properties");

class NetworkManagerWifiInfo final : public WifiInfo {
public:
    explicit NetworkManagerWifiInfo(QDBusConnection bus) : bus_(std::move(bus)) {}

    bool available() const override { return true; }

    std::optional<QString> currentSsid() const override
    {
        const QVariant active = property(kWifiNmPath, kWifiNmInterface, QStringLiteral("ActiveConnections"));
        QList<QDBusObjectPath> paths;
        // An array of object paths arrives still marshalled, so it has to be streamed out of the
        // QDBusArgument into the list.
        if (active.canConvert<QDBusArgument>())
            active.value<QDBusArgument>() >> paths;
        else
            paths = qdbus_cast<QList<QDBusObjectPath>>(active);
        for (const QDBusObjectPath& path : paths) {
            // A failed read gives an empty type, so that connection is skipped just like a wired
            // one.
            if (property(path.path(), kWifiActiveInterface, QStringLiteral("Type")).toString() !=
                QLatin1String("802-11-wireless"))
                continue;
            // The access point's own name first: a saved profile may be named otherwise.
            const QVariant ap = property(path.path(), kWifiActiveInterface, QStringLiteral("SpecificObject"));
            const QString apPath = ap.value<QDBusObjectPath>().path();
            // A path of "/" stands for no object, so there is no access point to ask.
            if (!apPath.isEmpty() && apPath != QLatin1String("/")) {
                const QByteArray ssid =
                    property(apPath, kWifiAccessPointInterface, QStringLiteral("Ssid")).toByteArray();
                if (!ssid.isEmpty())
                    return QString::fromUtf8(ssid);
            }
            // Without a readable access point name the profile's name is used, and an empty one
            // moves on to the next connection.
            const QString id = property(path.path(), kWifiActiveInterface, QStringLiteral("Id")).toString();
            if (!id.isEmpty())
                return id;
        }
        return std::nullopt;
    }

private:
    QVariant property(const QString& path, const QString& interface, const QString& name) const
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kWifiNmService, path, kWifiProperties, QStringLiteral("Get"));
        call << interface << name;
        // Blocks the calling thread for up to 2000 ms. One currentSsid() makes a read for the list
        // and up to four per Wi-Fi connection, so the waits can add up when the service is slow.
        const QDBusMessage reply = bus_.call(call, QDBus::Block, 2000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().constFirst().value<QDBusVariant>().variant();
    }

    QDBusConnection bus_;
};

class UnknownWifiInfo final : public WifiInfo {
public:
    bool available() const override { return false; }
    std::optional<QString> currentSsid() const override { return std::nullopt; }
};

}  // namespace

WifiInfo::~WifiInfo() = default;

std::unique_ptr<WifiInfo> WifiInfo::makeDefault()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // The order matters: interface() is null on a bus that is not connected. A registration query
    // that fails yields false, so that case also ends in "cannot tell".
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kWifiNmService).value())
        return std::make_unique<NetworkManagerWifiInfo>(bus);
    return std::make_unique<UnknownWifiInfo>();
}

}  // namespace casoru
