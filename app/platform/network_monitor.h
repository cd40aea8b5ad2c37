#pragma once
// Which kinds of network this computer is on now, and when that changes.
// NetworkManager's active connections (over the system bus) give the full
// list, VPNs included; without NetworkManager, Qt's network information gives
// one medium and whether the machine is online at all.
//
//   std::unique_ptr<NetworkMonitor> net = NetworkMonitor::makeDefault();
//   connect(net.get(), &NetworkMonitor::changed, this, [](const QList<NetworkType>& now) { ... });
//   if (NetworkMonitor::isOnline(net->current())) ...
//
// The list is never empty: no network at all is {NetworkType::None}.

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace casoru {

enum class NetworkType { Wifi, Ethernet, Vpn, Mobile, Bluetooth, Other, None };

class NetworkMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~NetworkMonitor() override;

    virtual QList<NetworkType> current() const = 0;

    // NetworkManager when it answers on the system bus, else Qt's network
    // information, else a monitor that always reports Other.
    static std::unique_ptr<NetworkMonitor> makeDefault();

    // A NetworkManager connection type ("802-11-wireless", "vpn", ...).
    static NetworkType fromNetworkManagerType(const QString& type);
    // Any kind of network other than none.
    static bool isOnline(const QList<NetworkType>& types);
    static QString name(NetworkType type);

signals:
    void changed(const QList<casoru::NetworkType>& types);
};

}  // namespace casoru
